// The start window against a site of the test's own: the waiting text, the
// three outcomes, "下次再说", "重试", the download and the window's result.
#include "MessageSink.h"
#include "Splash.h"
#include "TempProgramDir.h"
#include "UpgradeFixture.h"
#include "UpgradeInstall.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace {

// The label shows this text followed by running dots, so the tests match it with startsWith and
// strip its length to get the dots.
const QString kWaiting = QStringLiteral("正在从沐禾官网127.0.0.1获取最新版本信息，请稍候");
// The three result texts replace the waiting text whole. Only kNewer is followed by more lines,
// the version history.
const QString kFailed = QStringLiteral("无法访问沐禾官网，不能获取新版本信息，请检查网络或防火墙。");
const QString kUpToDate = QStringLiteral("本机程序为最新版本，无需升级。");
const QString kNewer = QStringLiteral("检测到更新版本，本机程序需要升级。新增或改进功能如下：");

// The window shown as start-up shows it; its result once it closes.
struct ShownSplash {
    // Declared before the spy so that, in member order, the window exists when the spy connects to
    // its finished signal.
    TFrmSplash w;
    // The spy records each finished(int) emission, and the first argument is the dialog's result
    // code.
    QSignalSpy finished{&w, &QDialog::finished};
    explicit ShownSplash(const TUpgradeSite &site) : w(site) { w.show(); }
    // Returns the result code of the first close. It returns -1 if the window is still open after
    // ms, which matches neither Accepted nor Rejected, so the caller's QCOMPARE fails with a
    // readable value.
    int waitResult(int ms = 10000)
    {
        // The isEmpty check comes first because wait only sees emissions after it is called. A
        // window that had already closed would otherwise wait out the full timeout.
        if (finished.isEmpty() && !finished.wait(ms))
            return -1;
        return finished.first().first().toInt();
    }
};

}  // namespace

