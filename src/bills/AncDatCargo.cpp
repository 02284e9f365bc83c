/*
 * A goods bill window: it extends the bill base with a body grid over the tdBody dataset of goods
 * rows, a stock and partner head, per-bill column widths and two row tools. The constructor builds
 * the body fields, then the grid over them, then binds the dataset and grid events, then loads
 * widths and options. Typing, dataset callbacks and column moves share three flags (FValueChanged,
 * m_userEdited, m_userDriver), which decide whether a row's money is recalculated and from which
 * value. applyColumnLook turns the editing state and the price rights into per-column read-only
 * flags and the m_colText colours, which drawBodyCell paints. A posted row marks the bill changed
 * and the footer sums are recalculated.
 */
#include "AncDatCargo.h"

#include "ActionDispatch.h"
#include "ActionGuard.h"
#include "BookState.h"
#include "Clock.h"
#include "DbError.h"
#include "IniFile.h"
#include "LeftMoney.h"
#include "TavuConsts.h"
#include "TavuDBSQL.h"
#include "TavuFunctions.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"
#include "WinColor.h"
#include "qeMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

// Body field names; columns and fields are always found by these names, never by position.
const QString kCargo = QStringLiteral("cargo"), kQty = QStringLiteral("qty"), kPrice = QStringLiteral("actPrice"),
              kMoney = QStringLiteral("actMoney"), kDiscount = QStringLiteral("discount"),
              kSetPrice = QStringLiteral("setPrice"), kSetMoney = QStringLiteral("setMoney"),
              kSizeType = QStringLiteral("sizeType");
// Handed to the grid as its footer help text.
const QString kFooterHelp = QStringLiteral("光标所停留当前行正在输入，状态不确定，暂不显示合计……");
// Shown when a key is refused in a calculated column, or in the quantity of a garment body.
const QString kAutoValue = QStringLiteral("自动计算值，禁止用户自行录入！");

// Fonts of the body: read-only columns while editing, every column while viewing,
// prices the user may not change.
const QColor kMedGray = WinColor::toQColor(0xA4A0A0);
const QColor kViewing = WinColor::toQColor(0x656060);
const QColor kPriceLocked = WinColor::toQColor(0x888888);
// Size cells the row's own series leaves unnamed.
const QColor kUnnamedSize(0xE4, 0xE4, 0xE4);

// Every size-column test in this window goes through here.
bool isSizeField(const QString &name) { return IsSizeFieldName(name); }

// The width of a column before "DBSet.ini" says otherwise, from its field's type.
int defaultColumnWidth(const DataField *f)
{
    // No field for the column: the plain 80-pixel width.
    if (!f)
        return 80;
    int w = 80;
    switch (f->dataType()) {
    case DbType::Text:
        // Text grows with the field size, e.g. size 10 gives int(2.5 * 22) = 55.
        w = int(2.5 * (2 * f->size() + 2));
        break;
    case DbType::Date:
    case DbType::DateTime:
        w = 100;
        break;
    case DbType::Integer:
        w = 40;
        break;
    default:
        break;
    }
    // A floor of 40, e.g. a text of size 6 gives 35, which becomes 40.
    return std::max(w, 40);
}

}  // namespace

// ---------------------------------------------------------------- creation

