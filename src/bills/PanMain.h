#pragma once
// "盘点工具": the counts of one place on one day, kept under the purchase bill's
// number, imported from a scanner file or a workbook, and booked as the bill's
// rows (count less book stock) by the calculation.
#include "Dataset.h"
#include "PanMainRules.h"

#include <QDate>
#include <QDialog>

class QAction;
class QLabel;
class QPushButton;
class TBookState;
class TMhDBGrid;

class TFrmPanMain : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPanMain(TBookState &book, QWidget *owner = nullptr);
    ~TFrmPanMain() override;

    int FPanBillID = 0;
    Dataset tdPan;
    TMhDBGrid *GrdPan = nullptr;
    QLabel *LblDateD = nullptr;
    QLabel *LblStock = nullptr;
    QAction *AcClear = nullptr;
    QAction *AcImScan = nullptr;
    QAction *AcImExcel = nullptr;
    QAction *AcSave = nullptr;
    QAction *AcCalc = nullptr;
    QAction *AcExit = nullptr;

    // Opens the counts and the grid (done at the first show).
    void OpenCounts();
    // The scanner import of these lines (the dialog's memo and columns).
    void ImportScanLines(const QStringList &lines, int eBarcode, int eQty);
    // The size titles of the current row's goods (garment books).
    void SizeTitlesOfCurrentRow();

    const PanShape &shape() const { return m_shape; }
    QPushButton *button(QAction *action) const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void AcClearExecute();
    void AcImScanExecute();
    void AcImExcelExecute();
    void AcSaveExecute();
    void AcCalcExecute();
    void setupGrid();
    void bindEvents();
    void layoutButtons();
    QDate day() const;
    QPushButton *makeButton(QAction *action, QWidget *parent);

    TBookState &m_book;
    PanShape m_shape;
    bool m_opened = false;
    bool m_importing = false;
    int m_colCurrent = 0;
    QString m_titleCargo;   // the goods whose series titles the size columns
    QWidget *PnlTop = nullptr;
    QWidget *PnlBottom = nullptr;
    QList<QPushButton *> m_bottomButtons;
    QList<std::pair<QAction *, QPushButton *>> m_buttons;
};

// Opens the tool modally on a stored purchase bill; true when it closed with
// OK (the bill's rows were replaced).
bool RunStockTaking(TBookState &book, QWidget *owner, int billId, const QDate &date, const QString &place);
