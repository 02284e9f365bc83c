#include "AncQryRun.h"

#include "Dataset.h"
#include "DbDdl.h"
#include "QryRowSums.h"
#include "TavuDBSQL.h"
#include "TavuDatabase.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

constexpr int kFirstSliceDays = 7;
constexpr int kLongestSliceDays = 3660;
constexpr int kFirstPageRows = 2000;
constexpr int kFewestPageRows = 200;
constexpr int kMostPageRows = 1000000;
// Page bounds around every code: a number sorts before any text, and the
// kept stock's key of a NULL code (x'') before this blob.
const DbValue kBeforeEveryCode{qint64(0)};
const DbValue kAfterEveryCode{QByteArray(8, '\xff')};

// Exec steps touch TEMP tables only: anything of the book itself is refused.
int tempOnly(void *, int, const char *, const char *, const char *database, const char *)
{
    return database && std::strcmp(database, "main") == 0 ? SQLITE_DENY : SQLITE_OK;
}

QDate dayOf(const QVariant &stored)
{
    if (stored.metaType() == QMetaType::fromType<QDateTime>())
        return stored.toDateTime().date();
    if (stored.metaType() == QMetaType::fromType<QDate>())
        return stored.toDate();
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

}  // namespace

int NextSliceDays(int days, double lastSliceMs)
{
    return NextReadSize(days, lastSliceMs, 1, kLongestSliceDays);
}

// The work of one run on the job's thread.
struct TQryRunJob::Runner {
    TQryRunJob &job;
    const TQryRunPlan &plan;
    DbConnection &conn;
    // On a kept connection: the TEMP tables the run before left empty.
    QHash<QString, QString> *emptyTables = nullptr;
    TQryRunStats stats;
    int done = 0;
    int total = 0;
    double lastMs = 0;   // the last statement timed
    QHash<QString, QString> made;   // this run's TEMP tables: the statements that made them
    QList<std::tuple<QString, DbParams, bool>> few;   // fewRowsSql, its params: few rows

    // Ranges of the sliced steps once their open ends are known.
    QList<std::pair<QDate, QDate>> ranges;

    template <typename Work>
    void timedRead(Work &&work)
    {
        QElapsedTimer t;
        t.start();
        work();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        stats.longestReadMs = std::max(stats.longestReadMs, ms);
        lastMs = ms;
    }

    void step(int units)
    {
        done += units;
        emit job.progressed(done, total);
    }

    void resolveRanges()
    {
        // Each table's first and last day, read once however many steps slice it.
        struct Days {
            bool any = false;
            QDate first, last;
        };
        QHash<QString, Days> days;
        const auto daysOf = [&](const QString &table) {
            const auto known = days.constFind(table);
            if (known != days.cend())
                return *known;
            // Two subqueries: MIN and MAX in one select would scan the whole date index.
            const QString t = DbDdl::quoteName(table);
            DbStatement st(conn, QStringLiteral("SELECT (SELECT MIN(dateD) FROM %1), (SELECT MAX(dateD) FROM %1)").arg(t));
            Days found;
            if (st.next() && !st.isNull(0))
                found = {true, dayOf(st.value(0)), dayOf(st.value(1)).addDays(1)};
            days.insert(table, found);
            return found;
        };
        for (const TQryRunStep &s : plan.steps) {
            QDate from = s.from, to = s.to;
            if (s.kind == TQryRunStep::Kind::Sliced && !s.rangeTable.isEmpty()) {
                const auto [any, first, last] = daysOf(s.rangeTable);
                if (any) {
                    // A given end stays: a bill saved meanwhile with a later date
                    // than any before it still counts in its slice.
                    from = from.isNull() ? first : std::max(from, first);
                    if (to.isNull())
                        to = last;
                } else if (from.isNull() || to.isNull()) {
                    from = to = QDate();   // no bills: nothing to read
                }
            }
            ranges.append({from, to});
            if (s.kind == TQryRunStep::Kind::Sliced)
                total += from.isValid() && to.isValid() && from < to ? int(from.daysTo(to)) : 0;
            else
                total += 1;
        }
        total += 1;   // the final statement
    }

