#pragma once
// The common grid routines that take the grid itself: the cell filters of the
// grids' menus on the selected cell, the exports and the horizontal
// comparison. The routines on a dataset and a grid's columns are in common;
// these hand them the grid's columns (DataGrid::gridColumns()) and show the
// result in the grid.
#include <QString>

class Dataset;
class DataGrid;

// The selected cell's condition added to the dataset's filter and switched on
// (FilterOnCell); the footer sums recalculated. Only for an open dataset of
// more than one row. Throws DbError as setFilter does.
void FilterEqualCell(Dataset &ds, DataGrid &grid);
void FilterUnequalCell(Dataset &ds, DataGrid &grid);

// Asks for a file (owner: the grid's window) and writes the dataset's rows
// over the grid's columns as comma-separated text. Throws FileWriteError.
void ExportGridToCsv(DataGrid &grid, Dataset &ds);

// Repaints the grid, then writes its dataset over its columns as a new
// workbook (the common ExportGridToExcel). A grid without a dataset writes
// nothing and leaves excelUsed false. Throws FileWriteError.
void ExportGridToExcel(const QString &fileName, const QString &titles, bool &excelUsed, DataGrid &grid);

// The comparison of the grid's rows over pivotField (the common
// HCompareByColumn, its boxes owned by the grid's window), then the grid
// shows the cross-tab: the columns of the layout sum in the footer and take
// the value column's money format, every column is as wide as 1.2 times its
// widest content (title or cell), and the footer sums are recalculated.
// False when refused. Throws DbError.
bool HCompareByColumn(const QString &pivotField, const QString &valueField, Dataset &ds, DataGrid &grid);
