#pragma once
// The equal-to-this-cell and not-equal-to-this-cell filters of the grids'
// menus, on the dataset: conditions in the dataset's filter syntax.
#include <QString>

class DataField;
class Dataset;

// A field name as filter texts take it: bracketed unless it is a plain name.
QString FilterFieldName(const QString &name);

// "qty = 3", "cgName <> 'O''Neil'", "price = NULL": the field's value in the
// current row. Numbers are bare and exact (a floating value in the digits
// that read back as the same value), so that a cell always finds its own
// row; other values are quoted; an empty cell compares with NULL.
QString CellFilterText(const DataField &field, bool equal);

// The filter that keeps the rows `filter` kept which also meet `condition`:
// "a = 1 OR a = 2" and "b <> 'x'" give "(a = 1 OR a = 2) AND b <> 'x'".
QString AndFilterText(const QString &filter, const QString &condition);

// FilterEqualCell and FilterUnequalCell without the grid: only for an open
// dataset of more than one row, the condition on the field's current value
// is added to a filter that is on (or becomes the filter) and filtering is
// switched on. False when nothing was done. Throws DbError as setFilter does.
bool FilterOnCell(Dataset &ds, const QString &fieldName, bool equal);
