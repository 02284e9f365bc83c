// The stock-taking calculation on a large book made by genbook, at its busiest
// place (总仓 holds every goods), with N counts, for the day today and a year
// back: DoPanCalc against the same statements run through the bare sqlite3 API
// (our SQL functions registered, the book's triggers firing on both sides),
// the two alternating which goes first in each run; the bare side also with
// the larger page cache the program's side sets, and the earlier form (the
// stock moved by the row triggers, one firing per row) beside them. Then the waits of another
// connection's 5-row sales saves (tools/bookworker sell, one every 500 ms)
// while the calculation runs, and the time the counts grid's goods-code
// editor (its pick list of every code) takes to open.
//
//   bench_stocktake <book file> [--runs N] [--counts 5000] [--place 总仓] [--steps] [--floor] [--first] [--days 0,365]
//
// --days 0,365 the days back to count at (each run alone with --first, whose
// bills would be later rows for the days before).
// --first gives every side a new counted bill without rows in each run: the
// first calculation from "盘点辅助", not a re-run over the bill's earlier rows.
// --steps prints the time of each statement of the bare side's runs (the
// statement's start and its milliseconds), to see where a calculation goes;
// then the same for our statements, run on the bare API after the runs.
// --floor adds, alternating with ours, the least writing a calculation at the
// place needs: the old scratch and bill rows deleted, one scratch row and one
// bill row (in code order) per stock key inserted, every stock row of the
// place (and Food's totals) rewritten as it is, committed.
//
// The book is copied into /tmp first (never written itself); run with
// QT_QPA_PLATFORM=offscreen.
#include "BenchSpread.h"
#include "BookState.h"
#include "DbDdl.h"
#include "DbTransaction.h"
#include "HeapTuning.h"
#include "PanMain.h"
#include "PanMainRules.h"
#include "SqlFunctions.h"
#include "TavuDBSQL.h"
#include "TavuPartsDBGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>

#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

bool bareExec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err ? err : "?");
        sqlite3_free(err);
        return false;
    }
    return true;
}

// The calculation's statements on the bare API, in one write transaction;
// each statement's milliseconds into `stepMs` when it is given.
bool bareSteps(sqlite3 *db, const QList<PanCalcStep> &steps, int billId, const QString &place, const QDate &day,
               std::vector<double> *stepMs = nullptr)
{
    if (!bareExec(db, "BEGIN IMMEDIATE"))
        return false;
    const QByteArray placeText = place.toUtf8(), dayText = day.toString(Qt::ISODate).toUtf8();
    for (const PanCalcStep &step : steps) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, step.sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            bareExec(db, "ROLLBACK");
            return false;
        }
        for (const QString &p : step.params) {
            const int idx = sqlite3_bind_parameter_index(st, p.toUtf8().constData());
            if (p == u":billID")
                sqlite3_bind_int(st, idx, billId);
            else if (p == u":stock")
                sqlite3_bind_text(st, idx, placeText.constData(), int(placeText.size()), SQLITE_STATIC);
            else
                sqlite3_bind_text(st, idx, dayText.constData(), int(dayText.size()), SQLITE_STATIC);
        }
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (stepMs)
            stepMs->push_back(msSince(t));
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            bareExec(db, "ROLLBACK");
            return false;
        }
    }
    QElapsedTimer t;
    t.start();
    const bool committed = bareExec(db, "COMMIT");
    if (stepMs)
        stepMs->push_back(msSince(t));
    return committed;
}

// The floor: the writes alone, no sums (see the head comment). The bill rows
// go to a bill number without a head, so no stock reads them.
bool floorWrites(sqlite3 *db, TIndustry industry, const QList<StoredTrigger> &aside, const QString &place)
{
    const QString lot = industry == TIndustry::Food ? QStringLiteral(", lotDate") : QString();
    const QString name = QString(place).replace(u'\'', QStringLiteral("''"));
    const QString placeNo = QStringLiteral("(SELECT placeNo FROM tStockPlace WHERE stock = '%1')").arg(name);
    QStringList sql{QStringLiteral("BEGIN IMMEDIATE")};
    for (const StoredTrigger &t : aside)
        sql << QStringLiteral("DROP TRIGGER ") + DbDdl::quoteName(t.name);
    sql << QStringLiteral("DELETE FROM SPStmp WHERE stock = '%1'").arg(name)
        << QStringLiteral("DELETE FROM JHDdtl WHERE billID = -1")
        << QStringLiteral("INSERT INTO SPStmp(stock, cargo%1, qty) SELECT '%2', cargo%1, 0 FROM tStockQty WHERE placeNo = %3")
               .arg(lot, name, placeNo)
        << QStringLiteral("INSERT INTO JHDdtl(billID, cargo%1, qty, actPrice, actMoney) SELECT -1, cargo%1, 0, 0, 0 FROM tStockQty "
                          "WHERE placeNo = %2 ORDER BY cargo%1")
               .arg(lot, placeNo)
        << QStringLiteral("UPDATE tStockQty SET nRows = nRows WHERE placeNo = %1").arg(placeNo);
    if (industry == TIndustry::Food)
        sql << QStringLiteral("UPDATE tStockQtyTotal SET nRows = nRows WHERE placeNo = %1").arg(placeNo);
    for (const StoredTrigger &t : aside)
        sql << t.sql;
    sql << QStringLiteral("COMMIT");
    for (const QString &q : sql)
        if (!bareExec(db, q.toUtf8().constData())) {
            bareExec(db, "ROLLBACK");
            return false;
        }
    return true;
}

