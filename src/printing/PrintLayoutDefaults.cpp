/*
 * Builds the default print layout of a bill code as text rows and turns them into a saved layout
 * file. DefaultLayoutRows picks a bill kind from the code. It then uses Rows to append the page
 * row, the five band rows, the elements of each band and the grid columns, each row being its
 * eleven fields joined by "|". AppendLayoutRow parses and checks one such line and posts it into a
 * Dataset. BuildDefaultReportFile empties the record, appends every row and saves the result as
 * the layout file.
 */
#include "PrintLayoutDefaults.h"

#include "Dataset.h"
#include "DbError.h"
#include "PrintLayout.h"
#include "PrintLayoutFile.h"
#include "PrintLayoutRecord.h"

#include <algorithm>

namespace {

// Only Goods bills get page numbers and signature labels, only Money bills lack grid columns, and
// Pos bills skip the bill number and most Before-band details.
enum class BillKind { Goods, Money, Pos };

// An unknown code throws, so no layout is built for it.
BillKind kindOf(const QString &code)
{
    if (code == u"JHD" || code == u"DBD" || code == u"XSD")
        return BillKind::Goods;
    if (code == u"FKD" || code == u"SZD" || code == u"SKD")
        return BillKind::Money;
    if (code == u"POS")
        return BillKind::Pos;
    throw DbError(DbError::Generic, QStringLiteral("单据“%1”没有打印样式。").arg(code));
}

QString billTitle(const QString &code)
{
    // The title is the name at the same index as the code, from BillNames when the code is in
    // BillCodes, otherwise from PrintBillNames.
    const auto bill = std::find(BillCodes.begin(), BillCodes.end(), code);
    if (bill != BillCodes.end())
        return BillNames[size_t(bill - BillCodes.begin())].toString();
    const auto print = std::find(PrintBillCodes.begin(), PrintBillCodes.end(), code);
    return PrintBillNames[size_t(print - PrintBillCodes.begin())].toString();
}

// Picks the text of the code from "CODE=text" pairs; empty when none.
QString byCode(const QString &code, std::initializer_list<std::pair<QStringView, QStringView>> texts)
{
    // Matching is by containment, so the key "FKD SKD SZD" serves all three codes; the first
    // matching pair wins.
    for (const auto &[codes, text] : texts)
        if (codes.contains(code))
            return text.toString();
    return {};
}

// Collects rows as "|"-joined text in the order AppendLayoutRow expects; the font is always 宋体,
// and the printer type is "无" unless given.
class Rows {
public:
    void add(int id, QStringView parent, QStringView lyClass, int width, int height, int left, int top,
             int fontSize, const QString &text, QStringView printerType = u"无")
    {
        m_rows << QStringList{QString::number(id), parent.toString(), lyClass.toString(), QString::number(width),
                              QString::number(height), QString::number(left), QString::number(top),
                              QStringLiteral("宋体"), QString::number(fontSize), text, printerType.toString()}
                      .join(u'|');
    }
    void element(int id, QStringView band, QStringView kind, int left, int top, int fontSize, const QString &text)
    {
        add(id, band, kind, 0, 0, left, top, fontSize, text);
    }
    void label(int id, QStringView band, int left, int top, int fontSize, const QString &text)
    {
        element(id, band, LayoutText::LabelText, left, top, fontSize, text);
    }
    void value(int id, QStringView band, int left, int top, int fontSize, const QString &item)
    {
        element(id, band, LayoutText::ValueText, left, top, fontSize, item);
    }
    // Columns take their order from the order of appending.
    void column(int id, int width, const QString &item)
    {
        // A column's height holds its order, counting from 1 in append order; a skipped column
        // such as 36 leaves a gap in ids but none in order.
        add(id, u"Grid", LayoutText::Column, width, ++m_columns, 0, 0, 11, item);
    }
    QStringList rows() const { return m_rows; }

private:
    QStringList m_rows;
    int m_columns = 0;
};

}  // namespace

