/*
 * Builds the property rows for the selected layout element, checks each edited value against the
 * element's and the page's limits, and stores accepted values through the element's setters.
 * ShowValueOf fills the table from rowsOf and keeps each row's spec in m_specs. The delegate then
 * opens a pick list, a digits-only box or a text box for the value cell. When a row is left
 * changed, or Enter is pressed, setModelData writes the text and calls validateRow. validateRow
 * asks refusal for a message, shows it or stores the value, then rewrites the row from the element
 * so the row shows what the element actually holds.
 */
#include "TavuReportList.h"

#include "DbError.h"
#include "GridDelegate.h"
#include "PrintLayoutDefaults.h"
#include "PrintLayoutFile.h"
#include "RegPickList.h"
#include "TavuFunctions.h"
#include "TavuPrint.h"
#include "TavuReport.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

using namespace TavuReportRules;

namespace {

using Editor = TLyVList::Editor;
using RowSpec = TLyVList::RowSpec;

// These keys are both the captions shown in column 0 and the values that refusal, store, pickItems
// and RowOfKey match on. Editing one text changes all four, and a key must stay unique among one
// element's rows.
const QString kPrinterType = QStringLiteral("打印机类型");
const QString kUsePrinter = QStringLiteral("指定打印机");
const QString kPpWidth = QStringLiteral("纸宽（mm）");
const QString kPpHeight = QStringLiteral("纸高（mm）");
const QString kOrient = QStringLiteral("打印方向");
const QString kSecHeight = QStringLiteral("区域高（mm）");
const QString kGridType = QStringLiteral("表格线与列标题");
const QString kRowHeight = QStringLiteral("行高（mm）");
const QString kFtName = QStringLiteral("字体名");
const QString kFtSize = QStringLiteral("字体大小");
const QString kColValue = QStringLiteral("列数据");
const QString kColWidth = QStringLiteral("列宽（mm）");
const QString kColOrder = QStringLiteral("列顺序");
const QString kLabelText = QStringLiteral("打印文字");
const QString kValueText = QStringLiteral("打印值项");
// Shared with the header's LyKeyLeft and LyKeyTop, so SetRowValue called with those keys finds
// these rows.
const QString kLeft = LyKeyLeft.toString();
const QString kTop = LyKeyTop.toString();

const QString kOutOfBand = QStringLiteral("超出所在区域范围！");

const QString kNoBar = QStringLiteral("禁止使用竖线符！");

// Marks the line editors of number rows.
const char *const DigitsProperty = "lyDigits";

// Used both to fill the list and, in validateRow, to read back what the element holds after a
// store.
struct Row {
    RowSpec spec;
    QString value;
};

// Pick rows have no length limit. atOnce makes an activated entry commit and apply without Enter.
// Number rows never apply at once.
RowSpec pick(const QString &key, bool atOnce) { return {key, Editor::PickList, 0, atOnce}; }
RowSpec number(const QString &key, int maxLength) { return {key, Editor::Number, maxLength, false}; }

// The rows of an element's kind with the element's values, in order.
QList<Row> rowsOf(const QWidget *e)
{
    // Every value is turned into text, because the table cells hold strings.
    const auto n = [](int v) { return QString::number(v); };
    if (auto *p = qobject_cast<const TLyPage *>(e))
        return {{pick(kPrinterType, true), p->PrinterType()},
                {pick(kUsePrinter, true), p->UsePrinter},
                {number(kPpWidth, 3), n(p->PpWidth())},
                {number(kPpHeight, 3), n(p->PpHeight())},
                {pick(kOrient, true), p->PrintOrient}};
    if (auto *g = qobject_cast<const TLyGrid *>(e))
        return {{pick(kGridType, true), g->PrintType()},
                {number(kRowHeight, 2), n(g->RowHeight())},
                {pick(kFtName, false), g->FtName()},
                {number(kFtSize, 2), n(g->FtSize())},
                {number(kLeft, 2), n(g->DisLeft())}};
    if (auto *s = qobject_cast<const TLySection *>(e))
        return {{number(kSecHeight, 2), n(s->SecHeight())}};
    if (auto *c = qobject_cast<const TLyColumn *>(e))
        return {{pick(kColValue, true), c->ColValue()},
                {number(kColWidth, 2), n(c->ColWidth())},
                {number(kColOrder, 2), n(c->ColOrder())}};
    // Covers label and value texts alike. A value text picks from the value items, while a label
    // is free text of at most 120 characters. Unlike the grid's, this font-name row applies at
    // once.
    if (auto *t = qobject_cast<const TLyText *>(e)) {
        const bool value = qobject_cast<const TLyValueText *>(e);
        return {{value ? pick(kValueText, false) : RowSpec{kLabelText, Editor::Text, 120, false}, t->PrintText()},
                {number(kLeft, 3), n(t->DisLeft())},
                {number(kTop, 2), n(t->DisTop())},
                {pick(kFtName, true), t->FtName()},
                {number(kFtSize, 2), n(t->FtSize())}};
    }
    if (auto *i = qobject_cast<const TLyImage *>(e))
        return {{number(kLeft, 3), n(i->DisLeft())}, {number(kTop, 2), n(i->DisTop())}};
    // A null or unknown element gives no rows, so ShowValueOf leaves FEnterKeyValidate unbound.
    return {};
}

// Starts at e itself, so a page finds itself. A null e gives nullptr.
TLyPage *pageOf(QWidget *e)
{
    for (QWidget *w = e; w; w = w->parentWidget())
        if (auto *p = qobject_cast<TLyPage *>(w))
            return p;
    return nullptr;
}

// Example: PpWidth 210 with margins 10 and 10 gives 190 mm.
int printableWidth(const TLyPage *p) { return p->PpWidth() - p->MgLeft() - p->MgRight(); }

// A number typed into a row; a text that is no number fails every range.
struct Typed {
    // ok is declared before value, so its default false is set first and toInt then overwrites it.
    // Swapping the two fields would reset the result to false.
    explicit Typed(const QString &text) : value(text.toInt(&ok)) {}
    // Example: "abc" leaves ok false, so below() and outside() are true for any bounds.
    bool below(int least) const { return !ok || value < least; }
    bool outside(int least, int most) const { return !ok || value < least || value > most; }
    bool ok = false;
    int value;
};

QString range(int least, int most) { return QStringLiteral("数据允许范围：%1~%2").arg(least).arg(most); }

// Why a value is refused for the element's row; empty when it is taken.
QString refusal(QWidget *e, const QString &key, const QString &text)
{
    const Typed v(text);
    TLyPage *page = pageOf(e);
    // With no page above e, every value is taken unchecked.
    if (!page)
        return {};
    // Paper width and height must first cover the page's content and then lie in 50..500. Example:
    // with a content minimum of 120, typing 100 gives the content message and 600 gives the range
    // message. Other page keys are not checked.
    if (qobject_cast<TLyPage *>(e)) {
        if (key == kPpWidth) {
            const int least = page->GetContentMinWidth();
            if (v.below(least))
                return QStringLiteral("根据页面里内容，最小宽度为：%1").arg(least);
            return v.outside(50, 500) ? range(50, 500) : QString();
        }
        if (key == kPpHeight) {
            const int least = page->GetContentMinHeight();
            if (v.below(least))
                return QStringLiteral("根据页面各区域高度之和，最小高度为：%1").arg(least);
            return v.outside(50, 500) ? range(50, 500) : QString();
        }
        return {};
    }
    if (auto *g = qobject_cast<TLyGrid *>(e)) {
        if (key == kRowHeight)
            return v.outside(2, 50) ? range(2, 50) : QString();
        if (key == kFtSize)
            return v.outside(5, 100) ? range(5, 100) : QString();
        // The grid's left offset may use only the printable width that its columns leave. Example:
        // printable 190 with columns of 60 and 70 gives room 60, so 61 is refused. The room never
        // goes below 0.
        if (key == kLeft) {
            int widths = 0;
            for (const TLyColumn *c : g->columns())
                widths += c->ColWidth();
            const int room = std::max(0, printableWidth(page) - widths);
            return v.outside(0, room) ? QStringLiteral("数据允许范围：0~%1").arg(room) : QString();
        }
        return {};
    }
    if (auto *s = qobject_cast<TLySection *>(e)) {
        if (key != kSecHeight)
            return {};
        // When any placed element sits below the band's top, the band must be at least that
        // element's top plus 3. Example: the lowest top is 20, so heights below 23 are refused.
        bool holds = false;
        int lowest = 0;
        for (const TLyItem *item : s->elements())
            if (auto *placed = qobject_cast<const TLyPlaced *>(item)) {
                holds = true;
                lowest = std::max(lowest, placed->DisTop());
            }
        if (holds && lowest > 0 && v.below(lowest + 3))
            return QStringLiteral("区域太小不能完全遮盖其内容文字！");
        // others counts four grid rows plus the heights of the fixed bands other than s. The bound
        // then comes from s's current height, the page height between its margins, and others.
        int others = 4 * page->grid()->RowHeight();
        for (BandIndex b : {BandHeader, BandFooter, BandBefore, BandAfter})
            if (page->band(b) != s)
                others += page->band(b)->SecHeight();
        const int room = s->SecHeight() + page->PpHeight() - page->MgTop() - page->MgBottom() - others;
        return v.outside(0, room) ? QStringLiteral("数据允许范围：0~%1").arg(room) : QString();
    }
    if (auto *c = qobject_cast<TLyColumn *>(e)) {
        if (key == kColWidth) {
            // The typed width and the other columns' widths together must fit the printable width.
            // A non-number is refused here with the total-width message, before the 3..99 range.
            // Example: printable 190 with the others at 150 refuses 45, since 195 > 190.
            int widths = v.ok ? v.value : 0;
            for (const TLyColumn *other : c->grid()->columns())
                if (other != c)
                    widths += other->ColWidth();
            if (!v.ok || widths > printableWidth(page))
                return QStringLiteral("总列宽超出打印区域宽！");
            return v.outside(3, 99) ? range(3, 99) : QString();
        }
        if (key == kColOrder) {
            // The order must lie in 1..ColCount.
            const int count = c->grid()->ColCount;
            return v.outside(1, count) ? QStringLiteral("合法的列顺序为：1~%1").arg(count) : QString();
        }
        return {};
    }
    // An image keeps 8 mm from the printable right edge and 3 mm from the band's bottom, while a
    // text keeps 2 mm from each. Example: with printable 190, a text's left may reach 188 and an
    // image's only 182.
    if (auto *placed = qobject_cast<TLyPlaced *>(e)) {
        const bool logo = qobject_cast<TLyImage *>(e);
        if (key == kLeft)
            return v.outside(0, printableWidth(page) - (logo ? 8 : 2)) ? kOutOfBand : QString();
        if (key == kTop)
            return v.outside(0, placed->section()->SecHeight() - (logo ? 3 : 2)) ? kOutOfBand : QString();
        if (key == kFtSize)
            return v.outside(5, 100) ? range(5, 100) : QString();
    }
    return {};
}

bool isNetworkPrinter(const QString &name)
{
    // Matches names that begin with two backslashes or two slashes.
    return name.startsWith(QStringLiteral("\\\\")) || name.startsWith(QStringLiteral("//"));
}

// Stores a taken value through the element's setter.
void store(QWidget *e, const QString &key, const QString &text)
{
    // Only read for number keys. refusal has already refused any number row whose text does not
    // parse, except the page's, which keeps no numeric check without a page.
    const int v = text.toInt();
    if (auto *p = qobject_cast<TLyPage *>(e)) {
        if (key == kPrinterType)
            p->SetPrinterType(text);
        else if (key == kUsePrinter)
            p->UsePrinter = text;
        else if (key == kPpWidth)
            p->SetPpWidth(v);
        else if (key == kPpHeight)
            p->SetPpHeight(v);
        else if (key == kOrient)
            p->PrintOrient = text;
        // Runs after any page key, so margins and the painted style follow each change.
        p->ReCalcPaperMargins();
        p->PaintLyStyle();
    } else if (auto *g = qobject_cast<TLyGrid *>(e)) {
        if (key == kGridType)
            g->SetPrintType(text);
        else if (key == kRowHeight)
            g->SetRowHeight(v);
        else if (key == kFtName)
            g->SetFtName(text);
        else if (key == kFtSize)
            g->SetFtSize(v);
        else if (key == kLeft)
            g->SetDisLeft(v);
    } else if (auto *s = qobject_cast<TLySection *>(e)) {
        // A section shows a single row, so the key is not tested.
        s->SetSecHeight(v);
    } else if (auto *c = qobject_cast<TLyColumn *>(e)) {
        if (key == kColValue)
            c->SetColValue(text);
        else if (key == kColWidth)
            c->SetColWidth(v);
        else if (key == kColOrder)
            c->SetColOrder(v);
    } else if (auto *placed = qobject_cast<TLyPlaced *>(e)) {
        // t is null for an image, so text and font keys do nothing for it.
        auto *t = qobject_cast<TLyText *>(e);
        if (key == kLeft)
            placed->SetDisLeft(v);
        else if (key == kTop)
            placed->SetDisTop(v);
        else if (t && (key == kLabelText || key == kValueText))
            t->SetPrintText(text);
        else if (t && key == kFtName)
            t->SetFtName(text);
        else if (t && key == kFtSize)
            t->SetFtSize(v);
    }
}

}  // namespace

