/*
 * Builds the goods overview form on TFrmAncQryYil. The constructor adds the grouping boxes from
 * the book's settings. DoBuildSQL records the criteria and assembles them with the size series
 * read from tdSize. After a result, DoFormatResult blanks the zero movement cells and sets the
 * footer sums from the opening to the closing stock.
 */
#include "QryYilCargo.h"

#include "BookState.h"
#include "Dataset.h"
#include "QryYilCargoRules.h"
#include "TavuPartsPYComboBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

TFrmQryYilCargo::TFrmQryYilCargo(TBookState &book, QWidget *parent)
    : TFrmAncQryYil(book, QStringLiteral("FrmQryYilCargo"), true, parent)
{
    FQueryIndex = 7;
    QryNameCn = book.FCargoOral + QStringLiteral("进销存一览");
    QryNameEn = QStringLiteral("tmpJXC");
    LblStock->setText(QStringLiteral("存货地点"));
    LblTrader->setText(QStringLiteral("厂商客户"));
    LblTrader->setEnabled(false);
    QWTrader->setEnabled(false);
    QWTrader->setCurrentIndex(-1);
    QWTrader->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    GbMoneyType->hide();
    TQryUnnBoxesInput in;
    in.industry = book.FIndustry;
    in.useSetPrice = book.FUseSetPrice;
    in.attrs = book.FAttrs;
    in.colNameCargo = book.FColNameCargo;
    for (const TQryBox &b : QryYilCargoGroupBoxes(in))
        addGroupBox(b);
}

TQryAssembly TFrmQryYilCargo::DoBuildSQL(const TQryCriteria &c)
{
    rememberCriteria(c);
    // QryYilSizeSeriesOf gives an empty list when tdSize is not active.
    return QryYilCargoAssemble(c, book().cnMain, QryYilSizeSeriesOf(book().tdSize, book().FSizes));
}

void TFrmQryYilCargo::DoLayoutPicks()
{
    TFrmAncQryYil::DoLayoutPicks();
    layoutBoxes(GbSels, groupBoxes());
    fitPickPanel();
}

void TFrmQryYilCargo::DoFillPicks()
{
    DoReadyPicks(QStringLiteral("defType<=1"), book().tdNeter, QWStock);
}

void TFrmQryYilCargo::EvtMoveOnGetText(DataField &field, QString &text, bool)
{
    // A NULL cell keeps its text; only a non-NULL value equal to 0 shows blank.
    if (!field.IsNull() && field.AsFloat() == 0)
        text.clear();
}

void TFrmQryYilCargo::DoFormatResult()
{
    Dataset *ds = result();
    if (!ds)
        return;
    // The fields are found by their titles. Without places only 进货 and 销售 exist, so the transfer
    // titles are skipped.
    for (const char *name : {"进货", "调入", "调出", "销售"})
        if (DataField *f = ds->FindField(QString::fromUtf8(name)))
            f->OnGetText = &TFrmQryYilCargo::EvtMoveOnGetText;
    // Footer sums from the opening to the closing stock; the days have none.
    DoFormatGrid(resultColumn(QStringLiteral("期初")), resultColumn(QStringLiteral("期末")));
}
