// The help window against a small HTTP server of the test's own on 127.0.0.1.
#include "MuheHelp.h"

#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Answers every request with one fixed response and closes.
class OnePageServer : public QTcpServer {
public:
    explicit OnePageServer(QByteArray response) : m_response(std::move(response))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write(m_response);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

private:
    QByteArray m_response;
};

// Content-Length and Connection: close tell the client where the body ends.
QByteArray httpResponse(const char *status, const QByteArray &body)
{
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: text/html\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

class TstMuheHelp : public QObject {
    Q_OBJECT
private slots:
    void pageShows()
    {
        OnePageServer server(httpResponse("200 OK", QStringLiteral("<html><body><p>尺码设置帮助</p></body></html>").toUtf8()));
        TFrmMuheHelp w;
        QSignalSpy done(&w, &TFrmMuheHelp::pageDone);
        QCOMPARE(w.windowTitle(), QStringLiteral("沐禾帮助"));
        w.navigate(server.url(QStringLiteral("/TavuHelp/DfNetShare.htm")));
        // Checked straight after navigate, before any event runs, so the label still shows the
        // fetching text while the request is pending.
        QVERIFY(w.LblInfo->text().startsWith(QStringLiteral("正在获取")));
        // pageDone carries whether the page loaded: true here, and the label is then hidden.
        QVERIFY(done.wait(5000));
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(w.LblInfo->isHidden());
        QVERIFY(w.WebBrowser1->toPlainText().contains(QStringLiteral("尺码设置帮助")));
    }

    void failuresShowTheRedLine_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("connection refused") << 0;
        QTest::newRow("page not found") << 1;
        QTest::newRow("no site set") << 2;
    }
    void failuresShowTheRedLine()
    {
        QFETCH(int, kind);
        QString url;
        std::unique_ptr<OnePageServer> server;
        // kind 0 takes a free port from a probe server and closes it, so the connection is
        // refused. kind 1 answers 404, and kind 2 gives a path with no host.
        if (kind == 0) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            url = QStringLiteral("http://127.0.0.1:%1/TavuHelp/x.htm").arg(probe.serverPort());
            probe.close();  // nobody listens there now
        } else if (kind == 1) {
            server = std::make_unique<OnePageServer>(httpResponse("404 Not Found", "<html>no</html>"));
            url = server->url(QStringLiteral("/TavuHelp/x.htm"));
        } else {
            url = QStringLiteral("/TavuHelp/x.htm");
        }
        TFrmMuheHelp w;
        QSignalSpy done(&w, &TFrmMuheHelp::pageDone);
        w.navigate(url);
        // A failure may emit pageDone inside navigate itself, before wait starts. Then wait times
        // out, but the spy already holds the one signal.
        QVERIFY(done.wait(5000) || done.size() == 1);
        QCOMPARE(done.first().first().toBool(), false);
        QVERIFY(!w.LblInfo->isHidden());
        QCOMPARE(w.LblInfo->text(), QStringLiteral("网络不通，无法获取在线帮助信息！"));
        QVERIFY(w.LblInfo->styleSheet().contains(QStringLiteral("red")));
    }
};

QTEST_MAIN(TstMuheHelp)
#include "tst_muhehelp.moc"
