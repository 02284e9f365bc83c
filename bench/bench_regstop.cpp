// Time of deactivating the busiest place and the goods with the most bill rows
// of a large book: DoStopReg, its one write transaction, while other computers
// wait. Each run works on a fresh copy of the book (never the book itself);
// the entry's stock is sold out first by one sales bill, as deactivation needs.
//
//   bench_regstop <book file> [--runs N]
//
// Make the book with genbook.
#include "BenchSpread.h"
#include "BookState.h"
#include "DbTransaction.h"
#include "HeapTuning.h"
#include "RegStop.h"
#include "TavuDBSQL.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// One sales bill at each place that still holds the entry's stock, taking it out.
void sellOut(DbConnection &conn, TIndustry industry, int sizes, StockScope scope, const QString &key)
{
    // The goods scope binds :cargo and the place scope binds :stock, so SqlStockList's text for
    // each scope must use that name.
    const bool goods = scope == StockScope::Goods;
    // The stock list is summed per goods and place, and only non-zero balances are kept; for
    // example, goods at two places with balances 4 and -1 give two rows.
    DbStatement st(conn, QStringLiteral("SELECT cargo, stock, sum(qty) FROM (%1) GROUP BY cargo, stock HAVING sum(qty) <> 0")
                             .arg(SqlStockList(industry, sizes, scope)));
    st.bind(goods ? QStringLiteral(":cargo") : QStringLiteral(":stock"), key);
    QList<std::tuple<QString, QString, double>> left;
    while (st.next())
        left.append({st.value(0).toString(), st.value(1).toString(), st.value(2).toDouble()});
    // Every bill and row here goes in one transaction.
    DbTransaction t(conn);
    // New bill IDs continue from the highest one in XSD.
    qint64 id = conn.scalar(QStringLiteral("SELECT coalesce(max(billID),0) FROM XSD")).toLongLong();
    QString lastPlace;
    for (const auto &[cargo, place, qty] : left) {
        // A new header is written whenever the place differs from the previous row's, and each row
        // goes under the latest header.
        if (place != lastPlace) {
            conn.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader, stype) VALUES(:id, '2026-12-01', :s, '', '')"),
                         {{QStringLiteral(":id"), ++id}, {QStringLiteral(":s"), place}});
            lastPlace = place;
        }
        // Each row sells the whole summed quantity, which takes that place's balance for the goods
        // out.
        conn.execute(QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, actMoney) VALUES(:id, :c, :q, 0)"),
                     {{QStringLiteral(":id"), id}, {QStringLiteral(":c"), cargo}, {QStringLiteral(":q"), qty}});
    }
    t.commit();
}

QString busiestPlace(DbConnection &conn)
{
    // Counts bill rows per place across the four joins, with DBD counted once by stock and once by
    // trader, and returns the place with the most.
    return conn
        .scalar(QStringLiteral("SELECT p FROM (SELECT h.stock AS p FROM JHD h JOIN JHDdtl d ON d.billID = h.billID "
                               "UNION ALL SELECT h.stock FROM XSD h JOIN XSDdtl d ON d.billID = h.billID "
                               "UNION ALL SELECT h.stock FROM DBD h JOIN DBDdtl d ON d.billID = h.billID "
                               "UNION ALL SELECT h.trader FROM DBD h JOIN DBDdtl d ON d.billID = h.billID) "
                               "GROUP BY p ORDER BY count(*) DESC LIMIT 1"))
        .toString();
}

QString busiestGoods(DbConnection &conn)
{
    // The goods with the most rows across the three detail tables.
    return conn
        .scalar(QStringLiteral("SELECT cargo FROM (SELECT cargo FROM JHDdtl UNION ALL SELECT cargo FROM XSDdtl "
                               "UNION ALL SELECT cargo FROM DBDdtl) GROUP BY cargo ORDER BY count(*) DESC LIMIT 1"))
        .toString();
}

}  // namespace

int main(int argc, char **argv)
{
    KeepHeapUntrimmed();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_regstop <book file> [--runs N]\n");
        return 2;
    }
    // indexOf gives -1 when --runs is absent, and at > 0 keeps the program name out of the check;
    // the default is 3 runs.
    const int at = int(args.indexOf(QStringLiteral("--runs")));
    const int runs = at > 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : 3;
    QTemporaryDir programDir;
    // AppDir points at a temporary directory that is removed when main returns.
    AppDir = programDir.path() + u'/';
    RegisterViewColumnTypes();
    std::vector<double> placeMs, goodsMs;
    for (int i = 0; i < runs; ++i) {
        // Each run gets its own directory, removed with the copy at the end of the iteration, so
        // every run starts from the same file.
        QTemporaryDir work(QStringLiteral("/tmp/bench_regstop-XXXXXX"));
        const QString copy = work.filePath(QStringLiteral("book.MHTV"));
        if (!QFile::copy(args.at(1), copy)) {
            std::fprintf(stderr, "cannot copy the book\n");
            return 1;
        }
        try {
            TBookState st;
            st.DoOpenDB(copy, true);
            // The book's jobs are stopped, given 30000 as the argument, before anything is sold or
            // timed.
            st.jobs.stopAll(30000);
            const QString place = busiestPlace(st.cnMain), goods = busiestGoods(st.cnMain);
            // The place's defType from tNeter, or 0 when it is null.
            const int kind = int(st.cnMain.scalar(QStringLiteral("SELECT coalesce(defType,0) FROM tNeter WHERE neter = :n"),
                                                  {{QStringLiteral(":n"), place}}).toLongLong());
            // The goods first, so that its sell-out bill is not at the place renamed after.
            for (const auto &[table, key] : {std::pair{QStringLiteral("tCargo"), goods}, std::pair{QStringLiteral("tNeter"), place}}) {
                const bool isGoods = table == QLatin1String("tCargo");
                // The stock is sold out first, because deactivation needs it gone.
                sellOut(st.cnMain, st.FIndustry, st.FSizes, isGoods ? StockScope::Goods : StockScope::Place, key);
                RegStopRequest r;
                r.table = table;
                r.keyField = isGoods ? QStringLiteral("cargo") : QStringLiteral("neter");
                r.oldKey = key;
                r.neterType = isGoods ? 0 : kind;
                r.industry = st.FIndustry;
                r.sizes = st.FSizes;
                r.today = QDate::currentDate();
                QElapsedTimer t;
                // Only DoStopReg is timed; the sell-out and the request setup are left outside.
                t.start();
                const RegStopResult res = DoStopReg(st.cnMain, r);
                const double ms = double(t.nsecsElapsed()) / 1e6;
                // Any outcome other than Done ends the program with the reason.
                if (res.outcome != RegStopResult::Done) {
                    std::fprintf(stderr, "%s %s: not deactivated (%s)\n", qPrintable(table), qPrintable(key),
                                 qPrintable(res.reason));
                    return 1;
                }
                (isGoods ? goodsMs : placeMs).push_back(ms);
                std::printf("run %d: %s %s: %.1f ms\n", i + 1, isGoods ? "goods" : "place", qPrintable(key), ms);
            }
            st.DoCloseDB();
        } catch (const DbError &e) {
            std::fprintf(stderr, "error: %s\n", qPrintable(e.logText()));
            return 1;
        }
    }
    // Goods are summarised first, then places, each over the runs recorded.
    for (auto *list : {&goodsMs, &placeMs}) {
        const Spread s = spread(*list);
        std::printf("%s: min %.1f ms, median %.1f ms, max %.1f ms over %d runs\n", list == &goodsMs ? "goods" : "place",
                    s.min, s.median, s.max, int(list->size()));
    }
    return 0;
}
