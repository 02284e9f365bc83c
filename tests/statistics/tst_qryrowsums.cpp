// Rows summed in memory against SQLite's own GROUP BY and SUM over the same
// rows, on a real book's connection (its exact SUM): keys of every storage
// class, texts in two cases, and sums on each of the exact sum's paths.
#include "QryRowSums.h"
#include "common/BookFixture.h"

#include <QTest>

namespace {

// The rows of `sql`, each cell as its type and value, texts without case, sorted.
QStringList linesOf(DbConnection &conn, const QString &sql)
{
    QStringList cells;
    for (int c = 1; c <= 4; ++c)
        cells << QStringLiteral("typeof(c%1) || ':' || lower(quote(c%1))").arg(c);
    DbStatement st(conn, QStringLiteral("SELECT %1 FROM (%2)").arg(cells.join(QStringLiteral(" || '|' || ")), sql));
    QStringList out;
    while (st.next())
        out << st.value(0).toString();
    out.sort();
    return out;
}

// Every row of `sql` added to `sums`.
void addRows(DbConnection &conn, const QString &sql, TQryRowSums &sums)
{
    DbStatement read(conn, sql);
    while (read.next())
        sums.add(read.handle());
}

// One row per group through `ins`, in `order` (as held when none is given).
void writeGroups(DbStatement &ins, const TQryRowSums &sums, std::vector<qsizetype> order = {})
{
    if (order.empty())
        for (qsizetype g = 0; g < sums.size(); ++g)
            order.push_back(g);
    for (const qsizetype g : order) {
        ins.reset();
        sums.bind(g, ins.handle(), 1);
        ins.markBound();
        ins.next();
    }
}

}  // namespace

class TestQryRowSums : public QObject {
    Q_OBJECT

private slots:
    void sameAsGroupBy_data()
    {
        QTest::addColumn<QString>("rows");   // (key, key, value, value), ...
        QTest::newRow("texts without ASCII case")
            << "('a01', 'x', 1, 1.5), ('A01', 'X', 2, NULL), ('b', 'x', 3, 0.25), ('Ä', 'x', 1, 1), ('ä', 'x', 1, 1)";
        QTest::newRow("null, number, text and blob keys")
            << "(NULL, NULL, 1, 1), (NULL, NULL, 2, 2), (1, 2, 1, 1), (1.0, 2.0, 1, 1), ('1', 2, 1, 1), (1.5, 2, 1, 1), "
               "(x'01', 2, 1, 1), (x'01', 2, 2, 2), (-0.0, 0, 5, 5), (0, 0.0, 5, 5)";
        QTest::newRow("four decimals cancel") << "('k', 1, 0.1, 0.1 * 3), ('k', 1, 0.2, -0.3), ('k', 1, -0.3, 12.3456)";
        QTest::newRow("other reals") << "('k', 1, 1.0 / 3, 1e300), ('k', 1, 1.0 / 3, 2.5e-7), ('k', 1, 1.0 / 3, -1e300)";
        QTest::newRow("integers, then a real") << "('k', 1, 7, 2), ('k', 1, 0.5, 3), ('j', 1, 7, 2)";
        QTest::newRow("nothing but nulls") << "('k', 1, NULL, NULL), ('k', 1, NULL, 1)";
        QTest::newRow("numbers in texts") << "('k', 1, '3', ' 4'), ('k', 1, '2.5', 'x')";
        QTest::newRow("beyond whole units")
            << "('k', 1, 2305843009213693952, 5e14), ('k', 1, 2305843009213693952, 5e14), ('k', 1, 1, 1e15), "
               "('j', 1, -2305843009213693952, -5e14), ('j', 1, -2305843009213693952, 0.5)";
    }

    void sameAsGroupBy()
    {
        QFETCH(QString, rows);
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        const QString values = QStringLiteral("SELECT column1 AS c1, column2 AS c2, column3 AS c3, column4 AS c4 FROM (VALUES %1)").arg(rows);
        TQryRowSums sums(2, 2);
        addRows(book.conn, values, sums);
        book.conn.execute(QStringLiteral("CREATE TEMP TABLE summed (c1, c2, c3, c4)"));
        DbStatement ins(book.conn, QStringLiteral("INSERT INTO temp.summed VALUES (?, ?, ?, ?)"));
        writeGroups(ins, sums);
        const QStringList expected = linesOf(book.conn, QStringLiteral("SELECT c1, c2, SUM(c3) AS c3, SUM(c4) AS c4 FROM (%1) "
                                                                       "GROUP BY c1 COLLATE NOCASE, c2 COLLATE NOCASE").arg(values));
        QCOMPARE(linesOf(book.conn, QStringLiteral("SELECT * FROM temp.summed")), expected);
    }

