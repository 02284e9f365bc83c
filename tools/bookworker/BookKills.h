#pragma once
// Around tools/bookworker, for the test and the kill loop that kill it: one run
// with a SIGKILL at a chosen moment, and a book's whole content to compare.
#include "DbConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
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

// Whether the file opens as a book (the restore's probe).
inline bool isBook(const QString &file)
{
    try {
        DbConnection probe;
        probe.open(file, DbConnection::Mode::Probe);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

// A table of rows enough that copies take a while, and a third of them deleted
// (free pages a compaction drops).
inline void fillScratch(DbConnection &conn, int rows)
{
    conn.execute(QStringLiteral("CREATE TABLE scratch(id INTEGER PRIMARY KEY, t TEXT)"));
    conn.beginTrans();
    for (int i = 0; i < rows; ++i)
        conn.execute(QStringLiteral("INSERT INTO scratch(t) VALUES(:t)"), {{":t", QString(200, QChar(u'a' + i % 26))}});
    conn.commitTrans();
    conn.execute(QStringLiteral("DELETE FROM scratch WHERE id % 3 = 0"));
}

// The content of the book at path after PRAGMA integrity_check, or one line
// saying what failed.
inline QStringList checkedContent(const QString &path)
{
    try {
        DbConnection conn;
        conn.open(path);
        const QString check = conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        if (check != u"ok")
            return {QStringLiteral("integrity: ") + check};
        return content(conn);
    } catch (const DbError &e) {
        return {QStringLiteral("cannot open: ") + e.message()};
    }
}

struct RestoreFigures {
    int runs = 0;
    int kills = 0;
    int oldBook = 0;   // the name held the book as it was before the run
    int restored = 0;  // the name held the copy of the run
    QString failure;   // empty when every run held
};

// Restores target from the books a and b in turn (the worker's "restore" job),
// each run killed at a random moment within span microseconds, and checks
// after each kill that target names the book it held before or the copy, whole
// and passing integrity_check: every run is a restore after the previous kill.
// The moved-aside damaged books are removed after each run.
inline RestoreFigures restoreKills(const QString &worker, const QString &programDir, const QString &target,
                                   const QString &a, const QString &b, int runs, qint64 span, QRandomGenerator &random)
{
    RestoreFigures f;
    const QStringList contentA = checkedContent(a), contentB = checkedContent(b);
    QStringList before = checkedContent(target);
    for (int run = 0; run < runs && f.failure.isEmpty(); ++run) {
        const bool fromA = run % 2 == 1;
        const QStringList &copy = fromA ? contentA : contentB;
        const Run r = runWorker(worker, {QStringLiteral("restore"), target, fromA ? a : b}, programDir,
                                random.bounded(span));
        ++f.runs;
        if (!r.started || !(r.killed || r.finished)) {
            f.failure = QStringLiteral("run %1: %2").arg(run).arg(QString::fromUtf8(r.output));
            break;
        }
        f.kills += r.killed ? 1 : 0;
        const QStringList now = checkedContent(target);
        if (now == copy)
            ++f.restored;
        else if (now == before && !r.finished)
            ++f.oldBook;
        else
            f.failure = QStringLiteral("run %1: the name holds neither the old book nor the copy: %2")
                            .arg(run)
                            .arg(now.value(0));
        before = now;
        const QFileInfo t(target);
        for (const QString &name : QDir(t.absolutePath()).entryList({t.fileName() + QStringLiteral(".不可用*")}, QDir::Files))
            QFile::remove(t.absolutePath() + u'/' + name);
    }
    return f;
}

}  // namespace BookKills
