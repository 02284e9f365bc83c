#include "DbTransaction.h"

#include "DbConnection.h"

namespace {
// Savepoints nest by name: ROLLBACK TO and RELEASE find the newest of that name.
const QString kSavepoint = QStringLiteral("mh_tx");
}

DbTransaction::DbTransaction(DbConnection &conn) : m_conn(conn), m_outer(conn.m_guard), m_own(!conn.inTransaction())
{
    if (m_own)
        m_conn.beginTrans();
    else
        m_conn.execute(QStringLiteral("SAVEPOINT ") + kSavepoint);
    m_conn.m_guard = this;
}

DbTransaction::~DbTransaction()
{
    if (!m_done) {
        try {
            rollback();
        } catch (const DbError &) {
            // The error that brought us here is the one the caller sees.
        }
    }
    leave();
}

void DbTransaction::leave()
{
    // Guards end innermost first; one left out of order takes its inner ones along.
    if (m_conn.m_guard == this)
        m_conn.m_guard = m_outer;
}

void DbTransaction::afterCommit(std::function<void()> work) { m_work.push_back(std::move(work)); }

void DbTransaction::commit()
{
    if (m_own) {
        m_conn.commitTrans();
    } else {
        m_conn.execute(QStringLiteral("RELEASE ") + kSavepoint);
    }
    m_done = true;
    leave();
    std::vector<std::function<void()>> work = std::move(m_work);
    m_work.clear();
    if (m_own) {
        for (const auto &w : work)
            w();
    } else {
        for (auto &w : work) {
            if (m_outer)
                m_outer->m_work.push_back(std::move(w));
            else if (m_conn.inTransaction())
                m_conn.afterCommit(std::move(w));
        }
    }
}

void DbTransaction::rollback()
{
    m_done = true;
    m_work.clear();
    leave();
    if (m_own) {
        m_conn.rollbackTrans();
    } else if (m_conn.inTransaction()) {
        m_conn.execute(QStringLiteral("ROLLBACK TO ") + kSavepoint);
        m_conn.execute(QStringLiteral("RELEASE ") + kSavepoint);
    }
}
