#pragma once
// The bill list of the find-a-bill dialog without widgets: its statement per
// bill kind, the period cut into calendar months, and the run that reads one
// month per step into one dataset.
#include "DbConnection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <utility>

class Dataset;

// The index of a bill code in BillCodes (exact spelling), or -1.
int BillIndexOf(const QString &billCode);
// "JHD", "DBD", "XSD" have rows; "FKD", "SZD", "SKD" are money bills.
bool IsGoodsBill(const QString &billCode);

// The bills of one kind dated from :b to :e (both days included, a stored time
// of day as well), sorted by number: billID, dateD, stock, trader, qty (the
// rows' quantities summed, CLNG; 0 for a money bill or a bill without rows) and
// actMoney (NULL for a goods bill without rows). A code outside BillCodes is a
// DbError: it names the table.
QString SheetOpenSql(const QString &billCode);

// The period from b to e cut at calendar months: the first and last day of each
// part, in order; none when e is before b.
QList<std::pair<QDate, QDate>> SheetOpenMonths(const QDate &b, const QDate &e);

// Reads the list one month per step into a read-only dataset on the connection:
// the first step opens it, the others add their rows, the last sorts them by
// number. No read lasts longer than one month's heads.
class TSheetOpenRun {
public:
    TSheetOpenRun(Dataset &target, const QString &billCode, const QDate &b, const QDate &e);

    // Runs the next month's statement; true while months remain. After the
    // last the dataset is open, with or without rows. Throws DbError.
    bool step();
    bool done() const { return m_next >= m_months.size() && m_opened; }
    int steps() const { return int(m_months.size()); }
    // Runs every step.
    void runAll();

private:
    Dataset &m_ds;
    QString m_sql;
    QList<std::pair<QDate, QDate>> m_months;
    qsizetype m_next = 0;
    bool m_opened = false;
};
