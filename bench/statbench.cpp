// The statistics cases through their real builders and TQryRun, to the
// dataset handed over on the UI thread: median of the runs after a warm-up
// for the whole run, the longest read of the book, the slices and the peak
// memory.
//   --check   alternates each run with the case's one statement on the bare
//             sqlite3 API (its SQLite form, the built-in sum) and compares the
//             rows: keys without case, numbers to the fourth decimal; the one
//             statement through TQryRun unsliced is timed beside them.
//   --writer  runs a till beside the runs (tools/bookworker sell, a five-row
//             sale every 100 ms): median, p99 and longest wait, failed saves;
//             its sales are deleted again at the end.
//   --cancel  cancels runs after their first progress and 0.3 s in: time to
//             the end of the job (connection closed).
// The till writes: run it on a copy of a bench book.
//
//   statbench <book> [--case NAME] [--runs N] [--check] [--writer] [--cancel]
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
#include "AncQryRules.h"
#include "../tests/statistics/QryTestCriteria.h"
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
#include <QTimer>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The bench books' last bill day.
const QDate kLast(2026, 12, 17);

struct Case {
    const char *name;
    const char *what;
    std::function<TQryAssembly(const QString &book)> build;
};

// A goods window as the criteria view builds it, on the book's trade.
TQryCriteria goodsWindow(const QString &book, const char *source, QDate from, QDate to, const QStringList &ticked)
{
    DbConnection conn;
    conn.open(book);
    // The trade by the rows' columns: batches in Food, size columns in Garment.
    const auto count = [&](const char *like) {
        return conn.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('XSDdtl') WHERE name LIKE :n"), {{QStringLiteral(":n"), QLatin1String(like)}}).toInt();
    };
    const int sizes = count("SZ%");
    const TIndustry industry = count("lotDate") > 0 ? TIndustry::Food : sizes > 0 ? TIndustry::Garment : TIndustry::Spares;
    TQryCriteria c = goodsCriteria(book, industry, sizes, QLatin1String(source), from, to);
    tickBoxes(c.groups, ticked);
    tickBoxes(c.money, ticked);
    return c;
}

// The money window's sums by year and month of the payments.
TQryAssembly paymentsByYearMonth(const QString &book)
{
    TQryCriteria c;
    c.kind = TQrySumKind::Money;
    c.source = c.rangeTable = QStringLiteral("FKD");
    c.dateB = kLast.addYears(-10).addDays(1);
    c.dateE = kLast;
    TQrySumBoxesInput in;
    in.cargoo = false;
    c.groups = AncQrySumGroupBoxes(in);
    for (TQryBox &b : c.groups)
        b.ticked = b.name == u"QGyearD" || b.name == u"QGmonthD";
    c.rightQ = {true, true, true, true};
    c.bookPath = book;
    return AncQryAssemble(c);
}

const QStringList kGoodsSums{QStringLiteral("QGcargo"), QStringLiteral("QMact"), QStringLiteral("QMway1"), QStringLiteral("QMway2")};

const Case kCases[] = {
    {"sales-30d-by-date", "销售统计, 30 days by 日期",
     [](const QString &b) { return AncQryAssemble(goodsWindow(b, "qXSD", kLast.addDays(-29), kLast, {QStringLiteral("QGdateD"), QStringLiteral("QMact")})); }},
    {"sales-1y-goods", "销售统计, one year by goods (sizes in Garment), 金额 参考成本 参考利润",
     [](const QString &b) {
         return AncQryAssemble(goodsWindow(b, "qXSD", kLast.addYears(-1).addDays(1), kLast, kGoodsSums + QStringList{QStringLiteral("QGsizer")}));
     }},
    {"sales-10y-goods", "销售统计, ten years by goods, 金额 参考成本 参考利润",
     [](const QString &b) { return AncQryAssemble(goodsWindow(b, "qXSD", kLast.addYears(-10).addDays(1), kLast, kGoodsSums)); }},
    {"purchase-10y-trader-month", "进货统计, ten years by 供货厂商 and 月份",
     [](const QString &b) {
         return AncQryAssemble(goodsWindow(b, "qJHD", kLast.addYears(-10).addDays(1), kLast,
                                           {QStringLiteral("QGtrader"), QStringLiteral("QGmonthD"), QStringLiteral("QMact")}));
     }},
    {"purchase-1y-range-goods", "进货统计, one year, range C0001%, by goods",
     [](const QString &b) {
         TQryCriteria c = goodsWindow(b, "qJHD", kLast.addYears(-1).addDays(1), kLast, {QStringLiteral("QGcargo"), QStringLiteral("QMact")});
         c.cargoRange = QStringLiteral("C0001%");
         return AncQryAssemble(c);
     }},
    {"payments-10y-year-month", "付款统计, ten years by 年份 and 月份", paymentsByYearMonth},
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

RunResult runOurs(TBookJobs &jobs, const TQryRunPlan &plan)
{
    TQryRun run(jobs);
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

QStringList rowsOf(const Dataset &ds)
{
    QStringList out;
    for (int pos = 0; pos < ds.RecordCount(); ++pos) {
        QStringList cells;
        for (int f = 0; f < ds.FieldCount(); ++f)
            cells << cellText(ds.valueAt(ds.rowIdAt(pos), f));
        out << cells.join(u'|');
    }
    return out;
}

// The one statement on the bare API, its rows as above.
QStringList runBare(sqlite3 *db, const TQryAssembly &p, double &ms)
{
    QElapsedTimer t;
    t.start();
    QStringList out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, p.sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(db));
        return out;
    }
    for (const auto &[name, value] : p.params) {
        const QByteArray text = value.type == DbType::Date ? value.value.toDate().toString(Qt::ISODate).toUtf8()
                                                           : value.value.toString().toUtf8();
        sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, name.toUtf8().constData()), text.constData(), int(text.size()),
                          SQLITE_TRANSIENT);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                cells << QStringLiteral("NULL");
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                cells << QString::number(std::llround(sqlite3_column_double(st, i) * 10000));
                break;
            default:
                cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))).toLower();
            }
        }
        out << cells.join(u'|');
    }
    sqlite3_finalize(st);
    ms = double(t.nsecsElapsed()) / 1e6;
    return out;
}

