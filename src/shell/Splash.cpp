/*
 * Shows a frameless start-up splash that checks for a newer build and can download it. After the
 * first show, a short timer starts a TThUpgCheck thread, while a waiting text animates for at
 * least kWaitingSteps ticks. The result appears only when both the ticks have run and the check
 * has answered, whichever comes last. A newer build offers a download with progress and cancel, a
 * failure offers a retry, and an up-to-date build closes by itself. The dialog ends Accepted when
 * start-up should go on, and Rejected after any download attempt.
 */
#include "Splash.h"

#include "AppInfo.h"
#include "TavuFunctions.h"
#include "UpgradeCheck.h"
#include "UpgradeDownload.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 428;
constexpr int kHeight = 308;
constexpr int kPictureHeight = 200;
// Together with kStepMs, the waiting text runs at least 6 × 200 = 1200 ms before a result is
// shown.
constexpr int kWaitingSteps = 6;
constexpr int kStepMs = 200;

// Paints the top picture: a vertical gradient with the application title and build number centred.
QPixmap drawPicture()
{
    QPixmap pm(kWidth, kPictureHeight);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, kPictureHeight);
    g.setColorAt(0, QColor(0x7F, 0xB4, 0x36));
    g.setColorAt(1, QColor(0x5F, 0x94, 0x16));
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(30);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 50, kWidth, 60), Qt::AlignCenter, AppInfo::title());
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(QRect(0, 115, kWidth, 30), Qt::AlignCenter,
               QStringLiteral("Tavu.%1 单机内网版").arg(TavuBuildNo));
    return pm;
}

}  // namespace

TFrmSplash::TFrmSplash(const TUpgradeSite &site, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_site(site)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x5F, 0x94, 0x16));
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(drawPicture());
    Image1->setFixedHeight(kPictureHeight);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LblInfo = new QLabel;
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setTextFormat(Qt::PlainText);  // the site's texts are never markup
    LblInfo->setWordWrap(true);
    LblInfo->setMargin(8);
    LblInfo->setFont(QFont(QStringLiteral("宋体"), 10));
    LblInfo->setAutoFillBackground(true);
    QPalette white = LblInfo->palette();
    white.setColor(QPalette::Window, Qt::white);
    LblInfo->setPalette(white);
    ScrollBox->setWidget(LblInfo);

    PrgBar = new QProgressBar(this);
    PrgBar->setObjectName(QStringLiteral("PrgBar"));
    PrgBar->setTextVisible(false);

    PnlUpg = new QWidget(this);
    PnlUpg->setObjectName(QStringLiteral("PnlUpg"));
    auto *buttons = new QHBoxLayout(PnlUpg);
    buttons->setContentsMargins(8, 8, 8, 8);
    BtnExe = new QPushButton(PnlUpg);
    BtnExe->setObjectName(QStringLiteral("BtnExe"));
    BtnNext = new QPushButton(QStringLiteral("下次再说"), PnlUpg);
    BtnNext->setObjectName(QStringLiteral("BtnNext"));
    buttons->addStretch();
    buttons->addWidget(BtnExe);
    buttons->addWidget(BtnNext);
    buttons->addStretch();

    column->addWidget(Image1);
    column->addWidget(ScrollBox, 1);
    column->addWidget(PrgBar);
    column->addWidget(PnlUpg);
    PrgBar->hide();
    PnlUpg->hide();

    // A one-shot delay after the first show lets the splash paint before the check begins; the
    // handler stops the timer.
    TimerCheck = new QTimer(this);
    TimerCheck->setInterval(200);
    connect(TimerCheck, &QTimer::timeout, this, &TFrmSplash::TimerCheckTimer);
    m_waiting = new QTimer(this);
    m_waiting->setInterval(kStepMs);
    connect(m_waiting, &QTimer::timeout, this, &TFrmSplash::waitingStep);
    connect(BtnNext, &QPushButton::clicked, this, &TFrmSplash::BtnNextClick);

    setFixedWidth(kWidth);
    resize(kWidth, kHeight);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Centred on the primary screen; with no screen, the default position is kept.
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

