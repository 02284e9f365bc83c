#pragma once
// The sales bill: goods sold from a place and returns from customers. It opens
// the till on the bill (the till appends its retail rows to the bill), opens
// the member register, shows the retail rows' member and time columns on
// request, and shows a chosen customer's receivable.
#include "DatGoodsLeaves.h"

class TFrmDatXSD : public TFrmDatGoodsLeaf {
    Q_OBJECT
public:
    explicit TFrmDatXSD(TBookState &book, QWidget *parent = nullptr);

    QAction *AcMainPos = nullptr, *AcMainVip = nullptr;
    QToolButton *BtnMainPos = nullptr, *BtnMainVip = nullptr;
    QToolButton *BtnAttPos = nullptr;   // "零售收银"
    QAction *PopOptnShowRowVip = nullptr, *PopOptnShowRowTime = nullptr;

    // The till on the stored bill, modal, owned by `owner`: the bill's number,
    // date and place. Set where the windows are registered; until then the
    // till is not available.
    TBillToolHook RunPointOfSale = NotAvailableTool();

    // The base's enabling, then "POS" with the right to edit sales bills and
    // "VIP" with the right to see members.
    void acList32Update();
    // "POS": a place is needed; a bill of another day asks first; then the retail button.
    void AcMainPosExecute();
    // "VIP": the member register.
    void AcMainVipExecute();
    // "零售收银": the bill saved first, the till on it, its rows read again.
    void BtnAttPosClick();
    // The base's toggle; the member and time items show or hide their columns at once.
    void DoOptionClick(QAction *AItem) override;

protected:
    void FormActivate() override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_grownOnce = false;
};
