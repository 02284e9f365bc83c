/*
 * The till window lets the user pick stock from a shelf grid on the left into a cart grid on the
 * right, then check out. The constructor builds the widgets, menus and both grids and installs the
 * checkout hooks. The first show loads the ini settings and starts DoOpenShelf, whose worker
 * thread fills m_tdStock and posts back to shelfRead, which attaches the dataset to the grid.
 * Shelf keys go through eventFilter into EvtGrdStockOnKeyPress, which filters the shelf or adds
 * picks to m_cart, and BtnOKClick hands the cart to RunCheckout through a local adapter. m_tdStock
 * belongs to the worker until shelfRead runs, so every path that closes or reuses it calls
 * stopReader first.
 */
#include "PosMain.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "CargoPicture.h"
#include "IniFile.h"
#include "ModPrintInOption.h"
#include "PosMainDialogs.h"
#include "PosMainVip.h"
#include "ProgramDir.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"
#include "TavuHiddenText.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsQGrid.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"
#include "WinColor.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QThread>

namespace {

// One ini section holds both the column widths ("colw<n>") and the option flags ("optn..."), in
// LoadSettings and SaveSettings alike.
const QString kSection = QStringLiteral("POS");
// A garment pick off the size columns; kept in hidden form as the program's other built-in texts.
const char kOffSizeHidden[] =
    "4D88DB65CBA97DBB57FC19DD193ED327433FD043A0AB4085D518BC40E067A35EB467FE53BCBB92A86ED149C214F166B90736F21C6CEF69E84CED79A694FC26DF42FC36B480";

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The caller's edit pointer is set through the reference. The label is named "caption" because
// DoLayoutForm finds it by that name to size the field. No geometry is set here: DoLayoutForm
// places both the label and the edit.
QWidget *labelledField(const QString &title, QLineEdit *&edit, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QLabel(title, w);
    l->setObjectName(QStringLiteral("caption"));
    edit = new QLineEdit(w);
    return w;
}

// Decoded again on each call. DoAddShelfItem shows it when a garment pick is not on a size column.
QString OffSizeText()
{
    return HiddenTextCodec(QString::fromLatin1(kOffSizeHidden), false);
}

}  // namespace

// The build order matters: buildMenus needs the shelf panel and book attributes, and DoLayoutForm
// needs every widget. installCheckout comes last because it calls updateMenus, which reads the
// hooks it sets.
TFrmPosMain::TFrmPosMain(TBookState &book, QWidget *owner) : QDialog(owner), m_book(book), m_cart(book)
{
    setWindowTitle(QStringLiteral("沐禾进销存POS收银台"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1000, 640);
    buildWindow();
    buildMenus();
    buildShelfGrid();
    buildCartGrid();
    // Runs each time the cart creates its dataset, so the cart grid is rebound to the new dataset
    // and the discount flag starts over.
    m_cart.OnCreated = [this] {
        setCartGrid();
        FDiscountedd = false;   // a new cart may take the member discount again
    };

    // Members and the goods dialogs.
    m_vip = new TPosMainVip(m_book, *this, PnlVip);
    // Clearing the cart also clears the member panel, through the members' part.
    OnClearCart = [this](TFrmPosMain &) { m_vip->Clear(); };
    m_dialogs = std::make_unique<TPosTillDialogs>(m_book, this);
    // A plain alias of the owned dialogs. Other code tests dialogs for null before using
    // ConfirmPick or ReturnGoods.
    dialogs = m_dialogs.get();
    // Enter in the member or barcode field is theirs: it must not press a button of the till.
    BtnOK->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);
    BtnBack->setAutoDefault(false);
    BtnTool->setAutoDefault(false);
    BtnOption->setAutoDefault(false);

    // Lays the panels out once before the first show. installCheckout then sets the hooks that
    // updateMenus checks.
    DoLayoutForm();
    installCheckout();
}

// The reader thread writes into m_tdStock, so it is stopped and joined first. Both grids are then
// detached from their datasets before those members are destroyed.
TFrmPosMain::~TFrmPosMain()
{
    stopReader();
    if (GrdStock)
        GrdStock->setDataset(nullptr);
    if (GrdPos)
        GrdPos->setDataset(nullptr);
}

void TFrmPosMain::buildWindow()
{
    PnlTop = new QWidget(this);
    LblDateD = caption(QString(), PnlTop);
    LblStock = caption(QString(), PnlTop);
    LblShelf = caption(QStringLiteral("货架(F2)"), PnlTop);
    BtnTool = new QPushButton(QStringLiteral("工具箱"), PnlTop);
    BtnOption = new QPushButton(QStringLiteral("开关盒"), PnlTop);
    BtnBack = new QPushButton(QStringLiteral("返回"), PnlTop);
    PnlShelf = new QWidget(this);
    // The filter is only for the panel's Leave event, which turns the grid's hit-key hint back on.
    PnlShelf->installEventFilter(this);
    PnlScan = new QWidget(PnlShelf);
    PnlVipField = labelledField(QStringLiteral("会员卡(F5)"), EdtVip, PnlScan);
    PnlBarcodeField = labelledField(QStringLiteral("货品条码(F6)"), EdtBarcode, PnlScan);
    // The scan strip stays hidden until showEvent has read the two options that decide whether it
    // shows.
    PnlScan->hide();
    PnlCart = new QWidget(this);
    LblCart = caption(QStringLiteral("购物车(F3)"), PnlCart);
    PnlVip = new QWidget(PnlCart);   // the member's panel, filled by the members' part
    PnlVip->setObjectName(QStringLiteral("PnlVip"));
    PnlVip->hide();
    BtnOK = new QPushButton(QStringLiteral("确定 F8"), PnlCart);
    BtnCancel = new QPushButton(QStringLiteral("取消 F9"), PnlCart);

    // Every user action in the window, including the shortcuts and menu items below, runs inside
    // guardAction with the window as its parent.
    connect(BtnBack, &QPushButton::clicked, this, [this] { guardAction(this, [this] { reject(); }); });
    // Both menus pop up just below their button's bottom edge.
    connect(BtnTool, &QPushButton::clicked, this, [this] { PopTool->popup(BtnTool->mapToGlobal(QPoint(0, BtnTool->height()))); });
    connect(BtnOption, &QPushButton::clicked, this, [this] { PopOption->popup(BtnOption->mapToGlobal(QPoint(0, BtnOption->height()))); });
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        guardAction(this, [this] {
            if (DoCheckout)
                DoCheckout(*this);
        });
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { guardAction(this, [this] { DoClearCart(); }); });
    connect(EdtBarcode, &QLineEdit::returnPressed, this, [this] { guardAction(this, [this] { EdtBarcodeKeyPress(); }); });
    EdtBarcode->installEventFilter(this);   // Tab acts as Enter

    // The shortcuts are window-wide and also go through guardAction. Most of them only move the
    // focus.
    auto key = [this](Qt::Key k, std::function<void()> act) {
        auto *s = new QShortcut(QKeySequence(k), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, act] { guardAction(this, act); });
    };
    key(Qt::Key_F2, [this] { GrdStock->setFocus(); });
    key(Qt::Key_F3, [this] { GrdPos->setFocus(); });
    // F5 and F6 move the focus only while the strip and that field are both shown, so a hidden
    // edit never gets the focus.
    key(Qt::Key_F5, [this] {
        if (PnlScan->isVisible() && PnlVipField->isVisible())
            EdtVip->setFocus();
    });
    key(Qt::Key_F6, [this] {
        if (PnlScan->isVisible() && PnlBarcodeField->isVisible())
            EdtBarcode->setFocus();
    });
    key(Qt::Key_F8, [this] { BtnOK->setFocus(); });
    key(Qt::Key_F9, [this] { BtnCancel->setFocus(); });
}

