/*
 * Runs the stock-taking window: counts in tdPan shown in an editable grid, with actions to clear,
 * import from a scanner text file or Excel, save for later, or book the count. The first show
 * opens the counts for FPanBillID and binds dataset events to grid refreshes; each action runs
 * through RunAction. During bulk imports, m_importing and disabled controls stop per-row footer
 * and title updates, and each action refreshes the sums and size titles once afterwards.
 * RunStockTaking returns true only when AcCalcExecute booked the count, since that is the only
 * place the window accepts.
 */
#include "PanMain.h"

#include "ActionDispatch.h"
#include "ActionGuard.h"
#include "AncDatCargoBody.h"
#include "BookState.h"
#include "MessageSink.h"
#include "ModGuideImExcel.h"
#include "ModScanText.h"
#include "TavuFunctions.h"
#include "TavuPartsDBGrid.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString kCargo = QStringLiteral("cargo");
const QString kQty = QStringLiteral("qty");
constexpr int kTopHeight = 40;
constexpr int kBottomHeight = 44;
constexpr int kButtonWidth = 150;
constexpr int kButtonGap = 12;

// Edit or Insert means a row is being changed and not yet posted.
bool editing(const Dataset &ds) { return ds.State() == DatasetState::Edit || ds.State() == DatasetState::Insert; }

// Four-character names starting with "SZ": "SZ12" matches, while "SZ1" and "SZ123" do not.
bool isSizeField(const QString &name) { return name.size() == 4 && name.startsWith(QLatin1String("SZ")); }

// The grid stops following the counts for the length of a scope.
struct BulkCounts {
    // The destructor re-enables controls and clears the flag even when the import throws, so grid
    // updates and SizeTitlesOfCurrentRow resume.
    BulkCounts(Dataset &ds, bool &flag) : m_ds(ds), m_flag(flag)
    {
        m_flag = true;
        m_ds.DisableControls();
    }
    ~BulkCounts()
    {
        m_ds.EnableControls();
        m_flag = false;
    }
    Dataset &m_ds;
    bool &m_flag;
};

}  // namespace

TFrmPanMain::TFrmPanMain(TBookState &book, QWidget *owner) : QDialog(owner), tdPan(&book.cnMain), m_book(book)
{
    setObjectName(QStringLiteral("FrmPanMain"));
    setWindowTitle(QStringLiteral("盘点工具"));
    setMinimumSize(640, 450);
    resize(706, 473);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    const auto action = [this](const QString &name, const QString &text, void (TFrmPanMain::*slot)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        // Each action's slot runs inside RunAction. AcExit below is connected straight to reject
        // instead.
        connect(a, &QAction::triggered, this, [this, slot] { RunAction([this, slot] { (this->*slot)(); }, this); });
        return a;
    };
    AcClear = action(QStringLiteral("AcClear"), QStringLiteral("清空"), &TFrmPanMain::AcClearExecute);
    AcImScan = action(QStringLiteral("AcImScan"), QStringLiteral("从条码文件导入"), &TFrmPanMain::AcImScanExecute);
    AcImExcel = action(QStringLiteral("AcImExcel"), QStringLiteral("从EXCEL导入"), &TFrmPanMain::AcImExcelExecute);
    AcSave = action(QStringLiteral("AcSave"), QStringLiteral("未录完，临时保存"), &TFrmPanMain::AcSaveExecute);
    AcCalc = action(QStringLiteral("AcCalc"), QStringLiteral("录入完毕，执行计算"), &TFrmPanMain::AcCalcExecute);
    AcExit = new QAction(QStringLiteral("放弃录入关闭"), this);
    AcExit->setObjectName(QStringLiteral("AcExit"));
    connect(AcExit, &QAction::triggered, this, &QDialog::reject);

    PnlTop = new QWidget(this);
    auto *top = new QHBoxLayout(PnlTop);
    top->setContentsMargins(8, 4, 8, 4);
    top->addWidget(new QLabel(QStringLiteral("盘点日期："), PnlTop));
    LblDateD = new QLabel(PnlTop);
    LblDateD->setObjectName(QStringLiteral("LblDateD"));
    top->addWidget(LblDateD);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("盘点地点："), PnlTop));
    LblStock = new QLabel(PnlTop);
    LblStock->setObjectName(QStringLiteral("LblStock"));
    top->addWidget(LblStock);
    top->addStretch();
    for (QAction *a : {AcClear, AcImScan, AcImExcel})
        top->addWidget(makeButton(a, PnlTop));

    GrdPan = new TMhDBGrid(this);
    GrdPan->setObjectName(QStringLiteral("GrdPan"));

    PnlBottom = new QWidget(this);
    for (QAction *a : {AcSave, AcCalc, AcExit})
        m_bottomButtons << makeButton(a, PnlBottom);

    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    PnlTop->setFixedHeight(kTopHeight);
    PnlBottom->setFixedHeight(kBottomHeight);
    all->addWidget(PnlTop);
    all->addWidget(GrdPan, 1);
    all->addWidget(PnlBottom);
}

