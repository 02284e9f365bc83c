// The statistics cases through their real builders and TQryRun, to the
// dataset handed over on the UI thread: median of the runs after a warm-up
// for the whole run, the longest read of the book (the longest time the run's
// connection held it), the longest statement of any kind, the slices, the
// pages and the peak memory.
//   --check   alternates each run with the case's one statement on the bare
//             sqlite3 API (its SQLite form, the built-in sum) and compares the
//             rows: keys without case, numbers to the fourth decimal; the one
//             statement through TQryRun unsliced is timed beside them. The
//             ratio is given of the medians and per run (each run against the
//             bare statement right after it).
//   --writer  runs a till beside the runs (tools/bookworker sell, a five-row
//             sale every 100 ms): median, p99 and longest wait, failed saves;
//             its sales are deleted again at the end.
//   --cancel  cancels runs after their first progress and 0.3 s in: time to
//             the end of the job (connection closed).
// The till writes: run it on a copy of a bench book.
//
//   --fresh   each run on a connection of its own (a window's first run); by
//             default the runs of a case share one TQryRun that keeps its
//             connection, as a statistics window does.
//
//   --sql     prints each case's plan (its steps and the final statement) and
//             the one statement it is checked against.
//
//   --page-rows N  reads paged steps in pages of N rows (a large N: one read).
//
//   --lists   times the reconciliation lists (random goods-place keys, every
//             customer's receivables against the views' statements).
//
//   statbench <book> [--case NAME] [--runs N] [--check] [--writer] [--cancel] [--lists] [--sql] [--fresh] [--page-rows N]
//
// The printed result, without a book: a result of ROWS rows and 12 columns
// laid out on a recording canvas (A4), with the progress reports per page;
// then 200,000 rows cancelled 0.3 s and 1 s in: time from the cancel to the
// end of the layout, the wait for the next progress report included (-1: the
// layout had ended before).
//
//   statbench --print [--rows ROWS] [--runs N]
#include "AncQryPrint.h"
#include "AncQryRun.h"
#include "AncQrySumPlan.h"
#include "../tests/statistics/QryTestCriteria.h"
#include "AncQryUnnRules.h"
#include "QryYilCargoRules.h"
#include "QryYilMoneyRules.h"
#include "BenchSpread.h"
#include "Dataset.h"
#include "DbTransaction.h"
#include "TavuDBSQL.h"
#include "TavuPrintCanvas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The book a case runs on: its trade and size columns, a connection for the
// counts that choose a plan.
struct BookOf {
    QString path;
    TIndustry industry = TIndustry::Spares;
    int sizes = 1;
    DbConnection *conn = nullptr;
};

struct Case {
    const char *name;
    const char *what;
    std::function<TQrySumPlan()> build;
    // Or a window's assembly: its plan, and its statement over the views as the one statement.
    std::function<TQryAssembly(const BookOf &)> assemble = {};
    // Or the statements whose rows the result merges by key: checked against them, merged here.
    std::function<QList<TYilMoneyStatement>()> statements = {};
    // Or a series of statements in place of the one statement: its result rows and time.
    std::function<QStringList(const BookOf &, double &ms)> series = {};
};

TQrySumColumn column(const char *expr, const char *name, const char *type)
{
    return {QLatin1String(expr), QString::fromUtf8(name), QLatin1String(type)};
}

// The sales statistics grouped by "年份" over the whole history, with the
// quantity and the actual amount.
TQrySumPlan salesByYear()
{
    TQrySumPlan p;
    p.source = QStringLiteral("qXSD");
    p.rangeTable = QStringLiteral("XSD");
    p.keys = {column("yearD", "年份", "INT")};
    p.sums = {column("qty", "数量", "NUMERIC(19,4)"), column("actMoney", "金额", "MONEY")};
    return p;
}

// The goods stock's criteria on a book, end date today less `daysBack`, with these boxes ticked.
TQryCriteria stockCriteria(const BookOf &b, int daysBack, const QStringList &ticked, const QString &place = {})
{
    TQryCriteria c;
    c.dateE = QDate::currentDate().addDays(-daysBack);
    c.industry = b.industry;
    c.sizes = b.sizes;
    c.rightQ = {true, true, true, true};
    c.colNameCargo = QStringLiteral("货号");
    c.colNameCgName = QStringLiteral("品名");
    c.bookPath = b.path;
    c.stock = place;
    TQryUnnBoxesInput in;
    in.industry = b.industry;
    in.useSetPrice = true;
    in.colNameCargo = c.colNameCargo;
    c.groups = AncQryUnnCargoGroupBoxes(in);
    c.money = AncQryUnnCargoMoneyBoxes();
    for (QList<TQryBox> *boxes : {&c.groups, &c.money})
        for (TQryBox &box : *boxes)
            box.ticked = ticked.contains(box.name);
    return c;
}

