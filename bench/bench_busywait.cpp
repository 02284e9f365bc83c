// A till saving beside a second computer that saves a sale every few
// milliseconds (tools/bookworker "sell", a process of its own): how long the
// till's saves take, waiting for the book included, with the program's wait
// for a busy book (DbConnection's own) and with SQLite's sqlite3_busy_timeout
// (sleeps that back off to 100 ms), on two connections of the till taking
// turns slice by slice. The book is a new one in a temporary folder.
//
//   bench_busywait [--slices N per side] [--saves N per slice] [--every ms of the other computer]
#include "DbConnection.h"
#include "TavuBook.h"
#include "BenchSpread.h"
#include "../tools/bookworker/TillSale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int slices = 4, saves = 10, everyMs = 25;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--slices")
            slices = args[i + 1].toInt();
        else if (args[i] == u"--saves")
            saves = args[i + 1].toInt();
        else if (args[i] == u"--every")
            everyMs = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("busy.MHTV"));
    if (!CreateAccountBook(book, TIndustry::Spares, 1)) {
        std::fprintf(stderr, "CreateAccountBook failed\n");
        return 1;
    }
    QStringList goods;
    {
        DbConnection c;
        c.open(book);
        for (int i = 0; i < 20; ++i) {
            goods << QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            c.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES(:c, :c)"), {{QStringLiteral(":c"), goods.last()}});
        }
    }
    // The till's two connections: the program's wait, and SQLite's in its place.
    DbConnection ours, sqlites;
    ours.open(book);
    sqlites.open(book);
    sqlite3_busy_timeout(sqlites.handle(), 10000);

    const int seconds = slices * 2 * saves / 5 + 30;   // outlasts the till: a save every 200 ms
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral(BOOKWORKER_PATH), {QStringLiteral("sell"), book, QString::number(everyMs), QString::number(seconds)});
    if (!other.waitForReadyRead(30000)) {
        std::fprintf(stderr, "bookworker did not start\n");
        return 1;
    }
    QThread::msleep(500);

    std::vector<double> waits[2], longest[2];
    int busy[2] = {0, 0};
    qint64 id = 1000;
    for (int s = 0; s < 2 * slices; ++s) {
        const int side = s % 2;
        DbConnection &conn = side == 0 ? ours : sqlites;
        double most = 0;
        for (int k = 0; k < saves; ++k) {
            QElapsedTimer t;
            t.start();
            try {
                SaveTillSale(conn, id++, goods, k);
            } catch (const DbError &) {
                ++busy[side];
            }
            const double ms = double(t.nsecsElapsed()) / 1e6;
            waits[side].push_back(ms);
            most = std::max(most, ms);
            QThread::msleep(200);
        }
        longest[side].push_back(most);
        std::printf("slice %d %-22s longest %8.1f ms\n", s + 1, side == 0 ? "the program's wait" : "sqlite3_busy_timeout", most);
        std::fflush(stdout);
    }
    other.kill();
    other.waitForFinished();
    for (int side = 0; side < 2; ++side) {
        const Spread sp = spread(longest[side]);
        std::printf("%-22s saves %zu: median %.1f ms, p90 %.1f, longest %.1f; a slice's longest %.1f / %.1f / %.1f "
                    "(least / median / most); busy %d\n",
                    side == 0 ? "the program's wait" : "sqlite3_busy_timeout", waits[side].size(), percentile(waits[side], 0.5),
                    percentile(waits[side], 0.9), percentile(waits[side], 1.0), sp.min, sp.median, sp.max, busy[side]);
    }
    return 0;
}
