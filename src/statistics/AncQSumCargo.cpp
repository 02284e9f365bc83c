/*
 * Shows the bill-sum statistics of goods bills by adding money-sum boxes and goods compare
 * handlers to the shared statistics window. The money group is visible only while the query's
 * money right is held; the check runs at construction, on every show and on every activation, so a
 * rights change made elsewhere is picked up. The SQL is the shared assembly with the kind set to
 * goods. The pick lists hold stock places from the partner table and traders filtered by the leaf.
 */
#include "AncQSumCargo.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "TavuPartsQGrid.h"
#include "TavuPartsPYComboBox.h"

#include <QEvent>
#include <QGroupBox>

#include <algorithm>

TFrmAncQSumCargo::TFrmAncQSumCargo(TBookState &book, const QString &objectName, const TQrySumLeaf &leaf, QWidget *parent)
    : TFrmAncQrySum(book, objectName, true, leaf, parent)
{
    for (const TQryBox &b : AncQSumCargoMoneyBoxes(boxesInput()))
        addMoneyBox(b);
    applyMoneyRight();
    GrdMain->HCompareQtyClick = [this](TQGridEx &) { guardAction(this, [this] { EvtGrdMainOnHCompareQtyClick(); }); };
    GrdMain->HCompareMoneyClick = [this](TQGridEx &) {
        guardAction(this, [this] { EvtGrdMainOnHCompareMoneyClick(); });
    };
}

void TFrmAncQSumCargo::applyMoneyRight()
{
    // Element 1 of the query's rights row is the money right; an index outside the query table
    // hides the money group.
    const bool money = FQueryIndex >= 0 && FQueryIndex < QueryCount && book().RightQ[size_t(FQueryIndex)][1];
    GbSums->setVisible(money);
}

void TFrmAncQSumCargo::showEvent(QShowEvent *event)
{
    applyMoneyRight();
    TFrmAncQrySum::showEvent(event);
}

void TFrmAncQSumCargo::changeEvent(QEvent *event)
{
    // On activation the layout is redone, because showing or hiding the money group changes the
    // height of the pick panel.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        applyMoneyRight();
        DoLayoutPicks();
        DoCenterApplyPanel();
    }
    TFrmAncQrySum::changeEvent(event);
}

TQryAssembly TFrmAncQSumCargo::DoBuildSQL(const TQryCriteria &c)
{
    TQryCriteria cargo = c;
    cargo.kind = TQrySumKind::Cargo;
    return AncQryAssemble(cargo);
}

void TFrmAncQSumCargo::DoLayoutPicks()
{
    TFrmAncQrySum::DoLayoutPicks();
    layoutBoxes(GbSels, groupBoxes());
    // The money group is given at least 60 pixels, even when no money box is visible.
    GbSums->setFixedHeight(std::max(60, layoutBoxes(GbSums, moneyBoxes())));
    fitPickPanel();
}

void TFrmAncQSumCargo::DoFillPicks()
{
    TFrmAncQrySum::DoFillPicks();
    // Stock places come from the partners whose defType is at most 1.
    DoReadyPicks(QStringLiteral("defType<=1"), book().tdNeter, QWStock);
    DoReadyPicks(m_leaf.traderFilter, book().tdNeter, QWTrader);
}
