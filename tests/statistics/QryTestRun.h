#pragma once
// Runs a statistics plan to its end on a real book and reads the result as text.
#include "AncQryRun.h"
#include "Dataset.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Waits until the run has ended: "finished", "failed: <message>", "stopped" or "timed out".
inline QString waitForRun(TQryRun &run, int timeoutMs = 20000)
{
    QSignalSpy done(&run, &TQryRun::finished), failed(&run, &TQryRun::failed), stopped(&run, &TQryRun::stopped);
    QString message;
    const auto c = QObject::connect(&run, &TQryRun::failed, [&](const DbError &e) { message = e.message(); });
    QElapsedTimer t;
    t.start();
    while (done.isEmpty() && failed.isEmpty() && stopped.isEmpty() && t.elapsed() < timeoutMs)
        QTest::qWait(5);
    QObject::disconnect(c);
    if (!done.isEmpty())
        return QStringLiteral("finished");
    if (!failed.isEmpty())
        return QStringLiteral("failed: ") + message;
    return stopped.isEmpty() ? QStringLiteral("timed out") : QStringLiteral("stopped");
}

// The rows of a dataset, each as its display texts joined by "|".
inline QStringList datasetLines(const Dataset &ds)
{
    QStringList out;
    for (int pos = 0; pos < ds.RecordCount(); ++pos) {
        QStringList row;
        for (int f = 0; f < ds.FieldCount(); ++f)
            row << ds.textAt(ds.rowIdAt(pos), f);
        out << row.join(u'|');
    }
    return out;
}
