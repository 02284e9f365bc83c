// Times the till on a large book made by genbook (a copy: the open writes):
// the shelf statement stepped through the bare sqlite3 API against the till's
// read (slices into the shelf dataset, quick-search codes), the grouped view
// form of the same shelf (--view), the longest wait of another computer's
// checkouts meanwhile, a scan from Enter to the line posted and the footer
// summed against a bare key lookup, and one filter key with the grid shown.
// The sides alternate in one run, each first in turn.
// --checkout: a cart of 5 and of 50 lines booked as checkout books it (the
// cart's rows read, one transaction, the stock triggers) against the bare
// sqlite3 API inserting the same rows in one BEGIN IMMEDIATE ... COMMIT, in
// alternating pairs.
//
// --return-dialog times only the return dialog's opening (its goods list over
// the goods lookup) against the same list filled by copying every code, and
// one key typed into its goods list.
//
// --shelf stops after the shelf's figures. BENCH_POS_SLICE=N reads the shelf in
// pages of N goods (unset or 0: sized by time, as the till); BENCH_POS_SPLIT
// prints each read's time apart from its codes'.
//
//   QT_QPA_PLATFORM=offscreen bench_pos <book copy> [--shop 门店一] [--runs N] [--view] [--shelf] [--checkout] [--return-dialog]
#include "BenchSpread.h"
#include "BookState.h"
#include "Clock.h"
#include "DbTransaction.h"
#include "HeapTuning.h"
#include "MessageSink.h"
#include "ModPosBack.h"
#include "PosMainCart.h"
#include "PosMainPost.h"
#include "PosMainShelf.h"
#include "TavuDatabase.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsQGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// Converts the timer's nanoseconds to milliseconds as a double, so sub-millisecond times keep
// their fraction; for example, 1,250,000 ns gives 1.25.
double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// Prints one result line: the label left-aligned in 44 columns, then the spread's min, median and
// max; unit is "ms" by default, and the ratio lines pass "x".
void print(const char *what, const Spread &s, const char *unit = "ms")
{
    std::printf("%-44s min %9.3f  median %9.3f  max %9.3f %s\n", what, s.min, s.median, s.max, unit);
}

// Times the whole bare path: opening the file read-only, preparing, binding, stepping every row
// and closing. Connection setup is therefore counted, as it is in tillShelf, which also makes its
// own connection. rows is set to the number of rows stepped.
double bareShelf(const QString &path, const QString &sql, const QString &shop, const QDate &day, qint64 &rows)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    // A prepare failure ends the program, because there is nothing to measure without the
    // statement.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bare prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    // The day is bound as ISO text (yyyy-MM-dd). SQLITE_TRANSIENT makes SQLite copy the bytes, so
    // these arrays only need to live until each bind returns.
    const QByteArray s = shop.toUtf8(), d = day.toString(Qt::ISODate).toUtf8();
    // Parameters are looked up by name, so the text from SqlPosShelf must contain :stock and
    // :upTo.
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":stock"), s.constData(), int(s.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":upTo"), d.constData(), int(d.size()), SQLITE_TRANSIENT);
    rows = 0;
    // Every column is fetched as text and dropped, so the cost of converting each value is counted
    // and not only the stepping.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            sqlite3_column_text(st, i);
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return msSince(t);
}

// The till's read as the window runs it: its own connection, slices, codes.
double tillShelf(TBookState &book, Dataset &ds, const QString &shop, const QDate &day, double &longestSlice)
{
    // The timer starts before the connection is made, so opening the connection is part of the
    // till's figure as well as the bare one.
    QElapsedTimer t;
    t.start();
    DbConnection conn;
    // A fresh DbConnection on the book's file, separate from book.cnMain, as the comment above
    // describes for the window.
    JetConnString(book.cnMain.path()).applyTo(conn);
    // The dataset's fields are defined from industry, sizes and cargo length before ReadPosShelf
    // fills it.
    DefinePosShelfFields(ds, book.FIndustry, book.FSizes, book.FCargoLen);
    PosShelfRead read;
    read.industry = book.FIndustry;
    read.sizes = book.FSizes;
    read.place = shop;
    read.upTo = day;
    // With BENCH_POS_SLICE unset, sliceGoods keeps the value PosShelfRead starts with; when it is
    // set, its integer value is used as given.
    if (qEnvironmentVariableIsSet("BENCH_POS_SLICE"))
        read.sliceGoods = qEnvironmentVariableIntValue("BENCH_POS_SLICE");
    QElapsedTimer slice;
    slice.start();
    longestSlice = 0;
    // Each call records the time since the previous call (for the first call, since the read
    // began) and keeps the largest of these in longestSlice.
    read.progress = [&](int, int) {
        longestSlice = std::max(longestSlice, msSince(slice));
        slice.restart();
        return true;
    };
    ReadPosShelf(conn, ds, read);
    // readMs is taken before FillShelfPyCodes, so the BENCH_POS_SPLIT line shows the read and the
    // codes separately.
    const double readMs = msSince(t);
    FillShelfPyCodes(ds);
    if (qEnvironmentVariableIsSet("BENCH_POS_SPLIT"))
        std::printf("  read %.1f ms, codes %.1f ms\n", readMs, msSince(t) - readMs);
    // The returned total includes both the read and the codes.
    return msSince(t);
}

