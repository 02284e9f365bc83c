// Members at the till on a real book: the member field's characters, the
// lookup by card, mobile or name with this year's points, the member discount
// once per cart, and the receivable box of a member who buys on account.
#include "DbConnection.h"
#include "MessageSink.h"
#include "PosMainVip.h"
#include "PosTill.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsQGrid.h"
#include "TempProgramDir.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QDate thisYear(int month, int day) { return QDate(QDate::currentDate().year(), month, day); }

// Members (one with a stored discount of 0, one without sales this year, one
// whose card is also a customer's code written in lower case), their sales of
// this and last year, and the customer's bills, accepted or not.
void addMembers(PosBook &pb)
{
    DbConnection &c = pb.conn();
    c.execute(QStringLiteral("INSERT INTO tVIP(VIP, vipName, mobile, discount, stopp) VALUES"
                             "('V001', '张三', '13800000001', 0.85, 0), ('V002', '李四A', '13800000002', 0, 0), "
                             "('V003', 'Tom', '13800000003', 1, 0), ('KH01', '王五', '13800000004', 0.9, 0), "
                             "('V009', '停用', '13800000009', 0.5, 1)"));
    c.execute(QStringLiteral("INSERT INTO tNeter(neter, defType) VALUES('kh01', 3)"));
    auto head = [&c](const char *bill, int id, const QDate &d, const char *trader, const DbValue &accepted) {
        c.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader, acceptt) VALUES(:id, :d, :s, :t, :a)").arg(QLatin1String(bill)),
                  {{":id", id}, {":d", d}, {":s", PosBook::kShop}, {":t", trader}, {":a", accepted}});
    };
    auto row = [&c](int id, const char *money, const DbValue &vip) {
        c.execute(QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney, rowVip) VALUES(:id, 'F3', 1, :m, :m, :v)"),
                  {{":id", id}, {":m", cur(money)}, {":v", vip}});
    };
    head("XSD", 20, thisYear(1, 2), "零售", false);
    row(20, "10", "V001");
    row(20, "13.5", "V002");
    head("XSD", 21, thisYear(1, 5), "零售", false);
    row(21, "2.5", "v001");
    head("XSD", 22, thisYear(1, 1).addDays(-1), "零售", false);
    row(22, "99", "V003");   // last year's
    head("XSD", 23, thisYear(1, 3), "KH01", true);
    row(23, "100", DbValue::null());
    head("XSD", 24, thisYear(1, 4), "kh01", false);
    row(24, "30", DbValue::null());
    head("XSD", 25, thisYear(1, 1).addDays(400), "KH01", false);
    row(25, "7", DbValue::null());
    c.execute(QStringLiteral("INSERT INTO SKD(billID, dateD, trader, actMoney, stock, acceptt) VALUES(1, :d, 'KH01', 40, '现金', 1)"),
              {{":d", thisYear(1, 6)}});
    pb.book().tdVIP.Requery();
    pb.book().tdNeter.Requery();
}

QString viewSum(PosBook &pb, const QString &trader, const char *extra)
{
    DbStatement st(pb.conn(), QStringLiteral("SELECT SUM(actMoney) AS s FROM qUYS WHERE trader=:t%1").arg(QLatin1String(extra)));
    st.declareColumnType(QStringLiteral("s"), QStringLiteral("MONEY"));
    st.bind(QStringLiteral(":t"), trader);
    return st.next() && !st.isNull(0) ? st.value(0).value<Currency>().toPlainString() : QStringLiteral("0");
}

void typeEnter(TFrmPosMain &w, const QString &text)
{
    w.EdtVip->setFocus();
    w.EdtVip->setText(text);
    QTest::keyClick(w.EdtVip, Qt::Key_Return);
}

}  // namespace

class TestPosVip : public QObject {
    Q_OBJECT
    TempProgramDir m_programDir;
    PosBook m_pb;
    std::unique_ptr<TFrmPosMain> m_till;

    TPosMainVip &vip() { return *m_till->vip(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pb.open(TIndustry::Spares, true));
        addMembers(m_pb);
        m_till = openTill(m_pb);
        QVERIFY(m_till);
        m_till->option(QStringLiteral("popUseVip"))->trigger();
        QVERIFY(m_till->EdtVip->isVisible());
        QVERIFY(vip().PnlInfoVip->isHidden());   // until the first lookup
    }
    void cleanupTestCase() { m_till.reset(); }

