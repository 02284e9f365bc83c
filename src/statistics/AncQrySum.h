#pragma once
// TFrmAncQrySum: the bill-sum statistics (purchase, transfer, sales, payment,
// income-and-expense, receipt). A leaf names its query, its labels and lists;
// the grouping boxes follow from them.
#include "AncQry.h"

class QFrame;
class QToolButton;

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

// The six windows' settings by bill code ("JHD" ... "SKD"); queryIndex -1
// for another code.
TQrySumLeaf AncQrySumLeaf(const QString &billCode);
// The window of that bill code ("TFrmQrySum" + code in the registry); null for another code.
TFrmAncQry *NewQrySumWindow(TBookState &book, const QString &billCode, QWidget *parent = nullptr);

class TFrmAncQrySum : public TFrmAncQry {
    Q_OBJECT
public:
    TFrmAncQrySum(TBookState &book, const QString &objectName, bool cargoo, const TQrySumLeaf &leaf,
                  QWidget *parent = nullptr);

    const TQrySumLeaf &leaf() const { return m_leaf; }
    TQryCriteria DoReadCriteria() const override;
    // The open-bill button shows over the current row's bill number while
    // that column is in the result and asked to show.
    void DoShowResultTools(bool show) override;
    // Opens the current row's bill in its bill window.
    void BtnOpenBillClick();

    QFrame *PnlOpenBill = nullptr;
    QToolButton *BtnOpenBill = nullptr;

protected:
    TQrySumBoxesInput boxesInput() const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    TQrySumLeaf m_leaf;

private:
    void placeOpenBill();
    bool m_showTools = false;
};
