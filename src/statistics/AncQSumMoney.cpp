/*
 * Shows the bill-sum statistics of money bills on the shared statistics window, with the goods
 * range row, goods compare and money-sum group removed. Only the money compare stays, and it
 * always compares by amount. The SQL is the shared assembly with the kind set to money. The stock
 * list takes every account and the trader list takes the partners matched by the leaf's filter.
 */
#include "AncQSumMoney.h"

#include "ActionGuard.h"
#include "BookState.h"
#include "TavuPartsQGrid.h"
#include "TavuPartsPYComboBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

TFrmAncQSumMoney::TFrmAncQSumMoney(TBookState &book, const QString &objectName, const TQrySumLeaf &leaf, QWidget *parent)
    : TFrmAncQrySum(book, objectName, false, leaf, parent)
{
    LblCargo->hide();
    QWCargo->hide();
    GbSums->hide();
    // With the quantity compare item off, only the money compare handler is installed.
    GrdMain->setUsePopHCompQty(false);
    GrdMain->HCompareMoneyClick = [this](TQGridEx &) {
        guardAction(this, [this] { EvtGrdMainOnHCompareMoneyClick(); });
    };
}

void TFrmAncQSumMoney::EvtGrdMainOnHCompareMoneyClick()
{
    DoHCompareBy(QStringLiteral("金额"));
}

TQryAssembly TFrmAncQSumMoney::DoBuildSQL(const TQryCriteria &c)
{
    TQryCriteria money = c;
    money.kind = TQrySumKind::Money;
    return AncQryAssemble(money);
}

void TFrmAncQSumMoney::DoLayoutPicks()
{
    TFrmAncQrySum::DoLayoutPicks();
    // No goods-range row.
    GbCons->setFixedHeight(QWTrader->geometry().bottom() + 1 + 8);
    layoutBoxes(GbSels, groupBoxes());
    fitPickPanel();
}

void TFrmAncQSumMoney::DoFillPicks()
{
    TFrmAncQrySum::DoFillPicks();
    // An empty filter takes every account row.
    DoReadyPicks(QString(), book().tdBanker, QWStock);
    DoReadyPicks(m_leaf.traderFilter, book().tdNeter, QWTrader);
}
