// The upgrade download: the signed manifest, the checks on the downloaded
// file, putting it in place of a fake installed program in a temporary
// folder, the one-upgrade-at-a-time lock, and whole downloads against a site
// of the test's own.
#include "UpgradeDownload.h"
#include "UpgradeFixture.h"

#include <QtTest>
#include <sys/stat.h>

namespace {

// Values seen through the download's signals. -1 means workBegin or work never fired, and finished
// is what runDownload waits on.
struct DownloadRun {
    bool finished = false;
    bool ok = false;
    QString failure;
    qint64 workMax = -1, lastWork = -1;
};

// Starts a TThDownload for the announced build, records its signals into run, and waits up to 20 s
// for done. As in the check test, a download still running at the time-out is deleted before run
// goes out of scope. That keeps the lambdas from writing into a dead frame.
DownloadRun runDownload(const TUpgradeSite &site, int announced)
{
    DownloadRun run;
    auto *download = new TThDownload(site, announced);
    // workBegin reports the expected total and work the running count, so the last work value
    // shows how far the file got.
    QObject::connect(download, &TThDownload::workBegin, download, [&run](qint64 max) { run.workMax = max; });
    QObject::connect(download, &TThDownload::work, download, [&run](qint64 n) { run.lastWork = n; });
    QObject::connect(download, &TThDownload::done, download, [&run, download](bool ok) {
        run.finished = true;
        run.ok = ok;
        // failure() is read inside the done handler, while the download object is certainly still
        // alive.
        run.failure = download->failure();
    });
    download->start();
    const QPointer<TThDownload> alive(download);
    if (!QTest::qWaitFor([&run] { return run.finished; }, 20000))
        delete alive.data();  // the caller's checks then fail
    return run;
}

// Returns the permission bits of the file, including setuid, setgid and sticky, so tests can
// compare exact modes such as 0755.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

}  // namespace