// Every part is parsed and checked before ds.Append, so a bad line leaves the dataset unchanged.
void AppendLayoutRow(Dataset &ds, const QString &row)
{
    const QStringList parts = row.split(u'|');
    if (parts.size() != LayoutFieldCount)
        throw DbError(DbError::Generic, QStringLiteral("打印样式记录“%1”应有 %2 项，实有 %3 项。")
                                            .arg(row, QString::number(LayoutFieldCount), QString::number(parts.size())));
    std::vector<QVariant> values;
    for (int f = 0; f < LayoutFieldCount; ++f) {
        if (LayoutFields[size_t(f)].kind != LayoutFieldKind::Integer) {
            // Text fields are taken as they are; their lengths are not checked here.
            values.push_back(parts[f]);
            continue;
        }
        bool ok = false;
        // toInt rejects empty text, so an empty integer field throws.
        const int n = parts[f].toInt(&ok);
        if (!ok)
            throw DbError(DbError::Generic, QStringLiteral("打印样式记录“%1”的“%2”项“%3”不是整数。")
                                                .arg(row, LayoutFields[size_t(f)].name.toString(), parts[f]));
        values.push_back(n);
    }
    ds.Append();
    // If setting a field or posting fails, the appended row is cancelled and the error rethrown.
    try {
        for (int f = 0; f < LayoutFieldCount; ++f)
            ds.FieldByName(LayoutFields[size_t(f)].name.toString()).setValue(values[size_t(f)]);
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
}

QStringList DefaultLayoutRows(const QString &code, TIndustry trade, const LayoutBookSettings &s)
{
    const BillKind kind = kindOf(code);
    const bool goods = kind == BillKind::Goods;
    const bool money = kind == BillKind::Money;
    const bool notPos = kind != BillKind::Pos;
    Rows r;

    // Goods bills get height 297, money bills 100 and POS 90; the width is 180 for POS and 210 for
    // all others.
    const int paperHeight = goods ? 297 : money ? 100 : 90;
    r.add(PageRowId, LayoutText::Portrait, LayoutText::Page, kind == BillKind::Pos ? 180 : 210, paperHeight, 0, 0, 11,
          QStringLiteral("未知打印机"), LayoutText::InkOrLaser);
    // Heights of the Header, Footer, Before and After bands, indexed by id - 1; the Grid row
    // follows with its grid print mode and font 13 on money bills.
    const int bandHeights[] = {22, 5, 15, 12};
    for (int id = HeaderRowId; id <= AfterRowId; ++id)
        r.add(id, LayoutText::Page, LayoutBandNames[size_t(id - 1)], 0, bandHeights[id - 1], 0, 0, 11,
              QStringLiteral("text"));
    r.add(GridRowId, LayoutText::Page, u"Grid", 0, 5, 0, 0, money ? 13 : 11, QStringLiteral("text"),
          LayoutText::GridRuled);

    // Each element keeps a fixed id whatever the bill kind, so elements a kind skips leave gaps in
    // the ids.
    r.label(7, u"Header", 90, 14, 20, billTitle(code));
    if (notPos)
        r.value(8, u"Header", 120, 15, 12, QStringLiteral("[单据号]"));
    r.value(9, u"Footer", 0, 1, 9, QStringLiteral("[打印时间]"));
    if (goods) {
        r.label(10, u"Footer", 80, 1, 9, QStringLiteral("第"));
        r.value(11, u"Footer", 88, 1, 9, QStringLiteral("[第几页]"));
        r.label(12, u"Footer", 95, 1, 9, QStringLiteral("页，共"));
        r.value(13, u"Footer", 110, 1, 9, QStringLiteral("[总页数]"));
        r.label(14, u"Footer", 118, 1, 9, QStringLiteral("页"));
    }
    r.label(15, u"Before", 0, 0, 11, QStringLiteral("日　期："));
    r.value(16, u"Before", 15, 0, 11, QStringLiteral("[日期]"));
    if (notPos) {
        r.label(17, u"Before", 50, 0, 11, QStringLiteral("分　类："));
        r.value(18, u"Before", 65, 0, 11, QStringLiteral("[细分类]"));
        // Money bills share the one label "银行卡：" through the combined key.
        r.label(19, u"Before", 120, 0, 11,
                byCode(code, {{u"JHD", u"进货点："}, {u"DBD", u"调出点："}, {u"XSD", u"发货点："},
                              {u"FKD SKD SZD", u"银行卡："}}));
        // The transfer bill too prints its sending place beside "调出点：".
        r.value(20, u"Before", 135, 0, 11, money ? QStringLiteral("[银行卡]") : QStringLiteral("[营业点]"));
        r.label(21, u"Before", 0, 5, 11, QStringLiteral("原单号："));
        r.value(22, u"Before", 15, 5, 11, QStringLiteral("[原单号]"));
        r.label(23, u"Before", 50, 5, 11, QStringLiteral("业务员："));
        r.value(24, u"Before", 65, 5, 11, QStringLiteral("[业务员]"));
        r.label(25, u"Before", 120, 5, 11,
                byCode(code, {{u"JHD", u"供货商："}, {u"DBD", u"调入点："}, {u"XSD", u"购货客："},
                              {u"FKD", u"应付户："}, {u"SZD", u"收支点："}, {u"SKD", u"应收户："}}));
        // JHD and FKD both print "[应付户]", and XSD and SKD both print "[应收户]".
        r.value(26, u"Before", 135, 5, 11,
                byCode(code, {{u"JHD FKD", u"[应付户]"}, {u"DBD", u"[调入点]"}, {u"SZD", u"[收支点]"},
                              {u"XSD SKD", u"[应收户]"}}));
        r.label(27, u"Before", 0, 10, 11, QStringLiteral("备　注："));
        r.value(28, u"Before", 15, 10, 11, QStringLiteral("[备注]"));
    }
    r.label(29, u"After", 0, 1, 11, QStringLiteral("合计人民币大写："));
    r.value(30, u"After", 33, 1, 11, QStringLiteral("[大写总金额]"));
    if (goods) {
        r.label(31, u"After", 0, 7, 11, QStringLiteral("点货签字："));
        r.label(32, u"After", 45, 7, 11, QStringLiteral("核价签字："));
        r.label(33, u"After", 90, 7, 11, QStringLiteral("承运签字："));
        r.label(34, u"After", 135, 7, 11, QStringLiteral("验收签字："));
    }

    // The cargo and name columns come from the book settings in brackets, so a setting "货号" gives
    // "[货号]"; Food adds a batch column, Garment adds a tag price and the size detail, and POS gets
    // one cargo column 100 wide.
    if (goods) {
        r.column(35, 25, u'[' + s.SysColNameCargo + u']');
        if (trade == TIndustry::Food)
            r.column(36, 20, QStringLiteral("[日期批号]"));
        r.column(37, 40, u'[' + s.SysColNameCgName + u']');
        r.column(38, 10, QStringLiteral("[单位]"));
        if (trade == TIndustry::Garment) {
            r.column(39, 15, QStringLiteral("[标牌价]"));
            r.column(40, 50, SizeDetailItem.toString());
        }
    } else if (kind == BillKind::Pos) {
        r.column(35, 100, u'[' + s.SysCargoOral + u']');
    }
    // Quantity, price and amount columns for goods and POS bills.
    if (!money) {
        r.column(41, 12, QStringLiteral("[数量]"));
        r.column(42, 15, QStringLiteral("[单价]"));
        r.column(43, 20, QStringLiteral("[金额]"));
    }
    return r.rows();
}

void BuildDefaultReportFile(Dataset &saveDS, const QString &billCode, TIndustry trade,
                            const LayoutBookSettings &settings)
{
    // The file comes from LayoutFilePath, which throws when no book is open.
    BuildDefaultReportFile(saveDS, billCode, trade, settings, LayoutFilePath(billCode));
}

void BuildDefaultReportFile(Dataset &saveDS, const QString &billCode, TIndustry trade,
                            const LayoutBookSettings &settings, const QString &file)
{
    // The rows are built first, so an unknown code throws before the record set is emptied.
    const QStringList rows = DefaultLayoutRows(billCode, trade, settings);
    OpenEmptyLayoutRecord(saveDS);
    for (const QString &row : rows)
        AppendLayoutRow(saveDS, row);
    SaveLayoutFile(saveDS, file);
}
