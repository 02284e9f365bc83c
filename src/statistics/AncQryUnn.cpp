/*
 * Builds the balance statistics window. Its result grid gets a floating button on the current row
 * and a draggable panel listing that row's bills from an opening date. The constructor disables
 * the begin date behind a grey cover, builds the list panel and the button, and makes a TQryRun
 * that keeps its connection for the list's runs. The button or a confirmed list date calls
 * DoFillListY. runListY starts a plan, and listYFinished puts the rows, the opening value and the
 * column formats on the panel. Showing the result tools and the close action both cancel any list
 * run and clear the panel.
 */
#include "AncQryUnn.h"

#include "ActionDispatch.h"
#include "ActionGuard.h"
#include "AncQryOpenBill.h"
#include "AncQryPrint.h"
#include "AncQryRun.h"
#include "BookState.h"
#include "Currency.h"
#include "Dataset.h"
#include "ImageLists.h"
#include "TavuFunctionsGrid.h"
#include "TavuPartsQGrid.h"
#include "qeMain.h"

#include <QAction>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>
#include <array>

namespace {

const QString kListColour = QStringLiteral("#9F4A17");
const QString kListMainColour = QStringLiteral("#FFBE97");
// Fixed panel width and minimum height. DoCenterListY raises the height to half the window when
// that is taller.
constexpr int kListWidth = 500, kListHeight = 201, kBarHeight = 24;
// Relative widths of the list's first five columns, 420 in all; DoFormatListY scales them to the
// grid's width.
constexpr std::array<int, 5> kListWidths{100, 50, 90, 100, 80};

const TImageLists &images()
{
    // Without a main window, one static image list is made and kept.
    if (FrmMain)
        return FrmMain->images;
    static const TImageLists own;
    return own;
}

QFrame *panel(QWidget *parent, const char *name, const QString &colour = {})
{
    // A frameless panel. Given a colour, it fills its background with that colour through its
    // palette; without one it is not filled.
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::NoFrame);
    if (!colour.isEmpty()) {
        f->setAutoFillBackground(true);
        QPalette pal = f->palette();
        pal.setColor(QPalette::Window, QColor(colour));
        f->setPalette(pal);
    }
    return f;
}

}  // namespace

TFrmAncQryUnn::TFrmAncQryUnn(TBookState &book, const QString &objectName, bool cargoo, QWidget *parent)
    : TFrmAncQry(book, objectName, cargoo, parent)
{
    FBalance = true;
    // 1. The begin date is off and blank, under a plain panel.
    LblDateB->setEnabled(false);
    // A minimum date with a blank special-value text makes the picker look empty, because showing
    // the minimum date displays that text.
    QWdateB->setMinimumDate(QDate(1900, 1, 1));
    QWdateB->setSpecialValueText(QStringLiteral(" "));
    QWdateB->setDate(QWdateB->minimumDate());
    QWdateB->setEnabled(false);
    // The cover lies over the picker; eventFilter moves it whenever the picker moves or resizes.
    PnlDateBCover = panel(GbCons, "PnlDateBCover", QStringLiteral("#DDDDDD"));
    QWdateB->installEventFilter(this);
    // A list row opens its bill, and the list prints, as the result grid's do.
    OpenListBill = [this](const QString &code, int id) { AncQryOpenBill(this->book(), code, id, this); };
    // Prints the list with the window's own print header, followed by the list's header lines.
    PrintListY = [this](Dataset &list, const QStringList &header) {
        TQryGridPrint print(list);
        DoSetPrintHeader(print);
        print.headerLines << header;
        print.preview(this);
    };

    buildListPanel();
    // 2. The floating button, square, as high as a result row.
    BtnListY = panel(this, "BtnListY");
    BtnListYSelf = new QToolButton(BtnListY);
    BtnListYSelf->setObjectName(QStringLiteral("BtnListYSelf"));
    BtnListYSelf->setIcon(TImageLists::at(images().Img16Main, 67));
    BtnListYSelf->setAutoRaise(true);
    BtnListY->hide();
    connect(BtnListYSelf, &QToolButton::clicked, this, [this] { guardAction(this, [this] { BtnListYSelfClick(); }); });

    // 3. The list date, once, from the end date of now.
    ListYDate->setDate(AncQryUnnListDate(QWdateE->date()));

    m_listRun = std::make_unique<TQryRun>(book.jobs, book.FBookId);
    // Runs are started one list at a time through runListY; the kept connection is closed when
    // m_listRun is destroyed.
    m_listRun->setKeepConnection(true);   // one row's list after another: the opening would be most of each
    connect(m_listRun.get(), &TQryRun::finished, this, &TFrmAncQryUnn::listYFinished);
    // The error is rethrown inside RunAction so it is reported the way an action's error is.
    // listYEnded(false) then tells listeners that no list came.
    connect(m_listRun.get(), &TQryRun::failed, this, [this](const DbError &e) {
        RunAction([&] { throw e; }, this);
        emit listYEnded(false);
    });
    // A cancelled list run also ends in listYEnded(false).
    connect(m_listRun.get(), &TQryRun::stopped, this, [this] { emit listYEnded(false); });
    // The criteria printed in the list header become those of a query only once its result is
    // shown.
    connect(this, &TFrmAncQry::queryEnded, this, [this](bool shown) {
        if (shown)
            m_shownCriteria = m_pendingCriteria;
    });
}

