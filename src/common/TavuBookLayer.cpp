/*
 * Schema helpers that book creation, upgrade and the size-column change need on SQLite: adding
 * columns one ALTER TABLE at a time, rewriting a text column's declared width by editing the
 * stored CREATE TABLE text, and whole-book copies to or from a side file through the backup API.
 * Both copy functions open their own raw handle on the side file through openFile, run backup, and
 * close that handle on success and on DbError before rethrowing. The three schema tests at the end
 * each answer with a one-row query on the connection.
 */
#include "TavuBookLayer.h"

#include "DbConnection.h"
#include "DbDdl.h"
#include "DbEngine.h"
#include "DbError.h"

#include <QFile>
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

// Copies the whole main database of `from` into `to` in one step.
void backup(sqlite3 *to, sqlite3 *from)
{
    // Only the main schemas of the two handles take part; databases attached to either are not
    // copied.
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw DbEngine::error(to, sqlite3_errcode(to));
    const int rc = sqlite3_backup_step(b, -1);
    // finish runs before the result is tested so the backup object is released on both paths; it
    // also leaves the final error code on the destination handle, which the last check reads.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DbEngine::error(to, rc);
    DbEngine::check(to, sqlite3_errcode(to));
}

// A plain handle on a file beside the book (the safety copy), not an account-book connection.
sqlite3 *openFile(const QString &path, int flags)
{
    sqlite3 *db = nullptr;
    // EXRESCODE makes the handle report extended result codes, so a thrown error carries the finer
    // reason.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        // open_v2 can hand back a handle even when it fails; the error is built from it before the
        // close, which frees the handle's message.
        const DbError e = DbEngine::error(db, rc);
        sqlite3_close_v2(db);
        throw e;
    }
    return db;
}

}  // namespace

namespace BookLayer {

void addColumns(DbConnection &conn, const QString &table, const BookColumns &columns)
{
    for (const auto &[name, type] : columns)
        conn.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(DbDdl::quoteName(table), DbDdl::columnDef(name, type)));
}

