/*
 * Checks DbDdl's column-definition builders and its schema-changing helpers against real SQLite
 * books. Each test opens a DbConnection on a fresh temporary book from TestBook and builds tables
 * from columnDef text. It then checks both the exact SQL produced and how the engine behaves with
 * it: width checks raise TooLong, NOCASE keys raise Duplicate, and counters and BIT columns get
 * their defaults. The addColumns, alterTextWidth and dropColumn tests also check that a refused
 * change leaves the schema as it was with no transaction left open. Inside a transaction the
 * caller opened, the caller's commit or rollback decides the outcome.
 */
#include "tst_dbfixture.h"

namespace {

// Shorthand so a table definition reads as one call per column; an omitted constraints argument is
// passed on as an empty string.
QString col(const QString &name, const QString &type, const QString &constraints = {})
{
    return DbDdl::columnDef(name, type, constraints);
}

// Lists a table's columns as "name type" strings in declaration order, so a whole schema can be
// compared with one QStringList.
QStringList columnsOf(DbConnection &c, const QString &table)
{
    QStringList out;
    DbStatement st(c, QStringLiteral("SELECT name, type FROM pragma_table_info(:t)"));
    st.bind(QStringLiteral(":t"), table);
    while (st.next())
        out << st.value(0).toString() + u' ' + st.value(1).toString();
    return out;
}

}  // namespace