    void createTable(const TQryRunStep &s)
    {
        QStringList defs;
        for (const TQryRunColumn &c : s.columns)
            defs << DbDdl::columnDef(c.name, c.jetType);
        QString ddl = QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(DbDdl::quoteName(s.table), defs.join(QStringLiteral(", ")));
        if (!s.keys.isEmpty()) {
            QStringList keys;
            for (const QString &k : s.keys)
                keys << DbDdl::quoteName(k);
            ddl += QStringLiteral("; CREATE UNIQUE INDEX temp.%1 ON %2(%3)")
                       .arg(DbDdl::quoteName(s.table + QStringLiteral("_key")), DbDdl::quoteName(s.table), keys.join(u','));
        }
        made.insert(s.table, ddl);
        if (emptyTables) {
            const auto left = emptyTables->constFind(s.table);
            if (left != emptyTables->cend()) {
                const bool same = *left == ddl;
                emptyTables->erase(left);
                if (same)
                    return;   // made alike and left empty by the run before
                conn.execute(QStringLiteral("DROP TABLE temp.%1").arg(DbDdl::quoteName(s.table)));
            }
        }
        conn.execute(ddl);
    }

    QString insertInto(const TQryRunStep &s) const
    {
        QStringList names;
        for (const TQryRunColumn &c : s.columns)
            names << DbDdl::quoteName(c.name);
        QString sql = QStringLiteral("INSERT INTO temp.%1 (%2) ").arg(DbDdl::quoteName(s.table), names.join(u',')) + s.sql;
        if (s.keys.isEmpty())
            return sql;
        QStringList keys, sets;
        for (const TQryRunColumn &c : s.columns) {
            const QString n = DbDdl::quoteName(c.name);
            if (s.keys.contains(c.name))
                keys << n;
            else
                sets << QStringLiteral("%1 = CASE WHEN %1 IS NULL THEN excluded.%1 WHEN excluded.%1 IS NULL THEN %1 ELSE %1 + excluded.%1 END")
                            .arg(n);
        }
        return sql + QStringLiteral(" ON CONFLICT(%1) DO UPDATE SET %2").arg(keys.join(u','), sets.join(QStringLiteral(", ")));
    }

    bool fewRows(const TQryRunStep &s)
    {
        if (s.fewRowsSql.isEmpty())
            return false;
        // Counted once per run: steps of one table ask alike.
        for (const auto &[sql, params, out] : few)
            if (sql == s.fewRowsSql && params == s.fewRowsParams)
                return out;
        const QString sql = QStringLiteral("SELECT count(*) FROM (%1 LIMIT %2)").arg(s.fewRowsSql).arg(kQryFewRows + 1);
        const bool out = conn.scalar(sql, s.fewRowsParams).toLongLong() <= kQryFewRows;
        few.append({s.fewRowsSql, s.fewRowsParams, out});
        return out;
    }

    void runSliced(const TQryRunStep &s, QDate from, QDate to)
    {
        if (!from.isValid() || !to.isValid() || from >= to)
            return;
        std::unique_ptr<TQryRowSums> sums;
        if (s.summedKeys > 0)
            sums = std::make_unique<TQryRowSums>(s.summedKeys, int(s.columns.size()) - s.summedKeys);
        DbStatement ins(conn, sums ? s.sql : insertInto(s));
        const int is = ins.parameterIndex(QStringLiteral(":s")), it = ins.parameterIndex(QStringLiteral(":t"));
        int days = plan.sliceDays > 0 ? plan.sliceDays : kFirstSliceDays;
        if (plan.sliceDays <= 0 && fewRows(s))
            days = int(from.daysTo(to));
        for (QDate d = from; d < to && !job.stopRequested();) {
            const QDate e = std::min(d.addDays(days), to);
            ins.reset();
            ins.bindAll(s.params);
            ins.bind(is, d);
            ins.bind(it, e);
            if (sums)
                timedRead([&] {
                    while (ins.next())
                        sums->add(ins.handle());
                });
            else
                timedRead([&] { ins.next(); });
            ++stats.slices;
            step(int(d.daysTo(e)));
            d = e;
            if (plan.sliceDays <= 0)
                days = NextSliceDays(days, lastMs);
            for (int waited = 0; d < to && waited < plan.slicePauseMs && !job.stopRequested(); waited += 10)
                QThread::msleep(10);
        }
        if (sums && !job.stopRequested())
            writeSums(s, *sums);
    }

