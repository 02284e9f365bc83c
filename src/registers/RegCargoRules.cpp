/*
 * Window-free helpers of the goods register: the field list and the select statement by trade and
 * options, the rounding of prices, the exact size-series check, and the row-to-text line used to
 * copy the last posted row into a new one.
 */
#include "RegCargoRules.h"

#include "BookState.h"
#include "Dataset.h"

// The order is code, barcode (non-garment), name, unit, series (garment), shelf life (food), set
// price (when used), the three prices, six attributes, pyCode and stopp. The last two have column
// width 0 and get no grid column. Only garment books label the code with FColNameCargo alone.
QList<RegCargoField> RegCargoFields(const TBookState &book)
{
    const bool garment = book.FIndustry == TIndustry::Garment;
    const bool food = book.FIndustry == TIndustry::Food;
    QList<RegCargoField> out;
    out.append({QStringLiteral("cargo"), DbType::Text, book.FCargoLen,
                garment ? book.FColNameCargo : book.FColNameCargo + QStringLiteral("名称"), 150});
    if (!garment)
        out.append({QStringLiteral("barcode"), DbType::Text, 20, QStringLiteral("条形码"), 60});
    out.append({QStringLiteral("cgName"), DbType::Text, 30, book.FColNameCgName, 100});
    out.append({QStringLiteral("unit"), DbType::Text, 4, QStringLiteral("单位"), 40});
    if (garment)
        out.append({QStringLiteral("sizeType"), DbType::Text, 10, QStringLiteral("尺码系列"), 65});
    if (food)
        out.append({QStringLiteral("safeDays"), DbType::Integer, 0, QStringLiteral("保质天数"), 60});
    if (book.FUseSetPrice)
        out.append({QStringLiteral("setPrice"), DbType::Currency, 0, QStringLiteral("固定标牌价"), 75});
    out.append({QStringLiteral("newPrice"), DbType::Currency, 0, QStringLiteral("参考进货价"), 75});
    out.append({QStringLiteral("retPrice"), DbType::Currency, 0, QStringLiteral("参考零售价"), 75});
    out.append({QStringLiteral("lotPrice"), DbType::Currency, 0, QStringLiteral("参考批发价"), 75});
    for (int k = 0; k < 6; ++k)
        out.append({QStringLiteral("attr%1").arg(k + 1), DbType::Text, 20,
                    QStringLiteral("自定义分类角度|") + book.FAttrs[size_t(k)], 60});
    out.append({QStringLiteral("pyCode"), DbType::Text, 50, QStringLiteral("pyCode"), 0});
    out.append({QStringLiteral("stopp"), DbType::Boolean, 0, QStringLiteral("注销"), 0});
    return out;
}

QString RegCargoSelectSql(TIndustry industry, bool useSetPrice)
{
    QString cols = QStringLiteral("cargo,cgName,unit");
    switch (industry) {
    case TIndustry::Garment:
        cols += QStringLiteral(",sizeType");
        break;
    case TIndustry::Food:
        cols += QStringLiteral(",safeDays,barcode");
        break;
    case TIndustry::Spares:
        cols += QStringLiteral(",barcode");
        break;
    }
    if (useSetPrice)
        cols += QStringLiteral(",setPrice");
    cols += QStringLiteral(",newPrice,retPrice,lotPrice,attr1,attr2,attr3,attr4,attr5,attr6,pyCode,stopp");
    // Only rows with stopp 0. For a food book with a set price the columns run
    // cargo,cgName,unit,safeDays,barcode,setPrice, then the common tail.
    return QStringLiteral("SELECT %1 FROM tCargo WHERE stopp=0 ORDER BY cargo").arg(cols);
}

void RegCargoFixPrice(DataField &field, int dots)
{
    // A null price becomes a default Currency; any other value is rounded half to even, so with 2
    // decimals 1.125 gives 1.12 and 1.135 gives 1.14.
    if (field.IsNull())
        field.setAsCurrency(Currency());
    else
        field.setAsCurrency(field.AsCurrency().roundedHalfEven(dots));
}

bool RegCargoSeriesValid(const DataField &field, const QStringList &series)
{
    if (field.IsNull())
        return false;
    const QString s = field.AsString();
    // "S1 " or "s1" fails against the series "S1"; blanks only also fail.
    return !s.trimmed().isEmpty() && series.contains(s, Qt::CaseSensitive);
}

QString RegCargoLineOf(const Dataset &ds)
{
    QStringList values;
    // Starts at field 1, so the key field 0 is never copied.
    for (int i = 1; i < ds.FieldCount(); ++i)
        values << ds.Fields(i).AsString();
    return values.join(u',');
}

bool RegCargoCopyLine(Dataset &ds, const QString &line)
{
    const QStringList values = line.split(u',');
    // A comma inside any value splits into extra parts, so the count no longer matches and nothing
    // is written.
    if (values.size() != ds.FieldCount() - 1)
        return false;
    for (int i = 1; i < ds.FieldCount(); ++i)
        ds.Fields(i).setAsString(values.at(i - 1));
    return true;
}
