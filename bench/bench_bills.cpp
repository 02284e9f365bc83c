// Two benchmarks on a large book made by genbook.
//
// find: the find-a-bill list of the sales bills over 30 days, a year and the
// whole history: our run (one statement per calendar month into one dataset)
// against the same monthly statements on the bare sqlite3 API (our SQL
// functions registered), alternating in one run, and the grouped LEFT JOIN
// form as one bare statement. Prints the spread of each and the longest single
// statement of our run. The book is opened read-only.
//
// save (on a copy: it writes): a sales bill of N rows through the bill store
// (the window's way: new, load, one row and the head changed, delete) against
// raw prepared statements on the bare API doing the same writes in one
// transaction each, the book's triggers firing on both sides; the two sides
// alternate which goes first. The heap is tuned as the program tunes it unless
// --no-heap-tuning.
//
// scan (Garment book copy, offscreen): a sales-bill window with a body of N
// rows and a separator rule on the first series; 30-character one-off labels
// typed into the scan box as a wedge scanner sends them, Enter ending each:
// all at once (posted, then run), and paced (one label, then the window
// painted). Per scan: burst mean, paced median and p99; every piece counted.
//
// panel (offscreen): one key typed into the goods-code column with the goods
// panel shown over the book's goods list, per keystroke, against the same
// filter on the list with no window.
//
// stock: the stock list of the busiest place as of today, the list's
// statement on the bare sqlite3 API (our SQL functions registered) against the
// window's read (dataset, quick-search codes), alternating; with --view the
// grouped query over qUKCbyDB once or twice.
//
//   bench_bills find <book file> [--runs N] [--bill XSD]
//   bench_bills save <book copy> [--runs N] [--rows 2000] [--no-heap-tuning]
//   QT_QPA_PLATFORM=offscreen bench_bills scan <garment book copy> [--rows 2000] [--scans 200] [--runs N]
//   QT_QPA_PLATFORM=offscreen bench_bills panel <book copy> [--runs N]
//   QT_QPA_PLATFORM=offscreen bench_bills stock <book copy> [--runs N] [--view]
#include "AncDatCargo.h"
#include "AncDatCargoBody.h"
#include "AncDatCargoEntry.h"
#include "AncDatCargoStock.h"
#include "AncDatCargoStore.h"
#include "BenchSpread.h"
#include "BookState.h"
#include "Dataset.h"
#include "DbConnection.h"
#include "HeapTuning.h"
#include "ModSheetOpenRules.h"
#include "SqlFunctions.h"
#include "TavuBarcodeScan.h"
#include "TavuDBSQL.h"
#include "TavuPartsDBGrid.h"
#include "MessageSink.h"
#include "PosMainShelf.h"
#include "Clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace {

// nsecsElapsed is in nanoseconds; dividing by 1e6 gives milliseconds with fractions.
double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// Rows of one bare statement over the period.
long long bareRun(sqlite3 *db, const QString &sql, const QDate &b, const QDate &e)
{
    // The statement is prepared on each call, so the prepare is part of the bare time, and -1
    // means a failed prepare.
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return -1;
    }
    const QByteArray bb = b.toString(Qt::ISODate).toUtf8(), ee = e.toString(Qt::ISODate).toUtf8();
    // sqlite3_bind_parameter_index gives 0 for a name that is missing, and a bind to index 0 is
    // out of range, so a statement without :b or :e still runs.
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":b"), bb.constData(), int(bb.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":e"), ee.constData(), int(ee.size()), SQLITE_TRANSIENT);
    long long rows = 0;
    // Every column is fetched as text so that value conversion counts in the time.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_text(st, c);
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

QString groupedSql(const QString &code)
{
    // One row per bill. The LEFT JOIN keeps bills that have no detail rows, where IIF turns a null
    // qty into 0. The end is exclusive at :e plus one day, so :e itself is included.
    return QStringLiteral("SELECT a.billID, a.dateD, a.stock, a.trader, CLNG(SUM(IIF(b.qty IS NULL, 0, b.qty))) AS qty, "
                          "SUM(b.actMoney) AS actMoney FROM %1 a LEFT JOIN %1dtl b ON a.billID = b.billID "
                          "WHERE a.dateD >= :b AND a.dateD < date(:e, '+1 day') "
                          "GROUP BY a.billID, a.dateD, a.stock, a.trader ORDER BY a.billID")
        .arg(code);
}

// Prints the median with min and max of one list of times.
void print(const char *what, const std::vector<double> &v)
{
    const Spread s = spread(v);
    std::printf("  %-34s median %9.1f ms  (min %9.1f, max %9.1f)\n", what, s.median, s.min, s.max);
}

}  // namespace