TFrmAncDatCargo::TFrmAncDatCargo(TBookState &book, const QString &objectName, QWidget *parent)
    : TFrmAncDat(book, objectName, parent), tdBody(&book.cnMain)
{
    // Step 2: the head's handlers (the user's own choices only).
    connect(DbfStock, &QComboBox::activated, this, [this] { RunAction([this] { EvtStockChange(); }, this); });
    // activated fires only on the user's choice, so loading a bill does not mark it changed.
    connect(DbfTrader, &QComboBox::activated, this, [this] { RunAction([this] { EvtTraderChange(); }, this); });

    // Step 3: the tools and options of a goods bill.
    FUseInputHintt = true;
    // The goods tools are appended to the base's tool box.
    AcToolQtySign = new QAction(QStringLiteral("数量正负转换"), PopupTool);
    AcToolQtySign->setObjectName(QStringLiteral("AcToolQtySign"));
    AcToolGroupSameRow = new QAction(QStringLiteral("同货同价合并"), PopupTool);
    AcToolGroupSameRow->setObjectName(QStringLiteral("AcToolGroupSameRow"));
    PopupTool->addAction(AcToolQtySign);
    PopupTool->addAction(AcToolGroupSameRow);
    // The sign tool is hidden on DBD bills.
    AcToolQtySign->setVisible(FBillNameEn != QLatin1String("DBD"));
    connect(AcToolQtySign, &QAction::triggered, this, [this] { RunAction([this] { DoNegateQty(); }, this); });
    connect(AcToolGroupSameRow, &QAction::triggered, this,
            [this] { RunAction([this] { AcToolGroupSameRowExecute(); }, this); });
    // The goods options are checkable items appended to the option box, named for their options.
    const auto option = [this](const char *name, const QString &caption) {
        QAction *a = PopupOptn->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        return a;
    };
    popAllowLowerCase = option("popAllowLowerCase", QStringLiteral("货号中允许小写字母"));
    popJHDRegCargoWhenSave = option("popJHDRegCargoWhenSave", QStringLiteral("保存后检查登记新货号"));
    // Checking new goods codes after a save is offered on JHD bills only.
    popJHDRegCargoWhenSave->setVisible(FBillNameEn == QLatin1String("JHD"));

    // Step 4: the body's fields and grid.
    makeBodyFields();
    // Garment bodies start with one empty title per size column; real titles come on first show or
    // from the current row.
    if (FBody.garment())
        FSizeTitle = QStringList(FBody.sizes, QString());
    // The grid needs the fields, and the events need the grid, so this order is required.
    makeBodyGrid();
    bindBodyEvents();
    makeToolActions();

    // Enter in the remark goes on into the body.
    Dbfremark->installEventFilter(this);

    // Step 6: widths, the window's options, title buttons.
    DoLoadColWidths();
    // Read after the goods options exist, so their checks can be restored too.
    LoadFormOptions();
    GrdBody->setAutoSortMarking(true);
    applyColumnLook();
    // Fills the head lists, the stock combo included.
    DoRefreshHeadRegList();
    makeEntryParts();
}

// Entry parts go first, then the grid lets go of tdBody before the members are destroyed.
TFrmAncDatCargo::~TFrmAncDatCargo()
{
    dropEntryParts();
    GrdBody->setDataset(nullptr);
}

// RightB holds one row of rights per bill index: 1 is base editing, 2 price reading, 3 price
// editing.
bool TFrmAncDatCargo::canBaseEdit() const { return book().RightB[FBillIndex][1]; }
bool TFrmAncDatCargo::canPriceRead() const { return book().RightB[FBillIndex][2]; }
bool TFrmAncDatCargo::canPriceEdit() const { return book().RightB[FBillIndex][3]; }

void TFrmAncDatCargo::makeBodyFields()
{
    // FBody describes the body: its size count, garment or not, use of the set price, code length.
    FBody = MakeCargoBodyFields(tdBody, book(), FBillNameEn);
    // Change handlers of the driving fields; they live as long as the fields.
    for (int i = 0; i < tdBody.FieldCount(); ++i) {
        DataField &f = tdBody.Fields(i);
        const QString name = f.fieldName();
        // Quantity, price, money and every size share one handler that records which value drives
        // the row.
        if (name == kQty || name == kPrice || name == kMoney || isSizeField(name))
            f.OnChange = [this](DataField &field) { drivingFieldChanged(field); };
    }
    // The goods code has its own handler: it cuts the code and may fetch a price.
    tdBody.FieldByName(kCargo).OnChange = [this](DataField &field) { EvtBodyFieldOnChange(field); };
    if (DataField *d = tdBody.FindField(kDiscount))
        d->OnChange = [this](DataField &field) {
            const Currency v = field.AsCurrency();
            // A discount the check would change is replaced by zero, and the handler stops before
            // marking anything.
            if (!field.IsNull() && CargoDiscountAccepted(v) != v) {
                field.setAsCurrency(Currency());
                return;
            }
            // A discount the program sets does not mark the row; the user's does.
            if (GrdBody && GrdBody->editorOpen()) {
                FValueChanged = true;
                m_userEdited = true;
                m_userDriver = CargoDriver::Discount;
            }
        };
}

