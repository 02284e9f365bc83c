// Checkout on the till (offscreen, a real book): every choice against a post
// that works, aborts at its second row or finds the book busy, and a ticket
// that prints or fails in each way; and the checkout dialog itself.
#include "DbTransaction.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "ModPrintInOption.h"
#include "PosBook.h"
#include "PosMain.h"
#include "PosTill.h"
#include "TavuPartsDBGrid.h"
#include "TempProgramDir.h"
#include "TestFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// Two lines of goods on the shelf: F1 twice at 5, F2 once at 3.5.
void fillCart(TFrmPosMain &w)
{
    // Three picks, two of them the same F1 at 5. The cart ends with two lines, F1 qty 2 and F2 qty
    // 1, so the due is 2 × 5 + 3.5 = 13.50 and a post writes two bill rows.
    for (const auto &[cargo, price] : {std::pair{"F1", "5"}, std::pair{"F1", "5"}, std::pair{"F2", "3.5"}}) {
        TPosPick p;
        p.cargo = QString::fromLatin1(cargo);
        p.qty = Currency::fromInt(1);
        p.price = *Currency::parse(QString::fromLatin1(price));
        w.cart().AddPick(p, QStringLiteral("名"), QStringLiteral("个"));
    }
    // AddPick is called straight on the cart, so the grid's footer totals are brought up to date
    // here before any checkout runs.
    w.GrdPos->recalcFooterSums();
}

// Reads the stock quantity of `cargo` from the till's stock dataset as a Currency. It is compared
// before and after checkout to see whether a post took 2 of F1 off the shelf.
Currency shelfQty(TFrmPosMain &w, const QString &cargo)
{
    return w.tdStock().Lookup(QStringLiteral("cargo"), cargo, QStringLiteral("qty")).value<Currency>();
}

// Counts the detail rows of bill 2, the number each test passes to openTill. A successful post
// adds exactly the cart's two lines here, and a failed one adds none.
int billRows(PosBook &pb)
{
    return pb.conn().scalar(QStringLiteral("SELECT count(*) FROM XSDdtl WHERE billID = 2")).toInt();
}

}  // namespace

class TestPosCheckout : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    // Made anew in init and dropped in cleanup, so every data row gets its own program folder,
    // settings file and empty device file.
    std::unique_ptr<TempProgramDir> m_dir;

