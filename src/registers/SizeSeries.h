#pragma once
// The size series and their barcode rules without a window: the edit dialog's
// OK checks, the separator hint, the rows written to sysSizeType and the test
// whether a series may be deleted.
#include <QString>
#include <QStringList>

class Dataset;
class DbConnection;

// Series the barcode decoding can hold rules for.
constexpr int MaxSizeSeries = 20;
// Size columns are named with two digits ("SZ99").
constexpr int MaxSizeColumns = 99;
// Below three columns a garment book is no garment book.
constexpr int MinSizeColumnsToRemove = 3;

// One series as the edit dialog holds it: the texts as typed.
struct TSizeSeriesInput {
    QString sizeType;
    QStringList sizeNames;   // one per size column
    bool useBarcode = false;
    QStringList codes;       // the barcode code of each size column
    QString regExp, divChar;
    QString wholeLen, sizePos, sizeLen, idlePos, idleLen;
};

// The field an OK check stopped at, for the focus.
enum class SizeSeriesField { None, Name, WholeLen, SizePos, SizeLen, IdlePos, IdleLen, RegExp };

struct SizeSeriesCheck {
    SizeSeriesField field = SizeSeriesField::None;
    QString message;
    bool ok() const { return field == SizeSeriesField::None; }
};

// The dialog's OK checks in their order. On success the input is what gets
// stored: the name trimmed and, with the barcode in use, every empty code
// replaced by its size name and the skip numbers rewritten as whole numbers.
// A new series' name is also refused with a blank, quote, comma or semicolon
// in it, which the goods register would strip from the goods' series.
SizeSeriesCheck CheckSizeSeries(TSizeSeriesInput &in, bool newSeries);

// A number field's value: a text that is not a whole number counts 0.
int SizeSeriesNumber(const QString &text);

// Leaving the separator or the total length: a rule with a separator and more
// than 7 parts is counted by parts, which the user is reminded of.
bool SeparatorHintDue(const QString &divChar, const QString &wholeLen);

// The series' values read from the current row of a dataset over sysSizeType.
TSizeSeriesInput SizeSeriesFromRow(const Dataset &ds, int sizes);

// Writes a new series, or the values of an existing one (its name is the key
// and never changes). Numbers are stored as whole numbers, a blank one as 0.
void InsertSizeSeries(DbConnection &conn, const TSizeSeriesInput &in);
void UpdateSizeSeries(DbConnection &conn, const TSizeSeriesInput &in);
void DeleteSizeSeries(DbConnection &conn, const QString &sizeType);

// Queries the active goods again (opening them when closed) and tells whether
// some goods names the series, without regard to case.
bool SizeSeriesInUse(Dataset &cargo, const QString &sizeType);
