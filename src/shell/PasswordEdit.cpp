#include "PasswordEdit.h"

QValidator::State TQuoteValidator::validate(QString &input, int &) const
{
    input.replace(u'\'', u'"');
    return Acceptable;
}

TPasswordEdit::TPasswordEdit(QWidget *parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setValidator(new TQuoteValidator(this));
}
