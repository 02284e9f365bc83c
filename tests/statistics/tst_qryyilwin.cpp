// The goods overview window on opened books: the refusal without a grouping,
// the columns by places and without, blank movement cells, the footer range,
// the size names of the book's series.
#include "Dataset.h"
#include "MessageSink.h"
#include "QryTestWindows.h"
#include "QryYilCargo.h"
#include "TavuPartsPYComboBox.h"

#include <QDateEdit>

namespace {

// A garment book with places, a transfer of 4 from 仓库 to 门店 in December and
// sales; goods A01 of the known series, B01 of an unknown one.
bool fillYil(Book &b)
{
    // Returns false before running any statement when the book fixture did not come up, so the
    // window below never opens on a missing book.
    if (!b.fx.ok)
        return false;
    // 门店 is registered as a place before fill runs, because the transfer names it as its trader
    // and the sale as its stock.
    b.fx.run({QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('门店', 1)")});
    if (!fill(b))
        return false;
    // The transfer moves 4 of B01, all in the second size column (SZ01 0, SZ02 4), from 仓库 to 门店
    // within December, so each place's row has exactly one of 调出 or 调入.
    b.state.cnMain.execute(QStringLiteral("INSERT INTO DBD(billID, dateD, stock, trader) VALUES(1, '2026-12-05', '仓库', '门店')"));
    b.state.cnMain.execute(QStringLiteral("INSERT INTO DBDdtl(billID, cargo, qty, SZ01, SZ02) VALUES(1, 'B01', 4, 0, 4)"));
    // A sale of 1 from 门店 on 12 December gives B01 a 销售 movement inside the queried month.
    b.state.cnMain.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader) VALUES(1, '2026-12-12', '门店', '客户丙')"));
    b.state.cnMain.execute(QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, SZ01, SZ02) VALUES(1, 'B01', 1, 0, 1)"));
    return true;
}

// Owns a filled garment book and the goods overview window shown for December; `ok` stays false if
// the filling fails or the window is never exposed, and each test checks it before touching `w`.
struct Window {
    Book book{TIndustry::Garment};
    std::unique_ptr<TFrmQryYilCargo> w;
    bool ok = false;
    Window()
    {
        if (!fillYil(book))
            return;
        book.state.FUseSetPrice = false;   // the tag price's column is the rules' test
        w = std::make_unique<TFrmQryYilCargo>(book.state);
        // Closing would otherwise delete the window that the unique_ptr still owns.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(1000, 600);
        w->show();
        // The dates are set once here, so every apply in the tests queries December only.
        w->QWdateB->setDate(day("2026-12-01"));
        w->QWdateE->setDate(day("2026-12-31"));
        ok = QTest::qWaitForWindowExposed(w.get());
    }
    // Sets exactly the named grouping boxes and clears all others, so no default grouping remains;
    // an empty list leaves none ticked.
    void tick(const QStringList &names)
    {
        for (QCheckBox *cb : w->groupBoxes())
            cb->setChecked(names.contains(cb->objectName()));
    }
    QString cell(int row, const QString &field) const
    {
        Dataset *ds = w->result();
        const DataField *f = ds->FindField(field);
        return f ? ds->displayTextAt(ds->rowIdAt(row), f->index()) : QStringLiteral("<none>");
    }
    // Scans the result in order and returns the first row whose 货号 matches and, when a place is
    // given, whose 地点 matches; -1 when no row does.
    int rowOf(const QString &cargo, const QString &place = {}) const
    {
        for (int r = 0; r < w->result()->RecordCount(); ++r)
            if (cell(r, QStringLiteral("货号")) == cargo && (place.isEmpty() || cell(r, QStringLiteral("地点")) == place))
                return r;
        return -1;
    }
};

}  // namespace

class TestQryYilWin : public QObject {
    Q_OBJECT

private slots:
    // Before any query the window hides the zero, sums and money-type options and leaves the
    // partner box disabled with no entry chosen.
    void criteriaView()
    {
        Window t;
        QVERIFY(t.ok);
        QVERIFY(t.w->QWShowZero->isHidden());
        QVERIFY(t.w->GbSums->isHidden());
        QVERIFY(t.w->GbMoneyType->isHidden());
        QVERIFY(!t.w->QWTrader->isEnabled());
        QCOMPARE(t.w->QWTrader->currentIndex(), -1);
        QCOMPARE(t.w->LblStock->text(), QStringLiteral("存货地点"));
        QStringList boxes;
        for (QCheckBox *cb : t.w->groupBoxes())
            if (!cb->isHidden())
                boxes << cb->objectName();
        // Garment book without the tag price: no batch, no tag price box.
        QCOMPARE(boxes, (QStringList{"QGstock", "QGcargo", "QGsizer", "QGattr1", "QGattr2", "QGattr3", "QGattr4", "QGattr5", "QGattr6"}));
        QVERIFY(!t.w->GrdMain->UsePopHCompQty());
        QVERIFY(!t.w->GrdMain->UsePopHCompMoney());
    }

