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
    // Without an application object yet, the kernel still knows the executable;
    // caching the fallback here would stick for the whole run.
    const QString exeDir = QCoreApplication::instance()
                               ? QCoreApplication::applicationDirPath()
                               : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isDir() && QFileInfo(exeDir).isWritable())
        return exeDir;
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
