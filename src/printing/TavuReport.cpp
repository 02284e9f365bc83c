/*
 * Builds the on-screen print layout editor: a page widget whose Container holds five band widgets,
 * which in turn hold draggable texts and logo places or, for the table band, side-by-side columns.
 * Each item keeps its layout in mm fields. Setters store a value through changeField and call
 * PaintLyStyle only on a change; PaintLyStyle sizes or moves the widget from those fields and
 * repaints it. Selection runs through the shared TLyVList: SelectMe asks it to cancel the previous
 * selection, marks the item, then has the list show the item's properties, while edits set its
 * DesignChangedd flag. Loading reads a layout file into a ReportContent, and build() recreates the
 * bands and elements from it; saving turns the widgets back into a ReportContent through
 * Content().
 */
#include "TavuReport.h"

#include "Dataset.h"
#include "DbError.h"
#include "PrintLayoutFile.h"
#include "PrintLayoutRecord.h"
#include "PrintLayoutRun.h"
#include "TavuFunctions.h"
#include "TavuPrint.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

using namespace TavuReportRules;

namespace {

// Fill colors for the page and for each kind of item while selected; each paint event picks
// between these and white or the page color according to FOnSelect.
const QColor kPage(255, 255, 240);
const QColor kPageSelected(153, 255, 153);
const QColor kStripSelected(204, 255, 204);
const QColor kBandSelected(204, 255, 204);
const QColor kBarSelected(103, 226, 82);
const QColor kElementSelected(88, 255, 88);

// The size is raised to at least 1 point, so a zero or negative size from a layout still gives a
// usable font.
QFont fontOf(const QString &name, int points)
{
    QFont f(name);
    f.setPointSize(std::max(1, points));
    return f;
}

// Property-list row keys for the left and top distances, converted once; a finished drag writes
// the new mm values into these rows.
const QString kLeftKey = LyKeyLeft.toString();
const QString kTopKey = LyKeyTop.toString();

// Stores a changed value; false when it is the same.
template <class T> bool changeField(T &field, const T &value)
{
    // Setters use the result to skip PaintLyStyle when nothing changed: SetFtSize(12) on a text
    // already at 12 neither resizes nor repaints it.
    if (field == value)
        return false;
    field = value;
    return true;
}

// Bill codes whose table band is amount-only: moneyOnly() uses this to disable adding and deleting
// columns and to draw the caption over the table.
bool isMoneyBill(const QString &code)
{
    return code == u"FKD" || code == u"SKD" || code == u"SZD";
}

}  // namespace

// ---- TLyItem ----------------------------------------------------------------

TLyItem::TLyItem(TLyVList *vlist, QWidget *parent) : QWidget(parent), VList(vlist) {}

// Repaints through the virtual PaintLyStyle, so a band recolors its handle bar and a page its
// background; setting the same value again does nothing.
void TLyItem::SetOnSelect(bool value)
{
    if (FOnSelect == value)
        return;
    FOnSelect = value;
    PaintLyStyle();
}

void TLyItem::SelectMe()
{
    // An item that is already selected returns early, so a repeated click does not reload the
    // list. Order matters below: the previous item is unselected before this one is marked, and
    // only then are this item's properties shown.
    if (FOnSelect)
        return;
    VList->CancelSelect();
    SetOnSelect(true);
    VList->ShowValueOf(this);
}

TLyPage *TLyItem::page() const
{
    // Walks up the parent chain, so it serves columns (grid, Container, page) as well as texts and
    // bands; nullptr when the item is not on a page.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *p = qobject_cast<TLyPage *>(w))
            return p;
    return nullptr;
}

// ---- TLyColumn --------------------------------------------------------------

TLyColumn::TLyColumn(TLyVList *vlist, TLyGrid *grid) : TLyItem(vlist, grid)
{
    // Each new column counts itself in the grid's ColCount, which DoAddColumn uses as the next
    // order and DoDeleteSelected decrements.
    ++grid->ColCount;
}

TLyGrid *TLyColumn::grid() const { return static_cast<TLyGrid *>(parentWidget()); }

void TLyColumn::SetColValue(const QString &value)
{
    if (changeField(FColValue, value))
        PaintLyStyle();
}

void TLyColumn::SetColOrder(int value)
{
    // Orders are gathered in the grid's child order and handed to MoveColumnOrder, then written
    // back by the same index, so other columns' orders may change too. When MoveColumnOrder
    // refuses the value, nothing changes.
    const QList<TLyColumn *> cols = grid()->columns();
    std::vector<int> orders;
    for (TLyColumn *c : cols)
        orders.push_back(c->FColOrder);
    if (!MoveColumnOrder(orders, size_t(cols.indexOf(this)), value))
        return;
    for (int i = 0; i < cols.size(); ++i)
        cols[i]->FColOrder = orders[size_t(i)];
    // The fields were written directly, so the columns are re-laid once here instead of one by
    // one.
    grid()->ReOrderCol();
    update();
}