TFrmAncQryUnn::~TFrmAncQryUnn()
{
    // The run goes first, which cancels a list run under way. Then the grid lets go of m_listY
    // before the members are destroyed.
    m_listRun.reset();
    GrdListY->setDataset(nullptr);
}

void TFrmAncQryUnn::buildListPanel()
{
    // The panel is a child of the window, not of the grid, so it can be dragged anywhere over the
    // window.
    PnlListY = panel(this, "PnlListY", kListColour);
    PnlListY->resize(kListWidth, kListHeight);
    PnlListY->hide();
    auto *outer = new QVBoxLayout(PnlListY);
    outer->setContentsMargins(2, 0, 2, 2);
    outer->setSpacing(0);

    PnlListYBar = panel(PnlListY, "PnlListYBar");
    PnlListYBar->setFixedHeight(kBarHeight);
    // The bar is the drag handle: its mouse events go to eventFilter.
    PnlListYBar->setCursor(Qt::SizeAllCursor);
    PnlListYBar->installEventFilter(this);
    auto *bar = new QHBoxLayout(PnlListYBar);
    bar->setContentsMargins(6, 0, 2, 0);
    LblListYBar = new QLabel(QStringLiteral("对账清单"), PnlListYBar);
    LblListYBar->setObjectName(QStringLiteral("LblListYBar"));
    LblListYBar->setStyleSheet(QStringLiteral("color: white;"));
    // The label lets mouse events pass, so a press on the title text still starts a drag on the
    // bar.
    LblListYBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    AcListYClose = new QAction(TImageLists::at(images().Img16Main, 84), QStringLiteral("关闭"), this);
    AcListYClose->setObjectName(QStringLiteral("AcListYClose"));
    BtnListYClose = new QToolButton(PnlListYBar);
    BtnListYClose->setObjectName(QStringLiteral("BtnListYClose"));
    BtnListYClose->setDefaultAction(AcListYClose);
    BtnListYClose->setAutoRaise(true);
    bar->addWidget(LblListYBar);
    bar->addStretch();
    bar->addWidget(BtnListYClose);
    outer->addWidget(PnlListYBar);

    PnlListYMain = panel(PnlListY, "PnlListYMain", kListMainColour);
    auto *main = new QVBoxLayout(PnlListYMain);
    main->setContentsMargins(4, 4, 4, 4);
    PnlListYFrom = panel(PnlListYMain, "PnlListYFrom");
    auto *from = new QHBoxLayout(PnlListYFrom);
    from->setContentsMargins(0, 0, 0, 0);
    LblListYDate = new QLabel(QStringLiteral("期初日期："), PnlListYFrom);
    ListYDate = new QDateEdit(PnlListYFrom);
    ListYDate->setObjectName(QStringLiteral("ListYDate"));
    ListYDate->setCalendarPopup(true);
    ListYDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ListYDate->installEventFilter(this);
    LblListYValue = new QLabel(QStringLiteral("期初值："), PnlListYFrom);
    ListYValue = new QLabel(QStringLiteral("0"), PnlListYFrom);
    ListYValue->setObjectName(QStringLiteral("ListYValue"));
    ListYValue->setStyleSheet(QStringLiteral("color: red;"));
    ListYValue->setFixedWidth(80);
    from->addWidget(LblListYDate);
    from->addWidget(ListYDate);
    from->addStretch();
    from->addWidget(LblListYValue);
    from->addWidget(ListYValue);
    PnlListYFrom->setFixedHeight(ListYDate->sizeHint().height());
    main->addWidget(PnlListYFrom);

    GrdListY = new TQGridEx(PnlListYMain);
    GrdListY->setObjectName(QStringLiteral("GrdListY"));
    GrdListY->setReadOnly(true);
    GrdListY->setDefaultRowHeight(22);
    GrdListY->setShowHitKeyHint(false);
    main->addWidget(GrdListY, 1);
    // Cells of the column named by FListYChange are drawn in red.
    GrdListY->OnDrawColumnCell = [this](DataGrid &g, GridCellLook &look) {
        if (look.column >= 0 && look.column < g.ColumnCount() && g.Column(look.column).fieldName == FListYChange)
            look.text = Qt::red;
    };
    connect(GrdListY, &QAbstractItemView::doubleClicked, this, [this] { guardAction(this, [this] { EvtGrdListYOnDblClick(); }); });

    PnlListYMenu = panel(PnlListYMain, "PnlListYMenu");
    auto *menu = new QHBoxLayout(PnlListYMenu);
    menu->setContentsMargins(0, 2, 0, 0);
    AcListYPrint = new QAction(QStringLiteral("打印"), this);
    AcListYPrint->setObjectName(QStringLiteral("AcListYPrint"));
    AcListYExport = new QAction(QStringLiteral("导出"), this);
    AcListYExport->setObjectName(QStringLiteral("AcListYExport"));
    BtnListYPrint = new QToolButton(PnlListYMenu);
    BtnListYPrint->setObjectName(QStringLiteral("BtnListYPrint"));
    BtnListYPrint->setDefaultAction(AcListYPrint);
    BtnListYExport = new QToolButton(PnlListYMenu);
    BtnListYExport->setObjectName(QStringLiteral("BtnListYExport"));
    BtnListYExport->setDefaultAction(AcListYExport);
    for (QToolButton *b : {BtnListYPrint, BtnListYExport})
        b->setFixedWidth(60);
    menu->addWidget(BtnListYPrint);
    menu->addWidget(BtnListYExport);
    menu->addStretch();
    main->addWidget(PnlListYMenu);
    outer->addWidget(PnlListYMain, 1);

    connect(AcListYClose, &QAction::triggered, this, [this] { guardAction(this, [this] { AcListYCloseExecute(); }); });
    // Rights are applied again on every trigger, so print and export follow the window's current
    // rights; a disabled action does nothing.
    connect(AcListYPrint, &QAction::triggered, this, [this] {
        applyListRights();
        if (AcListYPrint->isEnabled())
            guardAction(this, [this] { AcListYPrintExecute(); });
    });
    connect(AcListYExport, &QAction::triggered, this, [this] {
        applyListRights();
        if (AcListYExport->isEnabled())
            guardAction(this, [this] { AcListYExportExecute(); });
    });
    // Picking a day in the popup calendar refills the list, as Return in the date field does.
    if (QCalendarWidget *cal = ListYDate->calendarWidget())
        connect(cal, &QCalendarWidget::clicked, this, [this] { guardAction(this, [this] { ListYDateCloseUp(); }); });
}

