#pragma once
// TFrmAncQrySum: the bill-sum statistics (purchase, transfer, sales, payment,
// income-and-expense, receipt). A leaf names its query, its labels and lists;
// the grouping boxes follow from them.
#include "AncQry.h"

// What a bill-sum leaf window sets in its creation.
struct TQrySumLeaf {
    int queryIndex = 0;
    QString nameEn;        // view or table read ("qJHD", "FKD")
    QString nameCn;        // "进货统计"
    QString rangeTable;    // its bill head ("JHD")
    QString stockLabel, traderLabel;
    QString traderFilter;  // partners of the trader list ("defType=2")
    bool purchase = false, sales = false;
};

class TFrmAncQrySum : public TFrmAncQry {
    Q_OBJECT
public:
    TFrmAncQrySum(TBookState &book, const QString &objectName, bool cargoo, const TQrySumLeaf &leaf,
                  QWidget *parent = nullptr);

    const TQrySumLeaf &leaf() const { return m_leaf; }
    TQryCriteria DoReadCriteria() const override;

protected:
    TQrySumBoxesInput boxesInput() const;
    TQrySumLeaf m_leaf;
};
