#pragma once
// DDL builders of the account-book schema: one per table and one per view,
// for the book's trade and number of size columns n. The statements are in
// SQLite's dialect and use only SQLite's built-in functions, so any SQLite
// client can read a book; columns are declared through DbDdl::columnDef.
#include "TavuConsts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class DbConnection;
class QDate;

// ---- size columns ----

// ",%sSZ%.2d" for k = 1..n (positive) or ",0-%sSZ%.2d AS SZ%.2d" (negated);
// empty when n <= 1.
QString SizeColumnList(const QString &prefix, int n, bool positive);
// "SZ%.2d" for a 1-based column number.
QString SizeColumnName(int k);

// ---- tables ----
// A table builder returns one CREATE TABLE statement. Keys that the schema adds
// after the tables (composite primary keys) come from NewBookPrimaryKeys().

QString SqlCreateSysMaxID();
QString SqlCreateSysRunValues();
// sizes >= 1: sizeType, SZ01..SZnn, useBarcodee, BC01..BCnn, wholeLen .. idleLen (2n + 8 columns).
QString SqlCreateSysSizeType(int sizes);
QString SqlCreateSysLoginer();
QString SqlCreateSysRunImages();
QString SqlCreateSysDoneRec();

QString SqlCreateTNeter();
QString SqlCreateTBanker();
QString SqlCreateTVIP();
QString SqlCreateTCargo(TIndustry industry);
QString SqlCreateTStaff();
QString SqlCreateTStype();   // key PK_tStype added afterwards
QString SqlCreateTPrice();   // key PK_tPriceRel added afterwards
QString SqlCreateTSPBarcode();

// Goods-bill head "JHD", "DBD" or "XSD".
QString SqlCreateGoodsBillHead(const QString &billCode);
// Goods-bill rows "JHDdtl", "DBDdtl" or "XSDdtl" for the head's code.
QString SqlCreateGoodsBillRows(const QString &billCode, TIndustry industry, int sizes);
// Money bill "FKD", "SZD" or "SKD" (without the account column `stock`, which the upgrade adds).
QString SqlCreateMoneyBill(const QString &billCode);
QString SqlCreateSPSdtl(TIndustry industry, int sizes);   // without `billID` (the upgrade adds it)
QString SqlCreateSPStmp(TIndustry industry, int sizes);

QString SqlCreateRightBill();    // key PK_rBill added afterwards
QString SqlCreateRightQuery();   // key PK_rQuery added afterwards
QString SqlCreateRightNeter();   // key PK_rtNeter: RightNeterKey()
QString SqlCreateRecMessage();

// The multi-user tables, created together when a book becomes multi-user.
QString SqlCreateSysDesktopLoginer();
QString SqlCreateRightDesktopBill();
QString SqlCreateRightDesktopQuery();
QString SqlCreateRightDesktopOption();

// A primary key that the schema adds to an existing table (DbDdl::addPrimaryKey).
struct TableKey {
    QString table;
    QString name;
    QStringList columns;
};
// The keys a new book adds after its tables: tPrice, tStype, rightBill, rightQuery.
QList<TableKey> NewBookPrimaryKeys();
TableKey RightNeterKey();
// Indexes of a new book: bill dates (goods bills with the bill number), row tables on cargo and billID, heads on
// (trader, dateD) and, where they have a place, (stock, dateD).
QStringList SqlCreateIndexes();
// Indexes on the money bills' account column, made once the upgrade has added it.
QStringList SqlCreateMoneyStockIndexes();
// Makes each index of the statements that is missing or defined otherwise.
void EnsureIndexes(DbConnection &conn, const QStringList &createStatements);
// True when an index of the statements is missing or defined otherwise.
bool IndexesDiffer(DbConnection &conn, const QStringList &createStatements);

// ---- views ----
// Stored queries are views as well; each keeps the name the readers select from.

QString SqlCreateQJHD(TIndustry industry, int sizes);
QString SqlCreateQDBD(TIndustry industry, int sizes);
QString SqlCreateQDRD(TIndustry industry, int sizes);
QString SqlCreateQXSD(TIndustry industry, int sizes);
QString SqlCreateQUKCnoDB(TIndustry industry, int sizes);
QString SqlCreateQUKCbyDB(TIndustry industry, int sizes);
QString SqlCreateQDBDYS();
QString SqlCreateQXSDYS();
QString SqlCreateQUYF();
QString SqlCreateQUYS();
QString SqlCreateQUYK();   // needs SZD and the money bills' `stock`
QString SqlCreateQVIPxsrec();
QString SqlCreateQVIPScore();

