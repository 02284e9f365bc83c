#include "TavuDatabase.h"

#include "BookFiles.h"
#include "Roster.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// The hourglass for the length of a scope, restored also on failure.
class BusyCursor {
public:
    explicit BusyCursor(bool show) : m_shown(show && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_shown;
};

bool isSystemName(const QString &name) { return name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive); }

}  // namespace

BookConnSpec JetConnString(const QString &path) { return BookConnSpec{path, DbConnection::Mode::Shared}; }

void CompactMdb(const QString &source, const QString &destination, bool quiet)
{
    BusyCursor cursor(!quiet);
    // The gate, not a count of users, keeps everyone else out until we are done.
    DbConnection book;
    book.open(source, DbConnection::Mode::Exclusive);
    BookFiles::deleteBook(destination);
    BookFiles::compactInto(book, destination);
}

int CountBookUsers(DbConnection &connection)
{
    if (!connection.isOpen())
        return 1;
    const int n = RosterLock::countUsers(connection.path());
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
    return st.next();
}
