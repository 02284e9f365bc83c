// Times the book's heavy readers on a large book (made by genbook), each pair
// of forms alternating in one run: the stock list by goods and place from the
// stock table against the sum over the bills (in Food books also per batch),
// one place's list, one goods, stock at a past date,
// one customer's balance from the base tables against qUYS, the member scores;
// and some of the same statements in the bare sqlite3 shell.
//
//   bench_book <book file> [--runs N] [--goals | --dates] [--shell PATH] [--pragma "threads=4" ...]
// --goals times only the forms the goals name: the whole list by goods and place
// against the sum over the bills (in Food books also against grouping the
// batches) and one customer's balance.
// --dates times only the whole list at past days (both ways, and the chosen one against the sum).
// --ways times the two ways of the current stock less the later rows (per key, in one sort)
// at nearer days (--days 7,30,...), with the share of stock keys to later rows the choice reads.
// --pragma runs the setting on both connections first, to show what it buys.
#include "BenchSpread.h"
#include "DbConnection.h"
#include "HeapTuning.h"
#include "TavuConsts.h"
#include "TavuDBSQL.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

struct Case {
    QString label;
    QString sql;        // with :parameters
    DbParams params;
};

// The statement with its parameters written as literals, for the shell.
QString literalSql(const Case &c)
{
    QString sql = c.sql;
    for (const auto &[name, value] : c.params) {
        QString lit;
        if (value.type == DbType::Date)
            lit = QLatin1Char('\'') + value.value.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
        else
            lit = QLatin1Char('\'') + value.value.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        sql.replace(QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("\\b")), lit);
    }
    return sql;
}

struct Timing {
    double ms = 0;
    qint64 rows = 0;
    QString first;   // the first row's values, to check two forms agree
};

// Runs the statement and reads every value of every row as a reader would.
Timing runOurs(DbConnection &conn, const Case &c)
{
    QElapsedTimer t;
    t.start();
    DbStatement st(conn, c.sql);
    st.bindAll(c.params);
    Timing out;
    qint64 sink = 0;
    while (st.next()) {
        for (int i = 0; i < st.columnCount(); ++i) {
            const QVariant v = st.value(i);
            sink += v.isValid();
            if (out.rows == 0)
                out.first += (v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toPlainString() : v.toString())
                             + QLatin1Char(' ');
        }
        ++out.rows;
    }
    out.ms = t.nsecsElapsed() / 1e6;
    return sink < 0 ? Timing() : out;
}

QStringList pragmas;

