// The goods entry of the goods-bill window: the attachment area under the body
// (its pages and the bar of toggle buttons over their tabs), the floating goods
// panel of the goods-code column, new goods in the purchase bill, the scan box
// and the stock list. The rules are AncDatCargoEntry's and AncDatCargoStock's;
// this file places and wires the widgets.
#include "AncDatCargo.h"

#include "AncDatCargoEntry.h"
#include "ActionDispatch.h"
#include "AncDatCargoStock.h"
#include "AncDatCargoStore.h"
#include "BookState.h"
#include "TavuFunctions.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "Clock.h"
#include "DbError.h"
#include "IniFile.h"
#include "ModNewCargo.h"
#include "SetSizecodeBar.h"
#include "TavuPartsQGrid.h"
#include "WinColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QChildEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// The tab height sets the tab style (less 4), the bar height and the button height.
const int kAttTabHeight = 28;
// Every attachment button has this width, and in the layout each one is placed 2 pixels after the
// one before.
const int kAttButtonWidth = 100;
// The gap between the panel frame and its grid on each side, also handed to CargoPanelHeight as
// the grid's top margin.
const int kPanelMargin = 2;
const QString kCargo = QStringLiteral("cargo");

// Events of the body grid, its editors and the window, before they act.
class EntryFilter : public QObject {
public:
    using Handler = std::function<bool(QObject *, QEvent *)>;
    // Returning true from the handler swallows the event; false lets it reach its target.
    EntryFilter(QObject *parent, Handler handler) : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override { return m_handler(watched, event); }

private:
    Handler m_handler;
};

// The panel's list: the selected row black on light green, whatever the focus.
class CargoPanelGrid : public DataGrid {
public:
    using DataGrid::DataGrid;

protected:
    // Only selected rows are recoloured; every other cell keeps the grid's default look.
    void adjustCellLook(GridCellLook &look) const override
    {
        if (!look.selectedRow)
            return;
        look.background = WinColor::toQColor(10153908);
        look.text = Qt::black;
    }
};

// The scan box: a scan ends at Enter, Return, line feed or Tab, Tab caught
// before the focus moves on.
class ScanEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnScanEnd;

protected:
    // Returning true consumes the key, so the edit neither inserts it nor passes it on. OnScanEnd
    // may be unset, and then the key is just dropped.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ||
                k->text() == QLatin1String("\n")) {
                if (OnScanEnd)
                    OnScanEnd();
                return true;
            }
        }
        return QLineEdit::event(event);
    }
};

}  // namespace

// ---------------------------------------------------------------- creation

void TFrmAncDatCargo::makeEntryParts()
{
    // One handler serves the stock list, the body grid, its cell editors and the window, telling
    // them apart by `watched`.
    m_entryFilter = new EntryFilter(this, [this](QObject *watched, QEvent *event) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(event);
            if (watched == GrdStock) {
                QChar key;
                // Backspace becomes '\b', the same code CodeInputFilter and the stock filter use.
                // Any other key counts only as one printable character without Ctrl or Alt;
                // everything else passes to the grid.
                if (k->key() == Qt::Key_Backspace)
                    key = QLatin1Char('\b');
                else if (k->text().size() == 1 && k->text().at(0).isPrint() &&
                         !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                    key = k->text().at(0);
                if (key.isNull())
                    return false;
                guardAction(this, [this, key] { stockListKey(key); });
                return true;
            }
            // The window's own key events pass untouched.
            if (watched == this)
                return false;
            // Any key clears the row-start flag; the flag only covers the scroll caused by the
            // single key that starts the body's first row.
            m_typingStartsRow = false;
            // The typed code loses its last character, but false is returned so the cell editor
            // still deletes the character too.
            if (k->key() == Qt::Key_Backspace && editing() && GrdBody->SelectedIndex() == 0) {
                guardAction(this, [this] { cargoCodeTyped(QLatin1Char('\b')); });
                return false;
            }
            // Arrow keys and Enter that the panel used are swallowed; all other keys go on to the
            // grid.
            bool taken = false;
            guardAction(this, [&] { taken = cargoPanelKey(k->key()); });
            return taken;
        }
        case QEvent::MouseButtonPress:
            if (watched == GrdBody->viewport())
                DoHideCargoPanel();
            else if (GrdStock && watched == GrdStock->viewport())
                m_stockNotice->hide();
            return false;
        case QEvent::MouseButtonDblClick:
            // Swallowed so the list does not act on the double-click itself. The row is added only
            // when the list is open and has rows; otherwise the notice shows.
            if (GrdStock && watched == GrdStock->viewport()) {
                guardAction(this, [this] {
                    if (stockListOpen() && !tdStock->IsEmpty())
                        DoAddStockItem();
                    else
                        showStockNotice();
                });
                return true;
            }
            return false;
        case QEvent::WindowDeactivate:
            if (watched == this)
                DoHideCargoPanel();
            return false;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            // A cell editor opens: its keys come here first, before the grid's own filter
            // (installed again once the editor is made, this filter goes first).
            if (watched == GrdBody->viewport())
                if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())) {
                    w->installEventFilter(m_entryFilter);
                    // The first key of a row shows the panel before the row's cell exists.
                    if (event->type() == QEvent::ChildPolished && PnlCargo && PnlCargo->isVisible())
                        placeCargoPanel(QRect(CargoPanelPos(GrdBody->CargoRect(), PnlBody->height(), PnlCargo->height()),
                                              PnlCargo->size()));
                }
            return false;
        default:
            return false;
        }
    });
    // The attachment area comes first because the scan box and stock list are children of its
    // pages. The filter above must already exist, since makeStockList installs it.
    makeAttachmentArea();
    makeScanBox();
    makeStockList();
    // Without edit rights PnlCargo stays null, and each panel function checks for that before
    // using it.
    if (canBaseEdit() || canPriceEdit())
        makeCargoPanel();
    // Any OnKeyPress handler set earlier runs first and may change the key before the panel sees
    // it.
    const auto typedKey = GrdBody->OnKeyPress;
    GrdBody->OnKeyPress = [this, typedKey](DataGrid &g, QChar &key) {
        if (typedKey)
            typedKey(g, key);
        cargoCodeTyped(key);
    };
    GrdBody->installEventFilter(m_entryFilter);
    GrdBody->viewport()->installEventFilter(m_entryFilter);
    installEventFilter(m_entryFilter);
    // The connection is kept so dropEntryParts can cut it. Focus leaving the body panel hides the
    // goods panel. Focus coming into the body grid from another widget runs bodyGridEntered; the
    // first focus of the application (old null) does not.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inside = [](QWidget *w, QWidget *area) { return w && (w == area || area->isAncestorOf(w)); };
        if (inside(old, PnlBody) && !inside(now, PnlBody))
            DoHideCargoPanel();
        if (old && inside(now, GrdBody) && !inside(old, GrdBody))
            guardAction(this, [this] { bodyGridEntered(); });
    });
    // Re-reads the stock list only while its page button is down, using the current stock place.
    OnStockListReopen = [this] {
        if (BtnAttPick->isChecked())
            DoOpenStockList(ComboText(DbfStock));
    };
    TAncDatCargoStore &s = store();
    const auto opened = s.AfterBodyOpened;
    // Wraps any earlier AfterBodyOpened handler. Each newly opened body closes the old stock list
    // and folds the pages.
    s.AfterBodyOpened = [this, opened] {
        if (opened)
            opened();
        if (tdStock)
            tdStock->Close();
        DoFoldAttPages();
    };
    s.FoldAttPages = [this] { DoFoldAttPages(); };
}