// ---- the row editors --------------------------------------------------------

// Pick lists, digits-only boxes and free text, each as its row's spec says.
class TLyVListDelegate : public QStyledItemDelegate {
public:
    explicit TLyVListDelegate(TLyVList *list) : QStyledItemDelegate(list), m_list(list) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Only the value column is edited. Key cells are also made non-editable by their flags.
        if (index.column() != 1)
            return nullptr;
        const RowSpec spec = m_list->rowSpec(index.row());
        if (spec.editor == Editor::PickList) {
            auto *combo = new QComboBox(parent);
            combo->setMaxVisibleItems(20);
            QStringList items = m_list->pickItems(index.row());
            const QString value = m_list->rowValue(index.row());
            // Without this, findText in setEditorData would give -1 and the combo would commit an
            // empty text.
            if (!value.isEmpty() && !items.contains(value))
                items.prepend(value);   // what the layout holds, even when not offered here
            combo->addItems(items);
            if (spec.atOnce)
                connect(combo, &QComboBox::activated, this, [this, combo] {
                    m_enter = true;
                    emit const_cast<TLyVListDelegate *>(this)->commitData(combo);
                });
            return combo;
        }
        auto *edit = new QLineEdit(parent);
        // Read back in eventFilter to choose TakesKey's digits-only rule.
        edit->setProperty(DigitsProperty, spec.editor == Editor::Number);
        edit->setFrame(false);
        edit->setMaxLength(spec.maxLength);
        RefusedCharsValidator *validator;
        if (spec.editor == Editor::Number) {
            // Number boxes refuse every character outside 0..9. Text boxes refuse "|" and show
            // kNoBar when it is typed.
            validator = new RefusedCharsValidator([](QChar c) { return c < u'0' || c > u'9'; }, edit);
        } else {
            validator = new RefusedCharsValidator(QStringLiteral("|"), edit);
            connect(validator, &RefusedCharsValidator::refused, m_list,
                    [list = m_list] { ShowInfoBox(kNoBar, list); });
        }
        edit->setValidator(validator);
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString value = index.data().toString();
        // For a value not in the list, findText gives -1 and the combo shows nothing. The prepend
        // in createEditor prevents that for the element's own value.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(combo->findText(value));
        else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->setText(value);
    }

    // An edited row, or one left by Enter, is checked and applied.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        QString text;
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            text = combo->currentText();
        else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            text = edit->text();
        // m_enter is cleared before anything else, so an Enter never carries over to a later
        // commit. setData must come before validateRow, which reads the text from the cell.
        const bool apply = m_enter || text != index.data().toString();
        m_enter = false;
        model->setData(index, text);
        if (apply)
            m_list->validateRow(index.row());
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The base filter then commits and closes the editor, and setModelData sees m_enter.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                m_enter = true;
            } else if (auto *combo = qobject_cast<QComboBox *>(object); combo && PickListOpensOn(*key)) {
                combo->showPopup();
                return true;
            } else if (qobject_cast<QLineEdit *>(object) && PickListOpensOn(*key) &&
                       !TLyVList::TakesKey(object->property(DigitsProperty).toBool(), *key, m_list)) {
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TLyVList *m_list;
    mutable bool m_enter = false;   // Enter was pressed: apply even an unchanged value
};

