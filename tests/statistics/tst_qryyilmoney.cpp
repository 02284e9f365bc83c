// The money overview on a real book: the rows of the three money types worked
// out by hand, the plan against the five statements over the views, the
// window's titles, footers and its earlier result.
#include "QryTestRun.h"
#include "QryTestWindows.h"
#include "QryYilMoney.h"
#include "QryYilMoneyRules.h"
#include "MessageSink.h"

#include <QDateEdit>
#include <QRadioButton>
#include <QTest>

namespace {

using Row = BookFixture::BillRow;

// Places A and B, suppliers, customers (one written "abc" before the dates and
// "ABC" within them), franchise shops; money with two decimals; income and
// expense without an account in two weeks of December. Before
// 2026-12-01: history; within December: the movements; sums that come to
// 0.10 + 0.20 - 0.30 and 0.30 - 0.30.
void fillBook(BookFixture &b)
{
    b.run({QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('A', 1), ('B', 1), ('供甲', 2), ('供乙', 2), ('供零', 2), "
                          "('客乙', 3), ('客丁', 3), ('abc', 3), ('零客', 3), ('新客', 3), ('加盟丙', 4), ('加盟戊', 4)"),
           QStringLiteral("INSERT INTO tBanker(banker) VALUES('现金'), ('银行'), ('零户'), ('保险箱'), ('空户')")});
    b.addBills({
        {"JHD", 1, day("2026-11-05"), "A", "供甲", {Row{"G1", 10, 100.10}}},
        {"JHD", 4, day("2026-11-06"), "A", "供零", {Row{"G1", 1, 0.30}}},
        {"XSD", 1, day("2026-11-07"), "A", "客乙", {Row{"G1", 2, 50.10}, Row{"G1", 1, 30.10}}},
        {"XSD", 3, day("2026-11-07"), "A", "零客", {Row{"G1", 1, 0.10}}},
        {"XSD", 4, day("2026-11-08"), "B", "零客", {Row{"G1", 1, 0.20}}},
        {"XSD", 5, day("2026-11-09"), "B", "客丁", {Row{"G1", 1, 40}}},
        {"JHD", 2, day("2026-12-02"), "A", "供甲", {Row{"G1", 2, 20.02}}},
        {"JHD", 3, day("2026-12-03"), "供乙", "供乙", {Row{"G1", 1, 7.77}}},   // its place is its supplier
        {"XSD", 2, day("2026-12-05"), "B", "加盟丙", {Row{"G1", 1, 15.15}}},  // a sale to a franchise shop
        {"XSD", 6, day("2026-12-06"), "B", "新客", {Row{"G1", 1, 9.99}}},
        {"DBD", 1, day("2026-12-06"), "A", "加盟丙", {Row{"G1", 1, 12.12}}},  // a transfer to it
        {"DBD", 2, day("2026-12-30"), "B", "加盟戊", {Row{"G1", 1, 5.05}}},
    });
    b.run({QStringLiteral("INSERT INTO FKD(billID, dateD, stock, trader, actMoney) VALUES(1, '2026-11-06', '银行', '供甲', 50.05), "
                          "(2, '2026-12-04', '现金', '供甲', 10.01), (3, '2026-11-10', '零户', '供零', 0.30)"),
           QStringLiteral("INSERT INTO SKD(billID, dateD, stock, trader, actMoney) VALUES(1, '2026-11-08', '现金', '客乙', 30.30), "
                          "(2, '2026-11-09', '现金', 'abc', 0.10), (3, '2026-12-07', '银行', 'ABC', 0.20), "
                          "(4, '2026-12-08', '现金', '客乙', 10.00), (5, '2026-11-10', '零户', '零客', 0.30)"),
           QStringLiteral("INSERT INTO SZD(billID, dateD, stock, trader, actMoney) VALUES(1, '2026-11-10', '现金', NULL, -5.55), "
                          "(2, '2026-12-09', '银行', NULL, 35.35), (3, '2026-12-31', '保险箱', NULL, 1.11), "
                          "(4, '2026-11-01', NULL, NULL, 0.50), (5, '2026-12-02', NULL, NULL, 1.00), (6, '2026-12-20', NULL, NULL, 2.00)")});
}

// Rows as "key|field|field...", sums to the fen, empty where the field is.
QStringList lines(const Dataset &ds)
{
    QStringList out;
    for (int pos = 0; pos < ds.RecordCount(); ++pos) {
        QStringList cells;
        for (int f = 0; f < ds.FieldCount(); ++f) {
            const QVariant v = ds.valueAt(ds.rowIdAt(pos), f);
            cells << (v.isNull() ? QString() : f == 0 ? v.toString() : v.value<Currency>().toString(2));
        }
        out << cells.join(u'|');
    }
    return out;
}

