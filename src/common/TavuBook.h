#pragma once
// Making, upgrading and resizing an account book: the schema run of a new book,
// the in-place upgrade at every open and the change of the number of size
// columns. All of them work on SQLite books through DbConnection.
#include "TavuConsts.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class DbConnection;

// Appends the default parameter rows and bill-number counters of a new book, in order.
void AddDefaultRows(TIndustry industry, uint8_t sizes, QStringList &list);

// The statements that follow the schema run (CreateBookSchema) of a new book, in
// order: the default rows and, for Garment books with n > 1, the four sample
// size series.
QStringList BookCreationStatements(TIndustry industry, uint8_t sizes);

// Creates an empty account book file; on failure removes what was made.
bool CreateMdbFile(const QString &path);

// Makes a new book at target. Failures are logged to "Errlog.txt"; nothing is
// left at the target after one. The book is built under NewBookTempPath and
// renamed into place once committed and flushed: after a crash the target
// holds nothing or a complete book.
bool CreateAccountBook(const QString &target, TIndustry industry, uint8_t sizes);

// Where the book for target is built; left over only by an interrupted
// creation, and removed by the next creation of that book.
QString NewBookTempPath(const QString &target);

// The creation run itself: the schema, then the given statements
// (CreateAccountBook passes BookCreationStatements).
bool CreateAccountBookWith(const QString &target, TIndustry industry, uint8_t sizes, const QStringList &statements);

// Brings the open book to the current schema. Grouped steps that fail are rolled
// back, logged and skipped; any other failure throws DbError.
void UpgradeBook(TIndustry industry, int sizes, DbConnection &connection);

// Gives every user of a multi-user book the two partner-data option rights, off.
void UpgradeDesktopRights(DbConnection &connection);

// Adds size column `sizes` (add) or removes column sizes + 1 on the book file,
// which must be held by no one else. message is empty on success.
void AlterSizeColumn(const QString &book, int sizes, bool add, QString &message);
