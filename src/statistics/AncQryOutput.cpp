/*
 * Turns the row of query rights into tool-bar states, and picks the value column of a goods
 * window's horizontal comparison or a refusal text.
 */
#include "AncQryOutput.h"

#include "AncQryRules.h"

TQryActionStates AncQryActionStates(const std::array<bool, 4> &rightQ)
{
    TQryActionStates s;
    s.print = rightQ[2];
    s.exportt = rightQ[3];
    // Excel follows the export right; print is the third right and export the fourth.
    s.excel = s.exportt;
    return s;
}

TQryCompareValue AncQryCompareValue(bool money, bool sizesTicked, const QList<TQryCompareColumn> &columns)
{
    if (sizesTicked)
        return {{}, QStringLiteral("已有尺码横排，无法再横排比较其它值！")};
    if (!money)
        return {QStringLiteral("数量"), {}};
    QStringList found;
    // Only columns that sum in the footer and are money columns count; exactly one must match.
    for (const TQryCompareColumn &c : columns)
        if (c.footerSums && AncQryIsMoneyColumn(c.fieldName))
            found << c.fieldName;
    if (found.isEmpty())
        return {{}, QStringLiteral("没有金额列。")};
    if (found.size() > 1)
        return {{}, QStringLiteral("有多个金额列，无法横排比较。")};
    return {found.first(), {}};
}
