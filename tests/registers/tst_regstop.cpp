// Deleting and deactivating register entries on real books: the in-use and
// remainder tests, the deactivated key, the deactivation's one transaction, and
// the paths through the register's delete action and its dialog.
#include "AncReg.h"
#include "BookState.h"
#include "DbDdl.h"
#include "DlgRegStop.h"
#include "MessageSink.h"
#include "RegStop.h"
#include "TempProgramDir.h"
#include "common/BookFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

namespace {

// Every bill written through Bills carries this date; test rows that need a bill date and no Bills
// call bind it directly.
const QString kDate = QStringLiteral("2026-01-05");

// Bills written as the bill windows save them: the head, then its rows.
class Bills {
public:
    // Batch dates are written in Food books only.
    explicit Bills(DbConnection &conn) : m_conn(conn), m_food(columnNames(conn, QStringLiteral("JHDdtl")).contains(QStringLiteral("lotDate"))) {}

    // Inserts the head row under the next free billID and then one detail row per (goods,
    // quantity) pair, all sharing that id. A call of goods("JHD", "总仓", "厂甲", {{"A01", "5"}}) in
    // an empty JHD writes head 1 and one JHDdtl row with qty 5.0 and actMoney 0.0. The quantity
    // and money are bound as text and cast to REAL in SQL, so "0.1" arrives as the same double a
    // literal 0.1 would.
    int goods(const QString &bill, const QString &stock, const QString &trader,
              const QList<std::pair<QString, QString>> &rows, const QString &money = QStringLiteral("0"),
              QString lotDate = {})
    {
        // Outside Food books JHDdtl has no lotDate column, so a batch date given by a shared test
        // loop is dropped here rather than naming a column that does not exist.
        if (!m_food)
            lotDate.clear();
        // Taken once before the rows, so every detail row of this bill points at the same head.
        const int id = nextId(bill);
        m_conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader, stype) VALUES(:id, :d, :s, :t, '')").arg(bill),
                       {{":id", id}, {":d", kDate}, {":s", stock}, {":t", trader}});
        for (const auto &[cargo, qty] : rows) {
            // The column list and the placeholder list grow together, so the lotDate column is
            // named only when a value is bound for it.
            const QString lot = lotDate.isEmpty() ? QString() : QStringLiteral(", lotDate");
            m_conn.execute(QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty, actMoney%2) VALUES(:id, :c, CAST(:q AS REAL), "
                                          "CAST(:m AS REAL)%3)")
                               .arg(bill, lot, lotDate.isEmpty() ? QString() : QStringLiteral(", :lot")),
                           lotDate.isEmpty() ? DbParams{{":id", id}, {":c", cargo}, {":q", qty}, {":m", money}}
                                             : DbParams{{":id", id}, {":c", cargo}, {":q", qty}, {":m", money}, {":lot", lotDate}});
        }
        return id;
    }
    // Writes a money bill with no rows: one head row with the trader and the amount in actMoney.
    // The place defaults to the cash account value used by every money bill in these tests.
    void money(const QString &bill, const QString &trader, const QString &amount, const QString &stock = QStringLiteral("现金"))
    {
        m_conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, trader, stock, stype, actMoney) VALUES(:id, :d, :t, :s, '', "
                                      "CAST(:m AS REAL))")
                           .arg(bill),
                       {{":id", nextId(bill)}, {":d", kDate}, {":t", trader}, {":s", stock}, {":m", amount}});
    }
    // Adds an active partner (stopp 0) of the given kind with fixed contact fields. The
    // completeness test later checks that the staff value survives deactivation.
    void neter(const QString &name, int kind)
    {
        m_conn.execute(QStringLiteral("INSERT INTO tNeter(neter, defType, tAdd, tTel, tMan, staff, stopp) "
                                      "VALUES(:n, :k, '东街1号', '5551234', '王', '李四', 0)"),
                       {{":n", name}, {":k", kind}});
    }
    // Adds an active goods entry with fixed name, prices and attributes; only the code and the
    // supplier vary. The supplier column is what makes a partner's key appear in
    // tCargo.supplyNeter.
    void cargo(const QString &code, const QString &supplier = QStringLiteral("厂甲"))
    {
        m_conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, barcode, supplyNeter, setPrice, newPrice, "
                                      "retPrice, lotPrice, attr1, attr6, stopp) VALUES(:c, '红衣', '件', '690123', :s, 9.5, 5, "
                                      "12, 8, '春', '棉', 0)"),
                       {{":c", code}, {":s", supplier}});
    }

private:
    // The next id is one past the largest, so an empty table starts at 1 and ids stay unique per
    // table even when rows were added by other helpers.
    int nextId(const QString &bill)
    {
        return int(m_conn.scalar(QStringLiteral("SELECT coalesce(max(billID),0)+1 FROM %1").arg(bill)).toLongLong());
    }
    DbConnection &m_conn;
    // Decided once from the book's schema: true only when JHDdtl has a lotDate column.
    bool m_food;
};

// Every row of every table as text: the book compared before and after.
QStringList bookDump(BookFixture &fx)
{
    // Tables are read in name order and rows in rowid order, so two dumps of an unchanged book are
    // equal line for line.
    QStringList out;
    QStringList tables;
    // The table names are collected first and the rows are read afterwards, so the statement on
    // sqlite_master is finished before the per-table queries start.
    DbStatement st(fx.conn, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    while (st.next())
        tables << st.value(0).toString();
    for (const QString &t : tables)
        for (const QString &line : fx.lines(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(DbDdl::quoteName(t))))
            out << t + u':' + line;
    return out;
}

// Stock per key from the kept table and from the view, with one name mapped to another.
QStringList stockLines(BookFixture &fx, const QString &from = {}, const QString &to = {})
{
    // In Food books stock is kept per batch, so the batch date joins the key in both queries.
    const bool food = fx.industry() == TIndustry::Food;
    const QString lot = food ? QStringLiteral(", lotDate") : QString();
    QStringList out;
    // Joins two sources into one list: the kept stock table, one line per key, and the stock view
    // grouped per key with row count and money. A change under either source shows up in the
    // comparison.
    for (const QString &line :
         fx.lines(QStringLiteral("SELECT 'kept', cargo, stock%1, qty FROM (%2) ORDER BY 2, 3%1").arg(lot, SqlStockList(fx.industry(), 1))) +
             fx.lines(QStringLiteral("SELECT 'view', cargo, stock%1, sum(qty), count(*), sum(actMoney) FROM qUKCbyDB "
                                     "GROUP BY cargo, stock%1 ORDER BY 2, 3%1")
                          .arg(lot))) {
        // The mapping is applied to every field, not only the key field. With from "门店" and to a
        // new key, a line "view A01 门店 0 2 0" becomes "view a01 <new key> 0 2 0" after the
        // lowercasing below.
        QStringList f = line.split(u' ');
        for (QString &v : f)
            if (!from.isEmpty() && v.compare(from, Qt::CaseInsensitive) == 0)
                v = to;
        out << f.join(u' ').toLower();   // keys compare without case, as the book keeps them
    }
    // The lines are sorted after mapping and lowercasing, so the order the queries return does not
    // affect a comparison.
    out.sort();
    return out;
}

// One line per trader from each of the two balance views, with the trader field optionally mapped.
// Only field 1 is compared, so a matching value in another field is left alone.
QStringList balanceLines(BookFixture &fx, const QString &from = {}, const QString &to = {})
{
    QStringList out;
    // Each view is queried with the same statement; the view name is also the first field, so
    // lines from the two views never collide.
    for (const char *view : {"qUYF", "qUYS"})
        for (const QString &line : fx.lines(QStringLiteral("SELECT '%1', trader, count(*), sum(actMoney) FROM %1 GROUP BY trader")
                                                .arg(QLatin1String(view)))) {
            QStringList f = line.split(u' ');
            if (!from.isEmpty() && f[1].compare(from, Qt::CaseInsensitive) == 0)
                f[1] = to;
            out << f.join(u' ');
        }
    out.sort();
    return out;
}

// A deactivated key is the fixed prefix followed by exactly 16 uppercase hexadecimal digits. The
// anchors reject anything longer or shorter.
const QRegularExpression kStopKey(QStringLiteral("^注销[0-9A-F]{16}$"));

// Fills a deactivation request for one entry. The today date is fixed, so the date mark that goes
// into a goods name is always the same and can be compared literally.
RegStopRequest request(BookFixture &fx, const QString &table, const QString &key, int kind = 0)
{
    RegStopRequest r;
    r.table = table;
    // Goods are keyed by cargo; every other table passed here is keyed by neter.
    r.keyField = table == QLatin1String("tCargo") ? QStringLiteral("cargo") : QStringLiteral("neter");
    r.oldKey = key;
    r.neterType = kind;
    r.industry = fx.industry();
    r.sizes = fx.sizes();
    r.today = QDate(2026, 12, 16);
    return r;
}

// Builds a field definition with a display label decoded as UTF-8, because the labels are Chinese
// literals.
DataFieldDef labelled(const char *name, DbType type, const char *label)
{
    DataFieldDef d(QString::fromLatin1(name), type);
    d.displayLabel = QString::fromUtf8(label);
    return d;
}

// A register over one of the three tables, as the concrete registers make theirs.
class Reg : public TFrmAncReg {
public:
    // Builds a register the way a concrete one would: title, then the fields, then the main query
    // opened, then the finishing step. The fields are added before DoOpenMain so the dataset
    // already knows them when it opens.
    Reg(TBookState &book, const QString &name, const QString &title, const QList<DataFieldDef> &fields, const QString &select)
        : TFrmAncReg(book, name)
    {
        setWindowTitle(title);
        for (const DataFieldDef &f : fields)
            tdMain.addField(f);
        DoOpenMain(select, true);
        DoFinishCreate();
    }
};

// A partner register that lists only active partners (stopp = 0). A deactivated partner therefore
// drops out of it once it is reopened or refreshed.
std::unique_ptr<Reg> neterReg(TBookState &book)
{
    return std::make_unique<Reg>(book, QStringLiteral("FrmRegNeter"), QStringLiteral("登记往来单位资料"),
                                 QList<DataFieldDef>{labelled("neter", DbType::Text, "单位名称"),
                                                     labelled("defType", DbType::Integer, "往来性质"),
                                                     labelled("tAdd", DbType::Text, "送货地址")},
                                 QStringLiteral("SELECT neter, defType, tAdd FROM tNeter WHERE stopp = 0 ORDER BY defType, neter"));
}

// A goods register over the active goods, in code order. After openBook it lists the two codes A01
// and B02.
std::unique_ptr<Reg> cargoReg(TBookState &book)
{
    return std::make_unique<Reg>(book, QStringLiteral("FrmRegCargo"), QStringLiteral("登记货品资料"),
                                 QList<DataFieldDef>{labelled("cargo", DbType::Text, "货号"),
                                                     labelled("cgName", DbType::Text, "品名")},
                                 QStringLiteral("SELECT cargo, cgName FROM tCargo WHERE stopp = 0 ORDER BY cargo"));
}

// A member register over the active rows of tVIP. Only withoutDialog inserts a member, so it is
// otherwise empty.
std::unique_ptr<Reg> vipReg(TBookState &book)
{
    return std::make_unique<Reg>(book, QStringLiteral("FrmRegVIP"), QStringLiteral("登记VIP资料"),
                                 QList<DataFieldDef>{labelled("VIP", DbType::Text, "VIP号"),
                                                     labelled("vipName", DbType::Text, "姓名")},
                                 QStringLiteral("SELECT VIP, vipName FROM tVIP WHERE stopp = 0 ORDER BY VIP"));
}

// What the test does with the dialog once it is shown.
using DialogScript = std::function<void(TFrmDlgRegStop &)>;

}  // namespace

