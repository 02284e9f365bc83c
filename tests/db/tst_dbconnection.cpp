/*
 * Tests DbConnection and DbStatement against real book files. It covers the settings of a new book
 * and the error kinds and message texts for files that opening refuses. It also checks that writes
 * stop once the file at the path is no longer the one opened, how Jet column types turn values
 * into stored ones and back, and how constraint violations, busy locks and bind mistakes map to
 * DbError kinds. Each test uses a fresh TestBook and catches errors with thrownBy, comparing file
 * digests before and after to show that a refusal wrote nothing.
 */
#include "tst_dbfixture.h"
#include "DbTypes.h"

#include "DbTransaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Sets or clears the immutable flag (which holds even for root); false when
// the file system does not support it.
bool setImmutable(const QString &path, bool on)
{
    // A read-only descriptor is enough, because the flag ioctls act on the inode, not on the
    // file's data.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read, then changed and written back, so every other attribute flag keeps its
    // value. The result is also false when the process may not change the immutable flag.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Runs fn on a thread of its own; false when it is not done within ms. A run
// hanging on the pipe is then set free by opening the pipe's other end.
bool finishesWithin(int ms, const QString &pipe, const std::function<void()> &fn)
{
    // done is atomic because the worker writes it while this thread polls it.
    std::atomic<bool> done = false;
    // The worker captures fn and done by reference, so it must be joined before this function
    // returns.
    std::thread worker([&] {
        fn();
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // The wait checks every 5 ms until fn is done or ms has passed; for example, 1000 ms allows
    // about 200 checks.
    while (!done && timer.elapsed() < ms)
        QThread::msleep(5);
    // The verdict is fixed here, before the pipe is unblocked, so a run freed late still counts as
    // too slow.
    const bool inTime = done;
    while (!done) {
        // Opening a FIFO read-write and non-blocking supplies both ends at once. Any open of the
        // pipe that is blocked waiting for a peer then returns, so the worker can finish and be
        // joined.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        QThread::msleep(5);
    }
    worker.join();
    return inTime;
}

}  // namespace

class TstDbConnection : public QObject {
    Q_OBJECT
private slots:
    void newBookIsABook()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        // The application id is what tells a book apart from any other SQLite file; the
        // plain-database case below relies on this.
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA application_id")).toInt(), DbConnection::ApplicationId);
        // In delete journal mode a rollback journal named after the book with "-journal" appears
        // beside it during writes; the checks for a leftover journal rely on that name.
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);  // FULL
        // A normal open takes a roster slot of 1 or more; a probe open gets 0.
        QVERIFY(c.rosterSlot() >= 1);

        // An existing path is refused and left alone, so is a path under a regular file.
        const QByteArray before = fileDigest(book.path);
        QCOMPARE(thrownBy([&] { DbConnection::createBookFile(book.path); }).kind(), DbError::CannotOpen);
        QCOMPARE(fileDigest(book.path), before);
        // No file can exist below a regular file, so creating one there fails with CannotOpen
        // instead of making folders.
        QCOMPARE(thrownBy([&] { DbConnection::createBookFile(book.path + QStringLiteral("/x.MHTV")); }).kind(),
                 DbError::CannotOpen);
    }

    void badFilesAreRefusedUntouched_data()
    {
        // Each row gives the kind of file to build, the DbError kind expected, and a piece of text
        // the message must contain.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty file") << "empty" << int(DbError::NotABook) << QString("空的");
        QTest::newRow("random bytes") << "random" << int(DbError::NotABook) << QString("不是账本");
        QTest::newRow("truncated book") << "truncated" << int(DbError::NotABook) << QString("不完整或已损坏");
        // SQLite itself reads a last page cut short as zeros; only the size tells.
        QTest::newRow("cut 1 byte short") << "cut:1" << int(DbError::NotABook) << QString("不完整或已损坏");
        QTest::newRow("cut 100 bytes short") << "cut:100" << int(DbError::NotABook) << QString("不完整或已损坏");
        QTest::newRow("cut 4095 bytes short") << "cut:4095" << int(DbError::NotABook) << QString("不完整或已损坏");
        QTest::newRow("cut one page short") << "cut:4096" << int(DbError::NotABook) << QString("不完整或已损坏");
        // kind.mid(4) gives -1, so one zero byte is appended after the last full page instead of
        // cut off.
        QTest::newRow("bytes after the last page") << "cut:-1" << int(DbError::NotABook) << QString("不完整或已损坏");
        QTest::newRow("plain SQLite database") << "plain" << int(DbError::NotABook) << QString("不是账本");
        QTest::newRow("directory") << "directory" << int(DbError::CannotOpen) << QString("文件夹");
        QTest::newRow("missing path") << "missing" << int(DbError::CannotOpen) << QString("找不到");
        QTest::newRow("under a regular file") << "underfile" << int(DbError::CannotOpen) << QString("找不到");
        QTest::newRow("read-only file") << "readonly" << int(DbError::CannotOpen) << QString("只读");
    }
    void badFilesAreRefusedUntouched()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QFETCH(QString, says);
        TestBook book;
        QString path = book.file(QStringLiteral("bad.MHTV"));
        if (kind == u"empty") {
            QVERIFY(writeFileBytes(path, {}));
        } else if (kind == u"random") {
            // The fixed seed 7 makes the same 8192 bytes on every run.
            QByteArray bytes(8192, 0);
            QRandomGenerator gen(7);
            for (char &b : bytes)
                b = char(gen.bounded(256));
            QVERIFY(writeFileBytes(path, bytes));
        } else if (kind == u"truncated" || kind.startsWith(u"cut:")) {
            {
                // The real book is filled in book.path and then copied to bad.MHTV with bytes
                // missing or added. 200 texts of 200 characters span many 4096-byte pages.
                DbConnection c;
                c.open(book.path);
                c.execute(QStringLiteral("CREATE TABLE t(x TEXT)"));
                c.beginTrans();
                for (int i = 0; i < 200; ++i)
                    c.execute(QStringLiteral("INSERT INTO t VALUES(:x)"), {{":x", QString(200, QChar(u'a' + i % 26))}});
                c.commitTrans();
            }
            const QByteArray whole = readFileBytes(book.path);
            // The whole file must be a whole number of 4096-byte pages; the cut sizes 1, 100, 4095
            // and 4096 are measured against that page size.
            QCOMPARE(whole.size() % 4096, 0);
            // For "truncated" the cut is half the file; for "cut:100" the last 100 bytes go; for
            // "cut:4096" one whole page goes, leaving an aligned size that must still be refused.
            const int cut = kind == u"truncated" ? int(whole.size() / 2) : kind.mid(4).toInt();
            QVERIFY(writeFileBytes(path, cut < 0 ? whole + QByteArray(-cut, '\0') : whole.left(whole.size() - cut)));
        } else if (kind == u"plain") {
            // Written through the raw SQLite API, so the database has none of a book's marks.
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        } else if (kind == u"directory") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"underfile") {
            path = book.path + QStringLiteral("/inner.MHTV");
        } else if (kind == u"readonly") {
            path = book.path;
            // Permission bits alone do not stop root. The immutable flag is tried as well, and the
            // row is skipped if the file can still be opened for writing.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            const bool immutable = setImmutable(path, true);
            QFile probe(path);
            if (probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
                probe.close();
                QSKIP("this file system lets the user write a read-only file");
            }
            Q_UNUSED(immutable);
        }
        // The digest is taken before the open, and the file must match it afterwards, so opening
        // wrote nothing.
        const QByteArray before = fileDigest(path);
        DbConnection c;
        const DbError e = thrownBy([&] { c.open(path); });
        // The flag is cleared before any check can end the test, so the file can be changed or
        // removed afterwards.
        if (kind == u"readonly")
            setImmutable(path, false);
        QCOMPARE(int(e.kind()), error);
        QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        QVERIFY(!c.isOpen());
        QCOMPARE(fileDigest(path), before);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        // Every NotABook message starts with the same lead text, followed by the reason.
        if (error == DbError::NotABook)
            QVERIFY(e.message().startsWith(QStringLiteral("该文件无法使用！")));
    }

    // Only regular files are books: a pipe would hang the open, a device answer anything.
    void nonRegularFilesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("directory") << "directory";
        QTest::newRow("device") << "device";
        QTest::newRow("link to a pipe") << "link";
    }
    void nonRegularFilesAreRefusedAtOnce()
    {
        QFETCH(QString, kind);
        TestBook book;
        const QString fifo = book.file(QStringLiteral("pipe.MHTV"));
        // The pipe is made in every row, even when the opened path is not the pipe, because
        // finishesWithin needs a pipe to unblock a hung open.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString path = fifo;
        if (kind == u"directory") {
            path = book.file(QStringLiteral("folder.MHTV"));
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"device") {
            path = QStringLiteral("/dev/null");
        } else if (kind == u"link") {
            path = book.file(QStringLiteral("link.MHTV"));
            QVERIFY(QFile::link(fifo, path));
        }
        // Every open mode must reject the path at once, including the read-only probe.
        for (const auto mode : {DbConnection::Mode::Shared, DbConnection::Mode::Exclusive, DbConnection::Mode::Probe}) {
            // e needs a starting value because the lambda assigns it from inside the worker
            // thread.
            DbError e(DbError::Generic, QString());
            QVERIFY(finishesWithin(1000, fifo, [&] {
                DbConnection c;
                e = thrownBy([&] { c.open(path, mode); });
            }));
            QCOMPARE(e.kind(), DbError::CannotOpen);
            // The message names the resolved path; for the link that is the pipe it points to.
            QVERIFY2(e.message().contains(QFileInfo(path).canonicalFilePath()), qPrintable(e.message()));
        }
    }

    // A book moved away or replaced under an open connection: nothing more is
    // written, neither into the file the connection has (no longer the book)
    // nor beside the file now at the path (a journal there would be rolled into it).
    void bookReplacedUnderTheConnection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("replaced by another book") << "replaced";
        QTest::newRow("moved away") << "moved";
        QTest::newRow("deleted") << "deleted";
    }
    void bookReplacedUnderTheConnection()
    {
        QFETCH(QString, how);
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE t(x INT)"));
        c.execute(QStringLiteral("INSERT INTO t VALUES(1)"));
        const QString other = book.file(QStringLiteral("other.MHTV"));
        const QString away = book.file(QStringLiteral("away.MHTV"));
        DbConnection::createBookFile(other);
        // A rename puts a different file at the book's path; the connection still holds the
        // original one.
        if (how == u"replaced")
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(book.path).constData()), 0);
        else if (how == u"moved")
            QCOMPARE(::rename(QFile::encodeName(book.path).constData(), QFile::encodeName(away).constData()), 0);
        else
            QVERIFY(QFile::remove(book.path));
        // Whatever is at the path now is fingerprinted, and after all the refused writes it must
        // be unchanged.
        const QByteArray atPath = fileDigest(book.path);

        // Each entry starts a write by a different route: plain SQL, bound SQL, an explicit
        // transaction, a DbTransaction guard, and a schema change. All of them must be stopped the
        // same way.
        const QList<std::function<void()>> writes = {
            [&] { c.execute(QStringLiteral("INSERT INTO t VALUES(2)")); },
            [&] { c.execute(QStringLiteral("INSERT INTO t VALUES(:x)"), {{":x", 2}}); },
            [&] { c.beginTrans(); },
            [&] { DbTransaction tx(c); },
            [&] { c.execute(QStringLiteral("CREATE TABLE u(y)")); },
        };
        for (const auto &write : writes) {
            const DbError e = thrownBy(write);
            QCOMPARE(e.kind(), DbError::CannotOpen);
            QVERIFY2(e.message().contains(QStringLiteral("移走或替换")), qPrintable(e.message()));
            // A refused write must not leave a transaction open on the connection.
            QVERIFY(!c.inTransaction());
        }
        // Reads are still served from the file the connection opened first.
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);  // reading goes on
        c.close();
        QCOMPARE(fileDigest(book.path), atPath);
        QVERIFY(!QFileInfo::exists(book.path + QStringLiteral("-journal")));
        // The moved file still has exactly row 1 and no table u, so none of the refused writes
        // reached it either.
        if (how == u"moved") {
            c.open(away);
            QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
            QVERIFY(!c.scalar(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name='u'")).isValid());
        }
    }

    void typesRoundTrip_data()
    {
        QTest::addColumn<QString>("jetType");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected");
        // -1 means the insert must succeed and the value must read back as expected.
        QTest::addColumn<int>("error");  // -1: none
        const QVariant none;
        // One unit is a ten-thousandth: money(35000) is 3.5 and money(15000) is 1.5.
        auto money = [](qint64 units) { return QVariant::fromValue(Currency::fromUnits(units)); };
        QTest::newRow("money smallest") << "MONEY" << money(1) << money(1) << -1;
        QTest::newRow("money negative") << "MONEY" << money(-123456789) << money(-123456789) << -1;
        QTest::newRow("money largest") << "MONEY" << money(Currency::MaxStorableUnits) << money(Currency::MaxStorableUnits) << -1;
        // One unit past the largest storable amount is refused instead of being stored.
        QTest::newRow("money one unit more") << "MONEY" << money(Currency::MaxStorableUnits + 1) << none
                                             << int(DbError::OutOfRange);
        QTest::newRow("money most negative") << "MONEY" << money(-Currency::MaxStorableUnits)
                                             << money(-Currency::MaxStorableUnits) << -1;
        QTest::newRow("money null") << "MONEY" << QVariant() << QVariant() << -1;
        QTest::newRow("quantity") << "NUMERIC(19,4)" << money(35000) << money(35000) << -1;
        // 8550 units is 0.855. With two decimals it rounds to 0.86, which is 8600 units.
        QTest::newRow("discount two decimals") << "NUMERIC(3,2)" << money(8550) << money(8600) << -1;
        QTest::newRow("date") << "SMALLDATETIME" << QVariant(QDate(2026, 12, 16)) << QVariant(QDate(2026, 12, 16)) << -1;
        QTest::newRow("date and time") << "SMALLDATETIME" << QVariant(QDateTime(QDate(2026, 2, 3), QTime(8, 30, 5)))
                                       << QVariant(QDateTime(QDate(2026, 2, 3), QTime(8, 30, 5))) << -1;
        QTest::newRow("true") << "BIT" << QVariant(true) << QVariant(true) << -1;
        QTest::newRow("false") << "BIT" << QVariant(false) << QVariant(false) << -1;
        // Jet wrote true as -1, so -1 stored in a BIT column reads back as true.
        QTest::newRow("Jet true -1 reads true") << "BIT" << QVariant(qint64(-1)) << QVariant(true) << -1;
        QTest::newRow("text at width") << "NVARCHAR(5)" << QVariant(QStringLiteral("abcde")) << QVariant(QStringLiteral("abcde")) << -1;
        // The width counts characters, not bytes, so five Chinese characters fit NVARCHAR(5).
        QTest::newRow("chinese at width") << "NVARCHAR(5)" << QVariant(QStringLiteral("货品名称五"))
                                          << QVariant(QStringLiteral("货品名称五")) << -1;
        QTest::newRow("text one over") << "NVARCHAR(5)" << QVariant(QStringLiteral("abcdef")) << none << int(DbError::TooLong);
        QTest::newRow("varchar one over") << "VARCHAR(3)" << QVariant(QStringLiteral("JHDX")) << none << int(DbError::TooLong);
        QTest::newRow("byte top") << "BYTE" << QVariant(qint64(255)) << QVariant(qint64(255)) << -1;
        // BYTE holds 0 to 255, so 256 and -1 are both out of range.
        QTest::newRow("byte over") << "BYTE" << QVariant(qint64(256)) << none << int(DbError::OutOfRange);
        QTest::newRow("byte negative") << "BYTE" << QVariant(qint64(-1)) << none << int(DbError::OutOfRange);
        QTest::newRow("int") << "INT" << QVariant(qint64(-42)) << QVariant(qint64(-42)) << -1;
        QTest::newRow("image") << "IMAGE" << QVariant(QByteArray("\x00\xff\xd8", 3)) << QVariant(QByteArray("\x00\xff\xd8", 3)) << -1;
    }
    // A bound date is stored as the text the layer writes for dates everywhere.
    void boundDateText()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE t(%1)").arg(DbDdl::columnDef(QStringLiteral("d"), QStringLiteral("SMALLDATETIME"))));
        // The list includes years 1, 812, 9999, 10000 and -44, so the stored text must match
        // dateText even outside four-digit years.
        for (const QDate &d : {QDate(2026, 1, 5), QDate(2026, 12, 31), QDate(1, 1, 1), QDate(812, 3, 4), QDate(9999, 12, 31),
                               QDate(10000, 1, 1), QDate(-44, 3, 15)}) {
            // The table is emptied each time so the scalar reads only the date just bound.
            c.execute(QStringLiteral("DELETE FROM t"));
            c.execute(QStringLiteral("INSERT INTO t VALUES(:d)"), {{":d", d}});
            QCOMPARE(c.scalar(QStringLiteral("SELECT CAST(d AS TEXT) FROM t")).toString(), DbTypes::dateText(d));
        }
    }

    void typesRoundTrip()
    {
        QFETCH(QString, jetType);
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        QFETCH(int, error);
        TestBook book;
        DbConnection c;
        c.open(book.path);
        // The column is named cgName so that the Jet-style error text, which names the field, can
        // be checked.
        c.execute(QStringLiteral("CREATE TABLE t(id INT, %1)").arg(DbDdl::columnDef(QStringLiteral("cgName"), jetType)));
        const DbError e = thrownBy([&] {
            c.execute(QStringLiteral("INSERT INTO t(id, cgName) VALUES(1, :v)"), {{":v", DbValue::fromVariant(input)}});
        });
        if (error >= 0) {
            QCOMPARE(int(e.kind()), error);
            // Jet names the field; an amount names the range a book keeps.
            const QString says = jetType == u"MONEY" ? QStringLiteral("99,999,999,999.9999") : QStringLiteral("cgName");
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
            // A refused value leaves no row, not even one with a NULL or clipped value.
            QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
            return;
        }
        // When nothing was thrown, the error handed back carries engine code -1.
        QCOMPARE(e.engineCode(), -1);
        const QVariant got = c.scalar(QStringLiteral("SELECT cgName FROM t"));
        // Comparing the type ids catches a value that is equal but read back as the wrong type,
        // such as qint64 instead of bool.
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
    }

    void outsideValuesStayValues()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE tCargo(%1, %2)")
                      .arg(DbDdl::columnDef(QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)"),
                                            QStringLiteral("NOT NULL CONSTRAINT PK_cargo PRIMARY KEY")),
                           DbDdl::columnDef(QStringLiteral("cgName"), QStringLiteral("NVARCHAR(30)"))));
        // The names carry quotes, SQL text and something that looks like a parameter. All of them
        // must be stored and matched as plain values.
        const QStringList names = {QStringLiteral("O'Neil"), QStringLiteral("a';DROP TABLE tCargo;--"),
                                   QStringLiteral("x\" OR \"1\"=\"1"), QStringLiteral(":v")};
        int n = 0;
        for (const QString &name : names)
            c.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES(:c, :n)"),
                      {{":c", QStringLiteral("C%1").arg(++n)}, {":n", name}});
        for (const QString &name : names) {
            DbStatement st(c, QStringLiteral("SELECT cgName FROM tCargo WHERE cgName = :n"));
            st.bind(QStringLiteral(":n"), name);
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toString(), name);
            QVERIFY(!st.next());
        }
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM tCargo")).toInt(), names.size());

        // Keys and "=" ignore case as in Jet.
        QCOMPARE(c.scalar(QStringLiteral("SELECT cargo FROM tCargo WHERE cargo = 'c1'")).toString(), QStringLiteral("C1"));
        // Inserting 'c1' collides with the existing key 'C1'.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("INSERT INTO tCargo(cargo) VALUES('c1')")); }).kind(), DbError::Duplicate);
    }

    void columnsAreTypedFromSchemaAndExpressions()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE XSDdtl(%1, %2, %3);"
                                 "CREATE VIEW qSum AS SELECT cargo, SUM(actMoney) AS xsMoney, count(*) AS n FROM XSDdtl GROUP BY cargo;")
                      .arg(DbDdl::columnDef(QStringLiteral("id"), QStringLiteral("INT IDENTITY"), QStringLiteral("NOT NULL CONSTRAINT PK_XSDdtlID PRIMARY KEY")),
                           DbDdl::columnDef(QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)")),
                           DbDdl::columnDef(QStringLiteral("actMoney"), QStringLiteral("MONEY"))));
        // 15000 units is 1.5, and the view's SUM must read it back as a Currency.
        c.execute(QStringLiteral("INSERT INTO XSDdtl(cargo, actMoney) VALUES('A', :m)"), {{":m", Currency::fromUnits(15000)}});
        // The INT IDENTITY column gives the first row the id 1.
        QCOMPARE(c.lastInsertId(), 1);
        // The registration is made by result name, so it also applies to the view's SUM column,
        // which has no declared type.
        DbStatement::registerExpressionType(QStringLiteral("xsMoney"), QStringLiteral("MONEY"));
        DbStatement st(c, QStringLiteral("SELECT cargo, xsMoney, n FROM qSum"));
        QVERIFY(st.next());
        QCOMPARE(st.column(0).declType, QStringLiteral("NVARCHAR(20)"));
        QCOMPARE(st.column(0).width, 20);
        // The column is traced through the view back to its table, and width 20 comes from
        // NVARCHAR(20).
        QCOMPARE(st.column(0).originTable, QStringLiteral("XSDdtl"));
        QCOMPARE(st.column(1).type, DbType::Currency);
        QVERIFY(st.column(1).declType.isEmpty());
        QCOMPARE(st.value(1), QVariant::fromValue(Currency::fromUnits(15000)));
        QCOMPARE(st.column(2).type, DbType::Null);  // not registered: read by storage class
        QCOMPARE(st.value(2), QVariant(qint64(1)));
    }

    // Result names made from captions get their type from the statement that
    // names them; a column with a declared type keeps it.
    void statementDeclaresColumnTypes()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE XSDdtl(%1, %2, %3)")
                      .arg(DbDdl::columnDef(QStringLiteral("stock"), QStringLiteral("NVARCHAR(20)")),
                           DbDdl::columnDef(QStringLiteral("qty"), QStringLiteral("NUMERIC(19,4)")),
                           DbDdl::columnDef(QStringLiteral("actMoney"), QStringLiteral("MONEY"))));
        // Whole amounts: the exact sum gives an INTEGER.
        c.execute(QStringLiteral("INSERT INTO XSDdtl VALUES('总店', 2, 12)"));
        const QString sql = QStringLiteral("SELECT stock AS 地点, SUM(qty) AS 数量, SUM(actMoney) AS 金额, "
                                           "SUM(actMoney) AS actMoney FROM XSDdtl GROUP BY stock");
        // This registers actMoney as MONEY, so column 3 would read as Currency unless the
        // statement declares a type for it.
        DbStatement::registerExpressionType(QStringLiteral("actMoney"), QStringLiteral("MONEY"));
        DbStatement st(c, sql);
        // Before any declaration, the caption column has no type known from the schema or the
        // registry.
        QCOMPARE(st.column(2).type, DbType::Null);
        st.declareColumnType(QStringLiteral("金额"), QStringLiteral("MONEY"));
        st.declareColumnType(QStringLiteral("数量"), QStringLiteral("NUMERIC(19,4)"));
        // A column with a type from the schema keeps it, so this declaration is ignored and column
        // 0 stays Text of width 20.
        st.declareColumnType(QStringLiteral("地点"), QStringLiteral("MONEY"));       // declared by the schema
        // The name matches actMoney whatever its case, and the statement's declaration beats the
        // registry, so column 3 becomes Integer.
        st.declareColumnType(QStringLiteral("ACTMONEY"), QStringLiteral("INT"));     // before the registry
        // A name that is not in the result is ignored without an error.
        st.declareColumnType(QStringLiteral("利润"), QStringLiteral("MONEY"));       // not in the result
        QCOMPARE(st.column(0).type, DbType::Text);
        QCOMPARE(st.column(0).width, 20);
        QCOMPARE(st.column(1).type, DbType::Bcd);
        QCOMPARE(st.column(1).scale, 4);
        QCOMPARE(st.column(2).type, DbType::Currency);
        QCOMPARE(st.column(3).type, DbType::Integer);
        QVERIFY(st.next());
        QCOMPARE(st.value(2), QVariant::fromValue(Currency::fromUnits(120000)));
        QCOMPARE(st.value(1), QVariant::fromValue(Currency::fromUnits(20000)));
        // Only that statement.
        DbStatement other(c, sql);
        QCOMPARE(other.column(2).type, DbType::Null);
        // A second statement with the same SQL gets none of the declarations; only the registry
        // applies to it.
        QCOMPARE(other.column(3).type, DbType::Currency);
    }

    // A UNIQUE or PRIMARY KEY violation is an error of its own: its text says
    // "重复" (windows look for that word) and names no table or column; the
    // key's columns come apart (a dataset names them by caption), the
    // engine's words go to the log.
    void duplicateKeysAreTheirOwnError_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("value");    // bound to :v; empty: a statement without parameters
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");
        const QStringList cargo{QStringLiteral("cargo")};
        // "a01" collides with 'A01' because text keys ignore case.
        QTest::newRow("text key without case") << "INSERT INTO tCargo(cargo) VALUES(:v)" << "a01" << "tCargo" << cargo;
        QTest::newRow("plain statement") << "INSERT INTO tCargo(cargo) VALUES('a01')" << "" << "tCargo" << cargo;
        QTest::newRow("update onto a key") << "UPDATE tCargo SET cargo = :v WHERE cargo = 'B02'" << "A01" << "tCargo"
                                           << cargo;
        // Id 1 is already taken by the row with msg 'x'.
        QTest::newRow("identity") << "INSERT INTO tLog(id, msg) VALUES(1, :v)" << "y" << "tLog" << QStringList{"id"};
        // ('ann', 'SHOP') collides with ('Ann', 'Shop') under the two-column key added below; the
        // error must list both columns.
        QTest::newRow("key as unique index") << "INSERT INTO rightNeter VALUES(:v, 'SHOP')" << "ann" << "rightNeter"
                                             << QStringList{"loginer", "neter"};
        // "k1" collides with 'K1' in the column that has only a UNIQUE constraint.
        QTest::newRow("unique column") << "INSERT INTO tLog(msg, code) VALUES('y', :v)" << "k1" << "tLog"
                                       << QStringList{"code"};
    }
    void duplicateKeysAreTheirOwnError()
    {
        QFETCH(QString, failing);
        QFETCH(QString, value);
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        TestBook book;
        DbConnection c;
        c.open(book.path);
        const auto col = [](const char *n, const char *t, const char *x = "") {
            return DbDdl::columnDef(QString::fromUtf8(n), QString::fromUtf8(t), QString::fromUtf8(x));
        };
        c.execute(QStringLiteral("CREATE TABLE tCargo(%1); CREATE TABLE tLog(%2, %3, %4);"
                                 "CREATE TABLE rightNeter(%5, %6);")
                      .arg(col("cargo", "NVARCHAR(10)", "NOT NULL CONSTRAINT PK_cargo PRIMARY KEY"),
                           col("id", "INT IDENTITY", "NOT NULL PRIMARY KEY"), col("msg", "NVARCHAR(20)"),
                           col("code", "NVARCHAR(10)", "UNIQUE"), col("loginer", "NVARCHAR(10)"),
                           col("neter", "NVARCHAR(20)")));
        // The composite key is added through DbDdl after the table is created, not written inside
        // CREATE TABLE.
        DbDdl::addPrimaryKey(c, QStringLiteral("rightNeter"), QStringLiteral("PK_rtNeter"), {"loginer", "neter"});
        c.execute(QStringLiteral("INSERT INTO tCargo VALUES('A01'); INSERT INTO tCargo VALUES('B02');"
                                 "INSERT INTO tLog(msg, code) VALUES('x', 'K1'); INSERT INTO rightNeter VALUES('Ann', 'Shop');"));
        const DbError e = thrownBy([&] {
            if (!value.isEmpty())
                c.execute(failing, {{":v", value}});
            else
                c.execute(failing);
        });
        QCOMPARE(e.kind(), DbError::Duplicate);
        QVERIFY(e.isDuplicate());
        QCOMPARE(e.message(), QStringLiteral("已经有相同的记录，不能重复。"));
        QCOMPARE(e.keyColumns(), keys);
        // The log text keeps what the window text leaves out: the table with its first key column,
        // and the engine's own words.
        QVERIFY2(e.logText().contains(table + u'.' + keys.first()), qPrintable(e.logText()));
        QVERIFY2(e.logText().contains(QStringLiteral("UNIQUE constraint failed")), qPrintable(e.logText()));
        // sql() keeps the failing statement exactly as passed in.
        QCOMPARE(e.sql(), failing);
        // Other constraints keep their own kinds.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("INSERT INTO tCargo VALUES(NULL)")); }).kind(), DbError::Generic);
        // Eleven characters in NVARCHAR(10) give TooLong, not Duplicate.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("INSERT INTO tCargo VALUES('12345678901')")); }).kind(),
                 DbError::TooLong);
    }

    void lazyOpenAndClose()
    {
        TestBook book;
        DbConnection c;
        // setTarget only records the path; the first statement opens the book.
        c.setTarget(book.path);
        QVERIFY(!c.isOpen());
        QCOMPARE(c.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
        QVERIFY(c.isOpen());

        int closed = 0;
        // The callback runs once when the connection closes.
        c.onClose([&closed] { ++closed; });
        DbStatement st(c, QStringLiteral("SELECT 1"));
        c.close();
        QCOMPARE(closed, 1);
        QVERIFY(!c.isOpen());
        // A statement prepared before the close cannot be stepped afterwards.
        QCOMPARE(thrownBy([&] { st.next(); }).kind(), DbError::Generic);

        DbConnection missing;
        missing.setTarget(book.file(QStringLiteral("gone.MHTV")));
        // A lazy target that no longer exists fails at first use with the same kind as a direct
        // open.
        QCOMPARE(thrownBy([&] { missing.handle(); }).kind(), DbError::CannotOpen);
        DbConnection none;
        QCOMPARE(thrownBy([&] { none.execute(QStringLiteral("SELECT 1")); }).kind(), DbError::CannotOpen);
    }

    void probeReadsOnlyAndDoesNotJoin()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path, DbConnection::Mode::Probe);
        // A probe does not join the roster, so its slot is 0.
        QCOMPARE(c.rosterSlot(), 0);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt(), 0);
        // Probe connections read only, so a write fails with a Generic error.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("CREATE TABLE t(x)")); }).kind(), DbError::Generic);
    }

    void failedTransactionLeavesNothing()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE t(%1)").arg(DbDdl::columnDef(QStringLiteral("name"), QStringLiteral("NVARCHAR(3)"))));
        c.beginTrans();
        QVERIFY(c.inTransaction());
        // Transactions do not nest; a second begin fails while the first stays open.
        QCOMPARE(thrownBy([&] { c.beginTrans(); }).kind(), DbError::Generic);  // one level only
        c.execute(QStringLiteral("INSERT INTO t VALUES('ab')"));
        // A failed statement inside the transaction does not end it; the rollback below still
        // removes the earlier 'ab'.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("INSERT INTO t VALUES('abcd')")); }).kind(), DbError::TooLong);
        c.rollbackTrans();
        QVERIFY(!c.inTransaction());
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        c.rollbackTrans();  // nothing open: no error
        // A commit with no open transaction is an error, although a rollback is not.
        QCOMPARE(thrownBy([&] { c.commitTrans(); }).kind(), DbError::Generic);

        c.beginTrans();
        c.execute(QStringLiteral("INSERT INTO t VALUES('ab')"));
        c.commitTrans();
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    }

    void busyIsItsOwnError()
    {
        TestBook book;
        DbConnection a, b;
        a.open(book.path);
        b.open(book.path);
        // A 50 ms wait keeps the expected Busy failure short.
        b.setBusyTimeout(50);
        a.execute(QStringLiteral("CREATE TABLE t(x INT)"));
        a.beginTrans();
        a.execute(QStringLiteral("INSERT INTO t VALUES(1)"));
        // b's begin fails at once while a holds its write, so beginTrans takes the write lock at
        // the start and does not wait until the first write.
        const DbError begin = thrownBy([&] { b.beginTrans(); });
        QCOMPARE(begin.kind(), DbError::Busy);
        QVERIFY(begin.isBusy());
        // Readers hold a book as often as writers: nobody is said to be saving.
        QCOMPARE(begin.message(), QStringLiteral("账本正忙（其他电脑正在使用），请稍后再试。"));
        QVERIFY(!b.inTransaction());
        QCOMPARE(thrownBy([&] { b.execute(QStringLiteral("INSERT INTO t VALUES(2)")); }).kind(), DbError::Busy);
        // In delete journal mode, a pending uncommitted write still lets others read the last
        // committed state, so b sees 0 rows.
        QCOMPARE(b.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);  // readers go on
        a.commitTrans();
        b.execute(QStringLiteral("INSERT INTO t VALUES(2)"));
        QCOMPARE(a.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
    }

    // Off from the start: a setting made once SQLite has started is refused.
    void memoryStatisticsOff()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(100000))"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT length(x) FROM t")).toInt(), 100000);
        // With memory statistics off, SQLite reports a high-water mark of 0, even after a
        // 100000-byte blob was allocated.
        QCOMPARE(sqlite3_memory_highwater(0), 0);
    }

    void bindErrors()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        // A bound name that the statement does not use is refused.
        QCOMPARE(thrownBy([&] { c.scalar(QStringLiteral("SELECT :a"), {{":b", 1}}); }).kind(), DbError::Generic);
        // Parameters are refused when the text holds more than one statement, whether the second
        // one is valid or not.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("SELECT :a; SELECT 2"), {{":a", 1}}); }).kind(), DbError::Generic);
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("SELECT :a; nonsense"), {{":a", 1}}); }).kind(), DbError::Generic);
        // A trailing comment after the semicolon does not count as a second statement.
        QCOMPARE(c.scalar(QStringLiteral("SELECT :a; -- a note"), {{":a", 7}}).toInt(), 7);
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("SELEC 1")); }).kind(), DbError::Generic);
        // Several statements without parameters run in order.
        c.execute(QStringLiteral("CREATE TABLE t(x INT); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2);"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT sum(x) FROM t")).toInt(), 3);

        // A parameter left without a value is refused, not read as NULL.
        QVERIFY(thrownBy([&] { c.execute(QStringLiteral("UPDATE t SET x=:x")); }).message().contains(QStringLiteral(":x")));
        DbStatement st(c, QStringLiteral("DELETE FROM t WHERE x=:x OR x=:y"));
        st.bind(QStringLiteral(":x"), 1);
        QVERIFY(thrownBy([&] { st.next(); }).message().contains(QStringLiteral(":y")));
        // The failed step deleted nothing; the sum is still 3.
        QCOMPARE(c.scalar(QStringLiteral("SELECT sum(x) FROM t")).toInt(), 3);
        st.bind(QStringLiteral(":y"), 2);
        // With both values bound, the DELETE removes the rows 1 and 2 and returns no row.
        QVERIFY(!st.next());
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstDbConnection)
#include "tst_dbconnection.moc"
