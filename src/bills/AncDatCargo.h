#pragma once
// TFrmAncDatCargo: the base window of the three goods bills (purchase, transfer,
// sales) over the bill base. It owns the body: the dataset tdBody and its grid
// with the size columns whose titles follow the current row, the row events,
// the price rights, the column widths kept per book and the two row tools
// (merge rows of the same goods and price, turn quantities negative). The
// arithmetic is AncDatCargoRules'; loading and saving are the leaves' slots.
#include "AncDat.h"
#include "AncDatCargoRules.h"
#include "AncDatCargoEntry.h"
#include "AncDatCargoStore.h"
#include "Dataset.h"
#include "PosMainShelf.h"

#include <QColor>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class DataGrid;
class QFrame;
class QIcon;
class QLabel;
class QLineEdit;
class TQGridEx;
class QTabWidget;
class QToolButton;
class TMhDBGrid;
struct GridCellLook;

class TFrmAncDatCargo : public TFrmAncDat {
    Q_OBJECT
public:
    TFrmAncDatCargo(TBookState &book, const QString &objectName, QWidget *parent = nullptr);
    ~TFrmAncDatCargo() override;

    // --- the body ----------------------------------------------------------
    Dataset tdBody;
    TMhDBGrid *GrdBody = nullptr;
    // What the body has in this book and bill (size columns, tag prices, decimals).
    CargoBodyShape FBody;
    bool FValueChanged = false;
    uint8_t FDisColIndex = 0;   // the discount column (actMoney's + 1); the price is FDisColIndex - 2
    bool FOneSize = false;
    QStringList FSizeTitle;
    bool FUseInputHintt = false;
    QAction *AcToolQtySign = nullptr, *AcToolGroupSameRow = nullptr;
    QAction *popAllowLowerCase = nullptr, *popJHDRegCargoWhenSave = nullptr;

    // The user's rights of this bill kind.
    bool canBaseEdit() const;
    bool canPriceRead() const;
    bool canPriceEdit() const;

    // --- slots of the base ---------------------------------------------------
    void DoPostInput() override;                    // 74
    void DoLayoutForm() override;                   // 83
    void DoSetEditMode(bool AEditing) override;     // 84
    void DoRefreshHeadRegList() override;           // 86
    // 75 to 81 on the bill store (AncDatCargoSlots.cpp).
    void DoLoadBill(int ABillID) override;
    void DoNewBill() override;
    void DoDeleteBill() override;
    void DoSaveNewBill() override;
    void DoSaveEditedBill() override;
    void DoCancelNewBill() override;
    void DoReloadBill() override;
    TAncDatCargoStore &store();
    // The head as the window shows it.
    TBillHead shownHead() const;

    // --- for the goods entry, the loading and the tools -----------------------
    // The row arithmetic on the current row (being edited); the driver is the
    // column the user left, or Price for every change the program makes.
    void DoCalcRowMoney(CargoDriver ADriver = CargoDriver::Price);
    void DoCalcDiscount();
    // The titles of AGrid's FSizes columns from AFirstCol on: the size names of
    // the series in ADataSet's field AField ("S01" ... for an unknown one).
    void DoSetSizeTitles(int AFirstCol, const QString &AField, TMhDBGrid *AGrid, Dataset &ADataSet);
    void DoApplyPriceRight();
    // The current row's price from the goods register by bill kind (ARetail: the
    // sales bill takes the retail price, else the wholesale one); 0 when the
    // goods are not registered. Codes compare without case.
    void GetCargoRegPrice(bool ARetail);
    void DoNegateQty();
    void AcToolGroupSameRowExecute();
    void EvtStockChange();
    void EvtTraderChange();
    // The goods panel of the goods entry (AncDatCargoEntryForm.cpp).
    virtual void DoHideCargoPanel();
    // Called when another place is chosen while the stock list is shown (goods entry).
    std::function<void()> OnStockListReopen;

    // The body grid's column of a field (-1 when none).
    int bodyColumn(const QString &fieldName) const;
    // Column widths in "DBSet.ini": section the bill code, "colw<i>", negative when hidden.
    void DoLoadColWidths();
    void DoSaveColWidths();

