#pragma once
// The texts of the Excel import wizard's pairing step: captions padded to one
// width, same-name pairing and the summary the user confirms.
#include "DoImportRows.h"

// The text, "-" when its length is odd, then "—" until it is 19 long or longer.
QString PadCaption(const QString &text);

// The first sheet column (A = 1), from the left, whose title cell on titleRow
// (0-based), trimmed, equals the title exactly; 0 when none.
int FindSampleColumn(const ExcelSheet &sheet, int columns, int titleRow, const QString &title);

// One line per grid column with the sheet column it takes, then the question.
// titleRow: the row above the data, or the first data row when there is none.
QString DoBuildMatchText(const ImportTarget &target, const ExcelSheet &sheet, int titleRow, const QString &errorFile);
