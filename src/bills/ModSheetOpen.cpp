/*
 * Runs the find-a-bill dialog. BtnQueryClick creates a TSheetOpenRun over tdFind, and runNextStep
 * drives it one step per zero-delay timer, so the event loop still handles the Stop button between
 * months. A non-null m_run is the querying state, and tdFind's controls stay disabled only while a
 * run is held. finishQuery sets the grid columns when the run ends; stopQuery drops the run and
 * closes the list. The chosen bill number goes into FPickID on a double-click, or when the dialog
 * hides with rows listed. Shared keeps one instance per book.
 */
#include "ModSheetOpen.h"

#include "ActionDispatch.h"
#include "BillDialogs.h"
#include "BookState.h"
#include "Clock.h"
#include "ModSheetOpenRules.h"
#include "TavuPartsQGrid.h"

#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kTopHeight = 50;
constexpr int kBottomHeight = 40;

// A guarded pointer, so a deleted dialog reads as null and Shared builds a new one.
QPointer<TFrmModSheetOpen> g_shared;

}  // namespace

TFrmModSheetOpen::TFrmModSheetOpen(TBookState &book, QWidget *parent)
    : QDialog(parent), tdFind(&book.cnMain), m_book(book)
{
    SetupBillDialog(this, QStringLiteral("FrmModSheetOpen"), QStringLiteral("查找单据"));
    resize(647, 423);

    PnlTop = new QWidget(this);
    LblDateB = new QLabel(QStringLiteral("开始日期："), PnlTop);
    LblDateE = new QLabel(QStringLiteral("截止日期："), PnlTop);
    const auto makeDate = [this](const QString &name, const QDate &date) {
        auto *edit = new QDateEdit(date, PnlTop);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        return edit;
    };
    const QDate today = Clock::today();
    // The period defaults to the 30 days before today through today.
    cbbDateB = makeDate(QStringLiteral("cbbDateB"), today.addDays(-30));
    cbbDateE = makeDate(QStringLiteral("cbbDateE"), today);
    BtnQuery = new QPushButton(QStringLiteral("查找"), PnlTop);
    BtnQuery->setObjectName(QStringLiteral("BtnQuery"));
    // Not auto-default, so gaining focus does not make it the dialog's default button.
    BtnQuery->setAutoDefault(false);

    GrdFind = new TQGridEx(this);
    GrdFind->setObjectName(QStringLiteral("GrdFind"));
    GrdFind->setReadOnly(true);
    GrdFind->setNoIndicator(true);
    GrdFind->setFooterRowCount(0);
    GrdFind->setUsePopHCompQty(false);
    GrdFind->setUsePopHCompMoney(false);
    GrdFind->setDataset(&tdFind);

    PnlBottom = new QWidget(this);
    BtnOpen = new QPushButton(QStringLiteral("打开"), PnlBottom);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    // Stays disabled until a finished query leaves rows.
    BtnOpen->setEnabled(false);
    BtnCancel = new QPushButton(QStringLiteral("取消"), PnlBottom);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    connect(BtnQuery, &QPushButton::clicked, this, &TFrmModSheetOpen::BtnQueryClick);
    connect(BtnOpen, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(GrdFind, &QAbstractItemView::doubleClicked, this, [this] {
        // A double-click on a closed or empty list does nothing. Otherwise it records the current
        // row's billID and accepts.
        if (!tdFind.Active() || tdFind.IsEmpty())
            return;
        takePick();
        accept();
    });
    layoutPanels();
}

TFrmModSheetOpen::~TFrmModSheetOpen()
{
    // tdFind is a member and is destroyed before the QDialog base deletes its child grid, so the
    // grid is detached here first.
    GrdFind->setDataset(nullptr);
}

TFrmModSheetOpen *TFrmModSheetOpen::Shared(TBookState &book, QWidget *mainWindow)
{
    // Builds a new dialog when none exists or the held one belongs to another book; the earlier
    // one is left to its parent.
    if (!g_shared || &g_shared->m_book != &book)
        g_shared = new TFrmModSheetOpen(book, mainWindow);
    return g_shared;
}

void TFrmModSheetOpen::layoutPanels()
{
    const int w = width();
    PnlTop->setGeometry(0, 0, w, kTopHeight);
    PnlBottom->setGeometry(0, height() - kBottomHeight, w, kBottomHeight);
    GrdFind->setGeometry(0, kTopHeight, w, height() - kTopHeight - kBottomHeight);

    QWidget *row[] = {LblDateB, cbbDateB, LblDateE, cbbDateE, BtnQuery};
    int used = 0;
    for (QWidget *c : row) {
        c->resize(c->sizeHint());
        used += c->width();
    }
    // The free width is split into four equal gaps: before the begin label, after the begin date,
    // after the end date, and whatever remains at the right. With w = 647 and hint widths summing
    // to 407, g = 60, and the Query button ends at 60 + 407 + 120 = 587.
    const int g = (w - used) / 4;
    int x = g;
    for (int i = 0; i < 5; ++i) {
        row[i]->move(x, (kTopHeight - row[i]->height()) / 2);
        x += row[i]->width() + (i % 2 == 1 ? g : 0);
    }
    BtnOpen->resize(BtnOpen->sizeHint());
    BtnCancel->resize(BtnCancel->sizeHint());
    // Open and Cancel are centred as a pair with 5 px between them, 6 px below the top of the
    // bottom band.
    const int both = BtnOpen->width() + 5 + BtnCancel->width();
    BtnOpen->move((w - both) / 2, 6);
    BtnCancel->move(BtnOpen->x() + BtnOpen->width() + 5, 6);
}

void TFrmModSheetOpen::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutPanels();
}

