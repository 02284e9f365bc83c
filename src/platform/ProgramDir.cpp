#include "ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex gMutex;
QString gCached;

QString resolve()
{
    const QString env = qEnvironmentVariable("MH_PROGRAM_DIR");
    if (!env.isEmpty()) {
        QDir().mkpath(env);
        return QDir(env).absolutePath();
    }
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (QFileInfo(exeDir).isWritable())
            return exeDir;
    }
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/share/MhDesktop");
    QDir().mkpath(fallback);
    return fallback;
}
}  // namespace

namespace ProgramDir {

QString path()
{
    QMutexLocker lock(&gMutex);
    if (gCached.isEmpty())
        gCached = resolve();
    return gCached;
}

void reset()
{
    QMutexLocker lock(&gMutex);
    gCached.clear();
}

}  // namespace ProgramDir
