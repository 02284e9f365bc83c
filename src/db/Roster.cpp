#include "Roster.h"

#include "DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// One book file the program has open: the descriptor all its shares use.
struct RosterFile {
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;
    bool writable = false;
    // Further descriptors of the same file (a second name of a file already
    // open, a read-only descriptor replaced by a writable one). They are closed
    // together with fd, never before: closing one would drop SQLite's locks.
    std::vector<int> spares;
    int shares = 0;       // RosterLocks of any kind
    int joined = 0;       // of them Shared
    bool exclusive = false;
    int slot = 0;         // held while joined or exclusive
};

namespace {

std::mutex gMutex;                 // guards gFiles and every RosterFile
std::vector<RosterFile *> gFiles;  // the book files the program has open

QString why() { return QString::fromLocal8Bit(strerror(errno)); }

// Every way of naming the book (relative, through a link) must reach one file.
QString canonicalPath(const QString &bookPath)
{
    const QFileInfo book(bookPath);
    const QString canonical = book.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(book.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? book.absoluteFilePath() : QDir(folder).filePath(book.fileName());
}

struct flock lockRange(short type, off_t start, off_t len)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    return fl;
}

enum class Got { Yes, Held, Failed };

Got lockByte(int fd, short type, off_t byte)
{
    struct flock fl = lockRange(type, byte, 1);
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return Got::Yes;
    return errno == EAGAIN || errno == EACCES ? Got::Held : Got::Failed;
}

void unlockRoster(int fd)
{
    struct flock fl = lockRange(F_UNLCK, RosterLock::GateByte, 1 + RosterLock::SlotCount);
    fcntl(fd, F_OFD_SETLK, &fl);
}

[[noreturn]] void noLocks(const QString &path)
{
    throw DbError(DbError::CannotOpen,
                  QStringLiteral("无法在账本文件上登记使用者（文件所在的位置不支持文件锁）：%1\n%2").arg(path, why()));
}

RosterFile *findFile(dev_t dev, ino_t ino)
{
    for (RosterFile *f : gFiles)
        if (f->dev == dev && f->ino == ino)
            return f;
    return nullptr;
}

void closeFile(RosterFile *f)
{
    ::close(f->fd);  // drops the roster locks with it
    for (int fd : f->spares)
        ::close(fd);
    std::erase(gFiles, f);
    delete f;
}

// Only a regular file can be a book: a pipe or a device would hang the open
// or answer with anything.
void refuseUnlessRegular(const QString &path, const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        throw DbError(DbError::CannotOpen, QStringLiteral("不是账本文件：%1 是一个文件夹。").arg(path));
    if (!S_ISREG(st.st_mode))
        throw DbError(DbError::CannotOpen, QStringLiteral("不是账本文件：%1 不是普通文件（是管道、设备或套接字）。").arg(path));
}

// The program's file for the book at path, opened now when it has none (or
// only a read-only one while a writable one is needed).
RosterFile *fileFor(const QString &path, const QByteArray &name, bool needWrite)
{
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw DbError(DbError::CannotOpen, QStringLiteral("找不到账本文件：%1").arg(path));
        throw DbError(DbError::CannotOpen, QStringLiteral("无法读取账本文件：%1\n%2").arg(path, why()));
    }
    refuseUnlessRegular(path, st);
    if (RosterFile *f = findFile(st.st_dev, st.st_ino); f && (f->writable || !needWrite))
        return f;

    // NONBLOCK: a pipe put in place since the check must not hang the open.
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        if (needWrite)
            throw DbError(DbError::CannotOpen, QStringLiteral("账本文件是只读的，不能使用：%1").arg(path));
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    if (fd < 0)
        throw DbError(DbError::CannotOpen, QStringLiteral("无法打开账本文件：%1\n%2").arg(path, why()));
    struct stat opened;
    if (::fstat(fd, &opened) != 0)  // left open: it may be a file a connection holds
        throw DbError(DbError::CannotOpen, QStringLiteral("无法读取账本文件：%1\n%2").arg(path, why()));
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);  // not a regular file, so no book a connection holds
        refuseUnlessRegular(path, opened);
    }
    // The path may have come to name a file the program already has open: the
    // new descriptor then stays open as long as that file is.
    if (RosterFile *f = findFile(opened.st_dev, opened.st_ino)) {
        if (writable && !f->writable && f->joined == 0 && !f->exclusive) {
            f->spares.push_back(f->fd);
            f->fd = fd;
            f->writable = true;
        } else {
            f->spares.push_back(fd);
        }
        return f;
    }
    auto *f = new RosterFile;
    f->dev = opened.st_dev;
    f->ino = opened.st_ino;
    f->fd = fd;
    f->writable = writable;
    gFiles.push_back(f);
    return f;
}

void takeSlot(RosterFile *f, const QString &path)
{
    for (int slot = 1; slot <= RosterLock::SlotCount; ++slot) {
        const Got got = lockByte(f->fd, F_WRLCK, RosterLock::GateByte + slot);
        if (got == Got::Yes) {
            f->slot = slot;
            return;
        }
        if (got == Got::Failed) {
            unlockRoster(f->fd);
            noLocks(path);
        }
    }
    unlockRoster(f->fd);
    throw DbError(DbError::CannotOpen, QStringLiteral("账本的同时使用人数已满（%1 人）。").arg(RosterLock::SlotCount));
}

const QString kInUse = QStringLiteral("账本正被其他用户使用，无法独占打开。");
const QString kInMaintenance = QStringLiteral("账本正在维护（压缩、恢复或更改尺码列），请稍后再打开。");

