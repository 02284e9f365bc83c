// The login and set-password dialogs, the users-and-rights editor and the main
// window's password and rights menu items, on real books.
#include "ModLogin.h"
#include "ModSetPass.h"
#include "PasswordEdit.h"
#include "Passwords.h"
#include "SetUserRights.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"
#include "TempProgramDir.h"
#include "Users.h"
#include "common/BookFixture.h"
#include "qeMain.h"
#include "MessageSink.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

// Runs fill on the next modal dialog of class D once it shows.
template <class D>
void onModal(const std::function<void(D *)> &fill)
{
    // The zero-delay timer fires only once an event loop runs, which is inside the modal dialog's
    // own loop, so onModal must be called before the call that opens the dialog. QTRY_VERIFY keeps
    // processing events until the active modal widget is a D, or it fails the test after its
    // timeout.
    QTimer::singleShot(0, [fill] {
        QTRY_VERIFY(qobject_cast<D *>(QApplication::activeModalWidget()));
        // fill runs inside the dialog's event loop, so a button click it makes ends that loop and
        // lets the opening call return.
        fill(qobject_cast<D *>(QApplication::activeModalWidget()));
    });
}

// With MH_SHOTS set, a picture of the widget goes into that folder.
void shoot(QWidget *w, const QString &name)
{
    // An unset or empty variable means no picture. The result of save is not checked, so a folder
    // that cannot be written just yields no file.
    const QString shots = qEnvironmentVariable("MH_SHOTS");
    if (!shots.isEmpty())
        w->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
}

// Selects by exact text. findText gives -1 for a name that is not listed, and setCurrentIndex(-1)
// then leaves no user chosen, as if nothing had been picked.
void choose(TFrmModLogin *dlg, const QString &user)
{
    dlg->CbbUser->setCurrentIndex(dlg->CbbUser->findText(user));
}

// A book in a program folder of its own, with the messages scripted.
struct BookSetup {
    // Members are built in declaration order: the program folder, then the sink, then the fixture.
    // The sink therefore exists before the book is made, and AppDir is set only after all three
    // are built.
    explicit BookSetup(TIndustry industry = TIndustry::Spares) : fx(industry, 1, BookFixture::Opened)
    {
        // AppDir ends with a slash, so file names can be appended to it directly.
        AppDir = program.path() + u'/';
    }
    // The declaration order of these three fields sets the order of construction, and the reverse
    // order of destruction.
    TempProgramDir program;
    ScriptedMessageSink sink;
    BookFixture fx;
};

}  // namespace

// Each private slot is one QTest case. Together they build real books and drive the dialogs and
// the main window through clicks and key events.
class TstUserDialogs : public QObject {
    Q_OBJECT

private slots:
    void quoteRule()
    {
        // However the text arrives, a single quote becomes a double quote.
        TFrmModSetPass set(QStringLiteral("张三"));
        TPasswordEdit *edit = set.EdtPassword;
        // keyClicks sends one key event per character, so the quote rule is applied while typing.
        QTest::keyClicks(edit, QStringLiteral("ab'c"));
        QCOMPARE(edit->text(), QStringLiteral("ab\"c"));
        // insert goes around key events, so it checks the same rule for text that arrives all at
        // once.
        edit->insert(QStringLiteral("'x'"));  // what a paste does
        QCOMPARE(edit->text(), QStringLiteral("ab\"c\"x\""));
        edit->clear();
        // 24 characters are typed and 20 are kept, so the edit caps its length at 20.
        QTest::keyClicks(edit, QStringLiteral("123456789012345678901234"));
        QCOMPARE(edit->text().size(), 20);

        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        // The login dialog lists the book's users, so the book is switched to multi-user first.
        EnableMultiUser(fx.conn);
        TFrmModLogin login(fx.conn);
        QTest::keyClicks(login.EdtPassword, QStringLiteral("o'k"));
        QCOMPARE(login.EdtPassword->text(), QStringLiteral("o\"k"));
    }

