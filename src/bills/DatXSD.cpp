/*
 * Builds the sales bill's window: the POS and VIP actions with their menu buttons, the till button
 * on the attachment bar, and two options that show or hide body columns. acList32Update sets both
 * actions from the book's rights. It runs at construction, on each trigger, after the till, on
 * activation, on first show and whenever the main window applies action states.
 */
#include "DatXSD.h"

#include "ActionDispatch.h"
#include "AncDatRules.h"
#include "BookState.h"
#include "Clock.h"
#include "DbError.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "TavuConsts.h"
#include "TavuFunctions.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"
#include "qeMain.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>

namespace {

const int kSalesBill = 2;   // the sales bill's index in the bill rights

}  // namespace

TFrmDatXSD::TFrmDatXSD(TBookState &book, QWidget *parent) : TFrmDatGoodsLeaf(book, QStringLiteral("FrmDatXSD"), parent)
{
    AcMainPos = makeBarAction("AcMainPos", QStringLiteral("POS"), 26, [this] { AcMainPosExecute(); });
    AcMainVip = makeBarAction("AcMainVip", QStringLiteral("VIP"), 27, [this] { AcMainVipExecute(); });
    for (QAction *a : {AcMainPos, AcMainVip})
        connect(a, &QAction::triggered, this, &TFrmDatXSD::acList32Update);
    BtnMainPos = makeMenuButton(AcMainPos);
    BtnMainVip = makeMenuButton(AcMainVip);
    MakeTwoStateGlyphs({BtnMainPos, BtnMainVip});

    BtnAttPos = makeAttButton("BtnAttPos", QStringLiteral("零售收银"), 25);
    connect(BtnAttPos, &QToolButton::clicked, this, [this] {
        RunAction([this] { BtnAttPosClick(); }, this);
        // Enabling is recomputed after every click, whether the action completed or stopped.
        acList32Update();
    });

    PopOptnShowRowVip = addOptionItem("PopOptnShowRowVip", QStringLiteral("显示每行销售记录VIP"));
    PopOptnShowRowTime = addOptionItem("PopOptnShowRowTime", QStringLiteral("显示每行销售开票时间"));
    // The base read its own items; the columns keep what their stored widths say.
    const IniFile ini(DBSetIni);
    for (QAction *a : {PopOptnShowRowVip, PopOptnShowRowTime})
        a->setChecked(ReadOption(ini, FBillNameEn, a->objectName()));

    if (FrmMain)
        connect(FrmMain, &TFrmMain::actionStatesApplied, this, &TFrmDatXSD::acList32Update);
    acList32Update();
}

void TFrmDatXSD::showEvent(QShowEvent *event)
{
    TFrmDatGoodsLeaf::showEvent(event);
    // Runs once only: later shows keep whatever size the window has by then.
    if (m_grownOnce)
        return;
    m_grownOnce = true;
    // The divider and the two boxes go behind "POS" and "VIP".
    menuButtons << BtnMainPos << BtnMainVip;
    // A window at its least width makes room for the two buttons.
    if (width() == minimumWidth()) {
        // For example, a 60-pixel POS button grows the window by 120 pixels; inside an MDI area
        // the frame window is resized so the form follows it.
        const int grow = 2 * BtnMainPos->width();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->resize(sub->width() + grow, sub->height());
        else
            resize(width() + grow, height());
    }
    DoLayoutForm();
    acList32Update();
}

void TFrmDatXSD::FormActivate()
{
    TFrmDatGoodsLeaf::FormActivate();
    acList32Update();
}

void TFrmDatXSD::acList32Update()
{
    ApplyActionStates();
    AcMainPos->setEnabled(book().RightB[kSalesBill][1]);
    AcMainVip->setEnabled(book().FRightVipRead);
}

void TFrmDatXSD::AcMainPosExecute()
{
    // Repeats the enabling check, so a trigger while the right is off ends quietly.
    if (!book().RightB[kSalesBill][1])
        throw StopSilently();
    if (ComboText(DbfStock).isEmpty()) {
        ShowInfoBox(QStringLiteral("请【新建】或【修改】一张单据，并且指定具体“日期”和“销售地点”，才能开始零售收银。"), this);
        return;
    }
    const QDate today = Clock::today();
    // Only a dated bill of another day asks first; an undated bill goes on, and RunOnStoredBill
    // then fills in today's date and stops.
    if (DbfdateD->hasDate() && DbfdateD->date() != today &&
        AskYesNo(QStringLiteral("注意这张单据不是今天") + today.toString(Qt::ISODate) +
                     QStringLiteral("的单据，确定要将POS零售记入这张单据吗？"),
                 this) != MessageSink::Yes)
        return;
    BtnAttPosClick();
}

void TFrmDatXSD::BtnAttPosClick()
{
    // With always set, the body is reloaded whether the till closes with OK, without OK, or by
    // throwing.
    RunOnStoredBill(QStringLiteral("必须选择一个具体零售日期。"), QStringLiteral("必须选择一个“销售地点”作为零售地点。"),
                    RunPointOfSale, true);
}

void TFrmDatXSD::AcMainVipExecute()
{
    if (!book().FRightVipRead)
        throw StopSilently();
    if (FrmMain)
        FrmMain->OpenForm(QStringLiteral("TFrmRegVIP"));
}

void TFrmDatXSD::DoOptionClick(QAction *AItem)
{
    TFrmDatGoodsLeaf::DoOptionClick(AItem);
    QString field;
    // Items are matched by caption, not by pointer; any other item leaves field empty and col at
    // -1, so only the base toggle applies.
    if (AItem->text() == PopOptnShowRowVip->text())
        field = QStringLiteral("rowVip");
    else if (AItem->text() == PopOptnShowRowTime->text())
        field = QStringLiteral("rowTime");
    const int col = field.isEmpty() ? -1 : bodyColumn(field);
    if (col < 0)
        return;
    // The column follows the checked state that the base toggle has just left on the item.
    GrdBody->Column(col).visible = AItem->isChecked();
    GrdBody->applyColumns();
}