double viewShelf(DbConnection &conn, TIndustry ind, const QString &shop, const QDate &day)
{
    // The grouping columns depend on the industry. For Food the list is "cargo, lotDate, cgName,
    // unit, …"; for Garment sizeType takes lotDate's place; any other industry has cargo alone
    // before the descriptive columns.
    QStringList group{QStringLiteral("cargo")};
    if (ind == TIndustry::Food)
        group << QStringLiteral("lotDate");
    if (ind == TIndustry::Garment)
        group << QStringLiteral("sizeType");
    group << QStringLiteral("cgName, unit, retPrice, attr1, attr2, attr3, attr4, attr5, attr6");
    QElapsedTimer t;
    t.start();
    // All three %1 markers get the same column list. dateD < date(:d, '+1 day') takes in the whole
    // of day :d and everything before it.
    DbStatement st(conn, QStringLiteral("SELECT %1, cgName AS pyCode, SUM(qty) AS qty FROM qUKCbyDB WHERE dateD < date(:d, '+1 day') "
                                        "AND stock = :s GROUP BY %1 ORDER BY %1")
                             .arg(group.join(QStringLiteral(", "))));
    st.bind(QStringLiteral(":d"), day);
    st.bind(QStringLiteral(":s"), shop);
    // Rows are only stepped, never read, so the figure is the grouped query's own time.
    while (st.next()) {
    }
    return msSince(t);
}

// Another computer's checkouts: a sale of 5 rows at another place every 20 ms;
// the longest save, from its start to its commit.
class Checkouts {
public:
    // Only stores the path and place; no connection is opened until start() runs the thread.
    Checkouts(const QString &path, const QString &place) : m_path(path), m_place(place) {}
    // Resets the stop flag and the longest save before the thread starts, so each start measures
    // afresh.
    void start()
    {
        m_stop = false;
        m_longest = 0;
        m_thread = QThread::create([this] { run(); });
        m_thread->start();
    }
    // Sets the flag, waits for the sale in progress and the thread's exit, and frees the thread;
    // the returned value is the longest save seen since start().
    double stop()
    {
        m_stop = true;
        m_thread->wait();
        delete m_thread;
        return m_longest;
    }

private:
    void run()
    {
        DbConnection conn;
        JetConnString(m_path).applyTo(conn);
        // Bill IDs begin a million above the current highest, keeping this thread's bills apart
        // from IDs near the present maximum.
        const qint64 base = conn.scalar(QStringLiteral("SELECT coalesce(max(billID), 0) FROM XSD")).toLongLong() + 1000000;
        QStringList goods;
        {
            // Up to 200 goods codes are read once; every sale's rows are taken from this list.
            DbStatement st(conn, QStringLiteral("SELECT cargo FROM tCargo LIMIT 200"));
            while (st.next())
                goods << st.value(0).toString();
        }
        // m_stop is checked only between sales, so stop() waits for at most one sale plus the 20
        // ms pause.
        for (qint64 id = base; !m_stop; ++id) {
            QElapsedTimer t;
            // The timer spans the transaction from its begin to its commit, so any wait on the
            // shelf read's locks shows up in the figure.
            t.start();
            {
                DbTransaction tr(conn);
                conn.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(:id, date(), :s, '零售')"),
                             {{QStringLiteral(":id"), id}, {QStringLiteral(":s"), m_place}});
                DbStatement row(conn, QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney) VALUES(:id, :c, 1, 1, 1)"));
                for (int i = 0; i < 5; ++i) {
                    row.reset();
                    row.bind(QStringLiteral(":id"), id);
                    // (id + i) % size takes five consecutive goods; for example, with 200 goods
                    // and id 1000123 the rows use goods 123 to 127.
                    row.bind(QStringLiteral(":c"), goods[int((id + i) % goods.size())]);
                    row.next();
                }
                tr.commit();
            }
            // Only this thread writes m_longest, so a separate load followed by a store still
            // keeps the true maximum.
            m_longest = std::max(m_longest.load(), msSince(t));
            QThread::msleep(20);
        }
    }
    QString m_path, m_place;
    QThread *m_thread = nullptr;
    // Written by the caller's thread in stop() and read by the worker between sales.
    std::atomic<bool> m_stop{false};
    // Written by the worker and read by stop() after wait().
    std::atomic<double> m_longest{0};
};

}  // namespace

