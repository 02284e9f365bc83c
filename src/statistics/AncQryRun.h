#pragma once
// Running a statistics query off the UI thread. A window builds a plain plan
// (book path, steps, result column types and formats: copies, nothing of the
// window or the book state), TQryRun starts it as a book job on a connection
// of its own and hands the finished dataset back by one queued signal.
//
// A long period is read in date slices into TEMP tables of the job's
// connection, each slice one short read, so that no save of another computer
// waits long behind the statistics (a book shares in rollback-journal mode);
// the final statement then reads the TEMP tables alone.
#include "BookJobs.h"
#include "DbConnection.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

class Dataset;
struct sqlite3;

// A column of a TEMP table: its name and its type as the schema spells it.
struct TQryRunColumn {
    QString name;
    QString jetType;
};

struct TQryRunStep {
    enum class Kind {
        Read,     // `sql` once into `table`: one statement, one short read (never sliced)
        Sliced,   // `sql` per date slice into `table`; `sql` holds "dateD >= :s AND dateD < :t"
        Exec,     // `sql`, statements on TEMP tables only (";"-separated when no params)
        Paged     // `sql` per page of goods codes into `table` (see pageEndSql)
    };
    Kind kind = Kind::Read;
    QString table;                   // TEMP table made for Read and Sliced
    QList<TQryRunColumn> columns;    // its columns, in the order `sql` gives them
    // A unique key of the TEMP table: a row for a key it holds adds its other
    // columns to that row (NULL as SUM takes it), so that slices with many
    // keys keep one row per key. Its NULL keys stay rows of their own.
    QStringList keys;
    QString sql;
    DbParams params;
    // Sliced: the dates read, [from, to) in whole days. With `rangeTable` (a
    // bill head) the reading begins at its first date, and a null bound is taken
    // from its dates, so a whole history costs one look at its date index.
    QDate from, to;
    QString rangeTable;
    // Sliced: a statement giving the rows the step reads, such as the rows of a
    // few goods ("" for none). When they are few the whole range is one read,
    // which an index other than the date's makes as short as one slice.
    QString fewRowsSql;
    DbParams fewRowsParams;
    // Sliced and Paged: with n > 0, `sql` gives rows whose first n columns
    // are keys and the others values; the rows are summed in the job's memory
    // (TQryRowSums: a text column's texts without case, as the TEMP table
    // compares them) and go into `table` one row per key: a Sliced step's
    // after the last slice, a Paged step's after each page (a page holds its
    // codes whole), so that only one page's groups are held at a time.
    int summedKeys = 0;
    // With summedKeys: the order the groups go into `table`, one rowid after
    // another, for a statement that reads them by rowid.
    enum class SumOrder {
        AsRead,   // as first read
        Pinyin,   // by the first key as ORDER BY key COLLATE ZH
        Keys      // by the keys as ORDER BY orders the table's values
    };
    SumOrder summedOrder = SumOrder::AsRead;
    // Paged: `sql` reads the codes k with :from < k <= :to, k a goods code as
    // the kept stock's key holds it (ifnull(code,x'') COLLATE NOCASE), and
    // `pageEndSql` gives a page's last code: the :rows-th after :from
    // (SqlStockPageEnd with `after`; NULL: the rest is one page), with these
    // params. Each page is one short statement, so what it joins (a code's
    // kept stock and its rows) is one state of that code.
    QString pageEndSql;
    DbParams pageEndParams;
};

// Rows a Sliced step may read at once when its fewRowsSql finds no more.
inline constexpr int kQryFewRows = 20000;

struct TQryRunPlan {
    QString bookPath;
    QList<TQryRunStep> steps;
    // The result: read on the job's connection into a read-only dataset.
    QString finalSql;
    DbParams finalParams;
    // Result columns named by captions: their types ("金额" MONEY) and display formats.
    QList<std::pair<QString, QString>> columnTypes;
    QList<std::pair<QString, QString>> displayFormats;
    // A single value read from the TEMP tables beside the result ("" for none),
    // such as a total that must come from the same reads as the rows.
    QString scalarSql;
    DbParams scalarParams;
    // Set: turns the final statement's rows into the result on the job's
    // thread (several statements' rows merged into one set, say).
    std::function<std::shared_ptr<Dataset>(const Dataset &rows)> finish;

    // Fixed slice length in days; 0 sizes each slice from the last one's time.
    int sliceDays = 0;
    // Fixed page length in codes' rows; 0 sizes each page from the last one's time.
    int pageRows = 0;
    // Waits between slices and a shorter busy wait: for tests and benchmarks.
    int slicePauseMs = 0;
    int busyTimeoutMs = 0;
    // Page cache of the job's connection in KiB (0: the connection's default):
    // for plans that come back to many pages of the book within one run.
    int cacheKiB = 0;
};

