#pragma once
// The money bills without widgets: what each of the three kinds names and
// lists, the amount box's key rule and text, the storage of one bill row,
// the amount's place in the window and the print's value items and page.
#include "Currency.h"
#include "PrintBillValues.h"

#include <QDate>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

class DbConnection;
class Layout;
class PageCanvas;
class TBookState;
class TPrintLayoutRun;

// --- the three kinds -------------------------------------------------------

struct TMoneyBillKind {
    QString code;            // FKD, SZD, SKD: the table as well
    QString traderCaption;   // "供货厂商", "收支地点", "购货客户"
    QString partnerKinds;    // the partners listed: a condition on tNeter.defType
    int addedKind = 0;       // defType of a partner added from the bill
    QString signHint;        // under the amount
    QString traderWord;      // put into the partner option's caption
    QString hintText;        // the main window's hint bar on activation
    bool showHintBar = false;
    bool showsReceivable = false;
    QString balanceQuery;    // of "[预存款余额]"
};

// The kind of a money bill code; DbError for any other code.
const TMoneyBillKind &MoneyBillKindOf(const QString &code);
// "银行账户": the account caption of all three.
QString MoneyAccountCaption();
// The base's option caption with the first "stock" and the first "trader" replaced.
QString MoneyOptionCaption(const QString &baseCaption, const TMoneyBillKind &kind);
// The active partners of the kind, by name.
QString MoneyPartnerListSql(const TMoneyBillKind &kind);
QString MoneyAccountListSql();
// "（货款收支，请分别填制收款单与付款单。不要在此重复。）" under the income-and-expense bill's amount.
QString MoneySzdNote();

// --- the amount box --------------------------------------------------------

// The key filter: a typed character accepted into `text` with the selection
// (start, length) in place; '\b' is Backspace.
bool MoneyKeyAccepted(const QString &text, int selStart, int selLength, QChar key);
// The box's text as an amount (a pasted text too); nullopt when it is no number.
std::optional<Currency> MoneyAmountOf(const QString &text);
// "金额必须是有效的数字！"
QString MoneyAmountMessage();
// "0.00": an empty head's amount.
QString MoneyEmptyAmountText();

// --- storage ---------------------------------------------------------------

// One money bill: a row of FKD, SZD or SKD.
struct TMoneyBill {
    int billID = 0;
    QDate dateD;
    QString proof, stype, staff, stock, trader, remark;
    Currency actMoney;
};
// The columns a save writes besides billID, in this order.
inline constexpr std::array<QStringView, 8> MoneyBillColumns = {u"dateD", u"proof", u"stype", u"staff",
                                                                u"stock", u"trader", u"remark", u"actMoney"};
// Each written column's value as stored (NULL kept), in MoneyBillColumns' order.
using TMoneyBillStored = std::array<QVariant, MoneyBillColumns.size()>;

struct TMoneyBillLoaded {
    TMoneyBill bill;           // NULLs read as "" and 0
    TMoneyBillStored stored;
};

// The row of the bill, nullopt when there is none.
std::optional<TMoneyBillLoaded> LoadMoneyBill(DbConnection &conn, const QString &code, int billID);
// The values a save of the bill leaves stored.
TMoneyBillStored StoredOf(const TMoneyBill &bill);
// Each runs under its own DbTransaction (a savepoint inside a caller's).
// A number already stored is DbError::Duplicate.
void InsertMoneyBill(DbConnection &conn, const QString &code, const TMoneyBill &bill);
// Writes over the row only while every written column still holds what was
// loaded; else nothing is written and the data layer's conflict error is thrown.
void UpdateMoneyBill(DbConnection &conn, const QString &code, const TMoneyBill &bill, const TMoneyBillStored &loaded);
void DeleteMoneyBill(DbConnection &conn, const QString &code, int billID);

// --- the window's layout ---------------------------------------------------

struct TMoneyLayoutInput {
    int width = 0;          // the body's width
    int freeHeight = 0;     // window height - menu - head - caption - box - hint
    QSize caption, box, hint;
};
struct TMoneyLayout {
    QRect caption, box, hint;   // in the body, below the head
};
// The box centred, "金额：" on its left edge above it and 5 above the box, the
// hint centred 2 below the box; the caption a third of the free height down.
TMoneyLayout LayoutMoneyBody(const TMoneyLayoutInput &in);
// The income-and-expense bill's note: centred, 2 below the sign hint.
QRect PlaceMoneyNote(const QRect &hint, int width, const QSize &note);

// The receivable label on the remark line, from the partner combo's left
// edge and as wide as from the partner caption's left edge to the combo's
// right edge; the remark ends at the staff combo's right edge meanwhile.
struct TMoneyLeftPlace {
    QRect label, remark;
};
TMoneyLeftPlace PlaceMoneyLeft(const QRect &traderCaption, const QRect &trader, const QRect &staff, const QRect &remark);
// "应收金额：" and the amount with two decimals.
QString MoneyLeftText(Currency amount);
// Red above 0, black at 0, green below.
QString MoneyLeftColor(Currency amount);

// --- print -----------------------------------------------------------------

struct TMoneyPrintHead {
    TPrintHead head;      // the head as the goods print reads it
    QString AmountText;   // the amount box's text
};
// A value item of a money bill's layout: the head's items as the goods print
// gives them, the amount in capitals, "单机" as the operator; any item not
// listed (page number and count, addresses) prints empty.
QString MoneyPrintValue(const QString &item, const TMoneyPrintHead &head, TBookState &book);
// The single page on a prepared run: header, Before at the header's height,
// "金额：" and the amount in the Grid row's font at its left offset 5 mm
// below Before, After 5 mm below that line, footer. The pages drawn (1).
int PrintMoneyPage(TPrintLayoutRun &run, PageCanvas &canvas, const Layout &layout, const QString &amountText);
