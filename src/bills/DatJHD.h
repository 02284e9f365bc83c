#pragma once
// The purchase bill: goods bought into a place and returns to the supplier. Its
// attachment bar opens the stock-taking tool on the bill, which writes the
// counted differences as rows of it.
#include "DatGoodsLeaves.h"

class TFrmDatJHD : public TFrmDatGoodsLeaf {
    Q_OBJECT
public:
    explicit TFrmDatJHD(TBookState &book, QWidget *parent = nullptr);

    QToolButton *BtnAttPan = nullptr;   // "盘点辅助"

    // The stock-taking window on the stored bill, modal, owned by `owner`: the
    // bill's number, date and place; true when it closed with OK. Set where the
    // windows are registered; until then the tool is not available.
    TBillToolHook RunStockTaking = NotAvailableTool();

    // "盘点辅助": the bill saved first, then the stock-taking on it; after OK
    // its rows are read again.
    void BtnAttPanClick();
};
