// The rule for files a user hands the program: mark, else valid UTF-8 with a
// non-ASCII character, else GB18030.
#include "GbkCodec.h"
#include "TextDecode.h"

#include <QTest>

using TextDecode::Encoding;

// Lets the Encoding enum be a QTest column and be fetched with QFETCH.
Q_DECLARE_METATYPE(TextDecode::Encoding)

namespace {

QByteArray utf16le(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

QByteArray utf16be(const QString &s)
{
    QByteArray out;
    for (const QChar c : s) {
        // High byte first: 'A', U+0041, gives 0x00 then 0x41.
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out;
}

}  // namespace

class TstTextDecode : public QObject {
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<bool>("guessed");
        const QString line = QStringLiteral("货号,品名\r\nA01,上海市南京路100号");
        // Only the marked rows expect guessed false. A reading without a mark counts as guessed
        // even when it is right.
        QTest::newRow("utf-8 without a mark") << line.toUtf8() << line << Encoding::Utf8 << true;
        QTest::newRow("utf-8 with a mark") << QByteArray("\xEF\xBB\xBF") + line.toUtf8() << line << Encoding::Utf8Bom
                                           << false;
        QTest::newRow("gbk") << Gbk::encode(line) << line << Encoding::Gb18030 << true;
        // With no non-ASCII character, valid UTF-8 is not enough and the rule falls through to
        // GB18030.
        QTest::newRow("pure ascii") << QByteArray("cargo,qty\r\nA01,3") << QStringLiteral("cargo,qty\r\nA01,3")
                                    << Encoding::Gb18030 << true;
        // GBK bytes that pass as UTF-8 in their ASCII part only.
        QTest::newRow("gbk with ascii") << QByteArray("A01,") + Gbk::encode(QStringLiteral("上海")) + "\r\nB02,1"
                                        << QStringLiteral("A01,上海\r\nB02,1") << Encoding::Gb18030 << true;
        // A file cut inside its last character: the rest is still UTF-8.
        QTest::newRow("truncated utf-8") << QStringLiteral("上海市").toUtf8().chopped(1) << QStringLiteral("上海")
                                         << Encoding::Utf8 << true;
        // 上海市 is 9 UTF-8 bytes. chopped(1) leaves 8 and chopped(2) leaves 7, cutting the last
        // character to 2 or 1 bytes. Both must still decode as UTF-8 to 上海.
        QTest::newRow("truncated utf-8, one byte of it") << QStringLiteral("上海市").toUtf8().chopped(2)
                                                         << QStringLiteral("上海") << Encoding::Utf8 << true;
        // Characters outside GBK come as four-byte GB18030 sequences.
        QTest::newRow("gb18030 four-byte") << QByteArray::fromHex("9534b235") + Gbk::encode(QStringLiteral("字"))
                                           << QStringLiteral("\U00020BB7字") << Encoding::Gb18030 << true;
        QTest::newRow("utf-16 le mark") << QByteArray("\xFF\xFE") + utf16le(line) << line << Encoding::Utf16Le
                                        << false;
        QTest::newRow("utf-16 be mark") << QByteArray("\xFE\xFF") + utf16be(line) << line << Encoding::Utf16Be
                                        << false;
        // Empty input has no mark and no non-ASCII character, so it also ends at GB18030, guessed.
        QTest::newRow("empty") << QByteArray() << QString() << Encoding::Gb18030 << true;
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(Encoding, encoding);
        QFETCH(bool, guessed);
        const TextDecode::Decoded d = TextDecode::decode(bytes);
        QCOMPARE(d.text, text);
        QCOMPARE(d.encoding, encoding);
        QCOMPARE(d.guessed, guessed);
        // decodeText must give the same text as decode without the encoding details.
        QCOMPARE(TextDecode::decodeText(bytes), text);
    }

    // Lines of one file may differ: each is decided on its own.
    void linesDecideEachOnTheirOwn()
    {
        QCOMPARE(TextDecode::decodeLine(QStringLiteral("路径=上海").toUtf8()), QStringLiteral("路径=上海"));
        QCOMPARE(TextDecode::decodeLine(Gbk::encode(QStringLiteral("路径=上海"))), QStringLiteral("路径=上海"));
        // A pure ASCII line comes back unchanged.
        QCOMPARE(TextDecode::decodeLine("formw=750"), QStringLiteral("formw=750"));
    }
};

QTEST_APPLESS_MAIN(TstTextDecode)
#include "tst_textdecode.moc"
