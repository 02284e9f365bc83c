/*
 * Builds an image button from one picture, made into a strip of four frames: the picture, a light
 * grey copy, a brightened copy and a copy tinted with SelectColor. paintEvent picks a frame from
 * the checked, hover, enabled and pressed states and masks one colour out as transparent.
 * DrawGradient paints a gradient through two or more colours one pixel line at a time.
 */
#include "MhCrystalTab.h"

#include <QLabel>
#include <QPainter>
#include <cmath>

void TMhImgButton::setSrcImage(const QLabel *image)
{
    setSrcImage(image ? image->pixmap() : QPixmap());
}

void TMhImgButton::setSrcImage(const QPixmap &picture)
{
    const QImage src = picture.toImage().convertToFormat(QImage::Format_RGB32);
    const int bw = width();
    // The frames lie side by side, each at a multiple of the button's width, and white fills what
    // no frame covers.
    QImage strip(bw * 4, src.height(), QImage::Format_RGB888);
    strip.fill(Qt::white);
    QImage grey = src, bright = src;
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = src.pixel(x, y);
            // Grey halves the channel average and adds 128, giving 128 to 255. Black becomes 128,
            // and white becomes 127 + 128 = 255, which the next line lowers to 250 so no grey
            // pixel is pure white.
            int g = ((qRed(c) + qGreen(c) + qBlue(c)) / 3) / 2 + 128;
            if (g == 255)
                g = 250;
            grey.setPixel(x, y, qRgb(g, g, g));
            // A channel of 196 or more saturates. Others gain 60, for example 100 becomes 160; 195
            // + 60 reaches 255 exactly.
            const auto up = [](int v) { return v >= 196 ? 255 : v + 60; };
            bright.setPixel(x, y, qRgb(up(qRed(c)), up(qGreen(c)), up(qBlue(c))));
        }
    }
    QPainter p(&strip);
    p.drawImage(0, 0, src);
    p.drawImage(bw, 0, grey);
    p.drawImage(2 * bw, 0, bright);
    p.drawImage(3 * bw, 0, src);
    QColor tint = SelectColor;
    tint.setAlpha(0x50);
    // The tint starts one pixel left of the fourth frame.
    p.fillRect(QRect(3 * bw - 1, 0, src.width(), src.height()), tint);
    p.end();
    m_glyph = QPixmap::fromImage(strip);
    update();
}

// One frame over the client area, the transparent colour showing the button's background.
void TMhImgButton::drawFrame(QPainter &p, int frame, const QColor &transparent) const
{
    if (m_glyph.isNull())
        return;
    // Frame n is the button-wide slice starting at n times the width. Pixels of the transparent
    // colour are masked out.
    QPixmap part = m_glyph.copy(frame * width(), 0, width(), m_glyph.height());
    part.setMask(part.createMaskFromColor(transparent, Qt::MaskInColor));
    p.drawPixmap(0, 0, part);
}

void TMhImgButton::paintEvent(QPaintEvent *event)
{
    const bool down = isChecked();
    const bool over = underMouse();
    // This branch covers an unhovered button that is unchecked or disabled. It shows frame 0 on
    // the plain background, with white masked out.
    if ((!down || !isEnabled()) && !over) {
        QPainter p(this);
        p.fillRect(rect(), palette().color(backgroundRole()));
        drawFrame(p, 0, Qt::white);
    } else if (!down) {
        // The button's own look, with the frame of its state.
        QToolButton::paintEvent(event);
        QPainter p(this);
        // Frame 1 is for disabled, frame 2 for pressed, and frame 0 otherwise. The strip's
        // bottom-left pixel serves as the transparent colour.
        const int frame = !isEnabled() ? 1 : (isDown() ? 2 : 0);
        if (!m_glyph.isNull())
            drawFrame(p, frame, m_glyph.toImage().pixelColor(0, m_glyph.height() - 1));
    } else {
        QPainter p(this);
        p.fillRect(rect(), palette().color(backgroundRole()));
        drawFrame(p, 3, Qt::white);
        p.setPen(SelectColor);
        p.setBrush(Qt::NoBrush);
        // The shrink keeps the outline's right and bottom edges inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void DrawGradient(QPainter &canvas, const QRect &rect, bool horizontal, const QList<QColor> &colours)
{
    if (colours.size() < 2)
        throw MathError(QStringLiteral("最少指定两种颜色."));
    const int length = horizontal ? rect.width() : rect.height();
    std::vector<RGBArray> stops;
    for (const QColor &c : colours)
        stops.push_back({quint8(c.red()), quint8(c.green()), quint8(c.blue())});
    canvas.save();
    const auto line = [&](int position, const QColor &c) {
        if (horizontal)
            canvas.fillRect(QRect(rect.left() + position, rect.top(), 1, rect.height()), c);
        else
            canvas.fillRect(QRect(rect.left(), rect.top() + position, rect.width(), 1), c);
    };
    const int count = int(stops.size());
    if (length < count) {
        // Too short for a step per colour (the steps would divide by zero).
        for (int position = 0; position < length; ++position)
            line(position, colours.first());
        canvas.restore();
        return;
    }
    // Example: with a length of 10 and 3 colours, 10 / 2 gives segment 5. With a length of 5 and 3
    // colours, 2.5 rounds to 2.
    const int segment = int(std::nearbyint(double(length) / double(count - 1)));   // halves to even
    for (int s = 0; s <= count - 2; ++s) {
        const int n = s == count - 2 ? length - s * segment - 1 : segment;
        // Example: with a length of 6 and five colours, 1.5 rounds to 2, and the last pair (s = 3)
        // gets n = 6 - 6 - 1 = -1.
        if (n <= 0)
            continue;   // the last pair without room: below
        for (int r = 0; r <= n; ++r) {
            // Each pair's first line repeats the previous pair's last one. It is redrawn in the
            // same stop colour.
            const int position = s * segment + r;
            if (position >= length)
                break;   // steps rounded up run out before the colours: never past the rectangle
            const double t = double(r) / double(n);
            // Each channel is interpolated linearly and truncated. The difference may be negative,
            // since the bytes are promoted to int.
            const auto channel = [&](quint8 a, quint8 b) { return int(std::trunc(a + (b - a) * t)); };
            line(position, QColor(channel(stops[size_t(s)].R, stops[size_t(s + 1)].R),
                                  channel(stops[size_t(s)].G, stops[size_t(s + 1)].G),
                                  channel(stops[size_t(s)].B, stops[size_t(s + 1)].B)));
        }
    }
    // Those steps leave the last pair no room (it would divide by zero): its end
    // colour takes the last line.
    if (length - (count - 2) * segment - 1 <= 0)
        line(length - 1, colours.last());
    canvas.restore();
}
