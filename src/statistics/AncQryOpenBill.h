#pragma once
// Opening the bill behind a statistics row: the bill-sum windows' open-bill
// button and the reconciliation list's double-click share it.
#include <QString>

class QWidget;
class TBookState;

// The bill code of the six bill windows for a row's code: the codes
// themselves, "销售发货" as the sales and "调拨发货" as the transfer; empty
// for any other code (a "调拨退货" row opens nothing).
QString AncQryBillCode(const QString &rowCode);

// Opens the bill in its window ("TFrmDat" + code) through the main window:
// an open one comes to the front, a new one is not maximised; the bill shows
// read-only (an edit in that window asks its leave question first, and a save
// that stops keeps the edit). Only while the user may open that bill window
// ("您没有查看该类单据的权限。" otherwise). False when nothing opened: an
// unknown code, no right, no main window, the window class not in the
// program, or an edit there that stayed.
bool AncQryOpenBill(const TBookState &book, const QString &rowCode, int billID, QWidget *owner);
