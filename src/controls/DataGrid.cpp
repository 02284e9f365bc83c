/*
 * A QTableView over a DatasetModel that keeps its own column list, m_columns, mapped to the
 * model's logical columns through m_logical, and draws its titles, row indicator and footer
 * itself. The dataset's current row leads: currentChanged moves the dataset to the clicked row,
 * posting the row left, and followDatasetRow moves the grid's current cell back to the dataset's
 * row, with m_syncing keeping the two from chasing each other. commitEditor runs before each row
 * action so that an open editor's text reaches its field first. Footer sums are made lazily by
 * ensureFooterSums after markFooterDirty, and actions run inside guardAction so that failures show
 * as warnings.
 */
#include "DataGrid.h"

#include "ActionGuard.h"
#include "GridDelegate.h"
#include "GridFooter.h"
#include "GridHeaders.h"
#include "TavuFunctionsGrid.h"
#include "TavuFunctions.h"
#include "TavuPartsSort.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

// Colours of the current row: the focused cell takes the focus colour and the rest of the row the
// highlight colour; the filtered pair replaces both while the dataset is filtered
// (adjustCellLook).
const QColor HighlightColor(180, 239, 154);
const QColor FocusColor(97, 153, 21);
const QColor FilteredHighlightColor(255, 221, 221);
const QColor FilteredFocusColor(Qt::red);
// The indicator's glyph area at its right, as wide as the classic grids draw it.
constexpr int IndicatorGlyphWidth = 11;

bool isTextField(const DataField &f)
{
    // A field of type Null counts as text, so cellText shows no pick-list item for it.
    return f.dataType() == DbType::Text || f.dataType() == DbType::Null;
}

}  // namespace

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent), m_model(new DatasetModel(nullptr, this)), m_title(new GridTitleHeader(this)),
      m_indicatorHeader(new GridIndicator(this)), m_delegate(new GridDelegate(this)), m_footer(new GridFooter(this))
{
    // The grid's own title and indicator headers replace the standard ones; the model starts
    // without a dataset until setDataset.
    setHorizontalHeader(m_title);
    setVerticalHeader(m_indicatorHeader);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Single items: a press on a title or an indicator cell selects nothing and
    // never moves the current row to the top.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(AnyKeyPressed | EditKeyPressed | DoubleClicked | SelectedClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    m_indicatorHeader->setDefaultSectionSize(m_rowHeight);
    m_title->setFixedHeight(m_titleHeight);
    m_footerColor = palette().color(QPalette::Button);
    m_footerFont = font();
    // The footer stays hidden until setFooterRowCount asks for a row.
    m_footer->hide();

    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::modelWasReset);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DataGrid::rowsChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &DataGrid::rowsChanged);
    // A changed value can change a sum, so the footer is made again.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        markFooterDirty();
        overlaysChanged();
    });
    connect(m_model, &QAbstractItemModel::headerDataChanged, m_title, [this] { m_title->viewport()->update(); });
    connect(m_model, &DatasetModel::currentRowChanged, this, &DataGrid::followDatasetRow);
    connect(m_title, &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    connect(m_title, &QHeaderView::sectionResized, this, &DataGrid::sectionWasResized);
    // A press on an indicator cell moves the current cell to that row, keeping the current column,
    // or the first grid column's model column when there is no current cell; currentChanged then
    // moves the dataset.
    connect(m_indicatorHeader, &QHeaderView::sectionPressed, this, [this](int row) {
        const int logical = currentIndex().isValid() ? currentIndex().column() : logicalOfColumn(0);
        if (logical >= 0)
            setCurrentIndex(m_model->index(row, logical));
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, [this] { m_footer->update(); });
}

DataGrid::~DataGrid()
{
    // The delegate, a child, is deleted only after this body has run, so it is cut off from the
    // grid first.
    m_delegate->forgetGrid();
}

void DataGrid::setDataset(Dataset *dataset)
{
    if (dataset == m_model->dataset())
        return;
    // The open editor's text is handed to the old dataset before the model switches.
    commitEditor();
    m_model->setDataset(dataset);
}

Dataset *DataGrid::dataset() const
{
    return m_model->dataset();
}

// ---------------------------------------------------------------- columns

void DataGrid::setColumns(const QStringList &fieldNames)
{
    // A name already in the list keeps its column's settings (width, title, pick list and so on),
    // matched without regard to case; new names get default settings.
    std::vector<GridColumn> columns;
    for (const QString &name : fieldNames) {
        const int old = columnOfField(name);
        GridColumn c = old >= 0 ? m_columns[size_t(old)] : GridColumn();
        c.fieldName = name;
        columns.push_back(c);
    }
    m_columns = std::move(columns);
    // With custom columns, a model reset keeps this list instead of rebuilding it from the
    // dataset's fields.
    m_customColumns = true;
    applyColumns();
}

void DataGrid::rebuildDefaultColumns()
{
    // One column per model column, in the model's order, each keeping the settings it had under
    // the same name.
    std::vector<GridColumn> columns;
    for (int logical = 0; logical < m_model->columnCount(); ++logical) {
        const QString name = m_model->fieldAt(logical)->fieldName();
        const int old = columnOfField(name);
        GridColumn c = old >= 0 ? m_columns[size_t(old)] : GridColumn();
        c.fieldName = name;
        columns.push_back(c);
    }
    m_columns = std::move(columns);
}

void DataGrid::remapColumns()
{
    // A column whose field the model lacks keeps -1 and is skipped when laying out and drawing.
    m_logical.assign(m_columns.size(), -1);
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_logical[c] = m_model->columnOfField(m_columns[c].fieldName);
}

void DataGrid::applyColumns()
{
    remapColumns();
    QHeaderView *h = m_title;
    // While m_applying is set, sectionWasResized does not record widths as the user's.
    m_applying = true;   // widths set here are not the user's
    // Model columns absent from m_columns stay 0 here and end up hidden.
    std::vector<char> shown(size_t(m_model->columnCount()), 0);
    int visual = 0;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const int logical = m_logical[c];
        if (logical < 0)
            continue;
        shown[size_t(logical)] = m_columns[c].visible;
        const int at = h->visualIndex(logical);
        // Each mapped section is moved to the next visual place, so the visual order follows
        // m_columns; sections of unlisted model columns end up after them.
        if (at != visual)
            h->moveSection(at, visual);
        ++visual;
        // A width of 0 means none was set, and defaultWidth gives one.
        h->resizeSection(logical, m_columns[c].width > 0 ? m_columns[c].width : defaultWidth(int(c)));
    }
    for (int logical = 0; logical < m_model->columnCount(); ++logical)
        h->setSectionHidden(logical, !shown[size_t(logical)]);
    m_applying = false;
    markFooterDirty();
    updateGeometries();
    viewport()->update();
    m_title->viewport()->update();
}