void TLyColumn::SetColWidth(int value)
{
    // A new width changes this column's pixel width and shifts every column to its right, hence
    // ReOrderCol after the resize.
    if (!changeField(FColWidth, value))
        return;
    PaintLyStyle();
    grid()->ReOrderCol();
}

void TLyColumn::PaintLyStyle()
{
    const TLyGrid *g = grid();
    // Columns sit just under the grid's handle bar and fill the rest of its height; x is left to
    // ReOrderCol, and the pixel width comes from ColumnPixelWidth of the mm width.
    setGeometry(x(), HandbarHeight, ColumnPixelWidth(FColWidth), std::max(0, g->height() - HandbarHeight));
    update();
}

void TLyColumn::paintEvent(QPaintEvent *)
{
    const TLyGrid *g = grid();
    QPainter p(this);
    p.fillRect(rect(), FOnSelect ? kElementSelected : Qt::white);
    p.setFont(fontOf(g->FtName(), g->FtSize()));
    // GridOverlay draws no rules and greys the titles; other print types draw row lines,
    // separators and a frame.
    const bool rules = g->PrintType() != LayoutText::GridOverlay;
    // Row height in pixels, at least 1, so the row loops below always advance.
    const int rowH = std::max(1, g->RowHeight() * PxPerMm);
    // The titles of the sub-columns: the size columns of "[尺码明细]", else
    // the item itself (a book without size columns shows it as one column).
    QStringList titles;
    // With SysSizes 3 the size-detail item shows the titles S01, S02, S03; any other item shows
    // its text with one pair of surrounding brackets stripped, so [X] shows as X.
    if (FColValue == SizeDetailItem && VList->SysSizes > 0) {
        for (int i = 1; i <= VList->SysSizes; ++i)
            titles << QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
    } else {
        QString t = FColValue;
        if (t.startsWith(u'[') && t.endsWith(u']'))
            t = t.mid(1, t.size() - 2);
        titles << t;
    }
    const int w = width() - 1;
    const int n = int(titles.size());
    // The width is split evenly and the last sub-column takes the remainder: width 62 gives w 61,
    // n 4 and sub 15, spanning 0-15, 15-30, 30-45 and 45-61.
    const int sub = w / n;
    for (int i = 0; i < n; ++i) {
        const int x0 = i * sub;
        const int x1 = i == n - 1 ? w : x0 + sub;
        p.setPen(rules ? Qt::black : QColor(Qt::lightGray));
        p.drawText(QRect(x0, 0, x1 - x0, rowH), Qt::AlignCenter, titles[i]);
        p.setPen(Qt::black);
        // Sample value rows are drawn only while a whole row still fits below.
        for (int y = rowH; y + rowH <= height(); y += rowH)
            p.drawText(QRect(x0, y, x1 - x0, rowH), Qt::AlignCenter, QStringLiteral("0"));
        // Separators go only between sub-columns; the outer frame is drawn after the loop.
        if (rules && i > 0)
            p.drawLine(x0, 0, x0, height() - 1);
    }
    if (rules) {
        p.setPen(Qt::black);
        for (int y = rowH; y < height(); y += rowH)
            p.drawLine(0, y, w, y);
        p.drawRect(0, 0, w, height() - 1);
    }
}

void TLyColumn::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        SelectMe();
}

void TLyColumn::mouseReleaseEvent(QMouseEvent *e)
{
    // A right click on a column selects the whole page, as it does on texts and bands.
    if (e->button() == Qt::RightButton && page())
        page()->SelectPage();
}

// ---- TLyPlaced, TLyText, TLyImage ------------------------------------------

TLySection *TLyPlaced::section() const { return static_cast<TLySection *>(parentWidget()); }

void TLyPlaced::SetDisLeft(int value)
{
    if (changeField(FDisLeft, value))
        PaintLyStyle();
}

void TLyPlaced::SetDisTop(int value)
{
    if (changeField(FDisTop, value))
        PaintLyStyle();
}

// Converts the mm distances to a pixel position in the band through PositionOfMm, so a placed
// element always sits on whole mm.
void TLyPlaced::place() { move(PositionOfMm(FDisLeft, FDisTop)); }

