/*
 * Maps a statistics row's code to one of six bill codes and, when the user holds the menu right
 * for that bill window, opens the bill by its ID in that window through the main window.
 */
#include "AncQryOpenBill.h"

#include "AncDat.h"
#include "Rights.h"
#include "TavuFunctions.h"
#include "qeMain.h"

QString AncQryBillCode(const QString &rowCode)
{
    static const QStringList codes{QStringLiteral("JHD"), QStringLiteral("DBD"), QStringLiteral("XSD"),
                                   QStringLiteral("FKD"), QStringLiteral("SZD"), QStringLiteral("SKD")};
    if (codes.contains(rowCode))
        return rowCode;
    // Two shipment codes open the bill window they belong to; every other code gives an empty
    // code, so nothing opens.
    if (rowCode == QStringLiteral("销售发货"))
        return QStringLiteral("XSD");
    if (rowCode == QStringLiteral("调拨发货"))
        return QStringLiteral("DBD");
    return {};
}

bool AncQryOpenBill(const TBookState &book, const QString &rowCode, int billID, QWidget *owner)
{
    const QString code = AncQryBillCode(rowCode);
    if (code.isEmpty() || !FrmMain)
        return false;
    // The menu's rule for the bill window: prior and next there walk every bill of the kind.
    if (!ActionAllowed(book, QStringLiteral("AcDat") + code)) {
        ShowInfoBox(QStringLiteral("您没有查看该类单据的权限。"), owner);
        return false;
    }
    // A null cast result covers both a window that did not open and one that is not a bill window.
    auto *bill = qobject_cast<TFrmAncDat *>(FrmMain->OpenForm(QStringLiteral("TFrmDat") + code, nullptr, false));
    if (!bill)
        return false;
    bill->DoOpenBillByID(billID);
    // The result is true only when the bill window is not editing afterwards; an edit that stayed
    // there makes it false.
    return !bill->editing();
}
