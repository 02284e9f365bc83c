// Loading, saving and deleting goods bills through the bill store on real
// books of every trade: round trips with the statements an edit writes, all or
// nothing when a row or the commit fails, a program killed in the middle of a
// save, two processes saving at once, another computer's change refused, the
// stock kept by the book, registering new goods while saving, deleting, loading.
#include "CargoBook.h"

#include "AncDatCargo.h"
#include "AncDatCargoBody.h"
#include "AncDatCargoStore.h"
#include "AncDatRules.h"
#include "DbTransaction.h"
#include "MessageSink.h"
#include "TavuBasePyCode.h"
#include "TempProgramDir.h"
#include "common/StockCompare.h"
#include "common/WriteTrace.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QtTest>


namespace {

// A value as the tests compare it: amounts without trailing zeros, dates as days.
QString textOf(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("-");
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toPlainString();
    if (v.metaType() == QMetaType::fromType<QDate>() || v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

// One body row: goods, sizes (garment), batch date (food), quantity, price, amount.
struct Row {
    QString cargo;
    QString qty;
    QString price;
    QString money;
    QList<int> sizes = {};
    QDate lot = {};
};

// A store on a real book of one trade, its body and what it showed.
struct Desk {
    CargoBook b;
    std::unique_ptr<Dataset> body;
    std::unique_ptr<TAncDatCargoStore> store;
    CargoBodyShape shape;
    QString code;
    QList<TBillHead> shown;
    int opened = 0;
    bool regWhenSave = false;

    bool open(TIndustry industry, const QString &bill, const std::function<void(TBookState &)> &before = {})
    {
        code = bill;
        if (!(industry == TIndustry::Garment ? b.openGarment() : b.openPlain(industry)))
            return false;
        if (before)
            before(*b.book);
        body = std::make_unique<Dataset>(&b.book->cnMain);
        shape = MakeCargoBodyFields(*body, *b.book, bill);
        store = std::make_unique<TAncDatCargoStore>(*b.book, bill, *body);
        store->ShowHead = [this](const TBillHead &h) { shown << h; };
        store->AfterBodyOpened = [this] { ++opened; };
        store->RegCargoWhenSave = [this] { return regWhenSave; };
        return true;
    }
    TBookState &book() const { return *b.book; }
    DbConnection &conn() const { return b.book->cnMain; }
    QVariant scalar(const QString &sql, const DbParams &p = {}) const { return conn().scalar(sql, p); }

    void goods(const QStringList &codes)
    {
        for (const QString &c : codes)
            b.goods(c, QStringLiteral("品") + c, QStringLiteral("童装"));
    }
    // Garment rows count their sizes.
    QString qtyOf(const Row &r) const
    {
        if (!shape.garment())
            return r.qty;
        int sum = 0;
        for (int s : r.sizes)
            sum += s;
        return QString::number(sum);
    }
    void set(const Row &r)
    {
        Dataset &d = *body;
        d.FieldByName(QStringLiteral("cargo")).setAsString(r.cargo);
        // A new row's sizes start at 0, as the window's new row has them.
        for (int k = 0; k < shape.sizes; ++k)
            d.FieldByName(SizeColumnName(k + 1)).setAsInteger(k < r.sizes.size() ? r.sizes[k] : 0);
        if (shape.food())
            d.FieldByName(QStringLiteral("lotDate")).setAsDateTime(r.lot.startOfDay());
        d.FieldByName(QStringLiteral("qty")).setAsCurrency(*Currency::parse(qtyOf(r)));
        d.FieldByName(QStringLiteral("actPrice")).setAsCurrency(*Currency::parse(r.price));
        d.FieldByName(QStringLiteral("actMoney")).setAsCurrency(*Currency::parse(r.money));
    }
    // A row typed into the body (the window sets the bill's number on every post).
    void add(const Row &r)
    {
        body->Append();
        body->FieldByName(QStringLiteral("billID")).setAsInteger(store->shownBillID());
        set(r);
        body->Post();
    }
    bool locate(const QString &cargo) { return body->Locate(QStringLiteral("cargo"), cargo); }
    void change(const QString &cargo, const Row &r)
    {
        QVERIFY(locate(cargo));
        body->Edit();
        set(r);
        body->Post();
    }
    void remove(const QString &cargo)
    {
        QVERIFY(locate(cargo));
        body->Delete();
    }
    TBillHead head(const QString &stock = QStringLiteral("总店"), const QString &trader = QStringLiteral("张三")) const
    {
        TBillHead h;
        h.dateD = QDate(2026, 3, 2);
        h.proof = QStringLiteral("P-7");
        h.stype = QStringLiteral("零售");
        h.staff = QStringLiteral("小李");
        h.stock = stock;
        h.trader = trader;
        h.remark = QStringLiteral("备注");
        return h;
    }

    // The head as the book keeps it after a save of head(stock, trader).
    TBillHead stored(int id, const QString &stock = QStringLiteral("总店"), const QString &trader = QStringLiteral("张三")) const
    {
        TBillHead h = head(stock, trader);
        h.billID = id;
        return h;
    }
    // The book without this program's connection (other processes use it).
    QString release()
    {
        store.reset();
        body.reset();
        const QString path = b.fx->path();
        b.book.reset();
        return path;
    }

    QString line(const Row &r) const
    {
        QStringList parts{r.cargo};
        if (shape.food())
            parts << r.lot.toString(Qt::ISODate);
        for (int k = 0; k < shape.sizes; ++k)
            parts << QString::number(k < r.sizes.size() ? r.sizes[k] : 0);
        parts << Currency::parse(qtyOf(r))->toPlainString() << Currency::parse(r.price)->toPlainString()
              << Currency::parse(r.money)->toPlainString();
        return parts.join(u' ');
    }
    QStringList lines(const QList<Row> &rows) const
    {
        QStringList out;
        for (const Row &r : rows)
            out << line(r);
        std::sort(out.begin(), out.end());
        return out;
    }
    QStringList columns() const
    {
        QStringList cols{QStringLiteral("cargo")};
        if (shape.food())
            cols << QStringLiteral("lotDate");
        for (int k = 1; k <= shape.sizes; ++k)
            cols << SizeColumnName(k);
        return cols << QStringLiteral("qty") << QStringLiteral("actPrice") << QStringLiteral("actMoney");
    }
    // The rows the body shows, sorted.
    QStringList bodyLines() const
    {
        QStringList out;
        for (int pos = 0; pos < body->RecordCount(); ++pos) {
            QStringList parts;
            for (const QString &c : columns())
                parts << textOf(body->valueAt(body->rowIdAt(pos), body->FieldByName(c).index()));
            out << parts.join(u' ');
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The rows the book holds under a number, sorted.
    QStringList bookLines(int billID) const
    {
        DbStatement st(conn(), QStringLiteral("SELECT %1 FROM %2dtl WHERE billID = :b").arg(columns().join(u','), code));
        st.bind(QStringLiteral(":b"), billID);
        QStringList out;
        while (st.next()) {
            QStringList parts;
            for (int i = 0; i < st.columnCount(); ++i)
                parts << textOf(st.value(i));
            out << parts.join(u' ');
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    int heads() const { return scalar(QStringLiteral("SELECT count(*) FROM %1").arg(code)).toInt(); }
    int rows() const { return scalar(QStringLiteral("SELECT count(*) FROM %1dtl").arg(code)).toInt(); }
    void stockAgrees(const char *when) const { CompareStockWithView(conn(), book().FIndustry, book().FSizes, when); }
};

TBillHead headOf(DbConnection &conn, const QString &code, int id)
{
    DbStatement st(conn, QStringLiteral("SELECT dateD, proof, stype, staff, stock, trader, remark FROM %1 WHERE billID = :i")
                             .arg(code));
    st.bind(QStringLiteral(":i"), id);
    TBillHead h;
    if (!st.next())
        return h;
    h.billID = id;
    h.dateD = st.value(0).toDate();
    QString *texts[] = {&h.proof, &h.stype, &h.staff, &h.stock, &h.trader, &h.remark};
    for (int i = 0; i < 6; ++i)
        *texts[i] = st.value(i + 1).toString();
    return h;
}

void addTrades()
{
    QTest::addColumn<int>("industry");
    QTest::addColumn<QString>("bill");
    QTest::newRow("garment sales") << int(TIndustry::Garment) << "XSD";
    QTest::newRow("food purchase") << int(TIndustry::Food) << "JHD";
    QTest::newRow("spares transfer") << int(TIndustry::Spares) << "DBD";
}

}  // namespace

class TestAncDatCargoStore : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;

private slots:
    // A new three-row bill comes back equal, exactly; an edit that adds, changes
    // and deletes a row writes those three statements and the head; the stock
    // follows every save, an edit of place and goods code, and the deletion.
    void roundTrip_data() { addTrades(); }
    void roundTrip()
    {
        QFETCH(int, industry);
        QFETCH(QString, bill);
        Desk d;
        QVERIFY(d.open(TIndustry(industry), bill));
        d.goods({"A01", "B02", "C03", "D04", "E05"});
        const QList<Row> first{{"A01", "3", "12.3456", "37.04", {2, 0, 1}, QDate(2026, 1, 5)},
                               {"B02", "1.5", "0.3333", "0.5", {1, 0, 0, 0, 0}, QDate(2026, 1, 6)},
                               {"C03", "-2", "99999.9999", "-199999.9998", {0, -2}, QDate(2026, 2, 28)}};
        d.store->DoNewBill();
        const int id = d.store->shownBillID();
        QVERIFY(id > 0);
        for (const Row &r : first)
            d.add(r);
        QList<Row> expected = first;
        d.store->DoSaveNewBill(d.head());
        QVERIFY(!d.body->UpdatesPending());
        QCOMPARE(headOf(d.conn(), bill, id), d.stored(id));
        QCOMPARE(d.bookLines(id), d.lines(expected));
        d.stockAgrees("saved new");

        d.store->DoLoadBill(id);
        QCOMPARE(d.shown.last(), d.stored(id));
        QCOMPARE(d.bodyLines(), d.lines(expected));
        QCOMPARE(d.body->lockType(), LockType::BatchOptimistic);

        // Edit: one row added, one changed, one deleted.
        const Row changed{"B02", "4", "0.3333", "1.33", {4}, QDate(2026, 1, 6)};
        const Row added{"D04", "1", "7", "7", {1}, QDate(2026, 3, 1)};
        d.change("B02", changed);
        d.remove("C03");
        d.add(added);
        WriteTrace trace(d.conn());
        d.store->DoSaveEditedBill(d.head());
        QCOMPARE(trace.kinds(), (QStringList{"UPDATE " + bill, "DELETE " + bill + "dtl", "UPDATE " + bill + "dtl",
                                             "INSERT " + bill + "dtl"}));
        expected = {expected[0], changed, added};
        QCOMPARE(d.bookLines(id), d.lines(expected));
        d.stockAgrees("edited rows");

        // Edit: another place and another goods code.
        Row renamed = expected[0];
        renamed.cargo = "E05";
        d.change("A01", renamed);
        d.store->DoSaveEditedBill(d.head(QStringLiteral("分店")));
        QCOMPARE(headOf(d.conn(), bill, id).stock, QStringLiteral("分店"));
        d.store->DoReloadBill();
        QCOMPARE(d.bodyLines(), d.lines({renamed, changed, added}));
        d.stockAgrees("edited place and goods");

        QVERIFY(d.store->DoDeleteBill());
        QCOMPARE(d.heads(), 0);
        QCOMPARE(d.rows(), 0);
        QCOMPARE(d.shown.last(), TBillHead{});
        d.stockAgrees("deleted");
    }

    // A row the book refuses: nothing of the save is written (no head, no new
    // goods), the bill can be saved again under its number once the cause is gone.
    void allOrNothing_data()
    {
        QTest::addColumn<QString>("bill");
        QTest::newRow("sales") << "XSD";
        QTest::newRow("purchase with new goods") << "JHD";
    }
    void allOrNothing()
    {
        QFETCH(QString, bill);
        Desk d;
        QVERIFY(d.open(TIndustry::Spares, bill));
        d.goods({"A01"});
        d.regWhenSave = true;
        ScriptedMessageSink sink;
        sink.defaultAnswer = MessageSink::Yes;
        d.store->DoNewBill();
        const int id = d.store->shownBillID();
        d.add({"A01", "1", "2", "2"});
        d.add({"N01", "2", "3", "6"});
        d.add({"A01", "3", "4", "12"});
        d.b.run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1dtl WHEN NEW.qty = 3 "
                               "BEGIN SELECT RAISE(ABORT, '行被拒绝'); END").arg(bill));
        QVERIFY_THROWS_EXCEPTION(DbError, d.store->DoSaveNewBill(d.head()));
        QCOMPARE(d.heads(), 0);
        QCOMPARE(d.rows(), 0);
        QCOMPARE(d.scalar("SELECT count(*) FROM tCargo").toInt(), 1);
        QVERIFY(d.body->UpdatesPending());
        QCOMPARE(d.store->shownBillID(), id);
        QVERIFY(d.body->FieldByName("id").IsNull());

        d.b.run(QStringLiteral("DROP TRIGGER refuse"));
        d.store->DoSaveNewBill(d.head());
        QCOMPARE(d.heads(), 1);
        QCOMPARE(d.scalar(QStringLiteral("SELECT count(*) FROM %1dtl WHERE billID = :i").arg(bill), {{":i", id}}).toInt(), 3);
        QCOMPARE(d.scalar("SELECT count(*) FROM tCargo").toInt(), bill == "JHD" ? 2 : 1);
        QVERIFY(!d.body->UpdatesPending());
        QVERIFY(!d.body->FieldByName("id").IsNull());
    }

    // A COMMIT refused because another computer keeps reading: the busy
    // message, nothing in the book, the rows still pending; once the reader
    // is done the same save stores everything. The same for an edit.
    void failedCommit()
    {
        Desk d;
        QVERIFY(d.open(TIndustry::Food, "XSD"));
        d.goods({"A01", "B02"});
        d.conn().setBusyTimeout(200);
        DbConnection reader;
        reader.open(d.b.fx->path());
        const auto readOn = [&] {
            reader.execute(QStringLiteral("BEGIN"));
            reader.scalar(QStringLiteral("SELECT count(*) FROM XSD"));
        };

        d.store->DoNewBill();
        const int id = d.store->shownBillID();
        d.add({"A01", "1", "2", "2", {}, QDate(2026, 1, 1)});
        d.add({"B02", "2", "3", "6", {}, QDate(2026, 1, 2)});
        readOn();
        try {
            d.store->DoSaveNewBill(d.head());
            QFAIL("the commit went through a reader");
        } catch (const DbError &e) {
            QVERIFY2(e.isBusy(), qPrintable(e.message()));
        }
        reader.execute(QStringLiteral("ROLLBACK"));
        QCOMPARE(d.heads(), 0);
        QCOMPARE(d.rows(), 0);
        QVERIFY(d.body->UpdatesPending());
        d.store->DoSaveNewBill(d.head());
        QCOMPARE(d.bookLines(id), d.lines({{"A01", "1", "2", "2", {}, QDate(2026, 1, 1)},
                                           {"B02", "2", "3", "6", {}, QDate(2026, 1, 2)}}));

        d.change("A01", {"A01", "5", "2", "10", {}, QDate(2026, 1, 1)});
        d.remove("B02");
        readOn();
        QVERIFY_THROWS_EXCEPTION(DbError, d.store->DoSaveEditedBill(d.head(QStringLiteral("分店"))));
        reader.execute(QStringLiteral("ROLLBACK"));
        QCOMPARE(headOf(d.conn(), "XSD", id).stock, QStringLiteral("总店"));
        QCOMPARE(d.rows(), 2);
        d.store->DoSaveEditedBill(d.head(QStringLiteral("分店")));
        QCOMPARE(headOf(d.conn(), "XSD", id).stock, QStringLiteral("分店"));
        QCOMPARE(d.bookLines(id), d.lines({{"A01", "5", "2", "10", {}, QDate(2026, 1, 1)}}));
        d.stockAgrees("after the retried edit");
    }

    // The program killed before each statement of a save in turn (triggers'
    // included): the book is sound, holds the whole bill or nothing, and its
    // stock equals the view's.
    void killedWhileSaving()
    {
        Desk d;
        QVERIFY(d.open(TIndustry::Food, "XSD"));
        d.goods({"A01", "B02", "C03"});
        const QString path = d.release();
        int completed = 0, kills = 0;
        for (int at = 0; at < 200 && completed == 0; ++at) {
            QProcess p;
            p.start(QStringLiteral(BILLWORKER_PATH), {"save", path, "XSD", "1", "3", "--die-before", "", "--skip",
                                                      QString::number(at)});
            QVERIFY(p.waitForStarted());
            QVERIFY(p.waitForReadyRead(20000));
            QCOMPARE(p.readLine().trimmed(), QByteArray("ready"));
            p.write("\n");
            QVERIFY(p.waitForFinished(20000));
            if (p.exitStatus() == QProcess::CrashExit)
                ++kills;
            else
                completed += p.exitCode() == 0;
            QVERIFY2(p.exitStatus() == QProcess::CrashExit || p.exitCode() == 0, p.readAll().constData());

            DbConnection check;
            check.open(path);
            QCOMPARE(check.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
            const int heads = check.scalar("SELECT count(*) FROM XSD").toInt();
            QCOMPARE(heads, completed);
            QCOMPARE(check.scalar("SELECT count(*) FROM XSDdtl").toInt(), 3 * completed);
            CompareStockWithView(check, TIndustry::Food, 1, qPrintable(QStringLiteral("killed at %1").arg(at)));
        }
        QCOMPARE(completed, 1);
        QVERIFY(kills > 10);
    }

    // Two programs saving sales bills at once: every save goes through, each
    // bill under its own number with its five rows.
    void twoProgramsSaving()
    {
        Desk d;
        QVERIFY(d.open(TIndustry::Spares, "XSD"));
        d.goods({"A01", "B02", "C03", "D04", "E05"});
        const QString path = d.release();
        QProcess p1, p2;
        for (QProcess *p : {&p1, &p2}) {
            p->start(QStringLiteral(BILLWORKER_PATH), {"save", path, "XSD", "100", "5"});
            QVERIFY(p->waitForStarted());
        }
        for (QProcess *p : {&p1, &p2}) {
            QVERIFY(p->waitForReadyRead(20000));
            QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
        }
        p1.write("\n");
        p2.write("\n");
        QSet<int> numbers;
        for (QProcess *p : {&p1, &p2}) {
            QVERIFY(p->waitForFinished(120000));
            const QByteArray out = p->readAll();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, out.constData());
            for (const QByteArray &line : out.split('\n'))
                if (!line.trimmed().isEmpty())
                    numbers.insert(line.trimmed().toInt());
        }
        QCOMPARE(numbers.size(), 200);
        DbConnection check;
        check.open(path);
        QCOMPARE(check.scalar("SELECT count(*) FROM XSD").toInt(), 200);
        QCOMPARE(check.scalar("SELECT count(*) FROM XSDdtl").toInt(), 1000);
        QCOMPARE(check.scalar("SELECT count(*) FROM (SELECT billID FROM XSDdtl GROUP BY billID HAVING count(*) = 5) "
                              "JOIN XSD USING (billID)").toInt(),
                 200);
        CompareStockWithView(check, TIndustry::Spares, 1, "two programs");
    }

    // Another computer changed what this one edits: the save is refused with
    // the layer's message, nothing of it is written, the edit stays pending.
    void otherComputerChanged_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("table");
        QTest::newRow("a row changed here") << "UPDATE XSDdtl SET qty = 9, actMoney = 18 WHERE cargo = 'B02'" << "XSDdtl";
        QTest::newRow("a row deleted that was changed here") << "DELETE FROM XSDdtl WHERE cargo = 'B02'" << "XSDdtl";
        QTest::newRow("the head's partner") << "UPDATE XSD SET trader = '李四'" << "XSD";
        QTest::newRow("the partner's spelling") << "UPDATE XSD SET trader = 'zs'" << "XSD";
        QTest::newRow("the head's date") << "UPDATE XSD SET dateD = '2026-03-03'" << "XSD";
        QTest::newRow("the head's empty remark") << "UPDATE XSD SET remark = NULL" << "XSD";
        QTest::newRow("the bill deleted") << "DELETE FROM XSD; DELETE FROM XSDdtl" << "XSD";
    }
    void otherComputerChanged()
    {
        QFETCH(QString, other);
        QFETCH(QString, table);
        Desk d;
        QVERIFY(d.open(TIndustry::Spares, "XSD"));
        d.goods({"A01", "B02", "C03"});
        d.store->DoNewBill();
        const int id = d.store->shownBillID();
        d.add({"A01", "1", "2", "2"});
        d.add({"B02", "2", "2", "4"});
        d.store->DoSaveNewBill(d.head(QStringLiteral("总店"), QStringLiteral("ZS")));
        d.store->DoLoadBill(id);

        d.change("B02", {"B02", "3", "2", "6"});
        d.add({"C03", "1", "5", "5"});
        DbConnection b;
        b.open(d.b.fx->path());
        b.execute(other);
        const QStringList before = d.bookLines(id);
        const TBillHead headBefore = headOf(b, "XSD", id);
        try {
            d.store->DoSaveEditedBill(d.head(QStringLiteral("分店"), QStringLiteral("ZS")));
            QFAIL("saved over another computer's change");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), conflictError(table).message());
        }
        QCOMPARE(d.bookLines(id), before);
        QCOMPARE(headOf(b, "XSD", id), headBefore);
        QVERIFY(d.body->UpdatesPending());
        QCOMPARE(d.body->RecordCount(), 3);
        CompareStockWithView(b, TIndustry::Spares, 1, "refused");
    }

