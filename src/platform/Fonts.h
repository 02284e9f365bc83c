#pragma once
#include <QString>

namespace Fonts {

// Maps the Windows font names the program asks for ("微软雅黑", "宋体", "Arial")
// to fonts installed here. Call once after the application object exists.
void installSubstitutions();

// True when the family, or the font it is substituted by, is installed.
bool isAvailable(const QString &family);

}  // namespace Fonts