int DataGrid::defaultWidth(int col) const
{
    const DataField *f = columnField(col);
    const QFontMetrics fm(font());
    // Characters by type: a text field of size 30 gives 24, a date 19, a Boolean 4, others 10; at
    // an average width of 7 that is 168 pixels, and a 40-pixel title needs 40 + 16 = 56, so the
    // width is 168 + 6 = 174.
    int chars = 10;
    if (f) {
        switch (f->dataType()) {
        case DbType::Text:
            chars = f->size() > 0 ? std::min(f->size(), 24) : 16;
            break;
        case DbType::DateTime:
            chars = 19;
            break;
        case DbType::Boolean:
            chars = 4;
            break;
        default:
            break;
        }
    }
    const int byContent = chars * fm.averageCharWidth();
    const int byTitle = fm.horizontalAdvance(columnTitle(col)) + 16;
    return std::max(byContent, byTitle) + 6;
}

int DataGrid::columnOfField(const QString &fieldName) const
{
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

int DataGrid::logicalOfColumn(int col) const
{
    // An index outside the list gives -1, which fieldAt and index calls then meet.
    return col >= 0 && col < int(m_logical.size()) ? m_logical[size_t(col)] : -1;
}

int DataGrid::columnOfLogical(int logical) const
{
    if (logical < 0)
        return -1;
    // The first column mapped to that model column wins.
    for (size_t c = 0; c < m_logical.size(); ++c)
        if (m_logical[c] == logical)
            return int(c);
    return -1;
}

DataField *DataGrid::columnField(int col) const
{
    return m_model->fieldAt(logicalOfColumn(col));
}

QString DataGrid::columnTitle(int col) const
{
    if (col < 0 || col >= ColumnCount())
        return {};
    // A fixed title is used even when empty; otherwise a non-empty title, then the field's label,
    // then the bare field name.
    if (m_columns[size_t(col)].fixedTitle || !m_columns[size_t(col)].title.isEmpty())
        return m_columns[size_t(col)].title;
    const DataField *f = columnField(col);
    return f ? f->displayLabel() : m_columns[size_t(col)].fieldName;
}

void DataGrid::setColumnTitle(int col, const QString &title)
{
    if (col < 0 || col >= ColumnCount())
        return;
    GridColumn &c = m_columns[size_t(col)];
    // Setting the same fixed title again skips the repaint.
    if (c.fixedTitle && c.title == title)
        return;
    c.title = title;
    c.fixedTitle = true;
    m_title->viewport()->update();
}

QString DataGrid::cellText(int row, int col) const
{
    const DataField *f = columnField(col);
    if (!f)
        return {};
    const GridColumn &c = m_columns[size_t(col)];
    const QModelIndex index = m_model->index(row, logicalOfColumn(col));
    // The pick list applies to non-text fields without an OnGetText hook: the integer value is the
    // item's index, and a null, negative or too large value shows an empty text.
    if (!c.pickList.isEmpty() && !isTextField(*f) && !f->OnGetText) {
        const QVariant v = m_model->data(index, DatasetModel::ValueRole);
        const qint64 i = v.isNull() ? -1 : v.toLongLong();
        return i >= 0 && i < c.pickList.size() ? c.pickList.at(int(i)) : QString();
    }
    // A column format is applied to the raw value, not to the model's display text.
    if (!c.displayFormat.isEmpty())
        return formatFieldValue(f->dataType(), m_model->data(index, DatasetModel::ValueRole), c.displayFormat);
    return m_model->data(index, Qt::DisplayRole).toString();
}

QList<TavuGridColumn> DataGrid::gridColumns() const
{
    QList<TavuGridColumn> out;
    for (int c = 0; c < ColumnCount(); ++c) {
        const GridColumn &g = m_columns[size_t(c)];
        const DataField *f = columnField(c);
        TavuGridColumn t;
        t.fieldName = g.fieldName;
        t.title = columnTitle(c);
        // A column whose field the dataset lacks is exported as hidden.
        t.visible = g.visible && f;   // a field the dataset hides (or lacks) shows nothing
        t.pickList = g.pickList;
        t.footerSums = g.footerType == FooterValueType::Sum;
        // A column without its own format takes the field's display format.
        t.displayFormat = g.displayFormat.isEmpty() && f ? f->displayFormat() : g.displayFormat;
        out << t;
    }
    return out;
}

int DataGrid::SelectedIndex() const
{
    const QModelIndex i = currentIndex();
    // Without a current cell, the column last current is reported.
    return i.isValid() ? columnOfLogical(i.column()) : columnOfLogical(m_lastColumn);
}

void DataGrid::setSelectedIndex(int col)
{
    const int logical = logicalOfColumn(col);
    if (logical < 0)
        return;
    // Remembered even without a current cell, so that followDatasetRow later lands in this column.
    m_lastColumn = logical;
    const QModelIndex i = currentIndex();
    if (i.isValid() && i.column() != logical)
        setCurrentIndex(m_model->index(i.row(), logical));
}

DataField *DataGrid::SelectedField() const
{
    return columnField(SelectedIndex());
}

QString DataGrid::selectedCellText() const
{
    const Dataset *ds = dataset();
    // No open dataset or no current row gives an empty text.
    if (!ds || !ds->Active() || ds->currentPos() < 0)
        return {};
    return cellText(ds->currentPos(), SelectedIndex());
}

// ---------------------------------------------------------------- options

void DataGrid::setReadOnly(bool on)
{
    m_readOnly = on;
    overlaysChanged();
}

void DataGrid::setAllowEditing(bool on)
{
    m_allowEditing = on;
    overlaysChanged();
}

bool DataGrid::canEditRows() const
{
    const Dataset *ds = dataset();
    // Editing needs an open dataset that is not read-only, a grid not set read-only and editing
    // allowed, all four at once.
    return ds && ds->Active() && ds->lockType() != LockType::ReadOnly && !m_readOnly && m_allowEditing;
}

void DataGrid::setDefaultRowHeight(int pixels)
{
    m_rowHeight = pixels;
    m_indicatorHeader->setDefaultSectionSize(pixels);
    updateGeometries();
}

void DataGrid::setTitleHeight(int pixels)
{
    m_titleHeight = pixels;
    m_title->setFixedHeight(pixels);
    updateGeometries();
}

void DataGrid::setIndicatorVisible(bool on)
{
    m_indicator = on;
    m_indicatorHeader->setVisible(on);
    updateIndicatorWidth();
    updateGeometries();
}

int DataGrid::indicatorWidth() const
{
    return m_indicator ? m_indicatorHeader->width() : 0;
}

void DataGrid::updateIndicatorWidth()
{
    const Dataset *ds = dataset();
    const int count = ds && ds->Active() ? ds->RecordCount() : 0;
    // Room for the record count's digits, the glyph and 20 pixels: 1234 rows at 7 pixels a digit
    // give 28 + 11 + 20 = 59.
    const int width = QFontMetrics(font()).horizontalAdvance(QString::number(count)) + IndicatorGlyphWidth + 20;
    // The width is set only when it changed, so the layout is not redone for nothing.
    if (m_indicatorHeader->width() != width || m_indicatorHeader->minimumWidth() != width)
        m_indicatorHeader->setFixedWidth(width);
}

QColor DataGrid::Color() const
{
    return palette().color(QPalette::Base);
}

void DataGrid::setColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

void DataGrid::setOddRowColor(const QColor &c)
{
    m_oddColor = c;
    viewport()->update();
}

void DataGrid::setEvenRowColor(const QColor &c)
{
    m_evenColor = c;
    viewport()->update();
}

// ---------------------------------------------------------------- footer

void DataGrid::setFooterRowCount(int rows)
{
    // At most one footer row: any larger count gives one, a negative one none.
    m_footerRows = std::clamp(rows, 0, 1);
    m_footer->setVisible(m_footerRows > 0);
    markFooterDirty();
    updateGeometries();
}

void DataGrid::setFooterColor(const QColor &c)
{
    m_footerColor = c;
    m_footer->update();
}

void DataGrid::setFooterFont(const QFont &f)
{
    m_footerFont = f;
    m_footer->update();
}

void DataGrid::setSumListActive(bool on)
{
    m_sumsActive = on;
    markFooterDirty();
}

void DataGrid::setFooterTopLine(const QColor &c)
{
    m_footerLine = c;
    m_footer->update();
}

void DataGrid::markFooterDirty()
{
    m_footerDirty = true;
    m_footer->update();
}

void DataGrid::recalcFooterSums()
{
    // Only marks the footer; the sums are made when it is next drawn or read.
    markFooterDirty();
}

// Sums are made when the footer is drawn or read, once per change of the rows.
void DataGrid::ensureFooterSums() const
{
    const Dataset *ds = dataset();
    // Texts are reused when nothing changed and there is one per column; a changed column count
    // forces a rebuild.
    if (!m_footerDirty && m_footerTexts.size() == m_columns.size())
        return;
    // While the controls are disabled, the texts from before are kept if there are any.
    if (ds && ds->ControlsDisabled() && m_footerTexts.size() == m_columns.size())
        return;   // the rows seen are the ones before the controls were disabled
    m_footerTexts.assign(m_columns.size(), QString());
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const GridColumn &col = m_columns[c];
        if (col.footerType == FooterValueType::StaticText) {
            m_footerTexts[c] = col.footerText;
            continue;
        }
        const DataField *f = columnField(int(c));
        // Only Sum columns over a field, with sums switched on and an open dataset, get a computed
        // text; the others stay empty.
        if (col.footerType != FooterValueType::Sum || !m_sumsActive || !f || !ds || !ds->Active())
            continue;
        const QVariant sum = SumOfShownRows(*ds, f->index());
        // A null sum leaves the cell empty.
        if (sum.isNull())
            continue;
        // Format precedence: the footer's own format, then the column's display format, then the
        // field's, and the plain value text when all are empty.
        QString format = col.footerFormat;
        if (format.isEmpty())
            format = col.displayFormat.isEmpty() ? f->displayFormat() : col.displayFormat;
        m_footerTexts[c] = format.isEmpty() ? fieldValueText(f->dataType(), sum)
                                            : formatFieldValue(f->dataType(), sum, format);
    }
    m_footerDirty = false;
}

