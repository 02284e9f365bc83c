// The first day at the till of a garment shop, through the program's own
// windows: the sales bill of 东街店 opens the till; a member, scanned goods and
// a return are checked out; the receipt goes to a receipt printer behind a
// private CUPS queue, which is then switched off and on again; and a second
// computer saves sales bills into the same book all the while.
#include "FirstDayShop.h"
#include "pos/PosTill.h"
#include "printing/CupsTestServer.h"

#include "Clock.h"
#include "DatDBD.h"
#include "DatJHD.h"
#include "DatXSD.h"
#include "IniFile.h"
#include "ModPrintInOption.h"
#include "PosMain.h"
#include "PosMainPost.h"
#include "PosMainVip.h"
#include "TavuPartsQGrid.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include <sqlite3.h>

namespace {

const QString kQueue = QStringLiteral("POS58");
// The second computer's bills, one every 25 ms: longer than the till's steps take.
constexpr int kWorkerBills = 400;
const QByteArray kReset("\x1b\x40");
const QByteArray kDrawer("\x1b\x70\x00\x3c", 4);
const QByteArray kCut("\x1d\x56\x00", 3);

// The goods of the shop as the receipt names them, in GBK.
const QByteArray kKidsTee100 = "G001(100)\xcd\xaf\xd7\xb0T\xd0\xf4(\xbc\xfe)";   // G001(100)童装T恤(件)
const QByteArray kKidsTee110 = "G001(110)\xcd\xaf\xd7\xb0T\xd0\xf4(\xbc\xfe)";   // G001(110)童装T恤(件)
const QByteArray kShirtM = "G002(M)\xc4\xd0\xca\xbd\xb3\xc4\xc9\xc0(\xbc\xfe)";  // G002(M)男式衬衫(件)

// The default receipt of a book without users, one blank line after it: the
// lines of each cart row (its text, then "price　qty　amount"), the totals and the remark.
QByteArray receipt(const QList<std::pair<QByteArray, QByteArray>> &rows, const QByteArray &qty, const QByteArray &money,
                   const QByteArray &remark)
{
    const QByteArray today = Clock::today().toString(Qt::ISODate).toLatin1();
    QByteArray out = kReset + kDrawer
                     + "\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xa1\xca\xd5\xd2\xf8\xcc\xf5\r\n"   // 　　　　　　收银条
                       "\xbb\xb6\xd3\xad\xbb\xdd\xb9\xcb\xa3\xd8\xa3\xd8\xa3\xd8\xa3\xd8\xa3\xd8\xd7\xa8\xc2\xf4\xb5\xea\r\n"  // 欢迎惠顾ＸＸＸＸＸ专卖店
                       "\xc8\xd5\xc6\xda\xa3\xba" + today + "\r\n"                                     // 日期：
                       "\xb5\xea\xd4\xb1\xa3\xba\xb5\xa5\xbb\xfa\r\n"                                  // 店员：单机
                       "========================\r\n";
    for (const auto &[text, figures] : rows)
        out += text + "\r\n" + figures + "\r\n------------------------\r\n";
    out += "========================\r\n"
           "\xd7\xdc\xca\xfd\xc1\xbf\xa3\xba" + qty + "\r\n"      // 总数量：
           "\xd7\xdc\xbd\xf0\xb6\xee\xa3\xba" + money + "\r\n"    // 总金额：
           + remark + "\r\n"
           + Clock::now().toString(QStringLiteral("yyyy-MM-dd H:mm:ss")).toLatin1() + "\r\n"
           "  \r\n" + kCut;
    return out;
}
// "price　qty　amount" with the ideographic blank between.
QByteArray figures(const char *price, const char *qty, const char *money)
{
    return QByteArray(price) + "\xa1\xa1" + qty + "\xa1\xa1" + money;
}

// What one connection writes: its transactions, each with the bill rows it
// inserted and the time from BEGIN to the end of its COMMIT (the wait for the
// book included); rows inserted outside any transaction are counted apart.
class SaveWatch {
public:
    struct Tx {
        int rows = 0;
        qint64 startNs = 0, waitNs = -1;   // -1: not committed (yet)
        qint64 lockNs = 0;                 // of which BEGIN waited for the book
    };
    explicit SaveWatch(DbConnection &c) : m_db(c.handle())
    {
        m_clock.start();
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &SaveWatch::onTrace, this);
    }
    ~SaveWatch() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    SaveWatch(const SaveWatch &) = delete;
    SaveWatch &operator=(const SaveWatch &) = delete;

