// The bill base on a real book through a test leaf that records its slots:
// numbers across connections and processes, navigation, the save checks and
// their failures, the window's options, leaving an edited bill, dates and
// stored names kept as stored, the full-width marks and the head's layout.
#include "BillLeaf.h"

#include "AncDatRules.h"
#include "Clock.h"
#include "DbTransaction.h"
#include "FormRegistry.h"
#include "GbkCodec.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "PrintDesign.h"
#include "ProgramDir.h"
#include "TavuConsts.h"
#include "WinColor.h"
#include "TempProgramDir.h"
#include "qeMain.h"
#include "registers/RegisterBook.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QtTest>

// Each test runs on a fresh book from init. The clock is fixed at 2026-03-20 10:00, the settings
// file and error log are removed, and three partners exist with defType 0, 1 and 3. Cleanup drops
// the book, clears the settings paths and resets the clock, so no test sees another's data.
class TestAncDat : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // Owns the book and its file; reset in cleanup so each test gets a new one.
    std::unique_ptr<RegisterBook> m_rb;
    // Points into m_rb and is valid only between init and cleanup.
    TBookState *m_book = nullptr;

    void run(const QString &sql, const DbParams &params = {}) { m_book->cnMain.execute(sql, params); }
    // Reads the stored counter for a bill code, XSD by default; a missing row reads as 0 through
    // toInt.
    int counter(const QString &code = QStringLiteral("XSD"))
    {
        return m_book->cnMain.scalar(QStringLiteral("SELECT maxID FROM sysMaxID WHERE billName = :b"), {{":b", code}}).toInt();
    }
    // Writes only the four head columns into the table named by the code; omitted trader or stock
    // are stored as empty strings.
    void head(const QString &code, int id, const QString &date, const QString &trader = {}, const QString &stock = {})
    {
        run(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader) VALUES(:i, :d, :s, :t)").arg(code),
            {{":i", id}, {":d", date}, {":s", stock}, {":t", trader}});
    }
    // Options are loaded before showing so saved sizes and checks apply, and calls is cleared
    // afterwards so a test sees only what its own steps record.
    std::unique_ptr<TFrmDatLeaf> leaf(const QString &name = QStringLiteral("FrmDatXSD"))
    {
        auto w = std::make_unique<TFrmDatLeaf>(*m_book, name);
        w->LoadFormOptions();
        w->show();
        w->calls.clear();
        return w;
    }
    // Reads the log as GBK, split on CRLF with empty lines dropped; a missing file gives an empty
    // list.
    QStringList errLog() const
    {
        QFile f(ProgramDir::path() + QStringLiteral("/Errlog.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return Gbk::decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

private slots:
    void init()
    {
        // Fixing now makes "today" 2026-03-20, the date later tests expect in the date box and as
        // the upper bound of a user's pick.
        Clock::setNow(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        m_rb = std::make_unique<RegisterBook>(TIndustry::Spares);
        QVERIFY(m_rb->ok);
        m_book = &m_rb->book;
        DBSetDir = m_programDir.path();
        DBSetIni = m_programDir.file(QStringLiteral("DBSet.ini"));
        // Removing the settings file makes every window start from the book's default options.
        QFile::remove(DBSetIni);
        // Removing the log lets errLog count only lines written by this test.
        QFile::remove(ProgramDir::path() + QStringLiteral("/Errlog.txt"));
        // The first two names serve as places in the save checks, and the defType 3 name is the
        // partner listed for sales bills.
        run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('总店', 0, 0)"));
        run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('分店', 1, 0)"));
        run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('客户甲', 3, 0)"));
    }
    void cleanup()
    {
        // The book goes first, while the settings paths it may use are still set.
        m_rb.reset();
        DBSetDir.clear();
        DBSetIni.clear();
        Clock::reset();
    }

    // ------------------------------------------------------------ numbers

    void numbersOnTwoConnections()
    {
        // Starting at 10 makes the first number taken 11.
        run(QStringLiteral("UPDATE sysMaxID SET maxID = 10 WHERE billName = 'XSD'"));
        DbConnection &a = m_book->cnMain;
        // A second connection on the same file shows that both share the one stored counter.
        DbConnection b;
        b.open(m_rb->fx.path());
        QCOMPARE(TakeNewBillID(a, "XSD"), 11);
        QCOMPARE(TakeNewBillID(b, "XSD"), 12);
        // Only the latest number can go back: after b took 12, giving back 11 fails and leaves the
        // counter at 12.
        QVERIFY(!GiveBackBillID(a, "XSD", 11));   // no longer the latest
        QCOMPARE(counter(), 12);
        // Giving back 12 lowers the counter to 11, so the next take hands out 12 again.
        QVERIFY(GiveBackBillID(b, "XSD", 12));
        QCOMPARE(counter(), 11);
        QCOMPARE(TakeNewBillID(a, "XSD"), 12);    // the number given back comes again
        {
            // Inside a transaction the number goes with it.
            DbTransaction t(a);
            QCOMPARE(TakeNewBillID(a, "XSD"), 13);
        }
        // The transaction left its scope without a commit, and the counter shows the take inside
        // it was undone with it.
        QCOMPARE(counter(), 12);
        // With the counter row gone, taking a number throws a DbError with the message below, and
        // giving one back returns false.
        run(QStringLiteral("DELETE FROM sysMaxID WHERE billName = 'XSD'"));
        try {
            TakeNewBillID(a, "XSD");
            QFAIL("a number without the counter");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("账册缺少XSD的单据编号。"));
        }
        QVERIFY(!GiveBackBillID(a, "XSD", 12));
    }

    // Two worker processes each take 300 JHD numbers from a counter at 100. All 600 must be
    // distinct, the counter must end at 100 + 2 × 300 = 700, and the smallest number must be 101.
    void numbersInTwoProcesses()
    {
        run(QStringLiteral("UPDATE sysMaxID SET maxID = 100 WHERE billName = 'JHD'"));
        QProcess p1, p2;
        for (QProcess *p : {&p1, &p2}) {
            // The worker gets the book's path, the bill code and how many numbers to take.
            p->start(QStringLiteral(BILLWORKER_PATH), {m_rb->fx.path(), QStringLiteral("JHD"), QStringLiteral("300")});
            QVERIFY(p->waitForStarted());
        }
        // Both workers must report ready before either gets the newline, so their takes run at the
        // same time.
        for (QProcess *p : {&p1, &p2}) {
            QVERIFY(p->waitForReadyRead(20000));
            QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
        }
        p1.write("\n");
        p2.write("\n");
        QSet<int> numbers;
        int taken = 0;
        for (QProcess *p : {&p1, &p2}) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            // Each non-empty line is one number; any duplicate would leave the set smaller than
            // the taken count.
            for (const QByteArray &line : p->readAll().split('\n'))
                if (!line.trimmed().isEmpty()) {
                    numbers.insert(line.trimmed().toInt());
                    ++taken;
                }
        }
        QCOMPARE(taken, 600);
        QCOMPARE(numbers.size(), 600);
        QCOMPARE(counter(QStringLiteral("JHD")), 700);
        QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 101);
    }

    // With bills 3, 7 and 9, an empty head (0) has the last bill as prior and the first as next. A
    // 0 result means no bill that way, and a number between bills (5) gets its neighbours 3 and 7.
    void navigation_data()
    {
        QTest::addColumn<QList<int>>("bills");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("prior");
        QTest::addColumn<int>("next");
        const QList<int> three{3, 7, 9};
        QTest::newRow("empty head") << three << 0 << 9 << 3;
        QTest::newRow("first") << three << 3 << 0 << 7;
        QTest::newRow("middle") << three << 7 << 3 << 9;
        QTest::newRow("last") << three << 9 << 7 << 0;
        QTest::newRow("a number between") << three << 5 << 3 << 7;
        QTest::newRow("no bills") << QList<int>() << 0 << 0 << 0;
    }
    void navigation()
    {
        QFETCH(QList<int>, bills);
        QFETCH(int, shown);
        QFETCH(int, prior);
        QFETCH(int, next);
        for (int id : bills)
            head("XSD", id, "2026-03-01");
        QCOMPARE(GetPriorBillID(m_book->cnMain, "XSD", shown), prior);
        QCOMPARE(GetNextBillID(m_book->cnMain, "XSD", shown), next);
        // The code must name a table of bills; tNeter as the code throws instead of returning a
        // number.
        QVERIFY_THROWS_EXCEPTION(DbError, GetPriorBillID(m_book->cnMain, "tNeter", 0));
    }

    // From the empty head, prior goes 7, 3, then the empty head, then wraps to 7. Stepping never
    // marks the bill changed and asks no question. Next from 7 then gives the empty head, and next
    // again gives 3 with its stored partner selected.
    void priorAndNextThroughTheWindow()
    {
        for (int id : {3, 7})
            head("XSD", id, "2026-03-01", "客户甲");
        auto w = leaf();
        QStringList seen;
        // Four steps cover both bills, the step past the first one and the wrap back to the last.
        for (int i = 0; i < 4; ++i) {
            w->AcMainPrior->trigger();
            seen << w->DbfBillID->text();
            QVERIFY(!w->FBillChanged);
            QVERIFY(!QApplication::activeModalWidget());
        }
        QCOMPARE(seen, QStringList({"XSD-00000007", "XSD-00000003", "（无）　　　　　", "XSD-00000007"}));
        // The window now shows 7, the last bill, so next goes past it to 0.
        w->AcMainNext->trigger();
        QCOMPARE(w->shownBillID(), 0);
        w->AcMainNext->trigger();
        QCOMPARE(w->shownBillID(), 3);
        QCOMPARE(TFrmAncDat::ComboText(w->DbfTrader), QStringLiteral("客户甲"));
    }

    // ------------------------------------------------------------ actions

    void actionStates_data()
    {
        // Each row gives the window state and rights, then the expected enabled flags as a string
        // of nine digits.
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canPrint");
        QTest::addColumn<QString>("enabled");   // prior find next new del edit save cancel print
        QTest::newRow("viewing a bill") << false << true << true << true << "111111001";
        QTest::newRow("viewing the empty head") << false << false << true << true << "111100000";
        // While editing only save and cancel are on, whatever the rights.
        QTest::newRow("editing") << true << true << true << true << "000000110";
        QTest::newRow("no edit right") << false << true << false << true << "111000001";
        QTest::newRow("no print right") << false << true << true << false << "111111000";
    }
    void actionStates()
    {
        QFETCH(bool, editing);
        QFETCH(bool, shown);
        QFETCH(bool, canEdit);
        QFETCH(bool, canPrint);
        QFETCH(QString, enabled);
        // The result is iterated in the same nine-action order as the expected string.
        const AncDatActionStates s = AncDatEnabled(editing, shown, canEdit, canPrint);
        QString got;
        for (bool on : s)
            got += on ? u'1' : u'0';
        QCOMPARE(got, enabled);
    }

    void kindAndRights()
    {
        // Row 3 is the rights row of FKD, whose FBillIndex is asserted below; its edit right is
        // turned off and another right in the same row is turned on.
        m_book->RightB[size_t(3)][3] = false;
        m_book->RightB[size_t(3)][1] = true;
        auto money = leaf(QStringLiteral("FrmDatFKD"));
        QCOMPARE(money->FBillNameEn, QStringLiteral("FKD"));
        QCOMPARE(money->FBillIndex, uint8_t(3));
        QCOMPARE(money->FBillNameCn, QStringLiteral("付款单"));
        QVERIFY(!money->FHasBodyy);
        QVERIFY(!money->FCanBaseEdit);   // a money bill's edit right is its price right
        QVERIFY(!money->AcMainNewBill->isEnabled());
        // JHD's rights are untouched, so the goods bill has edit and print rights and shows an
        // empty head.
        auto goods = leaf(QStringLiteral("FrmDatJHD"));
        QVERIFY(goods->FHasBodyy && goods->FCanBaseEdit && goods->FCanPrint);
        QCOMPARE(goods->LblBillName->text(), QStringLiteral("进　货　单"));
        QCOMPARE(goods->windowTitle(), QStringLiteral("进货单"));
        QCOMPARE(goods->DbfBillID->text(), QStringLiteral("（无）　　　　　"));
        QVERIFY(!goods->DbfdateD->hasDate());
        // A form name without a known bill code fails already in the constructor.
        QVERIFY_THROWS_EXCEPTION(DbError, (void)TFrmDatLeaf(*m_book, QStringLiteral("FrmDatXXX")));
    }

    // ------------------------------------------------------------ saving

    void saveChecks_data()
    {
        // An empty message means the save succeeds, and focus names the widget that must hold
        // focus after a failed check. A sales bill needs a date and a place unless the option is
        // on, and its partner is optional. A transfer needs both places, but the option lets both
        // stay empty.
        QTest::addColumn<QString>("bill");
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("trader");
        QTest::addColumn<bool>("allowStockNull");
        QTest::addColumn<QString>("message");   // empty: saved
        QTest::addColumn<QString>("focus");
        QTest::newRow("no date") << "XSD" << false << "总店" << "" << false << "日期必填！" << "DbfdateD";
        QTest::newRow("no place") << "XSD" << true << "" << "" << false << "仓库必填！" << "DbfStock";
        QTest::newRow("no place allowed") << "XSD" << true << "" << "" << true << "" << "";
        QTest::newRow("sales without partner") << "XSD" << true << "总店" << "" << false << "" << "";
        QTest::newRow("transfer without sender") << "DBD" << true << "" << "分店" << false << "调出地点必填！" << "DbfStock";
        QTest::newRow("transfer without receiver") << "DBD" << true << "总店" << "" << false << "调入地点必填！" << "DbfTrader";
        QTest::newRow("transfer, place option") << "DBD" << true << "" << "" << true << "" << "";
        QTest::newRow("transfer complete") << "DBD" << true << "总店" << "分店" << false << "" << "";
    }
    void saveChecks()
    {
        QFETCH(QString, bill);
        QFETCH(bool, date);
        QFETCH(QString, stock);
        QFETCH(QString, trader);
        QFETCH(bool, allowStockNull);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // The sink records messages and answers in place of dialogs, so texts() lists every
        // message in order.
        ScriptedMessageSink sink;
        auto w = leaf(QStringLiteral("FrmDat") + bill);
        // The option is set before the new bill so the save check reads it.
        w->PopOptnAllowStockNull->setChecked(allowStockNull);
        w->AcMainNewBill->trigger();
        QVERIFY(w->editing());
        QVERIFY(!w->DbfdateD->hasDate());
        if (date) {
            w->DbfdateD->setFocus();
            // setDate goes the way of a user's pick and marks a change, unlike setStoredDate used
            // elsewhere.
            w->DbfdateD->setDate(QDate(2026, 3, 19));   // as the user's pick
            QVERIFY(w->DbfdateD->hasDate());
        }
        w->SelectStoredText(w->DbfStock, stock);
        w->SelectStoredText(w->DbfTrader, trader);
        // Only the save's own calls are compared below.
        w->calls.clear();
        w->AcMainSave->trigger();
        if (message.isEmpty()) {
            QCOMPARE(sink.texts(), QStringList());
            // A new bill's save records 74, then 78; an edited bill's save goes 74, then 79, as
            // the failure rows show.
            QCOMPARE(w->calls, QStringList({"74", "78"}));
            QVERIFY(!w->editing());
            QVERIFY(!w->FNewBillState);
            // Exactly one head row is written, with the places chosen above.
            QCOMPARE(m_rb->fx.lines(QStringLiteral("SELECT stock, trader FROM %1").arg(bill)).size(), 1);
            return;
        }
        // A failed check shows one message, moves focus to the missing field, calls no slot and
        // leaves the new bill in editing.
        QCOMPARE(sink.texts(), QStringList({message}));
        QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), focus);
        QCOMPARE(w->calls, QStringList());
        QVERIFY(w->editing());
        QVERIFY(w->FNewBillState);
        if (!date) {
            // The box now shows today, not the day the window was made.
            QVERIFY(w->DbfdateD->hasDate());
            // 2026-03-20 is the fixed clock's day.
            QCOMPARE(w->DbfdateD->date(), QDate(2026, 3, 20));
        }
    }

    void saveFailures_data()
    {
        QTest::addColumn<bool>("newBill");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("calls");
        // Calls end at the failing slot. An error shows the write-failed message and a stop shows
        // nothing; in both cases the window keeps editing with its new-bill and changed flags.
        QTest::newRow("stop in 74") << true << "74" << "stop" << QStringList{"74"};
        QTest::newRow("error in 74") << false << "74" << "error" << QStringList{"74"};
        QTest::newRow("stop in 78") << true << "78" << "stop" << QStringList{"74", "78"};
        QTest::newRow("error in 78") << true << "78" << "error" << QStringList{"74", "78"};
        QTest::newRow("error in 79") << false << "79" << "error" << QStringList{"74", "79"};
    }
    void saveFailures()
    {
        QFETCH(bool, newBill);
        QFETCH(QString, slot);
        QFETCH(QString, kind);
        QFETCH(QStringList, calls);
        // Bill 5 has a place, so the edited bill passes the save checks and reaches the slots.
        head("XSD", 5, "2026-03-01", {}, "总店");
        ScriptedMessageSink sink;
        auto w = leaf();
        if (newBill) {
            w->AcMainNewBill->trigger();
            w->SelectStoredText(w->DbfStock, QStringLiteral("总店"));
            w->DbfdateD->setStoredDate(QDate(2026, 3, 1));
        } else {
            w->DoOpenBillByID(5);
            w->AcMainEdit->trigger();
        }
        // The typed letter marks the bill changed, and the test checks below that the failed save
        // keeps that mark.
        QTest::keyClicks(w->Dbfremark, "x");
        QVERIFY(w->FBillChanged);
        w->failSlot = slot;
        w->failKind = kind;
        w->calls.clear();
        w->AcMainSave->trigger();
        QCOMPARE(w->calls, calls);
        QVERIFY(w->editing());
        QCOMPARE(w->FNewBillState, newBill);
        QVERIFY(w->FBillChanged);
        QCOMPARE(sink.texts(), kind == "error" ? QStringList({"写入失败"}) : QStringList());
        QVERIFY(w->AcMainSave->isEnabled());
    }

    void statsFailureAfterTheStore()
    {
        auto w = leaf();
        // Throwing from the colour pick makes a step after the head is stored fail. The save still
        // ends in Viewing, and the error goes once to the log with its SQL appended.
        w->RandomColorIndex = [] () -> int {
            throw DbError(DbError::Generic, QStringLiteral("统计失败")).withSql(QStringLiteral("SELECT COUNT(*) FROM XSD"));
        };
        w->AcMainNewBill->trigger();
        const int number = w->shownBillID();
        w->DbfdateD->setStoredDate(QDate(2026, 3, 1));
        w->AcMainSave->trigger();
        QVERIFY(!w->editing());
        QVERIFY(!w->FNewBillState);
        const QStringList log = errLog();
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].contains(QStringLiteral("统计失败 [SQL: SELECT COUNT(*) FROM XSD]")));
        // A later cancel cannot give the stored number back: the bill is Viewing.
        QCOMPARE(counter(), number);
        w->AcMainNewBill->trigger();
        QCOMPARE(w->shownBillID(), number + 1);
    }

    void statsAfterANewBill()
    {
        // One earlier bill and a counter at 1 make the saved bill the second, so the counts read
        // 2.
        head("XSD", 1, "2026-01-05");
        run(QStringLiteral("UPDATE sysMaxID SET maxID = 1 WHERE billName = 'XSD'"));
        auto w = leaf();
        // Returning 4 selects BillInfoColors[4] as the book's info colour.
        w->RandomColorIndex = [] { return 4; };
        w->AcMainNewBill->trigger();
        w->DbfdateD->setStoredDate(QDate(2026, 3, 2));
        w->AcMainSave->trigger();
        QCOMPARE(m_book->FBillCounts[2], 2);
        // The last-bill date is the one just saved, 2026-03-02.
        QCOMPARE(m_book->FBillLasts[2].date(), QDate(2026, 3, 2));
        QCOMPARE(m_book->FBillInfoColor, WinColor::toQColor(BillInfoColors[4]));
    }

    void cancelAndDelete()
    {
        ScriptedMessageSink sink;
        auto w = leaf();
        w->AcMainNewBill->trigger();
        // The counter starts at 0 on a fresh book, so the new bill took number 1.
        QCOMPARE(counter(), 1);
        w->AcMainCancel->trigger();
        // The number after 75 follows the shown bill: 0 after the cancelled new bill and after the
        // delete, 6 after cancelling the edit of bill 6.
        QCOMPARE(w->calls, QStringList({"76", "75:0", "80", "75:0"}));
        // Cancelling gives number 1 back.
        QCOMPARE(counter(), 0);
        QVERIFY(!w->editing() && !w->FNewBillState && !w->FBillChanged);

        head("XSD", 4, "2026-03-01");
        w->DoOpenBillByID(4);
        w->calls.clear();
        // Answers are used in order: the first delete is refused and the second confirmed, so both
        // ask the same question and only the second deletes.
        sink.answers = {MessageSink::No, MessageSink::Yes};
        w->AcMainDelBill->trigger();
        w->AcMainDelBill->trigger();
        QCOMPARE(sink.texts(), QStringList({"确定要删除\"XSD-00000004\"号单整张单吗？ ",
                                            "确定要删除\"XSD-00000004\"号单整张单吗？ "}));
        QCOMPARE(w->calls, QStringList({"77", "75:0"}));
        QCOMPARE(m_rb->fx.lines("SELECT billID FROM XSD"), QStringList());

        head("XSD", 6, "2026-03-01");
        w->DoOpenBillByID(6);
        w->AcMainEdit->trigger();
        w->calls.clear();
        w->AcMainCancel->trigger();
        QCOMPARE(w->calls, QStringList({"81", "75:6"}));
    }

    void editingGuards()
    {
        ScriptedMessageSink sink;
        auto w = leaf();
        // CheckNotEditing passes and CheckEditing throws StopSilently with its message while
        // viewing; the reverse holds once a new bill is open.
        w->CheckNotEditing();
        QVERIFY_THROWS_EXCEPTION(StopSilently, w->CheckEditing());
        w->AcMainNewBill->trigger();
        w->CheckEditing();
        QVERIFY_THROWS_EXCEPTION(StopSilently, w->CheckNotEditing());
        QCOMPARE(sink.texts(), QStringList({"要么新建，要么修改。单据处于保存状态，不能执行此操作！",
                                            "要么保存，要么取消。单据处于编辑状态，不能执行此操作！"}));
        sink.clear();
        // The designer of the bill's code, a window of its own beside the bill.
        w->AcToolPrintDesign->trigger();
        // The designer is found among top-level windows because it is not a child of the bill
        // window.
        QPointer<TFrmPrintDesign> designer;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TFrmPrintDesign *>(top))
                designer = d;
        QVERIFY(designer);
        QCOMPARE(designer->DesignBill, QStringLiteral("XSD"));
        QVERIFY(QFile::exists(designer->layoutFile()));
        QVERIFY(designer->close());
        // Closing deletes the designer, which the guarded pointer sees once events run.
        QTRY_VERIFY(designer.isNull());
    }

    // ------------------------------------------------------------ options

    void optionsInTheBookSettings()
    {
        ScriptedMessageSink sink;
        {
            // On a fresh book JHD starts with the place optional and the max layout off. Closing
            // writes both place options and the width into the JHD section of the settings file.
            auto w = leaf(QStringLiteral("FrmDatJHD"));
            QVERIFY(w->PopOptnAllowStockNull->isChecked());   // a fresh book: the place is optional
            QVERIFY(!w->PopOptnMaxLayout->isChecked());
            w->PopOptnAllowStockNull->setChecked(false);
            w->resize(800, 560);
            QVERIFY(w->close());
        }
        IniFile ini(DBSetIni);
        QCOMPARE(ini.readString("JHD", "optnOptnAllowStockNull"), QStringLiteral("0"));
        QCOMPARE(ini.readString("JHD", "optnOptnAllowTraderNull"), QStringLiteral("0"));
        QCOMPARE(ini.readInt("JHD", "formw"), 800);
        // Reopening restores the cleared option and the size, so a save without a place now fails
        // its check.
        auto w = leaf(QStringLiteral("FrmDatJHD"));
        QVERIFY(!w->PopOptnAllowStockNull->isChecked());
        QCOMPARE(w->size(), QSize(800, 560));
        w->AcMainNewBill->trigger();
        w->DbfdateD->setStoredDate(QDate(2026, 3, 1));
        w->AcMainSave->trigger();
        QCOMPARE(sink.texts(), QStringList({"仓库必填！"}));

        // Maximised at closing: the stored size stays.
        QMdiArea area;
        area.resize(1200, 900);
        area.show();
        // Created by hand and deleted after its sub-window closes, so the test owns it.
        auto *m = new TFrmDatLeaf(*m_book, QStringLiteral("FrmDatJHD"));
        m->LoadFormOptions();
        QMdiSubWindow *sub = area.addSubWindow(m);
        sub->showMaximized();
        QVERIFY(m->width() > 900);
        w->AcMainCancel->trigger();
        QVERIFY(sub->close());
        // Closing while maximised leaves the stored width at 800 rather than the maximised width.
        QCOMPARE(IniFile(DBSetIni).readInt("JHD", "formw"), 800);
        delete m;

        // The option click lays the head out again.
        const int before = w->DbfdateD->x();
        w->PopOptnMaxLayout->trigger();
        QVERIFY(w->PopOptnMaxLayout->isChecked());
        // With the max layout the date starts right after its 50-wide caption, as in the max rows
        // of the layout table.
        QCOMPARE(w->DbfdateD->x(), 50);
        QVERIFY(w->DbfdateD->x() != before);
    }

    // ------------------------------------------------------------ leaving

    void closing()
    {
        ScriptedMessageSink sink;
        head("XSD", 2, "2026-03-01", {}, "总店");
        auto w = leaf();
        w->DoOpenBillByID(2);
        w->AcMainEdit->trigger();
        // An edit without changes closes with no question.
        QVERIFY(w->close());
        QCOMPARE(sink.texts(), QStringList());

        w = leaf();
        w->DoOpenBillByID(2);
        w->AcMainEdit->trigger();
        QTest::keyClicks(w->Dbfremark, "a");
        w->calls.clear();
        sink.answers = {MessageSink::Yes};
        w->DbfdateD->setNoDate(QDate(2026, 3, 1));   // a save that stops at its check
        // Yes saves, the save stops at the date check and close is refused. Only 74 was called and
        // the window is still editing.
        QVERIFY(!w->close());
        QCOMPARE(sink.texts(), QStringList({"是否保存本单新内容？", "日期必填！"}));
        QVERIFY(w->editing());
        QCOMPARE(w->calls, QStringList({"74"}));
        sink.clear();
        sink.answers = {MessageSink::No};
        // No closes without saving, so the stored remark stays empty.
        QVERIFY(w->close());
        QCOMPARE(sink.texts(), QStringList({"是否保存本单新内容？"}));
        QCOMPARE(m_rb->fx.lines("SELECT remark FROM XSD"), QStringList({""}));
    }

    void closingTheMainWindow()
    {
        ScriptedMessageSink sink;
        TFormRegistry reg;
        // The registry builds the leaf deleted on close, as a real child window would be.
        reg.registerChild(QStringLiteral("TFrmDatXSD"), [](QWidget *) -> QWidget * {
            auto *w = new TFrmDatLeaf(FrmMain->book, QStringLiteral("FrmDatXSD"));
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        });
        TFrmMain main(reg);
        main.book.cnMain.open(m_rb->fx.path());
        main.book.GrantAllRights();
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto *w = static_cast<TFrmDatLeaf *>(main.OpenForm(QStringLiteral("TFrmDatXSD")));
        QVERIFY(w);
        w->AcMainNewBill->trigger();
        QTest::keyClicks(w->Dbfremark, "a");
        sink.answers = {MessageSink::Yes};
        // The main window asks each child: Yes leads to a save that stops at the date check, so
        // the main window stays open with its one child.
        QVERIFY(!main.close());
        QVERIFY(main.isVisible());
        QCOMPARE(main.client()->subWindowList().size(), 1);
        QCOMPARE(sink.texts(), QStringList({"是否保存本单新内容？", "日期必填！"}));
        sink.answers = {MessageSink::No};
        QVERIFY(main.close());
        // Answering No closes everything and cancels the new bill, giving its number back.
        QCOMPARE(counter(), 0);   // the new bill's number went back
    }

    void openByIdWhileEditing()
    {
        ScriptedMessageSink sink;
        head("XSD", 8, "2026-03-01");
        run(QStringLiteral("UPDATE sysMaxID SET maxID = 8 WHERE billName = 'XSD'"));
        auto w = leaf();
        // Unchanged new bill: no question, its number goes back.
        w->AcMainNewBill->trigger();
        // The counter was 8, so the new bill took 9.
        QCOMPARE(counter(), 9);
        w->DoOpenBillByID(8);
        QCOMPARE(counter(), 8);
        QCOMPARE(w->shownBillID(), 8);
        QVERIFY(!w->editing());
        // A change and Yes, but the save stops: nothing opens.
        w->AcMainNewBill->trigger();
        QTest::keyClicks(w->Dbfproof, "p");
        sink.answers = {MessageSink::Yes};
        w->DoOpenBillByID(8);
        QVERIFY(w->editing());
        QCOMPARE(w->shownBillID(), 9);
        // No: cancelled, number back, the bill opened.
        sink.answers = {MessageSink::No};
        w->DoOpenBillByID(8);
        QCOMPARE(w->shownBillID(), 8);
        QCOMPARE(counter(), 8);
        QVERIFY(!w->editing());
    }

    // ------------------------------------------------------------ head

    void datesKeptAsStored_data()
    {
        // Stored dates after today or before 2000 are shown and written back unchanged.
        QTest::addColumn<QString>("stored");
        QTest::newRow("after today") << "2099-01-01";
        QTest::newRow("before 2000") << "1999-12-31";
    }
    void datesKeptAsStored()
    {
        QFETCH(QString, stored);
        head("XSD", 1, stored, {}, "总店");
        auto w = leaf();
        w->DoOpenBillByID(1);
        QCOMPARE(w->DbfdateD->date(), QDate::fromString(stored, Qt::ISODate));
        w->AcMainEdit->trigger();
        QTest::keyClicks(w->Dbfremark, "r");
        w->AcMainSave->trigger();
        QVERIFY(!w->editing());
        QCOMPARE(m_rb->fx.lines("SELECT dateD FROM XSD"), QStringList({stored}));
        // The user's own pick stays within 2000 and today.
        w->AcMainEdit->trigger();
        w->DbfdateD->setDate(QDate(2099, 5, 5));
        // A pick after today is held at today, 2026-03-20, and still marks a change.
        QCOMPARE(w->DbfdateD->date(), QDate(2026, 3, 20));
        QVERIFY(w->FBillChanged);
    }

    void deactivatedPartnerSurvives()
    {
        // A stopped partner is not in the live list; opening a bill that names it adds it as a
        // gray item and selects it.
        run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('注销0123456789ABCDEF', 3, 1)"));
        head("XSD", 1, "2026-03-01", QStringLiteral("注销0123456789ABCDEF"), "总店");
        auto w = leaf();
        w->DoOpenBillByID(1);
        QCOMPARE(TFrmAncDat::ComboText(w->DbfTrader), QStringLiteral("注销0123456789ABCDEF"));
        const int extra = w->DbfTrader->currentIndex();
        QCOMPARE(w->DbfTrader->itemData(extra, Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
        // The add-or-delete entry stays last, after the added item.
        QCOMPARE(w->DbfTrader->itemText(w->DbfTrader->count() - 1), QStringLiteral("<添加或删除……>"));
        w->AcMainEdit->trigger();
        // Entering edit with that extra item selected is not a change.
        QVERIFY(!w->FBillChanged);
        // A refill (another window changed a list) keeps it.
        w->DoRefreshHeadRegList();
        QCOMPARE(TFrmAncDat::ComboText(w->DbfTrader), QStringLiteral("注销0123456789ABCDEF"));
        QTest::keyClicks(w->Dbfremark, "r");
        w->AcMainSave->trigger();
        // The save writes the partner's name back unchanged.
        QCOMPARE(m_rb->fx.lines("SELECT trader FROM XSD"), QStringList({"注销0123456789ABCDEF"}));
    }

    void headLists()
    {
        // Only the XSD type appears in an XSD window, followed by the add-or-delete entry. No item
        // is current, and the pinyin string leaves out the entry.
        run(QStringLiteral("INSERT INTO tStype(billName, stype) VALUES('XSD', '批发')"));
        run(QStringLiteral("INSERT INTO tStype(billName, stype) VALUES('JHD', '进口')"));
        run(QStringLiteral("INSERT INTO tStaff(staff) VALUES('小李')"));
        auto w = leaf();
        QStringList stypes;
        for (int i = 0; i < w->DbfStype->count(); ++i)
            stypes << w->DbfStype->itemText(i);
        QCOMPARE(stypes, QStringList({"批发", "<添加或删除……>"}));
        QCOMPARE(w->DbfStype->currentIndex(), -1);
        QVERIFY(!w->DbfStype->pyString().contains(QStringLiteral("<")));
        // The add-or-delete entry opens the shared dialog; afterwards the lists are read again.
        w->AcMainNewBill->trigger();
        QString title;
        // The single-shot runs inside the modal dialog's event loop, reads its title and accepts
        // it.
        QTimer::singleShot(0, this, [&title] {
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            title = dlg->windowTitle();
            dlg->accept();
        });
        // Clearing the time lets the check below show that the dialog set it to now.
        m_book->FNeterUpdateTime = QDateTime();
        run(QStringLiteral("INSERT INTO tStaff(staff) VALUES('小王')"));
        w->DbfStaff->setCurrentIndex(w->DbfStaff->count() - 1);
        emit w->DbfStaff->activated(w->DbfStaff->count() - 1);
        QCOMPARE(title, QStringLiteral("登记或删除新员工"));
        // After the dialog the list is read again: two staff plus the entry, with nothing
        // selected. The bill is marked changed.
        QCOMPARE(w->DbfStaff->count(), 3);
        QCOMPARE(w->DbfStaff->currentIndex(), -1);
        QCOMPARE(m_book->FNeterUpdateTime, Clock::now());
        QVERIFY(w->FBillChanged);
    }

    void fullWidthMarks()
    {
        auto w = leaf();
        w->AcMainNewBill->trigger();
        // Typed and pasted apostrophes and commas become their full-width forms.
        QTest::keyClicks(w->Dbfproof, "a'b,c");
        QCOMPARE(w->Dbfproof->text(), QStringLiteral("a‘b，c"));
        QApplication::clipboard()->setText(QStringLiteral("x'y,z"));
        w->Dbfremark->paste();
        QCOMPARE(w->Dbfremark->text(), QStringLiteral("x‘y，z"));
        QCOMPARE(w->Dbfproof->maxLength(), 20);
        QCOMPARE(w->Dbfremark->maxLength(), 100);
    }

    void enterMovesAlongTheHead()
    {
        auto w = leaf();
        w->AcMainNewBill->trigger();
        w->Dbfproof->setFocus();
        // Return moves focus to the next head field and Shift+Return moves it back.
        QTest::keyClick(w->Dbfproof, Qt::Key_Return);
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->DbfStype));
        QTest::keyClick(w->DbfStype, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->Dbfproof));
    }

    // ------------------------------------------------------------ layout

    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("maxLayout");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("dateX");
        QTest::addColumn<int>("stypeX");
        QTest::addColumn<int>("stockX");
        QTest::addColumn<int>("firstButton");
        // place = W - 542 (at most 300; 150 below 692); room = W - place - 462.
        QTest::newRow("691") << 691 << false << 9 << 150 << 50 + 19 << 19 + 200 + 19 + 50 << 19 + 400 + 38 << (691 - 540 - 180) / 2;
        QTest::newRow("692") << 692 << false << 9 << 150 << 50 + 20 << 20 + 200 + 20 + 50 << 20 + 400 + 40 << (692 - 540 - 180) / 2;
        QTest::newRow("900") << 900 << false << 9 << 300 << 50 + 34 << 34 + 200 + 34 + 50 << 34 + 400 + 68 << (900 - 540 - 180) / 2;
        QTest::newRow("1400") << 1400 << false << 11 << 300 << 50 + 159 << 159 + 200 + 159 + 50 << 159 + 400 + 318 << (1400 - 660 - 180) / 2;
        QTest::newRow("691 max") << 691 << true << 9 << 150 << 50 << 200 + 39 + 50 << 400 + 78 << (691 - 540 - 180) / 2;
        QTest::newRow("900 max") << 900 << true << 11 << 300 << 50 << 200 + 69 + 50 << 400 + 138 << (900 - 660 - 180) / 2;
        QTest::newRow("1400 max") << 1400 << true << 9 << 300 << 50 << 200 + 319 + 50 << 400 + 638 << (1400 - 540 - 180) / 2;
    }
    void layout()
    {
        QFETCH(int, width);
        QFETCH(bool, maxLayout);
        QFETCH(int, buttons);
        QFETCH(int, place);
        QFETCH(int, dateX);
        QFETCH(int, stypeX);
        QFETCH(int, stockX);
        QFETCH(int, firstButton);
        AncDatLayoutInput in;
        in.headWidth = width;
        in.maxLayout = maxLayout;
        in.buttons = buttons;
        const AncDatLayout l = LayoutBillHead(in);
        QCOMPARE(l.stock.width(), place);
        QCOMPARE(l.trader.width(), place);
        QCOMPARE(l.date.x(), dateX);
        QCOMPARE(l.stype.x(), stypeX);
        // The place box starts after its 62-wide caption.
        QCOMPARE(l.stock.x(), stockX + 62);
        QCOMPARE(l.stockCaption.width(), 62);
        QCOMPARE(l.dateCaption.width(), 50);
        QCOMPARE(l.firstButtonMargin, firstButton);
        // The remark spans from the date's left edge to the partner's right edge.
        QCOMPARE(l.remark.left(), l.date.left());
        QCOMPARE(l.remark.right(), l.trader.right());
        QCOMPARE(l.id.right(), l.stock.right());
        QCOMPARE(l.id.bottom(), l.name.bottom());
        QCOMPARE(l.date.top(), l.line2.bottom() + 11);
        QCOMPARE(l.proof.top(), l.date.bottom() + 6);
        QCOMPARE(l.headHeight, l.remark.bottom() + 6);
        // The name is centred; when the leftover width is odd, its extra pixel goes to the right.
        QCOMPARE(2 * l.name.left() + l.name.width(), width - (width - l.name.width()) % 2);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs each slot with init and
// cleanup around it.
QTEST_MAIN(TestAncDat)
#include "tst_ancdat.moc"