QString DataGrid::footerText(int col) const
{
    // Without a footer row every text is empty, and no sums are made.
    if (col < 0 || col >= ColumnCount() || m_footerRows == 0)
        return {};
    ensureFooterSums();
    return m_footerTexts[size_t(col)];
}

QRect DataGrid::footerRect() const
{
    if (m_footerRows == 0)
        return {};
    return m_footer->geometry();
}

QRect DataGrid::footerCellRect(int col) const
{
    const int logical = logicalOfColumn(col);
    // A hidden or unmapped column has no footer cell, an empty rectangle that drawFooter skips.
    if (m_footerRows == 0 || logical < 0 || m_title->isSectionHidden(logical))
        return {};
    const QRect f = m_footer->geometry();
    // In the grid's coordinates: the viewport's left edge plus the section's scrolled position.
    const int x = viewport()->geometry().left() + m_title->sectionViewportPosition(logical);
    return QRect(x, f.top(), m_title->sectionSize(logical), f.height());
}

QFont DataGrid::footerFont(int col) const
{
    QFont f = m_footerFont;
    // Boldness comes from the footer font; a column not marked bold drops it.
    if (col >= 0 && col < ColumnCount() && !m_columns[size_t(col)].footerBold)
        f.setBold(false);
    return f;
}