// ---- TLyVList ---------------------------------------------------------------

TLyVList::TLyVList(QWidget *parent) : QTableWidget(0, 2, parent), m_delegate(new TLyVListDelegate(this))
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // The key column stays 100 px wide and the value column takes the rest.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(0, 100);
    horizontalHeader()->setStretchLastSection(true);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing on a selected row start editing it, and keyPressEvent first moves
    // the cursor to the value column.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // fitHeight sizes the table to its rows, so a scroll bar is never needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitHeight();
}

QString TLyVList::CaptionOf(const QWidget *e)
{
    if (qobject_cast<const TLyPage *>(e))
        return QStringLiteral("基本页面");
    if (qobject_cast<const TLyGrid *>(e))
        return QStringLiteral("数据表格");
    if (qobject_cast<const TLySection *>(e))
        return QStringLiteral("固定高度区域");
    if (qobject_cast<const TLyColumn *>(e))
        return QStringLiteral("表格列");
    if (qobject_cast<const TLyLabelText *>(e))
        return QStringLiteral("静态文字");
    if (qobject_cast<const TLyValueText *>(e))
        return QStringLiteral("动态值项");
    if (qobject_cast<const TLyImage *>(e))
        return QStringLiteral("LOGO图片");
    return QStringLiteral("无选中对象");
}

