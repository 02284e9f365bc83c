/*
 * Carries out the goods-bill tools that need no widgets. Both pricing loops post the pending row,
 * walk the body from its first row with its views suspended, set a price or a discount, run the
 * caller's row arithmetic, post each row through the caller's post and end on the first row. The
 * text import side works out which fields a file's parts fill, which lines hold no row, and how
 * one part is turned into a field value by the field's type. The Excel side builds the title lines
 * and the picture question.
 */
#include "AncDatCargoToolsRules.h"

#include "Clock.h"
#include "CsvText.h"
#include "Dataset.h"
#include "DbError.h"
#include "DoImportRows.h"
#include "TavuFunctions.h"
#include "TavuFunctionsExport.h"
#include "TavuHiddenText.h"

#include <stdexcept>

namespace {

// These are field names shared by the pricing loops and isPriceField.
const QString kCargo = QStringLiteral("cargo"), kPrice = QStringLiteral("actPrice"),
              kDiscount = QStringLiteral("discount");

// "折扣率必须在0.00到1.00之间，例如八折请输入0.8。", hidden once with a fixed seed.
const char kRateText[] =
    "4D33FF420066FF3AF056D16E86CB5DD4020336309F9FA5CF6AE1035586E248EE003BE2011AD847FD4289B34BFB0263DE75A1BC698CB24E8B9EBD370977D740CA6C";

// The row being entered is the user's: posted by its own rules, not the tool's post.
void postPending(Dataset &body)
{
    // Only a row in Edit or Insert state is posted; a browsed row is left as it is.
    if (body.State() == DatasetState::Edit || body.State() == DatasetState::Insert)
        PostCargoRowOrCancel(body, [&body] { body.Post(); });
}

bool registered(const Dataset &body, const Dataset &goods)
{
    const QString code = body.FieldByName(kCargo).AsString();
    // A row counts as registered only if the goods set is active, its code is not empty and the
    // lookup finds a row.
    return goods.Active() && !code.isEmpty() && goods.LookupRow(kCargo, code) >= 0;
}

bool isPriceField(const QString &name)
{
    // These are the three fields withheld when prices are locked, matched without regard to case.
    return name.compare(kPrice, Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("actMoney"), Qt::CaseInsensitive) == 0 ||
           name.compare(kDiscount, Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---------------------------------------------------------------- pricing

bool IsCargoRegPriceField(const QString &field)
{
    // The comparison here is exact and case-sensitive, unlike isPriceField, so "SetPrice" is
    // refused.
    for (const char *name : {"setPrice", "newPrice", "lotPrice", "retPrice"})
        if (field == QLatin1String(name))
            return true;
    return false;
}

void PriceCargoRowsByRegister(Dataset &body, const Dataset &goods, const QString &field, const CargoCalc &calc,
                              const CargoPost &post)
{
    postPending(body);
    const DataField *price = goods.FindField(field);
    // The missing column is reported after the pending row has been posted but before any row is
    // repriced.
    if (!price)
        throw DbError(DbError::Generic, QStringLiteral("货品资料中没有“%1”列。").arg(field));
    // The guard suspends the body's views for the loop and ends on return or on a throw.
    const ControlsDisabled off(body);
    for (body.First(); !body.Eof(); body.Next()) {
        const QString code = body.FieldByName(kCargo).AsString();
        // An empty code is not looked up and counts as unregistered.
        const int row = code.isEmpty() ? -1 : goods.LookupRow(kCargo, code);
        if (row < 0)
            continue;   // unregistered goods keep their price
        const QVariant v = goods.valueAt(row, price->index());
        body.Edit();
        // A NULL register price becomes zero. For example, a NULL retPrice gives actPrice 0, and
        // calc then recomputes the amount from it.
        body.FieldByName(kPrice).setAsCurrency(v.isNull() ? Currency() : v.value<Currency>());
        calc(CargoDriver::Price);
        // Posts through the caller's post, or cancels the row's edit when posting fails.
        PostCargoRowOrCancel(body, post);
    }
    body.First();
}

Currency CargoDiscountRateOf(const QString &text)
{
    // Any text that does not parse becomes 99.99, which CargoDiscountRateAccepted refuses.
    return Currency::parse(text).value_or(*Currency::parse(QStringLiteral("99.99")));
}

bool CargoDiscountRateAccepted(Currency rate)
{
    // Both bounds are inclusive: "0" and "1" pass, while "1.01" and "-0.1" are refused.
    return rate >= Currency() && rate <= Currency::fromInt(1);
}

QString CargoDiscountRateRefusedText()
{
    return HiddenTextCodec(QString::fromLatin1(kRateText), false);
}

void PriceCargoRowsByDiscount(Dataset &body, const Dataset &goods, Currency rate, const CargoCalc &calc,
                              const CargoPost &post)
{
    postPending(body);
    // Clearing the filter lets rows it hid get the rate too. The filter is not set again
    // afterwards.
    if (body.Filtered())
        body.setFiltered(false);
    const ControlsDisabled off(body);
    for (body.First(); !body.Eof(); body.Next()) {
        // Without a tag price from the register the typed price is all the row has.
        if (!registered(body, goods))
            continue;
        body.Edit();
        body.FieldByName(kDiscount).setAsCurrency(rate);
        calc(CargoDriver::Discount);
        PostCargoRowOrCancel(body, post);
    }
    body.First();
}

// ---------------------------------------------------------------- text import

QString CargoImportHintText() { return QStringLiteral("如为导入，该列不用填。"); }

// For example, with grid columns cargo, name and two size columns, a header matching the export's
// titles gives those exported field names in export order. A header with one part too many or too
// few gives every grid column.
QStringList CargoImportFields(const QList<TavuGridColumn> &columns, const QString &headerLine)
{
    QStringList exported, all;
    for (const TavuGridColumn &c : columns)
        all << c.fieldName;
    QString header = headerLine;
    // Spaces are removed from both the header and the titles, so "货 品" matches "货品".
    header.remove(u' ');
    const QList<QStringList> parsed = Csv::parse(header);
    const QStringList heads = parsed.isEmpty() ? QStringList() : parsed.first();
    const QList<int> taken = GridCsvColumns(columns);
    if (heads.size() != taken.size())
        return all;
    for (int k = 0; k < taken.size(); ++k) {
        const TavuGridColumn &c = columns.at(taken.at(k));
        QString title = c.title;
        title.remove(u' ');
        // The size columns' titles follow the current row's series: any title fits there.
        if (title != heads.at(k) && !IsSizeFieldName(c.fieldName))
            return all;
        exported << c.fieldName;
    }
    return exported;
}

bool CargoImportLineSkipped(const QString &line)
{
    // The hint marker anywhere in the line skips it.
    if (line.contains(CargoImportHintText()))
        return true;
    // Nothing but separators (the export's hint line when no hint column shows): no row.
    for (const QChar c : line)
        if (c != u',' && c != u' ' && c != u'"')
            return false;
    return true;
}

void AssignCargoImportPart(const Dataset &body, DataField &field, const QString &part, bool pricesLocked)
{
    ImportColumn column;
    column.fieldName = field.fieldName();
    // readOnly is set only for the three price fields under a price lock. ImportColumnSkipped then
    // decides with the body.
    column.readOnly = pricesLocked && isPriceField(column.fieldName);
    if (ImportColumnSkipped(body, column))
        return;
    switch (field.dataType()) {
    case DbType::Integer:
    case DbType::AutoInc: {
        bool ok = false;
        const qint64 v = part.toLongLong(&ok);
        // A part that is not an integer, such as "12a", stores 0.
        field.setAsInteger(ok ? v : 0);
        return;
    }
    case DbType::Float:
    case DbType::Currency:
    case DbType::Bcd:
        field.setAsCurrency(Currency::parse(part).value_or(Currency()));
        return;
    case DbType::Date:
    case DbType::DateTime:
        // Only lotDate takes its part. Every other date or date-time field gets the current time
        // whatever the part says.
        if (column.fieldName.compare(QLatin1String("lotDate"), Qt::CaseInsensitive) == 0) {
            if (part.isEmpty()) {
                field.Clear();
                return;
            }
            const QDate d = QDate::fromString(part, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                throw std::runtime_error(
                    QStringLiteral("“%1”不是日期（年-月-日）：%2").arg(field.displayLabel(), part).toStdString());
            field.setAsDateTime(QDateTime(d, QTime(0, 0)));
            return;
        }
        field.setAsDateTime(Clock::now());
        return;
    case DbType::Boolean:
        // "true", "TRUE" and "1" give true; anything else, including "yes", gives false.
        field.setAsBoolean(part.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || part == QLatin1String("1"));
        return;
    default: {
        QString text = part;
        // The export puts an apostrophe before a text a spreadsheet would run.
        if (text.size() > 1 && text.front() == u'\'' && QStringLiteral("=+-@").contains(text.at(1)))
            text.remove(0, 1);
        // The text is cut only when the field reports a positive width.
        if (field.size() > 0 && text.size() > field.size())
            text.truncate(field.size());
        field.setAsString(text);
        return;
    }
    }
}

// ---------------------------------------------------------------- Excel export

QString CargoExcelTitles(const CargoExcelHead &h)
{
    // The separator is the full-width colon.
    const QString sep = QStringLiteral("：");
    const QStringList lines{
        h.billName + QString(14, u' ') + h.billNumber,
        PadWide(h.dateCaption + sep + h.date, 30) + PadWide(h.stockCaption + sep + h.stock, 32) + h.traderCaption +
            sep + h.trader,
        PadWide(h.proofCaption + sep + h.proof, 30) + PadWide(h.staffCaption + sep + h.staff, 32) + h.stypeCaption +
            sep + h.stype,
        QStringLiteral("备注：") + h.remark,
    };
    // The four lines travel as one string joined by '|', which DoExportExcelFile hands to
    // ExportGridToExcel.
    return lines.join(u'|');
}

QString CargoExcelPictureQuestion(const QString &cargoOral, const QString &colNameCargo)
{
    // The "\r\r" sets the tip apart from the question.
    return QStringLiteral("导出完成！是否需要向EXCEL中插入") + cargoOral + QStringLiteral("小图片？\r\r") +
           QStringLiteral("提示：如果") + colNameCargo + QStringLiteral("较多，而且网速又慢，可能需要很长时间。");
}
