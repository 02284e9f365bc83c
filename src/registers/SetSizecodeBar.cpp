/*
 * Edits the size series table sysSizeType as a fixed-size dialog: each row holds a series name,
 * one size name per size column, and barcode rules. DoCreate rebuilds the dataset fields and grid
 * columns from the book's size count and reopens the list. New, edit and delete go through
 * TFrmModEditSize and the series helpers, and each is followed by a requery. A floating pair of
 * row buttons follows the current row. Opened as a chooser (ChooseSeries), a double click accepts
 * the current series; opened from the main menu, the size count itself can be raised or lowered.
 * That change closes the main connection and runs on a worker thread.
 */
#include "SetSizecodeBar.h"

#include "ActionGuard.h"
#include "DatasetChangeHook.h"
#include "BookState.h"
#include "DataGrid.h"
#include "MessageSink.h"
#include "ModEditSize.h"
#include "SizeSeries.h"
#include "TavuBook.h"
#include "TavuDBSQL.h"
#include "TavuFunctions.h"
#include "WinColor.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <thread>

namespace {

constexpr int kWidth = 794;
constexpr int kHeight = 525;
constexpr int kBarHeight = 32;
constexpr int kFixedColumns = 240;   // what the size columns leave to the name, the last column and the rest
constexpr uint32_t kFocusedRow = 1415521;
constexpr uint32_t kSelectedRow = 10153908;
constexpr uint32_t kFloaterColor = 10153908;

const QString kUseBarcode = QStringLiteral("使用条码");
const QString kNoBarcode = QStringLiteral("不使用条码");
const QString kKeyHelp = QStringLiteral("关键帮助，请仔细阅读。");

const QString kAboutSeries = QStringLiteral(
    "　　“系列”是指您经营管理有多少种类别的产品。这里的类别是指按尺码表示法区分的。比如大衣、衬衫、鞋子、裤子，这四类的尺码表示法都不相同，因此，都是不同的“系列”。\r\r"
    "　　如果比如大衣、外套、T恤这三类产品都使用完全相同的尺码表示法，虽然也可以只建立一个“系列”，但仍建议分为三个“系列”。\r\r"
    "　　“系列”设置后，登记货号资料时，需要为每一个货号分别指定它是属于哪个“系列”的。这是必须的，否则光标停在该货号一行时，单据头部无法显示正确尺码，只能显示SZ01、SZ02、SZ03、…");
const QString kAboutDang = QStringLiteral(
    "　　“档”是指一个“系列”中从小到大，一共有几个尺码，则为几“档”。需要注意的是，如果系统管理多个“系列”，则取尺码“档”数最多的作为系统档数。\r\r"
    "　　“档”数决定系统所有单据的表格中，用于表示尺码明细的，一共有几列。建档时您需要注意的是，由于系统只能在最大一档后面增加列，不能在最小一档前面增加列，因此，您必须充分考虑并预留好最小码。至于最大码，如果不够，以后可以增加。");

QString bcName(int col)
{
    // Column 3 gives "BC03" and column 12 gives "BC12"; this matches the fields that hold the
    // barcode codes per size.
    return QString::asprintf("BC%.2d", col);
}

// Runs the size-column change off the window's thread, a busy bar shown.
QString runAlterSizeColumn(QWidget *owner, const QString &path, int sizes, bool add)
{
    // The worker writes message and finished through references, so both must outlive it; join
    // before return guarantees that.
    QString message;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        AlterSizeColumn(path, sizes, add, message);
        finished = true;
    });
    QProgressDialog progress(QStringLiteral("正在修改尺码档数，请稍候……"), QString(), 0, 0, owner);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    QEventLoop loop;
    QTimer poll;
    // Polling every 20 ms quits the loop once the worker is done. User input is excluded, so the
    // dialog cannot be used while the change runs.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished)
            loop.quit();
    });
    poll.start(20);
    // If the worker finished before this point, the loop is skipped; otherwise the next timer tick
    // ends it.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return message;
}

}  // namespace

