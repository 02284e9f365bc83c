#include "BookJobs.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "TavuBasePyCode.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"

#include <QDeadlineTimer>

namespace {

// Tries of a write that finds the book busy beyond the connection's own wait.
constexpr int kBusyTries = 3;

// Runs work inside one transaction, again while another computer holds the book.
template <typename Work>
void inBusyRetriedTransaction(DbConnection &conn, Work &&work)
{
    for (int attempt = 1;; ++attempt) {
        try {
            DbTransaction trans(conn);
            work();
            trans.commit();
            return;
        } catch (const DbError &e) {
            if (!e.isBusy() || attempt >= kBusyTries)
                throw;
        }
    }
}

}  // namespace

TBookJob::TBookJob(const QString &dbFile, quint64 bookId) : FDBFile(dbFile), m_bookId(bookId) {}

TThPyCodeCheck::TThPyCodeCheck(const QString &dbFile, bool showDialogg, quint64 bookId)
    : TBookJob(dbFile, bookId), FShowDialogg(showDialogg)
{
}

void TThPyCodeCheck::run()
{
    try {
        DbConnection conn;
        JetConnString(FDBFile).applyTo(conn);
        QList<std::pair<QString, QString>> goods;
        {
            // The open's job (no end message) fills the goods without a code only:
            // a job stopped by a close goes on from there at the next open.
            DbStatement st(conn, FShowDialogg ? QStringLiteral("SELECT cargo,cgName FROM tCargo")
                                              : QStringLiteral("SELECT cargo,cgName FROM tCargo WHERE pyCode IS NULL"));
            while (st.next())
                goods.append({st.value(0).toString(), st.value(1).toString()});
        }
        // The open's job counts the codes filled before it, so a resumed job goes on from there.
        const int total = FShowDialogg ? int(goods.size()) : conn.scalar(QStringLiteral("SELECT COUNT(*) FROM tCargo")).toInt();
        const int before = total - int(goods.size());
        if (!goods.isEmpty())
            emit pyCodeProgress(bookId(), before, total);
        for (qsizetype from = 0; from < goods.size() && !stopRequested(); from += BatchRows) {
            const qsizetype to = std::min(goods.size(), from + BatchRows);
            inBusyRetriedTransaction(conn, [&] {
                DbStatement upd(conn, QStringLiteral("UPDATE tCargo SET pyCode=:py WHERE cargo=:cargo"));
                for (qsizetype i = from; i < to && !stopRequested(); ++i) {
                    const auto &[cargo, name] = goods[i];
                    const QString code = CargoPyCode(cargo, name);
                    try {
                        upd.reset();
                        upd.bind(QStringLiteral(":py"), code);
                        upd.bind(QStringLiteral(":cargo"), cargo);
                        upd.next();
                    } catch (const DbError &e) {
                        if (e.isBusy())
                            throw;  // the whole batch again
                        // a row that cannot take its code keeps the old one
                    }
                }
            });
            if (!stopRequested())
                emit pyCodeProgress(bookId(), before + int(to), total);
        }
        if (stopRequested())
            return;
        // Without the end message the goods lookup is requeried a little later.
        for (int i = 0; !FShowDialogg && i < 20 && !stopRequested(); ++i)
            QThread::msleep(100);
        if (!stopRequested())
            emit pyCodeDone(bookId(), FShowDialogg);
    } catch (const DbError &e) {
        AppendErrLog(e.logText());
    }
}

TBookJobs::TBookJobs(QObject *parent) : QObject(parent) {}

TBookJobs::~TBookJobs()
{
    stopAll();
    // A job that outlived the wait must not be freed while it runs: it frees itself when it ends.
    for (TBookJob *job : m_jobs)
        if (job->isRunning())
            connect(job, &QThread::finished, job, &QObject::deleteLater);
        else
            delete job;
}

void TBookJobs::start(TBookJob *job)
{
    m_jobs.append(job);
    connect(job, &TBookJob::pyCodeDone, this, &TBookJobs::pyCodeDone, Qt::QueuedConnection);
    connect(job, &TBookJob::pyCodeProgress, this, &TBookJobs::pyCodeProgress, Qt::QueuedConnection);
    connect(job, &QThread::finished, this, [this, job] {
        if (m_jobs.removeOne(job))
            job->deleteLater();
    });
    job->start();
}

bool TBookJobs::stopAll(int timeoutMs)
{
    for (TBookJob *job : m_jobs)
        job->requestStop();
    QDeadlineTimer deadline(timeoutMs);
    bool all = true;
    for (TBookJob *job : m_jobs)
        all = job->wait(deadline) && all;
    emit stopped();
    return all;
}

int TBookJobs::running() const
{
    int n = 0;
    for (TBookJob *job : m_jobs)
        n += job->isRunning() ? 1 : 0;
    return n;
}
