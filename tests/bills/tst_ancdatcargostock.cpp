// The goods bills' stock list from the kept stock against the grouped stock
// query of the bills, on books of the three trades.
#include "AncDatCargoEntry.h"
#include "AncDatCargoStock.h"
#include "TavuBasePyCode.h"
#include "TempProgramDir.h"
#include "pos/PosBook.h"

#include <QtTest>

namespace {

// The stock as the bills' view gives it, grouped by the list's group fields.
QStringList groupedLines(PosBook &pb, const QString &place, const QDate &upTo, bool setPrice)
{
    // The group fields follow the trade: Spares groups by goods alone, Food adds the batch date
    // and Garment the size type. For example, a Food book groups by cargo, lotDate, cgName, unit,
    // then attr1 to attr6.
    const TIndustry ind = pb.book().FIndustry;
    QStringList group{QStringLiteral("cargo")};
    if (ind != TIndustry::Spares)
        group << (ind == TIndustry::Food ? QStringLiteral("lotDate") : QStringLiteral("sizeType"));
    group << QStringLiteral("cgName") << QStringLiteral("unit");
    if (setPrice)
        group << QStringLiteral("setPrice");
    for (int k = 1; k <= 6; ++k)
        group << QStringLiteral("attr%1").arg(k);
    // The select list starts as the group fields. A garment book adds one summed column per size,
    // from 1 to FSizes, and every trade ends with the summed quantity.
    QStringList cols = group;
    if (ind == TIndustry::Garment)
        for (int k = 1; k <= pb.book().FSizes; ++k)
            cols << QStringLiteral("SUM(%1)").arg(SizeColumnName(k));
    cols << QStringLiteral("SUM(qty)");
    // Comparing against date(:upTo, '+1 day') keeps every bill dated on the day itself, at any
    // time of that day, and drops later ones. Ordering by the group fields gives the fixed row
    // order the list is compared in.
    DbStatement st(pb.conn(), QStringLiteral("SELECT %1 FROM qUKCbyDB WHERE dateD < date(:upTo, '+1 day') AND stock = :stock "
                                             "GROUP BY %2 ORDER BY %2")
                                  .arg(cols.join(QStringLiteral(", ")), group.join(QStringLiteral(", "))));
    st.bind(QStringLiteral(":upTo"), upTo);
    st.bind(QStringLiteral(":stock"), place);
    return StockStatementLines(st);
}

// The read takes the trade, size count and goods code length from the same book that groupedLines
// reads, so both sides describe one stock.
CargoStockRead readOf(PosBook &pb, const QString &place, const QDate &upTo, bool setPrice)
{
    CargoStockRead read;
    read.industry = pb.book().FIndustry;
    read.sizes = pb.book().FSizes;
    read.useSetPrice = setPrice;
    read.cargoLen = pb.book().FCargoLen;
    read.place = place;
    read.upTo = upTo;
    return read;
}

}  // namespace