// The list: the current row in the window's greens, the row buttons beside
// it, a double click offered to the window first.
class TFrmSetSizecodeBar::Grid : public DataGrid {
public:
    explicit Grid(TFrmSetSizecodeBar &w) : DataGrid(&w), m_w(&w) {}
    // The window is going: the grid outlives its dataset and floater and
    // must not call back into it.
    void forgetWindow() { m_w = nullptr; }

protected:
    void adjustCellLook(GridCellLook &look) const override
    {
        if (!look.selectedRow)
            return;
        // Only the selected row is recoloured, and the colour depends on whether the grid has
        // focus.
        look.background = WinColor::toQColor(hasFocus() ? kFocusedRow : kSelectedRow);
        look.text = Qt::black;
    }
    void syncOverlays() override
    {
        // The grid calls this when its layout or scroll changes, so the floater follows its row.
        if (m_w)
            m_w->placeFloater();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // The column is mapped from the x position to the grid's logical column list before the
        // window sees it.
        const int col = columnOfLogical(columnAt(int(event->position().x())));
        if (m_w && !editorOpen() && isDataCellAt(event->position().toPoint())) {
            bool taken = false;
            guardAction(this, [&] { taken = m_w->gridDoubleClicked(col); });
            // A taken double click never reaches the base handler, so no cell editor opens.
            if (taken)
                return;
        }
        DataGrid::mouseDoubleClickEvent(event);
    }

private:
    TFrmSetSizecodeBar *m_w;
};

