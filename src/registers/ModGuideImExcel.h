#pragma once
// "EXCEL导入向导": pick a worksheet, say where its data begins, pair every grid
// column with a sheet column, then import the rows into the grid's dataset.
#include "DoImportRows.h"

#include <QDialog>
#include <memory>

class DataGrid;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

class TFrmModGuideImExcel : public QDialog {
    Q_OBJECT
public:
    explicit TFrmModGuideImExcel(QWidget *parent = nullptr);
    ~TFrmModGuideImExcel() override;

    QString FFile;              // the workbook (.xls or .xlsx)
    DataGrid *FGrid = nullptr;  // its columns and dataset receive the rows
    int FPostRows = 0;
    int FFailRows = 0;
    // Told true before the rows are posted and false after (the register groups
    // its posts into transactions meanwhile); set before prepare().
    std::function<void(bool on)> FBulkMode;

    // Reads the workbook and fills the steps; false (with the reason shown)
    // when it cannot be read: the dialog must not be shown then.
    bool prepare();

    QString failFile() const { return FFailFile; }
    // The message after an import: the rows posted and, when some failed, their
    // number and the error file.
    int sheetCount() const;
    int currentStep() const;
    void ShowStep(int step);
    void DoLoadSheetSample(int index);
    void SelectField(int index);
    void PickSampleColumn(int column);
    void sameNamePairing();
    // The pairing of the grid column: 0 none, n sheet column n (A = 1).
    int pairing(int gridColumn) const { return m_target.columns[gridColumn].sheetColumn; }
    void finish();

    QListWidget *sheetList() const { return LBoxSheets; }
    QTableWidget *sampleGrid() const { return sgrdE; }
    QListWidget *fieldList() const { return LBoxFields; }
    QSpinBox *dataFrom() const { return SetDataFrom; }

private:
    void next();
    void last();
    void setFixedRows(int rows);
    void paintSample();
    void paintFields();
    int titleRow() const;

    QString FFailFile;
    std::unique_ptr<ExcelBook> m_book;
    int m_sheet = 0;
    int m_sampleColumns = 0;
    int m_fixedRows = 1;
    ImportTarget m_target;

    QTabWidget *PgcM;
    QListWidget *LBoxSheets;
    QSpinBox *SetDataFrom;
    QListWidget *LBoxFields;
    QLabel *LblSelectedField;
    QLabel *LblColName;
    QLabel *LblColTitle;
    QLabel *LblSample;
    QTableWidget *sgrdE;
    QPushButton *BtnSameName;
    QPushButton *BtnLast;
    QPushButton *BtnNext;
};

// What a grid's "从EXCEL导入" does up to the counts: the open dialog ("选择文件",
// from the desktop), then the wizard on the chosen workbook into the grid.
// False when no import ran (cancelled, or the workbook could not be read:
// the reason was shown); true with the wizard's counts and error file.
struct ExcelImportCounts {
    int posted = 0;
    int failed = 0;
    QString failFile;
    // "导入完成！…" with the counts and the list of failed rows.
    QString doneText() const;
};
// Asks for the workbook ("选择文件"), then runs the wizard on it into grid.
bool RunExcelImport(QWidget *owner, DataGrid *grid, const std::function<void(bool on)> &bulkMode, ExcelImportCounts &counts);
// The wizard on a chosen file: false when nothing was shown or it was cancelled.
bool RunExcelImportFile(QWidget *owner, const QString &fileName, DataGrid *grid,
                        const std::function<void(bool on)> &bulkMode, ExcelImportCounts &counts);

