#pragma once
// A bill head's combo as the tests read and use it: its items, and an item
// picked as the user picks it (the activation signal follows).
#include <QComboBox>
#include <QStringList>
#include <QTest>

inline QStringList items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

inline void pick(QComboBox *c, const QString &text)
{
    const int i = c->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    c->setCurrentIndex(i);
    emit c->activated(i);
}
