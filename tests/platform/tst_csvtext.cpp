// Comma-separated text: quoting only where a value needs it, GBK with CR LF,
// and a reader that takes quoted fields whole.
#include "CsvText.h"
#include "GbkCodec.h"

#include <QTest>

// Checks writing and reading together: each value written by Csv::field and Csv::line must come
// back unchanged from Csv::parse, and encode and decode handle the bytes.
class TestCsvText : public QObject {
    Q_OBJECT

private slots:
    void field_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("衬衫") << QStringLiteral("衬衫");
        // A null QString is written as nothing and reads back as an empty field.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks kept as they are") << QStringLiteral(" a b ") << QStringLiteral(" a b ");
        QTest::newRow("apostrophe needs nothing") << QStringLiteral("O'Neil") << QStringLiteral("O'Neil");
        // Only a comma, a double quote, LF or CR makes a value quoted, and a quote inside it is
        // doubled: 5"寸 is written as "5""寸".
        QTest::newRow("comma") << QStringLiteral("红,蓝") << QStringLiteral("\"红,蓝\"");
        QTest::newRow("quote") << QStringLiteral("5\"寸") << QStringLiteral("\"5\"\"寸\"");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
    }

    void field()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(Csv::field(value), written);
        // Whatever was written reads back as the value.
        const QList<QStringList> rows = Csv::parse(Csv::line({value, QStringLiteral("x")}));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0), (QStringList{value, QStringLiteral("x")}));
    }

    void encodeIsGbkWithCrLf()
    {
        // Every line, the last one included, ends in CR LF; ASCII text such as A01,3 is the same
        // bytes in GBK as in ASCII.
        const QByteArray bytes = Csv::encode({QStringLiteral("货号,数量"), QStringLiteral("A01,3")});
        QCOMPARE(bytes, Gbk::encode(QStringLiteral("货号,数量")) + "\r\nA01,3\r\n");
        // The first bytes are also pinned as literals, so the check does not rest on Gbk::encode
        // alone.
        QCOMPARE(bytes.left(4), QByteArray("\xBB\xF5\xBA\xC5"));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        using Rows = QList<QStringList>;
        // CR LF, LF and CR all end a line; a line ending at the very end adds no row.
        QTest::newRow("CR LF lines") << QStringLiteral("a,b\r\nc,d\r\n") << Rows{{"a", "b"}, {"c", "d"}};
        QTest::newRow("LF and CR lines") << QStringLiteral("a\nb\rc") << Rows{{"a"}, {"b"}, {"c"}};
        // Leading and trailing commas count as empty fields, so ,a,, gives four fields.
        QTest::newRow("empty fields") << QStringLiteral(",a,,\r\n") << Rows{{"", "a", "", ""}};
        // An empty line between others is kept as a row with one empty field.
        QTest::newRow("empty line kept") << QStringLiteral("a\r\n\r\nb") << Rows{{"a"}, {""}, {"b"}};
        QTest::newRow("quoted comma") << QStringLiteral("\"a,b\",c") << Rows{{"a,b", "c"}};
        QTest::newRow("doubled quote") << QStringLiteral("\"say \"\"hi\"\"\",x") << Rows{{"say \"hi\"", "x"}};
        // Inside quotes a CR LF belongs to the field, and the row ends only at the line break
        // after c.
        QTest::newRow("line break inside quotes") << QStringLiteral("\"a\r\nb\",c\r\nd") << Rows{{"a\r\nb", "c"}, {"d"}};
        // A quote in the middle of an unquoted field is taken as an ordinary character.
        QTest::newRow("quote inside a plain field") << QStringLiteral("5\"寸,x") << Rows{{"5\"寸", "x"}};
        // A quote left open takes the rest of the text into one field, commas included, instead of
        // failing.
        QTest::newRow("unclosed quote runs to the end") << QStringLiteral("\"a,b") << Rows{{"a,b"}};
        // Empty text gives no rows at all, unlike an empty line between others.
        QTest::newRow("nothing") << QString() << Rows{};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(Csv::parse(text), rows);
    }

    void decode()
    {
        QCOMPARE(Csv::decode(Gbk::encode(QStringLiteral("货号,数量"))), QStringLiteral("货号,数量"));
        // Without a byte order mark the bytes are read as GBK; a leading UTF-8 byte order mark
        // switches decoding to UTF-8 and is dropped from the result.
        QCOMPARE(Csv::decode(QByteArray("\xEF\xBB\xBF") + QStringLiteral("货号").toUtf8()), QStringLiteral("货号"));
    }
};

QTEST_GUILESS_MAIN(TestCsvText)
#include "tst_csvtext.moc"
