/*
 * Finds a column by its field name without regard to case, and pairs DisableControls with
 * EnableControls through a scope guard, so that the controls come back on when the walk ends, by a
 * return or by an exception.
 */
#include "TavuGridColumn.h"

#include "Dataset.h"

int GridColumnOfField(const QList<TavuGridColumn> &columns, const QString &fieldName)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

ControlsDisabled::ControlsDisabled(Dataset &ds) : m_ds(ds)
{
    m_ds.DisableControls();
}

ControlsDisabled::~ControlsDisabled()
{
    m_ds.EnableControls();
}
