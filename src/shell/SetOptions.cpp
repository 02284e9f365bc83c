/*
 * Shows the visible rows of sysRunValues as caption/value pairs and edits them as one batch that
 * is written only when the user confirms. TSetOptionsData wraps the data set: its hooks block
 * inserts and deletes, remember each row's value when its edit starts, and check every post. A
 * change to the cargo width is the exception: it widens the columns and stores its row in its own
 * transaction at post time, and AfterPost then marks that row as written so the batch leaves it
 * alone. TFrmSetOptions opens the data on its first show, filters typed keys by the current row's
 * type, swaps in the row's pick list on each scroll, and calls Save or Cancel from its buttons.
 */
#include "SetOptions.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "DataGrid.h"
#include "DbTransaction.h"
#include "MessageSink.h"
#include "TavuFunctions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The vlName of the row that holds the cargo width; the post check compares against it and
// changeCargoLen writes that row by this name.
const QString kCargoLen = QStringLiteral("strlenOfCargo");
const QString kBadNumber = QStringLiteral("非法的数值！");

// The selected cell black on light green, as the dialog always drew it.
class OptionsGrid : public DataGrid {
public:
    using DataGrid::DataGrid;

protected:
    // The base look is applied first, so only the focused cell differs from the stock grid.
    void adjustCellLook(GridCellLook &look) const override
    {
        DataGrid::adjustCellLook(look);
        if (look.focused) {
            look.background = QColor(0xB4, 0xEF, 0x9A);
            look.text = Qt::black;
        }
    }
};

// Exact, case-sensitive comparison of the field text: "integer" does not match "INTEGER".
bool isType(const DataField &f, const char *type)
{
    return f.AsString() == QLatin1String(type);
}

}  // namespace

// A pick list wins over the type: an INTEGER row with dropList "0,1" gives PickOnly. Any type
// other than INTEGER or NUMERIC takes every key.
OptionKeys OptionKeysFor(const QString &valType, const QString &dropList)
{
    if (!dropList.isEmpty())
        return OptionKeys::PickOnly;
    if (valType == QLatin1String("INTEGER"))
        return OptionKeys::Digits;
    if (valType == QLatin1String("NUMERIC"))
        return OptionKeys::Decimal;
    return OptionKeys::Any;
}

bool OptionKeyPasses(OptionKeys keys, QChar key)
{
    switch (keys) {
    case OptionKeys::PickOnly:
        return false;
    case OptionKeys::Any:
        return true;
    // Decimal adds the dot and falls through to the digit rule. Dots are not counted here; the
    // post check parses the whole value.
    case OptionKeys::Decimal:
        if (key == QLatin1Char('.'))
            return true;
        [[fallthrough]];
    case OptionKeys::Digits:
        // Backspace and Tab pass so a value can still be corrected and the cursor moved on.
        return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('\b') || key == QLatin1Char('\t');
    }
    // Reached only for a value outside the enum.
    return false;
}

QStringList OptionPickItems(const QString &dropList)
{
    // The empty check matters because splitting an empty string yields one empty item. Items are
    // not trimmed: "a, b" gives "a" and " b", and the post check compares against them exactly.
    return dropList.isEmpty() ? QStringList() : dropList.split(QLatin1Char(','));
}

// ----- the data ------------------------------------------------------------------

TSetOptionsData::TSetOptionsData(TBookState &book) : tdSet(&book.cnMain), m_book(book)
{
    // Batch-optimistic posts stay in the data set until UpdateBatch in Save, which is why Cancel
    // can still drop them.
    tdSet.setLockType(LockType::BatchOptimistic);
    // The value before the edit, which undoAndRefuse puts back when a cargo-width change is
    // refused.
    tdSet.BeforeEdit = [this](Dataset &ds) { m_valueAtEdit = ds.FieldByName(QStringLiteral("sysValue")).value(); };
    tdSet.BeforeInsert = [](Dataset &) { throw StopSilently(); };   // updates only
    tdSet.BeforeDelete = [](Dataset &) { throw StopSilently(); };
    // A throw from the check stops the post and keeps the row in edit.
    tdSet.BeforePost = [this](Dataset &) { checkBeforePost(); };
    tdSet.AfterPost = [this](Dataset &ds) {
        // The widened width was stored with the columns; the batch must not write it again.
        if (m_cargoLenStored)
            ds.AcceptRow(ds.rowIdAt(ds.currentPos()));
        // Reset after every post so that a later, unrelated post is not accepted as already
        // written.
        m_cargoLenStored = false;
    };
}

