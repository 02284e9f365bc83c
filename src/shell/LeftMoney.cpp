#include "LeftMoney.h"

#include "DbConnection.h"
#include "DbDdl.h"

#include <QDate>

namespace {

// Rows of a goods bill's bodies whose head names the partner in `side`, up to
// the day before :e.
QString goodsSum(const char *bill, const char *side, const char *extra = "")
{
    return QStringLiteral("coalesce((SELECT SUM(d.actMoney) FROM %1 h JOIN %1dtl d ON d.billID=h.billID "
                          "WHERE h.%2=:t AND h.dateD<:e%3),0)")
        .arg(QLatin1String(bill), QLatin1String(side), QLatin1String(extra));
}

QString moneySum(const char *bill)
{
    return QStringLiteral("coalesce((SELECT SUM(actMoney) FROM %1 WHERE trader=:t AND dateD<:e),0)").arg(QLatin1String(bill));
}

// The parts of the receivables (qUYS) of partner :t. The partner's kind
// (franchise = 4) decides between sales and transfers once, not per row; a
// partner missing from tNeter or without a kind counts on both sides, as the
// views' outer join does.
struct ReceivablePart {
    const char *bill;
    const char *side;    // the head's column naming the partner
    bool goods;          // amounts from the bill's rows, else from its head
    bool negative;
    const char *kindTest;
};
constexpr const char *kNotFranchise = "NOT EXISTS (SELECT 1 FROM tNeter WHERE neter=:t AND defType=4)";
constexpr const char *kFranchiseOrNone = "NOT EXISTS (SELECT 1 FROM tNeter WHERE neter=:t AND defType<>4)";
constexpr ReceivablePart kReceivableParts[] = {{"XSD", "trader", true, false, kNotFranchise},
                                               {"DBD", "trader", true, false, kFranchiseOrNone},
                                               {"DBD", "stock", true, true, kFranchiseOrNone},
                                               {"SKD", "trader", false, true, nullptr}};

// The views' sums in ungrouped form, up to a day.
QString baseTableSum(const QString &query)
{
    if (query.compare(QLatin1String("qUYS"), Qt::CaseInsensitive) == 0) {
        QString sum;
        for (const ReceivablePart &p : kReceivableParts) {
            const QString part = p.goods ? goodsSum(p.bill, p.side) : moneySum(p.bill);
            const QString counted = p.kindTest ? QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(QLatin1String(p.kindTest), part) : part;
            sum += (p.negative ? QStringLiteral(" - ") : sum.isEmpty() ? QString() : QStringLiteral(" + ")) + counted;
        }
        return sum;
    }
    if (query.compare(QLatin1String("qUYF"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1 - %2").arg(goodsSum("JHD", "trader", " AND h.stock<>h.trader"), moneySum("FKD"));
    if (query.compare(QLatin1String("qUYK"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1 + %2 - %3").arg(moneySum("SKD"), moneySum("SZD"), moneySum("FKD"));
    return {};
}

// Every receivable amount of partner :t whatever its date, with its head's
// acceptt: one pass gives both sums.
QString receivableRows()
{
    QStringList parts;
    for (const ReceivablePart &p : kReceivableParts) {
        const QString money = QLatin1String(p.negative ? "-" : "") + QLatin1String(p.goods ? "d.actMoney" : "h.actMoney");
        const QString from = p.goods ? QStringLiteral("%1 h JOIN %1dtl d ON d.billID=h.billID").arg(QLatin1String(p.bill))
                                     : QStringLiteral("%1 h").arg(QLatin1String(p.bill));
        parts << QStringLiteral("SELECT %1 AS m, h.acceptt AS a FROM %2 WHERE h.%3=:t%4")
                     .arg(money, from, QLatin1String(p.side),
                          p.kindTest ? QStringLiteral(" AND ") + QLatin1String(p.kindTest) : QString());
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

Currency moneyValue(const DbStatement &st, int col)
{
    if (st.isNull(col))
        return {};
    const QVariant v = st.value(col);
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency::fromDouble(v.toDouble());
}

}  // namespace

QString LeftMoneySql(const QString &sQry)
{
    const QString sum = baseTableSum(sQry);
    return !sum.isEmpty() ? QStringLiteral("SELECT %1 AS leftMoney").arg(sum)
                          : QStringLiteral("SELECT SUM(actMoney) AS leftMoney FROM %1 WHERE trader=:t AND dateD<:e")
                                .arg(DbDdl::quoteName(sQry));
}

Currency GetLeftMoney(DbConnection &conn, const QString &sQry, const QString &sTrader, const QString &sDate)
{
    const QDate day = QDate::fromString(sDate, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        throw DbError(DbError::Generic, QStringLiteral("日期“%1”无效。").arg(sDate));
    const QString sql = LeftMoneySql(sQry);
    // Up to and including the day: rows with a time of day on it count too.
    DbStatement st(conn, sql);
    st.declareColumnType(QStringLiteral("leftMoney"), QStringLiteral("MONEY"));
    st.bind(QStringLiteral(":t"), sTrader);
    st.bind(QStringLiteral(":e"), day.addDays(1));
    return st.next() ? moneyValue(st, 0) : Currency();
}

QString ReceivableSumsSql()
{
    return QStringLiteral("SELECT coalesce(SUM(m),0) AS allMoney, coalesce(SUM(CASE WHEN a<>0 THEN m END),0) AS acceptedMoney "
                          "FROM (%1)")
        .arg(receivableRows());
}

ReceivableSums GetReceivableSums(DbConnection &conn, const QString &sTrader)
{
    DbStatement st(conn, ReceivableSumsSql());
    st.declareColumnType(QStringLiteral("allMoney"), QStringLiteral("MONEY"));
    st.declareColumnType(QStringLiteral("acceptedMoney"), QStringLiteral("MONEY"));
    st.bind(QStringLiteral(":t"), sTrader);
    if (!st.next())
        return {};
    return {moneyValue(st, 0), moneyValue(st, 1)};
}
