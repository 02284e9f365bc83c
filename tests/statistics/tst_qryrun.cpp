// The statistics run engine on real books: sliced sums against the one
// statement, a till saving beside it in another process, cancel, busy, a
// window gone before the hand-over, the TEMP-only exec steps, and how long a
// run held the book.
#include "AncQryRun.h"
#include "AncQrySumPlan.h"
#include "QryTestRun.h"
#include "common/BookFixture.h"
#include "Dataset.h"
#include "TavuDBSQL.h"
#include "db/tst_dbholder.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

using Bill = BookFixture::Bill;
using Row = BookFixture::BillRow;

namespace {

QDate day(const char *iso)
{
    return QDate::fromString(QLatin1String(iso), Qt::ISODate);
}

// Sales over two years: one partner spelt two ways, a partner whose bills
// cancel out, amounts 0.1 + 0.2 - 0.3 in three slices, NULL amounts, a NULL
// partner and row mark; one purchase.
QList<Bill> bookBills(bool sized)
{
    const auto sz = [&](QList<int> s) { return sized ? s : QList<int>{}; };
    return {
        {"XSD", 1, day("2024-01-02"), "门店一", "ab01", {{"G1", 2, 0.1, sz({1, 1})}, {"G2", 1, {}}}},
        {"XSD", 2, day("2024-01-20"), "门店一", "AB01", {{"G1", 3, 0.2, sz({3})}}},
        {"XSD", 3, day("2024-02-25"), "门店二", "cd02", {{"G1", 5, 7, sz({2, 3})}}},
        {"XSD", 4, day("2024-03-30"), "门店二", "cd02", {{"G3", -5, -7, sz({-2, -3})}}},
        {"XSD", 5, day("2024-03-10"), "门店一", "ab01", {{"G3", 1, -0.3}}},
        {"XSD", 6, day("2024-04-15"), "门店二", QString(), {{"G2", 4, {}, {}, "赠品"}}},
        {"XSD", 7, day("2025-01-03"), "门店一", "ef03", {{"G1", 1, 12.3456}}},
        {"JHD", 8, day("2024-02-01"), "仓库", "供应商", {{"G1", 10, 50}}},
    };
}

TQrySumColumn key(const char *expr, const char *name, const char *type)
{
    return {QLatin1String(expr), QString::fromUtf8(name), QLatin1String(type)};
}

const TQrySumColumn kQty{QStringLiteral("qty"), QStringLiteral("数量"), QStringLiteral("NUMERIC(19,4)")};
const TQrySumColumn kMoney{QStringLiteral("actMoney"), QStringLiteral("金额"), QStringLiteral("MONEY")};

TQrySumPlan sales(QList<TQrySumColumn> keys, QList<TQrySumColumn> sums = {kQty, kMoney})
{
    TQrySumPlan p;
    p.source = QStringLiteral("qXSD");
    p.rangeTable = QStringLiteral("XSD");
    p.keys = std::move(keys);
    p.sums = std::move(sums);
    return p;
}

// The rows as text, keys folded: which spelling of a group shows is SQLite's pick.
QList<QStringList> texts(const Dataset &ds, int keys)
{
    QList<QStringList> out;
    for (int pos = 0; pos < ds.RecordCount(); ++pos) {
        QStringList row;
        for (int f = 0; f < ds.FieldCount(); ++f) {
            const QString t = ds.textAt(ds.rowIdAt(pos), f);
            row << (f < keys ? t.toLower() : t);
        }
        out << row;
    }
    return out;
}

// Runs the plan to its end: "finished", "failed: <message>" or "stopped".
QString runToEnd(TQryRun &run, const TQryRunPlan &plan, int timeoutMs = 20000)
{
    run.start(plan);
    return waitForRun(run, timeoutMs);
}

// A statement that runs for many seconds without touching the book.
TQryRunStep longRead()
{
    TQryRunStep s;
    s.kind = TQryRunStep::Kind::Read;
    s.table = QStringLiteral("counted");
    s.columns = {{QStringLiteral("n"), QStringLiteral("INT")}};
    s.sql = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<2000000000) "
                           "SELECT count(*) FROM c");
    return s;
}

// The sold quantity per goods into the TEMP table goods.
TQryRunStep goodsRead()
{
    TQryRunStep read;
    read.kind = TQryRunStep::Kind::Read;
    read.table = QStringLiteral("goods");
    read.columns = {{QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)")}, {QStringLiteral("qty"), QStringLiteral("NUMERIC(19,4)")}};
    read.sql = QStringLiteral("SELECT cargo, SUM(qty) FROM XSDdtl GROUP BY cargo");
    return read;
}

// Counts to n into the TEMP table counted, reading nothing of the book.
TQryRunStep countedTo(int n)
{
    TQryRunStep s = longRead();
    s.sql.replace(QStringLiteral("2000000000"), QString::number(n));
    return s;
}

TQryRunStep execStep(const char *sql)
{
    TQryRunStep s;
    s.kind = TQryRunStep::Kind::Exec;
    s.sql = QLatin1String(sql);
    return s;
}

}  // namespace

