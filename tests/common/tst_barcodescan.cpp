#include "TavuBarcodeScan.h"

#include "GbkCodec.h"
#include "TempProgramDir.h"

#include <QFile>
#include <QTest>

namespace {

struct Special {
    QString barcode, cargo;
    int sizeCol;
};

// Size series A (S M L XL) and B (xl, none, 110) with the book's field order.
struct Series {
    QString sizeType;
    QStringList names, texts;
};

Series makeSeries(const QString &type, const QStringList &sizes, const QStringList &codes)
{
    Series s{type, {QStringLiteral("sizeType")}, {type}};
    for (int i = 0; i < sizes.size(); ++i)
        s.names << QString::asprintf("SZ%.2d", i + 1), s.texts << sizes.at(i);
    s.names << QStringLiteral("useBarcodee"), s.texts << QStringLiteral("1");
    for (int i = 0; i < codes.size(); ++i)
        s.names << QString::asprintf("BC%.2d", i + 1), s.texts << codes.at(i);
    return s;
}

class TestLookups : public BarcodeLookups {
public:
    QList<Special> specials;
    QList<Series> series{
        makeSeries("A", {"S", "M", "L", "XL"}, {"S", "M", "L", "XL"}),
        makeSeries("B", {"XL", "", "110"}, {"xl", "", "110"}),
    };
    int current = -1;

    bool locateSpecial(const QString &barcode, QString &cargo, int &sizeCol) override
    {
        for (const Special &s : specials)
            if (s.barcode.compare(barcode, Qt::CaseInsensitive) == 0) {
                cargo = s.cargo, sizeCol = s.sizeCol;
                return true;
            }
        return false;
    }
    bool sizeSetEmpty() override { return series.isEmpty(); }
    bool locateSizeType(const QString &sizeType) override
    {
        for (current = 0; current < series.size(); ++current)
            if (series.at(current).sizeType == sizeType)
                return true;
        return false;
    }
    int fieldCount() override { return series.at(current).names.size(); }
    QString fieldName(int i) override { return series.at(current).names.at(i); }
    QString fieldText(int i) override { return series.at(current).texts.at(i); }
};

BarcodeRuleRow sep(const char *type, const char *d, int whole, int sizePos, int sizeLen,
                   int idlePos = 0, int idleLen = 0, const char *regExp = "")
{
    return {QString::fromUtf8(type), QString::fromUtf8(d), whole, sizePos, sizeLen, idlePos, idleLen,
            QString::fromUtf8(regExp)};
}

BarcodeRuleRow pos(const char *type, int whole, int sizePos, int sizeLen, int idlePos = 0,
                   int idleLen = 0, const char *regExp = "")
{
    return sep(type, "", whole, sizePos, sizeLen, idlePos, idleLen, regExp);
}

using Rules = QList<BarcodeRuleRow>;
using Specials = QList<Special>;

}  // namespace

Q_DECLARE_METATYPE(Rules)
Q_DECLARE_METATYPE(Specials)

