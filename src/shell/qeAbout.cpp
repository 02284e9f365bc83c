/*
 * Builds the About page as a white widget of fixed labels: a painted round logo, the name, the
 * build number, a site link and a contact line, centred together as one block. The constructor
 * sizes each label to its text before the first DoLayout, and resizeEvent reruns DoLayout so the
 * block stays centred. paintEvent adds a one-pixel gradient strip along the top edge. A double
 * click only emits doubleClicked, leaving the action to whoever listens.
 */
#include "qeAbout.h"

#include "MakerSite.h"
#include "MhCrystalTab.h"
#include "UpgradeSite.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QUrl>

namespace {

const QColor kNameColour(0x44, 0x6F, 0x0F);

// Paints a 96-pixel square with a transparent ground, a circle in the name's colour inset 4 pixels
// on each side, and one white glyph centred over it.
QPixmap drawLogo()
{
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kNameColour);
    p.drawEllipse(QRectF(4, 4, 88, 88));
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(52);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 96, 96), Qt::AlignCenter, QStringLiteral("禾"));
    return pm;
}

}  // namespace

TFrqeAbout::TFrqeAbout(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FrqeAbout"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    QFont base(QStringLiteral("微软雅黑"));
    base.setPixelSize(15);
    setFont(base);

    // Each label is made a child of the page, so Qt deletes them with it; the object name lets
    // style sheets and lookups find each one.
    auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    ImgLogo = label(QStringLiteral("ImgLogo"), {});
    ImgLogo->setPixmap(drawLogo());
    LblName = label(QStringLiteral("LblName"), QStringLiteral("沐禾进销存管理系统"));
    QFont nameFont = base;
    nameFont.setPixelSize(29);
    LblName->setFont(nameFont);
    LblName->setStyleSheet(QStringLiteral("color:#446F0F"));
    LblVersion = label(QStringLiteral("LblVersion"), QStringLiteral("版本编号：Tavu.%1 单机内网版").arg(TavuBuildNo));
    LblSiteCaption = label(QStringLiteral("LblSiteCaption"), QStringLiteral("公司网站："));
    // The site's address, underlined in the name's colour; it opens in the desktop's browser.
    const QString site = MakerSite().toHtmlEscaped();
    LblSite = label(QStringLiteral("LblSite"),
                    QStringLiteral("<a href=\"%1\" style=\"color:#446F0F\">%1</a>").arg(site));
    // Rich text is what makes the anchor render as a link; with mouse link interaction the label
    // emits linkActivated, which the connection below opens.
    LblSite->setTextFormat(Qt::RichText);
    LblSite->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    LblSite->setCursor(Qt::PointingHandCursor);
    connect(LblSite, &QLabel::linkActivated, this, [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    LblContact = label(QStringLiteral("LblContact"), QStringLiteral("联系购买，及定制服务，请联系以上网站"));
    // Sizes are fixed here from the text, once; DoLayout only moves labels and reads their width()
    // and height(), so it must run after this.
    for (QLabel *l : {ImgLogo, LblName, LblVersion, LblSiteCaption, LblSite, LblContact})
        l->adjustSize();
    DoLayout();
}

void TFrqeAbout::DoLayout()
{
    const int gap = 12;
    const QList<QLabel *> lines = {LblVersion, LblSiteCaption, LblContact};
    // LblSite is not counted because it shares the caption's line. Example with a 96-pixel logo, a
    // 40-pixel name and three 20-pixel lines: 96 + 12 + 40 + 3 × 32 = 244, so on a 400-pixel page
    // y starts at 78.
    int blockHeight = ImgLogo->height() + gap + LblName->height();
    for (QLabel *l : lines)
        blockHeight += gap + l->height();
    int y = (height() - blockHeight) / 2;
    ImgLogo->move((width() - ImgLogo->width()) / 2, y);
    y += ImgLogo->height() + gap;
    // The text lines all take the name's left edge, so they line up under it rather than each
    // being centred on its own.
    const int left = (width() - LblName->width()) / 2;
    LblName->move(left, y);
    y += LblName->height() + gap;
    LblVersion->move(left, y);
    y += LblVersion->height() + gap;
    LblSiteCaption->move(left, y);
    LblSite->move(left + LblSiteCaption->width(), y);
    y += LblSiteCaption->height() + gap;
    LblContact->move(left, y);
}

void TFrqeAbout::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    // Drawn after the base paint, over the top row of pixels only.
    DrawGradient(p, QRect(0, 0, width(), 1), true, {Qt::white, QColor(0x88, 0x88, 0x88), Qt::white});
}

void TFrqeAbout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs after the base handler so width() and height() already give the new size.
    DoLayout();
}

void TFrqeAbout::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    // The base handler runs first; the page itself takes no further action on a double click.
    emit doubleClicked();
}
