#pragma once
// TFrmAncQSumMoney: the bill-sum statistics of money bills (payment,
// income-and-expense, receipt): accounts and partners, no goods range, the
// amount always summed.
#include "AncQrySum.h"

class TFrmAncQSumMoney : public TFrmAncQrySum {
    Q_OBJECT
public:
    TFrmAncQSumMoney(TBookState &book, const QString &objectName, const TQrySumLeaf &leaf, QWidget *parent = nullptr);

    TQryAssembly DoBuildSQL(const TQryCriteria &c) override;
    void DoLayoutPicks() override;
    void DoFillPicks() override;
    // The money sums compare by "金额" alone (no quantity item).
    void EvtGrdMainOnHCompareMoneyClick();
};