    void setPasswordDialog()
    {
        TFrmModSetPass dlg(QStringLiteral("张三"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("设置密码"));
        QCOMPARE(dlg.TxtLoginer->text(), QStringLiteral("张三"));
        QVERIFY(dlg.TxtLoginer->alignment() & Qt::AlignHCenter);
        QCOMPARE(dlg.EdtPassword->echoMode(), QLineEdit::Password);
        QTest::keyClicks(dlg.EdtPassword, QStringLiteral("ab'c"));
        dlg.show();
        shoot(&dlg, QStringLiteral("setpass_masked"));
        // The check box switches the echo mode in both directions. Both directions are checked so
        // that a toggle stuck in one state fails.
        dlg.ChkShowPass->setChecked(true);
        QCOMPARE(dlg.EdtPassword->echoMode(), QLineEdit::Normal);
        shoot(&dlg, QStringLiteral("setpass_shown"));
        dlg.ChkShowPass->setChecked(false);
        QCOMPARE(dlg.EdtPassword->echoMode(), QLineEdit::Password);
    }

    void loginDialog()
    {
        // The sink is created before the dialog so that every message the dialog shows is recorded
        // and can be read back with texts().
        ScriptedMessageSink sink;
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        EnableMultiUser(fx.conn);
        AddUser(fx.conn, QStringLiteral("张三"));
        AddUser(fx.conn, QStringLiteral("李四"));
        // Only 张三 gets a password; 李四 and the administrator keep the empty one.
        SetUserPassword(fx.conn, QStringLiteral("张三"), QStringLiteral("pw"));
        TFrmModLogin dlg(fx.conn);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("该账册需要登录验证"));
        QStringList items;
        for (int i = 0; i < dlg.CbbUser->count(); ++i)
            items << dlg.CbbUser->itemText(i);
        // Other users come first, and the administrator is always last. LoginUserList in tst_users
        // expects the same order.
        QCOMPARE(items, (QStringList{"李四", "张三", "管理员"}));
        QCOMPARE(dlg.CbbUser->maxVisibleItems(), 10);
        // Nothing is preselected, so an immediate 登录 must be refused with a message.
        QCOMPARE(dlg.CbbUser->currentIndex(), -1);
        dlg.show();

        dlg.BtnLogin->click();
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("请选择用户！")});
        choose(&dlg, QStringLiteral("张三"));
        // "PW" against the stored "pw" fails: letter case counts.
        QTest::keyClicks(dlg.EdtPassword, QStringLiteral("PW"));
        shoot(&dlg, QStringLiteral("login"));
        QTest::keyClick(dlg.EdtPassword, Qt::Key_Return);  // Enter presses 登录
        QCOMPARE(sink.texts().last(), QStringLiteral("密码不对！"));
        // A wrong password keeps the dialog open for another try.
        QVERIFY(dlg.isVisible());
        dlg.EdtPassword->setText(QStringLiteral("pw"));
        dlg.BtnLogin->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.chosenUser(), QStringLiteral("张三"));
        QVERIFY(dlg.hasPassword());
        // The password text is cleared after a successful login, so it is not held in the widget.
        QVERIFY(dlg.EdtPassword->text().isEmpty());  // not kept
        QVERIFY(!dlg.programEnds());
    }

    void loginDialogEndsTheProgram()
    {
        ScriptedMessageSink sink;
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        EnableMultiUser(fx.conn);
        TFrmModLogin dlg(fx.conn);
        dlg.show();
        choose(&dlg, AdminName);
        // Four wrong tries give four warnings, and the dialog stays open.
        for (int i = 0; i < 4; ++i) {
            dlg.EdtPassword->setText(QStringLiteral("x"));
            dlg.BtnLogin->click();
        }
        QCOMPARE(sink.count(ScriptedMessageSink::Warning), 4);
        QVERIFY(dlg.isVisible() && !dlg.programEnds());
        // With no user chosen, the fifth press still ends the program; the count of tries has
        // already reached its limit.
        dlg.CbbUser->setCurrentIndex(-1);
        dlg.BtnLogin->click();
        QVERIFY(dlg.programEnds());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // The press that ends the program adds no message to the four warnings.
        QCOMPARE(sink.log.size(), 4);
    }

    // Opening a multi-user book through the main window: the login runs, the
    // user's rights decide the menu; a cancelled login leaves no menus.
    void openWithLogin()
    {
        BookSetup setup;
        BookFixture &fx = setup.fx;
        ScriptedMessageSink &sink = setup.sink;
        QVERIFY(fx.ok);
        EnableMultiUser(fx.conn);
        AddUser(fx.conn, QStringLiteral("张三"));
        // Clears every bill right of every rights row, then allows only printing of the FKD bill.
        fx.run({"UPDATE rightDesktopBill SET baseRead=0, baseEdit=0, priceRead=0, priceEdit=0, bPrint=0",
                "UPDATE rightDesktopBill SET bPrint=1 WHERE billName='FKD'"});
        // The fixture's connection is closed so that DoOpenDB opens the file itself.
        fx.conn.close();
        const TFormRegistry reg;
        TFrmMain main(reg);
        // With this login hook, DoOpenDB shows the real login dialog, which onModal then answers.
        main.book.Login = RunLogin;
        main.show();

        // Registered before DoOpenDB, because the login dialog opens modally inside that call.
        onModal<TFrmModLogin>([](TFrmModLogin *dlg) {
            choose(dlg, QStringLiteral("张三"));
            dlg->BtnLogin->click();
        });
        QVERIFY(main.DoOpenDB(fx.path(), true));
        QCOMPARE(main.book.FLoginer, QStringLiteral("张三"));
        // 张三 is neither the administrator nor has a password, since none was set for him.
        QVERIFY(!main.book.FAdminn && !main.book.FHasPassword);
        // The FKD action is on through its print right alone; JHD, with every flag off, stays off.
        QVERIFY(main.action(QStringLiteral("AcDatFKD"))->isEnabled());
        QVERIFY(!main.action(QStringLiteral("AcDatJHD"))->isEnabled());
        // A user who is not the administrator sees the rights item but cannot use it; in a
        // single-user book it is hidden, as passwordMenu checks.
        QVERIFY(!main.action(QStringLiteral("AcBaseRight"))->isEnabled());
        QVERIFY(main.action(QStringLiteral("AcBaseRight"))->isVisible());
        // No password has been set yet, so the item reads 设置密码. After one is set it reads 更换登录密码,
        // as passwordMenu checks.
        QCOMPARE(main.action(QStringLiteral("AcBasePassword"))->text(), QStringLiteral("设置密码"));
        // Checked again inside the action: a disabled action triggered anyway does nothing.
        main.action(QStringLiteral("AcDatJHD"))->setEnabled(true);
        // The action still checks the rights itself. It shows no message and turns itself off
        // again.
        main.action(QStringLiteral("AcDatJHD"))->trigger();
        QVERIFY(sink.log.isEmpty());
        QVERIFY(!main.action(QStringLiteral("AcDatJHD"))->isEnabled());
        // The book is closed before it is reopened for the cancelled login below.
        main.DoCloseDB();

        // Cancel in the login dialog makes DoOpenDB fail.
        onModal<TFrmModLogin>([](TFrmModLogin *dlg) { dlg->BtnCancel->click(); });
        QVERIFY(!main.DoOpenDB(fx.path(), true));
        // A cancelled login leaves no user, no administrator flag and no rights.
        QVERIFY(main.book.FLoginer.isEmpty() && !main.book.FAdminn && !main.book.RightB[3][4]);
        int visibleMenus = 0;
        for (QAction *a : main.mmBar->actions())
            visibleMenus += a->isVisible();
        QCOMPARE(visibleMenus, 3);  // 文件, the hint, 关于: no book menus
        // Stops the book's jobs while the window and the fixture still exist. Every main-window
        // test here ends this way.
        main.book.jobs.stopAll();
    }

    // 设置密码 on a single-user book switches it to multi-user; on a multi-user
    // book it changes the password, and tells when the user is gone.
    void passwordMenu()
    {
        BookSetup setup;
        BookFixture &fx = setup.fx;
        ScriptedMessageSink &sink = setup.sink;
        QVERIFY(fx.ok);
        // A single-user book: opening it needs no login, and the rights item is hidden.
        fx.conn.close();
        const TFormRegistry reg;
        TFrmMain main(reg);
        main.show();
        QVERIFY(main.DoOpenDB(fx.path(), true));
        QVERIFY(!main.action(QStringLiteral("AcBaseRight"))->isVisible());

        // Answering No to the question leaves the book single-user. The first message recorded is
        // the question itself.
        sink.answers = {MessageSink::No};
        main.action(QStringLiteral("AcBasePassword"))->trigger();
        QVERIFY(!IsMultiUserBook(main.book.cnMain));
        QVERIFY(sink.texts().first().startsWith(QStringLiteral("　　设置密码，意味着将启用多用户功能")));

        sink.clear();
        // Answering Yes switches the book and logs the administrator in, so the rights item
        // becomes visible and usable.
        sink.answers = {MessageSink::Yes};
        main.action(QStringLiteral("AcBasePassword"))->trigger();
        QVERIFY(IsMultiUserBook(main.book.cnMain));
        QCOMPARE(sink.texts().last(),
                 QStringLiteral("多用户功能已经启用。管理员初始密码为空（即不填），重新登录后可以设置新密码。"));
        QCOMPARE(main.book.FLoginer, AdminName);
        QVERIFY(main.action(QStringLiteral("AcBaseRight"))->isVisible());
        QVERIFY(main.action(QStringLiteral("AcBaseRight"))->isEnabled());

        sink.clear();
        // The typed single quote is stored as a double quote, which is why the check below presses
        // "Zq7\"adm".
        onModal<TFrmModSetPass>([](TFrmModSetPass *dlg) {
            QCOMPARE(dlg->TxtLoginer->text(), AdminName);
            QTest::keyClicks(dlg->EdtPassword, QStringLiteral("Zq7'adm"));
            dlg->BtnOK->click();
        });
        main.action(QStringLiteral("AcBasePassword"))->trigger();
        // A password change that succeeds shows no message.
        QVERIFY(sink.log.isEmpty());
        QVERIFY(main.book.FHasPassword);
        // Once a password exists, the item's text changes to 更换登录密码.
        QCOMPARE(main.action(QStringLiteral("AcBasePassword"))->text(), QStringLiteral("更换登录密码"));
        QCOMPARE(TLoginCheck(main.book.cnMain).Press(AdminName, QStringLiteral("Zq7\"adm")), TLoginCheck::Ok);

        // The user was deleted on another computer: the change is reported, not kept.
        main.book.cnMain.execute(QStringLiteral("DELETE FROM sysDesktopLoginer"));
        // An empty password is tried after the login rows were deleted. It gives one warning, and
        // FHasPassword stays true because the change was not kept.
        onModal<TFrmModSetPass>([](TFrmModSetPass *dlg) {
            dlg->EdtPassword->setText(QString());
            dlg->BtnOK->click();
        });
        main.action(QStringLiteral("AcBasePassword"))->trigger();
        QCOMPARE(sink.count(ScriptedMessageSink::Warning), 1);
        QVERIFY(sink.texts().last().startsWith(QStringLiteral("设置密码失败！")));
        QVERIFY(main.book.FHasPassword);
        main.DoCloseDB();
        // After closing, the book file must not contain the typed password in plain text.
        QVERIFY(!fileBytes(fx.path()).contains("Zq7"));
        main.book.jobs.stopAll();
    }

    void passwordMenuSwitchFails()
    {
        BookSetup setup;
        BookFixture &fx = setup.fx;
        ScriptedMessageSink &sink = setup.sink;
        QVERIFY(fx.ok);
        // An existing table with a rights table's name makes the switch to multi-user fail.
        fx.conn.execute(QStringLiteral("CREATE TABLE rightDesktopOption(x INT)"));
        fx.conn.close();
        const TFormRegistry reg;
        TFrmMain main(reg);
        QVERIFY(main.DoOpenDB(fx.path(), true));
        sink.answers = {MessageSink::Yes};
        main.action(QStringLiteral("AcBasePassword"))->trigger();
        // Only the failure message is shown, after the Yes answer.
        QCOMPARE(sink.texts().last(), QStringLiteral("设置密码失败！"));
        QVERIFY(!IsMultiUserBook(main.book.cnMain));
        // No rights table was left behind, the book is still single-user, and the rights item
        // stays hidden.
        QVERIFY(!TableExists(QStringLiteral("rightDesktopBill"), main.book.cnMain));
        QVERIFY(main.book.FLoginer.isEmpty());
        QVERIFY(!main.action(QStringLiteral("AcBaseRight"))->isVisible());
        main.book.jobs.stopAll();
    }

    // Two industries whose first option right has a different label.
    void rightsEditor_data()
    {
        QTest::addColumn<int>("industry");
        QTest::addColumn<QString>("firstOption");
        QTest::newRow("garment") << int(TIndustry::Garment) << "查看货品资料";
        QTest::newRow("food") << int(TIndustry::Food) << "查看商品资料";
    }
    void rightsEditor()
    {
        QFETCH(int, industry);
        QFETCH(QString, firstOption);
        BookSetup setup{TIndustry(industry)};
        BookFixture &fx = setup.fx;
        ScriptedMessageSink &sink = setup.sink;
        QVERIFY(fx.ok);
        EnableMultiUser(fx.conn);
        fx.conn.close();
        TBookState st;
        // The login hook logs the administrator in directly, with no dialog.
        st.Login = [](TBookState &s) {
            LogUserIn(s, AdminName, false);
            return true;
        };
        st.DoOpenDB(fx.path(), true);

        TFrmSetUserRights dlg(st);
        dlg.show();
        // Focus checks below work only in an active window, so the test waits for activation.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("用户与权限"));
        // The administrator is never listed in the grid, so a fresh multi-user book shows no rows.
        QCOMPARE(dlg.GrdLoginer->rowCount(), 0);  // the administrator is never listed
        QCOMPARE(dlg.LblTitle->text(), QStringLiteral("无用户，无权限显示。"));
        QVERIFY(!dlg.BtnDelete->isEnabled());
        QVERIFY(!dlg.PgcRights->tabBar()->isEnabled());
        // Focusing the bill grid with no user shows a message and sends focus back to the user
        // grid.
        dlg.GrdBill->setFocus();
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("请先新增一个用户！")});
        QVERIFY(dlg.GrdLoginer->hasFocus());
        sink.clear();

        // A name of spaces only is trimmed to empty and refused; no user is written.
        dlg.AddUserNamed(QStringLiteral("   "));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("用户登录名不能为空！")});
        QCOMPARE(EditableUsers(st.cnMain), QStringList{});
        sink.clear();
        dlg.AddUserNamed(QStringLiteral("张三"));
        // The message uses \r between its two sentences.
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("用户增加成功，请在右边设置其权限。\r另，初始密码为空。请该用户自己登录后更换密码。")});
        QCOMPARE(dlg.currentUser(), QStringLiteral("张三"));
        QCOMPARE(dlg.LblTitle->text(), QStringLiteral("张三的权限"));
        QVERIFY(dlg.BtnDelete->isEnabled());
        // The row counts are 6 bills, 10 queries and 8 options, the same counts AddUser writes in
        // tst_users.
        QCOMPARE(dlg.GrdBill->rowCount(), 6);
        QCOMPARE(dlg.GrdQuery->rowCount(), 10);
        QCOMPARE(dlg.GrdOpts->rowCount(), 8);
        // Row 3 is FKD, the fourth bill. Grid column j+1 shows flag j, so cell (3,1) is flag 0,
        // blank for FKD ("bb..." in blankRights), and cell (3,3) is flag 2, which has a box.
        QCOMPARE(dlg.GrdBill->item(3, 0)->text(), QStringLiteral("付款单"));
        QCOMPARE(dlg.GrdQuery->item(7, 0)->text(), QStringLiteral("货品进销存一览"));
        QCOMPARE(dlg.GrdOpts->item(0, 0)->text(), firstOption);
        // Blank cells: no check box.
        QVERIFY(!(dlg.GrdBill->item(3, 1)->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(dlg.GrdBill->item(3, 3)->flags() & Qt::ItemIsUserCheckable);
        // Row 7 is qJXC; grid column 2 is flag 1, its blank money column (".b..").
        QVERIFY(!(dlg.GrdQuery->item(7, 2)->flags() & Qt::ItemIsUserCheckable));
        for (int r = 0; r < 8; ++r)
            QCOMPARE(dlg.GrdOpts->item(r, 1)->checkState(), Qt::Checked);
        shoot(&dlg, QStringLiteral("rights_bills_") + QString::fromLatin1(QTest::currentDataTag()));
        dlg.PgcRights->setCurrentIndex(1);
        // A money cell of a query is selected before moving to the options tab.
        dlg.GrdQuery->setCurrentCell(3, 1);
        shoot(&dlg, QStringLiteral("rights_queries_") + QString::fromLatin1(QTest::currentDataTag()));
        dlg.PgcRights->setCurrentIndex(2);
        shoot(&dlg, QStringLiteral("rights_options_") + QString::fromLatin1(QTest::currentDataTag()));
        // A money query chosen before: every option still has its check box.
        for (int r = 0; r < 8; ++r)
            QVERIFY(dlg.GrdOpts->item(r, 1)->flags() & Qt::ItemIsUserCheckable);
        dlg.PgcRights->setCurrentIndex(0);

        // A tick is written at once.
        dlg.GrdBill->item(0, 5)->setCheckState(Qt::Unchecked);
        // Option row 1 is 编辑货品资料, so its rightValue becomes 0.
        dlg.GrdOpts->item(1, 1)->setCheckState(Qt::Unchecked);
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT bPrint FROM rightDesktopBill WHERE loginer='张三' AND billName='JHD'")).toInt(), 0);
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT rightValue FROM rightDesktopOption WHERE loginer='张三' AND rightName='编辑货品资料'")).toInt(), 0);

        // A name that exists: refused with the database's reason, rights unchanged.
        sink.clear();
        // A second 张三 is refused with the database's error code, and his rights in the database
        // and in the grid keep their changes.
        dlg.AddUserNamed(QStringLiteral("张三"));
        QVERIFY(sink.texts().last().startsWith(QStringLiteral("新增用户不成功。错误码：")));
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT bPrint FROM rightDesktopBill WHERE loginer='张三' AND billName='JHD'")).toInt(), 0);
        QCOMPARE(dlg.GrdBill->item(0, 5)->checkState(), Qt::Unchecked);

        sink.clear();
        // The confirmation question is answered Yes before the delete button is pressed.
        sink.answers = {MessageSink::Yes};
        dlg.BtnDelete->click();
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("确定要删除张三这个用户名吗？（仅仅禁止登录，并不影响数据）")});
        QCOMPARE(dlg.GrdLoginer->rowCount(), 0);
        QCOMPARE(dlg.LblTitle->text(), QStringLiteral("无用户，无权限显示。"));
        // After the last user is deleted, all three rights grids are empty.
        QCOMPARE(dlg.GrdBill->rowCount() + dlg.GrdQuery->rowCount() + dlg.GrdOpts->rowCount(), 0);
        // No bill rights rows remain: 张三's were deleted, and the administrator has none.
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT count(*) FROM rightDesktopBill")).toInt(), 0);
        st.jobs.stopAll();
    }

private:
    // Returns an empty array when the file cannot be opened.
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// QTEST_MAIN is used because the dialogs need a widget application.
QTEST_MAIN(TstUserDialogs)
#include "tst_userdialogs.moc"
