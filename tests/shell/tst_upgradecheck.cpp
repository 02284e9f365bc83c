// The version check: the version page's build, the change list from the
// history, the site setting, and whole checks against a site of the test's own.
#include "IniFile.h"
#include "TavuConsts.h"
#include "TempProgramDir.h"
#include "UpgradeCheck.h"
#include "UpgradeFixture.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// Outcome of one check as reported through the done signal; result stays -1 until done fires, and
// runCheck waits on exactly that.
struct CheckRun {
    int result = -1;
    QString newVerInfo;
    int remoteBuild = 0;
};

// Starts a TThUpgCheck for the site, runs the event loop until done has filled in run or waitMs
// passes, and returns the captured values. The lambda writes into run on this stack frame, so the
// check must not be able to emit done after this function returns; that is why a check still
// running at the time-out is deleted here.
CheckRun runCheck(const TUpgradeSite &site, int waitMs = 10000)
{
    CheckRun run;
    auto *check = new TThUpgCheck(site);
    // Giving check as the context object ties the connection to check's lifetime, so deleting
    // check also drops the lambda that writes into run.
    QObject::connect(check, &TThUpgCheck::done, check, [&run, check](int result) {
        run.result = result;
        run.newVerInfo = check->NewVerInfo;
        run.remoteBuild = check->RemoteBuild;
    });
    check->start();
    // If the check has already destroyed itself, alive is null and the delete below does nothing
    // instead of freeing it twice.
    const QPointer<TThUpgCheck> alive(check);
    // qWaitFor keeps processing events while it polls, which lets done be delivered; the test
    // relies on done always reporting a non-negative result.
    if (!QTest::qWaitFor([&run] { return run.result >= 0; }, waitMs))
        delete alive.data();  // the caller's checks then fail
    return run;
}

}  // namespace

class TstUpgradeCheck : public QObject {
    Q_OBJECT
private slots:
    // Rows for ParseVersionPage with the own build 160. Up to five characters after the
    // case-sensitive "BuildNo:" are read, the first two are skipped, and the rest is the build:
    // "16161" gives 161, "1699" gives 99. If that rest is missing or not a plain number, the own
    // build 160 comes back; only an absent marker gives no value.
    void versionPage_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("build");  // -1: no build named
        QTest::newRow("newer") << QByteArray("BuildNo:16161") << 161;
        QTest::newRow("equal") << QByteArray("BuildNo:16160") << 160;
        QTest::newRow("older") << QByteArray("BuildNo:16159") << 159;
        QTest::newRow("inside a page") << QByteArray("<html><p>最新 BuildNo:16175</p></html>") << 175;
        // Only the five characters "16161" are read, so the trailing "2345" is ignored and the
        // build is 161.
        QTest::newRow("only five characters count") << QByteArray("BuildNo:161612345") << 161;
        QTest::newRow("first two characters are free") << QByteArray("BuildNo:xy162") << 162;
        // The page is counted as decoded characters, so the two non-ASCII characters take the
        // place of "16" and "163" is read.
        QTest::newRow("characters, not bytes") << QStringLiteral("BuildNo:版本163").toUtf8() << 163;
        // Letters, a blank, a sign or nothing after the first two characters all fall back to the
        // own build passed in, not to an empty result.
        QTest::newRow("letters are build 160") << QByteArray("BuildNo:16abc") << 160;
        QTest::newRow("a blank is build 160") << QByteArray("BuildNo:16 61") << 160;
        QTest::newRow("a sign is build 160") << QByteArray("BuildNo:16-99") << 160;
        QTest::newRow("too short is build 160") << QByteArray("BuildNo:16") << 160;
        QTest::newRow("two digits") << QByteArray("BuildNo:1699") << 99;
        QTest::newRow("no BuildNo") << QByteArray("<html>maintenance</html>") << -1;
        QTest::newRow("case counts") << QByteArray("buildno:16161") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void versionPage()
    {
        QFETCH(QByteArray, page);
        QFETCH(int, build);
        // 160 is both the build compared against and the value returned when the number cannot be
        // read.
        const std::optional<int> got = ParseVersionPage(page, 160);
        QCOMPARE(got.value_or(-1), build);
    }

    // The build is zero-padded to at least three digits and never cut, so 7 gives "007" and 1000
    // keeps all four digits.
    void buildMarker()
    {
        QCOMPARE(BuildMarker(161), QStringLiteral("[16.161]"));
        QCOMPARE(BuildMarker(7), QStringLiteral("[16.007]"));
        QCOMPARE(BuildMarker(1000), QStringLiteral("[16.1000]"));
    }

