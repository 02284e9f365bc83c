#pragma once
// The print-layout record: the eleven fields of `tdPrint`, one layout as a
// plain value (the page row `id` 0, the band rows 1 to 5, the elements from 6
// on) and the bytes of a layout file ".rpt". Needs only Qt Core, the GBK codec
// and the ADTG codec, so the sanitizer tests can build it on its own.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <array>
#include <vector>

// Fields of `tdPrint`, in their order in the record and in our files.
enum class LayoutFieldKind { Integer, AnsiText, WideText };
struct LayoutFieldDef {
    QStringView name;
    LayoutFieldKind kind;
    int width;   // AnsiText: GBK bytes; WideText: characters; Integer: 0
};
enum LayoutField {
    LfId, LfParent, LfLyClass, LfWidth, LfHeight, LfLeft, LfTop, LfFontName, LfFontSize, LfPrintText, LfPrinterType
};
inline constexpr int LayoutFieldCount = 11;
inline constexpr std::array<LayoutFieldDef, LayoutFieldCount> LayoutFields = {{
    {u"id", LayoutFieldKind::Integer, 0},
    {u"Parent", LayoutFieldKind::AnsiText, 10},
    {u"LyClass", LayoutFieldKind::AnsiText, 10},
    {u"width", LayoutFieldKind::Integer, 0},
    {u"height", LayoutFieldKind::Integer, 0},
    {u"left", LayoutFieldKind::Integer, 0},
    {u"top", LayoutFieldKind::Integer, 0},
    {u"fontName", LayoutFieldKind::WideText, 20},
    {u"fontSize", LayoutFieldKind::Integer, 0},
    {u"printText", LayoutFieldKind::WideText, 120},
    {u"printerType", LayoutFieldKind::WideText, 10},
}};

// Fixed row ids: the page, then the bands in the order of LayoutBandNames.
inline constexpr int PageRowId = 0;
inline constexpr int HeaderRowId = 1;
inline constexpr int FooterRowId = 2;
inline constexpr int BeforeRowId = 3;
inline constexpr int AfterRowId = 4;
inline constexpr int GridRowId = 5;
inline constexpr int FirstElementId = 6;

// Band names as `Parent` of their elements; index = band row id - 1.
inline constexpr std::array<QStringView, 5> LayoutBandNames = {u"Header", u"Footer", u"Before", u"After", u"Grid"};

// The closed texts of the record.
namespace LayoutText {
inline constexpr QStringView Page = u"Page";            // LyClass of the page row, Parent of band rows
inline constexpr QStringView Section = u"Section";      // LyClass of band rows the designer saved
inline constexpr QStringView LabelText = u"LabelText";
inline constexpr QStringView ValueText = u"ValueText";
inline constexpr QStringView Image = u"Image";
inline constexpr QStringView Column = u"Column";
inline constexpr QStringView Portrait = u"正常直打";
inline constexpr QStringView Landscape = u"旋转横打";
inline constexpr QStringView DotMatrix = u"针式打印";
inline constexpr QStringView InkOrLaser = u"喷墨或激光";
inline constexpr QStringView GridRuled = u"正常打印";     // rules and grid lines printed
inline constexpr QStringView GridOverlay = u"对位套打";   // onto pre-printed forms: no rules
}  // namespace LayoutText

// One row of a layout. A NULL in a file reads as 0 or "".
struct LayoutRow {
    int id = 0;
    QString Parent;
    QString LyClass;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    QString fontName;
    int fontSize = 0;
    QString printText;
    QString printerType;

    // By LayoutField index: an int or a QString.
    QVariant value(int field) const;
    // A null value sets 0 or "".
    void setValue(int field, const QVariant &value);
    bool operator==(const LayoutRow &) const = default;
};

// One layout: its rows in record order.
class Layout {
public:
    std::vector<LayoutRow> rows;

    // The first row with the id (as locating it finds it), nullptr when none.
    const LayoutRow *row(int id) const;
    // The ids of 0 to 5 that are missing; every reader relies on all six.
    std::vector<int> missingFixedRows() const;
    // The rows whose `Parent` is the band ("Parent='Header'"), in record order.
    std::vector<LayoutRow> elements(QStringView band) const;
    // The "Column" rows sorted by `height` (their order); equal orders keep
    // record order.
    std::vector<LayoutRow> columns() const;

    bool operator==(const Layout &) const = default;
};

// Why a row does not fit the record: a text longer than its field (never cut:
// a cut font name prints in another font). Empty when it fits.
QString layoutRowError(const LayoutRow &row);

// The layout in a layout file's bytes. Fields are found by name; a missing
// one reads as 0 or "", an unknown one is ignored. Throws DbError naming
// `fileName` when the bytes are not a readable layout or lack rows 0 to 5.
Layout decodeLayoutFile(QByteArrayView bytes, const QString &fileName);

// The file bytes of a layout: the eleven fields in order, every value set.
// Throws DbError (TooLong naming the field, or Generic) for a layout it
// refuses to write.
QByteArray encodeLayoutFile(const Layout &layout, const QString &fileName);
