// The till's shelf: its rows against the grouped stock query of the bills, read
// in slices under one state of the book, the quick-search codes, the size
// titles and the keyboard filter.
#include "PosBook.h"
#include "PosMainShelf.h"
#include "TavuBasePyCode.h"
#include "TempProgramDir.h"

#include <QtTest>

namespace {

// The stock as the bills' view gives it, grouped as the shelf lists it.
QStringList groupedLines(PosBook &pb, const QDate &upTo)
{
    // Builds the same grouping the shelf uses. Food also groups by lotDate, Garment also by
    // sizeType and sums each size column, and all six attr columns are grouped. dateD < date(upTo,
    // '+1 day') takes in the whole upTo day; for 2026-03-06 that means before '2026-03-07'.
    const TIndustry ind = pb.book().FIndustry;
    const int sizes = pb.book().FSizes;
    QStringList cols{QStringLiteral("cargo")};
    QStringList group{QStringLiteral("cargo")};
    if (ind == TIndustry::Food) {
        cols << QStringLiteral("lotDate");
        group << QStringLiteral("lotDate");
    }
    cols << QStringLiteral("cgName") << QStringLiteral("unit") << QStringLiteral("retPrice");
    if (ind == TIndustry::Garment) {
        group << QStringLiteral("sizeType");
        for (int k = 1; k <= sizes; ++k)
            cols << QStringLiteral("SUM(%1)").arg(SizeColumnName(k));
    }
    cols << QStringLiteral("SUM(qty)");
    if (ind == TIndustry::Garment)
        cols << QStringLiteral("sizeType");
    group << QStringLiteral("cgName") << QStringLiteral("unit") << QStringLiteral("retPrice");
    for (int k = 1; k <= 6; ++k) {
        cols << QStringLiteral("attr%1").arg(k);
        group << QStringLiteral("attr%1").arg(k);
    }
    DbStatement st(pb.conn(), QStringLiteral("SELECT %1 FROM qUKCbyDB WHERE dateD < date(:upTo, '+1 day') AND stock = :stock "
                                             "GROUP BY %2 ORDER BY %2")
                                  .arg(cols.join(QStringLiteral(", ")), group.join(QStringLiteral(", "))));
    st.bind(QStringLiteral(":upTo"), upTo);
    st.bind(QStringLiteral(":stock"), QString::fromUtf8(PosBook::kShop));
    return StockStatementLines(st);
}

// Reads the shop's shelf into ds in slices of sliceGoods goods, passing progress on. The pinyin
// codes are filled only when the read succeeds.
bool readShelf(PosBook &pb, Dataset &ds, const QDate &upTo, int sliceGoods = 2, std::function<bool(int, int)> progress = {})
{
    DefinePosShelfFields(ds, pb.book().FIndustry, pb.book().FSizes, pb.book().FCargoLen);
    PosShelfRead read;
    read.industry = pb.book().FIndustry;
    read.sizes = pb.book().FSizes;
    read.place = QString::fromUtf8(PosBook::kShop);
    read.upTo = upTo;
    read.sliceGoods = sliceGoods;
    read.progress = std::move(progress);
    const bool ok = ReadPosShelf(pb.conn(), ds, read);
    if (ok)
        FillShelfPyCodes(ds);
    return ok;
}

void addTrades()
{
    QTest::addColumn<int>("industry");
    QTest::newRow("Garment") << int(TIndustry::Garment);
    QTest::newRow("Food") << int(TIndustry::Food);
    QTest::newRow("Spares") << int(TIndustry::Spares);
}

}  // namespace

