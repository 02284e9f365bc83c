// The add-or-delete-a-name dialog on a real book: refused characters however
// they come, names compared as the book compares keys, the lists of the four
// tables, deletions refused while bills use the name or without the right, and
// a name another computer added meanwhile.
#include "ModAddNewReg.h"

#include "BookState.h"
#include "MessageSink.h"
#include "registers/RegisterBook.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// With MH_SHOTS set, a picture of the window goes into that folder.
void shoot(QWidget *w, const QString &name)
{
    const QString shots = qEnvironmentVariable("MH_SHOTS");
    if (!shots.isEmpty())
        w->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
}

}  // namespace

// Each test gets a new book from init and a dialog built on it; cleanup resets the dialog first so
// the book it was built on is still alive while it is destroyed.
class TestModAddNewReg : public QObject {
    Q_OBJECT

    std::unique_ptr<RegisterBook> m_rb;
    // Points into m_rb, so it is valid only between init and cleanup.
    TBookState *m_book = nullptr;
    std::unique_ptr<TFrmModAddNewReg> m_dlg;

    // Writes straight to the book's main connection, behind the dialog's back, the way setup rows
    // and other users' changes arrive.
    void run(const QString &sql) { m_book->cnMain.execute(sql); }
    // Each row comes back as its columns joined by a blank, as in "JHD 零售" below.
    QStringList lines(const QString &sql) { return m_rb->fx.lines(sql); }
    void open(const TAddNewRegTarget &t)
    {
        // Hiding first makes each call a fresh showing for the new target, and the wait for
        // exposure lets the following key events reach a visible field.
        m_dlg->hide();
        m_dlg->setTarget(t);
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    // Key presses carrying each character, as a keyboard or an input method gives them.
    static void type(QWidget *w, const QString &text)
    {
        // Every character arrives as Key_unknown with only its text, so the field must filter on
        // the text carried by the event and not on a key code.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Types the name and Enter; the mode the button then offers.
    int judge(const QString &name)
    {
        // Clearing first keeps an earlier name from joining the new one; Return is what judges it.
        // In these tests the mode is 0 for an unlisted name, which the button then adds, 1 for a
        // listed one, which it deletes, and 3 once the field has been emptied after an operation.
        m_dlg->EdtValue->clear();
        type(m_dlg->EdtValue, name);
        QTest::keyClick(m_dlg->EdtValue, Qt::Key_Return);
        return m_dlg->operateImage();
    }
    void operate(const QString &name)
    {
        // The click does whatever the judgement chose, so the same call adds an unlisted name and
        // deletes a listed one.
        judge(name);
        m_dlg->BtnOperate->click();
    }

private slots:
    void init()
    {
        // QVERIFY returns from init when the book could not be built, and the test is not run on a
        // half-made book.
        m_rb = std::make_unique<RegisterBook>(TIndustry::Spares);
        QVERIFY(m_rb->ok);
        m_book = &m_rb->book;
        m_dlg = std::make_unique<TFrmModAddNewReg>(*m_book);
    }
    void cleanup()
    {
        m_dlg.reset();
        m_rb.reset();
    }

    // way picks how the text reaches the field: key by key, through the clipboard, or in one
    // insert as an input method commits; kept is what must remain.
    void refusedCharacters_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("typed blank") << "type" << "张 三" << "张三";
        QTest::newRow("typed quote") << "type" << "a'b" << "ab";
        QTest::newRow("pasted blank and semicolon") << "paste" << "李 四;" << "李四";
        QTest::newRow("composed comma") << "insert" << "王,五\"" << "王五";
        QTest::newRow("clean") << "paste" << "赵六" << "赵六";
    }
    void refusedCharacters()
    {
        QFETCH(QString, way);
        QFETCH(QString, text);
        QFETCH(QString, kept);
        ScriptedMessageSink sink;
        open(RegTargetStaff());
        if (way == "type") {
            type(m_dlg->EdtValue, text);
        } else if (way == "paste") {
            QApplication::clipboard()->setText(text);
            m_dlg->EdtValue->paste();
        } else {
            m_dlg->EdtValue->insert(text);
        }
        QCOMPARE(m_dlg->EdtValue->text(), kept);
        // Typing gives one message per refused character, so "a'b" gives 3 - 2 = 1. Paste and
        // insert give at most one message for the whole text: "李 四;" loses two characters but
        // gives 1, and "赵六" loses none and gives 0.
        const int refusals = way == "type" ? int(text.size() - kept.size()) : (text == kept ? 0 : 1);
        QCOMPARE(sink.count(MessageSink::Info), refusals);
        // However many messages come, each is the same refusal text.
        for (const QString &t : sink.texts())
            QCOMPARE(t, RegNameRefusedMessage());
    }

    void form()
    {
        open(RegTargetStaff());
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("登记管理"));
        QCOMPARE(m_dlg->size(), QSize(451, 166));
        QCOMPARE(m_dlg->BtnOperate->text(), QStringLiteral("填完回车"));
        // The button stays disabled until a name has been judged with Return.
        QVERIFY(!m_dlg->BtnOperate->isEnabled());
        QCOMPARE(m_dlg->BtnOK->text(), QStringLiteral("返回单据"));
        // Staff names and bill sub-categories take 10 characters, partner and account names 20.
        QCOMPARE(m_dlg->EdtValue->maxLength(), 10);
        open(RegTargetNeter(3));
        QCOMPARE(m_dlg->EdtValue->maxLength(), 20);
        open(RegTargetBanker());
        QCOMPARE(m_dlg->EdtValue->maxLength(), 20);
        open(RegTargetStype("JHD"));
        QCOMPARE(m_dlg->EdtValue->maxLength(), 10);
    }

