#pragma once
// `tdPrint`, the main window's in-memory layout record set, and its rows as a
// Layout value.
#include "PrintLayout.h"

class Dataset;

// Closes the record set and opens it empty; a record set without fields (as
// the main window makes it) first gets the eleven fields of the layout record.
void OpenEmptyLayoutRecord(Dataset &tdPrint);

// Opens the record set empty and appends and posts the layout's rows in order.
void FillLayoutRecord(Dataset &tdPrint, const Layout &layout);

// The rows the record set shows, in their order (a filter keeps its rows
// out, as saving a filtered record set does); NULL reads as 0 or "".
Layout LayoutOfRecord(const Dataset &tdPrint);
