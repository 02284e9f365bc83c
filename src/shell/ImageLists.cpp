/*
 * Builds the main window's icon lists once, at construction. makeList takes the style's standard
 * icon for each index its map names and draws a round glyph for every other index, then flattens
 * each entry to one pixmap of the list's size. The drop-down arrow is painted separately, and
 * MakeHoverBitmap puts a 32-pixel icon and that arrow on the button colour. The lists are plain
 * fields; at() reads them with a bounds check.
 */
#include "ImageLists.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <array>
#include <map>

namespace {

// A round glyph in one of a few quiet colours: the default picture of an index.
QIcon drawnGlyph(int size, int index)
{
    static const std::array<QColor, 6> colours = {QColor(0x22, 0x88, 0xFF), QColor(0x44, 0x6F, 0x0F),
                                                  QColor(0xC4, 0x44, 0x00), QColor(0x7B, 0x00, 0x7B),
                                                  QColor(0x00, 0x91, 0x00), QColor(0x93, 0x63, 0x00)};
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A margin of an eighth on each side: at size 32 the circle spans 4 to 28.
    const qreal m = size / 8.0;
    p.setPen(Qt::NoPen);
    // The index wraps round the six colours, so index 7 takes the second one (7 % 6 = 1).
    p.setBrush(colours[size_t(index) % colours.size()]);
    p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    p.setBrush(Qt::white);
    // A white dot a fifth of the size, centred: at 32 pixels it is 6.4 wide and starts at 12.8.
    p.drawEllipse(QRectF(size * 0.4, size * 0.4, size * 0.2, size * 0.2));
    return QIcon(pm);
}

QList<QIcon> makeList(int size, int count, const std::map<int, QStyle::StandardPixmap> &standard)
{
    QStyle *style = QApplication::style();
    QList<QIcon> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto it = standard.find(i);
        // With no application style, or an index missing from the map, the icon stays null and
        // falls to the drawn glyph.
        QIcon icon = it != standard.end() && style ? style->standardIcon(it->second) : QIcon();
        // A standard icon can exist yet give no pixmap at this size; that case also falls back to
        // the glyph.
        if (icon.isNull() || icon.pixmap(size).isNull())
            icon = drawnGlyph(size, i);
        // One picture of the list's size, so every list draws alike.
        list << QIcon(icon.pixmap(size, size));
    }
    return list;
}

QPixmap dropdownArrow()
{
    // A downward triangle 9 by 5 pixels, from the full top edge to a point at the middle of the
    // bottom.
    QPixmap pm(9, 5);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x44, 0x44, 0x44));
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(9, 0);
    path.lineTo(4.5, 5);
    path.closeSubpath();
    p.drawPath(path);
    return pm;
}

}  // namespace

TImageLists::TImageLists()
{
    using S = QStyle;
    // Only the mapped indices take standard icons; index 0 or 2 here gets a drawn glyph, so each
    // list holds exactly count entries.
    ImgList32 = makeList(32, 24, {{1, S::SP_DialogApplyButton}, {18, S::SP_MessageBoxInformation},
                                  {21, S::SP_DialogSaveButton}});
    ImgList24 = makeList(24, 24, {{6, S::SP_DialogOkButton}, {8, S::SP_DialogCancelButton},
                                  {17, S::SP_MessageBoxQuestion}});
    ImgListRec24 = makeList(24, 16, {{0, S::SP_MediaSkipBackward}, {1, S::SP_MediaSeekBackward},
                                     {2, S::SP_MediaSeekForward}, {3, S::SP_MediaSkipForward}});
    Img16Main = makeList(16, 90, {{53, S::SP_DirOpenIcon}, {67, S::SP_MessageBoxQuestion},
                                  {84, S::SP_TitleBarCloseButton}, {85, S::SP_TitleBarCloseButton}});
    ImgDropdown = dropdownArrow();
}

QIcon TImageLists::at(const QList<QIcon> &list, int index)
{
    // A negative or too large index, e.g. 24 in a 24-entry list, returns a null icon instead of
    // reading past the end.
    return index >= 0 && index < list.size() ? list[index] : QIcon();
}

QPixmap MakeHoverBitmap(const QIcon &image32, const QPixmap &dropdown)
{
    // RGB888 has no alpha, so the button-colour fill gives an opaque background under both
    // pictures.
    QImage img(76, 54, QImage::Format_RGB888);
    img.fill(QApplication::palette().color(QPalette::Button));
    QPainter p(&img);
    // (76 - 32) / 2 = 22 centres the 32-pixel image.
    p.drawPixmap((76 - 32) / 2, 1, image32.pixmap(32, 32));
    // For the 9 x 5 arrow: x = (76 - 9) / 2 = 33 and y = 54 - 2 - 5 = 47, so it covers rows 47 to
    // 51.
    p.drawPixmap((76 - dropdown.width()) / 2, 54 - 2 - dropdown.height(), dropdown);
    // The painter has to end before the image is converted.
    p.end();
    return QPixmap::fromImage(img);
}