void TFrmAncDatCargo::makeBodyGrid()
{
    GrdBody = new TMhDBGrid(PnlBody);
    GrdBody->setObjectName(QStringLiteral("GrdBody"));
    GrdBody->setDataset(&tdBody);
    GrdBody->setColumns(CargoBodyColumns(FBody));
    // Both formats are the book's, prefixed with the yuan sign.
    const QString priceFormat = QStringLiteral("¥") + book().FPriceFormat;
    const QString moneyFormat = QStringLiteral("¥") + book().FMoneyFormat;
    for (int c = 0; c < GrdBody->ColumnCount(); ++c) {
        GridColumn &col = GrdBody->Column(c);
        const QString &n = col.fieldName;
        // The code column carries the footer caption; the summed columns below carry totals.
        if (n == kCargo) {
            col.width = 80;
            col.footerType = FooterValueType::StaticText;
            col.footerText = QStringLiteral("合计");
        } else if (n == QLatin1String("lotDate")) {
            col.width = 70;
        } else if (n == QLatin1String("cgName")) {
            col.width = 100;
        } else if (n == QLatin1String("unit")) {
            col.width = 40;
        } else if (n == kSetPrice) {
            col.width = 60;
        } else if (isSizeField(n)) {
            col.width = 40;
            col.displayFormat = QStringLiteral("#");
            col.footerType = FooterValueType::Sum;
            col.footerBold = false;
        } else if (n == kQty) {
            col.width = 50;
            col.footerType = FooterValueType::Sum;
        } else if (n == kPrice) {
            col.width = 80;
            col.displayFormat = priceFormat;
        } else if (n == kMoney) {
            col.width = 100;
            col.displayFormat = moneyFormat;
            col.footerType = FooterValueType::Sum;
        } else if (n == kDiscount) {
            col.width = 40;
            col.displayFormat = QStringLiteral("0.##");
        } else if (n == kSetMoney) {
            col.width = 80;
            col.footerType = FooterValueType::Sum;
        } else if (n == QLatin1String("rowMark")) {
            col.width = 60;
        } else if (n == QLatin1String("rowVip")) {
            col.width = 80;
        } else if (n == QLatin1String("rowTime")) {
            col.width = 60;
        }
    }
    // The column right after money; driverOfColumn treats it as the discount when the set price is
    // used. E.g. money in column 5 gives 6.
    FDisColIndex = uint8_t(GrdBody->columnOfField(kMoney) + 1);
    GrdBody->setTitleHeight(20);
    GrdBody->setFooterRowCount(1);
    GrdBody->setUseFooterLine(false);
    GrdBody->setFooterColor(Qt::white);
    QFont bold = GrdBody->font();
    bold.setBold(true);
    GrdBody->setFooterFont(bold);
    GrdBody->setFrameShape(QFrame::NoFrame);
    GrdBody->setSumListActive(true);
    GrdBody->setFooterHelpText(kFooterHelp);
    GrdBody->setEnterAsTab(true);
    if (FrmMain)
        GrdBody->setPopImageList(FrmMain->images.Img16Main);
    // One text colour per column, recomputed by applyColumnLook and read by drawBodyCell.
    m_colText.assign(size_t(GrdBody->ColumnCount()), QColor(Qt::black));
}

void TFrmAncDatCargo::bindBodyEvents()
{
    tdBody.BeforePost = [this](Dataset &ds) { EvttdBodyOnBeforePost(ds); };
    tdBody.AfterPost = [this](Dataset &) {
        // Each posted row marks the bill changed and refreshes the footer totals.
        FBillChanged = true;
        GrdBody->recalcFooterSums();
    };
    tdBody.AfterInsert = [this](Dataset &ds) { EvttdBodyOnAfterInsert(ds); };
    tdBody.AfterScroll = [this](Dataset &ds) { EvttdBodyOnAfterScroll(ds); };
    // A cancelled row forgets its pending change, so nothing is recalculated for it.
    tdBody.AfterCancel = [this](Dataset &) {
        FValueChanged = false;
        m_userEdited = false;
        DoHideCargoPanel();
    };
    tdBody.AfterDelete = [this](Dataset &) { DoHideCargoPanel(); };
    GrdBody->OnKeyPress = [this](DataGrid &, QChar &key) { EvtGrdBodyOnKeyPress(key); };
    GrdBody->OnDrawColumnCell = [this](DataGrid &, GridCellLook &look) { drawBodyCell(look); };
    // Seeded so the first column change knows the column being left.
    m_colCurrent = GrdBody->SelectedIndex();
    // The signal comes after the move: the column left is the one kept here.
    connect(GrdBody, &DataGrid::selectedColumnChanged, this, [this](int col) {
        const int left = m_colCurrent;
        m_colCurrent = col;
        if (col == left)
            return;
        // Exit before enter: the money of the column left is computed before entering may jump
        // back to column 0.
        guardAction(this, [&] {
            EvtGrdBodyOnColExit(left);
            EvtGrdBodyOnColEnter(col);
        });
    });
}

int TFrmAncDatCargo::bodyColumn(const QString &fieldName) const { return GrdBody->columnOfField(fieldName); }

// ---------------------------------------------------------------- showing and closing

