#include "TavuDatabase.h"

#include "BookFiles.h"
#include "TavuFunctions.h"

#include <QFile>
#include <QGuiApplication>

#include <optional>
#include <sys/stat.h>

namespace {

bool isSystemName(const QString &name) { return name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive); }

}  // namespace

BookConnSpec JetConnString(const QString &path)
{
    return BookConnSpec{path, DbConnection::Mode::Shared, CoreBookTables()};
}

QStringList CoreBookTables()
{
    return {QStringLiteral("sysRunValues"), QStringLiteral("sysMaxID"), QStringLiteral("sysLoginer"),
            QStringLiteral("tNeter"), QStringLiteral("tCargo")};
}

void CompactMdb(const QString &source, const QString &destination, bool quiet)
{
    // The hourglass only where there is a screen to show it on.
    std::optional<WaitCursor> cursor;
    if (!quiet && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        cursor.emplace();
    // Deleting the destination first would delete the book itself.
    struct stat from, to;
    if (::stat(QFile::encodeName(source).constData(), &from) == 0 &&
        ::stat(QFile::encodeName(destination).constData(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino)
        throw DbError(DbError::Generic, QStringLiteral("压缩后的文件不能就是账本文件本身：%1").arg(destination));
    // The gate, not a count of users, keeps everyone else out until we are done.
    DbConnection book;
    book.open(source, DbConnection::Mode::Exclusive);
    BookFiles::deleteBook(destination);
    BookFiles::compactInto(book, destination);
}

int CountBookUsers(DbConnection &connection)
{
    const int n = connection.rosterUsers();
    return n < 0 ? 1 : n;
}

bool TableExists(const QString &name, DbConnection &connection)
{
    if (isSystemName(name))
        return false;
    return connection
        .scalar(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type IN ('table','view') AND name=:n COLLATE NOCASE"),
                {{":n", name}})
        .isValid();
}

bool FieldExists(const QString &table, const QString &field, DbConnection &connection)
{
    if (isSystemName(table))
        return false;
    return connection
        .scalar(QStringLiteral("SELECT 1 FROM pragma_table_info(:t) WHERE name=:f COLLATE NOCASE"), {{":t", table}, {":f", field}})
        .isValid();
}

bool QueryHasRows(const QString &sql, DbConnection &connection)
{
    DbStatement st(connection, sql);
    // A read-only question: a statement that would change the book is refused before it runs.
    if (!st.isReadOnly())
        throw DbError(DbError::Generic, QStringLiteral("只能用查询语句判断是否有记录：%1").arg(sql));
    return st.next();
}

LargeCache::LargeCache(DbConnection &conn)
    : m_conn(conn), m_previous(conn.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong())
{
    m_conn.execute(QStringLiteral("PRAGMA cache_size = -131072"));
}

LargeCache::~LargeCache()
{
    try {
        m_conn.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_previous));
    } catch (const DbError &) {
        // the connection keeps the larger cache; nothing is lost
    }
}
