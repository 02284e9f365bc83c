/*
 * Tests the gradient painter and two custom buttons by painting them into images and checking
 * single pixels. The gradient cases pair rectangle lengths with different numbers of colour stops,
 * including lengths shorter than the number of stops, and check that exactly the rectangle is
 * painted. The button cases grab the widget at several sizes and states and look for resource
 * bitmaps at computed offsets with drawnAt. paintedLines and drawnAt are the only helpers.
 */
#include "ControlBitmaps.h"
#include "MhCrystalTab.h"
#include "TavuPartsButtons.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>

namespace {

// The number of columns (or rows) of the image the gradient changed from white.
int paintedLines(const QImage &image, bool horizontal)
{
    // Only the first row or column is scanned, so a gradient that runs past its rectangle into the
    // extra white pixel adds one to the count.
    int n = 0;
    const int count = horizontal ? image.width() : image.height();
    for (int i = 0; i < count; ++i)
        n += (horizontal ? image.pixel(i, 0) : image.pixel(0, i)) != qRgb(255, 255, 255);
    return n;
}

// True when the bitmap's opaque pixels are drawn at (x, y) of the image.
bool drawnAt(const QImage &image, const QPixmap &bitmap, int x, int y)
{
    const QImage b = bitmap.toImage();
    int opaque = 0;
    for (int by = 0; by < b.height(); ++by)
        for (int bx = 0; bx < b.width(); ++bx) {
            // Partly transparent pixels are blended with what lies under them and cannot be
            // compared exactly, so they are skipped.
            if (qAlpha(b.pixel(bx, by)) < 255)
                continue;
            ++opaque;
            // The alpha is forced to opaque because the grabbed images are RGB32.
            if (image.pixel(x + bx, y + by) != (b.pixel(bx, by) | 0xff000000))
                return false;
        }
    // A bitmap with no opaque pixel must not count as drawn.
    return opaque > 0;
}

}  // namespace

class TstButtons : public QObject {
    Q_OBJECT
private slots:
    void gradientNeedsTwoColours()
    {
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter p(&image);
        try {
            // A single colour stop must throw MathError with this message.
            DrawGradient(p, image.rect(), true, {Qt::red});
            QFAIL("no error");
        } catch (const MathError &e) {
            QCOMPARE(e.message(), QStringLiteral("最少指定两种颜色."));
        }
    }