bool TFrmAncQryUnn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QWdateB && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // The cover: 6 pixels narrower and lower than the picker, 3 in from its left and top.
        const QRect g = QWdateB->geometry();
        // Example: a picker at (10,20), 120 by 24, gets a cover at (13,23), 114 by 18. std::max
        // keeps a tiny picker from giving a negative size.
        PnlDateBCover->setGeometry(g.x() + 3, g.y() + 3, std::max(g.width() - 6, 0), std::max(g.height() - 6, 0));
        PnlDateBCover->raise();
    } else if (watched == PnlListYBar) {
        // Pressing on the title bar drags the whole panel.
        auto *m = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            m_dragging = true;
            // The offset from the pointer to the panel's corner is kept, so the panel follows the
            // pointer without jumping. Both positions are taken the same way, so only their
            // difference matters.
            m_dragFrom = m->globalPosition().toPoint() - PnlListY->pos();
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragging) {
            PnlListY->move(m->globalPosition().toPoint() - m_dragFrom);
            return true;
        }
        // The release is not consumed, so the bar and the base filter still see it.
        if (event->type() == QEvent::MouseButtonRelease)
            m_dragging = false;
    } else if (watched == ListYDate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return or Enter in the list date refills the list, and the key is consumed so the window
        // does not act on it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guardAction(this, [this] { ListYDateCloseUp(); });
            return true;
        }
    }
    return TFrmAncQry::eventFilter(watched, event);
}