    QList<Tx> txs;
    int looseRows = 0;
    qint64 longestWaitNs() const
    {
        qint64 most = 0;
        for (const Tx &t : txs)
            most = std::max(most, t.waitNs);
        return most;
    }

private:
    static int onTrace(unsigned type, void *self, void *stmt, void *x)
    {
        auto &w = *static_cast<SaveWatch *>(self);
        // A statement's own text; a trigger's statements come as "-- ..." texts.
        const QByteArray sql =
            QByteArray(type == SQLITE_TRACE_STMT ? static_cast<const char *>(x) : sqlite3_sql(static_cast<sqlite3_stmt *>(stmt)))
                .trimmed()
                .toUpper();
        const bool open = !w.txs.isEmpty() && w.txs.last().waitNs < 0;
        if (type == SQLITE_TRACE_STMT) {
            if (sql.startsWith("BEGIN"))
                w.txs.append(Tx{0, w.m_clock.nsecsElapsed(), -1, 0});
            else if (sql.startsWith("INSERT INTO XSDDTL"))
                ++(open ? w.txs.last().rows : w.looseRows);
        } else if (open && sql.startsWith("BEGIN")) {
            w.txs.last().lockNs = *static_cast<const qint64 *>(x);
        } else if (open && (sql.startsWith("COMMIT") || sql.startsWith("END"))) {
            w.txs.last().waitNs = w.m_clock.nsecsElapsed() - w.txs.last().startNs;
        } else if (open && sql.startsWith("ROLLBACK")) {
            w.txs.removeLast();
        }
        return 0;
    }

    sqlite3 *m_db;
    QElapsedTimer m_clock;
};

}  // namespace

class TstFirstDayTill : public QObject, WalkProgram {
    Q_OBJECT

    QString m_book;
    std::unique_ptr<PrivateCups> m_cups;
    FakePrinter m_printer;
    TFrmDatXSD *m_xsd = nullptr;
    int m_bill = 0;
    QProcess m_worker;                   // the second computer
    QByteArray m_workerOut;
    std::unique_ptr<SaveWatch> m_saves;   // the till's connection
    int m_checkouts = 0;
    QElapsedTimer m_sinceCancelled;      // the job that found the printer off

    QStringList stockAt(const char *place) { return ::stockAt(*this, QString::fromUtf8(place)); }
    QStringList billRows()
    {
        return bookKeys(QStringLiteral("SELECT cargo || ' ' || SZ01 || ',' || SZ02 || ',' || SZ03 || ' ' || qty || ' ' || actMoney "
                                       "|| ' ' || ifnull(rowVip, '') || ' ' || ifnull(rowMark, '') FROM XSDdtl WHERE billID = %1 ORDER BY rowid")
                            .arg(m_bill));
    }
    int workerBills() const { return int(m_workerOut.count('\n')); }

