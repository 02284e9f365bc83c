#pragma once
// The common grid routines that take the grid itself: the cell filters of the
// grids' menus on the selected cell. The routines on a dataset and a grid's
// columns (export, comparison) are in common; a grid hands its columns over
// with DataGrid::gridColumns().
class Dataset;
class DataGrid;

// The selected cell's condition added to the dataset's filter and switched on
// (FilterOnCell); the footer sums recalculated. Only for an open dataset of
// more than one row. Throws DbError as setFilter does.
void FilterEqualCell(Dataset &ds, DataGrid &grid);
void FilterUnequalCell(Dataset &ds, DataGrid &grid);
