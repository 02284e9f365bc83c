#pragma once
// TFrmModPosInputConfirm ("货品确认"): the till shows it for each shelf pick
// when picks are confirmed; the cashier corrects price and quantity and, in
// books with tag prices, steps a discount against the goods' tag price.
#include "Currency.h"

#include <QDialog>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TBookState;
struct TPosConfirm;

// A key typed into a number box of the till's dialogs: digits, Backspace
// and Tab pass, "." once where allowed, Enter moves the focus to `next`, other
// characters are dropped; keys without one (arrows, Delete) pass. True: the
// key is used up.
bool PosNumberKeyEaten(QKeyEvent *event, QLineEdit *edit, bool dot, QWidget *next);

// One step of the discount arrows: the rate price / tag (0 for a tag of 0)
// up or down by 0.01 within 0 and 1, the price tag x rate rounded to a whole
// number, halves to even.
struct TPosDiscountStep {
    Currency price;
    double rate = 0;
};
TPosDiscountStep PosDiscountStep(Currency price, Currency tag, bool up);

class TFrmModPosInputConfirm : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModPosInputConfirm(TBookState &book, QWidget *parent = nullptr);

    // The goods' tag price as last looked up; not above 0: not looked up yet.
    Currency FSetPrice = Currency::fromInt(-1000);

    QLineEdit *txtCargo = nullptr;
    QLineEdit *txtCgName = nullptr;
    QLineEdit *TxtUnit = nullptr;
    QLabel *LblSize = nullptr;
    QLineEdit *txtSize = nullptr;
    QLineEdit *EdtPrice = nullptr;
    QWidget *SpinButton1 = nullptr;
    QToolButton *SpinUp = nullptr;
    QToolButton *SpinDown = nullptr;
    QLabel *LblDisLabel = nullptr;
    QLabel *LblDisValue = nullptr;
    QLineEdit *EdtQty = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    // The four read-only boxes, the price and the quantity.
    void setValues(const TPosConfirm &values);
    // The price and quantity as typed, into values.
    void readValues(TPosConfirm &values) const;

    // Fills FSetPrice when it is not above 0: the goods' setPrice (0 allowed);
    // for goods not registered the typed price above 0, else 9,999,999.
    void DoGetTagPrice();
    // One click of an arrow.
    void SpinClick(bool up);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDiscount(bool shown);
    bool numberKey(QKeyEvent *event, QLineEdit *edit);
    bool moveFocus(QObject *from, int key);

    TBookState &m_book;
};
