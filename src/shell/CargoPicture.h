#pragma once
// Goods pictures: JPEG files named by the goods code under the program
// folder's "images"; the book holds no pictures.
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// The files looked for, in order: "images/<code>.jpeg", "images/<code>.jpg"
// and, with withDataFolder, "data/images/<code>.jpg". A code that is not one
// file-name part ("/", "\" or ".." in it, or empty) has none.
QStringList CargoPictureCandidates(const QString &code, bool withDataFolder);
// The first candidate that exists, or an empty text.
QString FindCargoPicture(const QString &code, bool withDataFolder);

// The size a picture is shown in on a screen: its own when it is smaller than
// two thirds of the screen both ways, else two thirds of the screen shrunk in
// one direction to keep the picture's aspect ratio.
QSize FitCargoPicture(const QSize &picture, const QSize &screen);

// The text of the information box when a code has no picture file.
QString CargoPictureMissingText(const QString &code, const QString &colNameCargo);

// Shows the code's picture in a window of its own, without blocking; the
// information box when there is none. colNameCargo is the goods-code caption.
void ShowCargoPicture(const QString &ACargo, const QString &colNameCargo, QWidget *owner = nullptr);