// A chooser call always wins, so FCallByMenu stays false when callByRegg is set, and size-column
// changes stay off.
TFrmSetSizecodeBar::TFrmSetSizecodeBar(TBookState &book, QWidget *parent, bool callByRegg, bool callByMenu)
    : QDialog(parent), FCallByRegg(callByRegg), FCallByMenu(callByMenu && !callByRegg), tdMain(&book.cnMain),
      m_book(book)
{
    setObjectName(QStringLiteral("FrmSetSizecodeBar"));
    setWindowTitle(QStringLiteral("尺码与条码设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);

    AcNew = makeAction(QStringLiteral("AcNew"), QStringLiteral("新增系列"), &TFrmSetSizecodeBar::AcNewExecute);
    AcAddCol = makeAction(QStringLiteral("AcAddCol"), QStringLiteral("增加一档"), &TFrmSetSizecodeBar::AcAddColExecute);
    AcDelCol = makeAction(QStringLiteral("AcDelCol"), QStringLiteral("减少一档"), &TFrmSetSizecodeBar::AcDelColExecute);
    AcAboutSeries = makeAction(QStringLiteral("AcAboutSeries"), QStringLiteral("何谓“系列”"),
                               &TFrmSetSizecodeBar::AcAboutSeriesExecute);
    AcAboutDang = makeAction(QStringLiteral("AcAboutDang"), QStringLiteral("何谓“档”"),
                             &TFrmSetSizecodeBar::AcAboutDangExecute);
    AcEdit = makeAction(QStringLiteral("AcEdit"), QString(), &TFrmSetSizecodeBar::AcEditExecute);
    AcDel = makeAction(QStringLiteral("AcDel"), QString(), &TFrmSetSizecodeBar::AcDelExecute);
    for (QAction *a : {AcAboutSeries, AcAboutDang})
        a->setToolTip(kKeyHelp);
    AcEdit->setToolTip(QStringLiteral("设置条码规则"));
    AcDel->setToolTip(QStringLiteral("删除该系列"));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PnlTop"));
    bar->setFixedHeight(kBarHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 2, 4, 2);
    barRow->setSpacing(4);
    for (QAction *a : {AcNew, AcAddCol, AcDelCol, AcAboutSeries, AcAboutDang}) {
        auto *b = new QToolButton(bar);
        // "AcNew" gives "BtnNew", and likewise for the other actions.
        b->setObjectName(QStringLiteral("Btn") + a->objectName().mid(2));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        barRow->addWidget(b);
    }
    barRow->addStretch(1);

    auto *grid = new Grid(*this);
    GrdMain = grid;
    GrdMain->setObjectName(QStringLiteral("GrdMain"));
    GrdMain->setFooterRowCount(0);
    GrdMain->setSumListActive(false);
    GrdMain->setTitleHeight(40);   // the size columns' titles have two levels
    GrdMain->setDataset(&tdMain);

    // A child of the viewport, so the positions from placeFloater are in viewport coordinates.
    PnlFloater = new QWidget(GrdMain->viewport());
    PnlFloater->setObjectName(QStringLiteral("PnlFloater"));
    PnlFloater->setAutoFillBackground(true);
    QPalette pal = PnlFloater->palette();
    pal.setColor(QPalette::Window, WinColor::toQColor(kFloaterColor));
    PnlFloater->setPalette(pal);
    auto *floaterRow = new QHBoxLayout(PnlFloater);
    floaterRow->setContentsMargins(0, 0, 0, 0);
    floaterRow->setSpacing(0);
    const int side = GrdMain->DefaultRowHeight();
    const auto rowButton = [&](const char *name, QAction *action, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(PnlFloater);
        b->setObjectName(QLatin1String(name));
        action->setIcon(style()->standardIcon(icon));
        b->setDefaultAction(action);
        b->setAutoRaise(true);
        b->setFixedSize(side, side);
        floaterRow->addWidget(b);
        return b;
    };
    BtnEdit = rowButton("BtnEdit", AcEdit, QStyle::SP_FileDialogDetailedView);
    BtnDel = rowButton("BtnDel", AcDel, QStyle::SP_DialogDiscardButton);
    // Two square buttons of one row's height.
    PnlFloater->setFixedSize(2 * side, side);
    PnlFloater->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(GrdMain, 1);
    // The layout is activated so the grid has its real width before DoCreate divides that width
    // among the size columns.
    layout()->activate();

    // Only size names are typed in the list; rows come and go through the actions.
    tdMain.BeforeInsert = [](Dataset &) { throw StopSilently(); };
    tdMain.BeforeDelete = [](Dataset &) { throw StopSilently(); };
    // Every dataset change re-evaluates which actions are enabled.
    m_observer = std::make_unique<DatasetChangeHook>(tdMain, [this] { UpdateActions(); });
    DoCreate();
    if (parent)
        move(parent->geometry().center() - rect().center());
}

// The grid is told first, so an overlay sync or double click during teardown never calls into this
// half-destroyed window. The floater pointer is cleared so placeFloater does nothing, and the
// observer goes before the dataset is detached.
TFrmSetSizecodeBar::~TFrmSetSizecodeBar()
{
    static_cast<Grid *>(GrdMain)->forgetWindow();
    PnlFloater = nullptr;
    m_observer.reset();
    GrdMain->setDataset(nullptr);
}

bool TFrmSetSizecodeBar::ChooseSeries(TBookState &book, QWidget *parent, QString *chosen)
{
    TFrmSetSizecodeBar w(book, parent, true, false);
    if (w.exec() != QDialog::Accepted)
        return false;
    // An accepted dialog returns true even when the list is empty, and then chosen receives an
    // empty string.
    if (chosen)
        *chosen = w.currentSeries();
    return true;
}

TFrmSetSizecodeBar *TFrmSetSizecodeBar::FromMainMenu(TBookState &book, QWidget *parent)
{
    // The window is returned unshown, and the caller decides how to show it.
    return new TFrmSetSizecodeBar(book, parent, false, true);
}

QAction *TFrmSetSizecodeBar::makeAction(const QString &name, const QString &caption,
                                        void (TFrmSetSizecodeBar::*execute)())
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    // Every action first commits and posts typed text. The handler runs inside guardAction, and
    // actions are re-evaluated afterwards even when it failed.
    connect(a, &QAction::triggered, this, [this, execute] {
        guardAction(this, [&] {
            postTyped();
            (this->*execute)();
        });
        UpdateActions();
    });
    return a;
}

bool TFrmSetSizecodeBar::mayChange() const
{
    return m_book.FAdminn;
}

QString TFrmSetSizecodeBar::currentSeries() const
{
    if (!tdMain.Active() || tdMain.IsEmpty())
        return {};
    // sizeType is the update key set in openList.
    return tdMain.FieldByName(QStringLiteral("sizeType")).AsString();
}

void TFrmSetSizecodeBar::DoCreate()
{
    // A book whose size count is 0 or negative still gets one size column.
    const int sizes = qMax(1, m_book.FSizes);
    GrdMain->commitEditor();
    tdMain.Close();
    tdMain.clearFields();
    tdMain.addField(DataFieldDef(QStringLiteral("sizeType"), DbType::Text, 10, QStringLiteral("系列名")));
    for (int i = 1; i <= sizes; ++i)
        tdMain.addField(DataFieldDef(SizeColumnName(i), DbType::Text, 6,
                                     QString::asprintf("单据表格各尺码数量列|第%.2d列尺码名", i)));
    // Shown as words rather than a checkbox. A null value shows blank.
    tdMain.addField(DataFieldDef(QStringLiteral("useBarcodee"), DbType::Boolean, 0, QStringLiteral("使用条码")))
        .OnGetText = [](DataField &f, QString &text, bool) {
        text = f.IsNull() ? QString() : f.AsBoolean() ? kUseBarcode : kNoBarcode;
    };
    for (int i = 1; i <= sizes; ++i)
        tdMain.addField(DataFieldDef(bcName(i), DbType::Text, 6));
    tdMain.addField(DataFieldDef(QStringLiteral("divChar"), DbType::Text, 1));
    for (const char *name : {"wholeLen", "sizePos", "sizeLen", "idlePos", "idleLen"})
        tdMain.addField(DataFieldDef(QLatin1String(name), DbType::Integer, 0));
    tdMain.addField(DataFieldDef(QStringLiteral("regExp"), DbType::Text, 200, QStringLiteral("正则表达式")));

    QStringList columns{QStringLiteral("sizeType")};
    for (int i = 1; i <= sizes; ++i)
        columns << SizeColumnName(i);
    columns << QStringLiteral("useBarcodee");
    GrdMain->setColumns(columns);
    GrdMain->setReadOnly(!mayChange());
    // Never narrower than the lower title ("第01列尺码名"): more sizes scroll instead.
    const int titleWidth = GrdMain->fontMetrics().horizontalAdvance(QStringLiteral("第01列尺码名")) + 12;
    // For example, a 780-pixel grid with 6 sizes gives (780 − 240) / 6 = 90 pixels per column,
    // unless the title needs more.
    const int sizeWidth = std::max((GrdMain->width() - kFixedColumns) / sizes, titleWidth);
    for (int c = 0; c < GrdMain->ColumnCount(); ++c) {
        GridColumn &col = GrdMain->Column(c);
        // The series name and the barcode column are read-only and 75 pixels wide. The barcode
        // column is changed only through AcEdit.
        const bool edge = c == 0 || c == GrdMain->ColumnCount() - 1;
        col.readOnly = edge;
        col.width = edge ? 75 : sizeWidth;
    }
    GrdMain->applyColumns();
    GrdMain->OnDrawColumnCell = [](DataGrid &, GridCellLook &look) {
        if (look.column == 0)
            look.font.setBold(true);
    };
    openList();
}

void TFrmSetSizecodeBar::openList()
{
    // Non-administrators get a read-only dataset as well as a read-only grid.
    tdMain.setLockType(mayChange() ? LockType::Optimistic : LockType::ReadOnly);
    tdMain.setUpdateTable(QStringLiteral("sysSizeType"), {QStringLiteral("sizeType")});
    tdMain.Open(QStringLiteral("SELECT * FROM sysSizeType ORDER BY sizeType"));
    UpdateActions();
    placeFloater();
}

void TFrmSetSizecodeBar::UpdateActions()
{
    const bool open = tdMain.Active();
    const bool rows = open && !tdMain.IsEmpty();
    AcNew->setEnabled(mayChange());
    AcEdit->setEnabled(rows && mayChange());
    AcDel->setEnabled(rows && mayChange());
    // A size-column change closes the main connection under every window on it.
    AcAddCol->setEnabled(open && FCallByMenu);
    AcDelCol->setEnabled(open && FCallByMenu);
}

void TFrmSetSizecodeBar::placeFloater()
{
    if (!PnlFloater)
        return;
    // With no open rows or no columns, the current position becomes -1 and the floater is hidden.
    const bool rows = tdMain.Active() && !tdMain.IsEmpty() && GrdMain->ColumnCount() > 0;
    const int row = rows ? tdMain.currentPos() : -1;
    if (row < 0) {
        PnlFloater->hide();
        return;
    }
    // Visual order is mapped back to a logical section, so the floater sits right of whichever
    // column is drawn last.
    const int last = GrdMain->logicalOfColumn(GrdMain->ColumnCount() - 1);
    FFloatLeft = GrdMain->columnViewportPosition(last) + GrdMain->columnWidth(last);
    const int top = GrdMain->rowViewportPosition(row);
    PnlFloater->move(FFloatLeft, top);
    // The floater shows only while its row's top lies inside the viewport, so it never hangs over
    // the header or below the last visible row.
    PnlFloater->setVisible(top >= 0 && top < GrdMain->viewport()->height());
    PnlFloater->raise();
}

void TFrmSetSizecodeBar::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeFloater();
}

