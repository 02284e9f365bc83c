#pragma once
// Around tools/bookworker, for the test and the kill loop that kill it: one run
// with a SIGKILL at a chosen moment, and a book's whole content to compare.
#include "DbConnection.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>

namespace BookKills {

struct Run {
    bool started = false;   // it printed "go": the job began
    bool finished = false;  // it printed "done" and exited with 0
    bool killed = false;    // it died by a signal (ours or its own)
    qint64 micros = -1;     // the job's own time, when finished
    QByteArray output;
};

// Runs the worker with the program folder programDir. killAfterUs >= 0: a
// SIGKILL that many microseconds after it printed "go", unless it is done by then.
inline Run runWorker(const QString &worker, const QStringList &args, const QString &programDir, qint64 killAfterUs = -1)
{
    Run run;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MH_PROGRAM_DIR"), programDir);
    p.setProcessEnvironment(env);
    p.start(worker, args);
    if (!p.waitForStarted(10000))
        return run;
    while (!run.output.contains('\n') && p.waitForReadyRead(10000))
        run.output += p.readAllStandardOutput();
    run.started = run.output.startsWith("go\n");
    if (run.started && killAfterUs >= 0) {
        QThread::usleep(quint64(killAfterUs));
        p.kill();
    }
    p.waitForFinished(60000);
    run.output += p.readAllStandardOutput();
    run.killed = p.exitStatus() == QProcess::CrashExit;
    const qsizetype done = run.output.indexOf("\ndone ");
    run.finished = !run.killed && p.exitCode() == 0 && done >= 0;
    if (run.finished)
        run.micros = run.output.mid(done + 6).trimmed().toLongLong();
    return run;
}

// The span to draw kill moments from: a little more than the longest of a few
// runs of the job without a kill (the job as the kills will meet it); -1 when
// one of them fails.
inline qint64 killSpan(const QString &worker, const QStringList &args, const QString &programDir, int runs = 3)
{
    qint64 longest = 0;
    for (int i = 0; i < runs; ++i) {
        const Run r = runWorker(worker, args, programDir);
        if (!r.finished)
            return -1;
        longest = std::max(longest, r.micros);
    }
    return longest * 6 / 5;
}

// The schema and every table's rows (stored values as text), in a fixed
// order. rows, when given, grows by the number of table rows read.
inline QStringList content(DbConnection &conn, qint64 *rows = nullptr)
{
    QStringList out, tables;
    {
        DbStatement st(conn, QStringLiteral("SELECT type, name, coalesce(sql, '') FROM sqlite_schema ORDER BY type, name"));
        while (st.next()) {
            out << st.value(0).toString() + u' ' + st.value(1).toString() + u' ' + st.value(2).toString();
            if (st.value(0).toString() == u"table")
                tables << st.value(1).toString();
        }
    }
    for (const QString &table : tables) {
        DbStatement st(conn, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        while (st.next()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), i));
                row << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            out << table + QStringLiteral(": ") + row.join(u'|');
            if (rows)
                ++*rows;
        }
    }
    return out;
}

}  // namespace BookKills