// A purchase bill dated the day at the place with `counts` counts of the first goods.
int addCountedBill(DbConnection &conn, const QString &place, const QDate &day, int counts, bool garment)
{
    DbTransaction tx(conn);
    const int id = int(conn.scalar(QStringLiteral("SELECT coalesce(max(billID),0) + 1 FROM JHD")).toLongLong());
    conn.execute(QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(:id, :d, :s, '盘点')"),
                 {{QStringLiteral(":id"), id}, {QStringLiteral(":d"), day}, {QStringLiteral(":s"), place}});
    conn.execute(QStringLiteral("INSERT INTO SPSdtl(billID, cargo, qty%1) SELECT :id, cargo, 3%2 FROM tCargo ORDER BY cargo LIMIT :n")
                     .arg(garment ? QStringLiteral(", SZ01, SZ02") : QString(), garment ? QStringLiteral(", 1, 2") : QString()),
                 {{QStringLiteral(":id"), id}, {QStringLiteral(":n"), counts}});
    tx.commit();
    return id;
}

}  // namespace

int main(int argc, char **argv)
{
    KeepHeapUntrimmed();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_stocktake <book file> [--runs N] [--counts 5000] [--place 总仓] [--steps] [--floor] [--first] [--days 0,365]\n");
        return 2;
    }
    const auto option = [&](const char *name, const QString &def) {
        const int at = int(args.indexOf(QLatin1String(name)));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : def;
    };
    const int runs = option("--runs", QStringLiteral("3")).toInt();
    const int counts = option("--counts", QStringLiteral("5000")).toInt();
    const QString place = option("--place", QStringLiteral("总仓"));
    const bool showSteps = args.contains(QStringLiteral("--steps"));
    const bool floor = args.contains(QStringLiteral("--floor"));
    const bool first = args.contains(QStringLiteral("--first"));
    QTemporaryDir programDir;
    qputenv("MH_PROGRAM_DIR", programDir.path().toUtf8());
    RegisterViewColumnTypes();
    QTemporaryDir work(QStringLiteral("/tmp/bench_stocktake-XXXXXX"));
    const QString copy = work.filePath(QStringLiteral("book.MHTV"));
    if (!QFile::copy(args.at(1), copy) || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner)) {
        std::fprintf(stderr, "cannot copy the book\n");
        return 1;
    }
    try {
        TBookState st;
        st.DoOpenDB(copy, false);
        st.jobs.stopAll(30000);
        const bool garment = st.FIndustry == TIndustry::Garment;
        sqlite3 *bare = nullptr;
        sqlite3_open_v2(QFile::encodeName(copy).constData(), &bare, SQLITE_OPEN_READWRITE, nullptr);
        SqlFunctions::registerAll(bare);
        sqlite3_busy_timeout(bare, 10000);
        bareExec(bare, "PRAGMA journal_mode=DELETE");
        bareExec(bare, "PRAGMA synchronous=FULL");
        const QDate today = QDate::currentDate();
        std::printf("%s: %s, %d counts at %s, %d runs\n", qPrintable(args.at(1)), qPrintable(IndustryText(st.FIndustry)), counts,
                    qPrintable(place), runs);
        QList<int> bills;
        QList<QDate> days;
        for (const QString &back : option("--days", QStringLiteral("0,365")).split(u','))
            days << today.addDays(-back.toInt());
        for (const QDate &day : days) {
            int ourBill = addCountedBill(st.cnMain, place, day, counts, garment);
            int bareBill = addCountedBill(st.cnMain, place, day, counts, garment);
            bills << ourBill;
            const StockAtDateWay way = CheaperStockAtDateWay(st.cnMain, day);
            const QList<PanCalcStep> steps =
                SqlPanCalc(st.FIndustry, st.FSizes, way, StoredTriggers(st.cnMain, StockRowTriggerNames(st.FIndustry, QStringLiteral("JHD"))));
            // The earlier form for comparison: the same statements with the row triggers firing per row.
            const QStringList setBased = SqlBillRowsStock(st.FIndustry, st.FSizes, QStringLiteral("JHD"), false) +
                                         SqlBillRowsStock(st.FIndustry, st.FSizes, QStringLiteral("JHD"), true);
            QList<PanCalcStep> perRow;
            for (const PanCalcStep &step : SqlPanCalc(st.FIndustry, st.FSizes, way, {}))
                if (!setBased.contains(step.sql))
                    perRow << step;
            int perRowBill = addCountedBill(st.cnMain, place, day, counts, garment);
            int cachedBill = first ? addCountedBill(st.cnMain, place, day, counts, garment) : bareBill;
            std::vector<double> ours, plain, cached, rowWise;
            for (int i = 0; i < runs; ++i) {
                if (first && i > 0) {
                    ourBill = addCountedBill(st.cnMain, place, day, counts, garment);
                    bareBill = addCountedBill(st.cnMain, place, day, counts, garment);
                    perRowBill = addCountedBill(st.cnMain, place, day, counts, garment);
                    cachedBill = addCountedBill(st.cnMain, place, day, counts, garment);
                }
                const auto runOurs = [&] {
                    QElapsedTimer t;
                    t.start();
                    DoPanCalc(st.cnMain, st.FIndustry, st.FSizes, ourBill, place, day);
                    ours.push_back(msSince(t));
                };
                const auto runBare = [&](bool largeCache, std::vector<double> &into, const QList<PanCalcStep> &what, int bill) {
                    bareExec(bare, largeCache ? "PRAGMA cache_size=-131072" : "PRAGMA cache_size=-2000");
                    std::vector<double> stepMs;
                    QElapsedTimer t;
                    t.start();
                    if (!bareSteps(bare, what, bill, place, day, showSteps ? &stepMs : nullptr))
                        throw DbError(DbError::Generic, QStringLiteral("bare run failed"));
                    into.push_back(msSince(t));
                    for (size_t k = 0; k < stepMs.size(); ++k)
                        std::printf("    %s%s step %2zu %8.0f ms  %s\n", largeCache ? "large cache" : "plain",
                                    &what == &steps ? "" : ", row triggers", k + 1, stepMs[k],
                                    k < size_t(what.size()) ? qPrintable(what[int(k)].sql.left(90)) : "COMMIT");
                };
                if (i % 2 == 0) {
                    runOurs();
                    runBare(false, plain, steps, bareBill);
                    runBare(true, cached, steps, cachedBill);
                    runBare(true, rowWise, perRow, perRowBill);
                } else {
                    runBare(true, rowWise, perRow, perRowBill);
                    runBare(true, cached, steps, cachedBill);
                    runBare(false, plain, steps, bareBill);
                    runOurs();
                }
                std::printf("  %s run %d: ours %.0f ms, bare %.0f ms, bare with the large cache %.0f ms, "
                            "row triggers (large cache) %.0f ms\n",
                            qPrintable(day.toString(Qt::ISODate)), i + 1, ours.back(), plain.back(), cached.back(), rowWise.back());
            }
            const long long rows = st.cnMain.scalar(QStringLiteral("SELECT count(*) FROM JHDdtl WHERE billID = :b"),
                                                    {{QStringLiteral(":b"), ourBill}}).toLongLong();
            const long long bareRows = st.cnMain.scalar(QStringLiteral("SELECT count(*) FROM JHDdtl WHERE billID = :b"),
                                                        {{QStringLiteral(":b"), bareBill}}).toLongLong();
            const Spread o = spread(ours), p = spread(plain), c = spread(cached), r = spread(rowWise);
            std::printf("%s (%s): %lld rows booked (bare %lld); ours %.0f/%.0f/%.0f ms, bare %.0f/%.0f/%.0f, "
                        "bare large cache %.0f/%.0f/%.0f, row triggers %.0f/%.0f/%.0f (min/median/max); median ratio %.2f to bare, "
                        "%.2f to bare large cache, %.2f to row triggers\n",
                        qPrintable(day.toString(Qt::ISODate)),
                        way == StockAtDateWay::CurrentLessLater ? "per key" : way == StockAtDateWay::SumUpTo ? "sum up to" : "grouped",
                        rows, bareRows, o.min, o.median, o.max, p.min, p.median, p.max, c.min, c.median, c.max, r.min, r.median, r.max,
                        o.median / p.median, o.median / c.median, o.median / r.median);
            if (showSteps) {
                // Where our statements' time goes: the same ones on the bare API, large cache.
                bareExec(bare, "PRAGMA cache_size=-131072");
                for (int i = 0; i < runs; ++i) {
                    const QList<PanCalcStep> ourSteps = PanCalcSteps(st.cnMain, st.FIndustry, st.FSizes, ourBill, place, day, way);
                    std::vector<double> stepMs;
                    if (!bareSteps(bare, ourSteps, ourBill, place, day, &stepMs))
                        throw DbError(DbError::Generic, QStringLiteral("our statements failed"));
                    for (size_t k = 0; k < stepMs.size(); ++k)
                        std::printf("    ours step %2zu %8.0f ms  %s\n", k + 1, stepMs[k],
                                    k < size_t(ourSteps.size()) ? qPrintable(ourSteps[int(k)].sql.left(90)) : "COMMIT");
                }
            }
            if (floor) {
                const QList<StoredTrigger> aside = StoredTriggers(st.cnMain, StockRowTriggerNames(st.FIndustry, QStringLiteral("JHD")));
                std::vector<double> calc, least;
                for (int i = 0; i < runs; ++i) {
                    for (int side = 0; side < 2; ++side) {
                        QElapsedTimer t;
                        t.start();
                        if ((side == 0) == (i % 2 == 0)) {
                            DoPanCalc(st.cnMain, st.FIndustry, st.FSizes, ourBill, place, day);
                            calc.push_back(msSince(t));
                        } else {
                            if (!floorWrites(bare, st.FIndustry, aside, place))
                                throw DbError(DbError::Generic, QStringLiteral("floor run failed"));
                            least.push_back(msSince(t));
                        }
                    }
                    std::printf("  %s floor run %d: ours %.0f ms, the writes alone %.0f ms\n", qPrintable(day.toString(Qt::ISODate)), i + 1,
                                calc.back(), least.back());
                }
                const Spread a = spread(calc), b = spread(least);
                std::printf("%s floor: ours %.0f/%.0f/%.0f ms, the writes alone %.0f/%.0f/%.0f (min/median/max); median ratio %.2f\n",
                            qPrintable(day.toString(Qt::ISODate)), a.min, a.median, a.max, b.min, b.median, b.max, a.median / b.median);
            }
            // Another computer's till meanwhile.
            QProcess seller;
            seller.start(QStringLiteral(BOOKWORKER_PATH), {QStringLiteral("sell"), copy, QStringLiteral("500"),
                                                          QString::number(std::max(4, int((o.median + 1000) * runs / 1000) + 3))});
            if (seller.waitForStarted(10000) && seller.waitForReadyRead(10000))
                seller.readLine();
            // One calculation at a time, as computers meet it: a pause lets the till in between.
            for (int i = 0; i < runs; ++i) {
                QThread::msleep(1000);
                QElapsedTimer t;
                t.start();
                try {
                    DoPanCalc(st.cnMain, st.FIndustry, st.FSizes, ourBill, place, day);
                    std::printf("  calculation beside the till: %.0f ms\n", msSince(t));
                } catch (const DbError &e) {
                    std::printf("  calculation beside the till refused after %.0f ms: %s\n", msSince(t), qPrintable(e.message()));
                }
            }
            seller.waitForFinished(120000);
            const QByteArray done = seller.readAllStandardOutput().trimmed();
            const QList<QByteArray> f = done.split(' ');
            if (f.size() == 6)
                std::printf("  5-row saves meanwhile: %s saved, %s failed, wait median %.1f ms, p99 %.1f ms, longest %.1f ms\n",
                            f[1].constData(), f[2].constData(), f[3].toDouble() / 1000, f[4].toDouble() / 1000,
                            f[5].toDouble() / 1000);
            else
                std::printf("  seller: %s %s\n", done.constData(), seller.readAllStandardError().constData());
        }
        sqlite3_close(bare);
        // The goods-code editor of the counts grid and its pick list.
        std::vector<double> opens;
        for (int i = 0; i < runs; ++i) {
            TFrmPanMain w(st);
            w.FPanBillID = bills.first();
            w.OpenCounts();
            w.resize(706, 473);
            w.show();
            const QModelIndex cell = w.GrdPan->model()->index(0, w.GrdPan->columnOfField(QStringLiteral("cargo")));
            QStyleOptionViewItem option;
            option.rect = w.GrdPan->visualRect(cell);
            QElapsedTimer t;
            t.start();
            // What opening the cell's editor does: the pick list's combo made and set to the cell's code.
            QWidget *editor = w.GrdPan->itemDelegate()->createEditor(w.GrdPan->viewport(), option, cell);
            w.GrdPan->itemDelegate()->setEditorData(editor, cell);
            editor->show();
            app.processEvents();
            opens.push_back(msSince(t));
            delete editor;
        }
        const Spread e = spread(opens);
        std::printf("code editor with %d codes: %.1f/%.1f/%.1f ms (min/median/max)\n", st.tdCargo.RecordCount(), e.min, e.median,
                    e.max);
        st.DoCloseDB();
    } catch (const DbError &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.logText()));
        return 1;
    }
    return 0;
}
