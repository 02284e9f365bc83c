/*
 * Provides a read-only grid with one footer sum row and a coloured title bar that follows the
 * focused column. The bar holds the column's caption and a small drop arrow (TMhDroper); clicking
 * the arrow opens the same sort, filter and comparison menu as a right click. PreparePopup fills
 * in and enables that menu's items for the selected cell, and returns false when no menu should
 * show. The two comparison items call the HCompareQtyClick and HCompareMoneyClick callbacks when
 * they are set. A translucent hint for keyboard filtering is painted in the middle of the viewport
 * after the base paint.
 */
#include "TavuPartsQGrid.h"

#include "ControlBitmaps.h"
#include "TavuFunctions.h"
#include "WinColor.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

QColor darken(const QColor &c, int amount)
{
    // The colour goes through WinColor so that DarkenColor can work on it, and is converted back
    // afterwards.
    return WinColor::toQColor(DarkenColor(WinColor::fromQColor(c), amount));
}

}  // namespace

// ---------------------------------------------------------------- TMhDroper

TMhDroper::TMhDroper(QWidget *AOwner) : QLabel(AOwner)
{
    // The width is fixed at 14 pixels, room for the arrow drawn 3 pixels in.
    setFixedWidth(14);
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_color = palette().color(QPalette::Window);
    FBaseColor = m_color;
}

void TMhDroper::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void TMhDroper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Hovering sets m_color from FBaseColor, and painting darkens it by another 30.
    p.fillRect(rect(), darken(m_color, 30));
    const QPixmap arrow = LoadBitmapResource(QStringLiteral("BMP_TGL"));
    // The arrow is centred vertically: in a 23-high label, an 8-high arrow starts at y 7.
    p.drawPixmap(3, (height() - arrow.height()) / 2, arrow);
}

void TMhDroper::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    setColor(darken(FBaseColor, 60));
}

void TMhDroper::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    setColor(darken(FBaseColor, 30));
}

void TMhDroper::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from reaching the title bar and the grid beneath.
    event->accept();   // the press is the arrow's, not the grid's under it
}

void TMhDroper::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Only a left release inside the label emits clicked, so dragging off the label cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---------------------------------------------------------------- TQGridEx

TQGridEx::TQGridEx(QWidget *AOwner) : DataGrid(AOwner)
{
    FPopupMain = new QMenu(this);
    FPopSortA = FPopupMain->addAction(QString(), this, &TQGridEx::DoSortAsc);
    FPopSortD = FPopupMain->addAction(QString(), this, &TQGridEx::DoSortDesc);
    FPopDiv1 = FPopupMain->addSeparator();
    FPopFilterIn = FPopupMain->addAction(QString(), this, &TQGridEx::DoFilterIn);
    FPopFilterEx = FPopupMain->addAction(QString(), this, &TQGridEx::DoFilterEx);
    FPopFilterUn = FPopupMain->addAction(QStringLiteral("取消筛选"), this, &TQGridEx::DoFilterUn);
    FPopDiv2 = FPopupMain->addSeparator();
    // When the callback is not set, the item does nothing.
    FPopHCompareQty = FPopupMain->addAction(QStringLiteral("横排比较本列数量"), this, [this] {
        if (HCompareQtyClick)
            HCompareQtyClick(*this);
    });
    FPopHCompareMoney = FPopupMain->addAction(QStringLiteral("横排比较本列金额"), this, [this] {
        if (HCompareMoneyClick)
            HCompareMoneyClick(*this);
    });
    setPopImageItems({FPopSortA, FPopSortD, FPopFilterIn, FPopFilterEx, FPopFilterUn});

    FTitler = new QWidget(this);
    FTitler->setAutoFillBackground(true);
    QPalette bar = FTitler->palette();
    // This green is the starting colour; syncOverlays switches between green and pink by the
    // filter state.
    bar.setColor(QPalette::Window, QColor(97, 153, 21));
    FTitler->setPalette(bar);
    QFont bold = font();
    bold.setBold(true);
    FTitler->setFont(bold);
    auto *row = new QHBoxLayout(FTitler);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FTtCaption = new QLabel(FTitler);
    FTtCaption->setAlignment(Qt::AlignCenter);
    FDroper = new TMhDroper(FTitler);
    FDroper->setColor(QColor(97, 153, 21));
    FDroper->setBaseColor(QColor(97, 153, 21));
    row->addWidget(FTtCaption, 1);
    row->addWidget(FDroper);
    connect(FDroper, &TMhDroper::clicked, this, &TQGridEx::PopupAtTitler);
    FTitler->hide();

    setAllowEditing(false);
    setFooterRowCount(1);
    setSumListActive(true);
    setTitleHeight(20);
    // The bar is 3 pixels taller than the 20-pixel title height, so it covers the title row.
    FTitler->setGeometry(0, 0, 60, TitleHeight() + 3);
}

