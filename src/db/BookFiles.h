#pragma once
// Whole-file work on books, always through SQLite or under the roster: a
// compaction copy (VACUUM INTO), copies through the backup API, deleting a
// book with its "-journal", replacing a book, putting a new book in place. No
// file is ever deleted or replaced while a connection holds the book: the
// roster gate is taken exclusively for the whole step (DbError::Exclusive when
// it cannot be had). Copies and new books are flushed to disk, their folder too.
#include <QString>

class DbConnection;

namespace BookFiles {

QString journalPath(const QString &bookPath);

// Writes a compacted copy of the open book into the new file destination
// (VACUUM INTO, the file name bound) and flushes it to disk. An existing
// destination is refused by SQLite; a copy cut short by an error is removed.
void compactInto(DbConnection &source, const QString &destination);
// Copies the open book into the new file destination through the backup API.
void backupTo(DbConnection &source, const QString &destination);
// Writes the content of the book file source into the open target (held
// exclusively by the caller) through the backup API.
void writeBack(const QString &source, DbConnection &target);
// Deletes the book and its "-journal". A missing book is no error (a lone
// "-journal" still goes); a path that is not a regular file is refused.
void deleteBook(const QString &path);
// Puts the book file source in the place of target (renamed), the target's
// "-journal" removed. Neither may be held; a source with a "-journal" of its
// own is refused, since that journal belongs to it. A missing target is made,
// but never one that appears meanwhile.
void replaceBook(const QString &source, const QString &target);
// Puts the complete book part at target and moves the book found there (with
// its "-journal") to aside, which must not exist: target names the old or the
// new book at every moment, also when the process dies in between (an exchange
// rename; where the file system has none, a rename aside and back on failure).
// The target's gate is taken exclusively. On failure target keeps the old book.
void swapIn(const QString &part, const QString &target, const QString &aside);
// Puts the new book that made holds exclusively (made complete and committed)
// at target, which must not exist: the file flushed, renamed without replacing
// anything, the folder flushed. made still refers to the old name and should
// be closed.
void publishNewBook(DbConnection &made, const QString &target);

}  // namespace BookFiles
