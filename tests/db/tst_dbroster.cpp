#include "BookFiles.h"
#include "Roster.h"
#include "tst_dbfixture.h"
#include "tst_dbholder.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A book with one table of rows, in its own folder.
struct RowsBook : TestBook {
    explicit RowsBook(int rows = 50)
    {
        DbConnection c;
        c.open(path);
        c.execute(QStringLiteral("CREATE TABLE t(x TEXT)"));
        c.beginTrans();
        for (int i = 0; i < rows; ++i)
            c.execute(QStringLiteral("INSERT INTO t VALUES(:x)"), {{":x", QStringLiteral("row %1").arg(i)}});
        c.commitTrans();
    }
};

}  // namespace

class TstDbRoster : public QObject {
    Q_OBJECT
private slots:
    // All connections of one program share its one entry: one user, one slot.
    void connectionsInOneProgram()
    {
        TestBook book;
        DbConnection a, b;
        a.open(book.path);
        b.open(book.path);
        QCOMPARE(RosterLock::countUsers(book.path), 1);
        QCOMPARE(a.rosterUsers(), 1);
        QVERIFY(a.rosterSlot() >= 1);
        QCOMPARE(a.rosterSlot(), b.rosterSlot());
        // The program's own other connection keeps an exclusive open out too.
        DbConnection ex;
        QCOMPARE(thrownBy([&] { ex.open(book.path, DbConnection::Mode::Exclusive); }).kind(), DbError::Exclusive);
        b.close();
        QCOMPARE(RosterLock::countUsers(book.path), 1);
        a.close();
        QCOMPARE(RosterLock::countUsers(book.path), 0);

        // An exclusive holder keeps everyone out and counts as one; a probe does not join.
        ex.open(book.path, DbConnection::Mode::Exclusive);
        QCOMPARE(RosterLock::countUsers(book.path), 1);
        QCOMPARE(thrownBy([&] { a.open(book.path); }).kind(), DbError::Exclusive);
        DbConnection probe;
        probe.open(book.path, DbConnection::Mode::Probe);
        QCOMPARE(probe.rosterSlot(), 0);
        QCOMPARE(RosterLock::countUsers(book.path), 1);
        ex.close();
        QCOMPARE(RosterLock::countUsers(book.path), 0);
        a.open(book.path);
        QCOMPARE(RosterLock::countUsers(book.path), 1);
        // No file is made beside the book.
        QCOMPARE(QDir(book.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("book.MHTV")});
    }

