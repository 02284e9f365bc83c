#pragma once
// The goods bills' stock list: the kept stock of one place as of today, joined to
// the goods register, with the quick-search codes filled in memory. No widgets.
#include "Dataset.h"
#include "TavuConsts.h"
#include "TavuDBSQL.h"

#include <QDate>
#include <QStringList>

// What the list groups by, in its order: cargo, lotDate (Food) or sizeType
// (Garment), cgName, unit, setPrice (tag prices only), attr1 .. attr6.
QStringList CargoStockGroupFields(TIndustry industry, bool useSetPrice);
// The fields of the list: the group fields, pyCode, the size columns (Garment)
// and qty.
QStringList CargoStockFields(TIndustry industry, int sizes, bool useSetPrice);
// The statement for :stock up to :upTo, ordered by the goods code (then batch).
QString SqlCargoStockList(TIndustry industry, int sizes, bool useSetPrice, StockAtDateWay way);

struct CargoStockRead {
    TIndustry industry = TIndustry::Garment;
    int sizes = 0;
    bool useSetPrice = false;
    int cargoLen = 20;
    QString place;
    QDate upTo;   // bills dated later are left out
};
// Reads the list into tdStock (its fields defined here; batch-optimistic, so
// pyCode can be set in memory, never written) on conn; a Food batch dated 1900
// or earlier shows no date. Throws DbError; tdStock is then closed.
void ReadCargoStockList(DbConnection &conn, Dataset &tdStock, const CargoStockRead &read);
