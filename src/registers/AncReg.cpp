/*
 * Shows one register table in an editable grid, with buttons to append, delete, post and cancel, a
 * tools menu for text and Excel export and import, clearing, quick find, cell copy and paste and
 * column hiding, and an options menu of checkable switches. AncRegTableOf chooses the table and
 * key field from the object name. Each action runs through the wrapper from makeAction, and each
 * dataset change runs through the change hook; both then recompute the enabled states with
 * AncRegActionStatesOf. Dataset and grid callbacks keep the key rules: a stored key is never
 * edited, an empty key is refused and a duplicate is reported. DoOpenMain opens the data, and
 * DoFinishCreate works on whatever grid columns exist when it runs. Window size, option checks and
 * column widths are kept in an ini file in sections named by the window title, and they are saved
 * on close.
 */
#include "AncReg.h"

#include "ActionGuard.h"
#include "DatasetChangeHook.h"
#include "AncRegImport.h"
#include "BookState.h"
#include "CargoImageExport.h"
#include "Clock.h"
#include "DbTransaction.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "ModGuideImExcel.h"
#include "ProgramDir.h"
#include "TavuFunctions.h"
#include "TavuFunctionsExport.h"
#include "TavuFunctionsGrid.h"
#include "TavuPartsButtons.h"
#include "TavuPartsDBGrid.h"
#include "qeMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

// Pixel floor for the window size; DoLoadPopOptions also uses it as a lower bound on the size it
// reads back.
constexpr int kMinWidth = 750;
constexpr int kMinHeight = 550;
// Height of the button bar and width of its four plain buttons; the two drop buttons are 30 pixels
// wider.
constexpr int kBarHeight = 30;
constexpr int kButtonWidth = 80;

// True while a row is open for change, which decides whether an import must cancel first and
// whether a paste must call Edit.
bool editing(const Dataset &ds)
{
    return ds.State() == DatasetState::Edit || ds.State() == DatasetState::Insert;
}

}  // namespace

