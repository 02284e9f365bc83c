// The statistics windows' assembly without a window: the goods range, the
// purchase statistics' boxes to columns, roles and plan, run on real books.
#include "AncQryRules.h"
#include "QryTestCriteria.h"
#include "QryTestRun.h"
#include "common/BookFixture.h"

#include <QTest>

using Bill = BookFixture::Bill;

namespace {

QDate day(const char *iso)
{
    return QDate::fromString(QLatin1String(iso), Qt::ISODate);
}

// Joins the parameters as "name=value" pairs with ';' in the order DbParams iterates them, which
// the expected strings in goodsRange and datesAndPicks depend on; no parameters give an empty
// string.
QString paramText(const DbParams &params)
{
    QStringList out;
    for (const auto &[name, value] : params)
        out << name + u'=' + value.value.toString();
    return out.join(u';');
}

// The purchase statistics of a book, nothing ticked.
TQryCriteria purchase(const BookFixture &book, QDate from = day("2026-11-17"), QDate to = day("2026-12-17"))
{
    // The default dates span a month ending on bill 5's date, so of purchases() bills 1, 3, 4 and
    // 5 fall within and bill 2 falls before.
    return goodsCriteria(book.path(), book.industry(), book.sizes(), QStringLiteral("qJHD"), from, to);
}

void tick(QList<TQryBox> &boxes, const QStringList &names)
{
    // assembly passes the same mixed list of group and money names to both c.groups and c.money.
    tickBoxes(boxes, names);
}

QList<Bill> purchases()
{
    // Five purchase bills, each placed to test one rule. With the default dates, place 仓库 and
    // codes A01,A02, only bill 1 and bill 5 remain.
    return {
        {"JHD", 1, day("2026-12-01"), "仓库", "供应商甲", {{"A01", 1, 10}, {"A02", 2, 20}}},
        {"JHD", 2, day("2026-10-01"), "仓库", "供应商甲", {{"A02", 100, 1000}}},     // before the dates
        {"JHD", 3, day("2026-12-05"), "仓库二", "供应商乙", {{"A02", 1000, 9000}}},  // another place
        {"JHD", 4, day("2026-12-10"), "仓库", "供应商乙", {{"A03", 7, 70}}},         // not listed
        {"JHD", 5, day("2026-12-17"), "仓库", "供应商乙", {{"A01", 4, 40}}},         // the end date counts
    };
}

// The plan through the run engine, as the window runs it.
std::shared_ptr<Dataset> runPlan(const TQryAssembly &a)
{
    TBookJobs jobs;
    TQryRun run(jobs);
    // The run and its jobs are destroyed on return; the shared result outlives them.
    run.start(a.plan);
    const QString outcome = waitForRun(run);
    // Any outcome other than "finished" is logged and gives a null dataset, so the caller's
    // QVERIFY(ds) fails with the reason printed.
    if (outcome != QStringLiteral("finished")) {
        qWarning("%s", qPrintable(outcome));
        return nullptr;
    }
    return run.result();
}

}  // namespace

