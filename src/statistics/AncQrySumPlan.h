#pragma once
// The bill-sum statement (SELECT keys, sums FROM a bill view WHERE dates and
// picks GROUP BY keys ORDER BY keys) as a sliced run: each date slice sums
// into a TEMP table, the final statement sums the slices' sums by the same
// keys. Grouping without case, NULL as a group, the exact sum, the non-zero
// test on the merged sums and the order are then SQLite's own, as in the one
// statement, which oneStatement() gives for comparisons.
#include "AncQryRun.h"

struct TQrySumColumn {
    QString expr;      // column or expression of the source ("yearD", "qty", "actMoney-newMoney")
    QString name;      // result name, a caption ("年份", "金额")
    QString jetType;   // type of the key or of the sum ("INT", "NVARCHAR(20)", "MONEY")
    bool nonZero = false;   // sums: a group is shown only when this (or another such) sum is not 0
    bool pinyin = false;    // keys: ordered by pinyin (COLLATE ZH); grouping stays without case
};

struct TQrySumPlan {
    QString source;       // view or table read ("qXSD")
    QString rangeTable;   // its bill head, whose dates bound an open range ("XSD")
    QList<TQrySumColumn> keys;
    QList<TQrySumColumn> sums;
    QString where;        // conditions besides the dates, "" for none; values as parameters
    DbParams params;
    QDate from, to;       // [from, to) in whole days; null for open
    // oneStatement's GROUP BY when some keys follow from others (a goods'
    // name from its code): those left out; empty for all keys.
    QStringList groupBy;
    // Each source row is a group of its own (its keys are unique in the
    // source): oneStatement then reads the rows as they are, no GROUP BY, the
    // non-zero test on the row's own values.
    bool rowsAreGroups = false;

    TQryRunPlan plan(const QString &bookPath) const;
    // The same result from one statement over the whole range.
    QString oneStatement() const;
    DbParams oneStatementParams() const;
};
