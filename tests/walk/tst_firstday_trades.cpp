// The first trading day of a food shop and of a general shop, shortened: a
// purchase, two customers at the till, the stock list, the day's sales
// statistics; then the program closed and started again on the book.
#include "FirstDayShop.h"
#include "pos/PosTill.h"
#include "statistics/QryTestRun.h"

#include "AncQry.h"
#include "DatJHD.h"
#include "DatXSD.h"
#include "ModPrintInOption.h"
#include "PosMain.h"
#include "PosMainPost.h"
#include "TavuPartsQGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Gives the date the given number of days before the program's clock's today as "yyyy-MM-dd". The
// food day uses it for its batch dates, so daysAgo(5) is the older milk batch and daysAgo(1) the
// newer one.
QString daysAgo(int days)
{
    return Clock::today().addDays(-days).toString(Qt::ISODate);
}

// One customer at the till: the barcodes scanned, the cart they make
// ("cgInfo qty price money"), the cash handed over and the change shown.
struct TillSale {
    // Barcodes in the order they are scanned; a code scanned twice makes one cart line of quantity
    // 2, as the first food customer's milk shows.
    QStringList scans;
    // Cart lines as cartLineValues gives them; the third-last space-separated field is read as the
    // quantity and the last as the money.
    QStringList cart;
    // Cash is typed into the payment dialog and change is the text it then shows: 20 against 7 +
    // 6.5 = 13.5 due gives 6.5.
    QString cash, change;
};

// A trade's day: the purchase's rows, the customers, the rows the till then
// books into the sales bill and the shop's stock list ("cargo|batch|qty|price"
// and "cargo|batch|qty").
struct TradeDay {
    // Field and value pairs for the purchase bill; only food rows carry a lotDate.
    QList<FirstDayRow> purchase;
    QList<TillSale> sales;
    // booked follows the customers' cart order, and stock follows the cargo-then-batch order that
    // stockList's query sorts by.
    QStringList booked, stock;
};

// A barcode no goods has: refused at the till, nothing added.
const QString kUnknownBarcode = QStringLiteral("6999999999999");

// Builds the expected day for a trade. In the food stock list, juice is 12 - 1 = 11, old milk 2 -
// 2 = 0 (the batch stays listed at 0), new milk 6 - 1 = 5 and bread 5 - 1 = 4; the second customer
// pays 3.5 + 8 = 11.5 from 50, leaving 38.5.
TradeDay dayOf(TIndustry trade)
{
    if (trade == TIndustry::Food) {
        // Two batches of milk: the older one (two cartons) is sold out by the
        // first customer; the second customer's carton comes from the newer one.
        const QString juice = daysAgo(30), oldMilk = daysAgo(5), newMilk = daysAgo(1), bread = daysAgo(1);
        // The outer braces fill TradeDay in field order: purchase rows, customers, booked rows,
        // stock rows.
        return {{{{"cargo", "F001"}, {"lotDate", juice}, {"qty", "12"}, {"actPrice", "5"}},
                 {{"cargo", "F002"}, {"lotDate", oldMilk}, {"qty", "2"}, {"actPrice", "2"}},
                 {{"cargo", "F002"}, {"lotDate", newMilk}, {"qty", "6"}, {"actPrice", "2"}},
                 {{"cargo", "F003"}, {"lotDate", bread}, {"qty", "5"}, {"actPrice", "4"}}},
                {{{"6901234567908", "6901234567892", "6901234567908"},
                  {QStringLiteral("F002(%1)鲜牛奶250ml(盒) 2 3.5 7").arg(oldMilk), QStringLiteral("F001(%1)苹果汁1L(瓶) 1 6.5 6.5").arg(juice)},
                  "20",
                  "6.5"},
                 {{"6901234567908", "6901234567915"},
                  {QStringLiteral("F002(%1)鲜牛奶250ml(盒) 1 3.5 3.5").arg(newMilk), QStringLiteral("F003(%1)全麦面包(袋) 1 8 8").arg(bread)},
                  "50",
                  "38.5"}},
                {"F002|" + oldMilk + "|2|3.5", "F001|" + juice + "|1|6.5", "F002|" + newMilk + "|1|3.5", "F003|" + bread + "|1|8"},
                {"F001|" + juice + "|11", "F002|" + oldMilk + "|0", "F002|" + newMilk + "|5", "F003|" + bread + "|4"}};
    }
    // The general shop has no batches, so the batch field is empty ("P001||2|2.5"); the second
    // customer hands over exactly the 50 due, so the change is "0".
    return {{{{"cargo", "P001"}, {"qty", "20"}, {"actPrice", "1"}},
             {{"cargo", "P002"}, {"qty", "10"}, {"actPrice", "3"}},
             {{"cargo", "P003"}, {"qty", "2"}, {"actPrice", "12"}}},
            {{{"6930000000014", "6930000000021", "6930000000014"}, {"P001中性笔(支) 2 2.5 5", "P002笔记本A5(本) 1 6 6"}, "20", "9"},
             {{"6930000000038", "6930000000038"}, {"P003订书机(个) 2 25 50"}, "50", "0"}},
            {"P001||2|2.5", "P002||1|6", "P003||2|25"},
            {"P001||18", "P002||9", "P003||0"}};
}

}  // namespace

