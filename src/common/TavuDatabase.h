#pragma once
// Small routines every part of the program uses to reach an account book:
// the description of a shared connection, compaction, the count of users and
// three tests on the schema. They keep no state; the connection is the caller's.
#include "DbConnection.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

// How a connection reaches an open book: the book file, shared with others,
// refused at open when it lacks a table every finished book has.
struct BookConnSpec {
    QString path;
    DbConnection::Mode mode = DbConnection::Mode::Shared;
    QStringList requiredTables;
    // Points the connection at the book; it opens on first use.
    void applyTo(DbConnection &connection) const
    {
        connection.setRequiredTables(requiredTables);
        connection.setTarget(path, mode);
    }
};

BookConnSpec JetConnString(const QString &path);

// Tables every finished book has from its creation on (read at every open).
QStringList CoreBookTables();

// Compacts the book file source into the new file destination (an existing
// destination is deleted first, refused while a connection holds it; the
// source itself is refused as destination). Holds the roster gate of source
// exclusively for the whole work and refuses (DbError::Exclusive) when another
// connection has the book. Shows the busy cursor unless quiet. Errors reach
// the caller.
void CompactMdb(const QString &source, const QString &destination, bool quiet);

// Programs that have the connection's book open (one roster slot each, however
// many connections a program has); 1 when the connection is not open or the
// roster cannot be read.
int CountBookUsers(DbConnection &connection);

// A table or view of that name, without regard to case; system tables excluded.
bool TableExists(const QString &name, DbConnection &connection);
// A field of the table or view, without regard to case.
bool FieldExists(const QString &table, const QString &field, DbConnection &connection);
// Whether the query gives at least one row. SQL errors reach the caller; a
// statement that would write is refused (DbError) without running.
bool QueryHasRows(const QString &sql, DbConnection &connection);

// Whole-file maintenance of a book beside itself: compaction through its
// ".TMP" copy, backup to ".BAK", restore of a damaged book from a chosen copy.
enum class CompactOutcome {
    Done,            // compacted and written back
    Busy,            // another connection has the book: nothing touched
    CompactFailed,   // the copy could not be made: the book untouched
    CopyBackFailed,  // the write-back failed and was rolled back: the book as it was
    MayBeDamaged     // the write-back failed and the book does not pass its check
};
struct CompactResult {
    CompactOutcome outcome = CompactOutcome::Done;
    QString error;  // the engine's message of a failure
};
// Compacts the book into "<book>.TMP" (a leftover one deleted first) and writes
// that copy back over the book through the backup API, holding the roster gate
// exclusively from the start to the end, so no one opens the book meanwhile.
// The ".TMP" copy stays.
CompactResult CompactBookFile(const QString &book);
QString CompactTempPath(const QString &book);

// A consistent copy of the book at "<book>.BAK": written under a temporary name
// and renamed over ".BAK" when complete, so a failure keeps the previous one.
// Throws DbError.
void BackupBookFile(const QString &book);
QString BackupPath(const QString &book);

enum class RestoreOutcome {
    Restored,
    SameFile,  // the copy chosen is the book itself: nothing done
    NotABook,  // the copy does not read as a book: nothing done
    Busy,      // the book is held by a connection: nothing done
    Failed     // copying or swapping failed (error says why): the damaged book is still at its name
};
struct RestoreResult {
    RestoreOutcome outcome = RestoreOutcome::Restored;
    QString movedAside;  // where the damaged book went
    QString error;
};
// Copies the chosen book to "<book>.part" (flushed), then puts it in the
// damaged book's place and the damaged book (with its "-journal") under
// "<book>.不可用<date>" (a further name when that is taken, so an earlier one is
// never overwritten) in one exchange: the book's name holds one or the other at
// every moment, and a failure leaves the damaged book where it was. probe
// tells whether a file reads as a book.
RestoreResult RestoreBookFile(const QString &damaged, const QString &chosen, const QDate &today,
                              const std::function<bool(const QString &)> &probe);

// Same file after links are resolved; names compare exactly (Linux is case-sensitive).
bool SameBookPath(const QString &a, const QString &b);

// A larger page cache (128 MB) for the connection while it lives: a write
// transaction that rewrites large tables and their indexes would otherwise
// spill (and sync) pages to the book in its middle, and a read that sorts tens
// of thousands of rows would write its sort to temporary files (through helper
// threads that wait for a free core on a busy computer). The old size comes
// back at the end of the scope.
class LargeCache {
public:
    explicit LargeCache(DbConnection &conn);
    ~LargeCache();
    LargeCache(const LargeCache &) = delete;
    LargeCache &operator=(const LargeCache &) = delete;

private:
    DbConnection &m_conn;
    qint64 m_previous;
};
