#pragma once
// TFrmAncDatMoney: the base window of the three money bills (payment FKD,
// income and expense SZD, receipt SKD). A money bill is one head row with one
// amount and no body: the account in `stock`, the partner in `trader`. What
// the three differ in comes from their kind (AncDatMoneyRules.h); the leaves
// only name the window.
#include "AncDat.h"
#include "AncDatMoneyRules.h"
#include "PrintLayoutRun.h"
#include "TavuPrintCanvas.h"

#include <optional>

class QLabel;
class QLineEdit;

class TFrmAncDatMoney : public TFrmAncDat {
    Q_OBJECT
public:
    // objectName: "FrmDatFKD", "FrmDatSZD" or "FrmDatSKD".
    TFrmAncDatMoney(TBookState &book, const QString &objectName, QWidget *parent = nullptr);

    const TMoneyBillKind &kind() const { return m_kind; }

    QLabel *LblActMoney = nullptr;
    QLineEdit *DbfActMoney = nullptr;
    QLabel *LblValueSignHint = nullptr;

    // The slots of a money bill.
    void DoPostInput() override;                    // 74
    void DoLoadBill(int ABillID) override;          // 75
    void DoNewBill() override;                      // 76
    void DoDeleteBill() override;                   // 77
    void DoSaveNewBill() override;                  // 78
    void DoSaveEditedBill() override;               // 79
    void DoCancelNewBill() override;                // 80
    void DoReloadBill() override;                   // 81
    void DoPrintBill() override;                    // 82
    void DoLayoutForm() override;                   // 83
    void DoSetEditMode(bool AEditing) override;     // 84
    void DoRefreshHeadRegList() override;           // 86

    void EvtStockChange();
    void EvtTraderChange();
    // The receipt bill's receivable of the chosen partner up to today.
    void ShowMoneyLeft();

    // The bill as the head shows it (the amount as DoPostInput read it).
    TMoneyBill shownBill() const;
    // The head as the print reads it.
    TMoneyPrintHead printHead() const;

    // The canvas of a print job (the current printer; tests hand in their own).
    PrintCanvasMaker MakePrintCanvas = CurrentPrinterCanvas;

protected:
    void FormActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showEmptyHead();
    void hideMoneyLeft();

    const TMoneyBillKind &m_kind;
    Currency m_amount;                          // read by DoPostInput
    std::optional<TMoneyBillStored> m_stored;   // the shown bill as stored
    QRect m_remarkFull;                         // the remark's place while the receivable is shown
};