void TLyPlaced::mousePressEvent(QMouseEvent *e)
{
    // The right button selects the page and starts no drag.
    if (e->button() == Qt::RightButton) {
        if (page())
            page()->SelectPage();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    SelectMe();
    // The grab point is kept in the element's own pixels so the element does not jump to the
    // cursor while dragged.
    m_grab = e->position().toPoint();
    m_dragging = true;
}

void TLyPlaced::mouseMoveEvent(QMouseEvent *e)
{
    // Keeps the grabbed point under the cursor: the cursor position in the band minus the grab
    // offset is the new top-left. Nothing is clamped while dragging.
    if (m_dragging && (e->buttons() & Qt::LeftButton))
        move(mapToParent(e->position().toPoint()) - m_grab);
}

void TLyPlaced::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    // On release the pixel position is clamped into the band (the logo by its own rule) and
    // converted to whole mm; place() then snaps the widget there.
    const QPoint mm = MmOfPosition(ClampIntoBand(pos(), size(), section()->size(), isLogo()));
    const bool moved = mm != QPoint(FDisLeft, FDisTop);
    FDisLeft = mm.x();
    FDisTop = mm.y();
    place();
    // The list rows are refreshed even when the position did not change, but the design is marked
    // changed only when the mm values differ.
    VList->SetRowValue(kLeftKey, QString::number(FDisLeft));
    VList->SetRowValue(kTopKey, QString::number(FDisTop));
    if (moved)
        VList->DesignChangedd = true;
}

void TLyText::SetPrintText(const QString &value)
{
    if (changeField(FPrintText, value))
        PaintLyStyle();
}

void TLyText::SetFtName(const QString &value)
{
    if (changeField(FFtName, value))
        PaintLyStyle();
}

void TLyText::SetFtSize(int value)
{
    if (changeField(FFtSize, value))
        PaintLyStyle();
}

void TLyText::PaintLyStyle()
{
    const QFont f = fontOf(FFtName, FFtSize);
    setFont(f);
    const QFontMetrics fm(f);
    // Sized to the text: the font-metric advance plus 2 px for the 1 px inset paintEvent uses on
    // each side, at least 8 px wide so an empty text still has a box. An advance of 40 gives a
    // width of 42.
    resize(std::max(8, fm.horizontalAdvance(FPrintText) + 2), fm.height() + 2);
    place();
    update();
}

void TLyText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), FOnSelect ? kElementSelected : Qt::white);
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(rect().adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter, FPrintText);
}

TLyImage::TLyImage(TLyVList *vlist, QWidget *parent) : TLyPlaced(vlist, parent)
{
    // A fixed pixel size; PaintLyStyle only places the logo and never resizes it.
    resize(LogoWidth, LogoHeight);
}

void TLyImage::PaintLyStyle()
{
    place();
    update();
}

void TLyImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    // The picture within 5-pixel margins, which show only while selected.
    const QRect inner = FOnSelect ? rect().adjusted(5, 5, -5, -5) : rect();
    if (FOnSelect)
        p.fillRect(rect(), kElementSelected);
    // The list's SysLogo is scaled into the inner rect, or a plain placeholder is drawn; the
    // dashed frame and caption are drawn over either one.
    if (!VList->SysLogo.isNull())
        p.drawPixmap(inner, VList->SysLogo);
    else
        p.fillRect(inner, palette().button());
    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    p.drawRect(inner.adjusted(0, 0, -1, -1));
    p.drawText(inner, Qt::AlignCenter, QStringLiteral("LOGO"));
}

// ---- TLySection -------------------------------------------------------------

TLySection::TLySection(TLyVList *vlist, QWidget *parent, BandIndex band, const QString &title)
    : TLyItem(vlist, parent), m_band(band)
{
    // The handle bar carries the title and buttons across the top; PaintLyStyle recolors it by
    // selection.
    FHandbar = new QWidget(this);
    FHandbar->setAutoFillBackground(true);
    FSecTitle = new QLabel(title, FHandbar);
    QPalette grey = FSecTitle->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    FSecTitle->setPalette(grey);
    // Flat buttons of a given width that take no focus and are as tall as the bar.
    auto button = [&](const QString &caption, int width) {
        auto *b = new QPushButton(caption, FHandbar);
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->resize(width, HandbarHeight);
        return b;
    };
    // Only the header gets the add-logo button; other bands keep FBtnAddLogo null, which
    // placeButtons skips.
    if (band == BandHeader) {
        FBtnAddLogo = button(QStringLiteral("添加LOGO"), 80);
        connect(FBtnAddLogo, &QPushButton::clicked, this, &TLySection::DoAddLogo);
    }
    FBtnAddLabel = button(QStringLiteral("添加静态文字"), 100);
    FBtnAddValue = button(QStringLiteral("添加动态值项"), 100);
    FBtnDel = button(QStringLiteral("删除"), 60);
    connect(FBtnAddLabel, &QPushButton::clicked, this, &TLySection::DoAddLabelText);
    connect(FBtnAddValue, &QPushButton::clicked, this, &TLySection::DoAddValueText);
    connect(FBtnDel, &QPushButton::clicked, this, &TLySection::DoDeleteSelected);
}

