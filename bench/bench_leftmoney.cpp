// Times GetLeftMoney, the balance the bill windows read on every change of
// partner, against the sum through its view and against its own statement on
// the bare sqlite3 API, alternating in one run, for one customer (qUYS, qUYK)
// and one supplier (qUYF) of a large book made by genbook; then the till's
// receivable of a member on account (GetReceivableSums: all rows and the
// accepted ones, no date limit) against the same two sums through qUYS. The
// book is opened read-only.
//
//   bench_leftmoney <book file> [--runs N] [--customer NAME] [--supplier NAME]
#include "BenchSpread.h"
#include "DbConnection.h"
#include "HeapTuning.h"
#include "LeftMoney.h"
#include "TavuDBSQL.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <QFile>

#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// The result of f is stored in out so it can be compared and printed, and the return value is the
// elapsed time in milliseconds.
template <typename F>
double timed(F &&f, Currency &out)
{
    QElapsedTimer t;
    t.start();
    out = f();
    return t.nsecsElapsed() / 1e6;
}

// The same statement through the bare API (built-in sum), prepared and run once.
double bareMs(sqlite3 *db, const QString &sql, const QString &trader, const QString &dayAfter)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    // The time covers prepare, bind, step and finalize. If preparing fails, st stays null, the
    // loop is skipped and finalize receives null.
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    const QByteArray tr = trader.toUtf8(), e = dayAfter.toUtf8();
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":t"), tr.constData(), int(tr.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":e"), e.constData(), int(e.size()), SQLITE_TRANSIENT);
    // Sums the first column over every row returned.
    double sink = 0;
    while (st && sqlite3_step(st) == SQLITE_ROW)
        sink += sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    // Returns the elapsed milliseconds unless the sum equals -0.5, in which case it returns 0.
    // This ties the result to the values read.
    return sink == -0.5 ? 0 : t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    KeepHeapUntrimmed();
    QCoreApplication app(argc, argv);
    // Everything after the program name; the first entry is the book path.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_leftmoney <book> [--runs N] [--customer NAME] [--supplier NAME]\n");
        return 2;
    }
    const QString book = args.takeFirst();
    int runs = 20;
    QString customer = QStringLiteral("客户001"), supplier = QStringLiteral("供应商001");
    // Options are read as name and value pairs. A name with no value after it, or an unknown name,
    // is ignored, and a non-numeric --runs gives toInt 0.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--customer"))
            customer = args[i + 1];
        else if (args[i] == QLatin1String("--supplier"))
            supplier = args[i + 1];
    }
    try {
        RegisterViewColumnTypes();
        DbConnection conn;
        conn.open(book, DbConnection::Mode::Probe);
        // upTo is today for GetLeftMoney, while the view and bare statements compare dateD with
        // the day after, so rows dated today are included.
        const QString upTo = QDate::currentDate().toString(Qt::ISODate);
        const QString dayAfter = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        sqlite3 *bare = nullptr;
        // A separate read-only connection for the bare statement, beside the layer's connection.
        sqlite3_open_v2(QFile::encodeName(book).constData(), &bare, SQLITE_OPEN_READONLY, nullptr);
        const struct {
            const char *query;
            QString trader;
        } cases[] = {{"qUYS", customer}, {"qUYK", customer}, {"qUYF", supplier}};
        for (const auto &c : cases) {
            const QString q = QLatin1String(c.query);
            std::vector<double> ours, view, shell;
            Currency a, b;
            // i <= runs gives runs + 1 rounds; round 0 is timed but not kept.
            for (int i = 0; i <= runs; ++i) {
                const double ta = timed([&] { return GetLeftMoney(conn, q, c.trader, upTo); }, a);
                const double tb = timed(
                    [&] {
                        // The type declaration lets the sum come back as a Currency. An empty or
                        // null sum yields an empty Currency.
                        DbStatement st(conn, QStringLiteral("SELECT SUM(actMoney) AS leftMoney FROM %1 WHERE trader=:t AND dateD<:e").arg(q));
                        st.declareColumnType(QStringLiteral("leftMoney"), QStringLiteral("MONEY"));
                        st.bind(QStringLiteral(":t"), c.trader);
                        st.bind(QStringLiteral(":e"), QDate::currentDate().addDays(1));
                        return st.next() && !st.isNull(0) ? st.value(0).value<Currency>() : Currency();
                    },
                    b);
                // The bare API runs the statement text that LeftMoneySql gives for this view.
                const double tc = bareMs(bare, LeftMoneySql(q), c.trader, dayAfter);
                if (i > 0) {   // the first round warms the cache
                    ours.push_back(ta);
                    view.push_back(tb);
                    shell.push_back(tc);
                }
            }
            // spread reduces each list to its median, minimum and maximum.
            const Spread so = spread(ours), sv = spread(view), sb = spread(shell);
            // Prints GetLeftMoney's value, with DIFFERS and the view sum's value added only if the
            // two disagree. The bare sum is not compared.
            std::printf("%s %s: GetLeftMoney %.2f ms (min %.2f, max %.2f) | view sum %.2f ms (min %.2f, max %.2f) | "
                        "same statement on the bare API %.2f ms (min %.2f, max %.2f) | %s%s\n",
                        c.query, qPrintable(c.trader), so.median, so.min, so.max, sv.median, sv.min, sv.max, sb.median,
                        sb.min, sb.max,
                        qPrintable(a.toPlainString()), a == b ? "" : qPrintable(QStringLiteral(" DIFFERS from ") + b.toPlainString()));
            std::fflush(stdout);
        }
        // The till's two sums of a member on account, against the two sums through the view.
        {
            std::vector<double> ours, view;
            ReceivableSums a;
            Currency allView, acceptedView;
            for (int i = 0; i <= runs; ++i) {
                QElapsedTimer t;
                t.start();
                a = GetReceivableSums(conn, customer);
                const double ta = t.nsecsElapsed() / 1e6;
                t.restart();
                // The first pass has no extra condition and fills allView; the second adds
                // acceptt<>0 and fills acceptedView.
                for (const char *extra : {"", " AND acceptt<>0"}) {
                    DbStatement st(conn, QStringLiteral("SELECT SUM(actMoney) AS leftMoney FROM qUYS WHERE trader=:t%1").arg(QLatin1String(extra)));
                    st.declareColumnType(QStringLiteral("leftMoney"), QStringLiteral("MONEY"));
                    st.bind(QStringLiteral(":t"), customer);
                    (*extra ? acceptedView : allView) = st.next() && !st.isNull(0) ? st.value(0).value<Currency>() : Currency();
                }
                const double tb = t.nsecsElapsed() / 1e6;
                if (i > 0) {
                    ours.push_back(ta);
                    view.push_back(tb);
                }
            }
            std::vector<double> ratio;
            // Each ratio pairs the two timings of one round, so a slow round shows in both. A 3 ms
            // view pair against 1 ms gives 3.0x.
            for (size_t i = 0; i < ours.size(); ++i)
                ratio.push_back(view[i] / ours[i]);
            const Spread so = spread(ours), sv = spread(view), sr = spread(ratio);
            std::printf("receivable %s: GetReceivableSums %.2f ms (min %.2f, max %.2f) | two qUYS sums %.2f ms (min %.2f, max %.2f) | "
                        "view/ours per pair %.1fx (min %.1f, max %.1f) | all %s, accepted %s%s\n",
                        qPrintable(customer), so.median, so.min, so.max, sv.median, sv.min, sv.max, sr.median, sr.min, sr.max,
                        qPrintable(a.all.toPlainString()), qPrintable(a.accepted.toPlainString()),
                        a.all == allView && a.accepted == acceptedView ? "" : " DIFFERS from the view");
            std::fflush(stdout);
        }
        sqlite3_close(bare);
    } catch (const DbError &e) {
        // A DbError thrown by opening the book or by any layer statement ends the bench with code
        // 1.
        std::fprintf(stderr, "bench_leftmoney: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
