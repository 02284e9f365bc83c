#pragma once
// TFrmAncQSumCargo: the bill-sum statistics of goods bills (purchase,
// transfer, sales): goods range, goods and size boxes, money boxes shown
// while the user holds the money right.
#include "AncQrySum.h"

class TFrmAncQSumCargo : public TFrmAncQrySum {
    Q_OBJECT
public:
    TFrmAncQSumCargo(TBookState &book, const QString &objectName, const TQrySumLeaf &leaf, QWidget *parent = nullptr);

    TQryAssembly DoBuildSQL(const TQryCriteria &c) override;
    void DoLayoutPicks() override;
    void DoFillPicks() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyMoneyRight();
};