    // A book reached through a link or a relative name has one roster all the same.
    void oneRosterWhateverTheName()
    {
        TestBook book;
        const QString link = book.file(QStringLiteral("link.MHTV"));
        QVERIFY(QFile::link(book.path, link));
        DbConnection a;
        a.open(book.path);
        const QString relative = QDir::current().relativeFilePath(link);
        for (const QString &name : {link, relative}) {
            QCOMPARE(RosterLock::countUsers(name), 1);
            QCOMPARE(thrownBy([&] { RosterLock::join(name, RosterLock::Kind::Exclusive); }).kind(), DbError::Exclusive);
        }
        QCOMPARE(thrownBy([&] { BookFiles::deleteBook(link); }).kind(), DbError::Exclusive);
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // 64 other programs (each an open file description of its own holding the
    // gate and a slot, as another program's would) fill the roster.
    void slotsRunOut()
    {
        TestBook book;
        std::vector<int> others;
        for (int i = 1; i <= RosterLock::SlotCount; ++i) {
            const int fd = ::open(QFile::encodeName(book.path).constData(), O_RDWR | O_CLOEXEC);
            QVERIFY(fd >= 0);
            struct flock fl = {};
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            fl.l_type = F_RDLCK;
            fl.l_start = RosterLock::GateByte;
            QCOMPARE(fcntl(fd, F_OFD_SETLK, &fl), 0);
            fl.l_type = F_WRLCK;
            fl.l_start = RosterLock::GateByte + i;
            QCOMPARE(fcntl(fd, F_OFD_SETLK, &fl), 0);
            others.push_back(fd);
        }
        QCOMPARE(RosterLock::countUsers(book.path), RosterLock::SlotCount);
        DbConnection c;
        QCOMPARE(thrownBy([&] { c.open(book.path); }).kind(), DbError::CannotOpen);
        ::close(others.back());
        others.pop_back();
        c.open(book.path);
        QCOMPARE(c.rosterSlot(), RosterLock::SlotCount);
        QCOMPARE(c.rosterUsers(), RosterLock::SlotCount);
        c.close();
        for (int fd : others)
            ::close(fd);
    }

    void anotherProgramHoldsTheBook()
    {
        TestBook book;
        auto holder = startBookHolder(book.path);
        QVERIFY(holder);
        DbConnection mine;
        mine.open(book.path);
        QCOMPARE(RosterLock::countUsers(book.path), 2);
        DbConnection ex;
        QCOMPARE(thrownBy([&] { ex.open(book.path, DbConnection::Mode::Exclusive); }).kind(), DbError::Exclusive);

        killHard(*holder);
        QCOMPARE(RosterLock::countUsers(book.path), 1);
        mine.close();
        ex.open(book.path, DbConnection::Mode::Exclusive);
        QVERIFY(ex.isOpen());

        // Now the other program is kept out.
        auto refused = startBookHolder(book.path);
        QVERIFY(!refused);
    }

    void anotherProgramExclusive()
    {
        TestBook book;
        auto holder = startBookHolder(book.path, {QStringLiteral("--exclusive")});
        QVERIFY(holder);
        DbConnection c;
        QCOMPARE(thrownBy([&] { c.open(book.path); }).kind(), DbError::Exclusive);
        killHard(*holder);
        c.open(book.path);
        QVERIFY(c.isOpen());
    }

    // Users delete lock files they think are stale. The roster is on the book
    // itself: with every other file beside the book gone, the other program
    // still keeps maintenance and deletion out.
    void deletedSideFilesKeepTheRoster()
    {
        RowsBook book;
        for (const char *side : {"book.MHTV.LDB", "book.ldb", "book.MHTV-journal.old"})
            QVERIFY(writeFileBytes(book.file(QLatin1String(side)), "left over"));
        auto holder = startBookHolder(book.path);
        QVERIFY(holder);
        QDir folder(book.dir.path());
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name != QStringLiteral("book.MHTV"))
                QVERIFY(folder.remove(name));
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"book.MHTV"});

        QCOMPARE(RosterLock::countUsers(book.path), 1);
        DbConnection ex;
        QCOMPARE(thrownBy([&] { ex.open(book.path, DbConnection::Mode::Exclusive); }).kind(), DbError::Exclusive);
        QCOMPARE(thrownBy([&] { BookFiles::deleteBook(book.path); }).kind(), DbError::Exclusive);
        QVERIFY(QFileInfo::exists(book.path));
        killHard(*holder);
        ex.open(book.path, DbConnection::Mode::Exclusive);
        QCOMPARE(ex.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 50);
    }

    // A second connection of the program must not drop the locks SQLite holds
    // for the first one: another program's BEGIN EXCLUSIVE stays busy while the
    // first reads.
    void secondConnectionKeepsTheFirstOnesLocks()
    {
        RowsBook book;
        const QStringList tryExclusive{QStringLiteral("--begin-exclusive")};
        DbConnection a;
        a.open(book.path);
        a.execute(QStringLiteral("BEGIN"));
        QCOMPARE(a.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 50);  // the read lock is held now
        QCOMPARE(runBookHolder(book.path, tryExclusive), QByteArray("busy"));
        {
            DbConnection b;
            b.open(book.path);
            QCOMPARE(b.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 50);
            DbConnection probe;
            probe.open(book.path, DbConnection::Mode::Probe);
            QCOMPARE(RosterLock::countUsers(book.path), 1);
            QCOMPARE(runBookHolder(book.path, tryExclusive), QByteArray("busy"));
        }
        QCOMPARE(runBookHolder(book.path, tryExclusive), QByteArray("busy"));
        a.execute(QStringLiteral("COMMIT"));
        QCOMPARE(runBookHolder(book.path, tryExclusive), QByteArray("granted"));
    }

    // A program killed while saving leaves a journal to roll back. A probe
    // (read-only) cannot, and says so in Chinese; the next normal open does.
    void probeMeetsAHotJournal()
    {
        RowsBook book;
        const QByteArray before = fileDigest(book.path);
        auto writer = startBookHolder(book.path, {QStringLiteral("--write")});
        QVERIFY(writer);
        killHard(*writer);
        QVERIFY(QFileInfo::exists(BookFiles::journalPath(book.path)));
        QVERIFY(fileDigest(book.path) != before);  // changed pages reached the book

        DbConnection probe;
        const DbError e = thrownBy([&] { probe.open(book.path, DbConnection::Mode::Probe); });
        QCOMPARE(e.kind(), DbError::CannotOpen);
        QVERIFY2(e.message().contains(QStringLiteral("恢复")) && e.message().contains(book.path), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("database"), Qt::CaseInsensitive), qPrintable(e.message()));

        DbConnection c;
        c.open(book.path);
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QVERIFY(!c.scalar(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name='bookholder_scratch'")).isValid());
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 50);
        c.close();
        QVERIFY(!QFileInfo::exists(BookFiles::journalPath(book.path)));
        QCOMPARE(fileDigest(book.path), before);
    }
};

QTEST_GUILESS_MAIN(TstDbRoster)
#include "tst_dbroster.moc"
