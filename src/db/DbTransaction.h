#pragma once
#include <functional>
#include <vector>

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

    // A COMMIT that fails (busy) throws and leaves the guard uncommitted.
    void commit();
    // Rolls back now; throws when the engine cannot (the caller may then have
    // to restore the book another way).
    void rollback();
    // True when this guard began the transaction, false for a savepoint.
    bool ownsTransaction() const { return m_own; }
    DbConnection &connection() const { return m_conn; }
    // Work for the moment the writes made under this guard are in the book:
    // after the COMMIT of the whole transaction (a savepoint hands it on to
    // the guard or transaction around it); dropped by any rollback on the way.
    void afterCommit(std::function<void()> work);

private:
    void leave();

    DbConnection &m_conn;
    DbTransaction *m_outer;
    bool m_own;
    bool m_done = false;
    std::vector<std::function<void()>> m_work;
};
