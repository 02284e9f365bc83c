#pragma once
// TFrmModSheetOpen ("查找单据"): the bills of one kind dated within a period,
// one to pick for opening. One instance lives for the run (the period stays
// from one search to the next); the bill base sets the kind and the titles of
// the place and partner columns.
#include "Dataset.h"

#include <QDialog>
#include <memory>

class QDateEdit;
class QLabel;
class QPushButton;
class QWidget;
class TBookState;
class TQGridEx;
class TSheetOpenRun;

class TFrmModSheetOpen : public QDialog {
    Q_OBJECT
public:
    TFrmModSheetOpen(TBookState &book, QWidget *parent = nullptr);
    ~TFrmModSheetOpen() override;

    // The one instance, made on first use as a child of the main window.
    static TFrmModSheetOpen *Shared(TBookState &book, QWidget *mainWindow);

    QString FOpenTable;     // the bill code: the head table listed
    QString FStockTitle;
    QString FTraderTitle;
    int FPickID = 0;        // the chosen bill's number (0: none)

    QWidget *PnlTop, *PnlBottom;
    QLabel *LblDateB, *LblDateE;
    QDateEdit *cbbDateB, *cbbDateE;
    QPushButton *BtnQuery, *BtnOpen, *BtnCancel;
    TQGridEx *GrdFind;
    Dataset tdFind;

    // "查找": lists the period one month per turn of the event loop, "停止"
    // meanwhile; pressed again while it runs, the run ends without rows.
    void BtnQueryClick();
    bool querying() const { return m_run != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPanels();
    void runNextStep();
    void finishQuery();
    void stopQuery();
    void takePick();

    TBookState &m_book;
    std::unique_ptr<TSheetOpenRun> m_run;
};
