#pragma once
// The till shown on a PosBook, picks for its cart and the cart's lines as
// text, for the tests of the till's window and of what it holds.
#include "PosBook.h"
#include "PosMain.h"

#include <QLabel>
#include <QtTest>

#include <memory>

// The till on the book's shop (or another place) for a sales bill, shown, its shelf read.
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

// An amount from its text.
inline Currency cur(const char *text) { return *Currency::parse(QString::fromLatin1(text)); }

// A pick for the cart.
inline TPosPick pick(const char *cargo, int qty, const char *price = "10", const char *lot = "", int size = 1, const char *sizeName = "")
{
    TPosPick p;
    p.cargo = QString::fromUtf8(cargo);
    p.qty = Currency::fromInt(qty);
    p.price = cur(price);
    p.lotText = QString::fromUtf8(lot);
    p.sizeIndex = size;
    p.sizeName = QString::fromUtf8(sizeName);
    return p;
}

// The cart's lines as "cgInfo qty actPrice actMoney"; the current line stays.
inline QStringList cartLineValues(TPosCart &cart)
{
    QStringList out;
    if (!cart.tdPos.Active())
        return out;
    Dataset &ds = cart.tdPos;
    const int keep = ds.RecNo();
    for (ds.First(); !ds.Eof(); ds.Next())
        out << QStringLiteral("%1 %2 %3 %4").arg(ds.FieldByName(QStringLiteral("cgInfo")).AsString(),
                                                 ds.FieldByName(QStringLiteral("qty")).AsCurrency().toPlainString(),
                                                 ds.FieldByName(QStringLiteral("actPrice")).AsCurrency().toPlainString(),
                                                 ds.FieldByName(QStringLiteral("actMoney")).AsCurrency().toPlainString());
    if (keep > 0)
        ds.setRecNo(keep);
    return out;
}
