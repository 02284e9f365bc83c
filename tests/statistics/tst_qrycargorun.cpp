// The goods bill-sums in their run form (head and rows summed first, goods
// joined after) against the one statement over the bill view, row for row and
// to the fen, on fixture books of the three trades with the traps: a code in
// another case than the register's, an unregistered code, Food's fractions.
#include "AncQryCargoRun.h"
#include "QryTestCriteria.h"
#include "QryTestRun.h"
#include "common/BookFixture.h"

#include <QTest>

using Bill = BookFixture::Bill;

namespace {

QDate day(const char *iso)
{
    return QDate::fromString(QLatin1String(iso), Qt::ISODate);
}

// A goods window on `source`, nothing ticked, tag prices on.
TQryCriteria window(const BookFixture &book, const QString &source, QDate from, QDate to)
{
    return goodsCriteria(book.path(), book.industry(), book.sizes(), source, from, to, true);
}

void tick(QList<TQryBox> &boxes, const QStringList &names)
{
    tickBoxes(boxes, names);
}

// Bills of every kind over three years; A01 is written "a01" once, Z99 is not
// registered, one partner is written in two cases; Food quantities are
// fractions whose sum is not exact in binary.
void fill(BookFixture &book)
{
    const bool food = book.industry() == TIndustry::Food;
    const bool garment = book.industry() == TIndustry::Garment;
    const double q1 = food ? 0.1 : 1, q2 = food ? 0.2 : 2, q3 = food ? -0.3 : 3;
    const auto sz = [&](QList<int> s) { return garment ? s : QList<int>{}; };
    QList<Bill> bills;
    for (const char *kind : {"JHD", "DBD", "XSD"}) {
        const QString k = QLatin1String(kind);
        bills << Bill{k, 1, day("2024-03-05"), "仓库", "Jia", {{"A01", q1, 10.1, sz({1, 0})}, {"B02", q2, 20.2, sz({0, 2})}}}
              << Bill{k, 2, day("2025-12-31"), "仓库", "乙", {{"a01", q2, 5.05, sz({2, 0})}, {"Z99", q3, 7.77, sz({3, 0})}}}
              << Bill{k, 3, day("2026-01-01"), "门店", "JIA", {{"B02", q3, 33.33, sz({1, 2})}, {"A01", q3, QVariant(), sz({0, 3})}}}
              << Bill{k, 4, day("2026-06-30"), "仓库", "乙", {{"C03", q1, 1.11, sz({1, 0})}, {"A01", q1, 0.01, sz({1, 0})}}};
    }
    book.addBills(bills);
    book.run({QStringLiteral("DELETE FROM tCargo WHERE cargo = 'Z99'"),
              QStringLiteral("UPDATE tCargo SET cgName = '名' || cargo, unit = '件', setPrice = 19.9, newPrice = 3.3, "
                             "lotPrice = 6.6, retPrice = 9.99, attr1 = '红', attr3 = substr(cargo, 1, 1)"),
              QStringLiteral("UPDATE tCargo SET attr1 = NULL, newPrice = 0.7 WHERE cargo = 'C03'")});
    if (garment)
        book.run({QStringLiteral("UPDATE tCargo SET sizeType = 'KNOWN' WHERE cargo <> 'B02'")});
}

// The rows of a plan's result, keys folded (the grouping is without case).
QStringList runLines(const TQryRunPlan &plan)
{
    TBookJobs jobs;
    TQryRun run(jobs);
    run.start(plan);
    const QString outcome = waitForRun(run);
    if (outcome != QStringLiteral("finished"))
        return {outcome};
    QStringList lines = datasetLines(*run.result());
    for (QString &l : lines)
        l = l.toLower();
    return lines;
}

}  // namespace

