#include "BookFiles.h"

#include "DbConnection.h"
#include "DbEngine.h"
#include "Roster.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// fsync of a file and of its folder, so that a finished copy survives a power
// cut. A copy that cannot be flushed is no finished copy.
void flushToDisk(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    for (const QString &p : {path, folder}) {
        const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && (::fsync(fd) == 0 || (p == folder && errno == EINVAL));
        const QString why = QString::fromLocal8Bit(strerror(errno));
        if (fd >= 0)
            ::close(fd);
        if (!ok && p == path)
            throw DbError(DbError::CannotOpen, QStringLiteral("无法把文件写入磁盘：%1\n%2").arg(path, why));
    }
}

void removeOrThrow(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw DbError(DbError::CannotOpen, QStringLiteral("无法删除文件：%1").arg(path));
}

// Runs a whole backup from src into dst ("main" to "main").
void backup(sqlite3 *dst, sqlite3 *src)
{
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b)
        throw DbEngine::error(dst, sqlite3_errcode(dst));
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DbEngine::error(dst, rc);
}

sqlite3 *openRaw(const QString &path, int flags)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        const DbError e = DbEngine::error(db, rc);
        sqlite3_close_v2(db);
        throw e;
    }
    return db;
}

}  // namespace

namespace BookFiles {

QString journalPath(const QString &bookPath) { return bookPath + QStringLiteral("-journal"); }

void compactInto(DbConnection &source, const QString &destination)
{
    // Absolute, so that SQLite never reads the name as a "file:" URI.
    const QString file = QFileInfo(destination).absoluteFilePath();
    const bool existed = QFileInfo::exists(file);
    try {
        source.execute(QStringLiteral("VACUUM INTO :file"), {{":file", file}});
    } catch (const DbError &) {
        // A copy cut short (disk full, say) must not be taken for a book later.
        if (!existed) {
            QFile::remove(file);
            QFile::remove(journalPath(file));
        }
        throw;
    }
    flushToDisk(destination);
}

void backupTo(DbConnection &source, const QString &destination)
{
    QFile f(destination);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DbError(DbError::CannotOpen, QStringLiteral("无法建立文件：%1\n%2").arg(destination, f.errorString()));
    f.close();
    sqlite3 *dst = nullptr;
    try {
        dst = openRaw(destination, SQLITE_OPEN_READWRITE);
        backup(dst, source.handle());
    } catch (const DbError &) {
        sqlite3_close_v2(dst);
        QFile::remove(destination);
        QFile::remove(journalPath(destination));
        throw;
    }
    sqlite3_close_v2(dst);
    flushToDisk(destination);
}

void writeBack(const QString &source, DbConnection &target)
{
    if (target.mode() != DbConnection::Mode::Exclusive)
        throw DbError(DbError::Exclusive, QStringLiteral("只能写回独占打开的账本。"));
    sqlite3 *src = openRaw(source, SQLITE_OPEN_READONLY);
    try {
        backup(target.handle(), src);
    } catch (const DbError &) {
        sqlite3_close_v2(src);
        throw;
    }
    sqlite3_close_v2(src);
}

void deleteBook(const QString &path)
{
    if (!QFileInfo::exists(path) && !QFileInfo::exists(journalPath(path)))
        return;
    RosterLock gate = RosterLock::join(path, RosterLock::Kind::Exclusive);
    removeOrThrow(path);
    removeOrThrow(journalPath(path));
    // Nobody can join while we hold the gate, and the book is gone.
    QFile::remove(RosterLock::rosterPath(path));
}

void replaceBook(const QString &source, const QString &target)
{
    if (QFileInfo::exists(journalPath(source)))
        throw DbError(DbError::CannotOpen, QStringLiteral("文件 %1 还有未完成的日志，不能用它替换账本。").arg(source));
    RosterLock sourceGate = RosterLock::join(source, RosterLock::Kind::Exclusive);
    RosterLock targetGate = RosterLock::join(target, RosterLock::Kind::Exclusive);
    // The old journal goes first: left beside the new file, SQLite would roll it
    // into it. It is only put aside until the new file is in place, so that a
    // failed rename leaves the old book with its journal.
    const QString journal = journalPath(target);
    const QString aside = journal + QStringLiteral(".old");
    const bool hadJournal = QFileInfo::exists(journal);
    if (hadJournal) {
        removeOrThrow(aside);
        if (::rename(QFile::encodeName(journal).constData(), QFile::encodeName(aside).constData()) != 0)
            throw DbError(DbError::CannotOpen, QStringLiteral("无法移开日志文件 %1：%2")
                                                   .arg(journal, QString::fromLocal8Bit(strerror(errno))));
    }
    // rename(2) replaces the target in one step: there is always a book at that path.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        if (hadJournal)
            ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(journal).constData());
        throw DbError(DbError::CannotOpen, QStringLiteral("无法用 %1 替换 %2：%3").arg(source, target, why));
    }
    if (hadJournal)
        QFile::remove(aside);
    QFile::remove(RosterLock::rosterPath(source));
}

}  // namespace BookFiles
