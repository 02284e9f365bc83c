/*
 * Loads Qt's own qtbase translation for Chinese (China) from Qt's translations path and installs
 * it on the application.
 */
#include "QtChinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtChinese(QCoreApplication &app)
{
    auto *qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that fails to load is freed, so it does not stay as the application's
        // child.
        delete qt;
        return false;
    }
    return app.installTranslator(qt);
}