TFrmPanMain::~TFrmPanMain() { GrdPan->setDataset(nullptr); }

QPushButton *TFrmPanMain::makeButton(QAction *action, QWidget *parent)
{
    auto *b = new QPushButton(action->text(), parent);
    // The name is "Btn" plus the action name without its first two characters, so AcClear gives
    // BtnClear. The pair is kept for button().
    b->setObjectName(QStringLiteral("Btn") + action->objectName().mid(2));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
    m_buttons.append({action, b});
    return b;
}

QPushButton *TFrmPanMain::button(QAction *action) const
{
    for (const auto &[a, b] : m_buttons)
        if (a == action)
            return b;
    return nullptr;
}

// Parses the label RunStockTaking filled; an empty or differently formatted label gives an invalid
// QDate.
QDate TFrmPanMain::day() const { return QDate::fromString(LblDateD->text(), QStringLiteral("yyyy-MM-dd")); }

void TFrmPanMain::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show centres the window and opens the counts. OpenCounts sets m_opened before
    // opening, so an open that throws is not retried on a later show.
    if (m_opened)
        return;
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    RunAction([this] { OpenCounts(); }, this);
}

void TFrmPanMain::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutButtons();
}

// The bottom buttons centred by the window's width.
void TFrmPanMain::layoutButtons()
{
    const int n = int(m_bottomButtons.size());
    // With three buttons, total = 3·150 + 2·12 = 474. In a 706-wide window they start at x = 116,
    // 278 and 440, at y = (44 − 30)/2 = 7.
    const int total = n * kButtonWidth + (n - 1) * kButtonGap;
    int x = (width() - total) / 2;
    for (QPushButton *b : m_bottomButtons) {
        b->setGeometry(x, (kBottomHeight - 30) / 2, kButtonWidth, 30);
        x += kButtonWidth + kButtonGap;
    }
}

void TFrmPanMain::OpenCounts()
{
    m_opened = true;
    // Order matters: the counts open before the row events are set, and bindEvents wraps the
    // AfterInsert handler that SetPanRowEvents installs, so it must come after it.
    m_shape = PanShapeOf(m_book);
    OpenPanCounts(tdPan, m_shape, FPanBillID);
    SetPanRowEvents(tdPan, m_shape, FPanBillID, [this](const QString &text) { ShowInfoBox(text, this); });
    bindEvents();
    setupGrid();
    SizeTitlesOfCurrentRow();
}

void TFrmPanMain::setupGrid()
{
    // Columns are the goods code, the lot date for food books only, the shape's size columns, then
    // the quantity.
    QStringList fields{kCargo};
    if (m_shape.food())
        fields << QStringLiteral("lotDate");
    fields << m_shape.sizeColumns() << kQty;
    GrdPan->setDataset(&tdPan);
    GrdPan->setColumns(fields);
    // Every goods code of the goods list, in its order.
    QStringList codes;
    // Codes come only from an open goods list; otherwise the pick list stays empty.
    if (m_book.tdCargo.Active()) {
        const DataField *code = m_book.tdCargo.FindField(kCargo);
        codes.reserve(m_book.tdCargo.RecordCount());
        for (int pos = 0; code && pos < m_book.tdCargo.RecordCount(); ++pos)
            codes << m_book.tdCargo.valueAt(m_book.tdCargo.rowIdAt(pos), code->index()).toString();
    }
    // These are the default titles for no size series; SizeTitlesOfCurrentRow replaces them per
    // row. value() gives an empty title when the list is short.
    const QStringList titles = CargoSizeTitles(m_book, QString());
    for (int c = 0; c < GrdPan->ColumnCount(); ++c) {
        GridColumn &col = GrdPan->Column(c);
        const QString &n = col.fieldName;
        if (n == kCargo) {
            col.title = QStringLiteral("货号");
            col.width = 120;
            col.footerType = FooterValueType::StaticText;
            col.footerText = QStringLiteral("合计");
            col.pickList = codes;
        } else if (n == QLatin1String("lotDate")) {
            col.title = QStringLiteral("日期批号");
            col.width = 80;
            col.dateEditor = true;
        } else if (isSizeField(n)) {
            col.title = titles.value(c - 1);
            col.fixedTitle = true;
            col.width = 40;
            col.displayFormat = QStringLiteral("#");
            col.footerType = FooterValueType::Sum;
        } else if (n == kQty) {
            col.title = QStringLiteral("数量");
            col.width = 60;
            col.footerType = FooterValueType::Sum;
            // For garments with sizes, the quantity is the sum of the sizes, so it cannot be
            // edited and is drawn grey in unselected rows.
            col.readOnly = m_shape.garment() && m_shape.sizes > 0;
        }
    }
    GrdPan->applyColumns();
    GrdPan->setTitleHeight(20);
    GrdPan->setFooterRowCount(1);
    GrdPan->setFooterColor(Qt::white);
    QFont bold = GrdPan->font();
    bold.setBold(true);
    GrdPan->setFooterFont(bold);
    GrdPan->setFrameShape(QFrame::NoFrame);
    GrdPan->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GrdPan->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GrdPan->setSumListActive(true);
    GrdPan->setEnterAsTab(true);
    const int qtyCol = GrdPan->columnOfField(kQty);
    GrdPan->OnDrawColumnCell = [this, qtyCol](DataGrid &, GridCellLook &look) {
        if (look.column == qtyCol && GrdPan->Column(qtyCol).readOnly && !look.selectedRow)
            look.background = QColor(0xE0, 0xE0, 0xE0);
    };
    GrdPan->recalcFooterSums();
}

