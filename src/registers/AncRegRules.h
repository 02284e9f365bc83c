#pragma once
// The register base's rules that need no window: table and key of a register
// by its name, the action states, and what a row gets before it is posted.
#include "DbConnection.h"

#include <QString>
#include <QVariant>

class Dataset;

struct AncRegTable {
    QString table;      // tCargo, tVIP, tNeter or empty
    QString keyField;   // cargo, VIP, neter or empty
};

// "cargo", "vip", "neter" in the name, in that order, without regard to case.
AncRegTable AncRegTableOf(const QString &objectName);

// What the action states are computed from.
struct AncRegActionInput {
    bool editable = false;   // the user may edit (optimistic locking)
    bool open = false;
    bool editing = false;    // a row is being edited or inserted
    int rows = 0;
    int column = -1;         // selected grid column, -1 none
    bool clipEmpty = true;   // nothing kept by the cell copy
    bool allowDelete = false;
};

struct AncRegActionStates {
    bool append = false, remove = false, post = false, cancel = false;
    bool cellCopy = false, cellPaste = false;
    bool exportText = false, exportExcel = false, importText = false, importExcel = false;
};

AncRegActionStates AncRegActionStatesOf(const AncRegActionInput &in);

// A register's text: quote, blank, comma and double quote removed, in that
// order, then cut to size characters (0: no limit).
QString AncRegCleanText(const QString &text, int size);

// The value a null field of the type gets before a post: today for dates,
// false, 0 for integers and money; null for the others (floats among them).
QVariant AncRegNullDefault(DbType type, const QDate &today);

// Before post, for every data field of the row being edited or inserted in
// field order: a null takes its default, a text is cleaned.
void AncRegFillRow(Dataset &ds, const QDate &today);
