#include "BookFiles.h"
#include "Roster.h"
#include "tst_dbfixture.h"

#include <QDir>
#include <QFileInfo>
#include "tst_dbholder.h"

class TstDbRoster : public QObject {
    Q_OBJECT
private slots:
    void connectionsInOneProgram()
    {
        TestBook book;
        DbConnection a, b;
        a.open(book.path);
        b.open(book.path);
        QCOMPARE(RosterLock::countUsers(book.path), 2);
        QVERIFY(a.rosterSlot() != b.rosterSlot());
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
        QCOMPARE(RosterLock::countUsers(book.path), 1);
        ex.close();
        a.open(book.path);
        QCOMPARE(RosterLock::countUsers(book.path), 1);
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

    void slotsRunOut()
    {
        TestBook book;
        std::vector<RosterLock> held;
        for (int i = 0; i < RosterLock::SlotCount; ++i)
            held.push_back(RosterLock::join(book.path, RosterLock::Kind::Shared));
        QCOMPARE(RosterLock::countUsers(book.path), RosterLock::SlotCount);
        QCOMPARE(thrownBy([&] { RosterLock::join(book.path, RosterLock::Kind::Shared); }).kind(), DbError::CannotOpen);
        held.pop_back();
        QVERIFY(RosterLock::join(book.path, RosterLock::Kind::Shared).isHeld());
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
        auto holder = startBookHolder(book.path, true);
        QVERIFY(holder);
        DbConnection c;
        QCOMPARE(thrownBy([&] { c.open(book.path); }).kind(), DbError::Exclusive);
        killHard(*holder);
        c.open(book.path);
        QVERIFY(c.isOpen());
    }
};

QTEST_GUILESS_MAIN(TstDbRoster)
#include "tst_dbroster.moc"
