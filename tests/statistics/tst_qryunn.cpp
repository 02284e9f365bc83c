// The balances at a date without a window, on real books of the three trades:
// the plans from the kept stock and the bill tables give the rows of the
// statements over the book's stock and balance queries, and each row's list
// adds up to the row.
#include "AncQryOpenBill.h"
#include "AncQryUnnRules.h"
#include "QryTestGoodsBills.h"
#include "QryTestRun.h"
#include "common/BookFixture.h"

#include <QTest>

#include <cmath>

namespace {

// Places A and B, a supplier, customers, a franchise shop; a walk-in customer
// who is not registered. Purchases, sales and transfers over four years, a
// purchase at its own place, transfers to and from the franchise, goods whose
// stock went to 0 (Z0; in garment books S0 with sizes +2 and -2, in Food books
// F0 with 0.1 + 0.2 - 0.3).
void fillBook(BookFixture &b)
{
    b.run({QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('A', 1), ('B', 1), ('供甲', 2), ('客乙', 3), ('客丁', 3), ('加盟丙', 4)")});
    // Each line's size pair adds up to its quantity (G1's 10 as 6 + 4). At today, G1 at A is 10 -
    // 3 - 1 - 5 = 1 and at B is 4 + 5 - 1 = 8.
    addGoodsBills(b, {
        {"JHD", 1, "2023-03-01", "A", "供甲", {{"G1", 10, 100, {6, 4}, "2023-01-01"}, {"G2", 5, 50, {5, 0}, "2023-02-01"}}},
        {"JHD", 2, "2024-06-01", "B", "供甲", {{"G1", 4, 40, {4, 0}, "2024-05-01"}, {"G3", 2, 30, {1, 1}, "2024-05-01"}}},
        {"JHD", 3, "2026-11-30", "A", "A", {{"G2", 1, 10, {1, 0}, "2023-02-01"}}},
        {"XSD", 1, "2023-05-01", "A", "客乙", {{"G1", 3, 45, {2, 1}, "2023-01-01"}, {"G1", 1, 15, {1, 0}, "2023-01-01"}}},
        {"XSD", 2, "2026-12-10", "B", "加盟丙", {{"G1", 1, 15, {1, 0}, "2024-05-01"}}},
        {"XSD", 3, "2026-12-15", "A", "散客", {{"G2", 2, 30, {2, 0}, "2023-02-01"}}},
        {"DBD", 1, "2025-01-10", "A", "B", {{"G1", 5, 50, {3, 2}, "2023-01-01"}}},
        {"DBD", 2, "2026-12-01", "A", "加盟丙", {{"G2", 2, 24, {2, 0}, "2023-02-01"}}},
        {"DBD", 3, "2026-12-05", "加盟丙", "A", {{"G2", 1, 12, {1, 0}, "2023-02-01"}}},
        {"JHD", 4, "2025-02-01", "A", "供甲", {{"Z0", 2, 20, {1, 1}, "2025-01-01"}}},
        {"XSD", 4, "2025-03-01", "A", "客乙", {{"Z0", 2, 30, {1, 1}, "2025-01-01"}}},
        {"XSD", 6, "2025-07-01", "A", "客丁", {{"G3", 1, 25, {1, 0}, "2024-05-01"}}},
    });
    // Only garment books get S0 with sizes +2 and -2 and a quantity of 0. Only Food books get F0,
    // whose fractions sum to a double that is not exactly 0, and F1 at B.
    if (b.industry() == TIndustry::Garment)
        addGoodsBills(b, {{"JHD", 5, "2025-04-01", "A", "供甲", {{"S0", 0, 0, {2, -2}}}}});
    if (b.industry() == TIndustry::Food)
        addGoodsBills(b, {{"JHD", 6, "2025-05-01", "A", "供甲", {{"F0", 0.1, 1, {}, "2025-01-01"}, {"F0", 0.2, 2, {}, "2025-01-01"}}},
                          {"XSD", 5, "2025-06-01", "A", "客乙", {{"F0", 0.3, 3, {}, "2025-01-01"}}},
                          {"JHD", 10, "2025-06-02", "B", "供甲", {{"F1", 0.5, 1.25, {}, "2025-02-03"}, {"F1", 1.25, 3, {}, "2025-02-04"}}},
                          {"XSD", 7, "2025-06-03", "B", "客乙", {{"F1", 0.25, 1, {}, "2025-02-04"}}}});
    // Two sets of unit, attribute and prices, so groupings by attr1 or by set price give two
    // values rather than one.
    b.run({QStringLiteral("UPDATE tCargo SET unit='件', attr1='红', newPrice=6.5, lotPrice=8, retPrice=12.25, setPrice=15 WHERE cargo IN ('G1','G2')"),
           QStringLiteral("UPDATE tCargo SET unit='箱', attr1='蓝', newPrice=3.3333, lotPrice=4, retPrice=5.5, setPrice=6 WHERE cargo NOT IN ('G1','G2')")});
    if (b.industry() == TIndustry::Garment)
        b.run({QStringLiteral("UPDATE tCargo SET sizeType='S1'")});
    // Money bills; one receipt from before the account column (no account).
    b.run({QStringLiteral("INSERT INTO SKD(billID, dateD, stock, trader, actMoney, proof) VALUES(1, '2024-01-10', '现金', '客乙', 40, 'R1'), "
                          "(2, '2026-12-12', NULL, '加盟丙', 10, 'R2'), (3, '2025-07-02', '现金', '客丁', 25, 'R3')"),
           QStringLiteral("INSERT INTO FKD(billID, dateD, stock, trader, actMoney) VALUES(1, '2024-02-01', '银行', '供甲', 100), "
                          "(2, '2026-12-02', '现金', '供甲', 50)"),
           QStringLiteral("INSERT INTO SZD(billID, dateD, stock, trader, actMoney) VALUES(1, '2025-06-01', '现金', NULL, -20), "
                          "(2, '2026-12-14', '银行', 'x', 35)")});
}

// Bills that the end dates leave out: one without a date, one after them.
void addLaterBills(BookFixture &b)
{
    // A NULL date and 2027 dates lie after every end date the tests use, so a plan that took them
    // in would change the figures.
    addGoodsBills(b, {{"JHD", 8, nullptr, "A", "供甲", {{"G3", 7, 70, {7, 0}, "2024-05-01"}}},
                      {"JHD", 9, "2027-01-05", "A", "供甲", {{"G1", 100, 1000, {50, 50}, "2023-01-01"}}},
                      {"DBD", 9, "2027-01-06", "A", "B", {{"G2", 3, 30, {3, 0}, "2023-02-01"}}}});
}

// The criteria have every right and both prices on, and the same six attribute names feed the
// group boxes. Nothing is ticked until tick, and showZero, stock and trader stay at their
// defaults.
TQryCriteria criteria(const BookFixture &b, const QDate &end)
{
    TQryCriteria c;
    c.dateE = end;
    c.industry = b.industry();
    c.sizes = b.sizes();
    c.useSetPrice = true;
    c.rightQ = {true, true, true, true};
    c.attrs = {QStringLiteral("颜色"), QStringLiteral("品牌"), QStringLiteral("季节"), QStringLiteral("面料"), QStringLiteral("款式"),
               QStringLiteral("产地")};
    c.colNameCargo = QStringLiteral("货号");
    c.colNameCgName = QStringLiteral("品名");
    c.moneyFormat = QStringLiteral("0.00");
    c.bookPath = b.path();
    TQryUnnBoxesInput in;
    in.industry = b.industry();
    in.useSetPrice = true;
    in.attrs = c.attrs;
    in.colNameCargo = c.colNameCargo;
    c.groups = AncQryUnnCargoGroupBoxes(in);
    c.money = AncQryUnnCargoMoneyBoxes();
    return c;
}

void tick(TQryCriteria &c, const QStringList &names)
{
    // Ticks boxes of both the group and money lists by name; a name that matches no box is
    // ignored.
    for (QList<TQryBox> *boxes : {&c.groups, &c.money})
        for (TQryBox &b : *boxes)
            if (names.contains(b.name))
                b.ticked = true;
}

// ds is the run's result, scalar is its stats' scalar (the opening value of a list), and outcome
// is the text that waitForRun returns.
struct Run {
    std::shared_ptr<Dataset> ds;
    QVariant scalar;
    QString outcome;
};

// Kept stock in pages of one code each: every page bound lies between two codes.
Run runPlan(TQryRunPlan plan)
{
    // With one row per page, every page bound falls between two codes, so paging is exercised on
    // every row.
    plan.pageRows = 1;
    TBookJobs jobs;
    TQryRun run(jobs);
    run.start(plan);
    Run out;
    out.outcome = waitForRun(run);
    out.ds = run.result();
    out.scalar = run.stats().scalar;
    return out;
}

// The reference statement on the book's own connection, typed as the run types its result.
QStringList referenceLines(BookFixture &b, const TQryAssembly &a)
{
    // The plan's column types are declared on the reference dataset as well, so both sides turn
    // values into the same line text.
    Dataset ds(&b.conn);
    for (const auto &[column, type] : a.plan.columnTypes)
        ds.declareColumnType(column, type);
    ds.Open(a.sql, a.params);
    return datasetLines(ds);
}

double number(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    return v.toDouble();
}

bool same(double a, double b)
{
    // The tolerance absorbs double sums such as 0.1 + 0.2 - 0.3, which do not come out as exactly
    // 0.
    return std::fabs(a - b) < 5e-5;
}

const QDate kToday = day("2026-12-17");

}  // namespace

class TestQryUnn : public QObject {
    Q_OBJECT

private slots:
    void listDate_data()
    {
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("list");
        // The list date is the last day of the month two months before the end date's month:
        // 2026-03-15 gives 2026-01-31, 2024-04-15 gives 2024-02-29, and 2026-02-01 goes back
        // across the year to 2025-12-31.
        QTest::newRow("15 Mar") << day("2026-03-15") << day("2026-01-31");
        QTest::newRow("14 Dec") << day("2026-12-14") << day("2026-10-31");
        QTest::newRow("10 Jan") << day("2025-01-10") << day("2024-11-30");
        QTest::newRow("31 Mar") << day("2026-03-31") << day("2026-01-31");
        QTest::newRow("15 Apr, leap year") << day("2024-04-15") << day("2024-02-29");
        QTest::newRow("1 Feb") << day("2026-02-01") << day("2025-12-31");
    }
    void listDate()
    {
        QFETCH(QDate, end);
        QFETCH(QDate, list);
        QCOMPARE(AncQryUnnListDate(end), list);
    }

    void bizTexts()
    {
        // The six bill codes get display names, and any other stored text passes through as it is.
        // For opening, 销售发货 maps to XSD and 调拨发货 to DBD, while 调拨退货 gives an empty code.
        const QStringList stored{"JHD", "DBD", "XSD", "FKD", "SZD", "SKD", "销售发货", "调拨发货", "调拨退货"};
        QStringList shown, opened;
        for (const QString &s : stored) {
            shown << AncQryUnnBizText(s);
            opened << AncQryBillCode(s);
        }
        QCOMPARE(shown, (QStringList{"进货", "调拨", "销售", "付款", "收支", "收款", "销售发货", "调拨发货", "调拨退货"}));
        QCOMPARE(opened, (QStringList{"JHD", "DBD", "XSD", "FKD", "SZD", "SKD", "XSD", "DBD", ""}));
    }

    // The goods stock's plans against the statement over qUKCbyDB / qUKCnoDB:
    // groupings and money boxes x zero rows x end dates, before and after bills
    // that lie after the end dates (the kept stock of today, of a past day, the
    // bill rows); a chosen place's stock read at once and in pages.
    void cargoPlansGiveTheStatementsRows_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<int>("sizes");
        // Garment books are opened with 2 size columns, the others with 1.
        QTest::newRow("Garment") << int(TIndustry::Garment) << 2;
        QTest::newRow("Food") << int(TIndustry::Food) << 1;
        QTest::newRow("Spares") << int(TIndustry::Spares) << 1;
    }
    void cargoPlansGiveTheStatementsRows()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        BookFixture b(TIndustry(industry), sizes, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        const QList<QStringList> groupings{
            {"QGcargo"}, {"QGcargo", "QGstock"}, {"QGstock"}, {"QGcargo", "QGsizer"}, {"QGcargo", "QGstock", "QGsizer"},
            {"QGcargo", "QGstock", "QGlotDate"}, {"QGlotDate"}, {"QGattr1"}, {"QGattr1", "QGsetPrice", "QGstock"},
            {"QGcargo", "QGstock", "QMact"}, {"QGcargo", "QMnew", "QMlot"}, {"QGcargo", "QGstock", "QMret", "QMset"},
            {"QGattr1", "QMact", "QMnew", "QMlot", "QMret", "QMset"}, {"QGcargo", "QGlotDate", "QMnew"}};
        // The three end dates are today, 30 days back and three years back (2023-12-17), the last
        // of which falls after only the earliest bills.
        const QList<QDate> ends{kToday, kToday.addDays(-30), kToday.addYears(-3)};
        int compared = 0, nonEmpty = 0;
        // Pass 1 adds the later bills, which the plans must ignore just as the reference statement
        // does.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1)
                addLaterBills(b);
            for (const QStringList &g : groupings)
                for (const QDate &end : ends)
                    for (const bool zero : {false, true})
                        for (const auto &[place, readRows] : {std::pair{QString(), kQryUnnPlaceReadRows},
                                                              std::pair{QStringLiteral("A"), kQryUnnPlaceReadRows},
                                                              std::pair{QStringLiteral("A"), 0}}) {
                            TQryCriteria c = criteria(b, end);
                            tick(c, g);
                            c.showZero = zero;
                            c.stock = place;
                            const TQryAssembly a = AncQryUnnCargoAssemble(c, b.conn, readRows);
                            QVERIFY(a.refusal.isEmpty());
                            const QString what = QStringLiteral("%1 at %2%3%4, pass %5")
                                                     .arg(g.join(u'+'), end.toString(Qt::ISODate), zero ? QStringLiteral(", zero rows") : QString(),
                                                          place.isEmpty() ? QString() : readRows > 0 ? QStringLiteral(", place A") : QStringLiteral(", place A in pages"))
                                                     .arg(pass);
                            // The statement reads qUKCbyDB exactly when places are grouped or a
                            // place is chosen.
                            QCOMPARE(a.sql.contains(QStringLiteral("qUKCbyDB")), g.contains(QStringLiteral("QGstock")) || !place.isEmpty());
                            const QStringList expected = referenceLines(b, a);
                            const Run r = runPlan(a.plan);
                            QVERIFY2(r.outcome == QStringLiteral("finished"), qPrintable(what + u' ' + r.outcome));
                            // On a mismatch the plan's steps and final SQL are printed before the
                            // QCOMPARE below fails, to show which statement went wrong.
                            if (datasetLines(*r.ds) != expected) {
                                qWarning("%s", qPrintable(what));
                                for (const TQryRunStep &st : a.plan.steps)
                                    qWarning("step %s", qPrintable(st.sql));
                                qWarning("final %s", qPrintable(a.plan.finalSql));
                            }
                            QCOMPARE(datasetLines(*r.ds), expected);
                            ++compared;
                            nonEmpty += expected.isEmpty() ? 0 : 1;
                        }
        }
        // 2 passes x 14 groupings x 3 ends x 2 zero settings x 3 places give 504 comparisons. More
        // than half must have rows, so matching empty results cannot pass the test.
        QVERIFY(nonEmpty > compared / 2);
    }