void TFrmModSheetOpen::showEvent(QShowEvent *event)
{
    // Every show starts with no pick and Open disabled, so an earlier choice is not reported
    // again.
    FPickID = 0;
    BtnOpen->setEnabled(false);
    QDialog::showEvent(event);
}

void TFrmModSheetOpen::hideEvent(QHideEvent *event)
{
    // Hiding first ends any run. If rows remain, the current row's billID becomes FPickID whether
    // the dialog was accepted or cancelled. The list is then closed, so the next show starts
    // empty.
    if (querying())
        stopQuery();
    if (tdFind.Active() && !tdFind.IsEmpty())
        takePick();
    tdFind.Close();
    BtnOpen->setEnabled(false);
    QDialog::hideEvent(event);
}

void TFrmModSheetOpen::takePick()
{
    FPickID = int(tdFind.FieldByName(QStringLiteral("billID")).AsInteger());
}

void TFrmModSheetOpen::BtnQueryClick()
{
    // While a run is held, the same button stops it.
    if (querying()) {
        stopQuery();
        return;
    }
    RunAction(
        [this] {
            tdFind.Close();
            BtnOpen->setEnabled(false);
            // If building the run throws (for example SheetOpenSql rejecting the code), m_run
            // stays null and the controls are never disabled, so the dialog does not enter the
            // querying state.
            m_run = std::make_unique<TSheetOpenRun>(tdFind, FOpenTable, cbbDateB->date(), cbbDateE->date());
            tdFind.DisableControls();
            BtnQuery->setText(QStringLiteral("停止"));
            // The first month runs on a later turn of the event loop, after the Stop caption can
            // repaint.
            QTimer::singleShot(0, this, &TFrmModSheetOpen::runNextStep);
        },
        this);
}

void TFrmModSheetOpen::runNextStep()
{
    // A stop pressed after this call was queued has already reset m_run, so the pending call just
    // returns.
    if (!querying())
        return;
    bool ran = false, more = false;
    RunAction(
        [&] {
            more = m_run->step();
            ran = true;
        },
        this);
    // ran stays false only when step threw inside RunAction; the run is then stopped and the list
    // closed. For a period spanning three calendar months, two steps return true and reschedule,
    // and the third returns false and leads to finishQuery.
    if (!ran) {
        stopQuery();
        return;
    }
    if (more)
        QTimer::singleShot(0, this, &TFrmModSheetOpen::runNextStep);
    else
        finishQuery();
}

void TFrmModSheetOpen::finishQuery()
{
    m_run.reset();
    tdFind.EnableControls();
    BtnQuery->setText(QStringLiteral("查找"));
    const QStringList fields{QStringLiteral("billID"), QStringLiteral("dateD"), QStringLiteral("stock"),
                             QStringLiteral("trader"), QStringLiteral("qty"), QStringLiteral("actMoney")};
    const QStringList titles{QStringLiteral("单据号"), QStringLiteral("日期"), FStockTitle, FTraderTitle,
                             QStringLiteral("数量"), QStringLiteral("金额")};
    GrdFind->setColumns(fields);
    for (int i = 0; i < fields.size(); ++i)
        GrdFind->Column(i).title = titles[i];
    // Column 4 is qty, which is shown only for goods bills, since money bills select a constant 0.
    GrdFind->Column(4).visible = IsGoodsBill(FOpenTable);
    GrdFind->applyColumns();
    BtnOpen->setEnabled(tdFind.Active() && !tdFind.IsEmpty());
}

void TFrmModSheetOpen::stopQuery()
{
    // Whether a run was held is taken before the reset, because EnableControls must only balance
    // the DisableControls from BtnQueryClick.
    const bool held = querying();
    m_run.reset();
    tdFind.Close();
    if (held)
        tdFind.EnableControls();
    BtnQuery->setText(QStringLiteral("查找"));
    BtnOpen->setEnabled(false);
}