void TFrmSplash::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Guards against a later show starting a second check.
    if (!m_shown) {
        m_shown = true;
        TimerCheck->start();
    }
}

void TFrmSplash::TimerCheckTimer()
{
    TimerCheck->stop();
    // No site set: nothing to ask, start-up goes on as after "下次再说".
    if (!m_site.isSet())
        return BtnNextClick();
    StartUpgradeCheck();
}

void TFrmSplash::StartUpgradeCheck()
{
    // Also runs on each retry: m_result -1 means no answer yet, and the step count starts again.
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PrgBar->hide();
    PnlUpg->hide();
    m_result = -1;
    m_step = 0;
    // A new check thread is made for each attempt, owned by the dialog.
    auto *check = new TThUpgCheck(m_site, this);
    connect(check, &TThUpgCheck::done, this,
            [this, check](int result) { checkDone(result, check->NewVerInfo, check->RemoteBuild); });
    check->start();
    // Called once at once so the text appears without waiting for the first tick.
    waitingStep();
    m_waiting->start();
}

void TFrmSplash::waitingStep()
{
    ++m_step;
    // Steps 1, 2, 3, 4 give ".", "..", "...", "." again, padded to three characters so the text
    // keeps its width.
    const QString dots = QString(u'.').repeated((m_step - 1) % 3 + 1).leftJustified(3, u' ');
    setInfo(QStringLiteral("正在从沐禾官网") + m_site.base.host() + QStringLiteral("获取最新版本信息，请稍候") + dots,
            QStringLiteral("green"), Qt::AlignCenter, false);
    // If the check answered before the sixth tick, the result is shown here.
    if (m_step >= kWaitingSteps && m_result >= 0)
        showResult();
}

void TFrmSplash::checkDone(int result, const QString &newVerInfo, int remoteBuild)
{
    m_result = result;
    m_newVerInfo = newVerInfo;
    m_remoteBuild = remoteBuild;
    // An early answer is only stored; waitingStep shows it once enough ticks have run.
    if (m_step >= kWaitingSteps)
        showResult();
}

void TFrmSplash::showResult()
{
    m_waiting->stop();
    // Any result other than NewerBuild and CheckFailed counts as up to date.
    switch (m_result) {
    case TThUpgCheck::NewerBuild:
        return ShowNewVersion();
    case TThUpgCheck::CheckFailed:
        return ShowCheckFailed();
    default:
        return ShowUpToDate();
    }
}

