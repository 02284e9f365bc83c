/*
 * Checks Dataset against a real SQLite book. It covers field types and widths taken from queries,
 * snapshot reads, immediate and batch writes with original-value conflict checks, error messages
 * shown to the user, and helpers that append pages or fill stored texts. Each test slot builds a
 * fresh Book fixture, opens one or more Datasets on its connection, and checks what reached the
 * file through Book::rows. Book::rows reads on a connection of its own, so it sees only committed
 * data. Further DbConnections on the same file act as another computer that writes between a
 * dataset's read and its write.
 */
#include "Dataset.h"
#include "tst_dataset_fixture.h"
#include "db/tst_dbfixture.h"

#include <sqlite3.h>

namespace {

// A new book in a temporary folder with a goods table, a bill body with an
// identity column, a view, a table keyed by a unique index and one without key.
struct Book : TestBook {
    // The fixture's own connection. Every Dataset in the tests is built on it, and closing it
    // closes a dataset that is still attached.
    DbConnection conn;

    // Builds the schema and then seeds it. Because XSDdtl's id is an identity, its four rows get
    // ids 1 to 4 in insert order: three rows for bill 7 (A01, B02, C03) and one for bill 8. The
    // tests depend on these ids.
    Book()
    {
        // TestBook provides path, a new file per fixture, so no test sees another test's rows.
        conn.open(path);
        // Turns UTF-8 literals into a column definition through DbDdl, so the tables are declared
        // with the book's type names such as MONEY, BIT and SMALLDATETIME.
        const auto col = [](const char *n, const char *t, const char *c = "") {
            return DbDdl::columnDef(QString::fromUtf8(n), QString::fromUtf8(t), QString::fromUtf8(c));
        };
        // tCargo has a declared primary key, a picture column and one column of each type whose
        // mapping fieldsFromTheQuery checks.
        conn.execute(QStringLiteral("CREATE TABLE tCargo (%1, %2, %3, %4, %5, %6, %7)")
                         .arg(col("cargo", "NVARCHAR(10)", "NOT NULL PRIMARY KEY"), col("cgName", "NVARCHAR(20)"),
                              col("price", "MONEY"), col("rate", "NUMERIC(19,4)"), col("dateD", "SMALLDATETIME"),
                              col("stopp", "BIT"), col("pic", "IMAGE")));
        // The detail body has no declared key. Writes back to it rely on the identity column id.
        conn.execute(QStringLiteral("CREATE TABLE XSDdtl (%1, %2, %3, %4, %5)")
                         .arg(col("id", "INT IDENTITY"), col("billID", "INT"), col("cargo", "NVARCHAR(10)"),
                              col("qty", "NUMERIC(19,4)"), col("actPrice", "MONEY")));
        // tNeter's key exists only as the unique index created next. keysOfOtherKinds uses this to
        // show that such an index is treated as a key.
        conn.execute(QStringLiteral("CREATE TABLE tNeter (%1, %2)")
                         .arg(col("neter", "NVARCHAR(20)"), col("defType", "INT")));
        conn.execute(QStringLiteral("CREATE UNIQUE INDEX PK_neter ON tNeter (neter)"));
        // tLog has no key at all and is seeded with two identical rows, so a write must find its
        // row by every value.
        conn.execute(QStringLiteral("CREATE TABLE tLog (%1, %2)").arg(col("msg", "NVARCHAR(20)"), col("n", "INT")));
        // The view exposes three tCargo columns. Opened through it, a dataset still reports
        // tCargo's types and update table.
        conn.execute(QStringLiteral("CREATE VIEW vCargo AS SELECT cargo, cgName, price FROM tCargo"));
        // An empty parameter set, so each seed statement runs through the parameterised overload
        // of execute.
        const DbParams none;
        // The seed rows. Their order fixes the identities, and the two tLog rows are deliberately
        // equal.
        for (const char *sql :
             {"INSERT INTO tCargo (cargo, cgName, price, rate, dateD, stopp) VALUES ('A01', '红衫', 12.5, 0.85, "
              "'2026-01-05 00:00:00', 0)",
              "INSERT INTO tCargo (cargo, cgName, price, rate, dateD, stopp) VALUES ('B02', '蓝裤', 3, 1, "
              "'2026-02-01 09:30:00', 1)",
              "INSERT INTO XSDdtl (billID, cargo, qty, actPrice) VALUES (7, 'A01', 2, 12.5)",
              "INSERT INTO XSDdtl (billID, cargo, qty, actPrice) VALUES (7, 'B02', 1, 3)",
              "INSERT INTO XSDdtl (billID, cargo, qty, actPrice) VALUES (7, 'C03', 5, 1.25)",
              "INSERT INTO XSDdtl (billID, cargo, qty, actPrice) VALUES (8, 'A01', 9, 9)",
              "INSERT INTO tNeter VALUES ('总店', 1)", "INSERT INTO tLog VALUES ('x', 1)",
              "INSERT INTO tLog VALUES ('x', 1)"})
            conn.execute(QString::fromUtf8(sql), none);
    }

    // The rows of a query as "a|b|c" lines, read on a connection of its own.
    QString rows(const QString &sql)
    {
        // A second connection per call, so the result is what the file holds after commit and not
        // what an open transaction on conn can see.
        DbConnection other;
        other.open(path);
        DbStatement st(other, sql);
        QStringList out;
        // Cells are formatted with fieldValueText under DbType::Null, so a NULL shows as nothing
        // between the bars. An example is "5|7|D04|1.5|" for a row without a price.
        while (st.next()) {
            QStringList cells;
            for (int i = 0; i < st.columnCount(); ++i)
                cells << fieldValueText(DbType::Null, st.value(i));
            out << cells.join(QLatin1Char('|'));
        }
        // Rows are joined with ';' and cells with '|'. An empty result gives an empty string.
        return out.join(QLatin1Char(';'));
    }
    // The whole detail table, ordered by id. The tests use it to see which body writes reached the
    // file.
    QString body() { return rows(QStringLiteral("SELECT id, billID, cargo, qty, actPrice FROM XSDdtl ORDER BY id")); }
};

// For bill 7 this gives A01 (id 1), B02 (id 2) and C03 (id 3), in that order. The dataset opens
// positioned on A01.
const char *const kBodySql = "SELECT * FROM XSDdtl WHERE billID = :bill ORDER BY cargo";

// Opens the bill-7 body under the given lock. setLockType is called before Open because the lock
// chosen at open decides whether Post writes at once or queues for UpdateBatch.
void openBody(Dataset &ds, LockType lock)
{
    ds.setLockType(lock);
    ds.Open(QString::fromUtf8(kBodySql), {{QStringLiteral(":bill"), 7}});
}

}  // namespace

