// The till's goods confirm and return dialogs on real books: the labels by
// trade, the keys of the number boxes, the discount arrows against the tag
// price, the return's sizes, batch date and checks, and the lines the till
// makes from what the dialogs give.
#include "MessageSink.h"
#include "ModPosBack.h"
#include "ModPosInputConfirm.h"
#include "PosMainDialogs.h"
#include "PosTill.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsQGrid.h"
#include "TempProgramDir.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {

// Runs `act` on the modal dialog the next call opens.
template <typename D>
void onModal(QObject *context, std::function<void(D &)> act)
{
    // The zero-delay timer fires once the next call has entered its modal dialog's event loop, so
    // activeModalWidget is that dialog. A failed QVERIFY here marks the test failed but only
    // returns from this lambda.
    QTimer::singleShot(0, context, [act] {
        auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
        QVERIFY(d);
        act(*d);
    });
}

// The rate counts as shown only when both its label and its value are visible.
bool discountShown(const TFrmModPosInputConfirm &d) { return !d.LblDisLabel->isHidden() && !d.LblDisValue->isHidden(); }

// Fields in the order TPosConfirm takes them: code, a fixed name and unit, an empty fourth field,
// then price and quantity, which defaults to 1.
TPosConfirm confirmOf(const char *cargo, const char *price, const char *qty = "1")
{
    return {QString::fromLatin1(cargo), QStringLiteral("品名"), QStringLiteral("件"), QString(), QString::fromLatin1(price),
            QString::fromLatin1(qty)};
}

}  // namespace