// The same rows as PostCartToBill writes them, through the bare API.
double bareCheckout(sqlite3 *db, int billId, TIndustry ind, int sizes, const QList<TCartRow> &rows)
{
    // The column order here is the binding order used below: billID, cargo, then lotDate for Food
    // or one size column per size for Garment, then seven row fields. Garment with 3 sizes gives 2
    // + 3 + 7 = 12 columns.
    QStringList cols{QStringLiteral("billID"), QStringLiteral("cargo")};
    if (ind == TIndustry::Food)
        cols << QStringLiteral("lotDate");
    if (ind == TIndustry::Garment)
        for (int k = 1; k <= sizes; ++k)
            cols << SizeColumnName(k);
    cols << QStringLiteral("qty") << QStringLiteral("actPrice") << QStringLiteral("actMoney") << QStringLiteral("discount")
         << QStringLiteral("rowMark") << QStringLiteral("rowVip") << QStringLiteral("rowTime");
    QStringList marks;
    // Numbered markers ?1 … ?n, one per column, bound by position through i below.
    for (int i = 1; i <= cols.size(); ++i)
        marks << QStringLiteral("?%1").arg(i);
    const QByteArray sql = QStringLiteral("INSERT INTO XSDdtl(%1) VALUES(%2)").arg(cols.join(u", "), marks.join(u", ")).toUtf8();
    QElapsedTimer t;
    t.start();
    // BEGIN IMMEDIATE takes the write lock at once. The timer covers it together with the prepare,
    // every insert and the COMMIT.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bare prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    for (const TCartRow &r : rows) {
        sqlite3_reset(st);
        int i = 1;
        const QByteArray cargo = r.cargo.toUtf8();
        sqlite3_bind_int(st, i++, billId);
        sqlite3_bind_text(st, i++, cargo.constData(), int(cargo.size()), SQLITE_TRANSIENT);
        // Food's lotDate is bound as NULL.
        if (ind == TIndustry::Food)
            sqlite3_bind_null(st, i++);
        // Garment puts the quantity in the row's own size column and 0 in the others; for example,
        // sizeIndex 2 and qty 3 with 4 sizes binds 0, 3, 0, 0.
        if (ind == TIndustry::Garment)
            for (int k = 1; k <= sizes; ++k)
                sqlite3_bind_double(st, i++, k == r.sizeIndex ? r.qty.toDouble() : 0.0);
        sqlite3_bind_double(st, i++, r.qty.toDouble());
        sqlite3_bind_double(st, i++, r.actPrice.toDouble());
        sqlite3_bind_double(st, i++, r.actMoney.toDouble());
        // Fixed values for discount, rowMark and rowVip; the literals are static, so SQLITE_STATIC
        // is enough.
        sqlite3_bind_double(st, i++, 1.0);
        sqlite3_bind_text(st, i++, "bench", 5, SQLITE_STATIC);
        sqlite3_bind_text(st, i++, "", 0, SQLITE_STATIC);
        // Each row gets its own timestamp from Clock::now().
        const QByteArray now = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        sqlite3_bind_text(st, i++, now.constData(), int(now.size()), SQLITE_TRANSIENT);
        // Any failed insert ends the program.
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "bare insert: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return msSince(t);
}

