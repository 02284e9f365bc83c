/*
 * Reads workbooks for the imports and formats their cells. openBook picks the reader from the
 * file's first bytes. The ExcelRead helpers throw ExcelError with a message for the user. Each
 * sheet keeps its cells in one vector: readers call addCell in any order, and finish sorts the
 * cells, drops duplicates and sets the extents, so that cell() can binary-search. For a lazily
 * opened book, readSheet hands the sheet to the stored source to read further.
 */
#include "ExcelBook.h"

#include "ExcelReaders.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

const ExcelCell kEmptyCell;

// Messages name only the file, not its folder.
QString fileLabel(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Up to 15 significant digits; an exponent as Excel writes it ("2E+19").
QString generalNumber(double d)
{
    // Zero is handled on its own, so -0.0 also prints as "0".
    if (d == 0)
        return QStringLiteral("0");
    // For example, 2e19 gives "2e+19", shown as "2E+19". At 15 digits, 0.1 + 0.2 stays "0.3".
    QString t = QString::number(d, 'g', 15);
    t.replace(u'e', u'E');
    return t;
}

}  // namespace

namespace ExcelRead {

// libraryText becomes the error's detail, which goes to the log only.
void damaged(const QString &path, const QString &detail, const QString &libraryText)
{
    throw ExcelError(QStringLiteral("文件“%1”已损坏或不完整，无法读取（%2）。").arg(fileLabel(path), detail), libraryText);
}

void passwordProtected(const QString &path)
{
    throw ExcelError(QStringLiteral("文件“%1”设有打开密码，无法读取。请在EXCEL中取消密码、另存后再导入。").arg(fileLabel(path)));
}

void tooLarge(const QString &path, const QString &what)
{
    throw ExcelError(QStringLiteral("文件“%1”太大，无法读取：%2。").arg(fileLabel(path), what));
}

void tooManyCells(const QString &path, const ExcelLimits &limits)
{
    tooLarge(path, QStringLiteral("非空单元格超过%1个").arg(limits.maxCells));
}

void notExcel(const QString &path)
{
    throw ExcelError(QStringLiteral("文件“%1”不是EXCEL文件（.xls或.xlsx），无法读取。").arg(fileLabel(path)));
}

void oldVersion(const QString &path)
{
    throw ExcelError(QStringLiteral("文件“%1”是EXCEL 95或更早的格式，无法读取。请在EXCEL中另存为.xlsx后再导入。")
                         .arg(fileLabel(path)));
}

}  // namespace ExcelRead

QString ExcelCell::text() const
{
    switch (kind) {
    case ExcelCellKind::Empty:
        return {};
    case ExcelCellKind::Text:
    case ExcelCellKind::Error:
        return value.toString();
    case ExcelCellKind::Boolean:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ExcelCellKind::Number:
        return generalNumber(value.toDouble());
    case ExcelCellKind::Date:
        switch (value.metaType().id()) {
        case QMetaType::QDate:
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        case QMetaType::QTime:
            return value.toTime().toString(QStringLiteral("H:mm:ss"));
        default:
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd H:mm:ss"));
        }
    }
    return {};
}

double ExcelSheet::columnWidth(int column) const
{
    // The first range that covers the column wins.
    for (const ColumnWidth &w : columnWidths)
        if (column >= w.firstColumn && column <= w.lastColumn)
            return w.width;
    return 8.43;
}

QString ExcelCell::valueText() const
{
    switch (kind) {
    case ExcelCellKind::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ExcelCellKind::Number: {
        const double d = value.toDouble();
        QString t = generalNumber(d);
        // Results without an exponent, and magnitudes of 10^15 and above (or values that are not
        // finite), keep the general form.
        if (!t.contains(u'E') || !(std::fabs(d) < 1e15))
            return t;
        // Small magnitudes: the same 15 digits written out in full.
        const int decimals = 14 - int(std::floor(std::log10(std::fabs(d))));
        // Enough decimals for 15 significant digits: for 1.23e-5 the floor of log10 is -5, so 19
        // decimals are printed, and trimming the zeros leaves "0.0000123".
        t = QString::number(d, 'f', std::max(0, decimals));
        if (t.contains(u'.')) {
            while (t.endsWith(u'0'))
                t.chop(1);
            if (t.endsWith(u'.'))
                t.chop(1);
        }
        return t;
    }
    case ExcelCellKind::Date:
        if (value.metaType().id() == QMetaType::QDateTime) {
            const QDateTime at = value.toDateTime();
            // A date-time at exactly midnight is treated as a plain date.
            return at.time() == QTime(0, 0) ? at.date().toString(QStringLiteral("yyyy-MM-dd")) : text();
        }
        return text();
    default:
        return text();
    }
}