// Undoes makeEntryParts. The filter on the book's shared tdCargo is cleared so other windows see
// all goods, and both grids are detached from their datasets.
void TFrmAncDatCargo::dropEntryParts()
{
    disconnect(m_focusWatch);
    delete m_entryFilter;
    m_entryFilter = nullptr;
    if (m_cargoFiltered)
        ClearShelfFilter(book().tdCargo);
    m_cargoFiltered = false;
    if (GrdCargo)
        GrdCargo->setDataset(nullptr);
    if (GrdStock)
        GrdStock->setDataset(nullptr);
}

void TFrmAncDatCargo::makeAttachmentArea()
{
    PgcAtt = new QTabWidget(this);
    PgcAtt->setObjectName(QStringLiteral("PgcAtt"));
    PgcAtt->setDocumentMode(true);
    PgcAtt->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(kAttTabHeight - 4));
    TabPick = new QWidget;
    TabPick->setObjectName(QStringLiteral("TabPick"));
    TabScan = new QWidget;
    TabScan->setObjectName(QStringLiteral("TabScan"));
    PgcAtt->addTab(TabPick, QStringLiteral("筛选查找"));
    PgcAtt->addTab(TabScan, QStringLiteral("条码扫描"));

    // The bar covers the tabs: its buttons stand for them.
    PnlAtt = new QFrame(this);
    PnlAtt->setObjectName(QStringLiteral("PnlAtt"));
    PnlAtt->setAutoFillBackground(true);
    BtnAttPick = AddAttButton(QStringLiteral("BtnAttPick"), QStringLiteral("筛选查找"));
    BtnAttScan = AddAttButton(QStringLiteral("BtnAttScan"), QStringLiteral("条码扫描"));
    connect(BtnAttPick, &QToolButton::clicked, this, [this] { RunAction([this] { BtnAttPickClick(); }, this); });
    connect(BtnAttScan, &QToolButton::clicked, this, [this] { RunAction([this] { BtnAttScanClick(); }, this); });
    PgcAtt->setVisible(editing());
    PnlAtt->setVisible(editing());
}

