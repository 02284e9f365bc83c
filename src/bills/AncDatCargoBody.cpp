/*
 * Turns the open book's settings into a CargoBodyShape and builds from it both the body dataset's
 * fields and the grid's column list, which have to keep the same relative order.
 * MakeCargoBodyFields computes the shape once through CargoBodyShapeOf and returns it, so the
 * caller lays out the grid with the same flags the fields were made with. Size-column titles come
 * from the book's tdSize table, which is read by row index through LookupRow and valueAt.
 */
#include "AncDatCargoBody.h"

#include "BookState.h"
#include "Currency.h"
#include "Dataset.h"
#include "TavuDBSQL.h"

// Copies the book's settings into a value, so later changes to the book do not alter a shape
// already returned. Decimal places are clamped to 0..4: a stored 6 becomes 4 and a negative value
// becomes 0.
CargoBodyShape CargoBodyShapeOf(const TBookState &book, const QString &billCode)
{
    CargoBodyShape s;
    s.billCode = billCode;
    s.industry = book.FIndustry;
    // A garment book of one size column keeps no size columns in its rows.
    s.sizes = book.FIndustry == TIndustry::Garment && book.FSizes > 1 ? book.FSizes : 0;
    s.useSetPrice = book.FUseSetPrice;
    s.cargoLen = book.FCargoLen;
    s.priceDots = qBound(0, int(book.FPriceDots), 4);
    s.moneyDots = qBound(0, int(book.FMoneyDots), 4);
    return s;
}

// True only for exactly four characters: "SZ" in any case, then two digits. "sz07" passes; "SZ7"
// (three characters) and "SZA1" fail.
bool IsSizeFieldName(const QString &name)
{
    return name.size() == 4 && name.startsWith(QLatin1String("SZ"), Qt::CaseInsensitive) && name.at(2).isDigit() &&
           name.at(3).isDigit();
}