void TFrmAncDatCargo::showEvent(QShowEvent *event)
{
    TFrmAncDat::showEvent(event);
    // The rest runs on the first show only.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    RunAction(
        [this] {
            DoApplyPriceRight();
            if (!FBody.garment())
                return;
            const Dataset &sizes = book().tdSize;
            // The book's size series count; an inactive table counts as none.
            const int series = sizes.Active() ? sizes.RecordCount() : 0;
            // One series: the titles are set once, and FOneSize stops per-row retitling.
            if (series == 1) {
                FOneSize = true;
                const int first = bodyColumn(SizeColumnName(1));
                const DataField *name = sizes.FindField(kSizeType);
                const QString only = name ? sizes.valueAt(sizes.rowIdAt(0), name->index()).toString() : QString();
                FSizeTitle = CargoSizeTitles(book(), only);
                for (int k = 0; k < FBody.sizes; ++k)
                    GrdBody->setColumnTitle(first + k, FSizeTitle.value(k));
            } else if (series == 0) {
                ShowInfoBox(QStringLiteral("请先设置尺码基础信息！"), this);
            } else {
                // Several series: the titles follow the current row.
                sizeTitlesOfCurrentRow();
            }
        },
        this);
}

void TFrmAncDatCargo::closeEvent(QCloseEvent *event)
{
    TFrmAncDat::closeEvent(event);
    // Widths are kept only when the base accepted the close, since its leave question can stop it.
    if (!event->isAccepted())
        return;
    RunAction([this] { DoSaveColWidths(); }, this);
    RunAction([this] { saveCargoPanelWidths(); }, this);
}

bool TFrmAncDatCargo::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the remark is consumed and moves the focus into the grid.
    if (watched == Dbfremark && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GrdBody->setFocus();
            return true;
        }
    }
    return TFrmAncDat::eventFilter(watched, event);
}

// ---------------------------------------------------------------- column widths

void TFrmAncDatCargo::DoLoadColWidths()
{
    const IniFile ini(DBSetIni);
    for (int c = 0; c < GrdBody->ColumnCount(); ++c) {
        GridColumn &col = GrdBody->Column(c);
        // Key "colw<c>" in the bill code's section; the default comes from the field type.
        const int w = ini.readInt(FBillNameEn, QStringLiteral("colw%1").arg(c), defaultColumnWidth(tdBody.FindField(col.fieldName)));
        // Zero keeps the width set in makeBodyGrid; a negative value is a hidden column, e.g. -60
        // gives width 60, hidden.
        if (w == 0)
            continue;
        col.width = std::abs(w);
        col.visible = w >= 0;
    }
    // The grid takes the changed widths and visibility only here.
    GrdBody->applyColumns();
}

void TFrmAncDatCargo::DoSaveColWidths()
{
    // No ini path: nothing is written.
    if (DBSetIni.isEmpty())
        return;
    IniFile ini(DBSetIni);
    for (int c = 0; c < GrdBody->ColumnCount(); ++c) {
        const GridColumn &col = GrdBody->Column(c);
        // A zero width is stored as its default, never as 0, which reading would skip; a hidden 60
        // is written as -60.
        const int w = col.width > 0 ? col.width : defaultColumnWidth(tdBody.FindField(col.fieldName));
        ini.writeInt(FBillNameEn, QStringLiteral("colw%1").arg(c), col.visible ? w : -w);
    }
    QString error;
    // A failed write throws FileWriteError.
    if (!ini.save(&error))
        throw FileWriteError(error);
}

// ---------------------------------------------------------------- head

void TFrmAncDatCargo::DoRefreshHeadRegList()
{
    TFrmAncDat::DoRefreshHeadRegList();
    // The choice survives the refill: its text is read first and selected again, as a grey extra
    // item if it left the list.
    const QString stock = ComboText(DbfStock);
    // Stocks are the tNeter rows with defType below 2 that are not stopped.
    FillRegCombo(QStringLiteral("SELECT neter FROM tNeter WHERE defType<2 AND stopp=0 ORDER BY neter"), DbfStock);
    SelectStoredText(DbfStock, stock);
}

void TFrmAncDatCargo::EvtStockChange()
{
    FBillChanged = true;
    // DoEditRegList opens the dialog only when the add-or-delete entry was chosen; stocks are
    // keyed by defType 1.
    DoEditRegList(QStringLiteral("登记或删除") + LblStock->text(), QStringLiteral("tNeter"), DbfStock, 1,
                  QStringLiteral("defType"), QStringLiteral("neter"));
    // An optional hook, called whenever a stock stays chosen.
    if (!ComboText(DbfStock).isEmpty() && OnStockListReopen)
        OnStockListReopen();
}

