// The stock the book keeps while the purchase, transfer and sales windows save,
// edit and delete bills, in every trade (Garment per size column, Food per
// batch): after each step every place's stock equals the expected table and the
// stock view's sums, read also through a second connection; a save whose second
// row fails leaves every place as it was; amounts of a tenth cancel exactly.
#include "CargoBook.h"

#include "Clock.h"
#include "GoodsLeaf.h"
#include "MessageSink.h"
#include "TavuDBSQL.h"
#include "TavuPartsPYComboBox.h"
#include "TempProgramDir.h"
#include "common/StockCompare.h"

#include <QAction>
#include <QDir>
#include <QMap>
#include <QtTest>

namespace {

// The clock is fixed to this day in init, and head gives every bill this date.
const QDate kToday(2026, 4, 10);
// The places registered as stock places in openTrade. stockIs checks each of them, so a place that
// no bill names must show no stock.
const QStringList kPlaces{"A店", "B店", "C店", "D店"};

// A body row: Garment pieces per size column, else a quantity; Food a batch.
struct Row {
    QString cargo;
    // Parsed by Currency::parse and dereferenced without a check, so it must always hold a number,
    // even for Garment rows.
    QString qty;             // Food, Spares
    // Pieces for size columns 1, 2, …, in order. setRow writes zero to the columns past the end of
    // this list.
    QList<int> sizes = {};   // Garment
    // Left invalid outside Food, which makes Stock::key leave the batch out.
    QDate lot = {};          // Food
};

// Stock per place: the key (goods, batch) to the quantity and the pieces per size.
struct Stock {
    // The number of size columns, 0 outside Garment. add sizes each entry to 1 + sizes: index 0
    // holds the total and 1..sizes hold the pieces per size.
    int sizes = 0;
    // Maps place to key to amounts. An entry is created on first use by add.
    QMap<QString, QMap<QString, QList<Currency>>> places;

    // For example, G1 with batch 2026-01-01 gives "G1 2026-01-01". placeStock builds the same form
    // from the upper-cased goods and the batch date.
    QString key(const Row &r) const { return r.lot.isValid() ? r.cargo + u' ' + r.lot.toString(Qt::ISODate) : r.cargo; }
    void add(const QString &place, const Row &r, int sign)
    {
        QList<Currency> &q = places[place][key(r)];
        // resize pads a new entry with zero amounts. Because sizes does not change, resizing on
        // every call keeps existing values.
        q.resize(1 + sizes);
        // Garment example: r1 with sizes {1,2} and sign 1 gives q[0] = 3, q[1] = 1, q[2] = 2.
        if (sizes > 1) {
            for (int k = 0; k < r.sizes.size(); ++k) {
                q[0] += Currency::fromInt(sign * r.sizes[k]);
                q[1 + k] += Currency::fromInt(sign * r.sizes[k]);
            }
        } else {
            // For example, "0.1" with sign -1 takes one tenth off the total.
            q[0] += *Currency::parse(r.qty) * Currency::fromInt(sign);
        }
    }
    // The effect of a bill of this kind.
    void bill(const QString &code, const QString &place, const QString &trader, const QList<Row> &rows, int sign = 1)
    {
        for (const Row &r : rows) {
            if (code == u"JHD")
                add(place, r, sign);
            else
                add(place, r, -sign);
            if (code == u"DBD")
                add(trader, r, sign);
        }
    }
    // One line per key: the key, then the total, then each size. Entries that are all zero are
    // skipped, so an undone bill leaves no line. A place never touched gives an empty list.
    QStringList lines(const QString &place) const
    {
        QStringList out;
        const auto map = places.value(place);
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (std::all_of(it.value().begin(), it.value().end(), [](Currency c) { return c == Currency(); }))
                continue;
            QStringList parts{it.key()};
            for (Currency c : it.value())
                parts << c.toPlainString();
            out << parts.join(u' ');
        }
        return out;
    }
};

