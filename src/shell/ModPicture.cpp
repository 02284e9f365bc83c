/*
 * A picture window that deletes itself when closed: a label for the goods code above an image
 * label scaled to fit. An event filter on the image closes the window on a double click.
 */
#include "ModPicture.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

TFrmModPicture::TFrmModPicture(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("货品图片"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(this);
    LblCargo = new QLabel(this);
    LblCargo->setObjectName(QStringLiteral("LblCargo"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(19);
    LblCargo->setFont(f);
    LblCargo->setAlignment(Qt::AlignCenter);
    ImgCargo = new QLabel(this);
    ImgCargo->setObjectName(QStringLiteral("ImgCargo"));
    ImgCargo->setScaledContents(true);
    ImgCargo->installEventFilter(this);
    column->addWidget(LblCargo);
    column->addWidget(ImgCargo, 1);
}

bool TFrmModPicture::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ImgCargo && event->type() == QEvent::MouseButtonDblClick) {
        close();
        // Returning true keeps the double click from reaching the label once the window has begun
        // to close.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
