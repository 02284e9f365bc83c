// A book job in a process of its own, for the tests and the kill loop that kill it.
//   bookworker create <target> <Garment|Spares|Food> <sizes>
//   bookworker upgrade <book> <Garment|Spares|Food> <sizes> [--die-before <SQL start> [--skip <n>]]
//   bookworker compact <book> [--pause-before <SQL start>]
//                               the file page's compaction: "<book>.TMP" and the write-back
//   bookworker sell <book> <ms> <s>
//                               a till: a sale of five rows dated today every ms milliseconds
//                               for s seconds; "done <saves> <failed> <median> <p99> <longest>"
//                               (waits in microseconds, waiting for the book included)
//   bookworker restore <book> <copy>   the file page's restore of book from copy
//   bookworker money <book> <bill code> <count> <first cents>
//                               a money bill window's saves: prints "ready", waits for a
//                               line on standard input, then count times takes the next
//                               number and inserts the bill, amounts first cents, +1 ...
//   bookworker post <book> <Garment|Spares|Food> <sizes> <billID> <carts> [--die-before <SQL start> [--skip <n>]]
//                               a till's checkouts: carts of three lines (one unit at 9.5, size 1,
//                               no batch) of the first goods, each booked as checkout books it
//   bookworker stocktake <book> <Garment|Spares|Food> <sizes> <billID> <place> <yyyy-MM-dd>
//                               [--die-before <SQL start> [--skip <n>]]
//                               the stock-taking calculation of the purchase bill's counts
// Prints "go" just before the job starts and "done <microseconds>" when it has
// finished; prints "error: ..." and exits with 1 when it failed. --die-before
// kills the process (SIGKILL, no clean-up) the moment the statement starting
// with that text (after n earlier ones, with --skip) is about to run.
// --pause-before prints "paused" when that statement of the compaction is about
// to run and waits for a line on standard input, so a test can act while the
// compaction holds the book.
#include "AncDatMoneyRules.h"
#include "AncDatRules.h"
#include "BookKills.h"
#include "DbConnection.h"
#include "PanMainRules.h"
#include "PosMainPost.h"
#include "TavuBook.h"
#include "TavuDatabase.h"
#include "TillSale.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

QByteArray gDieBefore;
int gSkip = 0;
QByteArray gPauseBefore;

int onStatementPause(unsigned, void *, void *, void *sql)
{
    if (!gPauseBefore.isEmpty()
        && std::strncmp(static_cast<const char *>(sql), gPauseBefore.constData(), size_t(gPauseBefore.size())) == 0) {
        gPauseBefore.clear();
        std::printf("paused\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 0;
    }
    return 0;
}

// The compaction opens its own connection: the trace joins every new one.
int installPauseTrace(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onStatementPause, nullptr);
    return SQLITE_OK;
}

int onStatement(unsigned, void *, void *, void *sql)
{
    if (!gDieBefore.isEmpty() && std::strncmp(static_cast<const char *>(sql), gDieBefore.constData(), size_t(gDieBefore.size())) == 0
        && gSkip-- == 0)
        std::raise(SIGKILL);
    return 0;
}

// The goods the jobs sell: the first 50 codes.
QStringList firstGoods(DbConnection &conn)
{
    QStringList goods;
    DbStatement st(conn, QStringLiteral("SELECT cargo FROM tCargo ORDER BY cargo LIMIT 50"));
    while (st.next())
        goods << st.value(0).toString();
    if (goods.isEmpty())
        throw DbError(DbError::Generic, QStringLiteral("no goods"));
    return goods;
}

// A till beside the statistics: saves as a bill window does, one transaction each.
int sell(const QString &book, int everyMs, int seconds)
{
    DbConnection conn;
    JetConnString(book).applyTo(conn);
    const QStringList goods = firstGoods(conn);
    qint64 id = std::max<qint64>(90000000, conn.scalar(QStringLiteral("SELECT MAX(billID) FROM XSD")).toLongLong() + 1);
    std::printf("go\n");
    std::fflush(stdout);
    std::vector<qint64> waits;
    int failed = 0;
    QElapsedTimer clock;
    clock.start();
    for (qint64 next = 0; clock.elapsed() < qint64(seconds) * 1000; next += everyMs) {
        if (const qint64 ahead = next - clock.elapsed(); ahead > 0)
            QThread::msleep(ahead);
        QElapsedTimer t;
        t.start();
        try {
            SaveTillSale(conn, id, goods, id * 5);
            ++id;
        } catch (const DbError &e) {
            ++failed;
            std::fprintf(stderr, "sale failed: %s\n", e.message().toUtf8().constData());
        }
        waits.push_back(t.nsecsElapsed() / 1000);
    }
    std::sort(waits.begin(), waits.end());
    const auto at = [&](double p) { return waits.empty() ? 0 : waits[std::min(waits.size() - 1, size_t(p * double(waits.size())))]; };
    std::printf("done %zu %d %lld %lld %lld\n", waits.size() - size_t(failed), failed, static_cast<long long>(at(0.5)),
                static_cast<long long>(at(0.99)), static_cast<long long>(waits.empty() ? 0 : waits.back()));
    return 0;
}