    // The groups into the step's TEMP table, many rows per INSERT: one insert
    // each would be a TEMP transaction each.
    void writeSums(const TQryRunStep &s, const TQryRowSums &sums)
    {
        const int columns = sums.columns();
        const int most = std::max(1, std::min(500, sqlite3_limit(conn.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1) / columns));
        QStringList names;
        for (const TQryRunColumn &c : s.columns)
            names << DbDdl::quoteName(c.name);
        const QString one = u'(' + QStringList(columns, QStringLiteral("?")).join(u',') + u')';
        const auto insertOf = [&](qsizetype rows) {
            return QStringLiteral("INSERT INTO temp.%1 (%2) VALUES ").arg(DbDdl::quoteName(s.table), names.join(u','))
                 + QStringList(rows, one).join(u',');
        };
        std::vector<qsizetype> order;
        if (s.summedInPinyinOrder)
            order = sums.pinyinOrder();
        std::unique_ptr<DbStatement> full;
        for (qsizetype g = 0; g < sums.size();) {
            const qsizetype rows = std::min<qsizetype>(most, sums.size() - g);
            std::unique_ptr<DbStatement> last;
            if (rows == most && !full)
                full = std::make_unique<DbStatement>(conn, insertOf(rows));
            DbStatement &ins = rows == most ? *full : *(last = std::make_unique<DbStatement>(conn, insertOf(rows)));
            ins.reset();
            for (qsizetype r = 0; r < rows; ++r)
                sums.bind(order.empty() ? g + r : order[size_t(g + r)], ins.handle(), 1 + int(r) * columns);
            ins.markBound();
            ins.next();
            g += rows;
        }
    }

    void runPaged(const TQryRunStep &s)
    {
        DbStatement ins(conn, insertInto(s));
        DbStatement end(conn, s.pageEndSql);
        int rows = plan.pageRows > 0 ? plan.pageRows : kFirstPageRows;
        DbValue from = kBeforeEveryCode;
        for (bool more = true; more && !job.stopRequested();) {
            DbParams endParams = s.pageEndParams;
            endParams.append({QStringLiteral(":from"), from});
            endParams.append({QStringLiteral(":rows"), rows - 1});
            end.reset();
            end.bindAll(endParams);
            QVariant to;
            more = end.next() && !end.isNull(0);
            if (more)
                to = end.value(0);
            end.reset();
            const DbValue upTo = more ? DbValue::fromVariant(to) : kAfterEveryCode;
            DbParams params = s.params;
            params.append({QStringLiteral(":from"), from});
            params.append({QStringLiteral(":to"), upTo});
            ins.reset();
            ins.bindAll(params);
            timedRead([&] { ins.next(); });
            ++stats.pages;
            if (plan.pageRows <= 0)
                rows = NextReadSize(rows, lastMs, kFewestPageRows, kMostPageRows);
            from = upTo;
        }
        step(1);
    }

    void runExec(const TQryRunStep &s)
    {
        sqlite3_set_authorizer(conn.handle(), tempOnly, nullptr);
        try {
            conn.execute(s.sql, s.params);
        } catch (...) {
            sqlite3_set_authorizer(conn.handle(), nullptr, nullptr);
            throw;
        }
        sqlite3_set_authorizer(conn.handle(), nullptr, nullptr);
    }

    std::shared_ptr<Dataset> run()
    {
        resolveRanges();
        for (qsizetype i = 0; i < plan.steps.size() && !job.stopRequested(); ++i) {
            const TQryRunStep &s = plan.steps[i];
            switch (s.kind) {
            case TQryRunStep::Kind::Read:
                createTable(s);
                timedRead([&] { conn.execute(insertInto(s), s.params); });
                step(1);
                break;
            case TQryRunStep::Kind::Sliced:
                createTable(s);
                runSliced(s, ranges[i].first, ranges[i].second);
                break;
            case TQryRunStep::Kind::Exec:
                runExec(s);
                step(1);
                break;
            case TQryRunStep::Kind::Paged:
                createTable(s);
                runPaged(s);
                break;
            }
        }
        if (job.stopRequested())
            return nullptr;
        auto ds = std::make_shared<Dataset>(&conn);
        ds->setLockType(LockType::ReadOnly);
        for (const auto &[column, type] : plan.columnTypes)
            ds->declareColumnType(column, type);
        timedRead([&] { ds->Open(plan.finalSql, plan.finalParams); });
        if (!plan.scalarSql.isEmpty())
            stats.scalar = conn.scalar(plan.scalarSql, plan.scalarParams);
        for (const auto &[column, format] : plan.displayFormats)
            if (DataField *f = ds->FindField(column))
                f->setDisplayFormat(format);
        ds->detachConnection();
        step(1);
        return plan.finish ? plan.finish(*ds) : ds;
    }
};

TQryRunJob::TQryRunJob(TQryRunPlan plan, quint64 bookId, std::shared_ptr<TQryRunKeptConnection> kept)
    : TBookJob(plan.bookPath, bookId), m_plan(std::move(plan)), m_kept(std::move(kept))
{
}

void TQryRunJob::onStopRequested()
{
    const std::lock_guard<std::mutex> g(m_handleLock);
    if (m_handle)
        sqlite3_interrupt(m_handle);
}

