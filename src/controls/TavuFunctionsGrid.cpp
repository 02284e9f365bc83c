#include "TavuFunctionsGrid.h"

#include "DataGrid.h"
#include "TavuFunctionsCompare.h"
#include "TavuFunctionsExport.h"
#include "TavuFunctionsFilter.h"

#include <QFontMetrics>
#include <QHeaderView>

namespace {

void filterCell(Dataset &ds, DataGrid &grid, bool equal)
{
    if (const DataField *field = grid.SelectedField(); field && FilterOnCell(ds, field->fieldName(), equal))
        grid.recalcFooterSums();
}

// The cells and titles keep 3 pixels either side of their text.
constexpr int TextMargins = 6;

// The width the column needs for its title and the widest text it shows.
int widestContent(const DataGrid &grid, int col)
{
    const Dataset *ds = grid.dataset();
    const QFontMetrics cells(grid.font());
    int widest = grid.horizontalHeader()->fontMetrics().horizontalAdvance(grid.columnTitle(col));
    const int rows = ds && ds->Active() ? ds->RecordCount() : 0;
    for (int row = 0; row < rows; ++row)
        widest = std::max(widest, cells.horizontalAdvance(grid.cellText(row, col)));
    return widest + TextMargins;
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

void ExportGridToCsv(DataGrid &grid, Dataset &ds)
{
    ExportGridToCsv(ds, grid.gridColumns(), grid.window());
}

void ExportGridToExcel(const QString &fileName, const QString &titles, bool &excelUsed, DataGrid &grid)
{
    excelUsed = false;
    grid.repaint();
    if (Dataset *ds = grid.dataset())
        ExportGridToExcel(fileName, titles, excelUsed, *ds, grid.gridColumns());
}

bool HCompareByColumn(const QString &pivotField, const QString &valueField, Dataset &ds, DataGrid &grid)
{
    HCompareLayout layout;
    if (!HCompareByColumn(pivotField, valueField, ds, grid.gridColumns(), grid.window(), &layout))
        return false;
    // The layout counts by field; the grid's columns are found by the field's name.
    const auto columnAt = [&](int field) { return grid.columnOfField(ds.Fields(field).fieldName()); };
    for (int field : layout.footerSumColumns)
        if (const int col = columnAt(field); col >= 0)
            grid.Column(col).footerType = FooterValueType::Sum;
    for (int field : layout.formatColumns)
        if (const int col = columnAt(field); col >= 0)
            grid.Column(col).displayFormat = layout.displayFormat;
    // Widths by content, after the formats, which change the texts.
    // 1.2 times rounded up, in whole numbers (1.2 * 5 in floating point is above 6).
    for (int col = 0; col < grid.ColumnCount(); ++col)
        grid.Column(col).width = (widestContent(grid, col) * 12 + 9) / 10;
    grid.applyColumns();
    grid.recalcFooterSums();
    return true;
}
