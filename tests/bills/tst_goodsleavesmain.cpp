// The three goods bills as the program registers them, opened through the main
// window: their classes and hint bar texts; the sales bill's "VIP" opening the
// member register; and "零售收银" on a new sales bill opening the real till on
// the stored bill, whose posted rows then show in the bill with their sums.
#include "ProgramOnBook.h"
#include "Clock.h"
#include "DatDBD.h"
#include "DatJHD.h"
#include "DatXSD.h"
#include "MessageSink.h"
#include "PosMain.h"
#include "PosMainCart.h"
#include "PosMainPost.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"
#include "TempProgramDir.h"
#include "pos/PosBook.h"
#include "qeMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TestGoodsLeavesMain : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    QString m_appDir;

private slots:
    void init()
    {
        m_appDir = AppDir;
        AppDir = m_programDir.path() + u'/';   // the book's settings folder goes there
    }
    void cleanup()
    {
        AppDir = m_appDir;
        Clock::reset();
    }

    void fromTheMenu()
    {
        ScriptedMessageSink sink;
        ProgramOnBook program;
        // The quick-search job's progress writes the hint bar too: it ends first.
        const QString failed = program.open(TIndustry::Spares);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        TFrmMain &main = *program.main;
        QCoreApplication::processEvents();

        const QList<std::pair<const char *, QString>> hints = {
            {"JHD", QStringLiteral("记录进货、退货。影响增加“货品库存”、增加“货款应付”。")},
            {"DBD", QStringLiteral("记录不同地点间货品转移。影响“具体地点货品库存”、不影响“总货品库存”。")},
            {"XSD", QStringLiteral("记录销售、退货。影响减少“货品库存”、增加“货款应收”。")}};
        for (const auto &[code, hint] : hints) {
            QWidget *w = main.OpenForm(QStringLiteral("TFrmDat") + QLatin1String(code));
            QVERIFY(w);
            QCOMPARE(w->objectName(), QStringLiteral("FrmDat") + QLatin1String(code));
            QCoreApplication::processEvents();
            QCOMPARE(main.LblHint->text(), hint);
            QVERIFY(main.PnlHint->isVisible());
        }
        QVERIFY(qobject_cast<TFrmDatJHD *>(main.form(QStringLiteral("TFrmDatJHD"))));
        QVERIFY(qobject_cast<TFrmDatDBD *>(main.form(QStringLiteral("TFrmDatDBD"))));
        auto *x = qobject_cast<TFrmDatXSD *>(main.form(QStringLiteral("TFrmDatXSD")));
        QVERIFY(x);

        // "VIP": the member register, not maximised.
        x->AcMainVip->trigger();
        QWidget *vip = main.form(QStringLiteral("TFrmRegVIP"));
        QVERIFY(vip);
        QVERIFY(!qobject_cast<QMdiSubWindow *>(vip->parentWidget())->isMaximized());
        qobject_cast<QMdiSubWindow *>(vip->parentWidget())->close();
        main.client()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(x->parentWidget()));

        // "零售收银" on a new bill: stored first, the till on its number; what the
        // till posts shows in the bill.
        x->AcMainNewBill->trigger();
        const int number = x->shownBillID();
        QVERIFY(number > 0);
        x->DbfdateD->setStoredDate(PosBook::day());
        x->SelectStoredText(x->DbfStock, QString::fromUtf8(PosBook::kShop));
        QString tillSaw;
        bool posted = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *till = qobject_cast<TFrmPosMain *>(QApplication::activeModalWidget());
            if (!till || till->ShelfReading())
                return;
            poll.stop();
            tillSaw = QStringLiteral("%1 %2 %3 %4")
                          .arg(till->parentWidget() == x ? QStringLiteral("bill") : QStringLiteral("?"))
                          .arg(till->FPosBillID)
                          .arg(till->LblDateD->text(), till->LblStock->text());
            // The bill is stored before the till opens.
            tillSaw += QStringLiteral(" %1").arg(
                main.book.cnMain.scalar(QStringLiteral("SELECT count(*) FROM XSD WHERE billID = :b"), {{":b", number}}).toInt());
            for (const auto &[cargo, price] : {std::pair{"F1", "5"}, std::pair{"F2", "3.5"}, std::pair{"F1", "5"}}) {
                TPosPick p;
                p.cargo = QString::fromLatin1(cargo);
                p.qty = Currency::fromInt(1);
                p.price = *Currency::parse(QString::fromLatin1(price));
                till->cart().AddPick(p, QStringLiteral("名"), QStringLiteral("个"));
            }
            till->AskCheckout = [](const QString &, TCheckoutChoice &c, QString &) {
                c = TCheckoutChoice::PostOnly;
                return true;
            };
            posted = till->BtnOKClick() == TCheckoutResult::Posted;
            till->reject();
        });
        poll.start(20);
        x->BtnAttPos->click();
        QVERIFY(!poll.isActive());
        QCOMPARE(tillSaw, QStringLiteral("bill %1 2026-03-10 门店一 1").arg(number));
        QVERIFY(posted);
        QVERIFY(!x->editing());
        QCOMPARE(x->shownBillID(), number);
        const int rows =
            main.book.cnMain.scalar(QStringLiteral("SELECT count(*) FROM XSDdtl WHERE billID = :b"), {{":b", number}}).toInt();
        QVERIFY(rows >= 2);
        QCOMPARE(x->tdBody.RecordCount(), rows);
        x->GrdBody->recalcFooterSums();
        QCOMPARE(x->GrdBody->footerText(x->bodyColumn(QStringLiteral("qty"))), QStringLiteral("3"));
        QVERIFY(x->GrdBody->footerText(x->bodyColumn(QStringLiteral("actMoney"))).contains(QStringLiteral("13.50")));
        QCOMPARE(sink.texts(), QStringList{"销售已入账。"});   // the till's own word
        sink.defaultAnswer = MessageSink::No;
        for (QMdiSubWindow *sub : main.client()->subWindowList())
            sub->close();
    }
};

QTEST_MAIN(TestGoodsLeavesMain)
#include "tst_goodsleavesmain.moc"