class TestPosShelf : public QObject {
    Q_OBJECT
    TempProgramDir m_programDir;

private slots:
    void shelfEqualsGroupedBills_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QDate>("upTo");
        for (auto [name, ind] : {std::pair{"Garment", TIndustry::Garment}, {"Food", TIndustry::Food}, {"Spares", TIndustry::Spares}}) {
            // Each trade is read up to three days: the bill's day, a day before the transfers, and
            // a day before any bill.
            QTest::addRow("%s, the bill's day", name) << int(ind) << PosBook::day();
            QTest::addRow("%s, a bill of before the transfers", name) << int(ind) << QDate(2026, 3, 6);
            QTest::addRow("%s, before every bill", name) << int(ind) << QDate(2026, 2, 1);
        }
    }
    void shelfEqualsGroupedBills()
    {
        QFETCH(int, industry);
        QFETCH(QDate, upTo);
        PosBook pb;
        QVERIFY(pb.open(TIndustry(industry)));
        Dataset ds;
        QVERIFY(readShelf(pb, ds, upTo));
        const QStringList expected = groupedLines(pb, upTo);
        QCOMPARE(StockDatasetLines(ds), expected);
        // The dataset is checked to come back with the BatchOptimistic lock type.
        QCOMPARE(ds.lockType(), LockType::BatchOptimistic);
        if (upTo == PosBook::day()) {
            // The goods missing from the register keeps its row, names empty.
            QVERIFY(expected.filter(QRegularExpression(QStringLiteral("^X9\\|"))).size() == 1);
            QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("X9")));
            QVERIFY(ds.FieldByName(QStringLiteral("cgName")).IsNull());
        }
        if (TIndustry(industry) == TIndustry::Food && upTo == PosBook::day()) {
            // 0.1 + 0.2 - 0.3 is a batch of nothing, exactly.
            QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("F4")));
            QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsCurrency(), Currency());
            // Locate lands on F1's batch of 2026-01-01.
            QCOMPARE(ds.Locate(QStringLiteral("cargo"), QStringLiteral("F1")), true);
            QCOMPARE(ds.FieldByName(QStringLiteral("lotDate")).AsDateTime().date(), QDate(2026, 1, 1));
        }
    }

    // A commit of another computer between two pages: the shelf is read again
    // from the start, so it is one state of the book.
    void commitBetweenPages_data() { addTrades(); }
    void commitBetweenPages()
    {
        QFETCH(int, industry);
        PosBook pb;
        QVERIFY(pb.open(TIndustry(industry)));
        DbConnection other;
        other.open(pb.book().cnMain.path());
        int calls = 0;
        Dataset ds;
        // Pages of one goods each. The first time two pages are done, another connection commits a
        // new bill with X9.
        QVERIFY(readShelf(pb, ds, PosBook::day(), 1, [&](int done, int) {
            if (done == 2 && calls++ == 0) {
                other.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(90, '2026-03-09', '门店一', 'C')"));
                other.execute(QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty) VALUES(90, 'X9', 1)"));
            }
            return true;
        }));
        // A second call at done == 2 shows that the read started over once. The result then
        // matches the book as it stands after the commit.
        QCOMPARE(calls, 2);   // the read began again once
        QCOMPARE(StockDatasetLines(ds), groupedLines(pb, PosBook::day()));
        QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("X9")));
        QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsCurrency(), Currency());

        // A sale another connection saved shows at the next opening.
        other.execute(QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty) VALUES(90, 'F1', 2)"));
        Dataset again;
        QVERIFY(readShelf(pb, again, PosBook::day(), 1));
        QCOMPARE(StockDatasetLines(again), groupedLines(pb, PosBook::day()));
        QVERIFY(StockDatasetLines(again) != StockDatasetLines(ds) || TIndustry(industry) == TIndustry::Garment);
    }

    // Pages end at register codes: goods missing from the register, before its
    // first code, between two and after its last, are read once whatever the
    // page size, the window's own (by time) too.
    void goodsOutsideTheRegisterOnEveryPage_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<int>("slice");
        for (auto [name, ind] : {std::pair{"Garment", TIndustry::Garment}, {"Food", TIndustry::Food}, {"Spares", TIndustry::Spares}})
            for (int slice : {0, 1, 3, 1000})
                QTest::addRow(slice ? "%s, %d goods a page" : "%s, pages by time", name, slice) << int(ind) << slice;
    }
    void goodsOutsideTheRegisterOnEveryPage()
    {
        QFETCH(int, industry);
        QFETCH(int, slice);
        PosBook pb;
        QVERIFY(pb.open(TIndustry(industry)));
        // Bill 1 gets four codes that are not in the register. '0A' sorts before its first code,
        // 'C5' falls between codes, 'ZZ' comes after its last code, and 'f25' is lower-case.
        pb.conn().execute(QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty) VALUES(1, '0A', 1), (1, 'C5', 2), (1, 'f25', 3), (1, 'ZZ', 4)"));
        Dataset ds;
        QVERIFY(readShelf(pb, ds, PosBook::day(), slice));
        const QStringList lines = StockDatasetLines(ds);
        QCOMPARE(lines, groupedLines(pb, PosBook::day()));
        // Each code must appear exactly once for every page size. 'f25' is matched as "F25".
        for (const char *code : {"0A|", "C5|", "F25|", "ZZ|", "X9|"})
            QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(QLatin1String(code)))).size(), 1);
    }

    void cancelClosesTheShelf()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        Dataset ds;
        // The progress callback returns false when two pages are done. The read then fails and
        // leaves the dataset closed.
        QVERIFY(!readShelf(pb, ds, PosBook::day(), 1, [](int done, int) { return done < 2; }));
        QVERIFY(!ds.Active());
    }

    // Every quick-search code is the one of the goods' code and current name,
    // whatever the register holds (a rename, an import, a new goods).
    void pyCodesOfCurrentNames_data() { addTrades(); }
    void pyCodesOfCurrentNames()
    {
        QFETCH(int, industry);
        PosBook pb;
        QVERIFY(pb.open(TIndustry(industry)));
        // The stale pyCode in the register is overwritten, and two goods are renamed. The shelf
        // must take codes from the current names.
        pb.run({QStringLiteral("UPDATE tCargo SET pyCode = 'STALE'"),
                QStringLiteral("UPDATE tCargo SET cgName = '红色连衣裙' WHERE cargo IN ('G1', 'F1')")});
        Dataset ds;
        QVERIFY(readShelf(pb, ds, PosBook::day()));
        QVERIFY(ds.RecordCount() >= 4);
        for (ds.First(); !ds.Eof(); ds.Next())
            QCOMPARE(ds.FieldByName(QStringLiteral("pyCode")).AsString(),
                     CargoPyCode(ds.FieldByName(QStringLiteral("cargo")).AsString(), ds.FieldByName(QStringLiteral("cgName")).AsString()));
        QVERIFY(ds.Locate(QStringLiteral("cargo"), industry == int(TIndustry::Garment) ? QStringLiteral("G1") : QStringLiteral("F1")));
        // The renamed goods' code includes the initials HSLYQ.
        QVERIFY(ds.FieldByName(QStringLiteral("pyCode")).AsString().contains(QStringLiteral("HSLYQ")));
    }

    void oldBatchDatesShowEmpty()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Food));
        Dataset ds;
        QVERIFY(readShelf(pb, ds, PosBook::day()));
        // An old batch date reads as empty on display, yet the field is not null. F2's date still
        // shows.
        HideOldLotDates(ds);
        QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("F5"), true));
        QCOMPARE(ds.FieldByName(QStringLiteral("lotDate")).DisplayText(), QString());
        QVERIFY(!ds.FieldByName(QStringLiteral("lotDate")).IsNull());
        QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("F2")));
        QCOMPARE(ds.FieldByName(QStringLiteral("lotDate")).DisplayText().isEmpty(), false);
    }

    void sizeTitles()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        const QStringList s01{QStringLiteral("S01"), QStringLiteral("S02"), QStringLiteral("S03"), QStringLiteral("S04"), QStringLiteral("S05")};
        // The series is looked up in tdSize. An unknown series and an empty series both fall back
        // to S01..S05.
        QCOMPARE(ShelfSizeTitles(pb.book().tdSize, QStringLiteral("上衣"), 5),
                 QStringList({QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL"), QStringLiteral("XXL")}));
        QCOMPARE(ShelfSizeTitles(pb.book().tdSize, QStringLiteral("裤子"), 5).at(2), QStringLiteral("30"));
        QCOMPARE(ShelfSizeTitles(pb.book().tdSize, QStringLiteral("无此系列"), 5), s01);
        QCOMPARE(ShelfSizeTitles(pb.book().tdSize, QString(), 5), s01);
    }

    // Keys typed into the shelf, in order, and the codes of the rows kept.
    void keyboardFilter_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("pinyin");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("filterKeys");
        const QStringList all{"XL04", "xl-14", "XL05", "AB4", "A_B", "M*1", "A%B", "A'B"};
        // The comma splits the keys into parts, and a row is kept when its code has every part,
        // whatever the case. XL04 and xl-14 have both XL and 4, XL05 has no 4, and AB4 has no XL.
        QTest::newRow("x, l, comma, 4") << "xl,4" << false << QStringList{"XL04", "xl-14"} << "XL,4";
        QTest::newRow("then a blank") << "xl,4 " << false << all << "";
        QTest::newRow("a comma first is dropped") << ",4" << false << QStringList{"XL04", "xl-14", "AB4"} << "4";
        // Each backspace drops one typed key, so X, L, 0 followed by two drops leaves "X".
        QTest::newRow("backspace") << "xl0\b\b" << false << QStringList{"XL04", "xl-14", "XL05"} << "X";
        QTest::newRow("back to nothing") << "a\b" << false << all << "";
        // The underscore matches only itself, not any character.
        QTest::newRow("underscore only itself") << "_" << false << QStringList{"A_B"} << "_";
        // In pinyin mode the keys are matched against pyCode. This keeps XL05 through its name's
        // initials, and AB4 through its code.
        QTest::newRow("pinyin code") << "hs" << true << QStringList{"XL05"} << "HS";
        QTest::newRow("pinyin code, not the code") << "ab4" << true << QStringList{"AB4"} << "AB4";
    }
    void keyboardFilter()
    {
        QFETCH(QString, keys);
        QFETCH(bool, pinyin);
        QFETCH(QStringList, kept);
        QFETCH(QString, filterKeys);
        Dataset ds;
        // Spares has no size columns, and a code may be up to 20 characters. CreateDataSet opens
        // the empty dataset before the goods are appended.
        DefinePosShelfFields(ds, TIndustry::Spares, 0, 20);
        ds.CreateDataSet();
        AppendNamedGoods(ds, {{"XL04", "衬衫"}, {"xl-14", "衬衫"}, {"XL05", "红衫"}, {"AB4", "裤"},
                              {"A_B", "帽"}, {"M*1", "帽"}, {"A%B", "帽"}, {"A'B", "帽"}});
        TPosShelfFilter f;
        // Every key must fall into Clear, Comma or Text. Any other kind fails the test.
        for (QChar k : keys) {
            switch (TPosShelfFilter::kindOf(k)) {
            case TPosShelfFilter::Key::Clear:
                f.clear();
                ClearShelfFilter(ds);
                break;
            case TPosShelfFilter::Key::Comma:
                f.comma();
                break;
            case TPosShelfFilter::Key::Text:
                f.typed(k);
                f.apply(ds, pinyin ? QStringLiteral("pyCode") : QStringLiteral("cargo"));
                break;
            default:
                QFAIL("a key the table does not use");
            }
        }
        QStringList codes;
        for (ds.First(); !ds.Eof(); ds.Next())
            codes << ds.FieldByName(QStringLiteral("cargo")).AsString();
        QCOMPARE(codes, kept);
        QCOMPARE(f.filterKeys(), filterKeys);
    }

    void keyKinds()
    {
        // "+", "-" and Return are actions, not text. The characters "*", "%", the quote, "{", "~"
        // and a CJK character are ignored.
        QCOMPARE(TPosShelfFilter::kindOf(QLatin1Char('+')), TPosShelfFilter::Key::Add);
        QCOMPARE(TPosShelfFilter::kindOf(QLatin1Char('-')), TPosShelfFilter::Key::TakeBack);
        QCOMPARE(TPosShelfFilter::kindOf(QLatin1Char('\r')), TPosShelfFilter::Key::Enter);
        QCOMPARE(TPosShelfFilter::kindOf(QLatin1Char('.')), TPosShelfFilter::Key::Text);
        QCOMPARE(TPosShelfFilter::kindOf(QLatin1Char('z')), TPosShelfFilter::Key::Text);
        for (char c : {'*', '%', '\'', '{', '~'})
            QCOMPARE(TPosShelfFilter::kindOf(QLatin1Char(c)), TPosShelfFilter::Key::None);
        QCOMPARE(TPosShelfFilter::kindOf(QChar(0x8863)), TPosShelfFilter::Key::None);
    }

    // "查找中文品名": the typed name as plain text, its signs only themselves.
    void findByName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("star") << "*" << QStringList{"F3"};
        QTest::newRow("percent") << "%" << QStringList{"F3"};
        QTest::newRow("underscore") << "_" << QStringList{"F3"};
        QTest::newRow("quote") << "'" << QStringList{"F3"};
        QTest::newRow("a word") << "牛" << QStringList{"F1"};
        // The name search takes the typed text as plain text. The signs match only themselves, and
        // a comma is part of the text, so "牛,面" keeps no row.
        QTest::newRow("a comma is no separator") << "牛,面" << QStringList{};
    }
    void findByName()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, kept);
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        Dataset ds;
        QVERIFY(readShelf(pb, ds, PosBook::day()));
        FilterShelfContains(ds, QStringLiteral("cgName"), text);
        QStringList codes;
        for (ds.First(); !ds.Eof(); ds.Next())
            codes << ds.FieldByName(QStringLiteral("cargo")).AsString();
        QCOMPARE(codes, kept);
    }
};

QTEST_MAIN(TestPosShelf)
#include "tst_posshelf.moc"