// Indexes LayoutBandNames by the band's enum value.
QString TLySection::bandName() const { return LayoutBandNames[size_t(m_band)].toString(); }

void TLySection::SetSecHeight(int value)
{
    // A height change re-stacks every band on the page, because the bands next to this one move.
    if (!changeField(FSecHeight, value))
        return;
    PaintLyStyle();
    if (page())
    page()->StackBands();
}

void TLySection::PaintLyStyle()
{
    QPalette pal = FHandbar->palette();
    // Only the handle bar shows selection through its palette; the band body shows it through
    // paintEvent.
    pal.setColor(QPalette::Window, FOnSelect ? kBarSelected : palette().color(QPalette::Button));
    FHandbar->setPalette(pal);
    update();
}

QList<TLyItem *> TLySection::elements() const
{
    QList<TLyItem *> out;
    // Only direct children that are items (texts, logos, columns), in child order; the handle bar
    // and its buttons are plain widgets and are left out.
    for (QObject *o : children())
        if (auto *e = qobject_cast<TLyItem *>(o))
            out << e;
    return out;
}

void TLySection::placeButtons()
{
    // The title takes 120 px at the left; the buttons are laid from the right edge inward in the
    // order delete, add value, add label, add logo.
    FHandbar->setGeometry(0, 0, width(), HandbarHeight);
    FSecTitle->setGeometry(0, 0, 120, HandbarHeight);
    int right = width();
    for (QPushButton *b : {FBtnDel, FBtnAddValue, FBtnAddLabel, FBtnAddLogo}) {
        // A button is skipped when it is absent (the logo button outside the header) or hidden
        // (the grid hides the text buttons).
        if (!b || b->isHidden())
            continue;
        right -= b->width();
        b->move(right, 0);
    }
}

void TLySection::resizeEvent(QResizeEvent *) { placeButtons(); }

void TLySection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), FOnSelect ? kBandSelected : Qt::white);
    p.setPen(Qt::lightGray);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TLySection::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        DoSelectSection();
}

void TLySection::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton && page())
        page()->SelectPage();
}

void TLySection::addText(TLyText *text, const QString &caption)
{
    // Fields are written directly and painted once, which gives every new text the same default
    // font.
    VList->CancelSelect();
    text->FPrintText = caption;
    text->FFtName = QStringLiteral("宋体");
    text->FFtSize = 12;
    text->PaintLyStyle();
    text->show();
    // A new child stacks above its siblings, so the handle bar is raised again to stay on top of a
    // text placed under it.
    FHandbar->raise();
    text->SetOnSelect(true);
    VList->ShowValueOf(text);
}

void TLySection::DoAddLabelText() { addText(new TLyLabelText(VList, this), QStringLiteral("静态文字...")); }

void TLySection::DoAddValueText() { addText(new TLyValueText(VList, this), QStringLiteral("[动态值]")); }

void TLySection::DoAddLogo()
{
    VList->CancelSelect();
    auto *logo = new TLyImage(VList, this);
    logo->PaintLyStyle();
    logo->show();
    FHandbar->raise();
    logo->SetOnSelect(true);
    VList->ShowValueOf(logo);
}

void TLySection::DoDeleteSelected()
{
    // Works on a snapshot of the elements taken before any delete and walks it backwards; every
    // selected element is removed.
    const QList<TLyItem *> items = elements();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        TLyItem *e = *it;
        if (!e->OnSelect())
            continue;
        VList->CancelSelect();
        if (auto *col = qobject_cast<TLyColumn *>(e)) {
            // A column is only ever a child of the grid, so this band is the grid here.
            auto *g = static_cast<TLyGrid *>(this);
            const QList<TLyColumn *> cols = g->columns();
            std::vector<int> orders;
            for (TLyColumn *c : cols)
                orders.push_back(c->FColOrder);
            // DeleteColumnOrder drops the deleted column's entry; j advances only for the
            // remaining columns, so each one gets the order at its position among them.
            DeleteColumnOrder(orders, size_t(cols.indexOf(col)));
            for (int i = 0, j = 0; i < cols.size(); ++i)
                if (cols[i] != col)
                    cols[i]->FColOrder = orders[size_t(j++)];
            --g->ColCount;
        }
        delete e;
        VList->DesignChangedd = true;
    }
    // After deleting, the grid re-lays its columns to close the gap.
    if (auto *g = qobject_cast<TLyGrid *>(this))
        g->ReOrderCol();
}