class TestQryRun : public QObject {
    Q_OBJECT

private slots:
    void slicesEqualOneStatement_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<int>("sizes");
        QTest::addColumn<int>("sliceDays");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QStringList>("firstColumn");
        const struct {
            const char *trade;
            TIndustry industry;
            int sizes;
        } trades[] = {{"Garment", TIndustry::Garment, 3}, {"Spares", TIndustry::Spares, 1}, {"Food", TIndustry::Food, 1}};
        const struct {
            const char *plan;
            QStringList firstColumn;   // folded keys, or the first sum for totals
        } plans[] = {
            {"by trader", {"", "ab01", "cd02", "ef03"}},
            {"by trader, amount not zero", {"ef03"}},
            {"by trader, quantity not zero", {"", "ab01", "ef03"}},
            {"by goods and year", {"g1", "g1", "g2", "g3"}},
            {"by place and row mark", {"门店一", "门店二", "门店二"}},
            {"totals", {"12"}},
            {"within dates", {"ab01", "cd02"}},
            {"no bills in the range", {}},
            {"purchases", {"供应商"}},
            {"sizes", {"g1", "g2", "g3"}},
        };
        for (const auto &t : trades)
            for (const auto &p : plans)
                for (int days : {0, 1})
                    QTest::addRow("%s %s, %s", t.trade, p.plan, days ? "one-day slices" : "sized slices")
                        << int(t.industry) << t.sizes << days << QString::fromUtf8(p.plan) << p.firstColumn;
    }

    // Each plan sliced gives the rows of the one statement, in its order, exactly.
    void slicesEqualOneStatement()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        QFETCH(int, sliceDays);
        QFETCH(QString, plan);
        QFETCH(QStringList, firstColumn);
        BookFixture fx(TIndustry(industry), sizes, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(sizes > 1));

        TQrySumPlan p = sales({key("trader", "购货客户", "NVARCHAR(20)")});
        if (plan == u"by trader, amount not zero")
            p.sums[1].nonZero = true;
        else if (plan == u"by trader, quantity not zero")
            p.sums[0].nonZero = true;
        else if (plan == u"by goods and year")
            p.keys = {key("cargo", "货号", "NVARCHAR(20)"), key("yearD", "年份", "INT")};
        else if (plan == u"by place and row mark")
            p.keys = {key("stock", "销售地点", "NVARCHAR(20)"), key("rowMark", "行备注", "NVARCHAR(50)")};
        else if (plan == u"totals")
            p.keys.clear();
        else if (plan == u"within dates") {
            p.from = day("2024-01-15");
            p.to = day("2024-03-31");
        } else if (plan == u"no bills in the range") {
            p.from = day("2023-01-01");
            p.to = day("2023-06-01");
        } else if (plan == u"purchases") {
            p.source = QStringLiteral("qJHD");
            p.rangeTable = QStringLiteral("JHD");
        } else if (plan == u"sizes") {
            p.keys = {key("cargo", "货号", "NVARCHAR(20)")};
            p.sums = {kQty};
            for (int i = 1; sizes > 1 && i <= sizes; ++i)
                p.sums.append({SizeColumnName(i), SizeColumnName(i), QStringLiteral("INT")});
        }

        Dataset one(&fx.conn);
        one.setLockType(LockType::ReadOnly);
        TQryRunPlan runPlan = p.plan(fx.path());
        for (const auto &[column, type] : runPlan.columnTypes)
            one.declareColumnType(column, type);
        one.Open(p.oneStatement(), p.oneStatementParams());
        const QList<QStringList> expected = texts(one, int(p.keys.size()));
        QStringList first;
        for (const QStringList &row : expected)
            first << row.value(0);
        QCOMPARE(first, firstColumn);

        TBookJobs jobs;
        TQryRun run(jobs);
        runPlan.sliceDays = sliceDays;
        QCOMPARE(runToEnd(run, runPlan), QStringLiteral("finished"));
        QVERIFY(run.result());
        QCOMPARE(texts(*run.result(), int(p.keys.size())), expected);
        QCOMPARE(run.result()->FieldCount(), one.FieldCount());
        for (int f = 0; f < one.FieldCount(); ++f) {
            QCOMPARE(run.result()->Fields(f).fieldName(), one.Fields(f).fieldName());
            QCOMPARE(run.result()->Fields(f).dataType(), one.Fields(f).dataType());
        }
        QCOMPARE(run.longestTexts().size(), one.FieldCount());
        if (sliceDays == 1 && plan == u"by trader")
            QCOMPARE(run.stats().slices, int(day("2024-01-02").daysTo(day("2025-01-04"))));
    }

    // A goods-bill date range reads the covering date index, not the partner index.
    void dateRangeReadsTheDateIndex()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        fx.conn.execute(QStringLiteral("ANALYZE"));
        const QStringList plan =
            fx.lines(QStringLiteral("EXPLAIN QUERY PLAN SELECT yearD, SUM(qty), SUM(actMoney) FROM qXSD "
                                    "WHERE dateD >= :s AND dateD < :t GROUP BY yearD"),
                     {{QStringLiteral(":s"), day("2024-03-01")}, {QStringLiteral(":t"), day("2024-03-31")}});
        QVERIFY2(plan.join(u'\n').contains(QLatin1String("IX_dateD_XSD")), qPrintable(plan.join(u'\n')));
    }

    // Another program's till saves between the slices; a bill dated in a slice
    // already read is missing, one dated later counts whole.
    void tillSavesBetweenSlices()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        const QDate today = QDate::currentDate();
        fx.addBills({{"XSD", 1, today.addDays(-6), "门店一", "c", {{"G1", 1, 1}}}});

        QProcess till;
        till.start(QStringLiteral(BOOKWORKER_PATH), {QStringLiteral("sell"), fx.path(), QStringLiteral("100"), QStringLiteral("3")});
        QVERIFY(till.waitForReadyRead(10000));
        QCOMPARE(till.readLine().trimmed(), QByteArray("go"));

        TQrySumPlan p = sales({key("billID", "单据号", "INT")}, {kQty});
        p.from = today.addDays(-6);
        p.to = today.addDays(1);
        TQryRunPlan plan = p.plan(fx.path());
        plan.sliceDays = 1;
        plan.slicePauseMs = 300;
        TBookJobs jobs;
        TQryRun run(jobs);
        bool written = false;
        connect(&run, &TQryRun::progress, this, [&](int done, int) {
            if (written || done < 2)
                return;
            written = true;   // the first two days are read
            fx.addBills({{"XSD", 2, today.addDays(-6), "门店一", "c", {{"G1", 1, 1}}},
                         {"XSD", 3, today.addDays(-2), "门店一", "c", {{"G1", 2, 1}, {"G2", 3, 1}}}});
        });
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QVERIFY(written);
        QVERIFY(till.waitForFinished(20000));
        const QList<QByteArray> done = till.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(done.value(0), QByteArray("done"));
        QVERIFY2(done.value(1).toInt() >= 20, done.value(1).constData());
        QCOMPARE(done.value(2), QByteArray("0"));   // no save failed

        QHash<int, QString> qty;
        for (const QStringList &row : texts(*run.result(), 1))
            qty.insert(row[0].toInt(), row[1]);
        QCOMPARE(qty.value(1), QStringLiteral("1"));
        QVERIFY(!qty.contains(2));
        QCOMPARE(qty.value(3), QStringLiteral("5"));
        int sales = 0;
        for (auto it = qty.cbegin(); it != qty.cend(); ++it)
            if (it.key() >= 90000000) {
                ++sales;
                QCOMPARE(it.value(), QStringLiteral("5"));   // each sale whole
            }
        QVERIFY(sales > 0);
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("longStatement");
        QTest::newRow("between slices") << false;
        QTest::newRow("inside a long statement") << true;
    }

    // Cancelled: it ends soon, hands over nothing, the last result stays and
    // the job (with its connection) is gone.
    void cancel()
    {
        QFETCH(bool, longStatement);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        TBookJobs jobs;
        TQryRun run(jobs);
        const TQrySumPlan p = sales({key("trader", "购货客户", "NVARCHAR(20)")});
        QCOMPARE(runToEnd(run, p.plan(fx.path())), QStringLiteral("finished"));
        const std::shared_ptr<Dataset> last = run.result();

        TQryRunPlan plan = p.plan(fx.path());
        plan.sliceDays = 1;
        plan.slicePauseMs = 500;
        if (longStatement)
            plan.steps.prepend(longRead());
        QSignalSpy progress(&run, &TQryRun::progress), done(&run, &TQryRun::finished), failed(&run, &TQryRun::failed),
            stopped(&run, &TQryRun::stopped);
        run.start(plan);
        if (longStatement)
            QTest::qWait(300);
        else
            QVERIFY(progress.wait(10000));
        QElapsedTimer t;
        t.start();
        run.cancel();
        QVERIFY(!run.running());
        QVERIFY(stopped.wait(5000));
        // Goal 0.2 s (bench/statbench measures it); the bound here only tells a stop from a run to its end.
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QTRY_COMPARE(jobs.running(), 0);
        QTest::qWait(50);
        QCOMPARE(done.size(), 0);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(run.result(), last);
    }

    // Closing the book stops the run: no result, no error.
    void closingTheBookStopsIt()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        TBookJobs jobs;
        TQryRun run(jobs);
        TQryRunPlan plan;
        plan.bookPath = fx.path();
        plan.steps = {longRead()};
        plan.finalSql = QStringLiteral("SELECT n FROM counted");
        QSignalSpy stopped(&run, &TQryRun::stopped), failed(&run, &TQryRun::failed);
        run.start(plan);
        QTest::qWait(200);
        QVERIFY(jobs.stopAll(2000));
        QVERIFY(stopped.wait(2000));
        QCOMPARE(failed.size(), 0);
        QVERIFY(!run.result());
    }

    // Another computer in the middle of a save: the engine's busy message, whole.
    void busyBook()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        fx.conn.close();
        auto holder = startBookHolder(fx.path(), {QStringLiteral("--write")});
        QVERIFY(holder);
        TBookJobs jobs;
        TQryRun run(jobs);
        TQryRunPlan plan = sales({key("trader", "购货客户", "NVARCHAR(20)")}).plan(fx.path());
        plan.busyTimeoutMs = 200;
        QString log;
        connect(&run, &TQryRun::failed, this, [&](const DbError &e) { log = e.logText(); });
        QCOMPARE(runToEnd(run, plan), QStringLiteral("failed: 账本正忙（其他电脑正在使用），请稍后再试。"));
        QVERIFY(log.startsWith(QStringLiteral("账本正忙")));
        QVERIFY(!run.result());
        killHard(*holder);
    }

    void windowGone_data()
    {
        QTest::addColumn<bool>("afterTheRun");
        QTest::newRow("while running") << false;
        QTest::newRow("hand-over queued") << true;
    }

    // The window (and its run) deleted before the hand-over: nothing happens.
    void windowGone()
    {
        QFETCH(bool, afterTheRun);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        TBookJobs jobs;
        auto *window = new QWidget;
        auto *run = new TQryRun(jobs, 0, window);
        QPointer<TQryRun> alive(run);
        run->start(sales({key("trader", "购货客户", "NVARCHAR(20)")}).plan(fx.path()));
        if (afterTheRun)
            while (jobs.running() > 0)
                QThread::msleep(5);   // no events: the result waits in the queue
        delete window;
        QVERIFY(alive.isNull());
        QTRY_COMPARE(jobs.running(), 0);
        QTest::qWait(50);
    }

    // A sliced step whose rows are few is one read with the same rows; more
    // rows than the limit keep the slices.
    void fewRowsReadAtOnce_data()
    {
        QTest::addColumn<QString>("fewRows");
        QTest::addColumn<bool>("oneRead");
        QTest::newRow("one goods") << "SELECT 1 FROM XSDdtl WHERE cargo = :cg" << true;
        QTest::newRow("over the limit") << QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<%1) "
                                                          "SELECT x FROM c WHERE :cg IS NOT NULL").arg(kQryFewRows + 1)
                                        << false;
    }

    void fewRowsReadAtOnce()
    {
        QFETCH(QString, fewRows);
        QFETCH(bool, oneRead);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        TQrySumPlan p = sales({key("trader", "购货客户", "NVARCHAR(20)")});
        p.where = QStringLiteral("cargo = :cg");
        p.params = {{QStringLiteral(":cg"), QStringLiteral("g1")}};
        TQryRunPlan plan = p.plan(fx.path());
        plan.steps[0].fewRowsSql = fewRows;
        plan.steps[0].fewRowsParams = p.params;
        TBookJobs jobs;
        TQryRun run(jobs);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        const QList<QStringList> sliced = texts(*run.result(), 1);
        QCOMPARE(sliced, (QList<QStringList>{{"ab01", "5", "0.3"}, {"cd02", "5", "7"}, {"ef03", "1", "12.3456"}}));
        QCOMPARE(run.stats().slices == 1, oneRead);
    }

    // Runs on a kept connection: each starts without the rows of the one
    // before, sees what was saved meanwhile, makes a TEMP table of a name the
    // run before used otherwise anew, and a failed run leaves it usable.
    void keptConnection()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        const TQryRunStep read = goodsRead();
        TQryRunPlan plan;
        plan.bookPath = fx.path();
        plan.steps = {read};
        plan.finalSql = QStringLiteral("SELECT cargo AS 货号, qty AS 数量 FROM goods ORDER BY cargo");
        TBookJobs jobs;
        TQryRun run(jobs);
        run.setKeepConnection(true);
        const QList<QStringList> first{{"G1", "11"}, {"G2", "5"}, {"G3", "-4"}};
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0), first);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0), first);

        fx.conn.execute(QStringLiteral("UPDATE XSDdtl SET qty = qty + 1 WHERE cargo = 'G2'"));
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0), (QList<QStringList>{{"G1", "11"}, {"G2", "7"}, {"G3", "-4"}}));

        // A table of the same name made otherwise by the next plan.
        TQryRunPlan other = plan;
        other.steps[0].columns = {{QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)")}, {QStringLiteral("n"), QStringLiteral("INT")}};
        other.steps[0].sql = QStringLiteral("SELECT cargo, count(*) FROM XSDdtl GROUP BY cargo");
        other.finalSql = QStringLiteral("SELECT cargo AS 货号, n AS 行数 FROM goods ORDER BY cargo");
        QCOMPARE(runToEnd(run, other), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0).size(), 3);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0), (QList<QStringList>{{"G1", "11"}, {"G2", "7"}, {"G3", "-4"}}));
        // The same final statement over a column now of another type reads
        // it as a connection of its own does.
        TQryRunPlan retyped = plan;
        retyped.steps[0].columns[1].jetType = QStringLiteral("MONEY");
        TQryRun fresh(jobs);
        QCOMPARE(runToEnd(fresh, retyped), QStringLiteral("finished"));
        QCOMPARE(runToEnd(run, retyped), QStringLiteral("finished"));
        QCOMPARE(run.result()->Fields(1).dataType(), fresh.result()->Fields(1).dataType());
        QVERIFY(run.result()->Fields(1).dataType() != DbType::Null);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0), (QList<QStringList>{{"G1", "11"}, {"G2", "7"}, {"G3", "-4"}}));

        TQryRunPlan broken = plan;
        broken.finalSql = QStringLiteral("SELECT nothing FROM goods");
        QVERIFY(runToEnd(run, broken).startsWith(QStringLiteral("failed: ")));
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0).size(), 3);
    }

    // The first and last day of a table and a few-rows count are read once
    // for the runs of a kept connection while the book is unchanged: a sale
    // saved meanwhile before the first day, and one after the last, both
    // count in the next run, sliced or read whole.
    void keptConnectionSeesNewDays_data()
    {
        QTest::addColumn<bool>("few");
        QTest::newRow("sliced") << false;
        QTest::newRow("few rows, one read") << true;
    }

    void keptConnectionSeesNewDays()
    {
        QFETCH(bool, few);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        TQryRunPlan plan = sales({key("trader", "购货客户", "NVARCHAR(20)")}, {kQty}).plan(fx.path());
        if (few)
            plan.steps[0].fewRowsSql = QStringLiteral("SELECT 1 FROM XSDdtl");
        TBookJobs jobs;
        TQryRun run(jobs);
        run.setKeepConnection(true);
        const QList<QStringList> before{{"", "4"}, {"ab01", "7"}, {"cd02", "0"}, {"ef03", "1"}};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
            QCOMPARE(texts(*run.result(), 1), before);
            QCOMPARE(run.stats().slices == 1, few);
        }
        fx.addBills({{"XSD", 20, day("2023-06-01"), "门店一", "ab01", {{"G1", 100, 1}}},
                     {"XSD", 21, day("2025-06-01"), "门店一", "ef03", {{"G1", 1000, 1}}}});
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 1), (QList<QStringList>{{"", "4"}, {"ab01", "107"}, {"cd02", "0"}, {"ef03", "1001"}}));
    }

    // A kept connection prepares its Read statements once: each run binds its
    // own values and leaves no read open, a value left out is refused as on a
    // connection of its own, and a run that closed the connection leaves no
    // statement of it behind.
    void keptConnectionStatements()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        TQryRunPlan plan;
        plan.bookPath = fx.path();
        plan.steps = {goodsRead()};
        plan.steps[0].sql = QStringLiteral("SELECT cargo, SUM(qty) FROM XSDdtl WHERE qty > :least GROUP BY cargo");
        plan.steps[0].params = {{QStringLiteral(":least"), 1}};
        plan.finalSql = QStringLiteral("SELECT cargo AS 货号, qty AS 数量 FROM goods ORDER BY cargo");
        TBookJobs jobs;
        TQryRun run(jobs);
        run.setKeepConnection(true);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0), (QList<QStringList>{{"G1", "10"}, {"G2", "4"}}));
        plan.steps[0].params = {{QStringLiteral(":least"), 2}};
        const QList<QStringList> second{{"G1", "8"}, {"G2", "4"}};
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0), second);
        // No read left open between runs: a save does not wait for it.
        fx.conn.setBusyTimeout(0);
        fx.conn.execute(QStringLiteral("UPDATE XSDdtl SET rowMark = 'x' WHERE cargo = 'G3'"));

        TQryRunPlan unbound = plan;
        unbound.steps[0].params.clear();
        QVERIFY(runToEnd(run, unbound).startsWith(QStringLiteral("failed: ")));
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0), second);

        // Many TEMP pages: the connection is closed after this run.
        TQryRunPlan wide;
        wide.bookPath = fx.path();
        TQryRunStep rows;
        rows.kind = TQryRunStep::Kind::Read;
        rows.table = QStringLiteral("wide");
        rows.columns = {{QStringLiteral("t"), QStringLiteral("NVARCHAR(100)")}};
        rows.sql = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<20000) "
                                  "SELECT printf('%080d', x) FROM c");
        wide.steps = {rows};
        wide.finalSql = QStringLiteral("SELECT count(*) AS 行数 FROM wide");
        QCOMPARE(runToEnd(run, wide), QStringLiteral("finished"));
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0), second);

        // Slices again on the statement of the run before, after a save: as a
        // run on a connection of its own.
        TQryRunPlan sliced = sales({key("trader", "购货客户", "NVARCHAR(20)")}).plan(fx.path());
        sliced.sliceDays = 30;
        QCOMPARE(runToEnd(run, sliced), QStringLiteral("finished"));
        const QList<QStringList> before = texts(*run.result(), 1);
        fx.conn.execute(QStringLiteral("UPDATE XSDdtl SET qty = qty + 10 WHERE cargo = 'G1'"));
        QCOMPARE(runToEnd(run, sliced), QStringLiteral("finished"));
        TQryRun own(jobs);
        QCOMPARE(runToEnd(own, sliced), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 1), texts(*own.result(), 1));
        QVERIFY(texts(*own.result(), 1) != before);
    }

    // A run of many statements on a kept connection: none it holds is let go
    // while it prepares another (a paged step holds its read as it prepares
    // its page end), whichever statement passes the number kept.
    void keptStatementsPastTheirNumber()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills({{"JHD", 1, day("2024-01-02"), "门店一", "s", {{"G1", 5, 5}, {"g2", 3, 3}}},
                     {"JHD", 2, day("2024-01-03"), "门店二", "s", {{"G2", 4, 4}, {"G1", 1, 1}}}});
        TQryRunStep paged;
        paged.kind = TQryRunStep::Kind::Paged;
        paged.table = QStringLiteral("sums");
        paged.columns = {{QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)")}, {QStringLiteral("units"), QStringLiteral("INT")}};
        paged.summedKeys = 1;
        paged.summedOrder = TQryRunStep::SumOrder::Keys;
        paged.sql = QStringLiteral("SELECT k.cargo, k.qty FROM (%1) k").arg(SqlStockUnitsPage(TIndustry::Spares, 1, StockScope::All, false, true));
        paged.pageEndSql = SqlStockPageEnd(TIndustry::Spares, StockScope::All, false, true);
        TBookJobs jobs;
        for (int before = 50; before <= 80; ++before) {
            TQryRunPlan plan;
            plan.bookPath = fx.path();
            for (int i = 0; i < before; ++i) {
                TQryRunStep one;
                one.kind = TQryRunStep::Kind::Read;
                one.table = QStringLiteral("r%1").arg(i);
                one.columns = {{QStringLiteral("n"), QStringLiteral("INT")}};
                one.sql = QStringLiteral("SELECT %1").arg(i);
                plan.steps << one;
            }
            plan.steps << paged;
            plan.pageRows = 1;
            plan.finalSql = QStringLiteral("SELECT lower(cargo) AS cargo, units FROM temp.sums ORDER BY 1");
            TQryRun run(jobs);
            run.setKeepConnection(true);
            QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
            QCOMPARE(texts(*run.result(), 0), (QList<QStringList>{{"g1", "60000"}, {"g2", "70000"}}));
        }
    }

    void keptConnectionLetGo_data()
    {
        QTest::addColumn<bool>("duringARun");
        QTest::addColumn<bool>("windowCloses");
        QTest::newRow("idle, the window closed") << false << true;
        QTest::newRow("a run under way, the window closed") << true << true;
        QTest::newRow("idle, the window open") << false << false;
        QTest::newRow("a run under way, the window open") << true << false;
    }

    // A kept connection counts as a user of the book. Once the book's jobs
    // have been stopped (the book closes, or maintenance needs it alone) none
    // of ours is left, whether its window is gone or still open, even before
    // any deferred delete has run; a window left open runs again afterwards.
    void keptConnectionLetGo()
    {
        QFETCH(bool, duringARun);
        QFETCH(bool, windowCloses);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        fx.conn.close();
        TBookJobs jobs;
        auto run = std::make_unique<TQryRun>(jobs);
        run->setKeepConnection(true);
        TQryRunPlan plan = sales({key("trader", "购货客户", "NVARCHAR(20)")}).plan(fx.path());
        QCOMPARE(runToEnd(*run, plan), QStringLiteral("finished"));
        const TQryRunPlan first = plan;
        if (duringARun) {
            // Stopped between two slices: the run ends without an error.
            plan.sliceDays = 1;
            plan.slicePauseMs = 500;
            QSignalSpy progress(run.get(), &TQryRun::progress);
            run->start(plan);
            QVERIFY(progress.wait(10000));
        }
        if (windowCloses)
            run.reset();
        QVERIFY(jobs.stopAll(5000));
        {
            DbConnection maintenance;
            try {
                maintenance.open(fx.path(), DbConnection::Mode::Exclusive);
            } catch (const DbError &e) {
                QFAIL(qPrintable(e.logText()));
            }
        }
        if (!windowCloses) {
            QCOMPARE(runToEnd(*run, first), QStringLiteral("finished"));
            QVERIFY(run->result()->RecordCount() > 0);
        }
    }

    // Exec steps work on TEMP tables; the book itself is refused to them.
    void execSteps()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        const TQryRunStep read = goodsRead();
        TQryRunStep exec;
        exec.kind = TQryRunStep::Kind::Exec;
        exec.sql = QStringLiteral("UPDATE goods SET qty = qty * 2 WHERE cargo = :c");
        exec.params = {{QStringLiteral(":c"), QStringLiteral("g1")}};
        TQryRunPlan plan;
        plan.bookPath = fx.path();
        plan.steps = {read, exec};
        plan.finalSql = QStringLiteral("SELECT cargo AS 货号, qty AS 数量 FROM goods ORDER BY cargo");
        plan.displayFormats = {{QStringLiteral("数量"), QStringLiteral("0.00")}};
        TBookJobs jobs;
        TQryRun run(jobs);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QCOMPARE(texts(*run.result(), 0),
                 (QList<QStringList>{{"G1", "22"}, {"G2", "5"}, {"G3", "-4"}}));
        QCOMPARE(run.longestTexts(), (QStringList{"G1", "22.00"}));
        QVERIFY_THROWS_EXCEPTION(DbError, run.result()->Requery());

        plan.steps[1].sql = QStringLiteral("DELETE FROM XSD");
        plan.steps[1].params.clear();
        QVERIFY(runToEnd(run, plan).startsWith(QStringLiteral("failed: ")));
        QCOMPARE(fx.conn.scalar(QStringLiteral("SELECT COUNT(*) FROM XSD")).toInt(), 7);
    }

    void bookReadsAreWhatSQLiteHolds_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("finalSql");
        QTest::addColumn<QString>("held");   // none, some (within the statements), all (a transaction to the end)
        const QString temp = QStringLiteral("SELECT n FROM counted");
        QTest::newRow("TEMP tables only") << "counted" << temp << "none";
        QTest::newRow("a step reads the book") << "goods counted" << temp << "some";
        QTest::newRow("slices read the book") << "sliced counted" << temp << "some";
        QTest::newRow("the final statement reads the book") << "counted" << "SELECT count(*) AS n FROM XSDdtl, counted"
                                                            << "some";
        QTest::newRow("a transaction over the steps") << "begin goods counted" << temp << "all";
    }

    // The run's longest read is the longest time its connection held the book:
    // a statement on the TEMP tables alone holds nothing, one inside a
    // transaction that read the book holds it.
    void bookReadsAreWhatSQLiteHolds()
    {
        QFETCH(QString, steps);
        QFETCH(QString, finalSql);
        QFETCH(QString, held);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        TQryRunPlan plan;
        plan.bookPath = fx.path();
        for (const QString &name : steps.split(u' ')) {
            if (name == u"begin")
                plan.steps << execStep("BEGIN");
            else if (name == u"goods")
                plan.steps << goodsRead();
            else if (name == u"sliced")
                plan.steps << sales({key("trader", "购货客户", "NVARCHAR(20)")}).plan(fx.path()).steps;
            else
                plan.steps << countedTo(200000);
        }
        plan.sliceDays = 30;
        plan.finalSql = finalSql;
        TBookJobs jobs;
        TQryRun run(jobs);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        const TQryRunStats stats = run.stats();
        QVERIFY(stats.longestStatementMs > 0);
        if (held == u"none") {
            QCOMPARE(stats.longestReadMs, 0.0);
        } else if (held == u"some") {
            QVERIFY(stats.longestReadMs > 0);
            QVERIFY(stats.longestReadMs <= stats.longestStatementMs);
        } else {   // from the goods read to the end: longer than any one statement
            QVERIFY2(stats.longestReadMs > stats.longestStatementMs,
                     qPrintable(QStringLiteral("%1 < %2").arg(stats.longestReadMs).arg(stats.longestStatementMs)));
        }
    }

    // A slice that waits for another computer's save holds the book only once
    // it has it: the wait is in the statement, not in the read.
    void aWaitForASaveIsNoRead()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        TQryRunPlan plan = sales({key("trader", "购货客户", "NVARCHAR(20)")}).plan(fx.path());
        plan.sliceDays = 200;   // two slices, a pause between them
        plan.slicePauseMs = 1000;
        TBookJobs jobs;
        TQryRun run(jobs);
        bool taken = false;
        connect(&run, &TQryRun::progress, this, [&](int, int) {
            if (taken)
                return;
            taken = true;   // the first slice is read: the book is another's until 1.5 s on
            fx.conn.execute(QStringLiteral("BEGIN EXCLUSIVE"));
            QTimer::singleShot(1500, this, [&] { fx.conn.execute(QStringLiteral("COMMIT")); });
        });
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        QVERIFY(taken);
        const TQryRunStats stats = run.stats();
        QCOMPARE(stats.slices, 2);
        QVERIFY2(stats.longestStatementMs >= 300, qPrintable(QString::number(stats.longestStatementMs)));
        QVERIFY2(stats.longestReadMs < 300, qPrintable(QString::number(stats.longestReadMs)));
    }

    void aTempStatementLetsASaveThrough_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("holds");
        QTest::newRow("TEMP rows") << "SELECT x FROM temp.rows" << false;
        QTest::newRow("book rows") << "SELECT cargo FROM XSDdtl" << true;
    }

    // What the book held means: another computer's save commits while a
    // statement on TEMP rows alone is half read, and waits on one of the book.
    void aTempStatementLetsASaveThrough()
    {
        QFETCH(QString, sql);
        QFETCH(bool, holds);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills(bookBills(false));
        fx.conn.execute(QStringLiteral("CREATE TEMP TABLE rows(x INT); INSERT INTO temp.rows VALUES (1), (2), (3)"));
        DbConnection till;
        till.open(fx.path());
        till.setBusyTimeout(100);
        const QString save = QStringLiteral("UPDATE sysRunValues SET sysValue = sysValue WHERE vlName = 'sysIndustryType'");

        DbStatement st(fx.conn, sql);
        QVERIFY(st.next());
        QCOMPARE(fx.conn.holdsBook(), holds);
        bool saved = false;
        try {
            saved = till.execute(save) == 1;
        } catch (const DbError &e) {
            QVERIFY2(e.isBusy(), qPrintable(e.logText()));
        }
        QCOMPARE(saved, !holds);
        int rows = 1;
        while (st.next())
            ++rows;
        QVERIFY(rows >= 3);
        QVERIFY(!fx.conn.holdsBook());
        QCOMPARE(till.execute(save), 1);
    }

    // The longest text of each column is the one the rows show, the first of
    // the longest: values repeat, a shorter number may show longer, a null
    // shows empty, an empty text is no null.
    void longestTextsAsTheRowsShowThem()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        TQryRunPlan plan;
        plan.bookPath = fx.path();
        plan.finalSql = QStringLiteral(
            "SELECT column1 AS 品名, column2 AS 金额, column3 AS 日期, column4 AS 数量, column5 AS 比例 FROM (VALUES "
            "('ab', 5, '2026-01-05', 7, 0.5), (NULL, 1000.5, NULL, 7, 0.5), ('货品一', 99.999, '2026-01-05', NULL, 0.125), "
            "('abc', 1000.5, '2026-12-31', -10, 0.5), ('', -1000.5, '2026-12-31', 100, NULL), ('xyz', -1000.5, NULL, -10, 1e-7))");
        plan.columnTypes = {{QStringLiteral("金额"), QStringLiteral("MONEY")}, {QStringLiteral("日期"), QStringLiteral("SMALLDATETIME")}};
        plan.displayFormats = {{QStringLiteral("金额"), QStringLiteral("#,##0.00")}, {QStringLiteral("日期"), QStringLiteral("yyyy年m月d日")}};
        TBookJobs jobs;
        TQryRun run(jobs);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        const Dataset &ds = *run.result();
        QStringList shown;
        for (int f = 0; f < ds.FieldCount(); ++f) {
            QString longest;
            for (int pos = 0; pos < ds.RecordCount(); ++pos)
                if (const QString t = ds.displayTextAt(ds.rowIdAt(pos), f); t.size() > longest.size())
                    longest = t;
            shown << longest;
        }
        QCOMPARE(run.longestTexts(), shown);
        QCOMPARE(run.longestTexts(), (QStringList{"货品一", "-1,000.50", "2026年12月31日", "-10", "0.125"}));
    }

    // The kept stock read in pages of codes gives the rows of one read at
    // every page length: a code in two letter cases, a code at two places,
    // a NULL code (its key sorts after every text).
    void pagedStockRead_data()
    {
        QTest::addColumn<int>("pageRows");
        QTest::addColumn<int>("pages");
        QTest::newRow("sized by time") << 0 << 1;
        QTest::newRow("one row") << 1 << 5;   // A0, G1 (two places), G2 (two places), NULL, the empty rest
        QTest::newRow("two rows") << 2 << 3;
    }

    void pagedStockRead()
    {
        QFETCH(int, pageRows);
        QFETCH(int, pages);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills({{"JHD", 1, day("2024-01-02"), "门店一", "s", {{"G1", 5, 5}, {"g2", 3, 3}, {"A0", 1, 1}}},
                     {"JHD", 2, day("2024-01-03"), "门店二", "s", {{"G2", 4, 4}, {"G1", 1, 1}}},
                     {"XSD", 3, day("2024-01-04"), "门店一", "c", {{"g1", 2, 2}}}});
        fx.conn.beginTrans();
        fx.conn.execute(QStringLiteral("INSERT INTO JHD(billID, dateD, stock) VALUES(4, '2024-01-05', '门店二')"));
        fx.conn.execute(QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty) VALUES(4, NULL, 7)"));
        fx.conn.commitTrans();

        TQryRunStep paged;
        paged.kind = TQryRunStep::Kind::Paged;
        paged.table = QStringLiteral("stock");
        paged.columns = {{QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)")},
                         {QStringLiteral("stock"), QStringLiteral("NVARCHAR(20)")},
                         {QStringLiteral("qty"), QStringLiteral("NUMERIC(19,4)")}};
        paged.sql = QStringLiteral("SELECT cargo, stock, qty FROM (%1)")
                        .arg(SqlStockListPage(TIndustry::Spares, 1, StockScope::All, false, true, true));
        paged.pageEndSql = SqlStockPageEnd(TIndustry::Spares, StockScope::All, false, true);
        TQryRunPlan plan;
        plan.bookPath = fx.path();
        plan.steps = {paged};
        plan.pageRows = pageRows;
        const QString order = QStringLiteral(" ORDER BY lower(cargo), stock");
        plan.finalSql = QStringLiteral("SELECT cargo AS 货号, stock AS 地点, qty AS 数量 FROM temp.stock") + order;
        TBookJobs jobs;
        TQryRun run(jobs);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));

        Dataset once(&fx.conn);
        once.Open(QStringLiteral("SELECT * FROM (%1)").arg(SqlStockList(TIndustry::Spares, 1)) + order);
        QCOMPARE(texts(*run.result(), 1), texts(once, 1));
        QCOMPARE(run.result()->RecordCount(), 6);
        QCOMPARE(run.stats().pages, pages);
    }

    // A paged read summed per group on the way in gives GROUP BY's rows at
    // every page length: a code in two letter cases at two places meets
    // itself, a text key of a column without NOCASE keeps 'a' and 'A' apart,
    // a NULL code is a group, NULL adds nothing and a group of NULLs stays NULL.
    void pagedSums_data()
    {
        QTest::addColumn<int>("pageRows");
        QTest::newRow("sized by time") << 0;
        QTest::newRow("one row") << 1;
        QTest::newRow("two rows") << 2;
    }

    void pagedSums()
    {
        QFETCH(int, pageRows);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.addBills({{"JHD", 1, day("2024-01-02"), "门店一", "s", {{"G1", 5, 5}, {"g2", 3, 3}, {"A0", 1, 1}}},
                     {"JHD", 2, day("2024-01-03"), "门店二", "s", {{"G2", 4, 4}, {"G1", 1, 1}}},
                     {"XSD", 3, day("2024-01-04"), "门店一", "c", {{"g1", 2, 2}}}});
        fx.conn.beginTrans();
        fx.conn.execute(QStringLiteral("INSERT INTO JHD(billID, dateD, stock) VALUES(4, '2024-01-05', '门店二')"));
        fx.conn.execute(QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty) VALUES(4, NULL, 7)"));
        fx.conn.commitTrans();

        const QString rows = QStringLiteral("SELECT k.cargo AS cargo, CASE WHEN k.qty > 20000 THEN 'a' ELSE 'A' END AS mark, k.qty AS units, "
                                            "CASE WHEN k.stock = '门店二' THEN k.qty END AS there FROM (%1) k")
                                 .arg(SqlStockUnitsPage(TIndustry::Spares, 1, StockScope::All, false, true));
        TQryRunStep paged;
        paged.kind = TQryRunStep::Kind::Paged;
        paged.table = QStringLiteral("sums");
        paged.columns = {{QStringLiteral("cargo"), QStringLiteral("NVARCHAR(20)")},
                         {QStringLiteral("mark"), QStringLiteral("INT")},
                         {QStringLiteral("units"), QStringLiteral("INT")},
                         {QStringLiteral("there"), QStringLiteral("INT")}};
        paged.summedKeys = 2;
        paged.summedOrder = TQryRunStep::SumOrder::Keys;
        paged.sql = rows;
        paged.pageEndSql = SqlStockPageEnd(TIndustry::Spares, StockScope::All, false, true);
        TQryRunPlan plan;
        plan.bookPath = fx.path();
        plan.steps = {paged};
        plan.pageRows = pageRows;
        const QString order = QStringLiteral(" ORDER BY lower(cargo), mark");
        // The mark read as an expression: the dataset would read an INT column's text as a number.
        plan.finalSql = QStringLiteral("SELECT cargo, mark || '' AS mark, units, there FROM temp.sums") + order;
        TBookJobs jobs;
        TQryRun run(jobs);
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));

        Dataset once(&fx.conn);
        once.Open(QStringLiteral("SELECT cargo, mark, SUM(units) AS units, SUM(there) AS there FROM (%1) GROUP BY cargo, mark").arg(rows) + order,
                  {{QStringLiteral(":from"), DbValue(qint64(0))}, {QStringLiteral(":to"), DbValue(QByteArray(8, '\xff'))}});
        QCOMPARE(texts(*run.result(), 1), texts(once, 1));
        QCOMPARE(texts(once, 1), (QList<QStringList>{{"", "a", "70000", "70000"},
                                                     {"a0", "A", "10000", ""},
                                                     {"g1", "A", "10000", "10000"},
                                                     {"g1", "a", "30000", ""},
                                                     {"g2", "a", "70000", "40000"}}));

        // A fraction is summed exactly, as SUM sums it.
        const QString halves = QStringLiteral("SELECT cargo, mark, units / 20000.0 AS units, there FROM (%1)").arg(rows);
        plan.steps[0].sql = halves;
        // Read as an expression too: the INT column's halves would show whole.
        plan.finalSql = QStringLiteral("SELECT cargo, mark || '' AS mark, units + 0 AS units, there FROM temp.sums") + order;
        QCOMPARE(runToEnd(run, plan), QStringLiteral("finished"));
        Dataset halved(&fx.conn);
        halved.Open(QStringLiteral("SELECT cargo, mark, SUM(units) AS units, SUM(there) AS there FROM (%1) GROUP BY cargo, mark").arg(halves) + order,
                    {{QStringLiteral(":from"), DbValue(qint64(0))}, {QStringLiteral(":to"), DbValue(QByteArray(8, '\xff'))}});
        QCOMPARE(texts(*run.result(), 1), texts(halved, 1));
        QCOMPARE(texts(halved, 1).value(1).value(2), QStringLiteral("0.5"));
    }
};

QTEST_MAIN(TestQryRun)
#include "tst_qryrun.moc"
