/*
 * Builds and reads the stock list of one place. CargoStockGroupFields picks the columns by
 * industry, and CargoStockFields adds the search code, any size columns and the quantity. That one
 * field list both defines the dataset's fields and names the statement's columns, so the two stay
 * in step. ReadCargoStockList clears and redefines tdStock, appends the query with the place and
 * date bound, then fills the quick-search codes and hides old batch dates in memory.
 */
#include "AncDatCargoStock.h"

#include "DbConnection.h"
#include "PosMainShelf.h"
#include "TavuDatabase.h"

QStringList CargoStockGroupFields(TIndustry industry, bool useSetPrice)
{
    QStringList fields{QStringLiteral("cargo")};
    if (industry == TIndustry::Food)
        fields << QStringLiteral("lotDate");
    else if (industry == TIndustry::Garment)
        fields << QStringLiteral("sizeType");
    fields << QStringLiteral("cgName") << QStringLiteral("unit");
    if (useSetPrice)
        fields << QStringLiteral("setPrice");
    // Six attribute columns are always added, whatever the industry.
    for (int k = 1; k <= 6; ++k)
        fields << QStringLiteral("attr%1").arg(k);
    return fields;
}

QStringList CargoStockFields(TIndustry industry, int sizes, bool useSetPrice)
{
    QStringList fields = CargoStockGroupFields(industry, useSetPrice);
    fields << QStringLiteral("pyCode");
    if (industry == TIndustry::Garment)
        for (int k = 1; k <= sizes; ++k)
            fields << SizeColumnName(k);
    fields << QStringLiteral("qty");
    return fields;
}

QString SqlCargoStockList(TIndustry industry, int sizes, bool useSetPrice, StockAtDateWay way)
{
    // The kept stock has one row per goods (and batch) and place: no grouping left to do.
    return SqlKeptStockOfPlace(industry, sizes, way, CargoStockFields(industry, sizes, useSetPrice), QString(),
                               industry == TIndustry::Food ? QStringLiteral("s.cargo COLLATE NOCASE, s.lotDate")
                                                           : QStringLiteral("s.cargo COLLATE NOCASE"));
}

void ReadCargoStockList(DbConnection &conn, Dataset &tdStock, const CargoStockRead &read)
{
    tdStock.Close();
    tdStock.clearFields();
    for (const QString &f : CargoStockFields(read.industry, read.sizes, read.useSetPrice))
        AddKeptStockField(tdStock, f, read.cargoLen);
    tdStock.setLockType(LockType::BatchOptimistic);
    tdStock.setConnection(&conn);
    tdStock.CreateDataSet();
    try {
        const LargeCache cache(conn);   // the sort by goods code stays in memory
        // The way of reading stock at a date is chosen for this connection and date before the
        // statement is built, and the statement is appended under that same way.
        tdStock.AppendQuery(SqlCargoStockList(read.industry, read.sizes, read.useSetPrice, CheaperStockAtDateWay(conn, read.upTo)),
                            {{QStringLiteral(":stock"), read.place}, {QStringLiteral(":upTo"), read.upTo}});
    } catch (const DbError &) {
        // A failed read closes the dataset, so no half-filled list stays open before the error
        // goes on to the caller.
        tdStock.Close();
        throw;
    }
    FillShelfPyCodes(tdStock);
    HideOldLotDates(tdStock);
}
