/*
 * Checks the hidden-text codec. HiddenTextCodec with true hides a string behind a seed, and with
 * false restores it. The bad inputs are built with ScrambleText and HiddenTextKey, so a hidden
 * text is scrambled Base64. A failed restore returns an empty string, tells the message sink once
 * as Info, and records the input under ErrLog/ende in the program directory's index.ini. A success
 * tells nothing and writes no file. Each test builds its own TempProgramDir and
 * ScriptedMessageSink.
 */
#include "TavuHiddenText.h"

#include "IniFile.h"
#include "MessageSink.h"
#include "TavuFunctions.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

class TstHiddenText : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "SELECT * FROM sysMaxID";
        QTest::newRow("chinese") << "沐禾进销存管理系统　零售单";
        QTest::newRow("long") << QString("货品%1，").repeated(120).arg(7);   // Base64 spans many 76-character lines
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        TempProgramDir dir;
        ScriptedMessageSink sink;
        QSet<QString> hidden;
        // Seeds cover both ends of the byte range. Decoding takes no seed, so it must read the
        // seed back from the hidden text itself.
        for (int seed : {0, 1, 127, 254, 255}) {
            const QString h = HiddenTextCodec(text, true, seed);
            QVERIFY(h.size() % 2 == 0);
            // The seed leads as two uppercase hex digits: 254 gives "FE" and 0 gives "00".
            QVERIFY(h.startsWith(QString("%1").arg(seed, 2, 16, QChar('0')).toUpper()));
            QCOMPARE(HiddenTextCodec(h, false), text);
            hidden.insert(h);
        }
        QCOMPARE(hidden.size(), 5);   // another seed, another hidden text
        QCOMPARE(HiddenTextCodec(HiddenTextCodec(text, true), false), text);   // random seed
        QVERIFY(sink.log.isEmpty());
        // A successful round trip leaves no index.ini behind.
        QVERIFY(!QFile::exists(dir.file("index.ini")));
    }

    void scramblerRestoresCodesOneTo254()
    {
        QString all;
        for (int c = 1; c <= 254; ++c)
            all += QChar(c);
        for (int seed : {0, 200, 255}) {
            const QString s = ScrambleText(all, QStringLiteral("k"), true, seed);
            // Two hex digits hold the seed and two more hold each character, so 254 characters
            // give 2 + 508 = 510.
            QCOMPARE(s.size(), 2 + 2 * all.size());
            QCOMPARE(ScrambleText(s, QStringLiteral("k"), false), all);
        }
        // An empty key is refused with std::invalid_argument instead of being used.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ScrambleText("abc", QString(), true));
    }

    void badHiddenTexts_data()
    {
        QTest::addColumn<QString>("hidden");
        QTest::newRow("empty") << "";
        QTest::newRow("seed alone") << "A7";
        QTest::newRow("not hexadecimal") << "A7G3";
        QTest::newRow("blank in a pair") << "A7 3";
        // '$' lies outside the Base64 alphabet, so unscrambling succeeds and only the Base64 step
        // can fail.
        QTest::newRow("Base64 that fails") << ScrambleText("QU$D", HiddenTextKey(), true, 3);
        // Five characters is no valid Base64 length.
        QTest::newRow("Base64 cut short") << ScrambleText("QUJDR", HiddenTextKey(), true, 3);
    }
    void badHiddenTexts()
    {
        QFETCH(QString, hidden);
        TempProgramDir dir;
        ScriptedMessageSink sink;
        QCOMPARE(HiddenTextCodec(hidden, false), QString());
        QCOMPARE(sink.texts(), QStringList{"ENorDEerror!"});
        QCOMPARE(sink.log.first().kind, MessageSink::Info);
        const IniFile ini(dir.file("index.ini"));
        // ErrLog holds the single key ende, whose value is the exact input that failed.
        QCOMPARE(ini.keys("ErrLog"), QStringList{"ende"});
        QCOMPARE(ini.readString("ErrLog", "ende", "missing"), hidden);
    }

    void anotherKeyIsNoScramblerError()
    {
        const QString b64 = QString::fromLatin1(QByteArray("货品").toBase64());
        const QString hidden = ScrambleText(b64, QStringLiteral("another key entirely"), true, 9);
        // Unscrambling with the wrong key raises nothing; it only yields text other than the
        // Base64 that went in.
        QVERIFY(ScrambleText(hidden, HiddenTextKey(), false) != b64);
    }

    void failureWithUnwritableIndexIniStillTells()
    {
        TempProgramDir dir;
        // A directory at the ini file's path keeps the log from being written, yet the message
        // must still reach the sink.
        QVERIFY(QDir().mkpath(dir.file("index.ini")));
        ScriptedMessageSink sink;
        QCOMPARE(HiddenTextCodec("A7", false), QString());
        QCOMPARE(sink.texts(), QStringList{"ENorDEerror!"});
    }
};

QTEST_GUILESS_MAIN(TstHiddenText)
#include "tst_hiddentext.moc"
