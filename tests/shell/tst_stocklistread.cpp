// The stock list read in pages by ranges of goods codes: the same rows as the
// one-statement list on every trade and scope (NULL codes and places, codes
// differing in case), each page a range search of the key, the grid told of
// every page, and a save between pages starting the list again (or, past the
// restarts allowed, the list marked as mixing states).
#include "common/BookFixture.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "StockListRead.h"

#include <QTest>

namespace {

// Bills that give stock at three places (one NULL), with a NULL code, codes in
// two cases, a key sold out, and in Food books batches of a goods summing to 0.
void addBills(BookFixture &fx)
{
    const bool food = fx.industry() == TIndustry::Food;
    const bool sizes = fx.sizes() > 1;
    QStringList rows;
    for (int i = 1; i <= 40; ++i) {
        const QString code = i == 7 ? QStringLiteral("NULL") : QStringLiteral("'%1%2'").arg(i % 5 ? u'g' : u'G').arg(i, 3, 10, QLatin1Char('0'));
        QString cols = QStringLiteral("(%1, %2, %3").arg(1 + i % 3).arg(code).arg(i);
        if (food)
            cols += QStringLiteral(", '2026-0%1-01'").arg(1 + i % 3);
        if (sizes)
            cols += QStringLiteral(", %1, %2").arg(i / 2).arg(i - i / 2);
        rows << cols + u')';
    }
    const QString extra = QString(food ? QStringLiteral(", lotDate") : QString()) + (sizes ? QStringLiteral(", SZ01, SZ02") : QString());
    fx.run({QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(1, '2026-03-01', '仓库', 'S'), "
                           "(2, '2026-03-02', '门店', 'S'), (3, '2026-03-03', NULL, 'S')"),
            QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty%1) VALUES %2").arg(extra, rows.join(QStringLiteral(", "))),
            QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(1, '2026-03-05', '仓库', 'C')"),
            // g003 sold out at 仓库 (from a row written in the other case); G005 partly.
            QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty%1) VALUES(1, 'G003', 3%2), (1, 'g005', 2%3)")
                .arg(extra, QString(food ? QStringLiteral(", '2026-01-01'") : QString()) + (sizes ? QStringLiteral(", 1, 2") : QString()),
                     QString(food ? QStringLiteral(", '2026-03-01'") : QString()) + (sizes ? QStringLiteral(", 1, 1") : QString()))});
    if (food)
        // Two batches of g010 at 门店 that cancel out: its total is 0.
        fx.run({QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(4, '2026-03-04', '门店', 'S')"),
                QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty, lotDate) VALUES(4, 'g010', -10, '2026-05-01')")});
}

// The dataset's rows as text, in its order.
QStringList datasetLines(Dataset &ds)
{
    QStringList out;
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QStringList row;
        for (int f = 0; f < ds.FieldCount(); ++f) {
            const QVariant v = ds.valueAt(ds.rowIdAt(r), f);
            row << (v.isNull() ? QStringLiteral("NULL") : ds.Fields(f).def().type == DbType::Date ? v.toDate().toString(Qt::ISODate) : v.toString());
        }
        out << row.join(QStringLiteral(" | "));
    }
    return out;
}

// The one-statement list in the pages' order, read through a dataset too.
QStringList wholeList(BookFixture &fx, const StockListQuery &q)
{
    const QString sql = q.totals ? SqlStockTotals(q.industry, q.sizes, q.scope) : SqlStockList(q.industry, q.sizes, q.scope);
    QString order = QStringLiteral(" ORDER BY ifnull(cargo,x'') COLLATE NOCASE, stock IS NOT NULL, stock");
    if (q.industry == TIndustry::Food && !q.totals)
        order += QStringLiteral(", lotDate");
    Dataset ds(&fx.conn);
    ds.setLockType(LockType::ReadOnly);
    DbParams params;
    if (q.scope == StockScope::Place)
        params.append(std::pair{QStringLiteral(":stock"), DbValue(q.place)});
    ds.Open(sql + order, params);
    return datasetLines(ds);
}

}  // namespace

