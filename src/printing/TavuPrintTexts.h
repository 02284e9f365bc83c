#pragma once
#include <QString>

// Messages the printer routines share.
namespace TavuPrintTexts {

inline QString noPrinter() { return QStringLiteral("联接打印机失败!"); }
inline QString cannotInit() { return QStringLiteral("初始化打印机失败。"); }
// A spooler queue that is missing, unreachable or refuses the job: its name
// and the spooler's status number.
inline QString queueFailed(const QString &printer, int error)
{
    return QStringLiteral("打印机“") + printer + QStringLiteral("”不存在或未正常联机！ 错误码：") + QString::number(error);
}

}  // namespace TavuPrintTexts
