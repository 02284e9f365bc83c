#pragma once
// The book summary painted on the main window's empty background: the layout
// computed apart from the painting, so it can be checked by numbers.
#include <QFont>
#include <QRect>
#include <QString>
#include <array>

class QPaintDevice;
class QPainter;
class TBookState;

struct TBookInfoLayout {
    int S = 3;          // font size of the table
    int h = 0;          // text height at S
    int w1 = 0, w2 = 0, w3 = 0;
    int x0 = 0, y0 = 0; // left edge of the table, top of the block
    int R = 0;          // row height
    int h3 = 0;         // text height of the heading (at S * 13 / 10)
    int dw = 0;         // width of the largest count at the heading's size
    int firstLineY = 0; // the seven lines start here, R apart
};

// font: the window's font (family); device: where it will be painted.
TBookInfoLayout LayoutBookInfo(const QSize &client, const QFont &font, const std::array<int, 6> &counts,
                               QPaintDevice *device);
void DrawBookInfo(QPainter &p, const QSize &client, const QFont &font, const TBookState &state);