QToolButton *TFrmAncDatCargo::AddAttButton(const QString &objectName, const QString &caption, const QIcon &icon)
{
    // Each button has a fixed size taken from the tab height, so the layout only moves it.
    auto *b = new QToolButton(PnlAtt);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setIcon(icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->resize(kAttButtonWidth, CargoAttButtonHeight(kAttTabHeight));
    // One group in which every button may be up: a button going down lifts the others.
    connect(b, &QToolButton::toggled, this, [this, b](bool down) {
        if (!down)
            return;
        for (QToolButton *other : std::as_const(m_attButtons)) {
            if (other == b)
                continue;
            // Lifting the others emits no toggled signal, so their own handlers do not run.
            const QSignalBlocker quiet(other);
            other->setChecked(false);
        }
    });
    m_attButtons << b;
    b->show();
    // layoutEntryParts returns at once until the stock list exists, which is the case during
    // construction.
    layoutEntryParts();
    return b;
}

// ---------------------------------------------------------------- the buttons

void TFrmAncDatCargo::BtnAttPickClick()
{
    if (BtnAttPick->isChecked()) {
        const QString place = ComboText(DbfStock);
        // The stock list needs one place, so with none the button is lifted again and the place
        // combo opens for a choice.
        if (place.isEmpty()) {
            BtnAttPick->setChecked(false);
            ShowInfoBox(QStringLiteral("必须选择一个具体库存地点，然后才能调出库存。"), this);
            DbfStock->setFocus();
            DbfStock->showPopup();
            return;
        }
        DoOpenStockList(place);
        PgcAtt->setCurrentWidget(TabPick);
        // Only the title row of the head stays.
        PnlHead->resize(PnlHead->width(), LblBillName->geometry().bottom() + 1);
    } else {
        DoFoldAttPages();
    }
    DoLayoutForm();
}

void TFrmAncDatCargo::BtnAttScanClick()
{
    if (BtnAttScan->isChecked())
        PgcAtt->setCurrentWidget(TabScan);
    else
        DoFoldAttPages();
    DoLayoutForm();
}

// Lifts every button without signals and gives the head back its full height, down to the remark
// field. Does nothing before the attachment area exists, since store callbacks can call it early.
void TFrmAncDatCargo::DoFoldAttPages()
{
    if (!PgcAtt)
        return;
    for (QToolButton *b : std::as_const(m_attButtons)) {
        const QSignalBlocker quiet(b);
        b->setChecked(false);
    }
    PnlHead->resize(PnlHead->width(), Dbfremark->geometry().bottom() + 5);
    DoLayoutForm();
}

// ---------------------------------------------------------------- layout and edit mode

void TFrmAncDatCargo::layoutEntryParts()
{
    if (!GrdStock)
        return;   // still being made
    const bool edit = editing();
    PgcAtt->setVisible(edit);
    PnlAtt->setVisible(edit);
    // Outside editing the attachment area is hidden, and the panel's row limit comes from the
    // whole body height.
    if (GrdCargo && !edit)
        FCargoPanelRow = CargoPanelRowLimit(PnlBody->height(), GrdCargo->DefaultRowHeight());
    if (!edit)
        return;
    CargoAttMetrics m;
    m.windowHeight = height();
    m.menuHeight = PnlMenu->height();
    m.billNameHeight = LblBillName->height();
    m.tabHeight = kAttTabHeight;
    m.scanBoxHeight = EdtScan->height();
    CargoAttPage page = CargoAttPage::Folded;
    if (BtnAttPick->isChecked())
        page = CargoAttPage::Stock;
    else if (BtnAttScan->isChecked())
        page = CargoAttPage::Scan;
    const int pageHeight = CargoAttPageHeight(m, page);
    const int margin = LblDateD->geometry().left();
    // The pages sit on the window's bottom edge, with the same side margin as the date label.
    PgcAtt->setGeometry(margin, height() - pageHeight, std::max(width() - 2 * margin, 0), pageHeight);
    const int barHeight = CargoAttBarHeight(kAttTabHeight);
    // The bar starts 2 pixels above the pages and covers their tabs.
    PnlAtt->setGeometry(0, PgcAtt->y() - 2, width(), barHeight);
    const int buttonHeight = CargoAttButtonHeight(kAttTabHeight);
    int x = CargoAttFirstButtonLeft(width(), int(m_attButtons.size()), kAttButtonWidth);
    for (QToolButton *b : std::as_const(m_attButtons)) {
        b->setGeometry(x, (barHeight - buttonHeight) / 2, kAttButtonWidth, buttonHeight);
        x += kAttButtonWidth + 2;
    }
    PnlAtt->raise();
    // The body ends over the bar.
    PnlBody->resize(PnlBody->width(), std::max(PnlAtt->y() - PnlBody->y(), 0));
    // The row limit is recomputed after the body shrinks to end at the bar.
    if (GrdCargo)
        FCargoPanelRow = CargoPanelRowLimit(PnlBody->height(), GrdCargo->DefaultRowHeight());
    // The tabs lie under the bar: the pages' own area starts below them.
    EdtScan->move(std::max((TabScan->width() - EdtScan->width()) / 2, 0), 0);
    // Placing the stock list last lets it use the page size set above.
    layoutStockList();
}

void TFrmAncDatCargo::entryEditModeChanged(bool)
{
    if (!PgcAtt)
        return;
    // Labels scanned once may be scanned again after the edit mode changes.
    FUniqueBarcodes.clear();
    DoHideCargoPanel();
    PgcAtt->setCurrentIndex(0);
    DoFoldAttPages();
}


// ---------------------------------------------------------------- the goods panel

void TFrmAncDatCargo::makeCargoPanel()
{
    // The panel is a child of PnlBody, so the corner from CargoPanelPos, given in body-panel
    // coordinates, places it directly.
    const TBookState &b = book();
    PnlCargo = new QFrame(PnlBody);
    PnlCargo->setObjectName(QStringLiteral("PnlCargo"));
    PnlCargo->setAutoFillBackground(true);
    QPalette pal = PnlCargo->palette();
    pal.setColor(QPalette::Window, WinColor::toQColor(10439191));
    PnlCargo->setPalette(pal);
    PnlCargo->hide();

    GrdCargo = new CargoPanelGrid(PnlCargo);
    GrdCargo->setObjectName(QStringLiteral("GrdCargo"));
    GrdCargo->setReadOnly(true);
    GrdCargo->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdCargo->setIndicatorVisible(false);
    // A click takes the goods; the typing goes on in the body grid.
    GrdCargo->setFocusPolicy(Qt::NoFocus);
    GrdCargo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows and title are one text line high, which CargoPanelHeight relies on through
    // cargoPanelMetrics.
    const int textHeight = QFontMetrics(GrdCargo->font()).height();
    GrdCargo->setDefaultRowHeight(textHeight);
    GrdCargo->setTitleHeight(textHeight);
    QStringList cols{kCargo, QStringLiteral("cgName"), QStringLiteral("unit")};
    if (b.FIndustry == TIndustry::Food)
        cols << QStringLiteral("safeDays");
    if (b.FUseSetPrice)
        cols << QStringLiteral("setPrice");
    for (int k = 1; k <= 6; ++k)
        cols << QStringLiteral("attr%1").arg(k);
    GrdCargo->setColumns(cols);
    // Saved widths are keyed by column position, colw0, colw1 and so on, in the CARGOINPUT
    // section; only a positive saved value replaces the default.
    const IniFile ini(DBSetIni);
    for (int c = 0; c < GrdCargo->ColumnCount(); ++c) {
        GridColumn &col = GrdCargo->Column(c);
        const QString &f = col.fieldName;
        if (f == kCargo) {
            col.title = b.FColNameCargo;
            col.width = 150;
        } else if (f == QLatin1String("cgName")) {
            col.title = b.FColNameCgName;
            col.width = 200;
        } else if (f == QLatin1String("unit")) {
            col.title = QStringLiteral("单位");
            col.width = 30;
        } else if (f == QLatin1String("safeDays")) {
            col.title = QStringLiteral("保持天数");
            col.width = 60;
        } else if (f == QLatin1String("setPrice")) {
            col.title = QStringLiteral("标牌价");
            col.width = 60;
        } else {
            // The last character of "attr1" to "attr6" picks the book's attribute name: "attr3"
            // reads FAttrs[2].
            col.title = b.FAttrs[size_t(f.right(1).toInt() - 1)];
            col.width = 50;
        }
        const int kept = DBSetIni.isEmpty() ? -1 : ini.readInt(QStringLiteral("CARGOINPUT"), QStringLiteral("colw%1").arg(c), -1);
        if (kept > 0)
            col.width = kept;
    }
    GrdCargo->applyColumns();
    GrdCargo->setDataset(&book().tdCargo);
    // The panel is as wide as its columns.
    connect(GrdCargo->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (PnlCargo->isVisible())
            placeCargoPanel(QRect(PnlCargo->pos(), QSize(cargoPanelWidth(), PnlCargo->height())));
    });
    // A click takes the goods only while the body is being edited.
    connect(GrdCargo, &QAbstractItemView::clicked, this, [this] {
        if (bodyEditing())
            guardAction(this, [this] { DoTakePanelCargo(); });
    });

    LblCargoInputHint = new QLabel(PnlCargo);
    LblCargoInputHint->setObjectName(QStringLiteral("LblCargoInputHint"));
    LblCargoInputHint->setAlignment(Qt::AlignCenter);
    LblCargoInputHint->setStyleSheet(QStringLiteral("color: white"));
}

