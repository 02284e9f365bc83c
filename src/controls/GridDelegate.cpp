/*
 * Draws and edits the cells of a DataGrid. paint takes each cell's colours and font from the
 * grid's cellLook: check-box columns get a style check box, and other columns get the grid's cell
 * text, cut to fit. createEditor picks a date editor, a combo box or a line editor from the
 * column's settings. Each editor sets a typed flag and calls editorTyped when the user changes it.
 * setEditorData and setModelData use that flag so only user changes reach the model, and model
 * changes never overwrite typing. eventFilter sends Tab and Enter-as-Tab to the grid's
 * moveToNextCell and passes printable keys through filterTypedKey first.
 */
#include "GridDelegate.h"

#include "Clock.h"
#include "DataGrid.h"
#include "TavuFunctions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

// Editors remember whether the user changed their text (Esc on an untouched
// editor cancels the row).
const char *const TypedProperty = "mhTyped";

// A pick list over an integer field stands for the values 0, 1 ...; a field
// with a set-text hook turns the picked text into its value itself.
bool pickByIndex(const DataField *f)
{
    // A null field, which happens when the dataset lacks the column's field, gives false, so the
    // combo box falls back to matching by text.
    return f && (f->dataType() == DbType::Integer || f->dataType() == DbType::AutoInc) && !f->OnSetText;
}

}  // namespace

// Strips every refused character and moves the cursor left once for each one removed before it.
// For example, with "a#b", pos 3 and "#" refused, the result is "ab" with pos 2.
QValidator::State RefusedCharsValidator::validate(QString &input, int &pos) const
{
    QString kept;
    kept.reserve(input.size());
    int newPos = pos;
    for (int i = 0; i < input.size(); ++i) {
        if (m_refuses(input.at(i))) {
            if (i < pos)
                --newPos;
            continue;
        }
        kept += input.at(i);
    }
    const bool dropped = kept.size() != input.size();
    input = kept;
    pos = newPos;
    if (dropped)
        emit refused();
    // Input is never rejected, only stripped, so the editor takes the shortened text as it is.
    return Acceptable;
}

GridDelegate::GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The look has already passed through the draw hook and adjustCellLook. The background fills
    // the whole cell before anything is drawn on it.
    const GridCellLook look = m_grid->cellLook(index, option.rect);
    painter->save();
    painter->fillRect(option.rect, look.background);
    // This is -1 when no grid column shows this model column. Such a cell gets only its
    // background.
    const int col = m_grid->columnOfLogical(index.column());
    if (col >= 0 && m_grid->Column(col).checkBox) {
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled |
                    (index.data(DatasetModel::ValueRole).toBool() ? QStyle::State_On : QStyle::State_Off);
        // The indicator keeps the style's own size and is centred in the cell.
        box.rect = QRect(QPoint(), m_grid->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, m_grid).size());
        box.rect.moveCenter(option.rect.center());
        m_grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_grid);
    } else if (col >= 0) {
        painter->setFont(look.font);
        painter->setPen(look.text);
        const QRect r = option.rect.adjusted(3, 0, -3, 0);
        const QString text = m_grid->cellText(index.row(), col);
        // A zero alignment means the model gave none, so the text is drawn left-aligned and
        // vertically centred.
        const int align = index.data(Qt::TextAlignmentRole).toInt();
        painter->drawText(r, align ? align : int(Qt::AlignLeft | Qt::AlignVCenter),
                          QFontMetrics(look.font).elidedText(text, Qt::ElideRight, r.width()));
    }
    painter->restore();
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int col = m_grid->columnOfLogical(index.column());
    const GridColumn *column = col >= 0 ? &m_grid->Column(col) : nullptr;
    const QString refused = m_grid->refusedChars();
    QWidget *editor;
    if (column && column->checkBox) {
        return nullptr;   // a click toggles the value (editorEvent)
    } else if (column && column->dateEditor) {
        auto *date = new QDateEdit(parent);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // dateChanged also fires on changes made in code, which is why setEditorData blocks the
        // signals while it loads the value.
        connect(date, &QDateEdit::dateChanged, date, [this, date] {
            date->setProperty(TypedProperty, true);
            m_grid->editorTyped();
        });
        editor = date;
    } else if (column && !column->pickList.isEmpty()) {
        // A choice from the program's own texts: nothing typed reaches the field.
        auto *combo = new QComboBox(parent);
        combo->addItems(column->pickList);
        // activated fires only on a user's choice, not on setCurrentIndex from setEditorData.
        connect(combo, &QComboBox::activated, combo, [this, combo] {
            combo->setProperty(TypedProperty, true);
            m_grid->editorTyped();
        });
        editor = combo;
    } else {
        auto *line = new QLineEdit(parent);
        line->setFrame(false);
        if (!refused.isEmpty())
            line->setValidator(new RefusedCharsValidator(refused, line));
        // textEdited, unlike textChanged, ignores setText, so loading the value does not count as
        // typing.
        connect(line, &QLineEdit::textEdited, line, [this, line] {
            line->setProperty(TypedProperty, true);
            m_grid->editorTyped();
        });
        editor = line;
    }
    // The grid keeps the editor so it can tell whether an editor is open and commit it.
    m_grid->editorOpened(editor);
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // Later refreshes of the row, after an edit has begun, leave the typed text in place.
    if (editor->property(TypedProperty).toBool())
        return;   // the row changed around the cell (its edit began): what was typed stays
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        const QSignalBlocker quiet(date);
        const QVariant v = index.data(DatasetModel::ValueRole);
        // An empty date opens the editor on today's date.
        date->setDate(v.isNull() ? Clock::today() : v.toDate());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int col = m_grid->columnOfLogical(index.column());
        if (pickByIndex(m_grid->columnField(col))) {
            const QVariant v = index.data(DatasetModel::ValueRole);
            // The value is the item's index. For example, 2 selects the third text, and null
            // selects nothing (-1).
            combo->setCurrentIndex(v.isNull() ? -1 : v.toInt());
        } else {
            // findText gives -1 for a text not in the list, which leaves the combo box with no
            // choice.
            combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
        }
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
    }
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (!editor->property(TypedProperty).toBool())
        return;   // nothing typed: the field keeps its value (and the row its state)
    QVariant value;
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        value = date->date();
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int col = m_grid->columnOfLogical(index.column());
        if (pickByIndex(m_grid->columnField(col)))
            value = combo->currentIndex() < 0 ? QVariant() : QVariant(combo->currentIndex());
        else
            value = combo->currentText();
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        value = line->text();
    }
    // A refused value is shown as a warning only when the model reports an error text. An empty
    // one shows nothing.
    if (!model->setData(index, value, Qt::EditRole)) {
        const QString error = m_grid->datasetModel()->lastError();
        if (!error.isEmpty())
            ShowWarningBox(error, m_grid);
    }
}

bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    const int col = m_grid->columnOfLogical(index.column());
    if (col < 0 || !m_grid->Column(col).checkBox || event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // A release outside the cell, for example pressed inside and dragged out, does not toggle.
    // Neither does a grid, column or cell that is not editable.
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()) ||
        !m_grid->canEditRows() || m_grid->Column(col).readOnly || !(model->flags(index) & Qt::ItemIsEditable))
        return false;
    if (!model->setData(index, !index.data(DatasetModel::ValueRole).toBool(), Qt::EditRole)) {
        const QString error = m_grid->datasetModel()->lastError();
        if (!error.isEmpty())
            ShowWarningBox(error, m_grid);
    }
    // The release is consumed even when the model refused the value.
    return true;
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // After forgetGrid only the base handling runs, so nothing calls into the grid.
    if (!m_grid)
        return QStyledItemDelegate::eventFilter(object, event);
    auto *editor = qobject_cast<QWidget *>(object);
    // A refused key's warning takes the focus for a moment: the edit goes on after it.
    if (editor && event->type() == QEvent::FocusOut && m_grid->keyHookRunning())
        return false;
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift counts as plain, so capitals and shifted symbols are filtered too.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Backtab, or Tab with Shift, moves backward. The key is consumed even when no cell
            // moved.
            m_grid->moveToNextCell(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_grid->enterAsTab()) {
                // While the combo box's list is open, Enter chooses an item as usual.
                if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->view()->isVisible())
                    break;
                m_grid->moveToNextCell(true);
                return true;
            }
            break;
        default:
            // keyFiltered stops the resent key from being filtered a second time.
            if (!keyFiltered && plain && key->text().size() == 1 && key->text().at(0).isPrint()) {
                QChar c = key->text().at(0);
                // The hook or the grid's rules dropped the key.
                if (!m_grid->filterTypedKey(c))
                    return true;
                if (c != key->text().at(0)) {
                    // The hook replaced the character, so a new key event carries the new text to
                    // the editor and the original is swallowed.
                    QKeyEvent changed(key->type(), key->key(), key->modifiers(), QString(c));
                    keyFiltered = true;
                    QCoreApplication::sendEvent(editor, &changed);
                    keyFiltered = false;
                    return true;
                }
            }
            break;
        }
    }
    // Keys not handled above, such as Esc and Enter, take the base handling (commit or close).
    return QStyledItemDelegate::eventFilter(object, event);
}
