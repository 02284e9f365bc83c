/*
 * Creates the purchase bill's window and its stock-taking button, which runs the RunStockTaking
 * hook on the stored bill.
 */
#include "DatJHD.h"

#include "ActionDispatch.h"

#include <QToolButton>

TFrmDatJHD::TFrmDatJHD(TBookState &book, QWidget *parent) : TFrmDatGoodsLeaf(book, QStringLiteral("FrmDatJHD"), parent)
{
    BtnAttPan = makeAttButton("BtnAttPan", QStringLiteral("盘点辅助"), 27);
    connect(BtnAttPan, &QToolButton::clicked, this, [this] { RunAction([this] { BtnAttPanClick(); }, this); });
}

void TFrmDatJHD::BtnAttPanClick()
{
    // With always set to false, the body is reloaded only after the tool closes with OK.
    RunOnStoredBill(QStringLiteral("必须选择一个具体盘点日期。"), QStringLiteral("必须选择一个“存入店库”作为盘点地点。"),
                    RunStockTaking, false);
}
