#include "TavuPartsSort.h"

#include "DataGrid.h"

QString QuoteFieldName(const QString &name)
{
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return QLatin1Char('[') + name + QLatin1Char(']');
    return name;
}

QString SortWithTies(const Dataset &ds, const QString &fieldName, bool descending)
{
    const QString direction = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    QString text = QuoteFieldName(fieldName) + direction;
    for (const char *tie : {"cargo", "color", "model"}) {
        const QString name = QLatin1String(tie);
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