namespace {

// The longest display text of a field, each row's text made and measured.
QString longestShown(const Dataset &ds, int f)
{
    QString longest;
    for (int pos = 0; pos < ds.RecordCount(); ++pos) {
        const QString text = ds.displayTextAt(ds.rowIdAt(pos), f);
        if (text.size() > longest.size())
            longest = text;
    }
    return longest;
}

// The same from the stored values: a text shows as stored, and a number or
// date is formatted once for each distinct value (a large result repeats its
// quantities and dates). The first of the longest wins, as row by row.
QString longestStored(const Dataset &ds, int f, const DatasetColumn &col)
{
    const int rows = ds.RecordCount();
    if (col.usesText()) {
        int best = -1;
        qsizetype most = 0;
        for (int pos = 0; pos < rows; ++pos) {
            const int row = ds.rowIdAt(pos);
            if (!col.isNull(row) && col.rawText(row).size() > most) {
                most = col.rawText(row).size();
                best = row;
            }
        }
        return best < 0 ? QString() : ds.displayTextAt(best, f);
    }
    QString longest;
    QSet<qint64> shown;
    qint64 last = 0;
    bool any = false;
    for (int pos = 0; pos < rows; ++pos) {
        const int row = ds.rowIdAt(pos);
        if (col.isNull(row))
            continue;
        const qint64 key = col.rawInt(row);
        if (any && key == last)
            continue;
        any = true;
        last = key;
        if (shown.contains(key))
            continue;
        shown.insert(key);
        const QString text = ds.displayTextAt(row, f);
        if (text.size() > longest.size())
            longest = text;
    }
    return longest;
}

QStringList longestTexts(const Dataset &ds)
{
    QStringList out;
    for (int f = 0; f < ds.FieldCount(); ++f) {
        const DatasetColumn *col = ds.storedColumn(f);
        // A hook may show each row its own way.
        const bool stored = col && !ds.Fields(f).OnGetText && col->type() != DbType::Blob;
        out << (stored ? longestStored(ds, f, *col) : longestShown(ds, f));
    }
    return out;
}

}  // namespace

void TQryRunJob::run()
{
    // The kept connection serves plans of the default busy wait, when free.
    bool ran = false;
    if (m_kept && m_plan.busyTimeoutMs <= 0) {
        std::unique_lock<std::mutex> held(m_kept->lock, std::try_to_lock);
        if (held.owns_lock()) {
            bool reused = m_kept->conn.isOpen() && m_kept->bookPath == FDBFile;
            if (!reused && m_kept->conn.isOpen())
                m_kept->conn.close();
            m_kept->bookPath = FDBFile;
            runOn(m_kept->conn, reused);
            ran = true;
        }
    }
    if (!ran) {
        DbConnection conn;
        runOn(conn, false);
    }
    // Let go of the kept connection here, not when this object is freed later
    // on the UI thread: with its window gone, it closes as the job ends, so a
    // book whose jobs have ended has no connection of ours left.
    m_kept.reset();
}

namespace {

// TEMP pages a kept connection may hold between runs (4 KiB each).
constexpr qint64 kKeptTempPages = 256;

}  // namespace

// After a run on the kept connection: its TEMP tables emptied and kept for
// the next run (making them again is much of a short run), the cache back to
// its size. A run that filled many TEMP pages, or changed its tables by Exec
// steps, closes the connection instead: an idle window holds little.
void TQryRunJob::keepOrClose(DbConnection &conn, const QHash<QString, QString> &made, qint64 cacheBefore)
{
    QHash<QString, QString> &empty = m_kept->emptyTables;
    const bool execs = std::any_of(m_plan.steps.cbegin(), m_plan.steps.cend(),
                                   [](const TQryRunStep &s) { return s.kind == TQryRunStep::Kind::Exec; });
    if (execs || conn.scalar(QStringLiteral("PRAGMA temp.page_count")).toLongLong() > kKeptTempPages) {
        const std::lock_guard<std::mutex> g(m_handleLock);
        conn.close();
        empty.clear();
        return;
    }
    for (auto it = empty.cbegin(); it != empty.cend(); ++it)   // left by an earlier plan
        conn.execute(QStringLiteral("DROP TABLE temp.%1").arg(DbDdl::quoteName(it.key())));
    empty.clear();
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        conn.execute(QStringLiteral("DELETE FROM temp.%1").arg(DbDdl::quoteName(it.key())));
        empty.insert(it.key(), it.value());
    }
    if (m_plan.cacheKiB > 0)
        conn.execute(QStringLiteral("PRAGMA cache_size = %1").arg(cacheBefore));
}

