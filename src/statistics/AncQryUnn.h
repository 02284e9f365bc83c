#pragma once
// TFrmAncQryUnn: the balances at a date (goods stock, money balances). They
// count everything up to and including the end date; the begin date is off
// and blank. Each row has a reconciliation list.
#include "AncQry.h"

class TFrmAncQryUnn : public TFrmAncQry {
    Q_OBJECT
public:
    TFrmAncQryUnn(TBookState &book, const QString &objectName, bool cargoo, QWidget *parent = nullptr);

    void DoShowResultTools(bool show) override;
    // 6. Fills the reconciliation list of the current row; an override fills
    // its list first, then calls this.
    virtual void DoFillListY() {}
    // 7. The page header of the printed reconciliation list, as lines; an
    // override calls this first, then adds its line.
    virtual void DoPrintListYHeader(QStringList &lines) { Q_UNUSED(lines); }
};
