// Stock-taking from the purchase bill as the program registers it: "盘点辅助"
// on a new bill stores it, opens the tool on its number, date and place, and
// after the calculation the bill shows the booked differences.
#include "ProgramOnBook.h"
#include "Clock.h"
#include "DatJHD.h"
#include "MessageSink.h"
#include "PanMain.h"
#include "TavuPartsDBGrid.h"
#include "TempProgramDir.h"
#include "pos/PosBook.h"
#include "qeMain.h"

#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TestPanMainBill : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // AppDir as it was before the test; cleanup puts it back.
    QString m_appDir;

private slots:
    // Each test runs against its own temporary program folder, and cleanup restores the global
    // AppDir and resets the clock, so one test's settings do not reach the next.
    void init()
    {
        m_appDir = AppDir;
        AppDir = m_programDir.path() + u'/';
    }
    void cleanup()
    {
        AppDir = m_appDir;
        Clock::reset();
    }

    void fromThePurchaseBill()
    {
        ScriptedMessageSink sink;
        ProgramOnBook program;
        const QString failed = program.open(TIndustry::Spares);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        TFrmMain &main = *program.main;
        auto *j = qobject_cast<TFrmDatJHD *>(main.OpenForm(QStringLiteral("TFrmDatJHD")));
        QVERIFY(j);
        // A new bill gets its number at once. The number must be positive before the bill is
        // stored.
        j->AcMainNewBill->trigger();
        const int number = j->shownBillID();
        QVERIFY(number > 0);
        // The bill's date and place are set the way a user sets them, before the tool is opened.
        j->DbfdateD->setStoredDate(PosBook::day());
        j->SelectStoredText(j->DbfStock, QString::fromUtf8(PosBook::kShop));
        QString toolSaw;
        // BtnAttPan->click() opens the tool as a modal window and does not return until that
        // window ends. The timer fires inside the tool's own event loop, every 20 ms, until the
        // tool is the active modal widget.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // Ticks that fire before the tool shows find no modal widget and change nothing.
            auto *tool = qobject_cast<TFrmPanMain *>(QApplication::activeModalWidget());
            if (!tool)
                return;
            poll.stop();
            // The check records four things: whether the tool sits on the bill, the bill number it
            // carries, its date and place labels, and how many JHD heads already hold the number.
            // A count of 1 shows the bill was stored before the tool opened.
            toolSaw = QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(tool->parentWidget() == j ? QStringLiteral("bill") : QStringLiteral("?"))
                          .arg(tool->FPanBillID)
                          .arg(tool->LblDateD->text(), tool->LblStock->text())
                          .arg(main.book.cnMain.scalar(QStringLiteral("SELECT count(*) FROM JHD WHERE billID = :b"), {{":b", number}}).toInt());
            // Enters one count row, F1 at 12, in the tool's dataset, then posts it.
            tool->tdPan.Append();
            tool->tdPan.FieldByName("cargo").setAsString("F1");
            tool->tdPan.FieldByName("qty").setAsCurrency(Currency::fromInt(12));
            tool->tdPan.Post();
            // One Yes answer is queued before the calculation starts, so a question raised during
            // the calculation gets its answer without waiting.
            sink.answers = {MessageSink::Yes};
            tool->AcCalc->trigger();
        });
        poll.start(20);
        j->BtnAttPan->click();
        // Only the timer lambda stops the timer. A timer still running here means the tool never
        // showed.
        QVERIFY(!poll.isActive());
        QCOMPARE(toolSaw, QStringLiteral("bill %1 2026-03-10 门店一 1").arg(number));
        // Stock at 门店一 that day: F1 14, F2 4, F3 2, F4 0, F5 1, X9 1; F1 counted 12.
        QCOMPARE(main.book.cnMain.scalar(QStringLiteral("SELECT count(*) FROM JHDdtl WHERE billID = :b"), {{":b", number}}).toInt(), 6);
        // The bill's open body shows the same six rows.
        QCOMPARE(j->tdBody.RecordCount(), 6);
        // The footer sums are recomputed before they are read, so they cover the rows the
        // calculation wrote.
        j->GrdBody->recalcFooterSums();
        // The per-key differences from the stock above are F1 12-14 = -2, F2 -4, F3 -2, F4 0, F5
        // -1 and X9 -1, which sum to -10.
        QCOMPARE(j->GrdBody->footerText(j->bodyColumn(QStringLiteral("qty"))), QStringLiteral("-10"));
        // The single F1 count entered in the tool is saved under the bill.
        QCOMPARE(main.book.cnMain.scalar(QStringLiteral("SELECT count(*) FROM SPSdtl WHERE billID = :b"), {{":b", number}}).toInt(), 1);
        // The bill and its forms are closed while the program and its book still exist.
        for (QMdiSubWindow *sub : main.client()->subWindowList())
            sub->close();
    }
};

QTEST_MAIN(TestPanMainBill)
#include "tst_panmainbill.moc"
