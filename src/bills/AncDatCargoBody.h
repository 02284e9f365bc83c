#pragma once
// The body of a goods bill (purchase, transfer, sales) without its window: which
// columns a book's body has, the persistent fields of the body dataset, the grid's
// column list, and the size names a series gives the size columns.
#include "TavuConsts.h"

#include <QString>
#include <QStringList>

class Dataset;
class TBookState;

// What the body of one bill kind has in one book.
struct CargoBodyShape {
    QString billCode;          // "JHD", "DBD", "XSD"
    TIndustry industry = TIndustry::Spares;
    int sizes = 0;             // size columns SZ01 ... (garment books only, else 0)
    bool useSetPrice = false;  // tag price, discount and tag amount
    int cargoLen = 20;
    int priceDots = 2;         // 0..4
    int moneyDots = 2;         // 0..4

    bool garment() const { return sizes > 0; }
    bool food() const { return industry == TIndustry::Food; }
    bool sales() const { return billCode == QLatin1String("XSD"); }
};

// The shape of a bill kind's body in the open book.
CargoBodyShape CargoBodyShapeOf(const TBookState &book, const QString &billCode);

// A size column's field name: "SZ" and two digits, any case.
bool IsSizeFieldName(const QString &fieldName);

// The caption of a goods field by its name ("qty" -> "数量"); the name when none.
QString CargoFieldCaption(const QString &fieldName);

// Makes the persistent fields of `body` (cleared first) in the body's order: data
// fields typed as the bill's row table, the lookups cgName, unit, setPrice and
// sizeType on book.tdCargo by `cargo`, the calculated setMoney (qty x setPrice to
// four decimals, set as body.OnCalcFields), labels from the goods field captions
// and the book's own words for code and name. In food books a batch date of 1900
// or earlier shows empty. The dataset is then opened with all columns of
// "<bill>dtl" (SELECT * ... WHERE billID = ...) or made empty with CreateDataSet.
CargoBodyShape MakeCargoBodyFields(Dataset &body, TBookState &book, const QString &billCode);

// The body grid's columns, in their order.
QStringList CargoBodyColumns(const CargoBodyShape &shape);

// The titles of the size columns for a series: its size names (empty where the
// series names none) when book.tdSize holds the series (any case), else "S01" ...
// Reads tdSize without moving it.
QStringList CargoSizeTitles(const TBookState &book, const QString &series);
// One of those titles, of size k (from 1).
QString CargoSizeTitle(const TBookState &book, const QString &series, int k);
