/*
 * Sums a numeric dataset field over the shown rows for the grid's footer. Also defines the footer
 * widget, which leaves its painting to the grid's drawFooter.
 */
#include "GridFooter.h"

#include "DataGrid.h"

#include <QPainter>

namespace {

// Walks the dataset's positions 0 to RecordCount - 1 and adds each non-null value. With no rows,
// or only nulls, the result is T's zero.
template <typename T, typename Take>
T sumOver(const Dataset &ds, int field, Take take)
{
    T sum{};
    for (int pos = 0; pos < ds.RecordCount(); ++pos) {
        const QVariant v = ds.valueAt(ds.rowIdAt(pos), field);
        if (!v.isNull())
            sum += take(v);
    }
    return sum;
}

}  // namespace

QVariant SumOfShownRows(const Dataset &ds, int field)
{
    // An inactive dataset or an out-of-range field index gives null rather than zero.
    if (!ds.Active() || field < 0 || field >= ds.FieldCount())
        return {};
    switch (ds.Fields(field).dataType()) {
    case DbType::Integer:
    case DbType::AutoInc:
        return sumOver<qint64>(ds, field, [](const QVariant &v) { return v.toLongLong(); });
    case DbType::Float:
        return sumOver<double>(ds, field, [](const QVariant &v) { return v.toDouble(); });
    case DbType::Currency:
    case DbType::Bcd:
        return QVariant::fromValue(sumOver<Currency>(ds, field, [](const QVariant &v) { return v.value<Currency>(); }));
    default:
        return {};
    }
}

GridFooter::GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid)
{
    // Qt does not clear the widget before paintEvent, so the painting in drawFooter decides each
    // pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_grid->drawFooter(p);
}
