/*
 * Checks the columns and contents of the book's reporting views against bills built by hand. One
 * shared Garment book is built once in initTestCase by shopBook, with the clock pinned to kToday,
 * and most slots query it. viewColumns, safeRate and plainClientReadsEveryView build books of
 * their own. goodsBill and moneyBill write bill headers and detail rows with derived unit prices,
 * so each expected sum below can be traced back to the bills in shopBook. The last slot also opens
 * the book files with the raw SQLite API and reads every table and view without the program's
 * connection.
 */
#include "Clock.h"
#include "BookFixture.h"

#include <QTest>
#include <sqlite3.h>

#include <memory>

namespace {

// Joins SizeColumnName(1) through SizeColumnName(n) with commas. For n of 1 or less the loop
// condition fails at once and the result is empty, so a single-size book lists no size columns.
// For n = 3 the three names come out in order 1, 2, 3.
QString sizeNames(int n)
{
    QStringList out;
    for (int k = 1; n > 1 && k <= n; ++k)
        out << SizeColumnName(k);
    return out.join(QStringLiteral(", "));
}

// Column names of every view, in order.
QMap<QString, QString> expectedViews(TIndustry ind, int n)
{
    // Only Food adds lotDate and safeDays to the bill views and lotDate, safeRate to the stock
    // views, and only Garment adds sizeType. Any other industry passes an empty piece at those
    // positions.
    const bool food = ind == TIndustry::Food, garment = ind == TIndustry::Garment;
    // The four goods-bill views share this list. The size names sit between the row columns and
    // the goods columns, and viewColumns compares the joined names as one string, so the position
    // of each piece matters.
    const QString bill = joinNonEmpty({QStringLiteral("billName, billID, dateD, yearD, monthD, proof, stock, trader, stype, staff, countt, "
                                              "pricee, acceptt, id, cargo"),
                               food ? QStringLiteral("lotDate") : QString(),
                               QStringLiteral("qty, actPrice, actMoney, discount, rowMark, rowTime, rowVip"), sizeNames(n),
                               QStringLiteral("cgName, supplyNeter, unit"),
                               food ? QStringLiteral("safeDays") : garment ? QStringLiteral("sizeType") : QString(),
                               QStringLiteral("setPrice, retPrice, newPrice, lotPrice, setMoney, newMoney, lotMoney, retMoney, "
                                              "attr1, attr2, attr3, attr4, attr5, attr6, stopp")});
    // The stock views carry fewer bill fields than the bill views. Here sizeType, or the Food
    // pair, comes before qty instead of after unit.
    const QString stock = joinNonEmpty({QStringLiteral("billName, billID, dateD, proof, stock, countt, pricee, acceptt, cargo"),
                                food ? QStringLiteral("lotDate, safeRate") : garment ? QStringLiteral("sizeType") : QString(),
                                QStringLiteral("qty"), sizeNames(n),
                                QStringLiteral("cgName, supplyNeter, unit, setPrice, retPrice, newPrice, lotPrice, setMoney, "
                                               "newMoney, actMoney, lotMoney, retMoney, discount, attr1, attr2, attr3, attr4, "
                                               "attr5, attr6, stopp")});
    // The delivered and balance lists hold the same thirteen names in different orders, and
    // viewColumns checks that order too.
    const QString delivered = QStringLiteral(
        "billName, billID, trader, dateD, proof, countt, pricee, acceptt, stype, staff, cargo, actPrice, actMoney");
    const QString balance = QStringLiteral(
        "billName, billID, trader, dateD, proof, stype, staff, cargo, actPrice, actMoney, countt, pricee, acceptt");
    // The map is keyed by view name, and QMap iterates in sorted key order, so viewColumns walks
    // the views alphabetically rather than in this listing order.
    return {{QStringLiteral("qJHD"), bill},
            {QStringLiteral("qDBD"), bill},
            {QStringLiteral("qDRD"), bill},
            {QStringLiteral("qXSD"), bill},
            {QStringLiteral("qXSDYS"), delivered},
            {QStringLiteral("qDBDYS"), delivered},
            {QStringLiteral("qUKCnoDB"), stock},
            {QStringLiteral("qUKCbyDB"), stock},
            {QStringLiteral("qUYF"), balance},
            {QStringLiteral("qUYS"), balance},
            {QStringLiteral("qUYK"), QStringLiteral("billName, billID, dateD, proof, stype, staff, stock, trader, actMoney")},
            {QStringLiteral("qVIPxsrec"), QStringLiteral("dateD, rowVIP, actMoney")},
            {QStringLiteral("qVIPScore"), QStringLiteral("VIP, vipName, mobile, discount, stopp, sumMoney, lastDate")}};
}

// Holds one detail row for goodsBill. The defaulted trailing members let a caller write only
// {cargo, qty, money}, which leaves no size values, a null member code and a null lot date.
struct Row {
    QString cargo;
    int qty;
    int money;
    QList<int> sizes = {};
    QString vip = {};
    DbValue lotDate = {};
};

// Inserts one header into the table named by code and one detail row per Row into code + "dtl",
// all under billID id. The unit price is money / qty in integer division, e.g. 20 for 4 units
// gives 5. When qty is 0 the price is 0, which avoids dividing by zero. The stype column is
// written as an empty string.
void goodsBill(BookFixture &fx, const QString &code, int id, const DbValue &date, const QString &stock,
               const QString &trader, const QList<Row> &rows)
{
    fx.conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader, stype) VALUES(:id, :d, :s, :t, '')").arg(code),
                    {{":id", id}, {":d", date}, {":s", stock}, {":t", trader}});
    for (const Row &r : rows) {
        QString cols, vals;
        // An empty vip is bound as NULL, so a row without a member carries no member code rather
        // than an empty one.
        DbParams p = {{":id", id}, {":c", r.cargo}, {":q", r.qty}, {":p", Currency::fromInt(r.qty ? r.money / r.qty : 0)},
                      {":m", Currency::fromInt(r.money)}, {":v", r.vip.isEmpty() ? DbValue::null() : DbValue(r.vip)}};
        // Size value k binds to column SizeColumnName(k + 1) through parameter :s<k>. A row with
        // fewer values leaves the remaining size columns at their defaults.
        for (int k = 0; k < r.sizes.size(); ++k) {
            cols += QLatin1Char(',') + SizeColumnName(k + 1);
            vals += QStringLiteral(",:s%1").arg(k);
            p.append({QStringLiteral(":s%1").arg(k), r.sizes[k]});
        }
        // In Food books lotDate is always written, null unless the Row sets one. Other industries
        // never name the column.
        if (fx.industry() == TIndustry::Food) {
            cols += QStringLiteral(",lotDate");
            vals += QStringLiteral(",:lot");
            p.append({QStringLiteral(":lot"), r.lotDate});
        }
        fx.conn.execute(QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty, actPrice, actMoney, rowVip%2) "
                                       "VALUES(:id, :c, :q, :p, :m, :v%3)")
                            .arg(code, cols, vals),
                        p);
    }
}