    // With no grouping ticked, apply is refused with a single info message, no run starts, no
    // result exists and the pick panel stays shown.
    void noGroupingOnlyTellsSo()
    {
        Window t;
        QVERIFY(t.ok);
        t.tick({});
        ScriptedMessageSink sink;
        QVERIFY(!apply(*t.w));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("进销存一览查询，必须至少要选择一个角度！")});
        QCOMPARE(sink.count(RecordingMessageSink::Info), 1);
        QVERIFY(!t.w->running());
        QVERIFY(!t.w->result());
        QVERIFY(!t.w->PnlPick->isHidden());
    }

    // Columns with and without places; blank movements; footers from 期初 to 期末.
    void columnsAndTexts_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("goods") << QStringList{"QGcargo"}
                               << QStringList{"货号", "品名", "单位", "期初", "进货", "销售", "期末", "库存可售天数"};
        QTest::newRow("place and goods") << QStringList{"QGstock", "QGcargo"}
                                         << QStringList{"地点", "货号", "品名", "单位", "期初", "进货", "调入", "调出", "销售", "期末", "库存可售天数"};
        QTest::newRow("goods and sizes") << QStringList{"QGcargo", "QGsizer"}
                                         << QStringList{"货号", "品名", "单位", "尺码", "期初", "进货", "销售", "期末", "库存可售天数"};
    }
    void columnsAndTexts()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, titles);
        Window t;
        QVERIFY(t.ok);
        t.tick(boxes);
        QVERIFY(apply(*t.w));
        QCOMPARE(columnTitles(*t.w->GrdMain), titles);
        // Only the columns from 期初 through 期末 carry a sum footer: in the "goods" titles 期初 is
        // index 3 and 期末 index 6, so columns 3 to 6 sum and 货号, 品名, 单位 and 库存可售天数 do not.
        const int last = t.w->GrdMain->ColumnCount() - 1;
        for (int c = 0; c <= last; ++c) {
            const bool footer = c >= titles.indexOf(QStringLiteral("期初")) && c <= titles.indexOf(QStringLiteral("期末"));
            QCOMPARE(t.w->GrdMain->Column(c).footerType == FooterValueType::Sum, footer);
        }
        if (boxes.contains(QStringLiteral("QGstock"))) {
            // With places, B01 appears once at 仓库 and once at 门店; a movement a place did not have
            // shows blank, not 0.
            const int from = t.rowOf(QStringLiteral("B01"), QStringLiteral("仓库")), to = t.rowOf(QStringLiteral("B01"), QStringLiteral("门店"));
            QVERIFY(from >= 0 && to >= 0);
            QCOMPARE(t.cell(from, QStringLiteral("调出")), QStringLiteral("4"));
            QCOMPARE(t.cell(from, QStringLiteral("调入")), QString());
            QCOMPARE(t.cell(to, QStringLiteral("调入")), QStringLiteral("4"));
            QCOMPARE(t.cell(to, QStringLiteral("进货")), QString());
            shot(*t.w, "yil-place-goods.png");
        } else if (boxes.contains(QStringLiteral("QGsizer"))) {
            // Pairs each row's goods with its size name to check the order and which sizes get a
            // row.
            QStringList sizes;
            for (int r = 0; r < t.w->result()->RecordCount(); ++r)
                sizes << t.cell(r, QStringLiteral("货号")) + u':' + t.cell(r, QStringLiteral("尺码"));
            // A01 of the known series (大, 小); B01's series is unknown; no row for a size that is 0 throughout.
            QCOMPARE(sizes, (QStringList{"A01:大", "A01:小", "B01:"}));
            shot(*t.w, "yil-goods-sizes.png");
        } else {
            // Without places, A01 has one row for the whole book.
            const int a = t.rowOf(QStringLiteral("A01"));
            QVERIFY(a >= 0);
            // A01 bought 4 in December and sold nothing, so 销售 is blank and 库存可售天数 shows 99999.
            QCOMPARE(t.cell(a, QStringLiteral("进货")), QStringLiteral("4"));
            QCOMPARE(t.cell(a, QStringLiteral("销售")), QString());
            QCOMPARE(t.cell(a, QStringLiteral("库存可售天数")), QStringLiteral("99999"));
        }
    }
};

QTEST_MAIN(TestQryYilWin)
#include "tst_qryyilwin.moc"