// Writes under the same position keys the panel reads. A hidden column (width 0) keeps its
// configured width. A failed save throws FileWriteError.
void TFrmAncDatCargo::saveCargoPanelWidths()
{
    if (!GrdCargo || DBSetIni.isEmpty())
        return;
    IniFile ini(DBSetIni);
    for (int c = 0; c < GrdCargo->ColumnCount(); ++c) {
        const int w = GrdCargo->columnWidth(GrdCargo->logicalOfColumn(c));
        ini.writeInt(QStringLiteral("CARGOINPUT"), QStringLiteral("colw%1").arg(c), w > 0 ? w : GrdCargo->Column(c).width);
    }
    QString error;
    if (!ini.save(&error))
        throw FileWriteError(error);
}

// In an empty, active body with no cell selected, typing counts as the goods-code column, so the
// first key of a new bill reaches the panel.
int TFrmAncDatCargo::typingColumn() const
{
    const int col = GrdBody->SelectedIndex();
    return col < 0 && tdBody.Active() && tdBody.IsEmpty() ? 0 : col;
}

void TFrmAncDatCargo::cargoCodeTyped(QChar key)
{
    if (!PnlCargo || key.isNull() || !editing() || typingColumn() != 0)
        return;
    // Text ending with a comma neither refilters nor moves the panel; it waits for the second
    // term.
    if (!FInput.typed(key) || !FInput.refilters())
        return;
    Dataset &goods = book().tdCargo;
    FInput.apply(goods);
    m_cargoFiltered = true;
    // The key starts the body's first row next: the scroll to it keeps the panel.
    if (tdBody.IsEmpty() && !m_typingStartsRow) {
        m_typingStartsRow = true;
        // The flag is cleared on the next turn of the event loop, after the scroll that the new
        // row causes.
        QTimer::singleShot(0, this, [this] { m_typingStartsRow = false; });
    }
    const int rows = goods.RecordCount();
    // The hint depends on the text shown before, so no-match keys switch between the two texts.
    LblCargoInputHint->setText(CargoInputHint(rows > 0, LblCargoInputHint->text(), book().FCargoOral));
    // Taken before FUseInputHintt is cleared, so only the panel's first showing keeps the hint
    // while goods match.
    m_hintVisible = CargoHintVisible(FUseInputHintt, rows > 0);
    const int height = CargoPanelHeight(cargoPanelMetrics(), FCargoPanelRow, rows, FUseInputHintt);
    FUseInputHintt = false;
    placeCargoPanel(QRect(CargoPanelPos(GrdBody->CargoRect(), PnlBody->height(), height), QSize(cargoPanelWidth(), height)));
}