void TFrmAncQryUnn::DoShowResultTools(bool show)
{
    TFrmAncQry::DoShowResultTools(show);
    // Every show or hide of the result tools also cancels the list run and clears the panel.
    BtnListY->setVisible(show);
    // A list belongs to one row: another row, a new query or the criteria close it.
    m_listRun->cancel();
    GrdListY->setDataset(nullptr);
    m_listY.reset();
    PnlListY->hide();
}

void TFrmAncQryUnn::placeListButton(const QRect &cellInGrid)
{
    // The button is a square at the grid's default row height, or 24 when that height is 10 or
    // less.
    int side = GrdMain->DefaultRowHeight();
    if (side <= 10)
        side = 24;
    BtnListY->setFixedSize(side, side);
    BtnListYSelf->setGeometry(0, 0, side, side);
    // The cell's corner is mapped from the grid to the window, one pixel in, because the button is
    // a child of the window.
    BtnListY->move(GrdMain->mapTo(this, cellInGrid.topLeft() + QPoint(1, 1)));
    BtnListY->setToolTip(BtnListYSelf->toolTip());
    BtnListY->show();
    BtnListY->raise();
}

QVariant TFrmAncQryUnn::rowValue(int column) const
{
    Dataset *ds = result();
    // Gives an invalid QVariant when there is no result, the column is out of range or there are
    // no rows; otherwise it gives the current record's value.
    if (!ds || column < 0 || column >= ds->FieldCount() || ds->RecordCount() == 0)
        return {};
    return ds->Fields(column).value();
}

QString TFrmAncQryUnn::rowText(int column) const
{
    Dataset *ds = result();
    // Same guards as rowValue, but returns the field's display text and an empty string on
    // failure.
    if (!ds || column < 0 || column >= ds->FieldCount() || ds->RecordCount() == 0)
        return {};
    return ds->Fields(column).DisplayText();
}

bool TFrmAncQryUnn::listYRunning() const
{
    return m_listRun->running();
}

void TFrmAncQryUnn::runListY(TQryRunPlan plan)
{
    m_listRun->start(std::move(plan));
}

void TFrmAncQryUnn::DoFillListY()
{
    // The rest follows when the list's run hands its rows over.
}

QString TFrmAncQryUnn::openingText(const QVariant &v) const
{
    double d = 0;
    // A Currency is read through its own conversion, any other non-null value as a double, and an
    // invalid or null value as 0.
    if (v.metaType() == QMetaType::fromType<Currency>())
        d = v.value<Currency>().toDouble();
    else if (v.isValid() && !v.isNull())
        d = v.toDouble();
    // Money shows two decimals and other values up to 15 significant digits. Example: 12.5 gives
    // "12.50" or "12.5".
    return FListYMoney ? QString::number(d, 'f', 2) : QString::number(d, 'g', 15);
}

void TFrmAncQryUnn::listYFinished()
{
    // The grid drops the old dataset before m_listY is replaced, so it never points at a freed
    // one.
    GrdListY->setDataset(nullptr);
    m_listY = m_listRun->result();
    GrdListY->setDataset(m_listY.get());
    // The opening value is the run's scalar, read from the same TEMP tables as the rows.
    ListYValue->setText(openingText(m_listRun->stats().scalar));
    guardAction(this, [this] {
        DoFormatListY();
        // The business column displays the text AncQryUnnBizText gives for its stored value.
        if (DataField *biz = m_listY->FindField(QStringLiteral("业务")))
            biz->OnGetText = [](DataField &f, QString &text, bool) { text = AncQryUnnBizText(f.AsString()); };
        applyListRights();
        // The panel is centred only when it opens; a panel already shown keeps the place it was
        // dragged to.
        if (PnlListY->isHidden()) {
            DoCenterListY();
            PnlListY->show();
        }
        PnlListY->raise();
    });
    emit listYEnded(true);
}

void TFrmAncQryUnn::applyListRights()
{
    // The list's print and export are the result's: the same rights of the window's row.
    const bool row = FQueryIndex >= 0 && FQueryIndex < QueryCount;
    // An out-of-range query index disables both actions instead of indexing RightQ.
    AcListYPrint->setEnabled(row && book().RightQ[size_t(FQueryIndex)][2]);
    AcListYExport->setEnabled(row && book().RightQ[size_t(FQueryIndex)][3]);
}