class TstUpgradeDownload : public QObject {
    Q_OBJECT
private slots:
    // kind selects how manifest() builds the bytes, and accepted says whether ReadSignedManifest
    // must return a manifest.
    void manifest_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("signed") << 0 << true;
        QTest::newRow("signed with CR LF lines") << 1 << true;
        QTest::newRow("body changed after signing") << 2 << false;
        QTest::newRow("signed with another key") << 3 << false;
        QTest::newRow("no signature") << 4 << false;
        QTest::newRow("a line after the signature") << 5 << false;
        QTest::newRow("signature not base64") << 6 << false;
        QTest::newRow("signed, sha256 missing") << 7 << false;
        QTest::newRow("signed, build twice") << 8 << false;
        QTest::newRow("signed, unknown line") << 9 << false;
        QTest::newRow("signed, size not a number") << 10 << false;
        QTest::newRow("signed, sha256 not hexadecimal") << 11 << false;
        QTest::newRow("key not usable") << 12 << false;
        QTest::newRow("too large") << 13 << false;
    }
    void manifest()
    {
        QFETCH(int, kind);
        QFETCH(bool, accepted);
        // Two independent key pairs; other signs the row that must fail because the wrong key was
        // used.
        const TestKeys keys, other;
        const QByteArray sha = sha256Hex("program");
        // A manifest body for build 161, size 1,234,567 and the hash of "program", which the
        // accepted row reads back.
        const QByteArray body = manifestBody(161, 1234567, sha);
        QByteArray key = keys.publicKey;
        QByteArray bytes;
        switch (kind) {
        case 0: bytes = keys.sign(body); break;
        // Lines are turned into CR LF before signing, and such a manifest must still be accepted.
        case 1: bytes = keys.sign(QByteArray(body).replace("\n", "\r\n")); break;
        // The body is edited after signing, so the signature no longer matches.
        case 2: bytes = keys.sign(body).replace("build=161", "build=171"); break;
        case 3: bytes = other.sign(body); break;
        case 4: bytes = body; break;
        // Any line after the signature line rejects the manifest, even one that would otherwise
        // parse.
        case 5: bytes = keys.sign(body) + "build=999\n"; break;
        case 6: bytes = body + "signature=not*base64\n"; break;
        // The body is cut before the sha256 line and then signed, so the signature is valid but a
        // required field is missing.
        case 7: bytes = keys.sign(body.left(body.indexOf("sha256="))); break;
        case 8: bytes = keys.sign(body + "build=162\n"); break;
        // An unknown key such as url rejects the manifest even when it is signed.
        case 9: bytes = keys.sign(body + "url=http://elsewhere/\n"); break;
        case 10: bytes = keys.sign(QByteArray(body).replace("size=1234567", "size=12x4567")); break;
        // 64 characters is the right length for a SHA-256 hex digest, but 'g' is not hexadecimal.
        case 11: bytes = keys.sign(QByteArray(body).replace(sha, QByteArray(64, 'g'))); break;
        // The body is signed correctly, but the verifying key is cleared, and an empty key must
        // accept nothing.
        case 12: bytes = keys.sign(body); key.clear(); break;
        // Newline padding of MaxManifestBytes pushes the signed text over the size cap, so it is
        // refused whatever its signature.
        case 13: bytes = keys.sign(body + "\n" + QByteArray(MaxManifestBytes, '\n')); break;
        }
        QString why;
        const std::optional<TUpgManifest> m = ReadSignedManifest(bytes, key, &why);
        QCOMPARE(m.has_value(), accepted);
        if (accepted) {
            QCOMPARE(m->product, QStringLiteral("MhDesktop"));
            QCOMPARE(m->build, 161);
            QCOMPARE(m->arch, UpgradeArch());
            QCOMPARE(m->size, 1234567);
            // The hash is kept as raw bytes, so it is compared to the hex text through toHex().
            QCOMPARE(m->sha256.toHex(), sha);
        } else {
            QVERIFY(!why.isEmpty());
        }
    }

    // Rows for ManifestFitsUpgrade with the own build 160 and the announced build 161. Product and
    // architecture must match this program, and the build must be exactly the announced one; 162
    // is refused though newer. The size must be at least 1,000,000 and no more than
    // MaxProgramBytes.
    void manifestFits_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("arch");
        QTest::addColumn<int>("build");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("fits");
        const QString me = UpgradeProduct(), here = UpgradeArch();
        QTest::newRow("newer, announced") << me << here << 161 << qint64(5000000) << true;
        QTest::newRow("another product") << QStringLiteral("Other") << here << 161 << qint64(5000000) << false;
        QTest::newRow("another architecture") << me << QStringLiteral("sparc64") << 161 << qint64(5000000) << false;
        QTest::newRow("same build") << me << here << 160 << qint64(5000000) << false;
        QTest::newRow("older build") << me << here << 159 << qint64(5000000) << false;
        QTest::newRow("not the announced build") << me << here << 162 << qint64(5000000) << false;
        // One byte under the 1,000,000-byte floor; the next row shows that the floor itself is
        // allowed.
        QTest::newRow("999,999 bytes") << me << here << 161 << qint64(999999) << false;
        QTest::newRow("1,000,000 bytes") << me << here << 161 << qint64(1000000) << true;
        QTest::newRow("too large") << me << here << 161 << MaxProgramBytes + 1 << false;
    }
    void manifestFits()
    {
        QFETCH(QString, product);
        QFETCH(QString, arch);
        QFETCH(int, build);
        QFETCH(qint64, size);
        QFETCH(bool, fits);
        TUpgManifest m{product, build, arch, size, QByteArray(32, '\0')};
        QString why;
        QCOMPARE(ManifestFitsUpgrade(m, 160, 161, &why), fits);
        // A reason is given exactly when the manifest is refused.
        QCOMPARE(why.isEmpty(), fits);
    }

    // Each row changes one field of a valid ELF header. Offset 4 is the class (32 or 64 bit), 5
    // the byte order, 16 and 17 the file type, and 18 the low byte of the machine number.
    void nativeExecutable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("native");
        const QByteArray elf = fakeProgram(4096);
        QByteArray otherMachine = elf, otherClass = elf, relocatable = elf, otherOrder = elf;
        // XOR with 0x20 always gives a different machine number from the one built for this
        // machine.
        otherMachine[18] = char(otherMachine[18] ^ 0x20);
        // Swaps 64-bit (2) and 32-bit (1) while keeping the rest of the header.
        otherClass[4] = char(otherClass[4] == 2 ? 1 : 2);
        // Swaps little-endian (1) and big-endian (2).
        otherOrder[5] = char(otherOrder[5] == 1 ? 2 : 1);
        relocatable[16] = 1;  // ET_REL, an object file
        relocatable[17] = 0;
        QTest::newRow("this machine's program") << elf << true;
        QTest::newRow("another machine") << otherMachine << false;
        QTest::newRow("another class") << otherClass << false;
        QTest::newRow("another byte order") << otherOrder << false;
        QTest::newRow("object file") << relocatable << false;
        QTest::newRow("shell script") << QByteArray("#!/bin/sh\necho hi\n") << false;
        QTest::newRow("Windows program") << QByteArray("MZ") + QByteArray(4096, '\0') << false;
        // Twelve bytes end before the file-type and machine fields, so the header cannot be
        // checked.
        QTest::newRow("cut short") << elf.left(12) << false;
    }
    void nativeExecutable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, native);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p"));
        QVERIFY(writeFileBytes(file, bytes));
        QCOMPARE(IsNativeExecutable(file), native);
        // A file that does not exist is never taken for a native program.
        QVERIFY(!IsNativeExecutable(dir.filePath(QStringLiteral("missing"))));
    }

    void installReplacesTheProgramAndKeepsTheOld()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("MhDesktop"));
        QVERIFY(writeFileBytes(program, "old program"));
        // Owner may read and write, group may read, others nothing. The installed program is
        // expected to keep this and add execute for owner and group.
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0640) == 0);
        const QByteArray next = fakeProgram(MinProgramBytes);
        QVERIFY(writeFileBytes(NewProgramFile(program), next));
        // The downloaded file's own 0600 does not decide the installed mode; the old program's
        // 0640 does.
        QVERIFY(::chmod(QFile::encodeName(NewProgramFile(program)).constData(), 0600) == 0);
        QString why;
        QVERIFY2(InstallNewProgram(program, &why), qPrintable(why));
        QCOMPARE(readFileBytes(program), next);
        QCOMPARE(readFileBytes(OldProgramFile(program)), QByteArray("old program"));
        QVERIFY(!QFile::exists(NewProgramFile(program)));
        // The old program's permissions, with execute where read was allowed.
        QCOMPARE(modeOf(program), mode_t(0750));
        QVERIFY(QFileInfo(program).isExecutable());
    }

    // Three refused installs: nothing downloaded, a ".new" that is a folder, and no program file
    // to replace. In each, no backup is made and the program is not created from ".new".
    void failedInstallLeavesTheProgram()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("MhDesktop"));
        QVERIFY(writeFileBytes(program, "old program"));
        QString why;
        // Nothing downloaded.
        QVERIFY(!InstallNewProgram(program, &why));
        QVERIFY(!why.isEmpty());
        QCOMPARE(readFileBytes(program), QByteArray("old program"));
        // A refused install leaves no backup behind, so the old-program file exists only after a
        // successful swap.
        QVERIFY(!QFile::exists(OldProgramFile(program)));
        // A ".new" that is a folder is not a program.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("MhDesktop.new")));
        QVERIFY(!InstallNewProgram(program, &why));
        QCOMPARE(readFileBytes(program), QByteArray("old program"));
        QVERIFY(!QFile::exists(OldProgramFile(program)));
        // No program file to replace.
        QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("MhDesktop.new")));
        QVERIFY(writeFileBytes(NewProgramFile(program), fakeProgram(MinProgramBytes)));
        QVERIFY(QFile::remove(program));
        // A valid ".new" alone is not enough; without an existing program the install is refused.
        QVERIFY(!InstallNewProgram(program, &why));
        QVERIFY(!QFile::exists(program));
    }

    // The lock lives in the file named after the program with ".lock" appended. While one holder
    // has it, a second attempt is refused, and after release it can be taken again. A program path
    // in a folder that does not exist cannot be locked.
    void oneUpgradeAtATime()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("MhDesktop"));
        UpgradeLock first = UpgradeLock::tryAcquire(program);
        QVERIFY(first.isHeld());
        QVERIFY(QFile::exists(program + QStringLiteral(".lock")));
        // Another open of the lock file (as another program would) is refused.
        QVERIFY(!UpgradeLock::tryAcquire(program).isHeld());
        first.release();
        QVERIFY(UpgradeLock::tryAcquire(program).isHeld());
        QVERIFY(!UpgradeLock::tryAcquire(dir.filePath(QStringLiteral("no/such/folder/MhDesktop"))).isHeld());
    }

    // kind selects the tampering in download(). asksForTheFile tells whether the manifest checks
    // passed, which is the only way the program file gets requested.
    void download_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("asksForTheFile");
        QTest::newRow("good, 1,000,000 bytes") << 0 << true << true;
        QTest::newRow("bad signature") << 1 << false << false;
        QTest::newRow("manifest changed after signing") << 2 << false << false;
        QTest::newRow("wrong hash") << 3 << false << true;
        QTest::newRow("older build") << 4 << false << false;
        QTest::newRow("not the announced build") << 5 << false << false;
        QTest::newRow("wrong architecture") << 6 << false << false;
        QTest::newRow("too short, 999,999 bytes") << 7 << false << false;
        QTest::newRow("shorter than the manifest says") << 8 << false << true;
        QTest::newRow("longer than the manifest says") << 9 << false << true;
        QTest::newRow("not an executable") << 10 << false << true;
        QTest::newRow("manifest missing") << 11 << false << false;
        QTest::newRow("program file missing") << 12 << false << true;
    }
    void download()
    {
        QFETCH(int, kind);
        QFETCH(bool, ok);
        QFETCH(bool, asksForTheFile);
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        QByteArray next = fakeProgram(MinProgramBytes);
        f.offer(161, next);
        // References into the server's replies let each case change what is served in place.
        QByteArray &manifest = f.server.replies["/download/MhDesktop.manifest"].body;
        QByteArray &served = f.server.replies["/download/MhDesktop"].body;
        const QByteArray sha = sha256Hex(next);
        const TestKeys other;
        switch (kind) {
        case 1: manifest = other.sign(manifestBody(161, next.size(), sha)); break;
        // The signed text changes, so the signature fails and the file is never requested.
        case 2: manifest.replace("size=1000000", "size=1000001"); break;
        // One byte at offset 500,000 is changed after hashing. The manifest passes and the file is
        // fetched, but the hash check fails.
        case 3: served[500000] = 'X'; break;
        case 4: manifest = f.keys.sign(manifestBody(159, next.size(), sha)); break;
        case 5: manifest = f.keys.sign(manifestBody(162, next.size(), sha)); break;
        case 6: manifest = f.keys.sign(manifestBody(161, next.size(), sha, QStringLiteral("sparc64"))); break;
        case 7:
            // A correctly signed and hashed 999,999-byte file is refused from the manifest alone,
            // by the 1,000,000-byte floor.
            served = next.left(999999);
            manifest = f.keys.sign(manifestBody(161, served.size(), sha256Hex(served)));
            break;
        // The file is one byte shorter than the 1,000,000 bytes the manifest gives, and the longer
        // case adds 4 bytes.
        case 8: served.chop(1); break;
        case 9: served += "tail"; break;
        case 10:
            // 1,000,000 'x' bytes with a matching signed hash pass every manifest check and are
            // downloaded. They are then refused as not a native executable.
            served = QByteArray(next.size(), 'x');
            manifest = f.keys.sign(manifestBody(161, served.size(), sha256Hex(served)));
            break;
        case 11: f.server.replies.remove("/download/MhDesktop.manifest"); break;
        case 12: f.server.replies.remove("/download/MhDesktop"); break;
        }
        // Files left by an earlier attempt go first.
        QVERIFY(writeFileBytes(NewProgramFile(f.program), "stale new"));
        QVERIFY(writeFileBytes(OldProgramFile(f.program), "stale old"));

        const DownloadRun run = runDownload(f.site, 161);
        QCOMPARE(run.ok, ok);
        // The failure text is empty exactly when the download succeeded.
        QCOMPARE(run.failure.isEmpty(), ok);
        QCOMPARE(f.server.paths().contains("/download/MhDesktop"), asksForTheFile);
        if (ok) {
            QCOMPARE(readFileBytes(f.program), next);
            QCOMPARE(readFileBytes(OldProgramFile(f.program)), f.oldProgram);
            QVERIFY(!QFile::exists(NewProgramFile(f.program)));
            QCOMPARE(modeOf(f.program), mode_t(0755));
            // Progress starts with the file size, 1,000,000, as its maximum and ends at the same
            // count.
            QCOMPARE(run.workMax, next.size());
            QCOMPARE(run.lastWork, next.size());
        } else {
            QCOMPARE(readFileBytes(f.program), f.oldProgram);
            QVERIFY(!QFile::exists(OldProgramFile(f.program)));
            // ".new" is either removed or overwritten; the stale contents must not survive.
            QVERIFY(readFileBytes(NewProgramFile(f.program)) != "stale new");
        }
        // The lock is free again.
        QVERIFY(UpgradeLock::tryAcquire(f.program).isHeld());
    }

    void plainHttpIsRefused()
    {
        UpgradeSiteFixture f(TestWebServer::Http);
        f.offer(161, fakeProgram(MinProgramBytes));
        // Over plain http the download fails before any request reaches the server, and the
        // program stays as it was.
        const DownloadRun run = runDownload(f.site, 161);
        QVERIFY(!run.ok);
        QTest::qWait(100);
        QVERIFY(f.server.requests.isEmpty());
        QCOMPARE(readFileBytes(f.program), f.oldProgram);
    }

    void anotherUpgradeRunning()
    {
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        f.offer(161, fakeProgram(MinProgramBytes));
        // The test holds the lock itself. The download has to give up without asking the server
        // for anything.
        const UpgradeLock other = UpgradeLock::tryAcquire(f.program);
        QVERIFY(other.isHeld());
        const DownloadRun run = runDownload(f.site, 161);
        QVERIFY(!run.ok);
        QVERIFY(f.server.requests.isEmpty());
        QCOMPARE(readFileBytes(f.program), f.oldProgram);
    }

    // A manifest announcing far more than its cap is refused when the headers
    // arrive, long before the idle time-out.
    void hugeAnnouncedManifestIsRefusedAtOnce()
    {
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        f.offer(161, fakeProgram(MinProgramBytes));
        // The manifest reply announces 10,000,000,000 bytes. The refusal has to come within 5 s,
        // although both time-outs are set to 15 s.
        f.server.replies["/download/MhDesktop.manifest"].announced = 10000000000;
        f.site.idleTimeoutMs = 15000;
        f.site.pageTimeoutMs = 15000;
        QElapsedTimer clock;
        clock.start();
        const DownloadRun run = runDownload(f.site, 161);
        QVERIFY(!run.ok);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Because the manifest was refused, the program file is never asked for.
        QVERIFY(!f.server.paths().contains("/download/MhDesktop"));
        QCOMPARE(readFileBytes(f.program), f.oldProgram);
    }

    // A program file trickling below the floor rate ends as failed after one
    // window, though bytes keep the idle time-out away.
    void tricklingProgramFileEndsAsFailed()
    {
        UpgradeSiteFixture f;
        SKIP_WITHOUT_SERVER(f);
        f.offer(161, fakeProgram(MinProgramBytes));
        TestReply &file = f.server.replies["/download/MhDesktop"];
        // At 10 bytes every 100 ms, about 150 bytes arrive in each 1500 ms window, far below the
        // 1000-byte floor. The download should fail after about one window, long before the 60 s
        // file time-out.
        file.trickleBytes = 10;
        file.trickleMs = 100;
        f.site.floorBytes = 1000;
        f.site.floorWindowMs = 1500;
        f.site.fileTimeoutMs = 60000;
        QElapsedTimer clock;
        clock.start();
        const DownloadRun run = runDownload(f.site, 161);
        QVERIFY(!run.ok);
        // The failure text has to name the floor rate, which tells this failure apart from a
        // time-out.
        QVERIFY2(run.failure.contains(QStringLiteral("slower than the floor rate")), qPrintable(run.failure));
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(readFileBytes(f.program), f.oldProgram);
    }

    void silentSiteEndsTheDownload()
    {
        // With a server that never answers and 500 ms idle and 1000 ms page time-outs, the
        // download fails in under 3 s and leaves the program untouched.
        UpgradeSiteFixture f(TestWebServer::Silent);
        f.site.idleTimeoutMs = 500;
        f.site.pageTimeoutMs = 1000;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!runDownload(f.site, 161).ok);
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(readFileBytes(f.program), f.oldProgram);
    }
};

QTEST_MAIN(TstUpgradeDownload)
#include "tst_upgradedownload.moc"
