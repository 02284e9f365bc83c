#include "QtMessageSink.h"

#include "AppInfo.h"

#include <QApplication>
#include <QMessageBox>

void QtMessageSink::info(const QString &text, QWidget *owner)
{
    QMessageBox::information(owner, AppInfo::title(), text);
}

void QtMessageSink::warning(const QString &text, QWidget *owner)
{
    QMessageBox::warning(owner, AppInfo::title(), text);
}

int QtMessageSink::askYesNo(const QString &text, QWidget *owner)
{
    const auto b = QMessageBox::question(owner, AppInfo::title(), text,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return b == QMessageBox::Yes ? Yes : No;
}

void QtMessageSink::beep()
{
    QApplication::beep();
}
