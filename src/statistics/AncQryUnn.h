#pragma once
// TFrmAncQryUnn: the balances at a date (goods stock, money balances). They
// count everything up to and including the end date; the begin date is off
// and blank. Each row has a reconciliation list ("对账清单"): the opening value
// at a chosen earlier date and every bill row that changed the figure since,
// read off the UI thread in one statement.
#include "AncQry.h"
#include "AncQryUnnRules.h"

#include <functional>

class QDateEdit;
class QFrame;
class QLabel;
class QToolButton;

class TFrmAncQryUnn : public TFrmAncQry {
    Q_OBJECT
public:
    TFrmAncQryUnn(TBookState &book, const QString &objectName, bool cargoo, QWidget *parent = nullptr);
    ~TFrmAncQryUnn() override;

    void DoShowResultTools(bool show) override;
    // 6. Fills the reconciliation list of the current row: an override starts
    // the list's run (runListY), then calls this.
    virtual void DoFillListY();
    // 7. The page header of the printed list, as lines; an override calls this
    // first, then adds its line.
    virtual void DoPrintListYHeader(QStringList &lines);
    void DoFormatListY();
    void DoCenterListY();
    void EvtGrdListYOnDblClick();
    void BtnListYSelfClick();
    void ListYDateCloseUp();
    void AcListYCloseExecute();
    void AcListYPrintExecute();
    void AcListYExportExecute();

    // The list shown (null before the first), and whether a list run is under way.
    Dataset *listY() const { return m_listY.get(); }
    bool listYRunning() const;

    // Bill opening and the print preview of the list (the output actions of the base).
    std::function<void(const QString &billCode, int billID)> OpenListBill;
    std::function<void(Dataset &list, const QStringList &header)> PrintListY;

    // Controls of the list.
    QFrame *PnlListY, *PnlListYBar, *PnlListYMain, *PnlListYFrom, *PnlListYMenu;
    QLabel *LblListYBar, *LblListYDate, *LblListYValue, *ListYValue;
    QDateEdit *ListYDate;
    QToolButton *BtnListYClose, *BtnListYPrint, *BtnListYExport;
    QAction *AcListYClose, *AcListYPrint, *AcListYExport;
    TQGridEx *GrdListY;
    QFrame *BtnListY;
    QToolButton *BtnListYSelf;
    QFrame *PnlDateBCover;

signals:
    // A list run has ended: shown (true) or not.
    void listYEnded(bool shown);

protected:
    // The criteria of the result shown (its end date, picks and boxes).
    const TQryCriteria &shownCriteria() const { return m_shownCriteria; }
    // Remembered by DoBuildSQL overrides; becomes the shown criteria when that run is shown.
    void rememberCriteria(const TQryCriteria &c) { m_pendingCriteria = c; }
    // Starts the list's run for the current row.
    void runListY(TQryRunPlan plan);
    // Moves the floating button over the cell and shows it.
    void placeListButton(const QRect &cellInGrid);
    // The current result row's value of a column, as stored.
    QVariant rowValue(int column) const;
    QString rowText(int column) const;
    // Goods: quantity text; money: "0.00".
    bool FListYMoney = false;
    QString FListYChange;   // the change column: "增减数" or "增减额"
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildListPanel();
    void listYFinished();
    void applyListRights();
    QString openingText(const QVariant &v) const;

    std::unique_ptr<TQryRun> m_listRun;
    std::shared_ptr<Dataset> m_listY;
    TQryCriteria m_pendingCriteria, m_shownCriteria;
    QPoint m_dragFrom;
    bool m_dragging = false;
};