void TFrmPosMain::buildMenus()
{
    PopTool = new QMenu(this);
    // Adds a tool item whose action runs guarded. updateMenus later finds the item again by this
    // caption text.
    auto tool = [this](const QString &text, std::function<void()> act) {
        QAction *a = PopTool->addAction(text);
        connect(a, &QAction::triggered, this, [this, act] { guardAction(this, act); });
        return a;
    };
    tool(QStringLiteral("设置小票样式"), [this] {
        if (ShowTicketSettings)
            ShowTicketSettings(*this);
    });
    tool(QStringLiteral("货架无库存退货"), [this] { ReturnNotOnShelf(); });
    tool(QStringLiteral("查找中文品名"), [this] { FindByName(); });
    tool(QStringLiteral("查看货品图片"), [this] {
        if (ShelfOpen() && !m_tdStock.IsEmpty())
            ShowCargoPicture(m_tdStock.FieldByName(QStringLiteral("cargo")).AsString(), m_book.FColNameCargo, this);
    });
    tool(QStringLiteral("检查显示隐藏列"), [this] { CheckShowHiddenColumns(); });
    tool(QStringLiteral("弹出钱箱"), [this] {
        if (OpenCashDrawer)
            OpenCashDrawer(*this);
    });
    // The enabled states are refreshed every time the menu opens, because they depend on the shelf
    // state and on the hooks.
    connect(PopTool, &QMenu::aboutToShow, this, [this] { updateMenus(); });

    PopOption = new QMenu(this);
    // Each option is checkable and keyed by its object name. option() looks it up by that name,
    // and the ini key is "optn" plus the name without its first three characters, so "popUseVip"
    // is stored as "optnUseVip".
    auto option = [this](const QString &name, const QString &text) {
        QAction *a = PopOption->addAction(text);
        a->setObjectName(name);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { guardAction(this, [this, a] { optionToggled(a); }); });
        m_options << a;
        return a;
    };
    option(QStringLiteral("popUseVip"), QStringLiteral("使用VIP会员功能"));
    option(QStringLiteral("PopUseBarcode"), QStringLiteral("使用条码扫描功能"));
    option(QStringLiteral("popOptionNeedConfirm"), QStringLiteral("录入货品时跳窗口确认"));
    option(QStringLiteral("popOptionDivRow"), QStringLiteral("相同货品按时间列不合并"));
    option(QStringLiteral("PopOptionUseCargoPY"), QStringLiteral("货品筛选使用品名拼音首字母"));
    PopOptAttrDiv = PopOption->addSeparator();
    PopOptAttrDiv->setObjectName(QStringLiteral("PopOptAttrDiv"));
    // Six attribute items, PopOptAttr1 to PopOptAttr6, titled from FAttrs[0] to FAttrs[5].
    // applyAttrColumns maps each one to the column attr1 to attr6.
    for (int k = 1; k <= 6; ++k)
        option(QStringLiteral("PopOptAttr%1").arg(k),
               QStringLiteral("显示“%1”列").arg(m_book.FAttrs[size_t(k - 1)]));

    PopCart = new QMenu(this);
    QAction *del = PopCart->addAction(QStringLiteral("删除一行"));
    connect(del, &QAction::triggered, this, [this] { guardAction(this, [this] { DeleteCartRow(); }); });
    // "Delete a row" is enabled only while the cart has rows.
    connect(PopCart, &QMenu::aboutToShow, this, [this, del] { del->setEnabled(m_cart.HasRows()); });
    updateMenus();
}

// tool() matches items by caption, so these strings must stay identical to those in buildMenus. A
// changed caption makes tool() return nullptr, and that nullptr is dereferenced here.
void TFrmPosMain::updateMenus()
{
    const bool open = ShelfOpen();
    const bool rows = open && !m_tdStock.IsEmpty();
    tool(QStringLiteral("设置小票样式"))->setEnabled(bool(ShowTicketSettings));
    tool(QStringLiteral("货架无库存退货"))->setEnabled(open && dialogs);
    tool(QStringLiteral("查找中文品名"))->setEnabled(rows);
    tool(QStringLiteral("查看货品图片"))->setEnabled(rows);
    tool(QStringLiteral("弹出钱箱"))->setEnabled(bool(OpenCashDrawer));
    // The attribute items and their separator are shown only while a shelf is open.
    PopOptAttrDiv->setVisible(open);
    for (int k = 1; k <= 6; ++k)
        option(QStringLiteral("PopOptAttr%1").arg(k))->setVisible(open);
}

