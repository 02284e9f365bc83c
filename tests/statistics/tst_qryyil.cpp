// The goods overview without a window, on real books of the three trades: the
// window's plan (kept stock less the later rows, or the rows in slices) gives
// the rows of the series over the stock and bill views, the rows add up, the
// days of stock round as the book's engine rounds, and a run writes nothing.
#include "QryTestGoodsBills.h"
#include "QryTestRun.h"
#include "QryYilCargoRules.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

namespace {

const QDate kBegin = day("2026-12-01"), kEnd = day("2026-12-31");

// Places A and B, goods registered in upper case and typed "b02" in a sale;
// an opening before the month, a transfer of 4 from A to B, a goods bought in
// the month only (G4), bills after the month and one without a date, one far
// back. Garment goods of series S1 (known) and SX (unknown); Food batches with
// fractions.
void fillBook(BookFixture &b)
{
    b.run({QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('A', 1), ('B', 1), ('供甲', 2), ('客乙', 3)")});
    addGoodsBills(b, {
        {"JHD", 1, "2020-01-05", "A", "供甲", {{"G2", 1, 10, {1, 0}, "2019-12-01"}}},
        {"JHD", 2, "2023-03-01", "A", "供甲", {{"G1", 10, 100, {6, 4}, "2023-01-01"}, {"G2", 5, 50, {5, 0}, "2023-02-01"}}},
        {"JHD", 3, "2026-10-01", "A", "供甲", {{"B02", 3, 30, {0, 3}, "2026-09-01"}}},
        {"JHD", 4, "2026-11-20", "B", "供甲", {{"G1", 4, 40, {4, 0}, "2024-05-01"}, {"G3", 2, 30, {1, 1}, "2024-05-01"}}},
        {"XSD", 1, "2026-11-25", "A", "客乙", {{"G1", 3, 45, {2, 1}, "2023-01-01"}}},
        {"DBD", 1, "2026-12-03", "A", "B", {{"G1", 4, 40, {3, 1}, "2023-01-01"}}},
        {"JHD", 5, "2026-12-05", "A", "供甲", {{"G4", 7, 70, {7, 0}, "2026-11-01"}}},
        {"XSD", 2, "2026-12-10", "B", "客乙", {{"G1", 2, 30, {2, 0}, "2023-01-01"}}},
        {"XSD", 3, "2026-12-15", "A", "客乙", {{"G2", 2, 30, {2, 0}, "2023-02-01"}}},
        {"XSD", 4, "2026-12-20", "A", "客乙", {{"b02", 1, 15, {0, 1}, "2026-09-01"}}},
        {"XSD", 5, "2026-12-31", "B", "客乙", {{"G3", 1, 15, {1, 0}, "2024-05-01"}}},
        {"JHD", 6, "2027-01-05", "A", "供甲", {{"G1", 100, 1000, {50, 50}, "2023-01-01"}}},
        {"DBD", 2, "2027-01-06", "B", "A", {{"G3", 1, 10, {0, 1}, "2024-05-01"}}},
        {"JHD", 7, nullptr, "A", "供甲", {{"G3", 7, 70, {7, 0}, "2024-05-01"}}},
    });
    if (b.industry() == TIndustry::Food)
        addGoodsBills(b, {{"JHD", 8, "2026-11-02", "A", "供甲", {{"F1", 0.5, 1.25, {}, "2025-02-03"}, {"F1", 1.25, 3, {}, "2025-02-04"}}},
                          {"DBD", 8, "2026-12-04", "A", "B", {{"F1", 0.3, 1, {}, "2025-02-04"}}},
                          {"XSD", 8, "2026-12-06", "B", "客乙", {{"F1", 0.1, 1, {}, "2025-02-04"}, {"F1", 0.2, 1, {}, "2025-02-04"}}}});
    b.run({QStringLiteral("UPDATE tCargo SET unit='件', attr1='红', setPrice=15 WHERE cargo IN ('G1','G2')"),
           QStringLiteral("UPDATE tCargo SET cgName='乙二', unit='箱', attr1='蓝', setPrice=6 WHERE cargo NOT IN ('G1','G2')")});
    if (b.industry() == TIndustry::Garment)
        b.run({QStringLiteral("UPDATE tCargo SET sizeType='S1'"), QStringLiteral("UPDATE tCargo SET sizeType='SX' WHERE cargo='G3'")});
}

const QList<TQryYilSizeSeries> kSeries{{QStringLiteral("S0"), {QStringLiteral("x"), QStringLiteral("y")}},
                                       {QStringLiteral("s1"), {QStringLiteral("小"), QStringLiteral("大")}}};

TQryCriteria criteria(const BookFixture &b, const QDate &from, const QDate &to, const QStringList &boxes)
{
    TQryCriteria c;
    c.dateB = from;
    c.dateE = to;
    c.industry = b.industry();
    c.sizes = b.sizes();
    c.useSetPrice = true;
    c.attrs = {QStringLiteral("颜色"), QStringLiteral("品牌"), QStringLiteral("季节"), QStringLiteral("面料"), QStringLiteral("款式"),
               QStringLiteral("产地")};
    c.colNameCargo = QStringLiteral("货号");
    c.colNameCgName = QStringLiteral("品名");
    c.moneyFormat = QStringLiteral("0.00");
    c.bookPath = b.path();
    TQryUnnBoxesInput in;
    in.industry = b.industry();
    in.useSetPrice = true;
    in.attrs = c.attrs;
    in.colNameCargo = c.colNameCargo;
    c.groups = QryYilCargoGroupBoxes(in);
    for (TQryBox &box : c.groups)
        box.ticked = boxes.contains(box.name);
    return c;
}

// The series on the book's own connection (TEMP tables), as text.
QStringList seriesLines(BookFixture &b, const TQryCriteria &c)
{
    Dataset ds(&b.conn);
    TQryYilCargoSeries(c, kSeries).run(b.conn, ds);
    return datasetLines(ds);
}

std::shared_ptr<Dataset> runPlan(const TQryRunPlan &plan, QString *outcome = nullptr)
{
    TBookJobs jobs;
    TQryRun run(jobs);
    run.start(plan);
    const QString o = waitForRun(run);
    if (outcome)
        *outcome = o;
    return o == QStringLiteral("finished") ? run.result() : nullptr;
}

// The plan's rows, its kept stock read in pages of one code each.
QStringList planLines(BookFixture &b, const TQryCriteria &c, TQryYilWay way)
{
    TQryAssembly a = QryYilCargoAssemble(c, b.conn, kSeries, way);
    a.plan.pageRows = 1;
    QString outcome;
    const auto ds = runPlan(a.plan, &outcome);
    if (!ds) {
        qWarning("%s", qPrintable(outcome));
        for (const TQryRunStep &s : a.plan.steps)
            qWarning("step %s", qPrintable(s.sql));
        qWarning("final %s", qPrintable(a.plan.finalSql));
        return {outcome};
    }
    return datasetLines(*ds);
}

// A result's values by column name, row by row.
QList<QMap<QString, QString>> resultRows(const Dataset &ds)
{
    QList<QMap<QString, QString>> out;
    for (int pos = 0; pos < ds.RecordCount(); ++pos) {
        QMap<QString, QString> row;
        for (int f = 0; f < ds.FieldCount(); ++f)
            row[ds.Fields(f).fieldName()] = ds.textAt(ds.rowIdAt(pos), f);
        out << row;
    }
    return out;
}

QList<QMap<QString, QString>> planRows(BookFixture &b, const TQryCriteria &c)
{
    const auto ds = runPlan(QryYilCargoAssemble(c, b.conn, kSeries).plan);
    return ds ? resultRows(*ds) : QList<QMap<QString, QString>>{};
}

double num(const QString &t)
{
    return t.isEmpty() ? 0 : t.toDouble();
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

class TestQryYil : public QObject {
    Q_OBJECT

private slots:
    void groupingOrderAndPlaces_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("sel");
        QTest::addColumn<bool>("places");
        QTest::newRow("goods") << QStringList{"QGcargo"} << "" << "cargo," << false;
        QTest::newRow("ticked out of order") << QStringList{"QGattr2", "QGcargo", "QGsizer", "QGstock", "QGlotDate"} << ""
                                             << "stock,sizeType,cargo,attr2," << true;
        QTest::newRow("a place chosen") << QStringList{"QGcargo"} << "A" << "cargo," << true;
        QTest::newRow("nothing") << QStringList{} << "" << "" << false;
    }
    // The fixed order of the grouping list, and when transfers count.
    // (Garment book: the batch box is hidden and adds nothing.)
    void groupingOrderAndPlaces()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QString, place);
        QFETCH(QString, sel);
        QFETCH(bool, places);
        BookFixture b(TIndustry::Garment, 2);
        QVERIFY(b.ok);
        TQryCriteria c = criteria(b, kBegin, kEnd, boxes);
        c.stock = place;
        QCOMPARE(QryYilCargoSel(c), sel);
        QCOMPARE(QryYilPlacesMode(c), places);
    }

    void noBoxIsRefused()
    {
        BookFixture b(TIndustry::Spares, 1);
        QVERIFY(b.ok);
        const TQryAssembly a = QryYilCargoAssemble(criteria(b, kBegin, kEnd, {}), b.conn, {});
        QCOMPARE(a.refusal, QryYilCargoNoGroup);
        QVERIFY(a.plan.steps.isEmpty());
    }

    // The plan in both its forms against the series, per trade, grouping,
    // place, goods range and dates.
    void planGivesTheSeriesRows_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<int>("sizes");
        QTest::newRow("Garment") << int(TIndustry::Garment) << 2;
        QTest::newRow("Food") << int(TIndustry::Food) << 1;
        QTest::newRow("Spares") << int(TIndustry::Spares) << 1;
    }
    void planGivesTheSeriesRows()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        BookFixture b(TIndustry(industry), sizes, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        struct Case {
            QStringList boxes;
            QString place, range;
        };
        const QList<Case> cases{
            {{"QGcargo"}, {}, {}},
            {{"QGstock", "QGcargo"}, {}, {}},
            {{"QGcargo"}, QStringLiteral("B"), {}},
            {{"QGstock"}, {}, {}},
            {{"QGcargo", "QGsizer"}, {}, {}},
            {{"QGstock", "QGcargo", "QGsizer"}, {}, {}},
            {{"QGsizer"}, {}, {}},
            {{"QGcargo", "QGsizer", "QGattr1"}, {}, {}},
            {{"QGsizer", "QGattr1"}, {}, {}},
            {{"QGcargo", "QGlotDate"}, {}, {}},
            {{"QGstock", "QGcargo", "QGlotDate"}, {}, {}},
            {{"QGattr1"}, {}, {}},
            {{"QGattr1", "QGstock"}, QStringLiteral("A"), {}},
            {{"QGcargo", "QGsetPrice"}, {}, {}},
            {{"QGsetPrice"}, {}, {}},
            {{"QGcargo"}, {}, QStringLiteral("G%")},
            {{"QGstock", "QGcargo"}, {}, QStringLiteral("G1,b02")},
            {{"QGcargo"}, {}, QStringLiteral("G")},
        };
        const QList<std::pair<QDate, QDate>> ranges{{kBegin, kEnd}, {day("2023-12-01"), kEnd}, {day("2026-12-10"), day("2026-12-10")},
                                                    {day("2027-01-01"), kEnd}};
        int nonEmpty = 0, compared = 0;
        for (const Case &k : cases)
            for (const auto &[from, to] : ranges) {
                TQryCriteria c = criteria(b, from, to, k.boxes);
                c.stock = k.place;
                c.cargoRange = k.range;
                const QString what = QStringLiteral("%1 %2 %3 from %4 to %5")
                                         .arg(k.boxes.join(u'+'), k.place, k.range, from.toString(Qt::ISODate), to.toString(Qt::ISODate));
                if (QryYilCargoSel(c).isEmpty()) {   // a box this trade hides
                    QCOMPARE(QryYilCargoAssemble(c, b.conn, kSeries).refusal, QryYilCargoNoGroup);
                    continue;
                }
                const QStringList expected = seriesLines(b, c);
                for (const TQryYilWay way : {TQryYilWay::Kept, TQryYilWay::Sliced}) {
                    const QStringList got = planLines(b, c, way);
                    if (got != expected)
                        qWarning("%s, %s\nexpected %s\ngot      %s", qPrintable(what), way == TQryYilWay::Kept ? "kept" : "sliced",
                                 qPrintable(expected.join(QStringLiteral(" / "))), qPrintable(got.join(QStringLiteral(" / "))));
                    QCOMPARE(got, expected);
                }
                ++compared;
                nonEmpty += expected.isEmpty() ? 0 : 1;
            }
        QVERIFY(nonEmpty > compared / 2);
    }