void TFrmAncDatCargo::EvtTraderChange()
{
    FBillChanged = true;
    // The partner's key kind: DBD uses 1, JHD 2, every other bill 3.
    const int defType = FBillNameEn == QLatin1String("DBD") ? 1 : FBillNameEn == QLatin1String("JHD") ? 2 : 3;
    // The last item is the add-or-delete entry; after its dialog no balance is shown.
    if (DbfTrader->count() > 0 && DbfTrader->currentIndex() == DbfTrader->count() - 1) {
        DoEditRegList(QStringLiteral("登记或删除") + LblTrader->text(), QStringLiteral("tNeter"), DbfTrader, defType,
                      QStringLiteral("defType"), QStringLiteral("neter"));
        return;
    }
    const QString trader = ComboText(DbfTrader);
    // Only XSD bills show the partner's balance.
    if (FBillNameEn != QLatin1String("XSD") || trader.isEmpty())
        return;
    const QString today = Clock::today().toString(Qt::ISODate);
    // Through the main window when it exists, else queried on the book's connection, as of today.
    showMoneyLeft(FrmMain ? FrmMain->GetLeftMoney(QStringLiteral("qUYS"), trader, today)
                          : GetLeftMoney(book().cnMain, QStringLiteral("qUYS"), trader, today));
}

void TFrmAncDatCargo::showMoneyLeft(Currency balance)
{
    LblMoneyLeft->setText(QStringLiteral("应收金额：") + balance.toString(2));
    // Positive is red, negative green, zero black.
    const QColor colour = balance > Currency() ? QColor(Qt::red) : balance < Currency() ? QColor(0, 0x80, 0) : QColor(Qt::black);
    LblMoneyLeft->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
    // On the remark row under the partner, from its caption to the combo's right edge.
    const QRect caption = LblTrader->geometry(), combo = DbfTrader->geometry(), remark = Dbfremark->geometry();
    // The label takes the remark row under the partner, and the remark shrinks to end at the staff
    // combo's right edge, never below zero width.
    LblMoneyLeft->setGeometry(caption.left(), remark.top(), combo.right() - caption.left() + 1, remark.height());
    Dbfremark->setGeometry(remark.left(), remark.top(), std::max(DbfStaff->geometry().right() - remark.left() + 1, 0),
                           remark.height());
    LblMoneyLeft->show();
}

// ---------------------------------------------------------------- layout and edit look

void TFrmAncDatCargo::DoLayoutForm()
{
    TFrmAncDat::DoLayoutForm();
    if (!GrdBody)
        return;   // the base's own layout during its creation
    layoutEntryParts();
    const int left = LblDateD->geometry().left();
    // The right margin equals the head's space right of the stock combo, so the grid lines up with
    // the head fields.
    const int right = std::max(PnlHead->width() - DbfStock->geometry().right() - 1, 0);
    GrdBody->setGeometry(left, 0, std::max(PnlBody->width() - left - right, 0), PnlBody->height());
}

void TFrmAncDatCargo::DoSetEditMode(bool AEditing)
{
    TFrmAncDat::DoSetEditMode(AEditing);
    // Out of edit mode the whole grid is read-only; the colours follow the new state.
    GrdBody->setReadOnly(!AEditing);
    applyColumnLook();
    entryEditModeChanged(AEditing);
    // Laid out again, as the entry parts may have changed with the mode.
    DoLayoutForm();
}

bool TFrmAncDatCargo::isPriceColumn(int col) const
{
    const QString &n = GrdBody->Column(col).fieldName;
    // Price, money and discount are the price columns for both rights.
    return n == kPrice || n == kMoney || n == kDiscount;
}

bool TFrmAncDatCargo::isFixedReadOnlyColumn(int col) const
{
    const QString &n = GrdBody->Column(col).fieldName;
    // Names, units, set prices and row times are never typed; a garment quantity is the sum of its
    // sizes.
    return n == QLatin1String("cgName") || n == QLatin1String("unit") || n == kSetPrice || n == kSetMoney ||
           n == QLatin1String("rowTime") || (FBody.garment() && n == kQty);
}

void TFrmAncDatCargo::applyColumnLook()
{
    const bool edit = editing();
    const bool lockedPrices = !canPriceEdit();
    for (int c = 0; c < GrdBody->ColumnCount(); ++c) {
        const bool fixed = isFixedReadOnlyColumn(c);
        // Without the right to edit prices the price columns stay read-only, whatever the key.
        const bool locked = lockedPrices && isPriceColumn(c);
        GrdBody->Column(c).readOnly = fixed || locked;
        // Colour order: locked price first, then viewing, then fixed, else black.
        m_colText[size_t(c)] = locked ? kPriceLocked : !edit ? kViewing : fixed ? kMedGray : QColor(Qt::black);
    }
    GrdBody->viewport()->update();
}

void TFrmAncDatCargo::DoApplyPriceRight()
{
    // Either price right shows the price columns; without both they are hidden.
    const bool see = canPriceRead() || canPriceEdit();
    for (int c = 0; c < GrdBody->ColumnCount(); ++c)
        if (isPriceColumn(c))
            GrdBody->Column(c).visible = see;
    GrdBody->applyColumns();
    applyColumnLook();
}