// The members used here without being declared (m_main, m_sink, m_dir) come from the WalkProgram
// base.
class TstFirstDayTrades : public QObject, WalkProgram {
    Q_OBJECT

    QString m_book;
    // road sets this before any step runs; the initial value is never used for a step.
    TIndustry m_trade = TIndustry::Spares;
    TradeDay m_day;

    bool food() const { return m_trade == TIndustry::Food; }
    // A row's batch date in SQL (none outside the food book), as "yyyy-MM-dd" or empty.
    QString lot(const char *rows) const
    {
        // For food, normalises lotDate with date() and turns null into ''; elsewhere, a literal ''
        // keeps the batch column empty, so the SQL rows match the "cargo||qty" texts.
        return food() ? QStringLiteral("ifnull(date(%1.lotDate), '')").arg(QLatin1String(rows)) : QStringLiteral("''");
    }
    QString shop() const { return QString::fromUtf8(FirstDay::kShop); }
    // A "cargo|batch|qty" row as stockAt gives it.
    static QString keptText(const QString &row)
    {
        // Turns "cargo|batch|qty" into stockAt's form: empty parts, which is the general shop's
        // missing batch, are dropped. "P001||18" becomes "P001 18".
        QStringList parts = row.split(u'|');
        // Only empty parts are removed, so a quantity of "0" is kept.
        parts.removeAll(QString());
        return parts.join(u' ');
    }

    // Saves one purchase bill for the day's rows from the supplier into the shop. It then checks
    // the bill left editing, the shop's stock equals what was bought, and the stored detail rows
    // match the purchase row for row.
    void purchase()
    {
        // Cleared so a failed save reports only the messages of this save.
        m_sink.clear();
        auto *jhd = saveGoodsBill<TFrmDatJHD>(*this, QStringLiteral("AcDatJHD"), shop(), QString::fromUtf8(FirstDay::kSupplier),
                                              m_day.purchase);
        QVERIFY(jhd);
        QVERIFY2(!jhd->editing(), qPrintable(m_sink.texts().join(u';')));
        // A new book numbers its first purchase bill 1, which the query below relies on with
        // billID = 1.
        QCOMPARE(jhd->DbfBillID->text(), QStringLiteral("JHD-00000001"));
        QStringList bought, kept;
        for (const FirstDayRow &row : std::as_const(m_day.purchase)) {
            QHash<QString, QString> cells;
            for (const auto &[field, text] : row)
                cells.insert(field, text);
            // Collected in purchase order, matching ORDER BY d.rowID; general rows give an empty
            // lotDate.
            bought << QStringList{cells.value("cargo"), cells.value("lotDate"), cells.value("qty"), cells.value("actPrice")}.join(u'|');
            // Sections 0 to 2 keep cargo, batch and quantity and drop the price, since the stock
            // list has no price.
            kept << keptText(bought.last().section(u'|', 0, 2));
        }
        QCOMPARE(stockAt(*this, shop()), kept);
        // Besides the rows, it checks that the header names the shop, the supplier and today's
        // date; adding 0 makes SQLite give the stored values as numbers.
        QCOMPARE(bookKeys(QStringLiteral("SELECT d.cargo || '|' || %1 || '|' || (d.qty + 0) || '|' || (d.actPrice + 0) "
                                         "FROM JHD h JOIN JHDdtl d ON d.billID = h.billID WHERE h.billID = 1 AND h.stock = '%2' "
                                         "AND h.trader = '%3' AND date(h.dateD) = '%4' ORDER BY d.rowID")
                              .arg(lot("d"), shop(), QString::fromUtf8(FirstDay::kSupplier), Clock::today().toString(Qt::ISODate))),
                 bought);
        // Closes the purchase bill before the till is opened from a sales bill.
        closeChildren();
    }