class TestPosDialogs : public QObject {
    Q_OBJECT
    TempProgramDir m_programDir;

private slots:
    // The trade decides the size row: garment and food show it under different labels, and spares
    // hides it. setPrice, passed to open, decides whether the spin arrows appear.
    void confirmLabelsByTrade_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<bool>("setPrice");
        QTest::addColumn<QString>("sizeLabel");
        QTest::newRow("garment") << int(TIndustry::Garment) << true << "尺码";
        QTest::newRow("food") << int(TIndustry::Food) << false << "批号";
        QTest::newRow("spares") << int(TIndustry::Spares) << true << "";
    }
    void confirmLabelsByTrade()
    {
        QFETCH(int, industry);
        QFETCH(bool, setPrice);
        QFETCH(QString, sizeLabel);
        PosBook pb;
        QVERIFY(pb.open(TIndustry(industry), setPrice));
        TFrmModPosInputConfirm d(pb.book());
        QCOMPARE(d.windowTitle(), QStringLiteral("货品确认"));
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(d.palette().color(QPalette::Window), QColor(0xCC, 0xDE, 0xF7));   // 16244428 as Windows writes it
        QCOMPARE(d.LblSize->isHidden(), sizeLabel.isEmpty());
        QCOMPARE(d.txtSize->isHidden(), sizeLabel.isEmpty());
        // Without a size row the unit box is widened to match the name box.
        if (sizeLabel.isEmpty())
            QCOMPARE(d.TxtUnit->width(), d.txtCgName->width());
        else
            QCOMPARE(d.LblSize->text(), sizeLabel);
        QCOMPARE(d.SpinButton1->isHidden(), !setPrice);
        d.setValues(confirmOf("G1", "85"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // After setValues and show, the focus starts on OK, and no rate is shown until an arrow is
        // pressed.
        QTRY_VERIFY(d.BtnOK->hasFocus());
        QVERIFY(!discountShown(d));
        d.reject();
    }

    // Tag 100: the arrows step the rate by 0.01 and stop at 1; tag 0 cannot give a rate.
    void discountArrows_data()
    {
        QTest::addColumn<QString>("cargo");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QStringList>("clicks");   // "u" or "d"
        QTest::addColumn<QStringList>("prices");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<int>("messages");
        // T1's tag is 100, so price 85 is rate 0.85. One step down gives 0.84 and price 84, and
        // another gives 0.83 and 83.
        QTest::newRow("down from 85") << "T1" << "85" << QStringList{"d", "d"} << QStringList{"84", "83"} << QStringList{"0.84", "0.83"} << 0;
        QTest::newRow("up from 99 stops at the tag") << "T1" << "99" << QStringList{"u", "u", "d"} << QStringList{"100", "100", "99"}
                                                     << QStringList{"1.00", "1.00", "0.99"} << 0;
        // 0.5 of 100 is below one step. Down gives price and rate 0, and a second press stays
        // there.
        QTest::newRow("down to 0 and no lower") << "T1" << "0.5" << QStringList{"d", "d"} << QStringList{"0", "0"} << QStringList{"0.00", "0.00"} << 0;
        // The lowercase code still finds T1 here, while the return dialog treats "g1" as not
        // found.
        QTest::newRow("the code in another case") << "t1" << "85" << QStringList{"d"} << QStringList{"84"} << QStringList{"0.84"} << 0;
        // 150 x 0.85 = 127.5: the half to the even 128.
        QTest::newRow("a half to even") << "T2" << "129" << QStringList{"d", "d"} << QStringList{"128", "126"} << QStringList{"0.85", "0.84"} << 0;
        // T0's tag is 0, so no rate can be worked out. The press gives price 0 and rate 0.00 and
        // shows one information message.
        QTest::newRow("no tag price") << "T0" << "85" << QStringList{"u"} << QStringList{"0"} << QStringList{"0.00"} << 1;
        // Not registered: the typed price stands for the tag.
        QTest::newRow("goods not registered") << "ZZ" << "85" << QStringList{"d", "u"} << QStringList{"84", "85"}
                                              << QStringList{"0.99", "1.00"} << 0;
    }
    void discountArrows()
    {
        QFETCH(QString, cargo);
        QFETCH(QString, price);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, prices);
        QFETCH(QStringList, rates);
        QFETCH(int, messages);
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares, true));
        pb.run({QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, retPrice, setPrice) VALUES"
                               "('T1', '茶叶', '盒', 85, 100), ('T2', '茶具', '套', 129, 150), ('T0', '杯子', '只', 5, 0)")});
        // Requery so that the book's goods dataset sees the rows inserted through SQL just above.
        pb.book().tdCargo.Requery();
        TFrmModPosInputConfirm d(pb.book());
        d.setValues({cargo, QString(), QString(), QString(), price, QStringLiteral("1")});
        // −1000 is the value every showing from the till starts with (see tillConfirmsPicks). It
        // is set here so the arrows behave as after a fresh showing.
        d.FSetPrice = Currency::fromInt(-1000);
        QStringList gotPrices, gotRates;
        for (const QString &c : clicks) {
            (c == QLatin1String("u") ? d.SpinUp : d.SpinDown)->click();
            gotPrices << d.EdtPrice->text();
            gotRates << d.LblDisValue->text();
            QVERIFY(discountShown(d));
        }
        QCOMPARE(gotPrices, prices);
        QCOMPARE(gotRates, rates);
        // Only the no-tag row expects an information message, and exactly one.
        QCOMPARE(sink.count(MessageSink::Info), messages);
        if (messages)
            QCOMPARE(sink.texts().first(), QStringLiteral("该货品标牌价未登记，无法计算折扣！请直接填单价。"));
        // A key in the price puts the rate away.
        d.EdtPrice->setFocus();
        QTest::keyClick(d.EdtPrice, Qt::Key_Backspace);
        QVERIFY(!discountShown(d));
    }

    void confirmKeys_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("result");
        // In the quantity box, minus clears a typed value and starts an empty one, so "--3" ends
        // as "3"; points and letters are dropped. In the price box a second point is dropped ("85"
        // then ".5.0" gives "85.50"), and minus and letters never enter.
        QTest::newRow("quantity: minus clears it") << "qty" << "1" << "-" << "";
        QTest::newRow("quantity: minus starts it") << "qty" << "" << "-2" << "-2";
        QTest::newRow("quantity: minus twice") << "qty" << "" << "--3" << "3";
        QTest::newRow("quantity: no point, no letters") << "qty" << "" << "1.5a" << "15";
        QTest::newRow("price: one point") << "price" << "85" << ".5.0" << "85.50";
        QTest::newRow("price: no minus, no letters") << "price" << "" << "-1x2" << "12";
    }
    void confirmKeys()
    {
        QFETCH(QString, box);
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, result);
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        TFrmModPosInputConfirm d(pb.book());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QLineEdit *e = box == QLatin1String("qty") ? d.EdtQty : d.EdtPrice;
        e->setText(start);
        e->setFocus();
        // Moves the cursor to the end without selecting, so the typed keys add to the starting
        // text instead of replacing it.
        e->end(false);
        QTest::keyClicks(e, keys);
        QCOMPARE(e->text(), result);
        QTest::keyClick(e, Qt::Key_Return);
        QTRY_VERIFY(d.BtnOK->hasFocus());
        QVERIFY(d.isVisible());   // Enter moves to OK, it does not press it
        d.reject();
    }

    // The arrow keys move the focus between the four controls.
    void confirmArrowMoves()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        TFrmModPosInputConfirm d(pb.book());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Each entry is the control with the focus, the key pressed and where the focus must land.
        // Up from Cancel goes to the quantity box, while Up from OK goes to the price.
        const struct {
            QWidget *from;
            Qt::Key key;
            QWidget *to;
        } moves[] = {{d.EdtPrice, Qt::Key_Down, d.BtnOK},  {d.EdtPrice, Qt::Key_Right, d.EdtQty}, {d.EdtQty, Qt::Key_Down, d.BtnOK},
                     {d.EdtQty, Qt::Key_Right, d.BtnOK},   {d.EdtQty, Qt::Key_Left, d.EdtPrice},  {d.BtnOK, Qt::Key_Up, d.EdtPrice},
                     {d.BtnOK, Qt::Key_Right, d.BtnCancel}, {d.BtnCancel, Qt::Key_Up, d.EdtQty},  {d.BtnCancel, Qt::Key_Left, d.BtnOK}};
        for (const auto &m : moves) {
            m.from->setFocus();
            QTRY_VERIFY(m.from->hasFocus());
            QTest::keyClick(m.from, m.key);
            // On failure the message names both widgets by objectName, so the failing move is easy
            // to identify.
            QVERIFY2(m.to->hasFocus(), qPrintable(m.from->objectName() + QStringLiteral(" -> ") + m.to->objectName()));
        }
        d.reject();
    }

    // Picks through the confirm dialog: the line takes what was confirmed; Cancel adds nothing.
    void tillConfirmsPicks()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares, true));
        pb.run({QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, retPrice, setPrice) VALUES('T1', '茶叶', '盒', 85, 100)"),
                QStringLiteral("INSERT INTO JHDdtl(billID, cargo, qty) VALUES(1, 'T1', 5)")});
        pb.book().tdCargo.Requery();
        auto w = openTill(pb);
        QVERIFY(w);
        // Turns on the option that sends each shelf pick through the confirm dialog before a line
        // is added.
        w->option(QStringLiteral("popOptionNeedConfirm"))->trigger();
        QVERIFY(w->tdStock().Locate(QStringLiteral("cargo"), QStringLiteral("F1")));
        QString shown;
        // Records what the dialog shows for F1, then changes quantity and price before OK, so the
        // line must take the confirmed values and not the shelf's.
        onModal<TFrmModPosInputConfirm>(this, [&shown](TFrmModPosInputConfirm &d) {
            shown = QStringList{d.txtCargo->text(), d.txtCgName->text(), d.TxtUnit->text(), d.EdtPrice->text(), d.EdtQty->text(),
                                d.FSetPrice.toPlainString()}
                        .join(u'|');
            d.EdtQty->setText(QStringLiteral("3"));
            d.EdtPrice->setText(QStringLiteral("4.5"));
            d.BtnOK->click();
        });
        w->DoAddShelfItem(true);
        // Code, name, unit, the shelf price 5, quantity 1 and the tag value −1000 as the dialog
        // first shows them.
        QCOMPARE(shown, QStringLiteral("F1|牛奶|盒|5|1|-1000"));
        // The line reads code, name(unit), quantity, price and amount, here 3 × 4.5 = 13.5.
        QCOMPARE(cartLineValues(w->cart()), QStringList{"F1 牛奶(盒) 3 4.5 13.5"});
        // The tag price cached by one showing is not the next goods'.
        w->tillDialogs()->confirmDialog()->FSetPrice = Currency::fromInt(77);
        QVERIFY(w->tdStock().Locate(QStringLiteral("cargo"), QStringLiteral("T1")));
        onModal<TFrmModPosInputConfirm>(this, [](TFrmModPosInputConfirm &d) {
            QCOMPARE(d.FSetPrice, Currency::fromInt(-1000));
            d.SpinDown->click();   // 85 of 100: 0.84
            d.BtnOK->click();
        });
        w->DoAddShelfItem(true);
        QCOMPARE(cartLineValues(w->cart()).last(), QStringLiteral("T1 茶叶(盒) 1 84 84"));
        // The line's discount field keeps the rate set by the arrow.
        QCOMPARE(w->cart().tdPos.FieldByName(QStringLiteral("discount")).AsCurrency().toPlainString(), QStringLiteral("0.84"));
        // The focus is put on the cart grid first, so finding it on GrdStock afterwards shows that
        // a cancelled pick returns the focus to the stock grid.
        w->GrdPos->setFocus();
        onModal<TFrmModPosInputConfirm>(this, [](TFrmModPosInputConfirm &d) { d.BtnCancel->click(); });
        w->DoAddShelfItem(true);
        QCOMPARE(cartLineValues(w->cart()).size(), 2);
        QCOMPARE(w->focusWidget(), w->GrdStock);   // the window's focus, whether it is active again or not
        w->reject();
    }

    // Garment, two series: each goods its own sizes; the checks in order, the values kept.
    void returnGarment()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment, true));
        // A garment book with two size series: the size box is shown and the batch date hidden.
        TFrmModPosBack d(pb.book());
        QCOMPARE(d.windowTitle(), QStringLiteral("零售退货"));
        QVERIFY(!d.CbbSize->isHidden());
        QVERIFY(d.CbbLotDate->isHidden());
        // Showing: nothing chosen, one piece at no price.
        QCOMPARE(d.CbbCargo->currentText(), QString());
        QCOMPARE(d.CbbCargo->count(), pb.book().tdCargo.RecordCount());
        QCOMPARE(d.CbbSize->count(), 0);
        QCOMPARE(d.EdtPrice->text(), QStringLiteral("0.00"));
        QCOMPARE(d.EdtQty->text(), QStringLiteral("1"));
        // The money panel's text carries a leading space, here and in every amount checked below.
        QCOMPARE(d.PnlMoney->text(), QStringLiteral(" 0.00"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));

        // The checks run in order (goods, then size, then quantity). Each failure shows one
        // information message and puts the focus on the box at fault, three messages in all,
        // counted at the end.
        d.BtnOK->click();
        QCOMPARE(sink.texts().last(), QStringLiteral("请指定货号！"));
        QTRY_VERIFY(d.CbbCargo->hasFocus());
        d.CbbCargo->setEditText(QStringLiteral("G2"));
        // Choosing G2 fills its price and the money for one piece, and loads G2's own series of
        // sizes.
        QCOMPARE(d.EdtPrice->text(), QStringLiteral("50.00"));
        QCOMPARE(d.PnlMoney->text(), QStringLiteral(" 50.00"));
        auto items = [&d] {
            QStringList out;
            for (int i = 0; i < d.CbbSize->count(); ++i)
                out << d.CbbSize->itemText(i);
            return out;
        };
        QCOMPARE(items(), QStringList({"28", "29", "30", "31", "32"}));
        d.CbbCargo->setEditText(QStringLiteral("g1"));   // case counts: not found, the last goods stays
        QCOMPARE(d.EdtPrice->text(), QStringLiteral("50.00"));
        QCOMPARE(items(), QStringList({"28", "29", "30", "31", "32"}));
        d.CbbCargo->setEditText(QStringLiteral("G1"));
        QCOMPARE(items(), QStringList({"S", "M", "L", "XL", "XXL"}));
        QCOMPARE(d.EdtPrice->text(), QStringLiteral("100.00"));
        d.BtnOK->click();
        QCOMPARE(sink.texts().last(), QStringLiteral("请指定尺码！"));
        QTRY_VERIFY(d.CbbSize->hasFocus());
        // Index 2 in G1's series is L, which comes back below as sizeName L and sizePos 2.
        d.CbbSize->setCurrentIndex(2);
        // No point in a garment quantity.
        d.EdtQty->setFocus();
        d.EdtQty->selectAll();
        QTest::keyClicks(d.EdtQty, QStringLiteral("0.5"));
        // Typed over a full selection, the point is dropped, so "0.5" becomes "05".
        QCOMPARE(d.EdtQty->text(), QStringLiteral("05"));
        d.EdtQty->setText(QStringLiteral("0"));
        d.BtnOK->click();
        QCOMPARE(sink.texts().last(), QStringLiteral("请指定数量！"));
        QTRY_VERIFY(d.EdtQty->hasFocus());
        QCOMPARE(d.CbbCargo->currentText(), QStringLiteral("G1"));   // values kept
        QCOMPARE(d.CbbSize->currentIndex(), 2);
        d.EdtQty->setText(QStringLiteral("2"));
        d.EdtPrice->setText(QStringLiteral("95.5"));
        // 2 × 95.5 = 191.00, worked out again as soon as quantity or price changes.
        QCOMPARE(d.PnlMoney->text(), QStringLiteral(" 191.00"));
        d.BtnOK->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        TPosReturn r;
        d.readValues(r);
        QCOMPARE(QStringList({r.cargo, r.sizeName, QString::number(r.sizePos), r.qty.toPlainString(), r.price.toPlainString(), r.lotText}),
                 QStringList({"G1", "L", "2", "2", "95.5", ""}));
        QCOMPARE(sink.count(MessageSink::Info), 3);
    }

    // One series: its sizes once, whatever the goods; leaving the goods clears the size.
    void returnGarmentOneSeries()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        // Deleting one size type leaves a single series, so the size box already holds its five
        // sizes right after construction.
        pb.run({QStringLiteral("DELETE FROM sysSizeType WHERE sizeType='裤子'")});
        pb.book().tdSize.Requery();
        TFrmModPosBack d(pb.book());
        QCOMPARE(d.CbbSize->count(), 5);
        QCOMPARE(d.CbbSize->itemText(0), QStringLiteral("S"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.CbbCargo->setFocus();
        // Even for a goods of the deleted series the list keeps the same five sizes.
        d.CbbCargo->setEditText(QStringLiteral("G2"));   // a goods of another series
        QCOMPARE(d.CbbSize->itemText(4), QStringLiteral("XXL"));
        d.CbbSize->setCurrentIndex(1);
        d.CbbCargo->setFocus();
        QTest::keyClick(d.CbbCargo, Qt::Key_Return);      // Enter goes on to the size
        QTRY_VERIFY(d.CbbSize->hasFocus());
        // Leaving the goods box cleared the chosen size back to −1.
        QCOMPARE(d.CbbSize->currentIndex(), -1);
        d.reject();
    }

    // Food: the batch date is blank until picked; blank returns no batch.
    void returnFood()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Food));
        TFrmModPosBack d(pb.book());
        QVERIFY(d.CbbSize->isHidden());
        QVERIFY(!d.CbbLotDate->isHidden());
        // The box starts blank although its date holds the day before PosBook::day().
        QVERIFY(!d.CbbLotDate->hasDate());
        QCOMPARE(d.CbbLotDate->date(), PosBook::day().addDays(-1));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.CbbLotDate->findChild<QLineEdit *>()->text().isEmpty());
        d.CbbCargo->setEditText(QStringLiteral("F2"));
        QCOMPARE(d.EdtPrice->text(), QStringLiteral("3.50"));
        // A fraction, one point only.
        d.EdtQty->setFocus();
        d.EdtQty->selectAll();
        QTest::keyClicks(d.EdtQty, QStringLiteral("1.5.5"));
        // The second point is dropped, so "1.5.5" becomes "1.55", and 1.55 × 3.50 gives the money
        // below.
        QCOMPARE(d.EdtQty->text(), QStringLiteral("1.55"));
        QCOMPARE(d.PnlMoney->text(), QStringLiteral(" 5.43"));   // 5.425 half up
        d.BtnOK->click();
        TPosReturn r;
        d.readValues(r);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(r.lotText, QString());
        // Food has no size row, so sizePos stays −1.
        QCOMPARE(r.sizePos, -1);
        // Closing the calendar shows the date it opened on; a change takes that batch.
        TFrmModPosBack picked(pb.book());
        picked.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picked));
        // The calendar's window is shown and hidden the way a user opens and closes it, with
        // nothing picked.
        QWidget *calendar = picked.CbbLotDate->calendarWidget()->window();
        calendar->show();
        calendar->hide();
        QVERIFY(picked.CbbLotDate->hasDate());
        QCOMPARE(picked.CbbLotDate->findChild<QLineEdit *>()->text(), QStringLiteral("2026-03-09"));
        picked.CbbLotDate->setDate(QDate(2026, 2, 1));
        QCOMPARE(picked.CbbLotDate->findChild<QLineEdit *>()->text(), QStringLiteral("2026-02-01"));
        // A goods must be set, or OK would stop at the goods check and no batch would be read.
        picked.CbbCargo->setEditText(QStringLiteral("F2"));
        picked.BtnOK->click();
        picked.readValues(r);
        QCOMPARE(r.lotText, QStringLiteral("2026-02-01"));
    }

    // The till's return: a new line of minus the quantity, never merged.
    void tillTakesReturns_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("expected");
        // Garment: −2 × 95.5 = −191, and the dialog's size index 2 is stored as sizeIndex 3. Food:
        // −0.3 × 5.1 = −1.53, with the batch date shown after the code and stored. Spares: nothing
        // extra.
        QTest::newRow("garment") << int(TIndustry::Garment) << "G1(L)男装衬衫(件) -2 95.5 -191|3";
        QTest::newRow("food") << int(TIndustry::Food) << "F1(2026-02-01)牛奶(盒) -0.3 5.1 -1.53|2026-02-01";
        QTest::newRow("spares") << int(TIndustry::Spares) << "F1 牛奶(盒) -0.3 5.1 -1.53|";
    }
    void tillTakesReturns()
    {
        QFETCH(int, industry);
        QFETCH(QString, expected);
        const TIndustry trade = TIndustry(industry);
        PosBook pb;
        QVERIFY(pb.open(trade));
        auto w = openTill(pb);
        QVERIFY(w);
        QVERIFY(w->tool(QStringLiteral("货架无库存退货"))->isEnabled());
        const QString goods = trade == TIndustry::Garment ? QStringLiteral("G1") : QStringLiteral("F1");
        // The same goods already in the cart.
        w->cart().AddPick(pick(trade == TIndustry::Garment ? "G1" : "F1", 1, "100", trade == TIndustry::Food ? "2026-02-01" : "", 3, "L"),
                          QStringLiteral("x"), QString());
        // Two returns with the same values. The cart must end with three lines, and the two
        // returns must be identical lines of their own.
        for (int k = 0; k < 2; ++k) {
            onModal<TFrmModPosBack>(this, [&](TFrmModPosBack &d) {
                d.CbbCargo->setEditText(goods);
                if (trade == TIndustry::Garment) {
                    d.CbbSize->setCurrentIndex(2);
                    d.EdtQty->setText(QStringLiteral("2"));
                    d.EdtPrice->setText(QStringLiteral("95.5"));
                } else {
                    if (trade == TIndustry::Food)
                        d.CbbLotDate->setDate(QDate(2026, 2, 1));
                    d.EdtQty->setText(QStringLiteral("0.3"));
                    d.EdtPrice->setText(QStringLiteral("5.1"));
                }
                d.BtnOK->click();
            });
            w->tool(QStringLiteral("货架无库存退货"))->trigger();
        }
        const QStringList lines = cartLineValues(w->cart());
        QCOMPARE(lines.size(), 3);
        // The last row holds the second return; its size index or batch date is added to the
        // compared text.
        Dataset &ds = w->cart().tdPos;
        ds.Last();
        const QString extra = trade == TIndustry::Garment ? ds.FieldByName(QStringLiteral("sizeIndex")).AsString()
                              : trade == TIndustry::Food  ? ds.FieldByName(QStringLiteral("lotDate")).AsString()
                                                          : QString();
        QCOMPARE(lines.last() + QLatin1Char('|') + extra, expected);
        QCOMPARE(lines[1], lines[2]);
        // Cancel adds nothing.
        onModal<TFrmModPosBack>(this, [](TFrmModPosBack &d) { d.BtnCancel->click(); });
        // Cancel leaves the cart at its three lines.
        w->tool(QStringLiteral("货架无库存退货"))->trigger();
        QCOMPARE(cartLineValues(w->cart()).size(), 3);
        w->reject();
    }

    // The dialogs for a look by eye: run with MH_POS_SHOTS set to a folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("MH_POS_SHOTS");
        if (dir.isEmpty())
            QSKIP("MH_POS_SHOTS not set");
        {
            PosBook pb;
            QVERIFY(pb.open(TIndustry::Garment, true));
            TFrmModPosInputConfirm d(pb.book());
            d.setValues({QStringLiteral("G1"), QStringLiteral("男装衬衫"), QStringLiteral("件"), QStringLiteral("L"), QStringLiteral("135"),
                         QStringLiteral("1")});
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            // One arrow press, so the saved image shows the discount row.
            d.SpinDown->click();
            QApplication::processEvents();
            QVERIFY(d.grab().save(dir + QStringLiteral("/confirm-garment.png")));
        }
        for (TIndustry trade : {TIndustry::Garment, TIndustry::Food}) {
            PosBook pb;
            QVERIFY(pb.open(trade));
            TFrmModPosBack d(pb.book());
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            // Goods, size or batch date, and quantity are filled, so the image shows price and
            // money as well.
            d.CbbCargo->setEditText(trade == TIndustry::Garment ? QStringLiteral("G1") : QStringLiteral("F1"));
            if (trade == TIndustry::Garment)
                d.CbbSize->setCurrentIndex(2);
            else
                d.CbbLotDate->setDate(QDate(2026, 2, 1));
            d.EdtQty->setText(QStringLiteral("2"));
            QApplication::processEvents();
            QVERIFY(d.grab().save(dir + (trade == TIndustry::Garment ? QStringLiteral("/return-garment.png")
                                                                     : QStringLiteral("/return-food.png"))));
        }
    }
};

QTEST_MAIN(TestPosDialogs)
#include "tst_posdialogs.moc"