CargoPanelMetrics TFrmAncDatCargo::cargoPanelMetrics() const
{
    return {GrdCargo->TitleHeight(), GrdCargo->DefaultRowHeight(), kPanelMargin};
}

// Both margins, one pixel, and every visible column: columns of 150, 200 and 30 with margin 2 give
// 5 + 380 = 385.
int TFrmAncDatCargo::cargoPanelWidth() const
{
    int width = 2 * kPanelMargin + 1;
    for (int c = 0; c < GrdCargo->ColumnCount(); ++c)
        if (GrdCargo->Column(c).visible)
            width += GrdCargo->columnWidth(GrdCargo->logicalOfColumn(c));
    return width;
}

void TFrmAncDatCargo::placeCargoPanel(const QRect &r)
{
    PnlCargo->setGeometry(r);
    const int hintHeight = GrdCargo->DefaultRowHeight() + 1;
    LblCargoInputHint->setVisible(m_hintVisible);
    // Example: row height 17 gives a hint 18 high; a 100-pixel panel with the hint leaves the grid
    // 100 - 2 - 18 = 80 pixels.
    const int bottom = m_hintVisible ? hintHeight + CargoGridBottomMargin(true) : CargoGridBottomMargin(false);
    GrdCargo->setGeometry(kPanelMargin, kPanelMargin, std::max(r.width() - 2 * kPanelMargin, 0),
                          std::max(r.height() - kPanelMargin - bottom, 0));
    // The hint label spans the panel's full width along its bottom edge, under the grid.
    LblCargoInputHint->setGeometry(0, r.height() - hintHeight, r.width(), hintHeight);
    PnlCargo->raise();
    PnlCargo->show();
}

// Up and Down move tdCargo's current row, which the panel grid follows. Right and Enter take that
// row. True swallows the key in the body grid.
bool TFrmAncDatCargo::cargoPanelKey(int key)
{
    if (!PnlCargo || !editing() || GrdBody->SelectedIndex() != 0)
        return false;
    Dataset &goods = book().tdCargo;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (PnlCargo->isVisible() && !goods.IsEmpty() &&
        (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Right || enter)) {
        if (key == Qt::Key_Up) {
            goods.Prior();
        } else if (key == Qt::Key_Down) {
            goods.Next();
        } else {
            DoTakePanelCargo();
            return true;
        }
        // Browsing: no hint row, the panel kept at the cell.
        const int hintHeight = GrdCargo->DefaultRowHeight() + 1;
        const int top = CargoPanelTopWithoutHint(PnlCargo->y(), GrdBody->CargoRect().top(), m_hintVisible, hintHeight);
        m_hintVisible = false;
        placeCargoPanel(QRect(PnlCargo->x(), top, cargoPanelWidth(),
                              CargoPanelBrowseHeight(cargoPanelMetrics(), FCargoPanelRow, goods.RecordCount())));
        return true;
    }
    // Unregistered goods in the purchase bill are registered on the spot.
    if (enter && goods.IsEmpty() && FBillNameEn == QLatin1String("JHD") && !popJHDRegCargoWhenSave->isChecked() &&
        !FInput.FInputer.isEmpty() && !FInput.FInputer.contains(QLatin1Char(',')) && m_cargoFiltered)
        registerTypedCargo();
    return false;
}

void TFrmAncDatCargo::DoTakePanelCargo()
{
    const Dataset &goods = book().tdCargo;
    if (goods.IsEmpty())
        return;
    const QString code = goods.FieldByName(kCargo).AsString();
    // An open cell editor holds what was typed: it takes the code and hands it on.
    if (auto *line = qobject_cast<QLineEdit *>(GrdBody->focusWidget()); line && GrdBody->editorOpen()) {
        line->setText(code);
        GrdBody->commitEditor();
    } else {
        if (!bodyEditing())
            tdBody.Edit();
        tdBody.FieldByName(kCargo).setAsString(code);
    }
    // If the committed value differs from the code, it is set again, so the body always ends up
    // with the chosen code.
    if (tdBody.FieldByName(kCargo).AsString() != code)
        tdBody.FieldByName(kCargo).setAsString(code);
    DoHideCargoPanel();
    GrdBody->setFocus();
}

void TFrmAncDatCargo::registerTypedCargo()
{
    TFrmModNewCargo dlg(book(), this);
    dlg.LblCargo->setText(FInput.FInputer.trimmed());
    if (dlg.exec() == QDialog::Accepted) {
        Dataset &goods = book().tdCargo;
        // If the insert fails, the panel is hidden and the error goes on to the caller.
        try {
            InsertNewCargo(book().cnMain, dlg.FRecord);
        } catch (...) {
            DoHideCargoPanel();
            throw;
        }
        // The filter is dropped and tdCargo re-read so the new goods appear. The dialog's
        // save-time choice carries over to the window's menu item.
        ClearShelfFilter(goods);
        m_cargoFiltered = false;
        goods.Requery();
        if (dlg.ChkDealWhenSave->isChecked())
            popJHDRegCargoWhenSave->setChecked(true);
    }
    DoHideCargoPanel();
}