int benchCheckout(TBookState &book, const QString &path, const QString &shop, int runs)
{
    // A single bill header, written through cnMain, serves every run; the rows from both sides of
    // every pair are added under this billId.
    const int billId = book.cnMain.scalar(QStringLiteral("SELECT coalesce(max(billID), 0) + 1 FROM XSD")).toInt();
    book.cnMain.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(:id, :d, :s, '散客')"),
                        {{QStringLiteral(":id"), billId}, {QStringLiteral(":d"), Clock::today()}, {QStringLiteral(":s"), shop}});
    sqlite3 *db = nullptr;
    // A second connection on the same file. The 10 s busy timeout lets it wait for locks held by
    // cnMain, and synchronous=FULL is set on this connection only.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    QStringList goods;
    // Up to 500 goods codes, taken in the dataset's order.
    for (book.tdCargo.First(); !book.tdCargo.Eof() && goods.size() < 500; book.tdCargo.Next())
        goods << book.tdCargo.FieldByName(QStringLiteral("cargo")).AsString();
    TPosCart cart(book);
    for (int lines : {5, 50}) {
        std::vector<double> ours, bare, ratio;
        for (int r = 0; r < runs; ++r) {
            cart.Clear();
            for (int i = 0; i < lines; ++i) {
                TPosPick p;
                // (r * lines + i) % size gives each run its own stretch of goods; for example,
                // 5-line run 2 uses goods 10 to 14.
                p.cargo = goods[(r * lines + i) % goods.size()];
                // sizeIndex cycles from 1 to FSizes; max(1, …) keeps the modulo away from zero
                // when the book has no sizes.
                p.sizeIndex = 1 + i % std::max(1, book.FSizes);
                p.qty = Currency::fromInt(1 + i % 3);
                p.price = Currency::fromUnits(95000);
                cart.AddPick(p, QString(), QString());
            }
            QElapsedTimer t;
            // Our side's time includes reading the rows out of the cart as well as posting them;
            // the bare side is given those same rows ready-made.
            t.start();
            const QList<TCartRow> rows = CartRowsOf(cart.tdPos);
            PostCartToBill(book.cnMain, billId, book.FIndustry, book.FSizes, rows, QStringLiteral("bench"), QString());
            const double a = msSince(t);
            const double b = bareCheckout(db, billId, book.FIndustry, book.FSizes, rows);
            ours.push_back(a);
            bare.push_back(b);
            // The ratio is taken within each pair, so slow drift across the run weighs on both
            // sides of a ratio alike.
            ratio.push_back(a / b);
        }
        // Sorted so that the p90 lines can index directly: size * 9 / 10 is index 9 for 10 runs
        // and index 18 for 20 runs.
        std::sort(ratio.begin(), ratio.end());
        std::vector<double> sortedOurs = ours;
        std::sort(sortedOurs.begin(), sortedOurs.end());
        std::printf("%d lines, %d pairs\n", lines, runs);
        print("  checkout to posted", spread(ours));
        std::printf("%-44s %9.3f ms\n", "  checkout p90", sortedOurs[sortedOurs.size() * 9 / 10]);
        print("  bare BEGIN IMMEDIATE ... COMMIT", spread(bare));
        print("  pairwise ratio", spread(ratio), "x");
        std::printf("%-44s %9.3f x\n", "  ratio p90", ratio[ratio.size() * 9 / 10]);
    }
    sqlite3_close(db);
    return 0;
}

// The return dialog from creation to its first paint, against a goods list
// filled with a copy of every code; then one key into its goods list.
int benchReturnDialog(TBookState &book, int runs)
{
    std::printf("return dialog, %d goods, %d runs\n", book.tdCargo.RecordCount(), runs);
    std::vector<double> dialog, copied, key;
    // r runs from 0 to runs inclusive, and only r > 0 is recorded, so runs + 1 dialogs are built
    // and the first one's times are dropped.
    for (int r = 0; r <= runs; ++r) {
        QElapsedTimer t;
        t.start();
        {
            // The dialog lives only inside this block; it is destroyed before t.restart below, so
            // its teardown is in neither figure.
            TFrmModPosBack d(book);
            d.show();
            // Processing the pending show and paint events here means open covers them.
            QApplication::processEvents();
            const double open = msSince(t);
            t.restart();
            d.CbbCargo->setFocus();
            // A typed key: the completer looks through every code.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
            // The key goes to the combo's line edit, and the events that follow are processed
            // before the time is read.
            QApplication::sendEvent(d.CbbCargo->lineEdit(), &press);
            QApplication::processEvents();
            if (r > 0) {
                dialog.push_back(open);
                key.push_back(msSince(t));
            }
        }
        t.restart();
        {
            QStringList codes;
            // The copy baseline times reading every cargo code by row index as well as filling and
            // showing the combo.
            codes.reserve(book.tdCargo.RecordCount());
            const int f = book.tdCargo.FieldByName(QStringLiteral("cargo")).index();
            for (int i = 0; i < book.tdCargo.RecordCount(); ++i)
                codes << book.tdCargo.valueAt(book.tdCargo.rowIdAt(i), f).toString();
            QComboBox c;
            c.setEditable(true);
            c.addItems(codes);
            c.show();
            QApplication::processEvents();
            if (r > 0)
                copied.push_back(msSince(t));
        }
    }
    print("return dialog opened", spread(dialog));
    print("a combo filled with a copy of the codes", spread(copied));
    print("one key into the goods list", spread(key));
    return 0;
}

