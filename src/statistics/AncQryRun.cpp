#include "AncQryRun.h"

#include "Dataset.h"
#include "DbDdl.h"
#include "DbTypes.h"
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
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kFirstSliceDays = 7;
constexpr int kLongestSliceDays = 3660;
constexpr int kFirstPageRows = 2000;
constexpr int kFewestPageRows = 200;
constexpr int kMostPageRows = 1000000;
// Progress reports of a run at most this often, its first and last aside.
constexpr qint64 kReportEveryMs = 50;
// Statements a kept connection keeps prepared between runs; past that they
// are made anew.
constexpr size_t kKeptStatements = 64;
// Page bounds around every code: a number sorts before any text, and the
// kept stock's key of a NULL code (x'') before this blob.
const DbValue kBeforeEveryCode{qint64(0)};
const DbValue kAfterEveryCode{QByteArray(8, '\xff')};

// Exec steps touch TEMP tables only: anything of the book itself is refused.
int tempOnly(void *, int, const char *, const char *, const char *database, const char *)
{
    return database && std::strcmp(database, "main") == 0 ? SQLITE_DENY : SQLITE_OK;
}

// The statement of this text, prepared once per connection; the caller
// resets it after its use. `key` tells apart uses that change what the
// statement keeps (its columns' declared types). None is dropped here: a run
// holds some while it prepares others.
DbStatement &preparedOn(TQryRunStatements &statements, DbConnection &conn, const QString &sql, const QString &key = {})
{
    const QString &k = key.isEmpty() ? sql : key;
    auto it = statements.find(k);
    if (it != statements.end()) {
        // A value the run leaves out is refused, not taken from the run before.
        it->second->clearBindings();
        return *it->second;
    }
    return *statements.emplace(k, std::make_unique<DbStatement>(conn, sql)).first->second;
}

// A TEMP table made otherwise: the kept statements go with it, since each
// keeps the columns it was prepared with.
void dropTempTable(DbConnection &conn, TQryRunStatements &statements, const QString &table)
{
    statements.clear();
    conn.execute(QStringLiteral("DROP TABLE temp.%1").arg(DbDdl::quoteName(table)));
}