QString ExcelColumnName(int column)
{
    QString name;
    // Bijective base 26 with no zero digit: column 0 is A, 25 is Z, 26 is AA, and 701 is ZZ.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

QString ExcelCellName(int row, int column)
{
    return ExcelColumnName(column) + QString::number(row + 1);
}

QString ExcelRangeName(const ExcelRange &range)
{
    return ExcelCellName(range.firstRow, range.firstColumn) + QLatin1Char(':') +
           ExcelCellName(range.lastRow, range.lastColumn);
}

const ExcelCell &ExcelSheet::cell(int row, int column) const
{
    // Binary search by (row, column). It gives correct results only after finish() has sorted the
    // cells.
    const auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::pair(row, column),
                                     [](const Entry &e, const std::pair<int, int> &k) {
                                         return std::pair(e.row, e.column) < k;
                                     });
    if (it != m_cells.end() && it->row == row && it->column == column)
        return it->cell;
    // The returned empty cell is static, so the reference stays valid after the call.
    return kEmptyCell;
}

void ExcelSheet::addCell(int row, int column, ExcelCell cell)
{
    if (!m_cells.empty()) {
        const Entry &last = m_cells.back();
        // A position out of order, or repeated, marks the list for sorting. Input that arrives in
        // order skips the sort in finish.
        if (std::pair(row, column) <= std::pair(last.row, last.column))
            m_sorted = false;
    }
    m_cells.push_back(Entry{row, column, std::move(cell)});
}

void ExcelSheet::finish()
{
    if (!m_sorted) {
        // Stable, so that of two cells at one place the later one is kept.
        std::stable_sort(m_cells.begin(), m_cells.end(), [](const Entry &a, const Entry &b) {
            return std::pair(a.row, a.column) < std::pair(b.row, b.column);
        });
        std::vector<Entry> unique;
        unique.reserve(m_cells.size());
        // Cells at the same position are now neighbours in arrival order, and each later one
        // overwrites the kept entry.
        for (Entry &e : m_cells) {
            if (!unique.empty() && unique.back().row == e.row && unique.back().column == e.column)
                unique.back() = std::move(e);
            else
                unique.push_back(std::move(e));
        }
        m_cells.swap(unique);
        m_sorted = true;
    }
    // The extents are recomputed from scratch: cells at (0,0) and (4,2) give 5 rows and 3 columns.
    m_rows = m_columns = 0;
    for (const Entry &e : m_cells) {
        m_rows = std::max(m_rows, e.row + 1);
        m_columns = std::max(m_columns, e.column + 1);
    }
}

void ExcelSheet::clearCells()
{
    m_cells.clear();
    columnWidths.clear();
    merged.clear();
    m_rows = m_columns = 0;
    // An empty list counts as sorted.
    m_sorted = true;
}

void ExcelBook::readSheet(int index, int rows)
{
    // A book without a source (one read whole), or an index out of range, is left as it is. A
    // negative rows asks for the whole sheet.
    if (index < 0 || index >= sheets.size() || !m_source)
        return;
    ExcelSheet &sheet = sheets[index];
    // Nothing is read when the sheet is complete or already holds at least the requested rows.
    if (sheet.complete() || (rows >= 0 && sheet.rowsRead() >= rows))
        return;
    m_source->read(sheet, rows);
}

int ExcelBook::sheetIndex(const QString &name) const
{
    for (int i = 0; i < sheets.size(); ++i)
        if (sheets.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

ExcelBook ExcelBook::open(const QString &path, const ExcelLimits &limits)
{
    return ExcelRead::openBook(path, limits, false);
}

ExcelBook ExcelBook::openLazily(const QString &path, const ExcelLimits &limits)
{
    return ExcelRead::openBook(path, limits, true);
}

ExcelBook ExcelRead::openBook(const QString &path, const ExcelLimits &limits, bool lazy)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ExcelError(QStringLiteral("无法打开文件“%1”：%2。").arg(path, f.errorString()));
    const QByteArray head = f.read(8);
    // The format is chosen from the first eight bytes, whatever the file's extension.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) {
        // The .xlsx reader is given only the path.
        f.close();
        return ExcelRead::readXlsx(path, limits, lazy);
    }
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1")) {
        // The size is checked before reading, so a file over the cap is never loaded. The message
        // gives the cap in MB (256 by default).
        if (f.size() > limits.maxUncompressedBytes)
            ExcelRead::tooLarge(path, QStringLiteral("超过%1MB").arg(limits.maxUncompressedBytes >> 20));
        f.seek(0);
        const QByteArray bytes = f.readAll();
        // A short read is reported as an unreadable file instead of being passed on.
        if (bytes.size() != f.size())
            throw ExcelError(QStringLiteral("无法读取文件“%1”：%2。").arg(path, f.errorString()));
        return ExcelRead::readXls(path, bytes, limits);
    }
    // Excel 2 to 4 wrote a bare record stream: a worksheet, chart, macro
    // sheet or workbook BOF record of those versions at the start.
    if (head.size() == 8) {
        const auto byte = [&](int i) { return int(uchar(head.at(i))); };
        const int length = byte(2) | byte(3) << 8;
        const int kind = byte(6) | byte(7) << 8;
        if (byte(0) == 0x09 && (byte(1) == 0x00 || byte(1) == 0x02 || byte(1) == 0x04) && length >= 4 &&
            length <= 16 && (kind == 0x10 || kind == 0x20 || kind == 0x40 || kind == 0x100))
            ExcelRead::oldVersion(path);
    }
    // Anything else, including a file shorter than eight bytes, is refused as not an Excel file.
    ExcelRead::notExcel(path);
}