void TFrmAncDatCargo::drawBodyCell(GridCellLook &look)
{
    // Columns outside the colour list keep the grid's own look.
    if (look.column < 0 || look.column >= int(m_colText.size()))
        return;
    look.text = m_colText[size_t(look.column)];
    // Size shading applies only to garment bodies and existing rows.
    if (!FBody.garment() || look.row < 0 || look.row >= tdBody.RecordCount())
        return;
    const int first = bodyColumn(SizeColumnName(1));
    const int k = look.column - first;
    // k is the zero-based size, e.g. first size in column 8, column 10 gives k = 2, size 3.
    if (first < 0 || k < 0 || k >= FBody.sizes)
        return;
    // A size the row's own series does not name: a piece there shows.
    const DataField &series = tdBody.FieldByName(kSizeType);
    const QString name = tdBody.valueAt(tdBody.rowIdAt(look.row), series.index()).toString();
    // An empty title for the row's series at that size shades the cell.
    if (CargoSizeTitle(book(), name, k + 1).isEmpty())
        look.background = kUnnamedSize;
}

// ---------------------------------------------------------------- size titles

void TFrmAncDatCargo::DoSetSizeTitles(int AFirstCol, const QString &AField, TMhDBGrid *AGrid, Dataset &ADataSet)
{
    const DataField *f = ADataSet.FindField(AField);
    // The series comes from the dataset's current row; empty when it is inactive or empty.
    const QString series = f && ADataSet.Active() && !ADataSet.IsEmpty() ? f->AsString() : QString();
    FSizeTitle = CargoSizeTitles(book(), series);
    for (int k = 0; k < FSizeTitle.size(); ++k)
        AGrid->setColumnTitle(AFirstCol + k, FSizeTitle[k]);
}

void TFrmAncDatCargo::sizeTitlesOfCurrentRow()
{
    // Skipped for flat bodies, a single series, and while controls are disabled.
    if (!FBody.garment() || FOneSize || tdBody.ControlsDisabled())
        return;
    DoSetSizeTitles(bodyColumn(SizeColumnName(1)), kSizeType, GrdBody, tdBody);
}

// ---------------------------------------------------------------- arithmetic

CargoDriver TFrmAncDatCargo::driverOfColumn(int col) const
{
    // Any unknown column drives by price.
    if (col < 0 || col >= GrdBody->ColumnCount())
        return CargoDriver::Price;
    const QString &n = GrdBody->Column(col).fieldName;
    if (n == kMoney)
        return CargoDriver::Money;
    // The discount drives only when the set price is used.
    if (FBody.useSetPrice && col == FDisColIndex)
        return CargoDriver::Discount;
    return CargoDriver::Price;
}

CargoDriver TFrmAncDatCargo::driverOfField(const DataField &f) const
{
    return driverOfColumn(bodyColumn(f.fieldName()));
}

void TFrmAncDatCargo::DoCalcRowMoney(CargoDriver ADriver)
{
    // The flags are cleared so the next post or column exit does not compute again.
    CalcCargoRowMoney(tdBody, FBody, ADriver);
    FValueChanged = false;
    m_userEdited = false;
}

void TFrmAncDatCargo::DoCalcDiscount()
{
    if (!FBody.useSetPrice)
        return;
    const CargoRowValues v = ReadCargoRow(tdBody, FBody);
    // The discount is derived from the actual and set prices of the current row.
    tdBody.FieldByName(kDiscount).setAsCurrency(CargoDiscount(v.actPrice, v.setPrice));
}

void TFrmAncDatCargo::drivingFieldChanged(DataField &f)
{
    FValueChanged = true;
    // Typed into its cell: the user's edit drives by its column; else the program's change.
    m_userEdited = GrdBody->editorOpen();
    m_userDriver = m_userEdited ? driverOfField(f) : CargoDriver::Price;
}

void TFrmAncDatCargo::GetCargoRegPrice(bool ARetail)
{
    const QString code = tdBody.FieldByName(kCargo).AsString();
    const Dataset &goods = book().tdCargo;
    // The code's row in the book's goods table, -1 when there is none.
    const int row = goods.Active() && !code.isEmpty() ? goods.LookupRow(kCargo, code) : -1;
    // JHD takes the new price, DBD the set price, a retail call the retail price, otherwise the
    // lot price.
    QString column = QStringLiteral("lotPrice");
    if (FBillNameEn == QLatin1String("JHD"))
        column = QStringLiteral("newPrice");
    else if (FBillNameEn == QLatin1String("DBD"))
        column = kSetPrice;
    else if (ARetail)
        column = QStringLiteral("retPrice");
    const DataField *price = goods.FindField(column);
    const QVariant v = row >= 0 && price ? goods.valueAt(row, price->index()) : QVariant();
    // No goods or no value gives a zero price; this write runs the price handler too.
    tdBody.FieldByName(kPrice).setAsCurrency(v.isNull() ? Currency() : v.value<Currency>());
}

