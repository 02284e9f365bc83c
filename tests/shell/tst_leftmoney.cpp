/*
 * Checks the balances that GetLeftMoney and GetReceivableSums compute against plain SUMs over the
 * qUYS, qUYF and qUYK views. balanceBook fills one opened book with partners, goods bills with
 * detail rows, money bills, accepted flags and bills of the next year. initTestCase builds that
 * book once, so every test reads the same rows. equalsTheViewSum sweeps each partner over a set of
 * days, balances pins hand-worked values, and receivableSums splits all rows from accepted ones.
 * The last two tests check the query plan and a bad date.
 */
#include "common/BookFixture.h"
#include "LeftMoney.h"

#include <QTest>

#include <memory>

namespace {

// Writes one head in the table named by code and one detail row per amount in code+"dtl". Each
// detail row has quantity 1 and a price equal to its money, so the bill's total is the sum of the
// amounts: {100, 20} gives 120. An empty list leaves a head with no details.
void goodsBill(BookFixture &fx, const QString &code, int id, const DbValue &date, const QString &stock,
               const QString &trader, const QList<int> &amounts)
{
    fx.conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader, stype) VALUES(:id, :d, :s, :t, '')").arg(code),
                    {{":id", id}, {":d", date}, {":s", stock}, {":t", trader}});
    for (int money : amounts)
        fx.conn.execute(QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty, actPrice, actMoney) VALUES(:id, 'G1', 1, :m, :m)").arg(code),
                        {{":id", id}, {":m", Currency::fromInt(money)}});
}

// Money bills carry their amount on the head itself, with no detail table. A negative amount stays
// negative in the sums, as the SZD bill with -30 shows.
void moneyBill(BookFixture &fx, const QString &code, int id, const DbValue &date, const QString &trader, int money)
{
    fx.conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, trader, actMoney, stock) VALUES(:id, :d, :t, :m, '现金')").arg(code),
                    {{":id", id}, {":d", date}, {":t", trader}, {":m", Currency::fromInt(money)}});
}

// The partners the sweeps visit. 未登记 has bills but no tNeter row, and 无单据 has a tNeter row but no
// bills. O'Neil carries a quote, while its bills spell the name in other cases.
const QStringList kPartners = {"客户", "O'Neil", "加盟商", "未登记", "供应商", "仓库", "无单据"};

// Returns null when the fixture failed to open, and initTestCase turns that into a failed check.
// Bill ids restart at 1 for each code, since each code is its own table.
std::unique_ptr<BookFixture> balanceBook()
{
    auto fx = std::make_unique<BookFixture>(TIndustry::Spares, 1, BookFixture::Opened);
    if (!fx->ok)
        return nullptr;
    const QList<std::pair<QString, int>> partners = {{"仓库", 0}, {"供应商", 2}, {"客户", 3}, {"O'Neil", 3}, {"加盟商", 4}, {"无单据", 3}};
    for (const auto &[name, kind] : partners)
        fx->conn.execute(QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES(:n, :k)"), {{":n", name}, {":k", kind}});
    const QDate march(2026, 3, 1), april(2026, 4, 1);
    int id = 0;
    // Sales: to a customer (one in another case, one late on the last day), to a franchise, to a partner not registered.
    goodsBill(*fx, "XSD", ++id, march, "仓库", "客户", {100, 20});
    // The 23:59:59 time checks that a row late on the asked day still counts, while the next bill
    // falls a day later and must be left out.
    goodsBill(*fx, "XSD", ++id, QDateTime(april, QTime(23, 59, 59)), "仓库", "客户", {7});
    goodsBill(*fx, "XSD", ++id, april.addDays(1), "仓库", "客户", {1000});
    goodsBill(*fx, "XSD", ++id, march, "仓库", "o'neil", {55});
    goodsBill(*fx, "XSD", ++id, march, "仓库", "加盟商", {80});
    goodsBill(*fx, "XSD", ++id, march, "仓库", "未登记", {9});
    // Transfers to and from a franchise, to an own place, to a partner not registered.
    id = 0;
    goodsBill(*fx, "DBD", ++id, march, "仓库", "加盟商", {60, 6});
    goodsBill(*fx, "DBD", ++id, april, "加盟商", "仓库", {30});
    goodsBill(*fx, "DBD", ++id, march, "仓库", "客户", {44});
    goodsBill(*fx, "DBD", ++id, march, "仓库", "未登记", {3});
    // Purchases: from a supplier, one whose place is its own supplier, a return to the customer.
    id = 0;
    goodsBill(*fx, "JHD", ++id, march, "仓库", "供应商", {500, 20});
    // Place and partner are both 仓库 here; the qUYF row "own place is no supplier" expects 0 for
    // it.
    goodsBill(*fx, "JHD", ++id, march, "仓库", "仓库", {50});
    goodsBill(*fx, "JHD", ++id, april, "仓库", "客户", {-12});
    moneyBill(*fx, "SKD", 1, april, "客户", 200);
    moneyBill(*fx, "SKD", 2, march, "O'NEIL", 50);
    moneyBill(*fx, "SKD", 3, april.addDays(3), "加盟商", 36);
    moneyBill(*fx, "FKD", 1, march, "供应商", 100);
    moneyBill(*fx, "FKD", 2, QDateTime(april, QTime(8, 0)), "客户", 5);
    moneyBill(*fx, "SZD", 1, march, "客户", -30);
    moneyBill(*fx, "SZD", 2, april, "仓库", 15);
    // Accepted heads among them (the others 0 or never set), and bills of next year.
    for (const char *sql : {"UPDATE XSD SET acceptt=1 WHERE billID IN (1, 4, 5)", "UPDATE XSD SET acceptt=0 WHERE billID=2",
                            "UPDATE DBD SET acceptt=1 WHERE billID IN (1, 3)", "UPDATE DBD SET acceptt=0 WHERE billID=2",
                            "UPDATE SKD SET acceptt=1 WHERE billID IN (2, 3)", "UPDATE SKD SET acceptt=0 WHERE billID=1"})
        fx->conn.execute(QString::fromLatin1(sql));
    // Bills dated 2027 lie after every day equalsTheViewSum asks about, so GetLeftMoney must drop
    // them. GetReceivableSums takes all dates and so counts them: the customer's 11 and o'neil's
    // 2.
    goodsBill(*fx, "XSD", 7, QDate(2027, 1, 2), "仓库", "客户", {11});
    fx->conn.execute(QStringLiteral("UPDATE XSD SET acceptt=1 WHERE billID=7"));
    goodsBill(*fx, "DBD", 5, QDate(2027, 2, 1), "加盟商", "仓库", {4});
    moneyBill(*fx, "SKD", 4, QDate(2027, 3, 1), "o'neil", 2);
    return fx;
}

}  // namespace

