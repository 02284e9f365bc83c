// Whole-file maintenance of a book: compaction with its write-back, backup,
// restore; against other programs (helpers) and threads that hold or write it.
#include "BookKills.h"
#include "TempProgramDir.h"
#include "TestFiles.h"
#include "common/BookFixture.h"
#include "db/tst_dbholder.h"

#include "BookFiles.h"
#include "TavuDatabase.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <QProcess>

#include <atomic>
#include <thread>

namespace {

const QString kWorker = QStringLiteral(BOOKWORKER_PATH);

QString integrity(const QString &path)
{
    DbConnection c;
    JetConnString(path).applyTo(c);
    return c.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}

// Rows enough that the copies take a while, and free pages a compaction drops.
void fillScratch(DbConnection &conn, int rows)
{
    conn.execute(QStringLiteral("CREATE TABLE scratch(id INTEGER PRIMARY KEY, t TEXT)"));
    conn.beginTrans();
    for (int i = 0; i < rows; ++i)
        conn.execute(QStringLiteral("INSERT INTO scratch(t) VALUES(:t)"), {{":t", QString(200, QChar(u'a' + i % 26))}});
    conn.commitTrans();
    conn.execute(QStringLiteral("DELETE FROM scratch WHERE id % 3 = 0"));
}

}  // namespace

class TstBookMaint : public QObject {
    Q_OBJECT

private slots:
    void compactionShrinksAndKeepsRows()
    {
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        fillScratch(fx.conn, 3000);
        const QStringList before = BookKills::content(fx.conn);
        fx.conn.close();
        const qint64 sizeBefore = QFileInfo(fx.path()).size();
        QVERIFY(writeFileBytes(CompactTempPath(fx.path()), "left over from an earlier run"));
        const CompactResult r = CompactBookFile(fx.path());
        QCOMPARE(int(r.outcome), int(CompactOutcome::Done));
        QVERIFY(QFileInfo(fx.path()).size() < sizeBefore);
        QVERIFY(QFileInfo::exists(CompactTempPath(fx.path())));
        QCOMPARE(integrity(fx.path()), QStringLiteral("ok"));
        DbConnection again;
        again.open(fx.path());
        QCOMPARE(BookKills::content(again), before);
    }

    // Another program has the book: nothing is touched, the leftover copy neither.
    void compactionRefusedWhileHeld()
    {
        BookFixture fx(TIndustry::Food);
        QVERIFY(fx.ok);
        fx.conn.close();
        QVERIFY(writeFileBytes(CompactTempPath(fx.path()), "earlier copy"));
        const QByteArray book = readFileBytes(fx.path());
        auto holder = startBookHolder(fx.path());
        QVERIFY(holder);
        const CompactResult r = CompactBookFile(fx.path());
        QCOMPARE(int(r.outcome), int(CompactOutcome::Busy));
        QCOMPARE(readFileBytes(fx.path()), book);
        QCOMPARE(readFileBytes(CompactTempPath(fx.path())), QByteArray("earlier copy"));
        killHard(*holder);
    }

    // While a compaction (another program here) holds the book nobody joins it.
    void bookRefusedWhileCompactionHoldsIt()
    {
        TempProgramDir program;
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        fillScratch(fx.conn, 20000);
        fx.conn.close();
        // The worker stops just before the copy, with the book held, until told to go on.
        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MH_PROGRAM_DIR"), program.path());
        worker.setProcessEnvironment(env);
        worker.start(kWorker, {QStringLiteral("compact"), fx.path(), QStringLiteral("--pause-before"),
                               QStringLiteral("VACUUM INTO")});
        QByteArray out;
        while (!out.contains("paused") && worker.waitForReadyRead(30000))
            out += worker.readAllStandardOutput();
        QVERIFY2(out.contains("paused"), out.constData());
        DbConnection c;
        try {
            c.open(fx.path());
            QFAIL("the book opened while the compaction held it");
        } catch (const DbError &e) {
            QCOMPARE(int(e.kind()), int(DbError::Exclusive));
            QVERIFY(e.message().contains(QStringLiteral("维护")));
        }
        c.close();
        worker.write("\n");
        worker.closeWriteChannel();
        QVERIFY(worker.waitForFinished(60000));
        out += worker.readAllStandardOutput();
        QVERIFY2(worker.exitCode() == 0 && out.contains("done"), out.constData());
        QCOMPARE(integrity(fx.path()), QStringLiteral("ok"));
    }

    // A compaction killed at random moments: the book always passes its
    // check and holds all its rows (a hot journal rolls a cut write-back back).
    void compactionKilledLeavesBookWhole()
    {
        TempProgramDir program;
        BookFixture fx(TIndustry::Garment, 5);
        QVERIFY(fx.ok);
        fillScratch(fx.conn, 20000);
        const QStringList before = BookKills::content(fx.conn);
        fx.conn.close();
        const qint64 span = BookKills::killSpan(kWorker, {QStringLiteral("compact"), fx.path()}, program.path(), 2);
        QVERIFY(span > 0);
        int killed = 0;
        for (int i = 0; i < 6; ++i) {
            const qint64 at = span * (i + 1) / 7 + QRandomGenerator::global()->bounded(qint64(span / 14 + 1));
            const BookKills::Run run = BookKills::runWorker(kWorker, {QStringLiteral("compact"), fx.path()}, program.path(), at);
            QVERIFY(run.started);
            killed += run.killed;
            QCOMPARE(integrity(fx.path()), QStringLiteral("ok"));
            DbConnection again;
            again.open(fx.path());
            QCOMPARE(BookKills::content(again), before);
        }
        QVERIFY2(killed > 0, "no run was cut short");
    }

