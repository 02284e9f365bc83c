/*
 * Hides the zero box, sums box and grid comparison popups, then formats each shown result against
 * the criteria of its own run.
 */
#include "AncQryYil.h"

#include "ActionGuard.h"
#include "Dataset.h"
#include "TavuPartsQGrid.h"

#include <QCheckBox>
#include <QGroupBox>

TFrmAncQryYil::TFrmAncQryYil(TBookState &book, const QString &objectName, bool cargoo, QWidget *parent)
    : TFrmAncQry(book, objectName, cargoo, parent)
{
    QWShowZero->hide();
    GbSums->hide();
    GrdMain->setUsePopHCompQty(false);
    GrdMain->setUsePopHCompMoney(false);
    connect(this, &TFrmAncQry::queryEnded, this, [this](bool shown) {
        if (!shown)
            return;
        // Only a shown run moves its pending criteria over, so a run that is not shown leaves the
        // previous shown criteria in place.
        m_shownCriteria = m_pendingCriteria;
        guardAction(this, [this] { DoFormatResult(); });
    });
}

int TFrmAncQryYil::resultColumn(const QString &fieldName) const
{
    const DataField *f = result() ? result()->FindField(fieldName) : nullptr;
    return f ? f->index() : -1;
}