void alterTextWidth(DbConnection &conn, const QString &table, const QString &column, int width)
{
    const DbParams name = {{QStringLiteral(":t"), table}};
    QString sql = conn.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=:t COLLATE NOCASE"),
                              name)
                      .toString();
    // A NULL sql reads as an empty string, so an unknown table ends here.
    if (sql.isEmpty())
        throw DbError(DbError::Generic, QStringLiteral("no such table: %1").arg(table));
    const QString q = DbDdl::quoteName(column);
    // Matches the quoted column name, whitespace, VARCHAR or NVARCHAR and a parenthesised width;
    // group 1 keeps the spacing and type word so the replacement changes only the number.
    const QRegularExpression type(QRegularExpression::escape(q) + QStringLiteral(R"((\s+N?VARCHAR)\(\d+\))"),
                                  QRegularExpression::CaseInsensitiveOption);
    if (!type.match(sql).hasMatch())
        throw DbError(DbError::Generic, QStringLiteral("no text column %1.%2").arg(table, column));
    // Length in characters of the longest stored value; an empty table gives NULL, read as 0,
    // which passes any width. Example: longest 12 and width 10 refuses with TooLong.
    const int longest = conn.scalar(QStringLiteral("SELECT max(length(%1)) FROM %2").arg(q, DbDdl::quoteName(table))).toInt();
    if (longest > width)
        throw DbError(DbError::TooLong, QStringLiteral("“%1”已有 %2 个字的内容，不能改为最多 %3 个字。")
                                            .arg(column).arg(longest).arg(width));
    // \1 puts back the spacing and type word: with width 20, NVARCHAR(10) becomes NVARCHAR(20).
    sql.replace(type, q + QStringLiteral("\\1(%1)").arg(width));
    // Finds a check constraint named width:<digits>:<column> on this column and rewrites both its
    // name and its limit, so the check agrees with the new type; a table without such a check is
    // left as it is.
    const QRegularExpression check(QStringLiteral(R"("width:\d+:)") + QRegularExpression::escape(column) +
                                       QStringLiteral(R"("\s+CHECK\(length\()") + QRegularExpression::escape(q) +
                                       QStringLiteral(R"(\)<=\d+\))"),
                                   QRegularExpression::CaseInsensitiveOption);
    sql.replace(check, QStringLiteral("%1 CHECK(length(%2)<=%3)")
                           .arg(DbDdl::quoteName(DbEngine::widthCheckName(column, width)), q)
                           .arg(width));

    // The declared type and its check live only in the schema text; the stored
    // rows are not touched.
    const bool own = !conn.inTransaction();
    if (own)
        conn.beginTrans();
    try {
        // The version is raised by hand after sqlite_master is written so that connections, this
        // one included, reread the schema; otherwise a cached schema would keep the old width.
        const int version = conn.scalar(QStringLiteral("PRAGMA schema_version")).toInt();
        conn.execute(QStringLiteral("PRAGMA writable_schema=ON"));
        conn.execute(QStringLiteral("UPDATE sqlite_master SET sql=:sql WHERE type='table' AND name=:t COLLATE NOCASE"),
                     {{QStringLiteral(":sql"), sql}, {QStringLiteral(":t"), table}});
        conn.execute(QStringLiteral("PRAGMA schema_version=%1").arg(version + 1));
        conn.execute(QStringLiteral("PRAGMA writable_schema=RESET"));
        if (own)
            conn.commitTrans();
    } catch (const DbError &) {
        // A raw call whose result is ignored: a second DbError on the failure path must not
        // replace the one being rethrown.
        sqlite3_exec(conn.handle(), "PRAGMA writable_schema=RESET", nullptr, nullptr, nullptr);
        if (own && conn.inTransaction())
            conn.rollbackTrans();
        throw;
    }
}

void copyBookTo(DbConnection &conn, const QString &path)
{
    // A leftover rollback journal beside the target would be replayed into the new file when it is
    // opened, so it goes first, then any older copy.
    QFile::remove(path + QStringLiteral("-journal"));
    if (QFile::exists(path) && !QFile::remove(path))
        throw DbError(DbError::CannotOpen, QStringLiteral("cannot replace %1").arg(path));
    sqlite3 *copy = openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        backup(copy, conn.handle());
    } catch (const DbError &) {
        sqlite3_close_v2(copy);
        throw;
    }
    sqlite3_close_v2(copy);
}

void restoreBookFrom(DbConnection &conn, const QString &path)
{
    sqlite3 *copy = openFile(path, SQLITE_OPEN_READONLY);
    try {
        backup(conn.handle(), copy);
    } catch (const DbError &) {
        sqlite3_close_v2(copy);
        throw;
    }
    sqlite3_close_v2(copy);
}

}  // namespace BookLayer

bool TableExists(const QString &name, DbConnection &connection)
{
    // Tables and views in any case, leaving out SQLite's own sqlite_ tables; '!' escapes the
    // underscore, which LIKE otherwise takes as any one character. No row gives an invalid value,
    // so false.
    return connection
        .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name=:n COLLATE NOCASE "
                               "AND name NOT LIKE 'sqlite!_%' ESCAPE '!'"),
                {{QStringLiteral(":n"), name}})
        .isValid();
}

bool FieldExists(const QString &table, const QString &field, DbConnection &connection)
{
    return connection
        .scalar(QStringLiteral("SELECT 1 FROM pragma_table_info(:t) WHERE name=:f COLLATE NOCASE"),
                {{QStringLiteral(":t"), table}, {QStringLiteral(":f"), field}})
        .isValid();
}

bool QueryHasRows(const QString &sql, DbConnection &connection)
{
    DbStatement st(connection, sql);
    return st.next();
}
