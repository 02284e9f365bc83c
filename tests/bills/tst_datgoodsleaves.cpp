// The purchase, transfer and sales bills on a real book: their captions, lists,
// tools, options and buttons in one table; the kind of a partner registered
// from the head; the tools the attachment bar opens on the stored bill (the
// till, the stock-taking) with their checks, the save before them and the rows
// they write; the sales bill's "POS" question and rights, its member and time
// columns, and its width at showing.
#include "CargoBook.h"

#include "ActionDispatch.h"
#include "Clock.h"
#include "GoodsLeaf.h"
#include "HeadCombos.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "ModAddNewReg.h"
#include "TavuConsts.h"
#include "TavuPartsButtons.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"
#include "TempProgramDir.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

const QDate kToday(2026, 4, 10);


// What a tool hook was called with, and what it does: rows written into the
// bill's body table, and its answer.
struct ToolRecorder {
    // One entry per call: the owner's object name (or "-" without an owner), the bill number, the
    // ISO day and the place, separated by spaces; the tests compare whole entries such as
    // "FrmDatJHD 2 <ISO day> 仓库".
    QStringList calls;
    // The hook's answer; toolRowsShow sets it false to stand for a stock-taking closed without OK.
    bool ok = true;
    // Optional; it runs before the hook returns, so any rows it inserts are already in the book
    // when the leaf reacts to the answer.
    std::function<void(int billId)> write;

    // Returns a hook that captures this recorder by pointer, so the recorder must stay alive for
    // as long as the leaf may call the hook.
    TBillToolHook hook()
    {
        return [this](QWidget *owner, int billId, QDate date, QString place) {
            calls << QStringLiteral("%1 %2 %3 %4")
                         .arg(owner ? owner->objectName() : QStringLiteral("-"))
                         .arg(billId)
                         .arg(date.toString(Qt::ISODate), place);
            // Writing before answering lets the tests check that the leaf reads the body again
            // only for the answers that call for it.
            if (write)
                write(billId);
            return ok;
        };
    }
};

}  // namespace

// Each test row gets a fresh book from init and gives it back in cleanup, so rows, partners and
// stored settings never carry over between rows.
class TestDatGoodsLeaves : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // Holds the global AppDir so cleanup can put it back after init points it at the temporary
    // folder.
    QString m_appDir;
    CargoBook m_b;

    TBookState &book() { return *m_b.book; }
    DbConnection &conn() { return m_b.book->cnMain; }
    QVariant scalar(const QString &sql) { return conn().scalar(sql); }
    // SQLite's total_changes() counts rows changed on this connection since it opened; the tests
    // read it before and after an action to prove the action wrote nothing.
    int changes() { return scalar(QStringLiteral("SELECT total_changes()")).toInt(); }

    // The leaf is shown so that isVisible checks on its buttons and actions reflect what a user
    // would see; a hidden window reports every child as not visible.
    std::unique_ptr<TFrmDatGoodsLeaf> leaf(const QString &code)
    {
        auto w = makeLeaf(book(), code);
        w->show();
        return w;
    }
    // The hook of the leaf's attachment tool, and its button.
    static TBillToolHook &toolHook(TFrmDatGoodsLeaf &w)
    {
        // Callers pass only purchase or sales leaves; for any other kind both casts give null and
        // the dereference would fail.
        if (auto *j = qobject_cast<TFrmDatJHD *>(&w))
            return j->RunStockTaking;
        return qobject_cast<TFrmDatXSD *>(&w)->RunPointOfSale;
    }
    static QToolButton *toolButton(TFrmDatGoodsLeaf &w)
    {
        if (auto *j = qobject_cast<TFrmDatJHD *>(&w))
            return j->BtnAttPan;
        return qobject_cast<TFrmDatXSD *>(&w)->BtnAttPos;
    }
    // A row typed into the body.
    static void typeRow(TFrmDatGoodsLeaf &w, const char *cargo, int qty, const char *price)
    {
        // Append, set, then Post, just as typing a row and leaving it would; the price text must
        // parse, because the parse result is dereferenced without a check.
        w.tdBody.Append();
        w.tdBody.FieldByName(QStringLiteral("cargo")).setAsString(QString::fromLatin1(cargo));
        w.tdBody.FieldByName(QStringLiteral("qty")).setAsCurrency(Currency::fromInt(qty));
        w.tdBody.FieldByName(QStringLiteral("actPrice")).setAsCurrency(*Currency::parse(QString::fromLatin1(price)));
        w.tdBody.Post();
    }
    // A stored bill of the kind: number 1, dated `day`, at 仓库, one row of G1.
    void storedBill(const QString &code, const QDate &day)
    {
        // The head goes in at 仓库 for the own shop; setting sysMaxID to 1 makes the next new bill
        // of the kind number 2, which attachedTool relies on.
        m_b.run(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader) VALUES(1, :d, '仓库', '自营店')").arg(code),
                {{":d", day}});
        m_b.run(QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty, actPrice, actMoney) VALUES(1, 'G1', 2, 5, 10)").arg(code));
        m_b.run(QStringLiteral("UPDATE sysMaxID SET maxID = 1 WHERE billName = :c"), {{":c", code}});
    }
    QString footer(TFrmDatGoodsLeaf &w, const char *field)
    {
        // The footer sums are recalculated first so rows written outside the grid are counted.
        w.GrdBody->recalcFooterSums();
        return w.GrdBody->footerText(w.bodyColumn(QString::fromLatin1(field)));
    }