TLyHeader::TLyHeader(TLyVList *vlist, QWidget *parent)
    : TLySection(vlist, parent, BandHeader, QStringLiteral("  页头区域"))
{
}
TLyGBefore::TLyGBefore(TLyVList *vlist, QWidget *parent)
    : TLySection(vlist, parent, BandBefore, QStringLiteral("  表格头区域"))
{
}
TLyGAfter::TLyGAfter(TLyVList *vlist, QWidget *parent)
    : TLySection(vlist, parent, BandAfter, QStringLiteral("  表格尾区域"))
{
}
TLyFooter::TLyFooter(TLyVList *vlist, QWidget *parent)
    : TLySection(vlist, parent, BandFooter, QStringLiteral("  页尾区域"))
{
}

// ---- TLyGrid ----------------------------------------------------------------

TLyGrid::TLyGrid(TLyVList *vlist, QWidget *parent)
    : TLySection(vlist, parent, BandGrid, QStringLiteral("  表格主体区域"))
{
    // The table holds columns only, so the text buttons are hidden and an add-column button is
    // added. placeButtons does not move that button, so PaintLyStyle and resizeEvent place it left
    // of delete.
    FBtnAddLabel->hide();
    FBtnAddValue->hide();
    FBtnAddCol = new QPushButton(QStringLiteral("添加一列"), FHandbar);
    FBtnAddCol->setFlat(true);
    FBtnAddCol->setFocusPolicy(Qt::NoFocus);
    FBtnAddCol->resize(80, HandbarHeight);
    connect(FBtnAddCol, &QPushButton::clicked, this, &TLyGrid::DoAddColumn);
}

bool TLyGrid::moneyOnly() const { return isMoneyBill(VList->BillName); }

QList<TLyColumn *> TLyGrid::columns() const
{
    QList<TLyColumn *> out;
    for (QObject *o : children())
        if (auto *c = qobject_cast<TLyColumn *>(o))
            out << c;
    return out;
}

void TLyGrid::SetPrintType(const QString &value)
{
    if (changeField(FPrintType, value))
        PaintLyStyle();
}

void TLyGrid::SetDisLeft(int value)
{
    // The grid's left distance is where the first column starts, so every column is re-laid.
    if (!changeField(FDisLeft, value))
        return;
    PaintLyStyle();
    ReOrderCol();
}

void TLyGrid::SetRowHeight(int value)
{
    if (changeField(FRowHeight, value))
        PaintLyStyle();
}

void TLyGrid::SetFtName(const QString &value)
{
    if (changeField(FFtName, value))
        PaintLyStyle();
}

void TLyGrid::SetFtSize(int value)
{
    if (changeField(FFtSize, value))
        PaintLyStyle();
}

void TLyGrid::PaintLyStyle()
{
    TLySection::PaintLyStyle();
    const bool money = moneyOnly();
    // Amount-only bills lock the columns: adding and deleting are disabled.
    FBtnAddCol->setEnabled(!money);
    FBtnDel->setEnabled(!money);
    // The add-column button stands left of the delete button.
    FBtnAddCol->move(width() - FBtnDel->width() - FBtnAddCol->width(), 0);
    // Every column is resized to the grid's current height and font, then all are re-laid.
    for (TLyColumn *c : columns())
        c->PaintLyStyle();
    ReOrderCol();
}

void TLyGrid::ReOrderCol()
{
    const QList<TLyColumn *> cols = columns();
    std::vector<int> orders, widths;
    for (TLyColumn *c : cols) {
        orders.push_back(c->FColOrder);
        widths.push_back(c->FColWidth);
    }
    // ColumnLefts turns the orders and mm widths into each column's left pixel, starting from
    // FDisLeft; the result is indexed like the child list, so column i moves to lefts[i].
    const std::vector<int> lefts = ColumnLefts(orders, widths, FDisLeft);
    for (int i = 0; i < cols.size(); ++i)
        cols[i]->move(lefts[size_t(i)], HandbarHeight);
}

void TLyGrid::resizeEvent(QResizeEvent *e)
{
    TLySection::resizeEvent(e);
    // Buttons move for the new width and columns stretch to the new height; their x stays as
    // ReOrderCol set it.
    FBtnAddCol->move(width() - FBtnDel->width() - FBtnAddCol->width(), 0);
    for (TLyColumn *c : columns())
        c->PaintLyStyle();
}

void TLyGrid::paintEvent(QPaintEvent *e)
{
    TLySection::paintEvent(e);
    // Other bills draw only the band; amount-only bills also get a large grey caption across the
    // body below the handle bar.
    if (!moneyOnly())
        return;
    QPainter p(this);
    QFont f = font();
    f.setPointSize(40);
    p.setFont(f);
    p.setPen(Qt::gray);
    p.drawText(rect().adjusted(0, HandbarHeight, 0, 0), Qt::AlignCenter, QStringLiteral("仅打印金额"));
}