private slots:
    // Points CUPS clients at a socket path inside the temporary folder that is never created, so
    // no print path in these tests can reach a real print server.
    void initTestCase() { qputenv("CUPS_SERVER", m_tmp.filePath("no-cupsd.sock").toUtf8()); }
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // An empty file stands in for the LPT1 device. Each row reads it back to see what was
        // printed, and the "error" row deletes it.
        QVERIFY(writeFileBytes(m_dir->file("lp0"), {}));
        IniFile ini(m_dir->file("MhQeSet.ini"));
        ini.writeString("RAWPORTS", "LPT1", m_dir->file("lp0"));
        ini.writeInt("RAWPORTS", "Timeout", 2);
        // The drawer command the till reads when it opens. outcomes checks that it reaches
        // ticket.PosPopCmd unchanged, and emptyCartAndCancel checks the bytes it writes.
        ini.writeString("POS", "popcmd", "CHR(27)+CHR(112)+CHR(0)+CHR(60)+CHR(255)");
        QVERIFY(ini.save());
    }
    void cleanup() { m_dir.reset(); }

    // Post and print crosses three post outcomes with five print outcomes, giving 15 rows. Post
    // only takes the three post outcomes and print only the five print outcomes, 23 rows in all.
    void outcomes_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("post");
        QTest::addColumn<QString>("print");
        const QStringList prints{"ok", "false", "error", "file", "no rpt"};
        for (const QString &post : {"ok", "abort", "busy"})
            for (const QString &print : prints)
                QTest::addRow("post and print, post %s, print %s", qPrintable(post), qPrintable(print))
                    << int(TCheckoutChoice::PostAndPrint) << post << print;
        for (const QString &post : {"ok", "abort", "busy"})
            QTest::addRow("post only, post %s", qPrintable(post)) << int(TCheckoutChoice::PostOnly) << post << "ok";
        for (const QString &print : prints)
            QTest::addRow("print only, print %s", qPrintable(print)) << int(TCheckoutChoice::PrintOnly) << "ok" << print;
    }
    void outcomes()
    {
        QFETCH(int, choice);
        QFETCH(QString, post);
        QFETCH(QString, print);
        const auto how = TCheckoutChoice(choice);
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        DBSetDir = m_tmp.filePath("set");   // no "POS.rpt" there
        QDir().mkpath(DBSetDir);
        auto w = openTill(pb, 2);
        QVERIFY(w);
        QCOMPARE(w->ticket.PosPopCmd, QStringLiteral("CHR(27)+CHR(112)+CHR(0)+CHR(60)+CHR(255)"));
        fillCart(*w);
        // A one-off barcode held by the cart. It must disappear exactly when the cart is cleared
        // and stay otherwise.
        w->cart().FUniqueBarcodes.insert(QStringLiteral("ONE-OFF-1"));
        w->EdtVip->setText(QStringLiteral("VIP7"));
        int asked = 0;
        // Takes the place of the checkout dialog. It counts its calls, checks the due, answers
        // with this row's choice and gives a remark that a booked bill must store on both rows.
        w->AskCheckout = [&](const QString &due, TCheckoutChoice &c, QString &remark) {
            ++asked;
            // QCOMPARE returns void on failure, so it is wrapped in a void lambda of its own; used
            // directly it would not compile inside this bool-returning callback.
            [&] { QCOMPARE(due, QStringLiteral("13.50")); }();
            c = how;
            remark = QStringLiteral("备注一");
            return true;
        };
        const int before = billRows(pb);
        const Currency f1 = shelfQty(*w, "F1");

        std::unique_ptr<DbConnection> other;
        std::unique_ptr<DbTransaction> holding;
        // The trigger lets an insert into bill 2 pass while the row count is still `before` and
        // raises on the next one. With before = 0, the first cart line sees 0 and passes, and the
        // second sees 1 > 0 and aborts. The unchanged count expected below shows the first row is
        // rolled back too.
        if (post == "abort")
            pb.run({QStringLiteral("CREATE TRIGGER tst_stop BEFORE INSERT ON XSDdtl WHEN (SELECT count(*) FROM XSDdtl WHERE "
                                   "billID = 2) > %1 BEGIN SELECT RAISE(ABORT, '第二行出错'); END")
                        .arg(before)});
        // A second connection opens the same database file and keeps a write transaction open
        // after updating a tCargo row, so the till's post cannot get the write lock. The short
        // busy timeout makes it give up quickly rather than wait.
        if (post == "busy") {
            other = std::make_unique<DbConnection>();
            other->open(pb.opened.fx->path());
            holding = std::make_unique<DbTransaction>(*other);
            other->execute(QStringLiteral("UPDATE tCargo SET unit = unit WHERE cargo = 'F1'"));
            pb.conn().setBusyTimeout(100);
        }
        // Each print failure is built a different way: a COM1 port, the device file removed, a
        // folder taking the name posprint.txt, or the simple ticket turned off with no POS.rpt in
        // the set folder.
        if (print == "false")
            w->ticket.PosPort = QStringLiteral("COM1");
        else if (print == "error")
            QVERIFY(QFile::remove(m_dir->file("lp0")));   // the device is gone
        else if (print == "file")
            QVERIFY(QDir(m_dir->path()).mkdir("posprint.txt"));
        else if (print == "no rpt")
            w->ticket.PosSimple = false;

        const TCheckoutResult result = w->BtnOKClick();
        // The DbTransaction holds a reference to *other, so it is ended before that connection is
        // closed. In rows that are not "busy" both pointers are empty and the resets do nothing.
        holding.reset();
        other.reset();
        QCOMPARE(asked, 1);

        // Take post and print with post "abort": booked is false and postFailed is true, so
        // nothing prints and the cart stays. Take print only with print "file": printed is false
        // and wantedPrint is true, so the not-printed branch applies and the cart also stays.
        const bool booked = how != TCheckoutChoice::PrintOnly && post == "ok";
        const bool postFailed = how != TCheckoutChoice::PrintOnly && post != "ok";
        const bool printed = print == "ok" && !postFailed && how != TCheckoutChoice::PostOnly;
        const bool wantedPrint = how != TCheckoutChoice::PostOnly && !postFailed;
        // Once booked the cart is gone, whatever the ticket did; print only keeps it when nothing printed.
        const bool cleared = booked || (how == TCheckoutChoice::PrintOnly && printed);
        QCOMPARE(billRows(pb), before + (booked ? 2 : 0));
        QCOMPARE(shelfQty(*w, "F1"), booked ? f1 - Currency::fromInt(2) : f1);
        QCOMPARE(w->cart().HasRows(), !cleared);
        QCOMPARE(w->cart().FUniqueBarcodes.contains(QStringLiteral("ONE-OFF-1")), !cleared);
        QCOMPARE(w->EdtVip->text().isEmpty(), cleared);
        // F2 is one of the cart's goods, so finding it in the device file marks a printed simple
        // ticket. Every other case must leave no F2 there.
        const QString device = QString::fromLatin1(readFileBytes(m_dir->file("lp0")));
        QCOMPARE(device.contains("F2"), printed && w->ticket.PosSimple);

        // Only the last message is checked. On a failed post it is a warning, carrying the
        // trigger's own error text in the abort rows; on a failed print it starts with the fixed
        // text and may add more after it.
        const QString last = sink.texts().last();
        if (postFailed) {
            QCOMPARE(result, TCheckoutResult::PostFailed);
            QCOMPARE(sink.log.last().kind, MessageSink::Warning);
            QVERIFY2(post != "abort" || last.contains("第二行出错"), qPrintable(last));
        } else if (how == TCheckoutChoice::PostOnly) {
            QCOMPARE(result, TCheckoutResult::Posted);
            QCOMPARE(last, CheckoutTexts::posted());
        } else if (printed) {
            QCOMPARE(result, booked ? TCheckoutResult::PostedAndPrinted : TCheckoutResult::Printed);
            QCOMPARE(last, booked ? CheckoutTexts::postedAndPrinted() : CheckoutTexts::printed());
        } else {
            QVERIFY(wantedPrint);
            QCOMPARE(result, booked ? TCheckoutResult::PostedNotPrinted : TCheckoutResult::NotPrinted);
            QVERIFY2(last.startsWith(booked ? CheckoutTexts::postedNotPrinted() : CheckoutTexts::notPrinted()), qPrintable(last));
            QCOMPARE(sink.log.last().kind, MessageSink::Warning);
        }
        // A booked bill must carry the remark, the VIP code typed at the till and a time on both
        // of its rows.
        if (booked) {
            QCOMPARE(pb.conn().scalar(QStringLiteral("SELECT count(*) FROM XSDdtl WHERE billID = 2 AND rowMark = '备注一' AND "
                                                     "rowVip = 'VIP7' AND rowTime IS NOT NULL")).toInt(), 2);
            return;
        }
        // Print only never posts, so it has no failed post to retry. Rows that reach the retry are
        // exactly the failed posts.
        if (how == TCheckoutChoice::PrintOnly)
            return;
        // A retry once the cause is gone books exactly the cart.
        pb.run({"DROP TRIGGER IF EXISTS tst_stop"});
        // The port and an empty device file are put back, so the print setup this row broke does
        // not carry into the retry.
        w->ticket.PosPort = QStringLiteral("LPT1");
        QVERIFY(writeFileBytes(m_dir->file("lp0"), {}));
        w->AskCheckout = [](const QString &, TCheckoutChoice &c, QString &) {
            c = TCheckoutChoice::PostOnly;
            return true;
        };
        QCOMPARE(w->BtnOKClick(), TCheckoutResult::Posted);
        QCOMPARE(billRows(pb), before + 2);
        // The 3.0 is F1's 2 plus F2's 1. The failed attempt left no rows behind and kept the cart
        // whole.
        QCOMPARE(pb.conn().scalar(QStringLiteral("SELECT sum(qty) FROM XSDdtl WHERE billID = 2 AND rowTime IS NOT NULL")).toDouble(), 3.0);
    }

    void emptyCartAndCancel()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        auto w = openTill(pb, 2);
        QVERIFY(w);
        bool asked = false;
        w->AskCheckout = [&](const QString &, TCheckoutChoice &, QString &) {
            asked = true;
            return false;
        };
        // An empty cart is reported without calling AskCheckout, and it is the only message shown.
        QCOMPARE(w->BtnOKClick(), TCheckoutResult::EmptyCart);
        QCOMPARE(sink.texts(), QStringList{CheckoutTexts::emptyCart(true)});
        // The flag picks one of two wordings, and the garment book's till shows the true one.
        QVERIFY(CheckoutTexts::emptyCart(true).contains("货品"));
        QVERIFY(CheckoutTexts::emptyCart(false).contains("商品"));
        QVERIFY(!asked);
        // A garment pick with a size index. A false answer from AskCheckout must keep it in the
        // cart and add no message.
        TPosPick p;
        p.cargo = QStringLiteral("G1");
        p.sizeIndex = 3;
        p.qty = Currency::fromInt(1);
        w->cart().AddPick(p, QString(), QString());
        QCOMPARE(w->BtnOKClick(), TCheckoutResult::Cancelled);
        QVERIFY(asked);
        QVERIFY(w->cart().HasRows());
        QCOMPARE(sink.texts().size(), 1);
        // The tool menu's drawer opens through the ticket's port.
        w->ticket.PosPort = QStringLiteral("LPT1");
        w->PopCashDrawer();
        // The device gets exactly these four bytes: the first four of the five configured values,
        // with the last one not written.
        QCOMPARE(readFileBytes(m_dir->file("lp0")), QByteArray("\x1b\x70\x00\x3c", 4));
        QVERIFY(w->tool(QStringLiteral("弹出钱箱"))->isEnabled());
    }

    void dialogChange_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("red");
        // The due is 88.50 in each row. 100 gives 11.5, 88.5 gives 0, and 50 gives −38.5 and turns
        // the change red. Text that is not a number leaves the change blank.
        QTest::newRow("more than due") << "100" << "11.5" << false;
        QTest::newRow("exact") << "88.5" << "0" << false;
        QTest::newRow("short") << "50" << "-38.5" << true;
        QTest::newRow("letters") << "abc" << "" << false;
        QTest::newRow("empty") << "" << "" << false;
    }
    void dialogChange()
    {
        QFETCH(QString, cash);
        QFETCH(QString, change);
        QFETCH(bool, red);
        TFrmModPrintInOption d;
        d.Prepare(QStringLiteral("88.50"));
        d.EdtCash->setText(cash);
        d.DoCalcChange();
        QCOMPARE(d.PnlDibs->text(), change);
        QCOMPARE(d.ChangeShort(), red);
        QCOMPARE(d.PnlDibs->palette().color(QPalette::WindowText), red ? QColor(Qt::red) : QColor(Qt::black));
        // Cash that cannot be read is also cleared from its box rather than kept.
        if (change.isEmpty())
            QCOMPARE(d.EdtCash->text(), QString());
    }

    void dialogKeysAndFocus()
    {
        TFrmModPrintInOption d;
        QCOMPARE(d.windowTitle(), QStringLiteral("零售入账选项"));
        // These are set before Prepare to show that Prepare resets the choice to RbInPrint and
        // empties the remark.
        d.RbPrint->setChecked(true);
        d.EdtRemark->setText("old");
        d.Prepare(QStringLiteral("88.50"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.RbInPrint->isChecked());
        QVERIFY(d.EdtRemark->text().isEmpty());
        QTRY_VERIFY(d.EdtCash->hasFocus());
        QCOMPARE(d.EdtCash->placeholderText(), QStringLiteral("如拉卡 不用填"));
        // Digits, one point; letters dropped; "-" clears a typed amount and starts an empty one.
        QTest::keyClicks(d.EdtCash, "1a.2.5x");
        QCOMPARE(d.EdtCash->text(), QStringLiteral("1.25"));
        QTest::keyClick(d.EdtCash, Qt::Key_Minus);
        QCOMPARE(d.EdtCash->text(), QString());
        QTest::keyClicks(d.EdtCash, "-5");
        QCOMPARE(d.EdtCash->text(), QStringLiteral("-5"));
        d.EdtCash->clear();
        QTest::keyClicks(d.EdtCash, "100");
        // Enter in the cash box works out the change (100 − 88.50 = 11.5) and moves the focus to
        // OK.
        QTest::keyClick(d.EdtCash, Qt::Key_Return);
        QCOMPARE(d.PnlDibs->text(), QStringLiteral("11.5"));
        QVERIFY(d.BtnOK->hasFocus());
        // Arrows between the controls.
        QTest::keyClick(d.BtnOK, Qt::Key_Up);
        QVERIFY(d.EdtRemark->hasFocus());
        QTest::keyClick(d.EdtRemark, Qt::Key_Up);
        QVERIFY(d.RbPrint->hasFocus());
        d.EdtRemark->setFocus();
        QTest::keyClick(d.EdtRemark, Qt::Key_Down);
        QVERIFY(d.BtnOK->hasFocus());
        QTest::keyClick(d.BtnOK, Qt::Key_Down);
        QVERIFY(d.BtnCancel->hasFocus());
        QTest::keyClick(d.BtnCancel, Qt::Key_Up);
        QVERIFY(d.BtnOK->hasFocus());
        QTest::keyClick(d.BtnOK, Qt::Key_Left);
        QVERIFY(d.EdtCash->hasFocus());
        QTest::keyClick(d.EdtCash, Qt::Key_Down);
        QVERIFY(d.RbInPrint->hasFocus());
        // F9 and F8 are sent to the dialog itself and reach Cancel and OK whichever control has
        // the focus.
        QTest::keyClick(&d, Qt::Key_F9);
        QVERIFY(d.BtnCancel->hasFocus());
        QTest::keyClick(&d, Qt::Key_F8);
        QVERIFY(d.BtnOK->hasFocus());
        // The remark: 20 characters, the quote marks never, typed or pasted.
        d.EdtRemark->setFocus();
        QTest::keyClicks(d.EdtRemark, "ab'c\"d");
        QCOMPARE(d.EdtRemark->text(), QStringLiteral("abcd"));
        // setText is filtered too: the quote drops out and leaves exactly 20 characters.
        d.EdtRemark->setText(QStringLiteral("一二三四五六七八九十'一二三四五六七八九十"));
        QCOMPARE(d.EdtRemark->text(), QStringLiteral("一二三四五六七八九十一二三四五六七八九十"));
        // With 20 characters already held, a key typed in the middle adds nothing.
        d.EdtRemark->setCursorPosition(5);
        QTest::keyClicks(d.EdtRemark, "x");
        QCOMPARE(d.EdtRemark->text(), QStringLiteral("一二三四五六七八九十一二三四五六七八九十"));
        // Enter goes to OK, a second Enter presses it.
        d.RbInput->setChecked(true);
        QTest::keyClick(d.EdtRemark, Qt::Key_Return);
        QVERIFY(d.BtnOK->hasFocus());
        QVERIFY(d.isVisible());
        QTest::keyClick(d.BtnOK, Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The input choice is reported as PostOnly once the dialog is accepted.
        QCOMPARE(d.Choice(), TCheckoutChoice::PostOnly);

        // With MH_SHOT_DIR set, a second showing with a short payment and a remark is saved as an
        // image for a look by eye. Nothing in it is checked.
        if (!qEnvironmentVariableIsEmpty("MH_SHOT_DIR")) {
            d.Prepare(QStringLiteral("88.50"));
            d.show();
            d.EdtCash->setText("50");
            d.DoCalcChange();
            d.EdtRemark->setText(QStringLiteral("会员日"));
            d.grab().save(QDir(qEnvironmentVariable("MH_SHOT_DIR")).filePath("checkout-dialog.png"));
        }
    }
};

QTEST_MAIN(TestPosCheckout)
#include "tst_poscheckout.moc"