    // --- tools (AncDatCargoTools.cpp) ---
    // The tool menu's own items after the row tools: show hidden columns, the
    // goods picture (Ctrl+T), "自动划价" and "导出导入". The transfer bill leaves
    // "数量正负转换" out by its bill code (FBillNameEn "DBD").
    QAction *AcTooShowHideCols = nullptr, *AcToolShowPicture = nullptr;
    QAction *AcToolPriceBySet = nullptr, *AcToolPriceByNew = nullptr, *AcToolPriceByLot = nullptr,
            *AcToolPriceByRet = nullptr, *AcToolPriceByDis = nullptr;
    QAction *AcToolExText = nullptr, *AcToolExExcel = nullptr, *AcToolImText = nullptr, *AcToolImExcel = nullptr;
    QMenu *PopToolAutoPrice = nullptr, *PopToolExImxx = nullptr;
    // AField: "setPrice", "newPrice", "lotPrice" or "retPrice".
    void DoPriceByRegPrice(const QString &AField);
    void DoPriceByDiscount(Currency ARate);
    void AcToolPriceByRegExecute(const QString &AField);
    void AcToolPriceByDisExecute();
    void AcToolExTextExecute();
    void AcToolExExcelExecute();
    void AcToolImTextExecute();
    void AcToolImExcelExecute();
    void AcToolShowPictureExecute();
    void AcTooShowHideColsExecute();
    // The steps after the file dialogs (the dialogs above ask for the file).
    void DoImportTextFile(const QString &AFileName);
    void DoImportExcelFile(const QString &AFileName);
    void DoExportExcelFile(const QString &AFileName);
    // The four title lines of the Excel export.
    QString ExcelTitles() const;
    // --- end of tools ---

    // --- print (AncDatCargoPrint.cpp) -----------------------------------------
    // The body as text for the print run; its fields are made at the first print.
    Dataset tdPrintDS;
    void DoPrintBill() override;                    // 82
    // tdPrintDS made empty and given one row per body row; the body ends on its
    // first row, its views back on whatever happens.
    void FillPrintDataSet();

    // --- goods entry: panel, scan box, attachments, stock list (AncDatCargoEntryForm.cpp) ---
    // The attachment area under the body while editing: the pages PgcAtt (TabPick
    // with the stock list, TabScan with the scan box) and over their tabs the bar
    // PnlAtt of toggle buttons, at most one of them down, all may be up.
    QTabWidget *PgcAtt = nullptr;
    QWidget *TabPick = nullptr, *TabScan = nullptr;
    QFrame *PnlAtt = nullptr;
    QToolButton *BtnAttPick = nullptr, *BtnAttScan = nullptr;
    // A leaf's own button after the two ("盘点辅助", "零售收银"): checkable, in the
    // bar's group, as high as the bar less 5 and placed with the others by the
    // layout, released by DoFoldAttPages. The leaf connects its clicked signal and
    // calls DoFoldAttPages when its work is done.
    QToolButton *AddAttButton(const QString &objectName, const QString &caption, const QIcon &icon = {});
    // The buttons in the bar's order.
    QList<QToolButton *> attButtons() const { return m_attButtons; }
    // Every button up, the pages only as high as their tabs, the head whole again.
    void DoFoldAttPages();
    void BtnAttPickClick();
    void BtnAttScanClick();

    // The goods panel over the body (only with the right to edit quantities or
    // prices): the goods list filtered on what was typed into the goods-code column.
    QFrame *PnlCargo = nullptr;
    DataGrid *GrdCargo = nullptr;
    QLabel *LblCargoInputHint = nullptr;
    CodeInputFilter FInput;   // FInputer
    int FCargoPanelRow = 5;
    // The selected goods of the panel into the current body row; the panel hidden.
    void DoTakePanelCargo();

