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

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {

const QString kWorker = QStringLiteral(BOOKWORKER_PATH);

QString integrity(const QString &path)
{
    DbConnection c;
    JetConnString(path).applyTo(c);
    return c.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}

// A small file system of its own (tmpfs) at a temporary folder, for the
// disk-full cases; unmounted at the end. Needs the right to mount.
class SmallFileSystem {
public:
    explicit SmallFileSystem(qint64 bytes)
    {
        if (!m_dir.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
        m_why = QString::fromLocal8Bit(strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    qint64 freeBytes() const
    {
        struct statvfs s {};
        return ::statvfs(QFile::encodeName(m_dir.path()).constData(), &s) == 0 ? qint64(s.f_bavail) * qint64(s.f_frsize) : -1;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};

// Fills the file system of path until about free bytes are left.
bool fillUntil(const QString &path, qint64 free, qint64 now)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray block(4096, 'x');
    for (qint64 left = now - free; left > 0; left -= block.size())
        if (f.write(block.constData(), std::min<qint64>(left, block.size())) <= 0)
            break;
    return f.flush();
}

}  // namespace

class TstBookMaint : public QObject {
    Q_OBJECT

private slots:
    void compactionShrinksAndKeepsRows()
    {
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        BookKills::fillScratch(fx.conn, 3000);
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
        BookKills::fillScratch(fx.conn, 20000);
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
        BookKills::fillScratch(fx.conn, 20000);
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
        const auto probe = BookKills::isBook;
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

    // Restores killed at random moments (a helper process): after each kill the
    // book's name holds the book it held before or the copy, whole; each run is
    // the next restore after the previous kill. tools/bookkillloop runs more.
    void restoreKilledAtRandomMoments()
    {
        TempProgramDir program;
        BookFixture a(TIndustry::Spares), b(TIndustry::Food);
        QVERIFY(a.ok && b.ok);
        BookKills::fillScratch(a.conn, 3000);
        BookKills::fillScratch(b.conn, 2000);
        a.conn.close();
        b.conn.close();
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("shop.MHTV"));
        QVERIFY(QFile::copy(a.path(), target));
        const qint64 span = BookKills::killSpan(kWorker, {QStringLiteral("restore"), target, b.path()}, program.path());
        QVERIFY(span > 0);
        QRandomGenerator random(7);
        const BookKills::RestoreFigures f =
            BookKills::restoreKills(kWorker, program.path(), target, a.path(), b.path(), 40, span, random);
        QVERIFY2(f.failure.isEmpty(), qPrintable(f.failure));
        qInfo("%d restores: %d killed; afterwards %d times the old book, %d times the copy", f.runs, f.kills, f.oldBook,
              f.restored);
        QVERIFY(f.kills > 0);
        // A clean restore after the kills takes what they left.
        QCOMPARE(int(RestoreBookFile(target, a.path(), QDate(2024, 5, 2), BookKills::isBook).outcome), int(RestoreOutcome::Restored));
        QCOMPARE(BookKills::checkedContent(target), BookKills::checkedContent(a.path()));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
    }

    // On a full disk at any point of the copy the book stays at its name, the
    // message says why in Chinese, and with room again the restore works.
    void restoreOnAFullDisk()
    {
        BookFixture a(TIndustry::Spares), b(TIndustry::Food);
        QVERIFY(a.ok && b.ok);
        BookKills::fillScratch(b.conn, 2000);
        a.conn.close();
        b.conn.close();
        const qint64 copySize = QFileInfo(b.path()).size();
        SmallFileSystem fs(QFileInfo(a.path()).size() + copySize * 2 + (1 << 20));
        if (!fs.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs: ") + fs.why()));
        const QString target = fs.filePath(QStringLiteral("shop.MHTV"));
        const QString filler = fs.filePath(QStringLiteral("filler"));
        QVERIFY(QFile::copy(a.path(), target));
        const QStringList old = BookKills::checkedContent(target), copy = BookKills::checkedContent(b.path());
        int failed = 0, restored = 0;
        const int trials = 19;
        for (int i = 0; i < trials; ++i) {
            QFile::remove(filler);
            QVERIFY(BookKills::checkedContent(target) == old
                    || RestoreBookFile(target, a.path(), QDate(2024, 5, 1), BookKills::isBook).outcome == RestoreOutcome::Restored);
            for (const QString &n : QDir(fs.filePath(QString())).entryList({QStringLiteral("shop.MHTV.不可用*")}))
                QFile::remove(fs.filePath(n));
            // From no room at all to a little more than the copy needs.
            QVERIFY(fillUntil(filler, copySize * i / (trials - 2), fs.freeBytes()));
            const RestoreResult r = RestoreBookFile(target, b.path(), QDate(2024, 5, 1), BookKills::isBook);
            const QStringList now = BookKills::checkedContent(target);
            if (r.outcome == RestoreOutcome::Restored) {
                QCOMPARE(now, copy);
                ++restored;
            } else {
                QCOMPARE(int(r.outcome), int(RestoreOutcome::Failed));
                QVERIFY2(r.error.contains(QStringLiteral("磁盘空间不足")), qPrintable(r.error));
                QCOMPARE(now, old);
                ++failed;
            }
            QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
        }
        qInfo("%d restores on a full disk: %d refused with the book kept, %d restored", trials, failed, restored);
        QVERIFY(failed > 0);
        QFile::remove(filler);
        QCOMPARE(int(RestoreBookFile(target, b.path(), QDate(2024, 5, 3), BookKills::isBook).outcome), int(RestoreOutcome::Restored));
        QCOMPARE(BookKills::checkedContent(target), copy);
    }
};

QTEST_MAIN(TstBookMaint)
#include "tst_bookmaint.moc"