class TestAncDatCargoStock : public QObject {
    Q_OBJECT
    TempProgramDir m_programDir;

private slots:
    // Purchases, sales, transfers both ways, bills after the day, NULL sizes,
    // a goods sold in lower case, one never registered, Food batches.
    void listEqualsGroupedBills_data()
    {
        // The trade travels as an int and is cast back to TIndustry in the test.
        QTest::addColumn<int>("industry");
        QTest::addColumn<bool>("setPrice");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QDate>("upTo");
        // Each trade gets five rows: the shop on the day with and without tag prices, the
        // receiving place, a day before the transfers and a day before every bill.
        for (auto [name, ind] : {std::pair{"Garment", TIndustry::Garment}, {"Food", TIndustry::Food}, {"Spares", TIndustry::Spares}}) {
            for (bool setPrice : {false, true}) {
                QTest::addRow("%s%s, the day", name, setPrice ? " tag prices" : "") << int(ind) << setPrice << QString::fromUtf8(PosBook::kShop)
                                                                                     << PosBook::day();
            }
            QTest::addRow("%s, the receiving place", name) << int(ind) << false << QStringLiteral("门店二") << PosBook::day();
            QTest::addRow("%s, before the transfers", name) << int(ind) << false << QString::fromUtf8(PosBook::kShop) << QDate(2026, 3, 6);
            // With tag prices on and no bill yet, the list must be empty yet still carry the
            // setPrice field.
            QTest::addRow("%s, before every bill", name) << int(ind) << true << QString::fromUtf8(PosBook::kShop) << QDate(2026, 2, 1);
        }
    }
    void listEqualsGroupedBills()
    {
        QFETCH(int, industry);
        QFETCH(bool, setPrice);
        QFETCH(QString, place);
        QFETCH(QDate, upTo);
        PosBook pb;
        // The same setPrice flag opens the book, builds the read and shapes the expected query, so
        // all three agree.
        QVERIFY(pb.open(TIndustry(industry), setPrice));
        Dataset ds;
        ReadCargoStockList(pb.conn(), ds, readOf(pb, place, upTo, setPrice));
        const QStringList expected = groupedLines(pb, place, upTo, setPrice);
        // The list must hold exactly the grouped query's rows, in the same order and with the same
        // values.
        QCOMPARE(StockDatasetLines(ds), expected);
        // The setPrice field exists only when tag prices are in use.
        QCOMPARE(ds.FindField(QStringLiteral("setPrice")) != nullptr, setPrice);
        QCOMPARE(ds.lockType(), LockType::BatchOptimistic);
        // Named goods are checked only for the shop on the day, where every kind of bill has
        // already been counted.
        if (upTo == PosBook::day() && place == QString::fromUtf8(PosBook::kShop)) {
            QVERIFY(ds.RecordCount() >= 4);
            QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("X9")));   // unregistered: its row, names empty
            QVERIFY(ds.FieldByName(QStringLiteral("cgName")).IsNull());
            if (TIndustry(industry) == TIndustry::Food) {
                QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("F5"), true));   // batch of 1899
                // That batch's lot date shows as empty text, while the F2 batch checked next shows
                // a date.
                QCOMPARE(ds.FieldByName(QStringLiteral("lotDate")).DisplayText(), QString());
                QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("F2")));
                QVERIFY(!ds.FieldByName(QStringLiteral("lotDate")).DisplayText().isEmpty());
            }
        }
        // pyCode is the goods' quick-search code, set in memory only.
        for (ds.First(); !ds.Eof(); ds.Next())
            QCOMPARE(ds.FieldByName(QStringLiteral("pyCode")).AsString(),
                     CargoPyCode(ds.FieldByName(QStringLiteral("cargo")).AsString(), ds.FieldByName(QStringLiteral("cgName")).AsString()));
        // Filling pyCode in memory must leave no pending updates behind.
        QVERIFY(!ds.UpdatesPending());
    }

    // Typed as in the goods panel: both terms in pyCode.
    void pyCodeFilterable_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("Garment, initials") << int(TIndustry::Garment) << "NZK" << QStringList{"G2"};   // 牛仔裤
        QTest::newRow("Garment, two terms") << int(TIndustry::Garment) << "G,CS" << QStringList{"G1"};   // 男装衬衫
        QTest::newRow("Food, code in lower case") << int(TIndustry::Food) << "f1" << QStringList{"F1"};
        QTest::newRow("Food, a sign of the name") << int(TIndustry::Food) << "*" << QStringList{"F3"};   // 饼干*%_'
        QTest::newRow("Food, percent is no wildcard") << int(TIndustry::Food) << "%" << QStringList{};
    }
    void pyCodeFilterable()
    {
        QFETCH(int, industry);
        QFETCH(QString, typed);
        QFETCH(QStringList, kept);
        PosBook pb;
        QVERIFY(pb.open(TIndustry(industry)));
        Dataset ds;
        ReadCargoStockList(pb.conn(), ds, readOf(pb, QString::fromUtf8(PosBook::kShop), PosBook::day(), false));
        CodeInputFilter f;
        for (QChar c : typed)
            f.typed(c.toUpper());
        f.apply(ds);
        QStringList codes;
        for (ds.First(); !ds.Eof(); ds.Next())
            codes << ds.FieldByName(QStringLiteral("cargo")).AsString().toUpper();
        // Several rows of one goods, such as Food batches or a code sold in lower case, collapse
        // to one upper-case code.
        codes.removeDuplicates();
        QCOMPARE(codes, kept);
    }

    void failingReadThrowsAndCloses()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        // Without the goods table the read's query fails.
        pb.run({QStringLiteral("DROP TABLE tCargo")});
        Dataset ds;
        QVERIFY_THROWS_EXCEPTION(DbError, ReadCargoStockList(pb.conn(), ds, readOf(pb, QString::fromUtf8(PosBook::kShop), PosBook::day(), false)));
        // After the error the dataset must be closed, not left half open.
        QVERIFY(!ds.Active());
    }
};

// The tests need no widgets, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestAncDatCargoStock)
#include "tst_ancdatcargostock.moc"