// Each test builds its own book through openBook or a local BookFixture. The program directory
// lives as long as the test object, so the settings file and error log paths stay the same for
// every test.
class TestRegStop : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // The fixture owns the book file and the helpers that read it; m_book is a second connection
    // to the same file, set up as the program's state.
    std::unique_ptr<BookFixture> m_fx;
    std::unique_ptr<TBookState> m_book;
    // Counts the register-stop dialogs that answerDialog saw during the last deleteRow.
    int m_dialogs = 0;

    // A book of the trade on the program's state, with partners, goods and bills.
    void openBook(TIndustry industry)
    {
        // The old book is dropped first, so its connection to the previous fixture's file is gone
        // before that fixture is replaced.
        m_book.reset();
        m_fx = std::make_unique<BookFixture>(industry, 1, BookFixture::Opened);
        QVERIFY(m_fx->ok);
        m_book = std::make_unique<TBookState>();
        m_book->cnMain.open(m_fx->path());
        m_book->FAdminn = true;
        m_book->FIndustry = industry;
        m_book->FSizes = 1;
        // Removing the register settings file and the error log means options and log lines from
        // an earlier test cannot leak into this one; errLog then counts only this test's lines.
        QFile::remove(TFrmAncReg::iniPath());
        QFile::remove(m_programDir.file(QStringLiteral("Errlog.txt")));
        Bills b(m_book->cnMain);
        // Four partners, one of each kind 0 to 3, named so the kind of each is fixed by name
        // throughout the tests.
        b.neter(QStringLiteral("总仓"), 0);
        b.neter(QStringLiteral("门店"), 1);
        b.neter(QStringLiteral("厂甲"), 2);
        b.neter(QStringLiteral("客乙"), 3);
        b.cargo(QStringLiteral("A01"));
        b.cargo(QStringLiteral("B02"));
        // Two discount rows, one for the customer and one for the shop, let tests see whether a
        // partner's tPrice rows are renamed, kept or deleted.
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tPrice(neter, cargoExp, discount) VALUES('客乙', 'A*', 0.9), "
                                              "('门店', 'B*', 0.8)"));
    }
    // Runs the delete action; the script answers the dialog when it comes.
    void deleteRow(TFrmAncReg &reg, const QString &key, const DialogScript &script = {})
    {
        // The row must be current before the action runs, because the delete action works on the
        // current row.
        QVERIFY(reg.tdMain.Locate(reg.FKeyField, key, true));
        m_dialogs = 0;
        QTimer answer;
        answer.setSingleShot(true);
        // The zero-length single-shot timer fires only when an event loop runs. If the delete
        // action opens a modal dialog, the dialog's own loop delivers it, so answerDialog runs
        // while the dialog is shown. If no loop runs, the timer never fires and m_dialogs stays 0.
        connect(&answer, &QTimer::timeout, this, [this, script] { answerDialog(script); });
        answer.start(0);
        reg.AcMainDelete->trigger();
        // Stopped once the action returns, so a timer that never fired cannot fire later in
        // another test's event loop.
        answer.stop();
    }
    void answerDialog(const DialogScript &script)
    {
        // Only a register-stop dialog is answered. Any other modal widget, or none, leaves
        // m_dialogs unchanged.
        auto *dlg = qobject_cast<TFrmDlgRegStop *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        ++m_dialogs;
        if (script)
            script(*dlg);
        // The script may close the dialog itself, with OK or Cancel. If it is still visible,
        // rejecting it ends its loop so that trigger() returns and the test can continue.
        if (dlg->isVisible())
            dlg->reject();
    }
    int count(const QString &sql, const DbParams &params = {})
    {
        // Every count query returns one number. A NULL result converts to 0.
        return int(m_book->cnMain.scalar(sql, params).toLongLong());
    }
    QStringList errLog() const { return errLogLines(m_programDir.path()); }

