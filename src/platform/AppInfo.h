#pragma once
#include <QString>

namespace AppInfo {
// The application title: caption of the main window and of every message box.
inline QString title() { return QStringLiteral("沐禾进销存管理系统"); }
}  // namespace AppInfo