    void caseAsTheBookCompares()
    {
        run("INSERT INTO tStaff(staff) VALUES('ABC')");
        open(RegTargetStaff());
        // The stored "ABC" is found by "abc", so the dialog offers deletion, matching how the book
        // compares keys.
        QCOMPARE(judge("abc"), 1);
        QCOMPARE(m_dlg->BtnOperate->text(), QStringLiteral("删除登记"));
        shoot(m_dlg.get(), QStringLiteral("addnewreg"));
        // A changed name must be judged again.
        type(m_dlg->EdtValue, "d");
        // Any change after judging disables the button until Return is pressed again.
        QVERIFY(!m_dlg->BtnOperate->isEnabled());
        // judge clears the "abcd" left in the field, so this judges and deletes "abc" itself.
        operate("abc");
        QCOMPARE(lines("SELECT staff FROM tStaff"), QStringList());
        QCOMPARE(m_dlg->registereds(), QStringList());
        // After an operation the field is emptied and the mode becomes 3, ready for the next name.
        QCOMPARE(m_dlg->EdtValue->text(), QString());
        QCOMPARE(m_dlg->operateImage(), 3);
        // Full-width letters are not folded by the book.
        QVERIFY(!RegNameListed({QStringLiteral("ＡＢ")}, QStringLiteral("ａｂ")));
    }

    void subCategoriesPerBill()
    {
        // Sub-categories belong to one bill code each; the dialog for JHD must show only JHD's
        // rows.
        run("INSERT INTO tStype(billName, stype) VALUES('JHD', '批发')");
        run("INSERT INTO tStype(billName, stype) VALUES('DBD', '内部')");
        open(RegTargetStype("JHD"));
        QCOMPARE(m_dlg->registereds(), QStringList({"批发"}));
        // "内部" exists only under DBD, so for JHD it is unlisted and the click adds it under JHD.
        QCOMPARE(judge("内部"), 0);
        m_dlg->BtnOperate->click();
        operate("零售");
        // "批发" is listed for JHD, so this operate deletes it, leaving JHD with 内部 and 零售 and DBD
        // untouched.
        operate("批发");
        QCOMPARE(lines("SELECT billName, stype FROM tStype ORDER BY billName, stype"),
                 QStringList({"DBD 内部", "JHD 内部", "JHD 零售"}));
        open(RegTargetStype("JHD"));
        // Deleting JHD's 内部 removes only that row; DBD's row of the same name stays.
        operate("内部");
        QCOMPARE(lines("SELECT billName, stype FROM tStype ORDER BY billName, stype"),
                 QStringList({"DBD 内部", "JHD 零售"}));
    }

    void partnersAcrossKinds()
    {
        // The partner is stored with kind 2, yet the kind-3 list below shows it and judges it
        // listed, so partner names are shared across kinds.
        run("INSERT INTO tNeter(neter, defType, stopp) VALUES('供应甲', 2, 0)");
        open(RegTargetNeter(3));
        QCOMPARE(m_dlg->registereds(), QStringList({"供应甲"}));
        QCOMPARE(judge("供应甲"), 1);
        // A name added from the kind-3 dialog is stored with kind 3.
        operate("王五");
        QCOMPARE(lines("SELECT neter, defType FROM tNeter ORDER BY defType"), QStringList({"供应甲 2", "王五 3"}));
        // Added and deleted in one visit: the table as it was.
        operate("王五");
        QCOMPARE(lines("SELECT neter, defType FROM tNeter"), QStringList({"供应甲 2"}));
    }

