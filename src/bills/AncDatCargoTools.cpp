// The goods-bill window's tool menu: pricing every row from the goods register
// or a discount rate, the export of the body to a text file or a workbook, the
// import of rows from either, the goods picture of the current row and the
// stock list's hidden columns shown again. Every tool changes the unsaved body
// only; "保存" writes it.
#include "AncDatCargo.h"
#include "AncDatCargoToolsRules.h"

#include "ActionDispatch.h"
#include "AncRegImport.h"
#include "BookState.h"
#include "CargoImageExport.h"
#include "CargoPicture.h"
#include "DbError.h"
#include "MessageSink.h"
#include "ModAddNewRegRules.h"
#include "ModGuideImExcel.h"
#include "TavuFunctions.h"
#include "TavuFunctionsExport.h"
#include "TavuFunctionsGrid.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"
#include "TavuPartsQGrid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>

namespace {

const QString kCargo = QStringLiteral("cargo");

}  // namespace

// Builds the tool menu and its two submenus. The local helper gives every action the same shape:
// it is parented to its menu, carries a "category" property and runs its handler through RunAction
// with this window.
void TFrmAncDatCargo::makeToolActions()
{
    const auto make = [this](QMenu *menu, const char *name, const QString &caption, const QString &category,
                             std::function<void()> execute) {
        auto *a = new QAction(caption, menu);
        a->setObjectName(QLatin1String(name));
        a->setProperty("category", category);
        menu->addAction(a);
        connect(a, &QAction::triggered, this, [this, execute] { RunAction(execute, this); });
        return a;
    };
    const QString tools = QStringLiteral("工具箱"), pricing = QStringLiteral("自动划价"), exim = QStringLiteral("导出导入");
    // These three actions are created elsewhere. Here they only get the tools category; this
    // method adds none of them to a menu.
    for (QAction *a : {AcToolPrintDesign, AcToolQtySign, AcToolGroupSameRow})
        a->setProperty("category", tools);

    AcTooShowHideCols = make(PopupTool, "AcTooShowHideCols", QStringLiteral("检查显示隐藏列"), tools,
                             [this] { AcTooShowHideColsExecute(); });
    AcToolShowPicture = make(PopupTool, "AcToolShowPicture", QStringLiteral("显示货品图片"), tools,
                             [this] { AcToolShowPictureExecute(); });
    // WidgetWithChildrenShortcut, together with addAction on the window below, lets Ctrl+T open
    // the picture while focus is anywhere inside this window, not only while the menu is open.
    AcToolShowPicture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    AcToolShowPicture->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(AcToolShowPicture);
    PopupTool->addSeparator();

    PopToolAutoPrice = new QMenu(QStringLiteral("自动划价"), PopupTool);
    PopToolAutoPrice->setObjectName(QStringLiteral("PopToolAutoPrice"));
    PopupTool->addMenu(PopToolAutoPrice);
    // Returns a handler bound to one register column. The four pricing entries differ only in this
    // name, and it must be one that IsCargoRegPriceField accepts, or DoPriceByRegPrice does
    // nothing.
    const auto byRegister = [this](const char *field) {
        return [this, field] { AcToolPriceByRegExecute(QLatin1String(field)); };
    };
    AcToolPriceBySet = make(PopToolAutoPrice, "AcToolPriceBySet", QStringLiteral("按标牌价"), pricing, byRegister("setPrice"));
    AcToolPriceByNew = make(PopToolAutoPrice, "AcToolPriceByNew", QStringLiteral("按进货价"), pricing, byRegister("newPrice"));
    AcToolPriceByLot = make(PopToolAutoPrice, "AcToolPriceByLot", QStringLiteral("按批发价"), pricing, byRegister("lotPrice"));
    AcToolPriceByRet = make(PopToolAutoPrice, "AcToolPriceByRet", QStringLiteral("按零售价"), pricing, byRegister("retPrice"));
    AcToolPriceByDis = make(PopToolAutoPrice, "AcToolPriceByDis", QStringLiteral("按折扣值"), pricing,
                            [this] { AcToolPriceByDisExecute(); });
    // Tag-price and discount pricing show only when the body uses tag prices. DoPriceByDiscount
    // checks FBody.useSetPrice again, so a hidden action changes nothing.
    AcToolPriceBySet->setVisible(FBody.useSetPrice);
    AcToolPriceByDis->setVisible(FBody.useSetPrice);

    PopToolExImxx = new QMenu(QStringLiteral("导出导入"), PopupTool);
    PopToolExImxx->setObjectName(QStringLiteral("PopToolExImxx"));
    PopupTool->addMenu(PopToolExImxx);
    AcToolExText = make(PopToolExImxx, "AcToolExText", QStringLiteral("导出到文本文件"), exim, [this] { AcToolExTextExecute(); });
    AcToolExExcel = make(PopToolExImxx, "AcToolExExcel", QStringLiteral("导出到EXCEL文件"), exim,
                         [this] { AcToolExExcelExecute(); });
    PopToolExImxx->addSeparator();
    AcToolImText = make(PopToolExImxx, "AcToolImText", QStringLiteral("从文本文件导入"), exim, [this] { AcToolImTextExecute(); });
    AcToolImExcel = make(PopToolExImxx, "AcToolImExcel", QStringLiteral("从EXCEL文件导入"), exim,
                         [this] { AcToolImExcelExecute(); });
}