// A linear search by object name that returns nullptr for an unknown name. Callers dereference the
// result directly, so every name they pass must be one added in buildMenus.
QAction *TFrmPosMain::option(const QString &name) const
{
    for (QAction *a : m_options)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QAction *TFrmPosMain::tool(const QString &text) const
{
    for (QAction *a : PopTool->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The columns depend on the industry: Food inserts lotDate after cargo, and Garment inserts FSizes
// size columns before qty. The six attr columns always come last. For a garment book with three
// sizes, that gives cargo, cgName, unit, retPrice, three size columns, qty, then attr1 to attr6.
void TFrmPosMain::buildShelfGrid()
{
    GrdStock = new TQGridEx(PnlShelf);
    GrdStock->setObjectName(QStringLiteral("GrdStock"));
    GrdStock->setFooterRowCount(0);
    GrdStock->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GrdStock->setColor(QApplication::palette().color(QPalette::Button));
    GrdStock->setUsePopHCompQty(false);
    GrdStock->setUsePopHCompMoney(false);
    GrdStock->setShowTransHint(true);
    GrdStock->setReadOnly(true);
    GrdStock->installEventFilter(this);
    GrdStock->viewport()->installEventFilter(this);
    // The shelf's fields are defined before any read, so defaultColumnWidth can look up field
    // types while the grid still has no dataset.
    DefinePosShelfFields(m_tdStock, m_book.FIndustry, m_book.FSizes, m_book.FCargoLen);
    QStringList cols{QStringLiteral("cargo")};
    if (m_book.FIndustry == TIndustry::Food)
        cols << QStringLiteral("lotDate");
    cols << QStringLiteral("cgName") << QStringLiteral("unit") << QStringLiteral("retPrice");
    if (m_book.FIndustry == TIndustry::Garment)
        for (int k = 1; k <= m_book.FSizes; ++k)
            cols << SizeColumnName(k);
    cols << QStringLiteral("qty");
    for (int k = 1; k <= 6; ++k)
        cols << QStringLiteral("attr%1").arg(k);
    GrdStock->setColumns(cols);
    for (int c = 0; c < GrdStock->ColumnCount(); ++c) {
        GridColumn &col = GrdStock->Column(c);
        const QString f = col.fieldName;
        if (f == QLatin1String("cargo")) {
            col.title = m_book.FColNameCargo;
            col.width = 120;
        } else if (f == QLatin1String("lotDate")) {
            col.title = QStringLiteral("日期批号");
            col.width = 80;
        } else if (f == QLatin1String("cgName")) {
            col.title = m_book.FColNameCgName;
            col.width = 200;
        } else if (f == QLatin1String("unit")) {
            col.title = QStringLiteral("单位");
            col.width = 50;
        } else if (f == QLatin1String("retPrice")) {
            col.title = QStringLiteral("零售价");
            col.width = 80;
            col.displayFormat = m_book.FPriceFormat;
        } else if (f.startsWith(QLatin1String("SZ"))) {
            col.title = QStringLiteral("S%1").arg(f.mid(2));
            col.width = 30;
            col.displayFormat = QStringLiteral("#");
        } else if (f == QLatin1String("qty")) {
            col.title = QStringLiteral("库存数");
            col.width = 70;
        } else {
            col.title = m_book.FAttrs[size_t(f.right(1).toInt() - 1)];
            col.width = 120;
            col.visible = false;
        }
    }
    GrdStock->applyColumns();
    // A double click adds one unit of the current row. eventFilter swallows double clicks on an
    // empty shelf before they reach here.
    connect(GrdStock, &QAbstractItemView::doubleClicked, this, [this] { guardAction(this, [this] { DoAddShelfItem(true); }); });

    // The label lets mouse events through to the grid and stays hidden until showEmptyShelf.
    // DoLayoutForm keeps it centred.
    auto *notice = new QLabel(QStringLiteral("货架无库存！"), GrdStock);
    notice->setObjectName(QStringLiteral("emptyShelfNotice"));
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont big = notice->font();
    big.setPointSize(50);
    notice->setFont(big);
    notice->hide();
}

void TFrmPosMain::buildCartGrid()
{
    GrdPos = new TMhDBGrid(PnlCart);
    GrdPos->setObjectName(QStringLiteral("GrdPos"));
    GrdPos->setFooterRowCount(1);
    // Rows are two text lines tall, so the word-wrapped item text fits.
    GrdPos->setDefaultRowHeight(2 * QFontMetrics(GrdPos->font()).height() + 6);
    GrdPos->setEnterAsTab(true);
    GrdPos->setWordWrap(true);
    QFont bold = GrdPos->font();
    bold.setBold(true);
    GrdPos->setFooterFont(bold);
    GrdPos->setFooterColor(QApplication::palette().color(QPalette::Button));
    GrdPos->installEventFilter(this);
    GrdPos->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GrdPos, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { PopCart->popup(GrdPos->viewport()->mapToGlobal(p)); });
    // Leaving a cart column posts the line being edited.
    // A line just appended by a pick or a scan moves the current cell too: it is not the user's edit.
    connect(GrdPos, &DataGrid::selectedColumnChanged, this, [this] {
        if (GrdPos->hasFocus() && m_cart.tdPos.Modified())
            guardAction(this, [this] { m_cart.EndEdit(); });
    });
    // The focused cell gets one fixed colour with black text, and other cells of the selected row
    // get a second colour.
    GrdPos->OnDrawColumnCell = [](DataGrid &, GridCellLook &look) {
        if (look.focused) {
            look.background = WinColor::toQColor(1415521);
            look.text = Qt::black;
        } else if (look.selectedRow) {
            look.background = WinColor::toQColor(10153908);
        }
    };
    // With no cart rows, the typed key is nulled so the grid ignores it, and the user is told to
    // pick from the shelf first.
    GrdPos->OnKeyPress = [this](DataGrid &, QChar &key) {
        if (!m_cart.HasRows()) {
            key = QChar();
            ShowInfoBox(QStringLiteral("请在左边“库存货架”上，使用鼠标双击或者键盘筛选法，选择%1！").arg(m_book.FCargoOral), this);
        }
    };
}

// Runs through OnCreated each time the cart's dataset is created, rebinding the four columns and
// their footers.
void TFrmPosMain::setCartGrid()
{
    GrdPos->setDataset(&m_cart.tdPos);
    GrdPos->setColumns({QStringLiteral("cgInfo"), QStringLiteral("actPrice"), QStringLiteral("qty"), QStringLiteral("actMoney")});
    auto set = [this](int c, const QString &title, int width) {
        GridColumn &col = GrdPos->Column(c);
        col.title = title;
        col.width = width;
    };
    set(0, m_book.FCargoOral, 180);
    set(1, QStringLiteral("单价"), 55);
    set(2, QStringLiteral("数量"), 40);
    set(3, QStringLiteral("金额"), 70);
    // The footer shows a static "Total:" caption under the item text and sums under quantity and
    // money. PrintTicket and the checkout read those footer texts.
    GrdPos->Column(0).footerType = FooterValueType::StaticText;
    GrdPos->Column(0).footerText = QStringLiteral("合计：");
    GrdPos->Column(0).readOnly = true;
    GrdPos->Column(1).displayFormat = m_book.FPriceFormat;
    // A plain decimal: "¥" has no GBK code for the tickets that read the footer.
    GrdPos->Column(2).footerType = FooterValueType::Sum;
    GrdPos->Column(2).footerFormat = QStringLiteral("0.####");
    GrdPos->Column(3).footerType = FooterValueType::Sum;
    GrdPos->Column(3).footerFormat = m_book.FMoneyFormat;
    GrdPos->Column(3).displayFormat = m_book.FMoneyFormat;
    fitCartColumns();
}

// The early return covers calls before setCartGrid has bound the four columns, such as
// DoLayoutForm in the constructor. With a viewport 402 wide, room is 400, and the columns get 208,
// 63 and 46, which are 180, 55 and 40 times 400/345 truncated. The last column takes the remaining
// 83.
void TFrmPosMain::fitCartColumns()
{
    if (GrdPos->ColumnCount() != 4)
        return;
    // The cart's four columns share the grid's width in their proportions.
    static constexpr int kWidths[] = {180, 55, 40, 70};
    const int total = 180 + 55 + 40 + 70;
    // The room never drops below half the design total (172), however narrow the viewport.
    const int room = std::max(total / 2, GrdPos->viewport()->width() - 2);
    int used = 0;
    for (int c = 0; c < 3; ++c) {
        GrdPos->Column(c).width = kWidths[c] * room / total;
        used += GrdPos->Column(c).width;
    }
    // The last column takes the remainder, so the four widths add up to room exactly despite the
    // truncation.
    GrdPos->Column(3).width = room - used;
    GrdPos->applyColumns();
}

// ---------------------------------------------------------------- showing and closing

void TFrmPosMain::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    guardAction(this, [this] {
        LoadSettings();
        // The strip shows when either the member option or the barcode option was saved as
        // checked.
        const bool strip = option(QStringLiteral("popUseVip"))->isChecked() || option(QStringLiteral("PopUseBarcode"))->isChecked();
        PnlScan->setVisible(strip);
        PnlVipField->setVisible(strip);
        PnlBarcodeField->setVisible(strip);
        DoLayoutForm();
        // LblStock holds the place, which RunPointOfSale sets before exec, so the shelf read
        // starts here with that place.
        DoOpenShelf(LblStock->text());
        setFilterCaption();
        GrdStock->setFocus();
    });
}

// The reader is stopped before the settings are saved and the dialog closes, so no worker still
// writes into m_tdStock after closing.
void TFrmPosMain::done(int result)
{
    stopReader();
    guardAction(this, [this] { SaveSettings(); });
    QDialog::done(result);
}

QString TFrmPosMain::iniPath() const
{
    return JoinPath(ProgramDir::path(), QStringLiteral("MhQeSet.ini"));
}

// The width is taken from the field type: a Text field of size 20 gets 5 × 21 = 105, dates get
// 100, integers get 40, and other types get 80. The result is never below 40, and a column with no
// matching field gets 80.
int TFrmPosMain::defaultColumnWidth(int col) const
{
    // The grid has no dataset until the shelf is read: the shelf's own fields.
    const DataField *f = m_tdStock.FindField(GrdStock->Column(col).fieldName);
    if (!f)
        return 80;
    int w = 80;
    switch (f->dataType()) {
    case DbType::Text: w = int(5 * (f->size() + 1)); break;
    case DbType::Date:
    case DbType::DateTime: w = 100; break;
    case DbType::Integer: w = 40; break;
    default: break;
    }
    return std::max(40, w);
}

// The sign of each "colw<n>" value carries visibility: a positive value means shown at that width,
// and a negative one means hidden with its absolute value kept as the width. Zero keeps the
// current width and leaves the column shown. The keys go by column position, so the industry's
// column list decides which width lands where.
void TFrmPosMain::LoadSettings()
{
    IniFile ini(iniPath());
    ini.load();
    for (int c = 0; c < GrdStock->ColumnCount(); ++c) {
        const int v = ini.readInt(kSection, QStringLiteral("colw%1").arg(c), defaultColumnWidth(c));
        GridColumn &col = GrdStock->Column(c);
        if (v != 0)
            col.width = std::abs(v);
        col.visible = v >= 0;
    }
    GrdStock->applyColumns();
    for (QAction *a : m_options)
        a->setChecked(ini.readBool(kSection, QStringLiteral("optn") + a->objectName().mid(3), false));
    option(QStringLiteral("PopOptionUseCargoPY"))->setChecked(m_book.FUseCargoPY);
    m_cart.divRow = option(QStringLiteral("popOptionDivRow"))->isChecked();
}

void TFrmPosMain::SaveSettings()
{
    IniFile ini(iniPath());
    ini.load();
    for (int c = 0; c < GrdStock->ColumnCount(); ++c) {
        const GridColumn &col = GrdStock->Column(c);
        // A hidden column reports a shown width of 0, so its stored width is used instead.
        const int w = GrdStock->columnWidth(GrdStock->logicalOfColumn(c)) > 0 ? GrdStock->columnWidth(GrdStock->logicalOfColumn(c)) : col.width;
        // A hidden column is saved as minus the larger of the two widths, which LoadSettings reads
        // back as hidden with that width.
        ini.writeInt(kSection, QStringLiteral("colw%1").arg(c), col.visible ? w : -std::max(w, col.width));
    }
    for (QAction *a : m_options)
        ini.writeBool(kSection, QStringLiteral("optn") + a->objectName().mid(3), a->isChecked());
    QString error;
    // A failed save is raised as a DbError. done calls this inside guardAction.
    if (!ini.save(&error))
        throw DbError(DbError::Generic, error);
}

// ---------------------------------------------------------------- layout

void TFrmPosMain::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    DoLayoutForm();
}

