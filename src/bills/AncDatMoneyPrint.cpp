// The print of a money bill: its layout's bands around one amount line, on
// the bill layouts' print run.
#include "AncDatMoney.h"

#include "BookState.h"
#include "PrintBillValues.h"
#include "PrintLayout.h"
#include "TavuFunctions.h"
#include "TavuPrintCanvas.h"

#include <QAction>
#include <QLineEdit>

namespace {

// Drawn first and measured, so the amount starts right after its width and the After band starts
// below its height.
const QString kAmountCaption = QStringLiteral("金额：");
constexpr int kLineGapMm = 5;

// Feeds a money bill's head to the layout print: no footer text, and the two number arguments of
// GetPrintValue are ignored because the page has a single amount line and no body rows.
class TMoneyPrintValues : public PrintValues {
public:
    TMoneyPrintValues(TBookState &book, TMoneyPrintHead head) : m_book(book), m_head(std::move(head)) {}
    QString footerText(const QString &) const override { return {}; }
    QString GetPrintValue(const QString &item, int, int) const override { return MoneyPrintValue(item, m_head, m_book); }

private:
    TBookState &m_book;
    TMoneyPrintHead m_head;
};

}  // namespace

// The capitals and the operator are answered here. Any item outside kHeadItems prints empty. The
// rest go to a TBillPrintValues built on the head for each call.
QString MoneyPrintValue(const QString &item, const TMoneyPrintHead &head, TBookState &book)
{
    // These read the head as in the goods print; "[预存款余额]" by the bill code's balance query.
    static const QStringList kHeadItems = {
        QStringLiteral("[单据号]"), QStringLiteral("[日期]"),   QStringLiteral("[原单号]"), QStringLiteral("[细分类]"),
        QStringLiteral("[业务员]"), QStringLiteral("[银行卡]"), QStringLiteral("[备注]"),   QStringLiteral("[应付户]"),
        QStringLiteral("[应收户]"), QStringLiteral("[收支点]"), QStringLiteral("[打印时间]"), QStringLiteral("[预存款余额]")};
    if (item == u"[大写总金额]")
        return AmountTextToCapitals(head.AmountText);
    if (item == u"[电脑操作员]")
        return QStringLiteral("单机");
    if (!kHeadItems.contains(item))
        return {};
    return TBillPrintValues(book, head.head).GetPrintValue(item, 0, 0);
}

// y walks down the page in dots: header height, then Before's height plus the gap, then the
// caption's height plus the gap.
int PrintMoneyPage(TPrintLayoutRun &run, PageCanvas &canvas, const Layout &layout, const QString &amountText)
{
    run.PrintHeaderBand();
    int y = run.headerHeight();
    run.PrintBeforeBand(y);
    // Both gaps are lengths down the page.
    y += run.beforeHeight() + run.dotsY(kLineGapMm);
    const LayoutRow *grid = layout.row(GridRowId);
    // With no Grid row in the layout, an empty font name and size 0 are handed to the canvas.
    canvas.setFont(grid ? grid->fontName : QString(), grid ? grid->fontSize : 0, false);
    const QSize caption = canvas.textSize(kAmountCaption);
    canvas.drawText(run.tableLeft(), y, kAmountCaption);
    // An empty box prints the caption alone.
    if (!amountText.isEmpty())
        canvas.drawText(run.tableLeft() + caption.width(), y, amountText);
    run.PrintAfterBand(y + caption.height() + run.dotsY(kLineGapMm));
    run.PrintFooterBand();
    return 1;
}

void TFrmAncDatMoney::DoPrintBill()
{
    RunPrintAction(
        [this] {
            // A bill number of 0 or less means no stored bill is shown, so only the message box
            // appears and nothing is printed.
            if (shownBillID() <= 0) {
                ShowInfoBox(QStringLiteral("没有打开的单据，无打印内容！"), this);
                return;
            }
            Layout layout;
            // When the layout cannot be loaded the print stops; the callback handed in triggers
            // the print design action.
            if (!LoadBillLayout(book().tdPrint, FBillNameEn, layout, this, [this] { AcToolPrintDesign->trigger(); }))
                return;
            TMoneyPrintValues values(book(), printHead());
            // The amount is the box's text as it stands when printing. The layout and this text
            // are captured by reference in the page callback.
            const QString amount = DbfActMoney->text();
            PrintLayoutOnPrinter(layout, nullptr, values, this, MakePrintCanvas,
                                 [&](TPrintLayoutRun &run, PageCanvas &canvas) {
                                     return PrintMoneyPage(run, canvas, layout, amount);
                                 });
        },
        this);
}
