#pragma once
// The grid base of the program's data grids: a table view over a dataset
// (through DatasetModel) with columns taken from the fields, a footer strip of
// sums, row numbers in the indicator column, title sort markers, row colours
// and the bridge between cell editing and the dataset's current row and state.
#include "DatasetModel.h"
#include "GridColumn.h"
#include "TavuGridColumn.h"

#include <QIcon>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <utility>
#include <vector>

class GridDelegate;
class GridFooter;
class GridIndicator;
class GridTitleHeader;
class QAction;

// How one cell is drawn. OnDrawColumnCell may change the colours and the font;
// the grid then draws the current row and cell in its own colours.
struct GridCellLook {
    QRect rect;                 // in the grid's coordinates
    int row = -1;               // row of the dataset's current order
    int column = -1;            // grid column
    bool selectedRow = false;   // the dataset's current row
    bool focused = false;       // the current cell of a focused grid
    QColor background;
    QColor text;
    QFont font;
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // The dataset shown (not owned); nullptr shows nothing.
    void setDataset(Dataset *dataset);
    Dataset *dataset() const;
    DatasetModel *datasetModel() const { return m_model; }

    // --- columns ---------------------------------------------------------
    // Without setColumns, one column per visible field in field order, made
    // anew when the fields change; settings of a field's column are kept by its
    // name. setColumns fixes the columns and their order.
    void setColumns(const QStringList &fieldNames);
    int ColumnCount() const { return int(m_columns.size()); }
    // Change a column through the reference, then applyColumns().
    GridColumn &Column(int col) { return m_columns[size_t(col)]; }
    const GridColumn &Column(int col) const { return m_columns[size_t(col)]; }
    void applyColumns();
    int columnOfField(const QString &fieldName) const;   // -1 when none
    DataField *columnField(int col) const;               // nullptr when the dataset lacks it
    QString columnTitle(int col) const;
    // A title that changes often (it follows the current row): only the title
    // row is repainted, and only when the text changes; columns stay as they are.
    // The text shows as it is, an empty one too.
    void setColumnTitle(int col, const QString &title);
    // The text a cell shows: display format, pick list, get-text hook.
    QString cellText(int row, int col) const;
    // The columns as the common grid routines (export, comparison) read them.
    QList<TavuGridColumn> gridColumns() const;

    // The current cell: the dataset's current row and this column (-1: none).
    int SelectedIndex() const;
    void setSelectedIndex(int col);
    DataField *SelectedField() const;
    QString selectedCellText() const;

    // --- options ---------------------------------------------------------
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    // Cells may be edited (with a writable dataset and a grid not read-only).
    bool allowEditing() const { return m_allowEditing; }
    void setAllowEditing(bool on);
    // The editable test: an active dataset that is not read-only by lock type,
    // a grid that is not read-only and allows editing.
    bool canEditRows() const;
    bool enterAsTab() const { return m_enterAsTab; }
    void setEnterAsTab(bool on) { m_enterAsTab = on; }
    // A title click moves the column's sort marker on (none, down, up, down ...).
    bool autoSortMarking() const { return m_autoSortMarking; }
    void setAutoSortMarking(bool on) { m_autoSortMarking = on; }
    int DefaultRowHeight() const { return m_rowHeight; }
    void setDefaultRowHeight(int pixels);
    int TitleHeight() const { return m_titleHeight; }
    void setTitleHeight(int pixels);
    // The indicator column with the row numbers.
    bool indicatorVisible() const { return m_indicator; }
    void setIndicatorVisible(bool on);
    int indicatorWidth() const;
    QColor Color() const;
    void setColor(const QColor &color);
    // Row colours other than the grid's colour (invalid: the grid's colour).
    QColor OddRowColor() const { return m_oddColor; }
    void setOddRowColor(const QColor &c);
    QColor EvenRowColor() const { return m_evenColor; }
    void setEvenRowColor(const QColor &c);

    // --- footer ------------------------------------------------------------
    int FooterRowCount() const { return m_footerRows; }
    void setFooterRowCount(int rows);   // 0 or 1
    QColor FooterColor() const { return m_footerColor; }
    void setFooterColor(const QColor &c);
    QFont FooterFont() const { return m_footerFont; }
    void setFooterFont(const QFont &f);
    // Sums are kept while the sum list is active.
    bool SumListActive() const { return m_sumsActive; }
    void setSumListActive(bool on);
    // The line above the footer (invalid: the grid line's colour).
    void setFooterTopLine(const QColor &c);
    void recalcFooterSums();
    QString footerText(int col) const;
    // The footer font of one column (its footerBold flag applied).
    QFont footerFont(int col) const;
    QRect footerRect() const;              // the footer strip, in the grid's coordinates
    QRect footerCellRect(int col) const;   // empty when the column is not shown

    // --- title markers ---------------------------------------------------
    SortMarker titleMarker(int col) const;
    // Sets one column's marker; the other columns lose theirs.
    void setTitleMarker(int col, SortMarker marker);