void TSetOptionsData::Open()
{
    // Closing first lets Open be called again for a fresh read.
    tdSet.Close();
    tdSet.setUpdateTable(QStringLiteral("sysRunValues"), {QStringLiteral("vlName")});
    // A NULL sysHidee counts as visible; only a non-zero value hides a row.
    tdSet.Open(QStringLiteral("SELECT vlName, cnName, sysValue, valType, dropList FROM sysRunValues "
                              "WHERE (sysHidee=0) OR (sysHidee IS NULL) ORDER BY vlName"));
    // Only the shown caption changes; the stored cnName keeps its text. The word is captured when
    // Open runs, so a later change to FColNameCargo shows only after a reopen.
    if (m_book.FIndustry != TIndustry::Garment) {
        const QString word = m_book.FColNameCargo;
        tdSet.FieldByName(QStringLiteral("cnName")).OnGetText = [word](DataField &f, QString &text, bool) {
            text = f.AsString().replace(QStringLiteral("货号"), word);
        };
    }
}

OptionKeys TSetOptionsData::currentKeys() const
{
    // With no open or no row, PickOnly means no typed key passes.
    if (!tdSet.Active() || tdSet.IsEmpty())
        return OptionKeys::PickOnly;
    return OptionKeysFor(tdSet.FieldByName(QStringLiteral("valType")).AsString(),
                         tdSet.FieldByName(QStringLiteral("dropList")).AsString());
}

QStringList TSetOptionsData::currentPickItems() const
{
    if (!tdSet.Active() || tdSet.IsEmpty())
        return {};
    return OptionPickItems(tdSet.FieldByName(QStringLiteral("dropList")).AsString());
}

void TSetOptionsData::undoAndRefuse()
{
    // The old value is written back before throwing, so the cell shows the prior width while the
    // row stays in edit.
    tdSet.FieldByName(QStringLiteral("sysValue")).setValue(m_valueAtEdit);
    throw StopSilently();
}

void TSetOptionsData::checkBeforePost()
{
    // Cleared first so a refused post cannot leave a stale true behind for AfterPost.
    m_cargoLenStored = false;
    const DataField &type = tdSet.FieldByName(QStringLiteral("valType"));
    const QString name = tdSet.FieldByName(QStringLiteral("vlName")).AsString();
    const QString value = tdSet.FieldByName(QStringLiteral("sysValue")).AsString();
    const auto refuse = [](const QString &message) {
        ShowInfoBox(message);
        throw StopSilently();
    };
    if (isType(type, "NUMERIC")) {
        const std::optional<Currency> v = Currency::parse(value);
        if (!v)
            refuse(kBadNumber);
        // Bounds are inclusive: 0.5 and 1 pass, 1.2 or a negative value is refused.
        if (name == QLatin1String("scoreMinDiscount") && (*v < Currency() || *v > Currency::fromInt(1)))
            refuse(QStringLiteral("折扣值必须介于0与1之间！"));
    }
    // This applies to rows of any type: with a pick list, the value must equal one of its items
    // exactly.
    const QStringList items = OptionPickItems(tdSet.FieldByName(QStringLiteral("dropList")).AsString());
    if (!items.isEmpty() && !items.contains(value))
        refuse(QStringLiteral("必须在下拉框中选择一个合法值！"));
    if (isType(type, "INTEGER")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok)
            refuse(kBadNumber);
        // Only a real change goes on: with a stored width of 12, typing 14 calls
        // changeCargoLen(14), while 12 does nothing.
        if (name == kCargoLen && n != m_book.FCargoLen)
            changeCargoLen(n);
    }
}

void TSetOptionsData::changeCargoLen(int wanted)
{
    // Refusals run in order — smaller than now, above the bound, then the user's No — and each
    // restores the old value and stops the post.
    if (wanted < m_book.FCargoLen) {
        ShowInfoBox(QStringLiteral("该值只能增加不能减小！"));
        undoAndRefuse();
    }
    // The open reads no width beyond this bound, so none is stored.
    if (wanted > TBookState::MaxCargoLen) {
        ShowInfoBox(QStringLiteral("该值不能大于%1！").arg(TBookState::MaxCargoLen));
        undoAndRefuse();
    }
    if (AskYesNo(QStringLiteral("注意，该值增加后不能减小，除非十分必要，否则不要修改该值！\r确定要更改此值吗？")) != MessageSink::Yes)
        undoAndRefuse();
    // The widened columns and the new sysValue are committed together, apart from the batch.
    try {
        DbTransaction trans(m_book.cnMain);
        TBookState::WidenCargoColumns(m_book.cnMain, wanted);
        m_book.cnMain.execute(QStringLiteral("UPDATE sysRunValues SET sysValue=:v WHERE vlName=:n"),
                              {{QStringLiteral(":v"), QString::number(wanted)}, {QStringLiteral(":n"), kCargoLen}});
        trans.commit();
    } catch (const DbError &e) {
        AppendErrLog(e.logText());
        throw StopSilently();
    }
    // Set only after the commit, so the book's width matches what was stored.
    m_book.FCargoLen = uint8_t(wanted);
    // Tells AfterPost to mark this row as written.
    m_cargoLenStored = true;
}

