/*
 * Tests the book database routines against real SQLite files: the shared connection spec and its
 * refusal of an unfinished book, case-insensitive table and field lookup, the read-only
 * QueryHasRows, the count of users, and CompactMdb. initTestCase builds one shared book with a
 * small schema, and schemaTests, countsUsers, compacts and compactionRefusedWhileOthersHaveTheBook
 * all use it. The other slots make their own books. A separate process started by startBookHolder
 * stands in for a second user, and killHard ends it without any cleanup.
 */
#include "BookFixture.h"
#include "Roster.h"
#include "TavuDatabase.h"
#include "db/tst_dbfixture.h"
#include "db/tst_dbholder.h"

#include <QApplication>

#include <unistd.h>

namespace {

// The few tables these routines are asked about, as the schema declares them.
void makeSchema(DbConnection &c)
{
    // The third argument holds the key or constraint text and defaults to nothing.
    auto col = [](const char *n, const char *t, const char *k = "") {
        return DbDdl::columnDef(QString::fromLatin1(n), QString::fromLatin1(t), QString::fromLatin1(k));
    };
    // The first arg call fills %1 to %7, and the second then fills the remaining %8 and %9 with
    // the JHDdtl columns. qCargo is a view over tCargo, so its row count always equals tCargo's.
    c.execute(QStringLiteral("CREATE TABLE sysMaxID(%1, %2);"
                             "CREATE TABLE sysRunValues(%3, %4);"
                             "CREATE TABLE tCargo(%5, %6, %7);"
                             "CREATE TABLE JHDdtl(%8, %9);"
                             "CREATE VIEW qCargo AS SELECT cargo, pyCode FROM tCargo;")
                  .arg(col("billName", "VARCHAR(3)", "NOT NULL CONSTRAINT PK_maxID PRIMARY KEY"), col("maxID", "INT"),
                       col("vlName", "VARCHAR(30)", "NOT NULL CONSTRAINT PK_runValues PRIMARY KEY"), col("sysValue", "NVARCHAR(200)"),
                       col("cargo", "NVARCHAR(20)", "NOT NULL CONSTRAINT PK_cargo PRIMARY KEY"), col("cgName", "NVARCHAR(30)"),
                       col("pyCode", "NVARCHAR(50)"))
                  .arg(col("id", "INT IDENTITY", "NOT NULL CONSTRAINT PK_JHDdtlID PRIMARY KEY"), col("qty", "NUMERIC(19,4)")));
    // The 500 rows go in one transaction; queryHasRowsOnlyReads checks that this count survives.
    c.beginTrans();
    for (int i = 0; i < 500; ++i)
        c.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES(:c, :n)"),
                  {{":c", QStringLiteral("C%1").arg(i)}, {":n", QStringLiteral("货品%1").arg(i)}});
    c.execute(QStringLiteral("INSERT INTO JHDdtl(qty) VALUES(1)"));
    c.commitTrans();
}

// Counts come in a fixed order of tables and views, so the lists for two files can be compared
// directly.
QList<int> rowCounts(const QString &path)
{
    DbConnection c;
    c.open(path);
    QList<int> n;
    for (const char *t : {"sysMaxID", "sysRunValues", "tCargo", "JHDdtl", "qCargo"})
        n << c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t))).toInt();
    return n;
}

}  // namespace

class TstTavuDatabase : public QObject {
    Q_OBJECT
    TestBook *m_book = nullptr;

private slots:
    void initTestCase()
    {
        m_book = new TestBook;
        DbConnection c;
        c.open(m_book->path);
        makeSchema(c);
    }
    void cleanupTestCase() { delete m_book; }

    // The connection every part of the program uses; a file with the book's
    // mark but without the tables of a finished book (a creation cut short) is
    // refused at open, saying why.
    void connStringIsShared()
    {
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        // applyTo only configures the connection, which is still closed, yet TableExists works on
        // it.
        const BookConnSpec spec = JetConnString(book.path());
        QCOMPARE(spec.path, book.path());
        QCOMPARE(spec.mode, DbConnection::Mode::Shared);
        DbConnection c;
        spec.applyTo(c);
        QVERIFY(!c.isOpen());
        QVERIFY(TableExists(QStringLiteral("tCargo"), c));

        TestBook unfinished;
        DbConnection u;
        JetConnString(unfinished.path).applyTo(u);
        // The unfinished book is opened only when the handle is asked for; this throws NotABook,
        // names the missing sysRunValues, and leaves the connection closed.
        const DbError e = thrownBy([&] { u.handle(); });
        QCOMPARE(e.kind(), DbError::NotABook);
        QVERIFY2(e.message().startsWith(QStringLiteral("该文件无法使用！")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("sysRunValues")), qPrintable(e.message()));
        QVERIFY(!u.isOpen());
    }

