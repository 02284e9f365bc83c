#include "Startup.h"

#include "AppInfo.h"
#include "FormRegistry.h"
#include "Splash.h"
#include "TavuConsts.h"
#include "TavuFunctions.h"
#include "qeFileBooks.h"
#include "qeMain.h"

#include <QApplication>
#include <QFontDatabase>

bool HasSimplifiedChineseFont()
{
    return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
}

bool PrepareProgram(const std::function<bool()> &hasChineseFont)
{
    QApplication::setApplicationDisplayName(AppInfo::title());
    AppDir = GetExeDir();
    AppIniFile = JoinPath(AppDir, QStringLiteral("MhQeSet.ini"));
    // Dates and times: the program formats them itself ("yyyy-MM-dd", "H:mm:ss");
    // the system's settings are never written.
    try {
        IniWriteBool(AppIniFile, QStringLiteral("RUN"), QStringLiteral("writetest"), true);
        IniWriteBool(AppIniFile, QStringLiteral("RUN"), QStringLiteral("writetest"), false);
    } catch (const FileWriteError &e) {
        if (e.message().contains(QLatin1String("write to"))) {
            ShowInfoBox(QStringLiteral("系统阻止了本程序操作INI文件，程序无法正常运行！\n"
                                       "请要么以管理员身份运行本程序，要么将本程序安装或放置在其它非系统盘中运行。"));
            return false;
        }
    }
    // "微软雅黑" and the other Windows fonts are substituted; only a machine
    // without any Simplified Chinese font cannot show the program.
    if (!hasChineseFont()) {
        ShowInfoBox(QStringLiteral("系统缺少“微软雅黑”字体，程序无法正常显示。\n"
                                   "您可以下载沐禾Tavu单机内网版安装程序，正常安装结束后，系统就有了该字体。"));
        return false;
    }
    return true;
}

int RunProgram(QApplication &app, const TFormRegistry &registry, const std::function<void(TBookState &)> &prepareBook)
{
    if (!PrepareProgram())
        return 1;
    {
        TFrmSplash FrmSplash(UpgradeSiteFromSettings());
        if (FrmSplash.exec() != QDialog::Accepted)
            return 0;  // after an upgrade download, or the window closed
    }
    // A first start shows the three sample books to open.
    FileBooks::EnsureSampleBooks(GetDataDir());
    TFrmMain main(registry);
    if (prepareBook)
        prepareBook(main.book);
    main.showMaximized();
    main.ShowFilePage(true);
    return app.exec();
}