class TestQryRules : public QObject {
    Q_OBJECT

private slots:
    // A range holding '%' or '_' anywhere becomes one LIKE over the whole text, even with commas.
    // A comma list becomes IN with numbered parameters, items trimmed of blanks. Quotes keep an
    // item's inner blank. A range of only commas and blanks gives no condition at all.
    void goodsRange_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("params");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("one character") << "A" << "cargo = :cg" << ":cg=A";
        QTest::newRow("two characters") << "AB" << "cargo = :cg" << ":cg=AB";
        QTest::newRow("percent") << "AB%" << "cargo LIKE :cg" << ":cg=AB%";
        QTest::newRow("underscore") << "A_1" << "cargo LIKE :cg" << ":cg=A_1";
        QTest::newRow("commas and blanks") << "A01, A02 ,A03" << "cargo IN (:c1, :c2, :c3)" << ":c1=A01;:c2=A02;:c3=A03";
        QTest::newRow("wildcards before commas") << "A_,B_" << "cargo LIKE :cg" << ":cg=A_,B_";
        QTest::newRow("quoted item") << "\"A 01\",B02" << "cargo IN (:c1, :c2)" << ":c1=A 01;:c2=B02";
        QTest::newRow("quote in a code") << "O'Neil" << "cargo = :cg" << ":cg=O'Neil";
        QTest::newRow("commas only") << " , ," << "" << "";
    }
    void goodsRange()
    {
        QFETCH(QString, range);
        QFETCH(QString, condition);
        QFETCH(QString, params);
        // Starts empty for each row, so paramText shows only what this range added.
        DbParams p;
        QCOMPARE(AncQryCargoCondition(range, p), condition);
        QCOMPARE(paramText(p), params);
    }

    // The second listed code's rows outside the dates or at another place stay out.
    void goodsListKeepsDatesAndPlace()
    {
        BookFixture book(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(book.ok);
        book.addBills(purchases());
        TQryCriteria c = purchase(book);
        // A place is picked, so bill 3 at 仓库二 must drop out.
        c.stock = QStringLiteral("仓库");
        c.cargoRange = QStringLiteral("A01,A02");
        tick(c.groups, {QStringLiteral("QGcargo")});
        const TQryAssembly a = AncQryAssemble(c);
        QVERIFY(a.refusal.isEmpty());
        // A01: 1 from bill 1 plus 4 from bill 5 on the end date gives 5. A02: 2 from bill 1, while
        // bill 2's 100 (before the dates) and bill 3's 1000 (another place) stay out. A03 is not
        // listed.
        const QStringList expected{QStringLiteral("A01|A01||5"), QStringLiteral("A02|A02||2")};
        // The single statement and the sliced run must agree on the row count.
        QCOMPARE(book.rows(a.sql, a.params).size(), 2);
        const std::shared_ptr<Dataset> ds = runPlan(a);
        QVERIFY(ds);
        QStringList got = datasetLines(*ds);
        for (QString &line : got)
            line = line.section(u'|', 0, 3);   // keys and quantity
        QCOMPARE(got, expected);
    }

    // grpCols is the number of leading group columns. orderBy is the exact tail of the statement,
    // or empty when no ORDER BY may appear. Garment books add 尺码系列 to the goods keys and show size
    // columns; other industries hide the size and batch boxes.
    void assembly_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("grpCols");
        QTest::addColumn<QString>("orderBy");
        QTest::newRow("bill number and date") << int(TIndustry::Spares)
                                              << QStringList{"QGdateD", "QGbillID", "QMact"}
                                              << QStringList{"单据号", "日期", "数量", "金额"} << 2
                                              << "ORDER BY billID, dateD";
        QTest::newRow("goods in a garment book")
            << int(TIndustry::Garment) << QStringList{"QGcargo"} << QStringList{"货号", "品名", "单位", "尺码系列", "数量"} << 4
            << "ORDER BY cargo COLLATE ZH, cgName COLLATE ZH, unit COLLATE ZH, sizeType COLLATE ZH";
        QTest::newRow("goods in a spares book")
            << int(TIndustry::Spares) << QStringList{"QGcargo", "QMway1"} << QStringList{"货号", "品名", "单位", "数量", "预计批发利润"}
            << 3 << "ORDER BY cargo COLLATE ZH, cgName COLLATE ZH, unit COLLATE ZH";
        QTest::newRow("sizes in a garment book")
            << int(TIndustry::Garment) << QStringList{"QGsizer", "QGtrader"} << QStringList{"供货厂商", "数量", "SZ01", "SZ02"} << 1
            << "ORDER BY trader COLLATE ZH";
        QTest::newRow("sizes hidden outside garments")
            << int(TIndustry::Spares) << QStringList{"QGsizer", "QGstock"} << QStringList{"进货地点", "数量"} << 1
            << "ORDER BY stock COLLATE ZH";
        QTest::newRow("batch box hidden outside food")
            << int(TIndustry::Spares) << QStringList{"QGlotDate"} << QStringList{"数量"} << 0 << "";
        QTest::newRow("totals") << int(TIndustry::Spares) << QStringList{"QMact", "QMnew"}
                                << QStringList{"数量", "金额", "进货价金额"} << 0 << "";
    }
    void assembly()
    {
        QFETCH(int, industry);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, columns);
        QFETCH(int, grpCols);
        QFETCH(QString, orderBy);
        // The 2 here matches the two size columns SZ01 and SZ02 expected in garment rows.
        BookFixture book(TIndustry(industry), 2, BookFixture::Opened);
        QVERIFY(book.ok);
        book.addBills(purchases());
        TQryCriteria c = purchase(book);
        tick(c.groups, ticked);
        tick(c.money, ticked);
        const TQryAssembly a = AncQryAssemble(c);
        QCOMPARE(a.QGrpCols, grpCols);
        // ORDER BY appears exactly when one is expected, and endsWith then checks that it closes
        // the statement.
        QCOMPARE(a.sql.contains(QStringLiteral("ORDER BY")), !orderBy.isEmpty());
        if (!orderBy.isEmpty())
            QVERIFY2(a.sql.endsWith(orderBy), qPrintable(a.sql));
        const std::shared_ptr<Dataset> ds = runPlan(a);
        QVERIFY(ds);
        QStringList names;
        for (int f = 0; f < ds->FieldCount(); ++f)
            names << ds->Fields(f).fieldName();
        QCOMPARE(names, columns);
        // The one statement gives the rows of the sliced run.
        QCOMPARE(book.rows(a.sql, a.params).size(), ds->RecordCount());
    }

    // User captions that quote, bracket, repeat a sum's name or are empty:
    // the statement runs and the roles are found by position.
    void oddCaptions()
    {
        BookFixture book(TIndustry::Garment, 2, BookFixture::Opened);
        QVERIFY(book.ok);
        book.addBills(purchases());
        TQryCriteria c = purchase(book);
        c.attrs = {QStringLiteral("数量"), QStringLiteral("a\"b"), QStringLiteral("x]y"), QString(),
                   QStringLiteral("单据号"), QStringLiteral("尺码系列")};
        c.groups = AncQrySumGroupBoxes({true, true, false, QStringLiteral("进货地点"), QStringLiteral("供货厂商"),
                                        TIndustry::Garment, false, c.attrs, QStringLiteral("货号")});
        tick(c.groups, {"QGbillID", "QGcargo", "QGattr1", "QGattr2", "QGattr3", "QGattr4", "QGattr5", "QGattr6",
                        "QGtrader", "QGsizer"});
        tick(c.money, {"QMact"});
        const TQryAssembly a = AncQryAssemble(c);
        // 单据号, 供货厂商, 货号 品名 单位 尺码系列, attr3 2 1 6 5 4, then 数量 金额 SZ01 SZ02.
        QCOMPARE(a.QGrpCols, 12);
        QCOMPARE(a.colBillID, 0);
        QCOMPARE(a.colTrader, 1);
        QCOMPARE(a.colCargo, 2);
        QCOMPARE(a.colSizeType, 5);
        // The sums start right after the twelve group columns, at positions 12 and 13, with the
        // size columns from 14.
        QCOMPARE(a.colQty, 12);
        QCOMPARE(a.colMoney, 13);
        QCOMPARE(a.colFirstSize, 14);
        const std::shared_ptr<Dataset> ds = runPlan(a);
        QVERIFY(ds);
        // 16 columns: 12 keys, 数量 and 金额, then the two sizes.
        QCOMPARE(ds->FieldCount(), 16);
        QStringList names;
        for (int f = 0; f < ds->FieldCount(); ++f)
            names << ds->Fields(f).fieldName();
        // An empty or repeated caption is renamed; the titles keep the captions.
        QCOMPARE(names, (QStringList{"单据号", "供货厂商", "货号", "品名", "单位", "尺码系列", "x]y", "a\"b",
                                     "数量_attr1", "尺码系列_attr6", "单据号_attr5", "attr4", "数量", "金额", "SZ01", "SZ02"}));
        // Positions 5 to 11 are 尺码系列 and the six attribute columns. In the titles a repeated
        // caption stays as given, while the empty one still reads attr4.
        QCOMPARE(a.titles.mid(5, 7), (QStringList{"尺码系列", "x]y", "a\"b", "数量", "尺码系列", "单据号", "attr4"}));
        QStringList bills, qty, money;
        for (int pos = 0; pos < ds->RecordCount(); ++pos) {
            // rowIdAt maps a display position to the row id that textAt expects.
            const int row = ds->rowIdAt(pos);
            bills << ds->textAt(row, a.colBillID);
            qty << ds->textAt(row, a.colQty);
            money << ds->textAt(row, a.colMoney);
        }
        // No place is picked here, so bill 3 at 仓库二 counts. Bill 1 gives two rows, one per goods
        // code, and bill 2 before the dates is absent.
        QCOMPARE(bills, (QStringList{"1", "1", "3", "4", "5"}));
        QCOMPARE(qty, (QStringList{"1", "2", "1000", "7", "4"}));
        QCOMPARE(money, (QStringList{"10", "20", "9000", "70", "40"}));
    }

    // A ticked money box adds nothing while the user lacks the money right.
    void moneyRight_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("right held") << true << QStringList{"数量", "金额", "预计零售利润"};
        QTest::newRow("right off") << false << QStringList{"数量"};
    }
    void moneyRight()
    {
        QFETCH(bool, right);
        QFETCH(QStringList, columns);
        BookFixture book(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(book.ok);
        TQryCriteria c = purchase(book);
        // Only rightQ[1] is switched. With it off, the money columns are dropped from both the
        // sums and the statement.
        c.rightQ[1] = right;
        tick(c.money, {"QMact", "QMway2"});
        const TQryAssembly a = AncQryAssemble(c);
        QStringList names;
        for (const TQrySumColumn &s : a.sums.sums)
            names << s.name;
        QCOMPARE(names, columns);
        // -1 marks that no money column exists.
        QCOMPARE(a.colMoney, right ? 1 : -1);
        QCOMPARE(a.sql.contains(QStringLiteral("actMoney")), right);
    }

    void datesAndPicks()
    {
        BookFixture book(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(book.ok);
        // A start date after the end date is refused before anything is planned, leaving no steps.
        TQryCriteria c = purchase(book, day("2026-12-18"), day("2026-12-17"));
        TQryAssembly a = AncQryAssemble(c);
        QCOMPARE(a.refusal, QStringLiteral("开始日期不能晚于截止日期！"));
        QVERIFY(a.plan.steps.isEmpty());

        c = purchase(book, day("2026-12-17"), day("2026-12-17"));
        c.stock = QStringLiteral("仓库");
        c.trader = QStringLiteral("O'Neil");
        a = AncQryAssemble(c);
        QVERIFY(a.refusal.isEmpty());
        // The end date 12-17 becomes the bound :t = 12-18 with dateD < :t, so the whole end day
        // counts. The place and partner parameters come before the dates.
        QCOMPARE(a.QStrW, QStringLiteral("dateD >= :s AND dateD < :t AND stock = :stock AND trader = :trader"));
        QCOMPARE(paramText(a.params), QStringLiteral(":stock=仓库;:trader=O'Neil;:s=2026-12-17;:t=2026-12-18"));
        QCOMPARE(a.sums.from, day("2026-12-17"));
        QCOMPARE(a.sums.to, day("2026-12-18"));
        // A balance counts everything up to its end date.
        c.balance = true;
        a = AncQryAssemble(c);
        // The condition starts with the upper bound alone, with no :s lower bound.
        QCOMPARE(a.QStrW.left(12), QStringLiteral("dateD < :t A"));
        QVERIFY(!a.sums.from.isValid());
    }

    // The money tables group by the year and month of their dates.
    void moneyWindowYearMonth()
    {
        BookFixture book(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(book.ok);
        // Three payments in two months: 5 in November, and 7 + 11 = 18 in December across two
        // places.
        book.conn.execute(QStringLiteral("INSERT INTO FKD(billID, dateD, stock, trader, actMoney) VALUES "
                                         "(1, '2026-11-20', '现金', '甲', 5), (2, '2026-12-02', '现金', '甲', 7), "
                                         "(3, '2026-12-09', '银行', '乙', 11)"));
        TQryCriteria c = purchase(book);
        c.kind = TQrySumKind::Money;
        // Not a goods window, so no cargo condition may enter QStrW.
        c.cargoo = false;
        c.source = QStringLiteral("FKD");
        c.rangeTable = QStringLiteral("FKD");
        c.cargoRange = QStringLiteral("A01");   // not a goods window: ignored
        c.groups = AncQrySumGroupBoxes({false, false, false, QStringLiteral("银行账户"), QStringLiteral("供货厂商"),
                                        TIndustry::Spares, false, {}, {}});
        tick(c.groups, {"QGyearD", "QGmonthD"});
        const TQryAssembly a = AncQryAssemble(c);
        // Each group expression is followed by a comma, the last one included.
        QCOMPARE(a.QStrG, QStringLiteral("Year(dateD),Month(dateD),"));
        QVERIFY(!a.QStrW.contains(QStringLiteral("cargo")));
        const std::shared_ptr<Dataset> ds = runPlan(a);
        QVERIFY(ds);
        QCOMPARE(datasetLines(*ds), (QStringList{"2026|11|5", "2026|12|18"}));
        QCOMPARE(ds->Fields(0).fieldName(), QStringLiteral("年份"));
    }

    void moneyTypes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        // Each expected string is the place label and state, the partner label and state, the
        // partner filter, the English name, then the two Chinese names; deposits have an empty
        // filter.
        QTest::newRow("deposits") << 0 << "存款账户 on|厂商客户 off||qUYK|存款统计|存款进销存一览";
        QTest::newRow("payables") << 1 << "存款账户 off|应付厂商 on|defType=2|qUYF|应付统计|应付进销存一览";
        QTest::newRow("receivables") << 2 << "存款账户 off|应收客户 on|defType=3|qUYS|应收统计|应收进销存一览";
    }
    void moneyTypes()
    {
        QFETCH(int, index);
        QFETCH(QString, expected);
        const TQryMoneyType t = AncQryMoneyType(index);
        const auto on = [](bool b) { return b ? QStringLiteral(" on") : QStringLiteral(" off"); };
        QCOMPARE(QStringList({t.stockLabel + on(t.stockEnabled), t.traderLabel + on(t.traderEnabled), t.traderFilter,
                              t.nameEn, t.nameCnBalance, t.nameCnOverview})
                     .join(u'|'),
                 expected);
    }

    void sizeTitles()
    {
        // Given titles with the flag set are used as they are. With none and the flag off, names
        // are numbered from S01 with two digits, one per size.
        QCOMPARE(AncQrySizeTitles({"S", "M", "L"}, true, 3), (QStringList{"S", "M", "L"}));
        QCOMPARE(AncQrySizeTitles({}, false, 3), (QStringList{"S01", "S02", "S03"}));
    }
};

// Runs without a GUI application object; these tests create no widgets.
QTEST_GUILESS_MAIN(TestQryRules)
#include "tst_qryrules.moc"
