/*
 * Builds the texts of the Excel import's pairing step: captions padded to one width, pairing by
 * identical title, and the summary. The summary has one line per grid column (skipped, filled with
 * zero or blank, or a lettered sheet column with its title), followed by the question and the
 * error file's path.
 */
#include "ImExcelMatch.h"

#include "Dataset.h"

QString PadCaption(const QString &text)
{
    QString s = text;
    // Example: "AB" gets 17 dashes to reach 19; "ABC" first gets "-" to make 4, then 15 dashes; a
    // 20-long text still gets one dash, since the loop always adds at least one.
    if (s.size() % 2 == 1)
        s += u'-';
    do
        s += u'—';
    while (s.size() < 19);
    return s;
}

int FindSampleColumn(const ExcelSheet &sheet, int columns, int titleRow, const QString &title)
{
    for (int c = 0; c < columns; ++c)
        if (sheet.cell(titleRow, c).valueText().trimmed() == title)
            return c + 1;
    return 0;
}

namespace {

bool fillsZero(DbType type)
{
    switch (type) {
    case DbType::Integer:
    case DbType::AutoInc:
    case DbType::Boolean:
    case DbType::Float:
    case DbType::Currency:
    case DbType::Bcd:
    case DbType::Blob:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString DoBuildMatchText(const ImportTarget &target, const ExcelSheet &sheet, int titleRow, const QString &errorFile)
{
    QStringList lines{PadCaption(QStringLiteral("沐禾数据列")) + QStringLiteral("电子表格列")};
    const Dataset &ds = *target.dataset;
    for (const ImportColumn &c : target.columns) {
        QString line = PadCaption(c.title);
        const DataField *f = ds.FindField(c.fieldName);
        if (ImportColumnSkipped(ds, c))
            line += QStringLiteral("（不用导入）");
        else if (c.sheetColumn <= 0)
            line += fillsZero(f->dataType()) ? QStringLiteral("（未指定，填0）") : QStringLiteral("（未指定，填空）");
        else
            line += ExcelColumnName(c.sheetColumn - 1) + QStringLiteral("列 :")
                    + sheet.cell(titleRow, c.sheetColumn - 1).valueText();
        lines << line;
    }
    return lines.join(u'\r') + QStringLiteral("\r\r\r列匹配准确无误，并确定要按此导入吗？\r\r导入过程中，如有丢失的数据行，被保存在：")
           + errorFile + QStringLiteral("中。");
}