private slots:
    // The book is released before the fixture, the same order openBook uses.
    void cleanup()
    {
        m_book.reset();
        m_fx.reset();
    }

    void inUse_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        // For a money bill the place and the goods field hold "-". The fourth field decides
        // between a money bill and a goods bill.
        QTest::addColumn<QString>("bill");   // bill: place, trader, goods code; "" for none
        QTest::addColumn<bool>("used");
        QTest::newRow("goods purchased") << "tCargo" << 0 << "A01" << "JHD 总仓 厂甲 A01" << true;
        // The key is asked in lower case against a bill written in upper case, so the use test
        // must match regardless of case.
        QTest::newRow("goods code in other case") << "tCargo" << 0 << "a01" << "XSD 总仓 客乙 A01" << true;
        // A transfer does not count as use of the goods: only the purchase and sale rows of the
        // other cases do.
        QTest::newRow("goods only transferred") << "tCargo" << 0 << "A01" << "DBD 总仓 门店 A01" << false;
        QTest::newRow("goods unused") << "tCargo" << 0 << "A01" << "" << false;
        QTest::newRow("place of a sale") << "tNeter" << 0 << "总仓" << "XSD 总仓 客乙 B02" << true;
        QTest::newRow("place receiving a transfer") << "tNeter" << 1 << "门店" << "DBD 总仓 门店 B02" << true;
        QTest::newRow("place in income and expense") << "tNeter" << 1 << "门店" << "SZD - 门店 -" << true;
        QTest::newRow("supplier purchased from") << "tNeter" << 2 << "厂甲" << "JHD 总仓 厂甲 B02" << true;
        QTest::newRow("supplier paid") << "tNeter" << 2 << "厂甲" << "FKD - 厂甲 -" << true;
        // A supplier that appears as the trader of a sale is not in use, because sales count only
        // for customers.
        QTest::newRow("supplier named in a sale") << "tNeter" << 2 << "厂甲" << "XSD 总仓 厂甲 B02" << false;
        QTest::newRow("customer sold to") << "tNeter" << 3 << "客乙" << "XSD 总仓 客乙 B02" << true;
        QTest::newRow("customer paying") << "tNeter" << 3 << "客乙" << "SKD - 客乙 -" << true;
        // Kind 4 has no use test, so even a sale to the same name reports unused.
        QTest::newRow("franchise kind") << "tNeter" << 4 << "客乙" << "XSD 总仓 客乙 B02" << false;
        QTest::newRow("member") << "tVIP" << 0 << "V1" << "XSD 总仓 客乙 B02" << true;
        // Every detail row gets member V1 below, so V2 is never named.
        QTest::newRow("member unused") << "tVIP" << 0 << "V2" << "XSD 总仓 客乙 B02" << false;
    }
    void inUse()
    {
        QFETCH(QString, table);
        QFETCH(int, kind);
        QFETCH(QString, key);
        QFETCH(QString, bill);
        QFETCH(bool, used);
        openBook(TIndustry::Spares);
        Bills b(m_book->cnMain);
        if (!bill.isEmpty()) {
            const QStringList f = bill.split(u' ');
            // With "SZD - 门店 -" the fourth field is "-", so a money bill of 10 is written for the
            // trader in the third field. Otherwise field 0 is the bill, 1 the place, 2 the trader
            // and 3 the goods code.
            if (f[2 + 1] == u'-')
                b.money(f[0], f[2], QStringLiteral("10"));
            else
                b.goods(f[0], f[1], f[2], {{f[3], QStringLiteral("1")}});
            // Marks every sale row with member V1, whichever bill was written. The member cases
            // need this, and for the other tables the column is not looked at.
            m_book->cnMain.execute(QStringLiteral("UPDATE XSDdtl SET rowVip = 'V1'"));
        }
        QCOMPARE(DoTestRegHasUsed(m_book->cnMain, table, key, kind), used);
    }

    void remainder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reason");
        // A01 is bought 5 and sold 0 below, so stock remains.
        QTest::newRow("goods in stock") << "tCargo" << 0 << "A01" << "库存";
        // B02 comes in 0.1 and 0.2 at the shop, moves 0.3 to the warehouse by transfer and is sold
        // 0.3 there. That nets to nothing everywhere, even though a double sum of the three values
        // is not exactly zero.
        QTest::newRow("goods sold out exactly") << "tCargo" << 0 << "B02" << "";
        QTest::newRow("goods never booked") << "tCargo" << 0 << "C03" << "";
        // The warehouse still holds the 5 of A01 bought there.
        QTest::newRow("place holding stock") << "tNeter" << 0 << "总仓" << "库存未清空";
        // The shop received 0.1 and 0.2 of B02 and transferred the 0.3 away, so it holds nothing.
        QTest::newRow("place emptied by a transfer back") << "tNeter" << 1 << "门店" << "";
        // 厂甲 was paid nothing against a purchase of 50, so the test expects the payable reason.
        QTest::newRow("supplier owed") << "tNeter" << 2 << "厂甲" << "应付余额未结清";
        // 厂丙's purchases total 0.1 + 0.2 and it was paid 0.1 + 0.2, so its balance is expected to
        // clear.
        QTest::newRow("supplier settled") << "tNeter" << 2 << "厂丙" << "";
        // 客乙 has a sale worth 7 of zero quantity and no receipt, so a receivable is left.
        QTest::newRow("customer owing") << "tNeter" << 3 << "客乙" << "应收余额未结清";
        // 客丁 bought 0.3 and paid 0.3.
        QTest::newRow("customer settled with bills") << "tNeter" << 3 << "客丁" << "";
        QTest::newRow("other kind") << "tNeter" << 4 << "客乙" << "";
        QTest::newRow("member") << "tVIP" << 0 << "V1" << "";
    }
    void remainder()
    {
        QFETCH(QString, table);
        QFETCH(int, kind);
        QFETCH(QString, key);
        QFETCH(QString, reason);
        // Each case runs on a Spares book and on a Food book, so the same reasons must come out
        // with and without batch dates.
        for (TIndustry industry : {TIndustry::Spares, TIndustry::Food}) {
            openBook(industry);
            Bills b(m_book->cnMain);
            b.neter(QStringLiteral("厂丙"), 2);
            b.neter(QStringLiteral("客丁"), 3);
            // Only a Food book keeps the batch dates passed here; in a Spares book Bills drops
            // them.
            b.goods(QStringLiteral("JHD"), QStringLiteral("总仓"), QStringLiteral("厂甲"), {{QStringLiteral("A01"), QStringLiteral("5")}},
                    QStringLiteral("50"), QStringLiteral("2026-01-01"));
            // B02: 0.1 + 0.2 in, 0.3 out; in Food books over two batches.
            b.goods(QStringLiteral("JHD"), QStringLiteral("门店"), QStringLiteral("厂丙"), {{QStringLiteral("B02"), QStringLiteral("0.1")}},
                    QStringLiteral("0.1"), QStringLiteral("2026-01-01"));
            b.goods(QStringLiteral("JHD"), QStringLiteral("门店"), QStringLiteral("厂丙"), {{QStringLiteral("B02"), QStringLiteral("0.2")}},
                    QStringLiteral("0.2"), QStringLiteral("2026-01-02"));
            b.goods(QStringLiteral("DBD"), QStringLiteral("门店"), QStringLiteral("总仓"), {{QStringLiteral("B02"), QStringLiteral("0.3")}},
                    QStringLiteral("0"), QStringLiteral("2026-01-01"));
            b.goods(QStringLiteral("XSD"), QStringLiteral("总仓"), QStringLiteral("客丁"), {{QStringLiteral("B02"), QStringLiteral("0.3")}},
                    QStringLiteral("0.3"), QStringLiteral("2026-01-01"));
            b.money(QStringLiteral("FKD"), QStringLiteral("厂丙"), QStringLiteral("0.1"));
            b.money(QStringLiteral("FKD"), QStringLiteral("厂丙"), QStringLiteral("0.2"));
            b.money(QStringLiteral("SKD"), QStringLiteral("客丁"), QStringLiteral("0.3"));
            // A sale of zero quantity worth 7 creates a receivable without moving stock.
            b.goods(QStringLiteral("XSD"), QStringLiteral("总仓"), QStringLiteral("客乙"), {{QStringLiteral("A01"), QStringLiteral("0")}},
                    QStringLiteral("7"), QStringLiteral("2026-01-01"));
            QCOMPARE(RegRemainderReason(m_book->cnMain, industry, 1, table, key, kind), reason);
        }
    }

    // The remainder test from the kept stock (the totals in Food books, by the
    // place's number or the code's key, LIMIT 1) against the stock list grouped
    // per the other key, on a table of books in every trade. Quantities are
    // binary fractions, so the grouped float sums are exact too.
    void remainderFromKeptStock_data()
    {
        // The fields of each bill are: bill table, place, goods code, quantity, batch date. "NULL"
        // in the goods or quantity field is bound as an SQL NULL.
        QTest::addColumn<QString>("bills");   // "bill place goods qty lot; ..."
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<bool>("placeLeft");
        QTest::addColumn<bool>("goodsLeft");
        QTest::newRow("stock left") << "JHD 总仓 A01 5 2026-01-01" << "总仓" << "A01" << true << true;
        QTest::newRow("sold out") << "JHD 总仓 A01 5 2026-01-01; XSD 总仓 A01 5 2026-01-01" << "总仓" << "A01" << false << false;
        // The purchase writes a01 and the sale writes A01, so the 2.5 in and the 2.5 out must net
        // to zero in one group.
        QTest::newRow("sold out in the other case") << "JHD 总仓 a01 2.5 2026-01-01; XSD 总仓 A01 2.5 2026-01-01"
                                                    << "总仓" << "A01" << false << false;
        // The place is asked as SHOP1 and the goods as a01 against a bill written as Shop1 and
        // A01, so both lookups must ignore case.
        QTest::newRow("place asked in the other case")
            << "JHD Shop1 A01 1 2026-01-01" << "SHOP1" << "a01" << true << true;
        // A transfer of all 4 from the warehouse to the head's trader, 门店二, empties the place,
        // while the goods still exist at 门店二.
        QTest::newRow("moved away") << "JHD 总仓 A01 4 2026-01-01; DBD 总仓 A01 4 2026-01-01" << "总仓" << "A01" << false << true;
        // Stock at 门店 counts for the goods but not for 总仓.
        QTest::newRow("other place holds it") << "JHD 门店 A01 3 2026-01-01" << "总仓" << "A01" << false << true;
        // Only a sale of 1.5 and no purchase gives -1.5, which is not zero, so negative stock also
        // counts as left.
        QTest::newRow("negative stock") << "XSD 总仓 A01 1.5 2026-01-01" << "总仓" << "A01" << true << true;
        QTest::newRow("batches summing to zero")
            << "JHD 总仓 A01 5 2026-01-01; XSD 总仓 A01 5 2026-02-01" << "总仓" << "A01" << false << false;
        // 5 - 4.5 = 0.5 is left over the two batches, so both tests report stock.
        QTest::newRow("batches not summing to zero")
            << "JHD 总仓 A01 5 2026-01-01; XSD 总仓 A01 4.5 2026-02-01" << "总仓" << "A01" << true << true;
        // The place holds 2 under a NULL goods code, so it is not empty, while A01 itself never
        // had stock.
        QTest::newRow("NULL goods code") << "JHD 总仓 NULL 2 2026-01-01" << "总仓" << "A01" << true << false;
        // A NULL quantity gives a NULL sum. NULL <> 0 is not true in SQL, so neither test counts
        // it as stock.
        QTest::newRow("NULL quantity") << "JHD 总仓 A01 NULL 2026-01-01" << "总仓" << "A01" << false << false;
        QTest::newRow("a place of no bill") << "JHD 总仓 A01 5 2026-01-01" << "无此库" << "B02" << false << false;
    }

    void remainderFromKeptStock()
    {
        QFETCH(QString, bills);
        QFETCH(QString, place);
        QFETCH(QString, goods);
        QFETCH(bool, placeLeft);
        QFETCH(bool, goodsLeft);
        // The same bills go into a book of each of three trades, because each trade's stock list
        // is built differently.
        for (TIndustry industry : {TIndustry::Spares, TIndustry::Garment, TIndustry::Food}) {
            BookFixture fx(industry, 1, BookFixture::Opened);
            QVERIFY(fx.ok);
            const bool food = industry == TIndustry::Food;
            // One counter runs over all bills. Each bill goes into its own table, so the ids only
            // need to be unique per table.
            int id = 0;
            for (const QString &bill : bills.split(QStringLiteral("; "))) {
                const QStringList f = bill.split(u' ');
                ++id;
                // Turns the literal "NULL" into a real NULL binding; every other field is bound as
                // text.
                const auto value = [](const QString &v) { return v == QLatin1String("NULL") ? DbValue::null() : DbValue(v); };
                fx.conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader) VALUES(:id, '2026-03-01', :s, '门店二')").arg(f[0]),
                                {{":id", id}, {":s", f[1]}});
                fx.conn.execute(QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty%2) VALUES(:id, :c, CAST(:q AS REAL)%3)")
                                    .arg(f[0], food ? QStringLiteral(", lotDate") : QString(), food ? QStringLiteral(", :lot") : QString()),
                                food ? DbParams{{":id", id}, {":c", value(f[2])}, {":q", value(f[3])}, {":lot", f[4]}}
                                     : DbParams{{":id", id}, {":c", value(f[2])}, {":q", value(f[3])}});
            }
            // Reads the stock list for one place or one goods code and groups it by the other key.
            // It is true if any group sums to a nonzero quantity; LIMIT 1 stops at the first such
            // group.
            const auto grouped = [&](StockScope scope, const QString &key) {
                const bool byGoods = scope == StockScope::Goods;
                DbStatement st(fx.conn, QStringLiteral("SELECT 1 FROM (%1) GROUP BY %2 HAVING sum(qty) <> 0 LIMIT 1")
                                            .arg(SqlStockList(industry, 1, scope), byGoods ? QStringLiteral("stock") : QStringLiteral("cargo")));
                // A place-scoped list takes its key as :stock, a goods-scoped list as :cargo.
                st.bind(byGoods ? QStringLiteral(":cargo") : QStringLiteral(":stock"), key);
                return st.next();
            };
            const QString trade = IndustryText(industry);
            // The grouped list is checked first, so a failure names the trade and shows whether
            // the expectation or the reason test is off.
            QVERIFY2(grouped(StockScope::Place, place) == placeLeft, qPrintable(trade));
            QVERIFY2(grouped(StockScope::Goods, goods) == goodsLeft, qPrintable(trade));
            // The reason test must agree with the grouped list: the place-stock reason when the
            // place holds anything, the goods-stock reason when the goods do.
            QCOMPARE(RegRemainderReason(fx.conn, industry, 1, QStringLiteral("tNeter"), place, 0),
                     placeLeft ? QStringLiteral("库存未清空") : QString());
            QCOMPARE(RegRemainderReason(fx.conn, industry, 1, QStringLiteral("tCargo"), goods, 0),
                     goodsLeft ? QStringLiteral("库存") : QString());
        }
    }

    // Fractions that a float sum misses: 0.1 + 0.2 - 0.3 over batches is
    // exactly nothing in the kept whole units.
    void remainderOfDecimalBatchesIsExact()
    {
        BookFixture fx(TIndustry::Food, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        // Three batches of A01 at one place: 0.1 and 0.2 in and 0.3 out. In doubles their sum is
        // about 5.6e-17 rather than zero.
        fx.run({QStringLiteral("INSERT INTO JHD(billID, dateD, stock, trader) VALUES(1, '2026-03-01', '总仓', 'S')"),
                QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty, lotDate) VALUES(1, 'A01', 0.1, '2026-01-01'), "
                               "(1, 'A01', 0.2, '2026-02-01'), (1, 'A01', -0.3, '2026-03-01')")});
        // The test expects no reason for the place or for the goods, although a float sum of the
        // batches would not be zero.
        QCOMPARE(RegRemainderReason(fx.conn, TIndustry::Food, 1, QStringLiteral("tNeter"), QStringLiteral("总仓"), 0), QString());
        // The code is asked in lower case against rows written as A01.
        QCOMPARE(RegRemainderReason(fx.conn, TIndustry::Food, 1, QStringLiteral("tCargo"), QStringLiteral("a01"), 0), QString());
    }

    void newKey()
    {
        const QString guid = QStringLiteral("0123ABCD-4567-89EF-0123-456789ABCDEF");
        // The key takes 16 hex digits of the GUID with its hyphens removed, starting at the given
        // 1-based position. The GUID's 32 digits start 0123ABCD456789EF, so start 1 gives those
        // 16.
        QCOMPARE(RegStopKeyOf(guid, 1), QStringLiteral("注销0123ABCD456789EF"));
        // Braces and hyphens are removed and lower case is raised. From position 12 the digits run
        // 789EF to the end of the first half and then 0123456789A, 16 in all.
        QCOMPARE(RegStopKeyOf(QStringLiteral("{0123abcd-4567-89ef-0123-456789abcdef}"), 12), QStringLiteral("注销789EF0123456789A"));
        QSet<QString> keys;
        for (int start = 1; start <= 12; ++start) {
            // Twelve different start positions must give twelve different well-formed keys.
            const QString key = RegStopNewKey([start] { return start; });
            QVERIFY2(kStopKey.match(key).hasMatch(), qPrintable(key));
            keys << key;
        }
        QCOMPARE(keys.size(), 12);
        // Without a given start the key must still have the fixed form.
        QVERIFY(kStopKey.match(RegStopNewKey()).hasMatch());
        // The mark is the date as yyyyMMdd followed by the fixed suffix, with leading zeros kept,
        // as the January case shows.
        QCOMPARE(RegStopNameMark(QDate(2026, 12, 16)), QStringLiteral("20261216注销"));
        QCOMPARE(RegStopNameMark(QDate(2026, 1, 5)), QStringLiteral("20260105注销"));
    }

    // The old key and its case variant in every column that names the entry:
    // afterwards none holds it, the copy keeps every column.
    void completeness_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        // Each entry is table.column. The key and its lower-case variant are placed in every
        // listed column.
        QTest::addColumn<QStringList>("renamed");   // table.column
        // Columns of this list hold the same text but do not refer to an entry of this kind, so
        // they must keep the old key.
        QTest::addColumn<QStringList>("kept");      // named there, yet not a reference of this kind
        const int spares = int(TIndustry::Spares);
        // Goods are renamed in the detail rows and in the SPSdtl rows. The price pattern column
        // only holds text that looks like a code, and keeps it.
        QTest::newRow("goods") << spares << "tCargo" << 0 << "A01"
                               << QStringList{"JHDdtl.cargo", "DBDdtl.cargo", "XSDdtl.cargo", "SPSdtl.cargo"}
                               << QStringList{"tPrice.cargoExp"};
        // Special barcodes: Garment books only.
        QTest::newRow("goods, garment") << int(TIndustry::Garment) << "tCargo" << 0 << "A01"
                                        << QStringList{"JHDdtl.cargo", "DBDdtl.cargo", "XSDdtl.cargo", "SPSdtl.cargo", "tSPBarcode.cargo"}
                                        << QStringList{};
        // A warehouse is referred to as a place in goods bills, as trader (the receiving place) of
        // a transfer, in income and expense bills, and in discount rows. A purchase's trader and a
        // goods entry's supplier are not references to a warehouse.
        QTest::newRow("warehouse") << spares << "tNeter" << 0 << "WH1"
                                   << QStringList{"JHD.stock", "DBD.stock", "XSD.stock", "DBD.trader", "SZD.trader", "tPrice.neter"}
                                   << QStringList{"JHD.trader", "tCargo.supplyNeter"};
        // The own shop is renamed in the same places as the warehouse. A sale's trader is a
        // customer, so the shop name there stays.
        QTest::newRow("own shop") << spares << "tNeter" << 1 << "SHOP1"
                                  << QStringList{"JHD.stock", "DBD.stock", "XSD.stock", "DBD.trader", "SZD.trader", "tPrice.neter"}
                                  << QStringList{"XSD.trader"};
        // A supplier is referred to by purchases, payments, the goods' supplier and discount rows,
        // and not by the customer-side bills.
        QTest::newRow("supplier") << spares << "tNeter" << 2 << "SUP1"
                                  << QStringList{"JHD.trader", "FKD.trader", "tCargo.supplyNeter", "tPrice.neter"}
                                  << QStringList{"XSD.trader", "SKD.trader"};
        // A customer is referred to by sales, receipts and discount rows, and not by the
        // supplier-side bills.
        QTest::newRow("customer") << spares << "tNeter" << 3 << "CUS1"
                                  << QStringList{"XSD.trader", "SKD.trader", "tPrice.neter"}
                                  << QStringList{"JHD.trader", "FKD.trader"};
    }
    void completeness()
    {
        QFETCH(int, industry);
        QFETCH(QString, table);
        QFETCH(int, kind);
        QFETCH(QString, key);
        QFETCH(QStringList, renamed);
        QFETCH(QStringList, kept);
        openBook(TIndustry(industry));
        DbConnection &c = m_book->cnMain;
        // The lower-case variant tests that references are found regardless of case. For the codes
        // used here it always differs from the key.
        const QString variant = key.toLower();
        if (table == QLatin1String("tNeter"))
            Bills(c).neter(key, kind);
        // Two rows per column: the key and its case variant, each in a row of its own.
        for (const QString &ref : renamed + kept) {
            // For each listed column two rows are written, one holding the key and one holding the
            // variant, each with filler for the other required fields.
            const QString t = ref.section(u'.', 0, 0), col = ref.section(u'.', 1, 1);
            for (const QString &value : {key, variant}) {
                if (t == QLatin1String("tCargo")) {
                    // A new goods entry with a code numbered by the row count (X2, X3, ...)
                    // carries the value as its supplier, so the codes never clash.
                    Bills(c).cargo(QStringLiteral("X%1").arg(count(QStringLiteral("SELECT count(*) FROM tCargo"))), value);
                } else if (t == QLatin1String("tSPBarcode")) {
                    c.execute(QStringLiteral("INSERT INTO tSPBarcode(barcode, cargo, sizeCol) VALUES(:b, :c, 1)"),
                              {{":b", QStringLiteral("BC%1").arg(count(QStringLiteral("SELECT count(*) FROM tSPBarcode")))},
                               {":c", value}});
                } else if (t == QLatin1String("tPrice")) {
                    // The row count makes each filler neter or pattern unique for the column that
                    // does not hold the value.
                    const QString n = QString::number(count(QStringLiteral("SELECT count(*) FROM tPrice")));
                    c.execute(QStringLiteral("INSERT INTO tPrice(neter, cargoExp) VALUES(:n, :e)"),
                              {{":n", col == QLatin1String("neter") ? value : QStringLiteral("客") + n},
                               {":e", col == QLatin1String("cargoExp") ? value : QStringLiteral("Z") + n}});
                } else if (t == QLatin1String("SPSdtl")) {
                    c.execute(QStringLiteral("INSERT INTO SPSdtl(stock, cargo, qty) VALUES('总仓', :c, 1)"), {{":c", value}});
                } else if (t.endsWith(QLatin1String("dtl"))) {
                    // A detail table gets a whole bill from its three-letter head, with the value
                    // as the goods code on one zero-quantity row.
                    Bills(c).goods(t.left(3), QStringLiteral("总仓"), QStringLiteral("客乙"), {{value, QStringLiteral("0")}});
                } else if (t == QLatin1String("FKD") || t == QLatin1String("SKD") || t == QLatin1String("SZD")) {
                    // Money bill heads take the value as trader.
                    c.execute(QStringLiteral("INSERT INTO %1(billID, trader, stock, actMoney) VALUES(:id, :v, '现金', 0)").arg(t),
                              {{":id", count(QStringLiteral("SELECT coalesce(max(billID),0)+1 FROM %1").arg(t))}, {":v", value}});
                } else {
                    // The remaining heads, JHD, DBD and XSD, take the value in the column named by
                    // the entry, stock or trader.
                    c.execute(QStringLiteral("INSERT INTO %1(billID, dateD, %2) VALUES(:id, :d, :v)").arg(t, col),
                              {{":id", count(QStringLiteral("SELECT coalesce(max(billID),0)+1 FROM %1").arg(t))}, {":d", kDate},
                               {":v", value}});
                }
            }
        }
        const QString keyField = table == QLatin1String("tCargo") ? QStringLiteral("cargo") : QStringLiteral("neter");
        // The column order of SELECT * on this table, used to mask and compare the row.
        const QStringList columns = columnNames(c, table);
        // The row but its key, stopp and (goods) cgName.
        QStringList differing{keyField, QStringLiteral("stopp")};
        if (table == QLatin1String("tCargo"))
            differing << QStringLiteral("cgName");
        const auto rowOf = [&](const QString &k) {
            // value(0) is an empty list when no row has the key. A missing row then fails the size
            // check below rather than matching.
            QStringList row = m_fx->rows(QStringLiteral("SELECT * FROM %1 WHERE %2 = :k").arg(table, keyField), {{":k", k}}).value(0);
            for (const QString &d : differing)
                if (const qsizetype i = columns.indexOf(d); i >= 0 && i < row.size())
                    row[i] = QStringLiteral("-");
            return row;
        };
        const QStringList before = rowOf(key);
        // Proves the entry exists and every column was read before the deactivation.
        QCOMPARE(before.size(), columns.size());
        // The references of the key (any case) before: afterwards all name the new key.
        const auto refCount = [&](const QString &ref, const QString &k, bool anyCase) {
            return count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = :k%3")
                             .arg(ref.section(u'.', 0, 0), ref.section(u'.', 1, 1),
                                  anyCase ? QStringLiteral(" COLLATE NOCASE") : QString()),
                         {{":k", k}});
        };
        QMap<QString, int> placed;
        for (const QString &ref : renamed + kept) {
            placed[ref] = refCount(ref, key, true);
            // Each column must have received both rows, or the later checks would prove nothing.
            QVERIFY2(placed[ref] >= 2, qPrintable(ref));
        }

        const RegStopResult r = DoStopReg(c, request(*m_fx, table, key, kind));
        QVERIFY2(r.outcome == RegStopResult::Done, qPrintable(r.reason + errLog().join(u'\n')));
        QVERIFY2(kStopKey.match(r.newKey).hasMatch(), qPrintable(r.newKey));
        for (const QString &ref : renamed) {
            QVERIFY2(refCount(ref, key, true) == 0, qPrintable(ref));
            // Every row that held the old key in any case now holds exactly the new key, so both
            // case variants were moved.
            QVERIFY2(refCount(ref, r.newKey, false) == placed[ref], qPrintable(ref));
        }
        for (const QString &ref : kept)
            QVERIFY2(refCount(ref, key, true) == placed[ref], qPrintable(ref));
        // The old key is gone from the register table itself.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = :k").arg(table, keyField), {{":k", key}}), 0);
        // Apart from the masked columns, the new row equals the old one, so no other column was
        // lost in the copy.
        QCOMPARE(rowOf(r.newKey), before);
        // The stopp column of the new entry is expected to hold 1.
        QCOMPARE(count(QStringLiteral("SELECT stopp FROM %1 WHERE %2 = :k").arg(table, keyField), {{":k", r.newKey}}), 1);
        if (table == QLatin1String("tCargo"))
            QCOMPARE(c.scalar(QStringLiteral("SELECT cgName FROM tCargo WHERE cargo = :k"), {{":k", r.newKey}}).toString(),
                     QStringLiteral("A0120261216注销"));
        else
            QCOMPARE(c.scalar(QStringLiteral("SELECT staff FROM tNeter WHERE neter = :k"), {{":k", r.newKey}}).toString(),
                     QStringLiteral("李四"));
    }

    // Stock and balances move to the new key unchanged; the old key, registered
    // again, starts with nothing.
    void invariance_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        for (TIndustry industry : {TIndustry::Spares, TIndustry::Food}) {
            const char *trade = industry == TIndustry::Food ? "Food" : "Spares";
            // Every key case runs on a Spares and on a Food book.
            QTest::addRow("%s goods", trade) << int(industry) << "tCargo" << 0 << "A01";
            QTest::addRow("%s own shop", trade) << int(industry) << "tNeter" << 1 << "门店";
            QTest::addRow("%s supplier", trade) << int(industry) << "tNeter" << 2 << "厂甲";
            QTest::addRow("%s customer", trade) << int(industry) << "tNeter" << 3 << "客乙";
        }
    }
    void invariance()
    {
        QFETCH(int, industry);
        QFETCH(QString, table);
        QFETCH(int, kind);
        QFETCH(QString, key);
        openBook(TIndustry(industry));
        Bills b(m_book->cnMain);
        const QString lot1 = QStringLiteral("2026-01-01"), lot2 = QStringLiteral("2026-01-02");
        const bool food = TIndustry(industry) == TIndustry::Food;
        // The shop receives A01 by transfer (one batch) and sells it (the other batch in Food
        // books): 0 in all at the shop, per batch +-4 there. B02 stays at the warehouse.
        b.goods(QStringLiteral("JHD"), QStringLiteral("总仓"), QStringLiteral("厂甲"),
                {{QStringLiteral("A01"), QStringLiteral("10")}, {QStringLiteral("B02"), QStringLiteral("3")}}, QStringLiteral("60"), lot1);
        // The transfer writes a01 in lower case, so the rename must catch case variants in the
        // stock rows too.
        b.goods(QStringLiteral("DBD"), QStringLiteral("总仓"), QStringLiteral("门店"), {{QStringLiteral("a01"), QStringLiteral("4")}},
                QStringLiteral("0"), lot1);
        b.goods(QStringLiteral("XSD"), QStringLiteral("门店"), QStringLiteral("客乙"), {{QStringLiteral("A01"), QStringLiteral("4")}},
                QStringLiteral("40"), food ? lot2 : lot1);
        b.goods(QStringLiteral("XSD"), QStringLiteral("总仓"), QStringLiteral("客乙"), {{QStringLiteral("A01"), QStringLiteral("6")}},
                QStringLiteral("60"), lot1);
        // The payment of 120 against the purchase of 60 leaves the supplier with a balance, so a
        // balance line exists to follow.
        b.money(QStringLiteral("FKD"), QStringLiteral("厂甲"), QStringLiteral("120"));
        b.money(QStringLiteral("SKD"), QStringLiteral("客乙"), QStringLiteral("100"));
        b.money(QStringLiteral("SZD"), QStringLiteral("门店"), QStringLiteral("5"));
        // Stock, balances and the schema are taken before the deactivation; the schema dump
        // catches any trigger left dropped or changed.
        const QStringList stock = stockLines(*m_fx), balances = balanceLines(*m_fx), schema = schemaDump(m_book->cnMain);
        // Proves the shop has stock lines, so its rename is actually exercised.
        QVERIFY(stock.join(u'\n').contains(QStringLiteral("门店")));

        const RegStopResult r = DoStopReg(m_book->cnMain, request(*m_fx, table, key, kind));
        QVERIFY2(r.outcome == RegStopResult::Done, qPrintable(r.reason + errLog().join(u'\n')));
        QCOMPARE(schemaDump(m_book->cnMain), schema);   // the stock triggers are back
        // Mapping the old key to the new one changes nothing, so no line still names the old key.
        QCOMPARE(stockLines(*m_fx), stockLines(*m_fx, key, r.newKey));   // nothing left under the old key
        QCOMPARE(balanceLines(*m_fx), balanceLines(*m_fx, key, r.newKey));
        QStringList expectStock = stock, expectBalances = balances;
        // The expected stock is the old stock with the key replaced, in lower case because
        // stockLines lowercases every line.
        for (QString &l : expectStock) {
            QStringList f = l.split(u' ');
            for (QString &v : f)
                if (v.compare(key, Qt::CaseInsensitive) == 0)
                    v = r.newKey.toLower();
            l = f.join(u' ');
        }
        expectStock.sort();
        QCOMPARE(stockLines(*m_fx), expectStock);
        for (QString &l : expectBalances) {
            QStringList f = l.split(u' ');
            // Balance lines are not lowercased, and the case keys match exactly.
            if (f[1] == key)
                f[1] = r.newKey;
            l = f.join(u' ');
        }
        expectBalances.sort();
        QCOMPARE(balanceLines(*m_fx), expectBalances);

        // Registered again at once: no stock, no balance.
        if (table == QLatin1String("tCargo")) {
            // The old code registered again must have no kept stock and no view rows.
            b.cargo(key);
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM (%1)").arg(SqlStockList(m_fx->industry(), 1, StockScope::Goods)),
                           {{":cargo", key}}),
                     0);
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM qUKCbyDB WHERE cargo = :k"), {{":k", key}}), 0);
            // The triggers keep the table again: a new purchase counts for the new entry alone.
            b.goods(QStringLiteral("JHD"), QStringLiteral("总仓"), QStringLiteral("厂甲"), {{key, QStringLiteral("2")}},
                    QStringLiteral("0"), lot1);
            QCOMPARE(m_fx->lines(QStringLiteral("SELECT stock, qty FROM (%1)").arg(SqlStockList(m_fx->industry(), 1, StockScope::Goods)),
                                 {{":cargo", key}}),
                     QStringList{QStringLiteral("总仓 2")});
        } else {
            // The old partner name registered again has no stock and no rows in either balance
            // view or the stock view.
            b.neter(key, kind);
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM (%1)").arg(SqlStockList(m_fx->industry(), 1, StockScope::Place)),
                           {{":stock", key}}),
                     0);
            for (const char *where : {"qUYF WHERE trader", "qUYS WHERE trader", "qUKCbyDB WHERE stock"})
                QCOMPARE(count(QStringLiteral("SELECT count(*) FROM %1 = :k").arg(QLatin1String(where)), {{":k", key}}), 0);
        }
    }

    // A statement the book refuses: nothing changed, the message, one log line.
    void atomicity()
    {
        openBook(TIndustry::Spares);
        Bills b(m_book->cnMain);
        b.goods(QStringLiteral("JHD"), QStringLiteral("总仓"), QStringLiteral("厂甲"), {{QStringLiteral("A01"), QStringLiteral("2")}});
        b.goods(QStringLiteral("XSD"), QStringLiteral("总仓"), QStringLiteral("客乙"), {{QStringLiteral("A01"), QStringLiteral("2")}});
        // The trigger makes any update of XSDdtl fail, and the deactivation must rename the sale
        // row of A01, so it cannot complete.
        m_book->cnMain.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON XSDdtl BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QStringList before = bookDump(*m_fx);
        const RegStopResult r = DoStopReg(m_book->cnMain, request(*m_fx, QStringLiteral("tCargo"), QStringLiteral("A01")));
        QCOMPARE(r.outcome, RegStopResult::Failed);
        // The whole book is unchanged, so any step taken before the refused statement was undone.
        QCOMPARE(bookDump(*m_fx), before);
        QVERIFY(!m_book->cnMain.inTransaction());
        const QStringList log = errLog();
        QCOMPARE(log.size(), 1);
        // The single log line holds the refused statement and the database's message, which the
        // test expects to be preceded by 16 spaces.
        QVERIFY2(log[0].contains(QStringLiteral("UPDATE \"XSDdtl\"") ) && log[0].contains(QString(16, u' ') + QStringLiteral("refused")),
                 qPrintable(log[0]));
    }

    // A goods name that the code and the date mark make longer than 30 characters.
    void longCodeFails()
    {
        openBook(TIndustry::Spares);
        // The code column is widened to 25 so a 21-character code can be stored at all.
        DbDdl::alterTextWidth(m_book->cnMain, QStringLiteral("tCargo"), QStringLiteral("cargo"), 25);
        // The goods name becomes the code plus the 10-character date mark, and 21 + 10 = 31
        // characters is over the limit.
        const QString code = QStringLiteral("ABCDEFGHIJKLMNOPQRSTU");   // 21 + 10 > 30
        Bills(m_book->cnMain).cargo(code);
        const QStringList before = bookDump(*m_fx);
        QCOMPARE(DoStopReg(m_book->cnMain, request(*m_fx, QStringLiteral("tCargo"), code)).outcome, RegStopResult::Failed);
        QCOMPARE(bookDump(*m_fx), before);
        QCOMPARE(errLog().size(), 1);
        // A 20-character code gives 20 + 10 = 30 characters, which must succeed.
        Bills(m_book->cnMain).cargo(code.left(20));
        QCOMPARE(DoStopReg(m_book->cnMain, request(*m_fx, QStringLiteral("tCargo"), code.left(20))).outcome, RegStopResult::Done);
    }

    // Stock booked by another computer after the dialog's test refuses the deactivation.
    void remainderInsideTransaction()
    {
        openBook(TIndustry::Spares);
        // A purchase of quantity 0 leaves no stock, so the first test passes.
        Bills(m_book->cnMain).goods(QStringLiteral("JHD"), QStringLiteral("总仓"), QStringLiteral("厂甲"),
                                    {{QStringLiteral("A01"), QStringLiteral("0")}});
        QCOMPARE(RegRemainderReason(m_book->cnMain, TIndustry::Spares, 1, QStringLiteral("tCargo"), QStringLiteral("A01"), 0), QString());
        DbConnection other;
        other.open(m_fx->path());
        // The second connection books 1 of A01 at the shop after that test. DoStopReg must test
        // again within its own work to notice this.
        Bills(other).goods(QStringLiteral("JHD"), QStringLiteral("门店"), QStringLiteral("厂甲"), {{QStringLiteral("A01"), QStringLiteral("1")}});
        const QStringList before = bookDump(*m_fx);
        const RegStopResult r = DoStopReg(m_book->cnMain, request(*m_fx, QStringLiteral("tCargo"), QStringLiteral("A01")));
        // Refused with the stock reason, and the book is left exactly as it was.
        QCOMPARE(r.outcome, RegStopResult::Remains);
        QCOMPARE(r.reason, QStringLiteral("库存"));
        QCOMPARE(bookDump(*m_fx), before);
    }

    void dialogTexts()
    {
        openBook(TIndustry::Spares);
        TFrmDlgRegStop dlg(*m_book);
        dlg.FTable = QStringLiteral("tCargo");
        dlg.FRegCnName = QStringLiteral("货品");
        dlg.FKeyColName = QStringLiteral("货号");
        dlg.FOldValue = QStringLiteral("A01");
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("删除资料确认"));
        // The dialog is expected at a fixed size of 486 by 262.
        QCOMPARE(dlg.size(), QSize(486, 262));
        QCOMPARE(dlg.LblConfirm->text(), QStringLiteral("系统检测到该货号已有使用记录，请选择删除方式："));
        // Nothing is chosen when the dialog opens, so OK is off and the explanation is hidden.
        QVERIFY(!dlg.BtnOK->isEnabled() && !dlg.LblSelMark->isVisible());
        QVERIFY(!dlg.RbStop->isChecked() && !dlg.RbTmpDel->isChecked());
        dlg.RbStop->click();
        QVERIFY(dlg.BtnOK->isEnabled() && dlg.LblSelMark->isVisible());
        QCOMPARE(dlg.LblSelMark->text(), QStringLiteral("　　注销后，重新登记“A01”，它将代表新的货品。\n　　因此，注销后重新登记，不代表还原。"));
        // The deactivation explanation is expected in red and the deletion explanation in green.
        QCOMPARE(dlg.LblSelMark->palette().color(QPalette::WindowText), QColor(Qt::red));
        dlg.RbTmpDel->click();
        QCOMPARE(dlg.LblSelMark->text(),
                 QStringLiteral("　　删除后，重新登记“A01”，它仍是原来的货品。\n　　因此，删除后重新登记，代表完全还原，没任何影响。"));
        QCOMPARE(dlg.LblSelMark->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
        dlg.hide();
        // Each showing starts over with nothing chosen, even after a choice was made.
        dlg.show();   // shown again: nothing chosen
        QVERIFY(!dlg.BtnOK->isEnabled() && !dlg.RbTmpDel->isChecked());
    }

    // --- through the register's delete action ----------------------------

    void refusedWhileStockLeft()
    {
        openBook(TIndustry::Spares);
        Bills(m_book->cnMain).goods(QStringLiteral("JHD"), QStringLiteral("总仓"), QStringLiteral("厂甲"),
                                    {{QStringLiteral("A01"), QStringLiteral("3")}});
        ScriptedMessageSink sink;
        auto reg = cargoReg(*m_book);
        bool stayedOpen = false;
        deleteRow(*reg, QStringLiteral("A01"), [&](TFrmDlgRegStop &dlg) {
            QCOMPARE(dlg.FRegCnName, QStringLiteral("货品"));
            dlg.RbStop->click();
            dlg.BtnOK->click();
            // Read inside the script, because answerDialog closes the dialog afterwards. The
            // dialog must still be open with OK disabled after the refusal.
            stayedOpen = dlg.isVisible() && !dlg.BtnOK->isEnabled();
        });
        QCOMPARE(m_dialogs, 1);
        QVERIFY(stayedOpen);
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("A01还有库存，不能注销！")});
        // Both goods entries remain in the book and in the register.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tCargo")), 2);
        QCOMPARE(reg->tdMain.RecordCount(), 2);
    }

    void deleteChosen()
    {
        openBook(TIndustry::Spares);
        // The shop is used by a sale, so deleting it goes through the dialog.
        Bills(m_book->cnMain).goods(QStringLiteral("XSD"), QStringLiteral("门店"), QStringLiteral("客乙"),
                                    {{QStringLiteral("B02"), QStringLiteral("3")}});
        ScriptedMessageSink sink;
        auto reg = neterReg(*m_book);
        deleteRow(*reg, QStringLiteral("门店"), [](TFrmDlgRegStop &dlg) {
            QCOMPARE(dlg.FNeterType, 1);
            QCOMPARE(dlg.FRegCnName, QStringLiteral("往来单位"));
            dlg.RbTmpDel->click();
            dlg.BtnOK->click();   // stock left does not stop a deletion
        });
        QCOMPARE(m_dialogs, 1);
        QVERIFY(sink.texts().isEmpty());
        // The deletion takes the partner row only. Its discount row and the bill naming it stay,
        // and the register lists the other three partners.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tNeter WHERE neter = '门店'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tPrice WHERE neter = '门店'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM XSD WHERE stock = '门店'")), 1);
        QCOMPARE(reg->tdMain.RecordCount(), 3);
    }

    void deactivateChosen()
    {
        openBook(TIndustry::Spares);
        // A sale of 0 of B02 worth 0 leaves the customer used but with no stock or balance, so the
        // deactivation is allowed.
        Bills(m_book->cnMain).goods(QStringLiteral("XSD"), QStringLiteral("总仓"), QStringLiteral("客乙"),
                                    {{QStringLiteral("B02"), QStringLiteral("0")}}, QStringLiteral("0"));
        // The book's partner list is opened on the four active partners so the test can see
        // whether it is refreshed.
        m_book->tdNeter.Open(QStringLiteral("SELECT neter FROM tNeter WHERE stopp = 0"));
        ScriptedMessageSink sink;
        auto reg = neterReg(*m_book);
        deleteRow(*reg, QStringLiteral("客乙"), [](TFrmDlgRegStop &dlg) {
            dlg.RbStop->click();
            dlg.BtnOK->click();
        });
        QCOMPARE(m_dialogs, 1);
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("客乙注销完成！")});
        // The sale's trader now holds the new key, which is how the test finds it.
        const QString newKey = m_book->cnMain.scalar(QStringLiteral("SELECT trader FROM XSD")).toString();
        QVERIFY(kStopKey.match(newKey).hasMatch());
        QCOMPARE(count(QStringLiteral("SELECT stopp FROM tNeter WHERE neter = :k"), {{":k", newKey}}), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tPrice WHERE neter = :k"), {{":k", newKey}}), 1);
        // The register and the book's partner list both drop to three, and the partner update time
        // is set.
        QCOMPARE(reg->tdMain.RecordCount(), 3);
        QVERIFY(!reg->tdMain.Locate(QStringLiteral("neter"), QStringLiteral("客乙"), true));
        QCOMPARE(m_book->tdNeter.RecordCount(), 3);
        QVERIFY(m_book->FNeterUpdateTime.isValid());
    }

    void deactivateFails()
    {
        openBook(TIndustry::Spares);
        Bills(m_book->cnMain).goods(QStringLiteral("XSD"), QStringLiteral("总仓"), QStringLiteral("客乙"),
                                    {{QStringLiteral("A01"), QStringLiteral("0")}});
        // Every update of the sale rows is refused, so the deactivation of A01 fails after the
        // dialog was answered.
        m_book->cnMain.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON XSDdtl BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        ScriptedMessageSink sink;
        auto reg = cargoReg(*m_book);
        deleteRow(*reg, QStringLiteral("A01"), [](TFrmDlgRegStop &dlg) {
            dlg.RbStop->click();
            dlg.BtnOK->click();
        });
        // The failure message is shown, both goods stay, and one error log line is written.
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("注销不成功，请重新尝试！")});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tCargo")), 2);
        QCOMPARE(reg->tdMain.RecordCount(), 2);
        QCOMPARE(errLog().size(), 1);
    }

    void cancelledDialog()
    {
        openBook(TIndustry::Spares);
        Bills(m_book->cnMain).goods(QStringLiteral("JHD"), QStringLiteral("总仓"), QStringLiteral("厂甲"),
                                    {{QStringLiteral("A01"), QStringLiteral("3")}});
        ScriptedMessageSink sink;
        auto reg = cargoReg(*m_book);
        // Cancel closes the dialog with no message and no change to the register.
        deleteRow(*reg, QStringLiteral("A01"), [](TFrmDlgRegStop &dlg) { dlg.BtnCancel->click(); });
        QCOMPARE(m_dialogs, 1);
        QVERIFY(sink.texts().isEmpty());
        QCOMPARE(reg->tdMain.RecordCount(), 2);
    }

    // Without the dialog: the question, or nothing with DeleteNoConfirm; the
    // partner's discount rows go only with a confirmed deletion.
    void withoutDialog_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("noConfirm");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("priceRows");   // tPrice rows of the key afterwards
        const int yes = MessageSink::Yes, no = MessageSink::No;
        const int spares = int(TIndustry::Spares), garment = int(TIndustry::Garment);
        QTest::newRow("garment, used goods") << garment << "cargo" << "A01" << false << yes << true << 0;
        // Garment books do not use the dialog for goods. The deletion follows the answer to the
        // question.
        QTest::newRow("garment, used goods, no") << garment << "cargo" << "A01" << false << no << false << 0;
        // With the option checked no question is shown, and the deletion happens whatever answer
        // is queued.
        QTest::newRow("garment, no confirm") << garment << "cargo" << "A01" << true << no << true << 0;
        QTest::newRow("used member") << spares << "vip" << "V1" << false << yes << true << 0;
        QTest::newRow("unused partner, yes") << spares << "neter" << "门店" << false << yes << true << 0;
        // The unused shop keeps its discount row whenever the deletion is declined or done without
        // the question.
        QTest::newRow("unused partner, no") << spares << "neter" << "门店" << false << no << false << 1;
        QTest::newRow("unused partner, no confirm") << spares << "neter" << "门店" << true << no << true << 1;
        // The used customer in a Garment book is deleted after Yes, and its discount row goes too.
        QTest::newRow("garment, used partner") << garment << "neter" << "客乙" << false << yes << true << 0;
    }
    void withoutDialog()
    {
        QFETCH(int, industry);
        QFETCH(QString, reg);
        QFETCH(QString, key);
        QFETCH(bool, noConfirm);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        QFETCH(int, priceRows);
        openBook(TIndustry(industry));
        m_book->cnMain.execute(QStringLiteral("INSERT INTO tVIP(VIP, vipName) VALUES('V1', '张三')"));
        Bills(m_book->cnMain).goods(QStringLiteral("XSD"), QStringLiteral("总仓"), QStringLiteral("客乙"),
                                    {{QStringLiteral("A01"), QStringLiteral("1")}});
        // Marks the sale row with member V1 so the member counts as used.
        m_book->cnMain.execute(QStringLiteral("UPDATE XSDdtl SET rowVip = 'V1'"));
        ScriptedMessageSink sink;
        sink.answers = {answer};
        auto w = reg == QLatin1String("cargo") ? cargoReg(*m_book) : reg == QLatin1String("vip") ? vipReg(*m_book) : neterReg(*m_book);
        w->popOptnDeleteNoConfirm->setChecked(noConfirm);
        // Taken before the action so the expected count can be stated relative to it.
        const int rows = w->tdMain.RecordCount();
        deleteRow(*w, key);
        // None of these cases opens the register-stop dialog.
        QCOMPARE(m_dialogs, 0);
        QCOMPARE(sink.texts(), noConfirm ? QStringList() : QStringList{QStringLiteral("确定要删除%1资料吗？").arg(key)});
        // The register's own table and key field are used, so one check covers goods, members and
        // partners.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = :k").arg(w->FTable, w->FKeyField), {{":k", key}}),
                 deleted ? 0 : 1);
        QCOMPARE(w->tdMain.RecordCount(), deleted ? rows - 1 : rows);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tPrice WHERE neter = :k"), {{":k", key}}), priceRows);
        QVERIFY(!m_book->cnMain.inTransaction());
    }

    // The partner's deletion refused by the book after Yes: its discount rows stay.
    void partnerDeleteFails()
    {
        openBook(TIndustry::Spares);
        // Deleting any partner is refused, so the deletion fails after Yes.
        m_book->cnMain.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON tNeter BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        ScriptedMessageSink sink;
        sink.answers = {MessageSink::Yes};
        auto w = neterReg(*m_book);
        deleteRow(*w, QStringLiteral("门店"));
        // One question, then one warning for the failure. The partner and its discount row both
        // remain and no transaction is left open.
        QCOMPARE(sink.count(MessageSink::Question), 1);
        QCOMPARE(sink.count(MessageSink::Warning), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tNeter WHERE neter = '门店'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tPrice WHERE neter = '门店'")), 1);
        QVERIFY(!m_book->cnMain.inTransaction());
    }

    // An import deletes nothing through here, yet no test or question runs during one.
    void bulkModeAsksNothing()
    {
        openBook(TIndustry::Spares);
        Bills(m_book->cnMain).goods(QStringLiteral("JHD"), QStringLiteral("总仓"), QStringLiteral("厂甲"),
                                    {{QStringLiteral("A01"), QStringLiteral("3")}});
        ScriptedMessageSink sink;
        auto w = cargoReg(*m_book);
        QVERIFY(w->tdMain.Locate(QStringLiteral("cargo"), QStringLiteral("A01"), true));
        // With bulk mode on, deleting the row directly asks nothing, even for goods with stock,
        // and the row is removed.
        w->setBulkMode(true);
        w->tdMain.Delete();
        w->setBulkMode(false);
        QVERIFY(sink.texts().isEmpty());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tCargo WHERE cargo = 'A01'")), 0);
    }
};

// Runs every private slot of TestRegStop with a full QApplication, which the dialog and register
// tests need.
QTEST_MAIN(TestRegStop)
#include "tst_regstop.moc"
