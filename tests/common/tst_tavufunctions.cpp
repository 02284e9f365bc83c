/*
 * Tests the shared helper routines: path and program-folder lookups, text padding and counting,
 * GUIDs, colour darkening, money spelled in capitals, the error log and INI writers, message and
 * input boxes, and two-state button glyphs. Most cases are data-driven: each *_data slot declares
 * columns and rows, and the slot of the same name fetches one row with QFETCH and compares a
 * single call's result. File tests run inside a TempProgramDir, so the program-folder paths
 * resolve to a scratch folder that goes away with it. Message calls are recorded by a
 * ScriptedMessageSink, which also supplies scripted answers. Dialog tests queue a callback with
 * onNextDialog before the call that runs the modal loop.
 */
#include "TavuFunctions.h"

#include "GbkCodec.h"
#include "MessageSink.h"
#include "TempProgramDir.h"
#include "TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

// The whole pixmap is one colour, so any pixel sampled after a conversion can be compared exactly;
// width and height differ only where a non-square glyph is wanted.
QIcon solidIcon(int w, int h, QColor c)
{
    QPixmap pm(w, h);
    pm.fill(c);
    return QIcon(pm);
}

// Runs fn on the modal dialog that the next exec() opens.
void onNextDialog(std::function<void(QDialog *)> fn)
{
    // A zero timer only fires once an event loop runs, which is the loop inside the dialog's
    // exec(), so this must be called before the routine that opens the dialog; fn is captured by
    // value because the parameter is gone by then.
    QTimer::singleShot(0, [fn]() {
        QDialog *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // QVERIFY returns from this lambda only, so a missing dialog is recorded as a failure and
        // fn is skipped, while the caller goes on.
        QVERIFY(dlg);
        fn(dlg);
    });
}

}  // namespace

