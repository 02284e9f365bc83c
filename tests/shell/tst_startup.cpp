// The start's preconditions: the INI write test and the font test.
#include "IniFile.h"
#include "MessageSink.h"
#include "Startup.h"
#include "TavuConsts.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QtTest>

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void goesOnAndLeavesWritetestFalse()
    {
        TempProgramDir program;
        ScriptedMessageSink sink;
        // The lambda stands for the font check and reports a font present.
        QVERIFY(PrepareProgram([] { return true; }));
        QVERIFY(sink.log.isEmpty());
        QCOMPARE(AppIniFile, program.file(QStringLiteral("MhQeSet.ini")));
        QVERIFY(AppDir.endsWith(u'/'));
        const IniFile ini(AppIniFile);
        QVERIFY(ini.valueExists(QStringLiteral("RUN"), QStringLiteral("writetest")));
        // The default passed is true, so a false result proves the write test stored false in the
        // file.
        QCOMPARE(ini.readBool(QStringLiteral("RUN"), QStringLiteral("writetest"), true), false);
    }

    void unwritableIniEndsTheStart()
    {
        TempProgramDir program;
        ScriptedMessageSink sink;
        // A directory with the INI file's name makes writing the INI fail.
        QVERIFY(QDir(program.path()).mkdir(QStringLiteral("MhQeSet.ini")));
        QVERIFY(!PrepareProgram([] { return true; }));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral(
                                   "系统阻止了本程序操作INI文件，程序无法正常运行！\n"
                                   "请要么以管理员身份运行本程序，要么将本程序安装或放置在其它非系统盘中运行。")});
    }

    void noChineseFontEndsTheStart()
    {
        TempProgramDir program;
        ScriptedMessageSink sink;
        // The font check reports no font, and start-up ends with a single message.
        QVERIFY(!PrepareProgram([] { return false; }));
        QCOMPARE(sink.texts().size(), 1);
        QVERIFY(sink.texts().first().startsWith(QStringLiteral("系统缺少“微软雅黑”字体，程序无法正常显示。")));
        // This machine has one (the set-up installs it).
        QVERIFY(HasSimplifiedChineseFont());
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
