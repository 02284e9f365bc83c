// The goods-bill body without its window, on real books: the fields in their
// order and types for each trade and bill, the lookups on the goods list
// (without regard to case), the tag amount, the batch date's text, the grid's
// columns and the size titles of a series.
#include "CargoBook.h"

#include "AncDatCargoBody.h"

#include <QtTest>

class TestAncDatCargoBody : public QObject {
    Q_OBJECT

    static QStringList names(const Dataset &ds)
    {
        QStringList out;
        for (int i = 0; i < ds.FieldCount(); ++i)
            out << ds.Fields(i).fieldName();
        return out;
    }

private slots:
    void fieldsInOrder_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<bool>("setPrice");
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("fields");
        QTest::newRow("garment sales, tag prices")
            << int(TIndustry::Garment) << true << "XSD"
            << "id billID cargo cgName unit setPrice SZ01 SZ02 SZ03 SZ04 SZ05 qty actPrice actMoney discount setMoney "
               "rowMark rowVip rowTime sizeType";
        QTest::newRow("garment purchase") << int(TIndustry::Garment) << false << "JHD"
                                          << "id billID cargo cgName unit SZ01 SZ02 SZ03 SZ04 SZ05 qty actPrice "
                                             "actMoney rowMark sizeType";
        QTest::newRow("food transfer") << int(TIndustry::Food) << false << "DBD"
                                       << "id billID cargo lotDate cgName unit qty actPrice actMoney rowMark";
        QTest::newRow("spares sales, tag prices")
            << int(TIndustry::Spares) << true << "XSD"
            << "id billID cargo cgName unit setPrice qty actPrice actMoney discount setMoney rowMark rowVip rowTime";
    }
    void fieldsInOrder()
    {
        QFETCH(int, industry);
        QFETCH(bool, setPrice);
        QFETCH(QString, bill);
        QFETCH(QString, fields);
        CargoBook b;
        QVERIFY(TIndustry(industry) == TIndustry::Garment ? b.openGarment(setPrice)
                                                          : b.openPlain(TIndustry(industry), setPrice));
        Dataset body(&b.book->cnMain);
        const CargoBodyShape shape = MakeCargoBodyFields(body, *b.book, bill);
        QCOMPARE(names(body).join(' '), fields);
        // The grid shows every field but the keys and the series, in the same order.
        QStringList shown = names(body);
        shown.removeAll("id");
        shown.removeAll("billID");
        shown.removeAll("sizeType");
        QCOMPARE(CargoBodyColumns(shape), shown);
        // Every data field is a column of the row table: the body opens on it.
        b.openBody(body, bill, 1);
        QVERIFY(body.Active());
        QCOMPARE(body.FieldByName("qty").dataType(), DbType::Bcd);
        QCOMPARE(body.FieldByName("actMoney").dataType(), DbType::Currency);
        QCOMPARE(body.FieldByName("cargo").displayLabel(), b.book->FColNameCargo);
        QCOMPARE(body.FieldByName("cgName").displayLabel(), b.book->FColNameCgName);
        QCOMPARE(body.FieldByName("actPrice").displayLabel(), QStringLiteral("单价"));
    }

    void lookupsAndTagAmount()
    {
        CargoBook b;
        QVERIFY(b.openGarment(true));
        b.goods("A01", "衬衫", "童装", "99.5");
        b.run("INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney, SZ01) VALUES(7, 'a01', 1.5, 80, 120, 1)");
        b.run("INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney) VALUES(7, 'Z99', 2, 5, 10)");
        Dataset body(&b.book->cnMain);
        MakeCargoBodyFields(body, *b.book, "XSD");
        b.openBody(body, "XSD", 7);
        QCOMPARE(body.RecordCount(), 2);
        // A code typed in small letters still finds its goods, as the book's keys compare.
        QCOMPARE(body.FieldByName("cgName").AsString(), QStringLiteral("衬衫"));
        QCOMPARE(body.FieldByName("unit").AsString(), QStringLiteral("件"));
        QCOMPARE(body.FieldByName("sizeType").AsString(), QStringLiteral("童装"));
        QCOMPARE(body.FieldByName("setMoney").AsCurrency(), *Currency::parse("149.25"));
        body.Next();
        QVERIFY(body.FieldByName("cgName").IsNull());   // not registered: empty
        QCOMPARE(body.FieldByName("setMoney").AsCurrency(), Currency());
        // The tag amount follows the quantity while the row is edited.
        body.First();
        body.Edit();
        body.FieldByName("qty").setAsString("0.0003");
        QCOMPARE(body.FieldByName("setMoney").AsCurrency(), *Currency::parse("0.0299"));   // 0.02985 half away
        body.Cancel();
    }

    void oldBatchDateShowsEmpty()
    {
        CargoBook b;
        QVERIFY(b.openPlain(TIndustry::Food));
        b.run("INSERT INTO JHDdtl(billID, cargo, lotDate, qty) VALUES(3, 'F1', '1900-12-31', 1)");
        b.run("INSERT INTO JHDdtl(billID, cargo, lotDate, qty) VALUES(3, 'F2', '1901-01-01', 1)");
        Dataset body(&b.book->cnMain);
        MakeCargoBodyFields(body, *b.book, "JHD");
        b.openBody(body, "JHD", 3);
        QCOMPARE(body.FieldByName("lotDate").DisplayText(), QString());
        body.Next();
        QVERIFY(!body.FieldByName("lotDate").DisplayText().isEmpty());
    }

    void sizeTitles_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("kids") << "童装" << QStringList{"90", "100", "110", "120", "130"};
        QTest::newRow("adults, one unnamed") << "成人" << QStringList{"S", "M", "L", "XL", ""};
        QTest::newRow("unknown") << "无此系列" << QStringList{"S01", "S02", "S03", "S04", "S05"};
        QTest::newRow("none") << "" << QStringList{"S01", "S02", "S03", "S04", "S05"};
    }
    void sizeTitles()
    {
        QFETCH(QString, series);
        QFETCH(QStringList, titles);
        CargoBook b;
        QVERIFY(b.openGarment());
        b.book->tdSize.Last();
        const int at = b.book->tdSize.RecNo();
        QCOMPARE(CargoSizeTitles(*b.book, series), titles);
        for (int k = 0; k <= titles.size() + 1; ++k)   // one title alike; none outside the sizes
            QCOMPARE(CargoSizeTitle(*b.book, series, k), k >= 1 && k <= titles.size() ? titles[k - 1] : QString());
        QCOMPARE(b.book->tdSize.RecNo(), at);   // the shared list did not move
    }
};

QTEST_MAIN(TestAncDatCargoBody)
#include "tst_ancdatcargobody.moc"
