#pragma once
// The horizontal comparison (横排比较) of the statistics: a cross-tab that
// turns the distinct values of one column into columns of their own.
#include "TavuGridColumn.h"

#include <QString>

class Dataset;
class QWidget;

// How the grid shows the cross-tab: by position in the new field order (every
// field has a column), the columns whose footer sums and those that take the
// value column's display format.
struct HCompareLayout {
    QList<int> footerSumColumns;
    QList<int> formatColumns;
    QString displayFormat;
};

// Replaces the dataset's rows by their cross-tab over pivotField: one row per
// group (the fields whose column does not sum, other than the two named and
// the size columns), the summing columns added up, and per distinct value v
// of pivotField (letter case aside) a column "<v>" holding the group's sum of
// valueField. The result goes through "ds.tmp" in the program folder. Fewer
// than 4 rows, or one distinct value, are refused with an information box
// (owner: the grid's window) and false; the dataset keeps its rows then, and
// past the first check its sort. Throws DbError.
bool HCompareByColumn(const QString &pivotField, const QString &valueField, Dataset &ds,
                      const QList<TavuGridColumn> &columns, QWidget *owner, HCompareLayout *layout = nullptr);
