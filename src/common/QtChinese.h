#pragma once
// Qt's own texts (the standard buttons of message boxes, file dialogs) in
// Chinese, from Qt's translation "qtbase_zh_CN.qm" (Debian's Qt translations
// package). The program's own texts are Chinese already.
class QCoreApplication;

// Installs the translation on the application; false when it is not found.
bool InstallQtChinese(QCoreApplication &app);
