#pragma once
// Contract of the account-book connection layer (SQLite in place of ADO + Jet).
// The implementation may add members; the ones below are what the rest of the
// program codes against.
#include "Currency.h"
#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;
class DbConnection;
class DbTransaction;

// Declared column types of a book (the Jet types of the schema).
enum class DbType { Null, Text, Integer, Boolean, Float, Currency, Bcd, Date, DateTime, Blob, AutoInc };

// A bound value. Values are QVariant: QString, qint64/int, bool, double,
// Currency, QDate (date), QDateTime (date-time), QByteArray (blob), and a null
// QVariant for NULL. DbValue makes the intended type explicit where a QVariant
// would be ambiguous (a QDateTime meant as a date, say).
struct DbValue {
    DbType type = DbType::Null;
    QVariant value;

    DbValue() = default;
    DbValue(const QString &s) : type(DbType::Text), value(s) {}
    DbValue(const char *s) : type(DbType::Text), value(QString::fromUtf8(s)) {}
    DbValue(int v) : type(DbType::Integer), value(qint64(v)) {}
    DbValue(qint64 v) : type(DbType::Integer), value(v) {}
    DbValue(bool v) : type(DbType::Boolean), value(v) {}
    DbValue(double v) : type(DbType::Float), value(v) {}
    DbValue(Currency v) : type(DbType::Currency), value(QVariant::fromValue(v)) {}
    DbValue(const QDate &d) : type(DbType::Date), value(d) {}
    DbValue(const QDateTime &t) : type(DbType::DateTime), value(t) {}
    DbValue(const QByteArray &b) : type(DbType::Blob), value(b) {}
    static DbValue null() { return {}; }
    static DbValue fromVariant(const QVariant &v);
    friend bool operator==(const DbValue &a, const DbValue &b) { return a.type == b.type && a.value == b.value; }
};

// Named parameters: {{":name", value}, ...} for ":name" in the SQL text.
using DbParams = QList<std::pair<QString, DbValue>>;

// One column of a prepared statement's result.
struct DbColumnInfo {
    QString name;          // result name
    QString declType;      // declared type as in the schema ("NVARCHAR(20)", "MONEY", ...), empty for expressions
    DbType type = DbType::Null;
    int width = 0;         // text width, or 0
    int precision = 0;     // NUMERIC(p,s)
    int scale = 0;
    QString originTable;   // base table when the column comes straight from one, else empty
    QString originColumn;
};

// A prepared statement with named, typed parameters. Reads values by the
// column's declared type (Currency for MONEY/NUMERIC, QDate/QDateTime for
// SMALLDATETIME, bool for BIT ...).
class DbStatement {
public:
    DbStatement(DbConnection &conn, const QString &sql);
    ~DbStatement();
    DbStatement(const DbStatement &) = delete;
    DbStatement &operator=(const DbStatement &) = delete;

    void bind(const QString &name, const DbValue &value);
    // A statement run many times resolves its parameter names once and binds
    // by index (1-based, as SQLite counts): no name lookup per value.
    int parameterIndex(const QString &name) const;
    int parameterCount() const;
    void bind(int index, const DbValue &value);
    void bindAll(const DbParams &params);
    // Every parameter was bound on handle() by code holding SQLite's own
    // values (no conversion through DbValue): they count as bound.
    void markBound();
    // Steps once: true when a row is available.
    bool next();
    void reset();
    // Resets and forgets every value bound: a statement used again must be
    // given all of its parameters again.
    void clearBindings();

    int columnCount() const;
    const DbColumnInfo &column(int i) const;
    QVariant value(int i) const;    // typed by the column's declared type
    bool isNull(int i) const;
    // Rows changed by the last write.
    int changes() const;
    // True when running the statement cannot change the book.
    bool isReadOnly() const;

    sqlite3_stmt *handle() const;
    QString sql() const;

