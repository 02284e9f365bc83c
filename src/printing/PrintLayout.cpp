/*
 * Converts between the bytes of a layout file and a Layout value by way of an ADTG record set.
 * decodeLayoutFile reads the record set and maps each of the eleven fields to a column by name. It
 * then checks column types and integer ranges, fills each LayoutRow through setValue, and checks
 * text lengths with layoutRowError and the six fixed rows with missingRowsError. encodeLayoutFile
 * runs the same two checks before it builds the columns from LayoutFields and writes. Failures in
 * both directions come out as DbError messages that name the file.
 */
#include "PrintLayout.h"

#include "AdtgFile.h"
#include "DbError.h"
#include "GbkCodec.h"

#include <QtDebug>
#include <algorithm>
#include <limits>

namespace {

// Accepts all eight ADTG integer widths, signed and unsigned, so a file with any integer column
// type loads; the int range is checked per value later in decodeLayoutFile.
bool isIntegerType(quint16 type)
{
    switch (type) {
    case Adtg::I1: case Adtg::UI1: case Adtg::I2: case Adtg::UI2: case Adtg::I4: case Adtg::UI4:
    case Adtg::I8: case Adtg::UI8:
        return true;
    default:
        return false;
    }
}

// An integer field needs an integer column, while both text kinds accept either STR or WSTR, so an
// AnsiText field stored as wide text still reads.
bool fits(const LayoutFieldDef &def, quint16 type)
{
    if (def.kind == LayoutFieldKind::Integer)
        return isIntegerType(type);
    return type == Adtg::STR || type == Adtg::WSTR;
}

// Wraps a reason in a Generic DbError naming the file; decodeLayoutFile uses it for every failure
// except missing fixed rows.
DbError unreadable(const QString &fileName, const QString &why)
{
    return DbError(DbError::Generic, QStringLiteral("打印样式文件“%1”无法读取：%2").arg(fileName, why));
}

// Writing description of one field: integers become fixed-length four-byte I4, and texts become
// STR or WSTR with maxLength equal to the field width (GBK bytes or characters); every column is
// writable and nullable.
Adtg::Column columnOf(const LayoutFieldDef &def)
{
    Adtg::Column c;
    c.name = def.name.toString();
    switch (def.kind) {
    case LayoutFieldKind::Integer:
        c.type = Adtg::I4;
        c.maxLength = 4;
        c.flags = Adtg::Writable | Adtg::FixedLength | Adtg::Nullable;
        break;
    case LayoutFieldKind::AnsiText:
    case LayoutFieldKind::WideText:
        c.type = def.kind == LayoutFieldKind::AnsiText ? Adtg::STR : Adtg::WSTR;
        c.maxLength = quint32(def.width);
        c.flags = Adtg::Writable | Adtg::Nullable;
        break;
    }
    return c;
}

// Lists the missing ids joined by "、", so a layout lacking rows 2 and 5 gives "编号 2、5"; the result
// is empty when all six exist, which is what callers test.
QString missingRowsError(const Layout &layout, const QString &fileName)
{
    const std::vector<int> missing = layout.missingFixedRows();
    if (missing.empty())
        return {};
    QStringList ids;
    for (int id : missing)
        ids << QString::number(id);
    return QStringLiteral("打印样式文件“%1”缺少页面或区域记录（编号 %2），无法使用。").arg(fileName, ids.join(u'、'));
}

}  // namespace

// An index outside the eleven fields gives an invalid QVariant, whose toString is empty.
QVariant LayoutRow::value(int field) const
{
    switch (field) {
    case LfId: return id;
    case LfParent: return Parent;
    case LfLyClass: return LyClass;
    case LfWidth: return width;
    case LfHeight: return height;
    case LfLeft: return left;
    case LfTop: return top;
    case LfFontName: return fontName;
    case LfFontSize: return fontSize;
    case LfPrintText: return printText;
    case LfPrinterType: return printerType;
    default: return {};
    }
}

void LayoutRow::setValue(int field, const QVariant &v)
{
    // Both conversions are made before the field is known; a null gives 0 or "", and non-numeric
    // text in an integer field also gives 0 through toInt.
    const int n = v.isNull() ? 0 : v.toInt();
    const QString s = v.isNull() ? QString() : v.toString();
    switch (field) {
    case LfId: id = n; break;
    case LfParent: Parent = s; break;
    case LfLyClass: LyClass = s; break;
    case LfWidth: width = n; break;
    case LfHeight: height = n; break;
    case LfLeft: left = n; break;
    case LfTop: top = n; break;
    case LfFontName: fontName = s; break;
    case LfFontSize: fontSize = n; break;
    case LfPrintText: printText = s; break;
    case LfPrinterType: printerType = s; break;
    default: break;
    }
}

