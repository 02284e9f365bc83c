#pragma once
// The purchase, transfer or sales bill window by its code, kept by the test.
#include "DatDBD.h"
#include "DatJHD.h"
#include "DatXSD.h"

#include <memory>

inline std::unique_ptr<TFrmDatGoodsLeaf> makeLeaf(TBookState &book, const QString &code)
{
    std::unique_ptr<TFrmDatGoodsLeaf> w;
    if (code == u"JHD")
        w = std::make_unique<TFrmDatJHD>(book);
    else if (code == u"DBD")
        w = std::make_unique<TFrmDatDBD>(book);
    else
        w = std::make_unique<TFrmDatXSD>(book);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
}