TQGridEx::~TQGridEx() = default;

QList<QAction *> TQGridEx::popupItems() const
{
    return FPopupMain->actions();
}

void TQGridEx::setShowTransHint(bool on)
{
    FShowTransHint = on;
    viewport()->update();
}

void TQGridEx::setNoIndicator(bool on)
{
    if (on == FNoIndicator)
        return;
    FNoIndicator = on;
    // The flag is the inverse of the indicator's visibility.
    setIndicatorVisible(!on);
}

void TQGridEx::setShowHitKeyHint(bool on)
{
    if (on == FShowHitKeyHint)
        return;
    FShowHitKeyHint = on;
    viewport()->update();
}

// The bar sits over the title of the focused column, in the highlight colour.
void TQGridEx::syncOverlays()
{
    if (!FTitler)
        return;   // still being made
    // Pink while the grid looks filtered, green otherwise. The palette and arrow are updated only
    // when the colour changes.
    const QColor colour = filteredLook() ? QColor(255, 221, 221) : QColor(180, 239, 154);
    QPalette bar = FTitler->palette();
    if (bar.color(QPalette::Window) != colour) {
        bar.setColor(QPalette::Window, colour);
        FTitler->setPalette(bar);
        FDroper->setColor(colour);
        FDroper->setBaseColor(colour);
    }
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        // The bar takes the focused column's left edge in grid coordinates and the column's width.
        const int x = viewport()->x() + columnViewportPosition(current.column());
        FTitler->setGeometry(x, horizontalHeader()->y(), columnWidth(current.column()), TitleHeight() + 3);
        // columnOfLogical turns the view's column into the grid column whose title is shown.
        FTtCaption->setText(columnTitle(columnOfLogical(current.column())));
    }
    FTitler->raise();
}

void TQGridEx::focusInEvent(QFocusEvent *event)
{
    DataGrid::focusInEvent(event);
    const Dataset *ds = dataset();
    // The bar shows only with at least two rows and more than one field, the same cases in which
    // the menu has something to do.
    if (ds && ds->Active() && ds->RecordCount() >= 2 && ds->FieldCount() > 1) {
        syncOverlays();
        FTitler->show();
    }
}

void TQGridEx::focusOutEvent(QFocusEvent *event)
{
    DataGrid::focusOutEvent(event);
    // A menu taking the focus leaves the bar in place, so the drop arrow's menu still opens under
    // it.
    if (event->reason() != Qt::PopupFocusReason)   // the grid's own menu keeps the bar
        FTitler->hide();
}

bool TQGridEx::PreparePopup()
{
    Dataset *ds = dataset();
    if (!ds || !ds->Active())
        return false;
    // With at most one row, the filter is switched off and no menu opens.
    if (ds->RecordCount() <= 1) {
        filterOff();
        return false;
    }
    const int col = SelectedIndex();
    const QString title = columnTitle(col);
    const QString cell = selectedCellText();
    FPopSortA->setText(QStringLiteral("按“") + title + QStringLiteral("”升序排列"));
    FPopSortD->setText(QStringLiteral("按“") + title + QStringLiteral("”降序排列"));
    FPopFilterIn->setText(QStringLiteral("只留“") + cell + QStringLiteral("”筛选"));
    FPopFilterEx->setText(QStringLiteral("剔除“") + cell + QStringLiteral("”筛选"));
    // A column made by a comparison cannot be filtered.
    const bool filterable = !title.contains(QLatin1Char('<'));
    FPopFilterIn->setEnabled(filterable);
    FPopFilterEx->setEnabled(filterable);
    FPopFilterUn->setEnabled(ds->Filtered());

    const bool comparing = FUsePopHCompQty || FUsePopHCompMoney;
    FPopDiv2->setVisible(comparing);
    FPopHCompareQty->setVisible(FUsePopHCompQty);
    FPopHCompareMoney->setVisible(FUsePopHCompMoney);
    // Scanning from the right, the money item takes the title of the last column whose field name
    // does not start with "SZ" (any case). If no column qualifies, the item keeps its earlier
    // text.
    for (int c = ColumnCount() - 1; c >= 0; --c) {
        if (!Column(c).fieldName.startsWith(QLatin1String("SZ"), Qt::CaseInsensitive)) {
            FPopHCompareMoney->setText(QStringLiteral("横排比较本列") + columnTitle(c));
            break;
        }
    }
    if (comparing) {
        // A field name holding both '<' and '>' marks a dataset that is already a comparison.
        // Comparing again is refused for such a dataset, and for a column that sums in the footer.
        bool compared = false;
        for (int f = 0; f < ds->FieldCount() && !compared; ++f) {
            const QString name = ds->Fields(f).fieldName();
            compared = name.contains(QLatin1Char('<')) && name.contains(QLatin1Char('>'));
        }
        const bool sums = col >= 0 && Column(col).footerType == FooterValueType::Sum;
        FPopHCompareQty->setEnabled(!compared && !sums);
        FPopHCompareMoney->setEnabled(!compared && !sums);
    }
    return true;
}