void TLyGrid::DoAddColumn()
{
    VList->CancelSelect();
    auto *c = new TLyColumn(VList, this);
    // A new column is 15 mm wide and ordered last: its constructor already raised ColCount, so
    // with 3 columns present it gets order 4.
    c->FColValue = QStringLiteral("[列名]");
    c->FColWidth = 15;
    c->FColOrder = ColCount;
    c->PaintLyStyle();
    c->show();
    c->SetOnSelect(true);
    VList->ShowValueOf(c);
    ReOrderCol();
}

// ---- TLyPage ----------------------------------------------------------------

TLyPage::TLyPage(TLyVList *vlist, QWidget *parent) : TLyItem(vlist, parent)
{
    // Container is the area inside the margins, and the bands are its children.
    Container = new QWidget(this);
    PaintLyStyle();
}

void TLyPage::SetPrinterType(const QString &value)
{
    if (!changeField(FPrinterType, value))
        return;
    // Dot-matrix printers use hole paper, which widens the page by the hole strips.
    FHolePaper = value == LayoutText::DotMatrix;
    PaintLyStyle();
}

void TLyPage::SetPpWidth(int value)
{
    if (changeField(FPpWidth, value))
        PaintLyStyle();
}

void TLyPage::SetPpHeight(int value)
{
    if (changeField(FPpHeight, value))
        PaintLyStyle();
}

void TLyPage::placeContainer()
{
    // With PxPerMm 4, A4 and hole paper, holes is 12 and the page is 210·4 + 24 = 864 px wide; the
    // height adds five handle bars because each band's height is its mm height plus one bar.
    const int holes = FHolePaper ? HoleStripWidth / 4 : 0;
    resize(FPpWidth * PxPerMm + 2 * holes, FPpHeight * PxPerMm + 5 * HandbarHeight);
    // Container starts at the left and top margins (shifted right by the hole width) and loses
    // both margins in each direction, never shrinking below zero.
    Container->setGeometry(FMgLeft * PxPerMm + holes, FMgTop * PxPerMm,
                           std::max(0, (FPpWidth - FMgLeft - FMgRight) * PxPerMm),
                           std::max(0, height() - (FMgTop + FMgBottom) * PxPerMm));
    StackBands();
}

void TLyPage::PaintLyStyle()
{
    placeContainer();
    update();
    // The grid repaints last because its columns depend on the geometry just set; before build()
    // there is no grid.
    if (grid())
        grid()->PaintLyStyle();
}

void TLyPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), FOnSelect ? kPageSelected : kPage);
    if (FHolePaper) {
        // Hole paper gets a strip along each side edge.
        PaintHoleStrips(p, QRect(0, 0, HoleStripWidth, height()));
        PaintHoleStrips(p, QRect(width() - HoleStripWidth, 0, HoleStripWidth, height()));
    }
}

void TLyPage::PaintHoleStrips(QPainter &p, const QRect &strip)
{
    p.fillRect(strip, FOnSelect ? kStripSelected : kPage);
    p.setPen(QPen(Qt::lightGray, 1, Qt::DashLine));
    // The dashed line marks the strip's inner edge: the right edge of the left strip, the left
    // edge of the right strip.
    const int inner = strip.left() == 0 ? strip.right() : strip.left();
    p.drawLine(inner, 0, inner, strip.bottom());
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    // Holes are 16 px wide and centered in the strip, starting at y 6 and repeating every
    // HoleStripWidth pixels while a whole hole fits: 6, 54, 102 and so on for the 48 px strip.
    const int d = 16;
    const int cx = strip.left() + (strip.width() - d) / 2;
    for (int y = 6; y + d <= strip.height(); y += HoleStripWidth)
        p.drawEllipse(cx, y, d, d);
}

void TLyPage::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        DoSelectPage();
}

TLySection *TLyPage::band(BandIndex b) const { return m_bands[size_t(b)]; }

TLyGrid *TLyPage::grid() const { return static_cast<TLyGrid *>(m_bands[BandGrid]); }

void TLyPage::StackBands()
{
    // Nothing to stack before build() or after ClearAllItems(). build() creates the grid last, so
    // a grid means every band exists.
    if (!m_bands[BandGrid])
        return;
    const int w = Container->width();
    // A band's pixel height is its mm height times PxPerMm plus its handle bar.
    const auto h = [&](BandIndex b) { return m_bands[size_t(b)]->SecHeight() * PxPerMm + HandbarHeight; };
    int top = 0;
    for (BandIndex b : {BandHeader, BandBefore}) {
        m_bands[size_t(b)]->setGeometry(0, top, w, h(b));
        top += h(b);
    }
    int bottom = Container->height();
    // The footer sits at the very bottom, with the after band just above it.
    for (BandIndex b : {BandFooter, BandAfter}) {
        bottom -= h(b);
        m_bands[size_t(b)]->setGeometry(0, bottom, w, h(b));
    }
    // The table takes what is left between them, but is never shorter than its handle bar.
    m_bands[BandGrid]->setGeometry(0, top, w, std::max(HandbarHeight, bottom - top));
}

