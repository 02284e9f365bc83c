/*
 * Holds the widget-free rules of goods entry: the typed goods-code text and the tdCargo filter it
 * gives, the floating panel's row count, height and position, the attachment pages' sizes, adding
 * a counted piece to the body dataset, decoding a scanned barcode, and aligning the stock list's
 * widths with the body grid. The functions take their measurements and datasets as arguments and
 * keep no state of their own. The exception is CodeInputFilter, whose FInputer gathers keys until
 * clear() is called.
 */
#include "AncDatCargoEntry.h"

#include "BookState.h"
#include "Currency.h"
#include "PosMainShelf.h"
#include "TavuBarcodeScan.h"

#include <algorithm>

// A full-width comma is treated as ',' so both input modes give the same terms. A comma is refused
// at the start and right after another comma, so the text never holds two commas in a row.
bool CodeInputFilter::typed(QChar key)
{
    if (key == QChar(0xFF0C))   // full-width comma
        key = QLatin1Char(',');
    if (key == QLatin1Char('\b')) {
        if (FInputer.isEmpty())
            return false;
        // The cell holds no comma: its Backspace removed the character before it.
        if (FInputer.endsWith(QLatin1Char(',')))
            FInputer.chop(1);
        // Example: "A,B" becomes "A," after this chop and "A" after the next step. "AB," loses its
        // comma and the B, leaving "A".
        FInputer.chop(1);
        if (FInputer.endsWith(QLatin1Char(',')))
            FInputer.chop(1);
        return true;
    }
    if (key == QLatin1Char(',')) {
        if (FInputer.isEmpty() || FInputer.endsWith(QLatin1Char(',')))
            return false;
        FInputer += key;
        return true;
    }
    // Space and control characters (code 32 and below) never become part of a code.
    if (key.unicode() <= 32)
        return false;
    FInputer += key;
    return true;
}

QStringList CodeInputFilter::terms() const { return TypedTerms(FInputer); }

void CodeInputFilter::apply(Dataset &tdCargo) const
{
    if (refilters())
        FilterByTypedTerms(tdCargo, QStringLiteral("pyCode"), FInputer);
}

// Half of the grid height less 100, counted in whole rows and never under 5. A 500-pixel grid with
// 20-pixel rows gives 200 / 20 = 10. A row height of zero or less gives 5 instead of dividing by
// it.
int CargoPanelRowLimit(int bodyGridHeight, int rowHeight)
{
    if (rowHeight <= 0)
        return 5;
    return std::max(5, ((bodyGridHeight - 100) / 2) / rowHeight);
}

namespace {

// The title, a margin above and below, and each row plus its 1-pixel line. Example: title 18,
// margin 2, rows of 17 and 3 rows give 18 + 4 + 54 = 76.
int heightForRows(const CargoPanelMetrics &m, int rows) { return m.titleHeight + 2 * m.gridTopMargin + (m.rowHeight + 1) * rows; }

}  // namespace

int CargoPanelHeight(const CargoPanelMetrics &m, int rowLimit, int listRows, bool useHint)
{
    // A full list shows rowLimit rows, plus the hint row while useHint. A shorter list shown
    // without the hint takes its own rows. An empty list, or the first showing, adds one row for
    // the hint.
    int rows;
    if (listRows >= rowLimit)
        rows = rowLimit + (useHint ? 1 : 0);
    else if (!useHint && listRows > 0)
        rows = listRows;
    else
        rows = listRows + 1;
    return heightForRows(m, rows);
}

int CargoPanelBrowseHeight(const CargoPanelMetrics &m, int rowLimit, int listRows)
{
    return heightForRows(m, std::min(rowLimit, listRows));
}

// Example: a cell at y 200 and 20 high in a body 300 high has its bottom at 220, which is not
// under 150, so the panel's top goes to 200 - panelHeight, above the cell.
QPoint CargoPanelPos(const QRect &cargoRect, int bodyPanelHeight, int panelHeight)
{
    const int bottom = cargoRect.y() + cargoRect.height();
    const int top = bottom < bodyPanelHeight / 2 ? bottom : cargoRect.y() - panelHeight;
    return {cargoRect.x() - 1, top};
}

int CargoPanelTopWithoutHint(int panelTop, int cellTop, bool hintWasVisible, int hintHeight)
{
    // Only a panel placed above the cell lies more than 30 pixels above its top. A panel below the
    // cell keeps its top.
    return hintWasVisible && panelTop < cellTop - 30 ? panelTop + hintHeight : panelTop;
}

QString CargoInputHint(bool anyMatch, const QString &currentHint, const QString &goodsWord)
{
    // The no-match hint that asks for deletion contains the word tested below, so successive
    // no-match keys switch between the two texts.
    if (anyMatch)
        return QStringLiteral("上下箭头键查找，右箭头键选择。");
    if (currentHint.contains(QStringLiteral("删除")))
        return QStringLiteral("如果不能正常筛选，请运行") + goodsWord + QStringLiteral("登记窗口工具箱中的整理拼音代码功能，进行整理。");
    return QStringLiteral("无此类似") + goodsWord + QStringLiteral("，请用退格键删除字符。也可无视，继续填，填好回车。");
}