    // The till opened from the sales bill's "零售收银"; work runs in it, then it is left by "返回".
    void atTheTill(const std::function<void(TFrmPosMain &)> &work)
    {
        // Polled, not waited for: the bill is saved first, and the till reads its shelf before it shows.
        bool ran = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *till = qobject_cast<TFrmPosMain *>(QApplication::activeModalWidget());
            if (!till || !till->ShelfOpen())
                return;
            poll.stop();
            ran = true;
            [&] {
                QCOMPARE(till->FPosBillID, m_xsd->shownBillID());
                QCOMPARE(till->LblStock->text(), QString::fromUtf8(FirstDay::kShop));
                work(*till);
            }();
            buttonNamed(*till, QStringLiteral("返回"))->click();
        });
        poll.start(20);
        giveBackActivation(m_xsd);
        m_xsd->BtnAttPos->click();
        QVERIFY2(ran, qPrintable(m_sink.texts().join(u'|')));
        QVERIFY(!QApplication::activeModalWidget());
    }
    static void scan(TFrmPosMain &till, const QString &code)
    {
        giveBackActivation(&till);
        QTest::keyClick(&till, Qt::Key_F6);
        QVERIFY(till.EdtBarcode->hasFocus());
        scanInto(till.EdtBarcode, code);
    }
    // "确定 F8" answered in the checkout dialog: the choice, cash and remark typed there.
    void checkout(TFrmPosMain &till, QRadioButton *TFrmModPrintInOption::*choice, const char *cash = nullptr,
                  const QString &remark = {}, const char *change = nullptr)
    {
        bool asked = false;
        onModal<TFrmModPrintInOption>([&](TFrmModPrintInOption *d) {
            asked = true;
            giveBackActivation(d);
            if (cash) {
                QTest::keyClicks(d->EdtCash, QString::fromLatin1(cash));
                QTest::keyClick(d->EdtCash, Qt::Key_Return);
                QCOMPARE(d->PnlDibs->text(), QString::fromLatin1(change));
                QVERIFY(!d->ChangeShort());
            }
            (d->*choice)->setChecked(true);
            d->EdtRemark->setFocus();
            for (const QChar c : remark)
                typeKey(d->EdtRemark, c);   // as an input method hands it over
            QTest::keyClick(d->EdtRemark, Qt::Key_Return);   // to OK
            QVERIFY(d->BtnOK->hasFocus());
            QTest::keyClick(d->BtnOK, Qt::Key_Return);
        });
        buttonNamed(till, QStringLiteral("确定 F8"))->click();
        QVERIFY(asked);
        ++m_checkouts;
    }

