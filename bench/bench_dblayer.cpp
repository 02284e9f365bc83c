// The connection layer's overhead against the bare sqlite3 API, same book,
// same statements, same run: a read of 100,000 rows and 10,000 single-row
// inserts in one transaction. The bare side produces the same Qt values
// (QString, Currency, QDate, bool), so the figure is what the layer adds.
//   bench_dblayer [rows]
#include "DbConnection.h"
#include "DbDdl.h"
#include "HeapTuning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Columns are listed in table order, so indices 0 to 5 mean the same field in the layer read and
// in the bare read.
constexpr const char *kSelect = "SELECT cargo, cgName, qty, actMoney, dateD, stopp FROM t";
// The %1 takes the table name (t, tLayer or tBare). The bare side binds by position 1 to 6, which
// follows the order the named parameters appear in.
constexpr const char *kInsert =
    "INSERT INTO %1(cargo, cgName, qty, actMoney, dateD, stopp) VALUES(:cargo, :cgName, :qty, :actMoney, :dateD, :stopp)";

// Best times in ms of a and b, run in turns so that a busy machine slows both alike.
std::pair<double, double> bestOf(int runs, const std::function<void()> &a, const std::function<void()> &b)
{
    // Both start far above any real time, so the first run of each side always replaces them;
    // best[0] belongs to a and best[1] to b.
    double best[2] = {1e100, 1e100};
    for (int i = 0; i < runs; ++i) {
        for (int which = 0; which < 2; ++which) {
            QElapsedTimer t;
            t.start();
            (which == 0 ? a : b)();
            // Nanoseconds over 1e6 give milliseconds with a fraction. Only the fastest of the runs
            // is kept, so with 15 runs the slowest 14 of each side are dropped.
            best[which] = std::min(best[which], t.nsecsElapsed() / 1e6);
        }
    }
    return {best[0], best[1]};
}

// Any result code other than OK, DONE or ROW prints the connection's error message and ends the
// process. So every checked call either succeeded or stopped the bench, while step results of ROW
// and DONE pass through.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// All three tables are built from this one definition, so t, tLayer and tBare have the same six
// columns with the same declared types from DbDdl::columnDef.
QString tableSql(const QString &name)
{
    using DbDdl::columnDef;
    return QStringLiteral("CREATE TABLE %1(%2, %3, %4, %5, %6, %7)")
        .arg(name, columnDef("cargo", "NVARCHAR(20)"), columnDef("cgName", "NVARCHAR(30)"), columnDef("qty", "NUMERIC(19,4)"),
             columnDef("actMoney", "MONEY"), columnDef("dateD", "SMALLDATETIME"), columnDef("stopp", "BIT"));
}

}  // namespace

