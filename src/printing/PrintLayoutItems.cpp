/*
 * Answers what a layout may hold for a bill code and the book's settings: the value items it
 * offers, the column items it offers, the printed field behind a column item, and a column's
 * alignment. Value items come from the ValueItems table by matching the bill code against each
 * entry's blank-separated code list. Column items combine the settings' captions with fixed
 * bracketed names, and ColumnItemField maps them back to row fields.
 */
#include "PrintLayoutItems.h"

namespace {

bool offers(QStringView codes, const QString &billCode)
{
    // An empty code list splits into a single empty piece, which is skipped, so "[银行卡]" and
    // "[收支点]" are never offered.
    for (QStringView code : codes.split(u' '))
        if (!code.isEmpty() && code == billCode)
            return true;
    return false;
}

QString bracketed(const QString &caption)
{
    return u'[' + caption + u']';
}

}  // namespace

QStringList ValueItemsFor(const QString &billCode)
{
    QStringList out;
    for (const ValueItemDef &def : ValueItems)
        if (offers(def.codes, billCode))
            out << def.item.toString();
    return out;
}

QStringList ColumnItemsFor(const QString &billCode, const LayoutBookSettings &s)
{
    // With default settings and discount off, POS yields "[货品]", "[数量]", "[单价]", "[金额]"; other
    // codes add the goods code, name, unit and row remark.
    const bool pos = billCode == u"POS";
    QStringList out;
    if (pos) {
        out << bracketed(s.SysCargoOral);
    } else {
        out << bracketed(s.SysColNameCargo);
        if (s.SysIndustry == TIndustry::Food)
            out << QStringLiteral("[日期批号]");
        out << bracketed(s.SysColNameCgName) << QStringLiteral("[单位]");
        if (s.SysUseDiscount)
            out << QStringLiteral("[标牌价]");
        if (s.SysIndustry == TIndustry::Garment)
            out << SizeDetailItem.toString();
    }
    out << QStringLiteral("[数量]") << QStringLiteral("[单价]") << QStringLiteral("[金额]");
    if (s.SysUseDiscount)
        out << QStringLiteral("[折扣]");
    if (s.SysUseDiscount && !pos)
        out << QStringLiteral("[标价金额]");
    if (!pos)
        out << QStringLiteral("[行备注]");
    return out;
}

QString ColumnItemField(const QString &item, const LayoutBookSettings &s)
{
    static constexpr std::array<std::pair<QStringView, QStringView>, 9> fixed = {{
        {u"[日期批号]", u"lotDate"}, {u"[单位]", u"unit"}, {u"[标牌价]", u"setPrice"},
        {u"[数量]", u"qty"}, {u"[单价]", u"actPrice"}, {u"[金额]", u"actMoney"},
        {u"[折扣]", u"discount"}, {u"[标价金额]", u"setMoney"}, {u"[行备注]", u"rowMark"},
    }};
    // The book's captions are checked before the fixed table, so a goods caption of "单位" makes
    // "[单位]" map to "cargo", not "unit".
    if (item == bracketed(s.SysColNameCargo))
        return QStringLiteral("cargo");
    if (item == bracketed(s.SysColNameCgName))
        return QStringLiteral("cgName");
    for (const auto &[name, field] : fixed)
        if (item == name)
            return field.toString();
    return {};
}

Qt::Alignment ColumnAlignment(QStringView item)
{
    // For example, "[标牌价]" and "[尺码明细]" align right, while "[日期批号]" aligns left.
    for (QStringView mark : {QStringView(u"数"), QStringView(u"价"), QStringView(u"扣"), QStringView(u"额"),
                             QStringView(u"明细")})
        if (item.contains(mark))
            return Qt::AlignRight;
    return Qt::AlignLeft;
}
