#pragma once
// Sort texts of the grids' title clicks and menus: the chosen field, then the
// goods code, colour and model as tie-breaks, all in one direction.
#include <QString>

class Dataset;
class DataGrid;

// "qty DESC, cargo DESC, color DESC, model DESC": the tie-breaks cargo, color
// and model that the dataset has, other than the field itself. A name that is
// not plain is bracketed ("[<白色>] ASC", a comparison column).
QString SortWithTies(const Dataset &ds, const QString &fieldName, bool descending);

// SortWithTies over the grid's selected column; empty when there is none.
QString SortClause(bool descending, const DataGrid &grid);
