#pragma once
// The goods pictures put into a workbook that a window has just exported: a
// column of thumbnails in front of the exported sheet, written again.
#include <QString>

// Inserts the picture column into the workbook xlsFile that ExportGridToExcel
// has just written. cargoAtCol is the 1-based column of the goods code as
// exported, cargoFromRow..cargoToRow the 1-based data rows. Each first row of
// a code gets its thumbnail (imageWidth pixels wide, the row as high as it),
// a repeat of the code above "同上", a code without a picture "无图". The last
// thumbnail is kept as "MuheExLogoImg.bmp" in the program folder. The workbook
// is replaced only once the new one is complete, so a failure (a picture that
// cannot be read, a file that cannot be written, a workbook this run did not
// export) keeps the plain export. Hourglass cursor throughout. Throws ExcelError.
void PasteCargoImage(const QString &xlsFile, int cargoAtCol, int cargoFromRow, int cargoToRow, int imageWidth);

// Points of a column this many characters wide, as the sheet shows it.
double ExcelColumnPoints(double widthInChars);
