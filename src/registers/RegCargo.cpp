/*
 * Builds the goods register on the register base and keeps its rows in line with the book's trade.
 * The constructor chains its own after-post and after-delete work behind the base's, adds the
 * option and tool actions, lays out the trade's fields, opens the select and, for garment books,
 * loads the size series as the sizeType pick list and floats a chooser button in that column's
 * current cell. Before a post the code is required, prices are rounded, the series is checked and
 * the quick-search code is recomputed. Posts and deletions set FCargoUpdated, which EvtFormOnLeave
 * turns into a single requery of the book's goods lookup.
 */
#include "RegCargo.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "MessageSink.h"
#include "RegPickList.h"
#include "TavuBasePyCode.h"
#include "TavuFunctions.h"
#include "TavuPartsDBGrid.h"
#include "WinColor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

namespace {

constexpr uint32_t kSizeTypeTextColor = 6710886;

// True only in edit or insert state; BtnSizeFloaterClick writes a chosen series only then.
bool editing(const Dataset &ds)
{
    return ds.State() == DatasetState::Edit || ds.State() == DatasetState::Insert;
}

}  // namespace

TFrmRegCargo::TFrmRegCargo(TBookState &book, QWidget *parent) : TFrmAncReg(book, QStringLiteral("FrmRegCargo"), parent)
{
    setWindowTitle(QStringLiteral("登记") + book.FCargoOral + QStringLiteral("资料"));

    // Assigned outright, so any before-insert handler the base had set is replaced, not chained.
    tdMain.BeforeInsert = [this](Dataset &ds) { EvttdMainOnBeforeInsert(ds); };
    // The base's own after-post and after-delete work runs first.
    tdMain.AfterPost = [this, base = tdMain.AfterPost](Dataset &ds) {
        if (base)
            base(ds);
        EvttdMainOnAfterPost(ds);
    };
    tdMain.AfterDelete = [this, base = tdMain.AfterDelete](Dataset &ds) {
        if (base)
            base(ds);
        EvttdMainOnAfterDelete(ds);
    };
    InstallPickListKeys(*GrdMain);

    popOptnAllowLowercase = PopupOptions->addAction(book.FColNameCargo + QStringLiteral("中允许小写字母"));
    popOptnAllowLowercase->setObjectName(QStringLiteral("AllowLowercase"));
    popOptnInheriteInfo = PopupOptions->addAction(QStringLiteral("新增时复制上行内容"));
    popOptnInheriteInfo->setObjectName(QStringLiteral("CopyLastRow"));
    for (QAction *a : {popOptnAllowLowercase, popOptnInheriteInfo})
        a->setCheckable(true);
    popToolReadyPycode =
        PopupTools->addAction(QStringLiteral("检查整理") + book.FColNameCargo + QStringLiteral("拼音代码"));
    popToolReadyPycode->setObjectName(QStringLiteral("popToolCheckReadyPYcode"));
    connect(popToolReadyPycode, &QAction::triggered, this,
            [this] { guardAction(this, [this] { popToolReadyPycodeClick(); }); });

    buildFields();
    DoOpenMain(RegCargoSelectSql(book.FIndustry, book.FUseSetPrice), book.FRightCargoEdit);
    // Cleared after opening, so the window starts with no change to report when it is left.
    FCargoUpdated = false;
    if (garment())
        DoRefreshSizeTypePick();
    DoFinishCreate();
    // The column index is taken once here and captured; the draw hook runs any earlier hook first
    // and then gives that column's text the fixed colour.
    if (const int sc = sizeTypeColumn(); sc >= 0) {
        GrdMain->OnDrawColumnCell = [base = GrdMain->OnDrawColumnCell, sc](DataGrid &g, GridCellLook &look) {
            if (base)
                base(g, look);
            if (look.column == sc)
                look.text = WinColor::toQColor(kSizeTypeTextColor);
        };
        buildSizeFloater();
    }
    // After the saved widths: the rights decide whether the two prices show.
    for (int c = 0; c < GrdMain->ColumnCount(); ++c) {
        const QString f = GrdMain->Column(c).fieldName;
        if (f == QLatin1String("newPrice"))
            GrdMain->Column(c).visible = book.FRightNewPriceRead;
        else if (f == QLatin1String("lotPrice"))
            GrdMain->Column(c).visible = book.FRightlotPriceRead;
    }
    GrdMain->applyColumns();
    EvtAclstMainOnUpdate();
}

