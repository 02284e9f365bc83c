#pragma once
// The state of the open book that every window reads: the connection, the
// lookup datasets, the book's settings and captions, the user and his rights,
// the book summary. Owned by the main window; tests build it without one.
// Opening a book fills it; until then it holds the values of "no book".
#include "Dataset.h"
#include "DbConnection.h"
#include "TavuConsts.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

class TBookState {
public:
    TBookState();
    TBookState(const TBookState &) = delete;
    TBookState &operator=(const TBookState &) = delete;

    // Back to "no book": summary counts zero, latest dates none, colour reset.
    void ResetSummary();

    DbConnection cnMain;
    Dataset tdTemp{&cnMain};
    Dataset tdCargo{&cnMain};
    Dataset tdSize{&cnMain};
    Dataset tdSPBarcode{&cnMain};
    Dataset tdNeter{&cnMain};
    Dataset tdStype{&cnMain};
    Dataset tdStaff{&cnMain};
    Dataset tdBanker{&cnMain};
    Dataset tdValues{&cnMain};
    Dataset tdVIP{&cnMain};
    // The print-layout records of one layout file (fields made by the printing code).
    Dataset tdPrint;

    TIndustry FIndustry = TIndustry::Garment;
    uint8_t FCargoLen = 20;
    QString FLoginer;
    QString FPassword;
    bool FAdminn = true;
    std::array<std::array<bool, 5>, BillCount> RightB{};
    std::array<std::array<bool, 4>, QueryCount> RightQ{};
    bool FRightCargoRead = false, FRightCargoEdit = false, FRightNeterRead = false, FRightNeterEdit = false,
         FRightNewPriceRead = false, FRightlotPriceRead = false, FRightVipRead = false, FRightVipEdit = false;
    int FSizes = 0;
    uint8_t FPriceDots = 2;
    uint8_t FMoneyDots = 2;
    std::array<QString, 6> FAttrs;
    std::array<QString, 6> FVipAttrs;
    bool FUseCargoPY = false, FUseSetPrice = false, FUsePricePop = false;
    QString FColNameCargo, FColNameCgName, FCargoOral;
    QString FPriceFormat, FMoneyFormat;
    int FExImageW = 0;
    std::array<int, BillCount> FBillCounts{};
    std::array<QDateTime, BillCount> FBillLasts;
    QColor FBillInfoColor;
    QDateTime FNeterUpdateTime;
};