// One place's stock as the book keeps it, without the rows that hold nothing.
QStringList placeStock(DbConnection &conn, TIndustry industry, int sizes, const QString &place)
{
    // Lists the stock of the place bound to :stock. Column 0 is the goods, and column 1 is never
    // compared.
    DbStatement st(conn, SqlStockList(industry, sizes, StockScope::Place));
    st.bind(QStringLiteral(":stock"), place);
    const bool food = industry == TIndustry::Food;
    QStringList out;
    while (st.next()) {
        QStringList parts{st.value(0).toString().toUpper()};
        int i = 2;
        if (food)
            parts.last() += u' ' + st.value(i++).toDate().toString(Qt::ISODate);
        bool any = false;
        for (; i < st.columnCount(); ++i) {
            const QString q = stockcompare::amount(st, i);
            // A row counts only if some amount is neither "0" nor "NULL". NULL is then written as
            // 0 to match the model's zero.
            any = any || (q != u"0" && q != u"NULL");
            parts << (q == u"NULL" ? QStringLiteral("0") : q);
        }
        if (any)
            out << parts.join(u' ');
    }
    // Sorted, as stockIs sorts the model's lines, so the two lists compare in the same order.
    std::sort(out.begin(), out.end());
    return out;
}


}  // namespace

class TestGoodsLeafStock : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    QString m_appDir;
    CargoBook m_b;
    // A second connection to the same database file, opened in openTrade. stockIs reads through it
    // too, so the stock must be visible outside the book's own connection. cleanup closes it
    // before the book.
    std::unique_ptr<DbConnection> m_other;

    // Returns false when the book cannot open, so QVERIFY stops the test. The settings folder is
    // emptied first. Then the four places (type 1), one party of type 2 and one of type 3, and the
    // goods G1 to G3 are added.
    bool openTrade(TIndustry industry)
    {
        if (!(industry == TIndustry::Garment ? m_b.openGarment() : m_b.openPlain(industry)))
            return false;
        m_b.book->GrantAllRights();
        QDir(DBSetDir).removeRecursively();
        QDir().mkpath(DBSetDir);
        for (const QString &p : kPlaces)
            m_b.run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES(:n, 1, 0)"), {{":n", p}});
        m_b.run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('厂商', 2, 0), ('客户', 3, 0)"));
        for (const char *c : {"G1", "G2", "G3"})
            m_b.goods(QString::fromLatin1(c), QStringLiteral("货") + QString::fromLatin1(c), QStringLiteral("童装"));
        m_other = std::make_unique<DbConnection>();
        m_other->open(m_b.fx->path());
        return true;
    }

    // The window's body: a row typed, changed, deleted.
    static void setRow(Dataset &d, const Row &r, const CargoBodyShape &shape)
    {
        d.FieldByName(QStringLiteral("cargo")).setAsString(r.cargo);
        if (shape.garment()) {
            int sum = 0;
            for (int k = 0; k < shape.sizes; ++k) {
                const int n = k < r.sizes.size() ? r.sizes[k] : 0;
                d.FieldByName(SizeColumnName(k + 1)).setAsInteger(n);
                sum += n;
            }
            d.FieldByName(QStringLiteral("qty")).setAsCurrency(Currency::fromInt(sum));
        } else {
            d.FieldByName(QStringLiteral("qty")).setAsCurrency(*Currency::parse(r.qty));
        }
        if (shape.food())
            d.FieldByName(QStringLiteral("lotDate")).setAsDateTime(r.lot.startOfDay());
        d.FieldByName(QStringLiteral("actPrice")).setAsCurrency(Currency::fromInt(2));
    }
    static void addRow(TFrmDatGoodsLeaf &w, const Row &r)
    {
        w.tdBody.Append();
        setRow(w.tdBody, r, w.FBody);
        w.tdBody.Post();
    }
    // The row showing `r` (goods and, Garment, its first size; else quantity).
    static bool locate(TFrmDatGoodsLeaf &w, const Row &r)
    {
        Dataset &d = w.tdBody;
        for (d.First(); !d.Eof(); d.Next()) {
            if (d.FieldByName(QStringLiteral("cargo")).AsString() != r.cargo)
                continue;
            const bool same = w.FBody.garment()
                                  ? d.FieldByName(SizeColumnName(1)).AsInteger() == r.sizes.value(0)
                                  : d.FieldByName(QStringLiteral("qty")).AsCurrency() == *Currency::parse(r.qty);
            if (same)
                return true;
        }
        return false;
    }
    void head(TFrmDatGoodsLeaf &w, const QString &place, const QString &trader)
    {
        w.DbfdateD->setStoredDate(kToday);
        // For purchases and sales the trader passed is empty.
        w.SelectStoredText(w.DbfStock, place);
        w.SelectStoredText(w.DbfTrader, trader);
    }
    void stockIs(const Stock &expected, const char *when)
    {
        TBookState &b = *m_b.book;
        for (const QString &p : kPlaces) {
            QStringList want = expected.lines(p);
            std::sort(want.begin(), want.end());
            const QStringList got = placeStock(b.cnMain, b.FIndustry, b.FSizes, p);
            // On mismatch, the message names the step, the place and both lists.
            QVERIFY2(got == want, qPrintable(QStringLiteral("%1 %2\nbook: %3\nwant: %4")
                                                 .arg(QLatin1String(when), p, got.join(u';'), want.join(u';'))));
            QCOMPARE(placeStock(*m_other, b.FIndustry, b.FSizes, p), want);
        }
        // Finally the sums of the stock view are compared with the book.
        CompareStockWithView(b.cnMain, b.FIndustry, b.FSizes, when);
    }

