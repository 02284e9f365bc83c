#pragma once
// The account-book file page's picture buttons and the multi-colour gradient
// of the file and about pages.
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QToolButton>
#include <stdexcept>

class QLabel;
class QPainter;

// A calculation that cannot be done ("最少指定两种颜色.").
class MathError : public std::runtime_error {
public:
    explicit MathError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// TMhImgButton: a button whose four glyph frames (up, grey, bright, tinted) are
// made from one picture.
class TMhImgButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

    QColor SelectColor;   // the down state's tint and frame line

    // Builds the frames from the picture the image control shows (not owned).
    void setSrcImage(const QLabel *image);
    void setSrcImage(const QPixmap &picture);
    // The four frames side by side, one button width apart.
    QPixmap glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawFrame(QPainter &p, int frame, const QColor &transparent) const;

    QPixmap m_glyph;
};

// One gradient stop.
struct RGBArray {
    quint8 R = 0;
    quint8 G = 0;
    quint8 B = 0;
};

// Fills the rectangle with a linear gradient through the colours, left to right
// (horizontal) or top to bottom, one line per pixel. Throws MathError for fewer
// than two colours; a rectangle shorter than the number of colours is filled
// with the first colour. Lines stay inside the rectangle and the last one has
// the last colour, however the steps round.
void DrawGradient(QPainter &canvas, const QRect &rect, bool horizontal, const QList<QColor> &colours);