void printSpread(const char *label, const std::vector<double> &v, const char *unit)
{
    if (v.empty())
        return;
    const Spread s = spread(v);
    std::printf("  %-22s median %9.1f %s  (min %.1f, max %.1f, %zu runs)\n", label, s.median, unit, s.min, s.max, v.size());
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

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == u"--print")
        return printBench(args.mid(1));
    if (args.isEmpty() || args[0].startsWith(u'-')) {
        std::fprintf(stderr, "usage: statbench <book> [--case NAME] [--runs N] [--check] [--writer] [--cancel]\n"
                             "       statbench --print [--rows ROWS] [--runs N]\n");
        return 2;
    }
    const QString book = args.takeFirst();
    QString only;
    int runs = 5;
    bool check = false, writer = false, cancel = false;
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
    int failures = 0;
    for (const Case &c : kCases) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        const TQryAssembly sums = c.build(book);
        const TQryRunPlan plan = sums.plan;
        std::printf("%s: %s\n", c.name, c.what);
        const RunResult warm = runOurs(jobs, plan);
        if (!warm.ok) {
            std::printf("  failed: %s\n", qPrintable(warm.error));
            ++failures;
            continue;
        }
        std::printf("  warm-up %.1f ms, %d rows\n", warm.ms, warm.result->RecordCount());
        // The one statement on the program's connection: what slicing adds beyond the layer.
        TQryRunPlan whole;
        whole.bookPath = book;
        whole.finalSql = sums.sql;
        whole.finalParams = sums.params;
        whole.columnTypes = plan.columnTypes;
        std::vector<double> total, longest, slices, bareMs, wholeMs;
        for (int i = 0; i < runs; ++i) {
            const RunResult r = runOurs(jobs, plan);
            total.push_back(r.ms);
            longest.push_back(r.stats.longestReadMs);
            slices.push_back(r.stats.slices);
            if (check) {
                wholeMs.push_back(runOurs(jobs, whole).ms);
                double ms = 0;
                const QStringList theirs = runBare(bare, sums, ms);
                bareMs.push_back(ms);
                if (!r.ok || rowsOf(*r.result) != theirs) {
                    std::printf("  run %d: rows differ from the one statement\n", i + 1);
                    ++failures;
                }
            }
        }
        printSpread("total", total, "ms");
        printSpread("longest read", longest, "ms");
        printSpread("slices", slices, "");
        if (check) {
            printSpread("one statement, ours", wholeMs, "ms");
            printSpread("bare one statement", bareMs, "ms");
            std::printf("  ratio ours/bare (medians) %.2f; bare/ours %.2f\n", spread(total).median / spread(bareMs).median,
                        spread(bareMs).median / spread(total).median);
        }
        if (writer) {
            Till till;
            till.start(book, int(std::ceil(spread(total).median * runs / 1000.0)) + 2);
            std::vector<double> withTill, longestWithTill;
            for (int i = 0; i < runs; ++i) {
                const RunResult r = runOurs(jobs, plan);
                withTill.push_back(r.ms);
                longestWithTill.push_back(r.stats.longestReadMs);
            }
            till.report();
            printSpread("total beside the till", withTill, "ms");
            printSpread("longest read, till", longestWithTill, "ms");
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
    if (bare)
        sqlite3_close(bare);
    return failures == 0 ? 0 : 1;
}