// A 36-pixel bar runs across the top, the shelf takes 62% of the width and the cart the rest. With
// a width of 1000, shelfW is 620 and each top label is 620/3 − 8 = 198 wide, placed at x = 4, 210
// and 416. The tool button starts at x = 620.
void TFrmPosMain::DoLayoutForm()
{
    const int w = width(), h = height();
    const int top = 36;
    const int shelfW = w * 62 / 100;
    PnlTop->setGeometry(0, 0, w, top);
    const int third = std::max(10, shelfW / 3 - 8);
    int x = 4;
    for (QLabel *l : {LblDateD, LblStock, LblShelf}) {
        l->setGeometry(x, 6, third, top - 12);
        x += third + 8;
    }
    BtnTool->setGeometry(shelfW, 5, 70, top - 10);
    BtnOption->setGeometry(BtnTool->geometry().right() + 1 + 3, 5, 70, top - 10);
    BtnBack->setGeometry(w - 4 - 70, 5, 70, top - 10);
    PnlShelf->setGeometry(0, top, shelfW, h - top);
    PnlCart->setGeometry(shelfW, top, w - shelfW, h - top);

    // The scan strip is 34 pixels tall when shown, and the shelf grid gives up that height at the
    // bottom.
    const int stripH = PnlScan->isVisible() ? 34 : 0;
    GrdStock->setGeometry(2, 0, shelfW - 4, PnlShelf->height() - stripH);
    PnlScan->setGeometry(0, PnlShelf->height() - stripH, shelfW, stripH);
    const bool both = PnlVipField->isVisible() && PnlBarcodeField->isVisible();
    // When both fields show in a strip narrower than 550, the edits shrink from 120 and 180 to 80
    // and 110.
    const bool narrow = both && PnlScan->width() < 550;
    const int vipW = narrow ? 80 : 120, codeW = narrow ? 110 : 180;
    const auto fieldWidth = [](QWidget *f, int edit) {
        return f->findChild<QLabel *>(QStringLiteral("caption"))->sizeHint().width() + 4 + edit;
    };
    int total = 0;
    if (PnlVipField->isVisible())
        total += fieldWidth(PnlVipField, vipW);
    if (PnlBarcodeField->isVisible())
        total += fieldWidth(PnlBarcodeField, codeW) + (total ? 12 : 0);
    // The fields are centred in the strip, with a 12-pixel gap between them. x is clamped to 0
    // when they are wider than the strip.
    x = std::max(0, (PnlScan->width() - total) / 2);
    for (auto [field, edit, ew] : {std::tuple{PnlVipField, EdtVip, vipW}, std::tuple{PnlBarcodeField, EdtBarcode, codeW}}) {
        if (!field->isVisible())
            continue;
        QLabel *l = field->findChild<QLabel *>(QStringLiteral("caption"));
        const int lw = l->sizeHint().width();
        field->setGeometry(x, 4, lw + 4 + ew, 26);
        l->setGeometry(0, 0, lw, 26);
        edit->setGeometry(lw + 4, 0, ew, 26);
        x += lw + 4 + ew + 12;
    }

    const int cw = PnlCart->width(), ch = PnlCart->height();
    LblCart->setGeometry(0, 0, cw, 24);
    const int btnH = 40;
    // The cart panel stacks a 24-pixel title, the grid, a 60-pixel member panel when shown, and
    // the 40-pixel button row.
    const int vipH = PnlVip->isVisible() ? 60 : 0;
    GrdPos->setGeometry(2, 24, cw - 4, ch - 24 - btnH - vipH - 8);
    PnlVip->setGeometry(2, ch - btnH - vipH - 4, cw - 4, vipH);
    fitCartColumns();
    BtnOK->setGeometry(4, ch - btnH - 2, cw / 2 - 6, btnH - 4);
    BtnCancel->setGeometry(cw / 2 + 2, ch - btnH - 2, cw / 2 - 6, btnH - 4);
    // The centre is worked out with 40 pixels taken off the grid's height, which lifts the notice
    // 20 pixels above the middle.
    if (QLabel *n = GrdStock->findChild<QLabel *>(QStringLiteral("emptyShelfNotice"))) {
        n->adjustSize();
        n->move((GrdStock->width() - n->width()) / 2, (GrdStock->height() - 40 - n->height()) / 2);
    }
}