class TstDatasetSql : public QObject {
    Q_OBJECT
private slots:
    // One query mixes plain table columns with expressions. Table columns take their declared
    // types and widths. Expressions take a registered type or one inferred from the data.
    void fieldsFromTheQuery()
    {
        Book book;
        // Without this registration, price * rate has no declared type. With it, the lineMoney
        // column reads as Currency.
        DbStatement::registerExpressionType(QStringLiteral("lineMoney"), QStringLiteral("MONEY"));
        Dataset ds(&book.conn);
        ds.Open(QStringLiteral("SELECT t.*, price * rate AS lineMoney, Year(dateD) AS yearD, count(*) OVER () AS n, "
                               "cgName || '!' AS shout FROM tCargo t ORDER BY cargo"));
        struct Expect {
            const char *name;
            DbType type;
            int width;
        };
        // A width is only expected for text columns read from the table. The expression shout has
        // a text type but width 0.
        const Expect expected[] = {{"cargo", DbType::Text, 10},  {"cgName", DbType::Text, 20},
                                   {"price", DbType::Currency, 0}, {"rate", DbType::Bcd, 0},
                                   {"dateD", DbType::DateTime, 0}, {"stopp", DbType::Boolean, 0},
                                   {"pic", DbType::Blob, 0},       {"lineMoney", DbType::Currency, 0},
                                   {"yearD", DbType::Integer, 0},  {"n", DbType::Integer, 0},
                                   {"shout", DbType::Text, 0}};
        // The count is 7 table columns plus 4 expressions, so no column is dropped or duplicated
        // by t.*.
        QCOMPARE(ds.FieldCount(), int(std::size(expected)));
        for (const Expect &e : expected) {
            const DataField &f = ds.FieldByName(QString::fromUtf8(e.name));
            QCOMPARE(f.dataType(), e.type);
            QCOMPARE(f.size(), e.width);
        }
        // NUMERIC(19,4) keeps its precision in the field definition, and the origin table is
        // recorded per column.
        QCOMPARE(ds.FieldByName(QStringLiteral("rate")).def().precision, 19);
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).def().originTable, QStringLiteral("tCargo"));
        QCOMPARE(ds.updateTable(), QStringLiteral("tCargo"));
        QCOMPARE(ds.RecordCount(), 2);
        // For A01, 12.5 × 0.85 = 10.625. fromUnits(106250) stands for that value, so one unit is a
        // ten-thousandth.
        QCOMPARE(ds.FieldByName(QStringLiteral("lineMoney")).AsCurrency(), Currency::fromUnits(106250));
        QCOMPARE(ds.FieldByName(QStringLiteral("yearD")).AsInteger(), 2026);
        // A date-time stored at midnight reads as a plain QDate. The next row has a time of day
        // and reads as a QDateTime.
        QCOMPARE(ds.FieldByName(QStringLiteral("dateD")).value(), QVariant(QDate(2026, 1, 5)));
        QVERIFY(!ds.FieldByName(QStringLiteral("stopp")).AsBoolean());
        ds.Next();
        QCOMPARE(ds.FieldByName(QStringLiteral("dateD")).AsDateTime(), QDateTime(QDate(2026, 2, 1), QTime(9, 30)));
        QVERIFY(ds.FieldByName(QStringLiteral("stopp")).AsBoolean());

        // Through a view, the types and the base table are those of the table.
        Dataset view(&book.conn);
        // The view's columns carry tCargo's MONEY type and NVARCHAR(20) width, and writes would go
        // to tCargo.
        view.Open(QStringLiteral("SELECT * FROM vCargo"));
        QCOMPARE(view.FieldByName(QStringLiteral("price")).dataType(), DbType::Currency);
        QCOMPARE(view.FieldByName(QStringLiteral("cgName")).size(), 20);
        QCOMPARE(view.updateTable(), QStringLiteral("tCargo"));

        // An identity column is read-only.
        Dataset body(&book.conn);
        // Opened under a batch lock, the identity id column is still read-only, so the book alone
        // assigns it.
        openBody(body, LockType::BatchOptimistic);
        QVERIFY(body.FieldByName(QStringLiteral("id")).readOnly());
    }

    // The open reads common stored forms on quick paths; every form must read as
    // the statement itself reads it.
    void openReadsAsTheStatementDoes_data()
    {
        // Each row pairs a declared column type with an SQL literal. The literal is stored as
        // written, so the stored form may not match the declaration.
        QTest::addColumn<QString>("decl");
        QTest::addColumn<QString>("stored");   // an SQL literal
        QTest::newRow("date") << "SMALLDATETIME" << "'2026-01-05'";
        QTest::newRow("leap day") << "SMALLDATETIME" << "'2024-02-29'";
        QTest::newRow("century leap day") << "SMALLDATETIME" << "'2000-02-29'";
        QTest::newRow("no leap day") << "SMALLDATETIME" << "'2023-02-29'";
        QTest::newRow("1900") << "SMALLDATETIME" << "'1900-03-01 00:00:00'";
        QTest::newRow("date-time") << "SMALLDATETIME" << "'2026-12-31 23:59:59'";
        QTest::newRow("bad hour") << "SMALLDATETIME" << "'2026-12-31 24:00:00'";
        QTest::newRow("short form") << "SMALLDATETIME" << "'2026-1-5'";
        QTest::newRow("julian day") << "SMALLDATETIME" << "2461041.25";
        QTest::newRow("not a date") << "SMALLDATETIME" << "'soon'";
        QTest::newRow("money integer") << "MONEY" << "5";
        QTest::newRow("money real") << "MONEY" << "0.1";
        QTest::newRow("money negative") << "MONEY" << "-12345.6789";
        QTest::newRow("money as text") << "MONEY" << "'7.5'";
        QTest::newRow("two decimals") << "NUMERIC(19,2)" << "1.235";
        QTest::newRow("bit two") << "BIT" << "2";
        QTest::newRow("int as text") << "INT" << "'12'";
        QTest::newRow("text of a number") << "NVARCHAR(10)" << "12.5";
        QTest::newRow("real") << "FLOAT" << "0.1";
        // Long texts of wide and of plain characters test large values, in bytes and in
        // characters, on the reading path.
        QTest::newRow("long Chinese text") << "NVARCHAR(255)" << QStringLiteral("'%1'").arg(QString(9000, u'货'));
        QTest::newRow("long ASCII text") << "NVARCHAR(255)" << QStringLiteral("'%1'").arg(QString(40000, u'x'));
        // The hex literals put raw byte sequences into a text column. Only agreement with
        // DbStatement is checked, not any particular decoded text.
        QTest::newRow("broken UTF-8 at the end") << "NVARCHAR(255)" << "CAST(x'41e8b4' AS TEXT)";
        QTest::newRow("broken UTF-8 inside") << "NVARCHAR(255)" << "CAST(x'41e8b442' AS TEXT)";
        QTest::newRow("two-byte and four-byte UTF-8") << "NVARCHAR(255)" << QStringLiteral("'é货𠀀x'");
        QTest::newRow("overlong UTF-8") << "NVARCHAR(255)" << "CAST(x'41e080af42' AS TEXT)";
        QTest::newRow("UTF-8 of a surrogate") << "NVARCHAR(255)" << "CAST(x'41eda08042' AS TEXT)";
        QTest::newRow("empty text") << "NVARCHAR(255)" << "''";
        QTest::newRow("null text") << "NVARCHAR(255)" << "NULL";
        QTest::newRow("null money") << "MONEY" << "NULL";
    }
    // Compares the dataset's quick read with the plain statement read passed through
    // convertFieldValue for the field's type. Value, nullness and display text must all match.
    void openReadsAsTheStatementDoes()
    {
        QFETCH(QString, decl);
        QFETCH(QString, stored);
        Book book;
        book.conn.execute(QStringLiteral("CREATE TABLE t (v %1)").arg(decl));
        book.conn.execute(QStringLiteral("INSERT INTO t VALUES (%1)").arg(stored));
        // The reference read. It is taken before the dataset opens, on the same connection and the
        // same query.
        DbStatement st(book.conn, QStringLiteral("SELECT v FROM t"));
        QVERIFY(st.next());
        Dataset ds(&book.conn);
        ds.Open(QStringLiteral("SELECT v FROM t"));
        // As a field of its type holds it (a midnight date-time is a date).
        const QVariant expected = convertFieldValue(ds.Fields(0).dataType(), st.value(0), QString());
        // The expected value is the statement's raw value converted as a field of the dataset's
        // chosen type holds it.
        QCOMPARE(ds.Fields(0).value(), expected);
        QCOMPARE(ds.Fields(0).IsNull(), expected.isNull());
        QCOMPARE(ds.Fields(0).AsString(), fieldValueText(DbType::Null, expected));
    }

    // Open copies the rows. A later write from another connection does not change them until
    // Requery, and Requery keeps field objects, captions and the sort.
    void openIsASnapshot()
    {
        Book book;
        Dataset ds(&book.conn);
        ds.Open(QStringLiteral("SELECT * FROM tCargo ORDER BY cargo"));
        // No lock is held: another computer writes while the dataset is open.
        DbConnection other;
        other.open(book.path);
        // A 100 ms busy timeout would make the update fail if the dataset still held a read lock
        // on the file.
        other.setBusyTimeout(100);
        other.execute(QStringLiteral("UPDATE tCargo SET cgName = '改' WHERE cargo = 'A01'"));
        // The dataset still shows the name read at open, not the one just written.
        QCOMPARE(ds.FieldByName(QStringLiteral("cgName")).AsString(), QStringLiteral("红衫"));
        DataField *name = &ds.FieldByName(QStringLiteral("cgName"));
        name->setDisplayLabel(QStringLiteral("品名"));
        ds.setSort(QStringLiteral("cargo DESC"));
        // Requery reads the table again but keeps the existing DataField objects. The pointer
        // comparison below checks this.
        ds.Requery();
        QCOMPARE(&ds.FieldByName(QStringLiteral("cgName")), name);   // fields survive a requery
        QCOMPARE(name->displayLabel(), QStringLiteral("品名"));
        // Under the sort cargo DESC, record 1 is B02, so the sort set before the requery is kept.
        QCOMPARE(ds.RecNo(), 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("cargo")).AsString(), QStringLiteral("B02"));   // sort kept
        // A01 is now last and shows the name written by the other connection.
        ds.Last();
        QCOMPARE(name->AsString(), QStringLiteral("改"));
        // A new command on the same dataset.
        ds.Open(QStringLiteral("SELECT cargo FROM tCargo WHERE cargo = :c"), {{QStringLiteral(":c"), "b02"}});
        // Open with new SQL replaces the fields. The parameter "b02" still finds B02, so this key
        // comparison ignores case.
        QCOMPARE(ds.FieldCount(), 1);
        QCOMPARE(ds.RecordCount(), 1);
        // Closing the connection closes the dataset.
        book.conn.close();
        // The dataset notices the connection closing and becomes inactive.
        QVERIFY(!ds.Active());
    }

    // A detached dataset outlives its connection in browse state and cannot requery.
    void detachedFromItsConnection()
    {
        // After detachConnection the rows stay readable with no connection at all. Anything that
        // needs the database throws instead.
        Book book;
        Dataset ds(&book.conn);
        ds.setLockType(LockType::ReadOnly);
        ds.Open(QStringLiteral("SELECT cargo, price FROM tCargo ORDER BY cargo"));
        // Detaching before the close keeps the dataset in Browse. Otherwise the close would make
        // it inactive, as openIsASnapshot shows.
        ds.detachConnection();
        book.conn.close();
        QCOMPARE(ds.State(), DatasetState::Browse);
        // connection() returns null once detached.
        QCOMPARE(ds.connection(), nullptr);
        QCOMPARE(ds.RecordCount(), 2);
        ds.Last();
        QCOMPARE(ds.FieldByName(QStringLiteral("price")).AsString(), QStringLiteral("3"));
        QCOMPARE(ds.FieldByName(QStringLiteral("price")).dataType(), DbType::Currency);
        // Requery needs a connection and throws DbError. The two rows already read are left in
        // place.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Requery());
        QCOMPARE(ds.RecordCount(), 2);
    }

    void openErrors()
    {
        Book book;
        Dataset ds(&book.conn);
        // A failed open throws DbError and leaves the dataset inactive.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Open(QStringLiteral("SELECT * FROM nosuch")));
        QVERIFY(!ds.Active());
        // A dataset built without a connection cannot open a query.
        Dataset noConn;
        QVERIFY_THROWS_EXCEPTION(DbError, noConn.Open(QStringLiteral("SELECT 1")));
        // Persistent fields must be in the result.
        Dataset fields(&book.conn);
        // Fields added before Open make the dataset use only those fields. If a named field is
        // missing from the result, Open throws.
        fields.addField({QStringLiteral("cargo"), DbType::Text});
        fields.addField({QStringLiteral("missing"), DbType::Integer});
        QVERIFY_THROWS_EXCEPTION(DbError, fields.Open(QStringLiteral("SELECT cargo FROM tCargo")));
        QVERIFY(!fields.Active());
    }

    void immediateWrites()
    {
        Book book;
        Dataset ds(&book.conn);
        openBody(ds, LockType::Optimistic);
        // Under Optimistic, each Post writes at once. After the insert, the new row reads back the
        // identity the book gave, which is 5 after the seeded ids 1 to 4.
        postRow(ds, true, {{"billID", 7}, {"cargo", QStringLiteral("D04")}, {"qty", QStringLiteral("1.5")}});
        QCOMPARE(ds.FieldByName(QStringLiteral("id")).AsInteger(), 5);   // the identity the book gave
        QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("B02")));
        // Edits B02's price. The value 3.3333 is kept to four decimals in the file.
        postRow(ds, false, {{"actPrice", QStringLiteral("3.3333")}});
        QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("C03")));
        // Deletes C03 (id 3) at once, so the body shows ids 1, 2, 4 and 5.
        ds.Delete();
        // The new row has no actPrice, so its row ends with an empty cell.
        QCOMPARE(book.body(), QStringLiteral("1|7|A01|2|12.5;2|7|B02|1|3.3333;4|8|A01|9|9;5|7|D04|1.5|"));
        QVERIFY(!ds.UpdatesPending());
    }

    void immediateWriteOfAChangedRowFails()
    {
        Book book;
        Dataset ds(&book.conn);
        openBody(ds, LockType::Optimistic);
        QStringList errors;
        // The handler records each failed post. It runs once before the DbError reaches the
        // caller.
        ds.OnPostError = [&](Dataset &, const DbError &e) { errors << e.message(); };
        DbConnection other;
        other.open(book.path);
        // Changes A01's qty behind the dataset. The dataset still holds the old value 2 as its
        // original.
        other.execute(QStringLiteral("UPDATE XSDdtl SET qty = 20 WHERE id = 1"));
        ds.Edit();
        ds.FieldByName(QStringLiteral("qty")).setAsInteger(3);
        // The update matches on the values read at open. Since qty changed, no row matches and
        // Post throws.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Post());
        QCOMPARE(errors.size(), 1);
        // A failed Post leaves the row in Edit, so the user can retry or cancel.
        QCOMPARE(ds.State(), DatasetState::Edit);
        ds.Cancel();
        // Deletes B02 (id 2) behind the dataset.
        other.execute(QStringLiteral("DELETE FROM XSDdtl WHERE id = 2"));
        ds.Next();
        // Next moves to B02. Its delete finds no matching row and throws.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Delete());
        // The failed delete keeps B02 in the dataset, so it still counts 3 rows, although the file
        // has lost it.
        QCOMPARE(ds.RecordCount(), 3);
        QCOMPARE(book.body(), QStringLiteral("1|7|A01|20|12.5;3|7|C03|5|1.25;4|8|A01|9|9"));
    }

    void batchFailsWholeOnAConflict_data()
    {
        QTest::addColumn<QString>("otherSql");
        // Each row makes one conflict against the pending batch. The edited or deleted row is
        // changed or removed, or the edited row's key no longer exists.
        QTest::newRow("edited row changed") << "UPDATE XSDdtl SET qty = 20 WHERE id = 1";
        QTest::newRow("edited row deleted") << "DELETE FROM XSDdtl WHERE id = 1";
        QTest::newRow("deleted row changed") << "UPDATE XSDdtl SET actPrice = 4 WHERE id = 2";
        QTest::newRow("deleted row deleted") << "DELETE FROM XSDdtl WHERE id = 2";
        // After id 1 is renumbered to 99, the batch's update by id 1 finds nothing.
        QTest::newRow("edited key changed") << "UPDATE XSDdtl SET id = 99 WHERE id = 1";
    }
    void batchFailsWholeOnAConflict()
    {
        QFETCH(QString, otherSql);
        Book book;
        Dataset ds(&book.conn);
        // Under BatchOptimistic, Post and Delete only queue changes. Nothing is written until
        // UpdateBatch.
        openBody(ds, LockType::BatchOptimistic);
        // Edit A01 (id 1), delete B02 (id 2), edit C03 (id 3), add one row.
        postRow(ds, false, {{"qty", 3}});
        // Next reaches B02, and after the delete the current row is C03, which the following
        // postRow edits.
        ds.Next();
        ds.Delete();
        postRow(ds, false, {{"actPrice", QStringLiteral("1.5")}});
        // The appended E05 row has no id yet. It would get one only when the batch is written.
        postRow(ds, true, {{"billID", 7}, {"cargo", QStringLiteral("E05")}});
        // The file is unchanged while the changes are queued.
        QCOMPARE(book.body(), QStringLiteral("1|7|A01|2|12.5;2|7|B02|1|3;3|7|C03|5|1.25;4|8|A01|9|9"));

        DbConnection other;
        other.open(book.path);
        // Each data row's conflict runs on a separate connection and commits at once.
        other.execute(otherSql);
        const QString theirs = book.body();
        // One conflicting statement fails the whole batch. Everything is rolled back, so the file
        // still matches theirs.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.UpdateBatch());
        QCOMPARE(book.body(), theirs);   // nothing of the batch was written
        QVERIFY(!book.conn.inTransaction());
        QVERIFY(ds.UpdatesPending());     // the changes are still there to retry or drop
        // CancelBatch drops the queued edit, delete and insert.
        ds.CancelBatch();
        QVERIFY(!ds.UpdatesPending());
        // The three bill-7 rows are back and the appended one is gone.
        QCOMPARE(ds.RecordCount(), 3);
    }

    // What the user reads names a field by its caption and a duplicate by its
    // key's caption and value: no table or column name, no engine English.
    void messagesNameCaptions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // The messages use the captions set below and the text the user typed. They contain no
        // column name.
        QTest::newRow("money") << "price" << "abc199" << "“abc199”不是“固定标牌价”的有效值。";
        QTest::newRow("date") << "dateD" << "明天" << "“明天”不是“建档日期”的有效值。";
        // "a01" differs from the key A01 only in case, and the book treats it as a duplicate.
        QTest::newRow("duplicate key") << "cargo" << "a01" << "已经有相同的“货号”：a01，不能重复。";
    }
    void messagesNameCaptions()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Book book;
        Dataset ds(&book.conn);
        ds.Open(QStringLiteral("SELECT * FROM tCargo ORDER BY cargo"));
        ds.FieldByName(QStringLiteral("cargo")).setDisplayLabel(QStringLiteral("货号"));
        ds.FieldByName(QStringLiteral("price")).setDisplayLabel(QStringLiteral("固定标牌价"));
        ds.FieldByName(QStringLiteral("dateD")).setDisplayLabel(QStringLiteral("建档日期"));
        // Append and then Post a row with only one field set. The invalid or duplicate value makes
        // the Post throw.
        ds.Append();
        // thrownBy runs the lambda and returns the DbError it throws, so the message can be
        // checked.
        const DbError e = thrownBy([&] {
            ds.FieldByName(field).setText(value);
            ds.Post();
        });
        QCOMPARE(e.message(), message);
        // None of these table, column or engine words may reach the user's text.
        for (const char *internal : {"tCargo", "cargo", "price", "dateD", "UNIQUE", "constraint"})
            QVERIFY2(!e.message().contains(QLatin1String(internal)), internal);
        // The engine's own text is still kept, in logText, for duplicates.
        if (e.isDuplicate())
            QVERIFY(e.logText().contains(QStringLiteral("UNIQUE constraint failed: tCargo.cargo")));
    }

    // A key already in the book, posted at once or in a batch: a Duplicate
    // error saying "重复" (a register's post-error handler looks for the word);
    // a failed batch stays pending and writes nothing.
    void duplicateKeysThroughPostAndBatch()
    {
        Book book;
        const QString goods = QStringLiteral("SELECT cargo, cgName FROM tCargo ORDER BY cargo");
        const QString before = book.rows(goods);
        Dataset ds(&book.conn);
        ds.Open(QStringLiteral("SELECT * FROM tCargo ORDER BY cargo"));
        ds.FieldByName(QStringLiteral("cargo")).setDisplayLabel(QStringLiteral("货号"));
        QStringList seen;
        ds.OnPostError = [&](Dataset &, const DbError &e) {
            if (e.isDuplicate())
                seen << e.message();
        };
        ds.Append();
        // "a01" collides with A01 because key comparison ignores case.
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("a01"));   // keys ignore case
        const DbError posted = thrownBy([&] { ds.Post(); });
        QCOMPARE(posted.kind(), DbError::Duplicate);
        QVERIFY(posted.message().contains(QStringLiteral("重复")));
        // The post-error handler sees exactly the message the caller gets, once.
        QCOMPARE(seen, QStringList{posted.message()});
        // The failed insert stays in Insert state until Cancel.
        QCOMPARE(ds.State(), DatasetState::Insert);
        ds.Cancel();

        Dataset batch(&book.conn);
        batch.setLockType(LockType::BatchOptimistic);
        batch.Open(QStringLiteral("SELECT * FROM tCargo ORDER BY cargo"));
        // The batch edits A01, appends C03, and appends B02, which already exists.
        postRow(batch, false, {{"cgName", QStringLiteral("改")}});
        postRow(batch, true, {{"cargo", QStringLiteral("C03")}});
        postRow(batch, true, {{"cargo", QStringLiteral("B02")}});
        // UpdateBatch fails on B02 and rolls back the A01 edit and the C03 insert as well.
        const DbError failed = thrownBy([&] { batch.UpdateBatch(); });
        QCOMPARE(failed.kind(), DbError::Duplicate);
        QVERIFY(failed.message().contains(QStringLiteral("重复")));
        // The goods read on the other connection are what they were before the batch.
        QCOMPARE(book.rows(goods), before);
        QVERIFY(!book.conn.inTransaction());
        // All three queued rows stay pending: one edit and two inserts.
        QCOMPARE(batch.pendingRows().size(), size_t(3));
        // The failed batch left the current row where it was, so this edit renames the duplicate
        // B02 to D04.
        postRow(batch, false, {{"cargo", QStringLiteral("D04")}});   // the new row is still the current one
        batch.UpdateBatch();
        QVERIFY(!batch.UpdatesPending());
        // The retry writes all three. C03 and D04 have no cgName and show an empty cell.
        QCOMPARE(book.rows(goods), QStringLiteral("A01|改;B02|蓝裤;C03|;D04|"));
    }

        // Checks a full batch: edits, deletes and inserts written together. It also covers a row
        // added and deleted before saving, a second batch on rows the first one inserted, and
        // CancelBatch.
        void batchWritesEverything()
    {
        Book book;
        Dataset ds(&book.conn);
        openBody(ds, LockType::BatchOptimistic);
        // Queues qty 3 on A01, then moves to B02 and deletes it.
        postRow(ds, false, {{"qty", 3}});
        ds.Next();
        ds.Delete();
        // Two inserts with the smallest money amount, which the file keeps exactly.
        for (const char *code : {"E05", "F06"}) {
            postRow(ds, true,
                    {{"billID", 7}, {"cargo", QString::fromUtf8(code)}, {"actPrice", QStringLiteral("0.0001")}});
        }
        // A row added and removed again before saving is never written.
        postRow(ds, true, {{"cargo", QStringLiteral("G07")}});
        // G07 never reached the file, so deleting it only drops it from the queue. Its id stays
        // null.
        ds.Delete();
        QVERIFY(ds.FieldByName(QStringLiteral("id")).IsNull());
        QCOMPARE(book.body(), QStringLiteral("1|7|A01|2|12.5;2|7|B02|1|3;3|7|C03|5|1.25;4|8|A01|9|9"));
        // A single UpdateBatch writes the edit, the delete and both inserts. E05 and F06 get
        // identities 5 and 6, since G07 took none.
        ds.UpdateBatch();
        QVERIFY(!ds.UpdatesPending());
        QCOMPARE(book.body(),
                 QStringLiteral("1|7|A01|3|12.5;3|7|C03|5|1.25;4|8|A01|9|9;5|7|E05||0.0001;6|7|F06||0.0001"));
        // Appended rows stay at the end, so the last row is F06. It now reads the identity the
        // book gave.
        ds.Last();
        QCOMPARE(ds.FieldByName(QStringLiteral("id")).AsInteger(), 6);
        // A second batch edits a row the first one added, by its new identity.
        postRow(ds, false, {{"qty", 1}});
        ds.UpdateBatch();
        QVERIFY(book.body().endsWith(QStringLiteral("6|7|F06|1|0.0001")));
        // Cancelling a batch leaves the book as it is.
        ds.First();
        // After the B02 delete was written, the dataset has A01, C03, E05 and F06. Deleting A01
        // and cancelling returns to those 4.
        ds.Delete();
        ds.CancelBatch();
        QCOMPARE(ds.RecordCount(), 4);
        QVERIFY(book.body().startsWith(QStringLiteral("1|7|A01|3|12.5")));
    }

    // A new row takes the book's defaults, so that it can be changed or deleted
    // again without looking changed by someone else.
    void newRowsTakeTheBooksDefaults()
    {
        Book book;
        // The same steps run under each lock. For Optimistic each Post has already written, so
        // UpdateBatch has nothing left to write.
        for (LockType lock : {LockType::Optimistic, LockType::BatchOptimistic}) {
            Dataset ds(&book.conn);
            ds.setLockType(lock);
            ds.Open(QStringLiteral("SELECT * FROM tCargo ORDER BY cargo"));
            postRow(ds, true, {{"cargo", QStringLiteral("N1")}});
            // After the insert, the row holds what the book stored for unset columns. For example
            // stopp reads false, not null.
            ds.UpdateBatch();
            QCOMPARE(ds.FieldByName(QStringLiteral("stopp")).value(), QVariant(false));
            // The picture bytes include a zero byte. This checks that the blob round-trips whole.
            const QByteArray picture("\xff\xd8\x00jpeg", 7);
            postRow(ds, false, {{"pic", picture}});
            ds.UpdateBatch();
            // After Requery the row is reached by Locate. Its stored picture reads back unchanged.
            ds.Requery();
            QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("N1")));
            QCOMPARE(ds.FieldByName(QStringLiteral("pic")).value(), QVariant(picture));
            postRow(ds, false, {{"cgName", QStringLiteral("新")}});
            ds.UpdateBatch();
            ds.Delete();
            ds.UpdateBatch();
            // The test deletes N1 at the end, so each loop pass finds the original two goods.
            QCOMPARE(book.rows(QStringLiteral("SELECT count(*) FROM tCargo")), QStringLiteral("2"));
        }
    }

    // Inside a transaction of the caller's (a bill's head and rows together), a
    // failed batch takes back only its own statements.
    void batchInsideTheCallersTransaction()
    {
        Book book;
        Dataset ds(&book.conn);
        openBody(ds, LockType::BatchOptimistic);
        // Queues an A01 edit and an E05 insert. Last is then E05 and Prior is C03, which is
        // deleted.
        postRow(ds, false, {{"qty", 3}});
        postRow(ds, true, {{"cargo", QStringLiteral("E05")}});
        ds.Last();
        ds.Prior();
        ds.Delete();   // C03 is id 3... and B02 the other computer changes
        DbConnection other;
        other.open(book.path);
        // The other connection changes C03, so the queued delete of C03 conflicts.
        other.execute(QStringLiteral("UPDATE XSDdtl SET qty = 8 WHERE cargo = 'C03'"));

        // The caller's transaction already holds its own insert when the batch runs inside it.
        book.conn.beginTrans();
        book.conn.execute(QStringLiteral("INSERT INTO tNeter VALUES ('分店', 2)"));
        // The batch fails and undoes only its own statements. The caller's transaction stays open.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.UpdateBatch());
        QVERIFY(book.conn.inTransaction());
        // On conn, inside that transaction, the caller's insert still counts, giving 2 tNeter
        // rows.
        QCOMPARE(book.conn.scalar(QStringLiteral("SELECT count(*) FROM tNeter")).toInt(), 2);
        // The E05 insert and the C03 delete are undone, so the count stays 4.
        QCOMPARE(book.conn.scalar(QStringLiteral("SELECT count(*) FROM XSDdtl")).toInt(), 4);
        // The batch's A01 edit is undone as well, so qty is still 2.
        QCOMPARE(book.conn.scalar(QStringLiteral("SELECT qty FROM XSDdtl WHERE id = 1")).value<Currency>(),
                 Currency::fromInt(2));
        book.conn.rollbackTrans();

        // The caller's transaction ends before the queue is dropped. The next batch then starts
        // from the rows as read.
        ds.CancelBatch();
        // This edit lands on A01, as the check after the commit shows.
        postRow(ds, false, {{"qty", 4}});
        book.conn.beginTrans();
        // The batch joins the caller's transaction, and the write shows on the other connection
        // only after commitTrans.
        ds.UpdateBatch();
        book.conn.commitTrans();
        QVERIFY(book.body().startsWith(QStringLiteral("1|7|A01|4|")));
    }

    void keysOfOtherKinds()
    {
        Book book;
        // A date stored with a midnight time still matches what was read.
        Dataset cargo(&book.conn);
        cargo.setLockType(LockType::BatchOptimistic);
        // Through the view, the batch updates tCargo by the key, cargo.
        cargo.Open(QStringLiteral("SELECT * FROM vCargo ORDER BY cargo"));
        postRow(cargo, false, {{"cgName", QStringLiteral("新名")}});
        cargo.UpdateBatch();
        Dataset full(&book.conn);
        full.setLockType(LockType::BatchOptimistic);
        // Read from the full table, A01's date-time stored at midnight reads as a date. The delete
        // must still match it as the original value.
        full.Open(QStringLiteral("SELECT * FROM tCargo ORDER BY cargo"));
        // Deletes the first row, A01, leaving only B02.
        full.Delete();
        full.UpdateBatch();
        QCOMPARE(book.rows(QStringLiteral("SELECT cargo, cgName FROM tCargo")), QStringLiteral("B02|蓝裤"));

        // A key made as a unique index.
        Dataset neter(&book.conn);
        // tNeter has no primary key. Its unique index serves as the key for the update.
        neter.Open(QStringLiteral("SELECT * FROM tNeter"));
        postRow(neter, false, {{"defType", 2}});
        QCOMPARE(book.rows(QStringLiteral("SELECT * FROM tNeter")), QStringLiteral("总店|2"));

        // Without a key, one of two equal rows is changed, found by all its values.
        Dataset log(&book.conn);
        // tLog has no key. The row is matched on all its values, and only one of the two equal
        // rows is changed.
        log.Open(QStringLiteral("SELECT * FROM tLog"));
        postRow(log, false, {{"n", 2}});
        QCOMPARE(book.rows(QStringLiteral("SELECT msg, n FROM tLog ORDER BY n")), QStringLiteral("x|1;x|2"));
        // The current row is the one just set to 2. Its delete matches on (x, 2) and leaves the
        // other row.
        log.Delete();
        QCOMPARE(book.rows(QStringLiteral("SELECT msg, n FROM tLog ORDER BY n")), QStringLiteral("x|1"));
        // A grouped query lacks the key: its rows cannot be written back.
        Dataset grouped(&book.conn);
        // A grouped result has no key column to match on, so Post throws and nothing is written.
        grouped.Open(QStringLiteral("SELECT cargo, sum(qty) AS qty FROM XSDdtl GROUP BY cargo"));
        grouped.Edit();
        grouped.Fields(0).setAsString(QStringLiteral("Y"));
        QVERIFY_THROWS_EXCEPTION(DbError, grouped.Post());
        grouped.Cancel();
        QCOMPARE(book.rows(QStringLiteral("SELECT DISTINCT cargo FROM XSDdtl ORDER BY cargo")),
                 QStringLiteral("A01;B02;C03"));
        // A column read twice is written once, from its first field.
        Dataset twice(&book.conn);
        // cgName is read twice, the second time as pyCode. Both fields map to the same table
        // column.
        twice.Open(QStringLiteral("SELECT cargo, cgName, cgName AS pyCode FROM tCargo WHERE cargo = 'B02'"));
        // The write uses only the first field for that column, so the stored name is the cgName
        // value and pyCode's value is dropped.
        postRow(twice, false, {{"pyCode", QStringLiteral("LK")}, {"cgName", QStringLiteral("裤")}});
        QCOMPARE(book.rows(QStringLiteral("SELECT cgName FROM tCargo WHERE cargo = 'B02'")), QStringLiteral("裤"));
        // Rows of an expression-only query cannot be written.
        Dataset sums(&book.conn);
        // A column made only of an aggregate has no table behind it, so Post throws.
        sums.Open(QStringLiteral("SELECT sum(qty) AS qty FROM XSDdtl"));
        sums.Edit();
        sums.Fields(0).setAsInteger(1);
        QVERIFY_THROWS_EXCEPTION(DbError, sums.Post());
    }

    void amountsSurviveExactly_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("qty");
        QTest::newRow("smallest") << "0.0001" << "0.0001";
        QTest::newRow("negative") << "-12345.6789" << "-1.2345";
        // Fifteen digits, eleven before the point and four after. Per valuesTheBookRefuses, this
        // is the largest amount the book keeps.
        QTest::newRow("largest kept") << "99999999999.9999" << "99999999999.9999";
        QTest::newRow("thirds") << "3.3333" << "0.3333";
    }
    void amountsSurviveExactly()
    {
        QFETCH(QString, price);
        QFETCH(QString, qty);
        Book book;
        // The same amounts are written once at once and once in a batch. Each is read back and
        // compared with the exact parsed value.
        for (LockType lock : {LockType::Optimistic, LockType::BatchOptimistic}) {
            Dataset ds(&book.conn);
            openBody(ds, lock);
            // Sets price and qty on A01 and writes them.
            postRow(ds, false, {{"actPrice", price}, {"qty", qty}});
            ds.UpdateBatch();
            ds.Requery();
            // The value read back after Requery equals the parsed text exactly.
            QCOMPARE(ds.FieldByName(QStringLiteral("actPrice")).AsCurrency(), *Currency::parse(price));
            QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsCurrency(), *Currency::parse(qty));
            // The batch's original-value check holds on what was read back.
            postRow(ds, false, {{"cargo", QStringLiteral("A01")}, {"qty", QStringLiteral("1")}});
            // This update checks against the values just read back. If the stored amounts differed
            // from them, the check would fail.
            ds.UpdateBatch();
        }
    }

    // A rate of two decimals keeps what the book keeps, so a later batch does
    // not take its own rounding for another computer's change.
    void fewDecimalsRoundAsTheBookReads()
    {
        Book book;
        // A NUMERIC(3,2) column keeps only two decimals.
        book.conn.execute(QStringLiteral("CREATE TABLE tMember (%1, %2)")
                              .arg(DbDdl::columnDef(QStringLiteral("member"), QStringLiteral("NVARCHAR(10)"),
                                                    QStringLiteral("NOT NULL PRIMARY KEY")),
                                   DbDdl::columnDef(QStringLiteral("discount"), QStringLiteral("NUMERIC(3,2)"))));
        for (LockType lock : {LockType::Optimistic, LockType::BatchOptimistic}) {
            // Each lock uses its own key, so the two passes do not collide on the primary key.
            const QString member = lock == LockType::Optimistic ? QStringLiteral("M1") : QStringLiteral("M2");
            Dataset ds(&book.conn);
            ds.setLockType(lock);
            ds.Open(QStringLiteral("SELECT * FROM tMember WHERE member = :m"), {{QStringLiteral(":m"), member}});
            // 0.855 set on a two-decimal field is held as 0.86 from the moment of the post, before
            // anything is written.
            postRow(ds, true, {{"member", member}, {"discount", QStringLiteral("0.855")}});
            QCOMPARE(ds.FieldByName(QStringLiteral("discount")).AsCurrency(), *Currency::parse(QStringLiteral("0.86")));
            ds.UpdateBatch();
            ds.Requery();
            // The book returns 0.86 after the write, the same as the field held.
            QCOMPARE(ds.FieldByName(QStringLiteral("discount")).AsCurrency(), *Currency::parse(QStringLiteral("0.86")));
            // The later edit's original-value check compares 0.86 with 0.86. It passes, so 0.5 is
            // written.
            postRow(ds, false, {{"discount", QStringLiteral("0.5")}});
            ds.UpdateBatch();
            QCOMPARE(book.rows(QStringLiteral("SELECT discount FROM tMember WHERE member = '%1'").arg(member)),
                     QStringLiteral("0.5"));
        }
    }

    // The book's yes/no columns never hold NULL: a cleared one is saved as No.
    void clearedYesNoIsSavedAsNo()
    {
        Book book;
        Dataset ds(&book.conn);
        ds.Open(QStringLiteral("SELECT * FROM tCargo WHERE cargo = 'B02'"));
        QVERIFY(ds.FieldByName(QStringLiteral("stopp")).AsBoolean());
        ds.Edit();
        // Clear on a BIT field leaves the value false instead of null.
        ds.FieldByName(QStringLiteral("stopp")).Clear();
        QVERIFY(!ds.FieldByName(QStringLiteral("stopp")).IsNull());
        ds.Post();
        // The stored column then reads back as false.
        QCOMPARE(book.rows(QStringLiteral("SELECT stopp FROM tCargo WHERE cargo = 'B02'")), QStringLiteral("False"));
    }

    void valuesTheBookRefuses()
    {
        Book book;
        Dataset ds(&book.conn);
        openBody(ds, LockType::Optimistic);
        ds.Edit();
        // Twelve integer digits, one more than the largest amount kept. Post throws OutOfRange.
        ds.FieldByName(QStringLiteral("actPrice")).setAsString(QStringLiteral("100000000000"));
        {
            const DbError e = thrownBy([&] { ds.Post(); });
            // No caption is set here, so the message names the column actPrice itself.
            QCOMPARE(e.kind(), DbError::OutOfRange);
            QVERIFY(e.message().contains(QStringLiteral("actPrice")));
        }
        ds.Cancel();
        ds.Edit();
        // Eleven characters in an NVARCHAR(10) column. Post throws TooLong.
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QStringLiteral("ABCDEFGHIJK"));
        {
            const DbError e = thrownBy([&] { ds.Post(); });
            QCOMPARE(e.kind(), DbError::TooLong);
            QVERIFY(e.message().contains(QStringLiteral("cargo")));
        }
        ds.Cancel();
        // Both refused edits were cancelled, so the body is still as seeded.
        QCOMPARE(book.body(), QStringLiteral("1|7|A01|2|12.5;2|7|B02|1|3;3|7|C03|5|1.25;4|8|A01|9|9"));
    }

    // A statistics query names its sums by captions; their types come from the
    // declarations, whatever the rows hold (integral, fractional or none).
    void captionNamedColumnsTakeTheirDeclaredTypes_data()
    {
        QTest::addColumn<int>("bill");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstMoney");
        // Bill 7 gives per-cargo money sums of 25 for A01 (2 × 12.5), 3 and 6.25. The first row,
        // in cargo order, shows "25".
        QTest::newRow("whole and fractional sums") << 7 << 3 << "25";
        QTest::newRow("whole sums only") << 8 << 1 << "81";
        // No matching rows. The money field then shows an empty string, yet it still takes its
        // declared type.
        QTest::newRow("no rows") << 99 << 0 << "";
    }
    void captionNamedColumnsTakeTheirDeclaredTypes()
    {
        QFETCH(int, bill);
        QFETCH(int, rows);
        QFETCH(QString, firstMoney);
        Book book;
        Dataset ds(&book.conn);
        ds.setLockType(LockType::ReadOnly);
        // Declarations are matched by column name. Here the names are captions, because the query
        // aliases the sums with them.
        ds.declareColumnType(QStringLiteral("金额"), QStringLiteral("MONEY"));
        ds.declareColumnType(QStringLiteral("数量"), QStringLiteral("NUMERIC(19,4)"));
        // The cargo alias is quoted and the others are not. Both forms are matched by name.
        ds.Open(QStringLiteral("SELECT cargo AS \"货号\", SUM(qty) AS 数量, SUM(qty * actPrice) AS 金额 FROM XSDdtl "
                               "WHERE billID = :b GROUP BY cargo ORDER BY cargo"),
                {{QStringLiteral(":b"), bill}});
        // The second pass runs after Requery, so the declared types must survive a reread.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(ds.RecordCount(), rows);
            QCOMPARE(ds.FieldByName(QStringLiteral("金额")).dataType(), DbType::Currency);
            QCOMPARE(ds.FieldByName(QStringLiteral("数量")).dataType(), DbType::Bcd);
            QCOMPARE(ds.FieldByName(QStringLiteral("数量")).def().scale, 4);
            QCOMPARE(ds.FieldByName(QStringLiteral("货号")).dataType(), DbType::Text);
            QCOMPARE(ds.FieldByName(QStringLiteral("金额")).AsString(), firstMoney);
            // With rows present, the value is held as Currency, not as a double.
            if (rows > 0)
                QCOMPARE(ds.FieldByName(QStringLiteral("金额")).value().metaType().id(), qMetaTypeId<Currency>());
            ds.Requery();
        }
        // Without the declarations the type follows the data.
        ds.clearColumnTypes();
        // With the declarations cleared, the money sum's type is inferred from the data again.
        ds.Requery();
        QVERIFY(ds.FieldByName(QStringLiteral("金额")).dataType() != DbType::Currency);
    }

    // The grid's keep-equal filter names a column; once the filter is switched
    // off, a query without that column opens, and only switching it on again
    // checks the text.
    void staleFilterSwitchedOffDoesNotStopAnOpen()
    {
        Book book;
        Dataset ds(&book.conn);
        ds.Open(QStringLiteral("SELECT * FROM tCargo ORDER BY cargo"));
        // The filter names cgName. With it on, only A01 matches.
        ds.setFilter(QStringLiteral("cgName = '红衫'"));
        ds.setFiltered(true);
        QCOMPARE(ds.RecordCount(), 1);
        // Switched off, the filter keeps its text but is not checked when the next query opens.
        ds.setFiltered(false);
        // This query has no cgName. The open still succeeds because the filter is off.
        ds.Open(QStringLiteral("SELECT cargo, price FROM tCargo ORDER BY cargo"));
        QVERIFY(ds.Active());
        QCOMPARE(ds.RecordCount(), 2);
        // The stale filter text is kept as it was.
        QCOMPARE(ds.Filter(), QStringLiteral("cgName = '红衫'"));
        // Switching it on now parses the text against the current fields. That fails on cgName and
        // throws.
        const DbError e = thrownBy([&] { ds.setFiltered(true); });
        QVERIFY(e.message().contains(QStringLiteral("cgName")));
        // The failed switch leaves the dataset open and unfiltered, with both rows visible.
        QVERIFY(ds.Active() && !ds.Filtered());
        QCOMPARE(ds.RecordCount(), 2);

        // The same for a dataset loaded from a file.
        const QString file = book.file(QStringLiteral("ds.tmp"));
        // The saved file holds the two-column result. The loaded dataset has a stale cgName filter
        // that is not switched on.
        ds.SaveToFile(file);
        Dataset loaded;
        loaded.setFilter(QStringLiteral("cgName = '红衫'"));
        // Loading ignores the filter that is switched off, so both rows come in.
        loaded.LoadFromFile(file);
        QCOMPARE(loaded.RecordCount(), 2);

        // A filter that is on must fit the new query: the open fails.
        ds.setFilter(QStringLiteral("price > 5"));
        // price > 5 keeps A01 (12.5) and drops B02 (3).
        ds.setFiltered(true);
        QCOMPARE(ds.RecordCount(), 1);
        // This filter is on, so an open whose result lacks price throws. The dataset ends
        // inactive.
        QVERIFY(thrownBy([&] { ds.Open(QStringLiteral("SELECT cargo FROM tCargo")); })
                    .message()
                    .contains(QStringLiteral("price")));
        QVERIFY(!ds.Active());
    }

    void persistentFieldsOverAQuery()
    {
        Book book;
        Dataset goods(&book.conn);
        goods.Open(QStringLiteral("SELECT * FROM tCargo"));
        Dataset body(&book.conn);
        // Fields added before Open make up the dataset's whole field list. Query columns without a
        // field, such as billID, are not loaded.
        body.addField({QStringLiteral("id"), DbType::Integer});
        body.addField({QStringLiteral("cargo"), DbType::Text});
        body.addField({QStringLiteral("qty"), DbType::Bcd});
        // A lookup field. Its value is found in the goods dataset by matching this row's cargo to
        // goods' cargo and taking goods' cgName.
        DataFieldDef name(QStringLiteral("cgName"), DbType::Text, 20);
        name.kind = FieldKind::Lookup;
        name.lookupDataset = &goods;
        name.keyField = name.lookupKeyField = QStringLiteral("cargo");
        name.lookupResultField = QStringLiteral("cgName");
        body.addField(name);
        body.setLockType(LockType::BatchOptimistic);
        body.Open(QString::fromUtf8(kBodySql), {{QStringLiteral(":bill"), 7}});
        // The count is the three data fields plus the lookup. The query's other columns are left
        // out.
        QCOMPARE(body.FieldCount(), 4);   // only the fields made, columns such as actPrice are left out
        // The field was added without a width and takes cargo's declared width of 10 from the
        // query.
        QCOMPARE(body.FieldByName(QStringLiteral("cargo")).size(), 10);
        // The first body row is A01, whose name comes from the goods dataset.
        QCOMPARE(body.FieldByName(QStringLiteral("cgName")).AsString(), QStringLiteral("红衫"));
        // The batch writes back through the persistent fields only. actPrice is not a field, and
        // its stored value stays 12.5.
        postRow(body, false, {{"qty", 4}});
        body.UpdateBatch();
        QVERIFY(book.body().startsWith(QStringLiteral("1|7|A01|4|12.5")));
    }

    // A list read in pages: later pages append as read rows, in order or sorted,
    // the views told; a page of other columns is refused and changes nothing.
    void appendQueryAddsReadRows()
    {
        Book book;
        Dataset ds(&book.conn);
        ds.setLockType(LockType::BatchOptimistic);
        // The first page holds ids 1 and 2.
        ds.Open(QStringLiteral("SELECT id, cargo, qty FROM XSDdtl WHERE id <= 2 ORDER BY id"));
        int inserted = 0;
        // A notification with a null field means the whole dataset changed. The count shows a page
        // append causes exactly one.
        ds.OnDataChange = [&](Dataset &, DataField *f) { inserted += f == nullptr; };
        // The second page holds ids 3 and 4. It is added as rows already read, not as pending
        // inserts.
        ds.AppendQuery(QStringLiteral("SELECT id, cargo, qty FROM XSDdtl WHERE id > :after ORDER BY id"), {{QStringLiteral(":after"), 2}});
        QCOMPARE(ds.RecordCount(), 4);
        QCOMPARE(inserted, 1);
        QVERIFY(!ds.UpdatesPending());
        // RecNo is 1-based, so record 4 is id 4 with qty 9. rowIdAt below takes 0-based positions.
        ds.setRecNo(4);
        QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsString(), QStringLiteral("9"));
        // The appended row counts as Unchanged, so it needs no write until edited.
        QCOMPARE(ds.rowStatus(ds.rowIdAt(3)), RowStatus::Unchanged);
        // An appended row is written back as a read one.
        ds.Edit();
        // Editing an appended row queues an ordinary update, keyed by its id.
        ds.FieldByName(QStringLiteral("qty")).setValue(10);
        ds.Post();
        ds.UpdateBatch();
        QVERIFY(book.body().endsWith(QStringLiteral("4|8|A01|10|9")));

        Dataset sorted(&book.conn);
        sorted.setLockType(LockType::ReadOnly);
        // Setting the sort before Open and before the append makes the appended rows take their
        // places in the sort.
        sorted.setSort(QStringLiteral("cargo DESC"));
        sorted.Open(QStringLiteral("SELECT id, cargo FROM XSDdtl WHERE id = 1"));
        // The columns come in another order. They are accepted because each matches a field by
        // name.
        sorted.AppendQuery(QStringLiteral("SELECT cargo, id FROM XSDdtl WHERE id > 1"));
        QStringList order;
        for (sorted.First(); !sorted.Eof(); sorted.Next())
            order << sorted.FieldByName(QStringLiteral("cargo")).AsString();
        // All four rows under cargo DESC. The two A01 rows, ids 1 and 4, come last.
        QCOMPARE(order, (QStringList{QStringLiteral("C03"), QStringLiteral("B02"), QStringLiteral("A01"), QStringLiteral("A01")}));
        // A page whose columns do not match the fields is refused with a message naming fields,
        // and it adds nothing.
        QVERIFY(thrownBy([&] { sorted.AppendQuery(QStringLiteral("SELECT id FROM XSDdtl")); }).message().contains(QStringLiteral("字段")));
        QCOMPARE(sorted.RecordCount(), 4);
    }

    // Pages of one read through one prepared statement, bound anew each time:
    // the rows as the texts give them, and the statement left reset, so the
    // read transaction around it can end.
    void appendQueryOfAPreparedStatement()
    {
        Book book;
        Dataset ds(&book.conn);
        ds.setLockType(LockType::ReadOnly);
        ds.Open(QStringLiteral("SELECT id, cargo, qty FROM XSDdtl WHERE id <= 1 ORDER BY id"));
        // One prepared statement is reused for every page and rebound before each read.
        DbStatement page(book.conn, QStringLiteral("SELECT id, cargo, qty FROM XSDdtl WHERE id > :a AND id <= :b ORDER BY id"));
        // A read transaction held open across the pages. Its COMMIT needs every statement in it
        // reset.
        book.conn.execute(QStringLiteral("BEGIN"));
        // The pages are the ranges 1 < id ≤ 2 and 2 < id ≤ 4. With the first page, ids 1 to 4
        // follow in order.
        for (auto [a, b] : {std::pair{1, 2}, {2, 4}}) {
            page.bind(QStringLiteral(":a"), a);
            page.bind(QStringLiteral(":b"), b);
            ds.AppendQuery(page);
        }
        // COMMIT can end the transaction only if AppendQuery left the page statement reset.
        book.conn.execute(QStringLiteral("COMMIT"));
        Dataset whole(&book.conn);
        whole.Open(QStringLiteral("SELECT id, cargo, qty FROM XSDdtl ORDER BY id"));
        // Page by page, the dataset must match the single whole read, cell for cell.
        QCOMPARE(ds.RecordCount(), whole.RecordCount());
        for (int r = 0; r < whole.RecordCount(); ++r)
            for (int f = 0; f < 3; ++f)
                QCOMPARE(ds.valueAt(ds.rowIdAt(r), f), whole.valueAt(whole.rowIdAt(r), f));
        // Rebound once more after the transaction, it reads again.
        page.bind(QStringLiteral(":a"), 0);
        // The range 0 < id ≤ 1 reads id 1 a second time, giving one row more than the whole.
        page.bind(QStringLiteral(":b"), 1);
        ds.AppendQuery(page);
        QCOMPARE(ds.RecordCount(), whole.RecordCount() + 1);
    }


    // Opens on one kept statement with other params: each open the rows of its
    // params, the fields of the statement, and the statement reset (not busy),
    // so no read transaction stays open behind it.
    void openOnAPreparedStatement()
    {
        Book book;
        // One statement with :b is kept. Each loop pass opens a new dataset on it with a different
        // bill.
        DbStatement st(book.conn, QStringLiteral("SELECT cargo, qty FROM XSDdtl WHERE billID = :b ORDER BY id"));
        // Row counts per bill are 7→3, 8→1 and 9→0. Bill 7 comes again last, to show that reuse
        // after an empty result works.
        for (const auto &[bill, rows] : {std::pair{7, 3}, {8, 1}, {9, 0}, {7, 3}}) {
            Dataset ds(&book.conn);
            ds.setLockType(LockType::ReadOnly);
            // Open binds the params, reads the rows and resets the statement. The statement stays
            // with the caller.
            ds.Open(st, {{QStringLiteral(":b"), bill}});
            QCOMPARE(ds.RecordCount(), rows);
            QCOMPARE(ds.FieldCount(), 2);
            // The dataset records the statement's SQL as its command text.
            QCOMPARE(ds.commandText(), st.sql());
            // A busy statement would keep SQLite's read transaction open behind the dataset.
            QVERIFY(!sqlite3_stmt_busy(st.handle()));
            Dataset again(&book.conn);
            // The same query opened from text must give the same cargo values in order.
            again.Open(QStringLiteral("SELECT cargo, qty FROM XSDdtl WHERE billID = :b ORDER BY id"), {{QStringLiteral(":b"), bill}});
            for (int r = 0; r < rows; ++r)
                QCOMPARE(ds.valueAt(ds.rowIdAt(r), 0), again.valueAt(again.rowIdAt(r), 0));
        }
    }
    // Equal texts of neighbouring rows are kept once: each row still reads its
    // own value, and changing one leaves the others as they were.
    void repeatedTextsStayApart()
    {
        Book book;
        // Row ids equal list positions, 0 to 13, so the ORDER BY id rows line up with values.
        book.conn.execute(QStringLiteral("CREATE TABLE r (id INTEGER PRIMARY KEY, v NVARCHAR(255))"));
        const QString longText(9000, u'货');
        // Neighbouring equal texts test shared storage. The list has pairs, null next to empty,
        // two long equal texts, and strings differing only in case.
        const QVariantList values{QStringLiteral("红衫"), QStringLiteral("红衫"), QStringLiteral("红衬"), QStringLiteral("红衬"),
                                  QString(), QStringLiteral(""), QStringLiteral(""), QStringLiteral("红衬"), longText, longText,
                                  QStringLiteral("ab"), QStringLiteral("AB"), QStringLiteral("ab"), QStringLiteral("abc")};
        // Each value is bound as a parameter, so the texts reach the file as given.
        for (int i = 0; i < values.size(); ++i)
            book.conn.execute(QStringLiteral("INSERT INTO r VALUES (:i, :v)"),
                              {{QStringLiteral(":i"), i}, {QStringLiteral(":v"), DbValue::fromVariant(values[i])}});
        // Row 4 is set to NULL explicitly, leaving that slot null and not empty.
        book.conn.execute(QStringLiteral("UPDATE r SET v = NULL WHERE id = 4"));
        Dataset ds(&book.conn);
        ds.setLockType(LockType::BatchOptimistic);
        // BatchOptimistic, so the edits below stay in the dataset and never reach the file.
        ds.Open(QStringLiteral("SELECT id, v FROM r ORDER BY id"));
        // Reads every row's text through valueAt, which bypasses the current row and fields.
        const auto texts = [&] {
            QVariantList out;
            for (int r = 0; r < ds.RecordCount(); ++r)
                out << ds.valueAt(ds.rowIdAt(r), 1);
            return out;
        };
        // Only row 4 differs from the input: it is null. Rows 5 and 6 stay empty strings, and "ab"
        // and "AB" stay distinct.
        QVariantList expected = values;
        expected[4] = QVariant();
        QCOMPARE(texts(), expected);
        // Record 2 is position 1, the second of the equal pair. Editing it must not change
        // position 0.
        ds.setRecNo(2);
        ds.Edit();
        ds.FieldByName(QStringLiteral("v")).setAsString(QStringLiteral("蓝衫"));
        ds.Post();
        expected[1] = QStringLiteral("蓝衫");
        QCOMPARE(texts(), expected);
        // Filled in one pass, equal values kept once the same way.
        const int v = ds.FieldByName(QStringLiteral("v")).index();
        // Storage for the text the callback returns. The returned view points into it, and each
        // call overwrites it.
        QString text;
        // Rows below 3 all get the same text, and later rows get their own numbered texts.
        ds.setStoredTexts(v, [&](int row) { return QStringView(text = row < 3 ? QStringLiteral("同") : QStringLiteral("异%1").arg(row)); });
        // Record 1 is position 0. Changing it leaves positions 1 and 2 with the shared text.
        ds.setRecNo(1);
        ds.Edit();
        ds.FieldByName(QStringLiteral("v")).setAsString(QStringLiteral("首"));
        ds.Post();
        // Positions 0 to 3 after the edit: the new text, the shared text twice, and position 3's
        // own text.
        QCOMPARE(texts().mid(0, 4), (QVariantList{QStringLiteral("首"), QStringLiteral("同"), QStringLiteral("同"), QStringLiteral("异3")}));
    }

    // A derived column filled in one pass: every live row, the views told
    // once, lookups by it and the row being edited see the new values.
    void storedValuesOfEveryRow()
    {
        Book book;
        Dataset ds(&book.conn);
        ds.setLockType(LockType::BatchOptimistic);
        // code is a second read of cargo, used here as a column to overwrite with stored texts.
        ds.Open(QStringLiteral("SELECT id, cargo, qty, cargo AS code FROM XSDdtl ORDER BY id"));
        // Record 2 is id 2. It is deleted, pending, leaving three live rows.
        ds.setRecNo(2);
        ds.Delete();
        // Counts Reset notifications apart from all other kinds of change.
        struct Count : DatasetObserver {
            int resets = 0, others = 0;
            // Each change adds to exactly one of the two counters.
            void datasetChanged(Dataset &, const DatasetChange &c) override { ++(c.kind == DatasetChange::Reset ? resets : others); }
            void datasetDestroyed(Dataset &) override {}
        } views;
        ds.addObserver(&views);
        const int code = ds.FieldByName(QStringLiteral("code")).index();
        // Lookup on code ignores case: "a01" finds the first row, A01.
        QCOMPARE(ds.LookupRow(QStringLiteral("code"), QStringLiteral("a01")), ds.rowIdAt(0));
        // The first row is put in Edit before the fill, to check that the edit buffer sees the new
        // values.
        ds.setRecNo(1);
        ds.Edit();
        // The counters are zeroed after opening, deleting and editing, so only the fill is
        // counted.
        views.resets = views.others = 0;
        std::vector<int> asked;
        QString text;
        // The callback records each row it is asked for. It returns a view into text, which each
        // call overwrites.
        ds.setStoredTexts(code, [&](int row) {
            asked.push_back(row);
            text = QStringLiteral("K%1").arg(row);
            return QStringView(text);
        });
        // Filling the column sends one Reset and no other notice.
        QCOMPARE(views.resets, 1);
        QCOMPARE(views.others, 0);
        // Only live rows are asked: 3, not the 4 read, since the deleted one is skipped.
        QCOMPARE(int(asked.size()), ds.RecordCount());
        // The row in Edit shows its new text, which is built from its row id.
        QCOMPARE(ds.FieldByName(QStringLiteral("code")).AsString(), QStringLiteral("K%1").arg(ds.rowIdAt(0)));
        // Cancel drops the edit but not the filled values.
        ds.Cancel();
        // The old code value is gone from the lookup.
        QCOMPARE(ds.LookupRow(QStringLiteral("code"), QStringLiteral("a01")), -1);
        // The new value is found with a lowercase k, so the lookup ignores case on the new values
        // too.
        QCOMPARE(ds.LookupRow(QStringLiteral("code"), QStringLiteral("k%1").arg(ds.rowIdAt(1))), ds.rowIdAt(1));
        ds.removeObserver(&views);
    }

    // Fields found by name without case after a reopen with other columns:
    // no name of the last result lingers.
    void fieldNamesFollowEachOpen()
    {
        Book book;
        Dataset ds(&book.conn);
        // b and B clash because names ignore case. The third column is renamed B_1.
        ds.Open(QStringLiteral("SELECT 1 AS a, 2 AS b, 3 AS B"));
        QCOMPARE(ds.FieldByName(QStringLiteral("B")).index(), 1);
        // Position 2 is the renamed duplicate.
        QCOMPARE(ds.FieldByName(QStringLiteral("B_1")).index(), 2);
        // Reopening with other columns rebuilds the name lookup from the new result only.
        ds.Open(QStringLiteral("SELECT 3 AS B, 4 AS c"));
        // Neither a nor B_1 from the previous result can be found any more.
        QVERIFY(!ds.FindField(QStringLiteral("a")));
        QVERIFY(!ds.FindField(QStringLiteral("B_1")));
        // B is now position 0 and is found as lowercase b.
        QCOMPARE(ds.FieldByName(QStringLiteral("b")).index(), 0);
        QCOMPARE(ds.FieldByName(QStringLiteral("C")).index(), 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("c")).AsInteger(), 4);
    }
};

// Runs the test class under a Qt core application, with no GUI.
QTEST_GUILESS_MAIN(TstDatasetSql)
#include "tst_datasetsql.moc"