    // More size columns than a number has bits: a size past the 64th keeps
    // its own row, and the sizes between stay out.
    void sizesPastTheSixtyFourth()
    {
        BookFixture b(TIndustry::Garment, 70, BookFixture::Opened);
        QVERIFY(b.ok);
        QList<int> bought(70, 0), sold(70, 0);
        bought[1] = 2;
        bought[69] = 3;
        sold[69] = 1;
        addGoodsBills(b, {{"JHD", 1, "2026-11-20", "A", "供甲", {{"G1", 5, 50, bought}}},
                          {"XSD", 1, "2026-12-10", "A", "客乙", {{"G1", 1, 15, sold}}}});
        const TQryCriteria c = criteria(b, kBegin, kEnd, {"QGcargo", "QGsizer"});
        const QStringList expected = seriesLines(b, c);
        QCOMPARE(expected.size(), 2);
        for (const TQryYilWay way : {TQryYilWay::Kept, TQryYilWay::Sliced})
            QCOMPARE(planLines(b, c, way), expected);
    }

    // Many codes and batches on one page come out in the series' order: a
    // code's batches met at its places out of order, codes that sort apart
    // with and without case, a row without a batch, a NULL code (whose page
    // the kept read takes last).
    void onePageInTheSeriesOrder_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("goods and batch") << QStringList{"QGcargo", "QGlotDate"};
        QTest::newRow("goods") << QStringList{"QGcargo"};
        QTest::newRow("goods, batch and colour") << QStringList{"QGcargo", "QGlotDate", "QGattr1"};
    }
    void onePageInTheSeriesOrder()
    {
        QFETCH(QStringList, boxes);
        BookFixture b(TIndustry::Food, 1, BookFixture::Opened);
        QVERIFY(b.ok);
        addGoodsBills(b, {{"JHD", 1, "2026-11-01", "A", "供甲", {{"K1", 2, 2, {}, "2025-03-01"}, {"b1", 1, 1, {}, "2025-01-01"}}},
                          {"JHD", 2, "2026-11-02", "B", "供甲", {{"K1", 3, 3, {}, "2025-01-01"}, {"a9", 4, 4, {}, "2025-02-01"},
                                                                 {"K1", 1, 1, {}, nullptr}}},
                          {"XSD", 1, "2026-12-05", "B", "客乙", {{"K1", 1, 1, {}, "2025-01-01"}, {"B1", 1, 1, {}, "2025-01-01"}}},
                          {"JHD", 3, "2026-12-06", "A", "供甲", {{"a9", 1, 1, {}, "2024-12-01"}}}});
        b.run({QStringLiteral("INSERT INTO JHD(billID, dateD, stock) VALUES(9, '2026-11-03', 'B')"),
               QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty, lotDate) VALUES(9, NULL, 5, '2025-05-01'), (9, NULL, 6, '2025-04-01')"),
               QStringLiteral("UPDATE tCargo SET attr1='红'")});
        const TQryCriteria c = criteria(b, kBegin, kEnd, boxes);
        const QStringList expected = seriesLines(b, c);
        QVERIFY(expected.size() >= 4);
        TQryAssembly a = QryYilCargoAssemble(c, b.conn, kSeries, TQryYilWay::Kept);
        a.plan.pageRows = 1000;
        const auto ds = runPlan(a.plan);
        QVERIFY(ds);
        QCOMPARE(datasetLines(*ds), expected);
    }

    // Rows add up: closing = opening + purchases (+ in - out) - sales; the
    // closing over places equals the closing without places; the transfer of
    // 4 from A to B; a goods bought in the range only; a begin after the end.
    void rowsAddUp_data()
    {
        QTest::addColumn<int>("industry");
        QTest::newRow("Garment") << int(TIndustry::Garment);
        QTest::newRow("Food") << int(TIndustry::Food);
        QTest::newRow("Spares") << int(TIndustry::Spares);
    }
    void rowsAddUp()
    {
        QFETCH(int, industry);
        BookFixture b(TIndustry(industry), industry == int(TIndustry::Garment) ? 2 : 1, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        const auto byPlace = planRows(b, criteria(b, kBegin, kEnd, {"QGstock", "QGcargo"}));
        const auto byGoods = planRows(b, criteria(b, kBegin, kEnd, {"QGcargo"}));
        QVERIFY(!byPlace.isEmpty());
        QMap<QString, double> closingOverPlaces;
        for (const auto &r : byPlace) {
            QVERIFY(std::fabs(num(r["期初"]) + num(r["进货"]) + num(r["调入"]) - num(r["调出"]) - num(r["销售"]) - num(r["期末"])) < 1e-9);
            closingOverPlaces[r["货号"].toUpper()] += num(r["期末"]);
            if (r["货号"] == u"G1" && r["地点"] == u"A")
                QCOMPARE(r["调出"], QStringLiteral("4"));
            if (r["货号"] == u"G1" && r["地点"] == u"B")
                QCOMPARE(r["调入"], QStringLiteral("4"));
        }
        QMap<QString, double> closing;
        for (const auto &r : byGoods) {
            QVERIFY(!r.contains(QStringLiteral("调入")));
            QVERIFY(std::fabs(num(r["期初"]) + num(r["进货"]) - num(r["销售"]) - num(r["期末"])) < 1e-9);
            closing[r["货号"].toUpper()] = num(r["期末"]);
            if (r["货号"] == u"G4") {
                QCOMPARE(num(r["期初"]), 0.0);
                QCOMPARE(r["进货"], QStringLiteral("7"));
            }
            // Typed in another case than the register: still named.
            if (r["货号"].toUpper() == u"B02") {
                QCOMPARE(r["品名"], QStringLiteral("乙二"));
                QCOMPARE(r["单位"], QStringLiteral("箱"));
            }
        }
        QVERIFY(closing.contains(QStringLiteral("G4")));
        for (auto it = closing.cbegin(); it != closing.cend(); ++it)
            QVERIFY2(std::fabs(closingOverPlaces.value(it.key()) - it.value()) < 1e-9, qPrintable(it.key()));
        if (industry == int(TIndustry::Food))
            QVERIFY(std::fabs(closing.value(QStringLiteral("F1")) - 1.45) < 1e-9);
        // A begin after the end: only the opening, the stock before the begin.
        const auto after = planRows(b, criteria(b, day("2027-01-01"), kEnd, {"QGstock", "QGcargo"}));
        QVERIFY(!after.isEmpty());
        for (const auto &r : after) {
            for (const char *m : {"进货", "调入", "调出", "销售"})
                QCOMPARE(num(r[QString::fromUtf8(m)]), 0.0);
            QCOMPARE(r["期末"], r["期初"]);
        }
    }

    // The days that the closing stock lasts: days between the dates times
    // closing over sales, half to even, inside the INT range.
    void ondays_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("sold");
        QTest::addColumn<QString>("days");
        QTest::newRow("1st to 31st, 10 sold, 20 left") << kBegin << kEnd << 20.0 << 10.0 << "60";
        QTest::newRow("nothing sold") << kBegin << kEnd << 20.0 << 0.0 << "99999";
        QTest::newRow("one day") << day("2026-12-10") << day("2026-12-10") << 20.0 << 10.0 << "0";
        QTest::newRow("73 days, 1 left, 2 sold") << day("2026-10-19") << kEnd << 1.0 << 2.0 << "36";
        QTest::newRow("30 days, 5 left, 4 sold") << kBegin << kEnd << 5.0 << 4.0 << "38";
        QTest::newRow("overflow clamped") << day("2025-12-31") << kEnd << 100000.0 << 0.001 << "2147483647";
    }
    void ondays()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(double, left);
        QFETCH(double, sold);
        QFETCH(QString, days);
        BookFixture b(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(b.ok);
        b.run({QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('A', 1)")});
        addGoodsBills(b, {{"JHD", 1, "2025-01-01", "A", "供甲", {{"K1", left + sold, 10}}}});
        if (sold > 0)
            addGoodsBills(b, {{"XSD", 1, "2026-12-10", "A", "客乙", {{"K1", sold, 10}}}});
        const TQryCriteria c = criteria(b, from, to, {"QGcargo"});
        const auto rows = planRows(b, c);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["库存可售天数"], days);
        QCOMPARE(seriesLines(b, c).value(0).section(u'|', -1), days);
    }

    // Two runs at once on one book, each on its own connection: both right,
    // and neither writes to the book.
    void runsAtOnceWriteNothing()
    {
        BookFixture b(TIndustry::Garment, 2, BookFixture::Opened);
        QVERIFY(b.ok);
        fillBook(b);
        const TQryCriteria c1 = criteria(b, kBegin, kEnd, {"QGstock", "QGcargo", "QGsizer"});
        const TQryCriteria c2 = criteria(b, day("2023-12-01"), kEnd, {"QGcargo"});
        const QStringList e1 = seriesLines(b, c1), e2 = seriesLines(b, c2);
        b.conn.close();
        DbConnection watcher;
        watcher.open(b.path());
        const QVariant version = watcher.scalar(QStringLiteral("PRAGMA data_version"));
        const QByteArray before = fileHash(b.path());
        DbConnection chooser;
        chooser.open(b.path());
        const TQryAssembly a1 = QryYilCargoAssemble(c1, chooser, kSeries, TQryYilWay::Kept);
        const TQryAssembly a2 = QryYilCargoAssemble(c2, chooser, kSeries, TQryYilWay::Sliced);
        chooser.close();
        TBookJobs jobs;
        TQryRun r1(jobs), r2(jobs);
        // Spied before the start: either run may end while the other is waited for.
        QSignalSpy done1(&r1, &TQryRun::finished), done2(&r2, &TQryRun::finished);
        QSignalSpy failed1(&r1, &TQryRun::failed), failed2(&r2, &TQryRun::failed);
        r1.start(a1.plan);
        r2.start(a2.plan);
        QTRY_VERIFY_WITH_TIMEOUT((!done1.isEmpty() || !failed1.isEmpty()) && (!done2.isEmpty() || !failed2.isEmpty()), 20000);
        QVERIFY(failed1.isEmpty() && failed2.isEmpty());
        QCOMPARE(datasetLines(*r1.result()), e1);
        QCOMPARE(datasetLines(*r2.result()), e2);
        QCOMPARE(watcher.scalar(QStringLiteral("PRAGMA data_version")), version);
        watcher.close();
        QCOMPARE(fileHash(b.path()), before);
    }
};

QTEST_MAIN(TestQryYil)
#include "tst_qryyil.moc"