TFrmRegCargo::~TFrmRegCargo()
{
    // The grid outlives this part of the window: nothing of it may call back in here.
    for (QObject *sender : std::initializer_list<QObject *>{GrdMain->horizontalScrollBar(), GrdMain->verticalScrollBar(),
                                                            GrdMain->horizontalHeader(), GrdMain->selectionModel()})
        disconnect(sender, nullptr, this, nullptr);
    // The panel belongs to the grid's viewport; a null pointer makes placeSizeFloater return at
    // once if the grid still signals.
    PnlSizeFloater = nullptr;
}

bool TFrmRegCargo::garment() const
{
    return book().FIndustry == TIndustry::Garment;
}

int TFrmRegCargo::sizeTypeColumn() const
{
    // Negative for books of other trades or when the grid has no sizeType column; every caller
    // treats a negative value as no series column.
    return garment() ? GrdMain->columnOfField(QStringLiteral("sizeType")) : -1;
}

// Every field goes into the dataset, but only those with a column width get a grid column, so
// pyCode and stopp are loaded and hidden. For a garment book without a set price that gives 13
// columns: code, name, unit, series, three prices, six attributes. widths.at(c) relies on the grid
// keeping the order and count passed to setColumns.
void TFrmRegCargo::buildFields()
{
    const QString money = TBookState::DotsFormat(book().FPriceDots);
    QStringList columns;
    QList<int> widths;
    for (const RegCargoField &f : RegCargoFields(book())) {
        DataFieldDef d(f.name, f.type, f.width, f.label);
        if (f.type == DbType::Currency)
            d.displayFormat = money;
        tdMain.addField(d);
        if (f.columnWidth > 0) {
            columns << f.name;
            widths << f.columnWidth;
        }
    }
    GrdMain->setColumns(columns);
    for (int c = 0; c < GrdMain->ColumnCount(); ++c)
        GrdMain->Column(c).width = widths.at(c);
    GrdMain->applyColumns();
    // The attributes' titles have two levels.
    GrdMain->setTitleHeight(40);
}

void TFrmRegCargo::DoRefreshSizeTypePick()
{
    // Nothing to load when the grid has no series column.
    const int col = sizeTypeColumn();
    if (col < 0)
        return;
    // Uses the book's shared scratch dataset and closes it before and after, so it is left closed.
    // An empty sysSizeType gives an empty pick list, and EvttdMainOnBeforeInsert then refuses new
    // rows.
    Dataset &t = book().tdTemp;
    t.Close();
    t.Open(QStringLiteral("SELECT sizeType FROM sysSizeType ORDER BY sizeType"));
    QStringList series;
    for (t.First(); !t.Eof(); t.Next())
        series << t.Fields(0).AsString();
    t.Close();
    GrdMain->Column(col).pickList = series;
    GrdMain->applyColumns();
}

// ---------------------------------------------------------------- size chooser

void TFrmRegCargo::buildSizeFloater()
{
    // A child of the viewport, so its geometry is in the same coordinates as visualRect.
    PnlSizeFloater = new QWidget(GrdMain->viewport());
    PnlSizeFloater->setObjectName(QStringLiteral("PnlSizeFloater"));
    auto *layout = new QHBoxLayout(PnlSizeFloater);
    layout->setContentsMargins(0, 0, 0, 0);
    BtnSizeFloater = new QToolButton(PnlSizeFloater);
    BtnSizeFloater->setObjectName(QStringLiteral("BtnSizeFloater"));
    BtnSizeFloater->setText(QStringLiteral("…"));
    BtnSizeFloater->setToolTip(QStringLiteral("添加新尺码系列"));
    BtnSizeFloater->setFocusPolicy(Qt::NoFocus);
    BtnSizeFloater->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(BtnSizeFloater);
    PnlSizeFloater->hide();
    connect(BtnSizeFloater, &QToolButton::clicked, this, [this] {
        guardAction(this, [this] { BtnSizeFloaterClick(); });
        EvtAclstMainOnUpdate();
    });
    // Placed again whenever the scroll, the column sizes, the column order or the current cell
    // change, so the button stays inside the current series cell.
    const auto place = [this] { placeSizeFloater(); };
    connect(GrdMain->horizontalScrollBar(), &QScrollBar::valueChanged, this, place);
    connect(GrdMain->verticalScrollBar(), &QScrollBar::valueChanged, this, place);
    connect(GrdMain->horizontalHeader(), &QHeaderView::sectionResized, this, place);
    connect(GrdMain->horizontalHeader(), &QHeaderView::sectionMoved, this, place);
    connect(GrdMain->selectionModel(), &QItemSelectionModel::currentChanged, this, place);
    placeSizeFloater();
}