bool TSetOptionsData::Save()
{
    try {
        // A pending edit is posted first so its checks run; a refused post skips UpdateBatch
        // entirely.
        if (tdSet.State() == DatasetState::Edit)
            tdSet.Post();
        tdSet.UpdateBatch();
    } catch (const StopSilently &) {
        return false;
    } catch (const DbError &e) {
        ShowInfoBox(e.message());
        return false;
    }
    return true;
}

void TSetOptionsData::Cancel()
{
    // Cancel can come before the first show ever opened the data.
    if (!tdSet.Active())
        return;
    // An open edit is dropped first, then CancelBatch drops the posts not yet written.
    if (tdSet.State() != DatasetState::Browse)
        tdSet.Cancel();
    tdSet.CancelBatch();
}

// ----- the dialog ----------------------------------------------------------------

TFrmSetOptions::TFrmSetOptions(TBookState &book, QWidget *parent) : QDialog(parent), data(book)
{
    setObjectName(QStringLiteral("FrmSetOptions"));
    setWindowTitle(QStringLiteral("基本参数"));
    resize(520, 460);
    auto *column = new QVBoxLayout(this);
    GrdSet = new OptionsGrid(this);
    GrdSet->setObjectName(QStringLiteral("GrdSet"));
    GrdSet->setDataset(&data.tdSet);
    column->addWidget(GrdSet, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    column->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, [this] { guardAction(this, [this] { BtnOKClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { guardAction(this, [this] { BtnCancelClick(); }); });

    // A refused key is replaced by a null QChar, so the grid receives nothing.
    GrdSet->OnKeyPress = [this](DataGrid &, QChar &key) {
        if (!OptionKeyPasses(data.currentKeys(), key))
            key = QChar();
    };
    // The caption column is greyed to show that it is read-only.
    GrdSet->OnDrawColumnCell = [](DataGrid &, GridCellLook &look) {
        if (look.column == 0) {
            look.background = QColor(0xF0, 0xF0, 0xF0);
            look.text = Qt::gray;
        }
    };
    // Keeps the value column's pick list in step with the current row.
    data.tdSet.AfterScroll = [this](Dataset &) { rowChanged(); };
}

void TFrmSetOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show opens the data; a later show keeps the edits already made.
    if (data.tdSet.Active())
        return;
    guardAction(this, [this] {
        data.Open();
        GrdSet->setColumns({QStringLiteral("cnName"), QStringLiteral("sysValue")});
        GrdSet->Column(0).readOnly = true;
        GrdSet->Column(0).title = QStringLiteral("参数名称");
        GrdSet->Column(1).title = QStringLiteral("参数值");
        GrdSet->Column(0).width = 210;
        GrdSet->Column(1).width = 230;
        GrdSet->applyColumns();
        // Run after applyColumns so the model's rows exist to be measured.
        fitColumns();
        // Entering the caption column moves on to the value.
        connect(GrdSet->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &now) {
            // The model column is mapped to its grid position, so only the caption column,
            // wherever its model column sits, redirects.
            if (now.isValid() && GrdSet->columnOfLogical(now.column()) == 0)
                GrdSet->setSelectedIndex(1);
        });
        // The first row gets its pick list here, and the value cell is selected on opening.
        rowChanged();
        GrdSet->setSelectedIndex(1);
    });
}

// The captions uncut, the values in the rest of the grid: no sideways bar.
void TFrmSetOptions::fitColumns()
{
    // The caption width is the widest caption plus 16, never less than the set width: a 250-pixel
    // caption gives 266 instead of 210. A 500-pixel viewport then leaves 500-266-2 = 232 for
    // values, and the value column never gets less than 120.
    const QFontMetrics metrics(GrdSet->font());
    QAbstractItemModel *model = GrdSet->model();
    const int logical = GrdSet->logicalOfColumn(0);
    int caption = GrdSet->Column(0).width;
    for (int r = 0; r < model->rowCount(); ++r)
        caption = std::max(caption, metrics.horizontalAdvance(model->index(r, logical).data().toString()) + 16);
    const int room = GrdSet->viewport()->width() - caption - 2;
    GrdSet->Column(0).width = caption;
    GrdSet->Column(1).width = std::max(room, 120);
    GrdSet->applyColumns();
}

void TFrmSetOptions::rowChanged()
{
    // Before showEvent sets the columns there is no value column to update.
    if (GrdSet->ColumnCount() < 2)
        return;
    // The value cell offers the row's own pick list, or none.
    GrdSet->Column(1).pickList = data.currentPickItems();
}

void TFrmSetOptions::BtnOKClick()
{
    // Without this, text still in the cell editor would not reach the field, and the post check
    // would miss it.
    GrdSet->commitEditor();   // what the open cell holds is part of the edit
    // On false the dialog stays open so the value can be corrected.
    if (data.Save())
        accept();
}

void TFrmSetOptions::BtnCancelClick()
{
    data.Cancel();
    QDialog::reject();
}

// Esc and the close button go through the same path as the cancel button, so the batch is dropped.
void TFrmSetOptions::reject()
{
    BtnCancelClick();
}
