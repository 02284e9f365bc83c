// Users of a multi-user book on real books: stored passwords, the login check
// and its try limit, rights loading and the menu rule, switching to
// multi-user, adding and deleting users.
#include "BookState.h"
#include "Passwords.h"
#include "TavuDatabase.h"
#include "Rights.h"
#include "Users.h"
#include "common/BookFixture.h"

#include <QFile>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened. An empty result would pass every "does
// not contain" check, which is why login first checks that it is not empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The scalar result read as an int. A NULL or a missing row gives 0.
int count(BookFixture &fx, const QString &sql, const DbParams &params = {})
{
    return fx.conn.scalar(sql, params).toInt();
}

// A multi-user book with the administrator and the given users (every right on).
void makeMultiUser(BookFixture &fx, const QStringList &users = {})
{
    // The administrator is made first, then each listed user with every right on.
    EnableMultiUser(fx.conn);
    for (const QString &u : users)
        AddUser(fx.conn, u);
}

// A state on the fixture's book, logged in as user.
void logIn(TBookState &st, BookFixture &fx, const QString &user)
{
    // Closes the fixture's connection so DoOpenDB opens the file itself. A caller that wants
    // fx.conn again must reopen it, as optionRights does.
    fx.conn.close();
    // The hook logs the user in without checking any password, so rights come straight from the
    // rows.
    st.Login = [user](TBookState &s) {
        LogUserIn(s, user, false);
        return true;
    };
    QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::Opened);
}

}  // namespace

class TstUsers : public QObject {
    Q_OBJECT

private slots:
    // Two hashes of the same text differ, so the stored form is salted. Verify leaves rehash false
    // for a value already in the current form.
    void storedForm()
    {
        const QString h = Passwords::Hash(QStringLiteral("ab\"c"));
        QVERIFY(Passwords::IsHashed(h));
        QVERIFY(h != Passwords::Hash(QStringLiteral("ab\"c")));  // salted
        QVERIFY(!Passwords::IsHashed(QStringLiteral("ab\"c")));
        QVERIFY(h.size() <= 128);  // the column's width
        bool rehash = true;
        QVERIFY(Passwords::Verify(h, QStringLiteral("ab\"c"), rehash));
        QVERIFY(!rehash);
    }

    void login_data()
    {
        // Rows starting with '#' store the hash of the rest of the text. Other rows store the
        // value as it is, which is the older plain form.
        QTest::addColumn<QVariant>("stored");  // a QString starting with '#' is hashed first
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::newRow("right") << QVariant(u"#Zq7secret"_qs) << "Zq7secret" << true;
        QTest::newRow("wrong") << QVariant(u"#Zq7secret"_qs) << "Zq7secreT" << false;
        QTest::newRow("letter case") << QVariant(u"#Zq7secret"_qs) << "zq7secret" << false;
        // "#" stores the hash of the empty password, so only an empty entry matches.
        QTest::newRow("empty, hashed") << QVariant(u"#"_qs) << "" << true;
        QTest::newRow("empty, hashed, typed") << QVariant(u"#"_qs) << "x" << false;
        QTest::newRow("older typed form") << QVariant(u"Zq7secret"_qs) << "Zq7secret" << true;
        QTest::newRow("older typed form, wrong") << QVariant(u"Zq7secret"_qs) << "Zq7secre" << false;
        QTest::newRow("older empty") << QVariant(u""_qs) << "" << true;
        // A NULL password column accepts an empty entry.
        QTest::newRow("older null") << QVariant() << "" << true;
        // A plain stored value that begins like a hash is still compared as typed text.
        QTest::newRow("older form that looks hashed") << QVariant(u"$argon2id$x"_qs) << "$argon2id$x" << true;
    }
    void login()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        makeMultiUser(fx, {QStringLiteral("张三")});
        QVariant value = stored;
        // The '#' is removed, and the rest is hashed before it is stored.
        if (stored.isValid() && stored.toString().startsWith(u'#'))
            value = Passwords::Hash(stored.toString().mid(1));
        fx.conn.execute(QStringLiteral("UPDATE sysDesktopLoginer SET passwd=:p WHERE loginer='张三'"),
                        {{":p", DbValue::fromVariant(value)}});

