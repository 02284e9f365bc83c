#pragma once
// The common routines that work on a grid and its dataset.
#include <QString>

class DataField;
class Dataset;
class DataGrid;

// "field = value" (equal) or "field <> value" for the dataset's current row:
// numbers bare and exact, other values quoted ('O''Neil'), an empty cell NULL.
QString CellFilterCondition(const DataField &field, bool equal);

// Add the selected cell's condition to the dataset's filter (AND with a filter
// already on, whose ORs are kept together in parentheses) and switch it on;
// only for an open dataset of more than one row. Throws DbError as setFilter.
void FilterEqualCell(Dataset &ds, DataGrid &grid);
void FilterUnequalCell(Dataset &ds, DataGrid &grid);