// Toggling the member or barcode option shows only that field, and the strip stays while either
// option is on. The confirm option needs no action here, because DoAddShelfItem reads it at each
// pick.
void TFrmPosMain::optionToggled(QAction *item)
{
    const QString name = item->objectName();
    if (name == QLatin1String("popUseVip") || name == QLatin1String("PopUseBarcode")) {
        const bool vip = option(QStringLiteral("popUseVip"))->isChecked();
        const bool code = option(QStringLiteral("PopUseBarcode"))->isChecked();
        (name == QLatin1String("popUseVip") ? PnlVipField : PnlBarcodeField)->setVisible(item->isChecked());
        PnlScan->setVisible(vip || code);
        DoLayoutForm();
    } else if (name == QLatin1String("popOptionDivRow")) {
        m_cart.divRow = item->isChecked();
    } else if (name == QLatin1String("PopOptionUseCargoPY")) {
        setFilterCaption();
    } else if (name.startsWith(QLatin1String("PopOptAttr"))) {
        applyAttrColumns();
    }
}

// "PopOptAttr3" ends in "Attr3", which lowered is the field "attr3". An item whose column is not
// in the grid is skipped.
void TFrmPosMain::applyAttrColumns()
{
    for (int k = 1; k <= 6; ++k) {
        // The item's name, last five characters lower-cased, is the field's.
        const QString field = option(QStringLiteral("PopOptAttr%1").arg(k))->objectName().right(5).toLower();
        const int c = GrdStock->columnOfField(field);
        if (c >= 0)
            GrdStock->Column(c).visible = option(QStringLiteral("PopOptAttr%1").arg(k))->isChecked();
    }
    GrdStock->applyColumns();
}

// The caption names the column that typed filter text matches: the name's pinyin initials when
// that option is on, otherwise the cargo code. This matches filterField's choice of "pyCode" or
// "cargo".
void TFrmPosMain::setFilterCaption()
{
    GrdStock->FilterByText = option(QStringLiteral("PopOptionUseCargoPY"))->isChecked()
                                 ? m_book.FColNameCgName + QStringLiteral("拼音声母")
                                 : m_book.FColNameCargo;
    GrdStock->viewport()->update();
}

// Shows every non-attribute column again at its shown or stored width, at least 10. This brings
// back columns that were hidden through saved negative widths. Attribute columns are left to their
// menu items.
void TFrmPosMain::CheckShowHiddenColumns()
{
    for (int c = 0; c < GrdStock->ColumnCount(); ++c) {
        GridColumn &col = GrdStock->Column(c);
        if (col.fieldName.startsWith(QLatin1String("attr")))
            continue;
        col.visible = true;
        const int shown = GrdStock->columnWidth(GrdStock->logicalOfColumn(c));
        col.width = std::max(10, shown > 0 ? shown : col.width);
    }
    GrdStock->applyColumns();
}

// ---------------------------------------------------------------- the shelf