void DataGrid::drawFooter(QPainter &p) const
{
    const QRect all = m_footer->rect();
    p.fillRect(all, m_footerColor);
    // Painting is in the footer's own coordinates, and the clip keeps cells scrolled left of the
    // viewport from showing under the indicator.
    const int offset = m_footer->x();
    const QRect vp = viewport()->geometry().translated(-offset, 0);
    p.setClipRect(QRect(vp.left(), 0, vp.width(), all.height()));
    p.setPen(palette().color(QPalette::Text));
    for (int c = 0; c < ColumnCount(); ++c) {
        const QRect cell = footerCellRect(c).translated(-offset, -m_footer->y());
        const QString text = footerText(c);
        if (cell.isEmpty() || text.isEmpty())
            continue;
        const DataField *f = columnField(c);
        // Sums of numeric fields are right-aligned; other texts are left-aligned.
        const bool right = m_columns[size_t(c)].footerType == FooterValueType::Sum && f && f->isNumeric();
        const QRect r = cell.adjusted(3, 0, -3, 0);
        const QFont font = footerFont(c);
        p.setFont(font);
        p.drawText(r, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
    }
    p.setClipping(false);
    // The line along the top takes the set colour, or the palette's mid colour when none was set.
    p.setPen(m_footerLine.isValid() ? m_footerLine : palette().color(QPalette::Mid));
    p.drawLine(all.left(), 0, all.right(), 0);
}

// ---------------------------------------------------------------- titles and indicator

SortMarker DataGrid::titleMarker(int col) const
{
    return col >= 0 && col < ColumnCount() ? m_columns[size_t(col)].marker : SortMarker::None;
}

void DataGrid::setTitleMarker(int col, SortMarker marker)
{
    // Only one column shows a marker; every other column's marker is cleared.
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_columns[c].marker = int(c) == col ? marker : SortMarker::None;
    m_title->viewport()->update();
}

void DataGrid::titleClicked(int logical)
{
    const int col = columnOfLogical(logical);
    if (col < 0)
        return;
    // Automatic marking turns None or Up into Down and Down into Up.
    if (m_autoSortMarking)
        setTitleMarker(col, titleMarker(col) == SortMarker::Down ? SortMarker::Up : SortMarker::Down);
    // The hook runs before the virtual titleBtnClick, and a failure of either becomes a warning.
    guardAction(this, [&] {
        if (OnTitleBtnClick)
            OnTitleBtnClick(*this, col);
        titleBtnClick(col);
    });
}

// Does nothing here; a subclass may override it for title clicks.
void DataGrid::titleBtnClick(int) {}

void DataGrid::sectionWasResized(int logical, int, int newSize)
{
    const int col = columnOfLogical(logical);
    // A resize by the user is kept as the column's width, so applyColumns later keeps it too.
    if (col >= 0 && !m_applying)
        m_columns[size_t(col)].width = newSize;
    m_footer->update();
    overlaysChanged();
}

std::pair<int, int> DataGrid::titleSpan(int col) const
{
    const QString title = columnTitle(col);
    // A title without "|" spans only its own column.
    const qsizetype bar = title.indexOf(u'|');
    if (bar < 0)
        return {col, col};
    // Neighbours share the upper text when their titles start with the same text including the
    // bar, counted in list order: "Price|Buy" and "Price|Sell" side by side span both, "Prices|x"
    // does not join them.
    const QString upper = title.left(bar + 1);
    const auto same = [&](int c) { return c >= 0 && c < ColumnCount() && columnTitle(c).startsWith(upper); };
    int first = col, last = col;
    while (same(first - 1))
        --first;
    while (same(last + 1))
        ++last;
    return {first, last};
}

void DataGrid::drawTitle(QPainter &p, const QRect &rect, int logical) const
{
    const int col = columnOfLogical(logical);
    p.save();
    p.fillRect(rect, palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    const SortMarker marker = titleMarker(col);
    const int markerWidth = marker == SortMarker::None ? 0 : 12;
    // A two-level title "upper|lower": the upper text spans the neighbouring
    // columns that share it, the lower text is the column's own.
    QString title = columnTitle(col);
    QRect lowerRect = rect;
    const qsizetype bar = title.indexOf(u'|');
    if (bar >= 0) {
        const auto [first, last] = titleSpan(col);
        // The upper rectangle covers the whole span, and each column draws the whole upper text
        // clipped to its own section, so the pieces line up as one centred text.
        const int left = m_title->sectionViewportPosition(logicalOfColumn(first));
        const int lastLogical = logicalOfColumn(last);
        const int right = m_title->sectionViewportPosition(lastLogical) + m_title->sectionSize(lastLogical) - 1;
        const QRect upperRect(left, rect.top(), right - left + 1, rect.height() / 2);
        lowerRect.setTop(upperRect.bottom() + 1);
        p.drawLine(rect.left(), upperRect.bottom(), rect.right(), upperRect.bottom());
        // The last column of a span draws its right border at full height, the others only below
        // the upper text.
        if (col == last)
            p.drawLine(rect.topRight(), rect.bottomRight());
        else
            p.drawLine(lowerRect.topRight(), lowerRect.bottomRight());
        p.save();
        p.setClipRect(rect);
        p.setPen(palette().color(QPalette::ButtonText));
        const QRect upperText = upperRect.adjusted(3, 0, -3, 0);
        p.drawText(upperText, Qt::AlignCenter,
                   QFontMetrics(p.font()).elidedText(title.left(bar), Qt::ElideRight, upperText.width()));
        p.restore();
        title = title.mid(bar + 1);
    } else {
        p.drawLine(rect.topRight(), rect.bottomRight());
    }
    // The lower text leaves room at the right for the sort marker.
    const QRect textRect = lowerRect.adjusted(3, 0, -3 - markerWidth, 0);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignCenter, QFontMetrics(p.font()).elidedText(title, Qt::ElideRight, textRect.width()));
    if (marker != SortMarker::None) {
        // The marker sits 8 pixels from the right edge, centred on the lower text's line.
        const int cx = rect.right() - 8, cy = lowerRect.center().y();
        QPolygon arrow;
        if (marker == SortMarker::Down)
            arrow << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 2);
        else
            arrow << QPoint(cx - 4, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 2);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Dark));
        p.drawPolygon(arrow);
    }
    p.restore();
}