void TFrmSetSizecodeBar::postTyped()
{
    // The editor is committed before CheckBrowseMode, so the text still in the editor is part of
    // the post.
    GrdMain->commitEditor();
    if (tdMain.Active())
        tdMain.CheckBrowseMode();
}

void TFrmSetSizecodeBar::done(int r)
{
    // Size names typed last are kept; a refused post keeps the window.
    if (!guardAction(this, [&] { postTyped(); }))
        return;
    QDialog::done(r);
}

bool TFrmSetSizecodeBar::gridDoubleClicked(int column)
{
    const bool rows = tdMain.Active() && !tdMain.IsEmpty();
    if (!rows)
        return false;
    // The last column is the barcode column. Its double click opens the rule editor, and it is
    // consumed even when that action is disabled.
    if (column == GrdMain->ColumnCount() - 1) {
        if (AcEdit->isEnabled())
            AcEdit->trigger();
        return true;
    }
    // In chooser mode a double click on any other column picks the series, unless a cell editor is
    // open.
    if (FCallByRegg && !GrdMain->editorOpen()) {
        accept();
        return true;
    }
    return false;
}

void TFrmSetSizecodeBar::AcNewExecute()
{
    if (tdMain.RecordCount() >= MaxSizeSeries) {
        ShowInfoBox(QStringLiteral("尺码系列太多，禁止继续新增！您对尺码系列的理解一定不正确。"), this);
        return;
    }
    TSizeSeriesInput in;
    // One blank name and one blank code for each of the book's size columns.
    for (int i = 0; i < m_book.FSizes; ++i) {
        in.sizeNames << QString();
        in.codes << QString();
    }
    in.wholeLen = in.sizePos = in.sizeLen = in.idlePos = in.idleLen = QStringLiteral("0");
    TFrmModEditSize dlg(m_book.FSizes, this);
    dlg.setValues(in, true);
    QString saved;
    // The new series' name is remembered so the list can return to it after the requery.
    dlg.OnSave = [&](const TSizeSeriesInput &v) {
        InsertSizeSeries(m_book.cnMain, v);
        saved = v.sizeType;
    };
    if (dlg.exec() != QDialog::Accepted)
        return;
    tdMain.Requery();
    tdMain.Locate(QStringLiteral("sizeType"), saved, true);
}

