#pragma once
// TFrmModPrintInOption ("零售入账选项"): the till's checkout dialog. It shows
// the amount due, works out the change from the cash typed (shown only,
// stored nowhere), takes a remark and the choice of booking the cart, printing
// its ticket, or both.
#include "PosMainPost.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFrmModPrintInOption : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModPrintInOption(QWidget *owner = nullptr);

    QLabel *PnlSum = nullptr;
    QLineEdit *EdtCash = nullptr;
    QLabel *PnlDibs = nullptr;
    QRadioButton *RbInPrint = nullptr;
    QRadioButton *RbInput = nullptr;
    QRadioButton *RbPrint = nullptr;
    QLineEdit *EdtRemark = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    static constexpr int RemarkLength = 20;

    // Resets the controls for one checkout ("入账并开票" chosen, no cash, no
    // remark, the focus in the cash field) with the amount due shown.
    void Prepare(const QString &due);
    // Prepare, then modal; true for OK with the choice and the remark.
    bool Execute(const QString &due, TCheckoutChoice &choice, QString &remark);
    TCheckoutChoice Choice() const;

    // The change from the cash typed: cleared when the cash is no number;
    // red when the cash is below the amount due.
    void DoCalcChange();
    bool ChangeShort() const { return m_short; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool cashKey(QKeyEvent *key);
    void setChangeColour(bool red);

    bool m_short = false;
    QString m_remark;   // the remark as last kept
};
