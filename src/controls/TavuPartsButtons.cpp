#include "TavuPartsButtons.h"

#include "ControlBitmaps.h"

#include <QMenu>
#include <QPainter>

TMhDropButton::TMhDropButton(QWidget *AOwner) : QToolButton(AOwner)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // After the owner's own click handlers, as the menu follows the click.
    connect(this, &QToolButton::clicked, this, &TMhDropButton::dropDown, Qt::QueuedConnection);
}

TMhDropButton::~TMhDropButton() = default;

void TMhDropButton::setMhCaption(const QString &caption)
{
    if (caption == FMhCaption)
        return;
    FMhCaption = caption;
    repaint();
}

void TMhDropButton::setIconName(const QString &name)
{
    FIconName = name;
}

void TMhDropButton::dropDown()
{
    if (FPopupMM)
        FPopupMM->popup(mapToGlobal(QPoint(0, height() + 1)));
}

void TMhDropButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    // Without a bitmap and caption of its own it is a plain tool button (the
    // bills' boxes: their image over the caption, the arrow in the hover picture).
    if (FIconName.isEmpty() && FMhCaption.isEmpty())
        return;
    QPainter p(this);
    int x = 4, y = 0, extra = 0, gap = 0;
    if (height() > 16) {
        const QPixmap icon = LoadBitmapResource(FIconName);   // none: the caption and arrow alone
        const int captionWidth = fontMetrics().horizontalAdvance(FMhCaption);
        x = (width() - icon.width() - captionWidth - 13) / 2;
        y = (height() - icon.height()) / 2;
        p.drawPixmap(x, y, icon);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(QPoint(x + 18, y + 1 + fontMetrics().ascent()), FMhCaption);
        extra = captionWidth + 16;
        gap = 3;
    }
    p.drawPixmap(x + extra + gap, y,
                 LoadBitmapResource(underMouse() ? QStringLiteral("BMP_DROP") : QStringLiteral("BMP_TGL")));
}
