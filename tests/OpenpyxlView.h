#pragma once
// The outside check of a written workbook: what openpyxl (run by
// /usr/bin/python3) reads in its first sheet. The object holds "sheet",
// "cells" ("A1" -> ["text" | "number" | "bool", value] or ["datetime",
// ISO text, number format]), "pictures" ([row, column] of each anchor),
// "widthA" and "height2"; on failure only "error".
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

inline QJsonObject openpyxlView(const QString &path)
{
    static const char *script = R"(
import json, sys, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        v = c.value
        if isinstance(v, datetime.datetime):
            v = ["datetime", v.isoformat(), c.number_format]
        elif isinstance(v, bool):
            v = ["bool", v]
        elif isinstance(v, (int, float)):
            v = ["number", v]
        else:
            v = ["text", v]
        cells[c.coordinate] = v
pics = [[p.anchor._from.row, p.anchor._from.col] for p in ws._images]
print(json.dumps({"sheet": ws.title, "cells": cells, "pictures": pics,
                  "widthA": ws.column_dimensions["A"].width, "height2": ws.row_dimensions[2].height}))
)";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(py.readAllStandardError())}};
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// One cell of the view as compact JSON: ["text","0012"].
inline QString openpyxlCell(const QJsonObject &view, const char *ref)
{
    const QJsonValue v = view.value(QStringLiteral("cells")).toObject().value(QLatin1String(ref));
    return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}
