// Opens a 200,000-row snapshot, filters and sorts it, and compares the open
// with a bare sqlite3 step loop over the same statement; then shows it in a
// table view (offscreen), scrolls to the end, and filters it with the view
// attached; opens the goods register of a book with 50,000 goods against the
// same loop; saves a bill's 50 rows by UpdateBatch against raw prepared
// inserts of the same rows (the book's stock triggers run on both sides). Run by hand:
//   build/bench/bench_dataset [rows]
//   build/bench/bench_dataset --used <copy of a used book> [saves] [--default-heap]
#include "Dataset.h"
#include "DatasetModel.h"
#include "DbDdl.h"
#include "HeapTuning.h"
#include "TavuBook.h"
#include "TavuDBSQL.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

const char *const kSql = "SELECT * FROM XSDdtl";

void makeBook(DbConnection &conn, int rows)
{
    const auto col = [](const char *n, const char *t) {
        return DbDdl::columnDef(QString::fromUtf8(n), QString::fromUtf8(t));
    };
    conn.execute(QStringLiteral("CREATE TABLE XSDdtl (%1, %2, %3, %4, %5, %6, %7, %8)")
                     .arg(col("id", "INT IDENTITY"), col("billID", "INT"), col("cargo", "NVARCHAR(20)"),
                          col("cgName", "NVARCHAR(30)"), col("qty", "NUMERIC(19,4)"), col("actPrice", "MONEY"),
                          col("dateD", "SMALLDATETIME"), col("rowMark", "NVARCHAR(20)")));
    conn.beginTrans();
    DbStatement ins(conn, QStringLiteral("INSERT INTO XSDdtl (billID, cargo, cgName, qty, actPrice, dateD, rowMark) "
                                         "VALUES (:b, :c, :n, :q, :p, :d, :m)"));
    const QDate start(2024, 1, 1);
    for (int i = 0; i < rows; ++i) {
        ins.bind(QStringLiteral(":b"), i / 8);
        ins.bind(QStringLiteral(":c"), QStringLiteral("A%1").arg((i * 7919) % 20000, 5, 10, QLatin1Char('0')));
        ins.bind(QStringLiteral(":n"), QStringLiteral("货品名称%1").arg(i % 5000));
        ins.bind(QStringLiteral(":q"), Currency::fromUnits((i % 97) * 10000));
        ins.bind(QStringLiteral(":p"), Currency::fromUnits(12345 + i % 1000));
        ins.bind(QStringLiteral(":d"), start.addDays(i % 700));
        ins.bind(QStringLiteral(":m"), (i % 3) ? DbValue(QStringLiteral("备注")) : DbValue::null());
        ins.next();
        ins.reset();
    }
    conn.commitTrans();
}

// The bare loop: every column of every row read through the C API.
qint64 plainLoop(sqlite3 *db, const char *sql = kSql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    qint64 sink = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(st, i); break;
            case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(st, i)); break;
            case SQLITE_TEXT: sink += sqlite3_column_bytes(st, i) + (sqlite3_column_text(st, i) != nullptr); break;
            default: break;
            }
        }
    }
    sqlite3_finalize(st);
    return sink;
}

// Milliseconds of this thread's CPU time: other programs on a busy machine
// change the wall clock far more than what the thread itself spends.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double timed(const std::function<void()> &f)
{
    const double start = cpuMs();
    f();
    return cpuMs() - start;
}

double bestOf(int runs, const std::function<void()> &f)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r)
        best = std::min(best, timed(f));
    return best;
}

// Thread CPU and wall time of one run, in milliseconds.
struct Times {
    double cpu = 0, wall = 0;
};

Times timedBoth(const std::function<void()> &f)
{
    QElapsedTimer wall;
    wall.start();
    const double start = cpuMs();
    f();
    return {cpuMs() - start, double(wall.nsecsElapsed()) / 1e6};
}

// Best, median and worst of the runs.
QString spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return QStringLiteral("best %1, median %2, worst %3 ms")
        .arg(v.front(), 0, 'f', 1)
        .arg(v[v.size() / 2], 0, 'f', 1)
        .arg(v.back(), 0, 'f', 1);
}

