#include "BookState.h"

#include "WinColor.h"

#include <QDate>

TBookState::TBookState()
{
    ResetSummary();
}

void TBookState::ResetSummary()
{
    FBillCounts.fill(0);
    // 1900-01-01 stands for "no bill of this kind".
    FBillLasts.fill(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    FBillInfoColor = WinColor::toQColor(BillInfoColors[0]);
}
