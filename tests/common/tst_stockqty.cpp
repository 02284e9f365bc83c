// The stock table against the stock view: random edits of every kind, through
// our connection and through the sqlite3 shell, the upgrade that makes it, the
// size-column change, the readers, and the view's rewritten form against its
// old form.
#include "BookFixture.h"
#include "StockCompare.h"
#include "Clock.h"
#include "DbDdl.h"
#include "DbError.h"
#include "DbTransaction.h"
#include "TavuDatabase.h"
#include "TempProgramDir.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <random>

namespace {

using namespace stockcompare;

// The readers for a place, a goods and at dates equal the view filtered the same way.
void compareReaders(DbConnection &conn, TIndustry ind, int sizes, const QList<QDate> &dates)
{
    const int k = keyCount(ind);
    for (const char *place : {"门店", "WH2"}) {
        const DbParams p{{QStringLiteral(":stock"), QString::fromUtf8(place)}};
        QCOMPARE(keyedRows(conn, SqlStockList(ind, sizes, StockScope::Place), k, p),
                 keyedRows(conn, viewSums(ind, sizes, QStringLiteral("WHERE stock = :stock")), k, p));
        QCOMPARE(keyedRows(conn, SqlStockTotals(ind, sizes, StockScope::Place), 2, p),
                 keyedRows(conn, viewSums(TIndustry::Spares, sizes, QStringLiteral("WHERE stock = :stock")), 2, p));
    }
    for (const char *cargo : {"g1", "X9"}) {
        const DbParams p{{QStringLiteral(":cargo"), QString::fromUtf8(cargo)}};
        QCOMPARE(keyedRows(conn, SqlStockList(ind, sizes, StockScope::Goods), k, p),
                 keyedRows(conn, viewSums(ind, sizes, QStringLiteral("WHERE cargo = :cargo")), k, p));
        QCOMPARE(keyedRows(conn, SqlStockTotals(ind, sizes, StockScope::Goods), 2, p),
                 keyedRows(conn, viewSums(TIndustry::Spares, sizes, QStringLiteral("WHERE cargo = :cargo")), 2, p));
    }
    // Both ways of the past-date stock give the view's sums.
    for (const StockAtDateWay way : {StockAtDateWay::CurrentLessLater, StockAtDateWay::CurrentLessLaterGrouped, StockAtDateWay::SumUpTo})
    for (const QDate &d : dates) {
        const DbParams at{{QStringLiteral(":upTo"), d}};
        const DbParams before{{QStringLiteral(":e"), d.addDays(1)}};
        QCOMPARE(keyedRows(conn, SqlStockAtDate(ind, sizes, StockScope::All, way), k, at),
                 keyedRows(conn, viewSums(ind, sizes, QStringLiteral("WHERE dateD < :e")), k, before));
        const DbParams atPlace{{QStringLiteral(":upTo"), d}, {QStringLiteral(":stock"), QStringLiteral("门店")}};
        const DbParams beforePlace{{QStringLiteral(":e"), d.addDays(1)}, {QStringLiteral(":stock"), QStringLiteral("门店")}};
        QCOMPARE(keyedRows(conn, SqlStockAtDate(ind, sizes, StockScope::Place, way), k, atPlace),
                 keyedRows(conn, viewSums(ind, sizes, QStringLiteral("WHERE dateD < :e AND stock = :stock")), k, beforePlace));
        const DbParams atGoods{{QStringLiteral(":upTo"), d}, {QStringLiteral(":cargo"), QStringLiteral("G1")}};
        const DbParams beforeGoods{{QStringLiteral(":e"), d.addDays(1)}, {QStringLiteral(":cargo"), QStringLiteral("G1")}};
        QCOMPARE(keyedRows(conn, SqlStockAtDate(ind, sizes, StockScope::Goods, way), k, atGoods),
                 keyedRows(conn, viewSums(ind, sizes, QStringLiteral("WHERE dateD < :e AND cargo = :cargo")), k, beforeGoods));
    }
}

const QList<QDate> kDates = {QDate(2026, 2, 28), QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2026, 4, 30)};

// Random edits of the goods bills as SQL text with literal values, so the same
// edits run on our connection or in the sqlite3 shell.
class Editor {
public:
    Editor(TIndustry ind, int sizes, quint64 seed) : m_ind(ind), m_sizes(sizes), m_rng(seed) {}

