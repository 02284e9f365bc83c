#pragma once
// TFrmQryUnnCargo: the goods stock at the end date ("库存统计"), by goods,
// attributes, place, tag price, batch and sizes, with the money sums while the
// user holds the money right; the list of one goods at one place.
#include "AncQryUnn.h"

struct GridCellLook;

class TFrmQryUnnCargo : public TFrmAncQryUnn {
    Q_OBJECT
public:
    explicit TFrmQryUnnCargo(TBookState &book, QWidget *parent = nullptr);

    TQryAssembly DoBuildSQL(const TQryCriteria &c) override;
    void DoLayoutPicks() override;
    void DoFillPicks() override;
    void DoShowResultTools(bool show) override;
    void DoFillListY() override;
    void DoPrintListYHeader(QStringList &lines) override;
    void EvtGrdMainOnDrawColumnCell(GridCellLook &look);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyMoneyRight();
    void resultShown();
    // The list applies: goods ticked, and the place ticked or chosen.
    bool listApplies() const;
};
