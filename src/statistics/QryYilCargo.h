#pragma once
// TFrmQryYilCargo: the goods overview ("进销存一览"): per ticked grouping the
// opening stock, purchases, transfers in and out (with places), sales, the
// closing stock and the days it lasts at the range's rate of sales.
#include "AncQryYil.h"

class DataField;

class TFrmQryYilCargo : public TFrmAncQryYil {
    Q_OBJECT
public:
    explicit TFrmQryYilCargo(TBookState &book, QWidget *parent = nullptr);

    TQryAssembly DoBuildSQL(const TQryCriteria &c) override;
    void DoLayoutPicks() override;
    void DoFillPicks() override;
    void DoFormatResult() override;
    // Movement cells show blank where the value is 0.
    static void EvtMoveOnGetText(DataField &field, QString &text, bool displayText);
};
