#pragma once
// Typing goods codes into a goods bill: what was typed in the goods-code column
// and the goods list's filter it gives, and where the floating goods panel goes
// and how high it is. No widgets.
#include "Dataset.h"

#include <QPoint>
#include <QRect>
#include <QString>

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