    // Saving a purchase bill with codes the goods list lacks ("abc" and "ABC"):
    // one goods row per code with the trade's values when Yes; nothing written
    // when No; a code another computer registered meanwhile counts as registered.
    void registration_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QStringList>("columns");   // of the trade
        QTest::addColumn<QStringList>("values");
        QTest::newRow("garment") << int(TIndustry::Garment) << QStringList{"sizeType"} << QStringList{" "};
        QTest::newRow("food") << int(TIndustry::Food) << QStringList{"barcode", "safeDays"} << QStringList{" ", "30"};
        QTest::newRow("spares") << int(TIndustry::Spares) << QStringList{"barcode"} << QStringList{" "};
    }
    void registration()
    {
        QFETCH(int, industry);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, values);
        Desk d;
        QVERIFY(d.open(TIndustry(industry), "JHD"));
        d.goods({"A01"});
        d.regWhenSave = true;
        ScriptedMessageSink sink;
        d.store->DoNewBill();
        d.add({"abc", "1", "2", "2", {1}, QDate(2026, 1, 1)});
        d.add({"A01", "1", "2", "2", {1}, QDate(2026, 1, 1)});
        d.add({"ABC", "2", "2", "4", {2}, QDate(2026, 1, 1)});

        sink.answers = {MessageSink::No};
        QVERIFY_THROWS_EXCEPTION(StopSilently, d.store->DoSaveNewBill(d.head()));
        const QString question = QStringLiteral("本单有未登记新%1，需要自动登记到%2资料中吗？")
                                     .arg(d.book().FColNameCargo, d.book().FCargoOral);
        QCOMPARE(sink.texts(), QStringList{question});
        QCOMPARE(d.heads(), 0);
        QCOMPARE(d.scalar("SELECT count(*) FROM tCargo").toInt(), 1);
        QVERIFY(d.body->UpdatesPending());

        sink.clear();
        sink.answers = {MessageSink::Yes};
        d.store->DoSaveNewBill(d.head());
        QCOMPARE(d.rows(), 3);
        const QStringList cols = QStringList{"cgName", "unit", "setPrice", "newPrice", "retPrice", "lotPrice", "stopp", "pyCode"}
                                 << columns;
        const QStringList expected =
            QStringList{"abc", "未知", "未知", "1", "0", "0", "0", "0", PyCode("abc", true)} << values;
        QCOMPARE(statementLines(d.conn(), QStringLiteral("SELECT cargo, %1 FROM tCargo WHERE cargo <> 'A01'").arg(cols.join(','))),
                 QStringList{expected.join(" | ")});
        // The goods list knows the new code; garment books are told it has no series.
        QVERIFY(d.book().tdCargo.LookupRow("cargo", "ABC") >= 0);
        const QString warning = QStringLiteral("比如abc这一行。");
        QCOMPARE(sink.texts().size(), industry == int(TIndustry::Garment) ? 2 : 1);
        if (industry == int(TIndustry::Garment))
            QVERIFY2(sink.texts().last().startsWith(QStringLiteral("本单中有未登记货号，有空的时候，务必使用“货品资料”窗口")) &&
                         sink.texts().last().endsWith(warning),
                     qPrintable(sink.texts().last()));

        // Registered by another computer since the goods list was read.
        sink.clear();
        d.store->DoNewBill();
        d.add({"X9", "1", "2", "2", {1}, QDate(2026, 1, 1)});
        DbConnection other;
        other.open(d.b.fx->path());
        other.execute("INSERT INTO tCargo(cargo, cgName) VALUES('x9', '别处登记')");
        sink.answers = {MessageSink::Yes};
        d.store->DoSaveNewBill(d.head());
        QCOMPARE(statementLines(d.conn(), "SELECT cargo, cgName FROM tCargo WHERE cargo = 'X9'"), QStringList{"x9 | 别处登记"});
        QCOMPARE(d.rows(), 4);

        // The option off: no question, nothing registered.
        sink.clear();
        d.regWhenSave = false;
        d.store->DoNewBill();
        d.add({"Y8", "1", "2", "2", {1}, QDate(2026, 1, 1)});
        d.store->DoSaveNewBill(d.head());
        QCOMPARE(sink.count(MessageSink::Question), 0);
        QCOMPARE(d.scalar("SELECT count(*) FROM tCargo WHERE cargo = 'Y8'").toInt(), 0);
    }

    // The warning names the first row whose goods have no series, blanks
    // counting as none; goods that all have one give no warning.
    void unregisteredWarning()
    {
        Desk d;
        QVERIFY(d.open(TIndustry::Garment, "XSD"));
        d.goods({"A01"});
        d.b.run("INSERT INTO tCargo(cargo, cgName, sizeType) VALUES('B02', 'b', '  ')");
        d.book().tdCargo.Requery();
        ScriptedMessageSink sink;
        d.store->DoNewBill();
        d.add({"A01", "1", "2", "2", {1}});
        d.store->DoSaveNewBill(d.head());
        QCOMPARE(sink.texts(), QStringList());
        d.add({"Z99", "1", "2", "2", {1}});
        d.add({"B02", "1", "2", "2", {1}});
        d.store->DoSaveEditedBill(d.head());
        QCOMPARE(sink.texts().size(), 1);
        QVERIFY2(sink.texts()[0].endsWith(QStringLiteral("、单位等信息，比如Z99这一行。")), qPrintable(sink.texts()[0]));
    }

    // A purchase bill loses its head, rows and stock-taking counts together; a
    // failure on the rows deletes nothing and keeps the bill shown.
    void deleteBill()
    {
        Desk d;
        QVERIFY(d.open(TIndustry::Spares, "JHD"));
        d.goods({"A01", "B02"});
        ScriptedMessageSink sink;
        int ids[2];
        for (int &id : ids) {
            d.store->DoNewBill();
            id = d.store->shownBillID();
            d.add({"A01", "1", "2", "2"});
            d.add({"B02", "2", "2", "4"});
            d.store->DoSaveNewBill(d.head());
            d.b.run("INSERT INTO SPSdtl(billID, cargo, qty) VALUES(:b, 'A01', 5)", {{":b", id}});
        }
        d.b.run("CREATE TRIGGER keep BEFORE DELETE ON JHDdtl WHEN OLD.billID = " + QString::number(ids[1]) +
                " BEGIN SELECT RAISE(ABORT, '明细不能删除'); END");
        d.shown.clear();
        QVERIFY(!d.store->DoDeleteBill());
        QCOMPARE(sink.texts().size(), 1);
        QVERIFY2(sink.texts()[0].contains(QStringLiteral("明细不能删除")), qPrintable(sink.texts()[0]));
        QCOMPARE(d.store->shownBillID(), ids[1]);
        QVERIFY(d.shown.isEmpty());
        QCOMPARE(d.heads(), 2);
        QCOMPARE(d.rows(), 4);
        QCOMPARE(d.scalar("SELECT count(*) FROM SPSdtl").toInt(), 2);

        d.store->DoLoadBill(ids[0]);
        QVERIFY(d.store->DoDeleteBill());
        QCOMPARE(d.shown.last(), TBillHead{});
        QCOMPARE(d.store->shownBillID(), 0);
        for (const char *sql : {"SELECT billID FROM JHD", "SELECT DISTINCT billID FROM JHDdtl", "SELECT billID FROM SPSdtl"})
            QCOMPARE(statementLines(d.conn(), sql), QStringList{QString::number(ids[1])});
        d.stockAgrees("deleted");
    }

    // Loading: an unknown number (rows under it or not) shows the empty head
    // and body; the body can change only with an edit right of the bill kind.
    void load_data()
    {
        QTest::addColumn<bool>("baseEdit");
        QTest::addColumn<bool>("priceEdit");
        QTest::addColumn<bool>("editable");
        QTest::newRow("both rights") << true << true << true;
        QTest::newRow("quantities only") << true << false << true;
        QTest::newRow("prices only") << false << true << true;
        QTest::newRow("neither") << false << false << false;
    }
    void load()
    {
        QFETCH(bool, baseEdit);
        QFETCH(bool, priceEdit);
        QFETCH(bool, editable);
        Desk d;
        QVERIFY(d.open(TIndustry::Spares, "XSD", [&](TBookState &b) {
            b.RightB[2][1] = baseEdit;
            b.RightB[2][3] = priceEdit;
        }));
        d.b.run("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(5, '2026-02-01', '总店', '张三')");
        d.b.run("INSERT INTO XSDdtl(billID, cargo, qty) VALUES(5, 'A01', 2)");
        d.b.run("INSERT INTO XSDdtl(billID, cargo, qty) VALUES(9, 'A01', 1)");   // rows under no head
        for (int unknown : {9, 0, -1, 77}) {
            d.store->DoLoadBill(unknown);
            QCOMPARE(d.shown.last(), TBillHead{});
            QCOMPARE(d.body->RecordCount(), 0);
        }
        d.store->DoLoadBill(5);
        QCOMPARE(d.shown.last().trader, QStringLiteral("张三"));
        QCOMPARE(d.body->RecordCount(), 1);
        QCOMPARE(d.body->CanModify(), editable);
        if (!editable)
            QVERIFY_THROWS_EXCEPTION(DbError, d.body->Edit());
        QCOMPARE(d.opened, 5);
    }

    // A new bill: with no goods registered the message and no number; else the
    // next number and an empty body; cancelling gives the number back.
    void newBill()
    {
        Desk d;
        QVERIFY(d.open(TIndustry::Garment, "DBD"));
        ScriptedMessageSink sink;
        const auto counter = [&] { return d.scalar("SELECT maxID FROM sysMaxID WHERE billName = 'DBD'").toInt(); };
        const int before = counter();
        QVERIFY_THROWS_EXCEPTION(StopSilently, d.store->DoNewBill());
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("　　您尚未登记任何“货品资料”，因此，无法开始录入货品单据。\r\r"
                                                          "　　请到“基础”菜单中打开“货品资料”窗口，开始登记货号工作。")});
        QCOMPARE(counter(), before);
        d.goods({"A01"});
        d.store->DoNewBill();
        QCOMPARE(d.store->shownBillID(), before + 1);
        QCOMPARE(d.shown.last().billID, before + 1);
        QVERIFY(!d.shown.last().dateD.isValid());
        QCOMPARE(d.body->RecordCount(), 0);
        QCOMPARE(d.body->lockType(), LockType::BatchOptimistic);
        d.add({"A01", "1", "2", "2", {1}});
        d.store->DoCancelNewBill(true);
        QCOMPARE(counter(), before);
        QCOMPARE(d.body->RecordCount(), 0);
        QCOMPARE(d.rows(), 0);
        QCOMPARE(d.store->shownBillID(), 0);
    }

    // The goods-bill window's own slots run on the store: a new bill typed,
    // saved through the save action, shown again by its number, edited.
    void windowSlots()
    {
        Desk d;
        QVERIFY(d.open(TIndustry::Spares, "XSD"));
        d.goods({"A01"});
        ScriptedMessageSink sink;
        TFrmAncDatCargo w(d.book(), QStringLiteral("FrmDatXSD"));
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.AcMainNewBillExecute();
        const int id = w.shownBillID();
        QVERIFY(id > 0);
        QVERIFY(w.editing());
        w.DbfdateD->setStoredDate(QDate(2026, 3, 2));
        w.Dbfremark->setText(QStringLiteral("窗口"));
        w.tdBody.Append();
        w.tdBody.FieldByName("cargo").setAsString("A01");
        w.tdBody.FieldByName("qty").setAsInteger(2);
        w.tdBody.FieldByName("actPrice").setAsCurrency(Currency::fromInt(3));
        w.tdBody.FieldByName("actMoney").setAsCurrency(Currency::fromInt(6));
        w.tdBody.Post();
        w.AcMainSaveExecute();
        QVERIFY(!w.editing());
        QCOMPARE(statementLines(d.conn(), "SELECT billID, dateD, remark FROM XSD"),
                 QStringList{QStringLiteral("%1 | 2026-03-02 | 窗口").arg(id)});
        QCOMPARE(statementLines(d.conn(), "SELECT billID, cargo, qty, actMoney FROM XSDdtl"),
                 QStringList{QStringLiteral("%1 | A01 | 2 | 6").arg(id)});
        w.DoLoadBill(0);
        QCOMPARE(w.tdBody.RecordCount(), 0);
        w.DoOpenBillByID(id);
        QCOMPARE(w.DbfBillID->text(), BillNumberText("XSD", id));
        QCOMPARE(w.Dbfremark->text(), QStringLiteral("窗口"));
        QCOMPARE(w.tdBody.RecordCount(), 1);
        w.AcMainEditExecute();
        w.Dbfremark->setText(QStringLiteral("改过"));
        w.AcMainSaveExecute();
        QCOMPARE(statementLines(d.conn(), "SELECT remark FROM XSD"), QStringList{QStringLiteral("改过")});
    }


    // The layer's batch inside a caller's transaction: written, and identities
    // filled, only when that transaction commits; nothing on a rollback,
    // including a savepoint's rollback inside a transaction that commits.
    void batchWaitsForTheCommit()
    {
        Desk d;
        QVERIFY(d.open(TIndustry::Spares, "XSD"));
        d.goods({"A01"});
        d.b.openBody(*d.body, "XSD", 1);
        const auto addRow = [&] {
            d.body->Append();
            d.body->FieldByName("billID").setAsInteger(1);
            d.body->FieldByName("cargo").setAsString("A01");
            d.body->Post();
        };
        addRow();
        {
            DbTransaction tx(d.conn());
            d.body->UpdateBatch(tx);
            QVERIFY(d.body->UpdatesPending());
            QVERIFY(d.body->FieldByName("id").IsNull());
        }   // rolled back
        QVERIFY(d.body->UpdatesPending());
        QCOMPARE(d.rows(), 0);
        {
            DbTransaction outer(d.conn());
            {
                DbTransaction inner(d.conn());
                d.body->UpdateBatch(inner);
                inner.commit();
            }
            QVERIFY(d.body->UpdatesPending());
            outer.commit();
        }
        QVERIFY(!d.body->UpdatesPending());
        QVERIFY(!d.body->FieldByName("id").IsNull());
        QCOMPARE(d.rows(), 1);

        addRow();
        {
            DbTransaction outer(d.conn());
            {
                DbTransaction inner(d.conn());
                d.body->UpdateBatch(inner);
            }   // the savepoint rolled back: its rows are not written
            outer.commit();
        }
        QVERIFY(d.body->UpdatesPending());
        QCOMPARE(d.rows(), 1);
        d.body->UpdateBatch();
        QCOMPARE(d.rows(), 2);
    }
};

QTEST_MAIN(TestAncDatCargoStore)
#include "tst_ancdatcargostore.moc"