void TFrmAncDatCargo::DoHideCargoPanel()
{
    // While the key that starts the first row is still being handled, the panel stays up during
    // that row's insert.
    if (m_typingStartsRow && tdBody.State() == DatasetState::Insert)
        return;
    // The typed text is cleared even in windows without a panel.
    FInput.clear();
    if (!PnlCargo)
        return;
    if (m_cargoFiltered) {
        ClearShelfFilter(book().tdCargo);
        m_cargoFiltered = false;
    }
    PnlCargo->hide();
}

void TFrmAncDatCargo::bodyGridEntered()
{
    if (!editing())
        return;
    FInput.clear();
    // Entering the body grid shows its footer help and folds the attachment pages, starting the
    // code input afresh.
    GrdBody->ShowFooterHelp();
    DoFoldAttPages();
}

// ---------------------------------------------------------------- the scan box

void TFrmAncDatCargo::makeScanBox()
{
    auto *box = new ScanEdit(TabScan);
    EdtScan = box;
    EdtScan->setObjectName(QStringLiteral("EdtScan"));
    EdtScan->setMaxLength(30);
    EdtScan->setPlaceholderText(QStringLiteral("请将光标放于此处开始扫描……"));
    QFont f = EdtScan->font();
    f.setPointSize(16);
    EdtScan->setFont(f);
    QPalette pal = EdtScan->palette();
    pal.setColor(QPalette::Base, WinColor::toQColor(13684991));
    pal.setColor(QPalette::Text, Qt::red);
    EdtScan->setPalette(pal);
    // A Chinese input method must never take the scanner's keys.
    EdtScan->setAttribute(Qt::WA_InputMethodEnabled, false);
    EdtScan->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    box->OnScanEnd = [this] { RunAction([this] { EdtScanKeyPress(); }, this); };
    // Wide enough for 30 digit-width characters, matching the 30-character limit, plus room for
    // the rule button.
    EdtScan->resize(QFontMetrics(f).horizontalAdvance(QLatin1Char('0')) * 30 + 100, QFontMetrics(f).height() + 10);

    BtnScanRule = new QToolButton(EdtScan);
    BtnScanRule->setObjectName(QStringLiteral("BtnScanRule"));
    BtnScanRule->setText(QStringLiteral("设置解析规则"));
    BtnScanRule->setCursor(Qt::ArrowCursor);
    BtnScanRule->setFocusPolicy(Qt::NoFocus);
    // Only garment books have barcode rules. When the button is shown, the text margin keeps typed
    // text out from under it; isVisibleTo asks about the button itself, since the box may not be
    // shown yet.
    BtnScanRule->setVisible(book().FIndustry == TIndustry::Garment);
    const int buttonWidth = BtnScanRule->sizeHint().width();
    BtnScanRule->setGeometry(EdtScan->width() - buttonWidth - 2, 2, buttonWidth, EdtScan->height() - 4);
    if (BtnScanRule->isVisibleTo(EdtScan))
        EdtScan->setTextMargins(0, 0, buttonWidth + 2, 0);
    connect(BtnScanRule, &QToolButton::clicked, this, [this] { RunAction([this] { EdtScanRightButtonClick(); }, this); });
}

// Beeps, clears the box for the next scan, then shows the message.
void TFrmAncDatCargo::scanFailed(const QString &text)
{
    BeepError();
    EdtScan->clear();
    ShowInfoBox(text, this);
}

void TFrmAncDatCargo::EdtScanKeyPress()
{
    const QString barcode = EdtScan->text().trimmed();
    if (barcode.isEmpty() || !editing())
        return;
    CargoScan scan = DecodeCargoBarcode(book(), barcode);
    if (!scan.found)
        return scanFailed(CargoScanMissText(book()));
    if (scan.unique && FUniqueBarcodes.contains(barcode))
        return scanFailed(QStringLiteral("条码%1已经扫描过了！").arg(barcode));
    // Unless lower case is allowed, the code is upper-cased to match the codes the body holds.
    if (!popAllowLowerCase->isChecked())
        scan.cargo = scan.cargo.toUpper();
    // A row still being edited is committed and posted first, so the scanned piece is not mixed
    // into it. If that post fails with DbError or StopSilently, the row is cancelled and the scan
    // still goes in.
    GrdBody->commitEditor();
    if (bodyEditing()) {
        try {
            tdBody.Post();
        } catch (const DbError &) {
            tdBody.Cancel();
        } catch (const StopSilently &) {
            tdBody.Cancel();
        }
    }
    CargoPiece piece;
    piece.cargo = scan.cargo;
    piece.column = scan.column;
    AddCargoPiece(tdBody, piece, [this] { tdBody.Post(); });
    // Recorded once its piece is in: a failed post leaves the label to be scanned again.
    if (scan.unique)
        FUniqueBarcodes.insert(barcode);
    EdtScan->clear();
    EdtScan->setFocus();
}

void TFrmAncDatCargo::EdtScanRightButtonClick()
{
    // Only book administrators may set barcode rules.
    if (!book().FAdminn) {
        ShowInfoBox(QStringLiteral("您没有执行此项操作的权限！"), this);
        return;
    }
    TFrmSetSizecodeBar dlg(book(), this);
    dlg.exec();
}