// The order matters: the actions must exist before buildBar attaches them to buttons, and the grid
// must exist before bindHandlers hooks its callbacks. The final state update sets the buttons
// before any data is open.
TFrmAncReg::TFrmAncReg(TBookState &book, const QString &objectName, QWidget *parent)
    : QWidget(parent), tdMain(&book.cnMain), m_book(book)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinWidth, kMinHeight);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(13);
    setFont(f);

    // An empty key field turns off the key-cell lock in CanEditCell and gives setUpdateTable an
    // empty key list.
    const AncRegTable t = AncRegTableOf(objectName);
    FTable = t.table;
    FKeyField = t.keyField;

    const QString mainCat = QStringLiteral("主按钮"), toolCat = QStringLiteral("工具箱");
    AcMainAppend = makeAction(QStringLiteral("AcMainAppend"), QStringLiteral("新增"), mainCat, &TFrmAncReg::AcMainAppendExecute);
    AcMainDelete = makeAction(QStringLiteral("AcMainDelete"), QStringLiteral("删除"), mainCat, &TFrmAncReg::AcMainDeleteExecute);
    AcMainPost = makeAction(QStringLiteral("AcMainPost"), QStringLiteral("保存"), mainCat, &TFrmAncReg::AcMainPostExecute);
    AcMainCancel = makeAction(QStringLiteral("AcMainCancel"), QStringLiteral("取消"), mainCat, &TFrmAncReg::AcMainCancelExecute);
    AcToolExport = makeAction(QStringLiteral("AcToolExport"), QStringLiteral("导出到文本文件"), toolCat, &TFrmAncReg::AcToolExportExecute);
    AcToolExExcel = makeAction(QStringLiteral("AcToolExExcel"), QStringLiteral("导出到EXCEL文件"), toolCat, &TFrmAncReg::AcToolExExcelExecute);
    AcToolImport = makeAction(QStringLiteral("AcToolImport"), QStringLiteral("从文本文件导入"), toolCat, &TFrmAncReg::AcToolImportExecute);
    AcToolImExcel = makeAction(QStringLiteral("AcToolImExcel"), QStringLiteral("从EXCEL文件导入"), toolCat, &TFrmAncReg::AcToolImExcelExecute);
    AcToolClearAll = makeAction(QStringLiteral("AcToolClearAll"), QStringLiteral("清空删除"), toolCat, &TFrmAncReg::AcToolClearAllExecute);
    AcToolFindQuick = makeAction(QStringLiteral("AcToolFindQuick"), QStringLiteral("快速查找"), toolCat, &TFrmAncReg::AcToolFindQuickExecute);
    AcToolCellCopy = makeAction(QStringLiteral("AcToolCellCopy"), QStringLiteral("复制当前单元格"), toolCat, &TFrmAncReg::AcToolCellCopyExecute);
    AcToolCellPaste = makeAction(QStringLiteral("AcToolCellPaste"), QStringLiteral("粘贴到当前单元格"), toolCat, &TFrmAncReg::AcToolCellPasteExecute);
    AcToolHideSelectCol = makeAction(QStringLiteral("AcToolHideSelectCol"), QStringLiteral("隐藏当前列"), toolCat, &TFrmAncReg::AcToolHideSelectColExecute);
    AcToolShowAllCol = makeAction(QStringLiteral("AcToolShowAllCol"), QStringLiteral("显示隐藏列"), toolCat, &TFrmAncReg::AcToolShowAllColExecute);

    // Ctrl+D is the copy's own key. Ctrl+F is shared: the menus show it on the
    // paste and the find, and one window shortcut runs the paste while it is
    // enabled, else the find (two actions on one key would fire neither).
    AcToolCellCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // The shortcut context includes child widgets, so Ctrl+D still fires while focus is inside the
    // grid or its cell editor.
    AcToolCellCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(AcToolCellCopy);
    for (QAction *a : {AcToolCellPaste, AcToolFindQuick}) {
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
        a->setShortcutContext(Qt::WidgetShortcut);   // shown in the menu, fired by the window's shortcut
    }
    // This one shortcut is the only thing that fires Ctrl+F; pasteOrFind decides between paste and
    // find on each press.
    auto *ctrlF = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    ctrlF->setContext(Qt::WidgetWithChildrenShortcut);
    connect(ctrlF, &QShortcut::activated, this, &TFrmAncReg::pasteOrFind);

    PopupTools = new QMenu(this);
    PopupTools->setObjectName(QStringLiteral("PopupTools"));
    PopupTools->addActions({AcToolExport, AcToolExExcel, AcToolImport, AcToolImExcel, AcToolClearAll, AcToolFindQuick,
                            AcToolCellCopy, AcToolCellPaste, AcToolHideSelectCol, AcToolShowAllCol});
    PopupOptions = new QMenu(this);
    PopupOptions->setObjectName(QStringLiteral("PopupOptions"));
    // The objectName of each option is its key in the OPBOX ini section, so renaming one loses the
    // stored check.
    popOptnConfirmHitKey = PopupOptions->addAction(QStringLiteral("碰键盘有提示以防不小心改动"));
    popOptnConfirmHitKey->setObjectName(QStringLiteral("HitKeyConfirm"));
    popOptnDeleteNoConfirm = PopupOptions->addAction(QStringLiteral("未使用登记行删除前不提示"));
    popOptnDeleteNoConfirm->setObjectName(QStringLiteral("DeleteNoConfirm"));
    for (QAction *a : {popOptnConfirmHitKey, popOptnDeleteNoConfirm})
        a->setCheckable(true);

    // The bar goes above the grid in the layout; both take no margin or spacing, and only the grid
    // stretches.
    buildBar();
    GrdMain = new TMhDBGrid(this);
    GrdMain->setObjectName(QStringLiteral("GrdMain"));
    // This grid has no footer rows and no sum list.
    GrdMain->setFooterRowCount(0);
    GrdMain->setSumListActive(false);
    GrdMain->setDataset(&tdMain);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PnlMainBar);
    layout->addWidget(GrdMain, 1);

    bindHandlers();
    // The hook refreshes the action states on every dataset change. It is made after bindHandlers,
    // so both sets of callbacks are in place together.
    m_observer = std::make_unique<DatasetChangeHook>(tdMain, [this] { EvtAclstMainOnUpdate(); });
    EvtAclstMainOnUpdate();
}

// Members are destroyed before the QWidget base deletes child widgets, so tdMain is gone while
// GrdMain still exists. The grid is detached here first. The bulk counter and the hook are dropped
// before that, so no callback reaches a half-destroyed window.
TFrmAncReg::~TFrmAncReg()
{
    m_bulk.reset();
    m_observer.reset();
    GrdMain->setDataset(nullptr);
}

// All register windows share this one file in the program directory; their sections differ by
// window title.
QString TFrmAncReg::iniPath()
{
    return JoinPath(ProgramDir::path(), QStringLiteral("MhQeSet.ini"));
}

