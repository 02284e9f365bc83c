#include "LeftMoney.h"

#include "DbConnection.h"
#include "DbDdl.h"

#include <QDate>

namespace {

// Rows of a goods bill's bodies whose head names the partner in `side`.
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

// The views' sums in ungrouped form. The partner's kind (franchise = 4)
// decides between sales and transfers once, not per row; a partner missing
// from tNeter or without a kind counts on both sides, as the views' outer
// join does.
QString baseTableSum(const QString &query)
{
    const QString notFranchise = QStringLiteral("NOT EXISTS (SELECT 1 FROM tNeter WHERE neter=:t AND defType=4)");
    const QString franchiseOrNone = QStringLiteral("NOT EXISTS (SELECT 1 FROM tNeter WHERE neter=:t AND defType<>4)");
    if (query.compare(QLatin1String("qUYS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END + CASE WHEN %3 THEN %4 - %5 ELSE 0 END - %6")
            .arg(notFranchise, goodsSum("XSD", "trader"), franchiseOrNone, goodsSum("DBD", "trader"),
                 goodsSum("DBD", "stock"), moneySum("SKD"));
    if (query.compare(QLatin1String("qUYF"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1 - %2").arg(goodsSum("JHD", "trader", " AND h.stock<>h.trader"), moneySum("FKD"));
    if (query.compare(QLatin1String("qUYK"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1 + %2 - %3").arg(moneySum("SKD"), moneySum("SZD"), moneySum("FKD"));
    return {};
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
    if (!st.next() || st.isNull(0))
        return {};
    const QVariant v = st.value(0);
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency::fromDouble(v.toDouble());
}