    // Rows whose stock is 0 at the end date: hidden unless asked for; sizes
    // that cancel out still show; Food's 0.1 + 0.2 - 0.3 is 0.
    void zeroRows_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("cargo");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("shownWithBox");
        // shown is the expectation without showZero, shownWithBox the one with it. Z0 was bought 2
        // and sold 2, so its row is 0 and is hidden by default.
        QTest::newRow("stock 0") << int(TIndustry::Spares) << QStringList{"QGcargo", "QGstock"} << "Z0" << false << true;
        QTest::newRow("stock 0 without places") << int(TIndustry::Spares) << QStringList{"QGcargo"} << "Z0" << false << true;
        // Grouped by size, S0's rows are +2 and -2, which are not 0 and so show. Without sizes
        // they sum to 0 and hide.
        QTest::newRow("sizes +2 -2") << int(TIndustry::Garment) << QStringList{"QGcargo", "QGsizer"} << "S0" << true << true;
        QTest::newRow("sizes not ticked") << int(TIndustry::Garment) << QStringList{"QGcargo"} << "S0" << false << true;
        // F0's double sum must be taken as 0, whether grouped by place alone or by batch as well.
        QTest::newRow("0.1 + 0.2 - 0.3") << int(TIndustry::Food) << QStringList{"QGcargo", "QGstock"} << "F0" << false << true;
        QTest::newRow("0.1 + 0.2 - 0.3 by batch") << int(TIndustry::Food) << QStringList{"QGcargo", "QGstock", "QGlotDate"} << "F0" << false
                                                  << true;
    }
    void zeroRows()
    {
        QFETCH(int, industry);
        QFETCH(QStringList, boxes);
        QFETCH(QString, cargo);
        QFETCH(bool, shown);
        QFETCH(bool, shownWithBox);
        BookFixture b(TIndustry(industry), industry == int(TIndustry::Garment) ? 2 : 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        for (const bool zero : {false, true}) {
            TQryCriteria c = criteria(b, kToday);
            tick(c, boxes);
            c.showZero = zero;
            const TQryAssembly a = AncQryUnnCargoAssemble(c, b.conn);
            const Run r = runPlan(a.plan);
            QVERIFY(r.ds);
            bool found = false;
            for (const QString &line : datasetLines(*r.ds))
                found = found || line.startsWith(cargo + u'|');
            QCOMPARE(found, zero ? shownWithBox : shown);
        }
    }

    // The money balances' plans against the statements over qUYK, qUYF and qUYS:
    // the three types with and without a pick, zero rows, end dates.
    void moneyPlansGiveTheStatementsRows()
    {
        BookFixture b(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        // One pick per type: the account 现金 goes into stock for type 0; the supplier 供甲 (type 1)
        // and the franchise 加盟丙 (type 2) go into trader.
        const QString picks[] = {QStringLiteral("现金"), QStringLiteral("供甲"), QStringLiteral("加盟丙")};
        for (int type = 0; type < 3; ++type)
            for (const QDate &end : {kToday, kToday.addDays(-30), kToday.addYears(-3)})
                for (const bool zero : {false, true})
                    for (const bool pick : {false, true}) {
                        TQryCriteria c = criteria(b, end);
                        c.showZero = zero;
                        (type == 0 ? c.stock : c.trader) = pick ? picks[type] : QString();
                        const TQryAssembly a = AncQryUnnMoneyAssemble(c, type);
                        // Each money plan groups on a single column, the account or the partner.
                        QCOMPARE(a.QGrpCols, 1);
                        const QStringList expected = referenceLines(b, a);
                        const Run r = runPlan(a.plan);
                        QVERIFY2(r.outcome == QStringLiteral("finished"), qPrintable(r.outcome));
                        QCOMPARE(datasetLines(*r.ds), expected);
                    }
        // The customers at today: the franchise's transfers and receipt count,
        // its sale does not; 客丁's balance of exactly 0 is left out, and shown on request.
        TQryCriteria c = criteria(b, kToday);
        // 客乙 is 45 + 15 + 30 - 40 = 50. 加盟丙 is transfers of 24 - 12 less the receipt of 10, which
        // is 2, with its 15 sale left out. 客丁 is 25 - 25 = 0.
        QCOMPARE(datasetLines(*runPlan(AncQryUnnMoneyAssemble(c, 2).plan).ds),
                 (QStringList{"加盟丙|2", "客乙|50", "散客|30"}));
        c.showZero = true;
        QCOMPARE(datasetLines(*runPlan(AncQryUnnMoneyAssemble(c, 2).plan).ds),
                 (QStringList{"加盟丙|2", "客丁|0", "客乙|50", "散客|30"}));
        // The account of the receipt without one is a row of its own.
        c.showZero = false;
        // The receipt with a NULL account shows under an empty key with its 10.
        QCOMPARE(datasetLines(*runPlan(AncQryUnnMoneyAssemble(c, 0).plan).ds), (QStringList{"|10", "现金|-5", "银行|-65"}));
    }

    // Opening value + the list's changes = the row's figure, for every row of
    // the groupings that show the button, at two list dates; the list's rows
    // are the stored query's rows of that key and period.
    void cargoListsAddUpToTheRow_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("Spares by goods and place") << int(TIndustry::Spares) << QStringList{"QGcargo", "QGstock"};
        QTest::newRow("Garment by goods, place and sizes") << int(TIndustry::Garment) << QStringList{"QGcargo", "QGstock", "QGsizer"};
        QTest::newRow("Food by goods and place") << int(TIndustry::Food) << QStringList{"QGcargo", "QGstock"};
        QTest::newRow("Food by goods, place and batch") << int(TIndustry::Food) << QStringList{"QGcargo", "QGstock", "QGlotDate"};
    }
    void cargoListsAddUpToTheRow()
    {
        QFETCH(int, industry);
        QFETCH(QStringList, boxes);
        BookFixture b(TIndustry(industry), industry == int(TIndustry::Garment) ? 2 : 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        // The later bills are in from the start, so every list must stop at the end date and skip
        // the undated bill.
        addLaterBills(b);
        for (const QDate &end : {kToday, day("2025-06-30")}) {
            TQryCriteria c = criteria(b, end);
            tick(c, boxes);
            c.showZero = true;
            const TQryAssembly a = AncQryUnnCargoAssemble(c, b.conn);
            const Run rows = runPlan(a.plan);
            // More than 3 rows are needed so the row-by-row checks below are not vacuous.
            QVERIFY(rows.ds && rows.ds->RecordCount() > 3);
            const Dataset &ds = *rows.ds;
            for (int pos = 0; pos < ds.RecordCount(); ++pos) {
                const int id = ds.rowIdAt(pos);
                TQryUnnListKey key;
                key.cargo = ds.valueAt(id, a.colCargo);
                key.stock = ds.valueAt(id, a.colStock);
                // colLotDate is negative when the grouping has no batch column, and then the key
                // carries no lot date.
                key.byLot = a.colLotDate >= 0;
                if (key.byLot)
                    key.lotDate = ds.valueAt(id, a.colLotDate);
                const double figure = number(ds.valueAt(id, a.colQty));
                // Three list dates: the default one, a fixed 2024-12-31, and one 3 days after the
                // end. For the first two, the opening scalar plus the quantities in column 4 must
                // equal the row's figure.
                for (const QDate &listDate : {AncQryUnnListDate(end), day("2024-12-31"), end.addDays(3)}) {
                    const Run list = runPlan(AncQryUnnCargoListPlan(b.industry(), b.sizes(), key, listDate, end, b.path()));
                    QVERIFY2(list.ds, qPrintable(list.outcome));
                    double sum = number(list.scalar);
                    for (int i = 0; i < list.ds->RecordCount(); ++i)
                        sum += number(list.ds->valueAt(list.ds->rowIdAt(i), 4));
                    const QString what = key.cargo.toString() + u'@' + key.stock.toString() + u' ' + key.lotDate.toString() + u' '
                                         + listDate.toString(Qt::ISODate);
                    if (listDate <= end)
                        QVERIFY2(same(sum, figure), qPrintable(what + QStringLiteral(": %1 against %2").arg(sum).arg(figure)));
                    else
                        QCOMPARE(list.ds->RecordCount(), 0);   // a list date after the end date lists nothing
                    // The rows: those of qUKCbyDB for the key and the period, in part order, then date and number.
                    QString sql = QStringLiteral("SELECT dateD, billName, billID, proof, qty FROM qUKCbyDB WHERE cargo IS :c AND stock IS :s "
                                                 "AND dateD >= :b AND dateD < :e");
                    DbParams p{{QStringLiteral(":c"), DbValue::fromVariant(key.cargo)}, {QStringLiteral(":s"), DbValue::fromVariant(key.stock)},
                               {QStringLiteral(":b"), listDate.addDays(1)}, {QStringLiteral(":e"), end.addDays(1)}};
                    if (key.byLot) {
                        // Both lot dates go through date(), so values with a time part still match
                        // the key's day.
                        sql += QStringLiteral(" AND date(lotDate) IS date(:l)");
                        p.append({QStringLiteral(":l"), DbValue::fromVariant(key.lotDate)});
                    }
                    QStringList expected, got;
                    for (const QStringList &r : b.rows(sql, p))
                        expected << QStringLiteral("%1 %2 %3").arg(r[1], r[2]).arg(r[4].toDouble());
                    for (int i = 0; i < list.ds->RecordCount(); ++i) {
                        const int row = list.ds->rowIdAt(i);
                        got << QStringLiteral("%1 %2 %3").arg(list.ds->valueAt(row, 1).toString(), list.ds->valueAt(row, 2).toString())
                                   .arg(number(list.ds->valueAt(row, 4)));
                    }
                    // Both sides are sorted, so this check compares which rows appear, not their
                    // order.
                    expected.sort();
                    got.sort();
                    QCOMPARE(got, expected);
                }
            }
        }
    }

    // A transfer of 5 from A to B: in A's list -5, in B's +5, both a transfer.
    void transferInBothLists()
    {
        BookFixture b(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        const auto listOf = [&](const char *place) {
            TQryUnnListKey key;
            key.cargo = QStringLiteral("G1");
            key.stock = QString::fromUtf8(place);
            // The period from 2024-12-31 to 2025-01-31 holds only DBD 1, the 5 G1 moved from A to
            // B on 2025-01-10.
            const Run r = runPlan(AncQryUnnCargoListPlan(TIndustry::Spares, 1, key, day("2024-12-31"), day("2025-01-31"), b.path()));
            return datasetLines(*r.ds);
        };
        QCOMPARE(listOf("A"), (QStringList{"2025-01-10|DBD|1|PDBD1|-5"}));
        QCOMPARE(listOf("B"), (QStringList{"2025-01-10|DBD|1|PDBD1|5"}));
        QCOMPARE(AncQryUnnBizText(QStringLiteral("DBD")), QStringLiteral("调拨"));
    }

    // Opening + list = the balance for every account and partner of the three
    // types, the receipt without an account among them; the rows are the
    // balance query's rows of that key and period.
    void moneyListsAddUpToTheRow()
    {
        BookFixture b(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        // These are the balance views for accounts, suppliers and customers, by type 0 to 2; they
        // are only used to count the expected list rows.
        const char *views[] = {"qUYK", "qUYF", "qUYS"};
        for (int type = 0; type < 3; ++type)
            for (const QDate &end : {kToday, day("2025-06-30")}) {
                TQryCriteria c = criteria(b, end);
                c.showZero = true;
                const TQryAssembly a = AncQryUnnMoneyAssemble(c, type);
                const Run rows = runPlan(a.plan);
                QVERIFY(rows.ds && rows.ds->RecordCount() >= 1);
                for (int pos = 0; pos < rows.ds->RecordCount(); ++pos) {
                    const int id = rows.ds->rowIdAt(pos);
                    TQryUnnListKey key;
                    key.stock = rows.ds->valueAt(id, 0);
                    const double figure = number(rows.ds->valueAt(id, 1));
                    for (const QDate &listDate : {AncQryUnnListDate(end), day("2023-12-31"), day("2025-06-30")}) {
                        // The default list date or a fixed one may fall after a 2025-06-30 end and
                        // is skipped. A list date equal to the end gives an empty period whose
                        // opening alone must match.
                        if (listDate > end)
                            continue;
                        const Run list = runPlan(AncQryUnnMoneyListPlan(type, key, listDate, end, b.path()));
                        QVERIFY2(list.ds, qPrintable(list.outcome));
                        double sum = number(list.scalar);
                        for (int i = 0; i < list.ds->RecordCount(); ++i)
                            sum += number(list.ds->valueAt(list.ds->rowIdAt(i), 4));
                        QVERIFY2(same(sum, figure), qPrintable(QStringLiteral("%1 %2 %3: %4 against %5")
                                                                   .arg(QLatin1String(views[type]), key.stock.toString(),
                                                                        listDate.toString(Qt::ISODate))
                                                                   .arg(sum)
                                                                   .arg(figure)));
                        // Accounts are keyed on the stock column and partners on trader. Only the
                        // row counts are compared with the view, while the sums are checked above.
                        const QString side = type == 0 ? QStringLiteral("stock") : QStringLiteral("trader");
                        const QStringList expected =
                            b.lines(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS :k AND dateD >= :b AND dateD < :e").arg(QLatin1String(views[type]), side),
                                    {{QStringLiteral(":k"), DbValue::fromVariant(key.stock)},
                                     {QStringLiteral(":b"), listDate.addDays(1)},
                                     {QStringLiteral(":e"), end.addDays(1)}});
                        QCOMPARE(list.ds->RecordCount(), expected.size());
                    }
                }
            }
    }

    // The receivables of the franchise shop and of a customer: deliveries
    // positive, returns and receipts negative, in the query's part order.
    void receivablesList()
    {
        BookFixture b(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        TQryUnnListKey key;
        key.stock = QStringLiteral("加盟丙");
        Run r = runPlan(AncQryUnnMoneyListPlan(2, key, day("2026-10-31"), kToday, b.path()));
        // From 2026-10-31 the franchise has a delivery of 24, a return of -12 and a receipt of
        // -10. The opening is 0, so the rows add up to its balance of 2, and its sale is not in
        // the list.
        QCOMPARE(datasetLines(*r.ds), (QStringList{"2026-12-01|调拨发货|2|PDBD2|24", "2026-12-05|调拨退货|3|PDBD3|-12",
                                                   "2026-12-12|SKD|2|R2|-10"}));
        QCOMPARE(number(r.scalar), 0.0);
        key.stock = QStringLiteral("客乙");
        r = runPlan(AncQryUnnMoneyListPlan(2, key, day("2022-12-31"), kToday, b.path()));
        // Deliveries come before receipts even when the receipt is dated earlier: 60 + 30 - 40 =
        // 50, the balance.
        QCOMPARE(datasetLines(*r.ds), (QStringList{"2023-05-01|销售发货|1|PXSD1|60", "2025-03-01|销售发货|4|PXSD4|30", "2024-01-10|SKD|1|R1|-40"}));
        QCOMPARE(AncQryUnnBizText(QStringLiteral("SKD")), QStringLiteral("收款"));
        // From 2023-12-31 the 2023 sale of 60 is before the period and becomes the opening value.
        r = runPlan(AncQryUnnMoneyListPlan(2, key, day("2023-12-31"), kToday, b.path()));
        QCOMPARE(number(r.scalar), 60.0);
    }
};

QTEST_GUILESS_MAIN(TestQryUnn)
#include "tst_qryunn.moc"
