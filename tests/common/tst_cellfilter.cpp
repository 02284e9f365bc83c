// The equal and not-equal cell filters: the condition texts, how they join a
// filter already on, and the rows the dataset keeps with them.
#include "MemoryDataset.h"
#include "TavuFunctionsFilter.h"

#include <QDate>
#include <QTest>

namespace {

// a INT, b NVARCHAR, f FLOAT, m MONEY, d SMALLDATETIME, ok BIT, "<白色>" NUMERIC
void makeRows(Dataset &ds)
{
    // The NUMERIC column's name holds characters a plain name may not, so filter texts must
    // bracket it, as the "bracketed name" case expects; precision 19 and scale 4 set its size.
    DataFieldDef bcd(QStringLiteral("<白色>"), DbType::Bcd);
    bcd.precision = 19;
    bcd.scale = 4;
    // Row 0's f is 0.1 + 0.2, which as a double is not equal to row 1's 0.3, so each must match
    // only itself. Row 4 is empty apart from m and ok. Row 5 holds an empty but not null b.
    makeMemoryDataset(ds,
                      {{QStringLiteral("a"), DbType::Integer},
                       {QStringLiteral("b"), DbType::Text, 20},
                       {QStringLiteral("f"), DbType::Float},
                       {QStringLiteral("m"), DbType::Currency},
                       {QStringLiteral("d"), DbType::DateTime},
                       {QStringLiteral("ok"), DbType::Boolean},
                       bcd},
                      {
                          {1, QStringLiteral("x"), 0.1 + 0.2, QStringLiteral("12.5"), QStringLiteral("2026-01-05"), true, 1},
                          {1, QStringLiteral("y"), 0.3, QStringLiteral("3"), QStringLiteral("2026-01-05 08:30:00"), false, 2},
                          {2, QStringLiteral("x"), 1e-7, QStringLiteral("0.0001"), QVariant(), true, 3},
                          {2, QStringLiteral("O'Neil"), 2.5, QVariant(), QStringLiteral("2025-12-31"), false, 4},
                          {QVariant(), QVariant(), QVariant(), QStringLiteral("-7"), QVariant(), true, QVariant()},
                          {3, QString(), -1.25, QStringLiteral("12.5"), QStringLiteral("2026-01-05"), true, 1},
                      });
}

}  // namespace

