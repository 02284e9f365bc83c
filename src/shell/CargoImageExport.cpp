/*
 * Adds a column of goods thumbnails in front of a workbook that was just exported, then writes the
 * workbook again. PasteCargoImage copies the cached sheet of that export and inserts an empty
 * first column. It then walks the data rows: a repeated code gets "同上", a code with no file "无图",
 * and any other code a BMP thumbnail sized by imageWidth, with the row made as high as the
 * thumbnail. Finally the new column is widened until it fits the widest content, using
 * ExcelColumnPoints to turn character widths into points.
 */
#include "CargoImageExport.h"

#include "CargoPicture.h"
#include "ExcelBook.h"
#include "ProgramDir.h"
#include "TavuFunctions.h"
#include "TavuFunctionsExport.h"
#include "XlsxWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace {

// Width in characters used when the sheet gives the first column no width of its own (a negative
// value).
constexpr double kDefaultColumnChars = 8.43;
// Shapes are sized in points, the thumbnail in pixels: at 96 pixels an inch a
// thumbnail of n pixels shown n points wide is scaled by 96/72.
constexpr double kPointScale = 96.0 / 72.0;

QByteArray thumbnail(const QString &picture, int width, int &height)
{
    QImageReader reader(picture);
    const QImage image = reader.read();
    if (image.isNull() || image.width() <= 0)
        throw ExcelError(QStringLiteral("无法读取图片“%1”：%2。").arg(QDir::toNativeSeparators(picture), reader.errorString()));
    // Height follows the picture's aspect ratio and is never below 1; for example 400×300 at width
    // 60 gives 60·300/400 = 45.
    height = std::max(1, int(qint64(image.height()) * width / image.width()));
    const QImage bitmap = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "BMP"))
        throw ExcelError(QStringLiteral("无法生成图片“%1”的缩略图。").arg(QDir::toNativeSeparators(picture)));
    // The last thumbnail stays beside the program, as the export always kept it.
    const QString file = QDir(ProgramDir::path()).filePath(QStringLiteral("MuheExLogoImg.bmp"));
    // Any older thumbnail file is deleted before the new one is written.
    QFile::remove(file);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        throw ExcelError(QStringLiteral("无法写入文件“%1”：%2。").arg(QDir::toNativeSeparators(file), out.errorString()));
    return bytes;
}

}  // namespace

double ExcelColumnPoints(double widthInChars)
{
    // The sheet's default font: digits 7 pixels wide, 5 pixels of padding.
    const double pixels = widthInChars < 1 ? std::floor(widthInChars * 12 + 0.5) : std::floor(widthInChars * 7 + 0.5) + 5;
    return pixels * 0.75;
}

void PasteCargoImage(const QString &xlsFile, int cargoAtCol, int cargoFromRow, int cargoToRow, int imageWidth)
{
    const WaitCursor wait;
    const ExcelSheetModel *exported = LastExportedSheet(xlsFile);
    if (!exported)
        throw ExcelError(QStringLiteral("文件“%1”不是刚才导出的工作簿。").arg(QDir::toNativeSeparators(xlsFile)));
    if (imageWidth <= 0)
        imageWidth = 60;
    // Edits are made on a copy; the file on disk changes only at the final write.
    ExcelSheetModel sheet = *exported;
    sheet.insertColumn(0);
    double chars = sheet.columnWidth(0) >= 0 ? sheet.columnWidth(0) : kDefaultColumnChars;
    double w = ExcelColumnPoints(chars);
    QString previous;
    for (int r = cargoFromRow; r <= cargoToRow; ++r) {
        // Rows arrive 1-based and the model is 0-based.
        const int row = r - 1;
        const QString code = sheet.value(row, cargoAtCol).toString().trimmed();
        if (code == previous) {
            sheet.setRowHeight(row, w);
            sheet.setValue(row, 0, QStringLiteral("同上"));
            continue;
        }
        previous = code;
        // The data/images folder is searched as well.
        const QString picture = FindCargoPicture(code, true);
        if (picture.isEmpty()) {
            sheet.setRowHeight(row, w);
            sheet.setValue(row, 0, QStringLiteral("无图"));
            continue;
        }
        int height = 0;
        ExcelSheetModel::Picture p;
        p.row = row;
        p.column = 0;
        p.image = thumbnail(picture, imageWidth, height);
        p.xScale = p.yScale = kPointScale;
        sheet.addPicture(p);
        sheet.setRowHeight(row, height);
        // From the first picture on, rows after it without a picture, and the final width target,
        // use imageWidth.
        w = imageWidth;
    }
    // Widened a tenth of a character at a time, at least once, until the pictures fit.
    do
        chars += 0.1;
    while (ExcelColumnPoints(chars) < w);
    sheet.setColumnWidth(0, chars);
    WriteXlsxFile(xlsFile, {sheet});
}