    // Rows for ChangeList with the own build 160. The builds from 161 up to the remote build are
    // tried in order, and the list starts at the first place in the history of the first marker
    // found. It runs to the end of the history, with each "<BR/>" turned into a newline. In the
    // descending row the first such marker is 161, so the older entries after it are listed too.
    void changeList_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<int>("remote");
        QTest::addColumn<QString>("list");
        QTest::newRow("ascending 158..163")
            << QStringLiteral("[16.158]a<BR/>[16.159]b<BR/>[16.160]c<BR/>[16.161]d<BR/>[16.162]e<BR/>[16.163]f") << 163
            << QStringLiteral("[16.161]d\n[16.162]e\n[16.163]f");
        QTest::newRow("descending 163..158")
            << QStringLiteral("[16.163]f<BR/>[16.162]e<BR/>[16.161]d<BR/>[16.160]c<BR/>[16.159]b<BR/>[16.158]a") << 163
            << QStringLiteral("[16.161]d\n[16.160]c\n[16.159]b\n[16.158]a");
        // 161 is absent and 162 is the first present marker above 160, so the list starts at
        // "[16.162]"; "[16.163]f" comes earlier in the text and is left out.
        QTest::newRow("lowest newer build present")
            << QStringLiteral("[16.160]c<BR/>[16.163]f<BR/>[16.162]e") << 163 << QStringLiteral("[16.162]e");
        QTest::newRow("first place of the marker")
            << QStringLiteral("x[16.161]one<BR/>[16.161]two") << 161 << QStringLiteral("[16.161]one\n[16.161]two");
        // 165 is above the remote build 163 and 160 is not newer than the own build, so no marker
        // starts a list and the result is empty.
        QTest::newRow("only markers above the remote build")
            << QStringLiteral("[16.160]c<BR/>[16.165]z") << 163 << QString();
        QTest::newRow("no marker") << QStringLiteral("nothing new") << 163 << QString();
        // "[16.0161]" does not equal the marker for 161, so 161 counts as absent and the list
        // begins at "[16.162]".
        QTest::newRow("zero-padded wrongly") << QStringLiteral("[16.0161]x<BR/>[16.162]y") << 162
                                             << QStringLiteral("[16.162]y");
        // Only the exact upper-case "<BR/>" becomes a newline; "<br/>" and "<BR>" stay as they
        // are.
        QTest::newRow("only <BR/> exactly")
            << QStringLiteral("[16.161]a<br/>b<BR>c<BR/>d") << 161 << QStringLiteral("[16.161]a<br/>b<BR>c\nd");
        // The history is copied as text, so tags, including a script element, come through
        // unchanged.
        QTest::newRow("markup stays text")
            << QStringLiteral("[16.161]<b>粗体</b><script>x</script>") << 161
            << QStringLiteral("[16.161]<b>粗体</b><script>x</script>");
        QTest::newRow("unclosed marker at the end") << QStringLiteral("[16.161]a [16.16") << 161
                                                    << QStringLiteral("[16.161]a [16.16");
    }
    void changeList()
    {
        QFETCH(QString, history);
        QFETCH(int, remote);
        QFETCH(QString, list);
        QCOMPARE(ChangeList(history, 160, remote), list);
    }

    // From the marker the text is 8 + 2,000,000 = 2,000,008 characters long, and the list is cut
    // to 999,999 characters.
    void changeListIsCapped()
    {
        const QString history = QStringLiteral("head[16.161]") + QString(2000000, u'x');
        const QString list = ChangeList(history, 160, 161);
        QCOMPARE(list.size(), 999999);
        QVERIFY(list.startsWith(QStringLiteral("[16.161]xxx")));
    }

    // Rows for UpgradeBaseUrl. A blank setting, a scheme other than http or https, or a missing
    // host gives an empty URL. An http or bare host setting becomes https, a query is dropped, and
    // "/tavu/" loses its trailing slash.
    void siteSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("base");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks") << QStringLiteral("   ") << QString();
        QTest::newRow("http becomes https") << QStringLiteral("http://www.example.com")
                                            << QStringLiteral("https://www.example.com");
        QTest::newRow("bare host") << QStringLiteral("www.example.com") << QStringLiteral("https://www.example.com");
        QTest::newRow("https with port and path") << QStringLiteral("https://shop.example.com:8443/tavu/")
                                                  << QStringLiteral("https://shop.example.com:8443/tavu");
        QTest::newRow("query dropped") << QStringLiteral("https://www.example.com/?a=1")
                                       << QStringLiteral("https://www.example.com/");
        QTest::newRow("another scheme") << QStringLiteral("ftp://www.example.com") << QString();
        QTest::newRow("a file") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("no host") << QStringLiteral("https://") << QString();
    }
    void siteSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, base);
        QCOMPARE(UpgradeBaseUrl(setting).toString(), base);
    }

    // With an empty settings file there is no site, but the public key is the built-in 32-byte
    // default. After webSite and upgradeKey are written under RUN, the site takes both of them.
    void siteFromTheProgramIni()
    {
        TempProgramDir programDir;
        // Every settings read below goes to this file inside the temporary program folder.
        AppIniFile = programDir.file(QStringLiteral("MhQeSet.ini"));
        QVERIFY(!UpgradeSiteFromSettings().isSet());
        QCOMPARE(UpgradeSiteFromSettings().publicKey, DefaultUpgradePublicKey());
        QCOMPARE(DefaultUpgradePublicKey().size(), 32);

        IniFile ini(AppIniFile);
        ini.writeString(QStringLiteral("RUN"), QStringLiteral("webSite"), QStringLiteral("http://www.example.com/"));
        // 32 bytes that differ from the default key, stored base64-encoded, which is the form the
        // setting is read in.
        const QByteArray other(32, '\x07');
        ini.writeString(QStringLiteral("RUN"), QStringLiteral("upgradeKey"), QString::fromLatin1(other.toBase64()));
        // The file is saved before reading, so UpgradeSiteFromSettings sees the new values.
        ini.save();
        const TUpgradeSite site = UpgradeSiteFromSettings();
        QCOMPARE(site.base.toString(), QStringLiteral("https://www.example.com"));
        QCOMPARE(site.base.host(), QStringLiteral("www.example.com"));
        // url() appends the given absolute path to the base, and the setting's trailing slash is
        // not doubled.
        QCOMPARE(site.url(QStringLiteral("/download/TavuQeVerNo.asp")).toString(),
                 QStringLiteral("https://www.example.com/download/TavuQeVerNo.asp"));
        QCOMPARE(site.publicKey, other);
        // 160 is the own build that the version and change-list rows in this file compare against.
        QCOMPARE(site.ownBuild, 160);

        // A key that does not decode to 32 bytes verifies nothing; no fallback.
        for (const QString &bad : {QStringLiteral("not base64!"), QStringLiteral("AAAA"), QString()}) {
            ini.writeString(QStringLiteral("RUN"), QStringLiteral("upgradeKey"), bad);
            ini.save();
            QVERIFY2(UpgradePublicKey().isEmpty(), qPrintable(bad));
        }
    }

    // Each row gives the status and body the local server sends for the version page and the
    // history, then the expected result, the number of requests and the list. The history is asked
    // for only after a 200 version page names a build above 160.
    void checkAgainstTheSite_data()
    {
        QTest::addColumn<int>("versionStatus");
        QTest::addColumn<QByteArray>("versionPage");
        QTest::addColumn<int>("historyStatus");
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("requests");  // 1: version page only, 2: and the history
        QTest::addColumn<QString>("list");
        const QByteArray history = QStringLiteral("[16.160]旧<BR/>[16.161]新增：条码打印<BR/>改进：报表").toUtf8();
        const QString list = QStringLiteral("[16.161]新增：条码打印\n改进：报表");
        // "16161" names build 161, which is above 160, so the history is fetched and the list
        // starts at "[16.161]", with its "<BR/>" as a newline.
        QTest::newRow("newer") << 200 << QByteArray("BuildNo:16161") << 200 << history << int(TThUpgCheck::NewerBuild)
                               << 2 << list;
        QTest::newRow("equal") << 200 << QByteArray("BuildNo:16160") << 200 << history << int(TThUpgCheck::UpToDate)
                               << 1 << QString();
        QTest::newRow("older") << 200 << QByteArray("BuildNo:16150") << 200 << history << int(TThUpgCheck::UpToDate)
                               << 1 << QString();
        QTest::newRow("no BuildNo") << 200 << QByteArray("<html></html>") << 200 << history
                                    << int(TThUpgCheck::UpToDate) << 1 << QString();
        // "x6z" is not a number, so the build falls back to 160, which equals the own build; no
        // history is asked for.
        QTest::newRow("garbled") << 200 << QByteArray("BuildNo:16x6z") << 200 << history
                                 << int(TThUpgCheck::UpToDate) << 1 << QString();
        // A status other than 200 fails the check before the history is asked for, even though the
        // body names a newer build.
        QTest::newRow("version page missing") << 404 << QByteArray("BuildNo:16161") << 200 << history
                                              << int(TThUpgCheck::CheckFailed) << 1 << QString();
        QTest::newRow("server error") << 500 << QByteArray("BuildNo:16161") << 200 << history
                                      << int(TThUpgCheck::CheckFailed) << 1 << QString();
        // A 70,013-byte version page fails the check even though it names a newer build.
        QTest::newRow("version page too large") << 200 << QByteArray("BuildNo:16161") + QByteArray(70000, ' ')
                                                << 200 << history << int(TThUpgCheck::CheckFailed) << 1 << QString();
        // A failed history turns the whole check into CheckFailed, not into NewerBuild with an
        // empty list.
        QTest::newRow("history missing") << 200 << QByteArray("BuildNo:16161") << 404 << history
                                         << int(TThUpgCheck::CheckFailed) << 2 << QString();
        // History bytes that are not valid UTF-8 fail the check instead of producing a list.
        QTest::newRow("history not UTF-8") << 200 << QByteArray("BuildNo:16161") << 200
                                           << QByteArray("[16.161]\xD0\xC2\xD4\xF6") << int(TThUpgCheck::CheckFailed)
                                           << 2 << QString();
        // A newer build with no matching marker in the history still counts as NewerBuild, with an
        // empty list.
        QTest::newRow("history without a newer marker") << 200 << QByteArray("BuildNo:16161") << 200
                                                        << QByteArray("[16.160]old") << int(TThUpgCheck::NewerBuild)
                                                        << 2 << QString();
    }
    void checkAgainstTheSite()
    {
        QFETCH(int, versionStatus);
        QFETCH(QByteArray, versionPage);
        QFETCH(int, historyStatus);
        QFETCH(QByteArray, history);
        QFETCH(int, result);
        QFETCH(int, requests);
        QFETCH(QString, list);
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        f.server.replies["/download/TavuQeVerNo.asp"] = {versionStatus, versionPage};
        f.server.replies["/download/TavuQeVerHis.asp"] = {historyStatus, history};
        const CheckRun run = runCheck(f.site);
        QCOMPARE(run.result, result);
        QCOMPARE(run.newVerInfo, list);
        // Requests are compared as an ordered list, so the version page must come first, the
        // history second, and nothing else may be asked for.
        QList<QByteArray> paths{"/download/TavuQeVerNo.asp"};
        if (requests == 2)
            paths << "/download/TavuQeVerHis.asp";
        QCOMPARE(f.server.paths(), paths);
    }

    // Each of the two requests of a check that finds build 161 must be a GET and carry the exact
    // User-Agent and form Content-Type headers. None of them may send a Cookie header.
    void requestsCarryTheClientHeaders()
    {
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        f.offer(161, fakeProgram(MinProgramBytes));
        QCOMPARE(runCheck(f.site).result, int(TThUpgCheck::NewerBuild));
        QCOMPARE(f.server.requests.size(), 2);
        for (const QByteArray &head : f.server.requests) {
            QVERIFY2(head.startsWith("GET "), head.constData());
            // The runs of spaces belong to the expected value, which is matched byte for byte
            // between CR LF pairs.
            QVERIFY2(head.contains("\r\nUser-Agent:    Mozilla/4.0   (compatible;   MSIE   6.0;)\r\n"),
                     head.constData());
            QVERIFY2(head.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), head.constData());
            QVERIFY2(!head.contains("Cookie:"), head.constData());
        }
    }

    void silentSiteFailsWithinTheTimeout()
    {
        // This server never answers. With an 800 ms idle time-out and a 1500 ms page time-out, the
        // check has to fail in under 2500 ms, well inside the 8000 ms the wait allows.
        UpgradeSiteFixture f(TestWebServer::Silent);
        f.site.idleTimeoutMs = 800;
        f.site.pageTimeoutMs = 1500;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runCheck(f.site, 8000).result, int(TThUpgCheck::CheckFailed));
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    }

    void plainHttpIsNeverAsked()
    {
        UpgradeSiteFixture f(TestWebServer::Http);
        f.offer(161, fakeProgram(MinProgramBytes));
        // The fixture's site uses plain http. The check has to fail without sending anything over
        // it.
        QCOMPARE(f.site.base.scheme(), QStringLiteral("http"));
        QCOMPARE(runCheck(f.site).result, int(TThUpgCheck::CheckFailed));
        // The short wait gives a late connection time to show up in requests before the test
        // checks that none arrived.
        QTest::qWait(100);
        QVERIFY(f.server.requests.isEmpty());
    }

    void untrustedCertificateFails()
    {
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        f.offer(161, fakeProgram(MinProgramBytes));
        f.site.extraCaCertificates.clear();  // the test's certificate is nobody's
        QCOMPARE(runCheck(f.site).result, int(TThUpgCheck::CheckFailed));
        // Refusing the certificate ends the connection before any request reaches the server.
        QVERIFY(f.server.requests.isEmpty());
    }
};

QTEST_MAIN(TstUpgradeCheck)
#include "tst_upgradecheck.moc"
