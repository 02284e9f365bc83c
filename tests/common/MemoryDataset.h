#pragma once
// An in-memory dataset from field definitions and rows of values (null for
// an empty cell), and the grid columns that show its fields.
#include "Dataset.h"
#include "TavuGridColumn.h"

#include <QVariantList>

inline void makeMemoryDataset(Dataset &ds, const QList<DataFieldDef> &fields, const QList<QVariantList> &rows)
{
    for (const DataFieldDef &f : fields)
        ds.addField(f);
    ds.CreateDataSet();
    for (const QVariantList &r : rows) {
        ds.Append();
        for (int i = 0; i < r.size(); ++i)
            ds.Fields(i).setValue(r.at(i));
        ds.Post();
    }
    ds.First();
}

// One visible column per field, titled by the field's name.
inline QList<TavuGridColumn> columnsOf(const Dataset &ds)
{
    QList<TavuGridColumn> out;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TavuGridColumn c;
        c.fieldName = ds.Fields(i).fieldName();
        c.title = c.fieldName;
        out << c;
    }
    return out;
}