void TFrmAncQryUnn::DoFormatListY()
{
    if (!m_listY)
        return;
    // The available width is the viewport width less 2, but never under 200. Example: a 422-pixel
    // viewport gives 420 and widths of exactly 100, 50, 90, 100 and 80. Integer division rounds
    // each width down.
    const int room = std::max(GrdListY->viewport()->width() - 2, 200);
    int total = 0;
    for (int w : kListWidths)
        total += w;
    // Only the first five columns are sized and formatted; any further column keeps its own
    // settings.
    for (int col = 0; col < GrdListY->ColumnCount() && col < int(kListWidths.size()); ++col) {
        GridColumn &gc = GrdListY->Column(col);
        // The widths share the grid's width in these proportions.
        gc.width = kListWidths[size_t(col)] * room / total;
        // The bill number is padded to eight digits. The change column shows money with two
        // decimals, food quantities with up to four and other quantities as whole numbers.
        if (gc.fieldName == QStringLiteral("单据号"))
            gc.displayFormat = QStringLiteral("00000000");
        else if (gc.fieldName == FListYChange)
            gc.displayFormat = FListYMoney ? QStringLiteral("0.00")
                                           : (book().FIndustry == TIndustry::Food ? QStringLiteral("0.####") : QStringLiteral("0"));
    }
    GrdListY->applyColumns();
}

void TFrmAncQryUnn::DoCenterListY()
{
    const int bar = PnlDeal->isHidden() ? 0 : PnlDeal->height();
    // The height is half the window below PnlDeal, but never under kListHeight. Example: a window
    // 600 high with a 40-pixel PnlDeal gives h 280 and a top of 40 + 140 = 180.
    const int h = std::max((height() - bar) / 2, kListHeight);
    PnlListY->resize(kListWidth, h);
    // The two buttons centred under the list.
    if (auto *menu = qobject_cast<QHBoxLayout *>(PnlListYMenu->layout()))
        menu->setContentsMargins(std::max((PnlListYFrom->width() - 2 * BtnListYExport->width()) / 2, 0), 2, 0, 0);
    PnlListY->move(std::max((width() - kListWidth) / 2, 0), bar + std::max((height() - bar - h) / 2, 0));
    DoFormatListY();
}

void TFrmAncQryUnn::BtnListYSelfClick()
{
    DoFillListY();
}

void TFrmAncQryUnn::ListYDateCloseUp()
{
    // A confirmed date refills the list only while a result exists and the row button is visible.
    if (result() && BtnListY->isVisible())
        DoFillListY();
}

void TFrmAncQryUnn::AcListYCloseExecute()
{
    m_listRun->cancel();
    GrdListY->setDataset(nullptr);
    m_listY.reset();
    PnlListY->hide();
}

void TFrmAncQryUnn::DoPrintListYHeader(QStringList &lines)
{
    // The header lines hold the title, the opening date, the opening value as shown, and the end
    // date of the last shown query.
    lines << QStringLiteral("《%1对账》").arg(QryNameCn) << QStringLiteral("期初日期：%1").arg(ListYDate->date().toString(Qt::ISODate))
          << QStringLiteral("期初值：%1").arg(ListYValue->text())
          << QStringLiteral("期末日期：%1").arg(m_shownCriteria.dateE.toString(Qt::ISODate));
}

void TFrmAncQryUnn::AcListYPrintExecute()
{
    if (!m_listY)
        return;
    QStringList header;
    DoPrintListYHeader(header);
    if (PrintListY)
        PrintListY(*m_listY, header);
}

void TFrmAncQryUnn::AcListYExportExecute()
{
    if (m_listY)
        ExportGridToCsv(*GrdListY, *m_listY);
}

void TFrmAncQryUnn::EvtGrdListYOnDblClick()
{
    if (!m_listY || m_listY->RecordCount() == 0)
        return;
    // The business text maps to a bill code through AncQryBillCode. A row without both fields, or
    // one whose code comes back empty, opens nothing.
    const DataField *biz = m_listY->FindField(QStringLiteral("业务"));
    const DataField *id = m_listY->FindField(QStringLiteral("单据号"));
    if (!biz || !id)
        return;
    const QString code = AncQryBillCode(biz->AsString());
    if (!code.isEmpty() && OpenListBill)
        OpenListBill(code, int(id->AsInteger()));
}
