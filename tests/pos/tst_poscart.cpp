// The till's cart: lines made from given picks, merging, tag prices and
// discounts, the arithmetic between quantity, price and amount, and scans.
#include "MessageSink.h"
#include "PosTill.h"
#include "PosMainCart.h"
#include "PosMainPost.h"
#include "PosMainShelf.h"
#include "TempProgramDir.h"

#include <QtTest>

namespace {

// The cart's lines in order, with the cart's current row restored afterwards.
QStringList lines(TPosCart &cart) { return cartLineValues(cart); }

// Reads from the cart's current row, so it shows the line the cart last added or edited.
QString field(TPosCart &cart, const char *name) { return cart.tdPos.FieldByName(QLatin1String(name)).AsString(); }

}  // namespace

// Each test opens a fresh PosBook and cart, so no rows pass from one test to the next.
class TestPosCart : public QObject {
    Q_OBJECT
    TempProgramDir m_programDir;

private slots:
    // Rows give the trade, whether lines stay in order of entry (divRow), the picks and the lines
    // expected as "cgInfo qty price money". With divRow false a pick joins a line of the same
    // goods, batch and size anywhere in the cart. With divRow true it joins only the last line, so
    // A, B, A stays three lines while A, A becomes one.
    void picks_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<bool>("divRow");
        QTest::addColumn<QList<TPosPick>>("picks");
        QTest::addColumn<QStringList>("expected");
        using L = QList<TPosPick>;
        // A pick of -1 against a line of 1 leaves quantity 0 and the line goes; with no line to
        // take from, -1 makes a line of its own at -5.
        QTest::newRow("take back a line of 1") << int(TIndustry::Spares) << false << L{pick("F1", 1, "5"), pick("F1", -1, "5")} << QStringList{};
        QTest::newRow("take back off the cart") << int(TIndustry::Spares) << false << L{pick("F1", -1, "5")}
                                                << QStringList{"F1 牛奶(盒) -1 5 -5"};
        QTest::newRow("A, B, A merged") << int(TIndustry::Spares) << false << L{pick("F1", 1, "5"), pick("F2", 1, "3.5"), pick("F1", 1, "5")}
                                        << QStringList{"F1 牛奶(盒) 2 5 10", "F2 面包(个) 1 3.5 3.5"};
        QTest::newRow("A, B, A by time") << int(TIndustry::Spares) << true << L{pick("F1", 1, "5"), pick("F2", 1, "3.5"), pick("F1", 1, "5")}
                                         << QStringList{"F1 牛奶(盒) 1 5 5", "F2 面包(个) 1 3.5 3.5", "F1 牛奶(盒) 1 5 5"};
        QTest::newRow("A, A by time") << int(TIndustry::Spares) << true << L{pick("F1", 1, "5"), pick("F1", 1, "5")}
                                      << QStringList{"F1 牛奶(盒) 2 5 10"};
        // The second pick, typed as f1, joins F1 in spite of the case and keeps the line's price:
        // 3 × 5 = 15, not 5 + 2 × 7.
        QTest::newRow("a merged pick keeps the line's price") << int(TIndustry::Spares) << false << L{pick("F1", 1, "5"), pick("f1", 2, "7")}
                                                              << QStringList{"F1 牛奶(盒) 3 5 15"};
        // An unregistered code still gets a line, with empty name and unit, hence the double
        // space.
        QTest::newRow("a goods not registered") << int(TIndustry::Spares) << false << L{pick("X9", 1, "0")} << QStringList{"X9  1 0 0"};
        // Each lot date keeps its own line, and a pick without a lot stays apart from both.
        QTest::newRow("food batches apart") << int(TIndustry::Food) << false
                                            << L{pick("F1", 1, "5", "2026-01-01"), pick("F1", 1, "5", "2026-02-01"), pick("F1", 1, "5", "2026-01-01"), pick("F1", 1, "5")}
                                            << QStringList{"F1(2026-01-01)牛奶(盒) 2 5 10", "F1(2026-02-01)牛奶(盒) 1 5 5", "F1牛奶(盒) 1 5 5"};
        QTest::newRow("garment sizes apart") << int(TIndustry::Garment) << false
                                             << L{pick("G1", 1, "100", "", 3, "L"), pick("G1", 1, "100", "", 2, "M"), pick("G1", 1, "100", "", 3, "L")}
                                             << QStringList{"G1(L)男装衬衫(件) 2 100 200", "G1(M)男装衬衫(件) 1 100 100"};
        // With divRow the second M pick merges into the M line just before it, while the L line
        // stays apart.
        QTest::newRow("garment by time, another size") << int(TIndustry::Garment) << true
                                                       << L{pick("G1", 1, "100", "", 3, "L"), pick("G1", 1, "100", "", 2, "M"), pick("G1", 1, "100", "", 2, "M")}
                                                       << QStringList{"G1(L)男装衬衫(件) 1 100 100", "G1(M)男装衬衫(件) 2 100 200"};
    }
    void picks()
    {
        QFETCH(int, industry);
        QFETCH(bool, divRow);
        QFETCH(QList<TPosPick>, picks);
        QFETCH(QStringList, expected);
        PosBook pb;
        QVERIFY(pb.open(TIndustry(industry)));
        TPosCart cart(pb.book());
        cart.divRow = divRow;
        // Name and unit come from tdCargo by the pick's code as given.
        for (const TPosPick &p : picks)
            cart.AddPick(p, pb.book().tdCargo.Lookup(QStringLiteral("cargo"), p.cargo, QStringLiteral("cgName")).toString(),
                         pb.book().tdCargo.Lookup(QStringLiteral("cargo"), p.cargo, QStringLiteral("unit")).toString());
        QCOMPARE(lines(cart), expected);
        // In both garment rows the first line comes from the L pick with size 3, so the stored
        // sizeIndex is the pick's.
        if (TIndustry(industry) == TIndustry::Garment && !expected.isEmpty()) {
            cart.tdPos.First();
            QCOMPARE(cart.tdPos.FieldByName(QStringLiteral("sizeIndex")).AsInteger(), 3);
        }
    }

    // With set prices on, setPrice holds the goods' tag price and discount is price over tag to
    // four places: G1 100 / 150 = 0.6667. A price above the tag gives 1; tag 0 (G2) gives 0; an
    // unknown code gives 1. The last two show 99999999.99 as tag.
    void tagPriceAndDiscount_data()
    {
        QTest::addColumn<QString>("cargo");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("discount");
        QTest::newRow("below the tag") << "G1" << "100" << "150" << "0.6667";
        QTest::newRow("above the tag") << "AB12" << "500" << "400" << "1";
        QTest::newRow("no tag price") << "G2" << "50" << "99999999.99" << "0";
        QTest::newRow("not registered") << "X9" << "20" << "99999999.99" << "1";
    }
    void tagPriceAndDiscount()
    {
        QFETCH(QString, cargo);
        QFETCH(QString, price);
        QFETCH(QString, tag);
        QFETCH(QString, discount);
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment, true));
        TPosCart cart(pb.book());
        // Size 2 named M; name and unit are passed empty, since only the price columns are
        // checked.
        TPosPick p = pick("", 1, "0", "", 2, "M");
        p.cargo = cargo;
        p.price = *Currency::parse(price);
        cart.AddPick(p, QString(), QString());
        QCOMPARE(cart.tdPos.FieldByName(QStringLiteral("setPrice")).AsCurrency().toPlainString(), tag);
        QCOMPARE(cart.tdPos.FieldByName(QStringLiteral("discount")).AsCurrency().toPlainString(), discount);
    }

    // A line from AddReturn stays apart from the sale line of the same goods and size. sizePos 2
    // comes out as sizeIndex 3, L's place in the series. The return is the current row, so its
    // discount is 90 / 150 = 0.6 against G1's tag of 150.
    void returnLine()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment, true));
        TPosCart cart(pb.book());
        cart.AddPick(pick("G1", 1, "100", "", 3, "L"), QStringLiteral("男装衬衫"), QStringLiteral("件"));
        TPosReturn r;
        r.cargo = QStringLiteral("G1");
        r.sizePos = 2;
        r.sizeName = QStringLiteral("L");
        r.qty = Currency::fromInt(2);
        r.price = cur("90");
        cart.AddReturn(r);   // never merged
        QCOMPARE(lines(cart), QStringList({"G1(L)男装衬衫(件) 1 100 100", "G1(L)男装衬衫(件) -2 90 -180"}));
        QCOMPARE(cart.tdPos.FieldByName(QStringLiteral("sizeIndex")).AsInteger(), 3);
        QCOMPARE(field(cart, "discount"), QStringLiteral("0.6"));
    }

    // PickFromConfirm keeps a whole typed quantity as it is. A fraction falls back to one unit
    // with the sign of add, and a price that is no number becomes 0.
    void confirmAnswer_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("gotQty");
        QTest::addColumn<QString>("gotPrice");
        QTest::newRow("as typed") << true << "3" << "12.5" << "3" << "12.5";
        QTest::newRow("a fraction adds one") << true << "2.5" << "12" << "1" << "12";
        QTest::newRow("a fraction takes one back") << false << "2.5" << "12" << "-1" << "12";
        QTest::newRow("no number as price") << true << "2" << "abc" << "2" << "0";
    }
    void confirmAnswer()
    {
        QFETCH(bool, add);
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(QString, gotQty);
        QFETCH(QString, gotPrice);
        TPosConfirm c;
        c.qtyText = qty;
        c.priceText = price;
        // The base pick carries +1 or -1 to match add, as the till's picks do.
        const TPosPick p = PickFromConfirm(pick("F1", add ? 1 : -1), c, add);
        QCOMPARE(p.qty.toPlainString(), gotQty);
        QCOMPARE(p.price.toPlainString(), gotPrice);
    }

    // Editing one of quantity, price and amount recomputes the others for F5, tag 50: money 100
    // over qty 3 gives price 33.3333 and discount 33.3333 / 50 = 0.6667. Price 60 gives 3 × 60 =
    // 180 and discount 1, though 60 / 50 is 1.2. Qty 2 gives 120, and qty 0 removes the line.
    void arithmetic()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares, true));
        TPosCart cart(pb.book());
        cart.AddPick(pick("F5", 3, "50"), QStringLiteral("老酒"), QStringLiteral("瓶"));
        Dataset &ds = cart.tdPos;
        auto set = [&](const char *f, const char *v) {
            ds.Edit();
            ds.FieldByName(QLatin1String(f)).setAsCurrency(cur(v));
            ds.Post();
        };
        set("actMoney", "100");
        QCOMPARE(lines(cart), QStringList{"F5 老酒(瓶) 3 33.3333 100"});
        QCOMPARE(field(cart, "discount"), QStringLiteral("0.6667"));
        set("actPrice", "60");
        QCOMPARE(lines(cart), QStringList{"F5 老酒(瓶) 3 60 180"});
        QCOMPARE(field(cart, "discount"), QStringLiteral("1"));
        set("qty", "2");
        QCOMPARE(lines(cart), QStringList{"F5 老酒(瓶) 2 60 120"});
        set("qty", "0");
        QCOMPARE(lines(cart), QStringList{});

        // Amounts are fixed-point, so 0.1 + 0.2 sums to exactly 0.3.
        cart.AddPick(pick("F1", 1, "0.1"), QString(), QString());
        cart.AddPick(pick("F2", 1, "0.2"), QString(), QString());
        Currency sum;
        for (ds.First(); !ds.Eof(); ds.Next())
            sum += ds.FieldByName(QStringLiteral("actMoney")).AsCurrency();
        QCOMPARE(sum, cur("0.3"));
        // DivideCurrency rounds to four places: -2 / 3 becomes -0.6667. Dividing by a zero amount
        // gives zero instead of an error.
        QCOMPARE(DivideCurrency(cur("100"), cur("3")), cur("33.3333"));
        QCOMPARE(DivideCurrency(cur("-2"), cur("3")), cur("-0.6667"));
        QCOMPARE(DivideCurrency(cur("1"), Currency()), Currency());
    }

    // A Garment quantity must be whole: typing 2.5 shows one message through the scripted sink and
    // leaves 2, while 3 is kept and posting gives 3 × 100 = 300.
    void garmentWholeQuantities()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        TPosCart cart(pb.book());
        cart.AddPick(pick("G1", 2, "100", "", 1, "S"), QString(), QString());
        cart.tdPos.Edit();
        cart.tdPos.FieldByName(QStringLiteral("qty")).setText(QStringLiteral("2.5"));
        QCOMPARE(sink.texts(), QStringList{"数量必须是整数！"});
        QCOMPARE(field(cart, "qty"), QStringLiteral("2"));
        cart.tdPos.FieldByName(QStringLiteral("qty")).setText(QStringLiteral("3"));
        cart.tdPos.Post();
        QCOMPARE(field(cart, "qty"), QStringLiteral("3"));
        QCOMPARE(field(cart, "actMoney"), QStringLiteral("300"));
    }

    // The barcodes join goods code and size name with '-', the series' divider. A second
    // AB12-M-0001 is Repeated and adds nothing, yet G1-XL-1 adds twice. An unknown code, or XS,
    // which is not in the series, is Unknown. Lines take the retail price (AB12 300, not its tag
    // 400), and XL, the fourth size, has sizeIndex 4.
    void garmentScans()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment, true));
        TPosCart cart(pb.book());
        Dataset noShelf;
        QCOMPARE(cart.ScanBarcode(QStringLiteral("AB12-M-0001"), noShelf), TPosCart::Scan::Added);
        QCOMPARE(cart.ScanBarcode(QStringLiteral("AB12-M-0001"), noShelf), TPosCart::Scan::Repeated);
        // A barcode that ends another one scanned is a barcode of its own.
        QCOMPARE(cart.ScanBarcode(QStringLiteral("B12-M-0001"), noShelf), TPosCart::Scan::Added);
        QCOMPARE(cart.ScanBarcode(QStringLiteral("AB12-M-0002"), noShelf), TPosCart::Scan::Added);
        QCOMPARE(cart.ScanBarcode(QStringLiteral("G1-XL-1"), noShelf), TPosCart::Scan::Added);
        QCOMPARE(cart.ScanBarcode(QStringLiteral("G1-XL-1"), noShelf), TPosCart::Scan::Added);   // not a one-off
        QCOMPARE(cart.ScanBarcode(QStringLiteral("ZZ"), noShelf), TPosCart::Scan::Unknown);
        QCOMPARE(cart.ScanBarcode(QStringLiteral("G1-XS-1"), noShelf), TPosCart::Scan::Unknown);
        QCOMPARE(lines(cart), QStringList({"AB12(M)风衣(件) 2 300 600", "B12(M)马甲(件) 1 60 60", "G1(XL)男装衬衫(件) 2 100 200"}));
        cart.tdPos.Last();
        QCOMPARE(cart.tdPos.FieldByName(QStringLiteral("sizeIndex")).AsInteger(), 4);
        QVERIFY(cart.tdPos.FieldByName(QStringLiteral("setPrice")).IsNull());   // scans take no tag price
        // After Clear the cart no longer reports the earlier barcode as repeated, so AB12-M-0001
        // is Added again.
        cart.Clear();
        QCOMPARE(cart.ScanBarcode(QStringLiteral("AB12-M-0001"), noShelf), TPosCart::Scan::Added);   // a new cart
    }

    // Food: two scans of 6902 make one F2 line at batch 2026-03-09. F3's batch, 2026-03-10, is
    // day() itself and is not carried, so its lot is empty. F1 takes 2026-01-01. Spares lines have
    // no lots, so lots stays empty and is not read. 777 matches no barcode.
    void foodAndSparesScans_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("lots");
        QTest::newRow("food: yesterday's batch carried, today's not")
            << int(TIndustry::Food) << QStringList{"6902", "6903", "6901", "6902"}
            << QStringList{"F2(2026-03-09)面包(个) 2 3.5 7", "F3饼干*%_'(包) 1 2 2", "F1(2026-01-01)牛奶(盒) 1 5 5"}
            << QStringList{"2026-03-09", "", "2026-01-01"};
        QTest::newRow("spares") << int(TIndustry::Spares) << QStringList{"6901", "6901", "6904"}
                                << QStringList{"F1牛奶(盒) 2 5 10", "F4果汁(瓶) 1 8 8"} << QStringList{};
    }
    void foodAndSparesScans()
    {
        QFETCH(int, industry);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, lots);
        PosBook pb;
        QVERIFY(pb.open(TIndustry(industry)));
        Dataset shelf;
        DefinePosShelfFields(shelf, pb.book().FIndustry, pb.book().FSizes, pb.book().FCargoLen);
        PosShelfRead read;
        read.industry = pb.book().FIndustry;
        read.sizes = pb.book().FSizes;
        read.place = QString::fromUtf8(PosBook::kShop);
        read.upTo = PosBook::day();
        QVERIFY(ReadPosShelf(pb.conn(), shelf, read));
        TPosCart cart(pb.book());
        for (const QString &c : codes)
            QCOMPARE(cart.ScanBarcode(c, shelf), TPosCart::Scan::Added);
        QCOMPARE(cart.ScanBarcode(QStringLiteral("777"), shelf), TPosCart::Scan::Unknown);
        QCOMPARE(lines(cart), expected);
        QStringList got;
        if (!lots.isEmpty())
            for (cart.tdPos.First(); !cart.tdPos.Eof(); cart.tdPos.Next())
                got << cart.tdPos.FieldByName(QStringLiteral("lotDate")).AsDateTime().date().toString(Qt::ISODate);
        QCOMPARE(got, lots);
    }

    // A Food scan sells from the goods' first batch with stock left on the
    // shelf; when every batch is sold out, from the first again.
    void foodScanPassesSoldOutBatch()
    {
        // The shelf is read at kShop up to day(). Each scanned() call uses a fresh cart, so its
        // lines show that one scan alone.
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Food));
        Dataset shelf;
        DefinePosShelfFields(shelf, pb.book().FIndustry, pb.book().FSizes, pb.book().FCargoLen);
        PosShelfRead read;
        read.industry = pb.book().FIndustry;
        read.place = QString::fromUtf8(PosBook::kShop);
        read.upTo = PosBook::day();
        QVERIFY(ReadPosShelf(pb.conn(), shelf, read));
        // Locate makes the batch the shelf's current row, whose qty is then deducted whole; the
        // QVERIFY on qty fails if that batch has no stock left.
        const auto sellOut = [&](const char *lot) {
            QVERIFY(shelf.Locate(QStringLiteral("cargo;lotDate"), QVariantList{"F1", QDate::fromString(QLatin1String(lot), Qt::ISODate)}));
            TCartRow row;
            row.cargo = QStringLiteral("F1");
            row.lotDate = QDate::fromString(QLatin1String(lot), Qt::ISODate);
            row.qty = shelf.FieldByName(QStringLiteral("qty")).AsCurrency();
            QVERIFY(row.qty > Currency());
            DeductShelf(shelf, {row}, TIndustry::Food, pb.book().tdCargo);
        };
        const auto scanned = [&] {
            TPosCart cart(pb.book());
            cart.ScanBarcode(QStringLiteral("6901"), shelf);
            return lines(cart);
        };
        sellOut("2026-01-01");
        QCOMPARE(scanned(), QStringList{"F1(2026-02-01)牛奶(盒) 1 5 5"});
        sellOut("2026-02-01");
        QCOMPARE(scanned(), QStringList{"F1(2026-01-01)牛奶(盒) 1 5 5"});
    }

    // A Food scan joins the goods' line whatever its batch.
    void foodScanJoinsAnotherBatch()
    {
        // The existing F1 line has lot 2026-02-01. The scan, with an empty shelf, adds to it for 2
        // × 5 = 10, and the line keeps that lot.
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Food));
        TPosCart cart(pb.book());
        Dataset noShelf;
        cart.AddPick(pick("F1", 1, "5", "2026-02-01"), QStringLiteral("牛奶"), QStringLiteral("盒"));
        QCOMPARE(cart.ScanBarcode(QStringLiteral("6901"), noShelf), TPosCart::Scan::Added);
        QCOMPARE(lines(cart), QStringList{"F1(2026-02-01)牛奶(盒) 2 5 10"});
    }
};

// QTEST_MAIN runs the tests with a full application object, unlike the core-only main of the
// writer tests.
QTEST_MAIN(TestPosCart)
#include "tst_poscart.moc"