// ---------------------------------------------------------------- the stock list

void TFrmAncDatCargo::makeStockList()
{
    const TBookState &b = book();
    // The list and its viewport pass through the entry filter, which takes their keys and
    // double-clicks; m_entryFilter must exist by now.
    GrdStock = new TQGridEx(TabPick);
    GrdStock->setObjectName(QStringLiteral("GrdStock"));
    GrdStock->setNoIndicator(true);
    GrdStock->setFooterRowCount(0);
    GrdStock->setSumListActive(false);
    GrdStock->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GrdStock->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GrdStock->setUsePopHCompQty(false);
    GrdStock->setUsePopHCompMoney(false);
    GrdStock->setShowHitKeyHint(true);
    GrdStock->setReadOnly(true);
    GrdStock->setAllowEditing(false);
    GrdStock->setTextElideMode(Qt::ElideRight);
    GrdStock->installEventFilter(m_entryFilter);
    GrdStock->viewport()->installEventFilter(m_entryFilter);
    const bool garment = b.FIndustry == TIndustry::Garment;
    QStringList cols{kCargo};
    if (b.FIndustry == TIndustry::Food)
        cols << QStringLiteral("lotDate");
    cols << QStringLiteral("cgName") << QStringLiteral("unit");
    if (b.FUseSetPrice)
        cols << QStringLiteral("setPrice");
    if (garment)
        for (int k = 1; k <= b.FSizes; ++k)
            cols << SizeColumnName(k);
    cols << QStringLiteral("qty");
    for (int k = 1; k <= 6; ++k)
        cols << QStringLiteral("attr%1").arg(k);
    GrdStock->setColumns(cols);
    for (int c = 0; c < GrdStock->ColumnCount(); ++c) {
        GridColumn &col = GrdStock->Column(c);
        const QString &f = col.fieldName;
        if (f == kCargo) {
            col.title = b.FColNameCargo;
            col.width = 120;
        } else if (f == QLatin1String("lotDate")) {
            col.title = QStringLiteral("日期批号");
            col.width = 80;
        } else if (f == QLatin1String("cgName")) {
            col.title = b.FColNameCgName;
            col.width = garment ? 80 : 200;
        } else if (f == QLatin1String("unit")) {
            col.title = QStringLiteral("单位");
            col.width = 50;
        } else if (f == QLatin1String("setPrice")) {
            col.title = QStringLiteral("标牌价");
            col.width = 80;
        } else if (f == QLatin1String("qty")) {
            col.title = QStringLiteral("数量");
            col.width = 60;
        } else if (f.startsWith(QLatin1String("attr"))) {
            col.title = b.FAttrs[size_t(f.right(1).toInt() - 1)];
            col.width = 60;
        } else {
            // Any other column is a size column: "SZ03" gets the title "S03" until stockSizeTitles
            // sets the series' names.
            col.title = QStringLiteral("S%1").arg(f.mid(2));
            col.width = 30;
            col.displayFormat = QStringLiteral("#");
        }
        col.fixedTitle = true;
    }
    GrdStock->applyColumns();

    m_stockNotice = new QLabel(GrdStock);
    m_stockNotice->setObjectName(QStringLiteral("stockListNotice"));
    // The notice lets clicks through, so the list under it still receives them.
    m_stockNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont big = m_stockNotice->font();
    big.setPointSize(50);
    m_stockNotice->setFont(big);
    m_stockNotice->setText(QStringLiteral("无") + b.FCargoOral + QStringLiteral("资料！"));
    m_stockNotice->adjustSize();
    m_stockNotice->hide();
}

void TFrmAncDatCargo::DoOpenStockList(const QString &APlace)
{
    // The typed filter and its key display are reset before every read.
    FStockFilter.clear();
    GrdStock->FilterKeys.clear();
    m_stockNotice->hide();
    const TBookState &b = book();
    CargoStockRead read;
    read.industry = b.FIndustry;
    read.sizes = b.FIndustry == TIndustry::Garment ? b.FSizes : 0;
    read.useSetPrice = b.FUseSetPrice;
    read.cargoLen = b.FCargoLen;
    read.place = APlace;
    read.upTo = Clock::today();
    // The rows are read into a fresh dataset. The grid is pointed at it before the move frees the
    // old one, so the grid never shows a destroyed dataset.
    auto fresh = std::make_unique<Dataset>(&book().cnMain);
    try {
        ReadCargoStockList(book().cnMain, *fresh, read);
    } catch (const DbError &e) {
        // The list shown stays as it was.
        AppendErrLog(e.logText());
        ShowInfoBox(e.message(), this);
        return;
    }
    GrdStock->setDataset(fresh.get());
    tdStock = std::move(fresh);
    // Each scroll retitles the size columns, because in garment books the series can change from
    // row to row.
    tdStock->AfterScroll = [this](Dataset &) { stockSizeTitles(); };
    stockSizeTitles();
    layoutStockList();
}