    void gradientDrawsOneLinePerPixel_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("colours");
        QTest::newRow("two colours over 100 pixels") << true << 100 << 2;
        QTest::newRow("vertical") << false << 100 << 2;
        QTest::newRow("three colours") << true << 101 << 3;
        // Five pixels with four colours leaves the last pair little room, yet exactly five lines
        // must still be painted, ending on the last colour.
        QTest::newRow("steps rounded up leave the last pair no room") << true << 5 << 4;
        QTest::newRow("steps rounded up run past the end") << true << 9 << 7;
        QTest::newRow("as long as the colours") << true << 3 << 3;
        // Fewer pixels than colours must paint every line in the first colour.
        QTest::newRow("shorter than the colours") << true << 2 << 3;
        QTest::newRow("one pixel") << false << 1 << 2;
    }

    void gradientDrawsOneLinePerPixel()
    {
        QFETCH(bool, horizontal);
        QFETCH(int, length);
        QFETCH(int, colours);
        const QList<QColor> all = {QColor(0, 0, 0),     QColor(200, 100, 0), QColor(0, 100, 200), QColor(10, 20, 30),
                                   QColor(90, 90, 90),  QColor(40, 50, 60),  QColor(7, 8, 9)};
        const QList<QColor> stops = all.mid(0, colours);
        // A white image one pixel longer than the rectangle, which must stay white.
        QImage image(horizontal ? length + 1 : 4, horizontal ? 4 : length + 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const QRect rect(0, 0, horizontal ? length : 4, horizontal ? 4 : length);
        DrawGradient(p, rect, horizontal, stops);
        p.end();
        // Exactly length lines are painted, and the extra pixel stays white.
        QCOMPARE(paintedLines(image, horizontal), length);
        const auto at = [&](int i) { return QColor(horizontal ? image.pixel(i, 2) : image.pixel(2, i)); };
        QCOMPARE(at(0), stops.first());
        if (length >= colours)
            QCOMPARE(at(length - 1), stops.last());
        if (length < colours)
            for (int i = 0; i < length; ++i)
                QCOMPARE(at(i), stops.first());
    }

    void dropButtonDrawsIconCaptionAndArrow()
    {
        TMhDropButton button;
        button.setIconName(QStringLiteral("bmp_append"));   // resource names ignore case
        button.setMhCaption(QStringLiteral("工具箱"));
        QMenu menu;
        menu.addAction(QStringLiteral("一"));
        button.setPopupMM(&menu);
        const QPixmap arrow = LoadBitmapResource(QStringLiteral("BMP_TGL"));
        const QPixmap icon = LoadBitmapResource(QStringLiteral("BMP_APPEND"));
        QVERIFY(!arrow.isNull() && !icon.isNull());
        // 16 pixels high or lower: the arrow alone, at (4, 0).
        button.resize(40, 16);
        QImage low = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(drawnAt(low, arrow, 4, 0));
        // Higher: icon, caption and arrow, centred.
        button.resize(110, 28);
        QImage high = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int captionWidth = button.fontMetrics().horizontalAdvance(button.MhCaption());
        // The icon, the caption and a 13-pixel allowance are centred together in the 110-pixel
        // width.
        const int x = (110 - icon.width() - captionWidth - 13) / 2;
        const int y = (28 - icon.height()) / 2;
        QVERIFY(drawnAt(high, icon, x, y));
        QVERIFY(drawnAt(high, arrow, x + captionWidth + 16 + 3, y));
        // A click opens the menu under the button.
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.click();
        QTRY_VERIFY(menu.isVisible());
        // The menu opens one pixel below the button's bottom-left corner.
        QCOMPARE(menu.pos(), button.mapToGlobal(QPoint(0, button.height() + 1)));
    }

    void imageButtonFrames()
    {
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(QColor(100, 150, 200));
        picture.setPixel(0, 0, qRgb(255, 255, 255));
        picture.setPixel(1, 0, qRgb(252, 252, 252));
        QLabel source;
        source.setPixmap(QPixmap::fromImage(picture));
        TMhImgButton button;
        button.resize(20, 10);
        button.SelectColor = QColor(0x22, 0x88, 0xFF);
        button.setSrcImage(&source);
        const QImage strip = button.glyph().toImage();
        // The glyph is a strip of four 20-pixel frames: the picture, grey, brighter and tinted.
        QCOMPARE(strip.width(), 80);
        QCOMPARE(QColor(strip.pixel(5, 5)), QColor(100, 150, 200));          // the picture
        // Grey averages the channels, halves the average and adds 128: (100 + 150 + 200) / 3 =
        // 150, 150 / 2 = 75, and 75 + 128 = 203.
        const int g = (450 / 3) / 2 + 128;
        QCOMPARE(QColor(strip.pixel(25, 5)), QColor(g, g, g));               // grey
        QCOMPARE(QColor(strip.pixel(20, 0)), QColor(250, 250, 250));         // white turns 250
        // 252 averages to 252, halves to 126, and 126 + 128 gives 254.
        QCOMPARE(QColor(strip.pixel(21, 0)), QColor(254, 254, 254));         // the lightest grey
        QCOMPARE(QColor(strip.pixel(45, 5)), QColor(160, 210, 255));         // brighter, 255 from 196 up
        const QColor tinted = strip.pixel(65, 5);
        QVERIFY(tinted != QColor(100, 150, 200));
        QVERIFY(tinted.blue() > 200 && tinted.red() < 100);                 // SelectColor over the picture

        // Down: the tinted frame, and a frame line in SelectColor.
        button.setCheckable(true);
        button.setChecked(true);
        const QImage down = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // When checked, the leftmost and rightmost columns are drawn in SelectColor.
        QCOMPARE(QColor(down.pixel(0, 5)), button.SelectColor);
        QCOMPARE(QColor(down.pixel(19, 5)), button.SelectColor);
        QCOMPARE(QColor(down.pixel(5, 5)), tinted);
        // Up, the mouse away: the plain picture, its white showing the background.
        button.setChecked(false);
        const QImage up = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(QColor(up.pixel(5, 5)), QColor(100, 150, 200));
        // A pure white pixel of the picture is drawn as the button's background.
        QCOMPARE(QColor(up.pixel(0, 0)), button.palette().color(button.backgroundRole()));
    }
};

QTEST_MAIN(TstButtons)
#include "tst_buttons.moc"