        TLoginCheck check(fx.conn);
        // Every press with a user counts as one try, whether it is right or wrong.
        QCOMPARE(check.Press(QStringLiteral("张三"), typed), ok ? TLoginCheck::Ok : TLoginCheck::Wrong);
        QCOMPARE(check.TryTimes(), 1);
        const QString after = fx.conn.scalar(QStringLiteral("SELECT passwd FROM sysDesktopLoginer WHERE loginer='张三'")).toString();
        // A successful login rewrites any stored form, plain or hashed, as a fresh hash of what
        // was typed.
        if (ok) {
            // Whatever it was, it is now the stored form of what was typed.
            QVERIFY(Passwords::IsHashed(after));
            bool rehash = true;
            QVERIFY(Passwords::Verify(after, typed, rehash));
            QVERIFY(!rehash);
            // The file is read only after the connection is closed.
            fx.conn.close();
            const QByteArray bytes = fileBytes(fx.path());
            QVERIFY(!bytes.isEmpty());
            // An empty password is skipped, since an empty byte array is contained in any file.
            if (!typed.isEmpty()) {
                QVERIFY(!bytes.contains(typed.toUtf8()));
                // The file holds neither the UTF-8 bytes nor the UTF-16 bytes of the typed text.
                QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char *>(typed.utf16()), typed.size() * 2)));
            }
        } else {
            // After a wrong try, the older plain value stays exactly as it was.
            QCOMPARE(after, value.toString());  // a wrong try changes nothing
        }
    }

    void tryLimit()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        makeMultiUser(fx);
        TLoginCheck check(fx.conn);
        // Presses without a user are not counted.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(check.Press(QString(), QStringLiteral("x")), TLoginCheck::NoUser);
        // Presses with no user give NoUser and do not count toward the limit.
        QCOMPARE(check.TryTimes(), 0);
        // Four wrong tries are counted 1 to 4, and none of them ends the program.
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(check.Press(AdminName, QStringLiteral("wrong")), TLoginCheck::Wrong);
            QCOMPARE(check.TryTimes(), i);
        }
        // The fifth press ends the program, even without a user or with the right password.
        QCOMPARE(check.Press(QString(), QString()), TLoginCheck::Terminate);
        QCOMPARE(check.Press(AdminName, QString()), TLoginCheck::Terminate);
        // The fourth try may still succeed.
        TLoginCheck again(fx.conn);
        for (int i = 0; i < 3; ++i)
            again.Press(AdminName, QStringLiteral("wrong"));
        QCOMPARE(again.Press(AdminName, QString()), TLoginCheck::Ok);
    }

    void loginListOrder()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        makeMultiUser(fx, {QStringLiteral("张三"), QStringLiteral("李四")});
        // LoginUserList puts the administrator last. EditableUsers leaves the administrator out.
        QCOMPARE(LoginUserList(fx.conn), (QStringList{"李四", "张三", "管理员"}));
        QCOMPARE(EditableUsers(fx.conn), (QStringList{"李四", "张三"}));
    }

    // A book with users whose login did not succeed enables nothing; the same
    // book without users enables everything.
    void nothingWithoutALogin_data()
    {
        // A null value cancels at once; otherwise that password is tried and, being wrong, leads
        // to a logout.
        QTest::addColumn<QString>("typed");  // a password tried before the login ends; null: Cancel at once
        QTest::newRow("cancel") << QString();
        QTest::newRow("wrong password, then cancel") << QStringLiteral("wrong");
    }
    void nothingWithoutALogin()
    {
        QFETCH(QString, typed);
        BookFixture fx(TIndustry::Garment, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        makeMultiUser(fx, {QStringLiteral("张三")});
        // Every user, the administrator included, gets the password "secret", so neither test row
        // can log in.
        fx.conn.execute(QStringLiteral("UPDATE sysDesktopLoginer SET passwd=:p"),
                        {{":p", Passwords::Hash(QStringLiteral("secret"))}});
        fx.conn.close();
        TBookState st;
        // The hook returns true only if the press is not Wrong. Otherwise it logs out and returns
        // false, which DoOpenDB reports as LoginCancelled.
        st.Login = [typed](TBookState &s) {
            if (!typed.isNull()) {
                TLoginCheck check(s.cnMain);
                if (check.Press(QStringLiteral("张三"), typed) != TLoginCheck::Wrong)
                    return true;
            }
            LogUserOut(s);
            return false;
        };
        QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::LoginCancelled);
        const QHash<QString, bool> states = ActionStates(st);
        // All 22 actions are off, and ActionAllowed agrees for each one.
        QCOMPARE(states.size(), 22);
        for (auto it = states.begin(); it != states.end(); ++it) {
            QVERIFY2(!it.value(), qPrintable(it.key()));
            QVERIFY(!ActionAllowed(st, it.key()));
        }
        st.DoCloseDB();

        // The same state is reused after closing. Opening a single-user book turns every action
        // on, so nothing carries over from the cancelled login.
        BookFixture single(TIndustry::Garment, 1, BookFixture::Opened);
        QVERIFY(single.ok);
        single.conn.close();
        QCOMPARE(st.DoOpenDB(single.path(), true), TBookState::OpenResult::Opened);
        for (const bool on : ActionStates(st))
            QVERIFY(on);
    }

    void actionStates_data()
    {
        // Rights rows of the user 张三 after his rows are set by the SQL; actions that must be on and off.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QStringList>("on");
        QTest::addColumn<QStringList>("off");
        // The same rows as in openWithLogin: only FKD may be printed.
        const QStringList noneButPrintOfPayment = {
            "UPDATE rightDesktopBill SET baseRead=0, baseEdit=0, priceRead=0, priceEdit=0, bPrint=0",
            "UPDATE rightDesktopBill SET bPrint=1 WHERE billName='FKD'"};
        QTest::newRow("print of the payment bill only")
            << "张三" << noneButPrintOfPayment << QStringList{"AcDatFKD", "AcBasePassword"}
            << QStringList{"AcDatJHD", "AcDatDBD", "AcDatXSD", "AcDatSZD", "AcDatSKD", "AcBaseRight", "AcBaseOption",
                           "AcBaseSize"};
        // Price and print are cleared and base rights are kept. JHD and XSD stay on, while FKD,
        // SZD and SKD go off; FKD and SKD have blank base columns ("bb..." in blankRights).
        QTest::newRow("base rights of a money bill do nothing")
            << "张三"
            << QStringList{"UPDATE rightDesktopBill SET priceRead=0, priceEdit=0, bPrint=0"}
            << QStringList{"AcDatJHD", "AcDatXSD"} << QStringList{"AcDatFKD", "AcDatSZD", "AcDatSKD"};
        // The only right left is qMoney of qJXC, which is its blank column (".b.."), so every
        // query action listed is off.
        QTest::newRow("money of query 7 only")
            << "张三"
            << QStringList{"UPDATE rightDesktopQuery SET qQty=0, qMoney=0, qPrint=0, qExport=0",
                           "UPDATE rightDesktopQuery SET qMoney=1 WHERE queryName='qJXC'"}
            << QStringList{} << QStringList{"AcQryYilCargo", "AcQryJHD", "AcQryUnnCargo", "AcQryFKD", "AcQryYilMoney"};
        // Only quantity rights remain: the goods queries stay on, and the money queries go off.
        QTest::newRow("quantity of money queries does nothing")
            << "张三" << QStringList{"UPDATE rightDesktopQuery SET qMoney=0, qPrint=0, qExport=0"}
            << QStringList{"AcQryJHD", "AcQryUnnCargo", "AcQryYilCargo"}
            << QStringList{"AcQryFKD", "AcQrySZD", "AcQrySKD", "AcQryUnnMoney", "AcQryYilMoney"};
        QTest::newRow("goods read only") << "张三"
                                       << QStringList{"UPDATE rightDesktopOption SET rightValue=0",
                                                      "UPDATE rightDesktopOption SET rightValue=1 WHERE rightName='查看货品资料'"}
                                       << QStringList{"AcBaseCargo"} << QStringList{"AcBaseNeter"};
        // Without any rights rows, everything except the password item is off.
        QTest::newRow("no rows: nothing (fail closed)")
            << "张三"
            << QStringList{"DELETE FROM rightDesktopBill", "DELETE FROM rightDesktopQuery", "DELETE FROM rightDesktopOption"}
            << QStringList{"AcBasePassword"}
            << QStringList{"AcDatJHD", "AcDatFKD", "AcQryJHD", "AcQryYilCargo", "AcQryYilMoney", "AcBaseCargo",
                           "AcBaseNeter"};
        // The administrator's rows with every flag false are ignored; every listed action is on.
        QTest::newRow("administrator with rows all false")
            << "管理员"
            << QStringList{"INSERT INTO rightDesktopBill SELECT '管理员', billName, 0, 0, 0, 0, 0 FROM rightDesktopBill",
                           "INSERT INTO rightDesktopQuery SELECT '管理员', queryName, 0, 0, 0, 0 FROM rightDesktopQuery",
                           "INSERT INTO rightDesktopOption SELECT '管理员', rightName, 0 FROM rightDesktopOption"}
            << QStringList{"AcBaseSize", "AcBaseOption", "AcBaseRight", "AcDatJHD", "AcDatFKD", "AcQryYilCargo",
                           "AcBaseCargo", "AcBaseNeter"}
            << QStringList{};
    }
    void actionStates()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, sql);
        QFETCH(QStringList, on);
        QFETCH(QStringList, off);
        BookFixture fx(TIndustry::Garment, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        makeMultiUser(fx, {QStringLiteral("张三")});
        fx.run(sql);
        TBookState st;
        logIn(st, fx, user);
        const QHash<QString, bool> states = ActionStates(st);
        QCOMPARE(states.size(), 22);  // every action of the rule
        for (const QString &name : on)
            QVERIFY2(states.value(name), qPrintable(name));
        for (const QString &name : off) {
            // The default of true makes a name missing from the map fail the check instead of
            // passing it.
            QVERIFY2(!states.value(name, true), qPrintable(name));
            QVERIFY(!ActionAllowed(st, name));
        }
    }

    void optionRights()
    {
        // The eight option rights come from their rows (names without regard to case); missing rows give none.
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        makeMultiUser(fx, {QStringLiteral("张三")});
        // The rows change as follows. 编辑货品资料 and 查看VIP会员资料 are deleted, one row is renamed in
        // lower case, and 查看货品批发价 is set to 0. The expected values are then true, false, true,
        // true, true, false, false, true, and the lower-case 编辑vip会员资料 still counts.
        fx.run({"DELETE FROM rightDesktopOption WHERE rightName IN ('编辑货品资料', '查看VIP会员资料')",
                "UPDATE rightDesktopOption SET rightName='编辑vip会员资料' WHERE rightName='编辑VIP会员资料'",
                "UPDATE rightDesktopOption SET rightValue=0 WHERE rightName='查看货品批发价'"});
        TBookState st;
        logIn(st, fx, QStringLiteral("张三"));
        QVERIFY(!st.FAdminn);
        const bool got[] = {st.FRightCargoRead,    st.FRightCargoEdit,    st.FRightNeterRead, st.FRightNeterEdit,
                            st.FRightNewPriceRead, st.FRightlotPriceRead, st.FRightVipRead,   st.FRightVipEdit};
        const bool expected[] = {true, false, true, true, true, false, false, true};
        for (int i = 0; i < 8; ++i)
            QVERIFY2(got[i] == expected[i], qPrintable(QString::number(i)));

        // logIn closed the fixture's connection, so it is reopened before running more SQL.
        fx.conn.open(fx.path());
        fx.run({"DELETE FROM rightDesktopOption"});
        TBookState none;
        logIn(none, fx, QStringLiteral("张三"));
        QVERIFY(!none.FRightCargoRead && !none.FRightCargoEdit && !none.FRightNeterRead && !none.FRightNeterEdit &&
                !none.FRightNewPriceRead && !none.FRightlotPriceRead && !none.FRightVipRead && !none.FRightVipEdit);
        // With no option rows, the bill and query rights, which have rows of their own, stay set.
        QVERIFY(none.RightB[0][0] && none.RightQ[9][3]);
    }

    void singleUserBookEnablesEverything()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.conn.close();
        TBookState st;
        QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::Opened);
        // A single-user book has no logged-in user, and every action is on.
        QVERIFY(st.FLoginer.isEmpty());
        for (bool on : ActionStates(st))
            QVERIFY(on);
    }

    void switchToMultiUser()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.conn.close();
        TBookState st;
        st.DoOpenDB(fx.path(), true);
        SwitchToMultiUser(st);
        QCOMPARE(st.FLoginer, AdminName);
        // The administrator has every right in the state even though he has no rights rows.
        QVERIFY(st.FAdminn && !st.FHasPassword && st.RightB[5][4]);
        for (const char *t : {"sysDesktopLoginer", "rightDesktopBill", "rightDesktopQuery", "rightDesktopOption"})
            QVERIFY(TableExists(QString::fromLatin1(t), st.cnMain));
        QCOMPARE(LoginUserList(st.cnMain), QStringList{AdminName});
        // The administrator's password is the empty one, in the stored form; he has no rights rows.
        const QString stored = st.cnMain.scalar(QStringLiteral("SELECT passwd FROM sysDesktopLoginer")).toString();
        QVERIFY(Passwords::IsHashed(stored));
        QCOMPARE(TLoginCheck(st.cnMain).Press(AdminName, QString()), TLoginCheck::Ok);
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT count(*) FROM rightDesktopOption")).toInt(), 0);
    }

    void switchToMultiUserFails_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("a table exists") << "CREATE TABLE rightDesktopQuery(x INT)";
        // A view that uses a rights table's name blocks the switch just as a table does.
        QTest::newRow("the first table exists as a view") << "CREATE VIEW rightDesktopOption AS SELECT 1 AS x";
    }
    void switchToMultiUserFails()
    {
        QFETCH(QString, obstacle);
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        fx.conn.execute(obstacle);
        fx.conn.close();
        TBookState st;
        st.DoOpenDB(fx.path(), true);
        // The failure is thrown as DbError. No login or rights table is left behind, and no user
        // is set.
        QVERIFY_THROWS_EXCEPTION(DbError, SwitchToMultiUser(st));
        QVERIFY(!IsMultiUserBook(st.cnMain));
        for (const char *t : {"sysDesktopLoginer", "rightDesktopBill"})
            QVERIFY(!TableExists(QString::fromLatin1(t), st.cnMain));
        QVERIFY(st.FLoginer.isEmpty());
        // The book still opens as a single-user book.
        st.DoCloseDB();
        QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::Opened);
        // The book opens again as single-user: administrator rights with no logged-in user.
        QVERIFY(st.FAdminn && st.FLoginer.isEmpty());
    }

    void setPassword()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        makeMultiUser(fx, {QStringLiteral("张三")});
        SetUserPassword(fx.conn, QStringLiteral("张三"), QStringLiteral("Zq7new"));
        QCOMPARE(TLoginCheck(fx.conn).Press(QStringLiteral("张三"), QStringLiteral("Zq7new")), TLoginCheck::Ok);
        // After the change, the empty password no longer logs in.
        QCOMPARE(TLoginCheck(fx.conn).Press(QStringLiteral("张三"), QString()), TLoginCheck::Wrong);
        // Deleted on another computer: told, not kept.
        DeleteUser(fx.conn, QStringLiteral("张三"));
        // Changing the password of a user who is gone throws instead of silently doing nothing.
        // Only the administrator's row remains.
        QVERIFY_THROWS_EXCEPTION(DbError, SetUserPassword(fx.conn, QStringLiteral("张三"), QStringLiteral("x")));
        QCOMPARE(count(fx, QStringLiteral("SELECT count(*) FROM sysDesktopLoginer")), 1);
        fx.conn.close();
        QVERIFY(!fileBytes(fx.path()).contains("Zq7new"));
    }

    void addAndDeleteUsers()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        makeMultiUser(fx);
        // Leftover rights rows of an earlier user of the name go first.
        fx.conn.execute(QStringLiteral("INSERT INTO rightDesktopBill VALUES('张三', 'XXX', 0, 0, 0, 0, 0)"));
        // The name is trimmed, so the user is stored as 张三. The leftover XXX row is removed, which
        // is why 6 bill rows are counted, not 7.
        AddUser(fx.conn, QStringLiteral(" 张三 "));
        const DbParams who = {{":u", QStringLiteral("张三")}};
        QCOMPARE(count(fx, "SELECT count(*) FROM sysDesktopLoginer WHERE loginer=:u", who), 1);
        // Bill rows are written in the order JHD, DBD, XSD, FKD, SZD, SKD, with every flag on.
        QCOMPARE(fx.lines("SELECT billName FROM rightDesktopBill WHERE loginer=:u AND baseRead AND baseEdit AND "
                          "priceRead AND priceEdit AND bPrint ORDER BY rowid", who),
                 (QStringList{"JHD", "DBD", "XSD", "FKD", "SZD", "SKD"}));
        QCOMPARE(count(fx, "SELECT count(*) FROM rightDesktopBill WHERE loginer=:u", who), 6);
        QCOMPARE(fx.lines("SELECT queryName FROM rightDesktopQuery WHERE loginer=:u AND qQty AND qMoney AND qPrint "
                          "AND qExport ORDER BY rowid", who).size(), 10);
        QCOMPARE(fx.lines("SELECT rightName FROM rightDesktopOption WHERE loginer=:u AND rightValue ORDER BY rowid", who),
                 (QStringList{"查看货品资料", "编辑货品资料", "查看往来单位资料", "编辑往来单位资料", "查看货品进货价",
                              "查看货品批发价", "查看VIP会员资料", "编辑VIP会员资料"}));
        // A new user has the empty password.
        QCOMPARE(TLoginCheck(fx.conn).Press(QStringLiteral("张三"), QString()), TLoginCheck::Ok);

        // A name that exists: refused, and the earlier user's rights stay as they were.
        StoreRight(fx.conn, RightsKind::Bill, QStringLiteral("张三"), QStringLiteral("JHD"), 4, false);
        QVERIFY_THROWS_EXCEPTION(DbError, AddUser(fx.conn, QStringLiteral("张三")));
        QCOMPARE(count(fx, "SELECT count(*) FROM rightDesktopBill WHERE loginer=:u", who), 6);
        QCOMPARE(count(fx, "SELECT bPrint FROM rightDesktopBill WHERE loginer=:u AND billName='JHD'", who), 0);
        QCOMPARE(count(fx, "SELECT count(*) FROM rightDesktopOption WHERE loginer=:u", who), 8);

        // Empty names are refused before anything is written.
        for (const QString &blank : {QString(), QStringLiteral("   ")})
            QVERIFY_THROWS_EXCEPTION(DbError, AddUser(fx.conn, blank));
        // Two logins remain: the administrator and 张三. The blank names were refused.
        QCOMPARE(count(fx, "SELECT count(*) FROM sysDesktopLoginer"), 2);

        // Deleting a user removes his rows from all four tables.
        DeleteUser(fx.conn, QStringLiteral("张三"));
        for (const char *t : {"sysDesktopLoginer", "rightDesktopBill", "rightDesktopQuery", "rightDesktopOption"})
            QCOMPARE(count(fx, QStringLiteral("SELECT count(*) FROM %1 WHERE loginer=:u").arg(QLatin1String(t)), who), 0);
        // The administrator cannot be deleted.
        QVERIFY_THROWS_EXCEPTION(DbError, DeleteUser(fx.conn, AdminName));
        QCOMPARE(LoginUserList(fx.conn), QStringList{AdminName});
    }

    void addAndDeleteRollBack()
    {
        BookFixture fx(TIndustry::Spares, 1, BookFixture::Opened);
        QVERIFY(fx.ok);
        makeMultiUser(fx, {QStringLiteral("李四")});
        // The last table refuses: the user and his other rows go with the transaction.
        fx.conn.execute(QStringLiteral("CREATE TRIGGER refuseAdd BEFORE INSERT ON rightDesktopOption "
                                       "WHEN NEW.loginer='张三' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // The trigger refuses the last insert, and the whole add is rolled back, including the
        // rows already written to the other three tables.
        QVERIFY_THROWS_EXCEPTION(DbError, AddUser(fx.conn, QStringLiteral("张三")));
        for (const char *t : {"sysDesktopLoginer", "rightDesktopBill", "rightDesktopQuery", "rightDesktopOption"})
            QCOMPARE(count(fx, QStringLiteral("SELECT count(*) FROM %1 WHERE loginer='张三'").arg(QLatin1String(t))), 0);

        // This trigger refuses deletes from the query table, so deleting 李四 fails as a whole. His
        // login, bill rows and option rows all remain.
        fx.conn.execute(QStringLiteral("CREATE TRIGGER refuseDelete BEFORE DELETE ON rightDesktopQuery "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(DbError, DeleteUser(fx.conn, QStringLiteral("李四")));
        QCOMPARE(count(fx, "SELECT count(*) FROM sysDesktopLoginer WHERE loginer='李四'"), 1);
        QCOMPARE(count(fx, "SELECT count(*) FROM rightDesktopBill WHERE loginer='李四'"), 6);
        QCOMPARE(count(fx, "SELECT count(*) FROM rightDesktopOption WHERE loginer='李四'"), 8);
    }

    void blankRights_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("blank");  // one character per flag column: 'b' blank, '.' a check box
        QTest::newRow("JHD") << int(RightsKind::Bill) << "JHD" << ".....";
        QTest::newRow("FKD") << int(RightsKind::Bill) << "FKD" << "bb...";
        // The lower-case "skd" gives the same pattern as SKD, so the code is matched regardless of
        // letter case.
        QTest::newRow("skd") << int(RightsKind::Bill) << "skd" << "bb...";
        QTest::newRow("qXSD") << int(RightsKind::Query) << "qXSD" << "....";
        QTest::newRow("qUHK") << int(RightsKind::Query) << "qUHK" << "b...";
        QTest::newRow("qJXC") << int(RightsKind::Query) << "qJXC" << ".b..";
        QTest::newRow("option") << int(RightsKind::Option) << "查看货品资料" << ".";
    }
    void blankRights()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, blank);
        QString got;
        // One character per flag column, so the pattern's length is the column count: 5 for bills,
        // 4 for queries and 1 for options.
        for (int j = 0; j < RightsFlagColumns(RightsKind(kind)).size(); ++j)
            got += IsBlankRight(RightsKind(kind), code, j) ? u'b' : u'.';
        QCOMPARE(got, blank);
    }
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstUsers)
#include "tst_users.moc"