QString firstPlace(const BookOf &b)
{
    return b.conn->scalar(QStringLiteral("SELECT stock FROM tStockPlace ORDER BY placeNo LIMIT 1")).toString();
}

TQryAssembly balances(const BookOf &b, int type)
{
    TQryCriteria c = stockCriteria(b, 0, {});
    return AncQryUnnMoneyAssemble(c, type);
}

// The bench books' last bill day.
const QDate kLast(2026, 12, 17);

// A goods bill-sum window on the book from `days` days before its last bill day, these boxes ticked.
TQryAssembly goodsSums(const BookOf &b, const char *source, int days, const QStringList &ticked, const QString &range = {})
{
    TQryCriteria c = goodsCriteria(b.path, b.industry, b.industry == TIndustry::Garment ? b.sizes : 0, QLatin1String(source),
                                   kLast.addDays(1 - days), kLast);
    tickBoxes(c.groups, ticked);
    tickBoxes(c.money, ticked);
    c.cargoRange = range;
    return AncQryAssemble(c);
}

// The payments by year and month, as the money window assembles them.
TQryAssembly paymentsByYearMonth(const BookOf &b)
{
    TQryCriteria c;
    c.kind = TQrySumKind::Money;
    c.source = c.rangeTable = QStringLiteral("FKD");
    c.dateB = kLast.addYears(-10).addDays(1);
    c.dateE = kLast;
    TQrySumBoxesInput in;
    in.cargoo = false;
    c.groups = AncQrySumGroupBoxes(in);
    tickBoxes(c.groups, {QStringLiteral("QGyearD"), QStringLiteral("QGmonthD")});
    c.rightQ = {true, true, true, true};
    c.bookPath = b.path;
    return AncQryAssemble(c);
}

const QStringList kGoodsSums{"QGcargo", "QMact", "QMway1", "QMway2"};

QStringList rowsOf(const Dataset &ds);

// The goods overview over the month up to the last bill day, these boxes ticked.
TQryCriteria overviewCriteria(const BookOf &b, const QStringList &ticked)
{
    TQryCriteria c = stockCriteria(b, 0, {});
    c.dateB = kLast.addMonths(-1).addDays(1);
    c.dateE = kLast;
    c.moneyFormat = QStringLiteral("0.00");
    TQryUnnBoxesInput in;
    in.industry = b.industry;
    in.useSetPrice = true;
    in.colNameCargo = c.colNameCargo;
    c.groups = QryYilCargoGroupBoxes(in);
    for (TQryBox &box : c.groups)
        box.ticked = ticked.contains(box.name);
    return c;
}

QList<TQryYilSizeSeries> sizeSeries(const BookOf &b)
{
    Dataset ds(b.conn);
    ds.Open(QStringLiteral("SELECT * FROM sysSizeType ORDER BY sizeType"));
    return QryYilSizeSeriesOf(ds, b.industry == TIndustry::Garment ? b.sizes : 0);
}

std::function<TQryAssembly(const BookOf &)> goodsOverview(const QStringList &ticked)
{
    return [ticked](const BookOf &b) { return QryYilCargoAssemble(overviewCriteria(b, ticked), *b.conn, sizeSeries(b)); };
}

// The overview's series of statements, one at a time on a connection of its own.
std::function<QStringList(const BookOf &, double &)> overviewSeries(const QStringList &ticked)
{
    return [ticked](const BookOf &b, double &ms) {
        QElapsedTimer t;
        t.start();
        DbConnection conn;
        conn.open(b.path);
        Dataset ds(&conn);
        TQryYilCargoSeries(overviewCriteria(b, ticked), sizeSeries(b)).run(conn, ds);
        const QStringList rows = rowsOf(ds);
        ms = double(t.nsecsElapsed()) / 1e6;
        return rows;
    };
}

// The money overview of the month up to the bench books' last bill day.
const QDate kMonthBegin = kLast.addMonths(-1).addDays(1);
TQryAssembly overview(const BookOf &b, int type)
{
    TQryCriteria c;
    c.dateB = kMonthBegin;
    c.dateE = kLast;
    c.bookPath = b.path;
    return YilMoneyAssemble(c, type);
}

// The engine's fixed cost: the money overview's run without its steps, a
// one-row final statement (thread, connection, hand-over).
TQryAssembly runFloor(const BookOf &b)
{
    TQryAssembly a = overview(b, 0);
    a.plan.steps.clear();
    a.plan.finish = {};
    a.plan.cacheKiB = 0;
    a.sql = a.plan.finalSql = QStringLiteral("SELECT 0 AS q, 'x' AS stock, 1 AS actMoney");
    a.params = a.plan.finalParams = {};
    return a;
}

