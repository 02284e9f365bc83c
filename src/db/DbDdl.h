#pragma once
// Contract: how a Jet column type of the schema is declared in SQLite, shared by
// the schema builders and the layer's own DDL calls. The implementation may add
// the Jet-statement forms SQLite lacks (add a primary key, add several columns,
// change a text width, drop a column with the views around it).
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class DbConnection;

namespace DbDdl {

// SQLite column definition for a column of the given Jet type ("NVARCHAR(20)",
// "VARCHAR(3)", "INT", "BYTE", "MONEY", "NUMERIC(19,4)", "SMALLDATETIME", "BIT",
// "IMAGE", "INT IDENTITY"): the declared type kept, text columns COLLATE NOCASE
// with their width enforced, BIT NOT NULL DEFAULT 0, INT IDENTITY as
// INTEGER PRIMARY KEY AUTOINCREMENT. `constraints` (e.g. "NOT NULL",
// "CONSTRAINT PK_cargo PRIMARY KEY") is placed where SQLite expects it.
QString columnDef(const QString &name, const QString &jetType, const QString &constraints = {});
// The same for a TEMP work table the program fills from its own statements:
// without the width and byte checks, which each row written would pay for.
QString workColumnDef(const QString &name, const QString &jetType);

// A table or column name in double quotes, inner quotes doubled.
QString quoteName(const QString &name);

// The Jet statements SQLite lacks. Each runs atomically: in its own
// transaction (write lock taken at once), or inside the caller's one as a
// savepoint. Errors are DbError.

struct Column {
    QString name;
    QString jetType;
    QString constraints;
};

// "ALTER TABLE t ADD CONSTRAINT name PRIMARY KEY (a, b)": a unique index of that name.
void addPrimaryKey(DbConnection &c, const QString &table, const QString &constraintName, const QStringList &columns);
// "ALTER TABLE t ADD COLUMN a INT, b BIT": all columns or none.
void addColumns(DbConnection &c, const QString &table, const QList<Column> &columns);
// "ALTER TABLE t ALTER COLUMN c NVARCHAR(n)": changes the declared width of a
// text column and the width it refuses beyond, in the schema text; refused
// (DbError::TooLong) when stored values are longer than the new width.
void alterTextWidth(DbConnection &c, const QString &table, const QString &column, int width);
// "ALTER TABLE t DROP COLUMN c": SQLite refuses while a view names the table,
// so every view is dropped first and made again afterwards, all in one
// transaction. newViews gives the texts ("CREATE VIEW ...") of the views that
// must be rewritten because they name the column, by view name; a name that
// is not a view yet is created at the end.
void dropColumn(DbConnection &c, const QString &table, const QString &column,
                const QList<std::pair<QString, QString>> &newViews = {});

}  // namespace DbDdl
