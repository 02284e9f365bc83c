/*
 * A money query window that hides the selection group and the cargo pick, builds its run from the
 * criteria and the money type the radio buttons show, and formats every result column after the
 * first as money. The constructor fixes query index 9 and money typing before the base runs
 * anything. DoBuildSQL reads the radio buttons again on each run, so a changed choice takes effect
 * on the next query.
 */
#include "QryYilMoney.h"

#include "BookState.h"
#include "Dataset.h"
#include "QryYilMoneyRules.h"
#include "TavuPartsPYComboBox.h"
#include "TavuPartsQGrid.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

TFrmQryYilMoney::TFrmQryYilMoney(TBookState &book, QWidget *parent)
    : TFrmAncQryYil(book, QStringLiteral("FrmQryYilMoney"), false, parent)
{
    FQueryIndex = 9;
    FMoneyTyped = true;
    GbSels->hide();
    LblCargo->hide();
    QWCargo->hide();
    DoSetMoneyType(0);
}

void TFrmQryYilMoney::showEvent(QShowEvent *event)
{
    TFrmAncQryYil::showEvent(event);
    setWindowTitle(QStringLiteral("钱款进销存一览"));
}

int TFrmQryYilMoney::moneyType() const
{
    // With neither RbYF nor RbYS checked the result is 0, so deposits are the fallback type.
    return RbYF->isChecked() ? 1 : RbYS->isChecked() ? 2 : 0;
}

TQryAssembly TFrmQryYilMoney::DoBuildSQL(const TQryCriteria &c)
{
    rememberCriteria(c);
    return YilMoneyAssemble(c, moneyType());
}

void TFrmQryYilMoney::DoLayoutPicks()
{
    TFrmAncQryYil::DoLayoutPicks();
    // The conditions box ends 8 pixels below the trader pick; bottom() is the last pixel row
    // inside the pick, hence the extra 1.
    GbCons->setFixedHeight(QWTrader->geometry().bottom() + 1 + 8);
    fitPickPanel();
}

void TFrmQryYilMoney::DoFillPicks()
{
    DoReadyPicks(QString(), book().tdBanker, QWStock);
}

void TFrmQryYilMoney::DoFormatResult()
{
    DoFormatGrid(1, GrdMain->ColumnCount() - 1);
    // The base tells money columns by their names; these are named by the overview.
    for (int col = 1; col < GrdMain->ColumnCount(); ++col) {
        GridColumn &gc = GrdMain->Column(col);
        gc.displayFormat = gc.footerFormat = book().FMoneyFormat;
    }
    // The grid does not fit its columns itself: room beyond the longest text.
    for (int col = 0; col < GrdMain->ColumnCount(); ++col)
        GrdMain->Column(col).width += 30;
    // The changed formats and widths are applied to the grid before the footer sums are
    // recalculated under the money format.
    GrdMain->applyColumns();
    GrdMain->recalcFooterSums();
}