    // Blank, quotes and comma never reach the field: typed, pasted or from an input method.
    void fieldDropsCharacters()
    {
        QLineEdit *e = m_till->EdtVip;
        e->clear();
        e->setFocus();
        QTest::keyClicks(e, QStringLiteral("a b\"c',d"));
        QCOMPARE(e->text(), QStringLiteral("abcd"));
        e->clear();
        QApplication::clipboard()->setText(QStringLiteral("13 8'0,0\""));
        e->paste();
        QCOMPARE(e->text(), QStringLiteral("13800"));
        e->clear();
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("张 三,"));
        QApplication::sendEvent(e, &commit);
        QCOMPARE(e->text(), QStringLiteral("张三"));
        e->clear();
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("lastDate");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<bool>("enabled");
        const QString jan5 = thisYear(1, 5).toString(Qt::ISODate), jan2 = thisYear(1, 2).toString(Qt::ISODate);
        // 10 + 2.5 (the card in another case) = 12.5: 12; 13.5: 14.
        QTest::newRow("mobile gives the card") << "13800000001" << "V001" << "张三" << "12" << jan5 << "0.85" << true;
        QTest::newRow("card in lower case") << "v001" << "V001" << "张三" << "12" << jan5 << "0.85" << true;
        QTest::newRow("Chinese name, Latin letter in the other case") << "李四a" << "" << "无此会员" << "" << "" << "" << false;
        QTest::newRow("Chinese name as registered, discount 0 not offered") << "李四A" << "V002" << "李四A" << "14" << jan2 << "0" << false;
        QTest::newRow("name without case, no sales this year") << "tom" << "V003" << "Tom" << "0" << "" << "1" << true;
        QTest::newRow("member no longer active") << "V009" << "" << "无此会员" << "" << "" << "" << false;
        QTest::newRow("nobody") << "13900000000" << "" << "无此会员" << "" << "" << "" << false;
    }
    void lookup()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(QString, score);
        QFETCH(QString, lastDate);
        QFETCH(QString, discount);
        QFETCH(bool, enabled);
        ScriptedMessageSink sink;
        typeEnter(*m_till, typed);
        QCOMPARE(m_till->EdtVip->text(), field);
        QCOMPARE(vip().TxtVipInfoName->text(), name);
        QCOMPARE(vip().TxtVipInfoScore->text(), score);
        QCOMPARE(vip().TxtVipInfoLastDate->text(), lastDate);
        QCOMPARE(vip().BtnVipInfoDiscount->text(), discount);
        QCOMPARE(vip().BtnVipInfoDiscount->isEnabled(), enabled);
        QVERIFY(vip().PnlInfoVip->isVisible());
        QCOMPARE(sink.texts(), QStringList{});   // no receivable box for these
    }

    // A card that is also a partner's code: the receivable box on Enter, not on leaving.
    void receivableOfAMemberOnAccount()
    {
        ScriptedMessageSink sink;
        typeEnter(*m_till, QStringLiteral("kh01"));
        QCOMPARE(m_till->EdtVip->text(), QStringLiteral("KH01"));
        QCOMPARE(vip().TxtVipInfoName->text(), QStringLiteral("王五"));
        // Sales 100 + 30 + next year's 7 less the receipt 40; accepted 100 - 40.
        const QString all = viewSum(m_pb, QStringLiteral("KH01"), ""), accepted = viewSum(m_pb, QStringLiteral("KH01"), " AND acceptt<>0");
        QCOMPARE(all, QStringLiteral("97"));
        QCOMPARE(accepted, QStringLiteral("60"));
        QCOMPARE(sink.texts(),
                 QStringList{QStringLiteral("记账会员KH01应收欠款情况如下：\r根据全部单据计算：%1元\r根据已验收单据计算：%2元").arg(all, accepted)});
        sink.clear();
        m_till->EdtVip->setFocus();
        m_till->EdtVip->setText(QStringLiteral("KH01"));
        m_till->GrdStock->setFocus();
        QTRY_VERIFY(m_till->GrdStock->hasFocus());
        QCOMPARE(vip().TxtVipInfoName->text(), QStringLiteral("王五"));
        QCOMPARE(sink.texts(), QStringList{});
        // Enter on an empty field looks nothing up.
        vip().TxtVipInfoName->clear();
        typeEnter(*m_till, QString());
        QVERIFY(vip().TxtVipInfoName->text().isEmpty());
    }

    void discountOncePerCart()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares, true));
        addMembers(pb);
        pb.run({QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, retPrice, setPrice) VALUES('T1', '茶叶', '盒', 99, 100)")});
        pb.book().tdCargo.Requery();
        auto w = openTill(pb);
        QVERIFY(w);
        w->option(QStringLiteral("popUseVip"))->trigger();
        // Enter in the member field is the field's own: it never presses "确定 F8".
        int checkouts = 0;
        w->DoCheckout = [&checkouts](TFrmPosMain &) { ++checkouts; };
        TPosMainVip &v = *w->vip();
        auto fill = [&] {
            w->cart().AddPick(pick("T1", 1, "99"), QStringLiteral("茶叶"), QStringLiteral("盒"));
            w->cart().AddPick(pick("F1", 2, "90"), QStringLiteral("牛奶"), QStringLiteral("盒"));
            w->cart().AddPick(pick("F4", 3, "110"), QStringLiteral("果汁"), QStringLiteral("瓶"));
            w->GrdPos->recalcFooterSums();
        };
        const QStringList before{"T1 茶叶(盒) 1 99 99", "F1 牛奶(盒) 2 90 180", "F4 果汁(瓶) 3 110 330"};
        // 99 x 0.85 = 84.15, 90 x 0.85 = 76.5, 110 x 0.85 = 93.5: whole yuan, halves to even.
        const QStringList after{"T1 茶叶(盒) 1 84 84", "F1 牛奶(盒) 2 76 152", "F4 果汁(瓶) 3 94 282"};

        // Nothing on an empty cart, nor is the cart's one chance used.
        typeEnter(*w, QStringLiteral("V001"));
        v.BtnVipInfoDiscount->click();
        QVERIFY(!w->FDiscountedd);
        fill();
        QCOMPARE(cartLineValues(w->cart()), before);
        v.BtnVipInfoDiscount->click();
        QCOMPARE(cartLineValues(w->cart()), after);
        QCOMPARE(w->GrdPos->footerText(3), QStringLiteral("518.00"));
        // The tag-price line's discount follows its new price.
        QVERIFY(w->cart().tdPos.Locate(QStringLiteral("cargo"), QStringLiteral("T1")));
        QCOMPARE(w->cart().tdPos.FieldByName(QStringLiteral("discount")).AsCurrency().toPlainString(), QStringLiteral("0.84"));
        // A second press does nothing; a line added afterwards keeps its price.
        v.BtnVipInfoDiscount->click();
        QCOMPARE(cartLineValues(w->cart()), after);
        w->cart().AddPick(pick("F5", 1, "50"), QStringLiteral("老酒"), QStringLiteral("瓶"));
        QCOMPARE(cartLineValues(w->cart()).last(), QStringLiteral("F5 老酒(瓶) 1 50 50"));

        // Emptying the cart puts the member away; a new cart may have the discount again.
        w->DoClearCart();
        QVERIFY(v.PnlInfoVip->isHidden());
        QVERIFY(w->EdtVip->text().isEmpty());
        QVERIFY(v.TxtVipInfoName->text().isEmpty());
        QVERIFY(v.BtnVipInfoDiscount->text().isEmpty());
        QVERIFY(!v.BtnVipInfoDiscount->isEnabled());
        fill();
        QVERIFY(!w->FDiscountedd);
        typeEnter(*w, QStringLiteral("13800000001"));
        v.BtnVipInfoDiscount->click();
        QCOMPARE(cartLineValues(w->cart()), after);
        QVERIFY(w->FDiscountedd);

        // A stored discount of 0: shown, not offered, and no press sets the prices to 0.
        w->DoClearCart();
        fill();
        typeEnter(*w, QStringLiteral("V002"));
        QCOMPARE(v.BtnVipInfoDiscount->text(), QStringLiteral("0"));
        QVERIFY(!v.BtnVipInfoDiscount->isEnabled());
        v.BtnVipInfoDiscountClick();
        QCOMPARE(cartLineValues(w->cart()), before);
        QVERIFY(!w->FDiscountedd);
        // A caption that is no number counts as 1.
        v.BtnVipInfoDiscount->setText(QStringLiteral("abc"));
        v.BtnVipInfoDiscountClick();
        QCOMPARE(cartLineValues(w->cart()), before);
        QVERIFY(w->FDiscountedd);
        QCOMPARE(sink.texts(), QStringList{});
        QCOMPARE(checkouts, 0);
    }

    // The member panel for a look by eye: run with MH_POS_SHOTS set to a folder.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("MH_POS_SHOTS");
        if (dir.isEmpty())
            QSKIP("MH_POS_SHOTS not set");
        m_till->DoClearCart();
        m_till->cart().AddPick(pick("F1", 2, "5"), QStringLiteral("牛奶"), QStringLiteral("盒"));
        m_till->GrdPos->recalcFooterSums();
        typeEnter(*m_till, QStringLiteral("V001"));
        QApplication::processEvents();
        QVERIFY(m_till->grab().save(dir + QStringLiteral("/till-member.png")));
    }
};

QTEST_MAIN(TestPosVip)
#include "tst_posvip.moc"