// One row more than the table holds. Example: 5 rows at a default height of 30 px give 180 px.
void TLyVList::fitHeight() { setFixedHeight((rowCount() + 1) * verticalHeader()->defaultSectionSize()); }

void TLyVList::ShowValueOf(QWidget *element)
{
    // A pending edit is checked and stored against the old element while LyControl still points to
    // it.
    ApplyOpenEdit();
    clearContents();
    const QList<Row> rows = rowsOf(element);
    // m_specs stays index-aligned with the table rows, and rowSpec depends on that.
    m_specs.clear();
    setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        m_specs << rows[r].spec;
        auto *key = new QTableWidgetItem(rows[r].spec.key);
        // Enabled only, so key cells can be neither selected nor edited.
        key->setFlags(Qt::ItemIsEnabled);
        setItem(r, 0, key);
        setItem(r, 1, new QTableWidgetItem(rows[r].value));
    }
    fitHeight();
    if (ItemCapName)
        ItemCapName->setText(CaptionOf(element));
    LyControl = element;
    // One check serves every kind: the element's kind picks its rules.
    FEnterKeyValidate = nullptr;
    if (!rows.isEmpty())
        FEnterKeyValidate = [this](int row) { validateRow(row); };
}

void TLyVList::CancelSelect()
{
    ApplyOpenEdit();
    // LyControl is a QPointer, so an element deleted meanwhile reads as null and is skipped.
    if (auto *item = qobject_cast<TLyItem *>(LyControl.data()))
        item->SetOnSelect(false);
    LyControl = nullptr;
    FEnterKeyValidate = nullptr;
    if (ItemCapName)
        ItemCapName->setText(CaptionOf(nullptr));
    clearContents();
    setRowCount(0);
    m_specs.clear();
    fitHeight();
}

