#pragma once
#include <QPixmap>
#include <QString>

// A bitmap resource by its name ("BMP_APPEND"; names ignore case, as resource
// names do), its top-left pixel's colour made transparent. A null pixmap when
// there is no such resource.
QPixmap LoadBitmapResource(const QString &name);
