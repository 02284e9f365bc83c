#include "AppInfo.h"
#include "Fonts.h"
#include "QtMessageSink.h"
#include "TavuDBSQL.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MhDesktop"));
    QApplication::setApplicationDisplayName(AppInfo::title());
    Fonts::installSubstitutions();
    QtMessageSink messageBoxes;
    MessageSink::install(&messageBoxes);
    // Readers of the views need the types of their computed columns.
    RegisterViewColumnTypes();

    QMainWindow w;
    w.setWindowTitle(AppInfo::title());
    w.resize(1024, 700);
    w.show();
    return app.exec();
}
