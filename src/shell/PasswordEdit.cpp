/*
 * Gives the password box a proxy style that forces '*' as the mask character and a validator that
 * rewrites single quotes.
 */
#include "PasswordEdit.h"

#include <QProxyStyle>

namespace {

// Masked characters show as "*", whatever the platform's style draws.
class StarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QValidator::State TQuoteValidator::validate(QString &input, int &) const
{
    // Replacing one character by one keeps the length, so pos needs no change and every input is
    // Acceptable.
    input.replace(u'\'', u'"');
    return Acceptable;
}

TPasswordEdit::TPasswordEdit(QWidget *parent) : QLineEdit(parent)
{
    auto *style = new StarMaskStyle;
    // setStyle does not take ownership, so parenting the style to the edit deletes it with the
    // edit.
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
    setValidator(new TQuoteValidator(this));
}