void TLyPage::ClearAllItems()
{
    // Selection is cancelled only when an item other than the page is selected, because that item
    // is about to be deleted.
    if (VList->LyControl && VList->LyControl != this)
        VList->CancelSelect();
    // Deleting a band deletes its elements with it; the slots are nulled so StackBands and Content
    // treat the page as empty.
    for (TLySection *&b : m_bands) {
        delete b;
        b = nullptr;
    }
}

void TLyPage::ReCalcPaperMargins()
{
    // Default margins in mm, kept when the printer or the paper form fails.
    FMgLeft = 10;
    FMgRight = 5;
    FMgTop = 5;
    FMgBottom = 15;
    try {
        SetCurrentPrinter(UsePrinter);
        const QString form = BillPaperForm.toString();
        // The paper form must be registered at the page size and also selected on UsePrinter
        // before the printable area is read.
        const bool registered = RegisterPaperForm(form, FPpWidth, FPpHeight);
        const bool selected = SelectPaperForm(nullptr, UsePrinter, form);
        if (registered && selected) {
            const QRect area = PrinterPrintableRect();
            const double mmX = 25.4 / PrinterDpiX();
            const double mmY = 25.4 / PrinterDpiY();
            // The printable area in device pixels is converted to mm. At 600 dpi a left of 50 px
            // is 2.12, rounded to 2 mm, and a width of 4800 px is 203.2, rounded to 203 mm, so
            // A4's right margin is 210 − 203 − 2 = 5 mm.
            const int left = int(std::lround(area.left() * mmX));
            const int top = int(std::lround(area.top() * mmY));
            FMgLeft = std::max(0, left);
            FMgTop = std::max(0, top);
            // The right and bottom margins are the paper left beyond the printable area's far
            // edge, never negative.
            FMgRight = std::max(0, FPpWidth - int(std::lround(area.width() * mmX)) - left);
            FMgBottom = std::max(0, FPpHeight - int(std::lround(area.height() * mmY)) - top);
        }
    } catch (const PrintError &e) {
        // No printer: the page keeps the default margins and stays usable.
        ShowInfoBox(e.message(), this);
    }
    // Container is placed in both outcomes, so the new or default margins take effect.
    placeContainer();
}

// Both minimums are computed from the content as a save would write it, with the current margins.
int TLyPage::GetContentMinWidth() const { return ContentMinWidth(Content(), FMgLeft, FMgRight); }

int TLyPage::GetContentMinHeight() const { return ContentMinHeight(Content(), FMgTop, FMgBottom); }

ReportContent TLyPage::Content() const
{
    ReportContent c;
    c.printerType = FPrinterType;
    c.usePrinter = UsePrinter;
    c.printOrient = PrintOrient;
    c.ppWidth = FPpWidth;
    c.ppHeight = FPpHeight;
    // Before build() only the page fields are filled.
    if (!m_bands[BandGrid])
        return c;
    for (BandIndex b : {BandHeader, BandFooter, BandBefore, BandAfter})
        c.secHeight[size_t(b)] = m_bands[size_t(b)]->SecHeight();
    const TLyGrid *g = grid();
    c.rowHeight = g->RowHeight();
    c.gridFontName = g->FtName();
    c.gridFontSize = g->FtSize();
    c.printType = g->PrintType();
    c.disLeft = g->DisLeft();
    // Elements are collected band by band, from the header through the table.
    for (int b = BandHeader; b <= BandGrid; ++b) {
        for (const TLyItem *item : m_bands[size_t(b)]->elements()) {
            ReportElement e;
            if (auto *col = qobject_cast<const TLyColumn *>(item)) {
                e.kind = ElementKind::Column;
                e.width = col->ColWidth();
                e.order = col->ColOrder();
                e.text = col->ColValue();
            } else if (auto *t = qobject_cast<const TLyText *>(item)) {
                // Value texts are told apart from static texts by their class; both share the same
                // text fields.
                e.kind = qobject_cast<const TLyValueText *>(t) ? ElementKind::ValueText : ElementKind::LabelText;
                e.left = t->DisLeft();
                e.top = t->DisTop();
                e.text = t->PrintText();
                e.fontName = t->FtName();
                e.fontSize = t->FtSize();
            } else if (auto *logo = qobject_cast<const TLyImage *>(item)) {
                e.kind = ElementKind::Image;
                e.left = logo->DisLeft();
                e.top = logo->DisTop();
            } else {
                // Any other kind of item is not written.
                continue;
            }
            c.elements[size_t(b)].push_back(std::move(e));
        }
    }
    return c;
}