    // One statement; `shell` leaves out REPLACE, whose deletes fire triggers
    // only with recursive triggers on (our connections turn them on).
    QString next(bool shell)
    {
        const QString b = bill();
        const QString rows = b + QStringLiteral("dtl");
        const QString id = QString::number(pick(1, 14));
        const QString row = QStringLiteral("(SELECT id FROM %1 ORDER BY id LIMIT 1 OFFSET %2)").arg(rows).arg(pick(0, 12));
        // Row inserts drawn most often, so that the bills fill up between the deletes.
        const int last = shell ? 15 : 18;
        int kind = pick(0, last + 8);
        if (kind > last)
            kind = 2;
        switch (kind) {
        case 0:
        case 1:
            return QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader) VALUES(%2, %3, %4, %5)")
                .arg(b, id, date(), place(), place());
        case 2:
        case 3:
        case 4: {
            QString cols = QStringLiteral("billID, cargo, qty"), vals = id + u',' + cargo() + u',' + quantity();
            if (isFood(m_ind)) {
                cols += QStringLiteral(", lotDate");
                vals += u',' + lot();
            }
            for (int k = 1; m_sizes > 1 && k <= m_sizes; ++k) {
                cols += u',' + SizeColumnName(k);
                vals += u',' + sizeValue();
            }
            return QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(rows, cols, vals);
        }
        case 5: return QStringLiteral("DELETE FROM %1 WHERE billID = %2").arg(b, id);
        case 6: return QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(rows, row);
        case 7: return QStringLiteral("UPDATE %1 SET billID = %2 WHERE billID = %3").arg(b).arg(pick(1, 16)).arg(id);
        case 8:
            return QStringLiteral("UPDATE %1 SET %2 = %3 WHERE billID = %4")
                .arg(b, b == QLatin1String("DBD") && pick(0, 1) ? QStringLiteral("trader") : QStringLiteral("stock"), place(), id);
        case 9: return QStringLiteral("UPDATE %1 SET billID = %2 WHERE id = %3").arg(rows).arg(pick(1, 16)).arg(row);
        case 10: return QStringLiteral("UPDATE %1 SET cargo = %2 WHERE id = %3").arg(rows, cargo(), row);
        case 11: return QStringLiteral("UPDATE %1 SET qty = %2 WHERE id = %3").arg(rows, quantity(), row);
        case 12:
            if (isFood(m_ind))
                return QStringLiteral("UPDATE %1 SET lotDate = %2 WHERE id = %3").arg(rows, lot(), row);
            if (m_sizes > 1)
                return QStringLiteral("UPDATE %1 SET %2 = %3, qty = qty + 1 WHERE id = %4")
                    .arg(rows, SizeColumnName(pick(1, m_sizes)), sizeValue(), row);
            return QStringLiteral("UPDATE %1 SET qty = -qty WHERE id = %2").arg(rows, row);
        case 13:
            // Several rows and heads in one statement.
            switch (pick(0, 3)) {
            case 0: return QStringLiteral("UPDATE %1 SET cargo = %2 WHERE cargo = %3").arg(rows, cargo(), cargo());
            case 1: return QStringLiteral("DELETE FROM %1 WHERE billID > %2").arg(b).arg(pick(8, 14));
            case 2: return QStringLiteral("UPDATE %1 SET billID = billID + 20 WHERE billID < %2").arg(b).arg(pick(2, 6));
            default: return QStringLiteral("UPDATE %1 SET stock = %2").arg(b, place());
            }
        case 14:
            return QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader) VALUES(%2, %3, %4, %5) "
                                  "ON CONFLICT(billID) DO UPDATE SET stock = excluded.stock, trader = excluded.trader")
                .arg(b, id, date(), place(), place());
        case 15: return QStringLiteral("INSERT OR IGNORE INTO %1(billID, dateD, stock) VALUES(%2, %3, %4)").arg(b, id, date(), place());
        case 16:
            return QStringLiteral("INSERT OR REPLACE INTO %1(billID, dateD, stock, trader) VALUES(%2, %3, %4, %5)")
                .arg(b, id, date(), place(), place());
        case 17:
            return QStringLiteral("INSERT OR REPLACE INTO %1(id, billID, cargo, qty) VALUES(%2, %3, %4, %5)")
                .arg(rows, row, id, cargo(), quantity());
        default: return QStringLiteral("UPDATE OR REPLACE %1 SET billID = %2 WHERE billID = %3").arg(b).arg(pick(1, 14)).arg(id);
        }
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    template <size_t N>
    QString oneOf(const char *const (&options)[N])
    {
        return QString::fromUtf8(options[pick(0, int(N) - 1)]);
    }
    QString bill()
    {
        static const char *const bills[] = {"JHD", "XSD", "DBD"};
        return oneOf(bills);
    }
    QString place()
    {
        static const char *const places[] = {"'仓库'", "'门店'", "'WH2'", "'wh2'", "'加盟商'", "NULL"};
        return oneOf(places);
    }
    QString cargo()
    {
        // Registered codes in two cases, codes the goods register lacks, a Chinese code, NULL.
        static const char *const codes[] = {"'G1'", "'g1'", "'G2'", "'X9'", "'x9'", "'长袖'", "NULL"};
        return oneOf(codes);
    }
    QString quantity()
    {
        static const char *const q[] = {"NULL", "1", "2", "12", "-3", "0.25", "1.3333", "2.5", "0.0001", "7.125"};
        return oneOf(q);
    }
    QString sizeValue()
    {
        static const char *const v[] = {"NULL", "0", "1", "2", "5", "-1"};
        return oneOf(v);
    }
    QString lot()
    {
        static const char *const l[] = {"NULL", "'2025-12-01'", "'2026-01-15'", "'2026-02-01'"};
        return oneOf(l);
    }
    QString date()
    {
        // Dates on both sides of the compared days, a time on the last day, none.
        static const char *const d[] = {"'2026-02-27'", "'2026-03-01'", "'2026-03-01 18:30:00'", "'2026-03-02'",
                                        "'2026-04-30'", "NULL"};
        return oneOf(d);
    }

    TIndustry m_ind;
    int m_sizes;
    std::mt19937_64 m_rng;
};

// Runs a statement; refusals (a bill number taken twice) are part of the game.
void tryExecute(DbConnection &conn, const QString &sql)
{
    try {
        conn.execute(sql);
    } catch (const DbError &) {
    }
}

void addGoods(DbConnection &conn, TIndustry ind)
{
    conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, supplyNeter, setPrice, newPrice, retPrice, lotPrice, "
                                "attr1, attr6, stopp) VALUES('G1', '衬衫', '件', '供应商', 100, 50, 90, 70, 'a', 'f', 0), "
                                "('G2', NULL, NULL, NULL, 12.5, NULL, 3, NULL, NULL, NULL, 1), "
                                "('长袖', '长袖衫', '件', NULL, 1, 2, 3, 4, NULL, NULL, 0)"));
    if (ind == TIndustry::Food)
        conn.execute(QStringLiteral("UPDATE tCargo SET safeDays = CASE cargo WHEN 'G1' THEN 100 WHEN 'G2' THEN 0 END"));
    if (ind == TIndustry::Garment)
        conn.execute(QStringLiteral("UPDATE tCargo SET sizeType = '女身高' WHERE cargo = 'G1'"));
}

// Bills of every kind: the random editor, seeded.
void fillBills(DbConnection &conn, TIndustry ind, int sizes, quint64 seed, int statements)
{
    Editor ed(ind, sizes, seed);
    conn.beginTrans();
    for (int i = 0; i < statements; ++i)
        tryExecute(conn, ed.next(false));
    conn.commitTrans();
}