    // --- row actions (refusals and failures are shown, never thrown) -------
    void appendRow();
    void insertRow();
    void deleteRow();
    void postRow();
    void cancelRow();

    // --- hooks, in the order the grid calls them -------------------------
    std::function<void(DataGrid &, GridCellLook &)> OnDrawColumnCell;
    // A typed character, before the grid's own rules; setting it to 0 drops it.
    std::function<void(DataGrid &, QChar &)> OnKeyPress;
    std::function<void(DataGrid &, int column)> OnTitleBtnClick;

    // Used by the grid's parts.
    GridCellLook cellLook(const QModelIndex &index, const QRect &viewportRect);
    // False drops the key. A warning the key hook shows leaves an open editor
    // open, its text and cursor as they were (keyHookRunning meanwhile).
    bool filterTypedKey(QChar &key) const;
    bool keyHookRunning() const { return m_keyHookRunning; }
    virtual QString refusedChars() const { return {}; }
    void editorOpened(QWidget *editor) { m_editor = editor; }
    // The first keystroke in an editor opened by F2 or a click starts the edit.
    void editorTyped();
    bool editorOpen() const { return m_editor; }
    void commitEditor();
    // Tab, Enter as Tab and their backward moves; false when nothing moved.
    bool moveToNextCell(bool forward);
    int logicalOfColumn(int col) const;
    int columnOfLogical(int logical) const;
    void drawTitle(QPainter &p, const QRect &rect, int logical) const;
    // The neighbouring columns whose two-level titles ("upper|lower") share the
    // column's upper text, as first and last column; the column alone otherwise.
    std::pair<int, int> titleSpan(int col) const;
    void drawIndicator(QPainter &p, const QRect &rect, int row) const;
    virtual void drawFooter(QPainter &p) const;

signals:
    void selectedColumnChanged(int col);

protected:
    // After the marker moved on and OnTitleBtnClick ran.
    virtual void titleBtnClick(int col);
    // The current row and cell in the grid's colours (pink and red while the
    // dataset is filtered).
    virtual void adjustCellLook(GridCellLook &look) const;
    // Panels that follow the current row, column and the dataset's state.
    virtual void syncOverlays() {}
    // The menu's sort and filter actions on the selected cell.
    void sortBySelected(bool descending);
    void filterBySelected(bool equal);
    void filterOff();
    // A click at this viewport point lies on a data cell: not in the title or
    // the indicator, at most one row past the last row.
    bool isDataCellAt(const QPoint &viewportPos) const;
    // The five sort and filter items take images base, base + 1 ... of the list.
    void setPopImageItems(const QList<QAction *> &items);
    void setPopImageBaseIndex(int base);
    int popImageBaseIndex() const { return m_popImageBase; }
    void setPopImageList(const QList<QIcon> &images);
    bool filteredLook() const;

    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A right click leaves the current cell where it is (the menus act on it).
    void mousePressEvent(QMouseEvent *event) override;
    void keyboardSearch(const QString &) override {}
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void modelWasReset();
    void rowsChanged();
    void followDatasetRow();
    void rebuildDefaultColumns();
    void remapColumns();
    int defaultWidth(int col) const;
    void updateIndicatorWidth();
    void markFooterDirty();
    void ensureFooterSums() const;
    bool beginCellEdit(const QModelIndex &index, bool startEdit);
    void nextRow();
    void priorRow();
    void titleClicked(int logical);
    void sectionWasResized(int logical, int oldSize, int newSize);
    void overlaysChanged();
    void hookFailed(const std::exception &e);

    DatasetModel *m_model;
    GridTitleHeader *m_title;
    GridIndicator *m_indicatorHeader;
    GridDelegate *m_delegate;
    GridFooter *m_footer;

    std::vector<GridColumn> m_columns;
    std::vector<int> m_logical;   // grid column -> model column, -1 when the field is missing
    bool m_customColumns = false;
    int m_lastColumn = 0;         // model column kept when the rows are renewed

    bool m_readOnly = false;
    bool m_allowEditing = true;
    bool m_enterAsTab = false;
    bool m_autoSortMarking = false;
    int m_rowHeight = 24;
    int m_titleHeight = 24;
    bool m_indicator = true;
    QColor m_oddColor, m_evenColor;

    int m_footerRows = 0;
    QColor m_footerColor;
    QFont m_footerFont;
    QColor m_footerLine;
    bool m_sumsActive = true;
    mutable std::vector<QString> m_footerTexts;
    mutable bool m_footerDirty = true;
    mutable bool m_keyHookRunning = false;

    QList<QAction *> m_popImageItems;
    QList<QIcon> m_popImages;
    int m_popImageBase = 32;

    QPointer<QWidget> m_editor;
    bool m_syncing = false;
    bool m_hookFailureShown = false;
    int m_geometryDepth = 0;
    bool m_applying = false;
};