void TFrmPanMain::bindEvents()
{
    // Keeps the AfterInsert handler installed earlier and calls it first. A new row then moves to
    // the goods-code column unless controls are disabled, as during imports.
    const Dataset::Handler afterInsert = tdPan.AfterInsert;
    tdPan.AfterInsert = [this, afterInsert](Dataset &ds) {
        if (afterInsert)
            afterInsert(ds);
        if (!ds.ControlsDisabled())
            GrdPan->setSelectedIndex(0);
    };
    // Footer sums follow single posts and deletes; bulk imports skip this and recalculate once at
    // the end.
    tdPan.AfterPost = [this](Dataset &ds) {
        if (!ds.ControlsDisabled())
            GrdPan->recalcFooterSums();
    };
    tdPan.AfterDelete = [this](Dataset &ds) {
        if (!ds.ControlsDisabled())
            GrdPan->recalcFooterSums();
    };
    tdPan.AfterScroll = [this](Dataset &) { SizeTitlesOfCurrentRow(); };
    // The goods code selects the size series, so a change to that field retitles the size columns.
    tdPan.OnDataChange = [this](Dataset &, DataField *f) {
        if (f && f->fieldName().compare(kCargo, Qt::CaseInsensitive) == 0)
            SizeTitlesOfCurrentRow();
    };
    // m_colCurrent remembers the column being left, because the signal gives only the new one.
    m_colCurrent = GrdPan->SelectedIndex();
    connect(GrdPan, &DataGrid::selectedColumnChanged, this, [this](int col) {
        const int left = m_colCurrent;
        m_colCurrent = col;
        // Leaving a size column of an edited row sums its sizes into qty. Moving right in an
        // inserted row whose goods code is blank jumps back to column 0.
        if (col == left)
            return;
        guardAction(this, [&] {
            // Leaving a column: the row's quantity is its sizes' sum.
            if (left >= 0 && editing(tdPan))
                PanSumSizes(tdPan, m_shape);
            // A new row starts with its goods code.
            if (col > 0 && tdPan.State() == DatasetState::Insert && tdPan.FieldByName(kCargo).AsString().trimmed().isEmpty())
                GrdPan->setSelectedIndex(0);
        });
    });
}

void TFrmPanMain::SizeTitlesOfCurrentRow()
{
    // Per-goods size titles apply only to garment books with sizes, and are skipped during
    // imports, while controls are disabled, or when the dataset is closed.
    if (!m_shape.garment() || m_shape.sizes == 0 || m_importing || tdPan.ControlsDisabled() || !tdPan.Active())
        return;
    // An empty dataset that is not being edited has no code, which gives the default titles.
    // Otherwise the code's sizeType in the goods list picks the series, written from the first
    // size column on.
    const QString cargo = tdPan.IsEmpty() && !editing(tdPan) ? QString() : tdPan.FieldByName(kCargo).AsString();
    const QVariant series = cargo.isEmpty() || !m_book.tdCargo.Active()
                                ? QVariant()
                                : m_book.tdCargo.Lookup(kCargo, cargo, QStringLiteral("sizeType"));
    const QStringList titles = CargoSizeTitles(m_book, series.toString());
    const int first = GrdPan->columnOfField(SizeColumnName(1));
    for (int k = 0; first >= 0 && k < titles.size(); ++k)
        GrdPan->setColumnTitle(first + k, titles[k]);
}

