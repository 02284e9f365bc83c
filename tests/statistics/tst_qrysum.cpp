// The six bill-sum windows on real opened books: their settings, labels and
// pick lists, the payments by year and month, and the open-bill button over
// the current row's bill number.
#include "AncQrySum.h"
#include "Clock.h"
#include "DataField.h"
#include "Dataset.h"
#include "MessageSink.h"
#include "QryTestBills.h"
#include "QryTestRun.h"
#include "QryTestWindows.h"
#include "TavuPartsPYComboBox.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

#include <memory>

namespace {

// Collects every item text of the pick list in index order, so a whole list can be checked with
// one QCOMPARE; an empty box gives an empty list.
QStringList items(const TPYComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// The grid cell of the current row's bill number, in the viewport.
QRect billCell(const TFrmAncQry &w)
{
    // The open-bill button's expected place is built from this rectangle: the current row's cell
    // in the column that logicalOfColumn(0) returns, whatever column is current.
    const QModelIndex current = w.GrdMain->currentIndex();
    return w.GrdMain->visualRect(current.sibling(current.row(), w.GrdMain->logicalOfColumn(0)));
}

}  // namespace

class TestQrySum : public QObject {
    Q_OBJECT

private slots:
    // Each test runs with the clock fixed at 2026-12-17 10:00, so any date a window takes from
    // "now" is the same on every run; cleanup puts the real clock back.
    void init() { Clock::setNow(QDateTime(day("2026-12-17"), QTime(10, 0))); }
    void cleanup() { Clock::reset(); }

    void windows_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<QStringList>("traders");
        // Every pick list starts with the no-limit entry. The DBD row uses the place list on both
        // sides, and the three money windows show accounts where the goods windows show places.
        const QString all = AncQryNoLimit;
        const QStringList own{all, "仓库"}, suppliers{all, "供应商乙", "供应商甲"}, customers{all, "客户丙"},
            accounts{all, "现金"};
        // Each row gives the code, the expected FQueryIndex (0 to 5, in this order), the title,
        // the two label texts and the full place and trader lists.
        QTest::newRow("JHD") << "JHD" << 0 << "进货统计" << QStringList{"进货地点", "供货厂商"} << own << suppliers;
        QTest::newRow("DBD") << "DBD" << 1 << "调拨统计" << QStringList{"调出地点", "调入地点"} << own << own;
        QTest::newRow("XSD") << "XSD" << 2 << "销售统计" << QStringList{"销售地点", "购货客户"} << own << customers;
        QTest::newRow("FKD") << "FKD" << 3 << "付款统计" << QStringList{"银行账户", "供货厂商"} << accounts << suppliers;
        QTest::newRow("SZD") << "SZD" << 4 << "收支统计" << QStringList{"银行账户", "收支地点"} << accounts << own;
        QTest::newRow("SKD") << "SKD" << 5 << "收款统计" << QStringList{"银行账户", "购货客户"} << accounts << customers;
    }