void TFrmSetSizecodeBar::AcEditExecute()
{
    if (!tdMain.Active() || tdMain.IsEmpty())
        return;
    TFrmModEditSize dlg(m_book.FSizes, this);
    dlg.setValues(SizeSeriesFromRow(tdMain, m_book.FSizes), false);
    const QString key = currentSeries();
    dlg.OnSave = [&](const TSizeSeriesInput &v) {
        TSizeSeriesInput row = v;
        // The key is forced back, so editing never renames a series.
        row.sizeType = key;
        UpdateSizeSeries(m_book.cnMain, row);
    };
    if (dlg.exec() != QDialog::Accepted)
        return;
    tdMain.Requery();
    tdMain.Locate(QStringLiteral("sizeType"), key, true);
}

void TFrmSetSizecodeBar::AcDelExecute()
{
    if (!tdMain.Active() || tdMain.IsEmpty())
        return;
    const QString series = currentSeries();
    // A series still named by any goods row cannot be deleted.
    if (SizeSeriesInUse(m_book.tdCargo, series)) {
        ShowInfoBox(QStringLiteral("系统检测到仍然有部分货号的“尺码系列”值，使用的是“") + series + QStringLiteral("”，")
                        + QStringLiteral("因此，目前不能删除该尺码系列。"),
                    this);
        return;
    }
    const int pos = tdMain.RecNo();
    DeleteSizeSeries(m_book.cnMain, series);
    tdMain.Requery();
    // The position is capped at the new count. Deleting row 5 of 5 leaves row 4 current.
    if (!tdMain.IsEmpty())
        tdMain.setRecNo(qMin(pos, tdMain.RecordCount()));
}

