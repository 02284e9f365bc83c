#include "BookState.h"
#include "Fonts.h"
#include "FormRegistry.h"
#include "PrintLayoutFile.h"
#include "QtMessageSink.h"
#include "Startup.h"
#include "TavuDBSQL.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MhDesktop"));
    Fonts::installSubstitutions();
    QtMessageSink messageBoxes;
    MessageSink::install(&messageBoxes);
    // Readers of the views need the types of their computed columns.
    RegisterViewColumnTypes();

    // The windows of the registers, bills and statistics join here as they are built.
    TFormRegistry registry;
    return RunProgram(app, registry, [](TBookState &book) {
        book.FixRptCargoWord = [](TBookState &state, const QString &file) {
            DoFixRptCargoWord(state.tdPrint, file, state.FColNameCargo);
        };
    });
}
