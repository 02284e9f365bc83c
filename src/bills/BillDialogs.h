#pragma once
// The look the bills' dialogs share: name, caption and the font "微软雅黑" 13 pixels high.
#include <QDialog>
#include <QFont>

inline void SetupBillDialog(QDialog *dialog, const QString &name, const QString &caption)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(caption);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(13);
    dialog->setFont(f);
}
