#pragma once
// TFrmQryYilMoney: the money overview ("钱款进销存一览"): per account, supplier
// or customer the opening balance, the increases and decreases within the
// dates (deposits also the other income and expense) and the closing balance.
#include "AncQryYil.h"

class TFrmQryYilMoney : public TFrmAncQryYil {
    Q_OBJECT
public:
    explicit TFrmQryYilMoney(TBookState &book, QWidget *parent = nullptr);

    // The run: the statements merged on the job's thread (QryYilMoneyRules).
    TQryAssembly DoBuildSQL(const TQryCriteria &c) override;
    void DoLayoutPicks() override;
    void DoFillPicks() override;
    // Money formats and footers from column 1, every column 30 pixels wider.
    void DoFormatResult() override;
    // The money type of the radio buttons: 0 deposits, 1 payables, 2 receivables.
    int moneyType() const;

protected:
    void showEvent(QShowEvent *event) override;
};
