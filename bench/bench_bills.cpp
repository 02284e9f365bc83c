// Times the find-a-bill list of the sales bills over 30 days, a year and the
// whole history of a large book made by genbook: our run (one statement per
// calendar month into one dataset) against the same monthly statements on the
// bare sqlite3 API (our SQL functions registered), alternating in one run, and
// the grouped LEFT JOIN form as one bare statement. Prints the spread of each
// and the longest single statement of our run. The book is opened read-only.
//
//   bench_bills find <book file> [--runs N] [--bill XSD]
#include "BenchSpread.h"
#include "Dataset.h"
#include "DbConnection.h"
#include "ModSheetOpenRules.h"
#include "SqlFunctions.h"
#include "TavuDBSQL.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// Rows of one bare statement over the period.
long long bareRun(sqlite3 *db, const QString &sql, const QDate &b, const QDate &e)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return -1;
    }
    const QByteArray bb = b.toString(Qt::ISODate).toUtf8(), ee = e.toString(Qt::ISODate).toUtf8();
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":b"), bb.constData(), int(bb.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":e"), ee.constData(), int(ee.size()), SQLITE_TRANSIENT);
    long long rows = 0;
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
    return QStringLiteral("SELECT a.billID, a.dateD, a.stock, a.trader, CLNG(SUM(IIF(b.qty IS NULL, 0, b.qty))) AS qty, "
                          "SUM(b.actMoney) AS actMoney FROM %1 a LEFT JOIN %1dtl b ON a.billID = b.billID "
                          "WHERE a.dateD >= :b AND a.dateD < date(:e, '+1 day') "
                          "GROUP BY a.billID, a.dateD, a.stock, a.trader ORDER BY a.billID")
        .arg(code);
}

void print(const char *what, const std::vector<double> &v)
{
    const Spread s = spread(v);
    std::printf("  %-34s median %9.1f ms  (min %9.1f, max %9.1f)\n", what, s.median, s.min, s.max);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || args[0] != QLatin1String("find")) {
        std::fprintf(stderr, "usage: bench_bills find <book> [--runs N] [--bill XSD]\n");
        return 2;
    }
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
            const auto months = SheetOpenMonths(p.b, last);
            for (int r = 0; r < runs; ++r) {
                Dataset ds(&conn);
                QElapsedTimer t;
                t.start();
                TSheetOpenRun run(ds, code, p.b, last);
                for (bool more = true; more;) {
                    QElapsedTimer one;
                    one.start();
                    more = run.step();
                    longest = std::max(longest, msSince(one));
                }
                ours.push_back(msSince(t));
                rows = ds.RecordCount();

                t.restart();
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
