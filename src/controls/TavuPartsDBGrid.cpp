/*
 * Adds floating parts to the data grid: a two-button row panel over the current row's indicator
 * cell, a footer help label, a right-click sort and filter menu, and sorting by title clicks. The
 * base grid calls syncOverlays, which places the row panel and footer help to match the current
 * row and the dataset's state. syncOverlays also switches the panel's mode through SetRowerMode.
 * The row buttons read m_browsing when clicked, so one pair of buttons serves both modes: append
 * or delete while browsing, post or cancel while a row is edited.
 */
#include "TavuPartsDBGrid.h"

#include "ControlBitmaps.h"
#include "TavuPartsSort.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

TMhDBGrid::TMhDBGrid(QWidget *AOwner) : DataGrid(AOwner)
{
    FPnlFooter = new QLabel(this);
    FPnlFooter->hide();
    FPnlFooter->setAlignment(Qt::AlignCenter);
    FPnlFooter->setAutoFillBackground(true);
    // The footer help label takes the grid's own colour as its background, with grey text, so it
    // blends in over the footer sums.
    QPalette help = FPnlFooter->palette();
    help.setColor(QPalette::Window, Color());
    help.setColor(QPalette::WindowText, Qt::gray);
    FPnlFooter->setPalette(help);
    FPnlFooter->resize(width(), DefaultRowHeight() + 4);

    FPnlRower = new QWidget(this);
    FPnlRower->setAutoFillBackground(true);
    QPalette face = FPnlRower->palette();
    face.setColor(QPalette::Window, palette().color(QPalette::Button));
    FPnlRower->setPalette(face);
    // This is only a starting place; syncOverlays moves and sizes the panel to the current row.
    FPnlRower->setGeometry(1, DefaultRowHeight() + 3, 35, DefaultRowHeight() + 1);
    auto *row = new QHBoxLayout(FPnlRower);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FBtnRower1 = new QToolButton(FPnlRower);
    FBtnRower2 = new QToolButton(FPnlRower);
    for (QToolButton *b : {FBtnRower1, FBtnRower2}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        // With Ignored policies the layout skips the buttons' size hints, so the two buttons share
        // whatever width the panel is given.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        row->addWidget(b);
    }
    // The mode is read at click time, so SetRowerMode only has to change the icons and tooltips.
    connect(FBtnRower1, &QToolButton::clicked, this, [this] { m_browsing ? DoRowAppend() : DoRowPost(); });
    connect(FBtnRower2, &QToolButton::clicked, this, [this] { m_browsing ? DoRowDelete() : DoRowCancel(); });
    // Called before hiding so the buttons have their browsing icons from the start.
    SetRowerMode(true);
    FPnlRower->hide();

    FPopupMain = new QMenu(this);
    FPopSortA = FPopupMain->addAction(QString(), this, &TMhDBGrid::DoSortAsc);
    FPopSortD = FPopupMain->addAction(QString(), this, &TMhDBGrid::DoSortDesc);
    FPopFilterIn = FPopupMain->addAction(QString(), this, &TMhDBGrid::DoFilterIn);
    FPopFilterEx = FPopupMain->addAction(QString(), this, &TMhDBGrid::DoFilterEx);
    FPopFilterUn = FPopupMain->addAction(QString(), this, &TMhDBGrid::DoFilterUn);
    setPopImageItems({FPopSortA, FPopSortD, FPopFilterIn, FPopFilterEx, FPopFilterUn});

    setAutoSortMarking(true);
    setEnterAsTab(true);
    setFooterRowCount(1);
    setSumListActive(true);
}

TMhDBGrid::~TMhDBGrid() = default;

QString TMhDBGrid::refusedChars() const
{
    return QStringLiteral("', \"");
}

void TMhDBGrid::setUseFooterLine(bool on)
{
    FUseFooterLine = on;
    // Without the footer line the footer is one strip under a grey line.
    setFooterTopLine(on ? QColor() : QColor(128, 128, 128));
}

QWidget *TMhDBGrid::rowerPanel() const
{
    return FPnlRower;
}

int TMhDBGrid::GetFloaterIndicatorColWidth() const
{
    // One pixel wider than the row panel; with the panel's starting width of 35 this gives 36.
    return FPnlRower->width() + 1;
}

void TMhDBGrid::layoutFooterHelp()
{
    // Example: a grid 300 high with 20-pixel rows gives a 24-pixel label at top 274, raised
    // further by the horizontal scroll bar's height when that bar shows.
    const int h = DefaultRowHeight() + 4;
    int top = height() - h - 2;
    if (horizontalScrollBar()->isVisible())
        top -= horizontalScrollBar()->height();
    FPnlFooter->setGeometry(0, top, width(), h);
    // The text is set again at each layout, so a text changed with setFooterHelpText shows the
    // next time.
    FPnlFooter->setText(FFooterHelpText);
    FPnlFooter->raise();
}

void TMhDBGrid::ShowFooterHelp()
{
    layoutFooterHelp();
    FPnlFooter->show();
}

void TMhDBGrid::RePaintFooterLine()
{
    // The flag is never cleared; drawFooter paints the line after the base footer on every paint.
    m_whiteBottomLine = true;
    update();
}

void TMhDBGrid::drawFooter(QPainter &p) const
{
    DataGrid::drawFooter(p);
    if (m_whiteBottomLine)
        p.fillRect(QRect(0, p.device()->height() - 3, p.device()->width(), 3), Qt::white);
}

