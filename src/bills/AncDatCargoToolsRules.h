#pragma once
// The goods-bill tools without widgets: pricing every body row from the goods
// register or from a discount rate, the parts of a text line put into the
// body's fields, which columns a text file's parts fill, and the title lines
// of the Excel export.
#include "AncDatCargoRules.h"
#include "TavuGridColumn.h"

#include <QString>
#include <QStringList>
#include <functional>

class DataField;
class Dataset;

// The row arithmetic as the window runs it (DoCalcRowMoney), and its post of
// a row the tool has calculated itself.
using CargoCalc = std::function<void(CargoDriver)>;
using CargoPost = std::function<void()>;

// --- pricing ------------------------------------------------------------------

// The register columns of the four register prices ("setPrice", "newPrice",
// "lotPrice", "retPrice").
bool IsCargoRegPriceField(const QString &field);

// Every row from the first: its goods sought in `goods` by code without regard
// to case; found, actPrice := the register's `field` (NULL as 0), the amount
// follows the price and the row is posted; not found, the row stays. A row
// being entered is posted first (cancelled when that fails). The body's views
// are suspended meanwhile; the first row is current at the end.
void PriceCargoRowsByRegister(Dataset &body, const Dataset &goods, const QString &field, const CargoCalc &calc,
                              const CargoPost &post);

// The rate the text asks for: its value, 99.99 when it is no number.
Currency CargoDiscountRateOf(const QString &text);
bool CargoDiscountRateAccepted(Currency rate);
// The message for a rate outside 0 to 1 (kept in the program in hidden form).
QString CargoDiscountRateRefusedText();

// The body's filter removed, then every row of registered goods from the first:
// discount := rate and the discount drives price and amount (actPrice :=
// R(rate x setPrice)); rows of unregistered goods keep their typed price. As
// above for the pending row, the views and the first row.
void PriceCargoRowsByDiscount(Dataset &body, const Dataset &goods, Currency rate, const CargoCalc &calc,
                              const CargoPost &post);

// --- text import ----------------------------------------------------------------

// The marker of the hint line the text export adds.
QString CargoImportHintText();
// A line that holds no row: the hint line, or nothing but separators and blanks.
bool CargoImportLineSkipped(const QString &line);

// The fields a text file's parts fill, in order: a header line equal to the
// export's header of these columns (the first column, then the visible ones)
// gives the export's columns (a size column's title may differ: it follows the
// current row); any other file gives every column, visible or not.
QStringList CargoImportFields(const QList<TavuGridColumn> &columns, const QString &headerLine);

// Puts one part of a line into its field: lookup and calculated fields and,
// with pricesLocked, actPrice, actMoney and discount take nothing; integers
// their value (0 when none), decimals and money their exact value (0 when
// none), "lotDate" a date "yyyy-MM-dd" (empty: none; anything else refuses the
// line with std::runtime_error), other date-time fields the current time, texts
// the text (the export's apostrophe before a formula-like text dropped) cut to
// the field's width.
void AssignCargoImportPart(const Dataset &body, DataField &field, const QString &part, bool pricesLocked);

// --- Excel export ---------------------------------------------------------------

struct CargoExcelHead {
    QString billName, billNumber;
    QString dateCaption, date;
    QString stockCaption, stock;
    QString traderCaption, trader;
    QString proofCaption, proof;
    QString staffCaption, staff;
    QString stypeCaption, stype;
    QString remark;
};
// The four title lines joined by "|".
QString CargoExcelTitles(const CargoExcelHead &head);
// The question whether pictures go into the workbook.
QString CargoExcelPictureQuestion(const QString &cargoOral, const QString &colNameCargo);