// Each action stores its category as a property. When triggered, it runs its handler inside
// guardAction and then refreshes every action's enabled state, so a handler never has to do that
// itself.
QAction *TFrmAncReg::makeAction(const QString &name, const QString &caption, const QString &category,
                                void (TFrmAncReg::*execute)())
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setProperty("category", category);
    connect(a, &QAction::triggered, this, [this, execute] {
        guardAction(this, [&] { (this->*execute)(); });
        EvtAclstMainOnUpdate();
    });
    return a;
}

// The buttons take the actions as their default actions, so their enabled state and captions
// follow the actions. The icon is set on the action, so the menus show it too. A one-pixel grey
// divider, with 5 pixels of space on each side and a 3-pixel inset above and below, separates the
// plain buttons from the two drop buttons. The final stretch keeps everything to the left.
void TFrmAncReg::buildBar()
{
    PnlMainBar = new QWidget(this);
    PnlMainBar->setObjectName(QStringLiteral("PnlMainBar"));
    PnlMainBar->setFixedHeight(kBarHeight);
    auto *bar = new QHBoxLayout(PnlMainBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    const auto button = [&](const char *name, QAction *action, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(PnlMainBar);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(action);
        action->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setFixedSize(kButtonWidth, kBarHeight);
        bar->addWidget(b);
        return b;
    };
    BtnMainAppend = button("BtnMainAppend", AcMainAppend, QStyle::SP_FileDialogNewFolder);
    BtnMainDelete = button("BtnMainDelete", AcMainDelete, QStyle::SP_TrashIcon);
    BtnMainPost = button("BtnMainPost", AcMainPost, QStyle::SP_DialogSaveButton);
    BtnMainCancel = button("BtnMainCancel", AcMainCancel, QStyle::SP_DialogCancelButton);
    MakeTwoStateGlyphs({BtnMainAppend, BtnMainDelete, BtnMainPost, BtnMainCancel});

    spMainDiv1 = new QFrame(PnlMainBar);
    spMainDiv1->setObjectName(QStringLiteral("spMainDiv1"));
    spMainDiv1->setFixedWidth(1);
    spMainDiv1->setStyleSheet(QStringLiteral("background: grey;"));
    bar->addSpacing(5);
    auto *div = new QVBoxLayout;
    div->setContentsMargins(0, 3, 0, 3);
    div->addWidget(spMainDiv1);
    bar->addLayout(div);
    bar->addSpacing(5);

    const auto drop = [&](const char *name, const QString &caption, const char *icon, QMenu *menu) {
        auto *b = new TMhDropButton(PnlMainBar);
        b->setObjectName(QLatin1String(name));
        b->setMhCaption(caption);
        b->setIconName(QLatin1String(icon));
        b->setPopupMM(menu);
        b->setFixedSize(kButtonWidth + 30, kBarHeight);
        bar->addWidget(b);
        return b;
    };
    BtnMainTools = drop("BtnMainTools", QStringLiteral("工具箱"), "bmp_tools", PopupTools);
    BtnMainOption = drop("BtnMainOption", QStringLiteral("开关盒"), "bmp_option", PopupOptions);
    bar->addStretch(1);
}

// The dataset callbacks route to the member handlers. AfterPost counts each post on the bulk
// object only while an import is running.
void TFrmAncReg::bindHandlers()
{
    tdMain.BeforePost = [this](Dataset &ds) { EvttdMainOnBeforePost(ds); };
    tdMain.OnPostError = [this](Dataset &ds, const DbError &e) { EvttdMainOnPostError(ds, e); };
    tdMain.BeforeEdit = [this](Dataset &ds) { EvttdMainOnBeforeEdit(ds); };
    tdMain.BeforeDelete = [this](Dataset &ds) { EvttdMainOnBeforeDelete(ds); };
    tdMain.AfterInsert = [this](Dataset &ds) { EvttdMainOnAfterInsert(ds); };
    tdMain.AfterPost = [this](Dataset &) {
        if (m_bulk)
            m_bulk->posted();
    };
    GrdMain->OnKeyPress = [this](DataGrid &, QChar &key) { EvtGrdMainOnKeyPress(key); };
    // A stored key never changes in place: its cell is editable only on the new row.
    GrdMain->datasetModel()->CanEditCell = [this](int rowId, const DataField &field) {
        if (FKeyField.isEmpty() || field.fieldName().compare(FKeyField, Qt::CaseInsensitive) != 0)
            return true;
        return tdMain.State() == DatasetState::Insert && tdMain.currentPos() >= 0 &&
               tdMain.rowIdAt(tdMain.currentPos()) == rowId;
    };
    // The mutable captured column remembers the previous selection. On a real change, m_colExited
    // is set before the exit handler runs, and the enter handler runs after the new column is
    // stored. States are refreshed even when the column is unchanged.
    int column = GrdMain->SelectedIndex();
    connect(GrdMain, &DataGrid::selectedColumnChanged, this, [this, column](int col) mutable {
        if (col != column) {
            m_colExited = column;
            EvtGrdMainOnColExit();
            column = col;
            EvtGrdMainOnColEnter();
        }
        EvtAclstMainOnUpdate();
    });
}

// ---------------------------------------------------------------- opening

void TFrmAncReg::DoOpenMain(const QString &selectSql, bool editable)
{
    // The editable flag picks the lock type, and actionInput later reads that lock type to decide
    // whether the register is editable at all.
    tdMain.setUpdateTable(FTable, FKeyField.isEmpty() ? QStringList() : QStringList{FKeyField});
    tdMain.setLockType(editable ? LockType::Optimistic : LockType::ReadOnly);
    tdMain.Open(selectSql);
    EvtAclstMainOnUpdate();
}

void TFrmAncReg::DoFinishCreate()
{
    // Columns the user has no right to see are hidden before the saved widths load. The width
    // loading also consults columnShowable, so a stored positive width cannot reveal them.
    DoSetColTitle(GrdMain);
    for (int c = 0; c < GrdMain->ColumnCount(); ++c)
        if (!columnShowable(c))
            GrdMain->Column(c).visible = false;
    DoLoadPopOptions();
    DoLoadColWidths();
    // Column 0 is treated as the key column here and in keyTitle, keyEmpty, the key-press rule,
    // paste and hide.
    if (GrdMain->ColumnCount() > 0) {
        // The key column: silver, with a bold title and bold cells.
        GrdMain->OnDrawColumnCell = [](DataGrid &, GridCellLook &look) {
            if (look.column == 0) {
                look.background = QColor(0xC0, 0xC0, 0xC0);
                look.font.setBold(true);
            }
        };
    }
    // The cell copy and paste are offered on grids of more than three columns.
    const bool cells = GrdMain->ColumnCount() > 3;
    AcToolCellCopy->setVisible(cells);
    AcToolCellPaste->setVisible(cells);
}

void TFrmAncReg::DoSetColTitle(TMhDBGrid *AGrid)
{
    // Titles are drawn centred and cut with an ellipsis by the grid; a click sorts.
    AGrid->setAutoSortMarking(true);
}

// ---------------------------------------------------------------- options

void TFrmAncReg::DoLoadPopOptions()
{
    // The stored size never goes below the minimum; for example, a stored formw of 600 gives a
    // width of 750. A missing option key reads as unchecked.
    const IniFile ini(iniPath());
    const QString section = windowTitle();
    resize(std::max(kMinWidth, ini.readInt(section, QStringLiteral("formw"), kMinWidth)),
           std::max(kMinHeight, ini.readInt(section, QStringLiteral("formh"), kMinHeight)));
    for (QAction *a : PopupOptions->actions())
        if (a->isCheckable())
            a->setChecked(ini.readBool(section + QStringLiteral("OPBOX"), a->objectName(), false));
}

// If the file cannot be written, FileWriteError carries the reason; closeEvent runs this inside
// guardAction.
void TFrmAncReg::DoSavePopOptions()
{
    IniFile ini(iniPath());
    const QString section = windowTitle();
    ini.writeInt(section, QStringLiteral("formw"), width());
    ini.writeInt(section, QStringLiteral("formh"), height());
    for (QAction *a : PopupOptions->actions())
        if (a->isCheckable())
            ini.writeBool(section + QStringLiteral("OPBOX"), a->objectName(), a->isChecked());
    QString why;
    if (!ini.save(&why))
        throw FileWriteError(why);
}

// Only the tCargo table, matched case-insensitively, has restricted columns: newPrice and lotPrice
// follow the book's read rights, and every other column is showable.
bool TFrmAncReg::columnShowable(int col) const
{
    if (FTable.compare(QStringLiteral("tCargo"), Qt::CaseInsensitive) != 0)
        return true;
    const QString f = GrdMain->Column(col).fieldName;
    if (f.compare(QStringLiteral("newPrice"), Qt::CaseInsensitive) == 0)
        return m_book.FRightNewPriceRead;
    if (f.compare(QStringLiteral("lotPrice"), Qt::CaseInsensitive) == 0)
        return m_book.FRightlotPriceRead;
    return true;
}

// Each width is stored under the column title, and its sign carries visibility. For example, -120
// gives width 120 hidden, 90 gives width 90 visible if showable, and 0 or a missing key leaves the
// column as it is. applyColumns pushes the changes to the view.
void TFrmAncReg::DoLoadColWidths()
{
    const IniFile ini(iniPath());
    const QString section = windowTitle() + QStringLiteral("COLW");
    for (int c = 0; c < GrdMain->ColumnCount(); ++c) {
        const int w = ini.readInt(section, GrdMain->columnTitle(c), 0);
        if (w == 0)
            continue;
        GridColumn &col = GrdMain->Column(c);
        col.width = std::abs(w);
        col.visible = w > 0 && columnShowable(c);
    }
    GrdMain->applyColumns();
}

// A column without its own width stores the header's live section size when visible and mapped,
// else the default section size. Hidden columns are stored negative, which DoLoadColWidths reads
// back as hidden.
void TFrmAncReg::DoSaveColWidths()
{
    IniFile ini(iniPath());
    const QString section = windowTitle() + QStringLiteral("COLW");
    for (int c = 0; c < GrdMain->ColumnCount(); ++c) {
        const GridColumn &col = GrdMain->Column(c);
        const int logical = GrdMain->logicalOfColumn(c);
        int w = col.width;
        if (w <= 0)
            w = col.visible && logical >= 0 ? GrdMain->horizontalHeader()->sectionSize(logical)
                                            : GrdMain->horizontalHeader()->defaultSectionSize();
        ini.writeInt(section, GrdMain->columnTitle(c), col.visible ? w : -w);
    }
    QString why;
    if (!ini.save(&why))
        throw FileWriteError(why);
}

// ---------------------------------------------------------------- states

AncRegActionInput TFrmAncReg::actionInput() const
{
    AncRegActionInput in;
    in.editable = tdMain.Active() && tdMain.lockType() == LockType::Optimistic;
    in.open = tdMain.Active();
    in.editing = editing(tdMain);
    in.rows = tdMain.RecordCount();
    in.column = GrdMain->SelectedIndex();
    in.clipEmpty = MhCellClip.isEmpty();
    in.allowDelete = allowDelete;
    return in;
}

// Find, clear, hide and show-all are not set here, so they keep whatever enabled state they
// already have.
void TFrmAncReg::EvtAclstMainOnUpdate()
{
    const AncRegActionStates s = AncRegActionStatesOf(actionInput());
    AcMainAppend->setEnabled(s.append);
    AcMainDelete->setEnabled(s.remove);
    AcMainPost->setEnabled(s.post);
    AcMainCancel->setEnabled(s.cancel);
    AcToolCellCopy->setEnabled(s.cellCopy);
    AcToolCellPaste->setEnabled(s.cellPaste);
    AcToolExport->setEnabled(s.exportText);
    AcToolExExcel->setEnabled(s.exportExcel);
    AcToolImport->setEnabled(s.importText);
    AcToolImExcel->setEnabled(s.importExcel);
}

// ---------------------------------------------------------------- handlers

QString TFrmAncReg::keyTitle() const
{
    // Falls back to the raw key field name when the grid has no columns yet.
    return GrdMain->ColumnCount() > 0 ? GrdMain->columnTitle(0) : FKeyField;
}

bool TFrmAncReg::keyEmpty() const
{
    // A missing field, a null or an empty string all count as an empty key.
    const DataField *key = GrdMain->ColumnCount() > 0 ? GrdMain->columnField(0) : tdMain.FindField(FKeyField);
    return !key || key->IsNull() || key->AsString().isEmpty();
}

void TFrmAncReg::selectKeyColumn()
{
    if (GrdMain->ColumnCount() > 0)
        GrdMain->setSelectedIndex(0);
}

// Clearing the key to a null character swallows the keystroke. The four separator characters are
// refused in every cell. A printable key in column 0 is refused on stored rows but allowed on a
// row being inserted, or when the table is empty.
void TFrmAncReg::EvtGrdMainOnKeyPress(QChar &key)
{
    if (key == u',' || key == u' ' || key == u'\'' || key == u'"') {
        key = QChar();
        ShowWarningBox(QStringLiteral("登记数据中，禁止逗号、空格、单引号、双引号"), this);
        return;
    }
    if (key.isPrint() && GrdMain->SelectedIndex() == 0 && tdMain.State() != DatasetState::Insert &&
        tdMain.RecordCount() > 0) {
        key = QChar();
        ShowWarningBox(QStringLiteral("“%1”是关联值，一旦完成登记，禁止更改。\r如果你确定没有录入过相关单据，您可以删除一整行，重新登记。")
                           .arg(keyTitle()),
                       this);
    }
}

// StopSilently aborts the edit without a message when the user declines. Imports skip the
// question.
void TFrmAncReg::EvttdMainOnBeforeEdit(Dataset &)
{
    if (popOptnConfirmHitKey->isChecked() && !bulkMode() &&
        AskYesNo(QStringLiteral("要改动该行数据吗？"), this) != MessageSink::Yes)
        throw StopSilently();
}

// m_untouchedInsert records whether every grid field of a new row is still null; the loop stops at
// the first non-null field. It is taken before AncRegFillRow runs, so EvttdMainOnPostError can
// quietly drop a row the user never typed into.
void TFrmAncReg::EvttdMainOnBeforePost(Dataset &ds)
{
    m_untouchedInsert = false;
    if (ds.State() == DatasetState::Insert) {
        bool allNull = true;
        for (int c = 0; c < GrdMain->ColumnCount() && allNull; ++c)
            if (const DataField *f = GrdMain->columnField(c))
                allNull = f->IsNull();
        m_untouchedInsert = allNull;
    }
    AncRegFillRow(ds, Clock::today());
    // An empty key is a missing key: the book refuses it and the post error tells so.
    if (ds.State() == DatasetState::Insert && keyEmpty())
        if (DataField *key = ds.FindField(FKeyField); key && !key->IsNull())
            key->Clear();
}

// After an append, selection moves to the key column, so the first input lands in the key.
void TFrmAncReg::EvttdMainOnAfterInsert(Dataset &)
{
    selectKeyColumn();
}

// Only failed inserts are handled, in this order: an untouched row is cancelled quietly, then an
// empty key and then a duplicate key each select the key column and show a warning. Other errors
// get no box here.
void TFrmAncReg::EvttdMainOnPostError(Dataset &ds, const DbError &e)
{
    // No box while an import runs: the error goes on to the import, whose list names it.
    if (bulkMode())
        return;
    if (ds.State() != DatasetState::Insert)
        return;
    if (m_untouchedInsert) {
        ds.Cancel();
        throw StopSilently();
    }
    if (keyEmpty()) {
        selectKeyColumn();
        ShowWarningBox(keyTitle() + QStringLiteral("必填！（或者取消本行编辑）"), this);
        throw StopSilently();
    }
    if (e.isDuplicate()) {
        selectKeyColumn();
        ShowWarningBox(QStringLiteral("该%1已经登记过，不能重复登记！").arg(keyTitle()), this);
        throw StopSilently();
    }
}

// ---------------------------------------------------------------- main actions

void TFrmAncReg::AcMainAppendExecute()
{
    // Focus moves to the grid first, so the new row is ready for typing.
    GrdMain->setFocus();
    tdMain.Append();
}

void TFrmAncReg::AcMainDeleteExecute()
{
    // The enabled state is checked again, so a call that bypasses the button still keeps the
    // delete rule.
    if (!AcMainDelete->isEnabled())
        return;
    deleteCurrentRow();
}

void TFrmAncReg::AcMainPostExecute()
{
    // The open cell editor is committed before the key is checked; a row with an empty key is
    // cancelled instead of posted.
    GrdMain->commitEditor();
    if (keyEmpty())
        tdMain.Cancel();
    else
        tdMain.Post();
}

void TFrmAncReg::AcMainCancelExecute()
{
    GrdMain->commitEditor();
    tdMain.Cancel();
}

// ---------------------------------------------------------------- tools

void TFrmAncReg::AcToolExportExecute()
{
    ExportGridToCsv(*GrdMain, tdMain);
}

void TFrmAncReg::AcToolExExcelExecute()
{
    const QString fileName = AskExcelExportFile(this);
    if (!fileName.isEmpty())
        exportExcelFile(fileName);
}

// Images are offered only when Excel itself was used, there are rows, and the table is tCargo. The
// last row passed is rows + 1, for example 41 for 40 records.
void TFrmAncReg::exportExcelFile(const QString &fileName)
{
    bool excelUsed = false;
    ExportGridToExcel(fileName, QString(), excelUsed, *GrdMain);
    const int rows = tdMain.RecordCount();
    if (!excelUsed || rows == 0 || FTable.compare(QStringLiteral("tCargo"), Qt::CaseInsensitive) != 0)
        return;
    const QString word = m_book.FCargoOral;
    if (AskYesNo(QStringLiteral("导出完成！是否需要向EXCEL中插入") + word + QStringLiteral("小图片？\r\r") +
                     QStringLiteral("提示：如果") + word + QStringLiteral("较多，而且网速又慢，可能需要很长时间。"),
                 this) == MessageSink::Yes)
        PasteCargoImage(fileName, 1, 2, rows + 1, m_book.FExImageW);
}

// The bulk object is made once on the dataset's connection and dropped when bulk mode is turned
// off; while it exists, the confirm and post-error boxes stay quiet.
void TFrmAncReg::setBulkMode(bool on)
{
    if (on && !m_bulk)
        m_bulk = std::make_unique<AncRegBulkPosts>(tdMain.connection());
    else if (!on)
        m_bulk.reset();
}

void TFrmAncReg::AcToolImportExecute()
{
    const QString fileName = AskOpenFile(this, QStringLiteral("从文本文件导入"), QString(),
                                         QStringLiteral("CSV文件 (*.csv);;文本文件 (*.txt)"));
    if (!fileName.isEmpty())
        importTextFile(fileName);
}

// The lines are read before anything changes, so a read failure leaves the grid untouched. A
// pending edit is cancelled, and the fields are passed in grid column order. Bulk mode is turned
// off on both the normal and the throwing path. Refused lines are written to the error file and
// counted in the message.
void TFrmAncReg::importTextFile(const QString &fileName)
{
    const QStringList lines = AncRegReadTextLines(fileName);
    GrdMain->commitEditor();
    if (editing(tdMain))
        tdMain.Cancel();
    QStringList fields;
    for (int c = 0; c < GrdMain->ColumnCount(); ++c)
        fields << GrdMain->Column(c).fieldName;
    AncRegTextResult r;
    {
        WaitCursor wait;
        const ControlsDisabled off(tdMain);
        setBulkMode(true);
        try {
            // A long file shows how far it has come; the window is not left frozen.
            QProgressDialog shown(QStringLiteral("正在导入，请稍候……"), QString(), 0, int(lines.size()), this);
            shown.setWindowModality(Qt::WindowModal);
            shown.setMinimumDuration(500);
            r = AncRegImportLines(tdMain, fields, lines, [&shown](int done, int) { shown.setValue(done); });
        } catch (...) {
            setBulkMode(false);
            throw;
        }
        setBulkMode(false);
    }
    if (r.refused.isEmpty()) {
        ShowInfoBox(QStringLiteral("导入完成！"), this);
        return;
    }
    WriteImportErrors(r.refused.join(QStringLiteral("\r\n")));
    ShowInfoBox(QStringLiteral("导入完成，但有%1行未导入，未导入行被记录在“导入错误记录.txt”文件中。").arg(r.refused.size()),
                this);
}

void TFrmAncReg::AcToolImExcelExecute()
{
    ExcelImportCounts n;
    // The Excel import switches bulk mode through the callback, so its posts get the same quiet
    // handling as the text import.
    if (RunExcelImport(this, GrdMain, [this](bool on) { setBulkMode(on); }, n))
        ShowInfoBox(n.doneText(), this);
}

void TFrmAncReg::AcToolClearAllExecute()
{
    // Only an administrator may clear. The pending edit is cancelled before the whole table is
    // deleted, and the requery then shows the empty result.
    if (!m_book.FAdminn) {
        ShowWarningBox(QStringLiteral("您没有执行此项操作的权限！"), this);
        return;
    }
    if (AskYesNo(QStringLiteral("清空通常是为了重新导入。本操作不可撤消，确定要清空本登记资料吗？"), this) != MessageSink::Yes)
        return;
    GrdMain->commitEditor();
    tdMain.Cancel();
    // FTable is one of the three register tables, never outside text.
    m_book.cnMain.execute(QStringLiteral("DELETE FROM [%1]").arg(FTable));
    tdMain.Requery();
}

// A wrap-around search that starts after the current row, so the current row is searched last. For
// example, with 5 rows at position 3 it tries rows 4, 0, 1, 2 and 3. A position of -1 starts at
// row 1. It matches the first visible column whose displayed text contains the input,
// case-insensitively.
bool TFrmAncReg::findNext(const QString &text)
{
    const int rows = tdMain.RecordCount();
    if (text.isEmpty() || rows == 0)
        return false;
    const int from = std::max(0, tdMain.currentPos());
    for (int k = 1; k <= rows; ++k) {
        const int row = (from + k) % rows;
        for (int c = 0; c < GrdMain->ColumnCount(); ++c) {
            if (!GrdMain->Column(c).visible)
                continue;
            if (GrdMain->cellText(row, c).contains(text, Qt::CaseInsensitive)) {
                tdMain.moveToPosition(row);
                GrdMain->setSelectedIndex(c);
                return true;
            }
        }
    }
    return false;
}

void TFrmAncReg::AcToolFindQuickExecute()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("快速查找"), QStringLiteral("查找内容："),
                                               QLineEdit::Normal, QString(), &ok);
    // A cancelled dialog or empty input does nothing; only a real search that finds nothing shows
    // a message.
    if (ok && !text.isEmpty() && !findNext(text))
        ShowInfoBox(QStringLiteral("没有找到“%1”。").arg(text), this);
}

