/*
 * Serves a goods bill's print rows from its dataset to the layout run. Row n goes through rowIdAt
 * to reach its record. Fields are found by name, and size quantities come from the columns named
 * by SizeColumnName, so a missing column gives empty text or 0.
 */
#include "PrintDataSetRows.h"

#include "Dataset.h"
#include "TavuDBSQL.h"

int TPrintDataSetRows::count() const
{
    // An inactive dataset counts as having no rows.
    return m_ds.Active() ? m_ds.RecordCount() : 0;
}

QString TPrintDataSetRows::GetPrintColField(const QString &item) const
{
    return ColumnItemField(item, m_settings);
}

QString TPrintDataSetRows::fieldText(int row, const QString &field) const
{
    const DataField *f = m_ds.FindField(field);
    return f ? m_ds.textAt(m_ds.rowIdAt(row), f->index()) : QString();
}

int TPrintDataSetRows::sizeQty(int row, int size) const
{
    const DataField *f = m_ds.FindField(SizeColumnName(size));
    return f ? m_ds.valueAt(m_ds.rowIdAt(row), f->index()).toInt() : 0;
}

QString TPrintDataSetRows::series(int row) const
{
    return fieldText(row, QStringLiteral("sizeType"));
}

QStringList TPrintDataSetRows::sizeTitles(const QString &series) const
{
    return SeriesSizeTitles(m_tdSize, series, m_sizes);
}

bool TPrintDataSetRows::bySeries() const
{
    // Grouping by series needs size columns and at least two series rows in the size lookup.
    return m_sizes > 0 && m_tdSize.Active() && m_tdSize.RecordCount() >= 2;
}
