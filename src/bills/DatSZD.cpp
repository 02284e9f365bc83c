/*
 * Creates the income-and-expense bill's window with a grey note label, which PlaceMoneyNote
 * positions beside the sign hint.
 */
#include "DatSZD.h"

#include <QLabel>

TFrmDatSZD::TFrmDatSZD(TBookState &book, QWidget *parent) : TFrmAncDatMoney(book, QStringLiteral("FrmDatSZD"), parent)
{
    LblNote = new QLabel(MoneySzdNote(), PnlBody);
    LblNote->setObjectName(QStringLiteral("LblNote"));
    LblNote->setStyleSheet(QStringLiteral("color: #808080"));
    DoLayoutForm();
}

void TFrmDatSZD::DoLayoutForm()
{
    TFrmAncDatMoney::DoLayoutForm();
    // LblNote stays null until the constructor creates it, so any layout pass before that skips
    // the note.
    if (LblNote)
        LblNote->setGeometry(PlaceMoneyNote(LblValueSignHint->geometry(), PnlBody->width(), LblNote->sizeHint()));
}
