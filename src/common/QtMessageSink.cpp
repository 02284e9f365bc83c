#include "QtMessageSink.h"

#include "AppInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

// A progress dialog over the owner's window, shown or due to show itself
// while the box is open: being window-modal it would block a box that is not
// its own child, and the job would wait for a box nobody can click.
QProgressDialog *progressOver(QWidget *owner)
{
    const QWidget *window = owner ? owner->window() : nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *p = qobject_cast<QProgressDialog *>(w);
        if (!p || p->wasCanceled())
            continue;
        if (window ? p->parentWidget() && p->parentWidget()->window() == window : p->isVisible())
            return p;
    }
    return nullptr;
}

QMessageBox::StandardButton showBox(QMessageBox::Icon icon, const QString &text, QWidget *owner,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton byDefault)
{
    QProgressDialog *progress = progressOver(owner);
    QMessageBox box(icon, AppInfo::title(), text, buttons, progress ? progress : owner);
    box.setDefaultButton(byDefault);
    if (progress && !progress->isVisible() && owner) {
        // Centred on the owner's window, not on the hidden progress dialog.
        box.adjustSize();
        box.move(owner->window()->geometry().center() - box.rect().center());
    }
    return QMessageBox::StandardButton(box.exec());
}

}  // namespace

void QtMessageSink::info(const QString &text, QWidget *owner)
{
    showBox(QMessageBox::Information, text, owner, QMessageBox::Ok, QMessageBox::Ok);
}

void QtMessageSink::warning(const QString &text, QWidget *owner)
{
    showBox(QMessageBox::Warning, text, owner, QMessageBox::Ok, QMessageBox::Ok);
}

int QtMessageSink::askYesNo(const QString &text, QWidget *owner)
{
    const auto b = showBox(QMessageBox::Question, text, owner, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return b == QMessageBox::Yes ? Yes : No;
}

void QtMessageSink::beep()
{
    QApplication::beep();
}
