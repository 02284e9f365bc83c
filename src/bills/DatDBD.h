#pragma once
// The transfer bill: goods moved from one own place to another; the receiving
// place is one of the book's own places.
#include "DatGoodsLeaves.h"

class TFrmDatDBD : public TFrmDatGoodsLeaf {
    Q_OBJECT
public:
    explicit TFrmDatDBD(TBookState &book, QWidget *parent = nullptr);
};
