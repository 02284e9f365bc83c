#pragma once
// The till's two dialogs behind its TPosDialogs interface: the goods confirm
// dialog, made once with the till, and the return dialog, made for each return.
#include "ModPosInputConfirm.h"
#include "PosMainCart.h"

#include <QPointer>

class QWidget;
class TBookState;

class TPosTillDialogs : public TPosDialogs {
public:
    TPosTillDialogs(TBookState &book, QWidget *till);

    // Shown with the tag price not looked up yet.
    bool ConfirmPick(TPosConfirm &values) override;
    bool ReturnGoods(TPosReturn &values) override;
    TFrmModPosInputConfirm *confirmDialog() const { return m_confirm; }

private:
    TBookState &m_book;
    QWidget *m_till;
    QPointer<TFrmModPosInputConfirm> m_confirm;
};
