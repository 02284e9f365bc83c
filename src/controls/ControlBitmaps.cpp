#include "ControlBitmaps.h"

#include <QHash>
#include <QImage>

QPixmap LoadBitmapResource(const QString &name)
{
    static QHash<QString, QPixmap> cache;
    const QString key = name.toUpper();
    const auto hit = cache.constFind(key);
    if (hit != cache.cend())
        return *hit;
    QImage image(QStringLiteral(":/bitmaps/") + key);
    QPixmap out;
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QRgb transparent = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == transparent)
                    line[x] = qRgba(0, 0, 0, 0);
        }
        out = QPixmap::fromImage(image);
    }
    cache.insert(key, out);
    return out;
}
