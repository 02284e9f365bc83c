/*
 * Replaces the program file with its downloaded ".new" sibling on POSIX. UpgradeLock holds a
 * non-blocking open-file-description write lock on "<program>.lock" while it, or the object it is
 * moved into, keeps the descriptor. RemoveUpgradeLeftovers clears ".new" and ".old" before a
 * download. InstallNewProgram gives the new file a mode derived from the old one, keeps the old
 * program as ".old", renames ".new" over the program and syncs the folder.
 */
#include "UpgradeInstall.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads errno, so it must be called before any other call can change it.
QString errnoText(const char *step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// Execute for whoever may read: a program that was readable stays runnable.
mode_t programMode(mode_t oldMode)
{
    // Keeps only the permission bits, dropping setuid, setgid and sticky, and the owner always
    // gets read, write and execute: 0644 gives 0755, 0600 gives 0700, 0444 gives 0755.
    mode_t mode = oldMode & 0777;
    if (mode & S_IRUSR)
        mode |= S_IXUSR;
    if (mode & S_IRGRP)
        mode |= S_IXGRP;
    if (mode & S_IROTH)
        mode |= S_IXOTH;
    return mode | S_IRUSR | S_IWUSR | S_IXUSR;
}

void syncFolder(const QString &file)
{
    // fsync on the directory writes out the renamed entry; if the folder cannot be opened, nothing
    // is synced and no error is reported.
    const int fd = ::open(native(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

QString NewProgramFile(const QString &program)
{
    return program + QStringLiteral(".new");
}

QString OldProgramFile(const QString &program)
{
    return program + QStringLiteral(".old");
}

UpgradeLock::~UpgradeLock()
{
    release();
}

UpgradeLock::UpgradeLock(UpgradeLock &&other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

UpgradeLock &UpgradeLock::operator=(UpgradeLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

UpgradeLock UpgradeLock::tryAcquire(const QString &program)
{
    UpgradeLock lock;
    // O_NOFOLLOW refuses a symbolic link at the lock's path; an open failure returns a lock that
    // was never given a descriptor.
    const int fd = ::open(native(program + QStringLiteral(".lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return lock;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Only the first byte is locked. F_OFD_SETLK does not wait, so a lock held through another
    // open description fails at once.
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return lock;
    }
    lock.m_fd = fd;
    return lock;
}

void UpgradeLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);  // drops the lock
        m_fd = -1;
    }
}

bool RemoveUpgradeLeftovers(const QString &program)
{
    // A missing file counts as removed; any other unlink error makes the result false, but the
    // other file is still tried.
    bool ok = true;
    for (const QString &file : {NewProgramFile(program), OldProgramFile(program)})
        if (::unlink(native(file).constData()) != 0 && errno != ENOENT)
            ok = false;
    return ok;
}

bool InstallNewProgram(const QString &program, QString *why)
{
    const QByteArray prog = native(program), next = native(NewProgramFile(program)),
                     old = native(OldProgramFile(program));
    struct stat oldStat {};
    // The old mode feeds programMode; a missing or non-regular program stops before any file is
    // touched.
    if (::stat(prog.constData(), &oldStat) != 0)
        return fail(why, errnoText("stat program"));
    if (!S_ISREG(oldStat.st_mode))
        return fail(why, QStringLiteral("the program is not a regular file"));

    // O_NOFOLLOW refuses a symbolic link in place of the new file.
    const int fd = ::open(next.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail(why, errnoText("open new program"));
    struct stat newStat {};
    const bool prepared = ::fstat(fd, &newStat) == 0 && S_ISREG(newStat.st_mode)
                          && ::fchmod(fd, programMode(oldStat.st_mode)) == 0 && ::fsync(fd) == 0;
    // Taken before close(), which may change errno.
    const QString prepareError = errnoText("prepare new program");
    ::close(fd);
    if (!prepared)
        return fail(why, prepareError);

    // The old program under its ".old" name while its own name still holds it.
    ::unlink(old.constData());
    // The stale ".old" was unlinked first because link() fails on an existing name. A hard link
    // keeps the old program without copying; where linking fails it is copied, and a failed copy's
    // file is removed.
    if (::link(prog.constData(), old.constData()) != 0) {
        if (!QFile::copy(program, OldProgramFile(program))) {
            ::unlink(old.constData());
            return fail(why, QStringLiteral("cannot keep the old program"));
        }
    }
    // rename replaces the program's name in one step, so that name holds either the old or the new
    // file.
    if (::rename(next.constData(), prog.constData()) != 0) {
        const QString error = errnoText("rename new program");
        ::unlink(old.constData());  // the program's name still holds the old program
        return fail(why, error);
    }
    // The ".old" file stays until the next RemoveUpgradeLeftovers.
    syncFolder(program);
    return true;
}
