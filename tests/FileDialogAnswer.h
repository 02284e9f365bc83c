#pragma once
// Answers the next modal file dialog of a test, as a user would.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

// What the dialog showed.
struct DialogSeen {
    QString title;
    QStringList filters;
    QString suffix;
    QString folder;
    bool confirmsOverwrite = false;
    bool acceptSave = false;
};

// Checks nothing itself: reports what it saw, and types `file` (or cancels
// when it is empty).
inline void answerDialog(DialogSeen &seen, const QString &file)
{
    QTimer::singleShot(0, [&seen, file] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        seen.title = dlg->windowTitle();
        seen.filters = dlg->nameFilters();
        seen.suffix = dlg->defaultSuffix();
        seen.folder = dlg->directory().absolutePath();
        seen.confirmsOverwrite = !dlg->testOption(QFileDialog::DontConfirmOverwrite);
        seen.acceptSave = dlg->acceptMode() == QFileDialog::AcceptSave;
        if (file.isEmpty()) {
            dlg->reject();
            return;
        }
        dlg->selectFile(file);
        QMetaObject::invokeMethod(dlg, "accept");   // as the save button does
    });
}