const Case kCases[] = {
    {"sales-by-year", "销售统计 by 年份, whole history, sliced", salesByYear},
    {"stock-goods-place", "库存统计 today by goods and 地点", {},
     [](const BookOf &b) { return AncQryUnnCargoAssemble(stockCriteria(b, 0, {"QGcargo", "QGstock"}), *b.conn); }},
    {"stock-five-sums", "库存统计 today by goods and 地点 with the five money sums", {},
     [](const BookOf &b) {
         return AncQryUnnCargoAssemble(stockCriteria(b, 0, {"QGcargo", "QGstock", "QMact", "QMnew", "QMlot", "QMret", "QMset"}), *b.conn);
     }},
    {"stock-place-sizes", "库存统计 today of one place by goods and sizes", {},
     [](const BookOf &b) { return AncQryUnnCargoAssemble(stockCriteria(b, 0, {"QGcargo", "QGsizer"}, firstPlace(b)), *b.conn); }},
    {"stock-30-days", "库存统计 30 days back by goods and 地点", {},
     [](const BookOf &b) { return AncQryUnnCargoAssemble(stockCriteria(b, 30, {"QGcargo", "QGstock"}), *b.conn); }},
    {"stock-batches", "库存统计 today by goods, 地点 and batch", {},
     [](const BookOf &b) { return AncQryUnnCargoAssemble(stockCriteria(b, 0, {"QGcargo", "QGstock", "QGlotDate"}), *b.conn); }},
    {"balance-ys", "钱款结余 应收 today", {}, [](const BookOf &b) { return balances(b, 2); }},
    {"balance-yf", "钱款结余 应付 today", {}, [](const BookOf &b) { return balances(b, 1); }},
    {"balance-yk", "钱款结余 存款 today", {}, [](const BookOf &b) { return balances(b, 0); }},
    {"sales-30d-date", "销售统计, 30 days by 日期", {},
     [](const BookOf &b) { return goodsSums(b, "qXSD", 30, {"QGdateD", "QMact"}); }},
    {"sales-1y-goods", "销售统计, one year by goods (sizes in Garment) with 金额, 参考成本, 参考利润", {},
     [](const BookOf &b) { return goodsSums(b, "qXSD", 365, kGoodsSums + QStringList{"QGsizer"}); }},
    {"sales-10y-goods", "销售统计, ten years by goods with 金额, 参考成本, 参考利润", {},
     [](const BookOf &b) { return goodsSums(b, "qXSD", 3652, kGoodsSums); }},
    {"purchase-10y-trader-month", "进货统计, ten years by 供货厂商 and 月份", {},
     [](const BookOf &b) { return goodsSums(b, "qJHD", 3652, {"QGtrader", "QGmonthD", "QMact"}); }},
    {"purchase-1y-range-goods", "进货统计, one year, range C0001%, by goods", {},
     [](const BookOf &b) { return goodsSums(b, "qJHD", 365, {"QGcargo", "QMact"}, QStringLiteral("C0001%")); }},
    {"payments-10y-year-month", "付款统计, ten years by 年份 and 月份", {}, paymentsByYearMonth},
    {"overview-ys-month", "钱款进销存一览 应收, one month", {}, [](const BookOf &b) { return overview(b, 2); },
     [] { return YilMoneyStatements(2, kMonthBegin, kLast, {}); }},
    {"overview-yf-month", "钱款进销存一览 应付, one month", {}, [](const BookOf &b) { return overview(b, 1); },
     [] { return YilMoneyStatements(1, kMonthBegin, kLast, {}); }},
    {"overview-yk-month", "钱款进销存一览 存款, one month", {}, [](const BookOf &b) { return overview(b, 0); },
     [] { return YilMoneyStatements(0, kMonthBegin, kLast, {}); }},
    {"run-floor", "a run of no steps and a one-row statement", {}, runFloor},
    {"overview-place-goods", "进销存一览, the last month by 地点 and goods", {}, goodsOverview({"QGstock", "QGcargo"}), {},
     overviewSeries({"QGstock", "QGcargo"})},
    {"overview-goods", "进销存一览, the last month by goods", {}, goodsOverview({"QGcargo"}), {}, overviewSeries({"QGcargo"})},
    {"overview-goods-sizes", "进销存一览, the last month by goods and 尺码 (Garment)", {}, goodsOverview({"QGcargo", "QGsizer"}), {},
     overviewSeries({"QGcargo", "QGsizer"})},
    {"overview-batches", "进销存一览, the last month by goods and 生产批次 (Food)", {}, goodsOverview({"QGcargo", "QGlotDate"}), {},
     overviewSeries({"QGcargo", "QGlotDate"})},
};

double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// One run through TQryRun, waited for on an event loop.
struct RunResult {
    bool ok = false;
    QString error;
    double ms = 0;
    TQryRunStats stats;
    std::shared_ptr<Dataset> result;
};