void TQryRunJob::runOn(DbConnection &conn, bool reused)
{
    QElapsedTimer timer;
    timer.start();
    const bool kept = m_kept && &conn == &m_kept->conn;
    try {
        if (!reused) {
            JetConnString(FDBFile).applyTo(conn);
            // Large results are sorted and grouped; SQLite's sorter shares
            // that work with helper threads on the cores the machine spares.
            conn.scalar(QStringLiteral("PRAGMA threads = %1").arg(std::clamp(QThread::idealThreadCount() - 1, 0, 4)));
            if (kept)
                m_kept->emptyTables.clear();
        }
        if (m_plan.busyTimeoutMs > 0)
            conn.setBusyTimeout(m_plan.busyTimeoutMs);
        qint64 cacheBefore = 0;
        if (m_plan.cacheKiB > 0) {
            cacheBefore = conn.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
            conn.execute(QStringLiteral("PRAGMA cache_size = %1").arg(-m_plan.cacheKiB));
        }
        sqlite3 *handle = conn.handle();
        {
            const std::lock_guard<std::mutex> g(m_handleLock);
            m_handle = handle;
        }
        Runner runner{*this, m_plan, conn, kept ? &m_kept->emptyTables : nullptr};
        std::shared_ptr<Dataset> result = stopRequested() ? nullptr : runner.run();
        {
            const std::lock_guard<std::mutex> g(m_handleLock);
            m_handle = nullptr;
            if (!kept)
                conn.close();   // its TEMP tables go with it
        }
        if (kept)
            keepOrClose(conn, runner.made, cacheBefore);
        if (!result || stopRequested())
            return;
        TQryRunStats stats = runner.stats;
        const QStringList longest = longestTexts(*result);
        stats.totalMs = double(timer.nsecsElapsed()) / 1e6;
        emit resultReady(std::move(result), longest, stats);
    } catch (const DbError &e) {
        {
            const std::lock_guard<std::mutex> g(m_handleLock);
            m_handle = nullptr;
            conn.close();   // a kept one too: the next run opens it afresh
        }
        if (kept)
            m_kept->emptyTables.clear();
        if (!stopRequested())   // an interrupted statement is a cancel, not an error
            emit failedWith(std::make_shared<const DbError>(e));
    }
}

TQryRun::TQryRun(TBookJobs &jobs, quint64 bookId, QObject *parent) : QObject(parent), m_jobs(&jobs), m_bookId(bookId)
{
    // The book is being closed or taken for maintenance: the kept connection
    // goes (a run that outlived the wait closes it as it ends); the next run
    // opens a new one.
    connect(&jobs, &TBookJobs::stopped, this, [this] {
        if (m_kept)
            m_kept = std::make_shared<TQryRunKeptConnection>();
    });
}

TQryRun::~TQryRun()
{
    cancel();
}

void TQryRun::start(TQryRunPlan plan)
{
    cancel();
    if (!m_jobs)
        return;
    auto *job = new TQryRunJob(std::move(plan), m_bookId, m_kept);
    // Signals of an earlier run still queued are told apart by the serial.
    const quint64 serial = ++m_serial;
    m_job = job;
    m_live = true;
    m_cancelling = false;
    connect(job, &TQryRunJob::progressed, this, [this, serial](int done, int total) {
        if (serial == m_serial && m_live)
            emit progress(done, total);
    });
    connect(job, &TQryRunJob::resultReady, this,
            [this, serial](std::shared_ptr<Dataset> result, QStringList longest, TQryRunStats stats) {
                if (serial != m_serial || !m_live)
                    return;
                m_live = false;
                m_result = std::move(result);
                m_longest = std::move(longest);
                m_stats = stats;
                emit finished();
            });
    connect(job, &TQryRunJob::failedWith, this, [this, serial](std::shared_ptr<const DbError> error) {
        if (serial != m_serial || !m_live)
            return;
        m_live = false;
        emit failed(*error);
    });
    // Ended without a hand-over: cancelled here, or the book was closed.
    connect(job, &QThread::finished, this, [this, serial] {
        if (serial != m_serial || !(m_live || m_cancelling))
            return;
        m_live = m_cancelling = false;
        emit stopped();
    });
    m_jobs->start(job);
}

void TQryRun::setKeepConnection(bool keep)
{
    if (keep && !m_kept)
        m_kept = std::make_shared<TQryRunKeptConnection>();
    else if (!keep)
        m_kept.reset();   // a run still holding it closes it when it ends
}

void TQryRun::cancel()
{
    if (!m_live)
        return;
    m_live = false;
    m_cancelling = true;
    if (m_job)
        m_job->requestStop();
}
