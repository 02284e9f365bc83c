// Stock-taking without its window, on real books of each trade: the difference
// booked as the purchase bill's rows, the stock at the place afterwards equal
// to the counts, all or nothing (a failing insert, a killed process, two
// computers at once), and the scanner lines counted into the counts.
#include "BookKills.h"
#include "PanMainRules.h"
#include "common/StockCompare.h"
#include "pos/PosBook.h"

#include "DbTransaction.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "ProgramDir.h"
#include "TestFiles.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The place and the purchase bill number used by every count and check. They match the literals
// '门店一' and 10 that addCountedBill and addCounts write directly.
const QString kPlace = QStringLiteral("门店一");
constexpr int kBill = 10;

// statementLines joins cells with ' | '. Squeezing that to '|' lets rows compare with the test
// data's 'a|b|c' form.
QStringList rowsOf(DbConnection &conn, const QString &sql)
{
    QStringList rows = statementLines(conn, sql);
    rows.replaceInStrings(QStringLiteral(" | "), QStringLiteral("|"));
    return rows;
}

// The bill being counted: dated the day at the place, with an earlier row
// that the calculation replaces (and that never counts as stock), and a row
// of another bill whose head is missing.
void addCountedBill(PosBook &pb)
{
    // Garment rows carry SZ01 next to qty with the same value, so qty stays the sum of the sizes.
    const bool garment = pb.book().FIndustry == TIndustry::Garment;
    // Bill 10's own row (F3 9, or G1 7) is missing from the expected rows because the calculation
    // replaces it. Spares, for example, books F3 at -2 against a stock of 2.
    pb.run({QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(10, '2026-03-10', '门店一', '盘点')"),
            garment ? QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty, SZ01) VALUES(10, 'G1', 7, 7), (999, 'G1', 50, 50)")
                    : QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty) VALUES(10, 'F3', 9), (999, 'F1', 50)")});
}

// Counts rows as the tool writes them: code, batch date (Food), sizes (Garment) or qty.
void addCounts(PosBook &pb, const QStringList &rows)
{
    // Every row goes to bill 10. Garment rows read 'code|s1|s2|s3|s4|s5' and store qty as the size
    // sum, so 'g1|1|2|0|0|0' gives SZ01 1, SZ02 2 and qty 3. Other trades read 'code|qty'. Codes
    // are stored as written, lower case included, and Food rows leave lotDate unset.
    const TIndustry ind = pb.book().FIndustry;
    for (const QString &r : rows) {
        const QStringList v = r.split(QLatin1Char('|'));
        if (ind == TIndustry::Garment) {
            DbParams p{{":c", v[0]}};
            qint64 sum = 0;
            for (int k = 1; k <= 5; ++k) {
                p.append({QStringLiteral(":s%1").arg(k), v[k].toInt()});
                sum += v[k].toInt();
            }
            p.append({":q", sum});
            pb.conn().execute("INSERT INTO SPSdtl(billID, cargo, SZ01, SZ02, SZ03, SZ04, SZ05, qty) "
                              "VALUES(10, :c, :s1, :s2, :s3, :s4, :s5, :q)",
                              p);
        } else {
            pb.conn().execute("INSERT INTO SPSdtl(billID, cargo, qty) VALUES(10, :c, :q)",
                              {{":c", v[0]}, {":q", *Currency::parse(v[1])}});
        }
    }
}

// Fills the pattern fn once for each quantity column. With 'sum(%1)', Spares gives 'sum(qty)', and
// Garment adds one sum for each size column named by SizeColumnName(1..5).
QString quantityColumns(TIndustry ind, const QString &fn)
{
    QStringList cols{fn.arg(QStringLiteral("qty"))};
    if (ind == TIndustry::Garment)
        for (int k = 1; k <= 5; ++k)
            cols << fn.arg(SizeColumnName(k));
    return cols.join(QStringLiteral(", "));
}

// Codes compare upper-cased, so the counts 'f1|5' and 'F1|7' make one key F1 with 12. Food also
// keys by batch date.
QString keyColumns(TIndustry ind) { return ind == TIndustry::Food ? QStringLiteral("upper(cargo), lotDate") : QStringLiteral("upper(cargo)"); }

// Rows keyed "CODE[|batch]" to "qty[|sizes]", NULL read as 0 and empty keys dropped.
QMap<QString, QString> keyed(DbConnection &conn, TIndustry ind, const QString &sql, const DbParams &params)
{
    DbStatement st(conn, sql);
    st.bindAll(params);
    // The first column, or the first two for Food (code and batch), forms the key. The remaining
    // columns are the values.
    const int keys = ind == TIndustry::Food ? 2 : 1;
    QMap<QString, QString> out;
    while (st.next()) {
        QStringList key, values;
        for (int i = 0; i < st.columnCount(); ++i) {
            // Key cells keep their first 10 characters, so a date text with a time part keys as
            // its bare day. Values are printed with %g at 15 digits, so a stored
            // 0.30000000000000004 reads as 0.3, and NULL reads as 0.
            if (i < keys)
                key << (st.isNull(i) ? QStringLiteral("NULL") : BookFixture::text(st, i).left(10));
            else
                values << QString::number(st.isNull(i) ? 0.0 : BookFixture::text(st, i).toDouble(), 'g', 15);
        }
        // A repeated key keeps the last row's values. The queries passed here group by key, so
        // each key comes once.
        out[key.join(u'|')] = values.join(u'|');
    }
    return out;
}