// Writes a money-bill header with no detail rows. The account name is stored in the stock column.
void moneyBill(BookFixture &fx, const QString &code, int id, const QDate &date, const QString &trader, int money,
               const QString &account)
{
    fx.conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, trader, actMoney, stock) VALUES(:id, :d, :t, :m, :a)").arg(code),
                    {{":id", id}, {":d", date}, {":t", trader}, {":m", Currency::fromInt(money)}, {":a", account}});
}

// Fixed clock date. Views that depend on the current day, such as the member year and the
// shelf-life grade, give the same results on every run once Clock is set to it.
const QDate kToday(2026, 6, 15);

// A Garment book with five size columns, with the bills the view cases read.
std::unique_ptr<BookFixture> shopBook()
{
    // If the fixture fails, the function returns null, which the QVERIFY in initTestCase rejects.
    auto fx = std::make_unique<BookFixture>(TIndustry::Garment, 5, BookFixture::Opened);
    if (!fx->ok)
        return nullptr;
    // Gives each place a defType kind from 0 to 4, which decides whether its bills are payable or
    // receivable. WH2 is registered in upper case, while bill 3 below names it as trader in lower
    // case.
    const QList<std::pair<QString, int>> places = {{"仓库", 0}, {"门店", 1}, {"WH2", 0}, {"供应商", 2}, {"客户", 3}, {"加盟商", 4}};
    for (const auto &[name, kind] : places)
        fx->conn.execute(QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES(:n, :k)"), {{":n", name}, {":k", kind}});
    // G1 is the only registered goods. Its set, new, ret and lot prices of 100, 50, 90 and 70
    // become setMoney, newMoney, retMoney and lotMoney per unit, e.g. 10 units give setMoney 1000.
    fx->conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName, sizeType, setPrice, newPrice, retPrice, lotPrice) "
                                    "VALUES('G1', '衬衫', '女身高', 100, 50, 90, 70)"));
    // V003 gets no sales, so memberScores can check a member whose sums stay empty. Each member
    // code is also used as its name.
    for (const char *vip : {"V001", "V002", "V003"})
        fx->conn.execute(QStringLiteral("INSERT INTO tVIP(VIP, vipName) VALUES(:v, :v)"), {{":v", DbValue(vip)}});

    const QDate march(2026, 3, 1);
    goodsBill(*fx, "JHD", 1, march, "仓库", "供应商",
              {{"G1", 10, 500, {2, 2, 2, 2, 2}}, {"X9", 4, 20, {0, 4, 0, 0, 0}}});   // X9 is not registered
    // Bills 2 and 3 name their own place as supplier, the second in a different case, so qUYF
    // leaves both out.
    goodsBill(*fx, "JHD", 2, march, "仓库", "仓库", {{"G1", 1, 50, {1, 0, 0, 0, 0}}});
    goodsBill(*fx, "JHD", 3, march, "WH2", "wh2", {{"G1", 1, 50, {1, 0, 0, 0, 0}}});
    // The two rows spell the member code in different cases, and qVIPScore still sums both for
    // V001: 160 + 80 = 240. Both rows have unit price 80, so qUYS merges them into one row of 240.
    goodsBill(*fx, "XSD", 1, march, "仓库", "客户",
              {{"G1", 2, 160, {0, 1, 1, 0, 0}, "v001"}, {"G1", 1, 80, {0, 0, 0, 1, 0}, "V001"}});
    goodsBill(*fx, "XSD", 2, march, "门店", "加盟商", {{"G1", 1, 80, {0, 0, 1, 0, 0}}});
    // Dated one second before the year ends, so yearD and the member year count it as 2025. It
    // still falls inside the last-day balance cut-off.
    goodsBill(*fx, "XSD", 3, QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "门店", "散客",
              {{"G1", 1, 90, {0, 0, 1, 0, 0}, "V002"}});
    // One customer written in two cases; goods codes differing in case within one bill.
    goodsBill(*fx, "XSD", 4, march, "WH2", "Shop K", {{"x9", 1, 10}, {"X9", 2, 20}});
    goodsBill(*fx, "XSD", 5, march, "WH2", "SHOP K", {{"X9", 1, 20}});
    // Bills 1 and 2 send goods out of the kind-0 place, and bill 3 brings one unit back from the
    // kind-4 place. That leaves the kind-4 place at 0 in qUKCbyDB.
    goodsBill(*fx, "DBD", 1, march, "仓库", "门店", {{"G1", 2, 100, {0, 0, 2, 0, 0}}});
    goodsBill(*fx, "DBD", 2, march, "仓库", "加盟商", {{"G1", 1, 60, {0, 0, 1, 0, 0}}});
    goodsBill(*fx, "DBD", 3, march, "加盟商", "仓库", {{"G1", 1, 60, {0, 0, 1, 0, 0}}});
    // A payment to the supplier, a receipt from the customer dated after March so balanceUpToDate
    // can cut it off, and a negative entry.
    moneyBill(*fx, "FKD", 1, march, "供应商", 100, "现金");
    moneyBill(*fx, "SKD", 1, QDate(2026, 4, 1), "客户", 200, "现金");
    moneyBill(*fx, "SZD", 1, march, "仓库", -30, "现金");
    return fx;
}

}  // namespace