// Lets the calling tool go on only with price rights. Without them the no-right message is shown
// and StopSilently leaves the caller before any row is touched.
void TFrmAncDatCargo::checkPriceEdit()
{
    if (canPriceEdit())
        return;
    ShowInfoBox(NoRightMessage(), this);
    throw StopSilently();
}

// Commits the grid's open cell editor first, so the value still in the editor is part of the row
// that is posted.
void TFrmAncDatCargo::postPendingRow()
{
    GrdBody->commitEditor();
    // The user's row: its own before-post rules calculate it by the column typed in.
    if (tdBody.Active() && bodyEditing())
        PostCargoRowOrCancel(tdBody, [this] { tdBody.Post(); });
}

// ---------------------------------------------------------------- pricing

void TFrmAncDatCargo::AcToolPriceByRegExecute(const QString &AField)
{
    // Both checks run before pricing: the window must be in edit mode, then the user must have
    // price rights.
    CheckEditing();
    checkPriceEdit();
    DoPriceByRegPrice(AField);
}

void TFrmAncDatCargo::DoPriceByRegPrice(const QString &AField)
{
    // Any name other than the four register price columns ends the tool without change.
    if (!tdBody.Active() || !IsCargoRegPriceField(AField))
        return;
    // The row being typed is posted under its own rules first. The loop then reprices it like
    // every other row.
    postPendingRow();
    // DoCalcRowMoney is the row arithmetic the loop calls after setting each price, and
    // programPost is how each recalculated row is posted.
    PriceCargoRowsByRegister(tdBody, book().tdCargo, AField, [this](CargoDriver d) { DoCalcRowMoney(d); },
                             programPost());
    // Footer sums and title sizes are refreshed once, after the whole loop.
    GrdBody->recalcFooterSums();
    sizeTitlesOfCurrentRow();
}

void TFrmAncDatCargo::AcToolPriceByDisExecute()
{
    CheckEditing();
    checkPriceEdit();
    QString text;
    // Cancelling the box leaves the body untouched.
    if (!InputTextBox(QStringLiteral("核价"), QStringLiteral("折扣率（0.00~1.00）："), 6, text))
        return;
    // For example, "0.8" is accepted. "1.5" is refused, and so is "abc", because it becomes 99.99.
    const Currency rate = CargoDiscountRateOf(text);
    if (!CargoDiscountRateAccepted(rate)) {
        ShowInfoBox(CargoDiscountRateRefusedText(), this);
        return;
    }
    DoPriceByDiscount(rate);
}

