#pragma once
// The bill base without widgets: bill numbers, neighbour numbers, which of the
// nine actions are enabled, the checks before a save, the window's options
// and the head's layout.
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>

class DbConnection;
class IniFile;

// --- numbers -------------------------------------------------------------

// The next number of the bill kind: one statement raises the counter and gives
// it back, so two computers never get the same number; inside a caller's
// transaction it joins it, else it commits at once. A book without the
// counter's row is a DbError ("账册缺少%1的单据编号。").
int TakeNewBillID(DbConnection &conn, const QString &billCode);
// Gives the number back while it is still the latest; false when the counter
// was not lowered or the statement failed (the failure is swallowed).
bool GiveBackBillID(DbConnection &conn, const QString &billCode, int number);
// The neighbours of the shown number; with none shown (0) the largest or the
// smallest number; 0 when there is none.
int GetPriorBillID(DbConnection &conn, const QString &billCode, int shown);
int GetNextBillID(DbConnection &conn, const QString &billCode, int shown);

// "JHD-00000012"; "（无）　　　　　" for no bill.
QString BillNumberText(const QString &billCode, int number);
// The name with an ideographic space after each of its first two characters ("进　货　单").
QString SpacedBillName(const QString &name);

// --- actions -------------------------------------------------------------

enum AncDatAction { ActPrior, ActFind, ActNext, ActNewBill, ActDelBill, ActEdit, ActSave, ActCancel, ActPrint, ActCount };
using AncDatActionStates = std::array<bool, ActCount>;
// Which actions are enabled (shown: a stored bill is shown).
AncDatActionStates AncDatEnabled(bool editing, bool shown, bool canBaseEdit, bool canPrint);

// --- save checks ---------------------------------------------------------

enum class AncDatField { None, Date, Stock, Trader };
struct AncDatSaveCheck {
    AncDatField field = AncDatField::None;   // None: the checks passed
    QString message;
};
// Date, place (unless allowed empty), and the transfer bill's receiving place.
AncDatSaveCheck CheckBillHead(const QString &billCode, bool hasDate, bool stockChosen, bool traderChosen,
                              bool allowStockNull, const QString &stockCaption, const QString &traderCaption);

// --- options -------------------------------------------------------------

// "optn" and the item's name from its fourth character ("PopOptnMaxLayout" -> "optnOptnMaxLayout").
QString OptionKey(const QString &itemName);
// An item's stored check; the place option is checked in a section that never held its key.
bool ReadOption(const IniFile &ini, const QString &billCode, const QString &itemName);
// A caption of the base's options with its first "stock" and first "trader" put in the bill's words.
QString OptionCaptionWords(const QString &baseCaption, const QString &stockWord, const QString &traderWord);

// --- layout --------------------------------------------------------------

// Sizes the window measures from its fonts.
struct AncDatLayoutInput {
    int headWidth = 0;          // the head panel's client width (the menu bar's as well)
    bool maxLayout = false;
    int buttons = 9;            // menu buttons: 11 in the sales bill
    int buttonWidth = 60;
    int boxWidth = 80;          // tool and option buttons
    int dividerMargin = 10;
    QSize nameSize{120, 32};    // the bill name label
    QSize idCaptionSize{60, 20};
    QSize idSize{130, 20};
    int fieldHeight = 24;
};
struct AncDatLayout {
    int firstButtonMargin = 0;
    QRect name, line1, line2, idCaption, id;
    QRect dateCaption, date, proofCaption, proof;
    QRect stypeCaption, stype, staffCaption, staff;
    QRect stockCaption, stock, traderCaption, trader;
    QRect remarkCaption, remark;
    int headHeight = 0;         // the remark's bottom + 5
};
AncDatLayout LayoutBillHead(const AncDatLayoutInput &in);