private slots:
    void initTestCase()
    {
        m_cups = makeProcessCups();
        if (!m_cups)
            QSKIP("the CUPS server (package cups) is not installed");
        QVERIFY2(m_cups->start({{kQueue, m_printer.uri()}}), qPrintable(m_cups->log()));
        // The receipt prints the time: the day's clock stands still at ten.
        Clock::setNow(QDateTime(QDate::currentDate(), QTime(10, 0)));
        prepareProgram();
        m_book = m_dir.file(QStringLiteral("Data/garment.MHTV"));
        // The shop's receipt printer on the queue: drawer and cut commands, one blank line after.
        IniFile ini(m_dir.file(QStringLiteral("MhQeSet.ini")));
        ini.writeString("RAWPORTS", "Timeout", "2");
        ini.writeString("POS", "port", QStringLiteral("USB等"));
        ini.writeString("POS", "printer", kQueue);
        ini.writeString("POS", "popcmd", "CHR(27)+CHR(112)+CHR(0)+CHR(60)+CHR(255)");
        ini.writeString("POS", "cutcmd", "CHR(29)+CHR(86)+CHR(0)");
        ini.writeInt("POS", "flines", 1);
        QVERIFY(ini.save());
        startProgram();
    }
    void cleanupTestCase()
    {
        if (m_worker.state() != QProcess::NotRunning) {
            m_worker.kill();
            m_worker.waitForFinished();
        }
        m_saves.reset();
        stopProgram();
        Clock::reset();
    }

    // The shop, stocked: a purchase into 总仓 and a transfer of part of it to 东街店.
    void shop()
    {
        using namespace FirstDay;
        makeFirstDayShop(*this, TIndustry::Garment, m_book);
        QVERIFY(!QTest::currentTestFailed());
        auto *jhd = saveGoodsBill<TFrmDatJHD>(*this, QStringLiteral("AcDatJHD"), QString::fromUtf8(kStore), QString::fromUtf8(kSupplier),
                                              {{{"cargo", "G001"}, {"SZ02", "20"}, {"SZ03", "5"}, {"actPrice", "30"}},
                                               {{"cargo", "G002"}, {"SZ02", "6"}, {"SZ03", "4"}, {"actPrice", "60"}}});
        QVERIFY(jhd);
        QVERIFY2(!jhd->editing(), qPrintable(m_sink.texts().join(u';')));
        auto *dbd = saveGoodsBill<TFrmDatDBD>(*this, QStringLiteral("AcDatDBD"), QString::fromUtf8(kStore), QString::fromUtf8(kShop),
                                              {{{"cargo", "G001"}, {"SZ02", "12"}, {"SZ03", "2"}},
                                               {{"cargo", "G002"}, {"SZ02", "4"}}});
        QVERIFY(dbd);
        QVERIFY2(!dbd->editing(), qPrintable(m_sink.texts().join(u';')));
        closeChildren();
        QCOMPARE(stockAt(kShop), (QStringList{"G001 0 12 2 0 0 14", "G002 0 4 0 0 0 4"}));
        QCOMPARE(stockAt(kStore), (QStringList{"G001 0 8 3 0 0 11", "G002 0 2 4 0 0 6"}));
        QVERIFY2(m_sink.texts().isEmpty(), qPrintable(m_sink.texts().join(u'|')));
    }

    // A second computer starts saving sales bills; the shop's sales bill is made
    // meanwhile and the till opened from it: a member, two scans and one unknown,
    // a return, cash with change; the receipt on the printer and the rows in the bill.
    void saleAtTheTill()
    {
        using namespace FirstDay;
        m_worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&m_worker, &QProcess::readyReadStandardOutput, this, [this] { m_workerOut += m_worker.readAllStandardOutput(); });
        m_worker.start(QStringLiteral(BILLWORKER_PATH), {"save", m_book, "XSD", QString::number(kWorkerBills), "3", "--day", Clock::today().toString(Qt::ISODate), "--every", "25"});
        QTRY_VERIFY_WITH_TIMEOUT(m_workerOut.startsWith("ready\n"), 20000);
        m_workerOut.clear();
        m_worker.write("go\n");
        QTRY_VERIFY_WITH_TIMEOUT(workerBills() > 2, 20000);

        m_saves = std::make_unique<SaveWatch>(m_main->book.cnMain);
        m_xsd = openGoodsBill<TFrmDatXSD>(*this, QStringLiteral("AcDatXSD"));
        QVERIFY(m_xsd);
        newGoodsBill(m_xsd, QString::fromUtf8(kShop), QString());
        // A number of its own, taken while the other computer takes its numbers too.
        QVERIFY(m_xsd->editing());
        QVERIFY(m_xsd->shownBillID() > 0);
        QCOMPARE(bookKeys(QStringLiteral("SELECT count(*) FROM XSD WHERE billID = %1").arg(m_xsd->shownBillID())), QStringList{"0"});
        m_sink.clear();

        const int workerBefore = workerBills();
        atTheTill([&](TFrmPosMain &till) {
            // The scan strip and the member's panel, switched on in the till's options.
            for (const char *name : {"popUseVip", "PopUseBarcode"})
                till.option(QString::fromLatin1(name))->trigger();
            QVERIFY(till.scanStrip()->isVisible());
            giveBackActivation(&till);
            QTest::keyClick(&till, Qt::Key_F5);
            QVERIFY(till.EdtVip->hasFocus());
            QTest::keyClicks(till.EdtVip, QString::fromUtf8(kMember));
            QTest::keyClick(till.EdtVip, Qt::Key_Return);
            QCOMPARE(till.vip()->TxtVipInfoName->text(), QStringLiteral("张三"));
            QCOMPARE(till.vip()->TxtVipInfoScore->text(), QStringLiteral("0"));

            for (const char *code : {"G001-100-0001", "G002-M", "G001-100-0002"})
                scan(till, QString::fromLatin1(code));
            const QStringList scanned{"G001(100)童装T恤(件) 2 59 118", "G002(M)男式衬衫(件) 1 129 129"};
            QCOMPARE(cartLineValues(till.cart()), scanned);
            scan(till, QStringLiteral("G001-150-0003"));   // a size the series lacks
            QCOMPARE(m_sink.texts(), QStringList{"未知条码，或条码设置不正确！"});
            QCOMPARE(cartLineValues(till.cart()), scanned);

            // A customer brings back a tee of 110: taken back off the shelf's size column.
            QVERIFY(till.tdStock().Locate(QStringLiteral("cargo"), QStringLiteral("G001")));
            till.GrdStock->setFocus();
            till.GrdStock->setSelectedIndex(till.GrdStock->columnOfField(QStringLiteral("SZ03")));
            QTest::keyClick(till.GrdStock, '-');
            QCOMPARE(cartLineValues(till.cart()), scanned + QStringList{"G001(110)童装T恤(件) -1 59 -59"});
            QCOMPARE(till.GrdPos->footerText(3), QStringLiteral("188.00"));
            shot(till, "firstday_3_till.png");

            m_sink.clear();
            checkout(till, &TFrmModPrintInOption::RbInPrint, "200", QStringLiteral("会员日"), "12");
            QCOMPARE(m_sink.texts(), QStringList{CheckoutTexts::postedAndPrinted()});
            QVERIFY(!till.cart().HasRows());
            QVERIFY(till.EdtVip->text().isEmpty());
            // The shelf follows the sale.
            QVERIFY(till.tdStock().Locate(QStringLiteral("cargo"), QStringLiteral("G001")));
            QCOMPARE(till.tdStock().FieldByName(QStringLiteral("SZ02")).AsInteger(), 10);
            QCOMPARE(till.tdStock().FieldByName(QStringLiteral("SZ03")).AsInteger(), 3);
            // The member's score is the day's buying.
            giveBackActivation(&till);
            QTest::keyClick(&till, Qt::Key_F5);
            QTest::keyClicks(till.EdtVip, QString::fromUtf8(kMember));
            QTest::keyClick(till.EdtVip, Qt::Key_Return);
            QCOMPARE(till.vip()->TxtVipInfoScore->text(), QStringLiteral("188"));
            QCOMPARE(till.vip()->TxtVipInfoLastDate->text(), Clock::today().toString(Qt::ISODate));
            till.DoClearCart();

            // More customers while the other computer saves: a tee each, booked only.
            for (int i = 0; i < 8; ++i) {
                scan(till, QStringLiteral("G001-100-%1").arg(10 + i, 4, 10, QLatin1Char('0')));
                checkout(till, &TFrmModPrintInOption::RbInput);
                QCOMPARE(m_sink.texts().last(), CheckoutTexts::posted());
            }
        });
        QVERIFY2(workerBills() > workerBefore, "the other computer saved nothing while the till ran");

        // The receipt as the printer got it.
        QTRY_COMPARE_WITH_TIMEOUT(m_printer.jobs.size(), 1, 20000);
        QCOMPARE(m_printer.jobs.first(),
                 receipt({{kKidsTee100, figures("59", "2", "118")}, {kShirtM, figures("129", "1", "129")},
                          {kKidsTee110, figures("59", "-1", "-59")}},
                         "2", "188.00", "\xbb\xe1\xd4\xb1\xc8\xd5"));   // 会员日

        // The bill holds every row once, each checkout in one transaction; the window shows them.
        m_bill = m_xsd->shownBillID();
        QStringList rows{"G001 0,2,0 2 118 V0001 会员日", "G002 0,1,0 1 129 V0001 会员日", "G001 0,0,-1 -1 -59 V0001 会员日"};
        for (int i = 0; i < 8; ++i)
            rows << "G001 0,1,0 1 59  ";
        QCOMPARE(billRows(), rows);
        QCOMPARE(m_saves->looseRows, 0);
        QList<int> perCheckout;
        for (const SaveWatch::Tx &t : std::as_const(m_saves->txs))
            if (t.rows > 0)
                perCheckout << t.rows;
        QCOMPARE(perCheckout, (QList<int>{3, 1, 1, 1, 1, 1, 1, 1, 1}));
        QVERIFY(!m_xsd->editing());
        QCOMPARE(m_xsd->tdBody.RecordCount(), rows.size());
        m_xsd->GrdBody->recalcFooterSums();
        QCOMPARE(m_xsd->GrdBody->footerText(m_xsd->bodyColumn(QStringLiteral("qty"))), QStringLiteral("10"));
        QVERIFY2(m_xsd->GrdBody->footerText(m_xsd->bodyColumn(QStringLiteral("actMoney"))).contains(QStringLiteral("660.00")),
                 qPrintable(m_xsd->GrdBody->footerText(m_xsd->bodyColumn(QStringLiteral("actMoney")))));
        QCOMPARE(stockAt(kShop), (QStringList{"G001 0 2 3 0 0 5", "G002 0 3 0 0 0 3"}));
    }

    // The receipt printer switched off: the sale is booked once and the till
    // says the receipt was not printed; back on, the receipt printed alone
    // ("仅开票") comes out once, and the one that found the printer off never.
    void printerSwitchedOff()
    {
        QVERIFY(m_bill > 0);
        const QStringList before = billRows();
        const int jobs = int(m_printer.jobs.size());
        const QByteArray shirt = receipt({{kShirtM, figures("129", "1", "129")}}, "1", "129.00", "");
        m_printer.switchOff();
        atTheTill([&](TFrmPosMain &till) {
            m_sink.clear();
            scan(till, QStringLiteral("G002-M"));
            checkout(till, &TFrmModPrintInOption::RbInPrint);
            m_sinceCancelled.start();
            QCOMPARE(m_sink.texts().size(), 2);
            QCOMPARE(m_sink.texts().first(), QStringLiteral("打印机“POS58”不存在或未正常联机！ 错误码：1284"));
            QVERIFY2(m_sink.texts().last().startsWith(CheckoutTexts::postedNotPrinted()), qPrintable(m_sink.texts().last()));
            QCOMPARE(m_sink.log.last().kind, MessageSink::Warning);
            QVERIFY(!till.cart().HasRows());
            QCOMPARE(billRows(), before + QStringList{"G002 0,1,0 1 129  "});

            QVERIFY(m_printer.switchOn());
            m_sink.clear();
            scan(till, QStringLiteral("G002-M"));
            checkout(till, &TFrmModPrintInOption::RbPrint);
            QCOMPARE(m_sink.texts(), QStringList{CheckoutTexts::printed()});
            QVERIFY(!till.cart().HasRows());
        });
        QCOMPARE(billRows(), before + QStringList{"G002 0,1,0 1 129  "});
        QTRY_COMPARE_WITH_TIMEOUT(m_printer.jobs.size(), jobs + 1, 20000);
        QCOMPARE(m_printer.jobs.last(), shirt);
        QCOMPARE(stockAt(FirstDay::kShop), (QStringList{"G001 0 2 3 0 0 5", "G002 0 2 0 0 0 2"}));
    }

    // The other computer done: every one of its bills and rows is in the book
    // beside the shop's bill, none failed, no number twice; the till's saves
    // waited little for it.
    void secondComputer()
    {
        QVERIFY(m_worker.waitForFinished(120000));
        m_workerOut += m_worker.readAllStandardOutput();
        QCOMPARE(m_worker.exitCode(), 0);
        QVERIFY2(!m_workerOut.contains("error"), m_workerOut.constData());
        QSet<int> numbers;
        for (const QByteArray &line : m_workerOut.trimmed().split('\n'))
            numbers.insert(line.toInt());
        QCOMPARE(workerBills(), kWorkerBills);
        QCOMPARE(numbers.size(), kWorkerBills);
        QVERIFY(!numbers.contains(m_bill));
        numbers.insert(m_bill);
        const QStringList heads = bookKeys(QStringLiteral("SELECT billID FROM XSD ORDER BY billID"));
        QSet<int> stored;
        for (const QString &id : heads)
            stored.insert(id.toInt());
        QCOMPARE(stored, numbers);
        QCOMPARE(bookKeys(QStringLiteral("SELECT count(*) FROM XSDdtl WHERE billID <> %1").arg(m_bill)),
                 QStringList{QString::number(3 * workerBills())});
        QCOMPARE(billRows().size(), 12);

        // Every checkout was one save; the longest wait is reported.
        QList<qint64> waits;
        qint64 locked = 0;
        for (const SaveWatch::Tx &t : std::as_const(m_saves->txs))
            if (t.rows > 0) {
                waits << t.waitNs;
                locked = std::max(locked, t.lockNs);
            }
        QCOMPARE(waits.size(), m_checkouts - 1);   // the receipt printed alone books nothing
        const qint64 longest = *std::max_element(waits.begin(), waits.end());
        qInfo("till: %lld checkouts beside %d bills of the other computer; longest save %.1f ms, longest wait for the "
              "book %.1f ms; the bill's save %.1f ms at most",
              qint64(waits.size()), workerBills(), double(longest) / 1e6, double(locked) / 1e6,
              double(m_saves->longestWaitNs()) / 1e6);
        // The goal is a second; three leave room for a loaded machine.
        QVERIFY2(longest < 3'000'000'000LL, qPrintable(QString::number(double(longest) / 1e6)));
        m_saves.reset();

        // The job that found the printer off stays cancelled: its backend would have retried by now.
        QTest::qWait(int(std::max<qint64>(0, 7000 - m_sinceCancelled.elapsed())));
        QCOMPARE(m_printer.jobs.size(), 2);
        QCOMPARE(m_main->book.cnMain.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
};

QTEST_MAIN(TstFirstDayTill)
#include "tst_firstday_till.moc"