void TFrmRegCargo::placeSizeFloater()
{
    if (!PnlSizeFloater)
        return;
    const int col = sizeTypeColumn();
    // Choosing changes the row: offered only while the register may be edited.
    const bool editable = tdMain.Active() && tdMain.lockType() == LockType::Optimistic;
    const QModelIndex cur = GrdMain->currentIndex();
    // Shown only when the register may be edited, the current cell is in the visible series column
    // and the index is valid; an empty cell rectangle (scrolled out of view) hides it too.
    bool show = editable && col >= 0 && GrdMain->SelectedIndex() == col && cur.isValid() && GrdMain->Column(col).visible;
    if (show) {
        const QRect cell = GrdMain->visualRect(cur);
        show = !cell.isEmpty();
        // The button is square. A row lower than 11 pixels takes the default row height instead,
        // or 20 when that is also below 11. For a cell at x 235, width 65, top 40, with row height
        // 22: right is 299, so the button sits at 278,40, size 22 by 22.
        int side = GrdMain->rowHeight(cur.row());
        if (side < 11)
            side = GrdMain->DefaultRowHeight() < 11 ? 20 : GrdMain->DefaultRowHeight();
        // Inside the cell at its right edge: the next column stays uncovered.
        PnlSizeFloater->setGeometry(cell.right() + 1 - side, cell.top(), side, side);
    }
    PnlSizeFloater->setVisible(show);
    if (show)
        PnlSizeFloater->raise();
}

void TFrmRegCargo::BtnSizeFloaterClick()
{
    // The same condition that shows the button, checked again because the click can arrive after
    // the state changed.
    if (!tdMain.Active() || tdMain.lockType() != LockType::Optimistic)
        return;
    if (!ChooseSizeSeries) {
        ShowInfoBox(QStringLiteral("此功能暂不可用。"), this);
        return;
    }
    // The open grid editor is committed first, so its text reaches the dataset before the chooser
    // sets sizeType.
    GrdMain->commitEditor();
    QString chosen;
    const bool ok = ChooseSizeSeries(this, &chosen);
    if (ok && editing(tdMain) && !chosen.isEmpty())
        tdMain.FieldByName(QStringLiteral("sizeType")).setAsString(chosen);
    // Refreshed whether or not a series was chosen, so series created in the chooser's window
    // reach the pick list.
    DoRefreshSizeTypePick();
}

// ---------------------------------------------------------------- tools

void TFrmRegCargo::popToolReadyPycodeClick()
{
    book().StartPyCodeCheck(true);
}

// ---------------------------------------------------------------- handlers

void TFrmRegCargo::EvtGrdMainOnKeyPress(QChar &key)
{
    // The base runs first; a null key means the base consumed it.
    TFrmAncReg::EvtGrdMainOnKeyPress(key);
    if (key.isNull())
        return;
    const int col = GrdMain->SelectedIndex();
    // Column 0 is the code: unless lower case is allowed, 'b' becomes 'B'. In any column with a
    // pick list, printable keys are dropped, so those cells take only listed values.
    if (col == 0 && !popOptnAllowLowercase->isChecked() && key >= u'a' && key <= u'z')
        key = key.toUpper();
    if (col >= 0 && !GrdMain->Column(col).pickList.isEmpty() && key.isPrint())
        key = QChar();
}

void TFrmRegCargo::EvtGrdMainOnColEnter()
{
    TFrmAncReg::EvtGrdMainOnColEnter();
    placeSizeFloater();
}