    // Declared type of an expression column ("SUM(actMoney) AS actMoney",
    // "setPrice*qty AS setMoney") by its result name, for columns SQLite gives no
    // declared type. Filled once by the schema code; the value's storage class is
    // the last fallback.
    static void registerExpressionType(const QString &columnName, const QString &declType);
    // The same for this statement alone ("金额" as "MONEY", "数量" as
    // "NUMERIC(19,4)"): result names made from captions vary by window. Applies
    // only to columns without a declared type, before the registry; a name the
    // result lacks is ignored.
    void declareColumnType(const QString &columnName, const QString &declType);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class DbConnection;  // finalizes its statements when it closes
};

// One connection to a book. Every open goes through open(): canonical path;
// only a regular file; a share in the program's one descriptor of the book
// file (Roster.h), joined to the roster (not for a probe); the header read
// through that descriptor; sqlite3_open_v2 without create; our SQL functions
// and collation; 10 s busy timeout; DELETE journal with synchronous FULL; a
// file SQLite could open only read-only refused; inside the first read
// transaction the application_id, the file size (page size times page count:
// a book cut short is damaged) and the required tables checked. Before each
// write transaction the path must still name the file opened. Used by one
// thread at a time; each worker thread has its own.
class DbConnection {
public:
    enum class Mode {
        Shared,     // joins the roster; the normal open
        Exclusive,  // takes the roster gate exclusively: refused while anyone else has the book
        Probe       // read-only, does not join the roster (file-page probes)
    };

    // PRAGMA application_id of an account book ("MHTV").
    static constexpr int ApplicationId = 0x4D485456;

    DbConnection();
    ~DbConnection();

    // Creates a new, empty account book file (application_id set, rollback
    // journal). Refuses an existing path. Throws DbError.
    static void createBookFile(const QString &path);
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    // Opens now; throws DbError (CannotOpen, NotABook, Exclusive ...).
    void open(const QString &path, Mode mode = Mode::Shared);
    // Tables the file must have to count as a book; checked at every open
    // (from the next one on). A file with the book's mark that lacks one was
    // left half made. Empty by default.
    void setRequiredTables(const QStringList &tables);
    // Remembers the target; the first use opens it.
    void setTarget(const QString &path, Mode mode = Mode::Shared);
    void close();
    bool isOpen() const;
    QString path() const;
    Mode mode() const;

    // Runs one statement (or several separated by ";" when params is empty).
    // Returns the rows changed.
    int execute(const QString &sql, const DbParams &params = {});
    // First column of the first row, or a null QVariant.
    QVariant scalar(const QString &sql, const DbParams &params = {});
    qint64 lastInsertId() const;

    // One level of transaction; BeginTrans takes the write lock at once.
    // A write (a transaction begun, or a statement that writes outside one)
    // is refused with DbError::CannotOpen when the path no longer names the
    // file the connection opened: the book was moved away or replaced.
    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const;
    // True while the connection holds the book open, for reading or writing
    // (SQLite's own transaction state of the book): another computer's save
    // waits for it to let go.
    bool holdsBook() const;
    // Work that must wait for the transaction open now to commit (a dataset
    // marking its batch written): run right after its COMMIT succeeded,
    // dropped when it rolls back. Inside a DbTransaction use the guard's
    // afterCommit, which also drops the work when its savepoint rolls back.
    void afterCommit(std::function<void()> work);

    sqlite3 *handle();   // opens lazily

    // Busy wait before SQLITE_BUSY becomes DbError::Busy (10 s by default).
    void setBusyTimeout(int ms);
    // Called when the connection closes (datasets on it become inactive).
    // Returns an id for removeCloseListener.
    int onClose(std::function<void()> listener);
    void removeCloseListener(int id);
    // The roster slot of the program, which all its connections to the book
    // share (1..64); 0 for a probe or when closed.
    int rosterSlot() const;
    // Programs that have joined the book (this one included), or -1 when the
    // roster cannot be read or the connection is not open.
    int rosterUsers() const;
    // Flushes the book file to disk through the program's descriptor.
    void syncFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class DbStatement;
    friend class DbTransaction;
    DbTransaction *m_guard = nullptr;   // the innermost guard open on this connection
};