class TstLeftMoney : public QObject {
    Q_OBJECT
    std::unique_ptr<BookFixture> book;

    // Reference value: the view's own SUM for the trader up to the end of upTo, taken as dateD <
    // the next day so that a time on upTo still counts. SUM over no rows comes back empty and is
    // turned into "0", the text Currency gives for zero.
    QString viaView(const QString &query, const QString &trader, const QDate &upTo)
    {
        const QString sum = book->rows(QStringLiteral("SELECT SUM(actMoney) FROM %1 WHERE trader=:t AND dateD<:e").arg(query),
                                       {{":t", trader}, {":e", upTo.addDays(1)}})
                                .value(0)
                                .value(0);
        return sum.isEmpty() ? QStringLiteral("0") : sum;
    }

private slots:
    void initTestCase()
    {
        book = balanceBook();
        QVERIFY(book);
    }

    // Every partner at every day around the bills, against the sum through the view.
    void equalsTheViewSum_data()
    {
        QTest::addColumn<QString>("query");
        for (const char *q : {"qUYS", "qUYF", "qUYK"})
            QTest::newRow(q) << QString::fromLatin1(q);
    }
    // Each QCOMPARE string carries the trader and day, so a mismatch names its case. 2026-02-28
    // lies before every bill, and 2026-12-31 after all but the 2027 ones.
    void equalsTheViewSum()
    {
        QFETCH(QString, query);
        int nonZero = 0;
        for (const QString &trader : kPartners)
            for (const QDate &day : {QDate(2026, 2, 28), QDate(2026, 3, 1), QDate(2026, 3, 31), QDate(2026, 4, 1),
                                     QDate(2026, 4, 2), QDate(2026, 12, 31)}) {
                const Currency ours = GetLeftMoney(book->conn, query, trader, day.toString(Qt::ISODate));
                QCOMPARE(QStringLiteral("%1 %2 %3").arg(trader, day.toString(Qt::ISODate), ours.toPlainString()),
                         QStringLiteral("%1 %2 %3").arg(trader, day.toString(Qt::ISODate), viaView(query, trader, day)));
                nonZero += ours != Currency();
            }
        // Without this guard, a fixture that summed to zero everywhere would pass the sweep
        // without testing anything.
        QVERIFY2(nonZero >= 5, "the fixture must give the query something to sum");
    }