void TFrmAncDatCargo::EvtBodyFieldOnChange(DataField &f)
{
    // The code is cut first, so the goods are sought by the code the row keeps.
    const QString code = f.AsString();
    // E.g. cargoLen 8 and a 9-character code: it is cut to 8 and the handler runs once more.
    if (code.size() > FBody.cargoLen) {
        f.setAsString(code.left(FBody.cargoLen));   // runs this handler again with the cut code
        return;
    }
    // The registered price is fetched only when the book's price option is on.
    if (book().FUsePricePop)
        GetCargoRegPrice(false);
    // Name, unit and tag price are lookups: they follow the code by themselves.
    FValueChanged = true;
    // Overrides what the price write just set: a code change recalculates by price.
    m_userEdited = false;
    m_userDriver = CargoDriver::Price;
    sizeTitlesOfCurrentRow();
}

// ---------------------------------------------------------------- row events

bool TFrmAncDatCargo::bodyEditing() const
{
    return tdBody.State() == DatasetState::Edit || tdBody.State() == DatasetState::Insert;
}

void TFrmAncDatCargo::EvttdBodyOnBeforePost(Dataset &ds)
{
    // Every row is stamped with the shown bill's number before it is kept.
    ds.FieldByName(QStringLiteral("billID")).setAsInteger(shownBillID());
    FillNullCargoFields(ds);
    // A row with a code is kept, its texts cut, and its money recomputed if a value changed.
    if (!ds.FieldByName(kCargo).AsString().trimmed().isEmpty()) {
        CutCargoTexts(ds, FBody);
        if (FValueChanged)
            DoCalcRowMoney(m_userEdited ? m_userDriver : CargoDriver::Price);
        return;
    }
    // No goods code: never kept; a word when the row held anything else.
    if (CargoRowHoldsInput(ds, FBody) && !ds.ControlsDisabled())
        ShowInfoBox(QStringLiteral("未填") + book().FColNameCargo + QStringLiteral("！"), this);
    // A row without a code is cancelled inside the post.
    ds.Cancel();
}

void TFrmAncDatCargo::EvttdBodyOnAfterInsert(Dataset &ds)
{
    // A new row starts with zero sizes, quantity, prices and money.
    for (int k = 1; k <= FBody.sizes; ++k)
        ds.FieldByName(SizeColumnName(k)).setAsInteger(0);
    ds.FieldByName(QStringLiteral("billID")).setAsInteger(shownBillID());
    ds.FieldByName(kQty).setAsCurrency(Currency());
    if (FBody.useSetPrice)
        ds.FieldByName(kDiscount).setAsCurrency(Currency());
    ds.FieldByName(kPrice).setAsCurrency(Currency());
    ds.FieldByName(kMoney).setAsCurrency(Currency());
    FValueChanged = false;
    m_userEdited = false;
    // The cursor goes to the code column unless controls are disabled.
    if (!ds.ControlsDisabled())
        GrdBody->setSelectedIndex(0);
}

void TFrmAncDatCargo::EvttdBodyOnAfterScroll(Dataset &ds)
{
    // Moving onto a row hides the goods panel.
    if (!ds.IsEmpty())
        DoHideCargoPanel();
    sizeTitlesOfCurrentRow();
}

void TFrmAncDatCargo::EvtGrdBodyOnColExit(int col)
{
    DoHideCargoPanel();
    // Leaving a changed column of an edited row with a code computes its money, driven by the
    // column left.
    if (bodyEditing() && FValueChanged && !tdBody.FieldByName(kCargo).AsString().trimmed().isEmpty())
        DoCalcRowMoney(m_userEdited ? driverOfColumn(col) : CargoDriver::Price);
}

void TFrmAncDatCargo::EvtGrdBodyOnColEnter(int col)
{
    // A new row starts with its goods code.
    if (col != 0 && tdBody.State() == DatasetState::Insert && tdBody.FieldByName(kCargo).AsString().trimmed().isEmpty())
        GrdBody->setSelectedIndex(0);
}

