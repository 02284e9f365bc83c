/*
 * Makes a printable key in a grid column that has a pick list drop that column's list down instead
 * of typing into the cell. PickListKeys filters the grid, its viewport and every combo-box editor
 * later added to the viewport, and it passes each of their key presses to OpenPickListOnKey.
 * InstallPickListKeys attaches one such filter to a grid.
 */
#include "RegPickList.h"

#include "DataGrid.h"

#include <QChildEvent>
#include <QComboBox>
#include <QKeyEvent>

namespace {

QComboBox *openEditor(DataGrid &grid)
{
    return qobject_cast<QComboBox *>(grid.indexWidget(grid.currentIndex()));
}

class PickListKeys : public QObject {
public:
    // Parented to the grid, so the filter is destroyed with it and no caller has to delete it.
    explicit PickListKeys(DataGrid &grid) : QObject(&grid), m_grid(grid)
    {
        grid.installEventFilter(this);
        grid.viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport is watched only for new children, and its own key presses are ignored; keys
        // are judged on the grid and on the combo editors.
        if (event->type() == QEvent::ChildAdded && watched == m_grid.viewport()) {
            // Editors are children of the viewport; a pick list's editor is a combo box.
            if (auto *combo = qobject_cast<QComboBox *>(static_cast<QChildEvent *>(event)->child()))
                combo->installEventFilter(this);
        } else if (event->type() == QEvent::KeyPress && watched != m_grid.viewport()) {
            // Returning true consumes the key, so the cell or the open combo never receives the
            // character.
            return OpenPickListOnKey(m_grid, *static_cast<QKeyEvent *>(event));
        }
        return false;
    }

private:
    DataGrid &m_grid;
};

}  // namespace

bool PickListOpensOn(const QKeyEvent &event)
{
    const QString text = event.text();
    return text.size() == 1 && text.at(0).isPrint() &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool OpenPickListOnKey(DataGrid &grid, const QKeyEvent &event)
{
    // A negative index means no cell is selected, and then the key is left to the grid.
    const int col = grid.SelectedIndex();
    if (col < 0 || grid.Column(col).pickList.isEmpty() || !PickListOpensOn(event) || !grid.canEditRows())
        return false;
    QComboBox *combo = openEditor(grid);
    if (!combo) {
        // There is no combo editor yet, so the current cell is opened through the base view's edit
        // and the editor is fetched again; the key is consumed even if no combo appears.
        grid.QAbstractItemView::edit(grid.currentIndex());
        combo = openEditor(grid);
    }
    if (combo)
        combo->showPopup();
    return true;
}

void InstallPickListKeys(DataGrid &grid)
{
    new PickListKeys(grid);
}