RunResult runOn(TQryRun &run, const TQryRunPlan &plan)
{
    RunResult out;
    QEventLoop loop;
    QObject::connect(&run, &TQryRun::finished, &loop, &QEventLoop::quit);
    QObject::connect(&run, &TQryRun::failed, &loop, [&](const DbError &e) {
        out.error = e.message();
        loop.quit();
    });
    QObject::connect(&run, &TQryRun::stopped, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    run.start(plan);
    loop.exec();
    out.ms = double(t.nsecsElapsed()) / 1e6;
    out.result = run.result();
    out.ok = bool(out.result);
    out.stats = run.stats();
    return out;
}

RunResult runOurs(TBookJobs &jobs, const TQryRunPlan &plan)
{
    TQryRun run(jobs);
    return runOn(run, plan);
}

// The runs of a case: on one TQryRun that keeps its connection, as a window's,
// or each on a TQryRun of its own.
struct CaseRuns {
    TBookJobs &jobs;
    bool fresh;
    TQryRun kept{jobs};
    CaseRuns(TBookJobs &j, bool f) : jobs(j), fresh(f) { kept.setKeepConnection(true); }
    RunResult operator()(const TQryRunPlan &plan) { return fresh ? runOurs(jobs, plan) : runOn(kept, plan); }
};

// Rows as comparable text: keys folded, numbers in ten-thousandths.
QString cellText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.metaType() == QMetaType::fromType<Currency>())
        return QString::number(v.value<Currency>().units());
    if (v.metaType() == QMetaType::fromType<double>())
        return QString::number(std::llround(v.toDouble() * 10000));
    if (v.metaType() == QMetaType::fromType<qint64>() || v.metaType() == QMetaType::fromType<int>())
        return QString::number(v.toLongLong() * 10000);
    return v.toString().toLower();
}

// A row whose numbers all round to 0 at the fourth decimal counts as absent:
// the bare API's built-in sum leaves such rows at a few 1e-15.
void addRow(QStringList &out, const QStringList &cells, bool anyNumber, bool allZero)
{
    if (!(anyNumber && allZero))
        out << cells.join(u'|');
}

QStringList rowsOf(const Dataset &ds)
{
    QStringList out;
    for (int pos = 0; pos < ds.RecordCount(); ++pos) {
        QStringList cells;
        bool anyNumber = false, allZero = true;
        for (int f = 0; f < ds.FieldCount(); ++f) {
            const QVariant v = ds.valueAt(ds.rowIdAt(pos), f);
            cells << cellText(v);
            if (f >= 1 && (v.metaType() == QMetaType::fromType<Currency>() || v.metaType() == QMetaType::fromType<double>()
                           || v.metaType() == QMetaType::fromType<qint64>() || v.metaType() == QMetaType::fromType<int>())) {
                anyNumber = true;
                allZero = allZero && cells.last() == u'0';
            }
        }
        addRow(out, cells, anyNumber, allZero);
    }
    out.sort();
    return out;
}

// The bare API has no pinyin order: the rows are compared sorted.
QStringList runBare(sqlite3 *db, QString sql, const DbParams &params, double &ms)
{
    QElapsedTimer t;
    t.start();
    QStringList out;
    sqlite3_stmt *st = nullptr;
    sql.remove(QStringLiteral(" COLLATE ZH"));
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(db));
        return out;
    }
    for (const auto &[name, value] : params) {
        const QByteArray text = value.type == DbType::Date ? value.value.toDate().toString(Qt::ISODate).toUtf8()
                                                           : value.value.toString().toUtf8();
        sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, name.toUtf8().constData()), text.constData(), int(text.size()),
                          SQLITE_TRANSIENT);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cells;
        bool anyNumber = false, allZero = true;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                cells << QStringLiteral("NULL");
                break;
            case SQLITE_FLOAT:
            case SQLITE_INTEGER:
                if (i >= 1) {
                    anyNumber = true;
                    allZero = allZero && std::llround(sqlite3_column_double(st, i) * 10000) == 0;
                }
                cells << QString::number(std::llround(sqlite3_column_double(st, i) * 10000));
                break;
            default:
                cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))).toLower();
            }
        }
        addRow(out, cells, anyNumber, allZero);
    }
    sqlite3_finalize(st);
    out.sort();
    ms = double(t.nsecsElapsed()) / 1e6;
    return out;
}

// Statements merged by key as the overview merges them: one column per
// statement, a sum of 0 left empty, rows with nothing left out.
QStringList runBareMerged(sqlite3 *db, const QList<TYilMoneyStatement> &statements, double &ms)
{
    ms = 0;
    QHash<QString, QStringList> rows;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        double one = 0;
        for (const QString &line : runBare(db, statements[i].sql, statements[i].params, one)) {
            QStringList &cells = rows[line.section(u'|', 0, 0)];
            cells.resize(statements.size(), QStringLiteral("NULL"));
            const QString m = line.section(u'|', 1, 1);
            if (m != u'0')
                cells[i] = m;
        }
        ms += one;
    }
    QStringList out;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (it.value().count(QStringLiteral("NULL")) < it.value().size())
            out << it.key() + u'|' + it.value().join(u'|');
    out.sort();
    return out;
}