void TFrmAncDatCargo::DoPriceByDiscount(Currency ARate)
{
    if (!tdBody.Active() || !FBody.useSetPrice)
        return;
    postPendingRow();
    PriceCargoRowsByDiscount(tdBody, book().tdCargo, ARate, [this](CargoDriver d) { DoCalcRowMoney(d); },
                             programPost());
    GrdBody->recalcFooterSums();
    sizeTitlesOfCurrentRow();
}

// ---------------------------------------------------------------- text file

void TFrmAncDatCargo::AcToolExTextExecute()
{
    // Export needs the window out of edit mode, while both imports need edit mode because they add
    // rows to the body.
    CheckNotEditing();
    ExportGridToCsv(*GrdBody, tdBody);
}

void TFrmAncDatCargo::AcToolImTextExecute()
{
    CheckEditing();
    const QString file = AskOpenFile(this, QStringLiteral("从文本文件导入"), QString(),
                                     QStringLiteral("文本文件 (*.csv);;文本文件 (*.txt)"));
    // An empty file name ends the tool without change.
    if (!file.isEmpty())
        DoImportTextFile(file);
}

void TFrmAncDatCargo::DoImportTextFile(const QString &AFileName)
{
    if (!tdBody.Active())
        return;
    // The first line is tried as the export's header. For an empty file, value(0) gives an empty
    // string, which makes every grid column a target.
    const QStringList lines = AncRegReadTextLines(AFileName);
    postPendingRow();
    GrdBody->setSelectedIndex(0);
    const QStringList fields = CargoImportFields(GrdBody->gridColumns(), lines.value(0));
    // The price right is read once, so every line is assigned under the same rule. When prices are
    // locked, actPrice, actMoney and discount parts are not taken.
    const bool pricesLocked = !canPriceEdit();
    AncRegTextHooks hooks;
    hooks.skip = CargoImportLineSkipped;
    hooks.assign = [this, pricesLocked](DataField &f, const QString &part) {
        AssignCargoImportPart(tdBody, f, part, pricesLocked);
    };
    AncRegTextResult r;
    {
        // WaitCursor and ControlsDisabled are held only for this block. Both end before the sums
        // are recalculated and any message is shown.
        WaitCursor wait;
        const ControlsDisabled off(tdBody);
        // A long file shows how far it has come; the window is not left frozen.
        QProgressDialog shown(QStringLiteral("正在导入，请稍候……"), QString(), 0, int(lines.size()), this);
        shown.setWindowModality(Qt::WindowModal);
        shown.setMinimumDuration(500);
        // The callback gets the count of lines done. The total is ignored, since the dialog's
        // maximum is already the line count.
        r = AncRegImportLines(tdBody, fields, lines, [&shown](int done, int) { shown.setValue(done); }, hooks);
    }
    GrdBody->recalcFooterSums();
    sizeTitlesOfCurrentRow();
    // Refused lines are those AncRegImportLines did not take. With none, only the done message is
    // shown.
    if (r.refused.isEmpty()) {
        ShowInfoBox(QStringLiteral("导入完成！"), this);
        return;
    }
    try {
        // Refused lines are written one per CRLF line. If writing fails, the warning gives their
        // count and the reason instead of the file name.
        WriteImportErrors(r.refused.join(QStringLiteral("\r\n")));
    } catch (const FileWriteError &e) {
        ShowWarningBox(QStringLiteral("导入完成，但有%1行未导入；未导入行无法记录到“导入错误记录.txt”文件中：%2")
                           .arg(r.refused.size())
                           .arg(e.message()),
                       this);
        return;
    }
    ShowInfoBox(QStringLiteral("导入完成，但有%1行未导入，未导入行被记录在“导入错误记录.txt”文件中。").arg(r.refused.size()),
                this);
}

// ---------------------------------------------------------------- Excel