TQryCriteria criteria(const BookFixture &b, const QDate &begin, const QDate &end, const QString &pick, int type)
{
    TQryCriteria c;
    c.dateB = begin;
    c.dateE = end;
    (type == 0 ? c.stock : c.trader) = pick;
    c.bookPath = b.path();
    return c;
}

std::shared_ptr<Dataset> runForm(const BookFixture &b, int type, const QDate &begin, const QDate &end, const QString &pick = {},
                                 int sliceDays = 0)
{
    TBookJobs jobs;
    TQryRun run(jobs);
    TQryRunPlan plan = YilMoneyAssemble(criteria(b, begin, end, pick, type), type).plan;
    plan.sliceDays = sliceDays;
    run.start(plan);
    if (waitForRun(run) != QLatin1String("finished"))
        return nullptr;
    return run.result();
}

const QDate kBegin = day("2026-12-01"), kEnd = day("2026-12-31");

}  // namespace

class TestQryYilMoney : public QObject {
    Q_OBJECT
private slots:
    // The rows of December worked out by hand, from the plan and from the five
    // statements: the opening's keys first in their order, then those a later
    // statement names first ("新客" by the increases, "加盟戊" only by the
    // closing); "abc" and "ABC" one row with the first spelling; rows whose
    // sums come to zero exactly are gone, a row with only a balance stays.
    // 期初 + 增加 - 减少 (+ 其它) = 期末 on every row, except where the views
    // count a bill on one side only (`gaps`): the purchase whose place is its
    // supplier (increases, not payables), the sale to a franchise shop
    // (increases, not receivables) and the transfers to one (receivables, not increases).
    void rowsOfTheMoneyTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("gaps");   // key:gap
        QTest::newRow("存款") << 0
                            << QStringList{"|0.50|||3.00|3.50", "现金|24.85|10.00|10.01||24.84", "银行|-50.05|0.20||35.35|-14.50", "保险箱||||1.11|1.11"}
                            << QStringList{};
        QTest::newRow("应付") << 1 << QStringList{"供甲|50.05|20.02|10.01|60.06", "供乙||7.77||"} << QStringList{"供乙:7.77"};
        QTest::newRow("应收") << 2
                            << QStringList{"abc|-0.10||0.20|-0.30", "客丁|40.00|||40.00", "客乙|49.90||10.00|39.90",
                                           "加盟丙||15.15||12.12", "新客||9.99||9.99", "加盟戊||||5.05"}
                            << QStringList{"加盟丙:3.03", "加盟戊:-5.05"};
    }
    void rowsOfTheMoneyTypes()
    {
        QFETCH(int, type);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, gaps);
        BookFixture b(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        const auto ds = runForm(b, type, kBegin, kEnd);
        QVERIFY(ds);
        QCOMPARE(lines(*ds), rows);
        QCOMPARE(lines(*YilMoneyRunStatements(b.conn, type, kBegin, kEnd, {})), rows);
        QStringList found;
        for (int pos = 0; pos < ds->RecordCount(); ++pos) {
            const auto at = [&](const char *field) {
                const QVariant v = ds->valueAt(ds->rowIdAt(pos), ds->FieldByName(QLatin1String(field)).index());
                return v.isNull() ? Currency() : v.value<Currency>();
            };
            Currency gap = at("QCmoney") + at("BaseZmoney") - at("BaseJmoney") - at("QMmoney");
            if (type == 0)
                gap = gap + at("SZmoney");
            if (gap != Currency())
                found << ds->valueAt(ds->rowIdAt(pos), 0).toString() + u':' + gap.toString(2);
        }
        QCOMPARE(found, gaps);
    }

    // The plan gives the five statements' merged rows: every money type, with
    // and without a pick, begin dates on the first bill's day, within the
    // history and after the last bill, end dates before, within and after;
    // the few money bills read at once and in slices of a day.
    void planEqualsStatements()
    {
        BookFixture b(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        const QList<std::pair<int, QStringList>> picks{{0, {QString(), QStringLiteral("银行"), QStringLiteral("空户")}},
                                                       {1, {QString(), QStringLiteral("供甲"), QStringLiteral("供乙")}},
                                                       {2, {QString(), QStringLiteral("ABC"), QStringLiteral("加盟丙")}}};
        const QList<std::pair<QDate, QDate>> ranges{{day("2026-11-05"), day("2026-11-05")}, {day("2026-11-05"), kEnd},
                                                    {day("2026-11-08"), day("2026-12-06")}, {kBegin, kEnd},
                                                    {day("2027-01-01"), day("2027-01-31")}, {day("2026-01-01"), day("2026-11-04")}};
        for (const auto &[type, names] : picks)
            for (const QString &pick : names)
                for (const auto &[begin, end] : ranges)
                    for (int sliceDays : {0, 1}) {
                        const auto ours = runForm(b, type, begin, end, pick, sliceDays);
                        QVERIFY(ours);
                        QCOMPARE(lines(*ours), lines(*YilMoneyRunStatements(b.conn, type, begin, end, pick)));
                    }
    }

    // A chosen account or partner restricts every statement: its row alone,
    // a partner chosen in another spelling included.
    void pickRestricts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("account") << 0 << "银行" << QStringList{"银行|-50.05|0.20||35.35|-14.50"};
        QTest::newRow("supplier") << 1 << "供甲" << QStringList{"供甲|50.05|20.02|10.01|60.06"};
        QTest::newRow("self-supplied") << 1 << "供乙" << QStringList{"供乙||7.77||"};
        QTest::newRow("customer, other case") << 2 << "ABC" << QStringList{"abc|-0.10||0.20|-0.30"};
        QTest::newRow("nothing") << 0 << "空户" << QStringList{};
    }
    void pickRestricts()
    {
        QFETCH(int, type);
        QFETCH(QString, pick);
        QFETCH(QStringList, rows);
        BookFixture b(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        const auto ours = runForm(b, type, kBegin, kEnd, pick);
        QVERIFY(ours);
        QCOMPARE(lines(*ours), rows);
    }

    // The window: the titles of each money type, footer sums to the fen, empty
    // cells where a sum is zero; after switching the type, "回到上次查询结果"
    // shows the earlier result with its titles; a begin date after the end is refused.
    void window()
    {
        ScriptedMessageSink sink;
        Book b(TIndustry::Spares);
        QVERIFY(b.fx.ok);
        fillBook(b.fx);
        QVERIFY(b.open());
        TFrmQryYilMoney w(b.state);
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("钱款进销存一览"));
        QVERIFY(w.QWShowZero->isHidden() && w.GbSels->isHidden() && w.GbSums->isHidden());
        w.QWdateB->setDate(kBegin);
        w.QWdateE->setDate(kEnd);
        const QList<std::tuple<QRadioButton *, QStringList, QStringList>> types{
            {w.RbYK, {"存款账户", "期初余额", "销售收款增加", "进货付款减少", "其它收支增加", "期末余额"},
             {"", "-24.70", "10.20", "10.01", "39.46", "14.95"}},
            {w.RbYF, {"应付账户", "期初余额", "采购进货增加", "采购付款减少", "期末余额"}, {"", "50.05", "27.79", "10.01", "60.06"}},
            {w.RbYS, {"应收账户", "期初余额", "销售发货增加", "销售收款减少", "期末余额"},
             {"", "89.80", "25.14", "10.20", "106.76"}}};
        for (const auto &[radio, titles, footers] : types) {
            if (!w.BtnApply->isVisible())
                w.AcMainReQueryExecute();
            radio->click();
            QVERIFY(apply(w));
            QCOMPARE(columnTitles(*w.GrdMain), titles);
            QStringList sums;
            for (int c = 0; c < w.GrdMain->ColumnCount(); ++c)
                sums << w.GrdMain->footerText(c);
            QCOMPARE(sums, footers);
            shot(w, radio == w.RbYK ? "yilmoney-yk.png" : radio == w.RbYS ? "yilmoney-ys.png" : "yilmoney-yf.png");
        }
        // The last result is 应收: its empty cells and its rows.
        QCOMPARE(w.GrdMain->cellText(0, 2), QString());
        QCOMPARE(w.result()->RecordCount(), 6);
        w.AcMainReQueryExecute();
        w.RbYK->click();
        w.BtnCancel->click();
        QCOMPARE(columnTitles(*w.GrdMain), std::get<1>(types[2]));
        QCOMPARE(w.result()->RecordCount(), 6);

        w.AcMainReQueryExecute();
        w.QWdateB->setDate(kEnd.addDays(1));
        QVERIFY(!apply(w));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("开始日期不能晚于截止日期！")});
    }
};

QTEST_MAIN(TestQryYilMoney)
#include "tst_qryyilmoney.moc"