class TestStockListRead : public QObject {
    Q_OBJECT
private slots:
    void sameAsOneStatement_data()
    {
        QTest::addColumn<int>("trade");
        QTest::addColumn<int>("sizes");
        QTest::addColumn<bool>("totals");
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("pageRows");
        const struct {
            const char *name;
            TIndustry trade;
            int sizes;
            bool totals;
            const char *place;
            int pageRows;
        } cases[] = {
            {"spares, book, pages of 1", TIndustry::Spares, 1, false, nullptr, 1},
            {"spares, book, pages of 7", TIndustry::Spares, 1, false, nullptr, 7},
            {"spares, place", TIndustry::Spares, 1, false, "门店", 4},
            {"spares, place in the other case", TIndustry::Spares, 1, false, "仓库", 5},
            {"spares, one page", TIndustry::Spares, 1, false, nullptr, 1000},
            {"garment, book", TIndustry::Garment, 2, false, nullptr, 6},
            {"garment, place", TIndustry::Garment, 2, false, "仓库", 3},
            {"food batches, book", TIndustry::Food, 1, false, nullptr, 5},
            {"food batches, place", TIndustry::Food, 1, false, "门店", 2},
            {"food totals, book", TIndustry::Food, 1, true, nullptr, 4},
            {"food totals, place", TIndustry::Food, 1, true, "门店", 3},
            {"spares totals are the list", TIndustry::Spares, 1, true, nullptr, 8},
        };
        for (const auto &c : cases)
            QTest::newRow(c.name) << int(c.trade) << c.sizes << c.totals << (c.place ? QString::fromUtf8(c.place) : QString())
                                  << c.pageRows;
    }

    void sameAsOneStatement()
    {
        QFETCH(int, trade);
        QFETCH(int, sizes);
        QFETCH(bool, totals);
        QFETCH(QString, place);
        QFETCH(int, pageRows);
        BookFixture fx(TIndustry(trade), sizes, BookFixture::Opened);
        QVERIFY(fx.ok);
        addBills(fx);
        StockListQuery q{TIndustry(trade), sizes, place.isEmpty() ? StockScope::All : StockScope::Place, place, totals};
        const QStringList expected = wholeList(fx, q);
        QVERIFY(expected.size() >= 10);

        Dataset ds;
        DatasetModel model(&ds);
        StockListRead read(fx.conn, q, pageRows);
        int pages = 0;
        QList<int> shown;
        while (read.readPage(ds)) {
            ++pages;
            shown << model.rowCount();
            QVERIFY(!fx.conn.inTransaction());
        }
        QVERIFY(read.done());
        QVERIFY(read.consistent());
        QCOMPARE(read.restartsMade(), 0);
        QCOMPARE(datasetLines(ds), expected);
        QCOMPARE(read.rowsRead(), int(expected.size()));
        // Every page but the last holds at least pageRows rows, and the grid grew with each.
        QVERIFY(pages >= 1 && pages <= int(expected.size()) / pageRows + 1);
        // (the last page may find nothing after a page that ended on the last code)
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY(shown[i] > shown[i - 1] || (i == shown.size() - 1 && shown[i] == shown[i - 1]));
        QCOMPARE(shown.last(), int(expected.size()));
        QVERIFY(!read.readPage(ds));
    }

    // Each page's statements search a range of the key instead of scanning.
    void pagesSearchTheKey_data()
    {
        QTest::addColumn<int>("trade");
        QTest::addColumn<bool>("totals");
        QTest::addColumn<int>("scope");
        QTest::newRow("spares book") << int(TIndustry::Spares) << false << int(StockScope::All);
        QTest::newRow("spares place") << int(TIndustry::Spares) << false << int(StockScope::Place);
        QTest::newRow("food batches place") << int(TIndustry::Food) << false << int(StockScope::Place);
        QTest::newRow("food totals book") << int(TIndustry::Food) << true << int(StockScope::All);
    }

