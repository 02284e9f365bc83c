#pragma once
// The program's one descriptor of a book file, and the roster kept on it.
//
// On Linux, closing any descriptor of a file drops every POSIX lock the process
// holds on that file, SQLite's included. So the program opens each book file
// once: all its connections to that book and every other look at the file (the
// header, the size, the user count, flushing) share that descriptor, which is
// closed only after the last of them is released. Nothing else opens a book
// file while a connection may hold it.
//
// Who has a book open is kept with open-file-description locks (F_OFD_SETLK)
// on that descriptor, on bytes far beyond SQLite's lock bytes (1 GiB): the gate
// (held shared to join, exclusively for maintenance: compaction, restore, a
// size-column change) and 64 slots, one per program. The locks belong to the
// open book file, not to a name beside it, so deleting or renaming side files
// cannot drop them, and the kernel drops the locks of a program that dies. A
// book on a share needs byte-range locks that work between computers.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

struct RosterFile;

class RosterLock {
public:
    enum class Kind {
        Attach,    // the descriptor only: probes, header and size, flushing, counting
        Shared,    // joined: the gate shared, the program's slot held
        Exclusive  // the gate exclusively: no other connection of any program has the book
    };
    static constexpr int SlotCount = 64;
    // The gate; slot k (1..64) is the byte GateByte + k.
    static constexpr off_t GateByte = off_t(1) << 40;

    RosterLock() = default;
    ~RosterLock();
    RosterLock(RosterLock &&other) noexcept;
    RosterLock &operator=(RosterLock &&other) noexcept;
    RosterLock(const RosterLock &) = delete;
    RosterLock &operator=(const RosterLock &) = delete;

    // Takes a share in the program's descriptor of the book file (opened now
    // when the program has none) and joins as kind says. Only regular files
    // are taken. Throws DbError: CannotOpen (missing, a folder or other non-regular
    // file, read-only when joining, no locks on this file system, every slot
    // taken), Exclusive (the gate is held against us, in this program or another).
    static RosterLock join(const QString &bookPath, Kind kind);

    bool isHeld() const { return m_file != nullptr; }
    Kind kind() const { return m_kind; }
    // The program's slot (1..64) while it has joined, else 0.
    int slot() const;
    void release();

    // The canonical path the book was reached by.
    QString path() const { return m_path; }
    // Up to n bytes from offset, read through the shared descriptor.
    QByteArray read(qint64 offset, qint64 n) const;
    // The file's size now; -1 when it cannot be read.
    qint64 size() const;
    // Flushes the file to disk. Throws DbError when it cannot.
    void sync() const;
    // True while the path still names the file this share is in (device and
    // inode): false once the book was moved away or replaced.
    bool stillAtPath() const;
    // Programs that have joined the book, this one included; -1 when the
    // locks cannot be read.
    int countUsers() const;

    // countUsers() of the book at the path: 0 when there is no file, -1 when
    // it cannot be read.
    static int countUsers(const QString &bookPath);

private:
    RosterFile *m_file = nullptr;
    Kind m_kind = Kind::Attach;
    QString m_path;
};
