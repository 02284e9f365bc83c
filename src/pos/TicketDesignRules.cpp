/*
 * Holds the ticket window's logic that needs no widgets: the value names each simple-ticket part
 * allows, the template check, the [POS] writer, the command-text filter with its help texts, and
 * the test print. The check uses the same name lists the window offers for insertion, so any
 * listed name passes it. TestPrintTicket builds its lines with TestTicketLines, writes them to a
 * file and hands that file to the printer routine.
 */
#include "TicketDesignRules.h"

#include "DbError.h"
#include "IniFile.h"
#include "TavuFunctions.h"
#include "TavuPrint.h"

namespace {

// Every key written below goes into this section, which WriteTicketSettings erases whole before
// writing.
const QString kSection = QStringLiteral("POS");
// This opening is shared by both help texts, and like the other texts it breaks lines with "\r".
const QString kExplain = QStringLiteral("请将指令字符全部转换成CHR(x)的形式填写，中间用加号隔开，x为0到255之间的ASCII码。\r");

}  // namespace

QStringList DoListHeaderValues()
{
    return {QStringLiteral("[日期]"), QStringLiteral("[打印时间]"), QStringLiteral("[电脑操作员]")};
}

// The first name comes from the book's cargo term; for example, "商品" gives "[商品]" before the
// price, quantity and amount names.
QStringList DoListGridValues(const QString &cargoOral)
{
    return {QLatin1Char('[') + cargoOral + QLatin1Char(']'), QStringLiteral("[单价]"), QStringLiteral("[数量]"),
            QStringLiteral("[金额]")};
}

QStringList DoListFooterValues()
{
    return {QStringLiteral("[合计数量]"), QStringLiteral("[合计金额]"), QStringLiteral("[备注]"),
            QStringLiteral("[会员号]"),   QStringLiteral("[打印时间]"), QStringLiteral("[电脑操作员]")};
}

// Each allowed name is replaced by its index, and any bracket still left fails the line. For
// example, "日期：[日期] [x]" becomes "日期：0 [x]" and fails, while "[日期]" alone becomes "0" and passes.
bool TicketLineValid(const QString &line, const QStringList &names)
{
    QString copy = line;
    for (int i = 0; i < names.size(); ++i)
        copy.replace(names[i], QString::number(i));
    return !copy.contains(u'[') && !copy.contains(u']');
}

// The parts are checked in the order header, rows, footer, and the first failing line returns its
// part; empty parts pass.
int CheckTicketTemplates(const TTicketSettings &s, const QString &cargoOral)
{
    const QList<std::pair<const QStringList *, QStringList>> parts = {
        {&s.PosHeaders, DoListHeaderValues()}, {&s.PosGrids, DoListGridValues(cargoOral)}, {&s.PosFooters, DoListFooterValues()}};
    for (int p = 0; p < parts.size(); ++p)
        for (const QString &line : *parts[p].first)
            if (!TicketLineValid(line, parts[p].second))
                return p;
    return -1;
}

QString TicketPartName(int part)
{
    static const QStringList names = {QStringLiteral("头部"), QStringLiteral("数据行"), QStringLiteral("尾部")};
    // QStringList::value gives an empty string for an index outside 0 to 2.
    return names.value(part);
}

QString TicketCheckMessage(int part)
{
    return QStringLiteral("小票%1有非法动态值，或左右中括号不能一一配对！").arg(TicketPartName(part));
}

// A file that cannot be loaded throws before anything changes, and every write stays in memory
// until the single save at the end.
void WriteTicketSettings(const QString &iniPath, const TTicketSettings &s)
{
    IniFile ini(iniPath);
    QString error;
    if (!ini.load(&error))
        throw DbError(DbError::Generic, error);
    // Erasing first removes template keys from a longer earlier list. For example, header3 and
    // header4 would otherwise survive a save of three header lines.
    ini.eraseSection(kSection);
    ini.writeBool(kSection, QStringLiteral("simple"), s.PosSimple);
    ini.writeString(kSection, QStringLiteral("port"), s.PosPort);
    ini.writeString(kSection, QStringLiteral("printer"), s.PosPrinter);
    ini.writeInt(kSection, QStringLiteral("copies"), s.PosCopies);
    ini.writeInt(kSection, QStringLiteral("hlines"), s.PosHLines);
    ini.writeInt(kSection, QStringLiteral("flines"), s.PosFLines);
    ini.writeString(kSection, QStringLiteral("popcmd"), s.PosPopCmd);
    ini.writeString(kSection, QStringLiteral("cutcmd"), s.PosCutCmd);
    // Template keys are written only for the simple ticket: header0, header1 and so on, with grids
    // and footer numbered the same way.
    if (s.PosSimple) {
        const auto lines = [&](const QString &key, const QStringList &list) {
            for (int i = 0; i < list.size(); ++i)
                ini.writeString(kSection, key + QString::number(i), list[i]);
        };
        lines(QStringLiteral("header"), s.PosHeaders);
        lines(QStringLiteral("grids"), s.PosGrids);
        lines(QStringLiteral("footer"), s.PosFooters);
    }
    if (!ini.save(&error))
        throw DbError(DbError::Generic, error);
}