// args[0] is the mode and args[1] the book; options come in pairs from index 2.
int runFind(const QStringList &args)
{
    const QString book = args[1];
    int runs = 5;
    QString code = QStringLiteral("XSD");
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--bill"))
            code = args[i + 1];
    }
    try {
        RegisterViewColumnTypes();
        DbConnection conn;
        conn.open(book, DbConnection::Mode::Probe);
        sqlite3 *bare = nullptr;
        sqlite3_open_v2(QFile::encodeName(book).constData(), &bare, SQLITE_OPEN_READONLY, nullptr);
        SqlFunctions::registerAll(bare);
        // The period runs from the first to the last date on the bill table named by code.
        const QDate last = conn.scalar(QStringLiteral("SELECT max(dateD) FROM %1").arg(code)).toDate();
        const QDate first = conn.scalar(QStringLiteral("SELECT min(dateD) FROM %1").arg(code)).toDate();
        const struct {
            const char *name;
            QDate b;
        } periods[] = {{"30 days", last.addDays(-29)}, {"a year", last.addDays(-364)}, {"whole history", first}};
        const QString sql = SheetOpenSql(code);
        std::printf("%s, %s from %s to %s, %d runs\n", qPrintable(book), qPrintable(code),
                    qPrintable(first.toString(Qt::ISODate)), qPrintable(last.toString(Qt::ISODate)), runs);
        for (const auto &p : periods) {
            std::vector<double> ours, bareMonths, bareGrouped;
            double longest = 0;
            int rows = 0;
            // The (begin, end) month pairs that the bare side runs one by one with the same SQL
            // that the dataset side uses.
            const auto months = SheetOpenMonths(p.b, last);
            for (int r = 0; r < runs; ++r) {
                Dataset ds(&conn);
                QElapsedTimer t;
                t.start();
                // Each step runs one statement; the loop stops when step reports nothing left.
                // longest keeps the slowest single step across all runs of this period.
                TSheetOpenRun run(ds, code, p.b, last);
                for (bool more = true; more;) {
                    QElapsedTimer one;
                    one.start();
                    more = run.step();
                    longest = std::max(longest, msSince(one));
                }
                ours.push_back(msSince(t));
                // The row count of the last run is the one printed.
                rows = ds.RecordCount();

                t.restart();
                // The same monthly statements through the bare connection, which has the same SQL
                // functions registered.
                for (const auto &[mb, me] : months)
                    bareRun(bare, sql, mb, me);
                bareMonths.push_back(msSince(t));

                t.restart();
                bareRun(bare, groupedSql(code), p.b, last);
                bareGrouped.push_back(msSince(t));
            }
            std::printf("%s: %d bills, %d statements\n", p.name, rows, int(months.size()));
            print("ours (monthly, into the dataset)", ours);
            print("bare, the same monthly statements", bareMonths);
            print("bare, grouped form in one", bareGrouped);
            std::printf("  ours / bare %.2f; longest statement of ours %.1f ms\n",
                        spread(ours).median / spread(bareMonths).median, longest);
        }
        sqlite3_close(bare);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

namespace {

// One prepared statement of the bare side.
class Bare {
public:
    // Throws DbError with sqlite's message if the prepare fails, so a Bare always holds a prepared
    // statement.
    Bare(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            throw DbError(DbError::Generic, QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // The statement is finalized once, by its owner; copying is forbidden so no second finalize
    // can happen.
    ~Bare() { sqlite3_finalize(m_st); }
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;
    // Each bind returns the same object so the calls can be chained before run.
    Bare &bind(int i, qint64 v)
    {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    Bare &bind(int i, double v)
    {
        sqlite3_bind_double(m_st, i, v);
        return *this;
    }
    Bare &bind(int i, const QByteArray &v)
    {
        // SQLITE_TRANSIENT makes sqlite copy the bytes, so v may be gone before run.
        sqlite3_bind_text(m_st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Runs to the end; the rows read (every column of each taken).
    int run()
    {
        int rows = 0, rc;
        while ((rc = sqlite3_step(m_st)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(m_st); ++c)
                if (sqlite3_column_type(m_st, c) == SQLITE_TEXT)
                    sqlite3_column_text(m_st, c);
                else
                    sqlite3_column_double(m_st, c);
            ++rows;
        }
        if (rc != SQLITE_DONE)
            throw DbError(DbError::Generic, QString::fromUtf8(sqlite3_errmsg(m_db)));
        // The reset lets the statement run again; bindings are kept until they are bound again,
        // and rawRun rebinds all five on each row.
        sqlite3_reset(m_st);
        return rows;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_st = nullptr;
};

void exec(sqlite3 *db, const char *sql)
{
    // Any failure becomes a DbError carrying sqlite's message, which ends the run through
    // runSave's catch.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(DbError::Generic, QString::fromUtf8(sqlite3_errmsg(db)));
}

// One time per run for each of the four phases: a new bill saved, the bill loaded, one row and the
// head changed, and the bill deleted.
struct SaveTimes {
    std::vector<double> fresh, load, edit, remove;
};

void printPair(const char *what, const std::vector<double> &ours, const std::vector<double> &raw)
{
    const Spread o = spread(ours), r = spread(raw);
    // The last figure is the ratio of the two medians, ours over raw.
    std::printf("  %-22s ours median %8.1f ms (min %8.1f, max %8.1f) | raw median %8.1f ms (min %8.1f, max %8.1f) | "
                "ratio of medians %.2f\n",
                what, o.median, o.min, o.max, r.median, r.min, r.max, o.median / r.median);
}

int runSave(const QStringList &args)
{
    const QString book = args[1];
    int runs = 5, rows = 2000;
    bool tune = true;
    // Flags are read one at a time, so --no-heap-tuning needs no value; here tune only chooses the
    // word printed, since main already chose the heap.
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--no-heap-tuning"))
            tune = false;
    }
    try {
        RegisterViewColumnTypes();
        TBookState state;
        QElapsedTimer opening;
        opening.start();
        state.DoOpenDB(book, false);
        // The book's jobs are stopped after the open, before any timing starts.
        state.jobs.stopAll();
        std::printf("%s: %s book, %d size columns, opened in %.0f ms; %d-row sales bills, %d runs, heap %s\n",
                    qPrintable(book), qPrintable(IndustryText(state.FIndustry)), state.FSizes, msSince(opening), rows,
                    runs, tune ? "tuned" : "untuned");
        QList<QByteArray> goods;
        // Up to 200 goods codes from column 0 of the goods list; rows cycle through them with r
        // modulo their count.
        for (int pos = 0; pos < state.tdCargo.RecordCount() && goods.size() < 200; ++pos)
            goods << state.tdCargo.valueAt(state.tdCargo.rowIdAt(pos), 0).toString().toUtf8();
        // Garment with more than one size column writes SZ01, and Food writes lotDate; any other
        // book writes only qty and money.
        const bool garment = state.FIndustry == TIndustry::Garment && state.FSizes > 1;
        const bool food = state.FIndustry == TIndustry::Food;

        Dataset body(&state.cnMain);
        MakeCargoBodyFields(body, state, QStringLiteral("XSD"));
        TAncDatCargoStore store(state, QStringLiteral("XSD"), body);
        TBillHead head;
        head.dateD = QDate(2026, 3, 2);
        head.stock = QStringLiteral("总店");
        head.trader = QStringLiteral("客户");

        sqlite3 *bare = nullptr;
        sqlite3_open_v2(QFile::encodeName(book).constData(), &bare, SQLITE_OPEN_READWRITE, nullptr);
        SqlFunctions::registerAll(bare);
        sqlite3_busy_timeout(bare, 10000);
        exec(bare, "PRAGMA synchronous=FULL");
        // For garment the quantity is bound once as ?3 and goes into both SZ01 and qty; for food
        // lotDate is fixed at '2026-01-01'.
        const QByteArray rowSql = garment ? "INSERT INTO XSDdtl(billID, cargo, SZ01, qty, actPrice, actMoney) VALUES(?1, ?2, ?3, ?3, ?4, ?5)"
                                  : food  ? "INSERT INTO XSDdtl(billID, cargo, lotDate, qty, actPrice, actMoney) VALUES(?1, ?2, '2026-01-01', ?3, ?4, ?5)"
                                          : "INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney) VALUES(?1, ?2, ?3, ?4, ?5)";

        SaveTimes ours, raw;
        for (int run = 0; run < runs; ++run) {
            // A bill ID of its own for each run on the raw side: run 0 uses 95000000 and run 1
            // uses 95000001.
            const qint64 rawId = 95000000 + run;
            // Filling the body is not timed; the clock runs only around the store's save, load,
            // edit and delete calls.
            const auto oursRun = [&] {
                store.DoNewBill();
                const int id = store.shownBillID();
                // The rows are appended between DisableControls and EnableControls.
                body.DisableControls();
                for (int r = 0; r < rows; ++r) {
                    body.Append();
                    body.FieldByName(QStringLiteral("billID")).setAsInteger(id);
                    body.FieldByName(QStringLiteral("cargo")).setAsString(QString::fromUtf8(goods[r % goods.size()]));
                    if (garment)
                        body.FieldByName(QStringLiteral("SZ01")).setAsInteger(1 + r % 3);
                    if (food)
                        body.FieldByName(QStringLiteral("lotDate")).setAsDateTime(QDate(2026, 1, 1).startOfDay());
                    body.FieldByName(QStringLiteral("qty")).setAsInteger(1 + r % 3);
                    // The raw side binds 12.5 for this price and 12.5 times the quantity for
                    // actMoney.
                    body.FieldByName(QStringLiteral("actPrice")).setAsCurrency(Currency::fromUnits(125000));
                    body.FieldByName(QStringLiteral("actMoney")).setAsCurrency(Currency::fromUnits(125000 * (1 + r % 3)));
                    body.Post();
                }
                body.EnableControls();
                QElapsedTimer t;
                t.start();
                store.DoSaveNewBill(head);
                ours.fresh.push_back(msSince(t));
                t.restart();
                store.DoLoadBill(id);
                ours.load.push_back(msSince(t));
                // The changed row is the middle one: 2000 rows give record 1000. The raw side
                // picks the same position by OFFSET.
                body.setRecNo(rows / 2);
                body.Edit();
                body.FieldByName(QStringLiteral("qty")).setAsInteger(7);
                body.FieldByName(QStringLiteral("actMoney")).setAsCurrency(Currency::fromUnits(125000 * 7));
                body.Post();
                TBillHead edited = head;
                edited.remark = QStringLiteral("改过");
                t.restart();
                store.DoSaveEditedBill(edited);
                ours.edit.push_back(msSince(t));
                t.restart();
                store.DoDeleteBill();
                ours.remove.push_back(msSince(t));
            };
            // The same writes done by hand: the head and every row in one transaction, a read of
            // both tables, one row and the head updated, then both deleted.
            const auto rawRun = [&] {
                QElapsedTimer t;
                t.start();
                {
                    exec(bare, "BEGIN IMMEDIATE");
                    Bare h(bare, "INSERT INTO XSD(billID, dateD, proof, stype, staff, stock, trader, remark) "
                                 "VALUES(?1, '2026-03-02', '', '', '', '总店', '客户', '')");
                    h.bind(1, rawId).run();
                    Bare r(bare, rowSql.constData());
                    for (int i = 0; i < rows; ++i)
                        r.bind(1, rawId).bind(2, goods[i % goods.size()]).bind(3, qint64(1 + i % 3)).bind(4, 12.5)
                            .bind(5, 12.5 * (1 + i % 3)).run();
                    exec(bare, "COMMIT");
                }
                raw.fresh.push_back(msSince(t));
                t.restart();
                {
                    Bare h(bare, "SELECT * FROM XSD WHERE billID = ?1");
                    h.bind(1, rawId).run();
                    Bare b(bare, "SELECT * FROM XSDdtl WHERE billID = ?1 ORDER BY cargo");
                    b.bind(1, rawId).run();
                }
                raw.load.push_back(msSince(t));
                // The row to change and its values as read, which the change checks.
                qint64 rowId = 0;
                double qty0 = 0, money0 = 0;
                {
                    sqlite3_stmt *st = nullptr;
                    sqlite3_prepare_v2(bare, "SELECT id, qty, actMoney FROM XSDdtl WHERE billID = ?1 ORDER BY cargo LIMIT 1 OFFSET ?2",
                                       -1, &st, nullptr);
                    sqlite3_bind_int64(st, 1, rawId);
                    sqlite3_bind_int64(st, 2, rows / 2);
                    if (sqlite3_step(st) == SQLITE_ROW) {
                        rowId = sqlite3_column_int64(st, 0);
                        qty0 = sqlite3_column_double(st, 1);
                        money0 = sqlite3_column_double(st, 2);
                    }
                    sqlite3_finalize(st);
                }
                t.restart();
                {
                    exec(bare, "BEGIN IMMEDIATE");
                    Bare h(bare, "UPDATE XSD SET dateD = '2026-03-02', proof = '', stype = '', staff = '', stock = '总店', "
                                 "trader = '客户', remark = '改过' WHERE billID = ?1 AND remark IS ''");
                    h.bind(1, rawId).run();
                    Bare r(bare, "UPDATE XSDdtl SET qty = 7, actMoney = 87.5 WHERE id = ?1 AND abs(qty - ?2) < 0.00005 "
                                 "AND abs(actMoney - ?3) < 0.00005");
                    r.bind(1, rowId).bind(2, qty0).bind(3, money0).run();
                    exec(bare, "COMMIT");
                }
                raw.edit.push_back(msSince(t));
                t.restart();
                {
                    exec(bare, "BEGIN IMMEDIATE");
                    // The head and its rows are deleted in one transaction, which is timed as one.
                    Bare h(bare, "DELETE FROM XSD WHERE billID = ?1");
                    h.bind(1, rawId).run();
                    Bare r(bare, "DELETE FROM XSDdtl WHERE billID = ?1");
                    r.bind(1, rawId).run();
                    exec(bare, "COMMIT");
                }
                raw.remove.push_back(msSince(t));
            };
            // Even runs go ours then raw and odd runs raw then ours, so neither side always meets
            // a cache the other has just warmed.
            if (run % 2 == 0) {
                oursRun();
                rawRun();
            } else {
                rawRun();
                oursRun();
            }
            std::printf("  run %d: new %.1f / %.1f, load %.1f / %.1f, one row %.1f / %.1f, delete %.1f / %.1f ms (ours / raw)\n",
                        run + 1, ours.fresh.back(), raw.fresh.back(), ours.load.back(), raw.load.back(),
                        ours.edit.back(), raw.edit.back(), ours.remove.back(), raw.remove.back());
            std::fflush(stdout);
        }
        printPair("saved new", ours.fresh, raw.fresh);
        printPair("loaded", ours.load, raw.load);
        printPair("one row and the head", ours.edit, raw.edit);
        printPair("deleted", ours.remove, raw.remove);
        sqlite3_close(bare);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}


// Looks for the flag anywhere in args; if it is missing or is the last word, the fallback is
// returned.
int intArg(const QStringList &args, const char *name, int fallback)
{
    const int i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

double percentile(std::vector<double> v, int pct)
{
    std::sort(v.begin(), v.end());
    // Index size times pct over 100, clamped to the last: of 200 values, 99 gives index 198 and
    // 100 gives 199, the max; 50 gives 100, the upper of the two middles.
    return v[std::min(v.size() - 1, v.size() * size_t(pct) / 100)];
}

// A window's book opened as the program opens it; messages go nowhere.
struct BenchDesk {
    RecordingMessageSink sink;
    TBookState book;
    bool open(const QString &path)
    {
        // Any result other than Opened prints a message and fails; on success the book's jobs are
        // stopped.
        if (book.DoOpenDB(path, false) != TBookState::OpenResult::Opened) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
            return false;
        }
        book.jobs.stopAll();
        return true;
    }
};

void sendKeys(QWidget *to, const QString &text, bool post)
{
    for (QChar c : text) {
        // Digits map to Key_0 up to Key_9 and letters to their upper-case key; anything else is
        // sent as Key_Minus, while the event text always carries the character itself.
        const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_Minus;
        // Posted events wait in the queue until events are next processed, as a wedge scanner's
        // keys wait while the window is busy; sent events are handled at once.
        if (post) {
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
        } else {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(to, &press);
        }
    }
    if (post) {
        // Each label ends with Return, the key that closes a scan.
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
    } else {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(to, &enter);
    }
}

// Adds up the size columns 1 to sizes over every body row; for example, 2000 rows with SZ01 = 1
// give 2000.
qint64 bodyPieces(Dataset &body, int sizes)
{
    qint64 n = 0;
    for (int pos = 0; pos < body.RecordCount(); ++pos)
        for (int k = 1; k <= sizes; ++k)
            n += body.valueAt(body.rowIdAt(pos), body.FieldByName(SizeColumnName(k)).index()).toLongLong();
    return n;
}

int runScan(const QStringList &args)
{
    // The defaults are 2000 body rows, 200 scans and 3 runs.
    const int rows = intArg(args, "--rows", 2000), scans = intArg(args, "--scans", 200), runs = intArg(args, "--runs", 3);
    BenchDesk d;
    if (!d.open(args[1]))
        return 1;
    TBookState &book = d.book;
    if (book.FIndustry != TIndustry::Garment) {
        std::fprintf(stderr, "a Garment book, please\n");
        return 2;
    }
    // The series used is the size type that the most goods share.
    const QString series = book.cnMain.scalar(QStringLiteral("SELECT sizeType FROM tCargo GROUP BY sizeType ORDER BY COUNT(*) DESC LIMIT 1")).toString();
    QString bc;
    // For four sizes this builds ", BC01 = '01', BC02 = '02', BC03 = '03', BC04 = '04'".
    for (int k = 1; k <= book.FSizes; ++k)
        bc += QStringLiteral(", BC%1 = '%1'").arg(k, 2, 10, QLatin1Char('0'));
    book.cnMain.execute(QStringLiteral("UPDATE sysSizeType SET divChar = '-', wholeLen = 3, sizePos = 2, sizeLen = 1, idlePos = 3, "
                                       "idleLen = 1, useBarcodee = 1%1 WHERE sizeType = :s").arg(bc), {{QStringLiteral(":s"), series}});
    // The sizes are queried again and the barcode rules reloaded, so the window reads the rule
    // just written.
    book.tdSize.Requery();
    LoadBarcodeRules(book.tdSize);
    QStringList goods;
    {
        // At most 5000 codes of the chosen series, in code order.
        DbStatement st(book.cnMain, QStringLiteral("SELECT cargo FROM tCargo WHERE sizeType = :s ORDER BY cargo LIMIT 5000"));
        st.bind(QStringLiteral(":s"), series);
        while (st.next())
            goods << st.value(0).toString();
    }
    std::printf("book %s, series %s, %lld goods of it, body %d rows, %d scans a run\n", qPrintable(args[1]), qPrintable(series),
                qint64(goods.size()), rows, scans);
    TFrmAncDatCargo w(book, QStringLiteral("FrmDatXSD"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1200, 800);
    w.show();
    QApplication::processEvents();
    std::vector<double> burst, paced, scanOnly;
    qint64 serial = 0, lost = 0;
    for (int run = 0; run < runs; ++run) {
        w.DoNewBill();
        w.DoSetEditMode(true);
        w.tdBody.DisableControls();
        // The body is filled untimed with one piece of size 1 on each row.
        for (int r = 0; r < rows; ++r) {
            w.tdBody.Append();
            w.tdBody.FieldByName(QStringLiteral("cargo")).setAsString(goods[r % goods.size()]);
            w.tdBody.FieldByName(QStringLiteral("SZ01")).setAsInteger(1);
            w.tdBody.Post();
        }
        w.tdBody.EnableControls();
        // Scan mode is switched on only if it is off, since a click toggles it.
        if (!w.BtnAttScan->isChecked())
            w.BtnAttScan->click();
        w.EdtScan->setFocus();
        QApplication::processEvents();
        const auto label = [&](int i) {
            // Multiplying by 7919 spreads the picks over the goods list. serial grows over the
            // whole program, so no label repeats, and the number is zero-padded until the label is
            // 30 characters long.
            const QString g = goods[(i * 7919) % goods.size()];
            const QString size = QStringLiteral("%1").arg(1 + i % book.FSizes, 2, 10, QLatin1Char('0'));
            const QString head = g + QLatin1Char('-') + size + QLatin1Char('-');
            // For example, a head of "C0001-01-" is 9 characters, so the serial is padded to 21
            // digits.
            return head + QStringLiteral("%1").arg(++serial, 30 - int(head.size()), 10, QLatin1Char('0'));
        };
        // All at once, as a scanner's keys queue up while the program is busy.
        qint64 before = bodyPieces(w.tdBody, book.FSizes);
        QElapsedTimer t;
        t.start();
        // All labels are queued first, and one processEvents then runs them; the time is divided
        // by scans to give a mean per scan.
        for (int i = 0; i < scans; ++i)
            sendKeys(w.EdtScan, label(i), true);
        QApplication::processEvents();
        burst.push_back(msSince(t) / scans);
        // Each scan should add one piece; any shortfall in the body's pieces counts as lost.
        lost += scans - (bodyPieces(w.tdBody, book.FSizes) - before);
        // Paced: one label, then the window painted.
        before = bodyPieces(w.tdBody, book.FSizes);
        for (int i = 0; i < scans; ++i) {
            t.restart();
            // Sent keys are handled at once, so scanOnly holds the keys and the scan alone, while
            // paced also holds the repaint and the events that follow.
            sendKeys(w.EdtScan, label(i), false);
            scanOnly.push_back(msSince(t));
            w.repaint();
            QApplication::processEvents();
            paced.push_back(msSince(t));
        }
        lost += scans - (bodyPieces(w.tdBody, book.FSizes) - before);
        std::printf("  run %d: burst %.2f ms a scan, paced median %.2f ms, body %d rows\n", run + 1, burst.back(),
                    percentile(paced, 50), w.tdBody.RecordCount());
        std::fflush(stdout);
        // The body's changes are cancelled and edit mode is left, so the next run starts from a
        // new bill of rows rows.
        w.tdBody.CancelBatch();
        w.DoSetEditMode(false);
    }
    print("burst, a scan", burst);
    std::printf("  %-34s median %9.2f ms  p99 %9.2f ms  max %9.2f ms\n", "paced, a scan and the paint", percentile(paced, 50),
                percentile(paced, 99), percentile(paced, 100));
    std::printf("  %-34s median %9.2f ms  p99 %9.2f ms  max %9.2f ms\n", "  of it the keys and the scan", percentile(scanOnly, 50),
                percentile(scanOnly, 99), percentile(scanOnly, 100));
    std::printf("  pieces lost: %lld\n", lost);
    // The exit code is 1 if any piece was lost in any run.
    return lost == 0 ? 0 : 1;
}

int runPanel(const QStringList &args)
{
    const int runs = intArg(args, "--runs", 5);
    BenchDesk d;
    if (!d.open(args[1]))
        return 1;
    TFrmAncDatCargo w(d.book, QStringLiteral("FrmDatXSD"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1200, 800);
    w.show();
    QApplication::processEvents();
    w.DoNewBill();
    w.DoSetEditMode(true);
    std::printf("book %s, %d goods\n", qPrintable(args[1]), d.book.tdCargo.RecordCount());
    // Keys as a user types them: a code, rubbed out, the next one.
    const QStringList typed{QStringLiteral("C0001"), QStringLiteral("C12"), QStringLiteral("C4999"), QStringLiteral("999")};
    std::vector<double> panel, bare;
    for (int run = 0; run < runs; ++run) {
        for (const QString &text : typed) {
            w.GrdBody->setFocus();
            w.GrdBody->setSelectedIndex(0);
            for (QChar c : text) {
                // Each key goes to whatever holds the focus at that moment, which may change once
                // the first key has been handled, and to the grid if nothing does.
                QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget *>(w.GrdBody);
                QElapsedTimer t;
                t.start();
                QKeyEvent press(QEvent::KeyPress, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_C, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(to, &press);
                // The time for each key covers the key event, the repaint and the events that
                // follow it.
                w.repaint();
                QApplication::processEvents();
                panel.push_back(msSince(t));
            }
            // The row typed into is cancelled and the panel hidden, so the next code starts over.
            w.tdBody.Cancel();
            w.DoHideCargoPanel();
            // The same terms on the list alone.
            CodeInputFilter f;
            for (QChar c : text) {
                QElapsedTimer t;
                t.start();
                // The same characters are fed to a filter on the goods list alone, timing the
                // filter once per key.
                f.typed(c);
                f.apply(d.book.tdCargo);
                bare.push_back(msSince(t));
            }
            // The filter is cleared so the next code starts from the whole list.
            ClearShelfFilter(d.book.tdCargo);
        }
    }
    std::printf("  %-34s median %9.2f ms  p99 %9.2f ms  max %9.2f ms\n", "a key, the panel shown and painted",
                percentile(panel, 50), percentile(panel, 99), percentile(panel, 100));
    std::printf("  %-34s median %9.2f ms  p99 %9.2f ms  max %9.2f ms\n", "the same filter, no window", percentile(bare, 50),
                percentile(bare, 99), percentile(bare, 100));
    return 0;
}

int runStock(const QStringList &args)
{
    const int runs = intArg(args, "--runs", 5);
    BenchDesk d;
    if (!d.open(args[1]))
        return 1;
    TBookState &book = d.book;
    const QDate today = Clock::today();
    // The place used is the one with the most rows in tStockQty.
    const QString place = book.cnMain.scalar(QStringLiteral("SELECT p.stock FROM tStockQty q JOIN tStockPlace p ON p.placeNo = q.placeNo "
                                                            "GROUP BY q.placeNo ORDER BY COUNT(*) DESC LIMIT 1")).toString();
    CargoStockRead read;
    read.industry = book.FIndustry;
    // Size columns are read only for Garment books; other books get 0.
    read.sizes = book.FIndustry == TIndustry::Garment ? book.FSizes : 0;
    read.useSetPrice = book.FUseSetPrice;
    read.cargoLen = book.FCargoLen;
    read.place = place;
    read.upTo = today;
    const QString sql = SqlCargoStockList(read.industry, read.sizes, read.useSetPrice, CheaperStockAtDateWay(book.cnMain, today));
    sqlite3 *bare = nullptr;
    sqlite3_open_v2(QFile::encodeName(args[1]).constData(), &bare, SQLITE_OPEN_READONLY, nullptr);
    SqlFunctions::registerAll(bare);
    // Prepares, binds and steps on each call, so the prepare is inside the bare time; a failed
    // prepare ends the program with exit code 1.
    const auto bareRead = [&](qint64 &rows) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt *st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(bare, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bare prepare: %s\n", sqlite3_errmsg(bare));
            std::exit(1);
        }
        const QByteArray s = place.toUtf8(), u = today.toString(Qt::ISODate).toUtf8();
        // Each value is copied with SQLITE_TRANSIENT, and a name that is missing in the statement
        // gives index 0, which binds nothing.
        sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":stock"), s.constData(), int(s.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":upTo"), u.constData(), int(u.size()), SQLITE_TRANSIENT);
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                sqlite3_column_text(st, i);
            ++rows;
        }
        sqlite3_finalize(st);
        return msSince(t);
    };
    std::vector<double> b, ours, ratio, codes;
    qint64 rows = 0;
    int shown = 0;
    for (int run = 0; run < runs; ++run) {
        double tb = 0, to = 0;
        const auto oursRead = [&] {
            QElapsedTimer t;
            t.start();
            // A new dataset on each run, so no run reuses what an earlier run read.
            Dataset list(&book.cnMain);
            ReadCargoStockList(book.cnMain, list, read);
            to = msSince(t);
            shown = list.RecordCount();
            // The share of the quick-search codes: filled once more.
            t.restart();
            FillShelfPyCodes(list);
            codes.push_back(msSince(t));
        };
        // Even runs go bare then ours and odd runs ours then bare, so neither always comes second
        // to a warmed cache.
        if (run % 2 == 0) {
            tb = bareRead(rows);
            oursRead();
        } else {
            oursRead();
            tb = bareRead(rows);
        }
        b.push_back(tb);
        ours.push_back(to);
        // The ratio is taken per run, so the ratio printed later is the spread of these, not a
        // ratio of medians.
        ratio.push_back(to / tb);
    }
    std::printf("book %s, place %s, %lld rows (list %d)\n", qPrintable(args[1]), qPrintable(place), rows, shown);
    print("list statement, bare sqlite3", b);
    print("window's read (dataset, codes)", ours);
    print("  of it the quick-search codes", codes);
    const Spread r = spread(ratio);
    std::printf("  %-34s median %9.2f x  (min %9.2f, max %9.2f)\n", "ratio ours / bare", r.median, r.min, r.max);
    if (args.contains(QLatin1String("--view"))) {
        // Grouped by the list's group fields, with one sum for each size column and the sum of
        // qty, for the chosen place and dates up to today.
        QStringList group = CargoStockGroupFields(read.industry, read.useSetPrice);
        QString sums;
        for (int k = 1; k <= read.sizes; ++k)
            sums += QStringLiteral(", SUM(%1) AS %1").arg(SizeColumnName(k));
        std::vector<double> v;
        // Two runs only; with two times, spread's median is the larger one.
        for (int run = 0; run < 2; ++run) {
            QElapsedTimer t;
            t.start();
            DbStatement st(book.cnMain, QStringLiteral("SELECT %1, cgName AS pyCode%2, SUM(qty) AS qty FROM qUKCbyDB "
                                                       "WHERE dateD <= :d AND stock = :s GROUP BY %1 ORDER BY %1")
                                            .arg(group.join(QStringLiteral(", ")), sums));
            st.bind(QStringLiteral(":d"), today);
            st.bind(QStringLiteral(":s"), place);
            // Only the stepping is timed; the rows themselves are not read.
            while (st.next()) {
            }
            v.push_back(msSince(t));
        }
        print("grouped query over qUKCbyDB", v);
        std::printf("  %-34s %9.1f x\n", "view / ours (medians)", spread(v).median / spread(ours).median);
    }
    sqlite3_close(bare);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // As the program starts, in every mode (save can leave it out to compare).
    bool tune = true;
    // Tuning stays on unless any argument equals --no-heap-tuning.
    for (int i = 1; i < argc; ++i)
        tune = tune && std::strcmp(argv[i], "--no-heap-tuning") != 0;
    // The heap is chosen before QApplication is built, as the program does at start.
    if (tune)
        KeepHeapUntrimmed();
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Each mode needs a book path after it; otherwise the usage text is printed and the exit code
    // is 2.
    if (args.size() >= 2 && args[0] == QLatin1String("scan"))
        return runScan(args);
    if (args.size() >= 2 && args[0] == QLatin1String("panel"))
        return runPanel(args);
    if (args.size() >= 2 && args[0] == QLatin1String("stock"))
        return runStock(args);
    if (args.size() >= 2 && args[0] == QLatin1String("find"))
        return runFind(args);
    if (args.size() >= 2 && args[0] == QLatin1String("save"))
        return runSave(args);
    std::fprintf(stderr, "usage: bench_bills find <book> [--runs N] [--bill XSD]\n"
                         "       bench_bills save <book copy> [--runs N] [--rows 2000] [--no-heap-tuning]\n"
                         "       bench_bills scan|panel|stock <book copy> [--runs N] (offscreen)\n");
    return 2;
}