// An opened book of the row's trade with goods and `statements` random bill edits.
std::unique_ptr<BookFixture> filledBook(TIndustry ind, int sizes, quint64 seed, int statements)
{
    auto fx = std::make_unique<BookFixture>(ind, sizes, BookFixture::Opened);
    if (!fx->ok)
        return nullptr;
    addGoods(fx->conn, ind);
    if (statements > 0)
        fillBills(fx->conn, ind, sizes, seed, statements);
    return fx;
}

// ---- the stock queries' old form: the goods joined to every row ----

QString oldSafeRate()
{
    const QString x = QStringLiteral("(10*(tCargo.safeDays+julianday(m.lotDate)-julianday(date()))/tCargo.safeDays)");
    return QStringLiteral("CASE WHEN tCargo.safeDays>0 THEN CASE WHEN %1-CAST(%1 AS INTEGER) IN (0.5,-0.5) THEN 2*round(%1/2) "
                          "ELSE round(%1) END ELSE 10 END AS safeRate")
        .arg(x);
}

QString oldStockView(const QString &name, const QString &newSql, TIndustry ind, int sizes)
{
    // The moves (the union of bill rows) are the same in both forms.
    const int from = newSql.indexOf(QStringLiteral(" FROM (SELECT 'JHD'"));
    const QString moves = newSql.mid(from + 7, newSql.lastIndexOf(QStringLiteral(") m")) - from - 7);
    QStringList cols{QStringLiteral("m.billName, m.billID, m.dateD, m.proof, m.stock, m.countt, m.pricee, m.acceptt, m.cargo")};
    if (ind == TIndustry::Food)
        cols << QStringLiteral("m.lotDate") << oldSafeRate();
    else if (ind == TIndustry::Garment)
        cols << QStringLiteral("tCargo.sizeType");
    cols << QStringLiteral("m.qty") + SizeColumnList(QStringLiteral("m."), sizes, true);
    cols << QStringLiteral("tCargo.cgName, tCargo.supplyNeter, tCargo.unit, tCargo.setPrice, tCargo.retPrice, tCargo.newPrice, "
                           "tCargo.lotPrice, tCargo.setPrice*m.qty AS setMoney, tCargo.newPrice*m.qty AS newMoney, m.actMoney, "
                           "tCargo.lotPrice*m.qty AS lotMoney, tCargo.retPrice*m.qty AS retMoney, m.discount, tCargo.attr1, "
                           "tCargo.attr2, tCargo.attr3, tCargo.attr4, tCargo.attr5, tCargo.attr6, tCargo.stopp");
    return QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM (%3) m LEFT OUTER JOIN tCargo ON m.cargo = tCargo.cargo")
        .arg(name, cols.join(QStringLiteral(", ")), moves);
}

// Every row of a statement as text, sorted; and the column types as readers see them.
QStringList allRows(DbConnection &conn, const QString &sql)
{
    QStringList out = statementLines(conn, sql);
    std::sort(out.begin(), out.end());
    return out;
}

// The stock table's stored rows, the place by its name (numbers may differ
// between two fills, and so may the case a key is spelled in).
QStringList namedStock(DbConnection &conn, TIndustry ind, int sizes)
{
    QStringList cols{keys(ind), QStringLiteral("nRows")};
    for (const QString &q : quantities(sizes))
        cols << q << QLatin1Char('n') + q.left(1).toUpper() + q.mid(1);
    QStringList out = keyedRows(conn, QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), kStockRows), keyCount(ind));
    if (isFood(ind))
        out << keyedRows(conn, QStringLiteral("SELECT cargo, stock, nRows, qty, nQty FROM %1").arg(kTotalRows), 2);
    return out;
}

// Renames a place in the goods bills, as a deactivation does.
void renamePlaceInBills(DbConnection &conn, const QString &from, const QString &to)
{
    const DbParams p{{QStringLiteral(":from"), from}, {QStringLiteral(":to"), to}};
    for (const char *head : {"JHD", "XSD", "DBD"})
        conn.execute(QStringLiteral("UPDATE %1 SET stock = :to WHERE stock = :from").arg(QLatin1String(head)), p);
    conn.execute(QStringLiteral("UPDATE DBD SET trader = :to WHERE trader = :from"), p);
}

QStringList columnTypes(DbConnection &conn, const QString &sql)
{
    DbStatement st(conn, sql);
    QStringList out;
    for (int i = 0; i < st.columnCount(); ++i)
        out << QStringLiteral("%1 %2 %3").arg(st.column(i).name).arg(int(st.column(i).type)).arg(st.column(i).width);
    return out;
}

QString shellPath() { return QStandardPaths::findExecutable(QStringLiteral("sqlite3")); }

}  // namespace

class TstStockQty : public QObject {
    Q_OBJECT

    static void addTrades()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<int>("sizes");
        QTest::newRow("Spares") << int(TIndustry::Spares) << 1;
        QTest::newRow("Food") << int(TIndustry::Food) << 1;
        QTest::newRow("Garment 3") << int(TIndustry::Garment) << 3;
    }

