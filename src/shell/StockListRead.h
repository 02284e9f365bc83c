#pragma once
// A current-stock list over a whole place or the whole book, read in short
// statements so that another computer's save never waits long behind it: in
// rollback-journal mode a commit waits for every read under way, and one
// statement over a large book's stock runs for hundreds of milliseconds.
//
// The list is read in pages by ranges of goods codes, each page one short read
// transaction (a few milliseconds). The book's data version is taken with the
// first page; a page that finds it changed (another computer, or this
// connection, saved in between) starts the list again, so the rows form one
// state. When the book keeps changing, after `restarts` fresh starts the read
// goes on and consistent() is false: the window must then say that the list
// may mix states (ConsistencyNote).
//
// Plain code without widgets. A window drives it a page at a time from its
// event loop (the grid fills as pages come, the window stays live); a worker
// thread drives it on a connection and dataset of its own (ReadStockList).
//
//   StockListRead read(conn, {industry, sizes, StockScope::Place, QStringLiteral("门店一")});
//   while (read.readPage(ds))
//       progress(read.rowsRead());
//   if (!read.consistent()) show(StockListRead::ConsistencyNote());
#include "TavuConsts.h"
#include "TavuDBSQL.h"

#include <QString>
#include <QVariant>
#include <functional>

class Dataset;
class DbConnection;

struct StockListQuery {
    TIndustry industry = TIndustry::Spares;
    int sizes = 1;
    // All: every goods at every place; Place: the place named `place`.
    StockScope scope = StockScope::All;
    QString place;
    // Food books: one row per goods and place (tStockQtyTotal) instead of one
    // per batch; the same as the plain list in other trades.
    bool totals = false;
};

class StockListRead {
public:
    // Rows per page: a page reads about this many rows (all rows of its last
    // goods code), a few milliseconds.
    static constexpr int DefaultPageRows = 2000;
    static constexpr int DefaultRestarts = 3;

    StockListRead(DbConnection &conn, const StockListQuery &query, int pageRows = DefaultPageRows,
                  int restarts = DefaultRestarts);

    // Reads the next page into `into`: the first page opens it (read-only, the
    // list's columns as SqlStockList / SqlStockTotals give them: cargo, stock,
    // [lotDate,] qty[, SZ01..]), later pages append to it. Rows come in goods
    // code order. Returns true when it read a page; false, doing nothing, once
    // the list is complete (`into` then holds it). A restart reopens `into`
    // with the first page.
    // Throws DbError; inside a transaction of the caller the pages read in it.
    bool readPage(Dataset &into);

    bool done() const { return m_done; }
    int rowsRead() const { return m_rows; }
    // How many times the list was started again because the book changed.
    int restartsMade() const { return m_restartsMade; }
    // After the end: every page read the same state of the book.
    bool consistent() const { return m_consistent; }

    // What a window shows when consistent() is false.
    static QString ConsistencyNote();

private:
    void start();
    qint64 bookVersion();

    DbConnection &m_conn;
    StockListQuery m_query;
    int m_pageRows;
    int m_restarts;
    bool m_done = false;
    bool m_started = false;
    bool m_fresh = true;      // the next page opens the dataset
    bool m_consistent = true;
    bool m_hasFrom = false;
    QVariant m_from;          // the last code read, as the key holds it
    qint64 m_version = 0;     // data version and this connection's changes at the first page
    int m_rows = 0;
    int m_restartsMade = 0;
};

// The whole list into `into` (a worker thread with a connection and a dataset
// of its own, or a caller that may block). `progress` is called after every
// page with the rows read so far; returning false stops the read (the
// function then returns false and `into` holds the pages read). Returns true
// when the list is complete; `consistent`, when given, tells whether it is one
// state of the book. Throws DbError.
bool ReadStockList(DbConnection &conn, const StockListQuery &query, Dataset &into,
                   const std::function<bool(int rows)> &progress = {}, bool *consistent = nullptr);
