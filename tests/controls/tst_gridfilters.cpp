/*
 * Tests the cell filters: each case builds a four-row body with extra float and "<M>" columns, may
 * preset a filter, moves to a cargo row, selects a field's column and runs FilterEqualCell or
 * FilterUnequalCell. It then checks the resulting filter text, that filtering is on, the surviving
 * cargos in order, and that the quantity footer matches the quantity still shown. A final case
 * checks that a one-row body is not filtered.
 */
#include "GridFixture.h"
#include "TavuFunctionsGrid.h"

#include <QTest>

class TstGridFilters : public QObject {
    Q_OBJECT
private slots:
    void cellFilters_data()
    {
        QTest::addColumn<QString>("before");   // the filter already set
        QTest::addColumn<bool>("on");          // and whether it is switched on
        QTest::addColumn<QString>("cargo");    // the row whose cell is chosen
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("kept");
        // An empty "before" skips setFilter, so "on" has no effect in those rows.
        const QString none;
        QTest::newRow("text equal") << none << false << "A01" << "color" << true << "color = '白色'" << "A01,C03";
        QTest::newRow("then number unequal")
            << "color = '白色'" << true << "A01" << "qty" << false << "color = '白色' AND qty <> 5" << "C03";
        QTest::newRow("quote doubled") << none << false << "B02" << "rowMark" << true << "rowMark = 'O''Neil'" << "B02";
        QTest::newRow("empty cell") << none << false << "A01" << "rowMark" << true << "rowMark = NULL" << "A01,A04";
        QTest::newRow("empty cell unequal")
            << none << false << "A01" << "rowMark" << false << "rowMark <> NULL" << "B02,C03";
        QTest::newRow("ORs kept together") << "qty = 5 OR qty = 10" << true << "A01" << "color" << true
                                           << "(qty = 5 OR qty = 10) AND color = '白色'" << "A01";
        QTest::newRow("an or inside quotes") << "cgName <> 'x or y'" << true << "A01" << "color" << true
                                             << "cgName <> 'x or y' AND color = '白色'" << "A01,C03";
        // The expected text holds only the new condition: a preset filter that is off is not
        // joined with AND.
        QTest::newRow("a filter switched off is replaced")
            << "qty = 2" << false << "B02" << "color" << false << "color <> '黑色'" << "A01,C03,A04";
        QTest::newRow("money") << none << false << "A01" << "actPrice" << true << "actPrice = 12.5" << "A01";
        // Only the third record stores 0.1 + 0.2; the others store 0.3, so the full digits are
        // needed to match C03 alone.
        QTest::newRow("float finds its own row") << none << false << "C03" << "ratio" << true
                                                 << "ratio = 0.30000000000000004" << "C03";
        // "<M>" copies each row's qty (A04 has 7); the expected text brackets the odd name.
        QTest::newRow("comparison column") << none << false << "A04" << "<M>" << true << "[<M>] = 7" << "A04";
    }

    void cellFilters()
    {
        QFETCH(QString, before);
        QFETCH(bool, on);
        QFETCH(QString, cargo);
        QFETCH(QString, field);
        QFETCH(bool, equal);
        QFETCH(QString, after);
        QFETCH(QString, kept);
        Dataset ds;
        makeBody(ds, 4, {DataFieldDef(QStringLiteral("ratio"), DbType::Float), DataFieldDef(QStringLiteral("<M>"), DbType::Integer)});
        // Indexed by record: the second gets a quote to double, the third an "or" inside text, the
        // first and fourth stay empty for the NULL cases.
        const char *marks[] = {nullptr, "O'Neil", "a or b", nullptr};
        for (int i = 0; i < 4; ++i) {
            ds.setRecNo(i + 1);
            ds.Edit();
            if (marks[i])
                ds.FieldByName(QStringLiteral("rowMark")).setAsString(QString::fromUtf8(marks[i]));
            ds.FieldByName(QStringLiteral("ratio")).setAsFloat(i == 2 ? 0.1 + 0.2 : 0.3);
            ds.FieldByName(QStringLiteral("<M>")).setAsInteger(ds.FieldByName(QStringLiteral("qty")).AsInteger());
            ds.Post();
        }
        if (!before.isEmpty()) {
            ds.setFilter(before);
            ds.setFiltered(on);
        }
        DataGrid grid;
        grid.setFooterRowCount(1);
        grid.setDataset(&ds);
        // Footers are summed before filtering; the last check needs the qty footer to follow the
        // filtered rows.
        sumFooters(grid);
        // The current record and the selected column together give the cell whose value the filter
        // uses.
        QVERIFY(ds.Locate(QStringLiteral("cargo"), cargo));
        grid.setSelectedIndex(grid.columnOfField(field));
        (equal ? FilterEqualCell : FilterUnequalCell)(ds, grid);
        QCOMPARE(ds.Filter(), after);
        QVERIFY(ds.Filtered());
        QCOMPARE(cargoOrder(ds), kept);
        QCOMPARE(grid.footerText(grid.columnOfField(QStringLiteral("qty"))), QString::number(shownQty(ds)));
    }

    void oneRowIsLeftAlone()
    {
        Dataset ds;
        makeBody(ds, 1);
        DataGrid grid;
        grid.setDataset(&ds);
        // No column is selected here; with one row the filter must stay empty and off.
        FilterEqualCell(ds, grid);
        QCOMPARE(ds.Filter(), QString());
        QVERIFY(!ds.Filtered());
    }
};

QTEST_MAIN(TstGridFilters)
#include "tst_gridfilters.moc"
