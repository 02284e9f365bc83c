#include "AncQrySum.h"

#include "BookState.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

TFrmAncQrySum::TFrmAncQrySum(TBookState &book, const QString &objectName, bool cargoo, const TQrySumLeaf &leaf,
                             QWidget *parent)
    : TFrmAncQry(book, objectName, cargoo, parent), m_leaf(leaf)
{
    FQueryIndex = leaf.queryIndex;
    QryNameEn = leaf.nameEn;
    QryNameCn = leaf.nameCn;
    QWShowZero->hide();
    GbMoneyType->hide();
    LblStock->setText(leaf.stockLabel);
    LblTrader->setText(leaf.traderLabel);
    for (const TQryBox &b : AncQrySumGroupBoxes(boxesInput()))
        addGroupBox(b);
}

TQrySumBoxesInput TFrmAncQrySum::boxesInput() const
{
    TQrySumBoxesInput in;
    in.cargoo = FCargoo;
    in.purchase = m_leaf.purchase;
    in.sales = m_leaf.sales;
    in.stockLabel = m_leaf.stockLabel;
    in.traderLabel = m_leaf.traderLabel;
    in.industry = book().FIndustry;
    in.useSetPrice = book().FUseSetPrice;
    in.attrs = book().FAttrs;
    in.colNameCargo = book().FColNameCargo;
    return in;
}

TQryCriteria TFrmAncQrySum::DoReadCriteria() const
{
    TQryCriteria c = TFrmAncQry::DoReadCriteria();
    c.rangeTable = m_leaf.rangeTable;
    c.purchase = m_leaf.purchase;
    return c;
}
