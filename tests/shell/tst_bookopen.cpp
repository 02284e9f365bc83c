// Opening and closing a book on TBookState, and the background jobs, on real
// books made by CreateAccountBook.
#include "BookState.h"
#include "MessageSink.h"
#include "common/BookFixture.h"
#include "DbTransaction.h"
#include "IniFile.h"
#include "TavuDatabase.h"
#include "TempProgramDir.h"
#include "TavuVipScore.h"
#include "VipScore.h"
#include "db/tst_dbholder.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened, such as a removed book, reads as empty bytes. This lets the
// missing-file case compare its before and after state too.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The old row is always deleted first, so a setting is never duplicated. An invalid QVariant
// leaves no row at all, which is how the "missing" case of cargoLen is made.
void setRunValue(BookFixture &fx, const QString &name, const QVariant &value)
{
    fx.conn.execute(QStringLiteral("DELETE FROM sysRunValues WHERE vlName=:n"), {{":n", name}});
    if (value.isValid())
        fx.conn.execute(QStringLiteral("INSERT INTO sysRunValues(vlName, sysValue) VALUES(:n, :v)"),
                        {{":n", name}, {":v", value.toString()}});
}

// The table name is spliced in with arg because an identifier cannot be a bound parameter. Only
// the id and the date vary; stock, trader and stype are fixed, so bills differ by id and date
// alone.
void addBill(DbConnection &conn, const QString &code, int id, const QDate &date)
{
    conn.execute(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader, stype) VALUES(:id, :d, 'S', 'T', '')")
                        .arg(code),
                    {{":id", id}, {":d", date}});
}

// Reads the declared width of the cargo column from the statement's first column description. No
// row needs to exist for this.
int cargoWidth(DbConnection &conn, const QString &table)
{
    DbStatement st(conn, QStringLiteral("SELECT cargo FROM %1").arg(table));
    return st.column(0).width;
}

}  // namespace

// Each test builds its own books and its own TBookState. The globals AppDir and AppIniFile point
// into one temporary program folder that all the tests share. So a test that writes the shared ini
// file removes it again.
class TstBookOpen : public QObject {
    Q_OBJECT

    TempProgramDir m_appDir;
    // The scripted sink takes the place of message boxes, so an open that wants to tell the user
    // something never waits for input.
    ScriptedMessageSink m_sink;

private slots:
    void initTestCase()
    {
        // AppDir keeps its trailing slash because later code joins names straight onto it, as in
        // AppDir + "SETOFD1MHTV".
        AppDir = m_appDir.path() + u'/';
        AppIniFile = AppDir + QStringLiteral("MhQeSet.ini");
        MessageSink::install(&m_sink);
    }

    void opensEachTrade_data() { addTradeRows(); }
    void opensEachTrade()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        // The name is not ASCII on purpose. The settings folder checked below is named from it,
        // and its expected name is SETOFD1MHTV.
        BookFixture fx(TIndustry(industry), sizes, BookFixture::New, QStringLiteral("店1.MHTV"));
        QVERIFY(fx.ok);
        fx.conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES('A01', '红衣')"));
        addBill(fx.conn, QStringLiteral("XSD"), 1, QDate(2026, 3, 1));
        addBill(fx.conn, QStringLiteral("XSD"), 2, QDate(2026, 5, 9));
        fx.conn.close();

