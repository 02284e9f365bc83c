// The statistics base window on a real opened book, through a purchase
// statistics leaf and a money-type balance leaf made here: the new window,
// the pick lists, the money types, applying, the views, failures, cancel and
// size titles.
#include "AncQSumCargo.h"
#include "AncQryUnn.h"
#include "BookState.h"
#include "Clock.h"
#include "Dataset.h"
#include "MessageSink.h"
#include "TavuPartsPYComboBox.h"
#include "TavuPartsQGrid.h"
#include "QryTestWindows.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Each slot builds its own filled book and window; init fixes the clock before every slot and
// cleanup restores it after.
class TestAncQry : public QObject {
    Q_OBJECT

private slots:
    // With today fixed at 2026-12-17, the default range checked in newWindow comes out as
    // 2026-11-17 to 2026-12-17.
    void init() { Clock::setNow(QDateTime(day("2026-12-17"), QTime(10, 0))); }
    void cleanup() { Clock::reset(); }

    void newWindow()
    {
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        // Set before the window is built; the tag price boxes "QGsetPrice" and "QMset" are then
        // expected to show.
        b.state.FUseSetPrice = true;
        TFrmQrySumTest w(b.state);
        w.resize(1000, 700);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("进货统计"));
        QCOMPARE(w.QWdateB->date(), day("2026-11-17"));
        QCOMPARE(w.QWdateE->date(), day("2026-12-17"));
        // A new window offers apply and help; lists and range on "----不限----".
        QVERIFY(w.BtnApply->isVisible() && w.BtnHelp->isVisible() && !w.BtnCancel->isVisible());
        QCOMPARE(w.PnlApply->size(), QSize(276, 138));
        // The apply panel keeps its fixed size and is centred across the window: at a width of
        // 1000 its x is (1000 - 276) / 2 = 362.
        QCOMPARE(w.PnlApply->x(), (w.width() - 276) / 2);
        QVERIFY(w.PnlApply->y() >= w.PnlPick->height());
        QCOMPARE(w.QWStock->currentText(), QStringLiteral("----不限----"));
        QCOMPARE(w.QWTrader->currentText(), QStringLiteral("----不限----"));
        // From fill: the blank item plus the one own place 仓库 (defType 1); the traders are the
        // blank plus the two suppliers (defType 2), with 客户丙 (defType 3) left out.
        QCOMPARE(w.QWStock->count(), 2);    // own places
        QCOMPARE(w.QWTrader->count(), 3);   // suppliers
        QCOMPARE(w.QWCargo->placeholderText(), QStringLiteral("----不限----"));
        // The lookups are left unfiltered on their first row.
        QVERIFY(!b.state.tdNeter.Filtered());
        QCOMPARE(b.state.tdNeter.RecNo(), 1);
        // Boxes by trade and options: sizes in garments, tag price boxes while it is used.
        QVERIFY(!w.box("QGsizer")->isHidden());
        QVERIFY(w.box("QGlotDate")->isHidden());
        QVERIFY(w.box("QGrowVip")->isHidden());
        QVERIFY(!w.box("QGsetPrice")->isHidden());
        QVERIFY(!w.box("QMset")->isHidden());
        QVERIFY(w.GbSums->isVisible());
        // Nothing of the criteria view is cut.
        for (QGroupBox *g : {w.GbCons, w.GbSels, w.GbSums})
            QVERIFY(g->geometry().bottom() < w.PnlPick->height());
        // The criteria panel must end above the apply panel so the two never overlap.
        QVERIFY(w.PnlPick->geometry().bottom() < w.PnlApply->y());
        shot(w, "criteria.png");
    }

    void moneyRightHidesMoneyBoxes()
    {
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        // Cleared before the window is built, which hides the money group box.
        b.state.RightQ[0][1] = false;
        TFrmQrySumTest w(b.state);
        w.show();
        QVERIFY(!w.GbSums->isVisible());
        w.box("QMact")->setChecked(true);
        w.box("QGcargo")->setChecked(true);
        // QMact is ticked directly, yet the result still has no money column: colMoney is -1 and
        // there is no "金额" title.
        QVERIFY(apply(w));
        QCOMPARE(w.lastAssembly().colMoney, -1);
        QVERIFY(!columnTitles(*w.GrdMain).contains(QStringLiteral("金额")));
    }

    void beginAfterEnd()
    {
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        ScriptedMessageSink sink;
        TFrmQrySumTest w(b.state);
        w.show();
        w.QWdateB->setDate(day("2026-12-18"));
        QSignalSpy ended(&w, &TFrmAncQry::queryEnded);
        w.BtnApply->click();
        // Checked right after the click with no wait: the refusal is signalled synchronously,
        // before any run starts.
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("开始日期不能晚于截止日期！")});
        QVERIFY(!w.running());
        // After the refusal the criteria view stays as it was, with no progress text and no grid.
        QVERIFY(w.PnlPick->isVisible() && w.BtnApply->isVisible() && w.BtnHelp->isVisible());
        QVERIFY(w.LblApply->text().isEmpty());
        QVERIFY(!w.GrdMain->isVisible());
    }

    // Applying, "重新查询", a changed date and "回到上次查询结果"; then a failed
    // run and a cancelled one leave panel, criteria and last result as they were.
    void viewsAndFailures()
    {
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        ScriptedMessageSink sink;
        TFrmQrySumTest w(b.state);
        w.resize(1000, 700);
        w.show();
        w.box("QGbillID")->setChecked(true);
        w.box("QGdateD")->setChecked(true);
        w.box("QMact")->setChecked(true);
        QVERIFY(apply(w));
        QVERIFY(w.GrdMain->isVisible() && w.PnlDeal->isVisible());
        QVERIFY(!w.PnlPick->isVisible() && !w.PnlApply->isVisible());
        // The two ticked group boxes, bill number and date.
        QCOMPARE(w.QGrpCols, 2);
        QCOMPARE(columnTitles(*w.GrdMain), (QStringList{"单据号", "日期", "数量", "金额"}));
        QCOMPARE(w.GrdMain->Column(1).footerType, FooterValueType::None);
        QCOMPARE(w.GrdMain->Column(2).footerType, FooterValueType::Sum);
        QCOMPARE(w.GrdMain->Column(3).width, 80);
        // Fill's two purchase bills, both inside the default range: quantities 3 + 5 + 1 = 9 and
        // money 30 + 50 + 10.5 = 90.50.
        QCOMPARE(w.GrdMain->footerText(2), QStringLiteral("9"));
        QCOMPARE(w.GrdMain->footerText(3), QStringLiteral("90.50"));
        Dataset *first = w.result();
        // One row per bill when grouped by bill number and date.
        QCOMPARE(first->RecordCount(), 2);
        shot(w, "result.png");

        w.AcMainReQuery->trigger();
        // Back on the criteria, cancel is offered because a last result exists to return to.
        QVERIFY(w.PnlPick->isVisible() && w.BtnApply->isVisible() && w.BtnCancel->isVisible());
        QVERIFY(!w.BtnHelp->isVisible() && !w.GrdMain->isVisible());
        w.QWdateB->setDate(day("2026-12-05"));
        // Cancel goes back to the kept result without running, so the changed date is not applied
        // and the same Dataset object is still shown.
        w.BtnCancel->click();
        QVERIFY(w.GrdMain->isVisible() && !w.PnlPick->isVisible());
        QCOMPARE(w.result(), first);
        QCOMPARE(first->RecordCount(), 2);

        // A run made to fail: the message, the panel with its buttons, the criteria, the last result.
        w.AcMainReQuery->trigger();
        // The purchase sums read the bill tables themselves, not the view.
        b.state.cnMain.execute(QStringLiteral("DROP TABLE JHDdtl"));
        // With the detail table dropped the run fails and exactly one message, naming the table,
        // reaches the sink.
        QVERIFY(!apply(w));
        QCOMPARE(sink.log.size(), 1);
        QVERIFY2(sink.texts().first().contains(QStringLiteral("JHDdtl")), qPrintable(sink.texts().first()));
        QVERIFY(w.PnlPick->isVisible() && w.BtnApply->isVisible() && w.BtnCancel->isVisible());
        QVERIFY(!w.BtnHelp->isVisible() && w.LblApply->text().isEmpty() && !w.PrgApply->isVisible());
        // The begin date changed before the failure is kept.
        QCOMPARE(w.QWdateB->date(), day("2026-12-05"));
        QCOMPARE(w.result(), first);

        // Cancelled at once: no message, the same.
        QSignalSpy ended(&w, &TFrmAncQry::queryEnded);
        w.BtnApply->click();
        // The run is asynchronous, so it is still going right after the click and Escape can reach
        // it.
        QVERIFY(w.running());
        QVERIFY(w.LblApply->text() == QStringLiteral("正在查询，请稍候……") && w.BtnStop->isVisible());
        shot(w, "running.png");
        QTest::keyClick(&w, Qt::Key_Escape);
        // queryEnded may already have fired before wait is called, hence the fallback to isEmpty.
        QVERIFY(ended.wait(20000) || !ended.isEmpty());
        QCOMPARE(ended.first().first().toBool(), false);
        // Still one message: a cancelled run adds none.
        QCOMPARE(sink.log.size(), 1);
        QVERIFY(w.PnlPick->isVisible() && w.BtnApply->isVisible() && w.BtnCancel->isVisible());
        QCOMPARE(w.result(), first);
        // The first result was never replaced, so cancel returns to it.
        w.BtnCancel->click();
        QCOMPARE(first->RecordCount(), 2);
    }

    // Titles of the size columns follow the current row's series.
    void sizeTitles()
    {
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        TFrmQrySumTest w(b.state);
        w.resize(1100, 700);
        w.show();
        w.box("QGcargo")->setChecked(true);
        w.box("QGsizer")->setChecked(true);
        QVERIFY(apply(w));
        const TQryAssembly &a = w.lastAssembly();
        // Size columns start at 5; columns 0 to 3 carry the titles checked next.
        QCOMPARE(a.colFirstSize, 5);
        QCOMPARE(columnTitles(*w.GrdMain).mid(0, 4), (QStringList{"货号", "品名", "单位", "尺码系列"}));
        Dataset *ds = w.result();
        ds->First();
        QCOMPARE(ds->Fields(0).AsString(), QStringLiteral("A01"));
        QCOMPARE(columnTitles(*w.GrdMain).mid(5), (QStringList{"大", "小"}));   // "known" found without case
        // A01's second size sums to 2; B01's first is 0 and shows blank.
        ds->Next();
        QCOMPARE(ds->Fields(0).AsString(), QStringLiteral("B01"));
        // B01's series 'OTHER' has no row in sysSizeType, since fill left only KNOWN there, so the
        // generic titles are shown.
        QCOMPARE(columnTitles(*w.GrdMain).mid(5), (QStringList{"S01", "S02"}));
        QCOMPARE(ds->Fields(5).Text(), QString());
        QCOMPARE(ds->Fields(6).Text(), QStringLiteral("5"));
        ds->First();
        // Moving back to A01 switches the titles back, so they follow the current row both ways.
        QCOMPARE(columnTitles(*w.GrdMain).mid(5), (QStringList{"大", "小"}));
        shot(w, "sizes.png");
    }

    void moneyTypes()
    {
        // A Spares book, where fill writes no size series.
        Book b(TIndustry::Spares);
        QVERIFY(fill(b));
        b.state.cnMain.execute(QStringLiteral("INSERT INTO tBanker(banker) VALUES('现金'), ('工行')"));
        TFrmQryUnnTest w(b.state);
        w.show();
        QVERIFY(w.QWStock->isEnabled());
        QCOMPARE(w.QWStock->currentText(), QStringLiteral("----不限----"));
        // DoFillPicks in the test leaf fills this list from tBanker: the blank item plus 现金 and
        // 工行.
        QCOMPARE(w.QWStock->count(), 3);
        // On the initial money type only the banker list is live; the trader list has no selection
        // and the dates are disabled.
        QVERIFY(!w.QWTrader->isEnabled());
        QCOMPARE(w.QWTrader->currentIndex(), -1);
        QVERIFY(!w.QWdateB->isEnabled());

        w.RbYF->setChecked(true);
        QCOMPARE(w.LblTrader->text(), QStringLiteral("应付厂商"));
        QVERIFY(w.QWTrader->isEnabled() && !w.QWStock->isEnabled());
        // Switching to payables moves the choice to the trader list: the banker list loses its
        // selection and the trader list takes its first item.
        QCOMPARE(w.QWStock->currentIndex(), -1);
        QCOMPARE(w.QWTrader->count(), 3);
        QCOMPARE(w.QWTrader->currentIndex(), 0);
        QCOMPARE(w.QryNameCn, QStringLiteral("应付统计"));
        w.RbYK->setChecked(true);
        QVERIFY(!w.QWTrader->isEnabled());
        QCOMPARE(w.QWTrader->currentIndex(), -1);
        QVERIFY(w.QWStock->isEnabled());
        QCOMPARE(w.QWStock->currentText(), QStringLiteral("----不限----"));
        QCOMPARE(w.QryNameEn, QStringLiteral("qUYK"));
        // The payables list keeps a remembered partner across a refresh.
        w.RbYF->setChecked(true);
        w.QWTrader->setCurrentText(QStringLiteral("供应商乙"));
        w.DoRefreshPickList();
        // The chosen partner survives a refresh as long as it still exists.
        QCOMPARE(w.QWTrader->currentText(), QStringLiteral("供应商乙"));
        QCOMPARE(w.QWStock->currentIndex(), -1);
    }

    // A remembered partner deleted meanwhile falls back to the first item.
    void deletedPartner()
    {
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        TFrmQrySumTest w(b.state);
        w.show();
        w.QWTrader->setCurrentText(QStringLiteral("供应商乙"));
        QCOMPARE(w.QWTrader->currentText(), QStringLiteral("供应商乙"));
        w.DoRefreshPickList();
        QCOMPARE(w.QWTrader->currentText(), QStringLiteral("供应商乙"));
        b.state.cnMain.execute(QStringLiteral("DELETE FROM tNeter WHERE neter='供应商乙'"));
        w.DoRefreshPickList();
        // After the partner is deleted the refresh drops it, 3 items become 2, and the selection
        // falls to the first item.
        QCOMPARE(w.QWTrader->currentIndex(), 0);
        QCOMPARE(w.QWTrader->count(), 2);
    }

    void goodsRangeHelp()
    {
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        // The goods column name set on the book replaces the default name in the help text.
        b.state.FColNameCargo = QStringLiteral("款号");
        TFrmQrySumTest w(b.state);
        // Paragraphs are separated by "\r\r" and lines within a paragraph by a single "\r"; the
        // third paragraph is not checked.
        const QStringList paragraphs = w.goodsRangeHelp().split(QStringLiteral("\r\r"));
        QCOMPARE(paragraphs.size(), 4);
        QCOMPARE(paragraphs[0], QStringLiteral("　　有三种方式，可以表示统计哪些范围的款号："));
        QCOMPARE(paragraphs[1], QStringLiteral("——不填：\r　　统计所有款号；"));
        QCOMPARE(paragraphs[3], QStringLiteral("——简单列举：\r　　各款号之间用逗号分开即可。"));
    }
};

// QTEST_MAIN supplies main, which creates the application and runs every private slot in
// declaration order.
QTEST_MAIN(TestAncQry)
#include "tst_ancqry.moc"