    // Each window's index, title, labels (copied into the place and trader
    // boxes) and lists; the money windows have no quantity comparison.
    void windows()
    {
        QFETCH(QString, code);
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, places);
        QFETCH(QStringList, traders);
        Book b(TIndustry::Garment);
        // An account is inserted before fill so the money windows' account lists hold 现金 after the
        // no-limit entry.
        b.fx.run({QStringLiteral("INSERT INTO tBanker(banker) VALUES('现金')")});
        QVERIFY(fill(b));
        std::unique_ptr<TFrmAncQry> w(NewQrySumWindow(b.state, code));
        QVERIFY(w);
        // Delete-on-close is turned off so the unique_ptr stays the only owner; a close would
        // otherwise delete the window and the pointer would delete it again.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QCOMPARE(w->objectName(), QStringLiteral("FrmQrySum") + code);
        QCOMPARE(w->FQueryIndex, index);
        QCOMPARE(w->windowTitle(), title);
        QCOMPARE((QStringList{w->LblStock->text(), w->LblTrader->text()}), labels);
        QCOMPARE((QStringList{w->box("QGstock")->text(), w->box("QGtrader")->text()}), labels);
        QCOMPARE(items(w->QWStock), places);
        QCOMPARE(items(w->QWTrader), traders);
        // Indexes 0 to 2 are the goods windows (JHD, DBD, XSD). Only these have the quantity
        // comparison in the grid and a visible goods box.
        const bool goods = index <= 2;
        QCOMPARE(w->GrdMain->UsePopHCompQty(), goods);
        QCOMPARE(!w->QWCargo->isHidden(), goods);
        const QCheckBox *vip = w->box(QStringLiteral("QGrowVip"));
        // A missing VIP box passes as well as a hidden one; only XSD must show it.
        QCOMPARE(vip && !vip->isHidden(), code == QLatin1String("XSD"));
        // A code outside the six gives no window at all.
        QVERIFY(!NewQrySumWindow(b.state, QStringLiteral("PDD")));
    }

    // Payments over a turn of the year by 年份 and 月份: two groups of integers.
    void paymentsByYearAndMonth()
    {
        Book b(TIndustry::Spares);
        // Two December 2024 payments (10.25 + 5 = 15.25), one in January 2025 (7.5), and one on
        // 2025-02-01 that the end date of 2025-01-31 leaves out.
        b.fx.run({QStringLiteral("INSERT INTO FKD(billID, dateD, trader, actMoney) VALUES"
                                 "(1, '2024-12-05', '供应商甲', 10.25), (2, '2024-12-30', '供应商甲', 5),"
                                 "(3, '2025-01-02', '供应商乙', 7.5), (4, '2025-02-01', '供应商乙', 100)")});
        QVERIFY(fill(b));
        std::unique_ptr<TFrmAncQry> w(NewQrySumWindow(b.state, QStringLiteral("FKD")));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        w->QWdateB->setDate(day("2024-12-01"));
        w->QWdateE->setDate(day("2025-01-31"));
        w->box("QGyearD")->setChecked(true);
        w->box("QGmonthD")->setChecked(true);
        QVERIFY(apply(*w));
        // The year and month rows come out as 2024|12 and 2025|1. The footer of the money column
        // is 15.25 + 7.5 = 22.75.
        QCOMPARE(datasetLines(*w->result()), (QStringList{"2024|12|15.25", "2025|1|7.5"}));
        for (int f : {0, 1})
            QCOMPARE(w->result()->Fields(f).dataType(), DbType::Integer);
        QCOMPARE(w->GrdMain->footerText(2), QStringLiteral("22.75"));
    }

    // The button follows the current row, scrolling and row heights, hides out
    // of view, after "重新查询" and without 单据号; a click opens the row's bill.
    void openBillButton()
    {
        // The bill main window must be up before the click, since the opened bill form is looked
        // up in it and its message sink must stay empty.
        BillMain bills;
        QVERIFY(bills.ok);
        Book b(TIndustry::Garment);
        QList<Bill> many;
        for (int id = 10; id < 50; ++id)
            many.append({"JHD", id, day("2026-12-05"), "仓库", "供应商甲", {{"A01", 1, 1}}});
        b.fx.addBills(many);
        QVERIFY(fill(b));
        std::unique_ptr<TFrmAncQry> w(NewQrySumWindow(b.state, QStringLiteral("JHD")));
        auto *sum = static_cast<TFrmAncQrySum *>(w.get());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // The size is fixed and exposure awaited because visualRect and row heights only hold once
        // the grid is laid out on screen.
        w->resize(900, 500);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->box("QGbillID")->setChecked(true);
        w->box("QGdateD")->setChecked(true);
        QVERIFY(apply(*w));
        // The result is grouped by bill number and date.
        QCOMPARE(w->result()->RecordCount(), 42);
        // Placed means the button is shown, is a child of the grid's viewport, and is a square one
        // row high set 1 pixel inside the bill cell. For example, a 40-pixel row gives a 40x40
        // button at the cell's left+1, top+1.
        const auto placed = [&] {
            const QRect cell = billCell(*w);
            const int h = w->GrdMain->rowHeight(w->GrdMain->currentIndex().row());
            return sum->PnlOpenBill->isVisible() && sum->PnlOpenBill->parentWidget() == w->GrdMain->viewport() &&
                   sum->PnlOpenBill->geometry() == QRect(cell.left() + 1, cell.top() + 1, h, h);
        };
        QVERIFY(placed());
        shot(*w, "openbill.png");
        // The current row moves to 3 with column 1 current, yet the button must follow to row 3's
        // bill-number cell.
        w->GrdMain->setCurrentIndex(w->GrdMain->currentIndex().sibling(3, 1));
        QVERIFY(placed());
        QCOMPARE(sum->PnlOpenBill->y(), billCell(*w).top() + 1);
        // Growing row 3 to 40 pixels must grow the button with it.
        w->GrdMain->verticalHeader()->resizeSection(3, 40);
        QVERIFY(placed());
        QCOMPARE(sum->PnlOpenBill->height(), 40);
        // At the bottom of 42 rows in a 500-pixel window, row 3 is scrolled out of the viewport
        // and the button hides.
        w->GrdMain->verticalScrollBar()->setValue(w->GrdMain->verticalScrollBar()->maximum());
        QVERIFY(!sum->PnlOpenBill->isVisible());   // the row is out of view
        w->GrdMain->scrollTo(w->GrdMain->currentIndex());
        QVERIFY(placed());
        // A smaller window lays the grid out again, and the button must keep to the cell.
        w->resize(700, 400);
        QVERIFY(placed());

        // The row's bill number to the bill window of the purchases.
        w->result()->moveToPosition(3);
        // The dataset cursor is put on row 3, the current grid row, so the bill number read
        // through lastAssembly's bill column is the one the click sends.
        const int billID = int(w->result()->Fields(w->lastAssembly().colBillID).AsInteger());
        sum->BtnOpenBill->click();
        auto *bill = dynamic_cast<TFrmDatOpened *>(bills.main->form(QStringLiteral("TFrmDatJHD")));
        QVERIFY(bill);
        // The opened purchase bill form must have recorded a call carrying this bill number.
        QVERIFY(bill->calls.contains(QStringLiteral("75:%1").arg(billID)));
        QCOMPARE(bills.sink.texts(), QStringList());

        // After a requery the button stays hidden until a row is current again. Once 单据号 is
        // unticked the result has no bill column, so apply shows no button.
        w->AcMainReQuery->trigger();
        QVERIFY(!sum->PnlOpenBill->isVisible());
        w->box("QGbillID")->setChecked(false);
        QVERIFY(apply(*w));
        QVERIFY(!sum->PnlOpenBill->isVisible());
    }
};

QTEST_MAIN(TestQrySum)
#include "tst_qrysum.moc"
