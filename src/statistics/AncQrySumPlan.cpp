/*
 * Turns a TQrySumPlan into a sliced run, and also into one statement that gives the same result.
 * plan() makes a single Sliced step. Each slice groups the source by the key expressions into the
 * TEMP table qrySums, whose columns are k0..kn and s0..sm. A final statement then sums those
 * columns again by the k columns, applies the non-zero HAVING and orders by the keys.
 * oneStatement() and oneStatementParams() give the same result in one SELECT over the whole range,
 * binding :s and :t only for valid dates. Both share the helpers here that build comma lists,
 * ORDER BY terms and non-zero tests.
 */
#include "AncQrySumPlan.h"

#include "DbDdl.h"

#include <functional>

namespace {

// The TEMP table that every slice fills and the final statement reads.
const QString kSumTable = QStringLiteral("qrySums");

QString keyColumn(qsizetype i)
{
    // Positional names keep the TEMP columns apart from the captions, which need quoting: key 0 is
    // k0 and sum 2 is s2.
    return QStringLiteral("k%1").arg(i);
}

QString sumColumn(qsizetype i)
{
    return QStringLiteral("s%1").arg(i);
}

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral(", "));
}

// The ORDER BY list: the keys as named, text keys in pinyin order.
QString orderTerms(const QList<TQrySumColumn> &keys, const std::function<QString(qsizetype)> &named)
{
    QStringList terms;
    for (qsizetype i = 0; i < keys.size(); ++i)
        terms << (keys[i].pinyin ? named(i) + QStringLiteral(" COLLATE ZH") : named(i));
    return joined(terms);
}

// "a<>0 OR b<>0" over the given expressions of the non-zero sums, or "".
QString nonZeroTerms(const QList<TQrySumColumn> &sums, const std::function<QString(qsizetype)> &value)
{
    QStringList terms;
    for (qsizetype i = 0; i < sums.size(); ++i)
        if (sums[i].nonZero)
            terms << QStringLiteral("%1<>0").arg(value(i));
    // The terms are joined by OR, so a group stays when any sum marked nonZero differs from 0.
    // With no sum marked, the string is empty and no test is added.
    return terms.join(QStringLiteral(" OR "));
}

// " HAVING SUM(a)<>0 OR SUM(b)<>0" over the given summed expressions, or "".
QString havingNonZero(const QList<TQrySumColumn> &sums, const std::function<QString(qsizetype)> &summed)
{
    const QString terms = nonZeroTerms(sums, [&](qsizetype i) { return QStringLiteral("SUM(%1)").arg(summed(i)); });
    return terms.isEmpty() ? QString() : QStringLiteral(" HAVING ") + terms;
}

}  // namespace

TQryRunPlan TQrySumPlan::plan(const QString &bookPath) const
{
    TQryRunStep slices;
    slices.kind = TQryRunStep::Kind::Sliced;
    slices.table = kSumTable;
    slices.from = from;
    slices.to = to;
    slices.rangeTable = rangeTable;
    slices.params = params;
    QStringList keyExprs, select, finalKeys, finalSelect;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The key columns come first, in key order, then the sums. This matches the order of the
        // slice SELECT, as the step's columns must.
        slices.columns.append({keyColumn(i), keys[i].jetType});
        keyExprs << keys[i].expr;
        finalKeys << keyColumn(i);
        // The final statement renames the positional k and s columns back to their quoted
        // captions.
        finalSelect << QStringLiteral("%1 AS %2").arg(keyColumn(i), DbDdl::quoteName(keys[i].name));
    }
    select = keyExprs;
    TQryRunPlan out;
    out.bookPath = bookPath;
    for (qsizetype i = 0; i < sums.size(); ++i) {
        slices.columns.append({sumColumn(i), sums[i].jetType});
        select << QStringLiteral("SUM(%1)").arg(sums[i].expr);
        finalSelect << QStringLiteral("SUM(%1) AS %2").arg(sumColumn(i), DbDdl::quoteName(sums[i].name));
        // Only the sum columns get an entry in columnTypes.
        out.columnTypes.append({sums[i].name, sums[i].jetType});
    }
    // The extra conditions are put in parentheses before the date test, so an OR inside them stays
    // inside. Example: "a=1 OR b=2" gives "WHERE (a=1 OR b=2) AND dateD >= :s AND dateD < :t".
    const QString cond = where.isEmpty() ? QString() : QStringLiteral("(%1) AND ").arg(where);
    // :s and :t are not added to params here; each slice supplies its own bounds.
    slices.sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3dateD >= :s AND dateD < :t").arg(joined(select), source, cond);
    // Without keys there is no GROUP BY, so each slice yields one row of sums.
    if (!keyExprs.isEmpty())
        slices.sql += QStringLiteral(" GROUP BY ") + joined(keyExprs);
    out.steps.append(slices);

    // Without keys the slices' one row each sum to the one row of totals.
    out.finalSql = QStringLiteral("SELECT %1 FROM temp.%2").arg(joined(finalSelect), DbDdl::quoteName(kSumTable));
    if (!finalKeys.isEmpty())
        out.finalSql += QStringLiteral(" GROUP BY ") + joined(finalKeys);
    // The non-zero test runs on the merged sums. A group whose slices cancel to 0 is dropped, just
    // as the one statement drops it.
    out.finalSql += havingNonZero(sums, sumColumn);
    if (!finalKeys.isEmpty())
        out.finalSql += QStringLiteral(" ORDER BY ") + orderTerms(keys, keyColumn);
    return out;
}

QString TQrySumPlan::oneStatement() const
{
    QStringList keyExprs, select;
    for (const TQrySumColumn &k : keys) {
        keyExprs << k.expr;
        select << QStringLiteral("%1 AS %2").arg(k.expr, DbDdl::quoteName(k.name));
    }
    // A sum over a group of one row is that row's value: no sort, no sums.
    const bool grouped = !keyExprs.isEmpty() && !rowsAreGroups;
    for (const TQrySumColumn &s : sums)
        select << QStringLiteral("%1 AS %2").arg(grouped || keyExprs.isEmpty() ? QStringLiteral("SUM(%1)").arg(s.expr) : s.expr,
                                                 DbDdl::quoteName(s.name));
    QStringList conds;
    if (!where.isEmpty())
        conds << QStringLiteral("(%1)").arg(where);
    // An invalid date leaves that side of the range open; oneStatementParams binds the same names
    // under the same tests.
    if (from.isValid())
        conds << QStringLiteral("dateD >= :s");
    if (to.isValid())
        conds << QStringLiteral("dateD < :t");
    if (!grouped && !keyExprs.isEmpty()) {
        const QString nonZero = nonZeroTerms(sums, [&](qsizetype i) { return sums[i].expr; });
        if (!nonZero.isEmpty())
            conds << QStringLiteral("(%1)").arg(nonZero);
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(joined(select), source);
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    if (grouped)
        sql += QStringLiteral(" GROUP BY ") + joined(groupBy.isEmpty() ? keyExprs : groupBy);
    if (grouped || keyExprs.isEmpty())
        sql += havingNonZero(sums, [&](qsizetype i) { return sums[i].expr; });
    if (!keyExprs.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderTerms(keys, [&](qsizetype i) { return keys[i].expr; });
    return sql;
}

DbParams TQrySumPlan::oneStatementParams() const
{
    // Adds :s and :t only for valid dates, so the bound names match exactly those oneStatement
    // wrote.
    DbParams out = params;
    if (from.isValid())
        out.append({QStringLiteral(":s"), from});
    if (to.isValid())
        out.append({QStringLiteral(":t"), to});
    return out;
}
