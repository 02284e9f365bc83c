// Checkout's booking on real books of each trade: the rows as written, once or
// not at all, the kept stock after them, and the shelf lowered in memory.
#include "DbTransaction.h"
#include "PosBook.h"
#include "PosMainPost.h"
#include "PosMainShelf.h"

#include <QProcess>
#include <QtTest>

namespace {

// Builds a cart row whose cgInfo is just the code. actMoney is worked out here as qty × actPrice,
// so "2" × "100" gives 200. The texts are dereferenced after parsing, so each one must be a valid
// decimal.
TCartRow line(const QString &cargo, const QString &qty, const QString &price, int sizeIndex = 0, const QDate &lot = {},
              std::optional<Currency> discount = std::nullopt)
{
    TCartRow r;
    r.cargo = cargo;
    r.cgInfo = cargo;
    r.qty = *Currency::parse(qty);
    r.actPrice = *Currency::parse(price);
    r.actMoney = r.qty * r.actPrice;
    r.sizeIndex = sizeIndex;
    r.lotDate = lot;
    r.discount = discount;
    return r;
}

// Runs sql with params and returns one '|'-joined string per row. A NULL becomes the word "NULL"
// so it differs from an empty text; for example "G1|0|0|2|0|0|2|100|200|...".
QStringList rowsOf(DbConnection &conn, const QString &sql, const DbParams &params = {})
{
    DbStatement st(conn, sql);
    st.bindAll(params);
    QStringList out;
    while (st.next()) {
        QStringList row;
        for (int i = 0; i < st.columnCount(); ++i)
            row << (st.isNull(i) ? QStringLiteral("NULL") : BookFixture::text(st, i));
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// The kept stock of the shop against the same sums over qUKCbyDB, goods codes
// upper-cased as the views group them.
void compareStockWithView(PosBook &pb)
{
    TBookState &b = pb.book();
    const bool food = b.FIndustry == TIndustry::Food;
    // A Garment book also sums each size column, SZ01 up to FSizes.
    QStringList sums{QStringLiteral("sum(qty)")};
    if (b.FIndustry == TIndustry::Garment)
        for (int k = 1; k <= b.FSizes; ++k)
            sums << QStringLiteral("sum(%1)").arg(SizeColumnName(k));
    // A Food book also groups by lotDate, because each batch is its own stock row.
    const QString keys = food ? QStringLiteral("upper(cargo), stock, lotDate") : QStringLiteral("upper(cargo), stock");
    const DbParams shop{{QStringLiteral(":stock"), QString::fromUtf8(PosBook::kShop)}};
    // The stock list is wrapped in SELECT *, so its columns arrive in its own order, with the
    // goods code first.
    QStringList kept = rowsOf(pb.conn(), QStringLiteral("SELECT * FROM (%1)").arg(SqlStockList(b.FIndustry, b.FSizes, StockScope::Place)), shop);
    for (QString &r : kept) {
        QStringList parts = r.split(QLatin1Char('|'));
        // Only the first column, the code, is upper-cased, to match upper(cargo) in the view's
        // grouping.
        parts[0] = parts[0].toUpper();
        r = parts.join(QLatin1Char('|'));
    }
    QStringList view = rowsOf(pb.conn(), QStringLiteral("SELECT %1, %2 FROM qUKCbyDB WHERE stock = :stock GROUP BY %1").arg(keys, sums.join(u", ")), shop);
    // Both lists are sorted before the comparison, because neither query is ordered.
    kept.sort();
    view.sort();
    QCOMPARE(kept, view);
}

int rowCount(PosBook &pb, int bill)
{
    return pb.conn().scalar(QStringLiteral("SELECT count(*) FROM XSDdtl WHERE billID = :b"), {{":b", bill}}).toInt();
}

}  // namespace

// Registering TCartRow lets QList<TCartRow> be a data column in shelfLowered_data.
Q_DECLARE_METATYPE(TCartRow)

class TestPosPost : public QObject {
    Q_OBJECT

private slots:
    void garmentRowsAsWritten()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        // The clock is fixed to the book's day at 15:30, so every written rowTime is the known
        // text "2026-03-10 15:30:00".
        const QDateTime at(PosBook::day(), QTime(15, 30));
        Clock::setNow(at);
        // Bill 2 is posted with five sizes. The row (G1, 2, size 3) fills SZ03 with 2, and the row
        // (G1, -1, size 1) writes SZ01 -1 and amount -100 as a return. The discount given as 8500
        // units is written as 0.85, and rows without a discount get 1. Both texts are written onto
        // every row.
        PostCartToBill(pb.conn(), 2, TIndustry::Garment, 5,
                       {line("G1", "2", "100", 3, {}, Currency::fromUnits(8500)), line("G2", "1", "50", 5), line("G1", "-1", "100", 1)},
                       QStringLiteral("找零已付"), QStringLiteral("VIP001"));
        // rowMark IS NOT NULL leaves out the bill's earlier rows, which have no mark.
        QCOMPARE(rowsOf(pb.conn(), QStringLiteral("SELECT cargo, SZ01, SZ02, SZ03, SZ04, SZ05, qty, actPrice, actMoney, discount, "
                                                  "rowMark, rowVip, rowTime FROM XSDdtl WHERE billID = 2 AND rowMark IS NOT NULL ORDER BY id")),
                 (QStringList{"G1|0|0|2|0|0|2|100|200|0.85|找零已付|VIP001|2026-03-10 15:30:00",
                              "G2|0|0|0|0|1|1|50|50|1|找零已付|VIP001|2026-03-10 15:30:00",
                              "G1|-1|0|0|0|0|-1|100|-100|1|找零已付|VIP001|2026-03-10 15:30:00"}));
        compareStockWithView(pb);
    }

    void eachTradeBooksTheCart_data()
    {
        QTest::addColumn<int>("trade");
        QTest::newRow("Garment") << int(TIndustry::Garment);
        QTest::newRow("Food") << int(TIndustry::Food);
        QTest::newRow("Spares") << int(TIndustry::Spares);
    }
    void eachTradeBooksTheCart()
    {
        QFETCH(int, trade);
        const auto ind = TIndustry(trade);
        PosBook pb;
        QVERIFY(pb.open(ind));
        const bool garment = ind == TIndustry::Garment, food = ind == TIndustry::Food;
        // Garment uses G1 and G2 with a size each. The other trades use F1 and F4 with size index
        // 0.
        const QString a = garment ? "G1" : "F1", b = garment ? "G2" : "F4";
        const QDate lot = food ? QDate(2026, 1, 5) : QDate();
        // 0.1 and 0.2: the amounts sum exactly.
        const QList<TCartRow> cart{line(a, "1", "0.1", garment ? 2 : 0), line(b, "2", "0.1", garment ? 1 : 0, lot),
                                   line(a, "-1", "5", garment ? 2 : 0)};
        const int before = rowCount(pb, 2);
        PostCartToBill(pb.conn(), 2, ind, pb.book().FSizes, cart, QString(), QString());
        QCOMPARE(rowCount(pb, 2), before + 3);
        // The amounts are 1 × 0.1 + 2 × 0.1 + (-1) × 5 = -4.7, and the positive rows alone give
        // 0.3. Both must come out exactly.
        QCOMPARE(rowsOf(pb.conn(), QStringLiteral("SELECT sum(actMoney) FROM qXSD WHERE billID = 2 AND rowTime IS NOT NULL")),
                 QStringList{"-4.7"});
        QCOMPARE(rowsOf(pb.conn(), QStringLiteral("SELECT sum(actMoney) FROM qXSD WHERE billID = 2 AND rowTime IS NOT NULL AND qty > 0")),
                 QStringList{"0.3"});
        // Only the second line has a batch date, so the rows read NULL, the date, NULL.
        if (food)
            QCOMPARE(rowsOf(pb.conn(), QStringLiteral("SELECT lotDate FROM XSDdtl WHERE billID = 2 AND rowTime IS NOT NULL ORDER BY id")),
                     (QStringList{"NULL", "2026-01-05", "NULL"}));
        compareStockWithView(pb);
    }

    void failedPostBooksNothing_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message");
        // A busy book has no message to match. It is checked by DbError::isBusy instead.
        QTest::newRow("head deleted") << "head" << "该销售单已不存在，无法入账！";
        QTest::newRow("abort at row 2") << "trigger" << "第二行出错";
        QTest::newRow("book busy") << "busy" << "";
    }
    void failedPostBooksNothing()
    {
        QFETCH(QString, cause);
        QFETCH(QString, message);
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        const QList<TCartRow> cart{line("G1", "1", "100", 1), line("G2", "2", "50", 2), line("G3", "1", "80", 4)};
        const int before = rowCount(pb, 2);
        std::unique_ptr<DbConnection> other;
        std::unique_ptr<DbTransaction> holding;
        if (cause == "head") {
            pb.run({"DELETE FROM XSD WHERE billID = 2"});
        } else if (cause == "trigger") {
            // before is the row count of bill 2 before the post. The first new row sees a count
            // equal to before and passes. The second sees before + 1 and aborts, so the post fails
            // in the middle of the cart.
            pb.run({QStringLiteral("CREATE TRIGGER tst_stop BEFORE INSERT ON XSDdtl WHEN (SELECT count(*) FROM XSDdtl WHERE "
                                   "billID = NEW.billID) > %1 BEGIN SELECT RAISE(ABORT, '第二行出错'); END")
                        .arg(before)});
        } else {
            // A second connection opens the same file and holds a transaction that has written to
            // tCargo. The busy timeout of 100 ms makes the post give up quickly with a busy error.
            other = std::make_unique<DbConnection>();
            other->open(pb.opened.fx->path());
            holding = std::make_unique<DbTransaction>(*other);
            other->execute(QStringLiteral("UPDATE tCargo SET unit = unit WHERE cargo = 'G1'"));
            pb.conn().setBusyTimeout(100);
        }
        // The stock is captured before the post, and it must be unchanged after the failure.
        const QStringList stock = rowsOf(pb.conn(), QStringLiteral("SELECT * FROM tStockQty ORDER BY 1, 2"));
        try {
            PostCartToBill(pb.conn(), 2, TIndustry::Garment, 5, cart, QString(), QString());
            // Reaching this line means the post returned normally, which fails the test.
            QFAIL("the post went through");
        } catch (const DbError &e) {
            if (cause == "busy")
                QVERIFY(e.isBusy());
            else
                QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // The holding transaction ends before its connection closes, and both are gone before the
        // retry writes.
        holding.reset();
        other.reset();
        // After the failure no transaction is left open, no row of the cart was written, and the
        // stock is unchanged.
        QVERIFY(!pb.conn().inTransaction());
        QCOMPARE(rowCount(pb, 2), before);
        QCOMPARE(rowsOf(pb.conn(), QStringLiteral("SELECT * FROM tStockQty ORDER BY 1, 2")), stock);
        // With its head deleted there is no bill left to post into, so this case has no retry.
        if (cause == "head")
            return;
        // Once the cause is gone the same cart is booked exactly once.
        pb.run({"DROP TRIGGER IF EXISTS tst_stop"});
        PostCartToBill(pb.conn(), 2, TIndustry::Garment, 5, cart, QString(), QString());
        QCOMPARE(rowCount(pb, 2), before + 3);
        compareStockWithView(pb);
    }

    void twoComputersAtOnce()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        // Bill 50 is the shared head that both worker processes post into.
        pb.run({"INSERT INTO XSD(billID, dateD, stock, trader) VALUES(50, '2026-03-10', '门店一', '散客')"});
        const QString book = pb.opened.fx->path();
        const auto worker = [&](QProcess &p, const QStringList &extra = {}) {
            // Each worker gets the book file, the trade, 5 sizes, bill 50 and 200, plus any extra
            // arguments.
            p.start(QStringLiteral(BOOKWORKER_PATH), QStringList{"post", book, "Garment", "5", "50", "200"} + extra);
        };
        QProcess a, b;
        worker(a);
        worker(b);
        for (QProcess *p : {&a, &b}) {
            QVERIFY(p->waitForFinished(180000));
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAllStandardOutput().constData());
        }
        // Three lines a cart over the book's five goods: every row once.
        QCOMPARE(rowsOf(pb.conn(), "SELECT cargo, count(*), sum(SZ01) FROM XSDdtl WHERE billID = 50 GROUP BY cargo ORDER BY cargo"),
                 (QStringList{"AB12|240|240", "B12|240|240", "G1|240|240", "G2|240|240", "G3|240|240"}));
        compareStockWithView(pb);

