#pragma once
// The book's stock tables against the stock view qUKCbyDB: rows keyed as the
// view groups them (without case, NULL apart), quantities by their decimal
// value; CompareStockWithView checks every sum and row count.
#include "BookFixture.h"
#include "TavuDatabase.h"

#include <QTest>

#include <algorithm>

namespace stockcompare {

inline bool isFood(TIndustry ind) { return ind == TIndustry::Food; }

inline int keyCount(TIndustry ind) { return isFood(ind) ? 3 : 2; }

inline QString keys(TIndustry ind) { return isFood(ind) ? QStringLiteral("cargo, stock, lotDate") : QStringLiteral("cargo, stock"); }

// The stock tables' rows with their place's name as `stock`.
const QString kStockRows = QStringLiteral("(SELECT q.*, p.stock AS stock FROM tStockQty q JOIN tStockPlace p ON p.placeNo = q.placeNo)");
const QString kTotalRows =
    QStringLiteral("(SELECT t.*, p.stock AS stock FROM tStockQtyTotal t JOIN tStockPlace p ON p.placeNo = t.placeNo)");

inline QStringList quantities(int sizes)
{
    QStringList q{QStringLiteral("qty")};
    for (int k = 1; sizes > 1 && k <= sizes; ++k)
        q << SizeColumnName(k);
    return q;
}

// NOCASE folds ASCII letters only; so does the comparison.
inline QString asciiUpper(QString s)
{
    for (QChar &c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

// A quantity by its decimal value, whichever type it reads as.
inline QString amount(const DbStatement &st, int i)
{
    if (st.isNull(i))
        return QStringLiteral("NULL");
    const QVariant v = st.value(i);
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toPlainString();
    if (v.metaType() == QMetaType::fromType<double>())
        return Currency::fromDouble(v.toDouble()).toPlainString();
    if (v.metaType() == QMetaType::fromType<qint64>())
        return Currency::fromInt(v.toLongLong()).toPlainString();
    return QStringLiteral("?") + v.toString();
}

// Rows whose first `keyCols` columns are keys, compared as the views group
// them (without case, NULL apart), the others amounts; sorted.
inline QStringList keyedRows(DbConnection &conn, const QString &sql, int keyCols, const DbParams &params = {})
{
    DbStatement st(conn, sql);
    st.bindAll(params);
    QStringList out;
    while (st.next()) {
        QStringList row;
        for (int i = 0; i < st.columnCount(); ++i)
            row << (i < keyCols ? (st.isNull(i) ? QStringLiteral("NULL") : asciiUpper(BookFixture::text(st, i))) : amount(st, i));
        out << row.join(QStringLiteral(" | "));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The view's grouped sums, optionally of a part of the book.
inline QString viewSums(TIndustry ind, int sizes, const QString &where = {})
{
    QStringList sums;
    for (const QString &q : quantities(sizes))
        sums << QStringLiteral("SUM(%1)").arg(q);
    return QStringLiteral("SELECT %1, %2 FROM qUKCbyDB %3 GROUP BY %1").arg(keys(ind), sums.join(QStringLiteral(", ")), where);
}

// The table equals the view: sums by SqlStockList, rows counted as the view counts them.
inline void compareWithView(DbConnection &conn, TIndustry ind, int sizes, const char *when)
{
    const int k = keyCount(ind);
    const QStringList table = keyedRows(conn, SqlStockList(ind, sizes), k);
    const QStringList view = keyedRows(conn, viewSums(ind, sizes), k);
    QVERIFY2(table == view, qPrintable(QStringLiteral("%1\ntable: %2\nview:  %3")
                                           .arg(QLatin1String(when), table.join(QStringLiteral("; ")), view.join(QStringLiteral("; ")))));
    QCOMPARE(keyedRows(conn, QStringLiteral("SELECT %1, nRows FROM %2").arg(keys(ind), kStockRows), k),
             keyedRows(conn, QStringLiteral("SELECT %1, count(*) FROM qUKCbyDB GROUP BY %1").arg(keys(ind)), k));
    // By goods and place: the batches summed in Food books (keyed as books without batches).
    QCOMPARE(keyedRows(conn, SqlStockTotals(ind, sizes), 2), keyedRows(conn, viewSums(TIndustry::Spares, sizes), 2));
    QCOMPARE(TableExists(QStringLiteral("tStockQtyTotal"), conn), isFood(ind));
    if (isFood(ind))
        QCOMPARE(keyedRows(conn, QStringLiteral("SELECT cargo, stock, nRows FROM %1").arg(kTotalRows), 2),
                 keyedRows(conn, QStringLiteral("SELECT cargo, stock, count(*) FROM qUKCbyDB GROUP BY cargo, stock"), 2));
}

}  // namespace stockcompare

inline void CompareStockWithView(DbConnection &conn, TIndustry ind, int sizes, const char *when)
{
    stockcompare::compareWithView(conn, ind, sizes, when);
}