class TstSchemaViews : public QObject {
    Q_OBJECT
    std::unique_ptr<BookFixture> shop;

    // Runs a query on the shared shop book and returns each row as a list of text values.
    QList<QStringList> rows(const QString &sql, const DbParams &params = {}) { return shop->rows(sql, params); }

private slots:
    void initTestCase()
    {
        // Registered before any query, so typed view columns such as setMoney come back as
        // Currency (see expressionColumnsAreTyped).
        RegisterViewColumnTypes();
        // The clock is pinned before the book is built and queried, because the date-dependent
        // views read it.
        Clock::setNow(QDateTime(kToday, QTime(12, 0)));
        shop = shopBook();
        QVERIFY(shop);
    }
    void cleanupTestCase()
    {
        shop.reset();
        Clock::reset();
    }

    // addTradeRows supplies the industry and sizes columns fetched below.
    void viewColumns_data() { addTradeRows(); }
    void viewColumns()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        // Each data row gets a fresh book, because the column lists depend on the industry and the
        // size count.
        BookFixture fx(TIndustry(industry), sizes, BookFixture::Opened);
        QVERIFY(fx.ok);
        const QMap<QString, QString> expected = expectedViews(TIndustry(industry), sizes);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QStringList names;
            for (const QStringList &r : fx.rows(QStringLiteral("SELECT name FROM pragma_table_info(:v)"), {{":v", it.key()}}))
                names << r[0];
            // Both sides carry the view name, so a failure message shows which view differs.
            QCOMPARE(it.key() + QLatin1String(": ") + names.join(QStringLiteral(", ")), it.key() + QLatin1String(": ") + it.value());
        }
    }

    void stock_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("cargo");
        QTest::addColumn<QStringList>("sums");   // qty, actMoney, setMoney, SZ03
        // 仓库 G1: bought 10 + 1, sold 3 (two rows) for 240; transfers 2 and 1 out, 1 back in.
        QTest::newRow("sale lowers stock") << "qUKCnoDB" << "仓库" << "G1" << QStringList{"8", "310", "800", "1"};
        // With transfers counted: 8 − 2 − 1 + 1 = 6 units, money 310 − 100 − 60 + 60 = 210,
        // setMoney 600, and SZ03 1 − 2 − 1 + 1 = −1.
        QTest::newRow("transfers at sender") << "qUKCbyDB" << "仓库" << "G1" << QStringList{"6", "210", "600", "-1"};
        // At this place there are only the sales of 80 and 90, giving −2 units, −170 and −2 in
        // SZ03 without transfers. Adding the 2 units worth 100 received by transfer brings it to 0
        // and −70.
        QTest::newRow("no transfer at receiver") << "qUKCnoDB" << "门店" << "G1" << QStringList{"-2", "-170", "-200", "-2"};
        QTest::newRow("transfer at receiver") << "qUKCbyDB" << "门店" << "G1" << QStringList{"0", "-70", "0", "0"};
        // The kind-4 place receives one unit for 60 and returns it for 60, so it nets to zero.
        QTest::newRow("franchise in and out") << "qUKCbyDB" << "加盟商" << "G1" << QStringList{"0", "0", "0", "0"};
        // X9 has no tCargo row, so setMoney sums to NULL, which is expected as an empty string.
        // The purchase's qty 4 and money 20 still come through.
        QTest::newRow("unregistered goods") << "qUKCbyDB" << "仓库" << "X9" << QStringList{"4", "20", QString(), "0"};
        // Lower-case place and goods codes still match WH2 and G1, giving one unit bought for 50
        // with setMoney 100.
        QTest::newRow("place in other case") << "qUKCbyDB" << "wh2" << "g1" << QStringList{"1", "50", "100", "0"};
    }
    void stock()
    {
        QFETCH(QString, view);
        QFETCH(QString, place);
        QFETCH(QString, cargo);
        QFETCH(QStringList, sums);
        // Place and goods are bound as parameters. The view name is spliced in as text, because a
        // table name cannot be bound.
        const auto r = rows(QStringLiteral("SELECT SUM(qty), SUM(actMoney), SUM(setMoney), SUM(SZ03) FROM %1 "
                                           "WHERE stock=:s AND cargo=:c").arg(view),
                            {{":s", place}, {":c", cargo}});
        // r.value(0) is an empty list when no row comes back, so a missing group fails the
        // comparison instead of crashing.
        QCOMPARE(r.value(0), sums);
    }

    void billRowViews()
    {
        // A transfer seen from the receiving place; rows of unregistered goods keep quantity and amount.
        QCOMPARE(rows(QStringLiteral("SELECT billName, stock, trader, qty, SZ03 FROM qDRD WHERE billID=1")),
                 (QList<QStringList>{{"DRD", "门店", "仓库", "2", "2"}}));
        // X9 is unregistered, so cgName and setMoney, which come from the goods, are empty, while
        // the bill's own qty and money come through.
        QCOMPARE(rows(QStringLiteral("SELECT billName, yearD, monthD, qty, actMoney, cgName, setMoney FROM qJHD WHERE cargo='X9'")),
                 (QList<QStringList>{{"JHD", "2026", "3", "4", "20", QString(), QString()}}));
        // Bill 3 is dated 23:59:59 on the last day of 2025, so yearD and monthD stay 2025 and 12.
        // The four money columns are one unit times each registered price.
        QCOMPARE(rows(QStringLiteral("SELECT yearD, monthD, sizeType, setMoney, newMoney, lotMoney, retMoney FROM qXSD "
                                     "WHERE billID=3")),
                 (QList<QStringList>{{"2025", "12", "女身高", "100", "50", "70", "90"}}));
    }

    void payables()
    {
        // A purchase whose place is its own supplier (in any case) is not owed; a payment counts against.
        QCOMPARE(rows(QStringLiteral("SELECT billName, billID, trader, cargo, actPrice, actMoney FROM qUYF ORDER BY billName DESC, cargo")),
                 (QList<QStringList>{{"JHD", "1", "供应商", "G1", "50", "500"},
                                     {"JHD", "1", "供应商", "X9", "5", "20"},
                                     {"FKD", "1", "供应商", "款", "0", "-100"}}));
    }

    void receivables()
    {
        // Sales to kind 4 and transfers to own places are not receivable; transfers to and from kind 4 are.
        QCOMPARE(rows(QStringLiteral("SELECT billName, billID, trader, cargo, actPrice, actMoney FROM qUYS "
                                     "WHERE trader<>'shop k' ORDER BY billName, billID")),
                 (QList<QStringList>{{"SKD", "1", "客户", "款", "0", "-200"},
                                     {"调拨发货", "2", "加盟商", "G1", "60", "60"},
                                     {"调拨退货", "3", "加盟商", "G1", "60", "-60"},
                                     {"销售发货", "1", "客户", "G1", "80", "240"},
                                     {"销售发货", "3", "散客", "G1", "90", "90"}}));
    }

    void deliveriesGroupGoodsWithoutCase()
    {
        // Rows of one bill, goods and price are summed, as Jet groups text without regard to case.
        QCOMPARE(rows(QStringLiteral("SELECT billID, upper(cargo), actPrice, actMoney FROM qXSDYS WHERE trader='shop k' "
                                     "ORDER BY billID")),
                 (QList<QStringList>{{"4", "X9", "10", "30"}, {"5", "X9", "20", "20"}}));
    }

    void balanceUpToDate_data()
    {
        QTest::addColumn<QString>("trader");
        QTest::addColumn<QDate>("upTo");
        QTest::addColumn<QString>("balance");
        // 240 is the sale of March 1; the receipt of April 1 is not yet included.
        QTest::newRow("before the receipt") << "客户" << QDate(2026, 3, 31) << "240";
        // Including April 1 subtracts the 200 receipt: 240 − 200 = 40.
        QTest::newRow("receipt day included") << "客户" << QDate(2026, 4, 1) << "40";
        // The sale at 23:59:59 still counts, because the cut-off is the start of the next day.
        QTest::newRow("time on the last day") << "散客" << QDate(2025, 12, 31) << "90";
        // Bills 4 and 5, written to Shop K and SHOP K, add up to 30 + 20 = 50.
        QTest::newRow("partner in any case") << "shop k" << QDate(2026, 3, 1) << "50";
        // The transfer of 60 and its return of −60 cancel out.
        QTest::newRow("franchise nets out") << "加盟商" << QDate(2026, 12, 31) << "0";
    }
    void balanceUpToDate()
    {
        QFETCH(QString, trader);
        QFETCH(QDate, upTo);
        QFETCH(QString, balance);
        // dateD < upTo + 1 day takes in the whole of upTo, whatever the time of day. The chained
        // value() calls give an empty string when no row or column comes back.
        QCOMPARE(rows(QStringLiteral("SELECT SUM(actMoney) FROM qUYS WHERE trader=:t AND dateD<:e"),
                      {{":t", trader}, {":e", upTo.addDays(1)}})
                     .value(0)
                     .value(0),
                 balance);
    }

    void accounts()
    {
        // Only money bills appear: the payment shows as −100, the receipt as 200, and the −30
        // entry keeps its sign.
        QCOMPARE(rows(QStringLiteral("SELECT billName, actMoney FROM qUYK ORDER BY billName")),
                 (QList<QStringList>{{"FKD", "-100"}, {"SKD", "200"}, {"SZD", "-30"}}));
    }

    void memberScores()
    {
        // Sales of this calendar year only; members without any keep their row with empty sums.
        QCOMPARE(rows(QStringLiteral("SELECT VIP, sumMoney, lastDate FROM qVIPScore ORDER BY VIP")),
                 (QList<QStringList>{{"V001", "240", "2026-03-01"}, {"V002", QString(), QString()}, {"V003", QString(), QString()}}));
    }

    void expressionColumnsAreTyped()
    {
        // setMoney for bill 1's G1 row is 10 units × 100 = 1000.
        DbStatement st(shop->conn, QStringLiteral("SELECT setMoney, yearD FROM qJHD WHERE cargo='G1' AND billID=1"));
        QVERIFY(st.next());
        QCOMPARE(st.value(1).toInt(), 2026);
        // The value carries the Currency meta type, which relies on the types registered in
        // initTestCase.
        QCOMPARE(st.value(0).metaType(), QMetaType::fromType<Currency>());
        QCOMPARE(st.value(0).value<Currency>(), Currency::fromInt(1000));
        DbStatement vip(shop->conn, QStringLiteral("SELECT sumMoney, lastDate FROM qVIPScore WHERE VIP='V001'"));
        QVERIFY(vip.next());
        QCOMPARE(vip.value(0).value<Currency>(), Currency::fromInt(240));
        QCOMPARE(vip.value(1).toDate(), QDate(2026, 3, 1));
    }

    void safeRate_data()
    {
        QTest::addColumn<int>("safeDays");
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("grade");
        // The expected grades fit 10 × (safeDays − age) / safeDays rounded half to even. So 100
        // and 50 give 5, 30 and 5 give 8.33 and so 8, 20 and 15 give 2.5 and so 2, 20 and 13 give
        // 3.5 and so 4, and 20 and 25 give −2.5 and so −2.
        QTest::newRow("half used") << 100 << 50 << "5";
        // With no shelf life, or with goods not in tCargo, the grade is the full 10.
        QTest::newRow("no shelf life") << 0 << 50 << "10";
        QTest::newRow("fresh") << 30 << 0 << "10";
        QTest::newRow("rounds down") << 30 << 5 << "8";
        QTest::newRow("half to even, down") << 20 << 15 << "2";
        QTest::newRow("half to even, up") << 20 << 13 << "4";
        QTest::newRow("expired, half to even") << 20 << 25 << "-2";
        QTest::newRow("goods not registered") << -1 << 50 << "10";
    }
    void safeRate()
    {
        QFETCH(int, safeDays);
        QFETCH(int, age);
        QFETCH(QString, grade);
        // A one-size Food book per data row, so goodsBill writes the lot date.
        BookFixture fx(TIndustry::Food, 1);
        QVERIFY(fx.ok);
        // A safeDays of −1 means F1 is never registered in tCargo.
        if (safeDays >= 0)
            fx.conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, safeDays) VALUES('F1', :d)"), {{":d", safeDays}});
        // The bill is dated today and its lot is dated age days earlier. Clock stays at kToday
        // from initTestCase.
        goodsBill(fx, "JHD", 1, kToday, "仓库", "供应商", {{"F1", 1, 5, {}, {}, kToday.addDays(-age)}});
        const auto r = fx.rows(QStringLiteral("SELECT safeRate FROM qUKCbyDB WHERE cargo='F1'"));
        QCOMPARE(r.value(0).value(0), grade);
    }

    void plainClientReadsEveryView()
    {
        // A client without our functions reads every table and view; its own round and date give the same grades.
        BookFixture fx(TIndustry::Garment, 5, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addMultiUserTables();
        BookFixture food(TIndustry::Food, 1, BookFixture::Opened);
        QVERIFY(food.ok);
        const QList<std::pair<int, int>> goods = {{100, 50}, {0, 50}, {20, 15}, {20, 13}, {20, 25}, {30, 5}};

        // A plain reader gets today from SQLite's date(), which is the UTC date and can differ
        // from the local one. Our clock is pinned to that same day before the bills are written,
        // so both readings use one date.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(food.path().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const QDate plainToday = QDate::fromString(scalarText(raw, "SELECT date()"), Qt::ISODate);
        sqlite3_close(raw);
        QVERIFY(plainToday.isValid());
        Clock::setNow(QDateTime(plainToday, QTime(12, 0)));
        for (int i = 0; i < goods.size(); ++i) {
            const QString cargo = QStringLiteral("F%1").arg(i);
            food.conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, safeDays) VALUES(:c, :d)"), {{":c", cargo}, {":d", goods[i].first}});
            goodsBill(food, "JHD", i + 1, plainToday, "仓库", "供应商", {{cargo, 1, 5, {}, {}, plainToday.addDays(-goods[i].second)}});
        }
        QStringList ours;
        for (const QStringList &r : food.rows(QStringLiteral("SELECT cargo, safeRate FROM qUKCbyDB ORDER BY cargo")))
            ours << r.join(QLatin1Char('='));
        // Restored so that later slots see kToday again.
        Clock::setNow(QDateTime(kToday, QTime(12, 0)));

        for (const QString &path : {fx.path(), food.path()}) {
            QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            sqlite3_stmt *list = nullptr;
            // Lists every table and view in each book, including the tables added by
            // addMultiUserTables.
            QCOMPARE(sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_master WHERE type IN ('table','view')", -1, &list, nullptr), SQLITE_OK);
            int objects = 0;
            while (sqlite3_step(list) == SQLITE_ROW) {
                const QByteArray name = reinterpret_cast<const char *>(sqlite3_column_text(list, 0));
                sqlite3_stmt *st = nullptr;
                // Brackets quote the object name. Each object must prepare here and then step
                // through to SQLITE_DONE.
                QVERIFY2(sqlite3_prepare_v2(raw, "SELECT * FROM [" + name + "]", -1, &st, nullptr) == SQLITE_OK, sqlite3_errmsg(raw));
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                }
                // Any step result other than SQLITE_DONE fails the test and names the object.
                QVERIFY2(rc == SQLITE_DONE, name.constData());
                sqlite3_finalize(st);
                ++objects;
            }
            sqlite3_finalize(list);
            // A lower bound, so that a schema listing almost nothing cannot pass.
            QVERIFY(objects > 20);
            if (path == food.path()) {
                QStringList plain;
                sqlite3_stmt *st = nullptr;
                QCOMPARE(sqlite3_prepare_v2(raw, "SELECT cargo, safeRate FROM qUKCbyDB ORDER BY cargo", -1, &st, nullptr), SQLITE_OK);
                while (sqlite3_step(st) == SQLITE_ROW)
                    plain << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) + QLatin1Char('=')
                                 + QString::number(sqlite3_column_double(st, 1));
                sqlite3_finalize(st);
                // The plain reading must agree with ours, and both must equal the fixed grades of
                // the six goods.
                QCOMPARE(plain, ours);
                QCOMPARE(plain, (QStringList{"F0=5", "F1=10", "F2=2", "F3=4", "F4=-2", "F5=8"}));
            }
            sqlite3_close(raw);
        }
    }

private:
    // Returns the first column of the first row as text. It returns an empty string when preparing
    // fails or no row comes back, and sqlite3_finalize accepts a null statement.
    static QString scalarText(sqlite3 *db, const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
};

QTEST_GUILESS_MAIN(TstSchemaViews)
#include "tst_schema_views.moc"