    // "零售收银" on a new sales bill for the shop, dated today: the customers
    // served one after the other, the till left; the bill then shows what it booked.
    void sellAtTill()
    {
        // Opens the sales bill form, which stays open after this step; stockList reuses it.
        m_main->action(QStringLiteral("AcDatXSD"))->trigger();
        auto *x = qobject_cast<TFrmDatXSD *>(m_main->form(QStringLiteral("TFrmDatXSD")));
        QVERIFY(x);
        // The till books into this new bill, which is dated today and set to the shop.
        x->AcMainNewBill->trigger();
        pickDay(x->DbfdateD, Clock::today());
        pick(x->DbfStock, shop());
        bool served = false;
        // The handler is registered before the click that opens the till modally. served is set
        // only when every customer passed, because a failing check inside serveCustomers or the
        // lambda returns only from them.
        onModal<TFrmPosMain>([this, &served](TFrmPosMain *till) {
            // Scanning waits until the till has finished reading the shelf.
            QTRY_VERIFY(!till->ShelfReading());
            serveCustomers(*till);
            if (QTest::currentTestFailed())
                return;
            served = true;
            QPushButton *back = buttonNamed(*till, QStringLiteral("返回"));
            QVERIFY(back);
            QTest::mouseClick(back, Qt::LeftButton);
        });
        x->BtnAttPos->click();
        // False means the till never opened or a check inside it failed.
        QVERIFY(served);
        QVERIFY(!QApplication::activeModalWidget());

        QCOMPARE(x->DbfBillID->text(), QStringLiteral("XSD-00000001"));
        QCOMPARE(bookKeys(QStringLiteral("SELECT cargo || '|' || %1 || '|' || (qty + 0) || '|' || (actPrice + 0) FROM XSDdtl "
                                         "WHERE billID = 1 ORDER BY rowID")
                              .arg(lot("XSDdtl"))),
                 m_day.booked);
        // One body row per booked line: four for food, three for the general shop.
        QCOMPARE(x->tdBody.RecordCount(), m_day.booked.size());
        // Totals over all customers: food quantity 2+1+1+1 = 5 and money 7+6.5+3.5+8 = 25; general
        // 2+1+2 = 5 and 5+6+50 = 61.
        Currency qty, money;
        for (const TillSale &sale : std::as_const(m_day.sales))
            for (const QString &line : sale.cart) {
                qty += *Currency::parse(line.section(u' ', -3, -3));
                money += *Currency::parse(line.section(u' ', -1));
            }
        // The footer is recalculated before it is read, so the sums reflect the rows the till
        // booked.
        x->GrdBody->recalcFooterSums();
        QCOMPARE(x->GrdBody->footerText(x->bodyColumn(QStringLiteral("qty"))), qty.toPlainString());
        // Only containment is checked for the money footer, with two decimals.
        QVERIFY(x->GrdBody->footerText(x->bodyColumn(QStringLiteral("actMoney"))).contains(money.toString(2)));
    }
    void serveCustomers(TFrmPosMain &till)
    {
        // The barcode field shows once its option is on (the till remembers it).
        if (!till.option(QStringLiteral("PopUseBarcode"))->isChecked())
            till.option(QStringLiteral("PopUseBarcode"))->trigger();
        QVERIFY(till.EdtBarcode->isVisible());
        for (const TillSale &sale : std::as_const(m_day.sales)) {
            m_sink.clear();
            // Activation goes back to the till so the F6 key press reaches it; F6 must put focus
            // into the barcode field.
            giveBackActivation(&till);
            QTest::keyClick(&till, Qt::Key_F6);
            QCOMPARE(QApplication::focusWidget(), till.EdtBarcode);
            for (const QString &code : sale.scans)
                scanInto(till.EdtBarcode, code);
            // A code no goods has is refused with its message, the cart as it was.
            scanInto(till.EdtBarcode, kUnknownBarcode);
            // The message names the goods with the book's own term FCargoOral.
            QCOMPARE(m_sink.texts(), QStringList{QStringLiteral("无") + m_main->book.FCargoOral + QStringLiteral("登记为此条码！")});
            QCOMPARE(cartLineValues(till.cart()), sale.cart);
            // Only the first customer's cart is captured, with a file name per trade.
            if (&sale == &m_day.sales.first())
                shot(till, food() ? "firstday_food_till.png" : "firstday_general_till.png");
            // Clears the refused code left in the field before checkout.
            till.EdtBarcode->clear();

            // "确定 F8": the amount due, the change from the cash typed, booked
            // and the ticket tried.
            QString due, change;
            // Registered before F8 opens the payment dialog. It reads the amount due, requires
            // printing to be chosen, types the cash, and presses Return so the change is shown and
            // focus moves to OK, which confirms.
            onModal<TFrmModPrintInOption>([&](TFrmModPrintInOption *dlg) {
                QApplication::setActiveWindow(dlg);
                QVERIFY(QTest::qWaitForWindowActive(dlg));
                due = dlg->PnlSum->text();
                QVERIFY(dlg->RbInPrint->isChecked());
                QTest::keyClicks(dlg->EdtCash, sale.cash);
                QTest::keyClick(dlg->EdtCash, Qt::Key_Return);
                change = dlg->PnlDibs->text();
                QCOMPARE(QApplication::focusWidget(), dlg->BtnOK);
                QTest::keyClick(dlg->BtnOK, Qt::Key_Return);
            });
            // Cleared so that only the messages of this checkout are counted afterwards.
            m_sink.clear();
            QTest::keyClick(&till, Qt::Key_F8);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QVERIFY(!qobject_cast<TFrmModPrintInOption *>(QApplication::activeModalWidget()));
            Currency sum;
            for (const QString &line : sale.cart)
                sum += *Currency::parse(line.section(u' ', -1));
            // The due text must contain the sum of the cart's money, for example 13.5 for the
            // first food customer.
            QVERIFY2(due.contains(sum.toPlainString()), qPrintable(due));
            QCOMPARE(change, sale.change);
            // No receipt printer set up: booked all the same, and told so.
            QCOMPARE(m_sink.texts().size(), 1);
            QVERIFY2(m_sink.texts().first().startsWith(CheckoutTexts::postedNotPrinted()), qPrintable(m_sink.texts().first()));
            // An empty cart after booking leaves the till ready for the next customer.
            QCOMPARE(cartLineValues(till.cart()), QStringList());
        }
    }

