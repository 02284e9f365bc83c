#pragma once
// Members at the till: finding the member named in the member field, the
// panel under the cart (name, this year's points, discount, last purchase),
// the member's discount applied once per cart, and the receivable of a member
// who also buys on account. The rules are plain functions; TPosMainVip ties
// them to the till's member field and panel.
#include "Currency.h"

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TBookState;
class TFrmPosMain;
class TPosCart;
struct ReceivableSums;

// What the member field drops, however text enters.
QString VipFieldRefusedChars();

// The panel's values after a lookup.
struct TPosVipShown {
    bool found = false;
    QString vip;        // the card number; empty when not found (the field is cleared)
    QString name;       // vipName, or "无此会员"
    QString score;      // this year's sales rounded to a whole number, halves to even
    QString lastDate;
    QString discount;   // the discount button's caption
    bool discountEnabled = false;
};

// The member named by a text: a text with Chinese characters (a byte of 0x80
// or above in GBK) by its whole name, case counting; otherwise by card without
// case, then mobile exactly, then name without case. Moves book.tdVIP to the
// member; the score is read then (VipScore). Throws DbError.
TPosVipShown FindPosVip(TBookState &book, const QString &text);
// The card is also a partner's code: a member buying on account.
bool VipIsPartner(const TBookState &book, const QString &card);
// The rate a discount caption gives: the number, 1.0 when it is not one.
Currency VipDiscountRate(const QString &caption);
// A rate above 0 applies; a stored 0 means the member was posted without one.
bool VipRateApplies(Currency rate);
// Every line's price times the rate, rounded to a whole yuan (halves to even),
// through the cart's price handler; false on an empty cart.
bool ApplyVipDiscount(TPosCart &cart, Currency rate);
// The receivable box of a member on account.
QString VipDebtText(const QString &card, const ReceivableSums &sums);

// The till's member field and panel.
class TPosMainVip : public QObject {
    Q_OBJECT
public:
    TPosMainVip(TBookState &book, TFrmPosMain &till, QWidget *panel);

    QWidget *PnlInfoVip;
    QLabel *TxtVipInfoName = nullptr;
    QLabel *TxtVipInfoScore = nullptr;
    QLabel *TxtVipInfoLastDate = nullptr;
    QPushButton *BtnVipInfoDiscount = nullptr;

    // Enter in the member field: the lookup, then the receivable of a member on account.
    void EdtVipEnter();
    // Leaving the member field with a text: the lookup only.
    void EdtVipExit();
    void DoFindVip();
    void DoShowVipDebt(const QString &card);
    void BtnVipInfoDiscountClick();
    // The cart was emptied: no member shown.
    void Clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(const TPosVipShown &shown);

    TBookState &m_book;
    TFrmPosMain &m_till;
};
