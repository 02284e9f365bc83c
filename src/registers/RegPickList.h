#pragma once
// In a register grid's column with a pick list, a printable key opens the list
// instead of typing into the cell: the list holds the only texts the column takes.
class DataGrid;
class QKeyEvent;

// One printable character without Ctrl, Alt or Meta; the arrows (no text) keep moving.
bool PickListOpensOn(const QKeyEvent &event);
// The selected cell's column has a pick list, the grid may edit and the key
// opens lists: the cell's editor is opened and its list dropped down. True when
// the key was used so.
bool OpenPickListOnKey(DataGrid &grid, const QKeyEvent &event);
// The rule for the grid's own keys and for the keys of the pick-list editors it opens.
void InstallPickListKeys(DataGrid &grid);