// Real time the shell reports for the statement (".timer on"), in ms; -1 when it failed.
double runShell(const QString &shell, const QString &book, const Case &c)
{
    QProcess p;
    p.start(shell, {QStringLiteral("-batch"), QStringLiteral("-readonly"), book});
    if (!p.waitForStarted())
        return -1;
    // The layer lets large sorts use two threads; the shell gets the same.
    QString script = QStringLiteral("PRAGMA threads=2;\n");
    for (const QString &pragma : pragmas)
        script += QStringLiteral("PRAGMA %1;\n").arg(pragma);
    p.write((script + QStringLiteral(".timer on\n.output /dev/null\n%1;\n").arg(literalSql(c))).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(600000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)")).match(out);
    if (!m.hasMatch()) {
        std::fprintf(stderr, "shell: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return m.captured(1).toDouble() * 1000;
}

// The two forms alternating `runs` times (the first run of each warms the cache and is dropped).
void compare(DbConnection &conn, const Case &fast, const Case &slow, int runs)
{
    std::vector<double> a, b;
    qint64 rowsA = 0, rowsB = 0;
    QString firstA, firstB;
    for (int i = 0; i <= runs; ++i) {
        const Timing ta = runOurs(conn, fast), tb = runOurs(conn, slow);
        rowsA = ta.rows;
        rowsB = tb.rows;
        firstA = ta.first;
        firstB = tb.first;
        if (i > 0) {
            a.push_back(ta.ms);
            b.push_back(tb.ms);
        }
    }
    const Spread sa = spread(a), sb = spread(b);
    std::printf("%s: %.2f ms (min %.2f, max %.2f; %lld rows)\n  against %s: %.2f ms (min %.2f, max %.2f; %lld rows)\n"
                "  ratio of medians %.1f (worst pair %.1f)\n",
                qPrintable(fast.label), sa.median, sa.min, sa.max, rowsA, qPrintable(slow.label), sb.median, sb.min, sb.max,
                rowsB, sb.median / sa.median, sb.min / sa.max);
    // Lists come in no fixed order; a single row must be the same.
    if (rowsA == 1 && rowsB == 1 && firstA != firstB)
        std::printf("  THE TWO FORMS DIFFER: %s / %s\n", qPrintable(firstA), qPrintable(firstB));
    std::fflush(stdout);
}

// The sum over the bills with the stock view's conditions, by goods and place
// (and batch when `byLot`), with the size columns' sums in Garment books.
QString baseTableStock(bool byLot, int sizes, const QString &where = {})
{
    const QString lot = byLot ? QStringLiteral(", d.lotDate AS lotDate") : QString();
    const QString lotTo = byLot ? QStringLiteral(", lotDate") : QString();
    QString plus, minus, sums;
    for (int k = 1; sizes > 1 && k <= sizes; ++k) {
        const QString c = SizeColumnName(k);
        plus += QStringLiteral(", d.%1 AS %1").arg(c);
        minus += QStringLiteral(", 0-d.%1").arg(c);
        sums += QStringLiteral(", SUM(%1) AS %1").arg(c);
    }
    return QStringLiteral("SELECT cargo, stock%1, SUM(qty) AS qty%4 FROM ("
                          "SELECT d.cargo AS cargo, h.stock AS stock%2, d.qty AS qty%5, h.dateD AS dateD FROM JHD h JOIN JHDdtl d ON d.billID=h.billID "
                          "UNION ALL SELECT d.cargo, h.stock%2, 0-d.qty%6, h.dateD FROM XSD h JOIN XSDdtl d ON d.billID=h.billID "
                          "UNION ALL SELECT d.cargo, h.stock%2, 0-d.qty%6, h.dateD FROM DBD h JOIN DBDdtl d ON d.billID=h.billID "
                          "UNION ALL SELECT d.cargo, h.trader%2, d.qty%5, h.dateD FROM DBD h JOIN DBDdtl d ON d.billID=h.billID) %3"
                          "GROUP BY cargo, stock%1")
        .arg(lotTo, lot, where.isEmpty() ? QString() : where + QLatin1Char(' '), sums, plus, minus);
}

}  // namespace

int main(int argc, char *argv[])
{
    KeepHeapUntrimmed();
    QCoreApplication app(argc, argv);
    QString book, shell = QStringLiteral("sqlite3");
    int runs = 5;
    bool goalsOnly = false, datesOnly = false, waysOnly = false;
    std::vector<int> wayDays{7, 15, 30, 60, 120};
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--pragma") && i + 1 < args.size())
            pragmas << args[++i];
        else if (args[i] == QLatin1String("--goals"))
            goalsOnly = true;
        else if (args[i] == QLatin1String("--dates"))
            datesOnly = true;
        else if (args[i] == QLatin1String("--ways"))
            waysOnly = true;
        else if (args[i] == QLatin1String("--days") && i + 1 < args.size()) {
            wayDays.clear();
            for (const QString &d : args[++i].split(u','))
                wayDays.push_back(d.toInt());
        }
        else if (args[i] == QLatin1String("--shell") && i + 1 < args.size())
            shell = args[++i];
        else
            book = args[i];
    }
    if (book.isEmpty()) {
        std::fprintf(stderr, "usage: bench_book <book file> [--runs N] [--goals|--dates|--ways [--days N,N]] [--shell PATH] [--pragma SETTING]\n");
        return 2;
    }
    RegisterViewColumnTypes();
    try {
        DbConnection conn;
        conn.open(book);
        for (const QString &pragma : pragmas)
            conn.execute(QStringLiteral("PRAGMA %1").arg(pragma));
        const TIndustry industry = ParseIndustry(
            conn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString());
        const int sizes = industry == TIndustry::Garment
                              ? conn.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('XSDdtl') WHERE name LIKE 'SZ__'")).toInt()
                              : 1;
        const bool food = industry == TIndustry::Food;
        std::printf("book: %s (%s, %d size columns), %lld bill rows, %lld goods, %lld stock rows\n", qPrintable(book),
                    qPrintable(IndustryText(industry)), sizes,
                    conn.scalar(QStringLiteral("SELECT (SELECT count(*) FROM JHDdtl)+(SELECT count(*) FROM DBDdtl)"
                                               "+(SELECT count(*) FROM XSDdtl)")).toLongLong(),
                    conn.scalar(QStringLiteral("SELECT count(*) FROM tCargo")).toLongLong(),
                    conn.scalar(QStringLiteral("SELECT count(*) FROM tStockQty")).toLongLong());
        std::fflush(stdout);

        const QString place = QStringLiteral("门店一");
        const QString customer = QStringLiteral("客户001");
        const QString goods = conn.scalar(QStringLiteral("SELECT cargo FROM tCargo ORDER BY cargo LIMIT 1 OFFSET 777")).toString();
        const QDate today = QDate::currentDate();
        const QString lotTo = food ? QStringLiteral(", lotDate") : QString();
        QString sizeSums;
        for (int k = 1; sizes > 1 && k <= sizes; ++k)
            sizeSums += QStringLiteral(", SUM(%1) AS %1").arg(SizeColumnName(k));

        // The whole list at past days: both ways, and the chosen one against the base sum.
        const auto pastDates = [&] {
            for (int daysBack : {30, 365, 1095}) {
                const QDate day = today.addDays(-daysBack);
                const DbParams upTo{{":upTo", day}};
                const StockAtDateWay way = CheaperStockAtDateWay(conn, day);
                const char *const names[] = {"the current stock less the later rows looked up per key",
                                             "the current stock less the later rows in one sort", "the sum up to the day"};
                std::printf("%d days back: the counts choose %s\n", daysBack, names[int(way)]);
                const Case chosen{QStringLiteral("whole stock list %1 days back, the way chosen").arg(daysBack),
                                  SqlStockAtDate(industry, sizes, StockScope::All, way), upTo};
                // The one way there was before: the later rows' sums looked up per key.
                if (way != StockAtDateWay::CurrentLessLater)
                    compare(conn, chosen,
                            {QStringLiteral("the current stock less the later rows looked up per key"),
                             SqlStockAtDate(industry, sizes, StockScope::All, StockAtDateWay::CurrentLessLater), upTo},
                            std::min(runs, 3));
                compare(conn, chosen,
                        {QStringLiteral("the sum over the bills up to that day"), baseTableStock(food, sizes, QStringLiteral("WHERE dateD < :e")),
                         {{":e", day.addDays(1)}}},
                        std::min(runs, 3));
            }
        };
        if (datesOnly) {
            pastDates();
            return 0;
        }
        if (waysOnly) {
            // The later rows estimated as the choice does: the bills' rows by the later heads' share.
            const auto keysPerLaterRow = [&](const QDate &day) {
                double rows = 0, heads = 0, later = 0;
                for (const char *bill : {"JHD", "XSD", "DBD"}) {
                    const QString b = QLatin1String(bill);
                    const double moves = b == QLatin1String("DBD") ? 2 : 1;  // a transfer moves stock twice
                    rows += moves * conn.scalar(QStringLiteral("SELECT count(*) FROM %1dtl").arg(b)).toDouble();
                    heads += moves * conn.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(b)).toDouble();
                    later += moves * conn.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE dateD >= :d OR dateD IS NULL").arg(b),
                                         {{":d", day.addDays(1)}}).toDouble();
                }
                const double keys = conn.scalar(QStringLiteral("SELECT count(*) FROM tStockQty")).toDouble();
                return keys / std::max(1.0, rows * later / std::max(1.0, heads));
            };
            for (int daysBack : wayDays) {
                const QDate day = today.addDays(-daysBack);
                const DbParams upTo{{":upTo", day}};
                std::printf("%d days back: keys per later row %.2f, the counts choose %s\n", daysBack, keysPerLaterRow(day),
                            CheaperStockAtDateWay(conn, day) == StockAtDateWay::CurrentLessLater ? "per key" : "not per key");
                compare(conn,
                        {QStringLiteral("later rows looked up per key"),
                         SqlStockAtDate(industry, sizes, StockScope::All, StockAtDateWay::CurrentLessLater), upTo},
                        {QStringLiteral("later rows in one sort"),
                         SqlStockAtDate(industry, sizes, StockScope::All, StockAtDateWay::CurrentLessLaterGrouped), upTo},
                        runs);
            }
            return 0;
        }

        // The whole stock list by goods and place (the batches summed in Food books).
        compare(conn, {QStringLiteral("whole stock list from the stock table"), SqlStockTotals(industry, sizes), {}},
                {QStringLiteral("the sum over the bills"), baseTableStock(false, sizes), {}}, runs);
        // Food books: what grouping the batches of tStockQty would cost.
        if (food)
            compare(conn, {QStringLiteral("whole stock list from tStockQtyTotal"), SqlStockTotals(industry, sizes), {}},
                    {QStringLiteral("tStockQty's batches grouped"),
                     QStringLiteral("SELECT q.cargo, p.stock, SUM(q.qty)/10000.0 AS qty FROM tStockQty q CROSS JOIN tStockPlace p "
                                    "ON p.placeNo = q.placeNo GROUP BY q.cargo, q.placeNo"), {}},
                    runs);
        if (!goalsOnly) {
            compare(conn, {QStringLiteral("whole stock list from the stock table"), SqlStockTotals(industry, sizes), {}},
                    {QStringLiteral("qUKCbyDB grouped"),
                     QStringLiteral("SELECT cargo, stock, SUM(qty) AS qty%1 FROM qUKCbyDB GROUP BY cargo, stock").arg(sizeSums), {}},
                    std::min(runs, 3));
            // Food books: the same per batch.
            if (food)
                compare(conn, {QStringLiteral("whole stock list per batch from tStockQty"), SqlStockList(industry, sizes), {}},
                        {QStringLiteral("the sum over the bills per batch"), baseTableStock(true, sizes), {}}, runs);
            // One place, one goods, a past date.
            compare(conn, {QStringLiteral("one place's list from the stock table"), SqlStockTotals(industry, sizes, StockScope::Place),
                           {{":stock", place}}},
                    {QStringLiteral("the sum over the bills for the place"),
                     baseTableStock(false, sizes, QStringLiteral("WHERE stock = :stock")), {{":stock", place}}},
                    runs);
            compare(conn, {QStringLiteral("one goods' stock from tStockQty"), SqlStockList(industry, sizes, StockScope::Goods), {{":cargo", goods}}},
                    {QStringLiteral("qUKCbyDB for the goods"),
                     QStringLiteral("SELECT cargo, stock%1, SUM(qty) AS qty%2 FROM qUKCbyDB WHERE cargo = :cargo GROUP BY cargo, stock%1").arg(lotTo, sizeSums),
                     {{":cargo", goods}}},
                    runs * 4);
            pastDates();
        }

        // One customer's balance up to tomorrow.
        const DbParams balance{{":t", customer}, {":e", today.addDays(1)}};
        const Case viewBalance{QStringLiteral("one customer's balance through qUYS"),
                               QStringLiteral("SELECT SUM(actMoney) AS actMoney FROM qUYS WHERE trader=:t AND dateD<:e"), balance};
        const Case baseBalance{
            QStringLiteral("one customer's balance from the base tables"),
            QStringLiteral(
                // The partner's kind is the one customer's: tested once, not per bill row.
                "SELECT coalesce((SELECT SUM(d.actMoney) FROM XSD h JOIN XSDdtl d ON d.billID=h.billID "
                "WHERE h.trader=:t AND h.dateD<:e AND NOT EXISTS (SELECT 1 FROM tNeter WHERE neter=:t AND defType=4)),0)"
                " + coalesce((SELECT SUM(d.actMoney) FROM DBD h JOIN DBDdtl d ON d.billID=h.billID "
                "WHERE h.trader=:t AND h.dateD<:e AND NOT EXISTS (SELECT 1 FROM tNeter WHERE neter=:t AND defType<>4)),0)"
                " - coalesce((SELECT SUM(d.actMoney) FROM DBD h JOIN DBDdtl d ON d.billID=h.billID "
                "WHERE h.stock=:t AND h.dateD<:e AND NOT EXISTS (SELECT 1 FROM tNeter WHERE neter=:t AND defType<>4)),0)"
                " - coalesce((SELECT SUM(actMoney) FROM SKD WHERE trader=:t AND dateD<:e),0) AS actMoney"),
            balance};
        compare(conn, baseBalance, viewBalance, runs * 4);

        if (goalsOnly)
            return 0;
        // The same statements in the bare shell.
        const QList<Case> shellCases = {
            {QStringLiteral("whole stock list from the stock table"), SqlStockTotals(industry, sizes), {}},
            {QStringLiteral("the sum over the bills"), baseTableStock(false, sizes), {}},
            baseBalance,
            {QStringLiteral("member scores (qVIPScore, active members)"),
             QStringLiteral("SELECT VIP, vipName, mobile, discount, sumMoney, lastDate FROM qVIPScore WHERE stopp=0"), {}},
        };
        for (const Case &c : shellCases) {
            const Timing t = runOurs(conn, c);
            const double s = runShell(shell, book, c);
            std::printf("%-48s ours %10.2f ms (%lld rows) | shell %10.2f ms\n", qPrintable(c.label), t.ms, t.rows, s);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_book: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