void TFrmSplash::setInfo(const QString &text, const QString &colour, Qt::Alignment align, bool scrollBar)
{
    LblInfo->setText(text);
    LblInfo->setStyleSheet(QStringLiteral("color:%1").arg(colour));
    LblInfo->setAlignment(align);
    ScrollBox->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// BtnExe serves for upgrade, retry and cancel; the previous connection is dropped so one click
// runs only the current action.
void TFrmSplash::setExeAction(const QString &caption, void (TFrmSplash::*action)())
{
    BtnExe->setText(caption);
    disconnect(m_exeAction);
    m_exeAction = connect(BtnExe, &QPushButton::clicked, this, action);
}

void TFrmSplash::ShowNewVersion()
{
    setInfo(QStringLiteral("检测到更新版本，本机程序需要升级。新增或改进功能如下：\n") + m_newVerInfo,
            QStringLiteral("blue"), Qt::AlignLeft | Qt::AlignTop, true);
    // A new list starts at its top, not where an earlier one was scrolled.
    ScrollBox->verticalScrollBar()->setValue(0);
    setExeAction(QStringLiteral("执行升级"), &TFrmSplash::EvtBtnExtOnUpgradeClick);
    PnlUpg->show();
    // Room for the buttons and a little more of the list.
    resize(width(), height() + PnlUpg->sizeHint().height() + 50);
    BtnExe->setFocus();
}

void TFrmSplash::ShowCheckFailed()
{
    setInfo(QStringLiteral("无法访问沐禾官网，不能获取新版本信息，请检查网络或防火墙。"), QStringLiteral("red"),
            Qt::AlignCenter, false);
    setExeAction(QStringLiteral("重试"), &TFrmSplash::EvtBtnExtOnRecheckClick);
    PnlUpg->show();
    BtnNext->setFocus();
}

void TFrmSplash::ShowUpToDate()
{
    setInfo(QStringLiteral("本机程序为最新版本，无需升级。"), QStringLiteral("#00BB00"), Qt::AlignCenter, false);
    PnlUpg->hide();
    // Closes Accepted one second later, so start-up goes on without a click.
    QTimer::singleShot(1000, this, [this] { done(QDialog::Accepted); });
}

void TFrmSplash::EvtBtnExtOnRecheckClick()
{
    StartUpgradeCheck();
}

void TFrmSplash::EvtBtnExtOnUpgradeClick()
{
    auto *download = new TThDownload(m_site, m_remoteBuild, this);
    // Kept so cancelDownload can reach the running download.
    m_download = download;
    connect(download, &TThDownload::workBegin, this, &TFrmSplash::EvtIdhttpDownWorkBegin);
    connect(download, &TThDownload::work, this, &TFrmSplash::EvtIdhttpDownWork);
    connect(download, &TThDownload::done, this, [this, download](bool ok) {
        if (!ok)
            AppendErrLog(QStringLiteral("程序升级不成功：") + download->failure());
        downloadDone(ok);
    });
    // A 0..0 range shows a busy bar until workBegin reports the size.
    PrgBar->setRange(0, 0);
    PrgBar->show();
    // A slow or stalled download can take long: the user may end it.
    setInfo(QStringLiteral("正在下载新版本程序，请稍候……"), QStringLiteral("green"), Qt::AlignCenter, false);
    setExeAction(QStringLiteral("取消"), &TFrmSplash::cancelDownload);
    BtnExe->setEnabled(true);
    // During a download there is no skip button, only cancel.
    BtnNext->hide();
    PnlUpg->show();
    download->start();
}

void TFrmSplash::cancelDownload()
{
    // Disabled so cancel is sent once; the end still arrives through done.
    BtnExe->setEnabled(false);
    if (m_download)
        m_download->cancel();
}

void TFrmSplash::BtnNextClick()
{
    done(QDialog::Accepted);
}

void TFrmSplash::EvtIdhttpDownWorkBegin(qint64 workCountMax)
{
    m_downloadSize = workCountMax;
    // Sizes beyond int are clamped for the bar; progress values are clamped to the same maximum.
    PrgBar->setRange(0, static_cast<int>(qMin<qint64>(workCountMax, INT_MAX)));
    PrgBar->setValue(0);
    EvtIdhttpDownWork(0);
}

void TFrmSplash::EvtIdhttpDownWork(qint64 workCount)
{
    PrgBar->setValue(static_cast<int>(qMin<qint64>(workCount, PrgBar->maximum())));
    // KB is taken by integer division: 1536000 bytes show as 1500 KB.
    setInfo(QStringLiteral("正在下载新版本程序：已下载 %1 KB，共 %2 KB。").arg(workCount / 1024).arg(m_downloadSize / 1024),
            QStringLiteral("green"), Qt::AlignCenter, false);
}

void TFrmSplash::downloadDone(bool ok)
{
    // The pointer and button action are cleared before the message box, so nothing acts on the
    // ended download while the box is open.
    m_download = nullptr;
    disconnect(m_exeAction);
    PnlUpg->hide();
    ShowInfoBox(ok ? QStringLiteral("升级成功，请重新启动程序。") : QStringLiteral("升级不成功，请下次重试。"), this);
    // Rejected whether or not the download succeeded, unlike the Accepted close of the other
    // paths.
    done(QDialog::Rejected);
}
