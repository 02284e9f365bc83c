// The goods-bill row rules without a window: the row arithmetic and its
// rounding in one table, and the two row tools (merge, negate) on the body of
// real books.
#include "CargoBook.h"

#include "AncDatCargoRules.h"

#include <QtTest>

// Registered so CargoDriver can serve as a QTest data column.
Q_DECLARE_METATYPE(CargoDriver)

namespace {

// Parses Latin-1 text and dereferences the result unchecked, so every text passed in must be a
// valid number.
Currency c(const char *text) { return *Currency::parse(QString::fromLatin1(text)); }

QString plain(Currency v) { return v.toPlainString(); }

}  // namespace

class TestAncDatCargoRules : public QObject {
    Q_OBJECT

    // The body's rows as "code qty price money [sizes]" lines, in order.
    static QStringList bodyLines(Dataset &body, const CargoBodyShape &shape)
    {
        QStringList out;
        for (body.First(); !body.Eof(); body.Next()) {
            QStringList parts{body.FieldByName("cargo").AsString(), plain(body.FieldByName("qty").AsCurrency()),
                              plain(body.FieldByName("actPrice").AsCurrency()),
                              plain(body.FieldByName("actMoney").AsCurrency())};
            for (int k = 1; k <= shape.sizes; ++k)
                parts << QString::number(body.FieldByName(SizeColumnName(k)).AsInteger());
            out << parts.join(' ');
        }
        return out;
    }
    // Merge and negate post rows through this callback; it holds the body by reference, so the
    // body must outlive it.
    static std::function<void()> poster(Dataset &body)
    {
        return [&body] { body.Post(); };
    }

private slots:
    void arithmetic_data()
    {
        QTest::addColumn<QString>("shape");     // "sizes priceDots moneyDots tag"
        QTest::addColumn<CargoDriver>("driver");
        QTest::addColumn<QString>("in");        // "sizes|qty price money discount setPrice"
        QTest::addColumn<QString>("out");       // "qty price money discount"
        const CargoDriver P = CargoDriver::Price, M = CargoDriver::Money, D = CargoDriver::Discount;
        // 3 × 12.345 = 37.035, which becomes 37.04 with two money decimals; the negative row gives
        // -37.035, which becomes -37.03.
        QTest::newRow("price x qty, half up by the added 0.0000001") << "0 2 2 0" << P << "|3 12.345 0 0 0" << "3 12.345 37.04 0";
        QTest::newRow("negative quantity rounds the other way") << "0 2 2 0" << P << "|-3 12.345 0 0 0" << "-3 12.345 -37.03 0";
        // 10 / 3 = 3.333…, so the price becomes 3.33 with two price decimals, while the amount
        // stays 10.
        QTest::newRow("amount drives the price") << "0 2 2 0" << M << "|3 0 10 0 0" << "3 3.33 10 0";
        QTest::newRow("amount with quantity 0 keeps the price") << "0 2 2 0" << M << "|0 5 10 0 0" << "0 5 10 0";
        // 0.0099 / 2 = 0.00495, below the half at two decimals, so the price comes out 0.
        QTest::newRow("quotient is not rounded to four decimals first")
            << "0 2 2 0" << M << "|2 0 0.0099 0 0" << "2 0 0.0099 0";
        QTest::newRow("product is not rounded to four decimals first")
            << "0 2 2 0" << P << "|0.5 0.0099 0 0 0" << "0.5 0.0099 0 0";
        // A discount of 0.85 on tag 100 gives price 85, and qty 2 gives amount 170.
        QTest::newRow("discount drives price and amount") << "0 2 2 1" << D << "|2 0 0 0.85 100" << "2 85 170 0.85";
        // 83.5 / 100 = 0.835, which becomes 0.84.
        QTest::newRow("price gives the discount") << "0 2 2 1" << P << "|1 83.5 0 0 100" << "1 83.5 83.5 0.84";
        // 999 / 100 = 9.99, above the 9.9 that CargoDiscountAccepted keeps, so the discount comes
        // out 0.
        QTest::newRow("ratio 9.99 gives no discount") << "0 2 2 1" << P << "|1 999 0 0.5 100" << "1 999 999 0";
        QTest::newRow("tag price 0 gives no discount") << "0 2 2 1" << P << "|1 20 0 0.5 0" << "1 20 20 0";
        // 300 / 4 = 75 for the price, and 75 / 100 = 0.75 for the discount.
        QTest::newRow("amount drives price and discount") << "0 2 2 1" << M << "|4 0 300 0 100" << "4 75 300 0.75";
        // Sizes 2 0 1 sum to 3, which replaces the given qty 99, so the amount is 3 × 10 = 30.
        QTest::newRow("sizes give the quantity") << "3 2 2 0" << P << "2 0 1|99 10 0 0 0" << "3 10 30 0";
        // 5 / 2 = 2.5, which becomes 3 with no decimals.
        QTest::newRow("no decimals") << "0 0 0 0" << M << "|2 0 5 0 0" << "2 3 5 0";
        QTest::newRow("no decimals, a half goes up") << "0 0 0 0" << P << "|1 12.5 0 0 0" << "1 12.5 13 0";
        QTest::newRow("four decimals") << "0 4 4 0" << P << "|0.5 1.2345 0 0 0" << "0.5 1.2345 0.6173 0";
        // 1.2345 × 12.3456 = 15.2406…, so the amount is 15.24 with two money decimals while the
        // quantity keeps four.
        QTest::newRow("food quantity with decimals") << "0 4 2 0" << P << "|1.2345 12.3456 0 0 0" << "1.2345 12.3456 15.24 0";
    }
    // shape holds four numbers: sizes, price decimals, money decimals, and 1 when tag prices are
    // used. in holds the sizes before '|' and the values after it; nothing before '|' means a row
    // with no sizes.
    void arithmetic()
    {
        QFETCH(QString, shape);
        QFETCH(CargoDriver, driver);
        QFETCH(QString, in);
        QFETCH(QString, out);
        const QStringList sh = shape.split(' ');
        CargoBodyShape s;
        s.sizes = sh[0].toInt();
        s.priceDots = sh[1].toInt();
        s.moneyDots = sh[2].toInt();
        s.useSetPrice = sh[3] == "1";
        CargoRowValues row;
        const QStringList parts = in.split('|');
        for (const QString &z : parts[0].split(' ', Qt::SkipEmptyParts))
            row.sizes << z.toLongLong();
        const QStringList v = parts[1].split(' ');
        row.qty = *Currency::parse(v[0]);
        row.actPrice = *Currency::parse(v[1]);
        row.actMoney = *Currency::parse(v[2]);
        row.discount = *Currency::parse(v[3]);
        row.setPrice = *Currency::parse(v[4]);
        // Only qty, price, amount and discount of the result are compared, in the order of the out
        // column.
        const CargoRowValues r = CalcCargoRow(row, driver, s);
        QCOMPARE(QStringList({plain(r.qty), plain(r.actPrice), plain(r.actMoney), plain(r.discount)}).join(' '), out);
    }

