#include "BookFiles.h"

#include "DbConnection.h"
#include "DbEngine.h"
#include "Roster.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <stdio.h>  // renameat2
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// fsync of a file's folder, so that a file made, renamed or deleted there
// stays so after a power cut.
void flushFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // some file systems refuse a folder's fsync; the file's own flush is what counts
        ::close(fd);
    }
}

// fsync of a file (through the program's descriptor of it) and of its folder.
// A copy that cannot be flushed is no finished copy.
void flushToDisk(const QString &path)
{
    RosterLock::join(path, RosterLock::Kind::Attach).sync();
    flushFolder(path);
}

// rename(2) that never replaces an existing target. File systems without
// RENAME_NOREPLACE (NFS) get link and unlink, which refuse the same way; one
// without hard links either gets a look first, which leaves a moment open.
bool renameNoReplace(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return false;
    if (QFileInfo::exists(target)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

QString errnoText() { return QString::fromLocal8Bit(strerror(errno)); }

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
    if (!QFileInfo::exists(path)) {
        removeOrThrow(journalPath(path));  // a journal without its book belongs to nothing
        return;
    }
    RosterLock gate = RosterLock::join(path, RosterLock::Kind::Exclusive);
    removeOrThrow(path);
    removeOrThrow(journalPath(path));
}

void replaceBook(const QString &source, const QString &target)
{
    if (QFileInfo::exists(journalPath(source)))
        throw DbError(DbError::CannotOpen, QStringLiteral("文件 %1 还有未完成的日志，不能用它替换账本。").arg(source));
    RosterLock sourceGate = RosterLock::join(source, RosterLock::Kind::Exclusive);
    const bool targetExists = QFileInfo::exists(target);
    RosterLock targetGate;
    if (targetExists)
        targetGate = RosterLock::join(target, RosterLock::Kind::Exclusive);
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
    // rename(2) replaces the target in one step: there is always a book at that
    // path. A target that was not there must not be replaced when it appears meanwhile.
    const bool moved = targetExists ? ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0
                                    : renameNoReplace(source, target);
    if (!moved) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        if (hadJournal)
            ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(journal).constData());
        throw DbError(DbError::CannotOpen, QStringLiteral("无法用 %1 替换 %2：%3").arg(source, target, why));
    }
    if (hadJournal)
        QFile::remove(aside);
    flushFolder(target);
}

void swapIn(const QString &part, const QString &target, const QString &aside)
{
    if (QFileInfo::exists(journalPath(part)))
        throw DbError(DbError::CannotOpen, QStringLiteral("文件 %1 还有未完成的日志，不能用它替换账本。").arg(part));
    if (!QFileInfo::exists(target)) {
        if (!renameNoReplace(part, target))
            throw DbError(DbError::CannotOpen, QStringLiteral("无法把 %1 放到 %2：%3").arg(part, target, errnoText()));
        flushFolder(target);
        return;
    }
    const RosterLock gate = RosterLock::join(target, RosterLock::Kind::Exclusive);
    const auto move = [](const QString &from, const QString &to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    // The old journal leaves first, under a name that is no book's journal, so
    // that it is never rolled into the new book nor into the copy at aside.
    const QString journal = journalPath(target);
    const QString held = journalPath(aside) + QStringLiteral(".moving");
    const bool hadJournal = QFileInfo::exists(journal);
    if (hadJournal && (QFileInfo::exists(held) || !move(journal, held)))
        throw DbError(DbError::CannotOpen, QStringLiteral("无法移开日志文件 %1：%2").arg(journal, errnoText()));
    const auto journalBack = [&] {
        if (hadJournal)
            move(held, journal);
    };
    if (!renameNoReplace(part, aside)) {
        const QString why = errnoText();
        journalBack();
        throw DbError(DbError::CannotOpen, QStringLiteral("无法建立文件 %1：%2").arg(aside, why));
    }
    const QByteArray a = QFile::encodeName(aside), t = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, t.constData(), RENAME_EXCHANGE) != 0) {
        const int err = errno;
        const QString why = errnoText();
        move(aside, part);
        bool placed = false;
        if (err == EINVAL || err == ENOSYS) {
            // No exchange here: the old book goes aside and comes back when the new one cannot be put in place.
            if (renameNoReplace(target, aside)) {
                placed = renameNoReplace(part, target);
                if (!placed)
                    move(aside, target);
            }
        }
        if (!placed) {
            const QString reason = err == EINVAL || err == ENOSYS ? errnoText() : why;
            journalBack();
            throw DbError(DbError::CannotOpen, QStringLiteral("无法用 %1 替换 %2：%3").arg(part, target, reason));
        }
    }
    if (hadJournal)
        move(held, journalPath(aside));
    flushFolder(target);
}

void publishNewBook(DbConnection &made, const QString &target)
{
    if (made.mode() != DbConnection::Mode::Exclusive || !made.isOpen())
        throw DbError(DbError::Exclusive, QStringLiteral("只能放好独占打开的新账本。"));
    const QString source = made.path();
    if (QFileInfo::exists(journalPath(source)))
        throw DbError(DbError::CannotOpen, QStringLiteral("新账本 %1 还有未完成的日志。").arg(source));
    made.syncFile();
    if (!renameNoReplace(source, target))
        throw DbError(DbError::CannotOpen, QStringLiteral("无法把新账本 %1 放到 %2：%3")
                                               .arg(source, target, QString::fromLocal8Bit(strerror(errno))));
    flushFolder(target);
}

}  // namespace BookFiles
