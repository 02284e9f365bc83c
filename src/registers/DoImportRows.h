#pragma once
// The row walk of the Excel import: one dataset row per sheet row, from the
// first data row on while the key column's next cell is filled, each cell
// converted to its field's type; refused rows go to the error file.
#include "ExcelBook.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class Dataset;
class DataField;
class ImportRowMessages;

// One grid column as the import fills it.
struct ImportColumn {
    QString fieldName;
    QString title;
    QStringList pickList;   // over an integer field: the value is the text's index
    bool readOnly = false;  // the column is read-only
    int sheetColumn = 0;    // 0 = not paired, n = sheet column n (A = 1)
};

// What receives the rows: the grid's dataset and its columns. bulkMode is told
// true before the walk and false after it, however it ends (the grid stops
// following the dataset and the register's handlers stay silent meanwhile).
struct ImportTarget {
    Dataset *dataset = nullptr;
    QList<ImportColumn> columns;
    std::function<void(bool on)> bulkMode;
};

// True when the column's field is not filled by the import: calculated or
// lookup, read-only, or shown read-only by the grid.
bool ImportColumnSkipped(const Dataset &ds, const ImportColumn &column);

class DoImportRows {
public:
    struct Result {
        int posted = 0;
        int failed = 0;
        bool started = false;   // the error file was created and the walk ran
        QString interrupted;    // the reason an error ended the walk early
    };

    // firstDataRow: 0-based sheet row of the first data row (the wizard's fixed rows).
    DoImportRows(const ExcelSheet &sheet, const ImportTarget &target, int firstDataRow, const QString &errorFile);

    // Needs the first column paired (the walk's key). The error file is created
    // first; when it cannot be, nothing is imported and the reason is in
    // Result::interrupted with started false.
    Result run();

    // The value text of a cell: trimmed, LF, CR and TAB removed.
    static QString cleanText(const QString &text);
    // Puts the text into the field as its type takes it; throws
    // std::runtime_error with the reason when it does not fit.
    static void assign(DataField &field, const ImportColumn &column, const QString &value);

private:
    const ExcelCell &cell(int row, int sheetColumn) const;
    QString valueOf(const ImportColumn &column, int row, bool isText, QString *error) const;
    bool mergeColour(int row);
    void importRow(int row, QStringList &errorLines, ImportRowMessages &messages);

    const ExcelSheet &m_sheet;
    const ImportTarget &m_target;
    int m_firstRow;
    QString m_errorFile;
    int m_cargoColumn = 0;    // colour-list mode: sheet columns of cargo and colorList
    int m_colourColumn = 0;
    bool m_colourMode = false;
    Result m_result;
};
