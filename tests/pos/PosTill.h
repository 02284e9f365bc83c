#pragma once
// The till on a PosBook, shown offscreen once its shelf is read.
#include "PosBook.h"
#include "PosMain.h"

#include <QLabel>
#include <QtTest>

#include <memory>

inline std::unique_ptr<TFrmPosMain> openTill(PosBook &pb, int billId = 1, const QString &place = QString::fromUtf8(PosBook::kShop))
{
    auto w = std::make_unique<TFrmPosMain>(pb.book());
    w->FPosBillID = billId;
    w->LblDateD->setText(PosBook::day().toString(Qt::ISODate));
    w->LblStock->setText(place);
    w->resize(1000, 640);
    w->show();
    if (!QTest::qWaitFor([&] { return !w->ShelfReading(); }, 10000))
        return nullptr;
    return w;
}
