#pragma once
// Who has a book open: the file "<book file>.LDB" beside the book, locked with
// open-file-description locks (F_OFD_SETLK). Byte 0 is the gate: every
// connection holds it shared, maintenance (compaction, restore, a size-column
// change) holds it exclusively. Bytes 1..64 are slots, one per connection, so
// the held slots count the users. The kernel drops the locks of a program that
// dies, so there are no stale users. Deleting or replacing a book removes its
// roster under the exclusive gate; a joiner that won the gate of a roster file
// no longer at its path tries again on the new one.
#include <QString>

class RosterLock {
public:
    enum class Kind { Shared, Exclusive };
    static constexpr int SlotCount = 64;

    RosterLock() = default;
    ~RosterLock();
    RosterLock(RosterLock &&other) noexcept;
    RosterLock &operator=(RosterLock &&other) noexcept;
    RosterLock(const RosterLock &) = delete;
    RosterLock &operator=(const RosterLock &) = delete;

    // Joins the roster of the book: the gate (shared or exclusive) and a free
    // slot. Throws DbError: Exclusive when the gate is held against us,
    // CannotOpen when the roster file cannot be made or every slot is taken.
    static RosterLock join(const QString &bookPath, Kind kind);

    bool isHeld() const { return m_fd >= 0; }
    int slot() const { return m_slot; }
    void release();

    // "<book file>.LDB" beside the book's canonical path.
    static QString rosterPath(const QString &bookPath);
    // Held slots of the book (0 when it has no roster file), or -1 when the
    // roster cannot be read.
    static int countUsers(const QString &bookPath);

private:
    int m_fd = -1;
    int m_slot = 0;
};