    // The stock list of the next customer's bill: what the book holds at the shop.
    void stockList()
    {
        // The form left open by sellAtTill; the new bill stands for a next customer and is never
        // saved.
        auto *x = qobject_cast<TFrmDatXSD *>(m_main->form(QStringLiteral("TFrmDatXSD")));
        QVERIFY(x);
        x->AcMainNewBill->trigger();
        pick(x->DbfStock, shop());
        // The pick button opens the stock list, which must then be open.
        x->BtnAttPick->click();
        QVERIFY(x->stockListOpen());
        QStringList listed;
        Dataset &st = *x->tdStock;
        // Only the food list has batches, so elsewhere the middle field stays empty, giving
        // "P001||9".
        for (st.First(); !st.Eof(); st.Next())
            listed << QStringList{st.FieldByName(QStringLiteral("cargo")).AsString(),
                                  food() ? st.FieldByName(QStringLiteral("lotDate")).DisplayText() : QString(),
                                  st.FieldByName(QStringLiteral("qty")).AsCurrency().toPlainString()}
                          .join(u'|');
        // The sold-out old milk batch must still be listed, with quantity 0.
        QCOMPARE(listed, m_day.stock);
        QStringList kept;
        for (const QString &row : std::as_const(listed))
            kept << keptText(row);
        QCOMPARE(stockAt(*this, shop()), kept);
        // Recomputes stock from the book as purchases minus sales per goods and batch at this shop
        // (%3 is used in both halves): old milk gives 2 - 2 = 0.
        QCOMPARE(listed, bookKeys(QStringLiteral("SELECT cargo || '|' || lot || '|' || (sum(q) + 0) FROM ("
                                                 " SELECT d.cargo, %1 AS lot, d.qty AS q FROM JHD h JOIN JHDdtl d ON d.billID = h.billID"
                                                 " WHERE h.stock = '%3'"
                                                 " UNION ALL SELECT d.cargo, %2, -d.qty FROM XSD h JOIN XSDdtl d ON d.billID = h.billID"
                                                 " WHERE h.stock = '%3')"
                                                 " GROUP BY cargo, lot ORDER BY cargo, lot")
                                      .arg(lot("d"), lot("d"), shop())));
        // Answers No to the keep-bill question raised when the unsaved bill is closed.
        m_sink.defaultAnswer = MessageSink::No;   // the next customer's bill is not kept
        closeChildren();
    }