void TFrmPosMain::DoOpenShelf(const QString &place)
{
    stopReader();
    shelfFilter.clear();
    GrdStock->FilterKeys.clear();
    GrdStock->setDataset(nullptr);
    ClearShelfFilter(m_tdStock);
    m_tdStock.AfterScroll = nullptr;
    m_tdStock.Close();

    PosShelfRead read;
    read.industry = m_book.FIndustry;
    read.sizes = m_book.FSizes;
    read.place = place;
    // The date comes from LblDateD as ISO text. Other text gives an invalid date.
    read.upTo = QDate::fromString(LblDateD->text(), Qt::ISODate);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_shelfConn = std::make_unique<DbConnection>();
    JetConnString(m_book.cnMain.path()).applyTo(*m_shelfConn);
    auto cancel = m_cancel;
    QPointer<TFrmPosMain> self(this);
    // Called on the worker thread. It posts the progress to the GUI thread, where the QPointer
    // guards against a window already destroyed. It returns false to ReadPosShelf once the cancel
    // flag is set.
    read.progress = [cancel, self](int done, int total) {
        QMetaObject::invokeMethod(qApp, [self, done, total] {
            if (self && self->m_progress) {
                self->m_progress->setMaximum(total);
                self->m_progress->setValue(done);
            }
        }, Qt::QueuedConnection);
        return !cancel->load();
    };
    m_progress = new QProgressDialog(QStringLiteral("正在读取货架库存……"), QStringLiteral("取消"), 0, 1, this);
    m_progress->setWindowTitle(windowTitle());
    // The dialog appears only if the read takes over half a second. It neither closes nor resets
    // itself: shelfRead or stopReader removes it.
    m_progress->setMinimumDuration(500);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, [cancel] { cancel->store(true); });
    DbConnection *conn = m_shelfConn.get();
    Dataset *target = &m_tdStock;
    // The worker gets raw pointers to m_shelfConn and m_tdStock. Both must outlive the thread,
    // which is why stopReader and shelfRead join it before resetting either one.
    m_reader = QThread::create([conn, target, read, self] {
        bool ok = false;
        QString error;
        try {
            ok = ReadPosShelf(*conn, *target, read);
            if (ok) {
                FillShelfPyCodes(*target);
                target->First();
            }
        } catch (const DbError &e) {
            error = e.message();
            AppendErrLog(e.logText());
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        conn->close();
        QMetaObject::invokeMethod(qApp, [self, ok, error] {
            if (self)
                self->shelfRead(ok, error);
        }, Qt::QueuedConnection);
    });
    m_reader->start();
}

// Sets the cancel flag and blocks until the worker ends, so m_tdStock is free afterwards.
void TFrmPosMain::stopReader()
{
    if (!m_reader)
        return;
    if (m_cancel)
        m_cancel->store(true);
    m_reader->wait();
    delete m_reader;
    m_reader = nullptr;
    if (m_progress)
        m_progress->deleteLater();
}

// Runs on the GUI thread, queued by the worker once it has finished. The thread is joined and
// deleted, and the worker's connection is dropped.
void TFrmPosMain::shelfRead(bool ok, const QString &error)
{
    if (m_reader) {
        m_reader->wait();
        delete m_reader;
        m_reader = nullptr;
    }
    m_shelfConn.reset();
    if (m_progress)
        m_progress->deleteLater();
    if (!ok) {
        // Cancelled or failed: the till closes as it was.
        if (!error.isEmpty())
            ShowWarningBox(error, this);
        m_tdStock.Close();
        // A failed or cancelled read closes the whole till, not just the shelf.
        reject();
        return;
    }
    HideOldLotDates(m_tdStock);
    // Each scroll retitles the size columns, because their titles depend on the current row's size
    // series.
    m_tdStock.AfterScroll = [this](Dataset &) { RetitleSizes(); };
    GrdStock->setDataset(&m_tdStock);
    applyAttrColumns();
    RetitleSizes();
    updateMenus();
    if (isVisible())
        GrdStock->setFocus();
    emit shelfOpened();
}

// Garment only. The titles come from the current row's sizeType series, and an empty shelf uses an
// empty series. ShelfSizeTitles must return at least FSizes titles, because they are indexed 0 to
// FSizes−1.
void TFrmPosMain::RetitleSizes()
{
    if (m_book.FIndustry != TIndustry::Garment || !ShelfOpen())
        return;
    const QString series = m_tdStock.IsEmpty() ? QString() : m_tdStock.FieldByName(QStringLiteral("sizeType")).AsString();
    const QStringList titles = ShelfSizeTitles(m_book.tdSize, series, m_book.FSizes);
    for (int k = 1; k <= m_book.FSizes; ++k) {
        const int c = GrdStock->columnOfField(SizeColumnName(k));
        if (c >= 0 && GrdStock->Column(c).title != titles[k - 1]) {
            GrdStock->Column(c).title = titles[k - 1];
            GrdStock->horizontalHeader()->viewport()->update();
        }
    }
    GrdStock->applyColumns();
}

QString TFrmPosMain::filterField() const
{
    return option(QStringLiteral("PopOptionUseCargoPY"))->isChecked() ? QStringLiteral("pyCode") : QStringLiteral("cargo");
}

// Each showing takes a random colour from a value below 0x1000000 and re-centres the notice.
// m_emptyNotice records that it was shown.
void TFrmPosMain::showEmptyShelf()
{
    m_emptyNotice = true;
    auto *n = GrdStock->findChild<QLabel *>(QStringLiteral("emptyShelfNotice"));
    const quint32 c = QRandomGenerator::global()->bounded(0x1000000u);
    n->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(WinColor::toQColor(c).name()));
    n->adjustSize();
    n->move((GrdStock->width() - n->width()) / 2, (GrdStock->height() - 40 - n->height()) / 2);
    n->show();
    n->raise();
}

// Reads and resets the flag in one call, so each showing is reported once.
bool TFrmPosMain::takeEmptyShelfNotice()
{
    const bool was = m_emptyNotice;
    m_emptyNotice = false;
    return was;
}

