#pragma once
// Layout files: one per bill code, the code with ".rpt" in the open book's
// settings folder, in the ADTG format. A save writes a temporary file beside
// the target and renames it over it, so a failed save keeps the old layout.
#include "PrintLayout.h"

#include <QString>

class Dataset;

// DBSetDir joined with the code and ".rpt". Throws DbError when no book's
// settings folder is set.
QString LayoutFilePath(const QString &billCode);

// Throws DbError naming the file: missing, unreadable, damaged, or without
// the rows 0 to 5.
Layout LoadLayoutFile(const QString &path);
// Throws DbError naming the file (and the field of a value too long for it).
void SaveLayoutFile(const Layout &layout, const QString &path);

// The same through the layout record set: loading replaces its rows with the
// file's (it keeps its rows when the file is refused); saving writes the rows
// it shows.
void LoadLayoutFile(Dataset &tdPrint, const QString &path);
void SaveLayoutFile(const Dataset &tdPrint, const QString &path);

// Rewrites the goods word of a layout file: every "[货品]" in `printText`
// becomes "[" + colNameCargo + "]", every record posted, the file saved back.
// A refused file or a text grown past its width leaves the file as it was.
void DoFixRptCargoWord(Dataset &tdPrint, const QString &file, const QString &colNameCargo);
