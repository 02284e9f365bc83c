#pragma once
// The goods register's rules that need no window: its fields and columns by
// trade, its select statement, the rounding of prices, the size-series check
// and the copy of the last posted row.
#include "DbConnection.h"
#include "TavuConsts.h"

#include <QList>
#include <QString>
#include <QStringList>

class DataField;
class Dataset;
class TBookState;

struct RegCargoField {
    QString name;
    DbType type = DbType::Text;
    int width = 0;          // characters (texts)
    QString label;          // two-level titles as "upper|lower"
    int columnWidth = 0;    // pixels; 0: no grid column
};

// The register's fields in order, as the book's trade and options give them.
QList<RegCargoField> RegCargoFields(const TBookState &book);
// Active goods ordered by code, the columns the trade uses.
QString RegCargoSelectSql(TIndustry industry, bool useSetPrice);

// A price before it is stored: null becomes 0, any other value is rounded to
// the book's price decimals, an exact half to the even neighbour.
void RegCargoFixPrice(DataField &field, int dots);

// A size series is one of the book's series, exactly as typed (a trailing
// blank or another case is not).
bool RegCargoSeriesValid(const DataField &field, const QStringList &series);

// Fields 2 to n of the current row as text, joined by commas.
QString RegCargoLineOf(const Dataset &ds);
// Puts a line made by RegCargoLineOf into fields 2 to n of the current row
// (the key stays empty). Only when the line splits into exactly one value
// fewer than the dataset has fields; false (and nothing changed) otherwise.
bool RegCargoCopyLine(Dataset &ds, const QString &line);