// Bills saved as the money bill window saves them: the number at "新建", the row at "保存".
int money(const QString &book, const QString &code, int count, int firstCents)
{
    DbConnection conn;
    JetConnString(book).applyTo(conn);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        TMoneyBill bill;
        bill.billID = TakeNewBillID(conn, code);
        bill.dateD = QDate::currentDate();
        bill.trader = QStringLiteral("客户甲");
        bill.actMoney = Currency::fromUnits(int64_t(firstCents + i) * (Currency::Scale / 100));
        InsertMoneyBill(conn, code, bill);
    }
    std::printf("done %lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
    return 0;
}

// Checkouts into one sales bill, as the till books them.
void postCarts(DbConnection &conn, TIndustry industry, int sizes, int billId, int carts)
{
    const QStringList goods = firstGoods(conn);
    for (int c = 0; c < carts; ++c) {
        QList<TCartRow> rows;
        for (int k = 0; k < 3; ++k) {
            TCartRow r;
            r.cargo = goods[(c * 3 + k) % goods.size()];
            r.sizeIndex = 1;
            r.qty = Currency::fromInt(1);
            r.actPrice = Currency::fromUnits(95000);
            r.actMoney = r.actPrice;
            rows << r;
        }
        PostCartToBill(conn, billId, industry, sizes, rows, QStringLiteral("worker"), QString());
    }
}

int usage()
{
    std::fprintf(stderr, "usage: bookworker create|upgrade <book> <Garment|Spares|Food> <sizes> "
                         "[--die-before <SQL start> [--skip <n>]]\n       bookworker compact <book>\n"
                         "       bookworker sell <book> <ms> <s>\n"
                         "       bookworker restore <book> <copy>\n"
                         "       bookworker money <book> <bill code> <count> <first cents>\n"
                         "       bookworker post <book> <Garment|Spares|Food> <sizes> <billID> <carts> "
                         "[--die-before <SQL start> [--skip <n>]]\n"
                         "       bookworker stocktake <book> <Garment|Spares|Food> <sizes> <billID> <place> <yyyy-MM-dd> "
                         "[--die-before <SQL start> [--skip <n>]]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 3 || (args.size() == 5 && args[3] == u"--pause-before")) && args[1] == u"compact") {
        if (args.size() == 5) {
            gPauseBefore = args[4].toUtf8();
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(installPauseTrace));
        }
        std::printf("go\n");
        std::fflush(stdout);
        QElapsedTimer timer;
        timer.start();
        const CompactResult r = CompactBookFile(args[2]);
        if (r.outcome != CompactOutcome::Done) {
            std::printf("error: %d %s\n", int(r.outcome), r.error.toUtf8().constData());
            return 1;
        }
        std::printf("done %lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
        return 0;
    }
    if (args.size() == 5 && args[1] == u"sell") {
        try {
            return sell(args[2], std::max(1, args[3].toInt()), args[4].toInt());
        } catch (const DbError &e) {
            std::printf("error: %s\n", e.message().toUtf8().constData());
            return 1;
        }
    }
    if (args.size() == 6 && args[1] == u"money") {
        try {
            return money(args[2], args[3], args[4].toInt(), args[5].toInt());
        } catch (const DbError &e) {
            std::printf("error: %s\n", e.message().toUtf8().constData());
            return 1;
        }
    }
    if (args.size() == 4 && args[1] == u"restore") {
        std::printf("go\n");
        std::fflush(stdout);
        QElapsedTimer timer;
        timer.start();
        const RestoreResult r = RestoreBookFile(args[2], args[3], QDate::currentDate(), BookKills::isBook);
        if (r.outcome != RestoreOutcome::Restored) {
            std::printf("error: %d %s\n", int(r.outcome), r.error.toUtf8().constData());
            return 1;
        }
        std::printf("done %lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
        return 0;
    }
    const bool post = args.size() >= 7 && args[1] == u"post";
    const bool stocktake = args.size() >= 8 && args[1] == u"stocktake";
    if (args.size() < 5 || (args[1] != u"create" && args[1] != u"upgrade" && !post && !stocktake))
        return usage();
    const QString book = args[2];
    const TIndustry industry = ParseIndustry(args[3]);
    const int sizes = args[4].toInt();
    for (int i = stocktake ? 8 : post ? 7 : 5; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--die-before")
            gDieBefore = args[i + 1].toUtf8();
        else if (args[i] == u"--skip")
            gSkip = args[i + 1].toInt();
        else
            return usage();
    }
    QElapsedTimer timer;
    try {
        if (args[1] == u"create") {
            std::printf("go\n");
            std::fflush(stdout);
            timer.start();
            if (!CreateAccountBook(book, industry, uint8_t(sizes)))
                throw DbError(DbError::Generic, QStringLiteral("CreateAccountBook failed"));
        } else {
            DbConnection conn;
            JetConnString(book).applyTo(conn);
            sqlite3_trace_v2(conn.handle(), SQLITE_TRACE_STMT, onStatement, nullptr);
            std::printf("go\n");
            std::fflush(stdout);
            timer.start();
            if (post)
                postCarts(conn, industry, sizes, args[5].toInt(), args[6].toInt());
            else if (stocktake) {
                if (!DoPanCalc(conn, industry, sizes, args[5].toInt(), args[6], QDate::fromString(args[7], Qt::ISODate)))
                    throw DbError(DbError::Generic, PanNoBillMessage());
            } else
                UpgradeBook(industry, sizes, conn);
        }
    } catch (const DbError &e) {
        std::printf("error: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    std::printf("done %lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
    return 0;
}