// The stock at the place at the end of the day, from the kept stock by each
// way and from the stock view, equals the counts for every key (0 where none).
void checkStockEqualsCounts(PosBook &pb)
{
    const TIndustry ind = pb.book().FIndustry;
    const int sizes = pb.book().FSizes;
    // The value row for a key that one side lacks: qty alone, or qty and five sizes for Garment.
    const QString zero = ind == TIndustry::Garment ? QStringLiteral("0|0|0|0|0|0") : QStringLiteral("0");
    // Counts summed per key over all of bill 10's count rows.
    const QMap<QString, QString> counts =
        keyed(pb.conn(), ind,
              QStringLiteral("SELECT %1, %2 FROM SPSdtl WHERE billID = 10 GROUP BY %1").arg(keyColumns(ind), quantityColumns(ind, "sum(%1)")),
              {});
    QList<QMap<QString, QString>> stocks;
    // The stock at the place up to the day, read by each of the three ways SqlStockAtDate offers,
    // with :stock and :upTo bound.
    for (const StockAtDateWay way : {StockAtDateWay::CurrentLessLater, StockAtDateWay::CurrentLessLaterGrouped, StockAtDateWay::SumUpTo})
        stocks << keyed(pb.conn(), ind,
                        QStringLiteral("SELECT %1, %2 FROM (%3)").arg(keyColumns(ind), quantityColumns(ind, "%1"),
                                                                      SqlStockAtDate(ind, sizes, StockScope::Place, way)),
                        {{":stock", kPlace}, {":upTo", PosBook::day()}});
    // Also read from the view qUKCbyDB, taking every row dated before the next day, which means up
    // to and including the day itself.
    stocks << keyed(pb.conn(), ind,
                    QStringLiteral("SELECT %1, %2 FROM qUKCbyDB WHERE stock = :s AND dateD < :e GROUP BY %1")
                        .arg(keyColumns(ind), quantityColumns(ind, "sum(%1)")),
                    {{":s", kPlace}, {":e", PosBook::day().addDays(1)}});
    for (const auto &stock : stocks) {
        // The keys are the union of both sides. A key found only in stock must read as 0 counted,
        // and a key found only in counts must hold that much stock. Comparing 'key=values' texts
        // puts the key into any failure message.
        QStringList keys = counts.keys() + stock.keys();
        keys.removeDuplicates();
        for (const QString &k : keys)
            QCOMPARE(k + u'=' + stock.value(k, zero), k + u'=' + counts.value(k, zero));
    }
}

// Columns follow the expected lists: 'F1|-2|0|0' is cargo, qty, actPrice and actMoney. Garment
// adds the five sizes after qty, and Food adds the batch after cargo. The ORDER BY makes the lists
// comparable line by line.
QString billRowsSql(TIndustry ind)
{
    if (ind == TIndustry::Garment)
        return QStringLiteral("SELECT cargo, qty, SZ01, SZ02, SZ03, SZ04, SZ05, actPrice, actMoney FROM JHDdtl WHERE billID = 10 ORDER BY cargo");
    if (ind == TIndustry::Food)
        return QStringLiteral("SELECT cargo, lotDate, qty, actPrice, actMoney FROM JHDdtl WHERE billID = 10 ORDER BY cargo, lotDate");
    return QStringLiteral("SELECT cargo, qty, actPrice, actMoney FROM JHDdtl WHERE billID = 10 ORDER BY cargo");
}

// The calculation sets the stock triggers aside while it writes: they must be back as they were.
const char *const kTriggers = "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name";

// What a failure must leave as it was.
QStringList bookState(DbConnection &conn)
{
    // Reads the heads, bill rows, scratch rows, count rows, kept stock and trigger texts, each in
    // a fixed order, so two readings of an unchanged book are equal.
    QStringList all;
    for (const char *sql : {"SELECT * FROM JHD ORDER BY billID", "SELECT * FROM JHDdtl ORDER BY id", "SELECT * FROM SPStmp ORDER BY id",
                            "SELECT * FROM SPSdtl ORDER BY id", "SELECT * FROM tStockQty ORDER BY 1, 2, 3", kTriggers})
        all << rowsOf(conn, QString::fromLatin1(sql));
    return all;
}

// A decoder over a fixed table, for the scanner lines: "code" or "code/SZnn",
// a leading "!" marks a unique label.
PanDecode tableDecoder(const QMap<QString, QString> &table)
{
    // unique is cleared first, so a miss leaves it false. '!G1/SZ02' gives cargo G1, size SZ02 and
    // unique set; 'F1' gives cargo F1 and an empty size.
    return [table](const QString &barcode, QString &cargo, QString &sizeColumn, bool &unique) {
        unique = false;
        if (!table.contains(barcode))
            return false;
        QString v = table.value(barcode);
        if (v.startsWith(u'!')) {
            unique = true;
            v.remove(0, 1);
        }
        cargo = v.section(u'/', 0, 0);
        sizeColumn = v.section(u'/', 1, 1);
        return true;
    };
}

// Builds one 'a|b|...' line per row, in row order. id and billID are left out so rows compare by
// content, and each cell goes through StockCellText.
QStringList countLines(Dataset &ds)
{
    QStringList out;
    for (int pos = 0; pos < ds.RecordCount(); ++pos) {
        QStringList row;
        for (int f = 0; f < ds.FieldCount(); ++f) {
            const QString name = ds.Fields(f).fieldName();
            if (name == QLatin1String("id") || name == QLatin1String("billID"))
                continue;
            row << StockCellText(ds.valueAt(ds.rowIdAt(pos), f));
        }
        out << row.join(u'|');
    }
    return out;
}