void TMhDBGrid::SetRowerMode(bool browsing)
{
    m_browsing = browsing;
    FBtnRower1->setIcon(LoadBitmapResource(browsing ? QStringLiteral("BMP_APPEND") : QStringLiteral("BMP_POST")));
    FBtnRower1->setToolTip(browsing ? QStringLiteral("新增一行") : QStringLiteral("完成提交本行"));
    FBtnRower2->setIcon(LoadBitmapResource(browsing ? QStringLiteral("BMP_DELETE") : QStringLiteral("BMP_CANCEL")));
    FBtnRower2->setToolTip(browsing ? QStringLiteral("删除该行") : QStringLiteral("取消本行编辑"));
}

// The panels follow the current row and the dataset's state.
void TMhDBGrid::syncOverlays()
{
    if (!FPnlRower || !FPopupMain)
        return;   // still being made
    const Dataset *ds = dataset();
    // Only the Edit and Insert states of an active dataset count as editing.
    const bool editing =
        ds && ds->Active() && (ds->State() == DatasetState::Edit || ds->State() == DatasetState::Insert);

    bool show = canEditRows() && indicatorVisible();
    if (show) {
        const int row = ds->currentPos();
        int top = viewport()->y();
        int h = DefaultRowHeight();
        // For a row within the model, the panel goes onto that row. It hides when the row is not
        // wholly inside the viewport: a row at y 190 and 20 high in a 200-high viewport ends at
        // 210, so the panel hides.
        if (row >= 0 && row < datasetModel()->rowCount()) {
            const int y = rowViewportPosition(row);
            h = rowHeight(row);
            show = y >= 0 && y + h <= viewport()->height();
            top += y;
        }   // an empty dataset: over the first row, to append one
        FPnlRower->setGeometry(1, top, indicatorWidth() - 1, h);
        // The mode changes only when it disagrees with the dataset's state, so the icons are not
        // reloaded on every sync.
        if (m_browsing == editing)
            SetRowerMode(!editing);
        FPnlRower->raise();
    }
    FPnlRower->setVisible(show);

    // The footer help is laid out before it shows; it shows while a row is edited and hides
    // otherwise.
    if (FooterRowCount() > 0) {
        if (editing)
            layoutFooterHelp();
        FPnlFooter->setVisible(editing);
    }

    // The goods-pick panel opens under the current cell of the first column.
    const QModelIndex current = currentIndex();
    // logicalIndex(0) is the column shown first on screen. When the focus is elsewhere, the last
    // first-column rectangle is kept.
    if (current.isValid() && current.column() == horizontalHeader()->logicalIndex(0)) {
        const QRect cell = visualRect(current).translated(viewport()->pos());
        FInputCargoRect = parentWidget() ? QRect(mapToParent(cell.topLeft()), cell.size()) : cell;
    }
}

void TMhDBGrid::titleBtnClick(int col)
{
    Dataset *ds = dataset();
    const DataField *f = columnField(col);
    // Only data fields of an active dataset sort; a click on a column of any other field kind does
    // nothing.
    if (!ds || !ds->Active() || !f || f->fieldKind() != FieldKind::Data)
        return;
    // The marker has already moved on: down (or none) sorts ascending, up descending.
    const bool ascending = titleMarker(col) != SortMarker::Up;
    // The open edit is committed first, so its value is stored before the rows reorder.
    commitEditor();
    ds->setSort(SortWithTies(*ds, f->fieldName(), !ascending));
    setTitleMarker(col, ascending ? SortMarker::Down : SortMarker::Up);
}

void TMhDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    DataGrid::mouseReleaseEvent(event);
    Dataset *ds = dataset();
    if (event->button() != Qt::RightButton || !ds || !ds->Active())
        return;
    // Fewer than two rows: instead of a menu, any filter is switched off, which brings a
    // filtered-down grid back to all its rows.
    if (ds->RecordCount() < 2) {
        filterOff();
        return;
    }
    const QString title = columnTitle(SelectedIndex());
    const QString cell = selectedCellText();
    FPopSortA->setText(QStringLiteral("按") + title + QStringLiteral("升序排列"));
    FPopSortD->setText(QStringLiteral("按") + title + QStringLiteral("降序排列"));
    FPopFilterIn->setText(QStringLiteral("只留“") + cell + QStringLiteral("”筛选"));
    FPopFilterEx->setText(QStringLiteral("剔除“") + cell + QStringLiteral("”筛选"));
    FPopFilterUn->setText(QStringLiteral("取消筛选"));
    const QPoint at = event->position().toPoint();
    // The texts are set on every right release, but the menu opens only over a data cell.
    if (isDataCellAt(at))
        FPopupMain->popup(viewport()->mapToGlobal(at));
}

void TMhDBGrid::DoRowAppend()
{
    appendRow();
}

void TMhDBGrid::DoRowDelete()
{
    deleteRow();
}

void TMhDBGrid::DoRowPost()
{
    postRow();
}

void TMhDBGrid::DoRowCancel()
{
    cancelRow();
}

void TMhDBGrid::DoSortAsc()
{
    // The flag means descending, so false sorts ascending.
    sortBySelected(false);
}

void TMhDBGrid::DoSortDesc()
{
    sortBySelected(true);
}

void TMhDBGrid::DoFilterIn()
{
    // True keeps the rows equal to the selected cell; false (DoFilterEx) removes them.
    filterBySelected(true);
}

void TMhDBGrid::DoFilterEx()
{
    filterBySelected(false);
}

void TMhDBGrid::DoFilterUn()
{
    filterOff();
}
