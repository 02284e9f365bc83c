#pragma once
// The receipt bill: money received from customers and refunds to them; a chosen
// customer shows what it still owes.
#include "AncDatMoney.h"

class TFrmDatSKD : public TFrmAncDatMoney {
    Q_OBJECT
public:
    explicit TFrmDatSKD(TBookState &book, QWidget *parent = nullptr);
};
