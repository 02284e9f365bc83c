/*
 * Registers installed fallbacks for the Windows font names the program asks for, and tells whether
 * a family can be drawn directly or through its registered substitutes.
 */
#include "Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace Fonts {

void installSubstitutions()
{
    // Tried in order; both Chinese names share this list, while Arial prefers a Latin font and
    // falls back to a Chinese one last.
    const QStringList cjk = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                             QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), cjk);
    QFont::insertSubstitutions(QStringLiteral("宋体"), cjk);
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("WenQuanYi Micro Hei")});
}

bool isAvailable(const QString &family)
{
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(family, Qt::CaseInsensitive))
        return true;
    // Only the direct substitutes are tried; a substitute that has substitutes of its own is not
    // followed further.
    for (const QString &sub : QFont::substitutes(family))
        if (installed.contains(sub, Qt::CaseInsensitive))
            return true;
    return false;
}

}  // namespace Fonts