void TFrmAncReg::AcToolCellCopyExecute()
{
    // The copied text goes into MhCellClip, which also decides whether paste is enabled.
    if (const DataField *f = GrdMain->SelectedField())
        MhCellClip = f->AsString();
}

void TFrmAncReg::AcToolCellPasteExecute()
{
    // The row is put into edit first if needed. A value the field cannot take raises a DbError,
    // which is shown as a type warning.
    DataField *f = GrdMain->SelectedField();
    // Never into the key column: a stored key does not change in place.
    if (MhCellClip.isEmpty() || !f || GrdMain->SelectedIndex() <= 0)
        return;
    if (!editing(tdMain))
        tdMain.Edit();
    try {
        f->setText(MhCellClip);
    } catch (const DbError &) {
        ShowWarningBox(QStringLiteral("剪贴板数据类型不兼容！"), this);
    }
}

// The states are refreshed first, so the choice reflects the current column and clip rather than
// the last refresh.
void TFrmAncReg::pasteOrFind()
{
    EvtAclstMainOnUpdate();
    if (AcToolCellPaste->isEnabled() && AcToolCellPaste->isVisible())
        AcToolCellPaste->trigger();
    else
        AcToolFindQuick->trigger();
}

// The key column and columns with a pick list cannot be hidden.
void TFrmAncReg::AcToolHideSelectColExecute()
{
    const int col = GrdMain->SelectedIndex();
    if (col < 0)
        return;
    if (col == 0) {
        ShowWarningBox(QStringLiteral("主值列，禁止隐藏。"), this);
        return;
    }
    if (!GrdMain->Column(col).pickList.isEmpty()) {
        ShowWarningBox(QStringLiteral("必填列，禁止隐藏。"), this);
        return;
    }
    GrdMain->Column(col).visible = false;
    GrdMain->applyColumns();
}

