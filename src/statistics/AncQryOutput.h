#pragma once
// The rules of the statistics' result tool bar that need no window: which
// actions the query rights enable, and the value column of a horizontal
// comparison.
#include <QList>
#include <QString>
#include <array>

struct TQryActionStates {
    bool print = false, exportt = false, excel = false;   // the others are always on
};
// From the window's row of query rights (read, money, print, export).
TQryActionStates AncQryActionStates(const std::array<bool, 4> &rightQ);

// A result column as the comparison sees it.
struct TQryCompareColumn {
    QString fieldName;
    bool footerSums = false;
};
struct TQryCompareValue {
    QString field;     // the value column
    QString refusal;   // shown instead, when not empty
};
// The goods windows' comparison by quantity (money false) or by the one money
// column that sums in the footer; refused while the sizes are laid across.
TQryCompareValue AncQryCompareValue(bool money, bool sizesTicked, const QList<TQryCompareColumn> &columns);