int main(int argc, char **argv)
{
    KeepHeapUntrimmed();   // as the program starts
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "bench_pos <book copy> [--shop NAME] [--runs N] [--view] [--shelf] [--checkout] [--return-dialog]\n");
        return 2;
    }
    const QString path = args.at(1);
    QString shop = QStringLiteral("门店一");
    int runs = 5;
    bool view = false;
    // Only --shop, --runs and --view are read here, each value flag consuming the next argument
    // through ++i; the other flags are tested with contains() further down.
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--shop") && i + 1 < args.size())
            shop = args[++i];
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--view"))
            view = true;
    }
    RegisterViewColumnTypes();
    TBookState book;
    // The book is opened on the given path and its jobs are stopped before any timing.
    book.DoOpenDB(path, false);
    book.jobs.stopAll();
    // --checkout is tested before --return-dialog, so with both given only the checkout bench
    // runs. Each returns without the shelf figures.
    if (args.contains(QLatin1String("--checkout")))
        return benchCheckout(book, path, shop, runs);
    const QDate day = Clock::today();
    if (args.contains(QLatin1String("--return-dialog")))
        return benchReturnDialog(book, runs);
    // The shelf statement is built once and used for every bare run.
    const QString sql = SqlPosShelf(book.FIndustry, book.FSizes, CheaperStockAtDateWay(book.cnMain, day), false, false);
    std::printf("book %s, shop %s, %d runs\n", qPrintable(path), qPrintable(shop), runs);
    // --sql prints the statement built with both trailing flags true, not the one timed, and stops
    // there.
    if (args.contains(QLatin1String("--sql"))) {
        std::printf("%s\n", qPrintable(SqlPosShelf(book.FIndustry, book.FSizes, CheaperStockAtDateWay(book.cnMain, day), true, true)));
        return 0;
    }

    std::vector<double> bare, till, slices, ratio;
    qint64 rows = 0;
    Dataset shelf;
    for (int r = 0; r < runs; ++r) {
        // Either side first in turn: the one after finds the pages the other read.
        double b = 0, t = 0, longest = 0;
        // Even runs put bare first and odd runs put the till first; with 5 runs, bare leads in
        // runs 0, 2 and 4.
        if (r % 2 == 0) {
            b = bareShelf(path, sql, shop, day, rows);
            t = tillShelf(book, shelf, shop, day, longest);
        } else {
            t = tillShelf(book, shelf, shop, day, longest);
            b = bareShelf(path, sql, shop, day, rows);
        }
        bare.push_back(b);
        till.push_back(t);
        slices.push_back(longest);
        // As in the checkout bench, the ratio is taken within the run, not from the two medians.
        ratio.push_back(t / b);
    }
    // rows comes from the last bare run and the dataset count from the last till read, so the two
    // can be compared.
    std::printf("shelf rows %lld (dataset %d)\n", rows, shelf.RecordCount());
    print("shelf statement, bare sqlite3", spread(bare));
    print("shelf, till's read (slices, codes)", spread(till));
    print("  ratio till / bare", spread(ratio), "x");
    print("  longest slice", spread(slices));
    if (view) {
        std::vector<double> v;
        // The grouped view runs at most twice, whatever --runs says.
        for (int r = 0; r < std::min(runs, 2); ++r)
            v.push_back(viewShelf(book.cnMain, book.FIndustry, shop, day));
        print("shelf by the grouped view", spread(v));
        // Only the median field holds a value (view median over till median); min and max are
        // given as 0.
        print("  ratio view / till (median)", Spread{spread(v).median / spread(till).median, 0, 0}, "x");
    }
    if (args.contains(QLatin1String("--shelf")))
        return 0;

    // Another place's checkouts while the shelf is read.
    {
        // The other place is the first entry in tStockPlace other than the shop; with none, the
        // result is an empty string.
        const QString other = book.cnMain.scalar(QStringLiteral("SELECT stock FROM tStockPlace WHERE stock <> :s LIMIT 1"),
                                                 {{QStringLiteral(":s"), shop}}).toString();
        std::vector<double> idle, during;
        // Up to 3 rounds. Each takes 1.5 s of checkouts with no read as the idle figure, then a
        // new writer running across one till read; that writer is stopped as soon as the read
        // returns.
        for (int r = 0; r < std::min(runs, 3); ++r) {
            Checkouts c(path, other);
            c.start();
            QThread::msleep(1500);
            idle.push_back(c.stop());
            Checkouts d(path, other);
            d.start();
            double longest = 0;
            Dataset ds;
            tillShelf(book, ds, shop, day, longest);
            during.push_back(d.stop());
        }
        print("checkout's longest save, no shelf read", spread(idle));
        print("checkout's longest save, shelf read", spread(during));
    }

    // Scans: Enter to line posted and footer summed, against a bare key lookup.
    if (book.FIndustry != TIndustry::Garment) {
        // Up to 5000 goods that have a non-empty barcode; garment books skip this part entirely.
        QStringList codes;
        for (book.tdCargo.First(); !book.tdCargo.Eof() && codes.size() < 5000; book.tdCargo.Next())
            if (!book.tdCargo.FieldByName(QStringLiteral("barcode")).AsString().isEmpty())
                codes << book.tdCargo.FieldByName(QStringLiteral("barcode")).AsString();
        if (!codes.isEmpty()) {
            TPosCart cart(book);
            TMhDBGrid grid;
            grid.resize(400, 300);
            // When the cart calls OnCreated, the grid is bound to the cart's dataset with one
            // footer row summing actMoney.
            cart.OnCreated = [&] {
                grid.setDataset(&cart.tdPos);
                grid.setFooterRowCount(1);
                const int c = grid.columnOfField(QStringLiteral("actMoney"));
                grid.Column(c).footerType = FooterValueType::Sum;
                grid.applyColumns();
            };
            grid.show();
            // Prepared once and reset before each lookup, so each figure is only the bind and the
            // step.
            DbStatement bareLookup(book.cnMain, QStringLiteral("SELECT cargo FROM tCargo WHERE barcode = :b"));
            std::vector<double> scan, key;
            auto *rnd = QRandomGenerator::global();
            // 2000 scans of codes drawn at random with repetition, each timed twice: first the
            // bare lookup, then the till's scan.
            for (int i = 0; i < 2000; ++i) {
                const QString code = codes[int(rnd->bounded(qsizetype(codes.size())))];
                QElapsedTimer t;
                t.start();
                bareLookup.reset();
                bareLookup.bind(QStringLiteral(":b"), code);
                bareLookup.next();
                key.push_back(msSince(t));
                if (i % 40 == 0)
                    cart.Clear();   // carts of up to 40 lines
                t.restart();
                cart.ScanBarcode(code, shelf);
                grid.recalcFooterSums();
                // The footer text is fetched as well, so its formatting is part of the scan's
                // time.
                grid.footerText(grid.columnOfField(QStringLiteral("actMoney")));
                scan.push_back(msSince(t));
            }
            // v is taken by value, so sorting leaves scan and key in place; with 2000 entries, p99
            // is index 1980.
            auto p99 = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() * 99 / 100];
            };
            print("scan to line, footer summed", spread(scan));
            std::printf("%-44s %9.3f ms\n", "  scan p99", p99(scan));
            print("bare key lookup", spread(key));
            std::printf("%-44s %9.3f ms\n", "  bare p99", p99(key));
        }
    }

    // One filter key with the grid shown.
    {
        TQGridEx grid;
        grid.resize(900, 600);
        // The grid shows the shelf dataset left by the last till read above.
        grid.setDataset(&shelf);
        grid.show();
        QApplication::processEvents();
        std::vector<double> keys;
        // Six keys per run, so keys ends with 6 × runs entries.
        const QString typed = QStringLiteral("1a2b3c");
        for (int r = 0; r < runs; ++r) {
            // A fresh filter each run starts from no typed keys.
            TPosShelfFilter f;
            for (QChar c : typed) {
                QElapsedTimer t;
                t.start();
                f.typed(c);
                grid.FilterKeys = f.filterKeys();
                f.apply(shelf, QStringLiteral("cargo"));
                // repaint() paints at once rather than scheduling it as update() would, so the
                // paint falls inside the key's time.
                grid.repaint();
                keys.push_back(msSince(t));
            }
            // Clearing the filter lets the next run start from the whole shelf.
            ClearShelfFilter(shelf);
        }
        print("filter key with the grid", spread(keys));
    }
    return 0;
}
