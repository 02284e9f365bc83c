#pragma once
// A CUPS server of a test's own and a network printer it sends raw jobs to,
// both on this machine: no real printer is touched.
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QLocalSocket>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

inline const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");

// A printer on the network as the socket backend reaches it: every
// connection is one job, complete when the backend has sent it all.
class FakePrinter : public QObject {
public:
    FakePrinter()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                auto job = std::make_shared<Job>();
                connect(s, &QTcpSocket::readyRead, s, [s, job] { job->bytes += s->readAll(); });
                auto done = [this, s, job] {
                    if (job->done)
                        return;
                    job->done = true;
                    jobs.append(job->bytes + s->readAll());
                    s->close();
                };
                connect(s, &QTcpSocket::readChannelFinished, this, done);
                connect(s, &QTcpSocket::disconnected, this, done);
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
        m_port = m_server.serverPort();
    }
    // The backend neither waits for the printer to close nor asks it by SNMP:
    // the listener runs in the test's thread, which a program waiting for its
    // job to be printed blocks.
    QString uri() const { return QStringLiteral("socket://127.0.0.1:%1/?waiteof=false&snmp=false").arg(m_port); }
    // Switched off, the port refuses connections; switched on, it listens on the same port again.
    void switchOff() { m_server.close(); }
    bool switchOn() { return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, m_port); }

    QList<QByteArray> jobs;

private:
    struct Job {
        QByteArray bytes;
        bool done = false;
    };
    QTcpServer m_server;
    quint16 m_port = 0;
};

// A CUPS server of the test's own: files in a temporary folder, reached on a
// local socket through CUPS_SERVER, raw queues only.
class PrivateCups {
public:
    PrivateCups() : m_socket(m_root.filePath("cups.sock"))
    {
        // The backends run as another user and must reach the spool files.
        QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        for (const char *d : {"spool", "cache", "state", "tmp", "log", "ppd"})
            QDir(m_root.path()).mkpath(d);
        writeFileBytes(m_root.filePath("cupsd.conf"),
                       "Listen " + m_socket.toUtf8()
                           + "\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        const QByteArray root = m_root.path().toUtf8();
        writeFileBytes(m_root.filePath("cups-files.conf"),
                       "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " + root
                           + "/cache\nStateDir " + root + "/state\nTempDir " + root + "/tmp\nErrorLog " + root
                           + "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root
                           + "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    }
    ~PrivateCups() { stop(); }

    QString socket() const { return m_socket; }
    QString log() const { return QString::fromUtf8(readFileBytes(m_root.filePath("log/error_log"))); }

    // Starts the server with these queues (name, device URI); a queue named
    // in ppds gets that printer description, the others are raw.
    bool start(const QList<QPair<QString, QString>> &queues, const QMap<QString, QString> &ppds = {})
    {
        stop();
        // A job the last server had not closed must not come out of this one.
        for (const char *d : {"spool", "cache", "ppd"}) {
            QDir dir(m_root.filePath(d));
            for (const QString &f : dir.entryList(QDir::Files))
                dir.remove(f);
        }
        QByteArray conf;
        for (const auto &q : queues)
            conf += "<Printer " + q.first.toUtf8() + ">\nDeviceURI " + q.second.toUtf8()
                    + "\nState Idle\nAccepting Yes\n</Printer>\n";
        writeFileBytes(m_root.filePath("printers.conf"), conf);
        for (auto it = ppds.begin(); it != ppds.end(); ++it)
            QFile::copy(it.value(), m_root.filePath("ppd/" + it.key() + ".ppd"));
        m_cupsd.start(kCupsd, {"-f", "-c", m_root.filePath("cupsd.conf"), "-s", m_root.filePath("cups-files.conf")});
        if (!m_cupsd.waitForStarted(10000))
            return false;
        for (int i = 0; i < 200; ++i) {
            QLocalSocket probe;
            probe.connectToServer(m_socket);
            if (probe.waitForConnected(50))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    void stop()
    {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(5000);
        QFile::remove(m_socket);
    }

private:
    QTemporaryDir m_root;
    QString m_socket;
    QProcess m_cupsd;
};

// The process's own CUPS server, made before the first CUPS call of the
// process (CUPS keeps the server it was first told, Qt's calls included);
// null when the CUPS server is not installed.
inline std::unique_ptr<PrivateCups> makeProcessCups()
{
    if (!QFile::exists(kCupsd))
        return nullptr;
    auto cups = std::make_unique<PrivateCups>();
    qputenv("CUPS_SERVER", cups->socket().toUtf8());
    return cups;
}
