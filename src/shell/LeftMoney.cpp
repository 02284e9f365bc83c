#include "LeftMoney.h"

#include "DbConnection.h"
#include "DbDdl.h"

#include <QDate>

namespace {

// The rows summed: up to a day (:e) or without a date limit, all or only those
// whose bill is accepted. Tested on the head, as the views take dateD and acceptt
// from it.
enum class Rows { UpToDay, All, Accepted };

QString rowTest(Rows rows)
{
    switch (rows) {
    case Rows::UpToDay: return QStringLiteral(" AND h.dateD<:e");
    case Rows::All: return {};
    case Rows::Accepted: return QStringLiteral(" AND h.acceptt<>0");
    }
    return {};
}

// Rows of a goods bill's bodies whose head names the partner in `side`.
QString goodsSum(const char *bill, const char *side, Rows rows, const char *extra = "")
{
    return QStringLiteral("coalesce((SELECT SUM(d.actMoney) FROM %1 h JOIN %1dtl d ON d.billID=h.billID "
                          "WHERE h.%2=:t%3%4),0)")
        .arg(QLatin1String(bill), QLatin1String(side), rowTest(rows), QLatin1String(extra));
}

QString moneySum(const char *bill, Rows rows)
{
    return QStringLiteral("coalesce((SELECT SUM(h.actMoney) FROM %1 h WHERE h.trader=:t%2),0)").arg(QLatin1String(bill), rowTest(rows));
}

// The views' sums in ungrouped form. The partner's kind (franchise = 4)
// decides between sales and transfers once, not per row; a partner missing
// from tNeter or without a kind counts on both sides, as the views' outer
// join does.
QString baseTableSum(const QString &query, Rows rows)
{
    const QString notFranchise = QStringLiteral("NOT EXISTS (SELECT 1 FROM tNeter WHERE neter=:t AND defType=4)");
    const QString franchiseOrNone = QStringLiteral("NOT EXISTS (SELECT 1 FROM tNeter WHERE neter=:t AND defType<>4)");
    if (query.compare(QLatin1String("qUYS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END + CASE WHEN %3 THEN %4 - %5 ELSE 0 END - %6")
            .arg(notFranchise, goodsSum("XSD", "trader", rows), franchiseOrNone, goodsSum("DBD", "trader", rows),
                 goodsSum("DBD", "stock", rows), moneySum("SKD", rows));
    if (query.compare(QLatin1String("qUYF"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1 - %2").arg(goodsSum("JHD", "trader", rows, " AND h.stock<>h.trader"), moneySum("FKD", rows));
    if (query.compare(QLatin1String("qUYK"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1 + %2 - %3").arg(moneySum("SKD", rows), moneySum("SZD", rows), moneySum("FKD", rows));
    return {};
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
    const QString sum = baseTableSum(sQry, Rows::UpToDay);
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
    return QStringLiteral("SELECT %1 AS allMoney, %2 AS acceptedMoney")
        .arg(baseTableSum(QStringLiteral("qUYS"), Rows::All), baseTableSum(QStringLiteral("qUYS"), Rows::Accepted));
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