    void balances_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("trader");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("balance");
        QTest::newRow("partner without bills") << "qUYS" << "无单据" << "2026-12-31" << "0";
        // Worked: the customer's March sale is 100+20 = 120. On 04-01 the late 7 is added and the
        // 200 receipt taken off: 120+7-200 = -73. On 04-02 the 1000 sale gives 927.
        QTest::newRow("before the receipt") << "qUYS" << "客户" << "2026-03-31" << "120";
        QTest::newRow("late row on the day counts, later day left out") << "qUYS" << "客户" << "2026-04-01" << "-73";
        QTest::newRow("next day's sale") << "qUYS" << "客户" << "2026-04-02" << "927";
        // XSD 4 to o'neil (55) less SKD 2 from O'NEIL (50) gives 5, so the name must match across
        // case and with its quote.
        QTest::newRow("quote in the name, any case") << "qUYS" << "O'Neil" << "2026-03-01" << "5";
        // DBD 1 (60+6) less DBD 2 back (30) gives 36. The 80 sale in XSD 5 is not counted, and the
        // 36 receipt dated 04-04 falls past the day.
        QTest::newRow("franchise: transfers, not sales") << "qUYS" << "加盟商" << "2026-04-01" << "36";
        // JHD 1 (500+20) less FKD 1 (100) gives 420.
        QTest::newRow("payable less payment") << "qUYF" << "供应商" << "2026-03-01" << "420";
        QTest::newRow("own place is no supplier") << "qUYF" << "仓库" << "2026-12-31" << "0";
        QTest::newRow("money accounts") << "qUYK" << "客户" << "2026-04-01" << "165";
        QTest::newRow("before any bill") << "qUYK" << "客户" << "2026-02-28" << "0";
    }
    void balances()
    {
        QFETCH(QString, query);
        QFETCH(QString, trader);
        QFETCH(QString, day);
        QFETCH(QString, balance);
        QCOMPARE(GetLeftMoney(book->conn, query, trader, day).toPlainString(), balance);
    }

    // A customer's receivables over all dates, all rows and the accepted ones,
    // against the sums through the view.
    void receivableSums()
    {
        // Works like viaView, but with no date bound, and extra appends an SQL condition.
        // acceptt<>0 leaves out heads set to 0 and those never set alike, since NULL<>0 is not
        // true in SQL.
        auto viewSum = [&](const QString &trader, const char *extra) {
            const QString sum = book->rows(QStringLiteral("SELECT SUM(actMoney) FROM qUYS WHERE trader=:t%1").arg(QLatin1String(extra)),
                                           {{":t", trader}})
                                    .value(0)
                                    .value(0);
            return sum.isEmpty() ? QStringLiteral("0") : sum;
        };
        int differ = 0;
        for (const QString &trader : kPartners) {
            const ReceivableSums sums = GetReceivableSums(book->conn, trader);
            QCOMPARE(trader + QLatin1Char(' ') + sums.all.toPlainString(), trader + QLatin1Char(' ') + viewSum(trader, ""));
            QCOMPARE(trader + QLatin1Char(' ') + sums.accepted.toPlainString(),
                     trader + QLatin1Char(' ') + viewSum(trader, " AND acceptt<>0"));
            // Counts the partners whose two sums differ; at least three show that the accepted sum
            // is not equal to the full one by chance.
            differ += sums.all != sums.accepted;
        }
        QVERIFY2(differ >= 3, "the fixture must tell accepted rows from the others");
        // By hand: sales 100+20+7+1000+11 less the receipt 200; accepted: 120+11 (the receipt is not).
        const ReceivableSums customer = GetReceivableSums(book->conn, QStringLiteral("客户"));
        QCOMPARE(customer.all.toPlainString(), QStringLiteral("938"));
        QCOMPARE(customer.accepted.toPlainString(), QStringLiteral("131"));
        // Franchise: transfers 66 less 30 and 4 back, less the receipt 36; accepted: 66 - 36.
        const ReceivableSums franchise = GetReceivableSums(book->conn, QStringLiteral("加盟商"));
        QCOMPARE(franchise.all.toPlainString(), QStringLiteral("-4"));
        QCOMPARE(franchise.accepted.toPlainString(), QStringLiteral("30"));
        // A code in other case finds the partner's bills (55 less 50 and next year's 2); none gives 0.
        const ReceivableSums lower = GetReceivableSums(book->conn, QStringLiteral("o'neil"));
        QCOMPARE(lower.all.toPlainString(), QStringLiteral("3"));
        QCOMPARE(lower.accepted.toPlainString(), QStringLiteral("5"));
        QCOMPARE(GetReceivableSums(book->conn, QStringLiteral("无单据")).all.toPlainString(), QStringLiteral("0"));
    }

    // The till sums on every Enter in the member field: each bill head comes
    // from its partner index alone (acceptt included), never from its table row.
    void receivableSumsReadNoHeadRow()
    {
        // EXPLAIN QUERY PLAN returns the plan's steps as lines without running the query. Exactly
        // four lines of the form "SEARCH h " are expected, and any of them lacking a COVERING
        // INDEX named IX_ fails, printing the whole plan.
        const QStringList plan = book->lines(QStringLiteral("EXPLAIN QUERY PLAN ") + ReceivableSumsSql(), {{":t", "客户"}});
        const QStringList heads = plan.filter(QStringLiteral("SEARCH h "));
        QCOMPARE(heads.size(), 4);
        for (const QString &line : heads)
            QVERIFY2(line.contains(QLatin1String("COVERING INDEX IX_")), qPrintable(plan.join(u'\n')));
    }

    void badDateIsAnError()
    {
        // Month 13 is no date; GetLeftMoney must throw DbError rather than return a sum.
        QVERIFY_THROWS_EXCEPTION(DbError, GetLeftMoney(book->conn, QStringLiteral("qUYS"), QStringLiteral("客户"),
                                                       QStringLiteral("2026-13-01")));
    }
};

QTEST_GUILESS_MAIN(TstLeftMoney)
#include "tst_leftmoney.moc"