void TQGridEx::PopupAtTitler()
{
    if (PreparePopup())
        FPopupMain->popup(mapToGlobal(QPoint(FTitler->x() - 1, FTitler->height())));
}

void TQGridEx::mouseReleaseEvent(QMouseEvent *event)
{
    DataGrid::mouseReleaseEvent(event);
    setShowHitKeyHint(false);
    const QPoint at = event->position().toPoint();
    // PreparePopup runs before the cell test, so with one row the filter is switched off even when
    // the release is outside the cells.
    if (event->button() == Qt::RightButton && PreparePopup() && isDataCellAt(at))
        FPopupMain->popup(viewport()->mapToGlobal(at));
}

std::optional<TQGridEx::TransHint> TQGridEx::currentTransHint() const
{
    if (!FShowTransHint)
        return std::nullopt;
    const Dataset *ds = dataset();
    const int rows = ds && ds->Active() ? ds->RecordCount() : 0;
    // Typed filter keys take precedence. With no matching rows the hint is fully opaque (alpha
    // 255); otherwise it is drawn at 120.
    if (!FilterKeys.isEmpty()) {
        if (rows == 0)
            return TransHint{FilterKeys, QStringLiteral("无此条件货品，空格键恢复。"), 60, 255};
        return TransHint{FilterKeys, QStringLiteral("加号键选择货品，空格键取消筛选。"), 60, 120};
    }
    // The keyboard-filter hint shows only over more than three rows, until the next mouse release
    // clears FShowHitKeyHint.
    if (rows > 3 && FShowHitKeyHint)
        return TransHint{QStringLiteral("键盘筛选"),
                         QStringLiteral("表格任意处直接打") + FilterByText + QStringLiteral("查找"), 60, 120};
    return std::nullopt;
}

void TQGridEx::paintEvent(QPaintEvent *event)
{
    DataGrid::paintEvent(event);
    if (const auto hint = currentTransHint()) {
        QPainter p(viewport());
        WriteHintText(p, hint->hint, hint->explanation, hint->size, hint->alpha);
    }
}

void TQGridEx::WriteHintText(QPainter &p, const QString &SHint, const QString &SExp, int ftSize, int vAlpha)
{
    QFont big(QStringLiteral("Arial"));
    big.setPointSize(ftSize);
    QFont small = big;
    small.setPointSize(20);
    const QFontMetrics fb(big), fs(small);
    const int w1 = fb.horizontalAdvance(SHint);
    const int w2 = SExp.isEmpty() ? 0 : fs.horizontalAdvance(SExp);
    const int h1 = fb.height();
    const int h2 = SExp.isEmpty() ? 0 : fs.height();
    const int w = std::max(w1, w2), h = h1 + h2;
    // With nothing to measure, nothing is drawn.
    if (w <= 0 || h <= 0)
        return;
    QImage image(w, h, QImage::Format_RGB32);
    // The image is opaque and filled with the grid's colour; the painter's opacity is what makes
    // it translucent over the cells.
    image.fill(Color());
    {
        QPainter ip(&image);
        ip.setPen(Qt::red);
        ip.setFont(big);
        ip.drawText(QRect(0, 0, w, h1), Qt::AlignHCenter | Qt::AlignVCenter, SHint);
        if (!SExp.isEmpty()) {
            ip.setFont(small);
            ip.drawText(QRect(0, h1, w, h2), Qt::AlignLeft | Qt::AlignVCenter, SExp);
        }
    }
    const QRect area = p.device() ? QRect(0, 0, p.device()->width(), p.device()->height()) : QRect();
    p.save();
    // Alpha is clamped to 0 to 255 and scaled to an opacity: 120 gives about 0.47.
    p.setOpacity(std::clamp(vAlpha, 0, 255) / 255.0);
    // Centred in the device: a 260 by 80 image in a 400 by 300 viewport lands at (70, 110).
    p.drawImage(area.center().x() - w / 2, area.center().y() - h / 2, image);
    p.restore();
}

void TQGridEx::DoSortAsc()
{
    // False asks for ascending order.
    sortBySelected(false);
}

void TQGridEx::DoSortDesc()
{
    sortBySelected(true);
}

void TQGridEx::DoFilterIn()
{
    // True keeps the rows equal to the selected cell; false removes them.
    filterBySelected(true);
}

void TQGridEx::DoFilterEx()
{
    filterBySelected(false);
}

void TQGridEx::DoFilterUn()
{
    filterOff();
}
