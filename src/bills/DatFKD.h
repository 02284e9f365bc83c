#pragma once
// The payment bill: money paid to suppliers and their refunds.
#include "AncDatMoney.h"

class TFrmDatFKD : public TFrmAncDatMoney {
    Q_OBJECT
public:
    explicit TFrmDatFKD(TBookState &book, QWidget *parent = nullptr);
};