QString TFrmAncDatCargo::ExcelTitles() const
{
    // Collects the head's captions and values as they are shown on screen. The date is empty when
    // the box has none.
    CargoExcelHead h;
    h.billName = FBillNameCn;
    h.billNumber = DbfBillID->text();
    h.dateCaption = LblDateD->text();
    h.date = DbfdateD->hasDate() ? DbfdateD->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    h.stockCaption = LblStock->text();
    h.stock = ComboText(DbfStock);
    h.traderCaption = LblTrader->text();
    h.trader = ComboText(DbfTrader);
    h.proofCaption = LblProof->text();
    h.proof = Dbfproof->text();
    h.staffCaption = LblStaff->text();
    h.staff = ComboText(DbfStaff);
    h.stypeCaption = LblStype->text();
    h.stype = ComboText(DbfStype);
    h.remark = Dbfremark->text();
    return CargoExcelTitles(h);
}

void TFrmAncDatCargo::AcToolExExcelExecute()
{
    const QString file = AskExcelExportFile(this);
    if (file.isEmpty())
        return;
    CheckNotEditing();
    DoExportExcelFile(file);
}

void TFrmAncDatCargo::DoExportExcelFile(const QString &AFileName)
{
    bool excelUsed = false;
    // ExportGridToExcel reports through excelUsed whether the workbook was used. The picture
    // question comes only then, and only for a body with rows.
    ExportGridToExcel(AFileName, ExcelTitles(), excelUsed, *GrdBody);
    const int rows = tdBody.Active() ? tdBody.RecordCount() : 0;
    if (!excelUsed || rows == 0)
        return;
    // Pictures go into column 1 over rows 6 to rows + 5; for 3 body rows that is rows 6 to 8.
    if (AskYesNo(CargoExcelPictureQuestion(book().FCargoOral, book().FColNameCargo), this) == MessageSink::Yes)
        PasteCargoImage(AFileName, 1, 6, rows + 5, book().FExImageW);
}

void TFrmAncDatCargo::AcToolImExcelExecute()
{
    CheckEditing();
    const QString file = AskOpenFile(this, QStringLiteral("选择文件"), GetSpecialFolder(CSIDL_DESKTOP),
                                     QStringLiteral("EXCEL文件 (*.xls *.xlsx)"));
    if (!file.isEmpty())
        DoImportExcelFile(file);
}

void TFrmAncDatCargo::DoImportExcelFile(const QString &AFileName)
{
    if (!tdBody.Active())
        return;
    postPendingRow();
    // Draws the window now, with the posted row, before the import starts.
    repaint();
    // The body is the bill's unsaved batch: nothing to group; the sums follow once it is done.
    ExcelImportCounts n;
    // RunExcelImportFile switches bulk mode on and off. Only the switch off recalculates the
    // footer sums.
    const auto bulkMode = [this](bool on) {
        if (!on)
            GrdBody->recalcFooterSums();
    };
    // A false result ends the tool without resizing titles or showing the done message.
    if (!RunExcelImportFile(this, AFileName, GrdBody, bulkMode, n))
        return;
    sizeTitlesOfCurrentRow();
    ShowInfoBox(n.doneText(), this);
}

// ---------------------------------------------------------------- picture and columns

void TFrmAncDatCargo::AcToolShowPictureExecute()
{
    // A picture is shown only for a current row whose cargo code is not blank; a code of spaces
    // alone is ignored.
    if (!tdBody.Active() || tdBody.IsEmpty())
        return;
    const QString code = tdBody.FieldByName(kCargo).AsString();
    if (code.trimmed().isEmpty())
        return;
    ShowCargoPicture(code, book().FColNameCargo, this);
}

void TFrmAncDatCargo::AcTooShowHideColsExecute()
{
    // GrdStock may be null. Every stock column is made visible and at least 10 wide, so a column
    // shrunk to zero shows again.
    if (TQGridEx *stock = GrdStock) {
        for (int c = 0; c < stock->ColumnCount(); ++c) {
            GridColumn &col = stock->Column(c);
            col.visible = true;
            col.width = std::max(col.width, 10);
        }
        stock->applyColumns();
    }
    // Runs after the loop, so whatever it sets on the columns is not undone by it.
    DoApplyPriceRight();
}
