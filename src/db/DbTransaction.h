#pragma once

class DbConnection;

// All or nothing: a transaction of its own (BEGIN IMMEDIATE), or a savepoint
// when the connection is already inside one. Rolled back when it goes out of
// scope uncommitted, so an exception leaves the book as it was.
class DbTransaction {
public:
    explicit DbTransaction(DbConnection &conn);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    void commit();
    // Rolls back now; throws when the engine cannot (the caller may then have
    // to restore the book another way).
    void rollback();
    // True when this guard began the transaction, false for a savepoint.
    bool ownsTransaction() const { return m_own; }

private:
    DbConnection &m_conn;
    bool m_own;
    bool m_done = false;
};
