#include "Roster.h"

#include "DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct flock oneByte(short type, off_t byte)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fl;
}

bool lockByte(int fd, short type, off_t byte)
{
    struct flock fl = oneByte(type, byte);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open file description holds the byte.
bool byteHeld(int fd, off_t byte, bool *ok)
{
    struct flock fl = oneByte(F_WRLCK, byte);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        *ok = false;
        return false;
    }
    return fl.l_type != F_UNLCK;
}

}  // namespace

RosterLock::~RosterLock() { release(); }

RosterLock::RosterLock(RosterLock &&other) noexcept : m_fd(other.m_fd), m_slot(other.m_slot)
{
    other.m_fd = -1;
    other.m_slot = 0;
}

RosterLock &RosterLock::operator=(RosterLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_slot = other.m_slot;
        other.m_fd = -1;
        other.m_slot = 0;
    }
    return *this;
}

void RosterLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);  // closing the description drops its locks
    m_fd = -1;
    m_slot = 0;
}

QString RosterLock::rosterPath(const QString &bookPath)
{
    // Every way of naming the book (relative, through a link) must reach one roster.
    const QFileInfo book(bookPath);
    QString canonical = book.canonicalFilePath();
    if (canonical.isEmpty()) {
        const QString folder = QFileInfo(book.absolutePath()).canonicalFilePath();
        canonical = folder.isEmpty() ? book.absoluteFilePath() : QDir(folder).filePath(book.fileName());
    }
    return canonical + QStringLiteral(".LDB");
}

RosterLock RosterLock::join(const QString &bookPath, Kind kind)
{
    const QString path = rosterPath(bookPath);
    const QByteArray file = QFile::encodeName(path);
    RosterLock lock;
    // The roster file goes with a deleted or replaced book: a gate won on a file
    // that is no longer at its path guards nothing, so try again on the new one.
    // Bounded, for a file system whose inode numbers do not stay put.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw DbError(DbError::CannotOpen, QStringLiteral("无法建立账本的用户记录文件：%1\n%2")
                                                   .arg(path, QString::fromLocal8Bit(strerror(errno))));
        lock.release();
        lock.m_fd = fd;
        if (!lockByte(fd, kind == Kind::Exclusive ? F_WRLCK : F_RDLCK, 0)) {
            if (kind == Kind::Exclusive)
                throw DbError(DbError::Exclusive, QStringLiteral("账本正被其他用户使用，无法独占打开。"));
            throw DbError(DbError::Exclusive, QStringLiteral("账本正在维护（压缩、恢复或更改尺码列），请稍后再打开。"));
        }
        struct stat held, now;
        if (::fstat(fd, &held) == 0 && ::stat(file.constData(), &now) == 0 && held.st_dev == now.st_dev
            && held.st_ino == now.st_ino)
            break;
    }
    for (int slot = 1; slot <= SlotCount; ++slot) {
        if (lockByte(lock.m_fd, F_WRLCK, slot)) {
            lock.m_slot = slot;
            return lock;
        }
    }
    throw DbError(DbError::CannotOpen, QStringLiteral("账本的同时使用人数已满（%1 人）。").arg(SlotCount));
}

int RosterLock::countUsers(const QString &bookPath)
{
    const QString path = rosterPath(bookPath);
    if (!QFile::exists(path))
        return 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    bool ok = true;
    int held = 0;
    for (int slot = 1; slot <= SlotCount && ok; ++slot)
        held += byteHeld(fd, slot, &ok) ? 1 : 0;
    ::close(fd);
    return ok ? held : -1;
}