void printSpread(const char *label, const std::vector<double> &v, const char *unit)
{
    if (v.empty())
        return;
    const Spread s = spread(v);
    std::printf("  %-24s median %9.1f %s  (min %.1f, max %.1f, %zu runs)\n", label, s.median, unit, s.min, s.max, v.size());
}

// A till beside the runs; its figures when it has ended.
class Till {
public:
    void start(const QString &book, int seconds)
    {
        m_p.start(QStringLiteral(BOOKWORKER_PATH), {QStringLiteral("sell"), book, QStringLiteral("100"), QString::number(seconds)});
        m_p.waitForReadyRead(10000);
        m_p.readLine();   // "go"
    }
    void report()
    {
        m_p.waitForFinished(-1);
        const QList<QByteArray> f = m_p.readAllStandardOutput().trimmed().split(' ');
        if (f.value(0) != "done") {
            std::printf("  till: %s\n", m_p.readAllStandardError().constData());
            return;
        }
        std::printf("  till beside it: %s saves, %s failed; wait median %.1f ms, p99 %.1f ms, longest %.1f ms\n",
                    f.value(1).constData(), f.value(2).constData(), f.value(3).toDouble() / 1000, f.value(4).toDouble() / 1000,
                    f.value(5).toDouble() / 1000);
    }

private:
    QProcess m_p;
};

void removeTillSales(const QString &book)
{
    DbConnection conn;
    conn.open(book);
    DbTransaction tx(conn);
    const DbParams first{{QStringLiteral(":f"), 90000000}};
    conn.execute(QStringLiteral("DELETE FROM XSDdtl WHERE billID >= :f"), first);
    conn.execute(QStringLiteral("DELETE FROM XSD WHERE billID >= :f"), first);
    tx.commit();
}

// Cancels a run after `afterMs` (or its first progress when negative): ms to the end of its job.
double timedCancel(TBookJobs &jobs, const TQryRunPlan &plan, int afterMs)
{
    TQryRun run(jobs);
    QEventLoop loop;
    QElapsedTimer t;
    bool asked = false;
    const auto cancel = [&] {
        if (asked || !run.running())
            return;
        asked = true;
        t.start();
        run.cancel();
    };
    if (afterMs < 0)
        QObject::connect(&run, &TQryRun::progress, &loop, cancel);
    else
        QTimer::singleShot(afterMs, &loop, cancel);
    QObject::connect(&run, &TQryRun::stopped, &loop, &QEventLoop::quit);
    QObject::connect(&run, &TQryRun::finished, &loop, &QEventLoop::quit);
    QObject::connect(&run, &TQryRun::failed, &loop, &QEventLoop::quit);
    run.start(plan);
    loop.exec();
    return asked && !run.result() ? double(t.nsecsElapsed()) / 1e6 : -1;
}

// A result of `rows` rows: a goods code, a date, ten amounts.
void fillPrintRows(Dataset &ds, int rows)
{
    ds.addField(DataFieldDef(QStringLiteral("货号"), DbType::Text, 20));
    ds.addField(DataFieldDef(QStringLiteral("日期"), DbType::Date));
    for (int i = 1; i <= 10; ++i)
        ds.addField(DataFieldDef(QStringLiteral("金额%1").arg(i), DbType::Float));
    ds.CreateDataSet();
    const QDate first(2026, 1, 1);
    for (int r = 0; r < rows; ++r) {
        ds.Append();
        ds.Fields(0).setValue(QStringLiteral("C%1").arg(r % 50000, 5, 10, QLatin1Char('0')));
        ds.Fields(1).setValue(first.addDays(r % 365));
        for (int i = 2; i < 12; ++i)
            ds.Fields(i).setValue(double((r * 37 + i * 101) % 100000) / 100.0);
        ds.Post();
    }
    ds.First();
}

// Ms from the cancel, asked `afterMs` into the layout, to its end.
double cancelledPrint(const Dataset &ds, int afterMs)
{
    TQryGridPrint print(ds);
    RecordingCanvas canvas;
    QElapsedTimer t;
    t.start();
    const qint64 at = qint64(afterMs) * 1000000;
    print.progress = [&](int, int) { return t.nsecsElapsed() < at; };
    const TQryGridPrint::Outcome out = print.print(canvas, QPageSize(QPageSize::A4), QPageLayout::Portrait);
    return out == TQryGridPrint::Outcome::Cancelled ? double(t.nsecsElapsed() - at) / 1e6 : -1;
}

