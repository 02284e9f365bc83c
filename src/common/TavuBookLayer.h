#pragma once
// Jet statement forms and whole-file copies that book creation, upgrade and the
// size-column change need and SQLite lacks: adding columns with our type rules,
// changing a text column's width, the schema tests, and backup-API copies of an
// open book.
#include <QList>
#include <QString>
#include <utility>

class DbConnection;

// Column name and Jet type, e.g. {"staff", "NVARCHAR(10)"}.
using BookColumns = QList<std::pair<QString, QString>>;

namespace BookLayer {

// One ALTER TABLE ... ADD COLUMN per column, declared through DbDdl::columnDef.
void addColumns(DbConnection &conn, const QString &table, const BookColumns &columns);

// Changes the declared width of a text column; refused (DbError::TooLong) when
// a stored value is longer. Runs inside the caller's transaction when there is one.
void alterTextWidth(DbConnection &conn, const QString &table, const QString &column, int width);

// Copies the whole open book to path through the backup API, replacing an older copy.
void copyBookTo(DbConnection &conn, const QString &path);
// Writes the content of the book file at path back over the open book.
void restoreBookFrom(DbConnection &conn, const QString &path);

}  // namespace BookLayer

bool TableExists(const QString &name, DbConnection &connection);
bool FieldExists(const QString &table, const QString &field, DbConnection &connection);
bool QueryHasRows(const QString &sql, DbConnection &connection);
