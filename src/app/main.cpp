/*
 * Starts the Qt desktop program. It prepares the heap, the application, font substitutions,
 * Chinese translation and a message-box sink that lives on main's stack for the whole run. It then
 * fills the window registry and hands control to RunProgram, with PrepareBookState as the book
 * hook.
 */
#include "AppForms.h"
#include "Fonts.h"
#include "FormRegistry.h"
#include "HeapTuning.h"
#include "QtChinese.h"
#include "QtMessageSink.h"
#include "Startup.h"
#include "TavuDBSQL.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    KeepHeapUntrimmed();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MhDesktop"));
    Fonts::installSubstitutions();
    InstallQtChinese(app);
    QtMessageSink messageBoxes;
    MessageSink::install(&messageBoxes);
    // Readers of the views need the types of their computed columns.
    RegisterViewColumnTypes();

    TFormRegistry registry;
    FillFormRegistry(registry);
    return RunProgram(app, registry, PrepareBookState);
}