// What a run measured, handed over with its result.
struct TQryRunStats {
    int slices = 0;
    int pages = 0;     // pages of the Paged steps
    // Longest time the run's connection held the book open for reading: a
    // statement, or the statements of a transaction that spans them.
    double longestReadMs = 0;
    // Longest statement of any kind, those on the TEMP tables alone included.
    double longestStatementMs = 0;
    double totalMs = 0;
    QVariant scalar;   // the plan's scalarSql
};

// Next slice length: aimed at about a third of the 0.25 s a read may hold the book.
int NextSliceDays(int days, double lastSliceMs);

// Prepared statements of one connection by their text, for runs that come
// back to the same statements (reset after each use: none holds the book).
using TQryRunStatements = std::unordered_map<QString, std::unique_ptr<DbStatement>>;

// What a run reads of the book before its steps: the few-rows counts and the
// tables' first and last days. A kept connection keeps them while nothing has
// been saved to the book (its data version unchanged).
struct TQryRunBookFacts {
    qint64 dataVersion = -1;
    QList<std::tuple<QString, DbParams, bool>> few;   // fewRowsSql, its params: few rows
    QHash<QString, std::pair<QDate, QDate>> days;     // a table's first day, the day after its last (null: no dates)
};

// A connection that one run after another may use, one at a time: its schema
// read and its page cache filled once, for short runs such as a list of one row.
struct TQryRunKeptConnection {
    TQryRunKeptConnection();
    ~TQryRunKeptConnection();
    std::mutex lock;
    DbConnection conn;
    QString bookPath;
    // TEMP tables the last run left empty, by name: the statements that made them.
    QHash<QString, QString> emptyTables;
    TQryRunBookFacts facts;
    // All three go when the connection closes.
    TQryRunStatements statements;
};

// The plan on its own thread and connection. Closing the book stops it
// (TBookJobs); a stop interrupts the statement under way.
class TQryRunJob : public TBookJob {
    Q_OBJECT
public:
    // With `kept`, the run uses that connection when no other run holds it.
    TQryRunJob(TQryRunPlan plan, quint64 bookId = 0, std::shared_ptr<TQryRunKeptConnection> kept = {});

signals:
    // Emitted on the job's thread; TQryRun receives them queued.
    void progressed(int done, int total);
    void resultReady(std::shared_ptr<Dataset> result, QStringList longestTexts, TQryRunStats stats);
    void failedWith(std::shared_ptr<const DbError> error);

protected:
    void run() override;
    void onStopRequested() override;

private:
    struct Runner;
    void runOn(DbConnection &conn, bool reused);
    void keepOrClose(DbConnection &conn, const QHash<QString, QString> &made, qint64 cacheBefore);
    TQryRunPlan m_plan;
    std::shared_ptr<TQryRunKeptConnection> m_kept;
    std::mutex m_handleLock;   // the handle is interrupted from the UI thread
    sqlite3 *m_handle = nullptr;
};

// The UI side: one run at a time, the last result kept until a new one arrives.
// Deleting it (its window closed) cancels the run; a late hand-over is dropped.
class TQryRun : public QObject {
    Q_OBJECT
public:
    explicit TQryRun(TBookJobs &jobs, quint64 bookId = 0, QObject *parent = nullptr);
    ~TQryRun() override;

    // Cancels a run under way, then starts this one.
    void start(TQryRunPlan plan);
    // Stops the run under way: no result, no error; the last result stays.
    void cancel();
    bool running() const { return m_live; }
    // Runs keep one connection open between them (closed with this object):
    // for many short runs, where opening a connection is most of the time.
    void setKeepConnection(bool keep);

    std::shared_ptr<Dataset> result() const { return m_result; }
    // The longest display text of each result column (for fitting the columns).
    QStringList longestTexts() const { return m_longest; }
    TQryRunStats stats() const { return m_stats; }

signals:
    void progress(int done, int total);
    void finished();                  // result() holds the new result
    void failed(const DbError &error);
    void stopped();                   // a cancelled run has ended and closed its connection

private:
    QPointer<TBookJobs> m_jobs;
    quint64 m_bookId;
    QPointer<TQryRunJob> m_job;
    quint64 m_serial = 0;
    bool m_live = false;         // a run whose hand-over is awaited
    bool m_cancelling = false;   // cancelled; stopped() follows when its thread ends
    std::shared_ptr<Dataset> m_result;
    QStringList m_longest;
    TQryRunStats m_stats;
    std::shared_ptr<TQryRunKeptConnection> m_kept;
};