private slots:
    void init()
    {
        // The clock is pinned to kToday so "today" checks, the default bill day and the POS
        // question's wording stay the same from run to run.
        Clock::setNow(QDateTime(kToday, QTime(9, 30)));
        m_appDir = AppDir;
        // The leaves write their options and widths under the settings folder, which now lies
        // inside the temporary program folder.
        AppDir = m_programDir.path() + u'/';   // the book's settings folder goes there
        QVERIFY(m_b.openPlain(TIndustry::Spares));
        // Every right is granted first; posVipRights then takes single rights away.
        book().GrantAllRights();
        // The settings folder is emptied so each row starts with no stored options or widths.
        QVERIFY(QDir(DBSetDir).removeRecursively() && QDir().mkpath(DBSetDir));
        // Active partners by kind: 仓库 (0) and 自营店 (1) are the own places; 供应商 is kind 2, the two
        // customers kind 3, and 加盟店 kind 4, which none of the three leaves lists.
        const QList<std::pair<QString, int>> partners = {{"仓库", 0}, {"自营店", 1}, {"供应商", 2}, {"客户甲", 3},
                                                         {"客户乙", 3}, {"加盟店", 4}};
        for (const auto &[name, kind] : partners)
            m_b.run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES(:n, :k, 0)"), {{":n", name}, {":k", kind}});
        // One stopped partner per kind 0 to 4, so every list is shown to leave out stopped names.
        for (int kind = 0; kind <= 4; ++kind)
            m_b.run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES(:n, :k, 1)"),
                    {{":n", QStringLiteral("注销000000000000000%1").arg(kind)}, {":k", kind}});
        // Two goods: G1 is the stored bill's row and G2 is the row the tests type.
        m_b.goods(QStringLiteral("G1"), QStringLiteral("货一"));
        m_b.goods(QStringLiteral("G2"), QStringLiteral("货二"));
    }
    void cleanup()
    {
        // The book is reset before AppDir goes back, while the temporary folder is still the one
        // in use.
        m_b.reset();
        AppDir = m_appDir;
        Clock::reset();
    }

    // ------------------------------------------------------------ the three leaves

    void leaves_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("trader");
        QTest::addColumn<QStringList>("partners");
        QTest::addColumn<QString>("stockOption");
        QTest::addColumn<QString>("traderOption");
        QTest::addColumn<bool>("qtySign");
        QTest::addColumn<bool>("regCargo");
        QTest::addColumn<QString>("attButton");
        // Purchase: the only leaf with the stock-taking button and the register-cargo-on-save
        // item, and one of the two with the quantity-sign tool.
        QTest::newRow("purchase") << "JHD" << "存入店库" << "供货厂商" << QStringList{"供应商"} << "允许存入店库项留空不填"
                                  << "允许厂商项留空不填" << true << true << "BtnAttPan";
        // Transfer: both lists hold the own places, and there is no attachment button and no
        // quantity-sign tool.
        QTest::newRow("transfer") << "DBD" << "调出地点" << "调入地点" << QStringList{"仓库", "自营店"}
                                  << "允许调出地点项留空不填" << "允许调入地点项留空不填" << false << false << "";
        // Sales: customers only, with the till button; its extra actions and options are checked
        // further down.
        QTest::newRow("sales") << "XSD" << "销售地点" << "购货客户" << QStringList{"客户乙", "客户甲"}
                               << "允许销售地点项留空不填" << "允许客户项留空不填" << true << false << "BtnAttPos";
    }
    void leaves()
    {
        QFETCH(QString, code);
        QFETCH(QString, stock);
        QFETCH(QString, trader);
        QFETCH(QStringList, partners);
        QFETCH(QString, stockOption);
        QFETCH(QString, traderOption);
        QFETCH(bool, qtySign);
        QFETCH(bool, regCargo);
        QFETCH(QString, attButton);
        auto w = leaf(code);
        QCOMPARE(w->objectName(), QStringLiteral("FrmDat") + code);
        QCOMPARE(w->LblStock->text(), stock);
        QCOMPARE(w->LblTrader->text(), trader);
        QCOMPARE(w->PopOptnAllowStockNull->text(), stockOption);
        QCOMPARE(w->PopOptnAllowTraderNull->text(), traderOption);
        // Active partners of the kind only; the places are the own active ones.
        std::sort(partners.begin(), partners.end());
        QCOMPARE(items(w->DbfTrader), partners << QStringLiteral("<添加或删除……>"));
        QCOMPARE(items(w->DbfStock), (QStringList{"仓库", "自营店", "<添加或删除……>"}));
        QCOMPARE(w->AcToolQtySign->isVisible(), qtySign);
        QCOMPARE(w->popJHDRegCargoWhenSave->isVisible(), regCargo);
        // Exactly the leaf's own attachment button exists; the other one is not merely hidden but
        // absent.
        for (const char *name : {"BtnAttPan", "BtnAttPos"})
            QCOMPARE(w->findChild<QToolButton *>(QLatin1String(name)) != nullptr, attButton == QLatin1String(name));
        // Only the sales leaf creates the row-member and row-time options and the POS and VIP
        // actions.
        const bool sales = code == u"XSD";
        for (const char *name : {"PopOptnShowRowVip", "PopOptnShowRowTime", "AcMainPos", "AcMainVip"})
            QCOMPARE(w->findChild<QAction *>(QLatin1String(name)) != nullptr, sales);
        if (sales) {
            // "POS" and "VIP" after the base's buttons, ahead of the divider and the boxes.
            auto *x = qobject_cast<TFrmDatXSD *>(w.get());
            QCOMPARE(x->PopOptnShowRowVip->text(), QStringLiteral("显示每行销售记录VIP"));
            QCOMPARE(x->PopOptnShowRowTime->text(), QStringLiteral("显示每行销售开票时间"));
            QCOMPARE(x->AcMainPos->text(), QStringLiteral("POS"));
            QCOMPARE(x->AcMainVip->text(), QStringLiteral("VIP"));
            const int printRight = w->findChild<QToolButton *>(QStringLiteral("BtnMainPrint"))->geometry().right();
            QVERIFY(x->BtnMainPos->isVisible() && x->BtnMainVip->isVisible());
            // Each new button starts one pixel right of the previous one's right edge, so there is
            // no gap and no overlap after the print button.
            QCOMPARE(x->BtnMainPos->x(), printRight + 1);
            QCOMPARE(x->BtnMainVip->x(), x->BtnMainPos->geometry().right() + 1);
            QVERIFY(w->ShpDivBox->x() > x->BtnMainVip->geometry().right());
            QVERIFY(w->BtnBoxTool->x() > w->ShpDivBox->x());
            // The option box still ends inside the window, so the added buttons have not pushed
            // the boxes out of view.
            QVERIFY(w->BtnBoxOption->geometry().right() < w->width());
        }

        // The leaf's attachment button is reachable only while editing.
        QToolButton *att = attButton.isEmpty() ? nullptr : w->findChild<QToolButton *>(attButton);
        if (att)
            QVERIFY(!att->isVisibleTo(w.get()));
        // A list read again keeps the chosen partner by its text.
        w->AcMainNewBill->trigger();
        if (att) {
            QVERIFY(att->isVisibleTo(w.get()));
            // The button fills the panel's height less 5 pixels and is the last of the panel's
            // buttons.
            QCOMPARE(att->height(), w->PnlAtt->height() - 5);
            QCOMPARE(w->attButtons().last(), att);
        }
        // Selects the first sorted partner, then registers a new active partner of the kind this
        // leaf adds, and reads the list again; the choice must survive by its text even though the
        // list's contents changed.
        w->SelectStoredText(w->DbfTrader, partners.first());
        m_b.run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('甲新', :k, 0)"),
                {{":k", GoodsBillKindOf(code).addedKind}});
        w->DoRefreshHeadRegList();
        QCOMPARE(TFrmAncDat::ComboText(w->DbfTrader), partners.first());
        QVERIFY(items(w->DbfTrader).contains(QStringLiteral("甲新")));
    }

    // A name registered through the partner list's last item gets the bill's
    // kind: a transfer's receiving place becomes an own place, listed as such.
    void registeredPartner_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("ownPlace");
        QTest::newRow("purchase") << "JHD" << "登记或删除供货厂商" << 2 << false;
        QTest::newRow("transfer") << "DBD" << "登记或删除调入地点" << 1 << true;
        QTest::newRow("sales") << "XSD" << "登记或删除购货客户" << 3 << false;
    }
    void registeredPartner()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(int, kind);
        QFETCH(bool, ownPlace);
        ScriptedMessageSink sink;
        auto w = leaf(code);
        w->AcMainNewBill->trigger();
        QString shownTitle;
        // The pick below opens the register dialog modally, so this zero-delay timer fires inside
        // that modal loop and drives the dialog there; a failing QVERIFY in it only leaves the
        // lambda.
        QTimer::singleShot(0, [&shownTitle] {
            auto *dlg = qobject_cast<TFrmModAddNewReg *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            shownTitle = dlg->windowTitle();
            dlg->EdtValue->setText(QStringLiteral("新伙伴"));
            // The operation is prepared before the operate click registers the typed name; accept
            // then closes the dialog and lets the pick return.
            dlg->PrepareOperate();
            dlg->BtnOperateClick();
            dlg->accept();
        });
        pick(w->DbfTrader, QStringLiteral("<添加或删除……>"));
        QCOMPARE(shownTitle, title);
        // The stored kind comes from the bill: 2 for purchase, 1 for transfer, 3 for sales.
        QCOMPARE(scalar(QStringLiteral("SELECT defType FROM tNeter WHERE neter = '新伙伴'")).toInt(), kind);
        QVERIFY(items(w->DbfTrader).contains(QStringLiteral("新伙伴")));
        // Only kind 1 is an own place, so only the transfer's registered name also turns up in the
        // place list.
        QCOMPARE(items(w->DbfStock).contains(QStringLiteral("新伙伴")), ownPlace);
    }

    // ------------------------------------------------------------ tools on the stored bill

    // "盘点辅助" and "零售收银": the checks first, then the save while editing; the
    // tool opens on the stored bill only, and the bill is shown (not edited) after.
    void attachedTool_data()
    {
        QTest::addColumn<QString>("code");
        // shown: stored bill 1 only shown; new: bill 2 typed; edited: bill 1 edited with a row
        // added; no date, no place: new bill lacking that field; save fails: new bill whose body
        // insert aborts.
        QTest::addColumn<QString>("start");   // shown, new, edited, no date, no place, save fails
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("editingAfter");
        for (const char *c : {"JHD", "XSD"}) {
            const QString code = QLatin1String(c);
            const bool jhd = code == u"JHD";
            const QString noDate = jhd ? QStringLiteral("必须选择一个具体盘点日期。") : QStringLiteral("必须选择一个具体零售日期。");
            const QString noPlace = jhd ? QStringLiteral("必须选择一个“存入店库”作为盘点地点。")
                                        : QStringLiteral("必须选择一个“销售地点”作为零售地点。");
            // A shown bill opens the tool directly and stays shown.
            QTest::addRow("%s shown", c) << code << "shown" << QStringList{} << true << false;
            QTest::addRow("%s new", c) << code << "new" << QStringList{} << true << false;
            QTest::addRow("%s edited", c) << code << "edited" << QStringList{} << true << false;
            // A failed check shows its message, opens nothing and leaves the bill in editing.
            QTest::addRow("%s no date", c) << code << "no date" << QStringList{noDate} << false << true;
            QTest::addRow("%s no place", c) << code << "no place" << QStringList{noPlace} << false << true;
            // The expected message is the text the trigger raises, so the failure must come from
            // the save itself.
            QTest::addRow("%s save fails", c) << code << "save fails" << QStringList{"写入失败"} << false << true;
        }
    }
    void attachedTool()
    {
        QFETCH(QString, code);
        QFETCH(QString, start);
        QFETCH(QStringList, messages);
        QFETCH(bool, opened);
        QFETCH(bool, editingAfter);
        ScriptedMessageSink sink;
        storedBill(code, kToday);
        auto w = leaf(code);
        ToolRecorder rec;
        toolHook(*w) = rec.hook();
        // Any insert into the body table aborts, so the save that precedes the tool fails on the
        // typed row.
        if (start == u"save fails")
            m_b.run(QStringLiteral("CREATE TRIGGER tst_fail BEFORE INSERT ON %1dtl BEGIN SELECT RAISE(ABORT, '写入失败'); END")
                        .arg(code));
        if (start == u"shown" || start == u"edited") {
            // From an empty leaf, Next shows the one stored bill, number 1.
            w->AcMainNext->trigger();
            QCOMPARE(w->shownBillID(), 1);
        }
        if (start == u"edited") {
            w->AcMainEdit->trigger();
            typeRow(*w, "G2", 3, "4");
        } else if (start != u"shown") {
            // A new bill takes number 2 because storedBill set the counter to 1.
            w->AcMainNewBill->trigger();
            QCOMPARE(w->shownBillID(), 2);
            // The no-date and no-place rows leave out exactly the field they are named after, so
            // each check fails on its own.
            if (start != u"no date")
                w->DbfdateD->setStoredDate(kToday);
            if (start != u"no place")
                w->SelectStoredText(w->DbfStock, QStringLiteral("仓库"));
            typeRow(*w, "G2", 3, "4");
        }
        const int before = changes();
        toolButton(*w)->click();

        QCOMPARE(sink.texts(), messages);
        // The tool must get the number of the bill on screen: 1 for the stored bill, 2 for the new
        // one.
        const int number = start == u"shown" || start == u"edited" ? 1 : 2;
        QCOMPARE(rec.calls, opened ? QStringList{QStringLiteral("FrmDat%1 %2 2026-04-10 仓库").arg(code).arg(number)}
                                   : QStringList{});
        QCOMPARE(w->editing(), editingAfter);
        // Only a bill that is just shown is not saved before the tool, so the change count must
        // not move.
        if (start == u"shown")
            QCOMPARE(changes(), before);   // only shown: nothing written
        // What the tool saw is the book's: the typed row is stored under the number.
        if (opened && start != u"shown") {
            QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE billID = %2").arg(code).arg(number)).toInt(), 1);
            QCOMPARE(scalar(QStringLiteral("SELECT qty FROM %1dtl WHERE billID = %2 AND cargo = 'G2'").arg(code).arg(number))
                         .value<Currency>(),
                     Currency::fromInt(3));
        }
        // When the tool does not open, bill 2 has no head in the book, whether the save was never
        // tried or its failure left nothing behind.
        if (!opened)
            QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE billID = 2").arg(code)).toInt(), 0);
        // Even after the no-date message, the date box ends up holding kToday.
        if (start == u"no date") {
            QVERIFY(w->DbfdateD->hasDate());
            QCOMPARE(w->DbfdateD->date(), kToday);
        }
    }

    // The rows a tool writes into the bill show with their sums: after the till
    // always, after the stock-taking only when it closed with OK.
    void toolRowsShow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("shown");
        QTest::newRow("stock-taking OK") << "JHD" << true << true;
        QTest::newRow("stock-taking cancelled") << "JHD" << false << false;
        QTest::newRow("till") << "XSD" << true << true;
    }
    void toolRowsShow()
    {
        QFETCH(QString, code);
        QFETCH(bool, ok);
        QFETCH(bool, shown);
        ScriptedMessageSink sink;
        auto w = leaf(code);
        ToolRecorder rec;
        rec.ok = ok;
        // Writes two rows with quantities 0.1 and 0.2 under the bill number the hook receives;
        // code is captured by reference and outlives the hook's one call.
        rec.write = [&](int billId) {
            m_b.run(QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty, actPrice, actMoney) VALUES(:b, 'G1', 0.1, 1, 0.1), "
                                   "(:b, 'G2', 0.2, 1, 0.2)").arg(code),
                    {{":b", billId}});
        };
        toolHook(*w) = rec.hook();
        w->AcMainNewBill->trigger();
        w->DbfdateD->setStoredDate(kToday);
        w->SelectStoredText(w->DbfStock, QStringLiteral("仓库"));
        typeRow(*w, "G1", 1, "3");
        toolButton(*w)->click();
        QCOMPARE(rec.calls.size(), 1);
        // Shown: the typed row plus the two written ones, 3 rows, and the quantity sum 1 + 0.1 +
        // 0.2 = 1.3; not shown: only the typed row, summing to 1.
        QCOMPARE(w->tdBody.RecordCount(), shown ? 3 : 1);
        QCOMPARE(footer(*w, "qty"), shown ? QStringLiteral("1.3") : QStringLiteral("1"));
        QCOMPARE(sink.texts(), QStringList{});
    }

    // Until the tools are part of the program they say so and the bill stays.
    void toolNotAvailable_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("stock-taking") << "JHD";
        QTest::newRow("till") << "XSD";
    }
    // No hook is set here, so the default one answers the click with its message.
    void toolNotAvailable()
    {
        QFETCH(QString, code);
        ScriptedMessageSink sink;
        storedBill(code, kToday);
        auto w = leaf(code);
        w->AcMainNext->trigger();
        toolButton(*w)->click();
        QCOMPARE(sink.texts(), QStringList{"此功能暂不可用。"});
        // The shown bill keeps its single stored row.
        QCOMPARE(w->tdBody.RecordCount(), 1);
    }

    // ------------------------------------------------------------ the sales bill

    // "POS": a place is needed; a bill of another day asks with today's date,
    // No leaves everything as it was.
    void pos_data()
    {
        QTest::addColumn<QString>("bill");   // none, today, yesterday
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("opened");
        const QString question = QStringLiteral("注意这张单据不是今天2026-04-10的单据，确定要将POS零售记入这张单据吗？");
        // With no bill shown, the place check comes first; the scripted Yes is never asked for.
        QTest::newRow("no bill") << "none" << int(MessageSink::Yes)
                                 << QStringList{"请【新建】或【修改】一张单据，并且指定具体“日期”和“销售地点”，才能开始零售收银。"}
                                 << false;
        // A bill of today asks nothing, so the scripted No goes unused and the till opens.
        QTest::newRow("today's bill") << "today" << int(MessageSink::No) << QStringList{} << true;
        QTest::newRow("yesterday's, No") << "yesterday" << int(MessageSink::No) << QStringList{question} << false;
        QTest::newRow("yesterday's, Yes") << "yesterday" << int(MessageSink::Yes) << QStringList{question} << true;
    }
    void pos()
    {
        QFETCH(QString, bill);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        QFETCH(bool, opened);
        ScriptedMessageSink sink;
        // The scripted answers are handed out to questions in order; each row asks at most one.
        sink.answers = {answer};
        if (bill != u"none")
            storedBill(QStringLiteral("XSD"), bill == u"today" ? kToday : kToday.addDays(-1));
        auto w = leaf(QStringLiteral("XSD"));
        auto *x = qobject_cast<TFrmDatXSD *>(w.get());
        ToolRecorder rec;
        x->RunPointOfSale = rec.hook();
        if (bill != u"none")
            w->AcMainNext->trigger();
        const int before = changes();
        x->AcMainPos->trigger();
        QCOMPARE(sink.texts(), messages);
        QCOMPARE(rec.calls.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(rec.calls.first(), QStringLiteral("FrmDatXSD 1 %1 仓库").arg((bill == u"today" ? kToday : kToday.addDays(-1)).toString(Qt::ISODate)));
        // POS neither saves the bill nor starts editing it, whatever the answer.
        QCOMPARE(changes(), before);
        QVERIFY(!w->editing());
    }

    // "POS" with the right to edit sales bills, "VIP" with the right to see
    // members; without it the action does nothing even when run.
    void posVipRights_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("vip");
        QTest::newRow("both") << true << true;
        QTest::newRow("no edit") << false << true;
        QTest::newRow("no members") << true << false;
    }
    void posVipRights()
    {
        QFETCH(bool, edit);
        QFETCH(bool, vip);
        ScriptedMessageSink sink;
        // Sets the entry of the rights table that this row calls the edit right; the
        // member-reading right is the separate flag below.
        book().RightB[2][1] = edit;
        book().FRightVipRead = vip;
        storedBill(QStringLiteral("XSD"), kToday);
        auto w = leaf(QStringLiteral("XSD"));
        auto *x = qobject_cast<TFrmDatXSD *>(w.get());
        ToolRecorder rec;
        x->RunPointOfSale = rec.hook();
        w->AcMainNext->trigger();
        QCOMPARE(x->AcMainPos->isEnabled(), edit);
        QCOMPARE(x->AcMainVip->isEnabled(), vip);
        // RunAction calls the execute handler directly, past the action's enabled state, so the
        // handler must check the right itself.
        RunAction([x] { x->AcMainPosExecute(); }, x);
        QCOMPARE(rec.calls.size(), edit ? 1 : 0);
        // Withheld rights are silent: no message shows even when the handler runs.
        QCOMPARE(sink.texts(), QStringList{});
    }

    // The member and time columns follow their items at once; at opening they
    // follow the stored widths, whatever the items say.
    void rowColumns()
    {
        // Reads a body column's visibility by field name through the grid.
        const auto visible = [](TFrmDatGoodsLeaf &w, const char *field) {
            return w.GrdBody->Column(w.bodyColumn(QString::fromLatin1(field))).visible;
        };
        {
            auto w = leaf(QStringLiteral("XSD"));
            auto *x = qobject_cast<TFrmDatXSD *>(w.get());
            QVERIFY(!x->PopOptnShowRowTime->isChecked());
            // Each trigger flips the item and shows or hides its column at once.
            x->PopOptnShowRowTime->trigger();
            QVERIFY(visible(*w, "rowTime"));
            x->PopOptnShowRowTime->trigger();
            QVERIFY(!visible(*w, "rowTime"));
            x->PopOptnShowRowVip->trigger();
            QVERIFY(visible(*w, "rowVip"));
            x->PopOptnShowRowVip->trigger();
            QVERIFY(!visible(*w, "rowVip"));
            // The third trigger leaves the member column on; closing the leaf stores the options
            // and widths as they are at that moment.
            x->PopOptnShowRowVip->trigger();
            QVERIFY(w->close());
        }
        IniFile ini(DBSetIni);
        // Each default is the opposite of the value expected, so a key that was never written
        // fails the check.
        QCOMPARE(ini.readBool(QStringLiteral("XSD"), QStringLiteral("optnOptnShowRowVip"), false), true);
        QCOMPARE(ini.readBool(QStringLiteral("XSD"), QStringLiteral("optnOptnShowRowTime"), true), false);
        // The stored widths say otherwise than the items.
        ini.writeBool(QStringLiteral("XSD"), QStringLiteral("optnOptnShowRowTime"), true);
        ini.writeBool(QStringLiteral("XSD"), QStringLiteral("optnOptnShowRowVip"), false);
        QVERIFY(ini.save());
        auto w = leaf(QStringLiteral("XSD"));
        auto *x = qobject_cast<TFrmDatXSD *>(w.get());
        // The items follow the written options, but the columns follow the widths stored at close:
        // time hidden, member shown.
        QVERIFY(x->PopOptnShowRowTime->isChecked());
        QVERIFY(!x->PopOptnShowRowVip->isChecked());
        QVERIFY(!visible(*w, "rowTime"));
        QVERIFY(visible(*w, "rowVip"));
    }

    // At its least width the sales bill grows by two "POS" buttons; the others do not.
    void widthAtShowing_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        // A stored width of 0 writes nothing, so the leaf opens at its least width; the sales
        // bill's 870 is the purchase bill's 750 plus 120 for its two added buttons.
        QTest::newRow("sales at least width") << "XSD" << 0 << 870;
        // A stored width above the least is shown as it is.
        QTest::newRow("sales wider") << "XSD" << 900 << 900;
        QTest::newRow("purchase at least width") << "JHD" << 0 << 750;
    }
    void widthAtShowing()
    {
        QFETCH(QString, code);
        QFETCH(int, stored);
        QFETCH(int, shown);
        if (stored) {
            IniFile ini(DBSetIni);
            ini.writeInt(code, QStringLiteral("formw"), stored);
            QVERIFY(ini.save());
        }
        auto w = leaf(code);
        QCOMPARE(w->width(), shown);
    }
};

// Creates the application the leaves need and runs every test slot.
QTEST_MAIN(TestDatGoodsLeaves)
#include "tst_datgoodsleaves.moc"
