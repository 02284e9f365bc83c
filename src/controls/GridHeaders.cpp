#include "GridHeaders.h"

#include "DataGrid.h"

GridTitleHeader::GridTitleHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setMinimumSectionSize(8);
    setDefaultAlignment(Qt::AlignCenter);
}

QSize GridTitleHeader::sizeHint() const
{
    // The grid fixes the row's height: the base would measure every title for
    // a height then thrown away, each time the table lays its rows out.
    if (minimumHeight() == maximumHeight())
        return QSize(defaultSectionSize(), minimumHeight());
    return QHeaderView::sizeHint();
}

void GridTitleHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    m_grid->drawTitle(*painter, rect, logicalIndex);
}

GridIndicator::GridIndicator(DataGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(8);
}

QSize GridIndicator::sizeHint() const
{
    // The grid fixes the column's width: the base would measure the labels of
    // up to 200 rows for a width then thrown away, at every row added.
    if (minimumWidth() == maximumWidth())
        return QSize(minimumWidth(), defaultSectionSize());
    return QHeaderView::sizeHint();
}

void GridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    m_grid->drawIndicator(*painter, rect, logicalIndex);
}
