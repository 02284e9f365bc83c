/*
 * Reads a stock list page by page, each page inside its own short read transaction unless the
 * caller already has one open. readPage compares a version number taken in that transaction with
 * the one from the first page. It restarts the list through start() while restarts remain, and
 * otherwise marks the result inconsistent. Each page asks SqlStockPageEnd for the code that ends
 * it and SqlStockListPage for its rows, then remembers that code as the next page's start.
 * ReadStockList loops over readPage for callers that may block.
 */
#include "StockListRead.h"

#include "Dataset.h"
#include "DbConnection.h"
#include "DbError.h"

#include <sqlite3.h>

// pageRows is clamped to at least 1 and restarts to at least 0, so :rows below is never negative
// and a negative restart count means no restarts.
StockListRead::StockListRead(DbConnection &conn, const StockListQuery &query, int pageRows, int restarts)
    : m_conn(conn), m_query(query), m_pageRows(qMax(1, pageRows)), m_restarts(qMax(0, restarts))
{
    // Goods scope is refused at construction; only All and Place are paged.
    if (m_query.scope == StockScope::Goods)
        throw DbError(DbError::Generic, QStringLiteral("分页读取库存只用于整个库存点或整本账册"));
}

QString StockListRead::ConsistencyNote()
{
    return QStringLiteral("读取期间其他电脑保存了单据，列表各部分可能不是同一时刻的库存，请稍后刷新。");
}

// The book's data version (other connections' commits) and this connection's
// own changes, as one number that any save changes. Read inside the page's
// read transaction, it is the state the page reads.
qint64 StockListRead::bookVersion()
{
    // data_version changes when another connection commits. It is shifted into the high half and
    // XORed with this connection's own change count, so version 3 with 10 own changes gives (3 <<
    // 32) ^ 10.
    const qint64 others = m_conn.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    return (others << 32) ^ qint64(sqlite3_total_changes64(m_conn.handle()));
}

void StockListRead::start()
{
    // Returns the paging to the list's beginning: the next page reopens the dataset. m_done and
    // m_restartsMade are kept.
    m_started = true;
    m_fresh = true;
    m_hasFrom = false;
    m_from.clear();
    m_rows = 0;
}

bool StockListRead::readPage(Dataset &into)
{
    if (m_done)
        return false;
    // A deferred read transaction: the version and the page see one state,
    // and the shared lock ends with the page.
    const bool ownRead = !m_conn.inTransaction();
    // Only a transaction begun here is committed or rolled back here; inside a caller's
    // transaction the pages share the caller's state and the caller ends it.
    if (ownRead)
        m_conn.execute(QStringLiteral("BEGIN"));
    try {
        const qint64 version = bookVersion();
        if (!m_started) {
            start();
            m_version = version;
        } else if (version != m_version) {
            if (m_restartsMade < m_restarts) {
                ++m_restartsMade;
                start();
            } else {
                m_consistent = false;
            }
            m_version = version;
        }
        DbParams params;
        if (m_query.scope == StockScope::Place)
            params.append(std::pair{QStringLiteral(":stock"), DbValue(m_query.place)});
        if (m_hasFrom)
            params.append(std::pair{QStringLiteral(":from"), DbValue::fromVariant(m_from)});
        DbParams endParams = params;
        // The end query gets pageRows - 1 as :rows. Its result, the code that closes this page,
        // becomes :to; a null result leaves :to out, so the page reads to the list's end.
        endParams.append(std::pair{QStringLiteral(":rows"), DbValue(m_pageRows - 1)});
        const QVariant to = m_conn.scalar(SqlStockPageEnd(m_query.industry, m_query.scope, m_query.totals, m_hasFrom), endParams);
        if (!to.isNull())
            params.append(std::pair{QStringLiteral(":to"), DbValue::fromVariant(to)});
        const QString sql =
            SqlStockListPage(m_query.industry, m_query.sizes, m_query.scope, m_query.totals, m_hasFrom, !to.isNull());
        // The first page, or the first after a restart, closes and reopens the dataset read-only;
        // later pages append to it.
        if (m_fresh) {
            m_fresh = false;
            into.Close();
            into.setConnection(&m_conn);
            into.setLockType(LockType::ReadOnly);
            into.Open(sql, params);
        } else {
            into.AppendQuery(sql, params);
        }
        m_rows = into.RecordCount();
        // No end code means this page reached the end; the next call returns false before any
        // database work.
        if (to.isNull())
            m_done = true;
        m_from = to;
        m_hasFrom = true;
        if (ownRead)
            m_conn.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failed ROLLBACK is swallowed so that the read's original exception is the one
        // rethrown.
        if (ownRead && m_conn.inTransaction()) {
            try {
                m_conn.execute(QStringLiteral("ROLLBACK"));
            } catch (const DbError &) {
                // The read's own error is the one to report.
            }
        }
        throw;
    }
    return true;
}

bool ReadStockList(DbConnection &conn, const StockListQuery &query, Dataset &into, const std::function<bool(int rows)> &progress,
                   bool *consistent)
{
    StockListRead read(conn, query);
    while (read.readPage(into)) {
        // consistent is written on both the stopped and the completed path, so a caller that stops
        // early still learns whether its pages are one state.
        if (progress && !progress(read.rowsRead())) {
            if (consistent)
                *consistent = read.consistent();
            return false;
        }
    }
    if (consistent)
        *consistent = read.consistent();
    return true;
}