// Hidden columns return, but columns the user has no right to see stay hidden.
void TFrmAncReg::AcToolShowAllColExecute()
{
    for (int c = 0; c < GrdMain->ColumnCount(); ++c)
        GrdMain->Column(c).visible = columnShowable(c);
    GrdMain->applyColumns();
}

// ---------------------------------------------------------------- life

void TFrmAncReg::replaceTradeWords()
{
    if (m_tradeWordsDone || m_book.FIndustry == TIndustry::Garment)
        return;
    m_tradeWordsDone = true;
    for (QMenu *menu : {PopupTools, PopupOptions})
        for (QAction *a : menu->actions()) {
            QString t = a->text();
            t.replace(QStringLiteral("货号"), m_book.FColNameCargo);
            t.replace(QStringLiteral("品名"), m_book.FColNameCgName);
            t.replace(QStringLiteral("货品"), m_book.FCargoOral);
            a->setText(t);
        }
}

// Hides the main window's hint panel when the main window and its panel exist.
void TFrmAncReg::hideHint()
{
    if (FrmMain && FrmMain->PnlHint)
        FrmMain->PnlHint->hide();
}

// The sub-window connection is made only on the first show, as m_leaveBound prevents a second
// connect. Losing the active state then runs EvtFormOnLeave inside guardAction.
void TFrmAncReg::showEvent(QShowEvent *event)
{
    replaceTradeWords();
    hideHint();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !m_leaveBound) {
        m_leaveBound = true;
        connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
            if ((before & Qt::WindowActive) && !(now & Qt::WindowActive))
                guardAction(this, [this] { EvtFormOnLeave(); });
        });
    }
    QWidget::showEvent(event);
}

void TFrmAncReg::changeEvent(QEvent *event)
{
    // The hint is also hidden each time this window becomes active again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        hideHint();
    QWidget::changeEvent(event);
}

// The options and the widths are saved in one guarded call, so a failure in the options save skips
// the widths. The leave handler has its own guardAction call.
void TFrmAncReg::closeEvent(QCloseEvent *event)
{
    hideHint();
    guardAction(this, [this] {
        DoSavePopOptions();
        DoSaveColWidths();
    });
    guardAction(this, [this] { EvtFormOnLeave(); });
    QWidget::closeEvent(event);
}