    void quotientEdges()
    {
        // The exact quotient 0.00495 stays below the half; from 0.0050 it would be 0.01.
        QCOMPARE(CargoRoundQuotient(c("0.0099"), c("2"), 2), Currency());
        QCOMPARE(CargoRoundQuotient(c("0.0050"), c("1"), 2), c("0.01"));
        QCOMPARE(CargoRoundQuotient(c("-10"), c("3"), 2), c("-3.33"));
        QCOMPARE(CargoRoundQuotient(c("10"), c("-3"), 2), c("-3.33"));
        // Two negative prices, as on a return, give the positive ratio 0.84, while mixed signs
        // give zero.
        QCOMPARE(CargoDiscount(c("-83.5"), c("-100")), c("0.84"));   // a return's prices
        QCOMPARE(CargoDiscount(c("-83.5"), c("100")), Currency());
        // 9.9 is the highest accepted discount; 9.91 and any negative value come back as zero.
        QCOMPARE(CargoDiscountAccepted(c("9.91")), Currency());
        QCOMPARE(CargoDiscountAccepted(c("9.9")), c("9.9"));
        QCOMPARE(CargoDiscountAccepted(c("-0.01")), Currency());
    }

    void mergeSameGoodsAndPrice_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("extra");      // an extra column per row: lotDate or rowVip
        QTest::addColumn<QStringList>("rows");   // "code qty price [extra]"
        QTest::addColumn<QStringList>("merged");
        // The lower-case "a" merges with "A" into the first A row: qty 1 + 2 + 0.5 = 3.5, amount
        // 3.5 × 2.5 = 8.75. B stays in second place.
        QTest::newRow("three rows of one code and price")
            << int(TIndustry::Spares) << "JHD" << ""
            << QStringList{"A 1 2.5", "B 1 3", "A 2 2.5", "a 0.5 2.5"}
            << QStringList{"A 3.5 2.5 8.75", "B 1 3 3"};
        QTest::newRow("different prices stay apart")
            << int(TIndustry::Spares) << "JHD" << "" << QStringList{"A 1 2.5", "A 1 2.6"}
            << QStringList{"A 1 2.5 2.5", "A 1 2.6 2.6"};
        // The two January rows merge into qty 5 and amount 10, while the February row stays
        // separate.
        QTest::newRow("food: different batch dates stay apart")
            << int(TIndustry::Food) << "JHD" << "lotDate"
            << QStringList{"F 1 2 2026-01-01", "F 2 2 2026-02-01", "F 4 2 2026-01-01"}
            << QStringList{"F 5 2 10", "F 2 2 4"};
        // The V1 rows merge into qty 2; V2 and the row without a member stay separate.
        QTest::newRow("sales: different members stay apart")
            << int(TIndustry::Spares) << "XSD" << "rowVip" << QStringList{"A 1 2 V1", "A 1 2 V2", "A 1 2 V1", "A 1 2"}
            << QStringList{"A 2 2 4", "A 1 2 2", "A 1 2 2"};
    }
    void mergeSameGoodsAndPrice()
    {
        QFETCH(int, industry);
        QFETCH(QString, bill);
        QFETCH(QString, extra);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, merged);
        CargoBook b;
        QVERIFY(b.openPlain(TIndustry(industry)));
        for (const QString &r : rows) {
            const QStringList p = r.split(' ');
            DbParams params{{":c", p[0]}, {":q", *Currency::parse(p[1])}, {":p", *Currency::parse(p[2])},
                            {":m", *Currency::parse(p[1]) * *Currency::parse(p[2])}};
            if (!extra.isEmpty())
                params.push_back({":x", p.size() > 3 ? DbValue(p[3]) : DbValue::null()});
            // Each amount is inserted as qty × price. The extra column is named only when the row
            // has one, and a row without a fourth value stores null there.
            b.run(QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty, actPrice, actMoney%2) VALUES(1, :c, :q, :p, :m%3)")
                      .arg(bill, extra.isEmpty() ? QString() : ", " + extra, extra.isEmpty() ? QString() : ", :x"),
                  params);
        }
        Dataset body(&b.book->cnMain);
        const CargoBodyShape shape = MakeCargoBodyFields(body, *b.book, bill);
        b.openBody(body, bill, 1);
        // A return of 0 means the merge finished.
        QCOMPARE(MergeCargoRows(body, shape, poster(body)), 0);
        QCOMPARE(bodyLines(body, shape), merged);
    }

    void mergeSizesAndTagAmounts()
    {
        CargoBook b;
        QVERIFY(b.openGarment(true));
        b.goods("G1", "衬衫", "童装", "100");
        // The two rows carry sizes SZ01 2 with SZ03 1, and SZ01 1 with SZ05 4.
        b.run("INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney, discount, SZ01, SZ03) VALUES(1, 'G1', 3, 80, 240, 0.8, 2, 1)");
        b.run("INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney, discount, SZ01, SZ05) VALUES(1, 'G1', 5, 80, 400, 0.8, 1, 4)");
        Dataset body(&b.book->cnMain);
        const CargoBodyShape shape = MakeCargoBodyFields(body, *b.book, "XSD");
        b.openBody(body, "XSD", 1);
        // A row being entered is posted first and merges too.
        body.Append();
        body.FieldByName("cargo").setAsString("G1");
        body.FieldByName("SZ02").setAsInteger(1);
        body.FieldByName("qty").setAsInteger(1);
        body.FieldByName("actPrice").setAsInteger(80);
        // After the appended row is posted, sizes add up to 3 1 1 0 4, so qty is 9 and the amount
        // 9 × 80 = 720. setMoney is 9 × tag 100 = 900, and the discount 0.8 is kept.
        QCOMPARE(MergeCargoRows(body, shape, poster(body)), 0);
        QCOMPARE(bodyLines(body, shape), QStringList{"G1 9 80 720 3 1 1 0 4"});
        QCOMPARE(body.FieldByName("setMoney").AsCurrency(), c("900"));
        QCOMPARE(body.FieldByName("discount").AsCurrency(), c("0.8"));
    }

    void mergeSumThatDoesNotFit()
    {
        CargoBook b;
        QVERIFY(b.openPlain(TIndustry::Spares));
        // The sum of the two quantities, 99999999999 + 1, does not fit, so the merge stops after
        // keeping the first row.
        b.run("INSERT INTO JHDdtl(billID, cargo, qty, actPrice, actMoney) VALUES(1, 'A', 99999999999, 0, 0)");
        b.run("INSERT INTO JHDdtl(billID, cargo, qty, actPrice, actMoney) VALUES(1, 'A', 1, 0, 0)");
        Dataset body(&b.book->cnMain);
        const CargoBodyShape shape = MakeCargoBodyFields(body, *b.book, "JHD");
        b.openBody(body, "JHD", 1);
        // The returned 1 is the code that CargoMergeFailureText puts into its message; the body is
        // left in Browse, not in edit.
        QCOMPARE(MergeCargoRows(body, shape, poster(body)), 1);
        QCOMPARE(CargoMergeFailureText(1), QStringLiteral("合并不完全，请取消本单修改，不要点保存。错误码：1"));
        QCOMPARE(body.State(), DatasetState::Browse);
        QCOMPARE(bodyLines(body, shape), QStringList{"A 99999999999 0 0"});   // the unsaved body as far as merged
    }

    void negateKeepsPricesAndAmounts()
    {
        CargoBook b;
        QVERIFY(b.openGarment(true));
        b.goods("G1", "衬衫", "童装", "100");
        // One positive row, and one negative row with size SZ02 -1, so negating goes both ways.
        b.run("INSERT INTO JHDdtl(billID, cargo, qty, actPrice, actMoney, discount, SZ01, SZ03) VALUES(1, 'G1', 3, 12.345, 37.04, 0.12, 2, 1)");
        b.run("INSERT INTO JHDdtl(billID, cargo, qty, actPrice, actMoney, discount, SZ02) VALUES(1, 'G1', -1, 5, -5, 0.05, -1)");
        Dataset body(&b.book->cnMain);
        const CargoBodyShape shape = MakeCargoBodyFields(body, *b.book, "JHD");
        b.openBody(body, "JHD", 1);
        body.Last();
        // Quantities and sizes change sign while prices stay as they are. The amounts follow,
        // giving -37.04 and 5, and the body returns to row 1 even though it started on the last
        // row.
        NegateCargoRows(body, shape, poster(body));
        QCOMPARE(body.RecNo(), 1);
        QCOMPARE(bodyLines(body, shape), (QStringList{"G1 -3 12.345 -37.04 -2 0 -1 0 0", "G1 1 5 5 0 1 0 0 0"}));
        body.First();
        // setMoney is -3 × tag 100 = -300, while the discount 0.12 is kept.
        QCOMPARE(body.FieldByName("setMoney").AsCurrency(), c("-300"));
        QCOMPARE(body.FieldByName("discount").AsCurrency(), c("0.12"));
    }
};

QTEST_MAIN(TestAncDatCargoRules)
#include "tst_ancdatcargorules.moc"