class TstSplash : public QObject {
    Q_OBJECT
private slots:
    void windowAtFirst()
    {
        // Built from an empty site and never shown, so this checks the window as constructed.
        TFrmSplash w(TUpgradeSite{});
        QCOMPARE(w.size(), QSize(428, 308));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.palette().color(QPalette::Window), QColor(QStringLiteral("#5F9416")));
        QCOMPARE(w.BtnNext->text(), QStringLiteral("下次再说"));
        QCOMPARE(w.LblInfo->textFormat(), Qt::PlainText);
        QVERIFY(w.LblInfo->wordWrap());
        QCOMPARE(w.TimerCheck->interval(), 200);
        QVERIFY(!w.TimerCheck->isActive());  // until the window shows
    }

    void noSiteGoesOnAtOnce()
    {
        // With an empty site the window accepts within two seconds.
        ShownSplash s{TUpgradeSite{}};
        QCOMPARE(s.waitResult(2000), int(QDialog::Accepted));
    }

    void upToDateClosesWithOkAfterASecond()
    {
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        f.server.replies["/download/TavuQeVerNo.asp"] = {200, "BuildNo:16160"};
        QElapsedTimer clock;
        clock.start();
        ShownSplash s(f.site);
        QTRY_VERIFY_WITH_TIMEOUT(s.w.LblInfo->text().startsWith(kWaiting), 2000);
        QVERIFY(s.w.PnlUpg->isHidden());
        QVERIFY(s.w.PrgBar->isHidden());
        // The dots run through their six steps before any result shows.
        QStringList seen;
        // The lambda runs on every poll of QTRY. It records each distinct dot suffix of the
        // waiting text and stops once the text becomes kUpToDate.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QString t = s.w.LblInfo->text();
                if (t.startsWith(kWaiting) && !seen.contains(t.mid(kWaiting.size())))
                    seen << t.mid(kWaiting.size());
                return t == kUpToDate;
            }(),
            5000);
        // The server answers at once, yet the result waits until the dots have run, so at least
        // 1100 ms pass.
        QVERIFY2(clock.elapsed() >= 1100, qPrintable(QString::number(clock.elapsed())));
        // The six steps produce only three different suffixes, and seen keeps each one once.
        QCOMPARE(seen.size(), 3);
        for (const QString &dots : seen)
            QVERIFY(dots == u".  " || dots == u".. " || dots == u"...");
        QVERIFY(s.w.PnlUpg->isHidden());
        QCOMPARE(s.w.ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The window is still open at the moment the up-to-date text appears.
        QVERIFY(s.finished.isEmpty());
        const qint64 shownAt = clock.elapsed();
        QCOMPARE(s.waitResult(), int(QDialog::Accepted));
        // The window stays open at least 900 ms more after showing kUpToDate before it accepts.
        QVERIFY(clock.elapsed() - shownAt >= 900);
        // Only the version page was asked for. Neither the history nor the program file was
        // fetched.
        QCOMPARE(f.server.paths(), QList<QByteArray>{"/download/TavuQeVerNo.asp"});
    }

    void newerBuildOffersTheUpgrade()
    {
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        f.offer(161, fakeProgram(MinProgramBytes));
        // The expected label text below keeps only the part from the second bracketed entry on.
        // Each <BR/> becomes a newline, and <b> stays as literal text because the label is plain
        // text.
        f.server.replies["/download/TavuQeVerHis.asp"].body =
            QStringLiteral("[16.160]旧<BR/>[16.161]<b>新</b>增<BR/>改进").toUtf8();
        ShownSplash s(f.site);
        QTRY_VERIFY_WITH_TIMEOUT(s.w.PnlUpg->isVisible(), 5000);
        QCOMPARE(s.w.LblInfo->text(), kNewer + QStringLiteral("\n[16.161]<b>新</b>增\n改进"));
        QCOMPARE(s.w.LblInfo->textFormat(), Qt::PlainText);
        QVERIFY(s.w.LblInfo->styleSheet().contains(QStringLiteral("blue")));
        QVERIFY(s.w.LblInfo->alignment() & Qt::AlignLeft);
        QCOMPARE(s.w.ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(s.w.BtnExe->text(), QStringLiteral("执行升级"));
        // The shown panel makes the window more than 50 pixels taller than its first 308.
        QVERIFY(s.w.height() > 308 + 50);
        // On an upgrade offer the focus goes to the upgrade button. On failure it goes to the
        // other button (see failedCheckOffersARetry).
        QCOMPARE(s.w.focusWidget(), s.w.BtnExe);
        QVERIFY(s.finished.isEmpty());
        // "下次再说": start-up goes on, nothing downloaded.
        s.w.BtnNext->click();
        QCOMPARE(s.waitResult(), int(QDialog::Accepted));
        // Choosing 下次再说 requests no file and leaves the program unchanged.
        QVERIFY(!f.server.paths().contains("/download/MhDesktop"));
        QCOMPARE(readFileBytes(f.program), f.oldProgram);
    }

    void failedCheckOffersARetry()
    {
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        ShownSplash s(f.site);  // no version page yet: 404
        QTRY_VERIFY_WITH_TIMEOUT(s.w.PnlUpg->isVisible(), 5000);
        QCOMPARE(s.w.LblInfo->text(), kFailed);
        QVERIFY(s.w.LblInfo->styleSheet().contains(QStringLiteral("red")));
        QCOMPARE(s.w.BtnExe->text(), QStringLiteral("重试"));
        QCOMPARE(s.w.focusWidget(), s.w.BtnNext);

        // The version page is set up only now, so the retry gets the answer the first check did
        // not.
        f.server.replies["/download/TavuQeVerNo.asp"] = {200, "BuildNo:16160"};
        s.w.BtnExe->click();
        // Checked right after the click with no waiting: the retry hides the panel and restarts
        // the waiting text at once.
        QVERIFY(s.w.PnlUpg->isHidden());
        QVERIFY(s.w.LblInfo->text().startsWith(kWaiting));
        QTRY_COMPARE_WITH_TIMEOUT(s.w.LblInfo->text(), kUpToDate, 5000);
        QCOMPARE(s.waitResult(), int(QDialog::Accepted));
        // Two requests were made, the failed check and the retry.
        QCOMPARE(f.server.paths().size(), 2);
    }

    void silentSiteEndsAsFailedAndStartGoesOn()
    {
        UpgradeSiteFixture f(TestWebServer::Silent);
        // Both timeouts are shortened so the failure text can appear within the 4000 ms the test
        // waits.
        f.site.idleTimeoutMs = 800;
        f.site.pageTimeoutMs = 1500;
        ShownSplash s(f.site);
        QTRY_COMPARE_WITH_TIMEOUT(s.w.LblInfo->text(), kFailed, 4000);
        s.w.BtnNext->click();
        QCOMPARE(s.waitResult(), int(QDialog::Accepted));
    }

    void downloadResults_data()
    {
        QTest::addColumn<bool>("good");
        QTest::addColumn<QString>("message");
        QTest::newRow("upgraded") << true << QStringLiteral("升级成功，请重新启动程序。");
        QTest::newRow("refused") << false << QStringLiteral("升级不成功，请下次重试。");
    }
    void downloadResults()
    {
        QFETCH(bool, good);
        QFETCH(QString, message);
        TempProgramDir programDir;  // the error log goes there
        ScriptedMessageSink sink;
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        const QByteArray next = fakeProgram(MinProgramBytes + 4096);
        f.offer(161, next);
        if (!good)
            f.server.replies["/download/MhDesktop"].body[70000] = 'X';
        ShownSplash s(f.site);
        QTRY_VERIFY_WITH_TIMEOUT(s.w.PnlUpg->isVisible(), 5000);
        s.w.BtnExe->click();
        // Clicking upgrade starts the download at once: the bar shows, 下次再说 hides, and the button
        // becomes 取消.
        QVERIFY(s.w.PrgBar->isVisible());
        QVERIFY(s.w.BtnNext->isHidden());
        QCOMPARE(s.w.BtnExe->text(), QStringLiteral("取消"));
        // Both outcomes close the window as Rejected and differ only in the message sent to the
        // sink.
        QCOMPARE(s.waitResult(), int(QDialog::Rejected));
        QCOMPARE(sink.texts(), QStringList{message});
        if (good) {
            QCOMPARE(s.w.PrgBar->maximum(), next.size());
            QCOMPARE(s.w.PrgBar->value(), next.size());
            QCOMPARE(readFileBytes(f.program), next);
            // After an upgrade the previous program is kept in OldProgramFile.
            QCOMPARE(readFileBytes(OldProgramFile(f.program)), f.oldProgram);
        } else {
            QCOMPARE(readFileBytes(f.program), f.oldProgram);
            QVERIFY(readFileBytes(programDir.file(QStringLiteral("Errlog.txt"))).contains("SHA-256"));
        }
    }

    // A slow download shows its progress and ends with "取消".
    void slowDownloadCanBeCancelled()
    {
        TempProgramDir programDir;
        ScriptedMessageSink sink;
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        f.offer(161, fakeProgram(MinProgramBytes));
        TestReply &file = f.server.replies["/download/MhDesktop"];
        // At 2048 bytes per 50 ms, a file the label shows as 976 KB takes about 488 steps, roughly
        // 24 seconds, so the cancel arrives mid-download.
        file.trickleBytes = 2048;
        file.trickleMs = 50;
        // The file timeout is set very long so that only the cancel can end the download.
        f.site.fileTimeoutMs = 600000;
        ShownSplash s(f.site);
        QTRY_VERIFY_WITH_TIMEOUT(s.w.PnlUpg->isVisible(), 5000);
        s.w.BtnExe->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.w.PrgBar->value() > 0, 5000);
        QVERIFY(s.w.LblInfo->text().startsWith(QStringLiteral("正在下载新版本程序：已下载 ")));
        QVERIFY(s.w.LblInfo->text().endsWith(QStringLiteral("共 976 KB。")));
        QVERIFY(s.w.PnlUpg->isVisible());
        // The button stays enabled during the download so that it can cancel.
        QVERIFY(s.w.BtnExe->isEnabled());
        QCOMPARE(s.w.BtnExe->text(), QStringLiteral("取消"));
        QElapsedTimer clock;
        clock.start();
        s.w.BtnExe->click();
        QCOMPARE(s.waitResult(3000), int(QDialog::Rejected));
        // The cancel closes the window well before the trickle would have finished.
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("升级不成功，请下次重试。")});
        QCOMPARE(readFileBytes(f.program), f.oldProgram);
        QVERIFY(readFileBytes(programDir.file(QStringLiteral("Errlog.txt"))).contains("cancelled by the user"));
    }

    void closingTheWindowIsCancel()
    {
        UpgradeSiteFixture f(TestWebServer::Silent);
        ShownSplash s(f.site);
        QTRY_VERIFY_WITH_TIMEOUT(s.w.LblInfo->text().startsWith(kWaiting), 2000);
        // Closing the window while the check is waiting gives Rejected, not the Accepted of 下次再说.
        s.w.close();
        QCOMPARE(s.waitResult(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TstSplash)
#include "tst_splash.moc"