// Example for the stock page: window 700, menu 30 and bill name 40 give (700 - 30 - 40 + 40) / 2 =
// 335.
int CargoAttPageHeight(const CargoAttMetrics &m, CargoAttPage page)
{
    switch (page) {
    case CargoAttPage::Stock:
        return (m.windowHeight - m.menuHeight - m.billNameHeight + 40) / 2;
    case CargoAttPage::Scan:
        return m.scanBoxHeight + CargoAttBarHeight(m.tabHeight) + 10;
    case CargoAttPage::Folded:
        break;
    }
    return m.tabHeight;
}

// Example: a bar 800 wide with two 100-pixel buttons gives (800 - 200 - 2) / 2 = 299.
int CargoAttFirstButtonLeft(int barWidth, int buttons, int buttonWidth)
{
    return (barWidth - buttons * buttonWidth - 2 * (buttons - 1)) / 2;
}

// The lot is tried before the code alone, so a Food row of another batch takes the piece only when
// its own batch has no row. An Integer column counts whole pieces; any other column adds them as
// Currency.
bool AddCargoPiece(Dataset &tdBody, const CargoPiece &piece, const std::function<void()> &post)
{
    const QString cargo = QStringLiteral("cargo");
    bool found = piece.byLot && !piece.lotDate.isNull() &&
                 tdBody.Locate(QStringLiteral("cargo;lotDate"), QVariantList{piece.cargo, piece.lotDate}, true);
    if (!found)
        found = tdBody.Locate(cargo, piece.cargo, true);
    if (found) {
        if (piece.column.isEmpty())
            return false;
        tdBody.Edit();
        DataField &f = tdBody.FieldByName(piece.column);
        if (f.dataType() == DbType::Integer)
            f.setAsInteger(f.AsInteger() + piece.pieces);
        else
            f.setAsCurrency(f.AsCurrency() + Currency::fromInt(piece.pieces));
        post();
        return true;
    }
    tdBody.Append();
    tdBody.FieldByName(cargo).setAsString(piece.cargo);
    if (piece.byLot && !piece.lotDate.isNull())
        tdBody.FieldByName(QStringLiteral("lotDate")).setValue(piece.lotDate);
    if (!piece.column.isEmpty()) {
        DataField &f = tdBody.FieldByName(piece.column);
        if (f.dataType() == DbType::Integer)
            f.setAsInteger(piece.pieces);
        else
            f.setAsCurrency(Currency::fromInt(piece.pieces));
    }
    post();
    return true;
}

// In Garment books ScanBarcode fills the code, the column and unique. Other trades always count in
// qty, whether or not a goods code was found.
CargoScan DecodeCargoBarcode(TBookState &book, const QString &barcode)
{
    CargoScan s;
    if (book.FIndustry == TIndustry::Garment) {
        s.found = ScanBarcode(barcode, s.cargo, s.column, book.tdSPBarcode, book.tdSize, s.unique);
    } else {
        s.found = FindCargoByBarcode(barcode, s.cargo, book.tdCargo);
        s.column = QStringLiteral("qty");
    }
    return s;
}

QString CargoScanMissText(const TBookState &book)
{
    if (book.FIndustry == TIndustry::Garment)
        return QStringLiteral("未知条码，或条码设置不正确！");
    return QStringLiteral("无") + book.FColNameCargo + QStringLiteral("登记为此条码！");
}

// followed is n - 6, but at least 1. Example: 10 own columns, a list 1000 wide and a first four
// summing 400 give each of the next five (1000 - 400 - 6) / 6 = 99, and the last 1000 - 895 - 10 -
// 2 = 93. Columns beyond the body's count keep their own widths.
QList<int> CargoStockListWidths(const QList<int> &bodyWidths, int bodyIndicatorWidth, const QList<int> &ownWidths,
                                int listWidth)
{
    const int n = int(ownWidths.size());
    QList<int> w = ownWidths;
    if (n == 0)
        return w;
    int sum = 0;
    const int followed = std::max(n - 6, 1);
    for (int i = 0; i < followed; ++i) {
        if (i < bodyWidths.size())
            w[i] = bodyWidths[i] + (i == 0 ? bodyIndicatorWidth : 0);
        sum += w[i];
    }
    if (n <= followed)
        return w;
    const int share = std::max((listWidth - sum - 6) / 6, 0);
    for (int i = followed; i < n - 1; ++i) {
        w[i] = share;
        sum += share;
    }
    w[n - 1] = std::max(listWidth - sum - n - 2, 0);
    return w;
}