class TstDbDdl : public QObject {
    Q_OBJECT
private slots:
    void columnDefinitions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("constraints");
        QTest::addColumn<QString>("sql");
        // A text key keeps its given constraints and then gains COLLATE NOCASE and a check named
        // from width and column; width 20 gives length("cargo")<=20.
        QTest::newRow("text key") << "cargo" << "NVARCHAR(20)" << "NOT NULL CONSTRAINT PK_cargo PRIMARY KEY"
                                  << "\"cargo\" NVARCHAR(20) NOT NULL CONSTRAINT PK_cargo PRIMARY KEY COLLATE NOCASE "
                                     "CONSTRAINT \"width:20:cargo\" CHECK(length(\"cargo\")<=20)";
        // Lower-case varchar counts as text too, so NOCASE and the width check are added even with
        // no constraints given.
        QTest::newRow("varchar") << "billName" << "varchar(3)" << ""
                                 << "\"billName\" varchar(3) COLLATE NOCASE CONSTRAINT \"width:3:billName\" CHECK(length(\"billName\")<=3)";
        // INT IDENTITY becomes INTEGER ... PRIMARY KEY AUTOINCREMENT, the only column form on
        // which SQLite accepts AUTOINCREMENT; NOT NULL moves after it.
        QTest::newRow("counter") << "id" << "INT IDENTITY" << "NOT NULL CONSTRAINT PK_JHDdtlID PRIMARY KEY"
                                 << "\"id\" INTEGER CONSTRAINT PK_JHDdtlID PRIMARY KEY AUTOINCREMENT NOT NULL";
        // BIT gains DEFAULT 0 after its NOT NULL.
        QTest::newRow("bit") << "stopp" << "BIT" << "NOT NULL" << "\"stopp\" BIT NOT NULL DEFAULT 0";
        // BYTE gains a named range check of 0 to 255.
        QTest::newRow("byte") << "defType" << "BYTE" << ""
                              << "\"defType\" BYTE CONSTRAINT \"byte:defType\" CHECK(\"defType\" BETWEEN 0 AND 255)";
        // MONEY, NUMERIC and SMALLDATETIME pass through as declared, with no check added.
        QTest::newRow("money") << "actMoney" << "MONEY" << "" << "\"actMoney\" MONEY";
        QTest::newRow("numeric") << "qty" << "NUMERIC(19,4)" << "" << "\"qty\" NUMERIC(19,4)";
        QTest::newRow("date") << "dateD" << "SMALLDATETIME" << "" << "\"dateD\" SMALLDATETIME";
        // A plain INT key is left exactly as given; only the IDENTITY form is rewritten.
        QTest::newRow("int key") << "billID" << "INT" << "NOT NULL CONSTRAINT PK_JHDid PRIMARY KEY"
                                 << "\"billID\" INT NOT NULL CONSTRAINT PK_JHDid PRIMARY KEY";
    }
    void columnDefinitions()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, constraints);
        QFETCH(QString, sql);
        // The text must match to the character, quoting and spacing included.
        QCOMPARE(col(name, type, constraints), sql);
        // Each definition is valid SQLite on its own.
        TestBook book;
        DbConnection c;
        c.open(book.path);
        // An expected string that compares equal but is not valid SQL still fails here.
        c.execute(QStringLiteral("CREATE TABLE t(%1)").arg(sql));
    }

    // A TEMP work table's columns: the declared type and NOCASE as a book's,
    // without the checks; a text longer than its declared width goes in.
    void workColumnDefinitions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sql");
        // Work columns keep NOCASE and BIT's NOT NULL DEFAULT 0, but text loses its width check
        // and BYTE its range check.
        QTest::newRow("text") << "NVARCHAR(20)" << "\"c\" NVARCHAR(20) COLLATE NOCASE";
        QTest::newRow("byte") << "BYTE" << "\"c\" BYTE";
        QTest::newRow("bit") << "BIT" << "\"c\" BIT NOT NULL DEFAULT 0";
        QTest::newRow("money") << "MONEY" << "\"c\" MONEY";
    }
    void workColumnDefinitions()
    {
        QFETCH(QString, type);
        QFETCH(QString, sql);
        QCOMPARE(DbDdl::workColumnDef(QStringLiteral("c"), type), sql);
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TEMP TABLE t(%1)").arg(sql));
        // BIT gets 1; every other type gets 30 letters, which for NVARCHAR(20) is ten over the
        // declared width and must still be stored.
        c.execute(QStringLiteral("INSERT INTO temp.t VALUES(%1)").arg(type == u"BIT" ? QStringLiteral("1") : QStringLiteral("'%1'").arg(QString(30, u'a'))));
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM temp.t")).toInt(), 1);
        // Thirty upper-case A must match the stored thirty lower-case a, which shows NOCASE is
        // still on the column.
        if (type.startsWith(u"NVARCHAR"))
            QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM temp.t WHERE c = '%1'").arg(QString(30, u'A'))).toInt(), 1);
    }

    void counterAndBitDefaults()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE t(%1, %2, %3)")
                      .arg(col("id", "INT IDENTITY", "NOT NULL CONSTRAINT PK_t PRIMARY KEY"), col("x", "INT"), col("b", "BIT")));
        // Ids 1 and 2 are given, 2 is deleted, then a third row goes in; a reused number would
        // make max(id) 2 instead of 3.
        c.execute(QStringLiteral("INSERT INTO t(x) VALUES(1); INSERT INTO t(x) VALUES(2); DELETE FROM t WHERE x=2; INSERT INTO t(x) VALUES(3);"));
        // AUTOINCREMENT never gives a number out again, as a Jet counter.
        QCOMPARE(c.scalar(QStringLiteral("SELECT max(id) FROM t")).toInt(), 3);
        // b was never given a value, so its DEFAULT 0 applies and compares equal to false.
        QCOMPARE(c.scalar(QStringLiteral("SELECT b FROM t WHERE x=1")), QVariant(false));
    }

    void primaryKeyAsUniqueIndex()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE rightNeter(%1, %2)").arg(col("loginer", "NVARCHAR(10)"), col("neter", "NVARCHAR(20)")));
        DbDdl::addPrimaryKey(c, QStringLiteral("rightNeter"), QStringLiteral("PK_rtNeter"), {"loginer", "neter"});
        // The key added to an existing table is stored in sqlite_schema as an index under the
        // given name, since SQLite's ALTER TABLE cannot add a primary key constraint.
        QCOMPARE(c.scalar(QStringLiteral("SELECT type FROM sqlite_schema WHERE name='PK_rtNeter'")).toString(), QStringLiteral("index"));
        c.execute(QStringLiteral("INSERT INTO rightNeter VALUES('Ann', 'Shop')"));
        // 'ann','SHOP' differs from the stored row only in case; the NOCASE columns make the index
        // see the same key.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("INSERT INTO rightNeter VALUES('ann', 'SHOP')")); }).kind(), DbError::Duplicate);
        // Changing one part of the two-column key is enough for a new row.
        c.execute(QStringLiteral("INSERT INTO rightNeter VALUES('Ann', 'Shop2')"));
    }

    void addColumnsAllOrNothing()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE FKD(%1); INSERT INTO FKD VALUES(1);").arg(col("billID", "INT")));
        // Each entry is name, type and constraints as columnDef takes them, so added columns get
        // the same defaults and checks.
        DbDdl::addColumns(c, QStringLiteral("FKD"), {{"pricee", "BIT", ""}, {"priceMan", "NVARCHAR(10)", ""}, {"priceTime", "SMALLDATETIME", ""}});
        QCOMPARE(columnsOf(c, QStringLiteral("FKD")),
                 (QStringList{"billID INT", "pricee BIT", "priceMan NVARCHAR(10)", "priceTime SMALLDATETIME"}));
        // The row that existed before gets the BIT column's DEFAULT 0.
        QCOMPARE(c.scalar(QStringLiteral("SELECT pricee FROM FKD")), QVariant(false));
        // '12345678901' is 11 characters against NVARCHAR(10), so the added column carries its
        // width check.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("UPDATE FKD SET priceMan='12345678901'")); }).kind(), DbError::TooLong);

        // The second column exists already: the first is not left behind.
        QVERIFY(thrownBy([&] { DbDdl::addColumns(c, QStringLiteral("FKD"), {{"stock", "NVARCHAR(20)", ""}, {"pricee", "BIT", ""}}); }).engineCode() > 0);
        // stock is listed before the duplicate pricee; its absence shows the first addition was
        // undone with the failed one.
        QVERIFY(!columnsOf(c, QStringLiteral("FKD")).contains(QStringLiteral("stock NVARCHAR(20)")));
        // The helper's own transaction is ended on failure too.
        QVERIFY(!c.inTransaction());

        // Inside the caller's transaction the caller decides.
        c.beginTrans();
        // With a transaction already open, addColumns leaves it open, and the caller's rollback
        // removes the column.
        DbDdl::addColumns(c, QStringLiteral("FKD"), {{"stock", "NVARCHAR(20)", ""}});
        QVERIFY(c.inTransaction());
        c.rollbackTrans();
        QVERIFY(!columnsOf(c, QStringLiteral("FKD")).contains(QStringLiteral("stock NVARCHAR(20)")));
    }

    void textWidthChanges()
    {
        TestBook book;
        DbConnection c, other;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE JHD(%1, %2, %3)")
                      .arg(col("billID", "INT", "NOT NULL CONSTRAINT PK_JHDid PRIMARY KEY"), col("proof", "NVARCHAR(10)"),
                           col("remark", "NVARCHAR(100)")));
        c.execute(QStringLiteral("INSERT INTO JHD VALUES(1, '0123456789', 'x')"));
        other.open(book.path);
        QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM JHD")).toInt(), 1);  // schema cached there

        // Table and column are named in another case than declared, so the lookup does not depend
        // on case.
        DbDdl::alterTextWidth(c, QStringLiteral("jhd"), QStringLiteral("PROOF"), 20);
        // The column keeps its declared name and position; the other columns are unchanged.
        QCOMPARE(columnsOf(c, QStringLiteral("JHD")), (QStringList{"billID INT", "proof NVARCHAR(20)", "remark NVARCHAR(100)"}));
        const QString twenty(20, u'7');
        c.execute(QStringLiteral("INSERT INTO JHD VALUES(2, :p, '')"), {{":p", twenty}});
        // other read the schema before the change; accepting 20 characters here shows it now
        // enforces the new width.
        other.execute(QStringLiteral("INSERT INTO JHD VALUES(3, :p, '')"), {{":p", twenty}});
        // 21 characters go one over the new width, and the message names the width 20.
        const DbError over = thrownBy([&] { other.execute(QStringLiteral("INSERT INTO JHD VALUES(4, :p, '')"), {{":p", twenty + u'7'}}); });
        QCOMPARE(over.kind(), DbError::TooLong);
        QVERIFY(over.message().contains(QStringLiteral("20")));
        // The change must leave the file consistent by SQLite's own check.
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

        // Narrower than stored values: refused, nothing changed.
        const DbError refused = thrownBy([&] { DbDdl::alterTextWidth(c, QStringLiteral("JHD"), QStringLiteral("proof"), 15); });
        QCOMPARE(refused.kind(), DbError::TooLong);
        QVERIFY(refused.message().contains(QStringLiteral("proof")));
        QVERIFY(columnsOf(c, QStringLiteral("JHD")).contains(QStringLiteral("proof NVARCHAR(20)")));
        QVERIFY(!c.inTransaction());

        // Narrower and every value fits: done, and the new width holds.
        c.execute(QStringLiteral("DELETE FROM JHD WHERE billID > 1"));
        // Only the first row's '0123456789' is left, ten characters, so narrowing to 10 fits.
        DbDdl::alterTextWidth(c, QStringLiteral("JHD"), QStringLiteral("proof"), 10);
        // Appending one character makes 11, over the new width.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("UPDATE JHD SET proof=proof||'x'")); }).kind(), DbError::TooLong);

        // billID is INT, not a text column, so the width change is refused with a Generic error.
        QCOMPARE(thrownBy([&] { DbDdl::alterTextWidth(c, QStringLiteral("JHD"), QStringLiteral("billID"), 10); }).kind(), DbError::Generic);
        // An unknown table is likewise refused as Generic.
        QCOMPARE(thrownBy([&] { DbDdl::alterTextWidth(c, QStringLiteral("nope"), QStringLiteral("proof"), 10); }).kind(), DbError::Generic);
    }

    void widthOfAKeyInsideATransaction()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        c.execute(QStringLiteral("CREATE TABLE tCargo(%1)").arg(col("cargo", "NVARCHAR(20)", "NOT NULL CONSTRAINT PK_cargo PRIMARY KEY")));
        c.execute(QStringLiteral("INSERT INTO tCargo VALUES('A-1')"));
        c.beginTrans();
        DbDdl::alterTextWidth(c, QStringLiteral("tCargo"), QStringLiteral("cargo"), 40);
        // The change inside the caller's transaction is undone by its rollback, so width 20 stays.
        c.rollbackTrans();
        QVERIFY(columnsOf(c, QStringLiteral("tCargo")).contains(QStringLiteral("cargo NVARCHAR(20)")));

        c.beginTrans();
        DbDdl::alterTextWidth(c, QStringLiteral("tCargo"), QStringLiteral("cargo"), 40);
        c.commitTrans();
        // After the commit, a 40-character key is accepted.
        c.execute(QStringLiteral("INSERT INTO tCargo VALUES(:c)"), {{":c", QString(40, u'B')}});
        // Still the key, still without regard to case.
        QCOMPARE(thrownBy([&] { c.execute(QStringLiteral("INSERT INTO tCargo VALUES('a-1')")); }).kind(), DbError::Duplicate);
    }

    void dropColumnAroundViews()
    {
        TestBook book;
        DbConnection c;
        c.open(book.path);
        // qSizes names SZ03 and must be replaced when it goes; qBills does not use it, and
        // qOnBills reads only qBills.
        c.execute(QStringLiteral("CREATE TABLE XSDdtl(%1, %2, %3, %4);"
                                 "CREATE VIEW qSizes AS SELECT billID, SZ01, SZ02, SZ03 FROM XSDdtl;"
                                 "CREATE VIEW qBills AS SELECT billID FROM XSDdtl;"
                                 "CREATE VIEW qOnBills AS SELECT count(*) AS n FROM qBills;"
                                 "INSERT INTO XSDdtl VALUES(1, 1, 2, 3);")
                      .arg(col("billID", "INT"), col("SZ01", "INT"), col("SZ02", "INT"), col("SZ03", "INT")));
        const QString newSizes = QStringLiteral("CREATE VIEW qSizes AS SELECT billID, SZ01, SZ02 FROM XSDdtl");

        // A broken new text: everything stays as it was.
        QVERIFY(thrownBy([&] {
                    // The replacement text for qSizes is cut short, so the engine rejects it and
                    // the column drop is undone with it.
                    DbDdl::dropColumn(c, QStringLiteral("XSDdtl"), QStringLiteral("SZ03"), {{"qSizes", "CREATE VIEW qSizes AS SELEC"}});
                }).engineCode() > 0);
        // All four columns and all three views remain, and the old qSizes still reads SZ03's value
        // 3.
        QCOMPARE(columnsOf(c, QStringLiteral("XSDdtl")).size(), 4);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='view'")).toInt(), 3);
        QCOMPARE(c.scalar(QStringLiteral("SELECT SZ03 FROM qSizes")).toInt(), 3);

        // The view is named in another case than declared and is still matched.
        DbDdl::dropColumn(c, QStringLiteral("XSDdtl"), QStringLiteral("SZ03"), {{"QSIZES", newSizes}});
        QCOMPARE(columnsOf(c, QStringLiteral("XSDdtl")), (QStringList{"billID INT", "SZ01 INT", "SZ02 INT"}));
        // The stored view text is exactly the replacement given.
        QCOMPARE(c.scalar(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name='qSizes'")).toString(), newSizes);
        QCOMPARE(c.scalar(QStringLiteral("SELECT SZ02 FROM qSizes")).toInt(), 2);
        // qOnBills still reads through qBills after the table changed beneath it.
        QCOMPARE(c.scalar(QStringLiteral("SELECT n FROM qOnBills")).toInt(), 1);
        QVERIFY(!c.inTransaction());

        // A text column carries its width check: SQLite drops it with the column.
        c.execute(QStringLiteral("CREATE TABLE sysSizeType(%1, %2)").arg(col("sizeType", "NVARCHAR(10)"), col("BC02", "NVARCHAR(6)")));
        // BC02 is used by no view, so no replacement texts are passed.
        DbDdl::dropColumn(c, QStringLiteral("sysSizeType"), QStringLiteral("BC02"));
        QCOMPARE(columnsOf(c, QStringLiteral("sysSizeType")), QStringList{"sizeType NVARCHAR(10)"});
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='view'")).toInt(), 3);
    }
};

QTEST_GUILESS_MAIN(TstDbDdl)
#include "tst_dbddl.moc"