    // 销售统计 for today by goods (and batch) with the bills' amounts.
    void salesStatistics()
    {
        // Opens the sales statistics query and limits it to today.
        m_main->action(QStringLiteral("AcQryXSD"))->trigger();
        auto *q = dynamic_cast<TFrmAncQry *>(m_main->form(QStringLiteral("TFrmQrySumXSD")));
        QVERIFY(q);
        q->QWdateB->setDate(Clock::today());
        q->QWdateE->setDate(Clock::today());
        // Ticks grouping by goods and the amount column; the food book also groups by batch.
        QStringList ticks{"QGcargo", "QMact"};
        if (food())
            ticks << "QGlotDate";
        for (const QString &name : std::as_const(ticks))
            q->box(name)->click();
        // The spy exists before Apply, so an end signalled during the click counts; otherwise the
        // wait lasts up to 20 seconds.
        QSignalSpy ended(q, &TFrmAncQry::queryEnded);
        q->BtnApply->click();
        QVERIFY(!ended.isEmpty() || ended.wait(20000));
        // The first argument of the first queryEnded must be true.
        QVERIFY(ended.first().first().toBool());
        QStringList titles{"商品", "规格说明", "单位", "生产批次", "数量", "金额"};
        // Without batches the general shop shows no batch column.
        if (!food())
            titles.removeAll(QStringLiteral("生产批次"));
        QCOMPARE(shownTitles(*q->GrdMain), titles);
        const QString today = Clock::today().toString(Qt::ISODate);
        // In food, %1 adds the batch and a separator; grouping and ordering by lot("d") is a
        // constant '' for the general shop, so it groups by goods only.
        QCOMPARE(datasetLines(*q->result()),
                 bookKeys(QStringLiteral("SELECT d.cargo || '|' || c.cgName || '|' || c.unit || '|' || %1 (sum(d.qty) + 0) || '|' || "
                                         "(sum(d.actMoney) + 0) FROM XSD h JOIN XSDdtl d ON d.billID = h.billID "
                                         "LEFT JOIN tCargo c ON c.cargo = d.cargo WHERE date(h.dateD) = '%2' "
                                         "GROUP BY d.cargo, %3 ORDER BY d.cargo, %3")
                              .arg(food() ? lot("d") + QStringLiteral(" || '|' ||") : QString(), today, lot("d"))));
        // Sums every sales detail in the book, which here is only today's single sales bill.
        QCOMPARE(q->GrdMain->footerText(titles.indexOf(QStringLiteral("数量"))),
                 bookKeys(QStringLiteral("SELECT sum(qty) + 0 FROM XSDdtl")).first());
        closeChildren();
    }

