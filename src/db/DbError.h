#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>

// A database failure carrying the engine's own message and, for the error log,
// the SQL text that failed (never its parameter values).
class DbError : public std::runtime_error {
public:
    enum Kind {
        Generic,     // SQL error, constraint, I/O ...
        Busy,        // another connection holds a lock the statement needs (reading or writing)
        NotABook,    // not an account book (wrong application_id, not SQLite, damaged)
        CannotOpen,  // missing, directory, unreadable, read-only
        TooLong,     // a text longer than its column's width
        OutOfRange,  // a number the column cannot keep exactly
        Exclusive,   // the book is held by others; exclusive access refused
        Duplicate    // a key or unique column already holds the value (the message says "重复")
    };
    DbError(Kind kind, const QString &message, int engineCode = 0)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_code(engineCode) {}
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    int engineCode() const { return m_code; }
    bool isBusy() const { return m_kind == Busy; }
    bool isDuplicate() const { return m_kind == Duplicate; }
    // The statement that failed; empty when the failure is not one statement's.
    QString sql() const { return m_sql; }
    DbError &withSql(const QString &sql)
    {
        m_sql = sql;
        return *this;
    }
    // For a duplicate: the key's columns, so that a dataset can name them by
    // their captions and values.
    QStringList keyColumns() const { return m_keyColumns; }
    DbError &withKeyColumns(const QStringList &columns)
    {
        m_keyColumns = columns;
        return *this;
    }
    // What the engine said (English, table and column names): for the error
    // log only, never for the box.
    QString detail() const { return m_detail; }
    DbError &withDetail(const QString &detail)
    {
        m_detail = detail;
        return *this;
    }
    // The same failure told in other words.
    DbError reworded(const QString &message) const
    {
        DbError e(*this);
        static_cast<std::runtime_error &>(e) = std::runtime_error(message.toStdString());
        e.m_message = message;
        return e;
    }
    // The message, the engine's detail and, when known, the statement: one
    // line for the error log.
    QString logText() const
    {
        QString line = m_message;
        if (!m_detail.isEmpty())
            line += QStringLiteral(" (") + m_detail + u')';
        line.replace(u'\n', u' ');
        return m_sql.isEmpty() ? line : line + QStringLiteral(" [SQL: ") + m_sql.simplified() + u']';
    }

private:
    Kind m_kind;
    QString m_message;
    int m_code;
    QString m_sql;
    QString m_detail;
    QStringList m_keyColumns;
};

// "Stop silently": a check that failed has shown its message (or needs none);
// the running action ends at once. Caught where an action is dispatched and by
// dataset operations that a handler refused.
class StopSilently : public std::exception {
public:
    const char *what() const noexcept override { return "stopped"; }
};
