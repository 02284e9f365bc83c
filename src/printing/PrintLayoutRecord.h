#pragma once
// `tdPrint`, the main window's in-memory layout record set, and its rows as a
// Layout value.
#include "PrintLayout.h"

class Dataset;

// Adds the eleven fields of the layout record (once, when the record set is made).
void CreateLayoutFields(Dataset &tdPrint);

// Closes the record set and opens it empty with the layout's rows, in order,
// each appended and posted.
void FillLayoutRecord(Dataset &tdPrint, const Layout &layout);

// The rows the record set shows, in their order (a filter keeps its rows
// out, as saving a filtered record set does); NULL reads as 0 or "".
Layout LayoutOfRecord(const Dataset &tdPrint);