// ---- stock kept by the book ----
// tStockQty holds one row per (cargo, stock), in Food books per (cargo, stock,
// lotDate), equal to qUKCbyDB's sums grouped so; triggers on the three goods-bill
// heads and row tables keep it so. The place is held as its number in
// tStockPlace (placeNo, stock). Quantities are stored in ten-thousandths;
// read it through SqlStockList / SqlStockAtDate.

QString SqlCreateTStockPlace();
QString SqlCreateStockPlaceIndex();
QString SqlCreateTStockQty(TIndustry industry, int sizes);
QStringList SqlCreateStockQtyIndexes(TIndustry industry);
QStringList SqlCreateStockTriggers(TIndustry industry, int sizes);
QStringList SqlDropStockTriggers();
// Fills the empty tables from the bills: the places first, then the stock.
QStringList SqlFillStockPlace();
QString SqlFillStockQty(TIndustry industry, int sizes);
// Tables, indexes, contents and triggers, in the caller's transaction.
void CreateStockTable(DbConnection &conn, TIndustry industry, int sizes);
// The same after dropping whatever stock tables and triggers the book has.
void RebuildStockTable(DbConnection &conn, TIndustry industry, int sizes);
// Size column k of the table; the triggers must be dropped around the change
// and made again for the new number of columns.
void AddStockSizeColumn(DbConnection &conn, int column);
void DropStockSizeColumn(DbConnection &conn, int column);

// Food books: tStockQtyTotal, tStockQty's batches summed per (cargo, stock),
// kept so by triggers on tStockQty. Made by CreateStockTable in Food books.
QString SqlCreateTStockQtyTotal();
QStringList SqlCreateStockTotalIndexes();
QStringList SqlCreateStockTotalTriggers();
QString SqlFillStockQtyTotal();
// Table, indexes, contents from a filled tStockQty, triggers; in the caller's transaction.
void CreateStockTotalTable(DbConnection &conn);

enum class StockScope {
    All,     // every goods at every place
    Place,   // one place: parameter :stock
    Goods    // one goods at every place (per batch in Food books): parameter :cargo
};
// Current stock: cargo, stock, [lotDate,] qty, SZ01..SZnn, valued and typed as
// the same sums over qUKCbyDB grouped by cargo, stock[, lotDate] would be.
QString SqlStockList(TIndustry industry, int sizes, StockScope scope = StockScope::All);
// Current stock by goods and place in every trade: cargo, stock, qty[, SZ01..SZnn],
// as the sums over qUKCbyDB grouped by cargo, stock (batches summed in Food books).
QString SqlStockTotals(TIndustry industry, int sizes, StockScope scope = StockScope::All);
// One page of SqlStockList (or, `totals`, of SqlStockTotals), scope All or
// Place, by a range of goods codes in the order of the table's key: the codes
// after :from when `after`, up to and including :to when `upTo` (values as
// SqlStockPageEnd reads them). Rows ordered by code and place (and batch).
QString SqlStockListPage(TIndustry industry, int sizes, StockScope scope, bool totals, bool after, bool upTo);
// The rows of the same page (after :from, up to :to) for a caller that sums
// them itself, in no order: cargo, stock (the place's name with `placeNames`,
// else NULL), [lotDate,] qty in whole ten-thousandths, SZ01..SZnn; a quantity
// without any value reads 0. No conversion per row: the kept numbers as they are.
QString SqlStockUnitsPage(TIndustry industry, int sizes, StockScope scope, bool totals, bool placeNames);
// The code of the :rows-th row after :from (when `after`) in the scope, in the
// same order: the end of a page of about :rows rows (no row: the rest is one
// page). Reads the table's key only.
QString SqlStockPageEnd(TIndustry industry, StockScope scope, bool totals, bool after);
// A read's next slice or page, sized from the last one's time to about 80 ms
// (a third of what a read may hold the book) within fewest..most; it grows at
// most twofold at a time: a quiet read says little about the next.
int NextReadSize(int size, double lastMs, int fewest, int most);
// One row when the scope (Goods :cargo, or Place :stock) holds stock that is not
// 0 in some goods at some place, batches summed (tStockQtyTotal in Food books):
// the remainder test before a goods code or place is deactivated. Exact sums;
// a quantity without any value holds nothing.
QString SqlStockLeft(TIndustry industry, StockScope scope);
// The same at the end of day :upTo (a date), by one of three ways with equal
// results: the current stock less the rows of the bills dated after the day,
// their sums looked up per key (few later rows) or grouped with the keys in one
// sort (more of them), or the sum of the rows up to the day (far back).
enum class StockAtDateWay { CurrentLessLater, CurrentLessLaterGrouped, SumUpTo };
QString SqlStockAtDate(TIndustry industry, int sizes, StockScope scope = StockScope::All,
                       StockAtDateWay way = StockAtDateWay::CurrentLessLater);
