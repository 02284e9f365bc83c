#pragma once
// The rules of the layout page that need no widget: the screen scale, column
// orders and their placing, the clamp of a dragged text or logo, the least
// page size the content needs, and one layout as the page holds it (taken
// from a layout's rows and written back as rows).
#include "PrintLayout.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

namespace TavuReportRules {

// Screen pixels per millimetre, and the height of a band's handle bar; an
// element's top within its band is measured below the bar.
inline constexpr int PxPerMm = 4;
inline constexpr int HandbarHeight = 24;
// A text may be dragged this near to its band's right edge.
inline constexpr int TextRightRoom = 20;
inline constexpr int LogoWidth = 262;
inline constexpr int LogoHeight = 50;
// The least page height the property list takes, whatever the bands need.
inline constexpr int MinPageHeight = 95;

// ---- column orders (1-based, one per column, in creation order) ----------

// Moves the column at `index` to `value`: ignored (false) when equal to its
// order, below 1 or above the number of columns; the columns in between move
// one place towards the old order.
bool MoveColumnOrder(std::vector<int> &orders, size_t index, int value);
// Removes the column at `index`; the columns after it in order move one earlier.
void DeleteColumnOrder(std::vector<int> &orders, size_t index);
// The orders of a file's columns as 1..n: each its rank, equal orders in
// record order (as the print run sorts them), so gaps and repeats vanish.
std::vector<int> ColumnRanks(const std::vector<int> &fileOrders);
// The columns' lefts in pixels: sorted by order (stable), the first at
// `disLeftMm` × 4, each next at the left + the pixel width − 1 (borders
// shared), a column being width × 4 + 1 pixels wide.
std::vector<int> ColumnLefts(const std::vector<int> &orders, const std::vector<int> &widthsMm, int disLeftMm);
inline int ColumnPixelWidth(int widthMm) { return widthMm * PxPerMm + 1; }

// ---- dragging -------------------------------------------------------------

// The top-left corner of a dropped text or logo kept inside its band (sizes
// in pixels, the band's with its handle bar): left from 0 to the band's width
// − 20 (text) or − its own width (logo), top from below the handle bar to the
// band's height − its own height; the upper ends yield to the lower ones.
QPoint ClampIntoBand(QPoint topLeft, QSize element, QSize band, bool logo);
// Millimetres within the band of a pixel position inside it: left div 4,
// (top − 24) div 4.
QPoint MmOfPosition(QPoint topLeft);
// The pixel position of millimetres within a band.
QPoint PositionOfMm(int leftMm, int topMm);

// ---- one layout as the page holds it --------------------------------------

enum class ElementKind { LabelText, ValueText, Image, Column };

struct ReportElement {
    ElementKind kind = ElementKind::LabelText;
    int left = 0, top = 0;      // texts and logo, mm within the band
    QString text;               // texts: printText; columns: the column item
    QString fontName;
    int fontSize = 0;
    int width = 0;              // columns, mm
    int order = 0;              // columns, 1-based
};

// Index of a band in `ReportContent::elements`, as in LayoutBandNames.
enum BandIndex { BandHeader, BandFooter, BandBefore, BandAfter, BandGrid };

struct ReportContent {
    QString printerType, usePrinter, printOrient;
    int ppWidth = 0, ppHeight = 0;
    std::array<int, 4> secHeight{};   // header, footer, before, after (mm)
    int rowHeight = 0;
    QString gridFontName;
    int gridFontSize = 0;
    QString printType;
    int disLeft = 0;
    // Per band, its elements in the band's order.
    std::array<std::vector<ReportElement>, 5> elements;
};

// The page's content of a layout: the page row, the band rows by id, each
// band's elements of the kinds it may hold in record order (the header texts
// and logo, the other bands' texts, the table's columns; other rows left
// out), the columns' orders as ColumnRanks makes them.
ReportContent ContentOfLayout(const Layout &layout);
// The rows a save writes: the page row, the band rows 1 to 5 ("Section"),
// the elements from id 6 on in the order header, footer, before, after, table.
Layout LayoutOfContent(const ReportContent &content);

// Least page width (mm): the widest band (the table the sum of its column
// widths, another band its largest text or logo left + 3) plus the side margins.
int ContentMinWidth(const ReportContent &content, int mgLeft, int mgRight);
// Least page height (mm): the four bands, four table rows and the top and
// bottom margins, at least 95.
int ContentMinHeight(const ReportContent &content, int mgTop, int mgBottom);

}  // namespace TavuReportRules