void TLyVList::ApplyOpenEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // commitData runs setModelData and its check before the editor closes. Closing first would
    // lose the edit.
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Outside the rows, the default spec has an empty key that matches no rule.
TLyVList::RowSpec TLyVList::rowSpec(int row) const { return row >= 0 && row < m_specs.size() ? m_specs[row] : RowSpec{}; }

QStringList TLyVList::pickItems(int row) const
{
    const QString key = rowSpec(row).key;
    if (key == kPrinterType)
        return {LayoutText::DotMatrix.toString(), LayoutText::InkOrLaser.toString()};
    if (key == kUsePrinter)
        return PrinterItems();
    if (key == kOrient)
        return {LayoutText::Portrait.toString(), LayoutText::Landscape.toString()};
    if (key == kGridType)
        return {LayoutText::GridRuled.toString(), LayoutText::GridOverlay.toString()};
    if (key == kFtName)
        return FontItems();
    if (key == kColValue)
        return ColumnItems();
    if (key == kValueText)
        return ValueItems();
    return {};
}

QStringList TLyVList::PrinterItems() { return PrinterNames(); }

QStringList TLyVList::FontItems()
{
    // Layouts carry these two; Fonts puts an installed family in their place.
    QStringList out = {QStringLiteral("宋体"), QStringLiteral("微软雅黑")};
    // The layout writer refuses a longer font name rather than cut it.
    for (const QString &family : QFontDatabase::families())
        if (family.size() <= 20 && !out.contains(family))
            out << family;
    return out;
}