    // The groups in the order ORDER BY ... COLLATE ZH gives their first keys.
    void pinyinOrderAsOrderBy()
    {
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        const QString values = QStringLiteral(
            "SELECT column1 AS k, 1 AS v FROM (VALUES ('张三'), ('b2'), (NULL), ('阿'), ('B1'), (x'00'), (2.5), (3), ('a1'), "
            "('中'), ('A1'), ('zz'), (-7), ('10'), ('9'), ('éa'), ('ea'))");
        TQryRowSums sums(1, 1);
        addRows(book.conn, values, sums);
        book.conn.execute(QStringLiteral("CREATE TEMP TABLE summed (k, v)"));
        DbStatement ins(book.conn, QStringLiteral("INSERT INTO temp.summed VALUES (?, ?)"));
        writeGroups(ins, sums, sums.pinyinOrder());
        const auto keys = [&](const QString &sql) {
            QStringList out;
            DbStatement st(book.conn, sql);
            while (st.next())
                out << st.value(0).toString();
            return out;
        };
        // 'a1' and 'A1' are one group; texts compared without case.
        const QString folded = QStringLiteral("quote(CASE typeof(k) WHEN 'text' THEN lower(k) ELSE k END)");
        QCOMPARE(keys(QStringLiteral("SELECT %1 FROM temp.summed ORDER BY rowid").arg(folded)),
                 keys(QStringLiteral("SELECT %1 FROM (SELECT min(k) AS k FROM (%2) GROUP BY k COLLATE NOCASE) ORDER BY k COLLATE ZH")
                          .arg(folded, values)));
    }

    // The groups in the order ORDER BY gives the keys of a table whose first
    // key column is NOCASE and whose second keeps case; then, cleared, the
    // next page's groups alone.
    void keyOrderAsOrderBy()
    {
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        const QStringList pages{
            // '_' falls between 'Z' and 'a' by bytes, before 'z' without case; 2^53 and its neighbours as integers and reals.
            "('Z', 'a', 1), ('_', 'a', 1), ('z', 'A', 2), ('z', 'a', 3), ('b', 'B', 1), ('a', 'b', 1), (NULL, NULL, 1), (NULL, 'a', 1), "
            "(1, 1, 1), (1.0, 1.0, 1), (0.5, 1, 1), ('1', 1, 1), (9007199254740993, 1, 1), (9007199254740992.0, 1, 1), "
            "(9007199254740994.0, 1, 1), (9007199254740995, 1, 1), (9007199254740996.0, 1, 1), (9007199254740997, 1, 1), (-1e300, 1, 1), (x'00', 1, 1), (x'', 1, 1), ('', x'01', 1), ('a', 'B', 1), ('A', 'b', 1)",
            "('q', 'Q', 5), (NULL, 1, 1), ('Q', 'Q', 1)"};
        book.conn.execute(QStringLiteral("CREATE TEMP TABLE summed (k1 COLLATE NOCASE, k2, v)"));
        DbStatement ins(book.conn, QStringLiteral("INSERT INTO temp.summed VALUES (?, ?, ?)"));
        const auto rowids = [&](const QString &sql) {
            QList<qint64> out;
            DbStatement st(book.conn, sql);
            while (st.next())
                out << st.value(0).toLongLong();
            return out;
        };
        TQryRowSums sums(2, 1, {false, true});
        for (const QString &page : pages) {
            book.conn.execute(QStringLiteral("DELETE FROM temp.summed"));
            const QString values = QStringLiteral("SELECT column1 AS k1, column2 AS k2, column3 AS v FROM (VALUES %1)").arg(page);
            addRows(book.conn, values, sums);
            writeGroups(ins, sums, sums.keyOrder());
            sums.clear();
            QCOMPARE(rowids(QStringLiteral("SELECT rowid FROM temp.summed ORDER BY k1, k2")),
                     rowids(QStringLiteral("SELECT rowid FROM temp.summed ORDER BY rowid")));
            // As many groups as GROUP BY makes, and nothing of the page before.
            const QString counted = QStringLiteral("SELECT count(*) || ' ' || sum(v) FROM ");
            QCOMPARE(book.conn.scalar(counted + QStringLiteral("temp.summed")).toString(),
                     book.conn.scalar(counted + QStringLiteral("(SELECT SUM(v) AS v FROM (%1) GROUP BY k1 COLLATE NOCASE, k2)").arg(values)).toString());
        }
        QCOMPARE(sums.size(), qsizetype(0));
    }

    // An all-integer sum past 64 bits fails as SUM fails, whatever came between.
    void integerOverflowFails()
    {
        BookFixture book(TIndustry::Spares);
        QVERIFY(book.ok);
        TQryRowSums sums(1, 1);
        DbStatement read(book.conn, QStringLiteral("SELECT 'k', column1 FROM (VALUES (9223372036854775807), (1), (-1), (1))"));
        while (read.next())
            sums.add(read.handle());
        DbStatement ins(book.conn, QStringLiteral("SELECT ?, ?"));
        bool failed = false;
        try {
            sums.bind(0, ins.handle(), 1);
        } catch (const DbError &) {
            failed = true;
        }
        QVERIFY(failed);
    }
};

QTEST_MAIN(TestQryRowSums)
#include "tst_qryrowsums.moc"
