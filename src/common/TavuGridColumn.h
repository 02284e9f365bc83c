#pragma once
// What the common grid routines (export, cell filters, horizontal comparison)
// read of a grid's columns. A grid hands its columns over in this form, so the
// routines need nothing of the grid classes above this library.
#include <QList>
#include <QString>
#include <QStringList>

struct TavuGridColumn {
    QString fieldName;
    QString title;           // the caption the title row shows
    bool visible = true;
    QStringList pickList;    // over an integer field: the item whose index is the value
    bool footerSums = false; // the footer's value type is "sum"
    QString displayFormat;
};

// The first column that shows the field (names without regard to case), or -1.
int GridColumnOfField(const QList<TavuGridColumn> &columns, const QString &fieldName);

class Dataset;

// The grid routines walk a dataset with its controls disabled, so that no
// grid repaints per row; enabled again however the walk ends.
class ControlsDisabled {
public:
    explicit ControlsDisabled(Dataset &ds);
    ~ControlsDisabled();
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    Dataset &m_ds;
};
