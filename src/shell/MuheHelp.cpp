#include "MuheHelp.h"

#include "TextDecode.h"
#include "HttpGet.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Help pages from the site: no picture, style sheet or link is fetched from
// anywhere else, least of all from local files.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

}  // namespace

TFrmMuheHelp *TFrmMuheHelp::OpenHelp(const QString &url)
{
    // Opened from a modal dialog it is that dialog's child window, so the
    // dialog's modality does not block it (it closes with the dialog).
    auto *w = new TFrmMuheHelp(QApplication::activeModalWidget());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->navigate(url);
    w->show();
    return w;
}

TFrmMuheHelp::TFrmMuheHelp(QWidget *parent) : QWidget(parent, Qt::Window), m_net(new QNetworkAccessManager(this))
{
    setWindowTitle(QStringLiteral("沐禾帮助"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    LblInfo = new QLabel(QStringLiteral("正在获取，请稍候……"), this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setStyleSheet(QStringLiteral("color:green"));
    WebBrowser1 = new HelpBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setOpenLinks(false);
    column->addWidget(LblInfo);
    column->addWidget(WebBrowser1, 1);

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(avail.width() >= 900 ? 820 : 784, 562);
    move(avail.center() - rect().center());
    connect(m_net, &QNetworkAccessManager::finished, this, &TFrmMuheHelp::finished);
}

void TFrmMuheHelp::navigate(const QString &url)
{
    LblInfo->setText(QStringLiteral("正在获取，请稍候……"));
    LblInfo->setStyleSheet(QStringLiteral("color:green"));
    LblInfo->show();
    const HttpLimits limits;  // a page larger than the cap is not help
    HttpGet(*m_net, HttpRequest(QUrl(url), limits), limits);
}

void TFrmMuheHelp::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    const bool ok = HttpReplyOk(reply);
    if (ok) {
        WebBrowser1->setHtml(TextDecode::decodeText(reply->readAll()));
        LblInfo->hide();
    } else {
        LblInfo->setStyleSheet(QStringLiteral("color:red"));
        LblInfo->setText(QStringLiteral("网络不通，无法获取在线帮助信息！"));
        LblInfo->show();
    }
    emit pageDone(ok);
}