        TBookState st;
        QSignalSpy done(&st.jobs, &TBookJobs::pyCodeDone);
        // Two sales bills are written straight into the file before the open, so the summary
        // checked below must come from the open itself.
        QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::Opened);
        QVERIFY(st.isOpen());
        QCOMPARE(CurDBFile, fx.path());
        QCOMPARE(DBSetDir, AppDir + QStringLiteral("SETOFD1MHTV"));
        QVERIFY(QDir(DBSetDir).exists());
        QCOMPARE(DBSetIni, DBSetDir + QStringLiteral("/DBSet.ini"));
        QCOMPARE(int(st.FIndustry), industry);
        const bool garment = TIndustry(industry) == TIndustry::Garment;
        QCOMPARE(st.FColNameCargo, garment ? QStringLiteral("货号") : QStringLiteral("商品"));
        QCOMPARE(st.FColNameCgName, garment ? QStringLiteral("品名") : QStringLiteral("规格说明"));
        QCOMPARE(st.FCargoOral, garment ? QStringLiteral("货品") : QStringLiteral("商品"));
        // 20 is the cargo width a new book gets when no setting raises it; cargoLen below checks
        // the other stored values.
        QCOMPARE(int(st.FCargoLen), 20);
        if (garment)
            QCOMPARE(st.FSizes, sizes);
        QCOMPARE(st.tdSize.Active(), garment);
        QCOMPARE(st.tdSPBarcode.Active(), garment);
        for (Dataset *ds : {&st.tdCargo, &st.tdNeter, &st.tdStype, &st.tdStaff, &st.tdBanker, &st.tdValues, &st.tdVIP})
            QVERIFY(ds->Active());
        QCOMPARE(st.tdCargo.RecordCount(), 1);
        // Each trade has its own columns: only Food books have safeDays, and only non-Garment
        // books have barcode.
        QCOMPARE(st.tdCargo.FindField(QStringLiteral("safeDays")) != nullptr, TIndustry(industry) == TIndustry::Food);
        QCOMPARE(st.tdCargo.FindField(QStringLiteral("barcode")) != nullptr, !garment);
        QCOMPARE(st.FPriceFormat, TBookState::DotsFormat(st.FPriceDots));
        QCOMPARE(st.FExImageW, 60);
        // Summary: two sales bills, none of the other kinds.
        QCOMPARE(st.FBillCounts[2], 2);
        QCOMPARE(st.FBillLasts[2].date(), QDate(2026, 5, 9));
        QCOMPARE(st.FBillCounts[0], 0);
        QCOMPARE(st.FBillLasts[0].date(), QDate(1900, 1, 1));
        // Single user: every right.
        QVERIFY(st.FAdminn);
        // With no multi-user tables the open grants every right. These are a few samples of the
        // two right tables and of the member-edit flag.
        QVERIFY(st.RightB[5][4] && st.RightQ[9][3] && st.FRightVipEdit);
        // The quick-search column was added and its job fills it.
        QVERIFY(done.wait(15000));
        QCOMPARE(done.at(0).at(0).toULongLong(), st.FBookId);
        // A01HYA01 is the code expected for goods A01 named 红衣. It is checked both in the database
        // and in the already open tdCargo dataset.
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT pyCode FROM tCargo WHERE cargo='A01'")).toString(),
                 QStringLiteral("A01HYA01"));
        QVERIFY(st.tdCargo.Locate(QStringLiteral("cargo"), QStringLiteral("A01")));
        QCOMPARE(st.tdCargo.FieldByName(QStringLiteral("pyCode")).AsString(), QStringLiteral("A01HYA01"));

        // Closing must also reset the summary to zero and the 1900 date, so nothing from this book
        // shows if another book is opened later.
        st.DoCloseDB();
        QVERIFY(!st.isOpen());
        QVERIFY(!st.cnMain.isOpen());
        QVERIFY(!st.tdCargo.Active());
        QCOMPARE(st.FBillCounts[2], 0);
        QCOMPARE(st.FBillLasts[2].date(), QDate(1900, 1, 1));
    }

    // An up-to-date book opens without writing: ten opens leave its schema
    // version and its bytes as they were (a first open still adds the
    // quick-search column and fills it).
    void openWritesNothingOnAnUpToDateBook_data() { addTradeRows(); }
    void openWritesNothingOnAnUpToDateBook()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        BookFixture fx(TIndustry(industry), sizes, BookFixture::New, QStringLiteral("ten.MHTV"));
        QVERIFY(fx.ok);
        fx.conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES('A01', '红衣')"));
        addBill(fx.conn, QStringLiteral("XSD"), 1, QDate(2026, 3, 1));
        // The column does not exist before the first open. That open must add it, which changes
        // the schema, so the baseline is taken only after that open and its job are done.
        QVERIFY(!FieldExists(QStringLiteral("tCargo"), QStringLiteral("pyCode"), fx.conn));
        fx.conn.close();
        TBookState st;
        QSignalSpy done(&st.jobs, &TBookJobs::pyCodeDone);
        QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::Opened);
        QVERIFY(FieldExists(QStringLiteral("tCargo"), QStringLiteral("pyCode"), st.cnMain));
        QVERIFY(done.wait(15000));
        st.DoCloseDB();

        // A separate probe connection reads schema_version. SQLite raises that number on every
        // schema change, so any DDL in the later opens would show up.
        const auto schemaVersion = [&] {
            DbConnection probe;
            probe.open(fx.path(), DbConnection::Mode::Probe);
            return probe.scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
        };
        const qint64 version = schemaVersion();
        const QByteArray bytes = fileBytes(fx.path());
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::Opened);
            // All codes are already filled, so the open must start no job; a running job would
            // write to the file.
            QCOMPARE(st.jobs.running(), 0);
            st.DoCloseDB();
        }
        QCOMPARE(schemaVersion(), version);
        // The whole file is compared byte for byte, so even writes that leave the schema alone
        // would fail the test.
        QVERIFY(fileBytes(fx.path()) == bytes);
    }

    // The member lookup reads no score at the open; a member's score, read when
    // needed, is qVIPScore's, in a book whose sales were saved, edited and
    // deleted, with members written in either case and sales of last year.
    void memberScoresAsTheView_data() { addTradeRows(); }
    void memberScoresAsTheView()
    {
        QFETCH(int, industry);
        QFETCH(int, sizes);
        BookFixture fx(TIndustry(industry), sizes, BookFixture::Opened, QStringLiteral("vip.MHTV"));
        QVERIFY(fx.ok);
        const QDate today = QDate::currentDate();
        const QDate thisYear(today.year(), 1, 1);
        // V5 is stopped, so it must not appear in the member list or in the view's active members.
        fx.conn.execute(QStringLiteral("INSERT INTO tVIP(VIP, vipName, stopp) VALUES('V1', '甲', 0), ('V2', '乙', 0), "
                                       "('V3', '丙', 0), ('V4', '丁', 0), ('V5', '戊', 1)"));
        const auto sale = [&](int id, const QDate &date, const QList<std::pair<const char *, const char *>> &rows) {
            addBill(fx.conn, QStringLiteral("XSD"), id, date);
            for (const auto &[vip, money] : rows)
                fx.conn.execute(QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, actMoney, rowVip) VALUES(:b, 'A01', 1, CAST(:m AS REAL), :v)"),
                                {{":b", id}, {":m", QString::fromUtf8(money)}, {":v", vip ? DbValue(vip) : DbValue::null()}});
        };
        // The rows cover a lowercase member code (v1) and a row with no member at all. These check
        // that matching ignores case and that rows without a member are skipped.
        sale(1, thisYear, {{"V1", "10.5"}, {"v1", "2.25"}, {nullptr, "7"}});
        sale(2, today, {{"V2", "3"}, {"V1", "1"}});
        // The day before 1 January is in last year, so V3's 99 and V1's 50 must not count.
        sale(3, thisYear.addDays(-1), {{"V3", "99"}, {"V1", "50"}});
        sale(4, today, {{"V4", "5"}, {"V5", "8"}});
        // Edited and deleted again.
        fx.conn.execute(QStringLiteral("UPDATE XSDdtl SET actMoney = 4 WHERE billID = 2 AND rowVip = 'V2'"));
        fx.conn.execute(QStringLiteral("DELETE FROM XSDdtl WHERE billID = 4"));
        fx.conn.execute(QStringLiteral("DELETE FROM XSD WHERE billID = 4"));
        sale(5, today, {{"v4", "6"}});
        fx.conn.close();

        TBookState st;
        QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::Opened);
        // Four active members; the stopped V5 is left out of the lookup.
        QCOMPARE(st.tdVIP.RecordCount(), 4);
        // Scores are not computed at open, so sumMoney is still null, though already typed as
        // currency.
        QVERIFY(st.tdVIP.FieldByName(QStringLiteral("sumMoney")).IsNull());
        QCOMPARE(st.tdVIP.FieldByName(QStringLiteral("sumMoney")).dataType(), DbType::Currency);
        const QList<QStringList> view = fx.rows(QStringLiteral("SELECT VIP, sumMoney, lastDate FROM qVIPScore WHERE stopp=0 ORDER BY VIP"));
        QCOMPARE(view.size(), 4);
        for (const QStringList &member : view) {
            // The code is lowercased on purpose, so the view's uppercase codes must still be
            // matched.
            const VipScoreValue score = VipScore(st, member[0].toLower());
            QCOMPARE(score.sumMoney.isNull() ? QString() : score.sumMoney.value<Currency>().toPlainString(), member[1]);
            QCOMPARE(score.lastDate.isNull() ? QString() : score.lastDate.toDate().toString(Qt::ISODate), member[2]);
            QVERIFY(st.tdVIP.Locate(QStringLiteral("VIP"), member[0]));
            // Reading the score also puts it into the member's tdVIP row, which was null at open.
            // Its text must equal the view's, for example 13.75 for V1: 10.5 + 2.25 + 1, leaving
            // out last year's 50.
            QCOMPARE(st.tdVIP.FieldByName(QStringLiteral("sumMoney")).IsNull() ? QString()
                                                                               : st.tdVIP.FieldByName(QStringLiteral("sumMoney")).AsCurrency().toPlainString(),
                     member[1]);
        }
        QCOMPARE(view[0][1], QStringLiteral("13.75"));   // V1: both cases, last year's left out
        QVERIFY(view[2][1].isEmpty());                    // V3: only last year
        // The score is found through the members' index.
        const QString plan = fx.lines(QStringLiteral("EXPLAIN QUERY PLAN ") + SqlVipScore(), {{":vip", "V1"}}).join(u'\n');
        QVERIFY2(plan.contains(QStringLiteral("IX_XSD_VIP")), qPrintable(plan));
        st.DoCloseDB();
    }

    // A non-Garment book getting the quick-search column: the goods word of the
    // receipt templates and of the layout files in its settings folder.
    void fixesCargoWords()
    {
        // A Food book calls goods 商品, so every 货品 in the receipt templates must become 商品.
        BookFixture fx(TIndustry::Food, 1, BookFixture::New, QStringLiteral("food.MHTV"));
        QVERIFY(fx.ok);
        fx.conn.close();
        IniFile ini(AppIniFile);
        ini.writeString(QStringLiteral("POS"), QStringLiteral("line1"), QStringLiteral("[货品] x [货品]"));
        ini.writeString(QStringLiteral("POS"), QStringLiteral("line2"), QStringLiteral("合计"));
        QVERIFY(ini.save());
        const QString setDir = AppDir + QStringLiteral("SETOFfoodMHTV");
        QVERIFY(QDir().mkpath(setDir));
        // The layout files are left empty, because the hook below only records which files it is
        // handed.
        for (const char *name : {"XSD.rpt", "POS.rpt"})
            QVERIFY(QFile(setDir + u'/' + QLatin1String(name)).open(QIODevice::WriteOnly));
        TBookState st;
        QStringList fixed;
        // The replaced hook records each file name with the goods word that is in force when it is
        // called, which proves the word is set before the files are fixed.
        st.FixRptCargoWord = [&](TBookState &s, const QString &file) {
            fixed << QFileInfo(file).fileName() + u' ' + s.FColNameCargo;
        };
        st.DoOpenDB(fx.path(), true);
        QCOMPARE(DBSetDir, setDir);
        QCOMPARE(fixed, (QStringList{QStringLiteral("XSD.rpt 商品"), QStringLiteral("POS.rpt 商品")}));
        IniFile after(AppIniFile);
        QVERIFY(after.load());
        // Every 货品 in the line is replaced; line2, which has none, is left as it was.
        QCOMPARE(after.readString(QStringLiteral("POS"), QStringLiteral("line1")), QStringLiteral("[商品] x [商品]"));
        QCOMPARE(after.readString(QStringLiteral("POS"), QStringLiteral("line2")), QStringLiteral("合计"));
        // The column is there now: a further open leaves the files alone.
        fixed.clear();
        st.DoOpenDB(fx.path(), true);
        QVERIFY(fixed.isEmpty());
        // The ini file is shared by the whole test run, so it is removed here and later tests
        // start without these POS lines.
        QFile::remove(AppIniFile);
    }

    void raisesCounters_data()
    {
        QTest::addColumn<int>("maxID");
        QTest::addColumn<int>("bills");
        QTest::addColumn<int>("expected");
        // The counter after the open should be the larger of the stored counter and the highest
        // sales bill id; with no bills it stays where it was.
        QTest::newRow("bills above the counter") << 100 << 120 << 120;
        QTest::newRow("counter above the bills") << 130 << 120 << 130;
        QTest::newRow("no bills") << 7 << 0 << 7;
    }
    void raisesCounters()
    {
        QFETCH(int, maxID);
        QFETCH(int, bills);
        QFETCH(int, expected);
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        fx.conn.execute(QStringLiteral("UPDATE sysMaxID SET maxID=:m WHERE billName='XSD'"), {{":m", maxID}});
        // Bill ids 1 and the row's bills value are written, so 120 is the highest id. With bills 0
        // nothing is written at all.
        for (int id : {1, bills})
            if (bills)
                addBill(fx.conn, QStringLiteral("XSD"), id, QDate(2026, 1, 1));
        fx.conn.close();
        TBookState st;
        st.DoOpenDB(fx.path(), true);
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT maxID FROM sysMaxID WHERE billName='XSD'")).toInt(),
                 expected);
    }

    void cargoLen_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        // The expected values hold the stored width between 20 and 100. A missing or non-numeric
        // value gives 20, so 8 becomes 20 and 150 becomes 100.
        QTest::newRow("8") << QVariant("8") << 20;
        QTest::newRow("150") << QVariant("150") << 100;
        QTest::newRow("missing") << QVariant() << 20;
        QTest::newRow("abc") << QVariant("abc") << 20;
        QTest::newRow("40") << QVariant("40") << 40;
    }
    void cargoLen()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        BookFixture fx(TIndustry::Garment, 2);
        QVERIFY(fx.ok);
        setRunValue(fx, QStringLiteral("strlenOfCargo"), stored);
        fx.conn.close();
        TBookState st;
        st.DoOpenDB(fx.path(), true);
        QCOMPARE(int(st.FCargoLen), expected);
        // The new width must reach the cargo column of the goods table and of each of the three
        // detail tables.
        for (const char *table : {"tCargo", "JHDdtl", "DBDdtl", "XSDdtl"})
            QCOMPARE(cargoWidth(st.cnMain, QString::fromLatin1(table)), expected);
    }

    void cargoLenNeverNarrows()
    {
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        setRunValue(fx, QStringLiteral("strlenOfCargo"), 30);
        fx.conn.close();
        TBookState st;
        st.DoOpenDB(fx.path(), true);
        // Here 30 is above the 20 a new book would get, so the first open widens the column.
        QCOMPARE(int(st.FCargoLen), 30);
        // Equal width: a further open runs no DDL.
        const QStringList schema = schemaDump(st.cnMain);
        st.DoOpenDB(fx.path(), true);
        QCOMPARE(schemaDump(st.cnMain), schema);
        // A narrower setting leaves the wider column as it is.
        st.cnMain.execute(QStringLiteral("UPDATE sysRunValues SET sysValue='20' WHERE vlName='strlenOfCargo'"));
        st.DoOpenDB(fx.path(), true);
        QCOMPARE(int(st.FCargoLen), 30);
        QCOMPARE(cargoWidth(st.cnMain, QStringLiteral("tCargo")), 30);
        QCOMPARE(schemaDump(st.cnMain), schema);
    }

    void welcomeHint_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("hint");
        // A path that starts with two slashes or two backslashes names a network file, and the
        // hint gives only the file name. A local path is given in full.
        QTest::newRow("slashes") << "//srv/s/店.MHTV" << "您已经登录进入网络文件店.MHTV，祝您使用愉快！";
        QTest::newRow("backslashes") << "\\\\srv\\s\\店.MHTV" << "您已经登录进入网络文件店.MHTV，祝您使用愉快！";
        QTest::newRow("local") << "/tmp/店.MHTV" << "您已经登录进入/tmp/店.MHTV，祝您使用愉快！";
    }
    void welcomeHint()
    {
        QFETCH(QString, path);
        QFETCH(QString, hint);
        QCOMPARE(TBookState::WelcomeHint(path), hint);
    }

    // Files that cannot be opened: a clear message, no book open, the file unchanged.
    void refusesBadFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("held exclusively") << "exclusive";
        QTest::newRow("not a book") << "text";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("read-only") << "readonly";
        QTest::newRow("missing") << "missing";
    }
    void refusesBadFiles()
    {
        QFETCH(QString, kind);
        BookFixture fx(TIndustry::Garment, 2);
        QVERIFY(fx.ok);
        fx.conn.close();
        // Only the exclusive case starts a helper process that keeps the book locked until it is
        // killed at the end.
        std::unique_ptr<QProcess> holder;
        if (kind == "exclusive") {
            holder = startBookHolder(fx.path(), {QStringLiteral("--exclusive")});
            QVERIFY(holder);
        } else if (kind == "text") {
            QFile::remove(fx.path());
            QFile f(fx.path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a book at all\n");
        } else if (kind == "damaged") {
            QFile f(fx.path());
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Cutting the file to half its size leaves a header that can still be read but pages
            // that are gone.
            QVERIFY(f.resize(f.size() / 2));
        } else if (kind == "readonly") {
            // Root ignores the owner's read-only permission, so under root this case would not
            // refuse anything.
            if (geteuid() == 0)
                QSKIP("root writes read-only files");
            QFile::setPermissions(fx.path(), QFile::ReadOwner);
        } else if (kind == "missing") {
            QFile::remove(fx.path());
        }
        // The bytes are captured after the file is spoiled, so the check proves the failed open
        // added no change of its own.
        const QByteArray before = fileBytes(fx.path());
        TBookState st;
        try {
            st.DoOpenDB(fx.path(), true);
            // A normal return fails the test: every kind here must end in a DbError.
            QFAIL("opened");
        } catch (const DbError &e) {
            QVERIFY2(!e.message().isEmpty(), qPrintable(kind));
        }
        QVERIFY(!st.isOpen());
        QVERIFY(!st.cnMain.isOpen());
        // After a refused open no right or admin flag may be left set.
        QVERIFY(!st.RightB[0][0] && !st.FAdminn);
        QCOMPARE(fileBytes(fx.path()), before);
        if (holder)
            killHard(*holder);
    }

    // Rights fail closed until a login grants them.
    void multiUserLogin()
    {
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        fx.addMultiUserTables();
        fx.conn.close();
        TBookState st;
        // No login yet in this program: refused, and said so.
        QVERIFY_THROWS_EXCEPTION(DbError, st.DoOpenDB(fx.path(), true));
        QVERIFY(!st.isOpen());

        // A login that returns false gives LoginCancelled, and all the checked rights stay off.
        st.Login = [](TBookState &) { return false; };
        QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::LoginCancelled);
        QVERIFY(!st.FAdminn && !st.RightB[2][0] && !st.RightQ[0][0] && !st.FRightCargoRead);

        // The hook itself sets the login user, the admin flag and the rights. The open then
        // reports Opened and keeps what the hook granted.
        st.Login = [](TBookState &s) {
            s.FLoginer = QStringLiteral("管理员");
            s.FAdminn = true;
            s.GrantAllRights();
            return true;
        };
        QCOMPARE(st.DoOpenDB(fx.path(), true), TBookState::OpenResult::Opened);
        QVERIFY(st.FAdminn && st.RightB[2][0]);
    }

    // The job stops when the book closes; its result never reaches the next book.
    void jobOutlivedByClose()
    {
        BookFixture first(TIndustry::Spares);
        BookFixture second(TIndustry::Spares);
        QVERIFY(first.ok && second.ok);
        {
            DbTransaction t(first.conn);
            for (int i = 0; i < 20000; ++i)
                first.conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES(:c, '红衣')"),
                                   {{":c", QStringLiteral("C%1").arg(i)}});
            t.commit();
        }
        first.conn.close();
        second.conn.close();
        TBookState st;
        QSignalSpy done(&st.jobs, &TBookJobs::pyCodeDone);
        st.DoOpenDB(first.path(), true);
        QCOMPARE(st.jobs.running(), 1);
        // Opening another book while one is open replaces it, so the first job must stop. At most
        // the second book's job may be running right after.
        st.DoOpenDB(second.path(), true);   // stops the first book's job
        QVERIFY(st.jobs.running() <= 1);
        QVERIFY(done.wait(15000));          // the second book's own job
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).toULongLong(), st.FBookId);
        // The 200 ms wait gives a late signal from the stopped first job time to arrive; the count
        // must stay at one.
        QTest::qWait(200);
        QCOMPARE(done.size(), 1);
        st.DoCloseDB();
    }

    // A job stopped by a close goes on at the next open from the goods still
    // without a code, until every code is filled.
    void jobResumesAtTheNextOpen()
    {
        // Enough goods that the job is still at work when the book closes.
        constexpr int kGoods = 50000;
        BookFixture fx(TIndustry::Garment, 3);
        QVERIFY(fx.ok);
        {
            DbTransaction t(fx.conn);
            for (int i = 0; i < kGoods; ++i)
                fx.conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES(:c, '红衣')"), {{":c", QStringLiteral("C%1").arg(i)}});
            t.commit();
        }
        QVERIFY(!FieldExists(QStringLiteral("tCargo"), QStringLiteral("pyCode"), fx.conn));
        fx.conn.close();
        TBookState st;
        QSignalSpy done(&st.jobs, &TBookJobs::pyCodeDone);
        QSignalSpy progress(&st.jobs, &TBookJobs::pyCodeProgress);
        // The (filled, total) pairs reported for one open, in order.
        const auto reported = [&](quint64 bookId) {
            QList<std::pair<int, int>> steps;
            for (const QList<QVariant> &args : progress)
                if (args.at(0).toULongLong() == bookId)
                    steps.append({args.at(1).toInt(), args.at(2).toInt()});
            return steps;
        };
        // From the second step on, the filled count must strictly rise and the total must stay at
        // kGoods. The first step is checked on its own by the caller.
        const auto rising = [](const QList<std::pair<int, int>> &steps) {
            for (qsizetype i = 1; i < steps.size(); ++i)
                if (steps[i].first <= steps[i - 1].first || steps[i].second != kGoods)
                    return false;
            return true;
        };
        st.DoOpenDB(fx.path(), true);
        const quint64 firstOpen = st.FBookId;
        DbConnection probe;
        probe.open(fx.path(), DbConnection::Mode::Probe);
        const auto left = [&] { return probe.scalar(QStringLiteral("SELECT COUNT(*) FROM tCargo WHERE pyCode IS NULL")).toInt(); };
        // The close happens only once the job has written some codes, so it stops a job part way
        // through.
        QTRY_VERIFY_WITH_TIMEOUT(left() < kGoods, 15000);
        st.DoCloseDB();   // stops the job
        QCOMPARE(done.size(), 0);
        // Counted after the close, so no write can land between this count and the checks that use
        // it.
        const int stopped = left();
        QVERIFY(stopped > 0);
        // Progress signals are queued events, so they are delivered before the reported steps are
        // read.
        QCoreApplication::processEvents();
        const auto first = reported(firstOpen);
        QVERIFY(!first.isEmpty());
        QCOMPARE(first.front(), std::make_pair(0, kGoods));
        QVERIFY(rising(first));
        // No progress report may claim more codes than were really written before the stop. With
        // stopped codes still empty, at most kGoods - stopped were filled.
        QVERIFY(first.back().first <= kGoods - stopped);
        st.DoOpenDB(fx.path(), true);
        QCOMPARE(st.jobs.running(), 1);
        QVERIFY(done.wait(120000));
        QCOMPARE(left(), 0);
        // The resumed job counts from the codes the first one left, up to all goods.
        const auto second = reported(st.FBookId);
        // Every open gets a new book id, so the second job's reports can be told apart from the
        // first's.
        QVERIFY(st.FBookId != firstOpen);
        // The resumed job starts from the codes already written; for example, with 30000 left
        // empty it first reports (20000, 50000).
        QCOMPARE(second.front(), std::make_pair(kGoods - stopped, kGoods));
        QCOMPARE(second.back(), std::make_pair(kGoods, kGoods));
        QVERIFY(rising(second));
        st.DoCloseDB();
        st.DoOpenDB(fx.path(), true);
        // With every code filled, a third open starts no job.
        QCOMPARE(st.jobs.running(), 0);
        st.DoCloseDB();
    }

    // The job writes while the main connection saves: neither sees "database is locked".
    void jobBesideSaves()
    {
        BookFixture fx(TIndustry::Spares);
        QVERIFY(fx.ok);
        {
            DbTransaction t(fx.conn);
            for (int i = 0; i < 20000; ++i)
                fx.conn.execute(QStringLiteral("INSERT INTO tCargo(cargo, cgName) VALUES(:c, '红衣')"),
                                {{":c", QStringLiteral("C%1").arg(i)}});
            t.commit();
        }
        fx.conn.close();
        TBookState st;
        QSignalSpy done(&st.jobs, &TBookJobs::pyCodeDone);
        st.DoOpenDB(fx.path(), true);
        int saves = 0;
        // Each save is its own transaction on the main connection and runs while the job writes on
        // its own. A "database is locked" error on either side would throw or stop the job. The
        // 2000 cap ends the loop even if the job keeps running.
        while (st.jobs.running() && saves < 2000) {
            DbTransaction t(st.cnMain);
            addBill(st.cnMain, QStringLiteral("XSD"), saves + 1, QDate(2026, 1, 1));
            t.commit();
            ++saves;
        }
        QVERIFY(done.wait(120000));
        // C1 must get C1HYC1, and no row may have the parts the other way round, HYC1C1.
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT COUNT(*) FROM tCargo WHERE pyCode='HYC1C1'")).toInt(), 0);
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT pyCode FROM tCargo WHERE cargo='C1'")).toString(),
                 QStringLiteral("C1HYC1"));
        // The bill count must equal the loop count, so every save committed next to the job.
        QCOMPARE(st.cnMain.scalar(QStringLiteral("SELECT COUNT(*) FROM XSD")).toInt(), saves);
    }
};

// QTEST_MAIN builds the application object, which is needed because the job signals are delivered
// through the event loop.
QTEST_MAIN(TstBookOpen)
#include "tst_bookopen.moc"