    void pagesSearchTheKey()
    {
        QFETCH(int, trade);
        QFETCH(bool, totals);
        QFETCH(int, scope);
        BookFixture fx(TIndustry(trade), 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        const QString index = totals && TIndustry(trade) == TIndustry::Food ? QStringLiteral("PK_tStockQtyTotal") : QStringLiteral("PK_tStockQty");
        const auto plan = [&](const QString &sql, bool pageEnd) {
            DbParams params{{QStringLiteral(":from"), QStringLiteral("A")}};
            params.append(pageEnd ? std::pair{QStringLiteral(":rows"), DbValue(10)} : std::pair{QStringLiteral(":to"), DbValue("B")});
            if (StockScope(scope) == StockScope::Place)
                params.append(std::pair{QStringLiteral(":stock"), DbValue(QStringLiteral("门店"))});
            QStringList out;
            for (const QStringList &row : fx.rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params))
                out << row.last();
            return out.join(u'\n');
        };
        const QString page = plan(SqlStockListPage(TIndustry(trade), 1, StockScope(scope), totals, true, true), false);
        QVERIFY2(page.contains(QStringLiteral("SEARCH q USING INDEX %1 (<expr>>? AND <expr><?)").arg(index)) ||
                     page.contains(QStringLiteral("SEARCH t USING INDEX %1 (<expr>>? AND <expr><?)").arg(index)),
                 qPrintable(page));
        // At most the rows of one code sorted among themselves, never the page.
        QVERIFY2(!page.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY")), qPrintable(page));
        const QString end = plan(SqlStockPageEnd(TIndustry(trade), StockScope(scope), totals, true), true);
        QVERIFY2(end.contains(QStringLiteral("USING INDEX %1 (<expr>>?)").arg(index)), qPrintable(end));
        QVERIFY2(!end.contains(QStringLiteral("TEMP B-TREE")), qPrintable(end));
    }

    // A save between two pages, by another computer or on the reader's own
    // connection: the list starts again and ends as one state, the new one.
    void saveBetweenPagesRestarts_data()
    {
        QTest::addColumn<bool>("otherComputer");
        QTest::newRow("other connection") << true;
        QTest::newRow("own connection") << false;
    }

    void saveBetweenPagesRestarts()
    {
        QFETCH(bool, otherComputer);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        addBills(fx);
        DbConnection other;
        other.open(fx.path());
        DbConnection &saver = otherComputer ? other : fx.conn;
        const StockListQuery q{TIndustry::Spares, 1, StockScope::All, QString(), false};
        Dataset ds;
        StockListRead read(fx.conn, q, 5);
        QVERIFY(read.readPage(ds));
        QVERIFY(read.readPage(ds));
        // A sale of the first goods, already read.
        saver.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(9, '2026-03-09', '仓库', 'C')"));
        saver.execute(QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty) VALUES(9, 'g001', 1)"));
        while (read.readPage(ds)) {
        }
        QCOMPARE(read.restartsMade(), 1);
        QVERIFY(read.consistent());
        QCOMPARE(datasetLines(ds), wholeList(fx, q));
    }

    void keepsChangingMarksTheList()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        addBills(fx);
        DbConnection other;
        other.open(fx.path());
        Dataset ds;
        StockListRead read(fx.conn, {TIndustry::Spares, 1, StockScope::All, QString(), false}, 3, 1);
        int bill = 100;
        while (read.readPage(ds)) {
            other.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(:b, '2026-03-09', '仓库', 'C')"),
                          {{QStringLiteral(":b"), ++bill}});
        }
        QCOMPARE(read.restartsMade(), 1);
        QVERIFY(!read.consistent());
        QVERIFY(!StockListRead::ConsistencyNote().isEmpty());
        QCOMPARE(read.rowsRead(), ds.RecordCount());
        QVERIFY(ds.RecordCount() > 10);
    }

    void wholeReadAndStop()
    {
        BookFixture fx(TIndustry::Food, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        addBills(fx);
        const StockListQuery q{TIndustry::Food, 1, StockScope::All, QString(), false};
        Dataset ds;
        bool consistent = false;
        QVERIFY(ReadStockList(fx.conn, q, ds, {}, &consistent));
        QVERIFY(consistent);
        QCOMPARE(datasetLines(ds), wholeList(fx, q));
        // Stopped after the first page: the page read stays.
        Dataset part;
        int calls = 0;
        QVERIFY(!ReadStockList(fx.conn, q, part, [&](int rows) { ++calls; return rows < 0; }));
        QCOMPARE(calls, 1);
        QVERIFY(part.RecordCount() >= StockListRead::DefaultPageRows || part.RecordCount() == ds.RecordCount());
        // Inside the caller's transaction the pages read in it.
        fx.conn.beginTrans();
        Dataset inside;
        QVERIFY(ReadStockList(fx.conn, q, inside));
        QVERIFY(fx.conn.inTransaction());
        fx.conn.rollbackTrans();
        QCOMPARE(datasetLines(inside), datasetLines(ds));
    }
};

QTEST_MAIN(TestStockListRead)
#include "tst_stocklistread.moc"
