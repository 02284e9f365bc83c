/*
 * Checks the Gbk helpers against each other. encode and decode must invert each other on fixed
 * rows, and byteLength must equal the encoded size. Characters without a GBK form become '?', and
 * bad bytes must not lose the readable text around them.
 */
#include "GbkCodec.h"

#include <QTest>

class TstGbkCodec : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("A-01 x") << QByteArray("A-01 x");
        QTest::newRow("chinese") << QStringLiteral("货品") << QByteArray("\xbb\xf5\xc6\xb7");
        // A null QString must encode to an empty array, decode back, and measure 0 bytes.
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Gbk::encode(text), bytes);
        QCOMPARE(Gbk::decode(bytes), text);
        QCOMPARE(Gbk::byteLength(text), bytes.size());
    }
    void unmappableBecomesQuestionMark()
    {
        // Korean and an emoji are outside GBK.
        QCOMPARE(Gbk::encode(QStringLiteral("a한b")), QByteArray("a?b"));
        // The UTF-8 bytes form one character above U+FFFF, two UTF-16 units, yet the expected
        // output holds a single '?'.
        QCOMPARE(Gbk::encode(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    }

    void badBytesKeepTheRest_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kept");
        QTest::newRow("lead byte cut off at the end") << QByteArray("\xbb\xf5\xc6") << QStringLiteral("货");
        QTest::newRow("invalid trail byte") << QByteArray("A\x81\x7f\xbb\xf5") << QStringLiteral("货");
    }
    void badBytesKeepTheRest()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kept);
        // contains, not equality, so what decode puts in place of the bad bytes is left open.
        QVERIFY2(Gbk::decode(bytes).contains(kept), qPrintable(Gbk::decode(bytes)));
    }

    void longText()
    {
        const QString text = QStringLiteral("沐禾a").repeated(20000);
        // Each repeat is two Chinese characters at 2 bytes and one ASCII byte: 5 × 20000 = 100000.
        QCOMPARE(Gbk::byteLength(text), 100000);
        QCOMPARE(Gbk::decode(Gbk::encode(text)), text);
    }
};

QTEST_GUILESS_MAIN(TstGbkCodec)
#include "tst_gbkcodec.moc"
