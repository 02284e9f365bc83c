#include "BookState.h"

#include "WinColor.h"

#include <QDate>

TBookState::TBookState()
{
    ResetSummary();
    // Results of the jobs: only for the book still open.
    QObject::connect(&jobs, &TBookJobs::pyCodeDone, &jobs, [this](quint64 bookId, bool showDialog) {
        if (bookId != FBookId || !isOpen())
            return;
        if (showDialog && ShowJobMessage)
            ShowJobMessage(QStringLiteral("检查整理结束！"));
        if (tdCargo.Active())
            tdCargo.Requery();
    });
}

TBookState::~TBookState()
{
    // The jobs' connections go before the program's descriptor of the book.
    jobs.stopAll();
}

void TBookState::ResetSummary()
{
    FBillCounts.fill(0);
    // 1900-01-01 stands for "no bill of this kind".
    FBillLasts.fill(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    FBillInfoColor = WinColor::toQColor(BillInfoColors[0]);
}
