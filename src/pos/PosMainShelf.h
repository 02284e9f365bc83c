#pragma once
// The till's shelf as plain code: its statement (the kept stock of one place at
// the end of a day, with the goods' register columns), its fields, the reading
// in slices of goods codes, the quick-search codes, the keyboard filter and the
// size titles of a row. The window (PosMain) sits on top.
#include "Dataset.h"
#include "TavuConsts.h"
#include "TavuDBSQL.h"

#include <QDate>
#include <QStringList>
#include <functional>

// The kept stock of :stock up to :upTo joined to the goods register, shared by
// the till's shelf and the goods bills' stock list: fields taken by name, the
// stock's own (cargo, lotDate, SZ01.., qty) from the stock, pyCode empty (the
// quick-search codes come after the read), the others from tCargo. A goods
// missing from tCargo keeps its rows with those empty. where and orderBy are
// the program's own texts over s (the stock) and c (the register).
QString SqlKeptStockOfPlace(TIndustry industry, int sizes, StockAtDateWay way, const QStringList &fields,
                            const QString &where, const QString &orderBy);
// Adds a field of those statements to a dataset, typed as the book stores it.
void AddKeptStockField(Dataset &ds, const QString &field, int cargoLen);

// The terms of a typed filter text: none for an empty text, else the text, or
// the parts around its first "," (the second at most 99 characters).
QStringList TypedTerms(const QString &typed);
// Keeps the rows whose field contains every term of the typed text, literally
// and without case; removes the filter when there is none. The text never
// enters a filter text.
void FilterByTypedTerms(Dataset &ds, const QString &field, const QString &typed);

// The shelf statement: cargo, [lotDate,] cgName, unit, retPrice, [SZ01.., ] qty,
// [sizeType,] pyCode (empty), attr1..attr6, ordered by cargo (then lotDate), for
// :stock up to :upTo. A goods missing from tCargo keeps its row with the names
// empty. A page of the kept stock's pages (SqlStockPageEnd): the codes after
// :from when `after`, up to and including :to when `upTo`.
QString SqlPosShelf(TIndustry industry, int sizes, StockAtDateWay way, bool after, bool upTo);

// The fields of tdStock in their order (an in-memory dataset, batch-optimistic:
// edited in memory, never written).
void DefinePosShelfFields(Dataset &tdStock, TIndustry industry, int sizes, int cargoLen);

// Reads the shelf of one place at the end of a day into tdStock (its fields
// defined, opened empty here) on the given connection, on any thread. The
// place's stock is read in pages of codes of the goods register, sliceGoods
// codes each, or when 0 as many as a short read takes (the first page takes
// every code up to its end, the last every code after its start, so goods
// missing from the register are read too); each page is one short read
// transaction, so no other computer's save waits long behind it. When another
// connection commits between two pages the shelf is read again from the
// start, so the rows are of one state of the book; after the stock lists'
// number of fresh starts it is read on in pages (each goods still of one
// state). progress(done, total) counts register codes (one more for the codes
// after the last) and may return false to cancel: the result is then false
// and tdStock closed.
struct PosShelfRead {
    TIndustry industry = TIndustry::Garment;
    int sizes = 0;
    QString place;
    QDate upTo;
    int sliceGoods = 0;
    std::function<bool(int done, int total)> progress;
};
bool ReadPosShelf(DbConnection &conn, Dataset &tdStock, const PosShelfRead &read);

// The quick-search code of every row, computed once per goods: the batches of a
// goods follow one another.
void FillShelfPyCodes(Dataset &tdStock);

// The batch date as the shelf shows it: empty for a year of 1900 or earlier.
void HideOldLotDates(Dataset &tdStock);

// Titles of the size columns for a series: its size names from tdSize (the
// series found without regard to case), else "S01", "S02" ...
QStringList ShelfSizeTitles(const Dataset &tdSize, const QString &sizeType, int sizes);
// The size names of one row of tdSize (a row id), from SZ01 on.
QStringList SeriesSizes(const Dataset &tdSize, int row, int sizes);

// The keyboard filter of the shelf: the typed text and what a key does to it.
class TPosShelfFilter {
public:
    enum class Key { Add, TakeBack, Enter, Clear, Comma, Text, None };
    // What a typed character asks for ('\b' is Backspace).
    static Key kindOf(QChar c);

    QString FSFilter;
    // A text key or Backspace: the text changed (the filter is to be applied again).
    void typed(QChar c);
    // ",": appended when the text is not empty; true when it was.
    bool comma();
    void clear() { FSFilter.clear(); }
    // The grid's FilterKeys for the text.
    QString filterKeys() const { return FSFilter.toUpper(); }
    // Keeps the rows whose field contains the text (both parts around its first
    // ",", the second at most 99 characters), without case; removes the filter
    // when the text is empty. The text never enters a filter text.
    void apply(Dataset &tdStock, const QString &field) const;
};

// Keeps the rows whose field contains the text as typed, without case ("查找中文品名").
void FilterShelfContains(Dataset &tdStock, const QString &field, const QString &text);
// Removes the shelf's filter.
void ClearShelfFilter(Dataset &tdStock);
