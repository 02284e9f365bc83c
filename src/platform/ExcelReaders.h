#pragma once
// Inside the Excel readers: the two formats and the errors they share.
#include "ExcelBook.h"

#include <QByteArray>

namespace ExcelRead {

// detail says where, in Chinese; libraryText, when given, goes to the log only.
[[noreturn]] void damaged(const QString &path, const QString &detail, const QString &libraryText = {});
[[noreturn]] void passwordProtected(const QString &path);
[[noreturn]] void tooLarge(const QString &path, const QString &what);
[[noreturn]] void tooManyCells(const QString &path, const ExcelLimits &limits);
[[noreturn]] void notExcel(const QString &path);
[[noreturn]] void oldVersion(const QString &path);

// Counts the cells of a workbook against the cap.
class CellBudget {
public:
    CellBudget(const QString &path, const ExcelLimits &limits) : m_path(path), m_limits(limits) {}
    void take()
    {
        if (++m_used > m_limits.maxCells)
            tooManyCells(m_path, m_limits);
    }
    // Cells read before and dropped again (a sheet read anew from its top).
    void giveBack(qint64 cells) { m_used -= cells; }

private:
    const QString &m_path;
    const ExcelLimits &m_limits;
    qint64 m_used = 0;
};

// Either format, told apart by the first bytes.
ExcelBook openBook(const QString &path, const ExcelLimits &limits, bool lazy);
// An .xlsx file (a zip package); `lazy` leaves the worksheets' cells to the
// book's sheet source.
ExcelBook readXlsx(const QString &path, const ExcelLimits &limits, bool lazy);
// A compound file: an .xls workbook, or a password-protected .xlsx.
ExcelBook readXls(const QString &path, const QByteArray &file, const ExcelLimits &limits);

}  // namespace ExcelRead
