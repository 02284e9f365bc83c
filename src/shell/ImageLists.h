#pragma once
// The shared image lists of the main window, by the indices the windows name.
// The pictures are our own: the style's standard icons where one fits, plain
// drawn glyphs elsewhere.
#include <QIcon>
#include <QList>
#include <QPixmap>

class TImageLists {
public:
    TImageLists();

    // An index outside a list gives an empty icon, never a crash.
    static QIcon at(const QList<QIcon> &list, int index);

    QList<QIcon> ImgList32;    // 32 pixels
    QList<QIcon> ImgList24;    // 24 pixels: the menu actions
    QList<QIcon> ImgListRec24; // 24 pixels: record buttons
    QList<QIcon> Img16Main;    // 16 pixels
    QPixmap ImgDropdown;       // small drop-down arrow for the hover bitmaps
};

// A 76 x 54 picture: the 32-pixel image centred at y = 1 and the drop-down
// arrow centred with its bottom edge 2 pixels above the bottom.
QPixmap MakeHoverBitmap(const QIcon &image32, const QPixmap &dropdown);