// Every table the calculation writes, row ids left out, codes in their own
// case: what two ways of running it must leave alike.
QStringList writtenState(DbConnection &conn)
{
    // Drops the first cell of each row, which is the id in these tables, then sorts, so rows
    // written in another order or with other ids still compare equal.
    const auto withoutIds = [&](const char *sql) {
        QStringList rows = rowsOf(conn, QString::fromLatin1(sql));
        for (QString &r : rows)
            r = r.section(u'|', 1);
        rows.sort();
        return rows;
    };
    // The quantities as stored too: a sum off by its last bit reads as the same amount.
    QStringList all = withoutIds("SELECT * FROM JHDdtl") + withoutIds("SELECT id, cargo, quote(qty) FROM JHDdtl") +
                      withoutIds("SELECT * FROM SPStmp");
    // Rows of tStockQty and tStockPlace are kept whole and only sorted.
    for (const char *sql : {"SELECT * FROM tStockQty", "SELECT * FROM tStockPlace"}) {
        QStringList rows = rowsOf(conn, QString::fromLatin1(sql));
        rows.sort();
        all << rows;
    }
    // tStockQtyTotal is read only where the book has it.
    if (conn.scalar("SELECT 1 FROM sqlite_master WHERE name = 'tStockQtyTotal'").isValid()) {
        QStringList rows = rowsOf(conn, QStringLiteral("SELECT * FROM tStockQtyTotal"));
        rows.sort();
        all << rows;
    }
    // The trigger texts come last. The calculation sets the triggers aside, and both runs must put
    // back the same text.
    return all << rowsOf(conn, QString::fromLatin1(kTriggers));
}

// Runs all steps in one transaction, each with the parameters PanCalcParams builds from the step,
// bill 10, the place and the day. The commit comes only after the last step.
void runSteps(DbConnection &conn, const QList<PanCalcStep> &steps, const QDate &day)
{
    DbTransaction tx(conn);
    for (const PanCalcStep &step : steps)
        conn.execute(step.sql, PanCalcParams(step, kBill, kPlace, day));
    tx.commit();
}

// One step of a re-run scenario on a book: "calc" (or "calc-1", the day
// before the bill's) by `ours` or by the reference statements, or a change
// between calculations.
void scenarioStep(PosBook &pb, const QString &what, bool ours, StockAtDateWay way)
{
    const TIndustry ind = pb.book().FIndustry;
    const bool garment = ind == TIndustry::Garment;
    const int sizes = pb.book().FSizes;
    // Both sides run through runSteps on the same day. Ours comes from PanCalcSteps, which reads
    // this book. The reference comes from SqlPanCalc, given the stored texts of the JHD stock-row
    // triggers.
    if (what.startsWith(QStringLiteral("calc"))) {
        const QDate day = what == u"calc-1" ? PosBook::day().addDays(-1) : PosBook::day();
        const QList<PanCalcStep> steps =
            ours ? PanCalcSteps(pb.conn(), ind, sizes, kBill, kPlace, day, way)
                 : SqlPanCalc(ind, sizes, way, StoredTriggers(pb.conn(), StockRowTriggerNames(ind, QStringLiteral("JHD"))));
        runSteps(pb.conn(), steps, day);
    } else if (what == u"more") {
        // Only the g1 or f1 count row that rerunGivesTheReferenceRows starts with carries this
        // code, so it grows by one SZ02 piece or by 1.5. A new key, G2 or F2, is counted as well.
        pb.run({garment ? QStringLiteral("UPDATE SPSdtl SET SZ02 = SZ02 + 1, qty = qty + 1 WHERE cargo = 'g1'")
                        : QStringLiteral("UPDATE SPSdtl SET qty = qty + 1.5 WHERE cargo = 'f1'")});
        addCounts(pb, {garment ? "G2|0|0|4|0|0" : "F2|7"});
    } else if (what == u"empty") {
        // A bill without rows: the first run from "盘点辅助".
        pb.run({"DELETE FROM JHDdtl WHERE billID = 10"});
    } else if (what == u"dropN1") {
        // Removes every count of N1, a code counted with no stock, between two calculations.
        pb.run({"DELETE FROM SPSdtl WHERE cargo = 'N1'"});
    } else if (what == u"sale") {
        // A one-piece sale on the counted day at the same place, made between two calculations.
        pb.run({"INSERT INTO XSD(billID, dateD, stock, trader) VALUES(77, '2026-03-10', '门店一', 'c')",
                garment ? "INSERT INTO XSDdtl(billID, cargo, qty, SZ01) VALUES(77, 'G1', 1, 1)"
                        : "INSERT INTO XSDdtl(billID, cargo, qty) VALUES(77, 'F1', 1)"});
    } else if (what == u"r1") {
        // A registered goods first on a bill in lower case (a row of nothing):
        // its stock key is spelt so, and once that bill goes the counts' bill
        // alone holds the key with the same figures.
        pb.run({"INSERT INTO tCargo(cargo, cgName) VALUES('R1', '新品')",
                "INSERT INTO XSD(billID, dateD, stock, trader) VALUES(88, '2026-03-10', '门店一', 'c')",
                garment ? "INSERT INTO XSDdtl(billID, cargo, qty, SZ01) VALUES(88, 'r1', 0, 0)"
                        : "INSERT INTO XSDdtl(billID, cargo, qty) VALUES(88, 'r1', 0)"});
        addCounts(pb, {garment ? "R1|5|0|0|0|0" : "R1|5"});
    } else if (what == u"dropSale88") {
        // Only the sale's head is deleted. Its r1 row stays without a head.
        pb.run({"DELETE FROM XSD WHERE billID = 88"});
    } else if (what == u"twice") {
        // Counted in two rows against a stock of 0.3: summed with the stock in one go, 0.1 + 0.2 - 0.3 is not 0.30000000000000004 - 0.3.
        pb.run({"INSERT INTO JHD(billID, dateD, stock, trader) VALUES(66, '2026-03-09', '门店一', '厂商')",
                garment ? "INSERT INTO JHDdtl(billID, cargo, qty, SZ01) VALUES(66, 'D1', 3, 3)"
                        : "INSERT INTO JHDdtl(billID, cargo, qty) VALUES(66, 'D1', 0.3)"});
        // Garment counts the same key as 1 and 2 pieces against a stock of 3.
        addCounts(pb, garment ? QStringList{"D1|1|0|0|0|0", "D1|2|0|0|0|0"} : QStringList{"D1|0.1", "D1|0.2"});
    } else if (what == u"priced") {
        // Prices the bill's own rows and adds a second F3 (or G1) row and an X9 row, so the next
        // calculation meets priced and doubled rows in the bill it replaces.
        pb.run({"UPDATE JHDdtl SET actPrice = 5 WHERE billID = 10",
                garment ? "INSERT INTO JHDdtl(billID, cargo, qty, SZ01) VALUES(10, 'G1', 1, 1), (10, 'X9', 1, 1)"
                        : "INSERT INTO JHDdtl(billID, cargo, qty) VALUES(10, 'F3', 1), (10, 'X9', 1)"});
    } else {
        // An unknown step name fails the test.
        QFAIL(qPrintable(what));
    }
}

}  // namespace