int printBench(const QStringList &args)
{
    int rows = 10000, runs = 5;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == u"--rows")
            rows = std::max(1, args[++i].toInt());
        else if (args[i] == u"--runs")
            runs = std::max(1, args[++i].toInt());
    }
    Dataset ds;
    fillPrintRows(ds, rows);
    std::printf("print: %d rows, 12 columns on a recording canvas (A4)\n", rows);
    std::vector<double> ms;
    int pages = 0, reports = 0, pageReports = 0;
    for (int i = 0; i <= runs; ++i) {
        TQryGridPrint print(ds);
        print.footerRow = true;
        print.headerLines = {QStringLiteral("《销售统计》"), QStringLiteral("日期范围：2026-01-01至2026-12-31")};
        print.footerLine = QStringLiteral("打印时间：2026-12-17 9:00:00");
        RecordingCanvas canvas;
        reports = pageReports = 0;
        print.progress = [&](int done, int) {
            ++reports;
            pageReports += done > rows;
            return true;
        };
        QElapsedTimer t;
        t.start();
        if (print.print(canvas, QPageSize(QPageSize::A4), QPageLayout::Portrait) != TQryGridPrint::Outcome::Printed) {
            std::printf("  not printed\n");
            return 1;
        }
        if (i > 0)   // the first is the warm-up
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        pages = print.pages();
    }
    printSpread("layout", ms, "ms");
    std::printf("  %d pages, %d progress reports (%d while drawing)\n", pages, reports, pageReports);
    Dataset big;
    fillPrintRows(big, 200000);
    std::vector<double> early, late;
    for (int i = 0; i < runs; ++i) {
        early.push_back(cancelledPrint(big, 300));
        late.push_back(cancelledPrint(big, 1000));
    }
    printSpread("cancel 200k, 0.3 s in", early, "ms");
    printSpread("cancel 200k, 1 s in", late, "ms");
    std::printf("  peak RSS %.0f MB\n", peakRssMb());
    return 0;
}