class TstBarcodeScan : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetBarcodeRules({}); }

    void scan_data()
    {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<Specials>("specials");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<bool>("uniqueBefore");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("unique");
        auto row = [](const char *name, Rules rules, const char *barcode, bool ok, const char *goods = "",
                      const char *column = "", bool unique = false, Specials specials = {},
                      bool uniqueBefore = false) {
            QTest::newRow(name) << rules << specials << QString::fromUtf8(barcode) << uniqueBefore << ok
                                << QString::fromUtf8(goods) << QString::fromUtf8(column) << unique;
        };
        const Rules dash{sep("A", "-", 3, 2, 1)};

        // The worked examples.
        row("separator", dash, "AB-M-12", true, "AB-12", "SZ02");
        row("separator with serial", {sep("A", "-", 3, 2, 1, 3, 1)}, "A123-M-0001", true, "A123", "SZ02", true);
        row("positional with serial", {pos("A", 10, 6, 1, 7, 4)}, "12345M0001", true, "12345", "SZ02", true);
        row("size part first", {sep("A", "-", 2, 1, 1)}, "M-AB12", true, "-AB12", "SZ02");
        row("two-field size", {sep("A", "-", 4, 2, 2)}, "AB-X-L-12", true, "AB-12", "SZ04");
        row("discard in the middle is not unique", {sep("A", "-", 3, 1, 1, 2, 1)}, "M-0001-AB", true, "-AB",
            "SZ02", false);
        row("short serial is not unique", {pos("A", 8, 6, 1, 7, 2)}, "12345M01", true, "12345", "SZ02", false);
        row("serial with a letter is not unique", {pos("A", 10, 6, 1, 7, 4)}, "12345M00A1", true, "12345",
            "SZ02", false);
        row("serial before the size is not unique", {pos("A", 10, 5, 1, 1, 4)}, "0001M12345", true, "12345",
            "SZ02", false);

        // Size codes.
        row("size code lower case", dash, "AB-m-12", true, "AB-12", "SZ02");
        row("stored code lower case", {sep("B", "-", 3, 2, 1)}, "AB-XL-12", true, "AB-12", "SZ01");
        row("unknown size code", dash, "AB-Q-12", false);
        row("unknown series", {sep("C", "-", 3, 2, 1)}, "AB-M-12", false);
        row("empty size code names no size", {pos("B", 5, 9, 1, 0, 0, "^AB")}, "AB123", false);

        // Which rule applies.
        row("too short", dash, "AB", false, "", "", false, {{"AB", "X1", 1}});
        row("special beats the rules", dash, "ab-m-12", true, "SP01", "SZ03", true, {{"AB-M-12", "SP01", 3}},
            true);
        row("special keeps unique clear", dash, "AB-M-12", true, "SP01", "SZ11", false,
            {{"AB-M-12", "SP01", 11}});
        row("separator count picks the rule", {sep("A", "-", 2, 2, 1), sep("A", "-", 3, 2, 1)}, "AB-M-12",
            true, "AB-12", "SZ02");
        row("separator count decides even when failing", {sep("C", "-", 3, 2, 1), sep("A", "-", 3, 2, 1)},
            "AB-M-12", false);
        row("one-field separator rule", {sep("A", "-", 1, 1, 1)}, "ABM", false);
        row("separator rule without fields", {sep("A", "-", 0, 1, 1)}, "ABM", false);
        row("length picks the rule", {pos("A", 6, 6, 1), pos("A", 7, 7, 1)}, "ABCDE1M", true, "ABCDE1", "SZ02");
        row("positional rule of length 0", {pos("A", 0, 1, 1)}, "MAB", false);
        row("positional rule without size position", {pos("A", 3, 0, 1)}, "MAB", false);
        row("positional rule without size length", {pos("A", 3, 1, 0)}, "MAB", false);
        row("separator pass before length pass", {pos("A", 7, 7, 1), sep("A", "-", 3, 2, 1)}, "AB-M-1S", true,
            "AB-1S", "SZ02");

        // The expression pass.
        row("expression beats separator count", {sep("A", "-", 3, 2, 1), sep("A", "-", 3, 3, 1, 0, 0, "^Q")},
            "Q1-AB-M", true, "Q1-AB", "SZ02");
        row("matching expression decides even when failing",
            {pos("A", 9, 1, 1, 0, 0, "^Z"), sep("A", "-", 3, 2, 1)}, "ZZ-M-12", false);
        row("empty match does not count", {pos("A", 99, 1, 1, 0, 0, "Z*"), sep("A", "-", 3, 2, 1)}, "AB-M-12",
            true, "AB-12", "SZ02");
        row("non-empty match counts", {pos("A", 99, 1, 1, 0, 0, "Z*"), sep("A", "-", 3, 2, 1)}, "ZB-M-12",
            false);
        row("blank expression is no expression", {pos("A", 99, 1, 1, 0, 0, "  "), sep("A", "-", 3, 2, 1)},
            "AB-M-12", true, "AB-12", "SZ02");
        row("chinese separator through the expression", {sep("A", "号", 8, 5, 1, 0, 0, "号")}, "AB号1M234", true,
            "AB号1234", "SZ02");
        row("chinese separator without expression", {sep("A", "号", 2, 2, 1)}, "AB号M", false);
        row("chinese expression", {pos("A", 0, 4, 1, 0, 0, "^款[0-9]+")}, "款12M", true, "款12", "SZ02");
        row("expression does not compile", {pos("A", 9, 1, 1, 0, 0, "(["), sep("A", "-", 3, 2, 1)}, "AB-M-12",
            true, "AB-12", "SZ02");
        row("runaway expression gives up",
            {pos("A", 9, 1, 1, 0, 0, "(a+)+$"), sep("A", "!", 2, 2, 1)},
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!M", true,
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "SZ02");

        // The decoders' own marks.
        row("question mark refused", dash, "A?-M-12", false);
        row("grave accent refused", dash, "A`-M-12", false);
        row("grave accent refused by position", {pos("A", 6, 6, 1)}, "AB`CDM", false);
        row("special may hold a question mark", dash, "A?-M-12", true, "SP02", "SZ01", false,
            {{"A?-M-12", "SP02", 1}});
    }
    void scan()
    {
        QFETCH(Rules, rules);
        QFETCH(Specials, specials);
        QFETCH(QString, barcode);
        QFETCH(bool, uniqueBefore);
        TempProgramDir dir;  // a broken expression is logged there
        SetBarcodeRules(rules);
        TestLookups lookups;
        lookups.specials = specials;
        QString goods = QStringLiteral("<unset>"), column = QStringLiteral("<unset>");
        bool unique = uniqueBefore;
        QFETCH(bool, ok);
        QCOMPARE(ScanBarcode(barcode, goods, column, lookups, unique), ok);
        if (!ok)
            return;
        QTEST(goods, "goods");
        QTEST(column, "column");
        QTEST(unique, "unique");
    }

    void noSizeSeries()
    {
        SetBarcodeRules({sep("A", "-", 3, 2, 1)});
        TestLookups lookups;
        lookups.series.clear();
        lookups.specials = {{"AB-M-12", "SP01", 2}};
        QString goods, column;
        bool unique = false;
        QVERIFY(!ScanBarcode(QStringLiteral("AB-L-12"), goods, column, lookups, unique));
        QVERIFY(ScanBarcode(QStringLiteral("AB-M-12"), goods, column, lookups, unique));
        QCOMPARE(goods, QStringLiteral("SP01"));
    }

    // Only the first 20 rows make rules; a later load clears what it does not fill.
    void loaderSlots()
    {
        Rules rows;
        for (int i = 0; i < 20; ++i)
            rows << pos("A", 30 + i, 1, 1);  // lengths no test barcode has
        rows << sep("A", "-", 3, 2, 1);
        SetBarcodeRules(rows);
        TestLookups lookups;
        QString goods, column;
        bool unique = false;
        QVERIFY(!ScanBarcode(QStringLiteral("AB-M-12"), goods, column, lookups, unique));
        QCOMPARE(BarcodeRules[19].wholeLen, quint8(49));

        SetBarcodeRules({sep("A", "-", 3, 2, 1)});
        QVERIFY(ScanBarcode(QStringLiteral("AB-M-12"), goods, column, lookups, unique));
        for (int i = 1; i < BarcodeRuleCount; ++i) {
            const TSizeBarcodeRule &r = BarcodeRules[i];
            QVERIFY(r.divChar == 0 && r.wholeLen == 0 && r.sizePos == 0 && r.sizeLen == 0 && r.idlePos == 0
                    && r.idleLen == 0 && r.regExp.isEmpty() && !r.compiled);
            QVERIFY(SizeTypeFromArray(r.sizeType).isEmpty());
        }
    }

    void makeRule()
    {
        const TSizeBarcodeRule r = MakeBarcodeRule(sep("男装成人大码系列春夏款", "-/", 266, 258, 1, 0, 0));
        QCOMPARE(r.divChar, u'-');
        QCOMPARE(r.wholeLen, quint8(10));
        QCOMPARE(r.sizePos, quint8(2));
        QCOMPARE(SizeTypeFromArray(r.sizeType), QStringLiteral("男装成人大码系列春夏"));
        QCOMPARE(MakeBarcodeRule(sep("A", "", 1, 1, 1)).divChar, char16_t(0));
    }

    void sizeTypeArray_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("back");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short") << QStringLiteral("男装") << QStringLiteral("男装");
        QTest::newRow("ten") << QStringLiteral("0123456789") << QStringLiteral("0123456789");
        QTest::newRow("long") << QStringLiteral("0123456789AB") << QStringLiteral("0123456789");
    }
    void sizeTypeArray()
    {
        QFETCH(QString, text);
        const std::array<char16_t, 10> a = SizeTypeToArray(text);
        for (qsizetype i = text.size(); i < 10; ++i)
            QCOMPARE(a[i], char16_t(0));
        QTEST(SizeTypeFromArray(a), "back");
    }

    // The expression is kept as Unicode text, cut after 200 characters and never
    // inside one.
    void expressionKeptAsUnicode()
    {
        const QString wide = QString::fromUtf8("\xF0\xA0\x80\x80");  // U+20000, two UTF-16 units
        const QString expr = QString(199, u'a') + wide + QStringLiteral("bbb");
        const TSizeBarcodeRule r = MakeBarcodeRule(pos("A", 9, 1, 1, 0, 0, expr.toUtf8().constData()));
        QCOMPARE(r.regExp, QString(199, u'a') + wide);
        QVERIFY(r.compiled);
        QVERIFY(r.compiled->matches((QString(199, u'a') + wide).toUtf8()));
        QVERIFY(!r.compiled->matches(QString(199, u'a').toUtf8()));
    }

    // A search that runs into the match limit counts as no match, even where an
    // unlimited one would go on to find "x".
    void matchLimit_data()
    {
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<bool>("matches");
        QTest::newRow("short") << QByteArray("a!x") << true;
        QTest::newRow("runaway") << QByteArray(20, 'a') + "!x" << false;
    }
    void matchLimit()
    {
        QFETCH(QByteArray, subject);
        const auto re = BarcodeRegExp::compile(QStringLiteral("(?:(a+)+$)|x"), nullptr);
        QVERIFY(re);
        QTEST(re->matches(subject), "matches");
    }

    // A broken expression is written to the error log once per load, not per scan.
    void brokenExpressionLogged()
    {
        TempProgramDir dir;
        QString error;
        QVERIFY(!BarcodeRegExp::compile(QStringLiteral("(["), &error));
        QVERIFY(!error.isEmpty());

        SetBarcodeRules({pos("男装", 9, 1, 1, 0, 0, "(["), sep("A", "-", 3, 2, 1)});
        TestLookups lookups;
        QString goods, column;
        bool unique = false;
        for (int i = 0; i < 3; ++i)
            QVERIFY(ScanBarcode(QStringLiteral("AB-M-12"), goods, column, lookups, unique));
        QFile log(dir.file(QStringLiteral("Errlog.txt")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = Gbk::decode(log.readAll());
        QCOMPARE(text.count(QStringLiteral("\r\n")), 1);
        QVERIFY(text.contains(QStringLiteral("男装")));
        QVERIFY(text.contains(QStringLiteral("([")));
    }
};

QTEST_GUILESS_MAIN(TstBarcodeScan)
#include "tst_barcodescan.moc"