// The contributions SqlStockAtDate sums, for a caller that sums them with
// rows of its own: cargo, stock[, lotDate], nRows, and per quantity column c
// its units and nC (nQty, nSZ01 ...), the count of its values. Summed per
// key (code and place without case[, batch]), a key whose nRows sum to more
// than 0 is a row of the stock at the day, a quantity with a count above 0
// its units.
QString SqlStockAtDateRows(TIndustry industry, int sizes, StockScope scope, StockAtDateWay way);
// The cheaper way for the day, from a few counts of the book's rows and heads.
StockAtDateWay CheaperStockAtDateWay(DbConnection &conn, const QDate &upTo);
// Moves the stock of one goods code (Goods) or one place (Place) to a new key
// that holds none, for a caller that renames that key in every goods bill:
// renameBills runs with the stock triggers set aside (a firing per renamed head
// would take minutes on a large book), then a goods code's rows (any case)
// take the new code, in Food books the totals' too, or a place's one row in
// tStockPlace takes the new name; the triggers are made again from their
// stored text. Inside the caller's transaction; throws DbError.
void RenameStockKey(DbConnection &conn, StockScope scope, const QString &oldKey, const QString &newKey,
                    const std::function<void()> &renameBills);

// Many rows of one goods bill written at once: the stock triggers that would
// fire once per row (the row table's insert and delete triggers, and in Food
// books the totals' triggers on tStockQty) are set aside by the caller, in its
// transaction, and the stock is moved by whole statements over the bill's rows
// instead, to the same result.
QStringList StockRowTriggerNames(TIndustry industry, const QString &bill);
struct StoredTrigger {
    QString name;
    QString sql;   // its CREATE text as the book holds it
};
// Those of the named triggers the book has.
QList<StoredTrigger> StoredTriggers(DbConnection &conn, const QStringList &names);
// The rows of bill :billID of `bill` (JHD, XSD or DBD) as stock moves at its
// head's place(s), as the row triggers count them: `add` after the rows were
// written, else taken off before they go (keys left without rows dropped).
QStringList SqlBillRowsStock(TIndustry industry, int sizes, const QString &bill, bool add);
// A quantity as the stock tables count it: whole ten-thousandths.
QString SqlStockUnits(const QString &value);
// The same stock as SqlBillRowsStock taking the rows of bill :billID off and
// adding new ones, for a caller that replaces many rows by nearly the same:
// only the keys that change are written. Table `keys` holds one row per key of
// the bill's rows old and new (code without case[, batch date]): keyCargo (a
// spelling of the code), [lotDate,] newRows (1 with a new row, else 0), and of
// the new row cargo, qty[, SZ01 ...]; oldRows (the old rows of the key), and
// per quantity column c old_c (their units) and oldN_c (their values); and
// mayBeAlone, false only where other rows than the old ones surely hold the
// key at the head's place (a key held by the old rows alone takes the new
// row's spelling, as it would when made again).
QStringList SqlBillRowsStockChange(TIndustry industry, int sizes, const QString &bill, const QString &keys);

// ---- a new book ----

// Runs the tables, views, keys and indexes of a new book on an empty book, in
// creation order. Throws DbError with the engine's message at the first failure.
void CreateBookSchema(DbConnection &conn, TIndustry industry, int sizes);

// Declares to the database layer the types of the views' expression columns
// (setMoney, yearD, sumMoney ...). Called once at program start.
void RegisterViewColumnTypes();