private slots:
    void init()
    {
        Clock::setNow(QDateTime(kToday, QTime(9, 30)));
        m_appDir = AppDir;
        // AppDir is restored in cleanup, so each test gets its own settings folder.
        AppDir = m_programDir.path() + u'/';   // the book's settings folder goes there
    }
    void cleanup()
    {
        // The second connection is closed before the book is reset.
        m_other.reset();
        m_b.reset();
        AppDir = m_appDir;
        Clock::reset();
    }

    // Save, a failed save, an edit of quantities, rows and both places, a delete.
    void saveEditDelete_data()
    {
        // Three trades times three codes make nine runs.
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("code");
        for (const auto &[trade, ind] : {std::pair{"garment", TIndustry::Garment}, std::pair{"food", TIndustry::Food},
                                         std::pair{"spares", TIndustry::Spares}})
            for (const char *code : {"JHD", "DBD", "XSD"})
                QTest::addRow("%s %s", trade, code) << int(ind) << QString::fromLatin1(code);
    }
    void saveEditDelete()
    {
        QFETCH(int, industry);
        QFETCH(QString, code);
        const auto ind = TIndustry(industry);
        QVERIFY(openTrade(ind));
        ScriptedMessageSink sink;
        // Yes answers every question, the delete confirmation included.
        sink.defaultAnswer = MessageSink::Yes;
        const QDate lot1(2026, 1, 1), lot2(2026, 2, 1);
        const bool food = ind == TIndustry::Food;
        const auto row = [&](const char *cargo, const char *qty, QList<int> sizes, const QDate &lot) {
            return Row{QString::fromLatin1(cargo), QString::fromLatin1(qty), sizes, food ? lot : QDate()};
        };
        // r1 and r2 share a goods and a batch, so they add into one key. For Food that is 0.1 +
        // 0.2. For Garment, {1,2} plus {3} gives a total of 6, with 4 in the first size and 2 in
        // the second.
        const Row r1 = row("G1", "0.1", {1, 2}, lot1), r2 = row("G1", "0.2", {3}, lot1), r3 = row("G2", "1.5", {0, 0, 4}, lot2);
        const Row r3edited = row("G2", "2", {0, 0, 5, 1}, lot2), r4 = row("G3", "0.3", {0, 0, 0, 0, 2}, lot2);
        const bool transfer = code == u"DBD";
        const QString trader1 = transfer ? QStringLiteral("B店") : QString(), trader2 = transfer ? QStringLiteral("C店") : QString();

        Stock model;
        model.sizes = ind == TIndustry::Garment ? m_b.book->FSizes : 0;
        auto w = makeLeaf(*m_b.book, code);
        w->show();

        // A trigger refuses the second row: the whole save is refused.
        m_b.run(QStringLiteral("CREATE TRIGGER tst_second BEFORE INSERT ON %1dtl WHEN (SELECT count(*) FROM %1dtl) >= 1 "
                               "BEGIN SELECT RAISE(ABORT, '第二行出错'); END").arg(code));
        w->AcMainNewBill->trigger();
        head(*w, QStringLiteral("A店"), trader1);
        for (const Row &r : {r1, r2, r3})
            addRow(*w, r);
        w->AcMainSave->trigger();
        QCOMPARE(sink.texts(), QStringList{"第二行出错"});
        QVERIFY(w->editing());
        // The model is still empty: the first row's insert did not stay either.
        stockIs(model, "refused save");

        m_b.run(QStringLiteral("DROP TRIGGER tst_second"));
        // The same window with the same rows is saved again, now without the trigger.
        w->AcMainSave->trigger();
        QVERIFY(!w->editing());
        const int id = w->shownBillID();
        model.bill(code, QStringLiteral("A店"), trader1, {r1, r2, r3});
        stockIs(model, "saved");

        // Edited: a quantity, a row added, one deleted, both places moved.
        w->AcMainEdit->trigger();
        QVERIFY(locate(*w, r3));
        w->tdBody.Edit();
        setRow(w->tdBody, r3edited, w->FBody);
        w->tdBody.Post();
        addRow(*w, r4);
        QVERIFY(locate(*w, r2));
        w->tdBody.Delete();
        head(*w, QStringLiteral("D店"), trader2);
        w->AcMainSave->trigger();
        QVERIFY(!w->editing());
        // The old bill is undone in full at A店 and B店. The new one is then applied at D店 and C店,
        // so r1, which stays, still moves places.
        model.bill(code, QStringLiteral("A店"), trader1, {r1, r2, r3}, -1);
        model.bill(code, QStringLiteral("D店"), trader2, {r1, r3edited, r4});
        stockIs(model, "edited");

        w->AcMainDelBill->trigger();
        QCOMPARE(m_b.book->cnMain.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE billID = :i").arg(code), {{":i", id}}).toInt(), 0);
        model.bill(code, QStringLiteral("D店"), trader2, {r1, r3edited, r4}, -1);
        stockIs(model, "deleted");
        // One message is the trigger's error and the other is the delete question; the saves and
        // the edit added none.
        QCOMPARE(sink.texts().size(), 2);   // the error above and the delete question
    }

    // Bought 0.1 and 0.2 of one batch, sold 0.3: exactly nothing is left.
    void tenthsCancel_data()
    {
        // Garment is left out here because its quantities are whole pieces per size.
        QTest::addColumn<int>("industry");
        QTest::newRow("food") << int(TIndustry::Food);
        QTest::newRow("spares") << int(TIndustry::Spares);
    }
    void tenthsCancel()
    {
        QFETCH(int, industry);
        const auto ind = TIndustry(industry);
        QVERIFY(openTrade(ind));
        ScriptedMessageSink sink;
        const QDate lot = ind == TIndustry::Food ? QDate(2026, 1, 1) : QDate();
        const QList<std::pair<QString, QList<Row>>> bills = {
            {QStringLiteral("JHD"), {Row{"G1", "0.1", {}, lot}, Row{"G1", "0.2", {}, lot}}},
            {QStringLiteral("XSD"), {Row{"G1", "0.3", {}, lot}}}};
        for (const auto &[code, rows] : bills) {
            auto w = makeLeaf(*m_b.book, code);
            w->show();
            w->AcMainNewBill->trigger();
            head(*w, QStringLiteral("A店"), {});
            for (const Row &r : rows)
                addRow(*w, r);
            w->AcMainSave->trigger();
            QVERIFY(!w->editing());
        }
        DbStatement st(m_b.book->cnMain, SqlStockList(ind, m_b.book->FSizes, StockScope::Place));
        st.bind(QStringLiteral(":stock"), QStringLiteral("A店"));
        // Exactly one stock row remains at A店. Unlike placeStock, the query keeps it even though
        // it is zero.
        QVERIFY(st.next());
        // The first amount sits after the batch date for Food, and after columns 0 and 1
        // otherwise. It must read exactly "0", with no remainder left over from the tenths.
        QCOMPARE(stockcompare::amount(st, ind == TIndustry::Food ? 3 : 2), QStringLiteral("0"));
        QVERIFY(!st.next());
        // Neither save produced any message.
        QCOMPARE(sink.texts(), QStringList{});
        CompareStockWithView(m_b.book->cnMain, ind, m_b.book->FSizes, "tenths");
    }
};

QTEST_MAIN(TestGoodsLeafStock)
#include "tst_goodsleafstock.moc"
