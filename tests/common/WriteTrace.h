#pragma once
// Records the statements that write on a connection, as the engine starts
// them (statements of trigger programs left out).
#include "DbConnection.h"

#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

class WriteTrace {
public:
    explicit WriteTrace(DbConnection &conn) : m_db(conn.handle())
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &WriteTrace::onStatement, this);
    }
    ~WriteTrace() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    WriteTrace(const WriteTrace &) = delete;
    WriteTrace &operator=(const WriteTrace &) = delete;

    // The verb and the table of each row statement ("UPDATE XSDdtl", "INSERT
    // tCargo"), transaction control left out.
    QStringList kinds() const
    {
        static const QRegularExpression re(QStringLiteral("^(INSERT INTO|UPDATE|DELETE FROM) \"?(\\w+)"));
        QStringList out;
        for (const QString &w : writes) {
            if (w.startsWith(QLatin1String("BEGIN")) || w.startsWith(QLatin1String("COMMIT")))
                continue;
            const auto m = re.match(w);
            out << (m.hasMatch() ? m.captured(1).section(u' ', 0, 0) + u' ' + m.captured(2) : w);
        }
        return out;
    }

    QStringList writes;

private:
    static int onStatement(unsigned, void *self, void *stmt, void *sql)
    {
        const char *text = static_cast<const char *>(sql);
        // Statements inside a trigger or view program are reported with "--".
        if (!sqlite3_stmt_readonly(static_cast<sqlite3_stmt *>(stmt)) && !QByteArray(text).startsWith("--"))
            static_cast<WriteTrace *>(self)->writes << QString::fromUtf8(text);
        return 0;
    }
    sqlite3 *m_db;
};
