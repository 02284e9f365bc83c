/*
 * Puts the till's two dialogs behind the cart's dialog interface. The confirm dialog is made once
 * with the till and reused for every pick, while a return dialog is made for each return; either
 * way the typed values come back only when accepted.
 */
#include "PosMainDialogs.h"

#include "ModPosBack.h"
#include "ModPosInputConfirm.h"

TPosTillDialogs::TPosTillDialogs(TBookState &book, QWidget *till)
    : m_book(book), m_till(till), m_confirm(new TFrmModPosInputConfirm(book, till))
{
}

bool TPosTillDialogs::ConfirmPick(TPosConfirm &values)
{
    // m_confirm is a QPointer, so a confirm dialog destroyed with the till reads as null here and
    // the pick counts as cancelled.
    if (!m_confirm)
        return false;
    m_confirm->setValues(values);
    m_confirm->FSetPrice = Currency::fromInt(-1000);
    if (m_confirm->exec() != QDialog::Accepted)
        return false;
    m_confirm->readValues(values);
    return true;
}

bool TPosTillDialogs::ReturnGoods(TPosReturn &values)
{
    TFrmModPosBack dialog(m_book, m_till);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.readValues(values);
    return true;
}
