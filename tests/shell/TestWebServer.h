/*
 * Serves canned HTTP replies on the loopback address for tests, over TLS, plain TCP or a silent
 * mode that never answers. TLS needs a self-signed certificate that openssl writes once per
 * process into a temporary directory shared by every instance. Each socket buffers input until a
 * blank line ends the request head, records the head, looks up the reply by path and writes a
 * status line, Content-Length and the body, either at once or in timed chunks. Tests fill replies
 * before clients connect and read requests or paths afterwards.
 */
#pragma once
// A small web server of the test's own on 127.0.0.1 standing in for the
// maker's site: fixed replies by path, over TLS with a self-signed certificate
// that openssl makes for the run; or plain; or one that accepts connections
// and never answers.
#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>

struct TestReply {
    int status = 200;
    QByteArray body;
    // Content-Length as announced when >= 0 (the connection then stays open
    // after the body, as a server would that has more to send).
    qint64 announced = -1;
    // When > 0: the body goes out trickleBytes at a time every trickleMs.
    int trickleBytes = 0;
    int trickleMs = 0;
};

class TestWebServer : public QObject {
public:
    enum Mode { Https, Http, Silent };

    explicit TestWebServer(Mode mode = Https) : m_mode(mode)
    {
        if (mode == Https) {
            // On failure m_server stays null and nothing listens, and base() dereferences
            // m_server, so callers check skipReason() first.
            if (!makeCertificate())
                return;
            auto *tls = new QSslServer(this);
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(certificate());
            conf.setPrivateKey(key());
            // On the server side this means no client certificate is requested.
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(conf);
            m_server = tls;
        } else {
            m_server = new QTcpServer(this);
        }
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestWebServer::accept);
        // The default port 0 lets the system pick a free port, which base() reads back through
        // serverPort().
        m_server->listen(QHostAddress::LocalHost);
    }

    // Why the server cannot run here (no openssl), empty when it runs.
    QString skipReason() const { return m_server && m_server->isListening() ? QString() : m_skip; }
    QUrl base() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                        .arg(m_mode == Http ? QStringLiteral("http") : QStringLiteral("https"))
                        .arg(m_server->serverPort()));
    }
    // Null until an Https server has been constructed, since only makeCertificate fills it.
    static QSslCertificate certificate() { return shared().cert; }

    QHash<QByteArray, TestReply> replies;  // by path; any other path gets 404
    QList<QByteArray> requests;            // the request heads, in order
    QList<QByteArray> paths() const
    {
        QList<QByteArray> out;
        for (const QByteArray &head : requests)
            out << head.split(' ').value(1);
        return out;
    }

private:
    // A single process-wide instance: tried stays true after a failure, so later servers reuse the
    // stored error instead of running openssl again.
    struct Shared {
        QTemporaryDir dir;
        QSslCertificate cert;
        QSslKey key;
        bool tried = false;
        QString error;
    };
    static Shared &shared()
    {
        static Shared s;
        return s;
    }
    static QSslKey key() { return shared().key; }

    bool makeCertificate()
    {
        Shared &s = shared();
        if (!s.tried) {
            s.tried = true;
            const QString keyFile = s.dir.filePath(QStringLiteral("key.pem"));
            const QString certFile = s.dir.filePath(QStringLiteral("cert.pem"));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), keyFile,
                           QStringLiteral("-out"), certFile});
            // If openssl cannot be started, waitForFinished returns false, so a missing binary
            // also lands here.
            if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
                s.error = QStringLiteral("openssl could not make a test certificate");
            } else {
                QFile c(certFile), k(keyFile);
                c.open(QIODevice::ReadOnly);
                k.open(QIODevice::ReadOnly);
                s.cert = QSslCertificate(c.readAll(), QSsl::Pem);
                s.key = QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem);
                if (s.cert.isNull() || s.key.isNull())
                    s.error = QStringLiteral("the test certificate does not load");
            }
        }
        // Copied into each instance, so every server built after a failure reports the same
        // reason.
        m_skip = s.error;
        return s.error.isEmpty();
    }

    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (m_mode == Silent)
                continue;  // holds the connection and never answers
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A head may arrive over several reads, so bytes accumulate per socket until the
                // blank line appears; anything after it is ignored.
                QByteArray &buffer = m_buffers[socket];
                buffer += socket->readAll();
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer.left(end);
                requests << head;
                // The match is on the exact request target, query string included.
                const TestReply reply = replies.value(head.split(' ').value(1), TestReply{404, "not found"});
                // With announced 100 and a 10-byte body, the header claims 100 bytes, so the
                // client waits for 90 that never come.
                const qint64 length = reply.announced >= 0 ? reply.announced : reply.body.size();
                socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: "
                              + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n");
                // Clears the buffer so a later request on the same socket starts fresh.
                m_buffers.remove(socket);
                if (reply.trickleBytes > 0 && reply.trickleMs > 0) {
                    auto *timer = new QTimer(socket);
                    auto left = std::make_shared<QByteArray>(reply.body);
                    // With n = 4, a 10-byte body goes out as 4, 4 and 2 bytes, then as empty
                    // writes; the timer is a child of the socket and keeps firing until the socket
                    // is destroyed.
                    connect(timer, &QTimer::timeout, socket, [socket, left, n = reply.trickleBytes] {
                        socket->write(left->left(n));
                        left->remove(0, std::min<qsizetype>(n, left->size()));
                    });
                    timer->start(reply.trickleMs);
                    // Trickled replies never disconnect from this side.
                    return;
                }
                socket->write(reply.body);
                if (reply.announced < 0)
                    socket->disconnectFromHost();
            });
        }
    }

    Mode m_mode;
    QTcpServer *m_server = nullptr;
    QString m_skip;
    // Partial request heads, keyed by the socket they came from.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
