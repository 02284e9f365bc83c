/*
 * Gives the criteria of a goods bill-sum window with nothing ticked. The box inputs are filled
 * first, so AncQrySumGroupBoxes and AncQSumCargoMoneyBoxes build the same box lists the view
 * would. tickBoxes then ticks some of those boxes before the criteria are assembled.
 */
#pragma once
// The criteria of a goods bill-sum window ("qJHD", "qDBD", "qXSD") as its
// criteria view builds them, nothing ticked: for the tests and the bench.
#include "AncQryRules.h"

inline TQryCriteria goodsCriteria(const QString &bookPath, TIndustry industry, int sizes, const QString &source, QDate from,
                                  QDate to, bool useSetPrice = false)
{
    TQrySumBoxesInput in;
    // Only "qJHD" counts as purchase and only "qXSD" as sales; "qDBD" leaves both false and so
    // takes the general labels.
    in.purchase = source == u"qJHD";
    in.sales = source == u"qXSD";
    in.stockLabel = in.purchase ? QStringLiteral("进货地点") : QStringLiteral("地点");
    in.traderLabel = in.purchase ? QStringLiteral("供货厂商") : QStringLiteral("厂商客户");
    in.industry = industry;
    in.useSetPrice = useSetPrice;
    in.attrs = {QStringLiteral("颜色"), QStringLiteral("品牌"), QStringLiteral("季节"), QStringLiteral("面料"),
                QStringLiteral("款式"), QStringLiteral("产地")};
    in.colNameCargo = QStringLiteral("货号");
    TQryCriteria c;
    c.source = source;
    // The source without its first letter: "qXSD" gives "XSD".
    c.rangeTable = source.mid(1);
    c.purchase = in.purchase;
    c.cargoo = true;
    c.dateB = from;
    c.dateE = to;
    c.groups = AncQrySumGroupBoxes(in);
    c.money = AncQSumCargoMoneyBoxes(in);
    c.industry = industry;
    c.sizes = sizes;
    c.useSetPrice = useSetPrice;
    c.rightQ = {true, true, true, true};
    c.attrs = in.attrs;
    c.colNameCargo = in.colNameCargo;
    c.colNameCgName = QStringLiteral("品名");
    c.moneyFormat = QStringLiteral("0.00");
    c.bookPath = bookPath;
    return c;
}

// Ticks the boxes named.
inline void tickBoxes(QList<TQryBox> &boxes, const QStringList &names)
{
    // Names matching no box are ignored, and nothing is ever unticked.
    for (TQryBox &b : boxes)
        if (names.contains(b.name))
            b.ticked = true;
}
