/*
 * Tests for the constant tables and the industry helpers: how ParseIndustry reads stored text,
 * that IndustryText and ParseIndustry round-trip, where the bill and print tables agree and
 * differ, fixed query indexes, the pairing of cargo field names with their captions, and the RGB
 * values that WinColor::toQColor gives for chosen summary colours. Data-driven slots take their
 * rows from the matching _data slot.
 */
#include "TavuConsts.h"
#include "WinColor.h"

#include <QSet>
#include <QTest>

class TstTavuConsts : public QObject {
    Q_OBJECT
private slots:
    void parseIndustry_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("industry");
        // Industries are carried as plain ints, so the column and the QCOMPARE in parseIndustry
        // work on int rather than on the enum.
        const int garment = int(TIndustry::Garment), food = int(TIndustry::Food), spares = int(TIndustry::Spares);
        QTest::newRow("Garment") << "Garment" << garment;
        QTest::newRow("gARMENT") << "gARMENT" << garment;
        QTest::newRow("Food") << "Food" << food;
        QTest::newRow("FOOD") << "FOOD" << food;
        QTest::newRow("fOoD") << "fOoD" << food;
        QTest::newRow("Spares") << "Spares" << spares;
        QTest::newRow("spares") << "spares" << spares;
        // Anything that is not one of the three words, ignoring case, falls back to Garment: an
        // empty or null string, an unknown word, and even a leading space.
        QTest::newRow("empty") << "" << garment;
        QTest::newRow("null") << QString() << garment;
        QTest::newRow("other word") << "Shoes" << garment;
        QTest::newRow("padded") << " Food" << garment;
    }
    void parseIndustry()
    {
        QFETCH(QString, stored);
        QFETCH(int, industry);
        QCOMPARE(int(ParseIndustry(stored)), industry);
    }

    void storedTextReadsBack()
    {
        // Ordinals are the industry argument of the schema builders.
        const QList<std::pair<TIndustry, int>> trades = {{TIndustry::Spares, 0}, {TIndustry::Food, 1}, {TIndustry::Garment, 2}};
        // Each industry's text must parse back to the same industry, and its ordinal is fixed at
        // Spares 0, Food 1, Garment 2.
        for (const auto &[trade, ordinal] : trades) {
            QCOMPARE(int(trade), ordinal);
            QCOMPARE(ParseIndustry(IndustryText(trade)), trade);
        }
        QCOMPARE(IndustryText(TIndustry::Food), QStringLiteral("Food"));
    }

    void billAndPrintTablesDifferFromIndexFour()
    {
        // Indexes 0 to 3 are shared; after that the print table has no SZD, so PrintBillCodes[4]
        // is SKD (BillCodes[5]) and PrintBillCodes[5] is POS.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(PrintBillCodes[i], BillCodes[i]);
            QCOMPARE(PrintBillNames[i], BillNames[i]);
        }
        QCOMPARE(BillCodes[4], u"SZD");
        QCOMPARE(BillNames[4], u"收支单");
        QCOMPARE(PrintBillCodes[4], u"SKD");
        QCOMPARE(BillCodes[5], u"SKD");
        QCOMPARE(PrintBillCodes[5], u"POS");
        QCOMPARE(PrintBillNames[5], u"零售单");
    }

    void queryIndexes()
    {
        QCOMPARE(QueryCodes[6], u"qUKC");
        QCOMPARE(QueryNames[6], u"货品库存统计");
        QCOMPARE(QueryCodes[9], u"qHKC");
        QCOMPARE(QueryNames[9], u"钱款进销存一览");
    }

    void cargoCaptions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("caption");
        QTest::newRow("first") << "cargo" << "货号";
        QTest::newRow("tag price") << "setPrice" << "标牌价";
        QTest::newRow("bill number") << "billID" << "单据号";
        QTest::newRow("tag money") << "setMoney" << "标价金额";
        QTest::newRow("member") << "rowVip" << "VIP";
        QTest::newRow("shelf grade") << "safeRate" << "保质程度";
        QTest::newRow("last") << "QMqty" << "期末";
    }
    void cargoCaptions()
    {
        QFETCH(QString, field);
        QFETCH(QString, caption);
        // A caption sits at the same index as its field name, so the two arrays are read as
        // parallel lists.
        const auto it = std::find(CargoFieldNames.begin(), CargoFieldNames.end(), field);
        QVERIFY(it != CargoFieldNames.end());
        QCOMPARE(CargoFieldCaptions[it - CargoFieldNames.begin()], caption);
    }

    void fieldNamesAreUnique()
    {
        // A repeated name would leave the caption of its second place unreachable.
        QSet<QString> seen;
        for (QStringView name : CargoFieldNames) {
            QVERIFY2(!seen.contains(name.toString()), qPrintable(name.toString()));
            seen.insert(name.toString());
        }
    }

    void summaryColoursAreBlueGreenRed()
    {
        QCOMPARE(WinColor::toQColor(BillInfoColors[0]), QColor(0xBB, 0x00, 0x00));   // dark red
        QCOMPARE(WinColor::toQColor(BillInfoColors[2]), QColor(0xFF, 0xFF, 0x44));
        QCOMPARE(WinColor::toQColor(BillInfoColors[5]), QColor(0x00, 0x00, 0xAE));   // dark blue
        QCOMPARE(WinColor::toQColor(BillInfoColors[9]), QColor(0x00, 0x44, 0xC4));
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstTavuConsts)
#include "tst_tavuconsts.moc"