class TestQryCargoRun : public QObject {
    Q_OBJECT

private slots:
    void sameRows_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("sliceDays");
        const QStringList sums{"QMact", "QMway1", "QMway2", "QMnew", "QMlot", "QMret", "QMset"};
        const QStringList allSales = QStringList{"QGbillID", "QGproof", "QGstype", "QGdateD", "QGyearD", "QGmonthD",
                                                 "QGstaff", "QGtrader", "QGstock", "QGdiscount", "QGsetPrice", "QGactPrice",
                                                 "QGrowmark", "QGcargo", "QGsizer", "QGattr1", "QGattr3", "QGlotDate", "QGrowVip"}
            + sums;
        for (const int ind : {int(TIndustry::Spares), int(TIndustry::Garment), int(TIndustry::Food)}) {
            const QByteArray trade = ind == int(TIndustry::Spares) ? "spares" : ind == int(TIndustry::Garment) ? "garment" : "food";
            const auto row = [&](const char *name) -> QTestData & { return QTest::newRow((trade + ' ' + name).constData()) << ind; };
            row("no box, every sum") << "qXSD" << sums << "" << "2024-01-01" << "2026-12-31" << 0;
            row("every sales box") << "qXSD" << allSales << "" << "2024-01-01" << "2026-12-31" << 0;
            row("purchase by goods, way1 way2") << "qJHD" << QStringList{"QGcargo", "QMact", "QMway1", "QMway2"} << ""
                                                << "2024-01-01" << "2026-12-31" << 0;
            row("purchase by partner in two cases") << "qJHD" << QStringList{"QGtrader", "QMact"} << "" << "2024-01-01"
                                                    << "2026-12-31" << 0;
            row("transfer by date, reference") << "qDBD" << QStringList{"QGdateD", "QMway1", "QMway2"} << ""
                                               << "2024-01-01" << "2026-12-31" << 0;
            row("sizes without goods") << "qXSD" << QStringList{"QGsizer", "QGstock", "QMact"} << "" << "2024-01-01"
                                       << "2026-12-31" << 0;
            row("sizes with goods") << "qXSD" << QStringList{"QGsizer", "QGcargo", "QMact"} << "" << "2024-01-01"
                                    << "2026-12-31" << 0;
            row("attribute without goods") << "qXSD" << QStringList{"QGattr1", "QMway2"} << "" << "2024-01-01" << "2026-12-31"
                                           << 0;
            row("year and month, one read") << "qJHD" << QStringList{"QGyearD", "QGmonthD", "QMact", "QMway1"} << ""
                                            << "2025-12-01" << "2026-01-31" << 0;
            row("goods range, pattern") << "qXSD" << QStringList{"QGcargo", "QMway2"} << "a%" << "2024-01-01"
                                        << "2026-12-31" << 0;
            row("goods range, list") << "qJHD" << QStringList{"QGtrader", "QMway1"} << "A01,Z99" << "2024-01-01"
                                     << "2026-12-31" << 0;
            row("empty range") << "qXSD" << QStringList{"QGcargo", "QMact", "QMway1"} << "" << "2023-01-01" << "2023-01-31"
                               << 0;
            row("empty range, totals") << "qXSD" << QStringList{"QMact", "QMway1"} << "" << "2023-01-01" << "2023-01-31" << 0;
            row("three years, one-day slices") << "qXSD" << QStringList{"QGattr3", "QGcargo", "QMact", "QMway1", "QMway2"}
                                               << "" << "2024-01-01" << "2026-12-31" << 1;
        }
    }

    void sameRows()
    {
        QFETCH(int, industry);
        QFETCH(QString, source);
        QFETCH(QStringList, ticked);
        QFETCH(QString, range);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, sliceDays);
        BookFixture book(TIndustry(industry), 2, BookFixture::Opened);
        QVERIFY(book.ok);
        fill(book);
        TQryCriteria c = window(book, source, QDate::fromString(from, Qt::ISODate), QDate::fromString(to, Qt::ISODate));
        c.cargoRange = range;
        tick(c.groups, ticked);
        tick(c.money, ticked);
        TQryAssembly a = AncQryAssemble(c);
        QVERIFY(a.refusal.isEmpty());
        // The run form, not the view, is what the window runs.
        QVERIFY2(!a.plan.steps.value(0).sql.contains(source + u' '), qPrintable(a.plan.steps.value(0).sql));
        const bool short_ = c.dateB.daysTo(c.dateE) < kQryOneReadDays;
        QCOMPARE(a.plan.steps.value(0).kind, short_ ? TQryRunStep::Kind::Read : TQryRunStep::Kind::Sliced);
        a.plan.sliceDays = sliceDays;
        TQryRunPlan statement = a.plan;
        statement.steps.clear();
        statement.finalSql = a.sql;
        statement.finalParams = a.params;
        const QStringList expected = runLines(statement), got = runLines(a.plan);
        QCOMPARE(got, expected);
    }

    // The sums a user checks by hand, to the fen: purchase 预计批发利润 over
    // registered goods while 数量 and 金额 count the unregistered row; sales
    // 参考成本 and 参考利润.
    void fenExactSums()
    {
        BookFixture book(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(book.ok);
        fill(book);
        TQryCriteria c = window(book, QStringLiteral("qJHD"), day("2024-01-01"), day("2026-12-31"));
        tick(c.money, {QStringLiteral("QMact"), QStringLiteral("QMway1")});
        // 6.6 x 10 registered pieces with an amount, less their 69.8; Z99 and the NULL amount stay out.
        QCOMPARE(runLines(AncQryAssemble(c).plan), QStringList{QStringLiteral("16|77.57|-3.8")});
        c = window(book, QStringLiteral("qXSD"), day("2024-01-01"), day("2026-12-31"));
        tick(c.money, {QStringLiteral("QMact"), QStringLiteral("QMway1"), QStringLiteral("QMway2")});
        // Cost 3.3 x 12 + 0.7 x 1 (the NULL amount's row counts); profit 69.8 - (3.3 x 9 + 0.7).
        QCOMPARE(runLines(AncQryAssemble(c).plan), QStringList{QStringLiteral("16|77.57|40.3|39.4")});
    }
};

QTEST_MAIN(TestQryCargoRun)
#include "tst_qrycargorun.moc"
