#pragma once
// The income-and-expense bill: the shop's own costs and income other than
// for goods, with a note that goods money goes on the receipt and payment bills.
#include "AncDatMoney.h"

class TFrmDatSZD : public TFrmAncDatMoney {
    Q_OBJECT
public:
    explicit TFrmDatSZD(TBookState &book, QWidget *parent = nullptr);

    QLabel *LblNote = nullptr;

    void DoLayoutForm() override;   // 83
};
