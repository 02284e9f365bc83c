/*
 * Builds the goods stock form on TFrmAncQryUnn. The constructor sets up the picks and boxes from
 * the book's settings and arranges for resultShown to run after each shown result. DoBuildSQL
 * records the criteria and passes them to AncQryUnnCargoAssemble. The later steps read
 * lastAssembly() and shownCriteria() back: the assembly's column indexes decide whether the
 * per-row list button may appear, and DoFillListY builds the list key from the selected row. The
 * money sums box follows the user's right and is checked again on each show and activation.
 */
#include "QryUnnCargo.h"

#include "BookState.h"
#include "Dataset.h"
#include "TavuPartsPYComboBox.h"
#include "TavuPartsQGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

TFrmQryUnnCargo::TFrmQryUnnCargo(TBookState &book, QWidget *parent)
    : TFrmAncQryUnn(book, QStringLiteral("FrmQryUnnCargo"), true, parent)
{
    // Selects this form's row of book().RightQ in applyMoneyRight, whose second entry shows or
    // hides the money sums.
    FQueryIndex = 6;
    QryNameCn = book.FCargoOral + QStringLiteral("库存统计");
    QryNameEn = QStringLiteral("qUKCbyDB");
    LblStock->setText(QStringLiteral("存货地点"));
    LblTrader->setText(QStringLiteral("厂商客户"));
    LblTrader->setEnabled(false);
    QWTrader->setEnabled(false);
    QWTrader->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    GbMoneyType->hide();
    QWShowZero->setText(QStringLiteral("存货为零也显示"));
    TQryUnnBoxesInput in;
    in.industry = book.FIndustry;
    in.useSetPrice = book.FUseSetPrice;
    in.attrs = book.FAttrs;
    in.colNameCargo = book.FColNameCargo;
    // Which grouping boxes appear depends on the industry, the tag price setting, the attribute
    // captions and the goods column name passed in.
    for (const TQryBox &b : AncQryUnnCargoGroupBoxes(in))
        addGroupBox(b);
    for (const TQryBox &b : AncQryUnnCargoMoneyBoxes())
        addMoneyBox(b);
    applyMoneyRight();
    ListYValue->setFixedWidth(80);
    BtnListYSelf->setToolTip(QStringLiteral("库存不对吗？"));
    FListYChange = QStringLiteral("增减数");
    // A query that ends without a shown result leaves the grid's widths and draw hook as they
    // were.
    connect(this, &TFrmAncQry::queryEnded, this, [this](bool shown) {
        if (shown)
            resultShown();
    });
}

void TFrmQryUnnCargo::applyMoneyRight()
{
    // This is read again on each show and activation, so a change of rights takes effect the next
    // time the form is shown or activated.
    GbSums->setVisible(book().RightQ[size_t(FQueryIndex)][1]);
}

void TFrmQryUnnCargo::showEvent(QShowEvent *event)
{
    applyMoneyRight();
    TFrmAncQryUnn::showEvent(event);
}

void TFrmQryUnnCargo::changeEvent(QEvent *event)
{
    // Only acts when the form becomes active. The picks are laid out again because the sums box
    // may have just been shown or hidden.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        applyMoneyRight();
        DoLayoutPicks();
        DoCenterApplyPanel();
    }
    TFrmAncQryUnn::changeEvent(event);
}

TQryAssembly TFrmQryUnnCargo::DoBuildSQL(const TQryCriteria &c)
{
    rememberCriteria(c);
    return AncQryUnnCargoAssemble(c, book().cnMain);
}

void TFrmQryUnnCargo::DoLayoutPicks()
{
    TFrmAncQryUnn::DoLayoutPicks();
    layoutBoxes(GbSels, groupBoxes());
    // layoutBoxes returns the height the boxes need, and the box keeps at least 60: a return of 40
    // still gives 60.
    GbSums->setFixedHeight(std::max(60, layoutBoxes(GbSums, moneyBoxes())));
    fitPickPanel();
}

void TFrmQryUnnCargo::DoFillPicks()
{
    DoReadyPicks(QStringLiteral("defType<=1"), book().tdNeter, QWStock);
}

bool TFrmQryUnnCargo::listApplies() const
{
    const TQryAssembly &a = lastAssembly();
    // Needs a goods column and the quantity column, plus a place from either a place column or the
    // criteria. For example, with goods ticked, place unticked and one place chosen, the list
    // applies; with no place at all, it does not.
    return a.colCargo >= 0 && a.colQty >= 0 && (a.colStock >= 0 || !shownCriteria().stock.isEmpty());
}

void TFrmQryUnnCargo::resultShown()
{
    if (listApplies()) {
        GridColumn &qty = GrdMain->Column(lastAssembly().colQty);
        qty.width += 25;   // room for the floating button
        GrdMain->applyColumns();
        // The hook is set or cleared on each result, so a hook from an earlier result never places
        // the button where the list does not apply.
        GrdMain->OnDrawColumnCell = [this](DataGrid &, GridCellLook &look) { EvtGrdMainOnDrawColumnCell(look); };
    } else {
        GrdMain->OnDrawColumnCell = nullptr;
    }
    // The button stays hidden until the selected row's quantity cell is drawn.
    BtnListY->hide();
}

void TFrmQryUnnCargo::DoShowResultTools(bool show)
{
    TFrmAncQryUnn::DoShowResultTools(show);
    // Until a cell is drawn, and only where the list applies.
    BtnListY->hide();
}

void TFrmQryUnnCargo::EvtGrdMainOnDrawColumnCell(GridCellLook &look)
{
    if (look.selectedRow && look.column == lastAssembly().colQty && listApplies())
        placeListButton(look.rect);
}

void TFrmQryUnnCargo::DoFillListY()
{
    const TQryAssembly &a = lastAssembly();
    // Returning here also skips the base DoFillListY.
    if (!result() || result()->RecordCount() == 0 || !listApplies())
        return;
    TQryUnnListKey key;
    key.cargo = rowValue(a.colCargo);
    // A place chosen in the criteria wins over the row's place column, which may be absent then.
    key.stock = shownCriteria().stock.isEmpty() ? rowValue(a.colStock) : QVariant(shownCriteria().stock);
    // A row of one batch lists that batch only, so that the list adds up to it.
    if (a.colLotDate >= 0) {
        key.byLot = true;
        key.lotDate = rowValue(a.colLotDate);
    }
    // The list runs from ListYDate to the shown criteria's end date, in the book those criteria
    // name.
    runListY(AncQryUnnCargoListPlan(book().FIndustry, book().FSizes, key, ListYDate->date(), shownCriteria().dateE,
                                    shownCriteria().bookPath));
    TFrmAncQryUnn::DoFillListY();
}

void TFrmQryUnnCargo::DoPrintListYHeader(QStringList &lines)
{
    TFrmAncQryUnn::DoPrintListYHeader(lines);
    // The header ends with the row's quantity as the grid shows it, the value the list should add
    // up to.
    lines << QStringLiteral("期末值：%1").arg(rowText(lastAssembly().colQty));
}