    // The scan box of a keyboard-wedge scanner; Enter, Return, line feed or Tab ends a scan.
    QLineEdit *EdtScan = nullptr;
    QToolButton *BtnScanRule = nullptr;   // "设置解析规则", garment books
    // The one-off labels scanned in this edit (whole barcodes), each once a piece is posted.
    QSet<QString> FUniqueBarcodes;
    void EdtScanKeyPress();
    void EdtScanRightButtonClick();

    // The stock list of the chosen place as of today (TabPick); read into a new
    // dataset that replaces the shown one only when the read succeeds.
    std::unique_ptr<Dataset> tdStock;
    TQGridEx *GrdStock = nullptr;
    TPosShelfFilter FStockFilter;   // FSFilter
    void DoOpenStockList(const QString &APlace);
    void DoAddStockItem();
    bool stockListOpen() const { return tdStock && tdStock->Active(); }
    // "无" + the word for goods + "资料！" over the list, until the next key or click.
    QLabel *stockListNotice() const { return m_stockNotice; }
    // --- end of goods entry ---

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeBodyFields();
    void makePrintFields();
    void makeBodyGrid();
    void bindBodyEvents();
    void applyColumnLook();
    bool isPriceColumn(int col) const;
    bool isFixedReadOnlyColumn(int col) const;
    CargoDriver driverOfColumn(int col) const;
    CargoDriver driverOfField(const DataField &f) const;
    void drivingFieldChanged(DataField &f);
    void EvtBodyFieldOnChange(DataField &f);
    void EvttdBodyOnBeforePost(Dataset &ds);
    void EvttdBodyOnAfterInsert(Dataset &ds);
    void EvttdBodyOnAfterScroll(Dataset &ds);
    void EvtGrdBodyOnKeyPress(QChar &key);
    void EvtGrdBodyOnColExit(int col);
    void EvtGrdBodyOnColEnter(int col);
    void drawBodyCell(GridCellLook &look);
    void showMoneyLeft(Currency balance);
    void sizeTitlesOfCurrentRow();
    bool bodyEditing() const;
    std::function<void()> programPost();

    // --- tools (AncDatCargoTools.cpp) ---
    void makeToolActions();
    // Refuses (the message, then a silent stop) without the right to edit prices.
    void checkPriceEdit();
    void postPendingRow();
    // --- end of tools ---

    std::vector<QColor> m_colText;   // per grid column
    int m_colCurrent = -1;
    // The last change of a driving value was the user's (typed into its cell).
    bool m_userEdited = false;
    CargoDriver m_userDriver = CargoDriver::Price;
    bool m_shownOnce = false;
    std::unique_ptr<TAncDatCargoStore> m_store;

    // --- goods entry (AncDatCargoEntryForm.cpp) ---
    void makeEntryParts();
    // The column a typed key goes to: the selected one, or the goods code when
    // the key starts the first row of an empty body.
    int typingColumn() const;
    // Before the widgets go: no more events through the entry's filter, the shared goods list unfiltered.
    void dropEntryParts();
    void makeAttachmentArea();
    void layoutEntryParts();
    void entryEditModeChanged(bool AEditing);
    void makeCargoPanel();
    void makeScanBox();
    void makeStockList();
    void layoutStockList();
    void saveCargoPanelWidths();
    // Typing in the goods-code column (after the column's own rules).
    void cargoCodeTyped(QChar key);
    CargoPanelMetrics cargoPanelMetrics() const;
    int cargoPanelWidth() const;
    void placeCargoPanel(const QRect &r);
    // A key in the body grid or its editor: true when the panel or the new-goods step took it.
    bool cargoPanelKey(int key);
    void registerTypedCargo();
    void bodyGridEntered();
    void stockListKey(QChar key);
    void showStockNotice();
    void stockSizeTitles();
    void scanFailed(const QString &text);
    QList<QToolButton *> m_attButtons;
    QObject *m_entryFilter = nullptr;
    QMetaObject::Connection m_focusWatch;
    QLabel *m_stockNotice = nullptr;
    bool m_cargoFiltered = false;
    bool m_hintVisible = false;
    bool m_typingStartsRow = false;
    // --- end of goods entry ---
};
