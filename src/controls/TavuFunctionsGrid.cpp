#include "TavuFunctionsGrid.h"

#include "DataGrid.h"
#include "TavuPartsSort.h"

#include <QLocale>

namespace {

// True when the filter text has an OR outside quotes and brackets.
bool hasTopLevelOr(const QString &filter)
{
    const int n = filter.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = filter.at(i);
        if (c == QLatin1Char('\'')) {
            // to the closing quote; '' inside is a quote
            for (++i; i < n; ++i) {
                if (filter.at(i) != QLatin1Char('\''))
                    continue;
                if (i + 1 < n && filter.at(i + 1) == QLatin1Char('\''))
                    ++i;
                else
                    break;
            }
        } else if (c == QLatin1Char('[') || c == QLatin1Char('#')) {
            const int end = filter.indexOf(c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('#'), i + 1);
            i = end < 0 ? n : end;
        } else if ((c == QLatin1Char('O') || c == QLatin1Char('o')) && i + 1 < n &&
                   filter.at(i + 1).toUpper() == QLatin1Char('R') && (i == 0 || !filter.at(i - 1).isLetterOrNumber()) &&
                   (i + 2 == n || !filter.at(i + 2).isLetterOrNumber())) {
            return true;
        }
    }
    return false;
}

void filterCell(Dataset &ds, DataGrid &grid, bool equal)
{
    const DataField *field = grid.SelectedField();
    if (!ds.Active() || ds.RecordCount() <= 1 || !field)
        return;
    const QString condition = CellFilterCondition(*field, equal);
    const QString old = ds.Filter().trimmed();
    QString text = condition;
    if (ds.Filtered() && !old.isEmpty())
        text = (hasTopLevelOr(old) ? QLatin1Char('(') + old + QLatin1Char(')') : old) + QStringLiteral(" AND ") + condition;
    ds.setFilter(text);
    ds.setFiltered(true);
    grid.recalcFooterSums();
}

}  // namespace

QString CellFilterCondition(const DataField &field, bool equal)
{
    QString text = QuoteFieldName(field.fieldName()) + (equal ? QStringLiteral(" = ") : QStringLiteral(" <> "));
    const QVariant v = field.value();
    if (v.isNull())
        return text + QStringLiteral("NULL");
    switch (field.dataType()) {
    case DbType::Integer:
    case DbType::AutoInc:
        return text + QString::number(v.toLongLong());
    case DbType::Float:
        // The shortest text that reads back as the same double finds the cell's own row.
        return text + QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case DbType::Currency:
    case DbType::Bcd:
        return text + v.value<Currency>().toPlainString();
    default: {
        QString value = fieldValueText(field.dataType(), v);
        value.replace(QLatin1Char('\''), QStringLiteral("''"));
        return text + QLatin1Char('\'') + value + QLatin1Char('\'');
    }
    }
}

void FilterEqualCell(Dataset &ds, DataGrid &grid)
{
    filterCell(ds, grid, true);
}

void FilterUnequalCell(Dataset &ds, DataGrid &grid)
{
    filterCell(ds, grid, false);
}
