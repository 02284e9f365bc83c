#pragma once
// Whole-file work on books, always through SQLite or under the roster: a
// compaction copy (VACUUM INTO), copies through the backup API, deleting a
// book with its "-journal", replacing a book. No file is ever deleted or
// replaced while a connection holds the book: the roster gate is taken
// exclusively for the whole step (DbError::Exclusive when it cannot be had).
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
// Deletes the book, its "-journal" and its roster file. A missing book is no error.
void deleteBook(const QString &path);
// Puts the book file source in the place of target (renamed), the target's
// "-journal" removed. Neither may be held; a source with a "-journal" of its
// own is refused, since that journal belongs to it.
void replaceBook(const QString &source, const QString &target);

}  // namespace BookFiles