// Linear search of two parallel lists, where the caption at index i belongs to the name at index
// i. Names compare without case, so "QTY" finds the caption of "qty".
QString CargoFieldCaption(const QString &fieldName)
{
    for (size_t i = 0; i < CargoFieldNames.size(); ++i)
        if (CargoFieldNames[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return CargoFieldCaptions[i].toString();
    return fieldName;
}

namespace {

// Every body field except the size columns is made here, so its label is the goods caption of its
// name.
DataFieldDef dataField(const QString &name, DbType type, int width = 0)
{
    DataFieldDef d(name, type, width, CargoFieldCaption(name));
    return d;
}

// Bcd fields carry their own precision and scale: qty gets 19 digits with 4 after the point, and
// discount gets 3 with 2.
DataFieldDef bcdField(const QString &name, int precision, int scale)
{
    DataFieldDef d = dataField(name, DbType::Bcd);
    d.precision = precision;
    d.scale = scale;
    return d;
}

// The body's cargo value is looked up by the cargo column of `cargo`, and the column of the same
// name is shown. The field keeps the address of `cargo`, so that dataset must outlive the body's
// use of these fields.
DataFieldDef lookupField(const QString &name, DbType type, int width, Dataset &cargo)
{
    DataFieldDef d = dataField(name, type, width);
    d.kind = FieldKind::Lookup;
    d.lookupDataset = &cargo;
    d.keyField = QStringLiteral("cargo");
    d.lookupKeyField = QStringLiteral("cargo");
    d.lookupResultField = name;
    return d;
}

}  // namespace

// Closes the dataset and empties its field list first, so a second call for another bill kind or
// book leaves no stale fields. Fields are added in the order CargoBodyColumns lists them, with id
// and billID before them and sizeType after.
CargoBodyShape MakeCargoBodyFields(Dataset &body, TBookState &book, const QString &billCode)
{
    const CargoBodyShape s = CargoBodyShapeOf(book, billCode);
    body.Close();
    body.clearFields();
    body.addField(dataField(QStringLiteral("id"), DbType::AutoInc));
    body.addField(dataField(QStringLiteral("billID"), DbType::Integer));
    DataFieldDef cargo = dataField(QStringLiteral("cargo"), DbType::Text, s.cargoLen);
    if (!book.FColNameCargo.isEmpty())
        cargo.displayLabel = book.FColNameCargo;
    body.addField(cargo);
    if (s.food()) {
        DataField &lot = body.addField(dataField(QStringLiteral("lotDate"), DbType::DateTime));
        // Only the displayed text is blanked; the field's value itself is not changed here.
        lot.OnGetText = [](DataField &f, QString &text, bool) {
            if (!f.IsNull() && f.AsDateTime().date().year() <= 1900)
                text.clear();
        };
    }
    DataFieldDef name = lookupField(QStringLiteral("cgName"), DbType::Text, 30, book.tdCargo);
    if (!book.FColNameCgName.isEmpty())
        name.displayLabel = book.FColNameCgName;
    body.addField(name);
    body.addField(lookupField(QStringLiteral("unit"), DbType::Text, 4, book.tdCargo));
    if (s.useSetPrice)
        body.addField(lookupField(QStringLiteral("setPrice"), DbType::Currency, 0, book.tdCargo));
    // One Integer field per size, numbered from 1 up to sizes; none when sizes is 0, as in garment
    // books of one size.
    for (int k = 1; k <= s.sizes; ++k)
        body.addField(DataFieldDef(SizeColumnName(k), DbType::Integer));
    body.addField(bcdField(QStringLiteral("qty"), 19, 4));
    body.addField(dataField(QStringLiteral("actPrice"), DbType::Currency));
    body.addField(dataField(QStringLiteral("actMoney"), DbType::Currency));
    if (s.useSetPrice) {
        body.addField(bcdField(QStringLiteral("discount"), 3, 2));
        DataFieldDef money = dataField(QStringLiteral("setMoney"), DbType::Currency);
        money.kind = FieldKind::Calculated;
        body.addField(money);
    }
    body.addField(dataField(QStringLiteral("rowMark"), DbType::Text, 20));
    if (s.sales()) {
        body.addField(dataField(QStringLiteral("rowVip"), DbType::Text, 20));
        DataFieldDef time = dataField(QStringLiteral("rowTime"), DbType::DateTime);
        time.displayFormat = QStringLiteral("HH:MM:SS");
        body.addField(time);
    }
    if (s.garment())
        body.addField(lookupField(QStringLiteral("sizeType"), DbType::Text, 10, book.tdCargo));

    // setMoney exists only with set prices, so otherwise the handler is cleared; a handler left
    // over from an earlier call would look up a field this body no longer has. Example: qty 3 at
    // setPrice 12.50 gives setMoney 37.50.
    if (s.useSetPrice) {
        body.OnCalcFields = [](Dataset &ds) {
            const DataField &qty = ds.FieldByName(QStringLiteral("qty"));
            const DataField &price = ds.FieldByName(QStringLiteral("setPrice"));
            ds.FieldByName(QStringLiteral("setMoney")).setAsCurrency(qty.AsCurrency() * price.AsCurrency());
        };
    } else {
        body.OnCalcFields = nullptr;
    }
    return s;
}

// Must follow the field order of MakeCargoBodyFields; it leaves out id, billID and sizeType.
QStringList CargoBodyColumns(const CargoBodyShape &s)
{
    QStringList cols{QStringLiteral("cargo")};
    if (s.food())
        cols << QStringLiteral("lotDate");
    cols << QStringLiteral("cgName") << QStringLiteral("unit");
    if (s.useSetPrice)
        cols << QStringLiteral("setPrice");
    for (int k = 1; k <= s.sizes; ++k)
        cols << SizeColumnName(k);
    cols << QStringLiteral("qty") << QStringLiteral("actPrice") << QStringLiteral("actMoney");
    if (s.useSetPrice)
        cols << QStringLiteral("discount") << QStringLiteral("setMoney");
    cols << QStringLiteral("rowMark");
    if (s.sales())
        cols << QStringLiteral("rowVip") << QStringLiteral("rowTime");
    return cols;
}

namespace {

// -1 stands for no row: the series is empty or tdSize is closed. Otherwise LookupRow's own result
// is passed through.
int seriesRow(const TBookState &book, const QString &series)
{
    return series.isEmpty() || !book.tdSize.Active() ? -1 : book.tdSize.LookupRow(QStringLiteral("sizeType"), series);
}

// Without a row the title is generic, so k 3 gives "S03". With a row it is the value in that row's
// size column k, or empty when tdSize has no such column.
QString sizeTitle(const TBookState &book, int row, int k)
{
    if (row < 0)
        return QString::asprintf("S%.2d", k);
    const DataField *f = book.tdSize.FindField(SizeColumnName(k));
    return f ? book.tdSize.valueAt(row, f->index()).toString() : QString();
}

}  // namespace

// The series row is found once and serves every title. FSizes counts for any garment book, even
// one with a single size.
QStringList CargoSizeTitles(const TBookState &book, const QString &series)
{
    const int n = book.FIndustry == TIndustry::Garment ? book.FSizes : 0;
    QStringList titles;
    const int row = seriesRow(book, series);
    for (int k = 1; k <= n; ++k)
        titles << sizeTitle(book, row, k);
    return titles;
}

QString CargoSizeTitle(const TBookState &book, const QString &series, int k)
{
    const int n = book.FIndustry == TIndustry::Garment ? book.FSizes : 0;
    // Any k outside 1..n gives an empty title, and so does every k in a non-garment book.
    return k >= 1 && k <= n ? sizeTitle(book, seriesRow(book, series), k) : QString();
}
