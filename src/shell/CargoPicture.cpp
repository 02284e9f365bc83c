/*
 * Finds and shows goods pictures, which are JPEG files named by the goods code.
 * CargoPictureCandidates builds the paths to try and FindCargoPicture returns the first that
 * exists. ShowCargoPicture reads only the image size first, fits it to two thirds of the screen
 * with FitCargoPicture, and decodes it straight at that size into a new non-modal window. When no
 * file is found, or its size cannot be read, it shows an information box instead.
 */
#include "CargoPicture.h"

#include "ModPicture.h"
#include "ProgramDir.h"
#include "TavuFunctions.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include <cmath>

namespace {

QString imagesDir()
{
    return QDir(ProgramDir::path()).filePath(QStringLiteral("images"));
}

}  // namespace

QStringList CargoPictureCandidates(const QString &code, bool withDataFolder)
{
    // The code names one file; anything that could climb out of the folder has no picture.
    if (code.isEmpty() || code.contains(QLatin1Char('/')) || code.contains(QLatin1Char('\\')) ||
        code.contains(QLatin1String("..")) || code.contains(QChar(0)))
        return {};
    const QDir images(imagesDir());
    // ".jpeg" is tried before ".jpg".
    QStringList out{images.filePath(code + QStringLiteral(".jpeg")), images.filePath(code + QStringLiteral(".jpg"))};
    if (withDataFolder)
        out << QDir(ProgramDir::path()).filePath(QStringLiteral("data/images/") + code + QStringLiteral(".jpg"));
    return out;
}

QString FindCargoPicture(const QString &code, bool withDataFolder)
{
    for (const QString &file : CargoPictureCandidates(code, withDataFolder))
        if (QFileInfo(file).isFile())
            return file;
    return {};
}

QSize FitCargoPicture(const QSize &picture, const QSize &screen)
{
    // For example, a 1920×1080 screen gives a 1280×720 box.
    const int boxW = screen.width() / 3 * 2, boxH = screen.height() / 3 * 2;
    if (picture.height() < boxH && picture.width() < boxW)
        return picture;
    // A picture with no valid size, or a screen with no height, gets the whole box.
    if (picture.width() <= 0 || picture.height() <= 0 || screen.height() <= 0)
        return {boxW, boxH};
    const double r = double(picture.width()) / picture.height();
    const double R = double(screen.width()) / screen.height();
    // A wide picture fills the box width: 3000×1000 (r=3 > R≈1.78) gives 1280×427. A tall one
    // fills the height: 1000×2000 gives 360×720.
    if (r > R)
        return {boxW, int(std::lround(boxW / r))};
    return {int(std::lround(r * boxH)), boxH};
}

QString CargoPictureMissingText(const QString &code, const QString &colNameCargo)
{
    return QStringLiteral("默认图片文件夹：　　%1\r%2同名图片文件：　%3\r没有找到，无法显示。")
        .arg(QDir::toNativeSeparators(imagesDir()), colNameCargo, code + QStringLiteral(".jpg"));
}

void ShowCargoPicture(const QString &ACargo, const QString &colNameCargo, QWidget *owner)
{
    const QString file = FindCargoPicture(ACargo, false);
    QImageReader reader(file);
    // Only the header is read here, so a file whose size cannot be read counts as missing.
    const QSize own = file.isEmpty() ? QSize() : reader.size();
    if (file.isEmpty() || !own.isValid()) {
        ShowInfoBox(CargoPictureMissingText(ACargo, colNameCargo), owner);
        return;
    }
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // Without any screen, a 1920×1080 size is assumed.
    const QSize shown = FitCargoPicture(own, screen ? screen->size() : QSize(1920, 1080));
    auto *w = new TFrmModPicture(nullptr);   // the application's, not the caller's
    w->LblCargo->setText(ACargo);
    // The reader then decodes directly at the shown size instead of scaling afterwards.
    if (shown != own)
        reader.setScaledSize(shown);
    w->ImgCargo->setPixmap(QPixmap::fromImage(reader.read()));
    w->ImgCargo->setFixedSize(shown);
    w->adjustSize();
    w->show();
}
