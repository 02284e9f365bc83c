/*
 * Holds the rules behind the layout designer that need no widgets: keeping column orders a 1..n
 * sequence, turning millimetres into band pixel positions and back, clamping a dragged element
 * into its band, and the minimum page size. ContentOfLayout reads a Layout's rows by fixed ids
 * into a ReportContent. It keeps only elements whose class it knows and whose band accepts them,
 * and renumbers column orders to ranks 1..n. LayoutOfContent writes the same fields back, giving
 * elements sequential ids. Both keep a column's order in the row's height field.
 */
#include "TavuReportRules.h"

#include <algorithm>
#include <numeric>

namespace TavuReportRules {

// Shifts the other columns so the orders stay a permutation. Example: {1,2,3,4} with index 3 moved
// to 2 bumps orders 2 and 3, giving {1,3,4,2}. An unchanged value or one outside 1..size returns
// false and changes nothing, and a bad index makes at() throw.
bool MoveColumnOrder(std::vector<int> &orders, size_t index, int value)
{
    const int old = orders.at(index);
    if (value == old || value < 1 || value > int(orders.size()))
        return false;
    for (size_t i = 0; i < orders.size(); ++i) {
        if (i == index)
            continue;
        int &o = orders[i];
        if (value < old && o >= value && o < old)
            ++o;
        else if (value > old && o > old && o <= value)
            --o;
    }
    orders[index] = value;
    return true;
}

// Example: deleting index 1 of {1,3,4,2} leaves {1,4,2}, and closing the gap gives {1,3,2}.
void DeleteColumnOrder(std::vector<int> &orders, size_t index)
{
    const int gone = orders.at(index);
    orders.erase(orders.begin() + std::ptrdiff_t(index));
    for (int &o : orders)
        if (o > gone)
            --o;
}

namespace {
std::vector<size_t> byOrder(const std::vector<int> &orders)
{
    std::vector<size_t> idx(orders.size());
    std::iota(idx.begin(), idx.end(), size_t(0));
    // A stable sort keeps equal orders in file position.
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return orders[a] < orders[b]; });
    return idx;
}
}  // namespace

// Example: file orders {5,2,5} sort to indices [1,0,2], giving ranks {2,1,3}.
std::vector<int> ColumnRanks(const std::vector<int> &fileOrders)
{
    std::vector<int> ranks(fileOrders.size());
    int rank = 0;
    for (size_t i : byOrder(fileOrders))
        ranks[i] = ++rank;
    return ranks;
}

std::vector<int> ColumnLefts(const std::vector<int> &orders, const std::vector<int> &widthsMm, int disLeftMm)
{
    std::vector<int> lefts(orders.size());
    int x = disLeftMm * PxPerMm;
    for (size_t i : byOrder(orders)) {
        lefts[i] = x;
        // Each next column starts one pixel before the previous column's right end, so neighbours
        // share an edge pixel.
        x += ColumnPixelWidth(widthsMm.at(i)) - 1;
    }
    return lefts;
}

QPoint ClampIntoBand(QPoint topLeft, QSize element, QSize band, bool logo)
{
    // A text keeps TextRightRoom free on the right, while an image keeps its own width. Because
    // max is applied after min, a band smaller than the element still gives a left of 0 and a top
    // of HandbarHeight.
    const int maxLeft = band.width() - (logo ? element.width() : TextRightRoom);
    const int maxTop = band.height() - element.height();
    return {std::max(0, std::min(topLeft.x(), maxLeft)), std::max(HandbarHeight, std::min(topLeft.y(), maxTop))};
}

QPoint MmOfPosition(QPoint topLeft)
{
    // The inverse of PositionOfMm. Integer division drops partial millimetres.
    return {topLeft.x() / PxPerMm, (topLeft.y() - HandbarHeight) / PxPerMm};
}

QPoint PositionOfMm(int leftMm, int topMm)
{
    return {leftMm * PxPerMm, topMm * PxPerMm + HandbarHeight};
}

namespace {

// The kinds each band may hold.
bool bandTakes(int band, ElementKind kind)
{
    // The header takes all but columns, the grid takes only columns, and every other band takes
    // only texts.
    switch (band) {
    case BandHeader:
        return kind != ElementKind::Column;
    case BandGrid:
        return kind == ElementKind::Column;
    default:
        return kind == ElementKind::LabelText || kind == ElementKind::ValueText;
    }
}

// The element kinds by their `LyClass`.
struct KindName {
    ElementKind kind;
    QStringView lyClass;
};
constexpr KindName KindNames[] = {{ElementKind::LabelText, LayoutText::LabelText},
                                  {ElementKind::ValueText, LayoutText::ValueText},
                                  {ElementKind::Image, LayoutText::Image},
                                  {ElementKind::Column, LayoutText::Column}};

bool kindOf(const QString &lyClass, ElementKind &kind)
{
    for (const KindName &k : KindNames)
        if (lyClass == k.lyClass) {
            kind = k.kind;
            return true;
        }
    // An unknown class gives false, and ContentOfLayout skips that row.
    return false;
}

QString classOf(ElementKind kind)
{
    for (const KindName &k : KindNames)
        if (k.kind == kind)
            return k.lyClass.toString();
    return {};
}

}  // namespace

