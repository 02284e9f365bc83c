// The goods stock and money balance windows on a real opened book: the boxes,
// the source, the floating button over the current row, the list it opens
// (opening value, rows, a new list date), its rights and its bill opening.
#include "BookState.h"
#include "Clock.h"
#include "Dataset.h"
#include "QryTestWindows.h"
#include "QryUnnCargo.h"
#include "QryUnnMoney.h"
#include "TavuPartsPYComboBox.h"
#include "TavuPartsQGrid.h"
#include "common/BookFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using Bill = BookFixture::Bill;

namespace {

// Places A and B, a customer and a franchise shop; purchases, a transfer of 5
// from A to B, sales and a receipt.
bool fillBalances(Book &b)
{
    if (!b.fx.ok)
        return false;
    BookFixture &fx = b.fx;
    fx.run({QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('A', 1), ('B', 1), ('供甲', 2), ('客乙', 3), ('加盟丙', 4)")});
    fx.addBills({
        {"JHD", 1, day("2026-09-01"), "A", "供甲", {{"G1", 20, 200, {10, 10}}, {"G2", 4, 40, {4, 0}}}},
        {"XSD", 1, day("2026-11-05"), "A", "客乙", {{"G1", 3, 45, {3, 0}}}},
        {"DBD", 1, day("2026-11-20"), "A", "B", {{"G1", 5, 50, {5, 0}}}},
        {"DBD", 2, day("2026-12-02"), "A", "加盟丙", {{"G2", 2, 24, {2, 0}}}},
        {"DBD", 3, day("2026-12-05"), "加盟丙", "A", {{"G2", 1, 12, {1, 0}}}},
    });
    fx.run({QStringLiteral("INSERT INTO SKD(billID, dateD, stock, trader, actMoney) VALUES(1, '2026-12-08', '现金', '加盟丙', 5)")});
    return b.open();
}

// Moves to a row and lets the grid draw it.
void selectRow(TFrmAncQry &w, int pos)
{
    Dataset *ds = w.result();
    ds->First();
    for (int i = 0; i < pos; ++i)
        ds->Next();
    w.GrdMain->grab();
    QCoreApplication::processEvents();
}

bool openList(TFrmAncQryUnn &w)
{
    QSignalSpy ended(&w, &TFrmAncQryUnn::listYEnded);
    w.BtnListYSelf->click();
    if (ended.isEmpty() && !ended.wait(20000))
        return false;
    return ended.first().first().toBool();
}

QStringList listLines(const TFrmAncQryUnn &w)
{
    QStringList out;
    Dataset *ds = w.listY();
    for (int i = 0; ds && i < ds->RecordCount(); ++i) {
        QStringList row;
        for (int f = 0; f < ds->FieldCount(); ++f)
            row << ds->textAt(ds->rowIdAt(i), f);
        out << row.join(u'|');
    }
    return out;
}

void tick(TFrmAncQry &w, const QStringList &names)
{
    for (const QString &n : names)
        w.box(n)->setChecked(true);
}

}  // namespace

class TestQryUnnWin : public QObject {
    Q_OBJECT

private slots:
    void init() { Clock::setNow(QDateTime(day("2026-12-17"), QTime(10, 0))); }
    void cleanup() { Clock::reset(); }

    void cargoWindow()
    {
        Book b(TIndustry::Garment);
        QVERIFY(fillBalances(b));
        b.state.FCargoOral = QStringLiteral("货品");
        TFrmQryUnnCargo w(b.state);
        w.resize(900, 600);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("货品库存统计"));
        QStringList boxes;
        for (QCheckBox *cb : w.groupBoxes())
            boxes << cb->objectName();
        QCOMPARE(boxes, (QStringList{"QGcargo", "QGattr3", "QGattr2", "QGattr1", "QGattr4", "QGattr5", "QGattr6", "QGstock", "QGsetPrice",
                                     "QGlotDate", "QGsizer"}));
        QVERIFY(!w.QWTrader->isEnabled() && w.GbMoneyType->isHidden() && !w.QWdateB->isEnabled());
        QCOMPARE(w.ListYDate->date(), day("2026-10-31"));
        QCOMPARE(w.QWStock->count(), 3);   // "----不限----", A, B

        // Without places the stock is summed over them (transfers cancel) and no list is offered.
        tick(w, {"QGcargo"});
        QVERIFY(apply(w));
        QVERIFY(w.lastAssembly().sql.contains(QStringLiteral("qUKCnoDB")));
        selectRow(w, 0);
        QVERIFY(w.BtnListY->isHidden());

        // By goods and place: the button over the current row's quantity, the list of that row.
        w.AcMainReQuery->trigger();
        tick(w, {"QGstock", "QGsizer"});
        QVERIFY(apply(w));
        QVERIFY(w.lastAssembly().sql.contains(QStringLiteral("qUKCbyDB")));
        QCOMPARE(w.PnlListY->isHidden(), true);
        selectRow(w, 0);   // G1 at A: 20 - 3 - 5
        QVERIFY(w.BtnListY->isVisible());
        QCOMPARE(w.BtnListYSelf->toolTip(), QStringLiteral("库存不对吗？"));
        QVERIFY(openList(w));
        QVERIFY(w.PnlListY->isVisible());
        QCOMPARE(listLines(w), (QStringList{"2026-11-05|销售|1||-3", "2026-11-20|调拨|1||-5"}));
        QCOMPARE(w.ListYValue->text(), QStringLiteral("20"));
        QCOMPARE(w.listY()->Fields(1).DisplayText(), QStringLiteral("销售"));
        QStringList header;
        w.DoPrintListYHeader(header);
        QCOMPARE(header, (QStringList{"《货品库存统计对账》", "期初日期：2026-10-31", "期初值：20", "期末日期：2026-12-17", "期末值：12"}));
        shot(w, "cargo-list.png");

        // A new list date refills the list of the same row.
        QSignalSpy ended(&w, &TFrmAncQryUnn::listYEnded);
        w.ListYDate->setDate(day("2026-11-10"));
        QTest::keyClick(w.ListYDate, Qt::Key_Return);
        QVERIFY(ended.wait(20000));
        QCOMPARE(w.ListYValue->text(), QStringLiteral("17"));
        QCOMPARE(listLines(w), (QStringList{"2026-11-20|调拨|1||-5"}));

        // B's list has the transfer as +5; another row closes the list.
        selectRow(w, 1);
        QVERIFY(w.PnlListY->isHidden());
        QCOMPARE(w.result()->Fields(w.lastAssembly().colStock).AsString(), QStringLiteral("B"));
        QVERIFY(openList(w));
        QCOMPARE(listLines(w), (QStringList{"2026-11-20|调拨|1||5"}));

        // The list's print and export follow the window's rights.
        QVERIFY(w.AcListYPrint->isEnabled() && w.AcListYExport->isEnabled());
        b.state.RightQ[6][2] = false;
        b.state.RightQ[6][3] = false;
        QVERIFY(openList(w));
        QVERIFY(!w.AcListYPrint->isEnabled() && !w.AcListYExport->isEnabled());

        // "重新查询" hides the list.
        w.AcMainReQuery->trigger();
        QVERIFY(w.PnlListY->isHidden() && w.BtnListY->isHidden());
    }

    void moneyWindow()
    {
        Book b(TIndustry::Spares);
        QVERIFY(fillBalances(b));
        TFrmQryUnnMoney w(b.state);
        w.resize(900, 600);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("钱款结余统计"));
        QVERIFY(w.GbSels->isHidden() && w.GbSums->isHidden() && w.QWCargo->isHidden());
        QCOMPARE(w.QWShowZero->text(), QStringLiteral("余额为零也显示"));
        w.RbYS->setChecked(true);
        QCOMPARE(w.QryNameCn, QStringLiteral("应收统计"));
        QVERIFY(apply(w));
        QCOMPARE(w.result()->RecordCount(), 2);   // 加盟丙 24 - 12 - 5, 客乙 45
        selectRow(w, 0);
        QVERIFY(w.BtnListY->isVisible());
        QCOMPARE(w.BtnListYSelf->toolTip(), QStringLiteral("金额不对吗？"));
        QVERIFY(openList(w));
        QCOMPARE(w.ListYValue->text(), QStringLiteral("0.00"));
        QCOMPARE(listLines(w), (QStringList{"2026-12-02|调拨发货|2||24", "2026-12-05|调拨退货|3||-12", "2026-12-08|收款|1||-5"}));
        QCOMPARE(w.listY()->Fields(1).DisplayText(), QStringLiteral("调拨发货"));
        shot(w, "money-list.png");

        // A double-click opens the delivered transfer; a return opens nothing.
        QStringList opened;
        w.OpenListBill = [&](const QString &code, int id) { opened << code + QString::number(id); };
        w.listY()->First();
        w.EvtGrdListYOnDblClick();
        w.listY()->Next();
        w.EvtGrdListYOnDblClick();
        w.listY()->Next();
        w.EvtGrdListYOnDblClick();
        QCOMPARE(opened, (QStringList{"DBD2", "SKD1"}));
        QStringList header;
        w.DoPrintListYHeader(header);
        QCOMPARE(header.first(), QStringLiteral("《应收统计对账》"));
        QCOMPARE(header.last().left(4), QStringLiteral("期末值："));
    }
};

QTEST_MAIN(TestQryUnnWin)
#include "tst_qryunnwin.moc"
