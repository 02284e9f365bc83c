#include "TavuPartsPYComboBox.h"

#include "TavuBasePyCode.h"

#include <QKeyEvent>

TPYComboBox::TPYComboBox(QWidget *AOwner) : QComboBox(AOwner) {}

void TPYComboBox::ReadyPYString(bool IsRegisterBoxx)
{
    QStringList codes;
    const int n = IsRegisterBoxx ? count() - 1 : count();
    for (int i = 0; i < n; ++i)
        codes << PyCode(itemText(i), true).toLower();
    FPYStr = codes.join(QLatin1Char(','));
}

int TPYComboBox::FindPYIndex() const
{
    const int p = FPYStr.indexOf(FPYKeys);
    return p < 0 ? -1 : int(FPYStr.left(p).count(QLatin1Char(',')));
}

void TPYComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    FPYKeys.clear();
}

void TPYComboBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Escape) {
        FPYKeys.clear();
        setCurrentIndex(-1);
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool character = text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!character || key == Qt::Key_Return || key == Qt::Key_Enter) {
        QComboBox::keyPressEvent(event);   // arrows, F4, Enter: the combo box's own
        return;
    }
    // Every other character is swallowed; "0" to "z" collect a key.
    event->accept();
    const QChar c = text.at(0);
    if (c.unicode() < '0' || c.unicode() > 'z')
        return;
    FPYKeys += c.unicode() >= 'A' && c.unicode() <= 'Z' ? QChar(c.unicode() + 32) : c;
    const int index = FindPYIndex();
    const bool chosen = index >= 0 && index != currentIndex();
    setCurrentIndex(index);
    if (index < 0)
        FPYKeys.clear();
    // Keys choose as a pick from the list does: the owner's choice handlers run
    // (a bill marks itself changed by them).
    if (chosen) {
        emit activated(index);
        emit textActivated(itemText(index));
    }
}
