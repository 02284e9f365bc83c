/*
 * Builds the find-a-bill statement for one bill kind and cuts its period into calendar months.
 * TSheetOpenRun then opens the first month into the dataset, appends each later month with the
 * same statement, and sorts once by billID at the end. The bill code is checked against BillCodes
 * before it is placed in the statement as a table name.
 */
#include "ModSheetOpenRules.h"

#include "Dataset.h"
#include "TavuConsts.h"

int BillIndexOf(const QString &billCode)
{
    for (size_t i = 0; i < BillCodes.size(); ++i)
        if (BillCodes[i] == billCode)
            return int(i);
    return -1;
}

bool IsGoodsBill(const QString &billCode)
{
    const int i = BillIndexOf(billCode);
    // BillCodes indices 0 to 2 are the goods bills; -1, meaning not found, falls outside that
    // range.
    return i >= 0 && i <= 2;
}

QString SheetOpenSql(const QString &billCode)
{
    // Only a listed code is put into %1 as the table name; any other code throws before a
    // statement is built.
    if (BillIndexOf(billCode) < 0)
        throw DbError(DbError::Generic, QStringLiteral("没有“%1”这种单据。").arg(billCode));
    // Half-open: a date stored with a time of day on the last day still counts.
    const QString period = QStringLiteral("a.dateD >= :b AND a.dateD < date(:e, '+1 day')");
    // Money bills have no row table, so qty is a constant 0 and actMoney comes from the head.
    if (!IsGoodsBill(billCode))
        return QStringLiteral("SELECT a.billID, a.dateD, a.stock, a.trader, 0 AS qty, a.actMoney FROM %1 a "
                              "WHERE %2 ORDER BY a.billID")
            .arg(billCode, period);
    // Each head's rows summed by its key: no grouping of the whole period.
    return QStringLiteral("SELECT a.billID, a.dateD, a.stock, a.trader, "
                          "CLNG(coalesce((SELECT SUM(IIF(b.qty IS NULL, 0, b.qty)) FROM %1dtl b WHERE b.billID = a.billID), 0)) AS qty, "
                          "(SELECT SUM(b.actMoney) FROM %1dtl b WHERE b.billID = a.billID) AS actMoney "
                          "FROM %1 a WHERE %2 ORDER BY a.billID")
        .arg(billCode, period);
}

QList<std::pair<QDate, QDate>> SheetOpenMonths(const QDate &b, const QDate &e)
{
    QList<std::pair<QDate, QDate>> out;
    if (!b.isValid() || !e.isValid())
        return out;
    // Suppose b is the 20th of a 31-day month and e is the 5th two months later. The parts are the
    // 20th to the 31st, the whole middle month, then the 1st to the 5th. If e is before b the loop
    // never runs.
    for (QDate from = b; from <= e;) {
        const QDate monthEnd(from.year(), from.month(), from.daysInMonth());
        const QDate to = std::min(monthEnd, e);
        out.append({from, to});
        from = to.addDays(1);
    }
    return out;
}

// With no months (e before b, or an invalid date), one part with the raw dates is kept, so step
// always calls Open once and the dataset ends up open.
TSheetOpenRun::TSheetOpenRun(Dataset &target, const QString &billCode, const QDate &b, const QDate &e)
    : m_ds(target), m_sql(SheetOpenSql(billCode)), m_months(SheetOpenMonths(b, e))
{
    // An empty period still opens the list, without rows.
    if (m_months.isEmpty())
        m_months.append({b, e});
}

bool TSheetOpenRun::step()
{
    // Once every part has run, it returns false without reading again.
    if (m_next >= m_months.size())
        return false;
    const auto &[from, to] = m_months[m_next];
    const DbParams params{{QStringLiteral(":b"), from}, {QStringLiteral(":e"), to}};
    if (!m_opened) {
        m_ds.Close();
        m_ds.setLockType(LockType::ReadOnly);
        m_ds.declareColumnType(QStringLiteral("qty"), QStringLiteral("INT"));
        m_ds.declareColumnType(QStringLiteral("actMoney"), QStringLiteral("MONEY"));
        // Sorted once at the end, not again with every month.
        m_ds.setSort(QString());
        m_ds.Open(m_sql, params);
        m_opened = true;
    } else {
        m_ds.AppendQuery(m_sql, params);
    }
    ++m_next;
    // Sorting by billID is set only for several parts, since a single part is already ordered by
    // the statement's ORDER BY.
    if (m_next < m_months.size())
        return true;
    if (m_months.size() > 1)
        m_ds.setSort(QStringLiteral("billID"));
    return false;
}

void TSheetOpenRun::runAll()
{
    while (step()) {
    }
}
