// Typing goods codes: the typed text and its terms key by key, the goods list
// filtered on them, and the floating panel's size and place.
#include "AncDatCargoEntry.h"
#include "pos/PosBook.h"

#include <QtTest>

// Data-driven Qt tests: each _data function fills rows for the test function of the same name,
// which fetches the columns and checks CodeInputFilter or one of the panel's free functions.
class TestAncDatCargoEntry : public QObject {
    Q_OBJECT

private slots:
    // Keys as the column passes them on (upper-cased; '\b' Backspace) -> FInputer,
    // the terms, whether the list is filtered anew.
    void keySequences_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("inputer");
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<bool>("refilters");
        QTest::newRow("a b , c") << "AB,C" << "AB,C" << QStringList{"AB", "C"} << true;
        QTest::newRow("a comma first is dropped") << ",AB" << "AB" << QStringList{"AB"} << true;
        QTest::newRow("a second comma is dropped") << "AB,,C" << "AB,C" << QStringList{"AB", "C"} << true;
        QTest::newRow("full-width comma") << QString::fromUtf8("AB，C") << "AB,C" << QStringList{"AB", "C"} << true;
        // A trailing comma stays in FInputer but does not refilter yet, so this row's terms are
        // never compared.
        QTest::newRow("a trailing comma waits") << "AB," << "AB," << QStringList{"AB,"} << false;
        QTest::newRow("backspace after AB,C") << "AB,C\b" << "AB" << QStringList{"AB"} << true;
        // One Backspace after "AB," removes the comma and the B, leaving "A".
        QTest::newRow("backspace after AB, takes B too") << "AB,\b" << "A" << QStringList{"A"} << true;
        QTest::newRow("backspace on nothing") << "\b" << "" << QStringList{} << true;
        QTest::newRow("back to nothing") << "A\b" << "" << QStringList{} << true;
        QTest::newRow("blank and control keys do not count") << "A B\tC" << "ABC" << QStringList{"ABC"} << true;
        QTest::newRow("signs are literal") << "'*%" << "'*%" << QStringList{"'*%"} << true;
        // Only the first comma splits, so "A,B,C" gives the terms "A" and "B,C".
        QTest::newRow("a third term belongs to the second") << "A,B,C" << "A,B,C" << QStringList{"A", "B,C"} << true;
        // FInputer keeps all 120 X's, while the second term is cut to 99.
        QTest::newRow("second term at most 99") << "A," + QString(120, QLatin1Char('X')) << "A," + QString(120, QLatin1Char('X'))
                                                << QStringList{"A", QString(99, QLatin1Char('X'))} << true;
    }
    void keySequences()
    {
        QFETCH(QString, keys);
        QFETCH(QString, inputer);
        QFETCH(QStringList, terms);
        QFETCH(bool, refilters);
        CodeInputFilter f;
        // Keys are fed one at a time, so the '\b' inside a row string acts as a Backspace.
        for (QChar k : keys)
            f.typed(k);
        QCOMPARE(f.FInputer, inputer);
        // Terms are compared only when the keys refilter, which is why the trailing-comma row's
        // terms go unchecked.
        if (refilters)
            QCOMPARE(f.terms(), terms);
        QCOMPARE(f.refilters(), refilters);
    }

    void keysThatCount()
    {
        CodeInputFilter f;
        // typed() returns false for a key that changes nothing, such as a comma, a blank or a
        // Backspace on empty input.
        QVERIFY(!f.typed(QLatin1Char(',')));
        QVERIFY(!f.typed(QLatin1Char(' ')));
        QVERIFY(!f.typed(QLatin1Char('\b')));
        QVERIFY(f.typed(QLatin1Char('A')));
        // A full-width comma after "A" counts, because it is stored as an ASCII comma.
        QVERIFY(f.typed(QChar(0xFF0C)));
        // A second comma is dropped, so it does not count.
        QVERIFY(!f.typed(QLatin1Char(',')));
        // This Backspace takes the comma and the "A" together, as in the "AB,\b" row, so FInputer
        // ends empty.
        QVERIFY(f.typed(QLatin1Char('\b')));
        QCOMPARE(f.FInputer, QString());
    }

    // The goods list filtered by the typed keys: both terms in pyCode, literally.
    void filtersGoodsList_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("kept");
        // `all` is the order in which the goods are appended; a cleared filter must give back
        // every row in that order.
        const QStringList all{"AB12", "ABC", "X-C1", "Q'1", "M*%", "CAB"};
        QTest::newRow("two terms") << "AB,C" << QStringList{"ABC", "CAB"};
        QTest::newRow("waiting for the second term keeps the first") << "AB," << QStringList{"AB12", "ABC", "CAB"};
        // "HS" matches no goods code, so X-C1 is kept only through the quick-search code built
        // from its name.
        QTest::newRow("pinyin of the name") << "HS" << QStringList{"X-C1"};   // 红衫
        QTest::newRow("quote") << "'" << QStringList{"Q'1"};
        QTest::newRow("star and percent") << "*%" << QStringList{"M*%"};
        // '%' is matched as a literal character, so "A%" keeps nothing.
        QTest::newRow("percent alone is no wildcard") << "A%" << QStringList{};
        QTest::newRow("cleared") << "A\b" << all;
        QTest::newRow("nothing matches") << "ZZZ" << QStringList{};
    }
    void filtersGoodsList()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, kept);
        Dataset ds;
        ds.addField({QStringLiteral("cargo"), DbType::Text, 20});
        ds.addField({QStringLiteral("cgName"), DbType::Text, 30});
        ds.addField({QStringLiteral("pyCode"), DbType::Text, 50});
        ds.CreateDataSet();
        AppendNamedGoods(ds, {{"AB12", "裤"}, {"ABC", "帽"}, {"X-C1", "红衫"}, {"Q'1", "帽"}, {"M*%", "帽"}, {"CAB", "帽"}});
        CodeInputFilter f;
        for (QChar k : keys) {
            f.typed(k);
            // apply() runs after every key, as the column would, so each intermediate filter is
            // applied before the next key.
            f.apply(ds);
        }
        QStringList codes;
        // Codes are read in dataset order, so each `kept` list follows the append order.
        for (ds.First(); !ds.Eof(); ds.Next())
            codes << ds.FieldByName(QStringLiteral("cargo")).AsString();
        QCOMPARE(codes, kept);
    }

    void rowLimit_data()
    {
        QTest::addColumn<int>("gridHeight");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("rows");
        // (150 - 100) / 2 / 18 gives 1, which is raised to the floor of 5.
        QTest::newRow("small grid, never below 5") << 150 << 18 << 5;
        QTest::newRow("grid below 100") << 60 << 18 << 5;
        // (500 - 100) / 2 = 200, and 200 / 18 = 11 rows.
        QTest::newRow("medium") << 500 << 18 << 11;   // (400 / 2) / 18
        // (900 - 100) / 2 / 20 = 20 rows.
        QTest::newRow("tall") << 900 << 20 << 20;
        // A row height of 0 still gives the floor of 5.
        QTest::newRow("no row height yet") << 500 << 0 << 5;
    }
    void rowLimit()
    {
        QFETCH(int, gridHeight);
        QFETCH(int, rowHeight);
        QFETCH(int, rows);
        QCOMPARE(CargoPanelRowLimit(gridHeight, rowHeight), rows);
    }

    // Title 20, row 18 (+1 line), top margin 2, at most 8 rows.
    void panelHeight_data()
    {
        QTest::addColumn<int>("listRows");
        QTest::addColumn<bool>("useHint");
        QTest::addColumn<int>("rows");
        // Thirty goods are capped at 8 rows, and the hint adds one more, giving 9.
        QTest::newRow("full list, with the hint row") << 30 << true << 9;
        QTest::newRow("full list, no hint") << 30 << false << 8;
        QTest::newRow("exactly the limit") << 8 << false << 8;
        QTest::newRow("few, no hint") << 3 << false << 3;
        QTest::newRow("few, with the hint row") << 3 << true << 4;
        // An empty list still keeps one row, for the hint.
        QTest::newRow("none: the hint's row") << 0 << false << 1;
        QTest::newRow("none, with hint") << 0 << true << 1;
    }
    void panelHeight()
    {
        QFETCH(int, listRows);
        QFETCH(bool, useHint);
        QFETCH(int, rows);
        const CargoPanelMetrics m{20, 18, 2};
        // The expected height is the 20-pixel title, plus 4, plus 19 (an 18-pixel row and its
        // line) per row. For example, 9 rows give 20 + 4 + 171 = 195.
        QCOMPARE(CargoPanelHeight(m, 8, listRows, useHint), 20 + 4 + 19 * rows);
        // The browse height ignores the hint: it uses min(8, listRows) rows, so an empty list
        // gives 24.
        QCOMPARE(CargoPanelBrowseHeight(m, 8, listRows), 20 + 4 + 19 * std::min(8, listRows));
    }

    // A body panel 400 high; the panel 100 high.
    void panelPos_data()
    {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<QPoint>("pos");
        // x is always the cell's left minus 1. In the upper half, y is the cell's bottom() + 1,
        // here 40 + 20 = 60.
        QTest::newRow("upper half: under the cell") << QRect(50, 40, 150, 20) << QPoint(49, 60);
        // The bottom edge 199 is still under the middle (200), so the panel goes under the cell at
        // y 199.
        QTest::newRow("bottom just above the middle") << QRect(50, 179, 150, 20) << QPoint(49, 199);
        // Here the bottom edge reaches 200, so the panel goes above the cell: 180 - 100 = 80.
        QTest::newRow("bottom at the middle: above") << QRect(50, 180, 150, 20) << QPoint(49, 80);
        QTest::newRow("lower half: above the cell") << QRect(50, 300, 150, 20) << QPoint(49, 200);
        // The x value may be negative, as in -1 here.
        QTest::newRow("first column") << QRect(0, 300, 150, 20) << QPoint(-1, 200);
    }
    void panelPos()
    {
        QFETCH(QRect, cell);
        QFETCH(QPoint, pos);
        QCOMPARE(CargoPanelPos(cell, 400, 100), pos);
    }

    void topWithoutHint()
    {
        // A panel above the cell that drops its 19-pixel hint row moves down by 19, from 100 to
        // 119, to keep touching the cell.
        QCOMPARE(CargoPanelTopWithoutHint(100, 300, true, 19), 119);   // above the cell: keeps to it
        // A top 30 above the cell stays at 100.
        QCOMPARE(CargoPanelTopWithoutHint(100, 130, true, 19), 100);   // 30 above: stays
        QCOMPARE(CargoPanelTopWithoutHint(320, 300, true, 19), 320);   // under the cell
        QCOMPARE(CargoPanelTopWithoutHint(100, 300, false, 19), 100);
    }

    // Failing keys alternate the two hints; a match shows the keys' help.
    void hints()
    {
        const QString goods = QStringLiteral("商品");
        // A match always gives the arrow-key help, whatever the previous hint was.
        const QString match = CargoInputHint(true, QString(), goods);
        QCOMPARE(match, QStringLiteral("上下箭头键查找，右箭头键选择。"));
        const QString first = CargoInputHint(false, match, goods);
        QCOMPARE(first, QStringLiteral("无此类似商品，请用退格键删除字符。也可无视，继续填，填好回车。"));
        const QString second = CargoInputHint(false, first, goods);
        QCOMPARE(second, QStringLiteral("如果不能正常筛选，请运行商品登记窗口工具箱中的整理拼音代码功能，进行整理。"));
        // The third failure returns to the first hint, so failing keys alternate between the two
        // hints.
        QCOMPARE(CargoInputHint(false, second, goods), first);
        // Of the three argument pairs checked here, the hint is hidden only for (false, true).
        QVERIFY(CargoHintVisible(true, true));
        QVERIFY(!CargoHintVisible(false, true));
        QVERIFY(CargoHintVisible(false, false));
    }
};

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication, so no widgets are needed.
QTEST_GUILESS_MAIN(TestAncDatCargoEntry)
#include "tst_ancdatcargoentry.moc"
