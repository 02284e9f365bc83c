/*
 * Loads a bitmap from the ":/bitmaps/" resources by its upper-cased name, makes every pixel of the
 * top-left pixel's colour fully transparent, and caches the converted image per name, a missing
 * resource as a null image too, so each name is read and converted only once.
 */
#include "ControlBitmaps.h"

#include <QHash>
#include <QImage>

QPixmap LoadBitmapResource(const QString &name)
{
    // Images, not pixmaps: the cache outlives the application object.
    static QHash<QString, QImage> cache;
    const QString key = name.toUpper();
    const auto hit = cache.constFind(key);
    if (hit != cache.cend())
        return QPixmap::fromImage(*hit);
    QImage image(QStringLiteral(":/bitmaps/") + key);
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QRgb transparent = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == transparent)
                    line[x] = qRgba(0, 0, 0, 0);
        }
    }
    cache.insert(key, image);
    return QPixmap::fromImage(image);
}
