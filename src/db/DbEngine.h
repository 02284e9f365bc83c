#pragma once
// Turns an SQLite result into a DbError: busy (another connection holds the
// lock) is Busy; locked (a conflict inside this connection) stays Generic; a damaged
// or foreign file NotABook, our width and range checks TooLong and OutOfRange
// naming the field, a UNIQUE or PRIMARY KEY violation Duplicate naming the table
// and key; everything else keeps the engine's message.
#include "DbError.h"

struct sqlite3;

namespace DbEngine {

// sql: the statement that failed, kept in the error for the log.
DbError error(sqlite3 *db, int rc, const QString &sql = {});
// Throws when rc is not SQLITE_OK / SQLITE_DONE / SQLITE_ROW.
void check(sqlite3 *db, int rc, const QString &sql = {});

// Names of the CHECK constraints that the column definitions carry.
QString widthCheckName(const QString &column, int width);
QString byteCheckName(const QString &column);

}  // namespace DbEngine