QDate dayOf(const QVariant &stored)
{
    if (stored.metaType() == QMetaType::fromType<QDateTime>())
        return stored.toDateTime().date();
    if (stored.metaType() == QMetaType::fromType<QDate>())
        return stored.toDate();
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

// Times each statement the run's connection runs, from its first step to its
// end (the rows taken meanwhile included), and how long the connection held
// the book open for reading. SQLite itself tells whether it holds the book, at
// a statement's first progress check: by then the statement has begun every
// transaction it needs, a wait for another computer's save done. A
// transaction still open when a statement ends keeps the book held until a
// later statement ends without it.
class StatementClock {
public:
    StatementClock(DbConnection &conn, TQryRunStats &stats) : m_conn(conn), m_db(conn.handle()), m_stats(stats)
    {
        m_clock.start();
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, onTrace, this);
        askAtNextCheck();
    }
    ~StatementClock()
    {
        if (m_conn.isOpen()) {
            sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        }
        if (m_heldSince >= 0)
            longer(m_stats.longestReadMs, m_heldSince, m_clock.nsecsElapsed());
    }
    StatementClock(const StatementClock &) = delete;
    StatementClock &operator=(const StatementClock &) = delete;

private:
    // Once per statement: a handler called at every check of a long statement
    // costs several per cent of it.
    void askAtNextCheck() { sqlite3_progress_handler(m_db, 1, onProgress, this); }

    static int onTrace(unsigned type, void *self, void *statement, void *)
    {
        auto *c = static_cast<StatementClock *>(self);
        auto *st = static_cast<sqlite3_stmt *>(statement);
        if (type == SQLITE_TRACE_STMT) {
            // Also at each trigger program of a statement under way.
            if (!c->m_started.contains(st))
                c->m_started.insert(st, c->m_clock.nsecsElapsed());
        } else if (type == SQLITE_TRACE_PROFILE) {
            const qint64 now = c->m_clock.nsecsElapsed();
            const auto started = c->m_started.constFind(st);
            if (started != c->m_started.cend()) {
                longer(c->m_stats.longestStatementMs, *started, now);
                c->m_started.erase(started);
            }
            if (c->m_heldSince >= 0 && !c->m_conn.holdsBook()) {
                longer(c->m_stats.longestReadMs, c->m_heldSince, now);
                c->m_heldSince = -1;
            }
            c->askAtNextCheck();   // the next statement's steps begin after this
        }
        return 0;
    }

    static int onProgress(void *self)
    {
        auto *c = static_cast<StatementClock *>(self);
        // SQLite looks for the handler again at each check: gone, it costs nothing.
        sqlite3_progress_handler(c->m_db, 0, nullptr, nullptr);
        if (c->m_heldSince < 0 && c->m_conn.holdsBook())
            c->m_heldSince = c->m_clock.nsecsElapsed();
        return 0;
    }

    static void longer(double &longest, qint64 since, qint64 now)
    {
        longest = std::max(longest, double(now - since) / 1e6);
    }

    DbConnection &m_conn;
    sqlite3 *m_db;
    TQryRunStats &m_stats;
    QElapsedTimer m_clock;
    QHash<sqlite3_stmt *, qint64> m_started;   // statements under way: when they began (ns)
    qint64 m_heldSince = -1;   // the book held since (ns), or -1
};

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
    // The statements prepared on the connection (kept with a kept one).
    TQryRunStatements &statements;
    // The few-rows counts and the tables' days (kept with a kept connection).
    TQryRunBookFacts &facts;
    // On a kept connection: the TEMP tables the run before left empty.
    QHash<QString, QString> *emptyTables = nullptr;
    bool keptFacts = false;
    TQryRunStats stats;
    int done = 0;
    int total = 0;
    double lastMs = 0;   // the last statement timed
    QElapsedTimer sinceReport;   // the last progress report
    QHash<QString, QString> made;   // this run's TEMP tables: the statements that made them

    // Ranges of the sliced steps once their open ends are known.
    QList<std::pair<QDate, QDate>> ranges;

    // A slice or a page, timed to size the next one.
    template <typename Work>
    void timedRead(Work &&work)
    {
        QElapsedTimer t;
        t.start();
        work();
        lastMs = double(t.nsecsElapsed()) / 1e6;
    }

    DbStatement &prepared(const QString &sql) { return preparedOn(statements, conn, sql); }

    struct Resetting {
        DbStatement &st;
        ~Resetting() { st.reset(); }
    };

    // Runs the statement to its end with these params.
    void runToEnd(const QString &sql, const DbParams &params)
    {
        DbStatement &st = prepared(sql);
        const Resetting r{st};
        st.reset();
        st.bindAll(params);
        while (st.next()) {
        }
    }

    void step(int units)
    {
        done += units;
        // The first, the last and then at a progress bar's pace: each report
        // is an event for the UI thread, much of a short run.
        if (sinceReport.isValid() && done < total && sinceReport.elapsed() < kReportEveryMs)
            return;
        sinceReport.start();
        emit job.progressed(done, total);
    }

    static QString fewRowsCount(const QString &sql) { return QStringLiteral("(SELECT count(*) FROM (%1 LIMIT %2))").arg(sql).arg(kQryFewRows + 1); }

    void resolveRanges()
    {
        // A short run is mostly its statements: the few-rows counts are asked
        // in one, then each table's first and last day, once however many
        // steps ask, in another; neither again while the book is unchanged. A
        // step of few rows is one read whose open ends need no days.
        if (keptFacts) {
            DbStatement &st = prepared(QStringLiteral("PRAGMA data_version"));
            const Resetting r{st};
            st.reset();
            const qint64 version = st.next() ? st.value(0).toLongLong() : -1;
            if (version != facts.dataVersion)
                facts = {version, {}, {}};
        }
        askFewRows();
        QStringList tables, asks;
        for (const TQryRunStep &s : plan.steps)
            if (s.kind == TQryRunStep::Kind::Sliced && !s.rangeTable.isEmpty() && !tables.contains(s.rangeTable)
                && !facts.days.contains(s.rangeTable) && !wholeRead(s)) {
                tables << s.rangeTable;
                // Two subqueries: MIN and MAX in one select would scan the whole date index.
                asks << QStringLiteral("(SELECT MIN(dateD) FROM %1), (SELECT MAX(dateD) FROM %1)").arg(DbDdl::quoteName(s.rangeTable));
            }
        if (!asks.isEmpty()) {
            DbStatement &st = prepared(QStringLiteral("SELECT ") + asks.join(QStringLiteral(", ")));
            const Resetting r{st};
            st.reset();
            if (st.next())
                for (qsizetype t = 0; t < tables.size(); ++t) {
                    const int col = int(t) * 2;
                    std::pair<QDate, QDate> found;
                    if (!st.isNull(col))
                        found = {dayOf(st.value(col)), dayOf(st.value(col + 1)).addDays(1)};
                    facts.days.insert(tables[t], found);
                }
        }
        for (const TQryRunStep &s : plan.steps) {
            QDate from = s.from, to = s.to;
            const bool whole = wholeRead(s);
            if (s.kind == TQryRunStep::Kind::Sliced && !s.rangeTable.isEmpty() && !whole) {
                const auto [first, last] = facts.days.value(s.rangeTable);
                if (first.isValid()) {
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
            if (s.kind == TQryRunStep::Kind::Sliced && !whole)
                total += from.isValid() && to.isValid() && from < to ? int(from.daysTo(to)) : 0;
            else
                total += 1;
        }
        total += 1;   // the final statement
    }

    // The steps' few-rows counts in one statement, those whose params agree.
    void askFewRows()
    {
        QStringList asks;
        QList<std::pair<QString, DbParams>> counts;
        DbParams params;
        const auto agrees = [&](const DbParams &more) {
            for (const auto &[name, value] : more)
                for (const auto &[had, hadValue] : params)
                    if (had == name && !(hadValue == value))
                        return false;
            return true;
        };
        const auto known = [&](const TQryRunStep &s) {
            return std::any_of(counts.cbegin(), counts.cend(), [&](const auto &c) { return c.first == s.fewRowsSql && c.second == s.fewRowsParams; })
                   || knownFew(s);
        };
        for (const TQryRunStep &s : plan.steps) {
            if (s.kind != TQryRunStep::Kind::Sliced || s.fewRowsSql.isEmpty() || plan.sliceDays > 0 || known(s) || !agrees(s.fewRowsParams))
                continue;   // the others are asked one by one
            counts.append({s.fewRowsSql, s.fewRowsParams});
            asks << fewRowsCount(s.fewRowsSql);
            for (const auto &p : s.fewRowsParams)
                if (!std::any_of(params.cbegin(), params.cend(), [&](const auto &had) { return had.first == p.first; }))
                    params.append(p);
        }
        if (asks.isEmpty())
            return;
        DbStatement &st = prepared(QStringLiteral("SELECT ") + asks.join(QStringLiteral(", ")));
        const Resetting r{st};
        st.reset();
        st.bindAll(params);
        if (st.next())
            for (qsizetype i = 0; i < counts.size(); ++i)
                facts.few.append({counts[i].first, counts[i].second, st.value(int(i)).toLongLong() <= kQryFewRows});
    }

    // A sliced step read in one statement, its range as given.
    bool wholeRead(const TQryRunStep &s)
    {
        return s.kind == TQryRunStep::Kind::Sliced && plan.sliceDays <= 0 && fewRows(s);
    }

    void createTable(const TQryRunStep &s)
    {
        QStringList defs;
        for (const TQryRunColumn &c : s.columns)
            defs << DbDdl::workColumnDef(c.name, c.jetType);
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
                dropTempTable(conn, statements, s.table);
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
        if (sets.isEmpty())   // keys alone: a key met again adds nothing
            return sql + QStringLiteral(" ON CONFLICT(%1) DO NOTHING").arg(keys.join(u','));
        return sql + QStringLiteral(" ON CONFLICT(%1) DO UPDATE SET %2").arg(keys.join(u','), sets.join(QStringLiteral(", ")));
    }

    // What the step's few-rows count gave, when asked before.
    std::optional<bool> knownFew(const TQryRunStep &s) const
    {
        for (const auto &[sql, params, out] : facts.few)
            if (sql == s.fewRowsSql && params == s.fewRowsParams)
                return out;
        return std::nullopt;
    }

    bool fewRows(const TQryRunStep &s)
    {
        if (s.fewRowsSql.isEmpty())
            return false;
        // Counted once: steps of one table ask alike.
        if (const std::optional<bool> known = knownFew(s))
            return *known;
        const bool out = conn.scalar(QStringLiteral("SELECT ") + fewRowsCount(s.fewRowsSql), s.fewRowsParams).toLongLong() <= kQryFewRows;
        facts.few.append({s.fewRowsSql, s.fewRowsParams, out});
        return out;
    }

    void runSliced(const TQryRunStep &s, QDate from, QDate to)
    {
        const bool whole = wholeRead(s);
        if (whole && !s.rangeTable.isEmpty()) {
            // Open ends, the table's first and last day unread: before and
            // after any day a bill may have.
            from = from.isValid() ? from : QDate(1, 1, 1);
            to = to.isValid() ? to : QDate(9999, 12, 31);
        }
        if (!from.isValid() || !to.isValid() || from >= to) {
            if (whole)
                step(1);
            return;
        }
        const std::unique_ptr<TQryRowSums> sums = rowSums(s);
        DbStatement &ins = prepared(sums ? s.sql : insertInto(s));
        const Resetting r{ins};
        const int is = ins.parameterIndex(QStringLiteral(":s")), it = ins.parameterIndex(QStringLiteral(":t"));
        const auto readSlice = [&](QDate a, QDate b) {
            ins.reset();
            ins.bindAll(s.params);
            ins.bind(is, a);
            ins.bind(it, b);
            readInto(ins, sums.get());
            ++stats.slices;
        };
        if (whole) {
            readSlice(from, to);
            step(1);
        } else {
            int days = plan.sliceDays > 0 ? plan.sliceDays : kFirstSliceDays;
            for (QDate d = from; d < to && !job.stopRequested();) {
                const QDate e = std::min(d.addDays(days), to);
                readSlice(d, e);
                step(int(d.daysTo(e)));
                d = e;
                if (plan.sliceDays <= 0)
                    days = NextSliceDays(days, lastMs);
                for (int waited = 0; d < to && waited < plan.slicePauseMs && !job.stopRequested(); waited += 10)
                    QThread::msleep(10);
            }
        }
        if (sums && !job.stopRequested())
            writeSums(s, *sums);
    }

    // A slice or a page read, timed: its rows into the sums, or its insert
    // run to its end.
    void readInto(DbStatement &ins, TQryRowSums *sums)
    {
        timedRead([&] {
            if (!sums) {
                ins.next();
                return;
            }
            while (ins.next())
                sums->add(ins.handle());
        });
    }

    // The step's sums, when it has them; a text key as its TEMP column compares.
    static std::unique_ptr<TQryRowSums> rowSums(const TQryRunStep &s)
    {
        if (s.summedKeys <= 0)
            return nullptr;
        std::vector<bool> caseKept;
        for (int k = 0; k < s.summedKeys; ++k) {
            DbColumnInfo info;
            DbTypes::parseDeclType(s.columns[k].jetType, info);
            caseKept.push_back(info.type != DbType::Text);
        }
        return std::make_unique<TQryRowSums>(s.summedKeys, int(s.columns.size()) - s.summedKeys, std::move(caseKept));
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
        if (s.summedOrder == TQryRunStep::SumOrder::Pinyin)
            order = sums.pinyinOrder();
        else if (s.summedOrder == TQryRunStep::SumOrder::Keys)
            order = sums.keyOrder();
        // The full-length insert is kept with the run's statements: preparing
        // thousands of parameters again for every page costs.
        DbStatement *full = nullptr;
        for (qsizetype g = 0; g < sums.size();) {
            const qsizetype rows = std::min<qsizetype>(most, sums.size() - g);
            std::unique_ptr<DbStatement> last;
            if (rows == most && !full)
                full = &prepared(insertOf(rows));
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
        const std::unique_ptr<TQryRowSums> sums = rowSums(s);
        DbStatement &ins = prepared(sums ? s.sql : insertInto(s));
        const Resetting r{ins};
        DbStatement &end = prepared(s.pageEndSql);
        const Resetting re{end};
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
            readInto(ins, sums.get());
            if (sums) {
                ins.reset();
                writeSums(s, *sums);
                sums->clear();
            }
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
        const StatementClock clock(conn, stats);
        resolveRanges();
        for (qsizetype i = 0; i < plan.steps.size() && !job.stopRequested(); ++i) {
            const TQryRunStep &s = plan.steps[i];
            switch (s.kind) {
            case TQryRunStep::Kind::Read:
                createTable(s);
                runToEnd(insertInto(s), s.params);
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
        QString key = plan.finalSql;
        for (const auto &[column, type] : plan.columnTypes)
            key += u'\n' + column + u' ' + type;
        ds->Open(preparedOn(statements, conn, plan.finalSql, key), plan.finalParams);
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

TQryRunKeptConnection::TQryRunKeptConnection()
{
    conn.onClose([this] {
        statements.clear();
        emptyTables.clear();
        facts = {};
    });
}

TQryRunKeptConnection::~TQryRunKeptConnection()
{
    conn.close();   // while the members its listener clears are there
}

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
        dropTempTable(conn, m_kept->statements, it.key());
    empty.clear();
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        DbStatement &st = preparedOn(m_kept->statements, conn, QStringLiteral("DELETE FROM temp.%1").arg(DbDdl::quoteName(it.key())));
        st.reset();
        st.next();
        st.reset();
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
        if (kept && m_kept->statements.size() > kKeptStatements)
            m_kept->statements.clear();   // between runs: none is held
        TQryRunStatements ownStatements;
        TQryRunBookFacts ownFacts;
        Runner runner{*this,
                      m_plan,
                      conn,
                      kept ? m_kept->statements : ownStatements,
                      kept ? m_kept->facts : ownFacts,
                      kept ? &m_kept->emptyTables : nullptr,
                      kept};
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
