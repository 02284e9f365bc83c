/*
 * Builds the sort text used by the grids' title clicks and menus. It puts the chosen field first
 * with its direction, then adds cargo, color and model as tie-breaks, but only those the dataset
 * actually has, each in the same direction.
 */
#include "TavuPartsSort.h"

#include "DataGrid.h"
#include "TavuFunctionsFilter.h"

QString SortWithTies(const Dataset &ds, const QString &fieldName, bool descending)
{
    const QString direction = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    QString text = FilterFieldName(fieldName) + direction;   // sort texts bracket names alike
    for (const char *tie : {"cargo", "color", "model"}) {
        const QString name = QLatin1String(tie);
        // The chosen field is skipped among the tie-breaks whatever its case, so "Cargo DESC"
        // never gets a second "cargo DESC".
        if (ds.FindField(name) && name.compare(fieldName, Qt::CaseInsensitive) != 0)
            text += QStringLiteral(", ") + name + direction;
    }
    return text;
}

QString SortClause(bool descending, const DataGrid &grid)
{
    const DataField *f = grid.SelectedField();
    const Dataset *ds = grid.dataset();
    return f && ds ? SortWithTies(*ds, f->fieldName(), descending) : QString();
}
