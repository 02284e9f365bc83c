#pragma once
// TFrmQryUnnMoney: the money balances at the end date ("钱款结余统计"):
// deposits per account, payables per supplier, receivables per customer; the
// list of one account or partner.
#include "AncQryUnn.h"

struct GridCellLook;

class TFrmQryUnnMoney : public TFrmAncQryUnn {
    Q_OBJECT
public:
    explicit TFrmQryUnnMoney(TBookState &book, QWidget *parent = nullptr);

    TQryAssembly DoBuildSQL(const TQryCriteria &c) override;
    void DoLayoutPicks() override;
    void DoFillPicks() override;
    void DoFillListY() override;
    void DoPrintListYHeader(QStringList &lines) override;
    void EvtGrdMainOnDrawColumnCell(GridCellLook &look);
    // The money type of the radio buttons: 0 deposits, 1 payables, 2 receivables.
    int moneyType() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void resultShown();
};