ReportContent ContentOfLayout(const Layout &layout)
{
    ReportContent c;
    // The page row keeps the chosen printer in printText and the orientation in Parent.
    if (const LayoutRow *page = layout.row(PageRowId)) {
        c.printerType = page->printerType;
        c.usePrinter = page->printText;
        c.printOrient = page->Parent;
        c.ppWidth = page->width;
        c.ppHeight = page->height;
    }
    // Band heights are stored by their id's offset from HeaderRowId, so these ids must be
    // consecutive.
    for (int id = HeaderRowId; id <= AfterRowId; ++id)
        if (const LayoutRow *band = layout.row(id))
            c.secHeight[size_t(id - HeaderRowId)] = band->height;
    if (const LayoutRow *grid = layout.row(GridRowId)) {
        c.rowHeight = grid->height;
        c.gridFontName = grid->fontName;
        c.gridFontSize = grid->fontSize;
        c.printType = grid->printerType;
        c.disLeft = grid->left;
    }
    // Relies on BandHeader..BandGrid being consecutive and indexing both elements and
    // LayoutBandNames.
    for (int band = BandHeader; band <= BandGrid; ++band) {
        std::vector<ReportElement> &out = c.elements[size_t(band)];
        for (const LayoutRow &row : layout.elements(LayoutBandNames[size_t(band)])) {
            ElementKind kind;
            if (!kindOf(row.LyClass, kind) || !bandTakes(band, kind))
                continue;
            ReportElement e;
            e.kind = kind;
            if (kind == ElementKind::Column) {
                e.width = row.width;
                e.order = row.height;
                e.text = row.printText;
            } else {
                e.left = row.left;
                e.top = row.top;
                if (kind != ElementKind::Image) {
                    e.text = row.printText;
                    e.fontName = row.fontName;
                    e.fontSize = row.fontSize;
                }
            }
            out.push_back(std::move(e));
        }
    }
    std::vector<ReportElement> &cols = c.elements[BandGrid];
    std::vector<int> orders;
    for (const ReportElement &e : cols)
        orders.push_back(e.order);
    // File orders may have gaps or repeats. Ranks turn them into 1..n before any MoveColumnOrder.
    const std::vector<int> ranks = ColumnRanks(orders);
    for (size_t i = 0; i < cols.size(); ++i)
        cols[i].order = ranks[i];
    return c;
}

Layout LayoutOfContent(const ReportContent &c)
{
    Layout l;
    LayoutRow page;
    page.id = PageRowId;
    page.Parent = c.printOrient;
    page.LyClass = LayoutText::Page.toString();
    page.width = c.ppWidth;
    page.height = c.ppHeight;
    page.printerType = c.printerType;
    page.printText = c.usePrinter;
    l.rows.push_back(page);
    for (int id = HeaderRowId; id <= GridRowId; ++id) {
        LayoutRow band;
        band.id = id;
        band.Parent = LayoutText::Page.toString();
        band.LyClass = LayoutText::Section.toString();
        // The grid's row carries the grid settings rather than a band height.
        if (id == GridRowId) {
            band.height = c.rowHeight;
            band.fontName = c.gridFontName;
            band.fontSize = c.gridFontSize;
            band.printerType = c.printType;
            band.left = c.disLeft;
        } else {
            band.height = c.secHeight[size_t(id - HeaderRowId)];
        }
        l.rows.push_back(band);
    }
    // Element ids run on from FirstElementId in band order, so they are renumbered on every write.
    int id = FirstElementId;
    for (int band = BandHeader; band <= BandGrid; ++band) {
        for (const ReportElement &e : c.elements[size_t(band)]) {
            LayoutRow r;
            r.id = id++;
            r.Parent = LayoutBandNames[size_t(band)].toString();
            r.LyClass = classOf(e.kind);
            if (e.kind == ElementKind::Column) {
                r.width = e.width;
                r.height = e.order;
                r.printText = e.text;
            } else {
                r.left = e.left;
                r.top = e.top;
                if (e.kind != ElementKind::Image) {
                    r.printText = e.text;
                    r.fontName = e.fontName;
                    r.fontSize = e.fontSize;
                }
            }
            l.rows.push_back(std::move(r));
        }
    }
    return l;
}

int ContentMinWidth(const ReportContent &c, int mgLeft, int mgRight)
{
    int widest = 0;
    for (int band = BandHeader; band <= BandGrid; ++band) {
        int need = 0;
        // Columns add up their widths, and every other element needs its left plus 3. Example:
        // columns of 60 and 70 need 130, while one text at left 150 needs 153.
        for (const ReportElement &e : c.elements[size_t(band)]) {
            if (e.kind == ElementKind::Column)
                need += e.width;
            else
                need = std::max(need, e.left + 3);
        }
        widest = std::max(widest, need);
    }
    return widest + mgLeft + mgRight;
}

int ContentMinHeight(const ReportContent &c, int mgTop, int mgBottom)
{
    const int bands = std::accumulate(c.secHeight.begin(), c.secHeight.end(), 0);
    // The sum of the fixed band heights plus four grid rows and the margins, but never below
    // MinPageHeight.
    return std::max(MinPageHeight, bands + 4 * c.rowHeight + mgTop + mgBottom);
}

}  // namespace TavuReportRules
