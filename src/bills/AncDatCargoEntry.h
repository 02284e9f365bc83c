#pragma once
// Typing goods codes into a goods bill: what was typed in the goods-code column
// and the goods list's filter it gives, and where the floating goods panel goes
// and how high it is. No widgets.
#include "Dataset.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>
#include <functional>

class TBookState;

// What the user typed in the goods-code column since entering it (FInputer), after
// the column's upper-casing. The cell drops commas, so "a , b" filters on two
// terms, "A" and "B", while the cell shows "AB".
class CodeInputFilter {
public:
    QString FInputer;

    // A key typed in the column ('\b' is Backspace). False for a key that does not
    // count (control keys, a dropped comma): nothing changed.
    bool typed(QChar key);
    // The list is filtered anew, unless the text ends with "," (the second term
    // is still to come).
    bool refilters() const { return !FInputer.endsWith(QLatin1Char(',')); }
    // The terms that must both occur in pyCode while refilters(): none (no
    // filter), one, or two (the text before the first "," and at most 99
    // characters after it).
    QStringList terms() const;
    // Filters tdCargo on its quick-search column when refilters(); the terms are
    // matched literally, without case.
    void apply(Dataset &tdCargo) const;
    void clear() { FInputer.clear(); }
};

// The panel's sizes in pixels, as its grid and font give them.
struct CargoPanelMetrics {
    int titleHeight = 0;
    int rowHeight = 0;
    int gridTopMargin = 0;
};

// FCargoPanelRow: rows the panel shows at most for a body grid of this height.
int CargoPanelRowLimit(int bodyGridHeight, int rowHeight);
// The panel's height while typing: listRows goods match, the hint row added
// while useHint (or when nothing matches).
int CargoPanelHeight(const CargoPanelMetrics &m, int rowLimit, int listRows, bool useHint);
// The panel's height while browsing its list with the arrow keys (no hint row).
int CargoPanelBrowseHeight(const CargoPanelMetrics &m, int rowLimit, int listRows);
// Its top-left corner in the body panel: under the goods cell when the cell's
// bottom lies in the upper half of the body panel, else just above it; one
// pixel left of the cell.
QPoint CargoPanelPos(const QRect &cargoRect, int bodyPanelHeight, int panelHeight);
// When the hint is hidden for browsing: a panel lying more than 30 pixels above
// the cell's top moves down by the hint's height, so it stays at the cell.
int CargoPanelTopWithoutHint(int panelTop, int cellTop, bool hintWasVisible, int hintHeight);

// The hint under the panel's list. With no match the two hints alternate from
// key to key; goodsWord is the book's word for goods.
QString CargoInputHint(bool anyMatch, const QString &currentHint, const QString &goodsWord);
// The hint is shown while useHint (the panel's first showing) and later only
// when nothing matches.
inline bool CargoHintVisible(bool useHint, bool anyMatch) { return useHint || !anyMatch; }
// The grid's bottom margin: none over a visible hint.
inline int CargoGridBottomMargin(bool hintVisible) { return hintVisible ? 0 : 2; }

// The attachment area under the body: which page is open and the sizes its
// layout takes.
enum class CargoAttPage { Folded, Stock, Scan };
struct CargoAttMetrics {
    int windowHeight = 0;
    int menuHeight = 0;
    int billNameHeight = 0;
    int tabHeight = 28;
    int scanBoxHeight = 0;
};
// The bar of toggle buttons lies over the pages' tabs, 2 pixels above the pages.
inline int CargoAttBarHeight(int tabHeight) { return tabHeight + 4; }
inline int CargoAttButtonHeight(int tabHeight) { return CargoAttBarHeight(tabHeight) - 5; }
// The pages' height while editing: half the window below the menu and the bill
// name with the stock list, the scan box with the bar and a margin, else the tabs.
int CargoAttPageHeight(const CargoAttMetrics &m, CargoAttPage page);
// The first button's left edge: the buttons, 2 pixels apart, centred in the bar.
int CargoAttFirstButtonLeft(int barWidth, int buttons, int buttonWidth);

// One more piece of goods into a goods-bill body: the first row of the goods
// (codes without case; in Food books the row of the batch first, then any row
// of the goods) gets `pieces` more in `column` ("qty" or a size column);
// without such a row one is appended with the code (and the batch) and the
// pieces. An empty column adds nothing: a found row stays as it is, a new row
// gets no pieces. `post` posts the row (the window's post). True when a row
// was posted.
struct CargoPiece {
    QString cargo;
    QVariant lotDate;   // Food books: the batch sought first and given to a new row
    bool byLot = false;
    QString column;
    int pieces = 1;
};
bool AddCargoPiece(Dataset &tdBody, const CargoPiece &piece, const std::function<void()> &post);

// A barcode read by the scan box: the goods code and the column that counts it
// (a size column in Garment books, "qty" else); unique for a one-off label.
struct CargoScan {
    bool found = false;
    QString cargo;
    QString column;
    bool unique = false;
};
// Garment books decode by the special barcodes and the size series' rules; the
// other trades look the barcode up among the goods (no SQL either way).
CargoScan DecodeCargoBarcode(TBookState &book, const QString &barcode);
// The message of a barcode that no goods carry, by trade.
QString CargoScanMissText(const TBookState &book);

// The stock list's column widths while the body grid shows beside it: the
// first as the body's first plus the body's row-button column, the next ones
// as the body's columns of the same index up to the seventh from the end, the
// five before the last sharing what is left (less 6) by sixths, the last the
// rest less the number of columns and 2.
QList<int> CargoStockListWidths(const QList<int> &bodyWidths, int bodyIndicatorWidth, const QList<int> &ownWidths,
                                int listWidth);