class TestPanMainRules : public QObject {
    Q_OBJECT
private slots:
    // The trade travels as an int and is cast back to TIndustry in the test.
    void calculationBooksTheDifference_data()
    {
        QTest::addColumn<int>("trade");
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<QStringList>("expected");
        // Stock at 门店一 at the end of 2026-03-10 (PosBook): Spares F1 14, F2 4, F3 2,
        // F4 0.1 + 0.2 - 0.3, f5 1, X9 1; Food the same by batch; Garment G1 SZ01 2 SZ03 2,
        // g3 SZ01 1 SZ03 1, X9 SZ01 1, G2 SZ02 3 SZ04 2, AB12 SZ02 3.
        QTest::newRow("spares") << int(TIndustry::Spares) << QStringList{"f1|5", "F1|7", "F4|0", "N1|2.5"}
                                << QStringList{"F1|-2|0|0", "F2|-4|0|0", "F3|-2|0|0", "F4|0|0|0", "F5|-1|0|0", "N1|2.5|0|0",
                                               "X9|-1|0|0"};
        // With no counts, every stocked key is booked down to zero, for example F1 at -14.
        QTest::newRow("spares without counts")
            << int(TIndustry::Spares) << QStringList{}
            << QStringList{"F1|-14|0|0", "F2|-4|0|0", "F3|-2|0|0", "F4|0|0|0", "F5|-1|0|0", "X9|-1|0|0"};
        // The F1 count has no batch, so it books +12.5 on a NULL batch. F1's two dated batches are
        // booked down by their 9 and 5.
        QTest::newRow("food by batch") << int(TIndustry::Food) << QStringList{"F1|12.5", "f2|4"}
                                       << QStringList{"F1|NULL|12.5|0|0", "F1|2026-01-01|-9|0|0", "F1|2026-02-01|-5|0|0",
                                                      "F2|NULL|4|0|0", "F2|2026-03-09|-4|0|0", "F3|2026-03-10|-2|0|0",
                                                      "F4|2026-01-05|0|0|0", "F5|1899-12-30|-1|0|0", "X9|NULL|-1|0|0"};
        // g1 is counted SZ01 1 and SZ02 2 against a stock of SZ01 2 and SZ03 2. That books SZ01
        // -1, SZ02 +2, SZ03 -2 and qty -1. G2, counted exactly as its stock, still gets a row of
        // zeros.
        QTest::newRow("garment by size") << int(TIndustry::Garment) << QStringList{"g1|1|2|0|0|0", "G2|0|3|0|2|0"}
                                         << QStringList{"AB12|-3|0|-3|0|0|0|0|0", "G1|-1|-1|2|-2|0|0|0|0",
                                                        "G2|0|0|0|0|0|0|0|0", "G3|-2|-1|0|-1|0|0|0|0",
                                                        "X9|-1|-1|0|0|0|0|0|0"};
    }
    void calculationBooksTheDifference()
    {
        QFETCH(int, trade);
        QFETCH(QStringList, counts);
        QFETCH(QStringList, expected);
        const TIndustry ind = TIndustry(trade);
        PosBook pb;
        QVERIFY(pb.open(ind));
        addCountedBill(pb);
        addCounts(pb, counts);
        // The kept stock of every other place, taken before the calculation and compared again
        // after it.
        const QStringList otherPlace = rowsOf(pb.conn(), "SELECT * FROM tStockQty WHERE placeNo <> "
                                                         "(SELECT placeNo FROM tStockPlace WHERE stock = '门店一') ORDER BY 1, 2");
        const QStringList triggers = rowsOf(pb.conn(), kTriggers);
        // Returns true here because bill 10 has its head.
        QVERIFY(DoPanCalc(pb.conn(), ind, pb.book().FSizes, kBill, kPlace, PosBook::day()));
        QCOMPARE(rowsOf(pb.conn(), billRowsSql(ind)), expected);
        checkStockEqualsCounts(pb);
        // The kept stock (and Food's totals) as the bills make it, the triggers back.
        CompareStockWithView(pb.conn(), ind, pb.book().FSizes, "after the calculation");
        QCOMPARE(rowsOf(pb.conn(), kTriggers), triggers);
        // The exact sum: 0.1 + 0.2 - 0.3 books exactly 0.
        if (ind != TIndustry::Garment)
            QCOMPARE(pb.conn().scalar("SELECT count(*) FROM JHDdtl WHERE billID = 10 AND cargo = 'F4' AND qty = 0").toInt(), 1);
        // The other place, the row without head and the later bill are untouched.
        QCOMPARE(rowsOf(pb.conn(), "SELECT * FROM tStockQty WHERE placeNo <> "
                                   "(SELECT placeNo FROM tStockPlace WHERE stock = '门店一') ORDER BY 1, 2"),
                 otherPlace);
        // Bill 999's row, which has no head, stays.
        QCOMPARE(pb.conn().scalar("SELECT count(*) FROM JHDdtl WHERE billID = 999").toInt(), 1);
        // A repeat gives the same rows; the scratch rows are the place's last run only.
        const int scratch = pb.conn().scalar("SELECT count(*) FROM SPStmp WHERE stock = '门店一'").toInt();
        // QVERIFY and QCOMPARE inside the lambda return only from the lambda. That is why
        // currentTestFailed is checked after each call.
        const auto bookedAgain = [&](const char *when) {
            QVERIFY(DoPanCalc(pb.conn(), ind, pb.book().FSizes, kBill, kPlace, PosBook::day()));
            QCOMPARE(rowsOf(pb.conn(), billRowsSql(ind)), expected);
            QCOMPARE(pb.conn().scalar("SELECT count(*) FROM SPStmp WHERE stock = '门店一'").toInt(), scratch);
            checkStockEqualsCounts(pb);
            CompareStockWithView(pb.conn(), ind, pb.book().FSizes, when);
        };
        bookedAgain("after the repeat");
        if (QTest::currentTestFailed())
            return;
        // The same from a bill without rows (the first run from "盘点辅助").
        pb.run({"DELETE FROM JHDdtl WHERE billID = 10"});
        bookedAgain("after a first run");
        if (QTest::currentTestFailed())
            return;
        // The trigger texts are still unchanged after three runs.
        QCOMPARE(rowsOf(pb.conn(), kTriggers), triggers);
        // The triggers work again: a sale after the calculation moves the stock.
        pb.run({QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(77, '2026-03-11', '门店一', 'c')"),
                QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty) VALUES(77, '%1', 1)").arg(QLatin1String(ind == TIndustry::Garment ? "G1" : "F1"))});
        // The sale is dated the day after the count at the same place. The kept stock follows it
        // only if the triggers work again.
        CompareStockWithView(pb.conn(), ind, pb.book().FSizes, "after a later sale");
    }

    void rerunGivesTheReferenceRows_data()
    {
        QTest::addColumn<int>("trade");
        QTest::addColumn<QStringList>("steps");
        const QList<std::pair<const char *, QStringList>> scenarios{
            {"unchanged", {"calc", "calc"}},
            {"counts changed", {"calc", "more", "calc"}},
            {"goods counted then removed", {"calc", "dropN1", "calc"}},
            {"a sale meanwhile", {"calc", "sale", "calc"}},
            {"key left to the bill alone", {"r1", "calc", "dropSale88", "calc", "calc"}},
            {"bill rows priced and twice", {"priced", "calc", "more", "calc"}},
            {"a key counted twice", {"calc", "twice", "calc"}},
            {"the day before the bill", {"calc-1", "more", "calc-1", "calc"}},
            {"re-run over a first run's rows", {"empty", "calc", "sale", "calc", "more", "calc"}},
        };
        // Each of the nine scenarios runs for each of the three trades, named 'trade, scenario'.
        for (const auto &[trade, name] : {std::pair{TIndustry::Spares, "spares"}, {TIndustry::Food, "food"}, {TIndustry::Garment, "garment"}})
            for (const auto &[scenario, steps] : scenarios)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(scenario)))) << int(trade) << steps;
    }
    void rerunGivesTheReferenceRows()
    {
        // The same steps on two books, by the reference statements and by
        // ours, in each way of reading the stock at the day: every written
        // table alike after each calculation.
        QFETCH(int, trade);
        QFETCH(QStringList, steps);
        const TIndustry ind = TIndustry(trade);
        // Every scenario runs once for each way of reading the stock, on two fresh books each
        // time.
        for (const StockAtDateWay way : {StockAtDateWay::CurrentLessLater, StockAtDateWay::CurrentLessLaterGrouped, StockAtDateWay::SumUpTo}) {
            PosBook ref, ours;
            for (PosBook *pb : {&ref, &ours}) {
                QVERIFY(pb->open(ind));
                addCountedBill(*pb);
                // Both books start from the same counts. The lower-case g1 and f1 rows are the
                // ones the 'more' step grows.
                addCounts(*pb, {ind == TIndustry::Garment ? "g1|1|2|0|0|0" : "f1|5", ind == TIndustry::Garment ? "N1|0|1|0|0|0" : "N1|2.5",
                                ind == TIndustry::Garment ? "X9|1|0|0|0|0" : "F4|0.1"});
            }
            for (const QString &step : steps) {
                scenarioStep(ref, step, false, way);
                scenarioStep(ours, step, true, way);
                // Checked after every step, whether a calculation or a change, so a difference
                // shows at the step that made it.
                QCOMPARE(writtenState(ours.conn()), writtenState(ref.conn()));
            }
            // At the end the kept stock must still match the view.
            CompareStockWithView(ours.conn(), ind, ours.book().FSizes, "after the re-runs");
        }
    }

    void withoutStoredBillNothingIsWritten()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        // No JHD head for bill 10 exists, only a count, a bill row and a scratch row.
        addCounts(pb, {"F1|3"});
        pb.run({"INSERT INTO JHDdtl(billID, cargo, qty) VALUES(10, 'F2', 1)", "INSERT INTO SPStmp(stock, cargo, qty) VALUES('门店一', 'F1', 1)"});
        const QStringList before = bookState(pb.conn());
        // Without the stored head the calculation returns false and leaves every table and trigger
        // as it was, existing rows included.
        QVERIFY(!DoPanCalc(pb.conn(), TIndustry::Spares, 1, kBill, kPlace, PosBook::day()));
        QCOMPARE(bookState(pb.conn()), before);
    }

    void failingInsertLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<int>("trade");
        QTest::newRow("spares") << int(TIndustry::Spares);
        QTest::newRow("food") << int(TIndustry::Food);
        QTest::newRow("garment") << int(TIndustry::Garment);
    }
    void failingInsertLeavesEverythingAsItWas()
    {
        QFETCH(int, trade);
        const TIndustry ind = TIndustry(trade);
        PosBook pb;
        QVERIFY(pb.open(ind));
        addCountedBill(pb);
        addCounts(pb, {ind == TIndustry::Garment ? "G1|1|0|0|0|0" : "F1|3"});
        // Adds a stale scratch row and a trigger that aborts every insert into JHDdtl. The trigger
        // is part of the snapshot, so it too must come back after the calculation sets triggers
        // aside.
        pb.run({"INSERT INTO SPStmp(stock, cargo, qty) VALUES('门店一', 'OLD', 1)",
                "CREATE TRIGGER stopRows BEFORE INSERT ON JHDdtl BEGIN SELECT RAISE(ABORT, '不许写入'); END"});
        const QStringList before = bookState(pb.conn());
        // The abort must come out as a DbError carrying the trigger's message. A normal return
        // fails the test.
        try {
            DoPanCalc(pb.conn(), ind, pb.book().FSizes, kBill, kPlace, PosBook::day());
            QFAIL("the calculation went through");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("不许写入")), qPrintable(e.message()));
        }
        QCOMPARE(bookState(pb.conn()), before);
        // No transaction may be left open after the failure.
        QVERIFY(!pb.conn().inTransaction());
    }

    void killedWorkerLeavesTheOldRows()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Food));
        addCountedBill(pb);
        addCounts(pb, {"F1|3"});
        const QStringList before = bookState(pb.conn());
        const QString book = pb.opened.fx->path();
        QProcess p;
        // The worker opens the same book file in another process, with trade, sizes, bill, place
        // and day in the order DoPanCalc takes them. It is told to die before its insert into
        // JHDdtl.
        p.start(QStringLiteral(BOOKWORKER_PATH),
                {"stocktake", book, "Food", "1", "10", kPlace, "2026-03-10", "--die-before", "INSERT INTO JHDdtl"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        // The file must pass SQLite's integrity check and hold exactly what it held before the
        // worker started.
        QCOMPARE(pb.conn().scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        QCOMPARE(bookState(pb.conn()), before);
    }

    void twoCalculationsAtOnceRunOneAfterTheOther()
    {
        // Two purchase bills counted at the same place; one after the other in
        // either order gives the rows the two workers leave.
        const auto prepare = [](PosBook &pb) {
            if (!pb.open(TIndustry::Spares))
                return false;
            addCountedBill(pb);
            addCounts(pb, {"F1|3", "F2|1"});
            // Bill 11, counted at the same place on the same day with its own counts, gives two
            // calculations whose results depend on their order.
            pb.run({"INSERT INTO JHD(billID, dateD, stock, trader) VALUES(11, '2026-03-10', '门店一', '盘点')",
                    "INSERT INTO SPSdtl(billID, cargo, qty) VALUES(11, 'F1', 20), (11, 'F3', 5)"});
            return true;
        };
        const QString rows = QStringLiteral("SELECT billID, cargo, qty FROM JHDdtl WHERE billID IN (10, 11) ORDER BY billID, cargo");
        QList<QStringList> sequential;
        for (const QList<int> &order : {QList<int>{10, 11}, QList<int>{11, 10}}) {
            PosBook pb;
            QVERIFY(prepare(pb));
            for (int bill : order)
                QVERIFY(DoPanCalc(pb.conn(), TIndustry::Spares, 1, bill, kPlace, PosBook::day()));
            sequential << rowsOf(pb.conn(), rows);
        }
        // The two orders must give different rows; otherwise the check on the two workers below
        // would prove nothing.
        QVERIFY(sequential[0] != sequential[1]);
        PosBook pb;
        QVERIFY(prepare(pb));
        const QString book = pb.opened.fx->path();
        QProcess a, b;
        // Both workers are started before either is awaited, so they run against the file at the
        // same time.
        a.start(QStringLiteral(BOOKWORKER_PATH), {"stocktake", book, "Spares", "1", "10", kPlace, "2026-03-10"});
        b.start(QStringLiteral(BOOKWORKER_PATH), {"stocktake", book, "Spares", "1", "11", kPlace, "2026-03-10"});
        for (QProcess *p : {&a, &b}) {
            QVERIFY(p->waitForFinished(60000));
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAllStandardOutput().constData());
        }
        const QStringList together = rowsOf(pb.conn(), rows);
        // The result of the two workers together must equal one of the two orders, not a mix of
        // both.
        QVERIFY2(together == sequential[0] || together == sequential[1], qPrintable(together.join(u' ')));
    }

    void splitScanLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        // Commas, semicolons, tabs and runs of blanks all separate fields, and blanks beside a
        // separator are trimmed.
        QTest::newRow("bare") << "6901" << QStringList{"6901"};
        QTest::newRow("comma") << "6901,3" << QStringList{"6901", "3"};
        QTest::newRow("semicolon") << "6901;3" << QStringList{"6901", "3"};
        QTest::newRow("tab") << "6901\t3" << QStringList{"6901", "3"};
        QTest::newRow("run of blanks") << "6901    3  x" << QStringList{"6901", "3", "x"};
        QTest::newRow("blanks beside a comma") << " 6901 , 3 " << QStringList{"6901", "3"};
        // Empty fields between separators, and after a trailing one, are kept. An empty or
        // blank-only line gives no fields.
        QTest::newRow("two commas") << "6901,,3" << QStringList{"6901", "", "3"};
        // Double quotes keep blanks and separators inside a field, and a doubled quote stands for
        // one quote.
        QTest::newRow("quoted blank") << "\"69 01\",2" << QStringList{"69 01", "2"};
        QTest::newRow("quoted quote and semicolon") << "\"a\"\"b;c\";4" << QStringList{"a\"b;c", "4"};
        QTest::newRow("trailing comma") << "6901," << QStringList{"6901", ""};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << "   " << QStringList{};
    }
    void splitScanLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(SplitScanLine(line), fields);
    }

    void scannerLinesCounted_data()
    {
        QTest::addColumn<int>("trade");
        QTest::addColumn<QStringList>("lines");
        // eBarcode and eQty are 1-based field numbers, and eQty 0 counts each line as one piece.
        QTest::addColumn<int>("eBarcode");
        QTest::addColumn<int>("eQty");
        QTest::addColumn<bool>("failFirstPost");
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<QStringList>("unusable");
        // B1 and b1 both decode to F1. The quantities 2.5 and 0.25, plus 1 for the line whose
        // quantity reads x, give 3.75.
        QTest::newRow("semicolons with quantities")
            << int(TIndustry::Spares) << QStringList{"B1;2.5", "B2;1", "b1 ; 0.25", "B1;x"} << 1 << 2 << false
            << QStringList{"F1|3.75", "F2|1"} << QStringList{};
        // Lines without a third field, such as the quoted one and 'B1', are skipped without being
        // listed. Only B2 with 2 is counted.
        QTest::newRow("quoted blank, run of blanks, short line")
            << int(TIndustry::Food) << QStringList{"\"B 3\",4", "x    B2    2", "B1"} << 2 << 3 << false
            << QStringList{"F2|~|2"} << QStringList{};
        // Each B1 line counts one piece and the empty line is skipped. NOPE cannot be decoded and
        // is listed with its quantity as 'NOPE,1'.
        QTest::newRow("one piece a line and undecodable")
            << int(TIndustry::Spares) << QStringList{"B1", "B1", "NOPE", "", "B3"} << 1 << 0 << false
            << QStringList{"F1|2", "F3|1"} << QStringList{"NOPE,1"};
        // B1 has no second field and is skipped without being listed.
        QTest::newRow("bare barcode while the quantity is column 2")
            << int(TIndustry::Spares) << QStringList{"B1", "B2,3"} << 1 << 2 << false << QStringList{"F2|3"} << QStringList{};
        // U1 is a unique label and counts once, however often it is read. S2 counts on every line,
        // and the x is not read because eQty is 0.
        QTest::newRow("garment unique once, ordinary every time")
            << int(TIndustry::Garment) << QStringList{"U1", "U1", "S2", "S2", "S2,x"} << 1 << 0 << false
            << QStringList{"G1|0|1|0|0|0|1", "G2|0|0|3|0|0|3"} << QStringList{};
        // 1.5 pieces count as 1, so S2 makes 2 + 1 = 3. The negative quantity on S4 is kept as -1.
        QTest::newRow("garment quantities are whole pieces")
            << int(TIndustry::Garment) << QStringList{"S2,2", "S2,1.5", "S4,-1"} << 1 << 2 << false
            << QStringList{"G2|0|0|3|0|0|3", "G1|0|0|0|-1|0|-1"} << QStringList{};
        // The first U1 fails to post and is listed as unusable. The second U1 is still counted
        // once.
        QTest::newRow("a failed post then the same unique label")
            << int(TIndustry::Garment) << QStringList{"U1", "U1"} << 1 << 0 << true
            << QStringList{"G1|0|1|0|0|0|1"} << QStringList{"U1,1"};
    }
    void scannerLinesCounted()
    {
        QFETCH(int, trade);
        QFETCH(QStringList, lines);
        QFETCH(int, eBarcode);
        QFETCH(int, eQty);
        QFETCH(bool, failFirstPost);
        QFETCH(QStringList, counts);
        QFETCH(QStringList, unusable);
        const TIndustry ind = TIndustry(trade);
        PosBook pb;
        QVERIFY(pb.open(ind));
        PanShape shape = PanShapeOf(pb.book());
        Dataset tdPan(&pb.conn());
        OpenPanCounts(tdPan, shape, kBill);
        QStringList told;
        SetPanRowEvents(tdPan, shape, kBill, [&](const QString &t) { told << t; });
        // The row rule set by SetPanRowEvents is kept and run first. The wrapper then throws once,
        // if asked, as a failing write would.
        const Dataset::Handler rule = tdPan.BeforePost;
        tdPan.BeforePost = [&](Dataset &ds) {
            rule(ds);
            if (failFirstPost) {
                failFirstPost = false;
                throw DbError(DbError::Generic, QStringLiteral("写入失败"));
            }
        };
        const PanDecode decode = tableDecoder({{"B1", "F1"}, {"b1", "F1"}, {"B2", "F2"}, {"B 3", "F3"}, {"B3", "F3"},
                                               {"U1", "!G1/SZ02"}, {"S2", "G2/SZ03"}, {"S4", "G1/SZ04"}});
        const PanScanResult r = DoPanScanImport(tdPan, shape, lines, eBarcode, eQty, decode);
        QCOMPARE(countLines(tdPan), counts);
        QCOMPARE(r.unusable, unusable);
        // The import raised no row-rule message.
        QCOMPARE(told, QStringList{});
        // Nothing is written before the save.
        QCOMPARE(pb.conn().scalar("SELECT count(*) FROM SPSdtl").toInt(), 0);
        SavePanCounts(tdPan);
        // After the save, bill 10 holds one stored row per count line.
        QCOMPARE(pb.conn().scalar("SELECT count(*) FROM SPSdtl WHERE billID = 10").toInt(), counts.size());
    }

    void bookDecodersFindGoods()
    {
        // Garment through the series' rule (a four-digit serial makes a unique
        // label), the other trades through the goods' own barcode.
        PosBook garment;
        QVERIFY(garment.open(TIndustry::Garment));
        const PanDecode g = PanBarcodeDecoder(garment.book());
        QString cargo, size;
        // unique starts true, so a later false shows the decoder cleared it.
        bool unique = true;
        QVERIFY(g(QStringLiteral("G1-M-1234"), cargo, size, unique));
        QCOMPARE(cargo + u'/' + size, QStringLiteral("G1/SZ02"));
        QVERIFY(unique);
        QVERIFY(g(QStringLiteral("G1-L-12"), cargo, size, unique));
        QCOMPARE(cargo + u'/' + size, QStringLiteral("G1/SZ03"));
        QVERIFY(!unique);
        // A plain barcode does not match the garment series form.
        QVERIFY(!g(QStringLiteral("6901"), cargo, size, unique));
        for (const TIndustry ind : {TIndustry::Food, TIndustry::Spares}) {
            PosBook pb;
            QVERIFY(pb.open(ind));
            pb.run({"UPDATE tCargo SET barcode = '6901' WHERE cargo = 'F1'"});
            // The cached goods list is re-read after the update, so the decoder built next sees
            // the new barcode.
            pb.book().tdCargo.Requery();
            const PanDecode d = PanBarcodeDecoder(pb.book());
            unique = true;
            QVERIFY(d(QStringLiteral("6901"), cargo, size, unique));
            QCOMPARE(cargo, QStringLiteral("F1"));
            QVERIFY(!unique);
            // The other trades do not accept the series form.
            QVERIFY(!d(QStringLiteral("G1-M-1234"), cargo, size, unique));
        }
    }

    void unusableListFile()
    {
        QTemporaryDir dir;
        qputenv("MH_PROGRAM_DIR", dir.path().toUtf8());
        // ProgramDir is reset after MH_PROGRAM_DIR is set, so the temporary folder is used. Both
        // are restored at the end.
        ProgramDir::reset();
        QFile old(dir.filePath(QStringLiteral("导入不成功条码.txt")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // An older, longer list is already on disk, so the new file must hold only the new lines.
        old.write("an older list that is longer than the new one\r\n");
        old.close();
        const QString path = WritePanScanFailures({QStringLiteral("条码X,1"), QStringLiteral("6999,2.5")});
        QCOMPARE(path, dir.filePath(QStringLiteral("导入不成功条码.txt")));
        // Lines end in CRLF and the text is GBK-encoded.
        QCOMPARE(readFileBytes(path), Gbk::encode(QStringLiteral("条码X,1\r\n6999,2.5\r\n")));
        QCOMPARE(PanScanFailuresMessage(2, path),
                 QStringLiteral("共有 2 行数据由于不能识别，未导入。未导入文本保存在文件 ") + path + QStringLiteral(" 中。"));
        qunsetenv("MH_PROGRAM_DIR");
        ProgramDir::reset();
    }

    void rowRules()
    {
        // A row without goods code: refused with a word when it holds a
        // quantity, dropped silently when all zeros; a long code is cut.
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        const PanShape shape = PanShapeOf(pb.book());
        Dataset tdPan(&pb.conn());
        OpenPanCounts(tdPan, shape, kBill);
        QStringList told;
        SetPanRowEvents(tdPan, shape, kBill, [&](const QString &t) { told << t; });
        tdPan.Append();
        // A new row starts with zero sizes.
        QCOMPARE(tdPan.FieldByName("SZ03").AsInteger(), 0);
        // A row with neither a code nor a quantity is dropped without a message.
        tdPan.Post();
        QCOMPARE(told, QStringList{});
        QCOMPARE(tdPan.RecordCount(), 0);
        tdPan.Append();
        tdPan.FieldByName("SZ02").setAsInteger(2);
        // A row with a quantity but no code is refused with a message and not kept.
        tdPan.Post();
        QCOMPARE(told, QStringList{QStringLiteral("未填货号！")});
        QCOMPARE(tdPan.RecordCount(), 0);
        tdPan.Append();
        // A 25-character code is cut to 20 characters.
        tdPan.FieldByName("cargo").setAsString(QString(25, u'A'));
        tdPan.FieldByName("SZ01").setAsInteger(2);
        tdPan.FieldByName("SZ05").setAsInteger(3);
        tdPan.Post();
        // qty is filled from the sizes as 2 + 3 = 5, and billID is set to the bill.
        QCOMPARE(countLines(tdPan), QStringList{QString(20, u'A') + QStringLiteral("|2|0|0|0|3|5")});
        QCOMPARE(tdPan.FieldByName("billID").AsInteger(), kBill);
    }
};

QTEST_MAIN(TestPanMainRules)
#include "tst_panmainrules.moc"
