#pragma once
// A workbook as the imports read it: the sheet list and, per sheet, the cells
// by 0-based row and column. ExcelBook::open reads an .xlsx or an .xls file
// (told apart by their first bytes, not by the name) in full, within caps, and
// throws ExcelError with a message for the user on anything it cannot read.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

// A file that cannot be read: message() is Chinese, for the box; detail() is
// what a library said (Qt's XML text ...), for "Errlog.txt" only.
class ExcelError : public std::runtime_error {
public:
    explicit ExcelError(const QString &message, const QString &detail = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail)
    {
    }
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }
    QString logText() const { return m_detail.isEmpty() ? m_message : m_message + QStringLiteral(" (") + m_detail + u')'; }

private:
    QString m_message;
    QString m_detail;
};

// Outside files are read within these caps; a file beyond them is refused,
// never half read.
struct ExcelLimits {
    qint64 maxUncompressedBytes = qint64(256) << 20;  // all parts or streams read
    qint64 maxCells = 2'000'000;                        // non-empty cells of all sheets
};

enum class ExcelCellKind { Empty, Text, Number, Boolean, Error, Date };

struct ExcelCell {
    ExcelCellKind kind = ExcelCellKind::Empty;
    // Text: QString; Number: double; Boolean: bool; Error: QString ("#DIV/0!");
    // Date: QDateTime (local, as the dataset keeps dates); Empty: null.
    // A formula cell holds its last calculated result (Empty when the file
    // carries none).
    QVariant value;
    bool formula = false;

    // The value as the sheet shows it in a general column: numbers with up to
    // 15 significant digits (an exponent as "2E+19"), dates "yyyy-MM-dd" and
    // times "H:mm:ss",
    // Booleans "TRUE"/"FALSE", errors as their code.
    QString text() const;

    // The value as an import reads it: text as stored; numbers with up to 15
    // significant digits and no exponent below 10^15 (a 13-digit code stays
    // whole), "2E+19" above; dates "yyyy-MM-dd", with " H:mm:ss" when timed;
    // times of day "H:mm:ss"; Booleans "1" or "0"; errors as their code (the
    // import refuses them by kind).
    QString valueText() const;
};

struct ExcelRange {   // 0-based, inclusive
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    bool operator==(const ExcelRange &) const = default;
};

// "A1" style reference of a 0-based cell, and the column letters alone.
QString ExcelColumnName(int column);
QString ExcelCellName(int row, int column);
QString ExcelRangeName(const ExcelRange &range);

class ExcelSheet {
public:
    enum class Visibility { Visible, Hidden, VeryHidden };
    enum class Type { Worksheet, Chartsheet, Macrosheet, Dialogsheet };

    QString name;
    Visibility visibility = Visibility::Visible;
    Type type = Type::Worksheet;
    QList<ExcelRange> merged;

    // Column widths in characters the file sets, by 0-based column range.
    struct ColumnWidth {
        int firstColumn;
        int lastColumn;
        double width;
    };
    QList<ColumnWidth> columnWidths;
    // The width of the column in characters; 8.43 when the file sets none.
    double columnWidth(int column) const;

    // The cell at (row, column); an empty cell when the sheet has none there.
    const ExcelCell &cell(int row, int column) const;
    // One past the last row and column that hold a cell (0 for an empty sheet).
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }

    struct Entry {
        int row;
        int column;
        ExcelCell cell;
    };
    // The cells in row, then column order.
    const std::vector<Entry> &cells() const { return m_cells; }

    // False while a book opened lazily holds only the sheet's first rows (or
    // none); ExcelBook::readSheet reads on.
    bool complete() const { return m_complete; }
    // The rows read so far from the top of an incomplete sheet.
    int rowsRead() const { return m_rowsRead; }

    // For the readers: cells may come in any order; a later one at the same
    // place replaces the earlier. finish() must follow the last.
    void addCell(int row, int column, ExcelCell cell);
    void finish();
    // For the readers: the sheet as read so far, and where the rest is.
    void clearCells();
    void setRead(bool complete, int rows) { m_complete = complete; m_rowsRead = rows; }
    QString sourcePart;

private:
    std::vector<Entry> m_cells;
    int m_rows = 0;
    int m_columns = 0;
    bool m_sorted = true;
    bool m_complete = true;
    int m_rowsRead = 0;
};

// What a lazily opened book keeps to read its sheets later (the .xlsx reader).
class ExcelSheetSource {
public:
    virtual ~ExcelSheetSource() = default;
    // Reads `sheet` again from its top: the first `rows` rows, or all when rows < 0.
    virtual void read(ExcelSheet &sheet, int rows) = 0;
};

class ExcelBook {
public:
    QList<ExcelSheet> sheets;
    bool date1904 = false;

    // Reads the whole workbook. Throws ExcelError: a file that cannot be opened,
    // that is neither format, damaged or cut short, protected by a password,
    // or beyond the caps.
    static ExcelBook open(const QString &path, const ExcelLimits &limits = {});
    // The same, but the cells of an .xlsx file's worksheets are left for
    // readSheet: a large sheet costs only what is asked of it. An .xls file is
    // read whole (its sheets are small). The caps hold for what is read.
    static ExcelBook openLazily(const QString &path, const ExcelLimits &limits = {});
    // Reads sheet `index` on: all of it, or at least its first `rows` rows.
    // Throws ExcelError as open() does for a sheet that cannot be read.
    void readSheet(int index, int rows = -1);
    // The index of the sheet of that name (without regard to case), or -1.
    int sheetIndex(const QString &name) const;

    // For the readers.
    void setSheetSource(std::shared_ptr<ExcelSheetSource> source) { m_source = std::move(source); }

private:
    std::shared_ptr<ExcelSheetSource> m_source;
};
