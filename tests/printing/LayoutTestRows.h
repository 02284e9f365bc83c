#pragma once
// Layout rows for the tests: made in one call, shown as one line.
#include "PrintLayout.h"

#include <QStringList>

inline LayoutRow makeRow(int id, const QString &parent, const QString &kind, int width = 0, int height = 0,
                         const QString &text = {})
{
    LayoutRow r;
    r.id = id;
    r.Parent = parent;
    r.LyClass = kind;
    r.width = width;
    r.height = height;
    r.fontName = QStringLiteral("宋体");
    r.fontSize = 11;
    r.printText = text;
    return r;
}

// The eleven fields joined by "|", as AppendLayoutRow takes a row.
inline QString rowText(const LayoutRow &r)
{
    QStringList parts;
    for (int f = 0; f < LayoutFieldCount; ++f)
        parts << r.value(f).toString();
    return parts.join(u'|');
}