class TestCellFilter : public QObject {
    Q_OBJECT

private slots:
    // Each case names a cell by data row (from 0) and field, says whether the condition is equal
    // or not-equal, and gives the exact text and how many of the six rows it keeps. For example,
    // with a values 1, 1, 2, 2, empty, 3, "a <> 1" keeps 3 rows, so the empty row is not among
    // them.
    void condition_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kept");   // rows the condition alone keeps
        QTest::newRow("integer") << 0 << "a" << true << "a = 1" << 2;
        QTest::newRow("integer unequal") << 0 << "a" << false << "a <> 1" << 3;
        QTest::newRow("text") << 0 << "b" << true << "b = 'x'" << 2;
        QTest::newRow("quote doubled") << 3 << "b" << true << "b = 'O''Neil'" << 1;
        // The value is written with 17 significant digits so it reads back as 0.1 + 0.2 exactly; a
        // shorter text would also match row 1's 0.3.
        QTest::newRow("float finds its own row") << 0 << "f" << true << "f = 0.30000000000000004" << 1;
        QTest::newRow("float beside a close one") << 1 << "f" << true << "f = 0.3" << 1;
        QTest::newRow("small float") << 2 << "f" << true << "f = 1e-07" << 1;
        QTest::newRow("money") << 0 << "m" << true << "m = 12.5" << 2;
        QTest::newRow("money decimals") << 2 << "m" << true << "m = 0.0001" << 1;
        QTest::newRow("date") << 0 << "d" << true << "d = '2026-01-05'" << 2;
        QTest::newRow("date and time") << 1 << "d" << true << "d = '2026-01-05 8:30:00'" << 1;
        // A Boolean is compared as the quoted word; rows 1 and 3 hold false, so 2 rows stay.
        QTest::newRow("Boolean") << 1 << "ok" << true << "ok = 'False'" << 2;
        QTest::newRow("bracketed name") << 0 << "<白色>" << true << "[<白色>] = 1" << 2;
        // An empty cell gives "= NULL", which matches only empty cells: for d, rows 2 and 4 are
        // empty, so the later "empty date" case keeps 2.
        QTest::newRow("empty number") << 4 << "a" << true << "a = NULL" << 1;
        // "<> NULL" keeps every row whose a is not empty: 5 of 6.
        QTest::newRow("empty number unequal") << 4 << "a" << false << "a <> NULL" << 5;
        QTest::newRow("empty text is NULL") << 4 << "b" << true << "b = NULL" << 1;
        QTest::newRow("empty date") << 2 << "d" << true << "d = NULL" << 2;
        // Row 5's b is an empty string that the dataset keeps apart from row 4's missing value, so
        // the condition compares with '' and not NULL.
        QTest::newRow("empty but not null text") << 5 << "b" << true << "b = ''" << 1;
    }

    // Builds the text from the chosen cell, applies it as the dataset's filter, and checks both
    // the count and that every kept row matches or differs from the cell as the case asks.
    void condition()
    {
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(bool, equal);
        QFETCH(QString, text);
        QFETCH(int, kept);
        Dataset ds;
        makeRows(ds);
        // setRecNo counts from 1, the test rows from 0.
        ds.setRecNo(row + 1);
        // Read while the cursor still stands on the chosen row, before the filter is switched on.
        const QVariant own = ds.FieldByName(field).value();
        QCOMPARE(CellFilterText(ds.FieldByName(field), equal), text);
        ds.setFilter(text);
        ds.setFiltered(true);
        QCOMPARE(ds.RecordCount(), kept);
        // The rows kept hold the cell's own value (equal) or another one.
        for (ds.First(); !ds.Eof(); ds.Next())
            QCOMPARE(ds.FieldByName(field).value() == own, equal);
    }

    // The new condition always follows " AND ". A blank old filter gives the new condition alone.
    // An old filter with an OR at top level, in any letter case, is put in parentheses first so
    // the AND narrows all of it. An OR inside parentheses, in quoted text, in a bracketed name or
    // within a word leaves it as it is.
    void joined_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("joined");
        QTest::newRow("none") << "" << "b <> 'x'";
        QTest::newRow("blank") << "  " << "b <> 'x'";
        QTest::newRow("one condition") << "a = 1" << "a = 1 AND b <> 'x'";
        QTest::newRow("OR wrapped") << "a = 1 OR a = 2" << "(a = 1 OR a = 2) AND b <> 'x'";
        QTest::newRow("or in any case") << "a = 1 or a = 2" << "(a = 1 or a = 2) AND b <> 'x'";
        QTest::newRow("OR already inside parentheses")
            << "(a = 1 OR a = 2) AND a <> 3" << "(a = 1 OR a = 2) AND a <> 3 AND b <> 'x'";
        // The opening parenthesis closes before the OR, so that OR is at top level and the whole
        // text is wrapped.
        QTest::newRow("OR after parentheses") << "(a = 1) OR a = 2" << "((a = 1) OR a = 2) AND b <> 'x'";
        QTest::newRow("OR in a text") << "b = 'x OR y'" << "b = 'x OR y' AND b <> 'x'";
        QTest::newRow("OR in a name") << "[x OR y] = 1" << "[x OR y] = 1 AND b <> 'x'";
        QTest::newRow("word holding or") << "color = 1 AND floor = 2" << "color = 1 AND floor = 2 AND b <> 'x'";
    }

    void joined()
    {
        QFETCH(QString, filter);
        QFETCH(QString, joined);
        QCOMPARE(AndFilterText(filter, QStringLiteral("b <> 'x'")), joined);
    }

    // Equal on a, then unequal on b: the dataset keeps exactly the rows with
    // a = 1 and b other than x.
    void equalThenUnequal()
    {
        Dataset ds;
        makeRows(ds);
        // On a newly made dataset the current row is the first one (a = 1), and the filter keeps
        // rows 0 and 1.
        QVERIFY(FilterOnCell(ds, QStringLiteral("a"), true));
        QCOMPARE(ds.Filter(), QStringLiteral("a = 1"));
        QVERIFY(ds.Filtered());
        QCOMPARE(ds.RecordCount(), 2);
        ds.First();   // a = 1, b = 'x'
        // On a kept row with b = 'x', the not-equal condition is added to the filter already on,
        // so only row 1 (b = 'y') stays.
        QVERIFY(FilterOnCell(ds, QStringLiteral("b"), false));
        QCOMPARE(ds.Filter(), QStringLiteral("a = 1 AND b <> 'x'"));
        QCOMPARE(ds.RecordCount(), 1);
        ds.First();
        QCOMPARE(ds.FieldByName(QStringLiteral("b")).AsString(), QStringLiteral("y"));
    }

    void equalTwice()
    {
        // Two equal conditions join as well: a = 1 AND b = 'x' keeps only row 0.
        Dataset ds;
        makeRows(ds);
        FilterOnCell(ds, QStringLiteral("a"), true);
        ds.First();
        FilterOnCell(ds, QStringLiteral("b"), true);
        QCOMPARE(ds.Filter(), QStringLiteral("a = 1 AND b = 'x'"));
        QCOMPARE(ds.RecordCount(), 1);
    }

    // The new condition narrows every row the OR filter kept.
    void narrowsAnOrFilter()
    {
        Dataset ds;
        makeRows(ds);
        ds.setFilter(QStringLiteral("a = 1 OR a = 2"));
        ds.setFiltered(true);
        QCOMPARE(ds.RecordCount(), 4);
        // RecNo counts within the kept rows (a = 1 gives rows 0 and 1; a = 2 gives rows 2 and 3),
        // so 3 is data row 2. Equal on its b = 'x' then keeps data rows 0 and 2.
        ds.setRecNo(3);   // a = 2, b = 'x'
        FilterOnCell(ds, QStringLiteral("b"), true);
        QCOMPARE(ds.Filter(), QStringLiteral("(a = 1 OR a = 2) AND b = 'x'"));
        QCOMPARE(ds.RecordCount(), 2);
        for (ds.First(); !ds.Eof(); ds.Next())
            QCOMPARE(ds.FieldByName(QStringLiteral("b")).AsString(), QStringLiteral("x"));
    }

    // A filter text that is not switched on is replaced, not joined.
    void filterOffIsReplaced()
    {
        Dataset ds;
        makeRows(ds);
        // The text is set but the filter is off, so FilterOnCell drops it and does not join to it.
        ds.setFilter(QStringLiteral("a = 3"));
        ds.setFiltered(false);
        FilterOnCell(ds, QStringLiteral("b"), true);
        QCOMPARE(ds.Filter(), QStringLiteral("b = 'x'"));
    }

    // A dataset never opened and a dataset with a single row are both refused with false, and
    // neither gets a filter.
    void onlyOpenWithRows()
    {
        Dataset closed;
        QVERIFY(!FilterOnCell(closed, QStringLiteral("a"), true));
        Dataset one;
        makeMemoryDataset(one, {{QStringLiteral("a"), DbType::Integer}}, {{1}});
        QVERIFY(!FilterOnCell(one, QStringLiteral("a"), true));
        QVERIFY(!one.Filtered());
        QVERIFY(one.Filter().isEmpty());
    }

    // Names made of letters, Chinese characters included, and underscores stay bare. A name with
    // other characters, a blank, a leading digit, or the keyword "or" is put in brackets.
    void fieldNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "cargo" << "cargo";
        QTest::newRow("chinese") << "数量" << "数量";
        QTest::newRow("underscore") << "set_price" << "set_price";
        QTest::newRow("comparison column") << "<白色>" << "[<白色>]";
        QTest::newRow("blank") << "a b" << "[a b]";
        QTest::newRow("leading digit") << "1a" << "[1a]";
        QTest::newRow("keyword") << "or" << "[or]";
    }

    void fieldNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        QCOMPARE(FilterFieldName(name), quoted);
    }
};

QTEST_GUILESS_MAIN(TestCellFilter)
#include "tst_cellfilter.moc"