void TLyPage::build(const ReportContent &c)
{
    // Created in the order header, footer, before, after, table.
    m_bands[BandHeader] = new TLyHeader(VList, Container);
    m_bands[BandFooter] = new TLyFooter(VList, Container);
    m_bands[BandBefore] = new TLyGBefore(VList, Container);
    m_bands[BandAfter] = new TLyGAfter(VList, Container);
    m_bands[BandGrid] = new TLyGrid(VList, Container);
    // Starting heights in mm, indexed by band, used only until the loaded heights replace them
    // below.
    const int initial[] = {20, 8, 15, 15};
    for (BandIndex b : {BandHeader, BandFooter, BandBefore, BandAfter})
        m_bands[size_t(b)]->FSecHeight = initial[b];
    StackBands();

    // Page properties go through setters so that hole paper and geometry follow; the margins then
    // come from the printer before the page is painted.
    SetPrinterType(c.printerType);
    UsePrinter = c.usePrinter;
    PrintOrient = c.printOrient;
    SetPpWidth(c.ppWidth);
    SetPpHeight(c.ppHeight);
    ReCalcPaperMargins();
    PaintLyStyle();

    // Loaded band heights and grid settings are written straight into the fields, then the bands
    // are re-stacked once.
    for (BandIndex b : {BandHeader, BandFooter, BandBefore, BandAfter})
        m_bands[size_t(b)]->FSecHeight = c.secHeight[size_t(b)];
    TLyGrid *g = grid();
    g->FRowHeight = c.rowHeight;
    g->FFtName = c.gridFontName;
    g->FFtSize = c.gridFontSize;
    g->FPrintType = c.printType;
    g->FDisLeft = c.disLeft;
    StackBands();

    for (int b = BandHeader; b <= BandGrid; ++b) {
        TLySection *band = m_bands[size_t(b)];
        for (const ReportElement &e : c.elements[size_t(b)]) {
            if (e.kind == ElementKind::Column) {
                auto *col = new TLyColumn(VList, g);
                col->FColValue = e.text;
                col->FColWidth = e.width;
                col->FColOrder = e.order;   // ranked already: never through the setter
                col->PaintLyStyle();
                continue;
            }
            TLyPlaced *placed;
            if (e.kind == ElementKind::Image) {
                placed = new TLyImage(VList, band);
            } else {
                TLyText *t = e.kind == ElementKind::LabelText ? static_cast<TLyText *>(new TLyLabelText(VList, band))
                                                              : new TLyValueText(VList, band);
                t->FPrintText = e.text;
                t->FFtName = e.fontName;
                t->FFtSize = e.fontSize;
                placed = t;
            }
            // The setters place the element; PaintLyStyle then sizes a text to its font and places
            // it again.
            placed->SetDisLeft(e.left);
            placed->SetDisTop(e.top);
            placed->PaintLyStyle();
        }
        // The handle bar is raised above the band's new elements, then the band is repainted; for
        // the grid this also re-lays the columns.
        band->FHandbar->raise();
        band->PaintLyStyle();
    }
    // Bands are shown only after every one of them is fully built.
    for (TLySection *band : m_bands)
        band->show();
}

void TLyPage::LoadStyle(const QString &billCode, const QString &fileName)
{
    // The list's record set is required; without it the page is left unchanged.
    if (!VList->SaveDS)
        throw DbError(DbError::Generic, QStringLiteral("打印样式没有记录集，无法打开。"));
    // Read first: a refused file leaves the page and the record set as they were.
    LoadLayoutFile(*VList->SaveDS, fileName);
    // The content is read before the page is cleared, so if this throws the page is still intact.
    const ReportContent content = ContentOfLayout(LayoutOfRecord(*VList->SaveDS));
    ClearAllItems();
    // The bill code is set before build() so moneyOnly sees it when the grid paints.
    VList->BillName = billCode;
    build(content);
    VList->SaveDS->Close();
    VList->CancelSelect();
    // FOnSelect is cleared so SelectMe does not return early; the page ends up selected with its
    // properties shown.
    FOnSelect = false;
    SelectPage();
    // A freshly loaded page counts as unchanged.
    VList->DesignChangedd = false;
}

void TLyPage::SaveStyle(const QString &fileName)
{
    if (!VList->SaveDS)
        throw DbError(DbError::Generic, QStringLiteral("打印样式没有记录集，无法保存。"));
    // The record is filled from the same Content() the page reports, then written to the file; if
    // either step throws, the flag below stays set.
    FillLayoutRecord(*VList->SaveDS, LayoutOfContent(Content()));
    SaveLayoutFile(*VList->SaveDS, fileName);
    VList->SaveDS->Close();
    VList->DesignChangedd = false;
}