void DataGrid::drawIndicator(QPainter &p, const QRect &rect, int row) const
{
    p.save();
    p.fillRect(rect, palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect.topRight(), rect.bottomRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    const Dataset *ds = dataset();
    if (ds && ds->Active() && row == ds->currentPos()) {
        // The current row's glyph: an arrow while browsing, a caret while editing, a star while inserting.
        const QRect g(rect.right() - IndicatorGlyphWidth, rect.top(), IndicatorGlyphWidth - 2, rect.height());
        const int cy = g.center().y();
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        if (ds->State() == DatasetState::Insert) {
            p.drawText(g, Qt::AlignCenter, QStringLiteral("*"));
        } else if (ds->State() == DatasetState::Edit) {
            p.drawLine(g.center().x(), cy - 4, g.center().x(), cy + 4);
            p.drawLine(g.center().x() - 2, cy - 4, g.center().x() + 2, cy - 4);
            p.drawLine(g.center().x() - 2, cy + 4, g.center().x() + 2, cy + 4);
        } else {
            p.drawPolygon(QPolygon({QPoint(g.left() + 2, cy - 4), QPoint(g.left() + 2, cy + 4), QPoint(g.left() + 6, cy)}));
        }
    }
    // The row's number, at the bottom of the row, left of the glyph.
    const QString number = QString::number(row + 1);
    const QFontMetrics fm(p.font());
    // The number is centred in the part left of the glyph area.
    const int x = rect.left() + (rect.width() - fm.horizontalAdvance(number) - IndicatorGlyphWidth) / 2;
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(QPoint(x, rect.bottom() - fm.descent() - 1), number);
    p.restore();
}

// ---------------------------------------------------------------- cells

GridCellLook DataGrid::cellLook(const QModelIndex &index, const QRect &viewportRect)
{
    GridCellLook look;
    // The delegate passes viewport coordinates; the look carries grid coordinates.
    look.rect = viewportRect.translated(viewport()->pos());
    look.row = index.row();
    look.column = columnOfLogical(index.column());
    const Dataset *ds = dataset();
    const QModelIndex current = currentIndex();
    // The whole current row is selected; only its current cell counts as focused, and only while
    // the grid has focus.
    look.selectedRow = ds && ds->Active() && index.row() == current.row();
    look.focused = look.selectedRow && index.column() == current.column() && hasFocus();
    look.background = Color();
    // Rows 0, 2, 4 take the odd colour (odd when counted from 1), rows 1, 3, 5 the even colour; an
    // unset colour keeps the base colour.
    if (index.row() % 2 == 0 && m_oddColor.isValid())
        look.background = m_oddColor;
    else if (index.row() % 2 == 1 && m_evenColor.isValid())
        look.background = m_evenColor;
    look.text = palette().color(QPalette::Text);
    look.font = font();
    if (OnDrawColumnCell) {
        // Called while painting: a failing hook leaves the cell as the grid draws
        // it, and its failure is told once, after the paint.
        try {
            OnDrawColumnCell(*this, look);
        } catch (const std::exception &e) {
            hookFailed(e);
        }
    }
    // The highlight of the current row is applied after the hook, so it overrides the hook's
    // background there.
    adjustCellLook(look);
    return look;
}

void DataGrid::hookFailed(const std::exception &e)
{
    // Once a failure has been told, later ones are dropped without a message.
    if (m_hookFailureShown)
        return;
    m_hookFailureShown = true;
    const auto *db = dynamic_cast<const DbError *>(&e);
    const QString message = db ? db->message() : QString::fromUtf8(e.what());
    // StopSilently still sets the flag but shows nothing.
    if (dynamic_cast<const StopSilently *>(&e))
        return;
    // The box is opened from the event loop, after the paint, not inside it.
    QTimer::singleShot(0, this, [this, message] { ShowWarningBox(message, this); });
}

bool DataGrid::filteredLook() const
{
    const Dataset *ds = dataset();
    return ds && ds->Active() && ds->Filtered();
}

void DataGrid::adjustCellLook(GridCellLook &look) const
{
    if (!look.selectedRow)
        return;
    const bool filtered = filteredLook();
    if (look.focused) {
        // The focused cell takes black text on its colour; the rest of the row keeps the hook's
        // text colour.
        look.background = filtered ? FilteredFocusColor : FocusColor;
        look.text = Qt::black;
    } else {
        look.background = filtered ? FilteredHighlightColor : HighlightColor;
    }
}

bool DataGrid::isDataCellAt(const QPoint &viewportPos) const
{
    // Only points over the viewport and over a column count.
    if (!viewport()->rect().contains(viewportPos) || columnAt(viewportPos.x()) < 0)
        return false;
    if (rowAt(viewportPos.y()) >= 0)
        return true;
    // The empty row just past the last one counts too.
    const int rows = m_model->rowCount();
    // The bottom of the last row in the viewport, 0 for no rows: with rows 20 pixels high starting
    // at 0, three rows end at 60, so 60 to 79 counts too.
    const int lastBottom = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0;
    return viewportPos.y() >= lastBottom && viewportPos.y() < lastBottom + m_rowHeight;
}

// ---------------------------------------------------------------- keys

bool DataGrid::filterTypedKey(QChar &key) const
{
    if (OnKeyPress) {
        QChar k = key;
        // m_keyHookRunning is true while the hook runs and is restored however it ends.
        const QScopedValueRollback running(m_keyHookRunning, true);
        // A failing hook swallows the key.
        if (!guardAction(const_cast<DataGrid *>(this), [&] { OnKeyPress(const_cast<DataGrid &>(*this), k); }))
            return false;
        key = k;
    }
    // A hook may change the key or make it null; a null key or one of refusedChars is swallowed.
    return !key.isNull() && !refusedChars().contains(key);
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    Dataset *ds = dataset();
    // While the controls are disabled, the arrow keys and Escape get no row handling of their own.
    const bool active = ds && ds->Active() && !ds->ControlsDisabled();
    // The keypad modifier is ignored, so keypad keys act like the main ones.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Up and Down go through the dataset, so an untouched new row is dropped and a row can be
        // appended at the end.
        if (active && mods == Qt::NoModifier) {
            if (event->key() == Qt::Key_Down)
                nextRow();
            else
                priorRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Shift+Tab counts as backward, like Backtab.
        if (moveToNextCell(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier))) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_enterAsTab) {
            moveToNextCell(true);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape gives up the row's changes only while editing or inserting.
        if (active && (ds->State() == DatasetState::Edit || ds->State() == DatasetState::Insert)) {
            cancelRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && canEditRows()) {
            insertRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        // Deleting a row needs Ctrl+Delete; a bare Delete goes to the base view.
        if (mods == Qt::ControlModifier && canEditRows()) {
            deleteRow();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    const QString text = event->text();
    // Only a single printable character without Ctrl, Alt or Meta goes through the key filter.
    if (text.size() == 1 && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QChar key = text.at(0);
        if (!filterTypedKey(key)) {
            event->accept();
            return;
        }
        // Typing into an empty grid puts the dataset into edit, then the grid follows its row so
        // there is a current cell for the editor.
        if (active && !currentIndex().isValid() && canEditRows() && m_model->rowCount() == 0) {
            // Typing into an empty grid starts a row, as editing an empty dataset does.
            if (!guardAction(this, [ds] { ds->Edit(); }))
                return;
            followDatasetRow();
        }
        // The base view gets the key as filtered, possibly replaced; keyFiltered tells the
        // delegate so during that call only.
        QKeyEvent handed(event->type(), event->key(), event->modifiers(), QString(key));
        m_delegate->keyFiltered = true;
        QTableView::keyPressEvent(&handed);
        m_delegate->keyFiltered = false;
        event->setAccepted(handed.isAccepted());
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    // A right press neither moves the current cell nor opens an editor.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

bool DataGrid::moveToNextCell(bool forward)
{
    // The visible, mapped columns in their visual order.
    std::vector<int> shown;
    for (int visual = 0; visual < m_title->count(); ++visual) {
        const int logical = m_title->logicalIndex(visual);
        if (!m_title->isSectionHidden(logical) && columnOfLogical(logical) >= 0)
            shown.push_back(columnOfLogical(logical));
    }
    Dataset *ds = dataset();
    if (shown.empty() || !ds || !ds->Active())
        return false;
    commitEditor();
    const auto at = std::find(shown.begin(), shown.end(), SelectedIndex());
    // A selected column that is not shown gives -1, so forward goes to the first shown column, and
    // backward wraps to the last one and the prior row.
    const int i = at == shown.end() ? -1 : int(at - shown.begin());
    if (forward) {
        if (i + 1 < int(shown.size())) {
            setSelectedIndex(shown[size_t(i + 1)]);
        } else {
            setSelectedIndex(shown.front());
            // m_lastColumn is set before the row moves, so followDatasetRow lands in the wrapped
            // column.
            m_lastColumn = logicalOfColumn(shown.front());
            nextRow();
        }
    } else {
        if (i > 0) {
            setSelectedIndex(shown[size_t(i - 1)]);
        } else {
            setSelectedIndex(shown.back());
            m_lastColumn = logicalOfColumn(shown.back());
            priorRow();
        }
    }
    return true;
}

// Down: an untouched new row stays (at the end) or goes (elsewhere); past the
// last row an editable grid appends one.
void DataGrid::nextRow()
{
    commitEditor();
    Dataset *ds = dataset();
    if (!ds || !ds->Active())
        return;
    guardAction(this, [&] {
        // An untouched new row gives no move: in the middle it is cancelled, at the end it stays.
        if (ds->State() == DatasetState::Insert && !ds->Modified()) {
            if (!ds->Eof())
                ds->Cancel();
            return;
        }
        ds->MoveBy(1);
        // Down from the last row reaches the end; an editable grid then appends a row.
        if (ds->Eof() && canEditRows())
            ds->Append();
    });
}

// Up: an untouched new row at the end goes away.
void DataGrid::priorRow()
{
    commitEditor();
    Dataset *ds = dataset();
    if (!ds || !ds->Active())
        return;
    guardAction(this, [&] {
        // Up from an untouched new row at the end cancels it instead of moving.
        if (ds->State() == DatasetState::Insert && !ds->Modified() && ds->Eof())
            ds->Cancel();
        else
            ds->MoveBy(-1);
    });
}

// ---------------------------------------------------------------- editing bridge

bool DataGrid::beginCellEdit(const QModelIndex &index, bool startEdit)
{
    Dataset *ds = dataset();
    const int col = columnOfLogical(index.column());
    // A read-only column, a cell the model will not edit, or disabled controls refuse the edit;
    // canEditRows is false without a dataset, so ds is not null past it.
    if (!canEditRows() || ds->ControlsDisabled() || col < 0 || m_columns[size_t(col)].readOnly ||
        !(m_model->flags(index) & Qt::ItemIsEditable))
        return false;
    return guardAction(this, [&] {
        if (index.row() != ds->currentPos()) {
            // Posting the row left can reorder or drop rows, so the clicked row is found again by
            // its id; a row that is gone ends the edit quietly.
            const int id = ds->rowIdAt(index.row());
            ds->CheckBrowseMode();
            const int pos = ds->positionOfRow(id);
            if (pos < 0)
                throw StopSilently();
            ds->moveToPosition(pos);
        }
        if (startEdit && ds->State() == DatasetState::Browse)
            ds->Edit();
    }) && (!startEdit || ds->State() == DatasetState::Edit || ds->State() == DatasetState::Insert);
}

void DataGrid::editorTyped()
{
    Dataset *ds = dataset();
    if (!ds || !ds->Active() || ds->State() != DatasetState::Browse)
        return;
    // When Edit fails or leaves the dataset browsing, the editor is closed and the row left as it
    // was.
    if (!guardAction(this, [ds] { ds->Edit(); }) || ds->State() == DatasetState::Browse)
        cancelRow();   // refused: the editor goes, the row stays as it was
}

bool DataGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool opens = trigger == AllEditTriggers || (editTriggers() & trigger);
    // Triggers the grid does not take, invalid cells, and a grid whose editor is already open go
    // straight to the base view.
    if (!opens || !index.isValid() || m_editor)
        return QTableView::edit(index, trigger, event);
    // A key starts the edit at once; F2 or a click opens the editor, and its first keystroke starts it.
    if (!beginCellEdit(index, trigger == AnyKeyPressed))
        return false;
    // The dataset's row can shift after the post, so the editor opens on its current row;
    // m_syncing keeps currentChanged from moving the dataset again.
    const QModelIndex at = m_model->index(dataset()->currentPos(), index.column());
    if (at != currentIndex()) {
        m_syncing = true;
        setCurrentIndex(at);
        m_syncing = false;
    }
    return QTableView::edit(at, trigger, event);
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The editor's "mhTyped" property tells whether text was typed into it.
    const bool typed = editor && editor->property("mhTyped").toBool();
    // Only the revert hint is passed on; any other hint becomes NoHint, so the base view does not
    // move to another cell by itself.
    QTableView::closeEditor(editor, hint == QAbstractItemDelegate::RevertModelCache ? hint
                                                                                   : QAbstractItemDelegate::NoHint);
    if (editor == m_editor)
        m_editor = nullptr;
    // Esc: a typed text is given up first; Esc on an untouched editor gives up the row.
    if (hint == QAbstractItemDelegate::RevertModelCache && !typed)
        cancelRow();
    overlaysChanged();
}

void DataGrid::commitEditor()
{
    // The text is committed before the editor closes, through the base closeEditor, so the Escape
    // handling above does not run.
    if (QWidget *editor = m_editor) {
        commitData(editor);
        m_editor = nullptr;
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);   // hands the previous cell's text to its field
    // The column is remembered for later rows and for when the current cell is lost.
    if (current.isValid())
        m_lastColumn = current.column();
    viewport()->update();
    m_indicatorHeader->viewport()->update();
    if (current.column() != previous.column())
        emit selectedColumnChanged(SelectedIndex());
    Dataset *ds = dataset();
    // Only a move made by the user (m_syncing not set) to another row moves the dataset.
    if (!m_syncing && current.isValid() && ds && ds->Active() && !ds->ControlsDisabled() &&
        current.row() != ds->currentPos()) {
        const int row = current.row();
        // The row left is posted first; a refused post keeps the dataset (and then the grid) on it.
        guardAction(this, [&] {
            const int id = ds->rowIdAt(row);
            ds->CheckBrowseMode();
            const int pos = ds->positionOfRow(id);
            if (pos >= 0)
                ds->moveToPosition(pos);
        });
        // When the dataset stayed elsewhere, a refused post or a row that is gone, the grid moves
        // back to the dataset's row from the event loop.
        if (currentIndex().row() != ds->currentPos())
            QTimer::singleShot(0, this, &DataGrid::followDatasetRow);
    }
    overlaysChanged();
}

void DataGrid::followDatasetRow()
{
    const Dataset *ds = dataset();
    if (!ds || !ds->Active() || ds->ControlsDisabled())
        return;
    const int row = ds->currentPos();
    // A dataset position outside the model's rows leaves the current cell as it is.
    if (row < 0 || row >= m_model->rowCount()) {
        overlaysChanged();
        return;
    }
    // The column kept is the current one, else the last current one, else the first visual one.
    int logical = currentIndex().isValid() ? currentIndex().column() : m_lastColumn;
    if (logical < 0 || logical >= m_model->columnCount() || m_title->isSectionHidden(logical))
        logical = m_title->logicalIndex(0);
    // When that one is hidden, the visual order is walked to the first column shown.
    for (int visual = 0; visual < m_title->count() && m_title->isSectionHidden(logical); ++visual)
        logical = m_title->logicalIndex(visual);
    const QModelIndex target = m_model->index(row, logical);
    if (target != currentIndex()) {
        m_syncing = true;
        setCurrentIndex(target);
        m_syncing = false;
    }
    m_indicatorHeader->viewport()->update();
    overlaysChanged();
}

// ---------------------------------------------------------------- row actions

void DataGrid::appendRow()
{
    commitEditor();
    if (Dataset *ds = dataset(); canEditRows())
        guardAction(this, [ds] { ds->Append(); });
}

void DataGrid::insertRow()
{
    commitEditor();
    if (Dataset *ds = dataset(); canEditRows())
        guardAction(this, [ds] { ds->Insert(); });
}

void DataGrid::deleteRow()
{
    commitEditor();
    Dataset *ds = dataset();
    // canEditRows is false without a dataset, so ds is not null here; an empty dataset has no row
    // to delete.
    if (canEditRows() && (ds->RecordCount() > 0))
        guardAction(this, [ds] { ds->Delete(); });
}

void DataGrid::postRow()
{
    commitEditor();
    if (Dataset *ds = dataset(); ds && ds->Active())
        guardAction(this, [ds] { ds->Post(); });
}

void DataGrid::cancelRow()
{
    // The editor closes with a revert, through the base closeEditor, so DataGrid::closeEditor does
    // not cancel the row a second time.
    if (QWidget *editor = m_editor) {
        m_editor = nullptr;
        QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    if (Dataset *ds = dataset(); ds && ds->Active())
        guardAction(this, [ds] { ds->Cancel(); });
}

// ---------------------------------------------------------------- menu actions

void DataGrid::sortBySelected(bool descending)
{
    Dataset *ds = dataset();
    const int col = SelectedIndex();
    // The selected column needs a field to sort by.
    if (!ds || !ds->Active() || !columnField(col))
        return;
    commitEditor();
    // The marker changes only when the sort succeeded: Up for descending, Down for ascending.
    if (guardAction(this, [&] { ds->setSort(SortClause(descending, *this)); }))
        setTitleMarker(col, descending ? SortMarker::Up : SortMarker::Down);
}

void DataGrid::filterBySelected(bool equal)
{
    Dataset *ds = dataset();
    if (!ds || !ds->Active())
        return;
    commitEditor();
    guardAction(this, [&] {
        if (equal)
            FilterEqualCell(*ds, *this);
        else
            FilterUnequalCell(*ds, *this);
    });
}

void DataGrid::filterOff()
{
    Dataset *ds = dataset();
    if (!ds || !ds->Active())
        return;
    commitEditor();
    guardAction(this, [ds] { ds->setFiltered(false); });
    // The footer sums are made again over the rows now shown.
    recalcFooterSums();
}

void DataGrid::setPopImageItems(const QList<QAction *> &items)
{
    m_popImageItems = items;
    // The icons are given out again from the current base index.
    setPopImageBaseIndex(m_popImageBase);
}

void DataGrid::setPopImageBaseIndex(int base)
{
    m_popImageBase = base;
    // Item i takes image base + i: with base 2, three items take images 2, 3 and 4; an index
    // outside the list gives an empty icon.
    for (int i = 0; i < m_popImageItems.size(); ++i) {
        const int image = base + i;
        m_popImageItems[i]->setIcon(image >= 0 && image < m_popImages.size() ? m_popImages[image] : QIcon());
    }
}

void DataGrid::setPopImageList(const QList<QIcon> &images)
{
    m_popImages = images;
    setPopImageBaseIndex(m_popImageBase);
}

// ---------------------------------------------------------------- layout

void DataGrid::modelWasReset()
{
    // Custom columns survive a reset; default columns are rebuilt from the new fields.
    if (!m_customColumns)
        rebuildDefaultColumns();
    updateIndicatorWidth();
    applyColumns();
    // The grid's current cell then follows the dataset's current row.
    followDatasetRow();
}

void DataGrid::rowsChanged()
{
    updateIndicatorWidth();
    markFooterDirty();
    overlaysChanged();
}

void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // The footer takes the bottom of the viewport's area, above the scroll bar.
    const int footer = m_footerRows > 0 ? m_rowHeight : 0;
    // The base sets the margins without it each time; setting them again
    // resizes the viewport, whose nested layout then ends with the same margins.
    const QMargins m = viewportMargins();
    // The depth limit of 4 stops setViewportMargins from calling updateGeometries again without
    // end.
    if (m.bottom() != footer && m_geometryDepth < 4) {
        ++m_geometryDepth;
        setViewportMargins(m.left(), m.top(), m.right(), footer);
        --m_geometryDepth;
    }
    const QRect vp = viewport()->geometry();
    const int left = contentsRect().left();
    // The footer sits just below the viewport, from the contents' left edge, under the indicator
    // too, to the viewport's right edge.
    m_footer->setGeometry(left, vp.bottom() + 1, vp.right() - left + 1, footer);
    overlaysChanged();
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling moves the footer's cells.
    if (dx)
        m_footer->update();
    overlaysChanged();
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    overlaysChanged();
}

void DataGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Focus decides whether the current cell takes the focus colour, so the cells are drawn again.
    viewport()->update();
}

void DataGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void DataGrid::overlaysChanged()
{
    // Layout, scrolling, row, edit and option changes in this class all end here and are passed on
    // to syncOverlays.
    syncOverlays();
}