QString TLyVList::rowValue(int row) const { return item(row, 1) ? item(row, 1)->text() : QString(); }

// Returns the first row whose key cell matches.
int TLyVList::RowOfKey(const QString &key) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (item(r, 0) && item(r, 0)->text() == key)
            return r;
    return -1;
}

void TLyVList::SetRowValue(const QString &key, const QString &value)
{
    const int r = RowOfKey(key);
    if (r >= 0 && item(r, 1))
        item(r, 1)->setText(value);
}

void TLyVList::validateRow(int row)
{
    QWidget *e = LyControl;
    // The rollback guard holds m_validating for the whole call, so a nested call made while it
    // runs returns at once.
    if (!e || row < 0 || row >= rowCount() || m_validating)
        return;
    const QScopedValueRollback guard(m_validating, true);
    // Set even when the value is refused.
    DesignChangedd = true;
    const QString key = rowSpec(row).key;
    const QString text = rowValue(row);
    const QString refused = refusal(e, key, text);
    // On refusal, only the message is shown and the element keeps its value. The rewrite below
    // then puts that value back in the row.
    if (!refused.isEmpty()) {
        ShowInfoBox(refused, this);
    } else {
        // The network-printer note is informational; the name is still stored.
        if (key == kUsePrinter && isNetworkPrinter(text))
            ShowInfoBox(QStringLiteral("使用网络打印机注意：纸张大小（页宽与页高）的设置，务必先在打印机安装所在电脑本机"
                                       "操作，并且打印测试正常后，其它电脑才可正常使用此网络打印机。"),
                        this);
        store(e, key, text);
    }
    // The row shows what the element holds: its old value, or the new one as stored.
    if (LyControl == e)
        for (const Row &r : rowsOf(e))
            if (r.spec.key == key)
                SetRowValue(key, r.value);
}

void TLyVList::openRow(int row, bool dropDown)
{
    setCurrentCell(row, 1);
    // Opens an editor only when none is open, so an open one keeps its typed text.
    if (state() != QAbstractItemView::EditingState)
        edit(currentIndex());
    if (auto *combo = qobject_cast<QComboBox *>(indexWidget(currentIndex())); combo && dropDown)
        combo->showPopup();
}

void TLyVList::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    if (row < 0 || !LyControl)
        return QTableWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter checks and applies the current row even when its value is unchanged.
        if (FEnterKeyValidate)
            FEnterKeyValidate(row);
        return;
    }
    if (PickListOpensOn(*event)) {
        const Editor editor = rowSpec(row).editor;
        // A pick-list row opens its list instead of taking the key.
        if (editor == Editor::PickList) {
            openRow(row, true);   // the list's entries are the only values: nothing is typed
            return;
        }
        // A refused key is dropped. Otherwise the cursor moves to the value column so the base
        // class starts the edit with this key.
        if (!TakesKey(editor == Editor::Number, *event, this))
            return;
        if (currentColumn() != 1)
            setCurrentCell(row, 1);
    }
    QTableWidget::keyPressEvent(event);
}

bool TLyVList::TakesKey(bool digitsOnly, const QKeyEvent &event, QWidget *owner)
{
    // Only the first character of the key's text decides.
    const QChar c = event.text().at(0);
    if (digitsOnly)
        return c >= u'0' && c <= u'9';
    if (c == u'|') {
        ShowInfoBox(kNoBar, owner);
        return false;
    }
    return true;
}

void TLyVList::BuildDefaultReportFile(const QString &billCode, TIndustry trade, const QString &file)
{
    // Without a record set, nothing is written and a DbError is thrown.
    if (!SaveDS)
        throw DbError(DbError::Generic, QStringLiteral("打印样式没有记录集，无法保存。"));
    ::BuildDefaultReportFile(*SaveDS, billCode, trade, *this, file);
}
