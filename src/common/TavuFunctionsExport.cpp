/*
 * Exports a grid's rows to CSV or xlsx. GridCsvLines builds a header, one line per record and an
 * optional hint line. ExportGridToCsv checks those lines for characters GBK cannot hold and offers
 * xlsx in their place, then writes them with SaveFileAtomically. The xlsx path puts optional title
 * lines above a header and the data rows in an ExcelSheetModel and writes it. The last written
 * sheet and its canonical file name are kept so that LastExportedSheet can return that sheet for
 * the same file.
 */
#include "TavuFunctionsExport.h"

#include "AtomicFile.h"
#include "CsvText.h"
#include "Dataset.h"
#include "ExcelBook.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "TavuFunctions.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <memory>

namespace {

// A text cell that a spreadsheet would take for a formula gets a leading
// apostrophe (read as plain text there; the registers' import drops
// apostrophes, so the value comes back as it was). Numbers stay as they are.
QString fieldText(const Dataset &ds, const QString &fieldName)
{
    const DataField *f = ds.FindField(fieldName);
    if (!f)
        return {};
    const QString text = f->Text();
    const bool textual = f->dataType() == DbType::Text || f->dataType() == DbType::Null;
    // Only text or null fields starting with =, +, -, @, tab or CR are prefixed: the text "-5"
    // becomes "'-5".
    if (textual && !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        return u'\'' + text;
    return text;
}

// The first character of the text that GBK cannot hold (a surrogate pair
// whole); empty when it holds them all.
QString firstOutsideGbk(const QString &text)
{
    // A whole-text round trip is checked first; the per-character scan runs only when something is
    // lost.
    if (Gbk::decode(Gbk::encode(text)) == text)
        return {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by another character is tested as a pair; one at the very end
        // is tested alone.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        if (Gbk::decode(Gbk::encode(c)) != c)
            return c;
        i += n - 1;
    }
    // This is reached when the whole text fails the round trip but no single piece does; the first
    // character is then the sample.
    return text.left(1);
}

bool hintColumn(const QString &fieldName)
{
    for (const char *name : {"cgName", "unit", "setPrice", "setMoney", "discount", "sizeType"})
        if (fieldName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What a sheet cell receives for the field's value in the current row.
QVariant excelValue(const DataField &f, const TavuGridColumn &column)
{
    const QVariant v = f.value();
    if (v.isNull())
        return {};
    if (!column.pickList.isEmpty() && f.dataType() == DbType::Integer) {
        const qint64 i = v.toLongLong();
        // The integer is an index into the pick list: 2 with three entries gives the third entry,
        // and an index outside the list gives an empty cell.
        return i >= 0 && i < column.pickList.size() ? QVariant(column.pickList.at(qsizetype(i))) : QVariant();
    }
    // A text the field's get-text hook makes is what the grid shows: written as text.
    if (f.dataType() == DbType::Text || f.dataType() == DbType::Null || f.OnGetText) {
        const QString t = f.Text();
        // An empty text becomes an empty cell, not an empty string.
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    switch (f.dataType()) {
    case DbType::Integer:
    case DbType::AutoInc:
        return double(v.toLongLong());
    case DbType::Float:
        return v.toDouble();
    case DbType::Currency:
    case DbType::Bcd:
        return v.value<Currency>().toDouble();
    case DbType::Boolean:
        return v.toBool();
    case DbType::Date:
        // Date fields always yield a QDate, and DateTime fields a QDateTime, with a date-only
        // value set to midnight.
        return v.metaType().id() == QMetaType::QDateTime ? QVariant(v.toDateTime().date()) : v;
    case DbType::DateTime:
        return v.metaType().id() == QMetaType::QDate ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : v;
    case DbType::Blob:
    default:
        return {};
    }
}

// These hold only the latest sheet; each successful export replaces both.
std::unique_ptr<ExcelSheetModel> gLastSheet;
QString gLastSheetFile;

// A save dialog that asks before it overwrites a file; empty when cancelled.
QString askSaveFile(QWidget *owner, const QString &caption, const QString &folder, const QString &filter,
                    const QString &suffix)
{
    QFileDialog dlg(owner, caption, folder);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilter(filter);
    dlg.setDefaultSuffix(suffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString canonical(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString c = info.canonicalFilePath();
    // canonicalFilePath is empty for a file not yet on disk, so the absolute path is used for it.
    return c.isEmpty() ? info.absoluteFilePath() : c;
}

}  // namespace

QList<int> GridCsvColumns(const QList<TavuGridColumn> &columns)
{
    QList<int> out;
    for (int i = 0; i < columns.size(); ++i)
        if (i == 0 || columns.at(i).visible)
            out << i;
    return out;
}

QStringList GridCsvLines(Dataset &ds, const QList<TavuGridColumn> &columns)
{
    const QList<int> taken = GridCsvColumns(columns);
    QStringList lines;
    QStringList header;
    for (int i : taken)
        header << columns.at(i).title;
    lines << Csv::line(header);
    {
        const ControlsDisabled off(ds);
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList fields;
            for (int i : taken)
                fields << fieldText(ds, columns.at(i).fieldName);
            lines << Csv::line(fields);
        }
    }
    // The hint line is added only when both fields exist. Its first cell is empty, and the hint
    // goes under the hint columns among the rest.
    if (ds.FindField(QStringLiteral("actPrice")) && ds.FindField(QStringLiteral("cgName"))) {
        QStringList hint{QString()};
        // taken[0] is column 0 whenever there are columns, so skipping it lines the hints up after
        // the empty first cell.
        for (int i : taken.mid(1))
            hint << (hintColumn(columns.at(i).fieldName) ? QStringLiteral("如为导入，该列不用填。") : QString());
        lines << Csv::line(hint);
    }
    return lines;
}

namespace {

void writeCsvLines(const QString &fileName, const QStringList &lines)
{
    QString why;
    if (!SaveFileAtomically(fileName, Csv::encode(lines), &why))
        throw FileWriteError(QStringLiteral("cannot write to ") + fileName + QStringLiteral(": ") + why);
}

}  // namespace

void WriteGridCsv(const QString &fileName, Dataset &ds, const QList<TavuGridColumn> &columns)
{
    writeCsvLines(fileName, GridCsvLines(ds, columns));
}

QString AskOpenFile(QWidget *owner, const QString &caption, const QString &folder, const QString &filter)
{
    QFileDialog dlg(owner, caption, folder);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(filter);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString AskCsvExportFile(QWidget *owner)
{
    return askSaveFile(owner, QStringLiteral("导出到文本文件"), QString(), QStringLiteral("文本文件 (*.csv)"),
                       QStringLiteral("csv"));
}

CsvLoss CsvLostCharacters(const QStringList &lines)
{
    CsvLoss loss;
    for (int i = 0; i < lines.size(); ++i) {
        const QString c = firstOutsideGbk(lines.at(i));
        if (c.isEmpty())
            continue;
        // Row 0 is the header line; the sample comes from the first line with a loss.
        loss.rows << i;
        if (loss.sample.isEmpty())
            loss.sample = c;
    }
    return loss;
}

QString CsvLossQuestion(const CsvLoss &loss)
{
    QStringList rows;
    // At most ten rows are named. With 12 rows, ten are named and "等12行" is added.
    for (int row : loss.rows.mid(0, 10))
        rows << (row == 0 ? QStringLiteral("标题行") : QStringLiteral("第%1行").arg(row));
    QString named = rows.join(QStringLiteral("、"));
    if (loss.rows.size() > 10)
        named += QStringLiteral("等%1行").arg(loss.rows.size());
    return QStringLiteral("%1含有文本文件无法保存的字符（如“%2”），写入文本文件后将变成“?”，再导入时无法复原。\r\r"
                          "是否改为导出到EXCEL文件（*.xlsx）？选“否”仍导出到文本文件。")
        .arg(named, loss.sample);
}

void ExportGridToCsv(Dataset &ds, const QList<TavuGridColumn> &columns, QWidget *owner)
{
    const QStringList lines = GridCsvLines(ds, columns);
    const CsvLoss loss = CsvLostCharacters(lines);
    // Choosing Yes never writes a CSV, even when the xlsx dialog is cancelled.
    if (!loss.rows.isEmpty() && AskYesNo(CsvLossQuestion(loss), owner) == MessageSink::Yes) {
        const QString workbook = AskExcelExportFile(owner);
        if (!workbook.isEmpty()) {
            bool excelUsed = false;
            ExportGridToExcel(workbook, QString(), excelUsed, ds, columns);
        }
        return;
    }
    const QString fileName = AskCsvExportFile(owner);
    if (!fileName.isEmpty())
        writeCsvLines(fileName, lines);
}

int FillExcelRows(ExcelSheetModel &sheet, int row, int column, Dataset &ds, const QList<TavuGridColumn> &columns)
{
    QList<int> taken;
    for (int i = 0; i < columns.size(); ++i) {
        const DataField *f = ds.FindField(columns.at(i).fieldName);
        // Only visible fields of the Data kind are taken, so computed and lookup fields are left
        // out, unlike the CSV path, which always takes column 0.
        if (columns.at(i).visible && f && f->fieldKind() == FieldKind::Data)
            taken << i;
    }
    for (int k = 0; k < taken.size(); ++k)
        sheet.setValue(row - 1, column - 1 + k, columns.at(taken.at(k)).title);
    ++row;
    const ControlsDisabled off(ds);
    for (ds.First(); !ds.Eof(); ds.Next(), ++row)
        for (int k = 0; k < taken.size(); ++k) {
            const TavuGridColumn &c = columns.at(taken.at(k));
            sheet.setValue(row - 1, column - 1 + k, excelValue(ds.FieldByName(c.fieldName), c));
        }
    // Returns the first row after the data.
    return row;
}

ExcelSheetModel GridExcelSheet(const QString &titles, Dataset &ds, const QList<TavuGridColumn> &columns)
{
    ExcelSheetModel sheet;
    int row = 1;
    QString t = titles + QStringLiteral("|end");
    // The "|end" suffix makes this test pass only for titles longer than two characters.
    if (t.size() > 6) {
        // Each text before a "|" is a title line; the "end" after the last is not.
        for (qsizetype bar = t.indexOf(QLatin1Char('|')); bar >= 0; bar = t.indexOf(QLatin1Char('|'))) {
            const QString line = t.left(bar);
            if (!line.isEmpty())
                sheet.setValue(row - 1, 0, line);
            ++row;
            t = t.mid(bar + 1);
        }
    }
    FillExcelRows(sheet, row, 1, ds, columns);
    return sheet;
}

void ExportGridToExcel(const QString &fileName, const QString &titles, bool &excelUsed, Dataset &ds,
                       const QList<TavuGridColumn> &columns)
{
    // The sheet is built before writing, so a failed write leaves gLastSheet and the returned
    // excelUsed as they were.
    auto sheet = std::make_unique<ExcelSheetModel>(GridExcelSheet(titles, ds, columns));
    try {
        WriteXlsxFile(fileName, {*sheet});
    } catch (const ExcelError &e) {
        // ExcelError is rethrown as FileWriteError with "write to" in its message.
        throw FileWriteError(QStringLiteral("cannot write to ") + fileName + QStringLiteral(": ") + e.message());
    }
    excelUsed = true;
    gLastSheet = std::move(sheet);
    gLastSheetFile = canonical(fileName);
}

const ExcelSheetModel *LastExportedSheet(const QString &fileName)
{
    // The pointer stays owned here and is valid until the next successful export.
    return gLastSheet && canonical(fileName) == gLastSheetFile ? gLastSheet.get() : nullptr;
}

QString AskExcelExportFile(QWidget *owner)
{
    return askSaveFile(owner, QStringLiteral("保存文件"), GetSpecialFolder(CSIDL_DESKTOP),
                       QStringLiteral("EXCEL电子表格 (*.xlsx)"), QStringLiteral("xlsx"));
}