bool TicketCmdCharAllowed(QChar c)
{
    // Codes 8 and 16, the parentheses, "+" and digits pass as they are. Letters pass in either
    // case, so "chr(27)+CHR(105)" is accepted, while a space or "x" is refused.
    if (c == QChar(8) || c == QChar(16) || c == u'(' || c == u')' || c == u'+' || (c >= u'0' && c <= u'9'))
        return true;
    const QChar u = c.toUpper();
    return u == u'C' || u == u'H' || u == u'R';
}

bool TicketCmdTextAllowed(const QString &text)
{
    // Empty text passes, so a command box can always be cleared.
    return std::all_of(text.begin(), text.end(), TicketCmdCharAllowed);
}

QString TicketDrawerCmdHelp()
{
    return kExplain +
           QStringLiteral("比如EPSON系列的：\r        CHR(27)+CHR(112)+CHR(0)+CHR(60)+CHR(255)\r或\r        "
                          "CHR(27)+CHR(112)+CHR(0)+CHR(20)+CHR(30)\r或STAR系列的：\r        CHR(27)+CHR(112)+CHR(7)\r"
                          "等。杂牌大都是第一种EPSON系列，详情参见小票打印机说明书。");
}

QString TicketCutCmdHelp()
{
    return kExplain + QStringLiteral("比如：\r        CHR(27)+CHR(105)\r详情参见小票打印机说明书。");
}

QString TicketDrawerCmdHint()
{
    return QStringLiteral("形如：CHR(27)+CHR(112)+CHR(0)+CHR(60)+CHR(255)\r或：CHR(27)+CHR(112)+CHR(7)之类，"
                          "详细请查打印机手册，或上网搜索查询。");
}

QString TicketCutCmdHint()
{
    return QStringLiteral("形如：CHR(27)+CHR(86)+CHR(102)+CHR(0)\r或：CHR(27)+CHR(105)之类，详细请查打印机手册，或上网搜索查询。");
}

// For example, 2 header lines, 1 row line and 1 footer line give 2 + 3 + 3 + 1 = 9 lines.
QStringList TestTicketLines(const TTicketSettings &s)
{
    QStringList out = s.PosHeaders;
    for (int i = 0; i < 3; ++i)
        out += s.PosGrids;
    for (int i = 0; i < 3; ++i)
        out << QStringLiteral("  .");
    out += s.PosFooters;
    return out;
}

bool TestPrintTicket(const TTicketSettings &s, QWidget *owner)
{
    // Zero copies is told and refused before any file is written.
    if (s.PosCopies == 0) {
        ShowInfoBox(QStringLiteral("打印份数为0，不进行打印。"), owner);
        return false;
    }
    // Only PrintError is caught here; any other exception from writing or printing leaves to the
    // caller.
    try {
        const QString path = SimpleTicketPath();
        DoWriteSimpleTicket(path, TestTicketLines(s));
        // A refusal of the port or queue was told by the printer routine.
        if (!PrintTicketFile(s.PosPopCmd, s.PosCutCmd, path, s.PosPort, s.PosPrinter, s.PosHLines, s.PosFLines, s.PosCopies))
            return false;
    } catch (const PrintError &e) {
        ShowWarningBox(e.message(), owner);
        return false;
    }
    // Success is told only after the printer routine reports that the file was sent.
    ShowInfoBox(QStringLiteral("打印指令已经发出，请检查指令功能及样张打印是否正确。"), owner);
    return true;
}
