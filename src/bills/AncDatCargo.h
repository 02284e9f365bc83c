#pragma once
// TFrmAncDatCargo: the base window of the three goods bills (purchase, transfer,
// sales) over the bill base. It owns the body: the dataset tdBody and its grid
// with the size columns whose titles follow the current row, the row events,
// the price rights, the column widths kept per book and the two row tools
// (merge rows of the same goods and price, turn quantities negative). The
// arithmetic is AncDatCargoRules'; loading and saving are the leaves' slots.
#include "AncDat.h"
#include "AncDatCargoRules.h"
#include "AncDatCargoStore.h"
#include "Dataset.h"

#include <QColor>
#include <functional>
#include <memory>
#include <vector>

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
    // The goods panel of the goods entry; nothing until it is made.
    virtual void DoHideCargoPanel() {}
    // Called when another place is chosen while the stock list is shown (goods entry).
    std::function<void()> OnStockListReopen;

    // The body grid's column of a field (-1 when none).
    int bodyColumn(const QString &fieldName) const;
    // Column widths in "DBSet.ini": section the bill code, "colw<i>", negative when hidden.
    void DoLoadColWidths();
    void DoSaveColWidths();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeBodyFields();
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

    std::vector<QColor> m_colText;   // per grid column
    int m_colCurrent = -1;
    // The last change of a driving value was the user's (typed into its cell).
    bool m_userEdited = false;
    CargoDriver m_userDriver = CargoDriver::Price;
    bool m_shownOnce = false;
    std::unique_ptr<TAncDatCargoStore> m_store;
};