void TFrmAncDatCargo::stockSizeTitles()
{
    if (book().FIndustry != TIndustry::Garment || !stockListOpen() || tdStock->ControlsDisabled())
        return;
    // One series names every row's sizes; else the current row's (S01 ... for an unknown one).
    const DataField *series = tdStock->FindField(QStringLiteral("sizeType"));
    // With FOneSize, the fixed FSizeTitle serves every row. Otherwise the current row's series is
    // used, and an empty list or an unknown series gives S01 and on.
    const QStringList titles = FOneSize ? FSizeTitle
                                        : CargoSizeTitles(book(), series && !tdStock->IsEmpty() ? series->AsString() : QString());
    const int first = GrdStock->columnOfField(SizeColumnName(1));
    // Titles go to consecutive columns starting at the first size column; nothing happens when the
    // list has no size column.
    for (int k = 0; k < titles.size() && first >= 0; ++k)
        GrdStock->setColumnTitle(first + k, titles[k]);
}

void TFrmAncDatCargo::layoutStockList()
{
    if (!GrdStock)
        return;
    GrdStock->setGeometry(0, 0, TabPick->width(), TabPick->height());
    // The notice is centred, 20 pixels above the list's middle.
    m_stockNotice->move((GrdStock->width() - m_stockNotice->width()) / 2,
                        (GrdStock->height() - m_stockNotice->height() - 40) / 2);
    if (!editing() || !BtnAttPick->isChecked())
        return;
    // The list's columns line up under the body's.
    QList<int> body, own;
    // Only visible body columns count, in display order, so list columns line up with what the
    // body shows.
    for (int c = 0; c < GrdBody->ColumnCount(); ++c)
        if (GrdBody->Column(c).visible)
            body << GrdBody->columnWidth(GrdBody->logicalOfColumn(c));
    for (int c = 0; c < GrdStock->ColumnCount(); ++c)
        own << GrdStock->Column(c).width;
    const QList<int> widths = CargoStockListWidths(body, GrdBody->indicatorWidth(), own, GrdStock->viewport()->width());
    for (int c = 0; c < GrdStock->ColumnCount(); ++c)
        GrdStock->setColumnWidth(GrdStock->logicalOfColumn(c), widths[c]);
}

void TFrmAncDatCargo::showStockNotice()
{
    QPalette pal = m_stockNotice->palette();
    // Each showing takes a random RGB colour for the text.
    pal.setColor(QPalette::WindowText, QColor::fromRgb(QRandomGenerator::global()->generate() & 0xFFFFFF));
    m_stockNotice->setPalette(pal);
    m_stockNotice->move((GrdStock->width() - m_stockNotice->width()) / 2,
                        (GrdStock->height() - m_stockNotice->height() - 40) / 2);
    m_stockNotice->raise();
    m_stockNotice->show();
}

void TFrmAncDatCargo::stockListKey(QChar key)
{
    m_stockNotice->hide();
    // A list that is closed, or empty before any filter, shows the notice. A list emptied by the
    // typed filter still takes keys, so Backspace can widen it again.
    if (!stockListOpen() || (tdStock->IsEmpty() && !tdStock->Filtered())) {
        showStockNotice();
        return;
    }
    if (key == QLatin1Char('+')) {
        if (tdStock->IsEmpty())
            showStockNotice();
        else
            DoAddStockItem();
        return;
    }
    // Space drops the whole filter. A comma only marks where the second term starts, without
    // filtering. Backspace and characters from '-' to 'z' refine the filter; any other key is
    // ignored.
    if (key == QLatin1Char(' ')) {
        FStockFilter.clear();
    } else if (key == QLatin1Char(',')) {
        FStockFilter.comma();   // the list is filtered anew at the next character
        GrdStock->FilterKeys = FStockFilter.filterKeys();
        GrdStock->viewport()->update();
        return;
    } else if (key == QLatin1Char('\b') || (key.unicode() >= '-' && key.unicode() <= 'z')) {
        FStockFilter.typed(key);
    } else {
        return;
    }
    GrdStock->FilterKeys = FStockFilter.filterKeys();
    FStockFilter.apply(*tdStock, QStringLiteral("pyCode"));
    GrdStock->viewport()->update();
    // Filtering moves the current row, so the size titles follow it.
    stockSizeTitles();
}

void TFrmAncDatCargo::DoAddStockItem()
{
    if (!stockListOpen() || tdStock->IsEmpty())
        return;
    // CheckEditing runs before the piece is built, so the window must allow editing.
    CheckEditing();
    const TBookState &b = book();
    CargoPiece piece;
    piece.cargo = tdStock->FieldByName(kCargo).AsString();
    if (b.FIndustry == TIndustry::Food) {
        piece.byLot = true;
        piece.lotDate = tdStock->FieldByName(QStringLiteral("lotDate")).value();
    }
    if (b.FIndustry == TIndustry::Garment) {
        const DataField *selected = GrdStock->SelectedField();
        // In garment books the piece counts in the selected size column. If a non-size column is
        // selected, the column stays empty, and by AddCargoPiece a found row is left as it was.
        if (selected && selected->fieldName().startsWith(QLatin1String("SZ"), Qt::CaseInsensitive))
            piece.column = selected->fieldName();
    } else {
        piece.column = QStringLiteral("qty");
    }
    GrdBody->commitEditor();
    // The body's scroll handling waits until the piece is in.
    const auto scrolled = std::exchange(tdBody.AfterScroll, nullptr);
    const auto restore = qScopeGuard([&] { tdBody.AfterScroll = scrolled; });
    if (bodyEditing())
        tdBody.Post();
    AddCargoPiece(tdBody, piece, [this] { tdBody.Post(); });
    // Once the piece is in, the size titles are set for whichever body row is now current.
    sizeTitlesOfCurrentRow();
}
