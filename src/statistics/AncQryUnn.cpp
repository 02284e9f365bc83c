#include "AncQryUnn.h"

#include <QDateEdit>
#include <QLabel>

TFrmAncQryUnn::TFrmAncQryUnn(TBookState &book, const QString &objectName, bool cargoo, QWidget *parent)
    : TFrmAncQry(book, objectName, cargoo, parent)
{
    FBalance = true;
    // Shown blank: the special text stands for the minimum date.
    QWdateB->setMinimumDate(QDate(1900, 1, 1));
    QWdateB->setSpecialValueText(QStringLiteral(" "));
    QWdateB->setDate(QWdateB->minimumDate());
    QWdateB->setEnabled(false);
    LblDateB->setEnabled(false);
}

void TFrmAncQryUnn::DoShowResultTools(bool show)
{
    TFrmAncQry::DoShowResultTools(show);
}