void TFrmRegCargo::EvtAclstMainOnUpdate()
{
    TFrmAncReg::EvtAclstMainOnUpdate();
    placeSizeFloater();
}

void TFrmRegCargo::EvttdMainOnBeforeInsert(Dataset &)
{
    setWindowTitle(QStringLiteral("登记") + book().FCargoOral + QStringLiteral("资料"));
    const int col = sizeTypeColumn();
    // A garment book with no size series cannot start a row; StopSilently abandons the insert
    // after the message.
    if (garment() && (col < 0 || GrdMain->Column(col).pickList.isEmpty())) {
        ShowInfoBox(QStringLiteral("　　您尚未进行“尺码设置”工作，无法开始登记") + book().FCargoOral +
                        QStringLiteral("资料。\r\r") +
                        QStringLiteral("　　请到“基础”菜单中打开“尺码设置”窗口，规划并设置好尺码方案。"),
                    this);
        throw StopSilently();
    }
}

void TFrmRegCargo::EvttdMainOnAfterInsert(Dataset &ds)
{
    TFrmAncReg::EvttdMainOnAfterInsert(ds);
    // The last posted row is copied only when the option is on, outside bulk mode, and the line
    // still matches the field count; clearing it afterwards means a second insert without a post
    // in between starts empty.
    if (popOptnInheriteInfo->isChecked() && !bulkMode() && !FLastLine.isEmpty() && RegCargoCopyLine(ds, FLastLine))
        FLastLine.clear();   // one copy per posted row
}

void TFrmRegCargo::EvttdMainOnAfterPost(Dataset &ds)
{
    // Kept as text after each post while the option is on, ready for the next insert.
    if (popOptnInheriteInfo->isChecked() && !bulkMode())
        FLastLine = RegCargoLineOf(ds);
    FCargoUpdated = true;
}

void TFrmRegCargo::EvttdMainOnAfterDelete(Dataset &)
{
    FCargoUpdated = true;
}

void TFrmRegCargo::EvttdMainOnBeforePost(Dataset &ds)
{
    const int dots = book().FPriceDots;
    DataField &cargo = ds.FieldByName(QStringLiteral("cargo"));
    // A code that is null or only blanks stops the post and moves the grid to column 0.
    if (cargo.IsNull() || cargo.AsString().trimmed().isEmpty()) {
        GrdMain->setSelectedIndex(0);
        ShowInfoBox(GrdMain->columnTitle(0) + QStringLiteral("必填！（或者取消本行编辑）"), this);
        throw StopSilently();
    }
    if (book().FUseSetPrice)
        RegCargoFixPrice(ds.FieldByName(QStringLiteral("setPrice")), dots);
    if (garment()) {
        DataField &size = ds.FieldByName(QStringLiteral("sizeType"));
        const int col = sizeTypeColumn();
        // An invalid series is cleared and its column selected before the post is stopped; the
        // check is exact and case-sensitive.
        if (!RegCargoSeriesValid(size, col >= 0 ? GrdMain->Column(col).pickList : QStringList())) {
            size.Clear();
            if (col >= 0)
                GrdMain->setSelectedIndex(col);
            ShowInfoBox(QStringLiteral("每个货号都必须指定正确的尺码系列！\r否则，单据表格头部无法显示正确的尺码名称。"), this);
            throw StopSilently();
        }
    }
    for (const char *price : {"newPrice", "lotPrice", "retPrice"})
        RegCargoFixPrice(ds.FieldByName(QLatin1String(price)), dots);
    // The quick-search code is computed from the code and name as they stand after the checks
    // above, then the base's own before-post work runs last.
    ds.FieldByName(QStringLiteral("pyCode"))
        .setAsString(CargoPyCode(cargo.AsString(), ds.FieldByName(QStringLiteral("cgName")).AsString()));
    TFrmAncReg::EvttdMainOnBeforePost(ds);
}

// ---------------------------------------------------------------- life

void TFrmRegCargo::EvtFormOnLeave()
{
    // Only a posted or deleted row leads to a requery, and only while the book's goods lookup is
    // open; the flag is cleared either way.
    if (!FCargoUpdated)
        return;
    if (book().tdCargo.Active())
        book().tdCargo.Requery();
    FCargoUpdated = false;
}