int main(int argc, char **argv)
{
    KeepHeapUntrimmed();
    QCoreApplication app(argc, argv);
    // atoi gives 0 for a non-number, which leaves table t empty and the read runs over nothing.
    // The insert count stays fixed whatever is passed.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int inserts = 10000;
    // The book lives in a temporary directory that is removed when dir goes out of scope at the
    // end of main.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.MHTV"));
    DbConnection::createBookFile(path);
    DbConnection c;
    c.open(path);
    // The three CREATE TABLE statements go in one execute, joined by ';'. They must exist before
    // the bare connection prepares statements against them.
    c.execute(tableSql("t") + u';' + tableSql("tLayer") + u';' + tableSql("tBare"));

    // A second, independent connection to the same book file, used only for the bare side.
    sqlite3 *db = nullptr;
    // The same open flags as the layer's connections.
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
    // Waits up to 10,000 ms for a lock held by the layer's connection instead of failing with busy
    // at once.
    sqlite3_busy_timeout(db, 10000);
    // Rollback journal and full sync on this connection, so its commits carry that writing cost in
    // the timing.
    check(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr), db);

    // Fill through the bare API.
    {
        // One transaction for the whole fill, so the rows are committed once rather than one by
        // one.
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, QString::fromLatin1(kInsert).arg("t").toUtf8().constData(), -1, &st, nullptr), db);
        for (int i = 0; i < rows; ++i) {
            const QByteArray cargo = QByteArray("C") + QByteArray::number(i);
            // The cargo text ("C0", "C1", …) is bound TRANSIENT because the QByteArray is
            // destroyed at the end of the iteration and SQLite must keep its own copy.
            sqlite3_bind_text(st, 1, cargo.constData(), -1, SQLITE_TRANSIENT);
            // The literals outlive the statement, so STATIC lets SQLite use them without copying.
            sqlite3_bind_text(st, 2, "货品名称", -1, SQLITE_STATIC);
            // qty cycles through 0.5 to 49.5: for i = 51, 51 % 50 + 0.5 = 1.5. On the next line
            // money grows by 0.0001 per row from 12.34, so i = 100 gives 12.35.
            sqlite3_bind_double(st, 3, (i % 50) + 0.5);
            sqlite3_bind_double(st, 4, i * 0.0001 + 12.34);
            sqlite3_bind_text(st, 5, "2026-12-16", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 6, i % 2);
            check(sqlite3_step(st), db);
            // Reset lets the one prepared statement run again. The old bindings stay until the
            // next iteration overwrites them.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }

    // Every read adds its converted values here, and the total is printed as the checksum, so each
    // read has a visible result.
    qint64 sink = 0;
    auto readLayerRun = [&] {
        // The statement is prepared anew in each run, the same as sqlite3_prepare_v2 in the bare
        // run, so preparing is timed on both sides.
        DbStatement st(c, QString::fromLatin1(kSelect));
        while (st.next()) {
            const QString cargo = st.value(0).toString();
            const QString name = st.value(1).toString();
            const Currency qty = st.value(2).value<Currency>();
            const Currency money = st.value(3).value<Currency>();
            const QDate d = st.value(4).toDate();
            const bool stopp = st.value(5).toBool();
            sink += cargo.size() + name.size() + qty.units() + money.units() + d.day() + stopp;
        }
    };
    auto readBareRun = [&] {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr), db);
        auto text = [st](int i) {
            // The byte count is passed so that QString::fromUtf8 takes exactly that many bytes of
            // the column text.
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        };
        // The loop ends on the first result that is not ROW, whether that is DONE or any other
        // code.
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString cargo = text(0);
            const QString name = text(1);
            const Currency qty = Currency::fromDouble(sqlite3_column_double(st, 2));
            const Currency money = Currency::fromDouble(sqlite3_column_double(st, 3));
            const QDate d = QDate::fromString(text(4), Qt::ISODate);
            const bool stopp = sqlite3_column_int(st, 5) != 0;
            sink += cargo.size() + name.size() + qty.units() + money.units() + d.day() + stopp;
        }
        sqlite3_finalize(st);
    };

    // One QDate built once and bound on every row of both layer insert runs.
    const QDate day(2026, 12, 16);
    // The loop form: parameter names resolved once, values bound by index.
    auto insertLayerRun = [&] {
        // Each run empties tLayer before inserting, so every run writes 10,000 rows into an empty
        // table, as the bare run does with tBare.
        c.execute(QStringLiteral("DELETE FROM tLayer"));
        c.beginTrans();
        DbStatement st(c, QString::fromLatin1(kInsert).arg("tLayer"));
        // The six name lookups happen once per run. The loop then binds by index only.
        const int cargo = st.parameterIndex(QStringLiteral(":cargo")), name = st.parameterIndex(QStringLiteral(":cgName")),
                  qty = st.parameterIndex(QStringLiteral(":qty")), money = st.parameterIndex(QStringLiteral(":actMoney")),
                  date = st.parameterIndex(QStringLiteral(":dateD")), stopp = st.parameterIndex(QStringLiteral(":stopp"));
        for (int i = 0; i < inserts; ++i) {
            st.bind(cargo, QStringLiteral("C%1").arg(i));
            st.bind(name, QStringLiteral("货品名称"));
            // For i = 3 this is 3 * 10000 + 5000 = 35000 units, and money is 123403 units. The
            // bare run turns the same unit counts to doubles, so both tables receive equal values.
            st.bind(qty, Currency::fromUnits(i % 50 * 10000 + 5000));
            st.bind(money, Currency::fromUnits(i + 123400));
            st.bind(date, day);
            st.bind(stopp, i % 2 == 1);
            // next() executes the insert, and reset() readies the statement for the following row.
            st.next();
            st.reset();
        }
        c.commitTrans();
    };
    // The same by name on every bind, for comparison.
    auto insertByNameRun = [&] {
        // The same work as the loop form, but each of the six binds looks up its name every time,
        // giving 60,000 lookups per run.
        c.execute(QStringLiteral("DELETE FROM tLayer"));
        c.beginTrans();
        DbStatement st(c, QString::fromLatin1(kInsert).arg("tLayer"));
        for (int i = 0; i < inserts; ++i) {
            st.bind(QStringLiteral(":cargo"), QStringLiteral("C%1").arg(i));
            st.bind(QStringLiteral(":cgName"), QStringLiteral("货品名称"));
            st.bind(QStringLiteral(":qty"), Currency::fromUnits(i % 50 * 10000 + 5000));
            st.bind(QStringLiteral(":actMoney"), Currency::fromUnits(i + 123400));
            st.bind(QStringLiteral(":dateD"), day);
            st.bind(QStringLiteral(":stopp"), i % 2 == 1);
            st.next();
            st.reset();
        }
        c.commitTrans();
    };
    auto insertBareRun = [&] {
        // The DELETE runs before BEGIN IMMEDIATE, so it is outside the timed insert transaction.
        // IMMEDIATE takes the write lock at the start.
        check(sqlite3_exec(db, "DELETE FROM tBare; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, QString::fromLatin1(kInsert).arg("tBare").toUtf8().constData(), -1, &st, nullptr), db);
        const QString name = QStringLiteral("货品名称");
        for (int i = 0; i < inserts; ++i) {
            // The name and date are converted again on every row, even though they never change,
            // to match the layer, which receives a QString and a QDate on each row.
            const QByteArray cargo = QStringLiteral("C%1").arg(i).toUtf8();
            const QByteArray n = name.toUtf8();
            const QByteArray d = day.toString(Qt::ISODate).toUtf8();
            sqlite3_bind_text(st, 1, cargo.constData(), int(cargo.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            // Currency goes to a double and is bound as a real, in the same way as the fill.
            sqlite3_bind_double(st, 3, Currency::fromUnits(i % 50 * 10000 + 5000).toDouble());
            sqlite3_bind_double(st, 4, Currency::fromUnits(i + 123400).toDouble());
            sqlite3_bind_text(st, 5, d.constData(), int(d.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 6, i % 2);
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    };
    // Each pair runs 15 alternating rounds. insertBareRun is measured twice, once beside each
    // layer form, so each ratio uses a bare time taken from the same rounds.
    const auto [readLayer, readBare] = bestOf(15, readLayerRun, readBareRun);
    const auto [insertLayer, insertBare] = bestOf(15, insertLayerRun, insertBareRun);
    const auto [insertByName, insertBare2] = bestOf(15, insertByNameRun, insertBareRun);
    // All timing is finished before the bare connection closes and the results print.
    sqlite3_close(db);

    // A ratio above 1 means the layer is slower: 30 ms against 20 ms prints 1.50.
    std::printf("read %d rows:        layer %8.2f ms, bare %8.2f ms, ratio %.2f\n", rows, readLayer, readBare, readLayer / readBare);
    std::printf("insert %d rows (1 tx): layer %8.2f ms, bare %8.2f ms, ratio %.2f\n", inserts, insertLayer, insertBare,
                insertLayer / insertBare);
    std::printf("  the same by name:     layer %8.2f ms, bare %8.2f ms, ratio %.2f\n", insertByName, insertBare2,
                insertByName / insertBare2);
    // Printing sink makes the read results part of the output.
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
