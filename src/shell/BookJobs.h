#pragma once
// The background jobs of the open book (filling the goods' quick-search codes).
// Each runs on a thread of its own with its own connection to the book file. Results reach the UI thread through the queued
// signals of TBookJobs, tagged with the identity of the book they ran on; the
// receiver ignores a result for a book that is no longer open.
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class DbConnection;

// Base of the jobs: the stop flag that the body checks between rows.
class TBookJob : public QThread {
    Q_OBJECT
public:
    TBookJob(const QString &dbFile, quint64 bookId);
    void requestStop()
    {
        m_stop.store(true);
        onStopRequested();
    }
    bool stopRequested() const { return m_stop.load(); }
    quint64 bookId() const { return m_bookId; }

signals:
    // Emitted on the job's thread; a queued connection brings it to the UI.
    void pyCodeDone(quint64 bookId, bool showDialog);
    // After each batch: goods with a code of all the job's goods.
    void pyCodeProgress(quint64 bookId, int filled, int total);

protected:
    // Called on the asking thread once the flag is set: a job that may be
    // inside one long statement interrupts it here.
    virtual void onStopRequested() {}

    QString FDBFile;

private:
    quint64 m_bookId;
    std::atomic<bool> m_stop{false};
};

class TThPyCodeCheck : public TBookJob {
    Q_OBJECT
public:
    TThPyCodeCheck(const QString &dbFile, bool showDialogg, quint64 bookId = 0);
    bool FShowDialogg;
    // Rows written in one transaction, so that other computers wait only briefly.
    static constexpr int BatchRows = 300;

protected:
    void run() override;
};

// The running jobs of the program: started here, stopped between rows when the
// book closes or the program ends, waited for with a time-out.
class TBookJobs : public QObject {
    Q_OBJECT
public:
    explicit TBookJobs(QObject *parent = nullptr);
    ~TBookJobs() override;

    // Takes the job, connects its signals to ours (queued) and starts it.
    void start(TBookJob *job);
    // Asks every job to stop and waits up to timeoutMs for them; true when all ended.
    bool stopAll(int timeoutMs = 5000);
    int running() const;

signals:
    void pyCodeDone(quint64 bookId, bool showDialog);
    void pyCodeProgress(quint64 bookId, int filled, int total);
    // Emitted by stopAll once the jobs have ended: connections kept idle
    // between jobs are closed here, since the book is about to be closed or
    // needed alone.
    void stopped();

private:
    QList<TBookJob *> m_jobs;
};
