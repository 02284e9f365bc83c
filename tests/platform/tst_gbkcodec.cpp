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
        QCOMPARE(Gbk::encode(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    }
};

QTEST_GUILESS_MAIN(TstGbkCodec)
#include "tst_gbkcodec.moc"