// The gate (shared or exclusive) and a free slot, both or neither.
void lockGateAndSlot(RosterFile *f, short type, const QString &path, const QString &heldMessage)
{
    const Got got = lockByte(f->fd, type, RosterLock::GateByte);
    if (got == Got::Held)
        throw DbError(DbError::Exclusive, heldMessage);
    if (got == Got::Failed)
        noLocks(path);
    takeSlot(f, path);
}

// Joins the program to the book as kind says; the file's counters follow.
void take(RosterFile *f, RosterLock::Kind kind, const QString &path)
{
    switch (kind) {
    case RosterLock::Kind::Attach:
        break;
    case RosterLock::Kind::Shared:
        if (f->exclusive)
            throw DbError(DbError::Exclusive, kInMaintenance);
        if (f->joined == 0)
            lockGateAndSlot(f, F_RDLCK, path, kInMaintenance);
        ++f->joined;
        break;
    case RosterLock::Kind::Exclusive:
        // The program's own other connections count as much as other programs.
        if (f->exclusive || f->joined > 0)
            throw DbError(DbError::Exclusive, kInUse);
        lockGateAndSlot(f, F_WRLCK, path, kInUse);
        f->exclusive = true;
        break;
    }
    ++f->shares;
}

void untake(RosterFile *f, RosterLock::Kind kind)
{
    if ((kind == RosterLock::Kind::Shared && --f->joined == 0) || kind == RosterLock::Kind::Exclusive) {
        unlockRoster(f->fd);
        f->exclusive = false;
        f->slot = 0;
    }
    if (--f->shares == 0)
        closeFile(f);
}

bool namesFile(const QString &path, const RosterFile *f)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_dev == f->dev && st.st_ino == f->ino;
}

}  // namespace

RosterLock::~RosterLock() { release(); }

RosterLock::RosterLock(RosterLock &&other) noexcept
    : m_file(other.m_file), m_kind(other.m_kind), m_path(std::move(other.m_path))
{
    other.m_file = nullptr;
}

RosterLock &RosterLock::operator=(RosterLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_file = other.m_file;
        m_kind = other.m_kind;
        m_path = std::move(other.m_path);
        other.m_file = nullptr;
    }
    return *this;
}

void RosterLock::release()
{
    if (!m_file)
        return;
    std::lock_guard lock(gMutex);
    untake(m_file, m_kind);
    m_file = nullptr;
}

int RosterLock::slot() const
{
    if (!m_file || m_kind == Kind::Attach)
        return 0;
    std::lock_guard lock(gMutex);
    return m_file->slot;
}

RosterLock RosterLock::join(const QString &bookPath, Kind kind)
{
    const QString path = canonicalPath(bookPath);
    const QByteArray name = QFile::encodeName(path);
    std::lock_guard lock(gMutex);
    // A book deleted or replaced between our look at its name and our lock:
    // the lock guards the old file, so try again on the one the path names now.
    for (int attempt = 0; attempt < 100; ++attempt) {
        RosterFile *f = fileFor(path, name, kind != Kind::Attach);
        try {
            take(f, kind, path);
        } catch (const DbError &) {
            if (f->shares == 0)
                closeFile(f);
            throw;
        }
        if (namesFile(path, f)) {
            RosterLock held;
            held.m_file = f;
            held.m_kind = kind;
            held.m_path = path;
            return held;
        }
        untake(f, kind);
    }
    throw DbError(DbError::CannotOpen, QStringLiteral("账本文件一直在被替换，无法打开：%1").arg(path));
}

QByteArray RosterLock::read(qint64 offset, qint64 n) const
{
    QByteArray out;
    if (!m_file)
        return out;
    std::lock_guard lock(gMutex);
    out.resize(n);
    qint64 got = 0;
    while (got < n) {
        const ssize_t r = ::pread(m_file->fd, out.data() + got, size_t(n - got), off_t(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += r;
    }
    out.resize(got);
    return out;
}

qint64 RosterLock::size() const
{
    if (!m_file)
        return -1;
    std::lock_guard lock(gMutex);
    struct stat st;
    return ::fstat(m_file->fd, &st) == 0 ? qint64(st.st_size) : -1;
}

void RosterLock::sync() const
{
    int rc = -1;
    if (m_file) {
        std::lock_guard lock(gMutex);
        rc = ::fsync(m_file->fd);
    }
    if (rc != 0)
        throw DbError(DbError::CannotOpen, QStringLiteral("无法把文件写入磁盘：%1\n%2").arg(m_path, why()));
}

bool RosterLock::stillAtPath() const
{
    if (!m_file)
        return false;
    std::lock_guard lock(gMutex);
    return namesFile(m_path, m_file);
}

int RosterLock::countUsers() const
{
    if (!m_file)
        return -1;
    std::lock_guard lock(gMutex);
    // Our own locks never conflict with our own descriptor: the program's slot
    // is counted from the counters, the others' from the locks.
    int held = m_file->slot > 0 ? 1 : 0;
    for (int slot = 1; slot <= SlotCount; ++slot) {
        if (slot == m_file->slot)
            continue;
        struct flock fl = lockRange(F_WRLCK, GateByte + slot, 1);
        if (fcntl(m_file->fd, F_OFD_GETLK, &fl) != 0)
            return -1;
        held += fl.l_type != F_UNLCK ? 1 : 0;
    }
    return held;
}

int RosterLock::countUsers(const QString &bookPath)
{
    if (!QFileInfo::exists(bookPath))
        return 0;
    try {
        return join(bookPath, Kind::Attach).countUsers();
    } catch (const DbError &) {
        return -1;
    }
}
