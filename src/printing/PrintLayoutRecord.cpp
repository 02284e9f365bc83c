/*
 * Moves a layout between its Layout value and the in-memory record set `tdPrint`, one record per
 * layout row and one field per layout field. Filling always starts from an emptied record set and
 * leaves the cursor on the first record. Reading resolves field indices once and then walks the
 * records the set shows.
 */
#include "PrintLayoutRecord.h"

#include "Dataset.h"

void OpenEmptyLayoutRecord(Dataset &tdPrint)
{
    tdPrint.Close();
    // Existing fields are kept, so a record set that already has its fields is only reopened
    // empty.
    if (tdPrint.FieldCount() == 0) {
        for (const LayoutFieldDef &def : LayoutFields) {
            const bool integer = def.kind == LayoutFieldKind::Integer;
            tdPrint.addField(DataFieldDef(def.name.toString(), integer ? DbType::Integer : DbType::Text, def.width));
        }
    }
    tdPrint.CreateDataSet();
}

void FillLayoutRecord(Dataset &tdPrint, const Layout &layout)
{
    OpenEmptyLayoutRecord(tdPrint);
    // Each row is appended, given every field and posted in order, so record order matches the
    // layout's row order.
    for (const LayoutRow &row : layout.rows) {
        tdPrint.Append();
        for (int f = 0; f < LayoutFieldCount; ++f)
            tdPrint.FieldByName(LayoutFields[size_t(f)].name.toString()).setValue(row.value(f));
        tdPrint.Post();
    }
    tdPrint.First();
}

Layout LayoutOfRecord(const Dataset &tdPrint)
{
    Layout layout;
    // A closed record set gives an empty layout, with no rows.
    if (!tdPrint.Active())
        return layout;
    std::array<int, LayoutFieldCount> field{};
    for (int f = 0; f < LayoutFieldCount; ++f)
        field[size_t(f)] = tdPrint.FieldByName(LayoutFields[size_t(f)].name.toString()).index();
    for (int pos = 0; pos < tdPrint.RecordCount(); ++pos) {
        // Positions run over the visible records, and each position's row id is read by value, so
        // the record set's cursor is never moved.
        const int rowId = tdPrint.rowIdAt(pos);
        LayoutRow row;
        for (int f = 0; f < LayoutFieldCount; ++f)
            row.setValue(f, tdPrint.valueAt(rowId, field[size_t(f)]));
        layout.rows.push_back(std::move(row));
    }
    return layout;
}
