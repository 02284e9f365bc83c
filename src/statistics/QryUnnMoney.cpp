/*
 * Builds the money balances form on TFrmAncQryUnn, with the groupings, sums and goods pick hidden.
 * The three radio buttons give moneyType(), which goes with the criteria into
 * AncQryUnnMoneyAssemble. After each shown result the money column widens and a draw hook places
 * the list button on the selected row's money cell. DoFillListY derives the type again from the
 * source the shown criteria kept, and lists the row's first column.
 */
#include "QryUnnMoney.h"

#include "BookState.h"
#include "Dataset.h"
#include "TavuPartsPYComboBox.h"
#include "TavuPartsQGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

TFrmQryUnnMoney::TFrmQryUnnMoney(TBookState &book, QWidget *parent)
    : TFrmAncQryUnn(book, QStringLiteral("FrmQryUnnMoney"), false, parent)
{
    FQueryIndex = 8;
    FMoneyTyped = true;
    GbSels->hide();
    GbSums->hide();
    LblCargo->hide();
    QWCargo->hide();
    QWShowZero->setText(QStringLiteral("余额为零也显示"));
    GrdMain->setUsePopHCompQty(false);
    GrdMain->setUsePopHCompMoney(false);
    ListYValue->setFixedWidth(120);
    BtnListYSelf->setToolTip(QStringLiteral("金额不对吗？"));
    FListYMoney = true;
    FListYChange = QStringLiteral("增减额");
    // Starts on type 0, the value moneyType() returns when neither RbYF nor RbYS is checked.
    DoSetMoneyType(0);
    connect(this, &TFrmAncQry::queryEnded, this, [this](bool shown) {
        if (shown)
            resultShown();
    });
}

void TFrmQryUnnMoney::showEvent(QShowEvent *event)
{
    // Set after the base handler runs, so this title is the one left in place.
    TFrmAncQryUnn::showEvent(event);
    setWindowTitle(QStringLiteral("钱款结余统计"));
}

int TFrmQryUnnMoney::moneyType() const
{
    // RbYF wins if both buttons are checked.
    return RbYF->isChecked() ? 1 : RbYS->isChecked() ? 2 : 0;
}

TQryAssembly TFrmQryUnnMoney::DoBuildSQL(const TQryCriteria &c)
{
    rememberCriteria(c);
    return AncQryUnnMoneyAssemble(c, moneyType());
}

void TFrmQryUnnMoney::DoLayoutPicks()
{
    TFrmAncQryUnn::DoLayoutPicks();
    // bottom() is the last pixel row inside the pick, so +1 gives its lower edge and 8 more is the
    // margin. For example, a bottom of 91 gives a height of 100.
    GbCons->setFixedHeight(QWTrader->geometry().bottom() + 1 + 8);
    fitPickPanel();
}

void TFrmQryUnnMoney::DoFillPicks()
{
    DoReadyPicks(QString(), book().tdBanker, QWStock);
}

void TFrmQryUnnMoney::resultShown()
{
    const int money = lastAssembly().colMoney;
    // colMoney may be -1 or lie past the grid's columns; only a real column is widened.
    if (money >= 0 && money < GrdMain->ColumnCount()) {
        GrdMain->Column(money).width += 25;   // room for the floating button
        GrdMain->applyColumns();
    }
    GrdMain->OnDrawColumnCell = [this](DataGrid &, GridCellLook &look) { EvtGrdMainOnDrawColumnCell(look); };
}

void TFrmQryUnnMoney::EvtGrdMainOnDrawColumnCell(GridCellLook &look)
{
    if (look.selectedRow && look.column == lastAssembly().colMoney)
        placeListButton(look.rect);
}

void TFrmQryUnnMoney::DoFillListY()
{
    if (!result() || result()->RecordCount() == 0)
        return;
    const QString source = shownCriteria().source;
    // Uses the same numbering as moneyType(), but it is taken from the shown result's source.
    // Switching the radio buttons after the query therefore does not change the list.
    const int type = source == QStringLiteral("qUYF") ? 1 : source == QStringLiteral("qUYS") ? 2 : 0;
    TQryUnnListKey key;
    key.stock = rowValue(0);
    runListY(AncQryUnnMoneyListPlan(type, key, ListYDate->date(), shownCriteria().dateE, shownCriteria().bookPath));
    TFrmAncQryUnn::DoFillListY();
}

void TFrmQryUnnMoney::DoPrintListYHeader(QStringList &lines)
{
    TFrmAncQryUnn::DoPrintListYHeader(lines);
    lines << QStringLiteral("期末值：%1").arg(rowText(lastAssembly().colMoney));
}