    // The program closed and started again: the book's summary and the file
    // page show the day's bills; the book is sound.
    void reopen()
    {
        // Closes the program and starts it again, then opens the same book from the list.
        m_main->close();
        stopProgram();
        startProgram();
        openListed(m_book);
        const QString today = Clock::today().toString(Qt::ISODate);
        QStringList summary, expected, details{QStringLiteral("账册数据类型　：") + (food() ? QStringLiteral("食品医药") : QStringLiteral("综合商贸"))};
        // For each bill kind: only purchase and sales bills should count 1 with today's date; the
        // rest count 0 and show "-". A last date not after 1900-01-01 counts as none.
        for (int k = 0; k < BillCount; ++k) {
            const QDateTime last = m_main->book.FBillLasts[size_t(k)];
            summary << QStringLiteral("%1 %2 %3").arg(BillNames[size_t(k)]).arg(m_main->book.FBillCounts[size_t(k)])
                           .arg(last.date() > QDate(1900, 1, 1) ? last.date().toString(Qt::ISODate) : QStringLiteral("-"));
            const bool traded = BillCodes[size_t(k)] == u"JHD" || BillCodes[size_t(k)] == u"XSD";
            expected << QStringLiteral("%1 %2 %3").arg(BillNames[size_t(k)]).arg(traded ? 1 : 0).arg(traded ? today : QStringLiteral("-"));
            details << QStringLiteral("最新%1日期：%2").arg(BillNames[size_t(k)], traded ? today : QStringLiteral("无"));
        }
        QCOMPARE(summary, expected);
        // After closing, the file page's details list the book's data type and each kind's latest
        // date, with 无 when there is none.
        closeBook();
        QCOMPARE(page()->LblInfoDetails->text(), details.join(u'\n'));
        DbConnection c;
        c.open(m_book);
        // Opens the file directly and runs SQLite's integrity check on it.
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

private slots:
    void initTestCase()
    {
        // The program is prepared and started once for both trades; cleanupTestCase stops it.
        prepareProgram();
        startProgram();
    }
    void cleanupTestCase() { stopProgram(); }
    // A trade that failed half-way leaves the file page for the next one.
    void cleanup()
    {
        // No discards any unsaved bill while windows are closed, so the next trade starts on the
        // file page.
        m_sink.defaultAnswer = MessageSink::No;
        if (!m_main->client()->subWindowList().isEmpty())
            closeChildren();
        if (m_main->book.isOpen())
            closeBook();
    }

    void road_data()
    {
        QTest::addColumn<int>("trade");
        QTest::addColumn<QString>("file");
        // Each trade writes its own book file.
        QTest::newRow("food") << int(TIndustry::Food) << QStringLiteral("Data/food.MHTV");
        QTest::newRow("general") << int(TIndustry::Spares) << QStringLiteral("Data/general.MHTV");
    }
    void road()
    {
        QFETCH(int, trade);
        QFETCH(QString, file);
        m_trade = TIndustry(trade);
        m_book = m_dir.file(file);
        m_day = dayOf(m_trade);

        // Builds the shop's book for the trade; if that fails, none of the steps run.
        makeFirstDayShop(*this, m_trade, m_book);
        if (QTest::currentTestFailed())
            return;
        // The food book's shelf days per goods, set up by makeFirstDayShop.
        if (food())
            QCOMPARE(bookKeys(QStringLiteral("SELECT cargo || ':' || safeDays FROM tCargo ORDER BY cargo")),
                     (QStringList{"F001:180", "F002:7", "F003:3"}));
        // The steps run in this order because each uses the state the previous one left: stock
        // from the purchase, the sales bill from the till, and the still-open sales form. A failed
        // check returns only from its step, so the loop stops at the first failure.
        for (void (TstFirstDayTrades::*step)() : {&TstFirstDayTrades::purchase, &TstFirstDayTrades::sellAtTill,
                                                   &TstFirstDayTrades::stockList, &TstFirstDayTrades::salesStatistics,
                                                   &TstFirstDayTrades::reopen}) {
            (this->*step)();
            if (QTest::currentTestFailed())
                return;
        }
    }
};

// Creates the application and runs every slot: initTestCase, road once per data row with cleanup
// after it, then cleanupTestCase.
QTEST_MAIN(TstFirstDayTrades)
#include "tst_firstday_trades.moc"
