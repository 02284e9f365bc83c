// The goods bills' print: the body copied as text into tdPrintDS, the head
// and the body's footers as the layout's values, then the run of the bill
// code's layout on the current printer.
#include "AncDatCargo.h"

#include "BookState.h"
#include "PrintBillValues.h"
#include "PrintDataSetRows.h"
#include "TavuDBSQL.h"
#include "TavuGridColumn.h"
#include "TavuPrintCanvas.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

// Builds the print dataset's columns in the order the layout sees them. Optional columns follow
// the body's shape: lotDate only for food bills, setPrice, discount and setMoney only when set
// prices are used, one integer column for each of FBody.sizes sizes, and sizeType only for garment
// bills.
void TFrmAncDatCargo::makePrintFields()
{
    // Each call appends one field definition; width, precision and scale default to 0 for types
    // that don't use them.
    const auto add = [this](const QString &name, DbType type, int width = 0, int precision = 0, int scale = 0) {
        DataFieldDef d(name, type, width);
        d.precision = precision;
        d.scale = scale;
        tdPrintDS.addField(d);
    };
    add(QStringLiteral("id"), DbType::AutoInc);
    add(QStringLiteral("billID"), DbType::Integer);
    add(QStringLiteral("cargo"), DbType::Text, FBody.cargoLen);
    if (FBody.food())
        add(QStringLiteral("lotDate"), DbType::Date);
    add(QStringLiteral("cgName"), DbType::Text, 30);
    add(QStringLiteral("unit"), DbType::Text, 4);
    if (FBody.useSetPrice)
        add(QStringLiteral("setPrice"), DbType::Currency);
    for (int k = 1; k <= FBody.sizes; ++k)
        add(SizeColumnName(k), DbType::Integer);
    add(QStringLiteral("qty"), DbType::Bcd, 0, 19, 4);
    add(QStringLiteral("actPrice"), DbType::Currency);
    add(QStringLiteral("actMoney"), DbType::Currency);
    if (FBody.useSetPrice) {
        add(QStringLiteral("discount"), DbType::Bcd, 0, 3, 2);
        add(QStringLiteral("setMoney"), DbType::Currency);
    }
    add(QStringLiteral("rowMark"), DbType::Text, 20);
    if (FBody.garment())
        add(QStringLiteral("sizeType"), DbType::Text, 10);
}

void TFrmAncDatCargo::FillPrintDataSet()
{
    // Fields are defined only on the first fill; later fills reuse them and only recreate the
    // data.
    if (tdPrintDS.FieldCount() == 0)
        makePrintFields();
    // Recreating happens before the active check, so an inactive body leaves an empty print
    // dataset rather than an earlier bill's rows.
    tdPrintDS.CreateDataSet();
    if (!tdBody.Active())
        return;
    // Pairs each print column with the body column of the same name, once rather than per row;
    // print columns the body lacks stay unfilled.
    std::vector<std::pair<DataField *, const DataField *>> pairs;
    for (int i = 0; i < tdPrintDS.FieldCount(); ++i) {
        DataField &to = tdPrintDS.Fields(i);
        if (const DataField *from = tdBody.FindField(to.fieldName()))
            pairs.emplace_back(&to, from);
    }
    const auto copy = [&] {
        const ControlsDisabled views(tdBody);
        for (tdBody.First(); !tdBody.Eof(); tdBody.Next()) {
            tdPrintDS.Append();
            for (const auto &[to, from] : pairs)
                to->setAsString(from->Text());
            tdPrintDS.Post();
        }
        // Leaves the body's cursor on its first row after the walk.
        tdBody.First();
    };
    // The walk held the size titles still: they follow the current row again.
    try {
        copy();
    } catch (...) {
        // An exception mid-row leaves an appended record open; cancelling drops that partial row
        // while rows already posted stay.
        if (tdPrintDS.State() != DatasetState::Browse)
            tdPrintDS.Cancel();
        sizeTitlesOfCurrentRow();
        // The size titles are restored before rethrowing, so the caller still sees the failure.
        throw;
    }
    sizeTitlesOfCurrentRow();
    tdPrintDS.First();
}

void TFrmAncDatCargo::DoPrintBill()
{
    RunPrintAction(
        [this] {
            FillPrintDataSet();
            // Rows read the freshly filled print dataset together with the book's size table and
            // the body's size count, so FillPrintDataSet must run first.
            TPrintDataSetRows rows(tdPrintDS, book().tdSize, FBody.sizes, LayoutSettingsOf(book()));
            // The head's date is a null QDate when the date editor holds none.
            TBillPrintValues values(book(), TPrintHead{FBillNameEn, DbfBillID->text(),
                                                       DbfdateD->hasDate() ? DbfdateD->date() : QDate(),
                                                       Dbfproof->text(), ComboText(DbfStype), ComboText(DbfStaff),
                                                       ComboText(DbfStock), ComboText(DbfTrader), Dbfremark->text()});
            // Only the qty, actMoney and setMoney footers are passed, each from the body grid's
            // footer of that column; a field with no body column (bodyColumn below 0) is skipped.
            for (const QString &f : {QStringLiteral("qty"), QStringLiteral("actMoney"), QStringLiteral("setMoney")})
                if (const int col = bodyColumn(f); col >= 0)
                    values.footers.insert(f, GrdBody->footerText(col));
            // The last argument hands the layout printer a callback that triggers the print-design
            // action.
            PrintBillLayout(book().tdPrint, FBillNameEn, rows, values, this, [this] { AcToolPrintDesign->trigger(); });
            // Rewinds the print dataset once the layout has run.
            tdPrintDS.First();
        },
        this);
}
