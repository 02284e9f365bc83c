#pragma once
// TFrmAncQry: the base window of the statistics. A criteria view (ranges,
// grouping and money boxes, the apply panel) and a result view (tool bar and
// query grid). Applying assembles the statement (AncQryRules) and runs it
// off the UI thread (TQryRun); the last result stays until a new one arrives.
#include "AncQryPrint.h"
#include "AncQryRules.h"

#include <QWidget>
#include <memory>

class Dataset;
class QAction;
class QCheckBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QToolButton;
class TBookState;
class TPYComboBox;
class TQGridEx;
class TQryRun;

class TFrmAncQry : public QWidget {
    Q_OBJECT
public:
    // cargoo: a goods window (the goods range and the picture action apply).
    TFrmAncQry(TBookState &book, const QString &objectName, bool cargoo, QWidget *parent = nullptr);
    ~TFrmAncQry() override;

    TBookState &book() const { return m_book; }

    // --- virtual operations, in slot order -----------------------------
    // 1. The assembly of the window's statement from the criteria.
    virtual TQryAssembly DoBuildSQL(const TQryCriteria &c) = 0;
    // 2. Places the criteria controls and sets the criteria panel's height.
    virtual void DoLayoutPicks();
    // 3. Fills the place and trader lists after "----不限----".
    virtual void DoFillPicks() {}
    // 4. The small buttons a window lays over the current result row.
    virtual void DoShowResultTools(bool show) { Q_UNUSED(show); }
    // 5. Builds and starts the query; false when refused (nothing runs).
    virtual bool DoQuery();

    void DoSetMoneyType(int MTypeIndex);
    void DoReadyPicks(const QString &SFilter, Dataset &ADS, TPYComboBox *APicks);
    void DoRefreshPickList();
    void DoCenterApplyPanel();
    void DoFormatGrid(int FromCol, int ToCol);
    void DoCaptionSizeColumns(int FirstCol);
    void EvttdMainOnAfterScroll();
    void BtnApplyClick();
    void BtnCancelClick();
    void AcMainReQueryExecute();
    void QWCargoRightButtonClick();
    // Stops a run under way: the panel and the criteria as before the click.
    void BtnStopClick();

    // --- the result's tool bar ---------------------------------------------
    // Print and the exports as the window's query rights allow; run again
    // whenever the main window applies rights, and before each of them.
    void acList32Update();
    // The preview of the result (DoMakeGridPrint) on the current printer.
    void AcMainPrintExecute();
    // The result as printed: every field titled by its name; with more than
    // one column a footer row of the sums the grid shows ("合计" first when
    // the first column has none); the page header and footer.
    TQryGridPrint DoMakeGridPrint();
    void DoSetPrintHeader(TQryGridPrint &APrint);
    void AcMainExportExecute();
    // The workbook on the desktop; goods windows may then add the pictures.
    void AcMainExcelExecute();
    // The title lines of the workbook, "|" between them.
    QString excelTitles() const;
    // The 1-based column of the goods code in the exported sheet; 0 for none.
    int excelCargoColumn() const;
    void AcMainShowPictureExecute();
    void DoOpenQueryHelp();
    // The goods windows' comparison items: by "数量", or by the one money
    // column that sums in the footer.
    void EvtGrdMainOnHCompareQtyClick();
    void EvtGrdMainOnHCompareMoneyClick();

    // The criteria as the controls hold them now.
    virtual TQryCriteria DoReadCriteria() const;
    // The last assembly run (roles of the shown result).
    const TQryAssembly &lastAssembly() const { return m_shown; }
    bool running() const;
    // The result shown (null before the first).
    Dataset *result() const;
    QString goodsRangeHelp() const;

    // Fields of the base.
    bool FCargoo = false;
    bool FMoneyTyped = false;   // a money-type window
    bool FBalance = false;      // a balance window: everything up to the end date
    QString QryNameCn, QryNameEn;
    int FQueryIndex = -1;
    QString QStrS, QStrW, QStrG;
    int QGrpCols = 0;
    bool QChkCargo = false, QChkSizer = false, QChkLotDate = false;

    // Controls.
    QFrame *PnlPick, *PnlApply, *PnlDeal;
    QGroupBox *GbCons, *GbMoneyType, *GbSels, *GbSums;
    QLabel *LblDateB, *LblDateE, *LblStock, *LblTrader, *LblCargo;
    QDateEdit *QWdateB, *QWdateE;
    TPYComboBox *QWStock = nullptr, *QWTrader = nullptr;
    QLineEdit *QWCargo;
    QAction *QWCargoButton;
    QCheckBox *QWShowZero;
    QRadioButton *RbYK, *RbYF, *RbYS;
    QToolButton *BtnApply, *BtnCancel, *BtnHelp, *BtnStop;
    QLabel *LblApply;
    QProgressBar *PrgApply;
    QAction *AcMainPrint, *AcMainExport, *AcMainExcel, *AcMainShowPicture, *AcMainReQuery, *AcMainHelp;
    QToolButton *BtnMainPrint, *BtnMainExport, *BtnMainExcel, *BtnMainShowPicture, *BtnMainReQuery, *BtnMainHelp;
    TQGridEx *GrdMain = nullptr;

    // The boxes of "选择角度" and "金额算法", in creation order.
    QList<QCheckBox *> groupBoxes() const { return m_groups; }
    QList<QCheckBox *> moneyBoxes() const { return m_money; }
    QCheckBox *box(const QString &name) const;

signals:
    // A run has ended: shown (true) or not (refused, failed, cancelled).
    void queryEnded(bool shown);

protected:
    // Creation of the boxes by descendants, in creation order.
    QCheckBox *addGroupBox(const TQryBox &b);
    QCheckBox *addMoneyBox(const TQryBox &b);
    void FormShow();
    void FormActivate();
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Places the boxes of a group in rows; returns the group's height.
    int layoutBoxes(QGroupBox *group, const QList<QCheckBox *> &boxes);
    // Height of the criteria panel: the visible groups with their margins plus 5.
    void fitPickPanel();
    // The horizontal comparison of the result over the selected column's field.
    void DoHCompareBy(const QString &valueField);

private:
    QCheckBox *addBox(QGroupBox *group, QList<QCheckBox *> &boxes, const TQryBox &b);
    void buildCriteria();
    void buildApplyPanel();
    void buildDealBar();
    void setApplyRunning(bool on);
    void restoreApplyPanel();
    void showResultView();
    void runFinished();
    void runFailed(const DbError &e);
    void runStopped();
    void pickSelect(TPYComboBox *list, const QString &remembered);
    bool hasSizeColumns() const;
    // Runs a tool-bar action while its rights hold.
    void runAllowed(QAction *action, void (TFrmAncQry::*execute)());

    TBookState &m_book;
    std::unique_ptr<TQryRun> m_run;
    std::shared_ptr<Dataset> m_result;   // the result shown: stays until a new one arrives
    TQryAssembly m_pending, m_shown;
    QStringList m_longest;
    QList<QCheckBox *> m_groups, m_money;
    bool m_cancelWasShown = false;   // the apply panel before the click offered "回到上次查询结果"
    bool m_shownOnce = false;
    int m_sizeCol = -1;
};