// Percentile of a copy of the values.
double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// The reconciliation lists: of random goods-place keys of the stock, and of
// every customer's receivables, each through TQryRun as the window runs it; the
// customers' also as the views' two statements on the bare API, alternating,
// with opening + changes compared.
int benchLists(TBookJobs &jobs, const BookOf &b, sqlite3 *bare, int keys)
{
    int failures = 0;
    const QDate end = QDate::currentDate(), listDate = AncQryUnnListDate(end);
    std::vector<std::pair<QString, QString>> goods;
    {
        DbStatement st(*b.conn, QStringLiteral("SELECT q.cargo, p.stock FROM tStockQty q JOIN tStockPlace p ON p.placeNo = q.placeNo"));
        while (st.next())
            goods.emplace_back(st.value(0).toString(), st.value(1).toString());
    }
    QRandomGenerator rng(59);
    std::vector<double> ms;
    // As the window runs its lists: one after another on one kept connection.
    TQryRun listRun(jobs);
    listRun.setKeepConnection(true);
    for (int i = 0; i < keys && !goods.empty(); ++i) {
        const auto &[cargo, stock] = goods[rng.bounded(quint32(goods.size()))];
        TQryUnnListKey key;
        key.cargo = cargo;
        key.stock = stock;
        const RunResult r = runOn(listRun, AncQryUnnCargoListPlan(b.industry, b.sizes, key, listDate, end, b.path));
        if (!r.ok) {
            std::printf("  list failed: %s\n", qPrintable(r.error));
            return 1;
        }
        ms.push_back(r.ms);
    }
    std::printf("lists of %d random goods-place keys (of %zu): median %.2f ms, p95 %.2f ms, longest %.2f ms\n", keys, goods.size(),
                percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1));

    QStringList customers;
    {
        DbStatement st(*b.conn, QStringLiteral("SELECT neter FROM tNeter WHERE defType = 3 ORDER BY neter"));
        while (st.next())
            customers << st.value(0).toString();
    }
    std::vector<double> ours, theirs;
    const QString opening = QStringLiteral("SELECT SUM(actMoney) FROM qUYS WHERE trader = :t AND dateD < :b");
    const QString rows = QStringLiteral("SELECT dateD, billName, billID, proof, actMoney FROM qUYS WHERE trader = :t AND dateD >= :b AND dateD < :e");
    const DbParams dates{{QStringLiteral(":b"), listDate.addDays(1)}, {QStringLiteral(":e"), end.addDays(1)}};
    for (const QString &c : customers) {
        TQryUnnListKey key;
        key.stock = c;
        const RunResult r = runOn(listRun, AncQryUnnMoneyListPlan(2, key, listDate, end, b.path));
        if (!r.ok) {
            std::printf("  list failed: %s\n", qPrintable(r.error));
            return 1;
        }
        ours.push_back(r.ms);
        const auto number = [](const QVariant &v) {
            return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toDouble() : v.toDouble();
        };
        double total = number(r.stats.scalar);
        for (int i = 0; i < r.result->RecordCount(); ++i)
            total += number(r.result->valueAt(r.result->rowIdAt(i), 4));
        if (!bare)
            continue;
        DbParams p = dates;
        p.append({QStringLiteral(":t"), c});
        double ms1 = 0, ms2 = 0;
        const QStringList o = runBare(bare, opening, p.mid(0, 1) + p.mid(2), ms1);
        const QStringList l = runBare(bare, rows, p, ms2);
        theirs.push_back(ms1 + ms2);
        double expected = o.value(0) == QStringLiteral("NULL") ? 0 : o.value(0).toDouble() / 10000;
        for (const QString &line : l)
            expected += line.section(u'|', 4, 4).toDouble() / 10000;
        if (std::fabs(total - expected) > 0.005 || r.result->RecordCount() != l.size()) {
            std::printf("  %s: opening + list %.4f (%d rows) against the views' %.4f (%lld rows)\n", qPrintable(c), total,
                        r.result->RecordCount(), expected, qint64(l.size()));
            ++failures;
        }
    }
    std::printf("receivables lists of %lld customers: median %.2f ms, p95 %.2f ms, longest %.2f ms\n", qint64(customers.size()),
                percentile(ours, 0.5), percentile(ours, 0.95), percentile(ours, 1));
    if (!theirs.empty())
        std::printf("  the views' statements, bare: median %.2f ms, p95 %.2f ms; ratio of medians %.2f\n", percentile(theirs, 0.5),
                    percentile(theirs, 0.95), percentile(theirs, 0.5) / std::max(percentile(ours, 0.5), 0.001));
    return failures;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == u"--print")
        return printBench(args.mid(1));
    if (args.isEmpty() || args[0].startsWith(u'-')) {
        std::fprintf(stderr, "usage: statbench <book> [--case NAME] [--runs N] [--check] [--writer] [--cancel] [--lists] [--sql] [--fresh] [--page-rows N]\n"
                             "       statbench --print [--rows ROWS] [--runs N]\n");
        return 2;
    }
    const QString book = args.takeFirst();
    QString only;
    int runs = 5;
    bool check = false, writer = false, cancel = false, lists = false, sql = false, fresh = false;
    int pageRows = 0;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--case" && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == u"--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == u"--check")
            check = true;
        else if (args[i] == u"--writer")
            writer = true;
        else if (args[i] == u"--cancel")
            cancel = true;
        else if (args[i] == u"--lists")
            lists = true;
        else if (args[i] == u"--sql")
            sql = true;
        else if (args[i] == u"--fresh")
            fresh = true;
        else if (args[i] == u"--page-rows" && i + 1 < args.size())
            pageRows = std::max(1, args[++i].toInt());
        else {
            std::fprintf(stderr, "statbench: unknown option %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (!QFile::exists(book)) {
        std::fprintf(stderr, "statbench: %s does not exist\n", qPrintable(book));
        return 2;
    }
    RegisterViewColumnTypes();
    TBookJobs jobs;
    sqlite3 *bare = nullptr;
    if (check)
        sqlite3_open_v2(QFile::encodeName(book).constData(), &bare, SQLITE_OPEN_READONLY, nullptr);
    // The money windows' Year() and Month() on the bare connection, as CAST(strftime(...)).
    if (bare)
        for (const char *fn : {"Year", "Month"})
            sqlite3_create_function(
                bare, fn, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, const_cast<char *>(fn[0] == 'Y' ? "%Y" : "%m"),
                [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                    sqlite3_value *day = argv[0];
                    if (sqlite3_value_type(day) == SQLITE_NULL) {
                        sqlite3_result_null(ctx);
                        return;
                    }
                    const QByteArray text(reinterpret_cast<const char *>(sqlite3_value_text(day)));
                    const int n = static_cast<const char *>(sqlite3_user_data(ctx))[1] == 'Y' ? text.left(4).toInt() : text.mid(5, 2).toInt();
                    sqlite3_result_int(ctx, n);
                },
                nullptr, nullptr);
    int failures = 0;
    BookOf book_;
    book_.path = book;
    DbConnection bookConn;
    const auto openBook = [&] {
        if (book_.conn)
            return;
        book_.conn = &bookConn;
        bookConn.open(book);
        book_.industry =
            ParseIndustry(bookConn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString());
        book_.sizes = book_.industry == TIndustry::Garment
                          ? bookConn.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('XSDdtl') WHERE name LIKE 'SZ__'")).toInt()
                          : 1;
    };
    for (const Case &c : kCases) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        TQryRunPlan plan;
        QString oneSql;
        DbParams oneParams;
        if (c.assemble) {
            openBook();
            QElapsedTimer planned;
            planned.start();
            const TQryAssembly a = c.assemble(book_);
            std::printf("%s: %s (plan chosen in %.1f ms: %lld steps)\n", c.name, c.what, double(planned.nsecsElapsed()) / 1e6,
                        qint64(a.plan.steps.size()));
            plan = a.plan;
            oneSql = a.sql;
            oneParams = a.params;
        } else {
            const TQrySumPlan sums = c.build();
            plan = sums.plan(book);
            oneSql = sums.oneStatement();
            oneParams = sums.oneStatementParams();
            std::printf("%s: %s\n", c.name, c.what);
        }
        plan.pageRows = pageRows;
        if (sql) {
            for (const TQryRunStep &s : plan.steps)
                std::printf("  step %s: %s\n", qPrintable(s.table), qPrintable(s.sql));
            std::printf("  final: %s\n", qPrintable(plan.finalSql));
            std::printf("  one statement: %s\n", qPrintable(oneSql));
        }
        CaseRuns ours(jobs, fresh), oursWhole(jobs, fresh);
        const RunResult warm = ours(plan);
        if (!warm.ok) {
            std::printf("  failed: %s\n", qPrintable(warm.error));
            ++failures;
            continue;
        }
        std::printf("  warm-up %.1f ms, %d rows\n", warm.ms, warm.result->RecordCount());
        // The one statement on the program's connection: what slicing adds beyond the layer.
        TQryRunPlan whole;
        whole.bookPath = book;
        whole.finalSql = oneSql;
        whole.finalParams = oneParams;
        whole.columnTypes = plan.columnTypes;
        std::vector<double> total, longest, longestStatement, slices, pages, bareMs, wholeMs, ratios;
        for (int i = 0; i < runs; ++i) {
            const RunResult r = ours(plan);
            total.push_back(r.ms);
            longest.push_back(r.stats.longestReadMs);
            longestStatement.push_back(r.stats.longestStatementMs);
            slices.push_back(r.stats.slices);
            pages.push_back(r.stats.pages);
            if (check) {
                double ms = 0;
                QStringList theirs;
                if (c.statements) {
                    theirs = runBareMerged(bare, c.statements(), ms);
                } else if (c.series) {
                    theirs = c.series(book_, ms);
                } else {
                    wholeMs.push_back(oursWhole(whole).ms);
                    theirs = runBare(bare, oneSql, oneParams, ms);
                }
                bareMs.push_back(ms);
                if (ms > 0)
                    ratios.push_back(r.ms / ms);   // the pair ran back to back: less of the load's swings
                const QStringList ours = r.ok ? rowsOf(*r.result) : QStringList();
                if (ours != theirs) {
                    std::printf("  run %d: rows differ from the one statement (%lld against %lld)\n", i + 1, qint64(ours.size()),
                                qint64(theirs.size()));
                    for (qsizetype k = 0, shown = 0; k < std::max(ours.size(), theirs.size()) && shown < 3; ++k)
                        if (ours.value(k) != theirs.value(k)) {
                            std::printf("    ours %s | bare %s\n", qPrintable(ours.value(k)), qPrintable(theirs.value(k)));
                            ++shown;
                        }
                    ++failures;
                }
            }
        }
        printSpread("total", total, "ms");
        printSpread("longest read", longest, "ms");
        printSpread("longest statement", longestStatement, "ms");
        printSpread("slices", slices, "");
        printSpread("pages", pages, "");
        if (check) {
            if (!wholeMs.empty())
                printSpread("one statement, ours", wholeMs, "ms");
            printSpread(c.series ? "the series of statements" : c.statements ? "bare statements" : "bare one statement", bareMs, "ms");
            std::printf("  ratio ours/bare (medians) %.2f\n", spread(total).median / spread(bareMs).median);
            if (!ratios.empty()) {
                const Spread perRun = spread(ratios);
                std::printf("  ratio ours/bare per run: median %.2f (min %.2f, max %.2f)\n", perRun.median, perRun.min, perRun.max);
            }
        }
        if (writer) {
            Till till;
            till.start(book, int(std::ceil(spread(total).median * runs / 1000.0)) + 2);
            std::vector<double> withTill, longestWithTill, statementWithTill;
            for (int i = 0; i < runs; ++i) {
                const RunResult r = ours(plan);
                withTill.push_back(r.ms);
                longestWithTill.push_back(r.stats.longestReadMs);
                statementWithTill.push_back(r.stats.longestStatementMs);
            }
            till.report();
            printSpread("total beside the till", withTill, "ms");
            printSpread("longest read, till", longestWithTill, "ms");
            printSpread("longest statement, till", statementWithTill, "ms");
            removeTillSales(book);
        }
        if (cancel) {
            std::vector<double> afterProgress, inside;
            for (int i = 0; i < runs; ++i) {
                afterProgress.push_back(timedCancel(jobs, plan, -1));
                inside.push_back(timedCancel(jobs, plan, 300));
            }
            printSpread("cancel, first progress", afterProgress, "ms");
            printSpread("cancel, 0.3 s in", inside, "ms");
        }
        std::printf("  peak RSS %.0f MB\n", peakRssMb());
        std::fflush(stdout);
    }
    if (lists) {
        openBook();
        failures += benchLists(jobs, book_, bare, 1000);
    }
    if (bare)
        sqlite3_close(bare);
    return failures == 0 ? 0 : 1;
}