        // A computer that dies in the middle of a cart leaves none of it.
        QProcess killed;
        // This worker is told to die before an insert into XSDdtl, after skipping two. It must end
        // in CrashExit.
        worker(killed, {"--die-before", "INSERT INTO XSDdtl", "--skip", "2"});
        QVERIFY(killed.waitForFinished(60000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        // The count stays at 1200, so none of the dead worker's cart remains, and the file passes
        // SQLite's integrity check.
        QCOMPARE(rowCount(pb, 50), 1200);
        QCOMPARE(pb.conn().scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        compareStockWithView(pb);
    }

    void shelfLowered_data()
    {
        QTest::addColumn<int>("trade");
        QTest::addColumn<QList<TCartRow>>("cart");
        // Each row lists the shelf rows that differ after the cart, in the snapshot's form
        // cargo|lot|name|S:sizes|qty:. added is how many rows the cart appends.
        QTest::addColumn<QStringList>("changed");   // shelf rows that differ after the cart
        QTest::addColumn<int>("added");
        const QDate jan1(2026, 1, 1), feb1(2026, 2, 1);
        // A lower-case code still finds the G1 row.
        QTest::newRow("garment size and qty") << int(TIndustry::Garment) << QList<TCartRow>{line("g1", "2", "100", 3)}
                                              << QStringList{"G1||男装衬衫|S:2,0,0,0,0|qty:2"} << 0;
        QTest::newRow("garment half to even") << int(TIndustry::Garment)
                                              << QList<TCartRow>{line("G1", "2.5", "100", 1), line("G1", "-0.5", "100", 3)}
                                              << QStringList{"G1||男装衬衫|S:0,0,2,0,0|qty:2"} << 0;
        // Goods with no shelf row get a new row, here with -2 in the fourth size. This raises the
        // row count by one.
        QTest::newRow("garment not on shelf") << int(TIndustry::Garment) << QList<TCartRow>{line("B12", "2", "60", 4)}
                                              << QStringList{"B12||马甲|S:0,0,0,-2,0|qty:-2"} << 1;
        QTest::newRow("food same batch") << int(TIndustry::Food) << QList<TCartRow>{line("F1", "3", "5", 0, feb1)}
                                         << QStringList{"F1|2026-02-01|牛奶|qty:2"} << 0;
        // A batch date the shelf does not have is deducted from F1's first batch, 2026-01-01.
        QTest::newRow("food other batch takes the first")
            << int(TIndustry::Food) << QList<TCartRow>{line("f1", "1", "5", 0, QDate(2025, 5, 5))}
            << QStringList{"F1|2026-01-01|牛奶|qty:8"} << 0;
        QTest::newRow("food not on shelf") << int(TIndustry::Food) << QList<TCartRow>{line("F6", "1", "20", 0, jan1)}
                                           << QStringList{"F6|2026-01-01|蜂蜜|qty:-1"} << 1;
        // A negative quantity, a return, raises the stock instead of lowering it.
        QTest::newRow("spares return raises") << int(TIndustry::Spares) << QList<TCartRow>{line("F2", "-2", "3.5")}
                                              << QStringList{"F2||面包|qty:6"} << 0;
    }
    void shelfLowered()
    {
        QFETCH(int, trade);
        QFETCH(QList<TCartRow>, cart);
        QFETCH(QStringList, changed);
        QFETCH(int, added);
        const auto ind = TIndustry(trade);
        PosBook pb;
        QVERIFY(pb.open(ind));
        TBookState &b = pb.book();
        // F6 is put into the register and tdCargo is queried again, so a new shelf row for F6 can
        // carry its name.
        pb.run({"INSERT INTO tCargo(cargo, cgName, unit, retPrice) VALUES('F6', '蜂蜜', '瓶', 20)"});
        b.tdCargo.Requery();
        Dataset shelf;
        DefinePosShelfFields(shelf, ind, b.FSizes, b.FCargoLen);
        PosShelfRead read;
        read.industry = ind;
        read.sizes = b.FSizes;
        read.place = QString::fromUtf8(PosBook::kShop);
        read.upTo = PosBook::day();
        QVERIFY(ReadPosShelf(pb.conn(), shelf, read));
        const auto snapshot = [&] {
            QStringList out;
            for (shelf.First(); !shelf.Eof(); shelf.Next()) {
                QStringList parts{shelf.FieldByName("cargo").AsString()};
                parts << (ind == TIndustry::Food && !shelf.FieldByName("lotDate").IsNull()
                              ? shelf.FieldByName("lotDate").value().toDate().toString(Qt::ISODate)
                              : QString());
                parts << shelf.FieldByName("cgName").AsString();
                if (ind == TIndustry::Garment) {
                    QStringList s;
                    for (int k = 1; k <= b.FSizes; ++k)
                        s << QString::number(shelf.FieldByName(SizeColumnName(k)).AsInteger());
                    parts << "S:" + s.join(u',');
                }
                parts << "qty:" + shelf.FieldByName("qty").AsCurrency().toPlainString();
                out << parts.join(u'|');
            }
            return out;
        };
        const QStringList before = snapshot();
        // A typed filter that hides every goods: they are still found.
        shelf.OnFilterRecord = [](Dataset &) { return false; };
        shelf.setFiltered(true);
        DeductShelf(shelf, cart, ind, b.tdCargo);
        QVERIFY(shelf.Filtered());
        shelf.setFiltered(false);
        QStringList after;
        // Only rows that did not exist in the same form before are kept. These are the changed
        // rows and the new ones.
        for (const QString &r : snapshot())
            if (!before.contains(r))
                after << r;
        QCOMPARE(after, changed);
        QCOMPARE(shelf.RecordCount(), before.size() + added);
    }
};

QTEST_MAIN(TestPosPost)
#include "tst_pospost.moc"
