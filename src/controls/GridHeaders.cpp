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

void GridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    m_grid->drawIndicator(*painter, rect, logicalIndex);
}