// Linear search in record order, so with duplicate ids the first row wins.
const LayoutRow *Layout::row(int id) const
{
    for (const LayoutRow &r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

std::vector<int> Layout::missingFixedRows() const
{
    std::vector<int> missing;
    // Relies on the fixed ids being the consecutive range 0 to 5.
    for (int id = PageRowId; id <= GridRowId; ++id)
        if (!row(id))
            missing.push_back(id);
    return missing;
}

std::vector<LayoutRow> Layout::elements(QStringView band) const
{
    std::vector<LayoutRow> out;
    // Compared case-insensitively, so a Parent of "header" still belongs to band "Header".
    for (const LayoutRow &r : rows)
        if (r.Parent.compare(band, Qt::CaseInsensitive) == 0)
            out.push_back(r);
    return out;
}

std::vector<LayoutRow> Layout::columns() const
{
    std::vector<LayoutRow> out;
    for (const LayoutRow &r : rows)
        if (r.LyClass.compare(LayoutText::Column, Qt::CaseInsensitive) == 0)
            out.push_back(r);
    // The sort is stable, so rows a, b, c with heights 2, 1, 2 come out as b, a, c.
    std::stable_sort(out.begin(), out.end(), [](const LayoutRow &a, const LayoutRow &b) { return a.height < b.height; });
    return out;
}

QString layoutRowError(const LayoutRow &row)
{
    // Integer fields are skipped. AnsiText is measured in GBK bytes, so "宋体" counts 4 against a
    // width of 10, and WideText in UTF-16 units; the first field that is too long decides the
    // message.
    for (int f = 0; f < LayoutFieldCount; ++f) {
        const LayoutFieldDef &def = LayoutFields[size_t(f)];
        if (def.kind == LayoutFieldKind::Integer)
            continue;
        const QString text = row.value(f).toString();
        if (def.kind == LayoutFieldKind::AnsiText && Gbk::byteLength(text) > def.width)
            return QStringLiteral("字段“%1”的内容“%2”超过 %3 个字节（一个汉字占两个）")
                .arg(def.name.toString(), text, QString::number(def.width));
        if (def.kind == LayoutFieldKind::WideText && text.size() > def.width)
            return QStringLiteral("字段“%1”的内容超过 %2 个字符").arg(def.name).arg(def.width);
    }
    return {};
}

Layout decodeLayoutFile(QByteArrayView bytes, const QString &fileName)
{
    Adtg::RecordSet rs;
    try {
        rs = Adtg::read(bytes);
    } catch (const Adtg::AdtgError &e) {
        throw unreadable(fileName, e.message());
    }
    for (const QString &w : std::as_const(rs.warnings))
        qWarning().noquote() << fileName << w;

    // Holds the record-set column of each field, or a negative index when the file lacks it;
    // absent fields keep LayoutRow's defaults.
    std::array<int, LayoutFieldCount> column{};
    for (int f = 0; f < LayoutFieldCount; ++f) {
        const LayoutFieldDef &def = LayoutFields[size_t(f)];
        column[size_t(f)] = rs.columnIndex(def.name.toString());
        // One column of the wrong type rejects the whole file before any row is read.
        if (column[size_t(f)] >= 0 && !fits(def, rs.columns[size_t(column[size_t(f)])].type))
            throw unreadable(fileName, QStringLiteral("字段“%1”的类型不对").arg(def.name));
    }

    Layout layout;
    for (const auto &values : rs.rows) {
        LayoutRow row;
        for (int f = 0; f < LayoutFieldCount; ++f) {
            if (column[size_t(f)] < 0)
                continue;
            const QVariant &v = values[size_t(column[size_t(f)])];
            // Values are range-checked as 64-bit, so an I8 or UI4 value beyond int is refused
            // instead of being narrowed by setValue's toInt.
            if (LayoutFields[size_t(f)].kind == LayoutFieldKind::Integer && !v.isNull()) {
                bool ok = false;
                const qint64 n = v.toLongLong(&ok);
                if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                    throw unreadable(fileName, QStringLiteral("字段“%1”的数值 %2 超出范围")
                                                   .arg(LayoutFields[size_t(f)].name)
                                                   .arg(v.toString()));
            }
            row.setValue(f, v);
        }
        // A loaded row must pass the same length check that encodeLayoutFile applies.
        const QString error = layoutRowError(row);
        if (!error.isEmpty())
            throw unreadable(fileName, error);
        layout.rows.push_back(std::move(row));
    }
    // The missing-rows message is thrown as it is, without the unreadable wrapper.
    const QString missing = missingRowsError(layout, fileName);
    if (!missing.isEmpty())
        throw DbError(DbError::Generic, missing);
    return layout;
}

QByteArray encodeLayoutFile(const Layout &layout, const QString &fileName)
{
    // Checked before anything is built, so no bytes come out for a layout lacking rows 0 to 5.
    const QString missing = missingRowsError(layout, fileName);
    if (!missing.isEmpty())
        throw DbError(DbError::Generic, missing);
    Adtg::RecordSet rs;
    // Always writes all eleven columns in LayoutFields order, whatever columns the file had when
    // it was read.
    for (const LayoutFieldDef &def : LayoutFields)
        rs.columns.push_back(columnOf(def));
    for (const LayoutRow &row : layout.rows) {
        const QString error = layoutRowError(row);
        // An overlong text is the TooLong kind; codec failures below are Generic.
        if (!error.isEmpty())
            throw DbError(DbError::TooLong, QStringLiteral("打印样式文件“%1”无法保存：%2。").arg(fileName, error));
        std::vector<QVariant> values;
        for (int f = 0; f < LayoutFieldCount; ++f)
            values.push_back(row.value(f));
        rs.rows.push_back(std::move(values));
    }
    try {
        return Adtg::write(rs);
    } catch (const Adtg::AdtgError &e) {
        throw DbError(DbError::Generic, QStringLiteral("打印样式文件“%1”无法保存：%2。").arg(fileName, e.message()));
    }
}