// QTEST_MAIN runs each private slot as one test case; a slot named x_data feeds rows to the slot
// named x.
class TstTavuFunctions : public QObject {
    Q_OBJECT
private slots:
    void joinPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::newRow("without slash") << "/opt/mh" << "data" << "/opt/mh/data";
        // A trailing slash on the folder must not be doubled.
        QTest::newRow("with slash") << "/opt/mh/" << "data" << "/opt/mh/data";
        // Non-ASCII folder and file names must pass through unchanged.
        QTest::newRow("chinese") << "/opt/沐禾" << "导入错误记录.txt" << "/opt/沐禾/导入错误记录.txt";
    }
    void joinPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QCOMPARE(JoinPath(folder, name), joined);
    }

    void programFolderPaths()
    {
        TempProgramDir dir;
        const QString base = QDir(dir.path()).absolutePath();
        // The program folder is reported with a trailing slash, while the data folder and
        // index.ini paths end at their names.
        QCOMPARE(GetExeDir(), base + "/");
        QCOMPARE(GetDataDir(), base + "/data");
        QCOMPARE(GetIndexIni(), base + "/index.ini");
    }

    void specialFolder()
    {
        const QString desktop = GetSpecialFolder(CSIDL_DESKTOP);
        QVERIFY(QFileInfo(desktop).isDir());
        // An id that is not looked up, 5 here, must give an empty string rather than a path.
        QCOMPARE(GetSpecialFolder(5), QString());
    }

    void padding_data()
    {
        QTest::addColumn<bool>("ansi");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("padded");
        // Wide padding counts characters and appends one separating space after the pad: "货品" is 2
        // characters, padded to 4 and then given 1 more space, for 3 spaces in all. Text at or
        // over n still gets the single space.
        QTest::newRow("wide chinese") << false << "货品" << 4 << "货品   ";
        QTest::newRow("wide exact") << false << "货品代码" << 4 << "货品代码 ";
        QTest::newRow("wide longer") << false << "货品代码名称" << 4 << "货品代码名称 ";
        // ANSI padding counts each Chinese character as two columns and adds no separator: "货品" is
        // 4 columns, so n = 6 adds 2 spaces, and "A货" is 3 columns, so n = 4 adds 1. Longer text
        // is left as it is.
        QTest::newRow("ansi chinese counts two") << true << "货品" << 6 << "货品  ";
        QTest::newRow("ansi mixed") << true << "A货" << 4 << "A货 ";
        QTest::newRow("ansi exact") << true << "货品" << 4 << "货品";
        QTest::newRow("ansi longer, not cut") << true << "货品名称" << 5 << "货品名称";
    }
    void padding()
    {
        QFETCH(bool, ansi);
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, padded);
        // One slot covers both routines, with the ansi column choosing which one is called.
        QCOMPARE(ansi ? PadAnsi(text, n) : PadWide(text, n), padded);
    }

    void countSubText_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("two hyphens") << "-" << "A01-XL-02" << 2;
        QTest::newRow("none") << "-" << "A01" << 0;
        // Matches may overlap: "aa" is found at positions 0, 1 and 2 of "aaaa", which gives 3.
        QTest::newRow("overlapping") << "aa" << "aaaa" << 3;
        QTest::newRow("empty text") << "-" << "" << 0;
    }
    void countSubText()
    {
        QFETCH(QString, sub);
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(CountSubText(sub, text), count);
    }

    void hasHighByte_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("high");
        QTest::newRow("ascii") << "A01-~" << false;
        QTest::newRow("chinese") << "A01货" << true;
        // Any character outside ASCII counts as high, not only CJK ideographs.
        QTest::newRow("fullwidth digit") << "１" << true;
    }
    void hasHighByte()
    {
        QFETCH(QString, text);
        QFETCH(bool, high);
        QCOMPARE(HasHighByte(text), high);
    }

    void newGuidText()
    {
        // Upper-case hex in 8-4-4-4-12 groups, with no braces.
        static const QRegularExpression shape("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
        const QString a = NewGuidText();
        QVERIFY2(shape.match(a).hasMatch(), qPrintable(a));
        // Two calls in a row must give different texts.
        QVERIFY(a != NewGuidText());
    }

    void darkenColor_data()
    {
        QTest::addColumn<uint>("color");
        QTest::addColumn<int>("amount");
        QTest::addColumn<uint>("darker");
        // The amount comes off each of the three low bytes: FF to EF, EE to DE, DD to CD.
        QTest::newRow("each component") << 0x00FFEEDDu << 0x10 << 0x00EFDECDu;
        // Whatever is in the top byte, the result has it as zero.
        QTest::newRow("high byte cleared") << 0xFF808080u << 0x20 << 0x00606060u;
        QTest::newRow("to zero") << 0x00101010u << 0x10 << 0x00000000u;
    }
    void darkenColor()
    {
        QFETCH(uint, color);
        QFETCH(int, amount);
        QFETCH(uint, darker);
        QCOMPARE(DarkenColor(color, amount), darker);
    }

    void moneyToCapitals_data()
    {
        QTest::addColumn<qint64>("units");   // 1/10000
        QTest::addColumn<QString>("text");
        // Units are ten-thousandths: 12345600 / 10000 = 1234.56, spelled down to the fen.
        QTest::newRow("1234.56") << 12345600ll << "壹仟贰佰叁拾肆元伍角陆分";
        QTest::newRow("100") << 1000000ll << "壹佰元整";
        QTest::newRow("1005") << 10050000ll << "壹仟零伍元整";
        // A gap between yuan and jiao is spelled as a zero, and a value with no fen ends in the
        // whole-amount marker.
        QTest::newRow("100.5") << 1005000ll << "壹佰元零伍角整";
        // With no yuan part the text starts at the jiao.
        QTest::newRow("0.5") << 5000ll << "伍角整";
        QTest::newRow("0.05") << 500ll << "伍分";
        QTest::newRow("20000.07") << 200000700ll << "贰万元零柒分";
        QTest::newRow("one hundred million") << 1000000000000ll << "壹亿元整";
        QTest::newRow("100010000") << 1000100000000ll << "壹亿零壹万元整";
        // The sign is dropped, so a negative amount reads the same as its magnitude.
        QTest::newRow("-12.3") << -123000ll << "壹拾贰元叁角整";
        // Zero gives the single zero character, with no yuan or whole-amount marker.
        QTest::newRow("0") << 0ll << "零";
        // 40 units is 0.004, below half a fen, so nothing but the whole-amount marker is left.
        QTest::newRow("0.004, below half a fen") << 40ll << "整";
        // 50 units is exactly half a fen and rounds up to one fen.
        QTest::newRow("0.005 rounds half up") << 50ll << "壹分";
        QTest::newRow("10.01") << 100100ll << "壹拾元零壹分";
        QTest::newRow("1010") << 10100000ll << "壹仟零壹拾元整";
        QTest::newRow("1000000") << 10000000000ll << "壹佰万元整";
        QTest::newRow("101000000") << 1010000000000ll << "壹亿零壹佰万元整";
        // 99999999999999900 units is 9999999999999.99 yuan, the largest amount still spelled out.
        QTest::newRow("largest") << 99999999999999900ll
                                 << "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
        QTest::newRow("largest negative") << -99999999999999900ll
                                          << "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
        QTest::newRow("one fen above") << 100000000000000000ll << "溢出";
        // 0.005 more rounds up one fen past the largest amount and so overflows.
        QTest::newRow("half a fen above") << 99999999999999950ll << "溢出";
        // The lowest qint64 cannot be negated in a qint64 and must also give the overflow text.
        QTest::newRow("lowest int64") << std::numeric_limits<qint64>::min() << "溢出";
    }
    void moneyToCapitals()
    {
        QFETCH(qint64, units);
        QFETCH(QString, text);
        QCOMPARE(MoneyToCapitals(Currency::fromUnits(units)), text);
    }

    void errLogLine_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("line");
        const QDate d(2026, 3, 7);
        QTest::newRow("hour without leading zero") << QDateTime(d, QTime(9, 5, 7)) << "2026-03-07 9:05:07 失败";
        QTest::newRow("afternoon") << QDateTime(d, QTime(23, 59, 59)) << "2026-03-07 23:59:59 失败";
        // At exactly midnight the time is left out and only the date precedes the message.
        QTest::newRow("exactly midnight") << QDateTime(d, QTime(0, 0)) << "2026-03-07 失败";
        // Any later time is written, with the hour not zero-padded.
        QTest::newRow("one second past midnight") << QDateTime(d, QTime(0, 0, 1)) << "2026-03-07 0:00:01 失败";
    }
    void errLogLine()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, line);
        QCOMPARE(ErrLogLine(at, QStringLiteral("失败")), line);
    }

    void appendErrLogBytes()
    {
        TempProgramDir dir;
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        QVERIFY(AppendErrLog(QStringLiteral("创建账册失败")));
        // A CR inside the message is written as it is; only the LF at each entry's end splits the
        // file into lines.
        QVERIFY(AppendErrLog(QStringLiteral("第一行\r第二行")));
        const QByteArray bytes = readFileBytes(dir.file("Errlog.txt"));
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), 3);   // two lines and the empty rest after the final line end
        QVERIFY(lines[2].isEmpty());
        QVERIFY(lines[0].startsWith(today.toLatin1()));
        // Each entry is the date and time, a space, the message in GBK, then CR LF; after the
        // split on LF, the CR stays at the line's end.
        QVERIFY(lines[0].endsWith(" " + Gbk::encode(QStringLiteral("创建账册失败")) + "\r"));
        QVERIFY(lines[1].endsWith(" " + Gbk::encode(QStringLiteral("第一行\r第二行")) + "\r"));
        QVERIFY(bytes.contains("\xb4\xb4\xbd\xa8"));   // 创建 in GBK
    }

    void appendErrLogFromTwoThreads()
    {
        TempProgramDir dir;
        constexpr int perThread = 300;
        // Each message is over 200 characters long, so that writes mixed into one another would
        // show up inside a line.
        const QString msgA = QStringLiteral("压缩线程") + QString(200, u'甲');
        const QString msgB = QStringLiteral("界面线程") + QString(200, u'乙');
        // Returns an unstarted thread; unique_ptr deletes it once both waits are done.
        auto writer = [](QString msg) {
            return QThread::create([msg]() {
                for (int i = 0; i < perThread; ++i)
                    AppendErrLog(msg);
            });
        };
        std::unique_ptr<QThread> a(writer(msgA)), b(writer(msgB));
        a->start();
        b->start();
        // A thread not done within 60 seconds fails the test rather than hanging it.
        QVERIFY(a->wait(60000));
        QVERIFY(b->wait(60000));

        const QByteArray tailA = " " + Gbk::encode(msgA) + "\r";
        const QByteArray tailB = " " + Gbk::encode(msgB) + "\r";
        QList<QByteArray> lines = readFileBytes(dir.file("Errlog.txt")).split('\n');
        // The piece after the final LF must be empty, so the file ends with a complete entry.
        QVERIFY(lines.takeLast().isEmpty());
        QCOMPARE(lines.size(), 2 * perThread);
        int countA = 0;
        for (const QByteArray &l : lines) {
            // Every line must end with exactly one whole message, so no two appends were
            // interleaved; on failure the first 40 bytes of the line are shown.
            QVERIFY2(l.endsWith(tailA) || l.endsWith(tailB), l.left(40).constData());
            countA += l.endsWith(tailA);
        }
        // An exact count shows that no append from either thread was lost.
        QCOMPARE(countA, perThread);
    }

    void appendErrLogUnwritable()
    {
        TempProgramDir dir;
        QVERIFY(QDir().mkpath(dir.file("Errlog.txt")));   // a folder where the file should be
        // The error log reports a failed write by returning false, not by throwing.
        QVERIFY(!AppendErrLog(QStringLiteral("x")));
    }

    void writeImportErrors()
    {
        TempProgramDir dir;
        const QString path = dir.file("导入错误记录.txt");
        WriteImportErrors(QStringLiteral("第2行：货号为空\r\n第5行：价格不对"));
        // The file holds the text in GBK with one CR LF appended.
        QCOMPARE(readFileBytes(path), Gbk::encode(QStringLiteral("第2行：货号为空\r\n第5行：价格不对")) + "\r\n");
        WriteImportErrors(QStringLiteral("第9行"));
        // A second call replaces the file's contents rather than adding to them.
        QCOMPARE(readFileBytes(path), Gbk::encode(QStringLiteral("第9行")) + "\r\n");

        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        // Unlike AppendErrLog, this writer throws FileWriteError when the path cannot be written.
        QVERIFY_THROWS_EXCEPTION(FileWriteError, WriteImportErrors(QStringLiteral("x")));
    }

    void iniRoutines()
    {
        TempProgramDir dir;
        const QString ini = dir.file("MhQeSet.ini");
        QCOMPARE(IniReadBool(ini, "RUN", "writetest", true), true);   // missing file: the default
        // Another key in the same section is written first, to check that later writes keep it.
        IniWriteString(ini, "RUN", "other", QStringLiteral("保留"));
        IniWriteBool(ini, "RUN", "writetest", true);
        // Booleans are stored as 1 and 0.
        QVERIFY(readFileBytes(ini).contains("writetest=1"));
        // Section and key names are matched without regard to case.
        QCOMPARE(IniReadBool(ini, "run", "WRITETEST", false), true);
        IniWriteBool(ini, "RUN", "writetest", false);
        QVERIFY(readFileBytes(ini).contains("writetest=0"));
        QCOMPARE(IniReadBool(ini, "RUN", "writetest", true), false);
        IniWriteString(ini, QStringLiteral("货品"), QStringLiteral("列宽"), QStringLiteral("80"));
        // The INI file is read as UTF-8 here, unlike the GBK log files.
        const QString text = QString::fromUtf8(readFileBytes(ini));
        QVERIFY(text.contains(QStringLiteral("other=保留")));
        // A new section is written as its bracketed name, an LF, then the key.
        QVERIFY(text.contains(QStringLiteral("[货品]\n列宽=80")));
    }

    void iniWriteFailures_data()
    {
        QTest::addColumn<QString>("where");   // relative to the program folder
        // The path's parent folder is a plain file, so the file cannot be created under it.
        QTest::newRow("parent is a file") << "blocker/MhQeSet.ini";
        QTest::newRow("folder where the file should be") << "MhQeSet.ini";
    }
    void iniWriteFailures()
    {
        QFETCH(QString, where);
        TempProgramDir dir;
        QVERIFY(writeFileBytes(dir.file("blocker"), "x"));
        // Both blockers are made for every row, so the rows differ only in the path written to.
        QVERIFY(QDir().mkpath(dir.file("MhQeSet.ini")));
        const QString ini = dir.file(where);
        // Both values must fail and throw, each with a message naming the write.
        for (bool value : {true, false}) {
            try {
                IniWriteBool(ini, "RUN", "writetest", value);
                QFAIL("the write did not fail");
            } catch (const FileWriteError &e) {
                QVERIFY2(e.message().contains("write to"), qPrintable(e.message()));
            }
        }
        // String writes fail the same way.
        QVERIFY_THROWS_EXCEPTION(FileWriteError, IniWriteString(ini, "ErrLog", "ende", "00"));
    }

    void messageBoxes()
    {
        ScriptedMessageSink sink;
        // The answers are used in order, one for each question.
        sink.answers = {MessageSink::Yes, MessageSink::No};
        ShowInfoBox(QStringLiteral("保存成功！"));
        ShowWarningBox(QStringLiteral("请先关闭所有子窗口！"));
        // The first scripted answer, Yes, must come back as 6 and the second, No, as 7.
        QCOMPARE(AskYesNo(QStringLiteral("是否保存本单新内容？")), 6);
        QCOMPARE(AskYesNo(QStringLiteral("删除？")), 7);
        BeepError();
        QCOMPARE(sink.log.size(), 5);
        QCOMPARE(sink.log[0].kind, MessageSink::Info);
        QCOMPARE(sink.log[1].kind, MessageSink::Warning);
        QCOMPARE(sink.log[2].kind, MessageSink::Question);
        QCOMPARE(sink.log[4].kind, MessageSink::Beep);
        // The beep adds a log entry but no text, so five entries give four texts.
        QCOMPARE(sink.texts(), QStringList({"保存成功！", "请先关闭所有子窗口！", "是否保存本单新内容？", "删除？"}));
    }

    void inputTextBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");
        // Whitespace around the typed text is trimmed.
        QTest::newRow("ok trims") << "  0.85 " << "ok" << true << "0.85";
        // The edit's maximum length, 6 here, cuts the ten typed characters.
        QTest::newRow("ok keeps max length") << "1234567890" << "ok" << true << "123456";
        // Cancel returns false and leaves the caller's string as it was.
        QTest::newRow("cancel keeps caller's text") << "0.5" << "cancel" << false << "原值";
        QTest::newRow("escape keeps caller's text") << "0.5" << "escape" << false << "原值";
    }
    void inputTextBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        QFETCH(QString, result);
        QString seenTitle, seenPrompt, seenSelected;
        onNextDialog([&](QDialog *dlg) {
            seenTitle = dlg->windowTitle();
            seenPrompt = dlg->findChild<QLabel *>("prompt")->text();
            auto *edit = dlg->findChild<QLineEdit *>("text");
            // The caller's text starts selected, so the first key typed replaces it.
            seenSelected = edit->selectedText();
            edit->clear();
            QTest::keyClicks(edit, typed);
            if (button == "escape")
                QTest::keyClick(edit, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg->findChild<QPushButton *>(button), Qt::LeftButton);
        });
        QString text = QStringLiteral("原值");
        QCOMPARE(InputTextBox(QStringLiteral("核价"), QStringLiteral("折扣率（0.00~1.00）："), 6, text), accepted);
        QCOMPARE(text, result);
        QCOMPARE(seenTitle, QStringLiteral("核价"));
        QCOMPARE(seenPrompt, QStringLiteral("折扣率（0.00~1.00）："));
        QCOMPARE(seenSelected, QStringLiteral("原值"));
    }

    // Layout positions are in dialog units: x units times the average character width over 4, and
    // heights in units times the average height over 8. With a 7-pixel average width the OK button
    // sits at 7 * 38 / 4 = 66 and Cancel at 7 * 92 / 4 = 161, using integer division.
    void inputTextBoxLayout()
    {
        QRect okRect, cancelRect, editRect, labelRect;
        QSize client;
        QFont labelFont;
        onNextDialog([&](QDialog *dlg) {
            okRect = dlg->findChild<QPushButton *>("ok")->geometry();
            cancelRect = dlg->findChild<QPushButton *>("cancel")->geometry();
            editRect = dlg->findChild<QLineEdit *>("text")->geometry();
            auto *label = dlg->findChild<QLabel *>("prompt");
            labelRect = label->geometry();
            labelFont = label->font();
            QVERIFY(dlg->findChild<QPushButton *>("ok")->isDefault());
            client = dlg->size();
            // Rejecting ends the modal loop so that InputTextBox returns; only the geometry is
            // checked.
            dlg->reject();
        });
        QString text;
        InputTextBox(QStringLiteral("新增用户"), QStringLiteral("用户登录名："), 10, text);
        const QSize avg = GetAvgCharSize(QApplication::font());
        QCOMPARE(client.width(), 300);
        QCOMPARE(labelRect.width(), 280);
        QCOMPARE(labelRect.left(), avg.width() * 8 / 4);
        QCOMPARE(labelFont.family(), QStringLiteral("宋体"));
        // QRect::bottom() is the last pixel row, so the +1 gives the first row below it; the gaps
        // are 5, 15 and 13 pixels.
        QCOMPARE(editRect.top(), labelRect.bottom() + 1 + 5);
        QCOMPARE(okRect.top(), editRect.bottom() + 1 + 15);
        QCOMPARE(okRect.left(), avg.width() * 38 / 4);
        QCOMPARE(cancelRect.left(), avg.width() * 92 / 4);
        QCOMPARE(okRect.size(), QSize(avg.width() * 50 / 4, avg.height() * 14 / 8));
        QCOMPARE(client.height(), okRect.bottom() + 1 + 13);
    }

    void makeTwoStateGlyphs()
    {
        QToolButton first;
        first.setIcon(solidIcon(16, 16, QColor(200, 100, 30)));
        QPushButton second;
        second.setIcon(solidIcon(16, 16, QColor(255, 255, 255)));
        QToolButton notSquare;
        notSquare.setIcon(solidIcon(16, 12, Qt::red));
        QToolButton after;
        after.setIcon(solidIcon(16, 16, Qt::blue));
        // The keys are kept to prove later that these two icons were not replaced.
        const qint64 notSquareKey = notSquare.icon().cacheKey();
        const qint64 afterKey = after.icon().cacheKey();

        MakeTwoStateGlyphs({&first, &second, &notSquare, &after});

        auto disabledPixel = [](QAbstractButton &b) {
            return b.icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixel(5, 5);
        };
        auto normalPixel = [](QAbstractButton &b) {
            return b.icon().pixmap(QSize(16, 16), QIcon::Normal).toImage().pixel(5, 5);
        };
        // (200+100+30)/3 = 110, /2 = 55, +128 = 183; white gives 255, which becomes 250.
        QCOMPARE(QColor(disabledPixel(first)), QColor(183, 183, 183));
        QCOMPARE(QColor(normalPixel(first)), QColor(200, 100, 30));
        // A white source pixel must give 250 in the disabled glyph.
        QCOMPARE(QColor(disabledPixel(second)), QColor(250, 250, 250));
        QCOMPARE(notSquare.icon().cacheKey(), notSquareKey);
        // The non-square icon stops the run, so the square icon after it is left untouched as
        // well.
        QCOMPARE(after.icon().cacheKey(), afterKey);
    }

    // A control of another kind, a check box here, must end the run just as a non-square glyph
    // does.
    void makeTwoStateGlyphsStopsAtOtherControl()
    {
        QCheckBox box;
        QToolButton after;
        after.setIcon(solidIcon(16, 16, Qt::blue));
        const qint64 afterKey = after.icon().cacheKey();
        MakeTwoStateGlyphs({&box, &after});
        QCOMPARE(after.icon().cacheKey(), afterKey);
    }
};

// QTEST_MAIN creates the QApplication that the widget tests need, then runs the slots.
QTEST_MAIN(TstTavuFunctions)
#include "tst_tavufunctions.moc"