    void schemaTests_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");  // empty: TableExists
        QTest::addColumn<bool>("found");
        // Names match regardless of case and views count as tables, but SQLite's own tables are
        // not found.
        QTest::newRow("table in lower case") << "sysmaxid" << "" << true;
        QTest::newRow("view as a table") << "QCARGO" << "" << true;
        QTest::newRow("missing table") << "SZD" << "" << false;
        QTest::newRow("system table") << "sqlite_sequence" << "" << false;
        QTest::newRow("field of a table, upper case") << "TCARGO" << "PYCODE" << true;
        QTest::newRow("field of a view, upper case") << "QCARGO" << "PYCODE" << true;
        QTest::newRow("missing field") << "tCargo" << "barcode" << false;
        QTest::newRow("field of a missing table") << "SZD" << "stock" << false;
        QTest::newRow("field of a system table") << "sqlite_schema" << "name" << false;
        // A value with quotes and a comment is looked up as a name, not spliced into SQL, so it
        // finds nothing.
        QTest::newRow("value that is no name") << "tCargo' OR 1=1 --" << "pyCode" << false;
    }
    void schemaTests()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, found);
        DbConnection c;
        c.open(m_book->path);
        // An empty field picks TableExists, otherwise FieldExists.
        QCOMPARE(field.isEmpty() ? TableExists(table, c) : FieldExists(table, field, c), found);
    }

    void queryHasRows()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        makeSchema(c);
        const QString q = QStringLiteral("SELECT vlName FROM sysRunValues WHERE vlName='useSetPrice'");
        // The answer is false until the row exists and true after. An unknown column throws an
        // error with a positive engine code.
        QVERIFY(!QueryHasRows(q, c));
        c.execute(QStringLiteral("INSERT INTO sysRunValues(vlName, sysValue) VALUES('useSetPrice', '否')"));
        QVERIFY(QueryHasRows(q, c));
        QVERIFY(thrownBy([&] { QueryHasRows(QStringLiteral("SELECT nothing FROM sysRunValues"), c); }).engineCode() > 0);
    }

    // A statement that writes is no question: it is refused and changes nothing.
    void queryHasRowsOnlyReads()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        makeSchema(c);
        // DELETE with RETURNING would produce rows, but it is refused as Generic, and all 500
        // cargo rows remain.
        const DbError e = thrownBy([&] { QueryHasRows(QStringLiteral("DELETE FROM tCargo RETURNING cargo"), c); });
        QCOMPARE(e.kind(), DbError::Generic);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM tCargo")).toInt(), 500);
    }

    // The Part's cases on a book made by the program itself, before and after its first open.
    void onANewBook()
    {
        BookFixture book(TIndustry::Garment, 3);
        QVERIFY(book.ok);
        const QString q = QStringLiteral("SELECT vlName FROM sysRunValues WHERE vlName='useSetPrice'");
        {
            DbConnection c;
            c.open(book.path());
            QVERIFY(TableExists(QStringLiteral("sysmaxid"), c));
            // Before upgrade() the new book has no useSetPrice row, and after it the row is
            // present.
            QVERIFY(!QueryHasRows(q, c));
        }
        book.upgrade();
        DbConnection c;
        c.open(book.path());
        QVERIFY(FieldExists(QStringLiteral("TCARGO"), QStringLiteral("CGNAME"), c));
        QVERIFY(QueryHasRows(q, c));
        // Stored parts of the schema (tables, indexes, triggers) hold none of our
        // functions or collations: today's date() changes, the others differ from
        // the built-ins of the sqlite3 shell, which must still read and write a book.
        DbStatement stored(c, QStringLiteral("SELECT name, replace(lower(sql),' ','') FROM sqlite_schema "
                                             "WHERE type<>'view' AND sql IS NOT NULL"));
        while (stored.next()) {
            const QString sql = stored.value(1).toString();
            for (const char *ours : {"date()", "round(", "sum(", "year(", "month(", "day(", "clng(", "collatezh"})
                QVERIFY2(!sql.contains(QLatin1String(ours)), qPrintable(stored.value(0).toString() + u' ' + QLatin1String(ours)));
        }
    }

    void countsUsers()
    {
        DbConnection none;
        // A closed connection still counts the caller as one user.
        QCOMPARE(CountBookUsers(none), 1);  // not open
        DbConnection a, b;
        a.open(m_book->path);
        QCOMPARE(CountBookUsers(a), 1);
        // A second connection of the program (a background job) is no second user.
        b.open(m_book->path);
        QCOMPARE(CountBookUsers(a), 1);
        // The holder is another process, so both of this program's connections now report two
        // users.
        auto holder = startBookHolder(m_book->path);
        QVERIFY(holder);
        QCOMPARE(CountBookUsers(a), 2);
        QCOMPARE(CountBookUsers(b), 2);
        // The count drops back to one even though the holder was killed without closing.
        killHard(*holder);
        b.close();
        QCOMPARE(CountBookUsers(a), 1);
    }

    void compacts()
    {
        const QString dest = m_book->file(QStringLiteral("book.TMP"));
        {
            // The destination is filled with junk first, so the test shows that an existing file
            // is replaced.
            QFile old(dest);  // an old destination is replaced
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("left over");
        }
        const QList<int> before = rowCounts(m_book->path);
        // After compaction the cursor is restored, the row counts match, the integrity check
        // passes, and the application id is kept.
        CompactMdb(m_book->path, dest, false);
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(rowCounts(dest), before);
        DbConnection c;
        c.open(dest);
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA application_id")).toInt(), DbConnection::ApplicationId);

        // The book itself, by its name or another one, is no destination.
        const QString link = m_book->file(QStringLiteral("hard link.MHTV"));
        // A hard link is the same file under another name. Both names are refused with a message
        // about the book file itself, and the source is unchanged.
        QVERIFY(::link(QFile::encodeName(m_book->path).constData(), QFile::encodeName(link).constData()) == 0);
        for (const QString &same : {m_book->path, link}) {
            const DbError e = thrownBy([&] { CompactMdb(m_book->path, same, true); });
            QVERIFY2(e.message().contains(QStringLiteral("账本文件本身")), qPrintable(e.message()));
        }
        QCOMPARE(rowCounts(m_book->path), before);
        QFile::remove(link);

        // The destination in use is not deleted.
        QCOMPARE(thrownBy([&] { CompactMdb(m_book->path, dest, true); }).kind(), DbError::Exclusive);
        c.close();
        // A missing source reaches the caller, and the cursor is back.
        QCOMPARE(thrownBy([&] { CompactMdb(m_book->file(QStringLiteral("none.MHTV")), dest, false); }).kind(), DbError::CannotOpen);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void compactionRefusedWhileOthersHaveTheBook()
    {
        const QString dest = m_book->file(QStringLiteral("other.TMP"));
        DbConnection mine;
        mine.open(m_book->path);
        // Counting alone would pass here (one user); the gate refuses.
        QCOMPARE(thrownBy([&] { CompactMdb(m_book->path, dest, true); }).kind(), DbError::Exclusive);
        mine.close();

        auto holder = startBookHolder(m_book->path);
        QVERIFY(holder);
        QCOMPARE(thrownBy([&] { CompactMdb(m_book->path, dest, false); }).kind(), DbError::Exclusive);
        // A refusal leaves no destination file behind.
        QVERIFY(!QFileInfo::exists(dest));
        QVERIFY(!QGuiApplication::overrideCursor());
        killHard(*holder);
        // Once the holder is gone, compaction succeeds and the copy matches the book.
        CompactMdb(m_book->path, dest, true);
        QCOMPARE(rowCounts(dest), rowCounts(m_book->path));
    }
};

// A full application object is created because CompactMdb works with the application's override
// cursor.
QTEST_MAIN(TstTavuDatabase)
#include "tst_tavudatabase.moc"
