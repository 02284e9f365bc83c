#include "TavuFunctionsGrid.h"

#include "DataGrid.h"
#include "TavuFunctionsFilter.h"

namespace {

void filterCell(Dataset &ds, DataGrid &grid, bool equal)
{
    if (const DataField *field = grid.SelectedField(); field && FilterOnCell(ds, field->fieldName(), equal))
        grid.recalcFooterSums();
}

}  // namespace

void FilterEqualCell(Dataset &ds, DataGrid &grid)
{
    filterCell(ds, grid, true);
}

void FilterUnequalCell(Dataset &ds, DataGrid &grid)
{
    filterCell(ds, grid, false);
}