void TFrmAncDatCargo::EvtGrdBodyOnKeyPress(QChar &key)
{
    // Keys count only in edit mode.
    if (!editing() || key.isNull())
        return;
    const int col = typingColumn();
    if (col < 0)
        return;
    // Column 0 is the code: 'a' becomes 'A' unless lower case is allowed.
    if (col == 0 && !popAllowLowerCase->isChecked() && key >= u'a' && key <= u'z') {
        key = key.toUpper();
        return;
    }
    // Without the price-edit right, digits and the dot are swallowed in price columns.
    if (!canPriceEdit() && isPriceColumn(col) && ((key >= u'0' && key <= u'9') || key == u'.')) {
        key = QChar();
        return;
    }
    const DataField *f = GrdBody->columnField(col);
    // Control keys and space pass untouched.
    if (!f || key.unicode() <= 32)
        return;
    // A size cell takes a whole number of pieces, a return as negative.
    if (isSizeField(f->fieldName())) {
        // Size cells take digits and the minus sign only.
        if (!((key >= u'0' && key <= u'9') || key == u'-'))
            key = QChar();
        return;
    }
    // Calculated values and a garment quantity refuse keys with a message.
    if (f->fieldKind() == FieldKind::Calculated || (FBody.garment() && f->fieldName() == kQty)) {
        key = QChar();
        ShowInfoBox(kAutoValue, this);
        return;
    }
    // Other plain fields take the key; lookup keys are swallowed, with a short or long message.
    if (f->fieldKind() != FieldKind::Lookup)
        return;
    key = QChar();
    const TBookState &b = book();
    // A filled lookup cell points to the goods window; an empty one explains why it can't be
    // typed.
    if (!GrdBody->selectedCellText().isEmpty()) {
        ShowInfoBox(QStringLiteral("登记信息请使用“") + b.FCargoOral + QStringLiteral("资料”窗口设置编辑。"), this);
        return;
    }
    ShowInfoBox(QStringLiteral("　　") + b.FColNameCargo + QStringLiteral("的") + b.FColNameCgName +
                    QStringLiteral("、单位等，属于资料性质的登记信") + QStringLiteral("息，与具体某一张单据无关，因此不能在单据窗口") +
                    QStringLiteral("中录入。\r\r") + QStringLiteral("　　建议先登记完所有") + b.FCargoOral +
                    QStringLiteral("资料，然后再进行录单") + QStringLiteral("操作。但是，也可以先不理会空白的") + b.FColNameCgName +
                    QStringLiteral("与单位，") + QStringLiteral("直管录完单据，并保存，等空下来时，再整理") + b.FCargoOral +
                    QStringLiteral("资料信息，也是完全可以的。"),
                this);
}

// ---------------------------------------------------------------- before saving

void TFrmAncDatCargo::DoPostInput()
{
    // Nothing to do unless a body row is being edited.
    if (!tdBody.Active() || !bodyEditing())
        return;
    // A row without a code is dropped before saving.
    if (tdBody.FieldByName(kCargo).AsString().trimmed().isEmpty()) {
        tdBody.Cancel();
        return;
    }
    // Leaving the column runs its calculation first.
    GrdBody->commitEditor();
    GrdBody->setSelectedIndex(0);
    // That step may already have posted or cancelled the row.
    if (!bodyEditing())
        return;
    // A row without a quantity is dropped.
    if (!CargoRowHasQty(tdBody, FBody)) {
        tdBody.Cancel();
        return;
    }
    // A database error is logged and the row cancelled, so the save can go on.
    try {
        tdBody.Post();
    } catch (const DbError &e) {
        AppendErrLog(e.logText());
        tdBody.Cancel();
    }
}

// ---------------------------------------------------------------- row tools

std::function<void()> TFrmAncDatCargo::programPost()
{
    // The tools have set the row's values themselves: no recalculation on the way.
    return [this] {
        FValueChanged = false;
        m_userEdited = false;
        tdBody.Post();
    };
}

void TFrmAncDatCargo::DoNegateQty()
{
    // The base's edit check comes first, then any open cell is committed before rows change.
    CheckEditing();
    if (!tdBody.Active())
        return;
    GrdBody->commitEditor();
    // Every row's quantity changes sign through the program's poster.
    NegateCargoRows(tdBody, FBody, programPost());
    GrdBody->recalcFooterSums();
    sizeTitlesOfCurrentRow();
}

void TFrmAncDatCargo::AcToolGroupSameRowExecute()
{
    CheckEditing();
    if (!tdBody.Active())
        return;
    GrdBody->commitEditor();
    const int failure = MergeCargoRows(tdBody, FBody, programPost());
    GrdBody->recalcFooterSums();
    sizeTitlesOfCurrentRow();
    // A non-zero failure code from the merge is shown as its message.
    if (failure != 0)
        ShowInfoBox(CargoMergeFailureText(failure), this);
}
