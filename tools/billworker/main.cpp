// Bill work in a process of its own, for the tests of two computers and of a
// program killed while it saves.
//   billworker <book> <bill code> <count>
//       takes count numbers one after the other, printing each on a line
//   billworker save <book> <bill code> <bills> <rows> [--day <yyyy-MM-dd>] [--every <ms>]
//                   [--die-before <SQL start> [--skip <n>]]
//       opens the book as the program does and saves that many new bills of
//       that many rows (the first goods of the register, quantities 1, 2 ...,
//       price 2.5) through the bill store, dated that day (2026-03-01 without
//       one), a bill started every ms milliseconds (one after the other
//       without), printing each bill's number;
//       --die-before kills the process (SIGKILL) the moment the statement
//       of the save starting with that text (after n earlier ones; any
//       statement for an empty text, triggers' included) is about to run
// Prints "ready", waits for a line on standard input, then works; "error: ..."
// and exit 1 on a failure.
#include "AncDatCargoBody.h"
#include "AncDatCargoStore.h"
#include "AncDatRules.h"
#include "BookState.h"
#include "Dataset.h"
#include "DbConnection.h"
#include "TavuDBSQL.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

bool gDie = false;
QByteArray gDieBefore;
int gSkip = 0;

int onStatement(unsigned, void *, void *, void *sql)
{
    const char *text = static_cast<const char *>(sql);
    if (gDie && std::strncmp(text, gDieBefore.constData(), size_t(gDieBefore.size())) == 0 &&
        gSkip-- == 0)
        std::raise(SIGKILL);
    return 0;
}

bool waitForGo()
{
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    return std::fgets(line, sizeof line, stdin) != nullptr;
}

int takeNumbers(const QStringList &args)
{
    DbConnection conn;
    conn.open(args[1]);
    if (!waitForGo())
        return 2;
    const int count = args[3].toInt();
    for (int i = 0; i < count; ++i)
        std::printf("%d\n", TakeNewBillID(conn, args[2]));
    std::fflush(stdout);
    return 0;
}

int saveBills(const QStringList &args)
{
    const QString code = args[3];
    const int bills = args[4].toInt(), rows = args[5].toInt();
    QDate day(2026, 3, 1);
    int everyMs = 0;
    for (int i = 6; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--day")
            day = QDate::fromString(args[i + 1], Qt::ISODate);
        else if (args[i] == u"--every")
            everyMs = args[i + 1].toInt();
        else if (args[i] == u"--die-before") {
            gDie = true;
            gDieBefore = args[i + 1].toUtf8();
        }
        else if (args[i] == u"--skip")
            gSkip = args[i + 1].toInt();
    }
    TBookState book;
    book.DoOpenDB(args[2], false);
    book.jobs.stopAll();
    QStringList goods;
    for (int pos = 0; pos < book.tdCargo.RecordCount() && goods.size() < rows; ++pos)
        goods << book.tdCargo.valueAt(book.tdCargo.rowIdAt(pos), 0).toString();
    if (goods.size() < rows)
        throw DbError(DbError::Generic, QStringLiteral("账册中的货品不够 %1 种。").arg(rows));
    Dataset body(&book.cnMain);
    const CargoBodyShape shape = MakeCargoBodyFields(body, book, code);
    TAncDatCargoStore store(book, code, body);
    if (!waitForGo())
        return 2;
    sqlite3_trace_v2(book.cnMain.handle(), SQLITE_TRACE_STMT, onStatement, nullptr);
    QElapsedTimer clock;
    clock.start();
    for (int b = 0; b < bills; ++b) {
        if (const qint64 ahead = qint64(b) * everyMs - clock.elapsed(); ahead > 0)
            QThread::msleep(ahead);
        store.DoNewBill();
        for (int r = 0; r < rows; ++r) {
            body.Append();
            body.FieldByName(QStringLiteral("billID")).setAsInteger(store.shownBillID());
            body.FieldByName(QStringLiteral("cargo")).setAsString(goods[r]);
            if (shape.garment())
                body.FieldByName(SizeColumnName(1)).setAsInteger(r + 1);
            if (shape.food())
                body.FieldByName(QStringLiteral("lotDate")).setAsDateTime(QDate(2026, 1, 1 + r).startOfDay());
            body.FieldByName(QStringLiteral("qty")).setAsInteger(r + 1);
            body.FieldByName(QStringLiteral("actPrice")).setAsCurrency(Currency::fromUnits(25000));
            body.FieldByName(QStringLiteral("actMoney")).setAsCurrency(Currency::fromUnits(25000 * (r + 1)));
            body.Post();
        }
        TBillHead head;
        head.dateD = day;
        head.stock = QStringLiteral("总店");
        head.trader = QStringLiteral("客户%1").arg(b % 3);
        store.DoSaveNewBill(head);
        std::printf("%d\n", store.shownBillID());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() >= 6 && args[1] == u"save")
            return saveBills(args);
        if (args.size() == 4)
            return takeNumbers(args);
    } catch (const DbError &e) {
        std::printf("error: %s\n", e.message().toUtf8().constData());
        std::fflush(stdout);
        return 1;
    }
    std::fprintf(stderr, "usage: billworker <book> <bill code> <count>\n"
                         "       billworker save <book> <bill code> <bills> <rows> [--day <yyyy-MM-dd>] [--every <ms>] "
                         "[--die-before <SQL> [--skip <n>]]\n");
    return 2;
}