    // A backup taken while another thread writes is a consistent book.
    void backupWhileAnotherThreadInserts()
    {
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        fx.conn.execute(QStringLiteral("CREATE TABLE scratch(id INTEGER PRIMARY KEY, t TEXT)"));
        fx.conn.close();
        std::atomic<bool> stop{false};
        std::atomic<int> inserted{0};
        std::thread writer([&] {
            DbConnection c;
            JetConnString(fx.path()).applyTo(c);
            while (!stop) {
                c.beginTrans();
                for (int i = 0; i < 50; ++i)
                    c.execute(QStringLiteral("INSERT INTO scratch(t) VALUES('row')"));
                c.commitTrans();
                inserted += 50;
            }
        });
        for (int i = 0; i < 5; ++i) {
            BackupBookFile(fx.path());
            QCOMPARE(integrity(BackupPath(fx.path())), QStringLiteral("ok"));
            DbConnection bak;
            JetConnString(BackupPath(fx.path())).applyTo(bak);
            QVERIFY(bak.scalar(QStringLiteral("SELECT count(*) FROM scratch")).toInt() % 50 == 0);
        }
        stop = true;
        writer.join();
        QVERIFY(inserted > 0);
    }

    // A backup that cannot be written keeps the earlier ".BAK".
    void failedBackupKeepsPreviousCopy()
    {
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        fx.conn.close();
        BackupBookFile(fx.path());
        const QByteArray earlier = readFileBytes(BackupPath(fx.path()));
        QVERIFY(!earlier.isEmpty());
        QVERIFY(QDir().mkdir(BackupPath(fx.path()) + QStringLiteral(".part")));  // the temporary name is taken by a folder
        QVERIFY_THROWS_EXCEPTION(DbError, BackupBookFile(fx.path()));
        QCOMPARE(readFileBytes(BackupPath(fx.path())), earlier);
    }

    void restore()
    {
        BookFixture good(TIndustry::Food);
        QVERIFY(good.ok);
        good.conn.close();
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("shop.MHTV"));
        const QDate day(2024, 5, 1);
        const auto probe = [](const QString &file) {
            DbConnection c;
            try {
                c.open(file, DbConnection::Mode::Probe);
                return true;
            } catch (const DbError &) {
                return false;
            }
        };
        QVERIFY(writeFileBytes(book, "first damage"));
        QVERIFY(writeFileBytes(BookFiles::journalPath(book), "its journal"));
        // The book itself, and a copy that is no book: nothing done.
        QCOMPARE(int(RestoreBookFile(book, book, day, probe).outcome), int(RestoreOutcome::SameFile));
        const QString text = dir.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeFileBytes(text, "plain text"));
        QCOMPARE(int(RestoreBookFile(book, text, day, probe).outcome), int(RestoreOutcome::NotABook));
        QCOMPARE(readFileBytes(book), QByteArray("first damage"));

        RestoreResult r = RestoreBookFile(book, good.path(), day, probe);
        QCOMPARE(int(r.outcome), int(RestoreOutcome::Restored));
        QCOMPARE(r.movedAside, book + QStringLiteral(".不可用2024-05-01"));
        QCOMPARE(readFileBytes(r.movedAside), QByteArray("first damage"));
        QCOMPARE(readFileBytes(BookFiles::journalPath(r.movedAside)), QByteArray("its journal"));
        QVERIFY(!QFileInfo::exists(BookFiles::journalPath(book)));
        QCOMPARE(integrity(book), QStringLiteral("ok"));

        // The same day again: the first moved-aside file stays.
        QVERIFY(writeFileBytes(book, "second damage"));
        r = RestoreBookFile(book, good.path(), day, probe);
        QCOMPARE(int(r.outcome), int(RestoreOutcome::Restored));
        QCOMPARE(r.movedAside, book + QStringLiteral(".不可用2024-05-01(2)"));
        QCOMPARE(readFileBytes(book + QStringLiteral(".不可用2024-05-01")), QByteArray("first damage"));
        QCOMPARE(readFileBytes(r.movedAside), QByteArray("second damage"));
        QCOMPARE(integrity(book), QStringLiteral("ok"));

        // Refused while another program holds the book.
        auto holder = startBookHolder(book);
        QVERIFY(holder);
        const QByteArray held = readFileBytes(book);
        QCOMPARE(int(RestoreBookFile(book, good.path(), day, probe).outcome), int(RestoreOutcome::Busy));
        QCOMPARE(readFileBytes(book), held);
        killHard(*holder);
    }
};

QTEST_MAIN(TstBookMaint)
#include "tst_bookmaint.moc"