// ---------------------------------------------------------------- actions

void TFrmPanMain::AcClearExecute()
{
    // Each action commits the grid's open editor before it changes tdPan.
    GrdPan->commitEditor();
    ClearPanCounts(tdPan);
    GrdPan->recalcFooterSums();
    SizeTitlesOfCurrentRow();
}

void TFrmPanMain::AcImScanExecute()
{
    GrdPan->commitEditor();
    TFrmModScanText dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Only an accepted dialog reaches here, so the lines exist and the two columns differ.
    ImportScanLines(dlg.lines(), dlg.barcodeColumn(), dlg.qtyColumn());
}

void TFrmPanMain::ImportScanLines(const QStringList &lines, int eBarcode, int eQty)
{
    // Garment barcodes are decoded through the size settings, so an empty or closed size table
    // refuses the import before any change.
    if (m_shape.garment() && (!m_book.tdSize.Active() || m_book.tdSize.IsEmpty())) {
        ShowInfoBox(QStringLiteral("尺码设置中，未启用条码设置，无法解析条码文本。"), this);
        return;
    }
    // Any unposted row is cancelled before rows are added in bulk.
    tdPan.Cancel();
    PanScanResult r;
    {
        WaitCursor wait;
        // The wait cursor and BulkCounts end with this scope, so the sums and titles below run
        // with controls enabled and m_importing cleared.
        const BulkCounts bulk(tdPan, m_importing);
        r = DoPanScanImport(tdPan, m_shape, lines, eBarcode, eQty, PanBarcodeDecoder(m_book));
    }
    GrdPan->recalcFooterSums();
    SizeTitlesOfCurrentRow();
    // Lines that could not be used are written out, and their count and location are shown.
    if (!r.unusable.isEmpty())
        ShowInfoBox(PanScanFailuresMessage(int(r.unusable.size()), WritePanScanFailures(r.unusable)), this);
}

void TFrmPanMain::AcImExcelExecute()
{
    ExcelImportCounts n;
    // The callback lets the Excel import switch m_importing. It is cleared again afterwards, and
    // sums and titles refresh even when the import did not finish; only a finished import shows
    // the summary.
    const bool done = RunExcelImport(this, GrdPan, [this](bool on) { m_importing = on; }, n);
    m_importing = false;
    GrdPan->recalcFooterSums();
    SizeTitlesOfCurrentRow();
    if (!done)
        return;
    if (n.failed == 0)
        ShowInfoBox(QStringLiteral("导入完成！共导入%1行数据。").arg(n.posted), this);
    else
        ShowInfoBox(QStringLiteral("导入完成！共导入%1行数据。另有%2行数据导入不成功。\r\r未导入数据保存在沐禾程序临时文件夹中。")
                        .arg(n.posted)
                        .arg(n.failed),
                    this);
}

void TFrmPanMain::AcSaveExecute()
{
    GrdPan->commitEditor();
    // Saving keeps the counts and closes with reject, so RunStockTaking reports false.
    SavePanCounts(tdPan);
    reject();
}

void TFrmPanMain::AcCalcExecute()
{
    GrdPan->commitEditor();
    SavePanCounts(tdPan);
    GrdPan->recalcFooterSums();
    const QString place = LblStock->text();
    // The question shows the place, date, row count and quantity sum; answering No leaves the
    // window open for more entry.
    if (AskYesNo(PanCalcQuestion(place, day(), tdPan.RecordCount(), PanQtySum(tdPan)), this) != MessageSink::Yes)
        return;
    bool booked = false;
    {
        WaitCursor wait;
        booked = DoPanCalc(m_book.cnMain, m_book.FIndustry, m_book.FSizes, FPanBillID, place, day());
    }
    // When no bill was booked, a message is shown and the window stays open.
    if (!booked) {
        ShowInfoBox(PanNoBillMessage(), this);
        return;
    }
    accept();
}

bool RunStockTaking(TBookState &book, QWidget *owner, int billId, const QDate &date, const QString &place)
{
    // The unique_ptr deletes the window when the function returns. The bill number, date and place
    // are set before exec, because the first show opens the counts with them.
    auto w = std::make_unique<TFrmPanMain>(book, owner);
    w->FPanBillID = billId;
    w->LblDateD->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
    w->LblStock->setText(place);
    return w->exec() == QDialog::Accepted;
}