void report(const char *what, const std::vector<Times> &runs)
{
    std::vector<double> cpu, wall;
    for (const Times &t : runs) {
        cpu.push_back(t.cpu);
        wall.push_back(t.wall);
    }
    std::printf("%s\n    cpu  %s\n    wall %s\n", what, qPrintable(spread(cpu)), qPrintable(spread(wall)));
}

// Counts the paints of a view's viewport, so that a run ends only when the
// view has painted what it was asked to show.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

void paintNow(PaintCounter &counter)
{
    const int before = counter.paints;
    while (counter.paints == before)
        QApplication::processEvents();
}

// The goods of a book as genbook makes them.
void addGoods(DbConnection &conn, int goods)
{
    conn.beginTrans();
    DbStatement st(conn, QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, barcode, supplyNeter, setPrice, newPrice, "
                                        "retPrice, lotPrice, attr1, attr2, stopp) "
                                        "VALUES(?1, ?2, '个', ?1, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    for (int i = 1; i <= goods; ++i) {
        const int tag = 10 + (i * 7919) % 490;
        st.reset();
        st.bind(1, QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')));
        st.bind(2, QStringLiteral("货品%1").arg(i, 6, 10, QLatin1Char('0')));
        st.bind(3, QStringLiteral("供应商%1").arg(i % 40, 3, 10, QLatin1Char('0')));
        st.bind(4, Currency::fromInt(tag));
        st.bind(5, Currency::fromInt(tag / 2));
        st.bind(6, Currency::fromInt(tag * 9 / 10));
        st.bind(7, Currency::fromInt(tag * 7 / 10));
        st.bind(8, QStringLiteral("款%1").arg(i % 997, 3, 10, QLatin1Char('0')));
        st.bind(9, QStringLiteral("色%1").arg(i % 13, 2, 10, QLatin1Char('0')));
        st.bind(10, i % 50 == 0);
        st.next();
    }
    conn.commitTrans();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct BillRow {
    QString cargo;
    Currency qty, price, money;
    std::vector<int> sizes;   // Garment: SZ01 ..
};

// A bill's rows saved by the dataset: appended, then one UpdateBatch (timed).
Times saveByDataset(DbConnection &conn, int bill, const std::vector<BillRow> &rows)
{
    Dataset ds(&conn);
    ds.setLockType(LockType::BatchOptimistic);
    ds.Open(QStringLiteral("SELECT * FROM XSDdtl WHERE billID = :b"), {{QStringLiteral(":b"), bill}});
    for (const BillRow &r : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("billID")).setValue(bill);
        ds.FieldByName(QStringLiteral("cargo")).setValue(r.cargo);
        ds.FieldByName(QStringLiteral("qty")).setValue(QVariant::fromValue(r.qty));
        ds.FieldByName(QStringLiteral("actPrice")).setValue(QVariant::fromValue(r.price));
        ds.FieldByName(QStringLiteral("actMoney")).setValue(QVariant::fromValue(r.money));
        ds.FieldByName(QStringLiteral("discount")).setValue(QVariant::fromValue(Currency::fromInt(1)));
        for (size_t k = 0; k < r.sizes.size(); ++k)
            ds.FieldByName(SizeColumnName(int(k) + 1)).setValue(r.sizes[k]);
        ds.Post();
    }
    return timedBoth([&] { ds.UpdateBatch(); });
}

// The same rows by one prepared INSERT on the bare API, in one transaction (timed whole).
Times saveRaw(sqlite3 *db, int bill, const std::vector<BillRow> &rows)
{
    QString cols, params;
    for (size_t k = 0; k < rows.front().sizes.size(); ++k) {
        cols += u',' + SizeColumnName(int(k) + 1);
        params += QStringLiteral(",?%1").arg(k + 6);
    }
    const QByteArray sql = QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney, discount%1) "
                                          "VALUES(?1, ?2, ?3, ?4, ?5, 1%2)")
                               .arg(cols, params)
                               .toUtf8();
    return timedBoth([&] {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        for (const BillRow &r : rows) {
            const QByteArray cargo = r.cargo.toUtf8();
            sqlite3_bind_int(st, 1, bill);
            sqlite3_bind_text(st, 2, cargo.constData(), int(cargo.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, r.qty.toDouble());
            sqlite3_bind_double(st, 4, r.price.toDouble());
            sqlite3_bind_double(st, 5, r.money.toDouble());
            for (size_t k = 0; k < r.sizes.size(); ++k)
                sqlite3_bind_int(st, int(k) + 6, r.sizes[k]);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
}

// A new book of the trade, first opened, with `goods` goods.
void makeRealBook(DbConnection &conn, const QString &path, TIndustry industry, int sizes, int goods)
{
    if (!CreateAccountBook(path, industry, uint8_t(sizes))) {
        std::fprintf(stderr, "could not make the book\n");
        std::exit(1);
    }
    conn.open(path);
    UpgradeBook(industry, sizes, conn);
    addGoods(conn, goods);
}

void goodsRegister(const QString &dirPath)
{
    DbConnection conn;
    makeRealBook(conn, dirPath + QStringLiteral("/goods.MHTV"), TIndustry::Spares, 1, 50000);
    // The register: every goods with every column.
    const char *const registerSql = "SELECT * FROM tCargo";
    double plain = 1e300, open = 1e300;
    qint64 sink = 0;
    Dataset reg(&conn);
    for (int r = 0; r < 9; ++r) {
        plain = std::min(plain, timed([&] { sink += plainLoop(conn.handle(), registerSql); }));
        reg.Close();
        open = std::min(open, timed([&] { reg.Open(QString::fromUtf8(registerSql)); }));
    }
    std::printf("\ngoods register (%d goods, %d columns, best of 9 alternating, thread CPU): plain loop %.1f ms, "
                "Dataset::Open %.1f ms (%.2f x)%s\n",
                reg.RecordCount(), reg.FieldCount(), plain, open, open / plain, sink == 42 ? " " : "");
}

// A 50-row sale saved alternately both ways, each under a head of its own, in a
// book of the trade (the stock triggers, with their size columns and in Food books the
// totals per goods and place, run on both sides).
void billSaves(const QString &dirPath, TIndustry industry, int sizes)
{
    DbConnection conn;
    makeRealBook(conn, dirPath + QStringLiteral("/bill%1.MHTV").arg(int(industry)), industry, sizes, 5000);
    for (int bill = 1; bill <= 200; ++bill)
        conn.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(:b, '2026-12-16', '门店一', '客户001')"),
                     {{QStringLiteral(":b"), bill}});
    std::vector<BillRow> rows;
    for (int i = 0; i < 50; ++i) {
        BillRow r{QStringLiteral("C%1").arg(1 + (i * 997) % 5000, 6, 10, QLatin1Char('0')), Currency::fromInt(1 + i % 5),
                  Currency::fromInt(12), Currency::fromInt(12 * (1 + i % 5)), {}};
        for (int k = 1; sizes > 1 && k <= sizes; ++k)
            r.sizes.push_back(k == 1 ? 1 + i % 5 : 0);
        rows.push_back(r);
    }
    std::vector<double> wall[2], cpu[2];
    for (int bill = 1; bill + 1 <= 200; bill += 2) {
        const Times a = saveByDataset(conn, bill, rows), b = saveRaw(conn.handle(), bill + 1, rows);
        wall[0].push_back(a.wall);
        cpu[0].push_back(a.cpu);
        wall[1].push_back(b.wall);
        cpu[1].push_back(b.cpu);
    }
    auto report = [](const char *what, std::vector<double> (&v)[2]) {
        for (auto &side : v)
            std::sort(side.begin(), side.end());
        std::printf("  %s: UpdateBatch median %.2f ms (p10 %.2f, p90 %.2f), raw inserts median %.2f ms (p10 %.2f, p90 %.2f), "
                    "ratio of medians %.2f\n",
                    what, median(v[0]), v[0][10], v[0][90], median(v[1]), v[1][10], v[1][90], median(v[0]) / median(v[1]));
    };
    std::printf("50-row bill in a %s book (%d size columns), 100 saves each way, alternating:\n", qPrintable(IndustryText(industry)),
                sizes);
    report("thread CPU", cpu);
    report("wall, commit included", wall);
}

// A 25-row sale saved alternately both ways on a used book (a copy of a
// genbook book after `genbook --use`): the save path of a book in service,
// whose deleted bills left free pages and whose triggers free and regrow
// memory at every statement.
int usedBookSaves(const QString &path, int saves)
{
    DbConnection conn;
    conn.open(path);
    const TIndustry industry = ParseIndustry(
        conn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString());
    const int sizes = industry == TIndustry::Garment
                          ? conn.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('XSDdtl') WHERE name LIKE 'SZ__'")).toInt()
                          : 1;
    const int first = conn.scalar(QStringLiteral("SELECT ifnull(max(billID),0) FROM XSD")).toInt() + 1;
    conn.beginTrans();
    for (int bill = first; bill < first + 2 * saves; ++bill)
        conn.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(:b, '2026-12-16', '门店一', '客户001')"),
                     {{QStringLiteral(":b"), bill}});
    conn.commitTrans();
    std::vector<BillRow> rows;
    for (int i = 0; i < 25; ++i) {
        BillRow r{QStringLiteral("C%1").arg(1 + (i * 1997) % 50000, 6, 10, QLatin1Char('0')), Currency::fromInt(1 + i % 5),
                  Currency::fromInt(12), Currency::fromInt(12 * (1 + i % 5)), {}};
        for (int k = 1; sizes > 1 && k <= sizes; ++k)
            r.sizes.push_back(k == 1 ? 1 + i % 5 : 0);
        rows.push_back(r);
    }
    std::vector<Times> layer, bare;
    for (int i = 0; i < saves; ++i) {
        layer.push_back(saveByDataset(conn, first + 2 * i, rows));
        bare.push_back(saveRaw(conn.handle(), first + 2 * i + 1, rows));
    }
    std::vector<double> ratioCpu, ratioWall;
    for (int i = 0; i < saves; ++i) {
        ratioCpu.push_back(layer[size_t(i)].cpu / bare[size_t(i)].cpu);
        ratioWall.push_back(layer[size_t(i)].wall - bare[size_t(i)].wall);
    }
    std::printf("25-row sale on the used book %s (%s), %d saves each way, alternating:\n", qPrintable(path),
                qPrintable(IndustryText(industry)), saves);
    report("  UpdateBatch (the layer)", layer);
    report("  bare prepared INSERTs in one transaction", bare);
    QString cpuRatios = spread(ratioCpu);
    cpuRatios.chop(3);   // a ratio, not milliseconds
    std::printf("  per pair: cpu layer/bare %s; wall layer - bare %s\n", qPrintable(cpuRatios), qPrintable(spread(ratioWall)));
    conn.beginTrans();
    conn.execute(QStringLiteral("DELETE FROM XSDdtl WHERE billID >= :b"), {{QStringLiteral(":b"), first}});
    conn.execute(QStringLiteral("DELETE FROM XSD WHERE billID >= :b"), {{QStringLiteral(":b"), first}});
    conn.commitTrans();
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // --default-heap: glibc's own trimming, to show what the program's setting saves.
    const bool defaultHeap = argc > 1 && qstrcmp(argv[argc - 1], "--default-heap") == 0;
    if (!defaultHeap)
        KeepHeapUntrimmed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--used") == 0) {
        RegisterViewColumnTypes();
        return usedBookSaves(QString::fromLocal8Bit(argv[2]), argc > 3 && argv[3][0] != '-' ? std::max(5, atoi(argv[3])) : 40);
    }
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.MHTV"));
    DbConnection::createBookFile(path);
    DbConnection conn;
    conn.open(path);
    makeBook(conn, rows);

    // The two alternate, so that a busy machine slows both alike; the best of each counts.
    qint64 sink = 0;
    Dataset ds(&conn);
    ds.setLockType(LockType::BatchOptimistic);
    double plain = 1e300, open = 1e300;
    for (int r = 0; r < 7; ++r) {
        plain = std::min(plain, timed([&] { sink += plainLoop(conn.handle()); }));
        ds.Close();
        open = std::min(open, timed([&] { ds.Open(QString::fromUtf8(kSql)); }));
    }
    std::printf("rows: %d (best of several runs, thread CPU time)\n", ds.RecordCount());
    std::printf("plain sqlite3 step loop: %8.1f ms\n", plain);
    std::printf("Dataset::Open:           %8.1f ms  (%.2f x the plain loop)\n", open, open / plain);

    int kept = 0;
    const double filter = bestOf(5, [&] {
        ds.setFiltered(false);
        ds.setFilter(QStringLiteral("qty > 50 AND cargo LIKE 'A1*' OR rowMark = NULL"));
        ds.setFiltered(true);
        kept = ds.RecordCount();
    });
    std::printf("filter (3 conditions):   %8.1f ms  (%d rows kept)\n", filter, kept);
    ds.setFiltered(false);
    const double sort = bestOf(5, [&] {
        ds.setSort(QString());
        ds.setSort(QStringLiteral("cargo ASC, dateD DESC"));
    });
    std::printf("sort (text, date):       %8.1f ms\n", sort);
    const double sortNum = bestOf(5, [&] {
        ds.setSort(QString());
        ds.setSort(QStringLiteral("qty DESC, actPrice"));
    });
    std::printf("sort (two amounts):      %8.1f ms\n", sortNum);
    const double sortName = bestOf(5, [&] {
        ds.setSort(QString());
        ds.setSort(QStringLiteral("cgName DESC, billID"));
    });
    std::printf("sort (Chinese name, int):%8.1f ms\n", sortName);
    ds.Close();

    // A grid: open, show in a table view and scroll to the end, alternating
    // with the bare loop; then filter with scattered matches (one row in 97)
    // with the view attached, alternating with the same filter without a view.
    constexpr int kRuns = 9;
    const QString scattered = QStringLiteral("qty = 5");
    std::vector<Times> plainRuns, shown, filterShown, unfilterShown, filterAlone;
    int shownRows = 0, headerRows = 0, filteredRows = 0;
    for (int r = 0; r < kRuns; ++r) {
        plainRuns.push_back(timedBoth([&] { sink += plainLoop(conn.handle()); }));
        Dataset grid(&conn);
        grid.setLockType(LockType::BatchOptimistic);
        DatasetModel model(&grid);
        QTableView view;
        view.resize(1000, 700);
        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        shown.push_back(timedBoth([&] {
            grid.Open(QString::fromUtf8(kSql));
            view.setModel(&model);
            view.show();
            view.scrollToBottom();
            paintNow(counter);
        }));
        shownRows = model.rowCount();
        filterShown.push_back(timedBoth([&] {
            grid.setFilter(scattered);
            grid.setFiltered(true);
            paintNow(counter);
        }));
        filteredRows = model.rowCount();
        headerRows = view.verticalHeader()->count();
        unfilterShown.push_back(timedBoth([&] {
            grid.setFiltered(false);
            paintNow(counter);
        }));
        view.setModel(nullptr);
        filterAlone.push_back(timedBoth([&] {
            grid.setFilter(scattered);
            grid.setFiltered(true);
        }));
        if (view.verticalScrollBar()->value() < 0)
            return 2;
    }
    std::printf("\n%d runs, alternating:\n", kRuns);
    report("plain sqlite3 step loop", plainRuns);
    report(qPrintable(QStringLiteral("open + show in a table view + scroll to the end (%1 rows)").arg(shownRows)),
           shown);
    report(qPrintable(QStringLiteral("filter \"%1\" with the view attached (%2 rows kept, header %3)")
                          .arg(scattered)
                          .arg(filteredRows)
                          .arg(headerRows)),
           filterShown);
    report("filter switched off again, view attached", unfilterShown);
    report("the same filter without a view", filterAlone);
    goodsRegister(dir.path());
    billSaves(dir.path(), TIndustry::Spares, 1);
    billSaves(dir.path(), TIndustry::Food, 1);
    billSaves(dir.path(), TIndustry::Garment, 10);
    return sink == 42 ? 1 : 0;
}
