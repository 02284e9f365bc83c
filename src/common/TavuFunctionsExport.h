#pragma once
// Export of a grid's rows to a comma-separated text file or to an Excel
// workbook. The routines take the dataset and the grid's columns; the file
// dialogs are the program's own (Qt's, not the desktop's).
#include "TavuGridColumn.h"

#include <QString>
#include <QStringList>

class Dataset;
class ExcelSheetModel;
class QWidget;

// ---- comma-separated text ------------------------------------------------

// The columns a line of the export holds (indexes): the first one always,
// then the visible ones.
QList<int> GridCsvColumns(const QList<TavuGridColumn> &columns);

// The lines of the export: the header (the first column's title, hidden or
// not, then the visible columns' titles), one line per row from the first on
// (the dataset is left after its last row), and for a goods bill's body (the
// dataset has "actPrice" and "cgName") the hint line the bill import skips.
// Values are the fields' texts, quoted only when they hold a comma, a double
// quote or a line break; a text (not a number) starting with =, +, -, @, a tab
// or a CR gets a leading apostrophe, so that a spreadsheet shows it as text
// instead of running it as a formula.
QStringList GridCsvLines(Dataset &ds, const QList<TavuGridColumn> &columns);

// Writes the lines as GBK with CR LF. Throws FileWriteError.
void WriteGridCsv(const QString &fileName, Dataset &ds, const QList<TavuGridColumn> &columns);

// The open dialog of the imports (the file must exist); an empty text when cancelled.
QString AskOpenFile(QWidget *owner, const QString &caption, const QString &folder, const QString &filter);

// The save dialog "导出到文本文件" (*.csv, asks before it overwrites a file);
// an empty text when cancelled.
QString AskCsvExportFile(QWidget *owner);

// The lines (0: the header, n: the n-th row) holding characters GBK cannot
// hold, and the first such character, which the text file would turn into "?".
struct CsvLoss {
    QList<int> rows;
    QString sample;
};
CsvLoss CsvLostCharacters(const QStringList &lines);
// The question naming those rows and offering the Excel export instead.
QString CsvLossQuestion(const CsvLoss &loss);

// ExportGridToCsv: when a row holds characters GBK cannot hold, asks first
// whether to export to an Excel workbook instead (Yes: its save dialog and
// ExportGridToExcel); then asks for the file and writes it. Throws FileWriteError.
void ExportGridToCsv(Dataset &ds, const QList<TavuGridColumn> &columns, QWidget *owner);

// ---- Excel ----------------------------------------------------------------

// The header row and the data rows from the 1-based cell (row, column) on, one
// cell per visible column over a data field: pick-list items for integer
// fields with a pick list, texts as texts ("0012" stays "0012"), numbers,
// dates and Booleans typed. Returns the row after the last one written.
int FillExcelRows(ExcelSheetModel &sheet, int row, int column, Dataset &ds, const QList<TavuGridColumn> &columns);

// The sheet ExportGridToExcel writes: title rows from titles ("|" between
// lines; fewer than 3 characters give none), then FillExcelRows.
ExcelSheetModel GridExcelSheet(const QString &titles, Dataset &ds, const QList<TavuGridColumn> &columns);

// Writes GridExcelSheet as a new .xlsx workbook and keeps the sheet for
// LastExportedSheet. excelUsed is always true: the workbook writer is always
// there, and the picture export can always follow. Throws FileWriteError.
void ExportGridToExcel(const QString &fileName, const QString &titles, bool &excelUsed, Dataset &ds,
                       const QList<TavuGridColumn> &columns);

// The sheet the last ExportGridToExcel wrote to that file, for the picture
// export to write again with its picture column; nullptr for another file.
const ExcelSheetModel *LastExportedSheet(const QString &fileName);

// The save dialog of the Excel exports: "保存文件", *.xlsx, on the desktop;
// an empty text when cancelled.
QString AskExcelExportFile(QWidget *owner);
