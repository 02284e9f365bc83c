#include "DbTransaction.h"

#include "DbConnection.h"

namespace {
// Savepoints nest by name: ROLLBACK TO and RELEASE find the newest of that name.
const QString kSavepoint = QStringLiteral("mh_tx");
}

DbTransaction::DbTransaction(DbConnection &conn) : m_conn(conn), m_own(!conn.inTransaction())
{
    if (m_own)
        m_conn.beginTrans();
    else
        m_conn.execute(QStringLiteral("SAVEPOINT ") + kSavepoint);
}

DbTransaction::~DbTransaction()
{
    if (m_done)
        return;
    try {
        rollback();
    } catch (const DbError &) {
        // The error that brought us here is the one the caller sees.
    }
}

void DbTransaction::commit()
{
    if (m_own)
        m_conn.commitTrans();
    else
        m_conn.execute(QStringLiteral("RELEASE ") + kSavepoint);
    m_done = true;
}

void DbTransaction::rollback()
{
    m_done = true;
    if (m_own) {
        m_conn.rollbackTrans();
    } else if (m_conn.inTransaction()) {
        m_conn.execute(QStringLiteral("ROLLBACK TO ") + kSavepoint);
        m_conn.execute(QStringLiteral("RELEASE ") + kSavepoint);
    }
}
