/*
 * Checks small platform helpers. ProgramDir honours MH_PROGRAM_DIR and falls back to the
 * executable's folder. Message sinks stack, so the newest answers. WinColor keeps red in the low
 * byte. Windows font names must map to installed fonts that can draw the program's characters.
 */
#include "Fonts.h"
#include "MessageSink.h"
#include "ProgramDir.h"
#include "WinColor.h"

#include <QGuiApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

class TstPlatformBasics : public QObject {
    Q_OBJECT
private slots:
    void programDirFromEnvironment()
    {
        QTemporaryDir dir;
        const QString wanted = dir.filePath("程序/sub");
        qputenv("MH_PROGRAM_DIR", wanted.toUtf8());
        // reset forces the next path() to read the environment again.
        ProgramDir::reset();
        QCOMPARE(ProgramDir::path(), QDir(wanted).absolutePath());
        // The folder did not exist in the temporary dir, so path() must have created it.
        QVERIFY(QFileInfo(wanted).isDir());
        qunsetenv("MH_PROGRAM_DIR");
        // Clearing and resetting keeps the variable from leaking into the next test.
        ProgramDir::reset();
    }

    void programDirIsWritableExecutableFolder()
    {
        ProgramDir::reset();
        QCOMPARE(ProgramDir::path(), QCoreApplication::applicationDirPath());
    }

    void scriptedSinksNest()
    {
        ScriptedMessageSink outer;
        outer.answers = {MessageSink::Yes};
        {
            ScriptedMessageSink inner;
            // While inner exists it is the current sink, and with no scripted answers it replies
            // No.
            QCOMPARE(MessageSink::current().askYesNo("内层", nullptr), MessageSink::No);   // script empty
            QCOMPARE(inner.texts(), QStringList{"内层"});
        }
        // Once inner is gone, outer is current again, and each sink recorded only the texts it was
        // asked.
        QCOMPARE(MessageSink::current().askYesNo("外层", nullptr), MessageSink::Yes);
        QCOMPARE(outer.texts(), QStringList{"外层"});
    }

    void winColor_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QColor>("color");
        QTest::newRow("red is the low byte") << 0x000000FFu << QColor(255, 0, 0);
        QTest::newRow("blue is the third byte") << 0x00FF0000u << QColor(0, 0, 255);
        // Bytes from low to high are 0x40, 0x80, 0xC0: red 0x40, green 0x80, blue 0xC0.
        QTest::newRow("mixed") << 0x00C08040u << QColor(0x40, 0x80, 0xC0);
    }
    void winColor()
    {
        QFETCH(uint, value);
        QFETCH(QColor, color);
        QCOMPARE(WinColor::toQColor(value), color);
        QCOMPARE(WinColor::fromQColor(color), value);
    }

    void windowsFontsMapToInstalledOnes_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QChar>("sample");   // a character the program draws in that font
        QTest::newRow("微软雅黑") << "微软雅黑" << QChar(u'货');
        QTest::newRow("宋体") << "宋体" << QChar(u'货');
        QTest::newRow("Arial") << "Arial" << QChar(u'8');
    }
    void windowsFontsMapToInstalledOnes()
    {
        QFETCH(QString, family);
        QFETCH(QChar, sample);
        Fonts::installSubstitutions();
        QVERIFY(Fonts::isAvailable(family));
        const QFont f(family);
        // inFont checks the resolved font has a glyph for the sample, and the failure message
        // names that font's family.
        QVERIFY2(QFontMetrics(f).inFont(sample), qPrintable(QFontInfo(f).family()));
    }

    void unknownFontIsNotAvailable()
    {
        QVERIFY(!Fonts::isAvailable("No Such Font 7361"));
    }
};

// QTEST_MAIN creates an application object that can host font queries, unlike the GUI-less main of
// the other tests.
QTEST_MAIN(TstPlatformBasics)
#include "tst_platformbasics.moc"
