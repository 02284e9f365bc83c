// The bench books' generator: bills written with the stock triggers set aside
// and the kept tables built at the end give the book the triggers make row for
// row, with its triggers in place; a round of use keeps the stock right.
#include "BookFixture.h"
#include "DbConnection.h"
#include "TavuBook.h"
#include "TavuDBSQL.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString runGenbook(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(GENBOOK_PATH), args);
    if (!p.waitForFinished(240000))
        return QStringLiteral("genbook did not end");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return {};
}

QStringList rows(DbConnection &conn, const QString &sql) { return statementLines(conn, sql); }

// The table's columns but the place number, with the place's name: numbers are
// given in the order places are met, which differs between the two ways.
QString named(DbConnection &conn, const QString &table)
{
    QStringList cols;
    for (const QString &c : rows(conn, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
        if (c != QLatin1String("placeNo"))
            cols << QStringLiteral("t.") + c;
    return QStringLiteral("SELECT p.stock, %1 FROM %2 t JOIN tStockPlace p ON p.placeNo = t.placeNo ORDER BY 2, 1%3")
        .arg(cols.join(QStringLiteral(", ")), table, cols.contains(QStringLiteral("t.lotDate")) ? QStringLiteral(", t.lotDate") : QString());
}

QStringList stockState(DbConnection &conn, bool food)
{
    QStringList out = rows(conn, named(conn, QStringLiteral("tStockQty")));
    if (food)
        out << QStringLiteral("-- totals") << rows(conn, named(conn, QStringLiteral("tStockQtyTotal")));
    out << QStringLiteral("-- places") << rows(conn, QStringLiteral("SELECT stock FROM tStockPlace ORDER BY stock"));
    return out;
}

QStringList triggers(DbConnection &conn)
{
    return rows(conn, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"));
}

}  // namespace

class TestGenbook : public QObject {
    Q_OBJECT
private slots:
    void sameAsThroughTriggers_data()
    {
        QTest::addColumn<QString>("trade");
        QTest::newRow("spares") << QString();
        QTest::newRow("garment") << QStringLiteral("--garment");
        QTest::newRow("food") << QStringLiteral("--food");
    }

    void sameAsThroughTriggers()
    {
        QFETCH(QString, trade);
        const bool food = trade == QLatin1String("--food");
        QTemporaryDir dir;
        const QString fast = dir.filePath(QStringLiteral("fast.MHTV")), slow = dir.filePath(QStringLiteral("slow.MHTV"));
        QStringList args{QStringLiteral("--goods"), QStringLiteral("150"), QStringLiteral("--rows"), QStringLiteral("6000")};
        if (!trade.isEmpty())
            args << trade;
        QCOMPARE(runGenbook(QStringList{fast} + args), QString());
        QCOMPARE(runGenbook(QStringList{slow} + args + QStringList{QStringLiteral("--through-triggers")}), QString());

        DbConnection a, b;
        a.open(fast);
        b.open(slow);
        const QStringList state = stockState(a, food);
        QVERIFY(state.size() > 300);
        QCOMPARE(state, stockState(b, food));
        QCOMPARE(triggers(a), triggers(b));
        // The kept stock equals the bills' grouped sums.
        const TIndustry industry = food ? TIndustry::Food : trade.isEmpty() ? TIndustry::Spares : TIndustry::Garment;
        const int sizes = trade == QLatin1String("--garment") ? 10 : 1;
        const QString order = food ? QStringLiteral(" ORDER BY 1, 2, 3") : QStringLiteral(" ORDER BY 1, 2");
        const QStringList kept = rows(a, SqlStockList(industry, sizes) + order);
        a.close();

        // Saves, edits and deletes through the triggers keep it equal to a rebuild.
        QCOMPARE(runGenbook({QStringLiteral("--use"), fast, QStringLiteral("--bills"), QStringLiteral("12")}), QString());
        a.open(fast);
        const QStringList used = rows(a, SqlStockList(industry, sizes) + order);
        QVERIFY(used != kept);
        QVERIFY(a.scalar(QStringLiteral("SELECT count(*) FROM XSD")).toInt() > b.scalar(QStringLiteral("SELECT count(*) FROM XSD")).toInt());
        a.beginTrans();
        RebuildStockTable(a, industry, sizes);
        QCOMPARE(rows(a, SqlStockList(industry, sizes) + order), used);
        a.rollbackTrans();
    }
};

QTEST_GUILESS_MAIN(TestGenbook)
#include "tst_genbook.moc"