// A closed shelf, or an empty one with no filter, only shows the notice. An empty shelf that is
// filtered still takes keys, so the filter can be cleared. Add and TakeBack put +1 or −1 of the
// current row into the cart, and Enter moves to the cart only when it has rows.
void TFrmPosMain::EvtGrdStockOnKeyPress(QChar &key)
{
    if (!ShelfOpen() || (m_tdStock.IsEmpty() && !m_tdStock.Filtered())) {
        showEmptyShelf();
        return;
    }
    switch (TPosShelfFilter::kindOf(key)) {
    case TPosShelfFilter::Key::Add:
        DoAddShelfItem(true);
        return;
    case TPosShelfFilter::Key::TakeBack:
        DoAddShelfItem(false);
        return;
    case TPosShelfFilter::Key::Enter:
        if (m_cart.HasRows())
            GrdPos->setFocus();
        return;
    case TPosShelfFilter::Key::Clear:
        shelfFilter.clear();
        GrdStock->FilterKeys.clear();
        ClearShelfFilter(m_tdStock);
        break;
    case TPosShelfFilter::Key::Comma:
        // A comma the filter refuses is nulled. eventFilter consumes the event either way.
        if (!shelfFilter.comma())
            key = QChar();
        return;
    case TPosShelfFilter::Key::Text:
        shelfFilter.typed(key);
        GrdStock->FilterKeys = shelfFilter.filterKeys();
        // The filter is applied when the typed filter is empty, the shelf still has rows, or a
        // filter is already active.
        if (shelfFilter.FSFilter.isEmpty() || !m_tdStock.IsEmpty() || m_tdStock.Filtered())
            shelfFilter.apply(m_tdStock, filterField());
        break;
    case TPosShelfFilter::Key::None:
        return;
    }
    // Clearing or filtering can change the current row, so the size titles are redone.
    RetitleSizes();
    GrdStock->viewport()->update();
}

// Prompts for up to 20 characters and does nothing on cancel or empty text. A contains-match on
// the name replaces any typed filter, and FilterKeys shows that text.
void TFrmPosMain::FindByName()
{
    QString text;
    if (!InputTextBox(QStringLiteral("查找") + m_book.FCargoOral, QStringLiteral("大概") + m_book.FColNameCgName + QStringLiteral("："), 20, text) ||
        text.isEmpty())
        return;
    shelfFilter.clear();
    GrdStock->FilterKeys = text;
    FilterShelfContains(m_tdStock, QStringLiteral("cgName"), text);
    RetitleSizes();
    GrdStock->viewport()->update();
}