void TFrmSetSizecodeBar::AcAddColExecute()
{
    changeSizeColumns(true);
}

void TFrmSetSizecodeBar::AcDelColExecute()
{
    changeSizeColumns(false);
}

void TFrmSetSizecodeBar::changeSizeColumns(bool add)
{
    if (!FCallByMenu)
        return;
    const int sizes = m_book.FSizes;
    // The upper limit is checked before the question and the lower limit after it.
    if (add && sizes >= MaxSizeColumns) {
        ShowInfoBox(QStringLiteral("尺码档数最多为%1档，不能再增加一档！").arg(MaxSizeColumns), this);
        return;
    }
    const QString question =
        QString::asprintf("系统数量目前为 %d 档尺码。", sizes) + QStringLiteral("\r\r")
        + (add ? QStringLiteral("增加一档只能在最大码后面加，系统无法在中间或最前面插入一档。\r\r确定要增加一档吗？")
               : QStringLiteral("减少一档特别注意，如果最后一档（最大档）以前录有数据，那么减少一档，会导致原数据中"
                                "各尺码数量之和与数量合计不相等。因此，只有您确定最大档中没有任何数据时，才能安全执行此操作。\r\r"
                                "确定要减少最后一档吗？"));
    if (AskYesNo(question, this) != MessageSink::Yes)
        return;
    if (!add && sizes < MinSizeColumnsToRemove) {
        ShowInfoBox(QStringLiteral("服装行业账册，至少应有三档尺码。否则应当建立使用其它行业账册。"), this);
        return;
    }
    const QString path = m_book.cnMain.path();
    tdMain.Close();
    // The change needs the book alone: the main connection and the open book's
    // jobs let go of it (the main menu reopens the book afterwards).
    m_book.jobs.stopAll();
    m_book.cnMain.close();
    // For example, 10 sizes become 11 when adding and 9 when removing; the file path is passed
    // because the connection is closed.
    const QString message = runAlterSizeColumn(this, path, add ? sizes + 1 : sizes - 1, add);
    if (!message.isEmpty()) {
        ShowWarningBox(QStringLiteral("数据库操作执行不成功。") + message, this);
        // On failure the dialog closes and FSizes keeps its old value.
        reject();
        return;
    }
    m_book.FSizes = add ? sizes + 1 : sizes - 1;
    // The new count is recorded first, because DoCreate builds the columns from m_book.FSizes.
    DoCreate();
}

void TFrmSetSizecodeBar::AcAboutSeriesExecute()
{
    ShowInfoBox(kAboutSeries, this);
}

void TFrmSetSizecodeBar::AcAboutDangExecute()
{
    ShowInfoBox(kAboutDang, this);
}