    void deletionRefused_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("list");   // 0 staff, 2 supplier, 3 customer, 9 account
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("result");
        // The results go into an int column, so the enum values are turned into plain ints here
        // and compared the same way below.
        const int inUse = int(RegDeleteResult::InUse), deleted = int(RegDeleteResult::Deleted),
                  noRight = int(RegDeleteResult::NoRight);
        QTest::newRow("customer of a sales bill")
            << QStringList{"INSERT INTO tNeter(neter, defType, stopp) VALUES('客户甲', 3, 0)",
                           "INSERT INTO XSD(billID, dateD, stock, trader) VALUES(1, '2026-01-01', '总店', '客户甲')"}
            << 3 << "客户甲" << true << inUse;
        // The name appears only as the receiving side of a transfer bill, and that still counts as
        // use.
        QTest::newRow("place only receiving a transfer")
            << QStringList{"INSERT INTO tNeter(neter, defType, stopp) VALUES('分店', 1, 0)",
                           "INSERT INTO DBD(billID, dateD, stock, trader) VALUES(1, '2026-01-01', '总店', '分店')",
                           "INSERT INTO DBDdtl(billID, cargo, qty, actMoney) VALUES(1, 'A1', 2, 0)"}
            << 3 << "分店" << true << inUse;
        QTest::newRow("staff of a payment")
            << QStringList{"INSERT INTO tStaff(staff) VALUES('小李')",
                           "INSERT INTO FKD(billID, dateD, trader, staff, actMoney) VALUES(1, '2026-01-01', '供应甲', '小李', 5)"}
            << 0 << "小李" << true << inUse;
        QTest::newRow("account of a receipt")
            << QStringList{"INSERT INTO tBanker(banker) VALUES('工行')",
                           "INSERT INTO SKD(billID, dateD, stock, trader, actMoney) VALUES(1, '2026-01-01', '工行', '客户甲', 5)"}
            << 9 << "工行" << true << inUse;
        // A partner of kind 2 is deleted from the kind-3 dialog when no bill uses it.
        QTest::newRow("unused partner of another kind")
            << QStringList{"INSERT INTO tNeter(neter, defType, stopp) VALUES('乙方', 2, 0)"} << 3 << "乙方" << true << deleted;
        QTest::newRow("partner without the right")
            << QStringList{"INSERT INTO tNeter(neter, defType, stopp) VALUES('乙方', 2, 0)"} << 3 << "乙方" << false << noRight;
        // Without the partner right, staff names are still deleted: the right gates only the
        // partner list.
        QTest::newRow("staff without the partner right")
            << QStringList{"INSERT INTO tStaff(staff) VALUES('小王')"} << 0 << "小王" << false << deleted;
    }
    void deletionRefused()
    {
        QFETCH(QStringList, setup);
        QFETCH(int, list);
        QFETCH(QString, name);
        QFETCH(bool, right);
        QFETCH(int, result);
        for (const QString &sql : setup)
            run(sql);
        // 0 means staff and 9 accounts; any other number is a partner kind.
        const TAddNewRegTarget t = list == 0 ? RegTargetStaff() : list == 9 ? RegTargetBanker() : RegTargetNeter(list);
        // Built from the target's own table and key field, so one query checks whichever list the
        // row chose; the names used here contain no quote.
        const QString count = QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = '%3'").arg(t.FInfoTable, t.FKeyMainField, name);
        // Set before open so the dialog sees the right from the start.
        m_book->FRightNeterEdit = right;
        ScriptedMessageSink sink;
        open(t);
        QCOMPARE(judge(name), 1);
        m_dlg->BtnOperate->click();
        // Deleted means no row and the name gone from the dialog's list; a refusal keeps both.
        const bool gone = result == int(RegDeleteResult::Deleted);
        QCOMPARE(lines(count), QStringList({gone ? "0" : "1"}));
        QCOMPARE(m_dlg->registereds().contains(name), !gone);
        // A refusal gives exactly one message, in use or no right; a deletion gives none.
        if (result == int(RegDeleteResult::InUse))
            QCOMPARE(sink.texts(), QStringList({RegNameInUseMessage(name)}));
        else if (result == int(RegDeleteResult::NoRight))
            QCOMPARE(sink.texts(), QStringList({NoRightMessage()}));
        else
            QCOMPARE(sink.texts(), QStringList());
    }

    void addedByAnotherComputer()
    {
        open(RegTargetStaff());
        // A second connection to the same file plays another computer adding the name after the
        // dialog loaded its list.
        DbConnection other;
        other.open(m_rb->fx.path());
        other.execute(QStringLiteral("INSERT INTO tStaff(staff) VALUES('张三')"));
        ScriptedMessageSink sink;
        // The dialog's list was read before the insert, so the name still looks new and the button
        // offers to add it.
        QCOMPARE(judge("张三"), 0);
        m_dlg->BtnOperate->click();
        // The add fails on the stored duplicate: one warning mentioning 重复, the name is not put in
        // the list, the dialog stays open and the table keeps its single row.
        QCOMPARE(sink.count(MessageSink::Warning), 1);
        QVERIFY(sink.texts().value(0).contains(QStringLiteral("重复")));
        QCOMPARE(m_dlg->registereds(), QStringList());
        QVERIFY(m_dlg->isVisible());
        QCOMPARE(lines("SELECT staff FROM tStaff"), QStringList({"张三"}));
    }

    void unknownListRefused()
    {
        TAddNewRegTarget t = RegTargetStaff();
        // Any table outside the dialog's lists, and any bill code the sub-category list does not
        // know, makes CheckRegTarget throw DbError.
        t.FInfoTable = QStringLiteral("tCargo");
        QVERIFY_THROWS_EXCEPTION(DbError, CheckRegTarget(t));
        QVERIFY_THROWS_EXCEPTION(DbError, CheckRegTarget(RegTargetStype("XXX")));
    }
};

QTEST_MAIN(TestModAddNewReg)
#include "tst_modaddnewreg.moc"