// The grids are checked because PnlShelf gets its filter before the grids exist. Events then pass
// straight through.
bool TFrmPosMain::eventFilter(QObject *watched, QEvent *event)
{
    if (!GrdStock || !GrdPos)
        return QDialog::eventFilter(watched, event);
    if (watched == GrdStock && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        QChar key;
        // Return maps to '\r', Backspace to '\b', and one printable character without Ctrl or Alt
        // maps to itself. Other keys, such as arrows, reach the grid unchanged.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            key = QLatin1Char('\r');
        else if (ke->key() == Qt::Key_Backspace)
            key = QLatin1Char('\b');
        else if (ke->text().size() == 1 && ke->text().at(0).isPrint() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            key = ke->text().at(0);
        if (!key.isNull()) {
            // key is captured by reference so the handler can null it. The event is consumed
            // whenever a key was mapped.
            guardAction(this, [this, &key] { EvtGrdStockOnKeyPress(key); });
            return true;
        }
    } else if (watched == GrdStock->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Swallowed so the grid's doubleClicked signal, and with it DoAddShelfItem, never fires on
        // an empty shelf.
        if (!ShelfOpen() || m_tdStock.IsEmpty()) {
            showEmptyShelf();
            return true;
        }
    } else if (watched == GrdStock->viewport() && event->type() == QEvent::MouseButtonPress) {
        GrdStock->findChild<QLabel *>(QStringLiteral("emptyShelfNotice"))->hide();
    } else if (watched == PnlShelf && event->type() == QEvent::Leave) {
        GrdStock->setShowHitKeyHint(true);
    } else if (watched == GrdPos && event->type() == QEvent::FocusIn) {
        // Focusing the cart makes sure its dataset exists, which can fire OnCreated and rebind the
        // grid.
        guardAction(this, [this] { m_cart.EnsureCart(); });
    } else if (watched == EdtBarcode && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        // Consumed so Tab does not move the focus away from the barcode edit.
        guardAction(this, [this] { EdtBarcodeKeyPress(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the cart

void TFrmPosMain::DoAddShelfItem(bool add)
{
    if (!ShelfOpen() || m_tdStock.IsEmpty())
        return;
    const DataField *column = GrdStock->SelectedField();
    const bool garment = m_book.FIndustry == TIndustry::Garment;
    if (garment && (!column || !column->fieldName().contains(QLatin1String("SZ"), Qt::CaseInsensitive))) {
        ShowInfoBox(OffSizeText(), this);
        return;
    }
    TPosPick pick;
    pick.cargo = m_tdStock.FieldByName(QStringLiteral("cargo")).AsString();
    if (m_book.FIndustry == TIndustry::Food) {
        const QVariant lot = m_tdStock.FieldByName(QStringLiteral("lotDate")).value();
        pick.lotText = lot.isNull() ? QString() : lot.toDate().toString(Qt::ISODate);
    }
    if (garment) {
        bool ok = false;
        // The size index is read from the column name's last two characters. When they are not a
        // number, size 1 is used.
        const int n = column->fieldName().right(2).toInt(&ok);
        pick.sizeIndex = ok ? n : 1;
        pick.sizeName = GrdStock->columnTitle(GrdStock->SelectedIndex());
    }
    // Always one unit: +1 to add, −1 to take back.
    pick.qty = Currency::fromInt(add ? 1 : -1);
    pick.price = m_tdStock.FieldByName(QStringLiteral("retPrice")).AsCurrency();
    const QString cgName = m_tdStock.FieldByName(QStringLiteral("cgName")).AsString();
    const QString unit = m_tdStock.FieldByName(QStringLiteral("unit")).AsString();
    // When confirmation is on, the dialog can change the pick. Cancelling it returns the focus to
    // the shelf and adds nothing.
    if (option(QStringLiteral("popOptionNeedConfirm"))->isChecked() && dialogs) {
        // Shows the size name for garments and the lot date for other industries. The quantity is
        // shown with no decimals.
        TPosConfirm c{pick.cargo, cgName, unit, garment ? pick.sizeName : pick.lotText, pick.price.toPlainString(), pick.qty.toString(0)};
        if (!dialogs->ConfirmPick(c)) {
            GrdStock->setFocus();
            return;
        }
        pick = PickFromConfirm(pick, c, add);
    }
    m_cart.AddPick(pick, cgName, unit);
    // The footer sums are recomputed after every change to the cart's rows.
    GrdPos->recalcFooterSums();
}

// Adds goods returned without shelf stock through the goods dialog. It needs an open shelf and the
// dialogs.
void TFrmPosMain::ReturnNotOnShelf()
{
    if (!ShelfOpen() || !dialogs)
        return;
    TPosReturn r;
    if (!dialogs->ReturnGoods(r))
        return;
    m_cart.AddReturn(r);
    GrdPos->recalcFooterSums();
}

// An unknown code keeps its text so it can be corrected, and a repeated code clears the field.
// Both beep and warn. After an added line, the field is cleared and keeps the focus for the next
// scan.
void TFrmPosMain::EdtBarcodeKeyPress()
{
    const QString code = EdtBarcode->text().trimmed();
    switch (m_cart.ScanBarcode(code, m_tdStock)) {
    case TPosCart::Scan::Unknown:
        BeepError();
        ShowWarningBox(m_book.FIndustry == TIndustry::Garment ? QStringLiteral("未知条码，或条码设置不正确！")
                                                              : QStringLiteral("无") + m_book.FCargoOral + QStringLiteral("登记为此条码！"),
                       this);
        return;
    case TPosCart::Scan::Repeated:
        BeepError();
        EdtBarcode->clear();
        ShowWarningBox(QStringLiteral("条码%1已经扫描过了！").arg(code), this);
        return;
    case TPosCart::Scan::Added:
        break;
    }
    GrdPos->recalcFooterSums();
    EdtBarcode->clear();
    EdtBarcode->setFocus();
}

// Deletes the cart's current row, and does nothing on an empty cart.
void TFrmPosMain::DeleteCartRow()
{
    if (!m_cart.HasRows())
        return;
    m_cart.tdPos.Delete();
    GrdPos->recalcFooterSums();
}

// Clears the cart, both scan fields and the footer sums, then runs OnClearCart, which clears the
// member panel.
void TFrmPosMain::DoClearCart()
{
    m_cart.Clear();
    EdtVip->clear();
    EdtBarcode->clear();
    GrdPos->recalcFooterSums();
    if (OnClearCart)
        OnClearCart(*this);
}

// ---------------------------------------------------------------- checkout

void TFrmPosMain::installCheckout()
{
    // The checkout dialog is a child of the window. AskCheckout, DoCheckout and OpenCashDrawer are
    // replaceable hooks: BtnOK reaches BtnOKClick only through DoCheckout.
    FrmPrintInOption = new TFrmModPrintInOption(this);
    AskCheckout = [this](const QString &due, TCheckoutChoice &choice, QString &remark) {
        return FrmPrintInOption->Execute(due, choice, remark);
    };
    DoCheckout = [](TFrmPosMain &w) { w.BtnOKClick(); };
    OpenCashDrawer = [](TFrmPosMain &w) { w.PopCashDrawer(); };
    ticketCanvas = CurrentPrinterCanvas;
    LoadTicketSettings();
    // Called again because the hooks set here decide the ticket-style and cash-drawer items.
    updateMenus();
}

// Ticket settings come from the same ini file as the window's own settings.
void TFrmPosMain::LoadTicketSettings()
{
    ticket = ::LoadTicketSettings(IniFile(iniPath()), m_book.FCargoOral);
}

TTicketOutcome TFrmPosMain::PrintTicket(const QString &remark)
{
    TTicketData data{CartRowsOf(m_cart.tdPos), GrdPos->footerText(2), GrdPos->footerText(3), remark, EdtVip->text(),
                     m_book.FLoginer, m_book.FCargoOral};
    if (ticket.PosSimple)
        return PrintSimpleTicket(ticket, data);
    return DoPrintWideTicket(m_book.tdPrint, data, this, ticketCanvas);
}

TCheckoutResult TFrmPosMain::BtnOKClick()
{
    // Adapts the window to TCheckoutSite, so RunCheckout drives the checkout through these
    // overrides without touching the window directly.
    class Site : public TCheckoutSite {
    public:
        explicit Site(TFrmPosMain &w) : w(w) {}
        bool CartHasRows() const override { return w.m_cart.HasRows(); }
        bool AskCheckout(TCheckoutChoice &choice, QString &remark) override
        {
            // The amount due shown in the dialog is the money footer's text.
            return w.AskCheckout(w.GrdPos->footerText(3), choice, remark);
        }
        QList<TCartRow> CartRows() const override { return CartRowsOf(w.m_cart.tdPos); }
        void PostRows(const QList<TCartRow> &rows, const QString &remark) override
        {
            // Rows are posted to FPosBillID in the main book, together with the remark and the
            // member text.
            PostCartToBill(w.m_book.cnMain, w.FPosBillID, w.m_book.FIndustry, w.m_book.FSizes, rows, remark, w.EdtVip->text());
        }
        TTicketOutcome PrintTicket(const QString &remark) override { return w.PrintTicket(remark); }
        void LowerShelf(const QList<TCartRow> &rows) override
        {
            // Sold rows are taken off the in-memory shelf, then the grid is repainted to show it.
            DeductShelf(w.m_tdStock, rows, w.m_book.FIndustry, w.m_book.tdCargo);
            w.GrdStock->viewport()->update();
        }
        void ClearCart() override { w.DoClearCart(); }
        void Inform(const QString &text) override { ShowInfoBox(text, &w); }
        void Warn(const QString &text) override { ShowWarningBox(text, &w); }

    private:
        TFrmPosMain &w;
    };
    // Posting the edit and resumming first keeps the amount due and the rows that RunCheckout
    // reads in step.
    m_cart.EndEdit();   // the line being typed counts as it shows
    GrdPos->recalcFooterSums();
    Site site(*this);
    return RunCheckout(site, m_book.FIndustry == TIndustry::Garment);
}

// Does nothing when no drawer command is set. A PrintError is shown as information, not raised.
void TFrmPosMain::PopCashDrawer()
{
    if (ticket.PosPopCmd.trimmed().isEmpty())
        return;
    try {
        SendPrinterCmd(ticket.PosPopCmd, ticket.PosPort, ticket.PosPrinter);
    } catch (const PrintError &e) {
        ShowInfoBox(e.message(), this);
    }
}

// The window is owned by the unique_ptr, since WA_DeleteOnClose is off, and is deleted after exec.
// The date and place labels must be set before exec, because the first show reads them to open the
// shelf.
void RunPointOfSale(TBookState &book, QWidget *owner, int billID, const QDate &dateD, const QString &place)
{
    auto w = std::make_unique<TFrmPosMain>(book, owner);
    w->FPosBillID = billID;
    w->LblDateD->setText(dateD.toString(Qt::ISODate));
    w->LblStock->setText(place);
    w->exec();
}