private slots:
    void initTestCase() { Clock::setNow(QDateTime(QDate(2026, 5, 1), QTime(12, 0))); }
    void cleanupTestCase() { Clock::reset(); }

    void randomEdits_data() { addTrades(); }
    // Rounds of random edits of every kind, the table checked after each.
    void randomEdits()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        const TIndustry ind = TIndustry(industry);
        const auto book = filledBook(ind, sizes, 0, 0);
        QVERIFY(book);
        BookFixture &fx = *book;
        Editor ed(ind, sizes, 20260501 + industry);
        for (int round = 0; round < 40; ++round) {
            // Most rounds in one transaction, as a bill is saved; some statement by statement.
            const bool tx = round % 4 != 0;
            if (tx)
                fx.conn.beginTrans();
            for (int i = 0; i < 15; ++i)
                tryExecute(fx.conn, ed.next(false));
            if (tx)
                fx.conn.commitTrans();
            compareWithView(fx.conn, ind, sizes, qPrintable(QStringLiteral("after round %1").arg(round)));
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(fx.conn.scalar(QStringLiteral("SELECT count(*) FROM tStockQty")).toInt() > 5);
        compareReaders(fx.conn, ind, sizes, kDates);
        // A rolled-back save leaves the table as it was.
        const QStringList before = keyedRows(fx.conn, SqlStockList(ind, sizes), keyCount(ind));
        fx.conn.beginTrans();
        for (int i = 0; i < 20; ++i)
            tryExecute(fx.conn, ed.next(false));
        fx.conn.rollbackTrans();
        QCOMPARE(keyedRows(fx.conn, SqlStockList(ind, sizes), keyCount(ind)), before);
    }

    void shellEdits_data() { addTrades(); }
    // The triggers are the book's own: edits by another SQLite program keep the table right.
    void shellEdits()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        const TIndustry ind = TIndustry(industry);
        if (shellPath().isEmpty())
            QSKIP("no sqlite3 shell on this machine");
        const auto book = filledBook(ind, sizes, 7, 60);
        QVERIFY(book);
        BookFixture &fx = *book;
        Editor ed(ind, sizes, 99 + industry);
        for (int run = 0; run < 4; ++run) {
            // The first run statement by statement, the others in one transaction; the
            // last with recursive triggers on, which INSERT OR REPLACE needs.
            const bool replacing = run == 3;
            QString script = run == 0 ? QString() : QStringLiteral("BEGIN;\n");
            if (replacing)
                script.prepend(QStringLiteral("PRAGMA recursive_triggers=ON;\n"));
            for (int i = 0; i < (run == 0 ? 30 : 100); ++i)
                script += ed.next(!replacing) + QStringLiteral(";\n");
            if (run > 0)
                script += QStringLiteral("COMMIT;\n");
            QProcess shell;
            shell.start(shellPath(), {QStringLiteral("-batch"), fx.path()});
            QVERIFY(shell.waitForStarted());
            shell.write(script.toUtf8());
            shell.closeWriteChannel();
            QVERIFY(shell.waitForFinished(60000));
            QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
            compareWithView(fx.conn, ind, sizes, qPrintable(QStringLiteral("after shell run %1").arg(run)));
            if (QTest::currentTestFailed())
                return;
        }
        compareReaders(fx.conn, ind, sizes, kDates);
    }

    void readers()
    {
        // Spelled-out cases: a place whose rows cancel out keeps its row, a place
        // without rows has none, batches apart, past stock by the bill's day.
        BookFixture fx(TIndustry::Food, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.run({QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(1, '2026-03-01', '仓库', '供应商')"),
                QStringLiteral("INSERT INTO JHDdtl(billID, cargo, lotDate, qty) VALUES(1, 'F1', '2026-01-01', 10), "
                               "(1, 'F1', '2026-02-01', 2.5), (1, 'f1', '2026-02-01', 0.25)"),
                QStringLiteral("INSERT INTO DBD(billID, dateD, stock, trader) VALUES(1, '2026-03-05', '仓库', '门店')"),
                QStringLiteral("INSERT INTO DBDdtl(billID, cargo, lotDate, qty) VALUES(1, 'F1', '2026-01-01', 4)"),
                QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(1, '2026-03-06', '门店', '客户')"),
                QStringLiteral("INSERT INTO XSDdtl(billID, cargo, lotDate, qty) VALUES(1, 'F1', '2026-01-01', 4)"),
                // Rows waiting for their head count nowhere.
                QStringLiteral("INSERT INTO XSDdtl(billID, cargo, lotDate, qty) VALUES(2, 'F1', '2026-01-01', 99)")});
        const QString list = SqlStockList(TIndustry::Food, 1);
        QCOMPARE(fx.lines(list + QStringLiteral(" ORDER BY stock, lotDate")),
                 (QStringList{"F1 仓库 2026-01-01 6", "F1 仓库 2026-02-01 2.75", "F1 门店 2026-01-01 0"}));
        QCOMPARE(fx.lines(SqlStockList(TIndustry::Food, 1, StockScope::Place), {{":stock", "门店"}}),
                 (QStringList{"F1 门店 2026-01-01 0"}));
        QCOMPARE(fx.lines(SqlStockList(TIndustry::Food, 1, StockScope::Goods) + QStringLiteral(" ORDER BY stock, lotDate"),
                          {{":cargo", "f1"}}),
                 (QStringList{"F1 仓库 2026-01-01 6", "F1 仓库 2026-02-01 2.75", "F1 门店 2026-01-01 0"}));
        QCOMPARE(fx.lines(SqlStockList(TIndustry::Food, 1, StockScope::Place), {{":stock", "客户"}}), QStringList());
        const QString totals = SqlStockTotals(TIndustry::Food, 1) + QStringLiteral(" ORDER BY stock");
        QCOMPARE(fx.lines(totals), (QStringList{"F1 仓库 8.75", "F1 门店 0"}));
        DbStatement total(fx.conn, totals);
        QVERIFY(total.next());
        QCOMPARE(total.value(2).metaType(), QMetaType::fromType<Currency>());
        for (const StockAtDateWay way : {StockAtDateWay::CurrentLessLater, StockAtDateWay::CurrentLessLaterGrouped, StockAtDateWay::SumUpTo}) {
            const QString atDate = SqlStockAtDate(TIndustry::Food, 1, StockScope::All, way) + QStringLiteral(" ORDER BY stock, lotDate");
            QCOMPARE(fx.lines(atDate, {{":upTo", QDate(2026, 2, 28)}}), QStringList());
            QCOMPARE(fx.lines(atDate, {{":upTo", QDate(2026, 3, 5)}}),
                     (QStringList{"F1 仓库 2026-01-01 6", "F1 仓库 2026-02-01 2.75", "F1 门店 2026-01-01 4"}));
        }
        // Before every bill nothing is up to the day; after the last one nothing is later.
        QCOMPARE(CheaperStockAtDateWay(fx.conn, QDate(2025, 1, 1)), StockAtDateWay::SumUpTo);
        QCOMPARE(CheaperStockAtDateWay(fx.conn, QDate(2027, 1, 1)), StockAtDateWay::CurrentLessLater);
        // Read as the views' sums: the quantity a decimal amount.
        DbStatement st(fx.conn, list);
        QVERIFY(st.next());
        QCOMPARE(st.value(3).metaType(), QMetaType::fromType<Currency>());
        QCOMPARE(st.column(2).type, DbType::DateTime);
        // Deleting the last rows of a place removes its row.
        fx.run({QStringLiteral("DELETE FROM XSD"), QStringLiteral("DELETE FROM DBDdtl")});
        QCOMPARE(fx.lines(list + QStringLiteral(" ORDER BY stock, lotDate")),
                 (QStringList{"F1 仓库 2026-01-01 10", "F1 仓库 2026-02-01 2.75"}));
        QCOMPARE(fx.lines(totals), (QStringList{"F1 仓库 12.75"}));

        // Size quantities read as whole numbers, as the size columns they sum.
        BookFixture garment(TIndustry::Garment, 2, BookFixture::Opened);
        QVERIFY(garment.ok);
        garment.run({QStringLiteral("INSERT INTO JHD(billID, dateD, stock) VALUES(1, '2026-03-01', '仓库')"),
                     QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty, SZ01, SZ02) VALUES(1, 'G1', 3, 1, 2), (1, 'G1', 1, NULL, 1)")});
        DbStatement sizes(garment.conn, SqlStockList(TIndustry::Garment, 2));
        QVERIFY(sizes.next());
        QCOMPARE(sizes.column(3).type, DbType::Integer);
        QCOMPARE(sizes.value(3).toLongLong(), 1);
        QCOMPARE(sizes.value(4).toLongLong(), 3);
        QCOMPARE(sizes.value(2).value<Currency>(), Currency::fromInt(4));
        // A fraction another program wrote into a size column reads as the view's sum under its name does.
        garment.run({QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty, SZ01, SZ02) VALUES(1, 'G1', 1, 1.5, -0.25)")});
        QCOMPARE(garment.lines(SqlStockList(TIndustry::Garment, 2)),
                 garment.lines(QStringLiteral("SELECT cargo, stock, SUM(qty) AS qty, SUM(SZ01) AS SZ01, SUM(SZ02) AS SZ02 "
                                              "FROM qUKCbyDB GROUP BY cargo, stock")));
    }

    void upgradeFillsBook_data() { addTrades(); }
    // A book from before the stock table: the upgrade step makes it equal to the
    // view's sums, and a second upgrade changes nothing.
    void upgradeFillsBook()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        const TIndustry ind = TIndustry(industry);
        const auto book = filledBook(ind, sizes, 31, 200);
        QVERIFY(book);
        BookFixture &fx = *book;
        // What such a book has: no table nor triggers, the joined stock queries, the older indexes.
        fx.run(SqlDropStockTriggers());
        fx.run({QStringLiteral("DROP TABLE IF EXISTS tStockQtyTotal"), QStringLiteral("DROP TABLE tStockQty"),
                QStringLiteral("DROP TABLE tStockPlace"), QStringLiteral("DROP VIEW qUKCbyDB"),
                oldStockView(QStringLiteral("qUKCbyDB"), SqlCreateQUKCbyDB(ind, sizes), ind, sizes),
                QStringLiteral("DROP INDEX IX_trader_XSD"), QStringLiteral("CREATE INDEX IX_trader_XSD ON XSD(trader, dateD)"),
                QStringLiteral("DROP INDEX IX_XSD_BIDMONEY")});
        fx.upgrade();
        QVERIFY(TableExists(QStringLiteral("tStockQty"), fx.conn));
        compareWithView(fx.conn, ind, sizes, "after the upgrade");
        QCOMPARE(fx.conn.scalar(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'qUKCbyDB'")).toString(),
                 SqlCreateQUKCbyDB(ind, sizes));
        QCOMPARE(fx.conn.scalar(QStringLiteral("SELECT group_concat(name) FROM pragma_index_info('IX_trader_XSD')")).toString(),
                 QStringLiteral("trader,dateD,billID,acceptt"));
        QVERIFY(fx.conn.scalar(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name = 'IX_XSD_BIDMONEY'")).isValid());

        const QStringList schema = schemaDump(fx.conn);
        const QStringList stock = allRows(fx.conn, QStringLiteral("SELECT * FROM tStockQty"));
        fx.upgrade();
        QCOMPARE(schemaDump(fx.conn), schema);
        QCOMPARE(allRows(fx.conn, QStringLiteral("SELECT * FROM tStockQty")), stock);
        // The triggers made by the upgrade keep it right from then on.
        fillBills(fx.conn, ind, sizes, 32, 100);
        compareWithView(fx.conn, ind, sizes, "after edits on the upgraded book");
    }

    // A Food book whose stock table came without the totals per goods and place
    // (here their table dropped, its triggers left): the next step makes and
    // fills them, a second upgrade changes nothing.
    void upgradeAddsTotals()
    {
        const auto book = filledBook(TIndustry::Food, 1, 33, 200);
        QVERIFY(book);
        BookFixture &fx = *book;
        fx.run({QStringLiteral("DROP TABLE tStockQtyTotal")});
        fx.upgrade();
        compareWithView(fx.conn, TIndustry::Food, 1, "after the upgrade");
        const QStringList schema = schemaDump(fx.conn);
        const QStringList totals = allRows(fx.conn, QStringLiteral("SELECT * FROM tStockQtyTotal"));
        QVERIFY(totals.size() > 3);
        fx.upgrade();
        QCOMPARE(schemaDump(fx.conn), schema);
        QCOMPARE(allRows(fx.conn, QStringLiteral("SELECT * FROM tStockQtyTotal")), totals);
        fillBills(fx.conn, TIndustry::Food, 1, 34, 100);
        compareWithView(fx.conn, TIndustry::Food, 1, "after edits on the upgraded book");
    }

    // A goods code and a place renamed with the bill triggers set aside: the
    // Food books' totals follow the stock table's renamed rows.
    void renameKeepsTotals()
    {
        const auto book = filledBook(TIndustry::Food, 1, 41, 200);
        QVERIFY(book);
        BookFixture &fx = *book;
        RenameStockKey(fx.conn, StockScope::Goods, QStringLiteral("G2"), QStringLiteral("G7"), [&] {
            for (const char *rows : {"JHDdtl", "XSDdtl", "DBDdtl"})
                fx.conn.execute(QStringLiteral("UPDATE %1 SET cargo = 'G7' WHERE cargo = 'G2'").arg(QLatin1String(rows)));
        });
        compareWithView(fx.conn, TIndustry::Food, 1, "after a goods code renamed");
        RenameStockKey(fx.conn, StockScope::Place, QStringLiteral("门店"), QStringLiteral("门店九"),
                       [&] { renamePlaceInBills(fx.conn, QStringLiteral("门店"), QStringLiteral("门店九")); });
        compareWithView(fx.conn, TIndustry::Food, 1, "after a place renamed");
        QVERIFY(fx.conn.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE stock = '门店九'").arg(kTotalRows)).toInt() > 0);
        // The triggers of both tables are back: a new bill at the renamed place counts.
        fx.run({QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(90001, '2026-03-01', '门店九', 'S')"),
                QStringLiteral("INSERT INTO JHDdtl(billID, cargo, lotDate, qty) VALUES(90001, 'G7', '2026-01-01', 3.5)")});
        compareWithView(fx.conn, TIndustry::Food, 1, "after a bill at the renamed place");
        QCOMPARE(fx.conn.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'TR_tStockQtyTotal%'")).toInt(), 4);
    }

    void wholeBillRows_data() { addTrades(); }
    // The rows of one bill of each kind taken off and written back by whole
    // statements with the row triggers set aside (a transfer moves stock at two
    // places): the stock and Food's totals stay those of the view throughout.
    void wholeBillRows()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        const TIndustry ind = TIndustry(industry);
        const auto book = filledBook(ind, sizes, 51, 200);
        QVERIFY(book);
        BookFixture &fx = *book;
        for (const char *kind : {"JHD", "XSD", "DBD"}) {
            const QString bill = QLatin1String(kind);
            const int biggest = fx.conn.scalar(QStringLiteral("SELECT d.billID FROM %1dtl d JOIN %1 h USING(billID) "
                                                              "GROUP BY d.billID ORDER BY count(*) DESC LIMIT 1")
                                                   .arg(bill))
                                    .toInt();
            const DbParams id{{QStringLiteral(":billID"), biggest}};
            const auto run = [&](const QStringList &statements) {
                for (const QString &sql : statements)
                    fx.conn.execute(sql, sql.contains(QStringLiteral(":billID")) ? id : DbParams());
            };
            DbTransaction tx(fx.conn);
            const QList<StoredTrigger> aside = StoredTriggers(fx.conn, StockRowTriggerNames(ind, bill));
            QCOMPARE(aside.size(), isFood(ind) ? 6 : 2);
            for (const StoredTrigger &t : aside)
                fx.conn.execute(QStringLiteral("DROP TRIGGER ") + t.name);
            run(SqlBillRowsStock(ind, sizes, bill, false));
            run({QStringLiteral("CREATE TEMP TABLE keep AS SELECT * FROM %1dtl WHERE billID = :billID").arg(bill),
                 QStringLiteral("DELETE FROM %1dtl WHERE billID = :billID").arg(bill)});
            compareWithView(fx.conn, ind, sizes, qPrintable(bill + QStringLiteral(" rows taken off")));
            run({QStringLiteral("INSERT INTO %1dtl SELECT * FROM keep").arg(bill), QStringLiteral("DROP TABLE keep")});
            run(SqlBillRowsStock(ind, sizes, bill, true));
            for (const StoredTrigger &t : aside)
                fx.conn.execute(t.sql);
            tx.commit();
            compareWithView(fx.conn, ind, sizes, qPrintable(bill + QStringLiteral(" rows written back")));
        }
    }

    void placeRename_data() { addTrades(); }
    // A place renamed keeps its number (one row changes); its old name used again
    // is a new place with stock of its own; a name holding stock refuses; a name
    // whose stock all went gives way.
    void placeRename()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        const TIndustry ind = TIndustry(industry);
        const int k = keyCount(ind);
        const auto book = filledBook(ind, sizes, 43, 200);
        QVERIFY(book);
        BookFixture &fx = *book;
        const auto number = [&](const char *place) {
            return fx.conn.scalar(QStringLiteral("SELECT placeNo FROM tStockPlace WHERE stock = :s"), {{QStringLiteral(":s"), QString::fromUtf8(place)}});
        };
        const auto atPlace = [&](const char *place) {
            return keyedRows(fx.conn, SqlStockList(ind, sizes, StockScope::Place), k, {{QStringLiteral(":stock"), QString::fromUtf8(place)}});
        };
        const QVariant shop = number("门店");
        QVERIFY(shop.isValid());
        const QStringList shopStock = atPlace("门店");
        QVERIFY(!shopStock.isEmpty());

        const QString other = fx.conn.scalar(QStringLiteral("SELECT p.stock FROM tStockQty q JOIN tStockPlace p ON p.placeNo = q.placeNo "
                                                            "WHERE p.stock <> '门店' LIMIT 1")).toString();
        QVERIFY(!other.isEmpty());
        bool renamed = false;
        try {
            RenameStockKey(fx.conn, StockScope::Place, QStringLiteral("门店"), other, [&] { renamed = true; });
            QFAIL("renamed onto a place holding stock");
        } catch (const DbError &e) {
            QVERIFY(e.isDuplicate());
        }
        QVERIFY(!renamed);
        QCOMPARE(atPlace("门店"), shopStock);

        RenameStockKey(fx.conn, StockScope::Place, QStringLiteral("门店"), QStringLiteral("SHOP9"),
                       [&] { renamePlaceInBills(fx.conn, QStringLiteral("门店"), QStringLiteral("SHOP9")); });
        compareWithView(fx.conn, ind, sizes, "after the rename");
        QCOMPARE(number("shop9"), shop);
        QVERIFY(!number("门店").isValid());
        QCOMPARE(atPlace("SHOP9").replaceInStrings(QStringLiteral(" | SHOP9 | "), QStringLiteral(" | 门店 | ")), shopStock);

        // The old name again: a number of its own, only the new bill's stock.
        fx.run({QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(90001, '2026-03-01', '门店', 'S')"),
                QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty) VALUES(90001, 'G1', 2.5)")});
        QVERIFY(number("门店").isValid());
        QVERIFY(number("门店") != shop);
        QCOMPARE(atPlace("门店").size(), 1);
        QCOMPARE(atPlace("SHOP9").replaceInStrings(QStringLiteral(" | SHOP9 | "), QStringLiteral(" | 门店 | ")), shopStock);
        compareWithView(fx.conn, ind, sizes, "after a bill under the old name");

        // A place whose last bill went keeps its number without rows; a rename onto it (any case) takes its name.
        fx.run({QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(90002, '2026-03-01', 'WH7', 'C')"),
                QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty) VALUES(90002, 'G1', 1)"),
                QStringLiteral("DELETE FROM XSD WHERE billID = 90002"), QStringLiteral("DELETE FROM XSDdtl WHERE billID = 90002")});
        QVERIFY(number("WH7").isValid());
        QVERIFY(atPlace("WH7").isEmpty());
        RenameStockKey(fx.conn, StockScope::Place, QStringLiteral("shop9"), QStringLiteral("wh7"),
                       [&] { renamePlaceInBills(fx.conn, QStringLiteral("SHOP9"), QStringLiteral("wh7")); });
        QCOMPARE(number("WH7"), shop);
        QCOMPARE(fx.conn.scalar(QStringLiteral("SELECT count(*) FROM tStockPlace WHERE stock = 'wh7'")).toInt(), 1);
        compareWithView(fx.conn, ind, sizes, "after a rename onto an emptied place");
        fillBills(fx.conn, ind, sizes, 44, 100);
        compareWithView(fx.conn, ind, sizes, "after edits");
    }

    void upgradeKeysPlaces_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<int>("sizes");
        QTest::addColumn<bool>("totals");
        QTest::addColumn<bool>("failFirst");
        QTest::newRow("Spares") << int(TIndustry::Spares) << 1 << false << false;
        QTest::newRow("Food") << int(TIndustry::Food) << 1 << true << false;
        QTest::newRow("Garment 3") << int(TIndustry::Garment) << 3 << false << false;
        QTest::newRow("Food without totals") << int(TIndustry::Food) << 1 << false << false;
        QTest::newRow("Food, first upgrade fails") << int(TIndustry::Food) << 1 << true << true;
    }
    // A book whose stock rows name the place (the earlier form: no place table,
    // a stale amount, a trigger of the old form; a Food book with or without
    // its totals): the upgrade makes the stock exactly as a fresh fill, the
    // schema as a new book's, once. An upgrade that fails halfway leaves the
    // book as it was, and the next one completes it.
    void upgradeKeysPlaces()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        QFETCH(bool, totals);
        QFETCH(bool, failFirst);
        const TIndustry ind = TIndustry(industry);
        const auto book = filledBook(ind, sizes, 35, 200);
        QVERIFY(book);
        BookFixture &fx = *book;
        const QStringList schema = schemaDump(fx.conn);
        const QStringList stock = namedStock(fx.conn, ind, sizes);
        QVERIFY(stock.size() > 5);

        const auto nameKeyed = [](QString ddl) {
            ddl.replace(DbDdl::columnDef(QStringLiteral("placeNo"), QStringLiteral("INT"), QStringLiteral("NOT NULL")),
                        DbDdl::columnDef(QStringLiteral("stock"), QStringLiteral("NVARCHAR")));
            return ddl;
        };
        const QString lot = isFood(ind) ? QStringLiteral(", ifnull(lotDate,x'')") : QString();
        const QString columns = fx.conn.scalar(QStringLiteral("SELECT group_concat(name, ', ') FROM pragma_table_info('tStockQty')"))
                                    .toString()
                                    .replace(QStringLiteral("placeNo"), QStringLiteral("stock"));
        QStringList old{QStringLiteral("CREATE TEMP TABLE keepQ AS SELECT * FROM %1").arg(kStockRows)};
        if (isFood(ind))
            old << QStringLiteral("CREATE TEMP TABLE keepT AS SELECT * FROM %1").arg(kTotalRows);
        old << SqlDropStockTriggers();
        old << QStringLiteral("DROP TABLE IF EXISTS tStockQtyTotal") << QStringLiteral("DROP TABLE tStockQty")
            << QStringLiteral("DROP TABLE tStockPlace") << nameKeyed(SqlCreateTStockQty(ind, sizes))
            << QStringLiteral("CREATE UNIQUE INDEX PK_tStockQty ON tStockQty(ifnull(cargo,x'') COLLATE NOCASE, "
                              "ifnull(stock,x'') COLLATE NOCASE%1)").arg(lot)
            << QStringLiteral("CREATE INDEX IX_tStockQty_stock ON tStockQty(stock)")
            << QStringLiteral("INSERT INTO tStockQty SELECT %1 FROM keepQ").arg(columns)
            << QStringLiteral("UPDATE tStockQty SET qty = coalesce(qty,0) + 10000, nQty = nQty + 1 WHERE rowid = (SELECT min(rowid) FROM tStockQty)")
            << QStringLiteral("CREATE TRIGGER TR_tStockQty_JHDdtl_ins AFTER INSERT ON JHDdtl BEGIN "
                              "UPDATE tStockQty SET nRows = nRows WHERE stock = 'x'; END");
        if (totals)
            old << nameKeyed(SqlCreateTStockQtyTotal())
                << QStringLiteral("INSERT INTO tStockQtyTotal(cargo, stock, nRows, qty, nQty) SELECT cargo, stock, nRows, qty, nQty FROM keepT")
                << QStringLiteral("CREATE TRIGGER TR_tStockQtyTotal_ins AFTER INSERT ON tStockQty BEGIN "
                                  "UPDATE tStockQtyTotal SET nRows = nRows WHERE stock = NEW.stock; END");
        old << QStringLiteral("DROP TABLE keepQ");
        if (isFood(ind))
            old << QStringLiteral("DROP TABLE keepT");
        for (const QString &sql : old) {
            try {
                fx.conn.execute(sql);
            } catch (const DbError &e) {
                QFAIL(qPrintable(sql + QStringLiteral(": ") + e.logText()));
            }
        }
        QVERIFY(FieldExists(QStringLiteral("tStockQty"), QStringLiteral("stock"), fx.conn));
        QVERIFY(!TableExists(QStringLiteral("tStockPlace"), fx.conn));

        if (failFirst) {
            // An index of that name elsewhere: making the place table's key fails after the old tables went.
            TempProgramDir programDir;
            fx.run({QStringLiteral("CREATE TABLE blocker(a)"), QStringLiteral("CREATE INDEX PK_tStockPlace ON blocker(a)")});
            const QStringList before = schemaDump(fx.conn);
            const QStringList rows = allRows(fx.conn, QStringLiteral("SELECT * FROM tStockQty"));
            const QStringList totalRows = allRows(fx.conn, QStringLiteral("SELECT * FROM tStockQtyTotal"));
            fx.upgrade();
            QCOMPARE(schemaDump(fx.conn), before);
            QCOMPARE(allRows(fx.conn, QStringLiteral("SELECT * FROM tStockQty")), rows);
            QCOMPARE(allRows(fx.conn, QStringLiteral("SELECT * FROM tStockQtyTotal")), totalRows);
            const QStringList log = errLogLines(programDir.path());
            QCOMPARE(log.size(), 1);
            QVERIFY2(log.first().contains(QStringLiteral("账本升级第39步未完成")), qPrintable(log.first()));
            fx.run({QStringLiteral("DROP TABLE blocker")});
        }
        fx.upgrade();
        QCOMPARE(schemaDump(fx.conn), schema);
        QCOMPARE(namedStock(fx.conn, ind, sizes), stock);
        const QStringList places = allRows(fx.conn, QStringLiteral("SELECT * FROM tStockPlace"));
        fx.upgrade();
        QCOMPARE(schemaDump(fx.conn), schema);
        QCOMPARE(allRows(fx.conn, QStringLiteral("SELECT * FROM tStockPlace")), places);
        fillBills(fx.conn, ind, sizes, 36, 100);
        compareWithView(fx.conn, ind, sizes, "after edits on the upgraded book");
    }

    void sizeColumnChange_data()
    {
        QTest::addColumn<int>("sizes");
        QTest::newRow("3 to 4 and back") << 3;
        QTest::newRow("2 to 3 and back") << 2;
    }
    // Adding and removing a size column keeps the table equal, and the triggers
    // made again count the new column.
    void sizeColumnChange()
    {
        QFETCH(int, sizes);
        const auto book = filledBook(TIndustry::Garment, sizes, 5, 150);
        QVERIFY(book);
        BookFixture &fx = *book;
        fx.conn.close();
        QString message;
        AlterSizeColumn(fx.path(), sizes + 1, true, message);
        QCOMPARE(message, QString());
        fx.conn.open(fx.path());
        compareWithView(fx.conn, TIndustry::Garment, sizes + 1, "after adding");
        fillBills(fx.conn, TIndustry::Garment, sizes + 1, 6, 150);
        compareWithView(fx.conn, TIndustry::Garment, sizes + 1, "after edits with the new column");
        QVERIFY(fx.conn.scalar(QStringLiteral("SELECT count(*) FROM tStockQty WHERE %1 <> 0").arg(SizeColumnName(sizes + 1))).toInt() > 0);
        fx.conn.close();
        AlterSizeColumn(fx.path(), sizes, false, message);
        QCOMPARE(message, QString());
        fx.conn.open(fx.path());
        QVERIFY(!FieldExists(QStringLiteral("tStockQty"), SizeColumnName(sizes + 1), fx.conn));
        compareWithView(fx.conn, TIndustry::Garment, sizes, "after removing");
        fillBills(fx.conn, TIndustry::Garment, sizes, 7, 100);
        compareWithView(fx.conn, TIndustry::Garment, sizes, "after edits without the column");
    }

    void viewsMatchOldForm_data() { addTrades(); }
    // The stock queries with looked-up goods columns give exactly the rows and
    // column types of the form that joined the goods.
    void viewsMatchOldForm()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        const TIndustry ind = TIndustry(industry);
        const auto book = filledBook(ind, sizes, 11, 800);
        QVERIFY(book);
        BookFixture &fx = *book;
        const QList<std::pair<QString, QString>> views = {{QStringLiteral("qUKCnoDB"), SqlCreateQUKCnoDB(ind, sizes)},
                                                          {QStringLiteral("qUKCbyDB"), SqlCreateQUKCbyDB(ind, sizes)}};
        for (const auto &[name, sql] : views) {
            const QString old = QStringLiteral("old") + name;
            fx.conn.execute(oldStockView(old, sql, ind, sizes));
            const QStringList rows = allRows(fx.conn, QStringLiteral("SELECT * FROM %1").arg(name));
            QVERIFY2(rows.size() > 50, qPrintable(QString::number(rows.size())));
            QCOMPARE(rows, allRows(fx.conn, QStringLiteral("SELECT * FROM %1").arg(old)));
            QCOMPARE(columnTypes(fx.conn, QStringLiteral("SELECT * FROM %1").arg(name)),
                     columnTypes(fx.conn, QStringLiteral("SELECT * FROM %1").arg(old)));
            // One goods, as the stock lists in bills ask.
            QCOMPARE(allRows(fx.conn, QStringLiteral("SELECT * FROM %1 WHERE cargo = 'G1' AND stock = '仓库'").arg(name)),
                     allRows(fx.conn, QStringLiteral("SELECT * FROM %1 WHERE cargo = 'G1' AND stock = '仓库'").arg(old)));
        }
    }
};

QTEST_GUILESS_MAIN(TstStockQty)
#include "tst_stockqty.moc"
