// The money bills on a real book: the amount box's keys and text, amounts
// stored and read back to the unit, the save that refuses to overwrite
// another computer's change, two processes saving at once, the three kinds'
// lists, captions and added names, the receivable hint, the hint bar, the
// window's settings and layout, and the print (value items, the amount line
// at two printer resolutions, a PDF, the refusals).
#include "PdfText.h"
#include "AncDatMoney.h"
#include "AncDatRules.h"
#include "Clock.h"
#include "Dataset.h"
#include "DatasetConflict.h"
#include "DatFKD.h"
#include "DatSKD.h"
#include "DatSZD.h"
#include "FormRegistry.h"
#include "HeadCombos.h"
#include "IniFile.h"
#include "LeftMoney.h"
#include "MessageSink.h"
#include "ModAddNewReg.h"
#include "PrintLayoutDefaults.h"
#include "PrintLayoutFile.h"
#include "RegStop.h"
#include "TavuConsts.h"
#include "TavuFunctions.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"
#include "TavuPartsPYComboBox.h"
#include "TempProgramDir.h"
#include "printing/LayoutTestRows.h"
#include "qeMain.h"
#include "registers/OpenedBook.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

namespace {

// The day every bill in these tests is dated. The receivable and balance tests count rows on this
// day and leave out rows dated one day later.
const QDate kDay(2026, 4, 1);

// Picks the window class from the three-letter code. Any code other than FKD or SZD gives the SKD
// window.
std::unique_ptr<TFrmAncDatMoney> makeBill(TBookState &book, const QString &code)
{
    std::unique_ptr<TFrmAncDatMoney> w;
    if (code == u"FKD")
        w = std::make_unique<TFrmDatFKD>(book);
    else if (code == u"SZD")
        w = std::make_unique<TFrmDatSZD>(book);
    else
        w = std::make_unique<TFrmDatSKD>(book);
    // With delete-on-close turned off, close() in settingsInTheBook only hides the window. The
    // unique_ptr then stays the only owner and deletes the window once.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
}

// A recording canvas of any resolution; its log is kept when the job's canvas goes.
class DpiCanvas : public RecordingCanvas {
public:
    // `keep` may be null. The measuring canvas in amountLine passes none, and then nothing is
    // copied.
    DpiCanvas(int x, int y, QStringList *keep = nullptr) : m_x(x), m_y(y), m_keep(keep) {}
    ~DpiCanvas() override
    {
        // The log is copied when the canvas is destroyed. The QStringList pointed to must
        // therefore outlive the canvas, as `log` in amountLine does.
        if (m_keep)
            *m_keep = log;
    }
    // These override RecordingCanvas's resolution, so the printing code turns millimetres into
    // dots at the resolution under test.
    int dpiX() const override { return m_x; }
    int dpiY() const override { return m_y; }

private:
    int m_x, m_y;
    QStringList *m_keep;
};

// Millimetres to dots, rounded to the nearest dot. For example, 20 mm at 300 dpi is 236.22, giving
// 236; at 180 dpi it is 141.73, giving 142.
int dots(int mm, int dpi) { return qRound(mm * dpi / 25.4); }

// The position of the first text line that shows exactly `text`.
QPoint textAt(const QStringList &log, const QString &text)
{
    // Matches log lines of the form "text X,Y rest". Either coordinate may be negative, and the
    // rest of the line must equal `text` as a whole.
    static const QRegularExpression re(QStringLiteral("^text (-?\\d+),(-?\\d+) (.*)$"));
    for (const QString &line : log) {
        const QRegularExpressionMatch m = re.match(line);
        // The first matching line wins, so later lines with the same text are never seen.
        if (m.hasMatch() && m.captured(3) == text)
            return {m.captured(1).toInt(), m.captured(2).toInt()};
    }
    // (-1,-1) means the text was not found. Any comparison against a real position then fails.
    return {-1, -1};
}

// Page 210 x 100; header 20 mm, footer 5, Before 15, After 10; the Grid row 7 mm in, in 宋体 13.
Layout moneyLayout()
{
    // Row order matters: the page row first, then the bands, then the label elements.
    Layout l;
    l.rows.push_back(makeRow(PageRowId, LayoutText::Portrait.toString(), LayoutText::Page.toString(), 210, 100,
                             QStringLiteral("未知打印机")));
    // Read as heights[id - 1] while the ids run from HeaderRowId to GridRowId, so the table
    // follows the band id order.
    const int heights[] = {20, 5, 15, 10, 5};
    for (int id = HeaderRowId; id <= GridRowId; ++id)
        l.rows.push_back(makeRow(id, QStringLiteral("Page"), LayoutBandNames[size_t(id - 1)].toString(), 0,
                                 heights[id - 1], QStringLiteral("text")));
    // These two values are what amountLine expects: the caption x at 7 mm, and a "font 宋体 13" log
    // line before it.
    l.rows[GridRowId].left = 7;
    l.rows[GridRowId].fontSize = 13;
    // Adds one label element per band, numbered from FirstElementId. Each prints "带" plus its band
    // name, so textAt can find where that band starts.
    int id = FirstElementId;
    for (const char *band : {"Header", "Before", "After", "Footer"})
        l.rows.push_back(makeRow(id++, QString::fromLatin1(band), QStringLiteral("LabelText"), 0, 0,
                                 QStringLiteral("带") + QString::fromLatin1(band)));
    return l;
}

}  // namespace

// Every test gets a freshly opened book from init() and drops it in cleanup(). Windows and direct
// SQL both work on m_book's main connection.
class TestAncDatMoney : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // The global AppDir as it was before the test, restored in cleanup().
    QString m_appDir;
    // Owns the opened book. m_book points into it and becomes null once cleanup() resets it.
    OpenedBook m_ob;
    TBookState *m_book = nullptr;

    DbConnection &conn() { return m_book->cnMain; }
    // Executes a statement and reads no rows.
    void run(const QString &sql, const DbParams &params = {}) { conn().execute(sql, params); }
    // Joins each row's columns with '|', so whole rows compare as one string such as "1|P1|300.5".
    QStringList lines(const QString &sql, const DbParams &params = {})
    {
        QStringList out;
        DbStatement st(conn(), sql);
        st.bindAll(params);
        while (st.next()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i)
                row << BookFixture::text(st, i);
            out << row.join(u'|');
        }
        return out;
    }
    // Stores a money bill straight into the table, bypassing the window, with the account fixed to
    // 现金. `amount` must be valid number text, because the parse result is dereferenced.
    void moneyBill(const QString &code, int id, const QDate &date, const QString &trader, const char *amount)
    {
        run(QStringLiteral("INSERT INTO %1(billID, dateD, proof, stype, staff, stock, trader, remark, actMoney) "
                           "VALUES(:i, :d, '', '', '', '现金', :t, '', :m)").arg(code),
            {{":i", id}, {":d", date}, {":t", trader}, {":m", *Currency::parse(amount)}});
    }
    // Stores a goods bill: a head row in `code` and a single detail line in `code`dtl. The
    // quantity is 1, so price and money are the same amount.
    void sale(const QString &code, int id, const QDate &date, const QString &trader, const char *amount)
    {
        run(QStringLiteral("INSERT INTO %1(billID, dateD, stock, trader, stype) VALUES(:i, :d, '仓库', :t, '')").arg(code),
            {{":i", id}, {":d", date}, {":t", trader}});
        run(QStringLiteral("INSERT INTO %1dtl(billID, cargo, qty, actPrice, actMoney) VALUES(:i, 'G1', 1, :m, :m)").arg(code),
            {{":i", id}, {":m", *Currency::parse(amount)}});
    }
    // The window is shown, so the isVisible() checks on its labels can come out true.
    std::unique_ptr<TFrmAncDatMoney> bill(const QString &code)
    {
        auto w = makeBill(*m_book, code);
        w->show();
        return w;
    }
    // A new bill dated kDay with the amount put in as a paste would.
    void enterNew(TFrmAncDatMoney &w, const QString &amount, const QString &partner = {})
    {
        // A new bill starts with no date, so the date can only be set after the new-bill action.
        w.AcMainNewBill->trigger();
        w.DbfdateD->setStoredDate(kDay);
        // An empty partner leaves the trader combo without a selection.
        if (!partner.isEmpty())
            w.SelectStoredText(w.DbfTrader, partner);
        // setText() skips the key rules of MoneyKeyAccepted. That is how texts such as "12a" or
        // "1,234.5" reach the save.
        w.DbfActMoney->setText(amount);
        w.AcMainSave->trigger();
    }

private slots:
    void init()
    {
        // A fixed clock makes "[打印时间]" and the receivable's cut-off day come out the same in every
        // run.
        Clock::setNow(QDateTime(QDate(2026, 4, 10), QTime(9, 30)));
        m_appDir = AppDir;
        // Files the program writes under AppDir go into the temporary folder.
        AppDir = m_programDir.path() + u'/';
        // All rights are granted, so every bill action below is allowed.
        QVERIFY(m_ob.open(TIndustry::Spares, {}, [](TBookState &b) { b.GrantAllRights(); }));
        m_book = m_ob.book.get();
        // Every test's book has the same settings folder: start it empty.
        QVERIFY(QDir(DBSetDir).removeRecursively() && QDir().mkpath(DBSetDir));
        // The partner kinds go into defType. Per the leaves test, FKD lists kind 2, SZD lists
        // kinds 0 and 1, and SKD lists kind 3. Kind 4 is in no list.
        const QList<std::pair<QString, int>> partners = {{"仓库", 0}, {"自营店", 1}, {"供应商", 2}, {"客户甲", 3},
                                                         {"客户乙", 3}, {"客户丙", 3}, {"加盟店", 4}};
        for (const auto &[name, kind] : partners)
            run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES(:n, :k, 0)"), {{":n", name}, {":k", kind}});
        // These two are stopped (stopp 1), so no list offers them. A stored bill that names one
        // still shows it, as an extra gray item.
        run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('注销0123456789ABCDEF', 3, 1)"));
        run(QStringLiteral("INSERT INTO tNeter(neter, defType, stopp) VALUES('注销FEDCBA9876543210', 0, 1)"));
        // Bank accounts have their own table. The account combo lists them sorted, as 工行 then 现金.
        for (const char *account : {"现金", "工行"})
            run(QStringLiteral("INSERT INTO tBanker(banker) VALUES(:b)"), {{":b", QString::fromUtf8(account)}});
    }
    void cleanup()
    {
        // Releases the book before the globals it used are put back.
        m_ob.reset();
        m_book = nullptr;
        AppDir = m_appDir;
        // Clears the PDF target that the print tests set.
        SetPdfTarget(QString());
        Clock::reset();
    }

    // ------------------------------------------------------------ the amount box

    void keyRules_data()
    {
        // A row gives the current text, the selection as start and length, and the key pressed.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("accepted");
        // Digits other than 0 are never refused: 5 before "0.00" gives "50.00".
        QTest::newRow("5 before 0.00") << "0.00" << 0 << 0 << QChar('5') << true;
        // All selected, then 0 . 5 gives "0.5".
        QTest::newRow("0 over all") << "0.00" << 0 << 4 << QChar('0') << true;
        QTest::newRow(". after 0") << "0" << 1 << 0 << QChar('.') << true;
        QTest::newRow("5 after 0.") << "0." << 2 << 0 << QChar('5') << true;
        // A point is refused when it would land at position 0, even when it replaces a selection
        // starting there.
        QTest::newRow(". first") << "12" << 0 << 0 << QChar('.') << false;
        QTest::newRow(". first over a selection") << "12" << 0 << 1 << QChar('.') << false;
        // A second point is refused. Replacing the selected existing point is accepted, as the
        // next row shows.
        QTest::newRow("second .") << "1.5" << 3 << 0 << QChar('.') << false;
        QTest::newRow(". over the selected point") << "1.5" << 1 << 1 << QChar('.') << true;
        // A minus is accepted only at position 0, and only while the text holds none outside the
        // selection.
        QTest::newRow("- first") << "12" << 0 << 0 << QChar('-') << true;
        QTest::newRow("second -") << "-12" << 0 << 0 << QChar('-') << false;
        QTest::newRow("- over the selected -") << "-12" << 0 << 1 << QChar('-') << true;
        QTest::newRow("- not first") << "12" << 1 << 0 << QChar('-') << false;
        // A zero is refused where it would become a leading zero before other digits or after
        // another leading 0. It is accepted into empty text, after a nonzero digit, after a point
        // and after a minus.
        QTest::newRow("0 first before digits") << "12" << 0 << 0 << QChar('0') << false;
        QTest::newRow("0 into nothing") << "" << 0 << 0 << QChar('0') << true;
        QTest::newRow("0 after a leading 0") << "0" << 1 << 0 << QChar('0') << false;
        QTest::newRow("0 after 10") << "10" << 2 << 0 << QChar('0') << true;
        QTest::newRow("0 after 0.") << "0.5" << 3 << 0 << QChar('0') << true;
        QTest::newRow("0 after -") << "-" << 1 << 0 << QChar('0') << true;
        // Letters, commas and blanks are refused as keys. A comma can reach the box only through a
        // paste or setText.
        QTest::newRow("letter") << "12" << 2 << 0 << QChar('a') << false;
        QTest::newRow("comma") << "12" << 2 << 0 << QChar(',') << false;
        QTest::newRow("blank") << "" << 0 << 0 << QChar(' ') << false;
        // Backspace is accepted with or without a selection.
        QTest::newRow("backspace") << "0.00" << 0 << 0 << QChar('\b') << true;
        QTest::newRow("backspace over all") << "-1" << 0 << 2 << QChar('\b') << true;
    }
    void keyRules()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QChar, key);
        QFETCH(bool, accepted);
        // Checks the key rule function alone, with no window involved.
        QCOMPARE(MoneyKeyAccepted(text, start, length, key), accepted);
    }

    // The rules on the box itself, with real key strokes.
    void keysInTheBox()
    {
        auto w = bill("SKD");
        w->AcMainNewBill->trigger();
        QLineEdit *box = w->DbfActMoney;
        // A new bill shows "0.00", right-aligned, in a box that holds at most 10 characters.
        QCOMPARE(box->text(), QStringLiteral("0.00"));
        QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(box->maxLength(), 10);
        box->setFocus();
        box->setCursorPosition(0);
        // The cursor is at 0, so "5" goes in front of "0.00".
        QTest::keyClicks(box, "5");
        QCOMPARE(box->text(), QStringLiteral("50.00"));
        box->selectAll();
        // After selectAll, '0' goes into what is then empty text, and '.' and '5' follow.
        QTest::keyClicks(box, "0.5");
        QCOMPARE(box->text(), QStringLiteral("0.5"));
        // All three keys are refused: the letter, a second point, and a minus after position 0.
        QTest::keyClicks(box, "a.-");
        QCOMPARE(box->text(), QStringLiteral("0.5"));
        box->setCursorPosition(0);
        QTest::keyClicks(box, "-");
        QCOMPARE(box->text(), QStringLiteral("-0.5"));
        QTest::keyClick(box, Qt::Key_End);
        // Backspace at the end removes the last character and leaves the trailing point.
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QStringLiteral("-0."));
        // Typing into the box marks the bill as changed.
        QVERIFY(w->FBillChanged);
        // Enter in the remark goes to the amount.
        w->Dbfremark->setFocus();
        QTest::keyClick(w->Dbfremark, Qt::Key_Return);
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(box));
    }

    // What the box holds at the save: stored and shown in its shortest form,
    // exact to the unit; a text that is no number stops the save in Chinese.
    void amountText_data()
    {
        // `units` is the stored amount in Currency units. For example, 12.50 is 125000, so one
        // unit is a ten-thousandth.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12.50") << "12.50" << false << 125000ll << "12.5";
        QTest::newRow("0.00") << "0.00" << false << 0ll << "0";
        QTest::newRow("-12.50") << "-12.50" << false << -125000ll << "-12.5";
        QTest::newRow("1.") << "1." << false << 10000ll << "1";
        QTest::newRow("-12.5") << "-12.5" << false << -125000ll << "-12.5";
        QTest::newRow("0.1") << "0.1" << false << 1000ll << "0.1";
        // Ten digits fill the box's maximum length and are stored exactly.
        QTest::newRow("9999999999") << "9999999999" << false << 99999999990000ll << "9999999999";
        // The group separator in the pasted text is dropped at the save, which then shows 1234.5.
        QTest::newRow("pasted 1,234.5") << "1,234.5" << false << 12345000ll << "1234.5";
        // A lone minus, empty text and "12a" are refused at the save, and the box keeps the text
        // as it was entered.
        QTest::newRow("-") << "-" << true << 0ll << "-";
        QTest::newRow("empty") << "" << true << 0ll << "";
        QTest::newRow("pasted 12a") << "12a" << true << 0ll << "12a";
    }
    void amountText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(qint64, units);
        QFETCH(QString, shown);
        ScriptedMessageSink sink;
        auto w = bill("SKD");
        enterNew(*w, typed);
        QCOMPARE(w->DbfActMoney->text(), shown);
        // On a refusal the bill stays new and in edit mode, the focus goes back to the amount box,
        // and nothing is stored.
        if (refused) {
            QCOMPARE(sink.texts(), QStringList{"金额必须是有效的数字！"});
            QVERIFY(w->editing());
            QVERIFY(w->FNewBillState);
            QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->DbfActMoney));
            QCOMPARE(lines("SELECT billID FROM SKD"), QStringList());
            return;
        }
        QVERIFY(sink.texts().isEmpty());
        QVERIFY(!w->editing());
        // The number the save gave the bill, used to read back the stored row.
        const int id = w->shownBillID();
        // The row as stored: every unselected combo gives '', the amount exact.
        QCOMPARE(lines("SELECT dateD, quote(proof), quote(stype), quote(staff), quote(stock), quote(trader), quote(remark) "
                       "FROM SKD WHERE billID = :i",
                       {{":i", id}}),
                 QStringList{"2026-04-01|''|''|''|''|''|''"});
        // Reads the amount as Currency units rather than as text, so any rounding would show up.
        const std::optional<TMoneyBillLoaded> stored = LoadMoneyBill(conn(), "SKD", id);
        QVERIFY(stored);
        QCOMPARE(stored->bill.actMoney.units(), units);
        // Read back by the window.
        w->DoOpenBillByID(0);
        QCOMPARE(w->DbfActMoney->text(), QStringLiteral("0.00"));
        w->DoOpenBillByID(id);
        QCOMPARE(w->DbfActMoney->text(), shown);
    }

    // ------------------------------------------------------------ slots

    void enterSaveNavigateDelete()
    {
        ScriptedMessageSink sink;
        // A sub-category row for FKD, so the category combo offers 货款.
        run(QStringLiteral("INSERT INTO tStype(billName, stype) VALUES('FKD', '货款')"));
        run(QStringLiteral("INSERT INTO tStaff(staff) VALUES('小李')"));
        auto w = bill("FKD");
        // With no bill open, the number field shows "（无）" padded with full-width spaces.
        QCOMPARE(w->DbfBillID->text(), QStringLiteral("（无）　　　　　"));
        // The amount box and its caption stay disabled until a bill is new or being edited.
        QVERIFY(!w->DbfActMoney->isEnabled() && !w->LblActMoney->isEnabled());
        w->AcMainNewBill->trigger();
        QVERIFY(w->DbfActMoney->isEnabled() && w->LblActMoney->isEnabled());
        // The number is the code, a dash, and the id padded to eight digits.
        QCOMPARE(w->DbfBillID->text(), QStringLiteral("FKD-00000001"));
        QVERIFY(!w->DbfdateD->hasDate());
        QCOMPARE(w->DbfActMoney->text(), QStringLiteral("0.00"));
        w->DbfdateD->setStoredDate(kDay);
        QTest::keyClicks(w->Dbfproof, "P1");
        pick(w->DbfStype, "货款");
        pick(w->DbfStaff, "小李");
        // The account combo lists bank accounts, so 工行 is picked there.
        pick(w->DbfStock, "工行");
        pick(w->DbfTrader, "供应商");
        QTest::keyClicks(w->Dbfremark, "PAY");
        // The selection makes the typed text replace the "0.00" placeholder.
        w->DbfActMoney->selectAll();
        QTest::keyClicks(w->DbfActMoney, "300.50");
        w->AcMainSave->trigger();
        QVERIFY(sink.texts().isEmpty());
        QVERIFY(!w->editing());
        // The amount reads back in its shortest form: 300.50 is stored as 300.5.
        QCOMPARE(lines("SELECT billID, dateD, proof, stype, staff, stock, trader, remark, actMoney FROM FKD"),
                 QStringList{"1|2026-04-01|P1|货款|小李|工行|供应商|PAY|300.5"});
        QCOMPARE(m_book->FBillCounts[3], 1);

        // Edited and saved over itself: the check finds the row as loaded.
        w->AcMainEdit->trigger();
        // Negative amounts are saved as they are.
        w->DbfActMoney->setText("-20");
        w->AcMainSave->trigger();
        QVERIFY(sink.texts().isEmpty());
        QCOMPARE(lines("SELECT actMoney FROM FKD"), QStringList{"-20"});
        w->AcMainEdit->trigger();
        // The typed key is appended to the existing remark, giving "PAY2", and the amount is kept.
        QTest::keyClicks(w->Dbfremark, "2");
        w->AcMainSave->trigger();
        QCOMPARE(lines("SELECT remark, actMoney FROM FKD"), QStringList{"PAY2|-20"});

        // A cancelled edit shows the stored bill again; a cancelled new bill gives its number back.
        w->AcMainEdit->trigger();
        w->DbfActMoney->setText("7");
        // Cancelling an edit reloads the stored row and drops the unsaved amount.
        w->AcMainCancel->trigger();
        QCOMPARE(w->DbfActMoney->text(), QStringLiteral("-20"));
        w->AcMainNewBill->trigger();
        // The cancelled new bill had taken number 2, and cancelling returns it: maxID goes back to
        // 1.
        QCOMPARE(w->shownBillID(), 2);
        w->AcMainCancel->trigger();
        QCOMPARE(conn().scalar("SELECT maxID FROM sysMaxID WHERE billName = 'FKD'").toInt(), 1);
        QCOMPARE(w->DbfBillID->text(), QStringLiteral("（无）　　　　　"));

        // Navigation from the empty head, and a partner that has left the list since.
        moneyBill("FKD", 5, kDay, "注销FEDCBA9876543210", "1.25");
        // Next from the empty head goes to the lowest id, 1. The following Next jumps the gap to
        // 5.
        w->AcMainNext->trigger();
        QCOMPARE(w->shownBillID(), 1);
        QCOMPARE(TFrmAncDat::ComboText(w->DbfStype), QStringLiteral("货款"));
        QCOMPARE(TFrmAncDat::ComboText(w->DbfTrader), QStringLiteral("供应商"));
        QCOMPARE(w->DbfdateD->date(), kDay);
        QCOMPARE(w->Dbfproof->text(), QStringLiteral("P1"));
        w->AcMainNext->trigger();
        QCOMPARE(w->shownBillID(), 5);
        QCOMPARE(w->DbfActMoney->text(), QStringLiteral("1.25"));
        // The stopped partner is not in the list, so the combo gets an extra item for it, grayed.
        const int extra = w->DbfTrader->currentIndex();
        QCOMPARE(w->DbfTrader->itemText(extra), QStringLiteral("注销FEDCBA9876543210"));
        QCOMPARE(w->DbfTrader->itemData(extra, Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));

        // The delete question is answered Yes.
        sink.answers = {MessageSink::Yes};
        w->AcMainDelBill->trigger();
        QCOMPARE(sink.texts(), QStringList{"确定要删除\"FKD-00000005\"号单整张单吗？ "});
        QCOMPARE(lines("SELECT billID FROM FKD"), QStringList{"1"});
        // After the delete the head is empty again and shows id 0.
        QCOMPARE(w->shownBillID(), 0);
        QCOMPARE(w->DbfActMoney->text(), QStringLiteral("0.00"));
    }

    // A number another computer stored meanwhile: the save says so and keeps the bill.
    void duplicateNumberKeepsTheBill()
    {
        ScriptedMessageSink sink;
        auto w = bill("SZD");
        w->AcMainNewBill->trigger();
        // Another row takes the new bill's number before the save, as another computer would.
        moneyBill("SZD", w->shownBillID(), kDay, "自营店", "3");
        w->DbfdateD->setStoredDate(kDay);
        w->DbfActMoney->setText("8");
        w->AcMainSave->trigger();
        // A single message about the duplicate number. The bill stays new, and the other row keeps
        // its amount of 3.
        QCOMPARE(sink.texts().size(), 1);
        QVERIFY2(sink.texts()[0].contains(QStringLiteral("重复")), qPrintable(sink.texts()[0]));
        QVERIFY(w->editing() && w->FNewBillState);
        QCOMPARE(lines("SELECT actMoney FROM SZD"), QStringList{"3"});
    }

    // ------------------------------------------------------------ two computers

    void anotherComputerChangedTheBill_data()
    {
        QTest::addColumn<bool>("deactivate");
        QTest::newRow("amount changed") << false;
        QTest::newRow("partner deactivated") << true;
    }
    void anotherComputerChangedTheBill()
    {
        QFETCH(bool, deactivate);
        ScriptedMessageSink sink;
        // The customer's sales equal the receipt, so it may be deactivated.
        sale("XSD", 1, kDay, "客户甲", "10");
        moneyBill("SKD", 1, kDay, "客户甲", "10");
        auto w = bill("SKD");
        w->DoOpenBillByID(1);
        w->AcMainEdit->trigger();
        w->DbfActMoney->setText("20");
        // Set by hand. The check after the refused save confirms the flag is still set.
        w->FBillChanged = true;

        // A second connection to the same book file plays the other computer.
        DbConnection b;
        b.open(m_ob.fx->path());
        QString partner = QStringLiteral("客户甲");
        // Deactivating renames the partner to done.newKey in the stored bill. The row no longer
        // matches the bill as the window loaded it.
        if (deactivate) {
            RegStopRequest r;
            r.table = QStringLiteral("tNeter");
            r.keyField = QStringLiteral("neter");
            r.oldKey = partner;
            r.neterType = 3;
            r.industry = TIndustry::Spares;
            r.today = QDate(2026, 4, 10);
            const RegStopResult done = DoStopReg(b, r);
            QCOMPARE(done.outcome, RegStopResult::Done);
            partner = done.newKey;
        } else {
            // The other computer changes only the amount.
            b.execute(QStringLiteral("UPDATE SKD SET actMoney = 15 WHERE billID = 1"));
        }
        w->AcMainSave->trigger();
        // The save is refused with the conflict message. The window stays in edit mode with its
        // changes, and the stored row keeps the other computer's values.
        QCOMPARE(sink.texts(), QStringList{conflictError("SKD").message()});
        QVERIFY(w->editing());
        QVERIFY(w->FBillChanged);
        QCOMPARE(lines("SELECT trader, actMoney FROM SKD"), QStringList{partner + (deactivate ? "|10" : "|15")});
        // Read again, the other computer's bill shows and saves.
        w->AcMainCancel->trigger();
        QCOMPARE(w->DbfActMoney->text(), QString(deactivate ? "10" : "15"));
        QCOMPARE(TFrmAncDat::ComboText(w->DbfTrader), partner);
        w->AcMainEdit->trigger();
        w->DbfActMoney->setText("20");
        w->AcMainSave->trigger();
        QCOMPARE(lines("SELECT trader, actMoney FROM SKD"), QStringList{partner + "|20"});
    }

    // Two processes each saving 100 receipt bills at once.
    void twoWorkersSaveAtOnce()
    {
        // Worker 1 saves bills from index 1 and worker 2 from index 101, each saving 100.
        QProcess p1, p2;
        int first = 1;
        for (QProcess *p : {&p1, &p2}) {
            p->start(QStringLiteral(BOOKWORKER_PATH),
                     {"money", m_ob.fx->path(), "SKD", "100", QString::number(first)});
            first += 100;
            QVERIFY(p->waitForStarted());
        }
        for (QProcess *p : {&p1, &p2}) {
            // Each worker reports "ready" and then waits for a newline. The newlines are written
            // only once both are ready, so the saves overlap.
            QVERIFY(p->waitForReadyRead(20000));
            QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
        }
        p1.write("\n");
        p2.write("\n");
        for (QProcess *p : {&p1, &p2}) {
            // Each worker must exit with code 0 and print output starting with "done".
            QVERIFY(p->waitForFinished(120000));
            const QByteArray out = p->readAll();
            QVERIFY2(p->exitCode() == 0 && out.startsWith("done"), out.constData());
        }
        // 200 rows with 200 distinct ids from 1 to 200, and maxID at 200: no number lost or given
        // twice.
        QCOMPARE(lines("SELECT count(*), count(DISTINCT billID), min(billID), max(billID) FROM SKD"),
                 QStringList{"200|200|1|200"});
        QCOMPARE(conn().scalar("SELECT maxID FROM sysMaxID WHERE billName = 'SKD'").toInt(), 200);
        // Every amount of 0.01 ... 2.00 once; the total exact.
        QSet<qint64> amounts;
        DbStatement st(conn(), QStringLiteral("SELECT actMoney FROM SKD"));
        while (st.next())
            amounts.insert(st.value(0).value<Currency>().units());
        QCOMPARE(amounts.size(), 200);
        // Each index n was saved as n cents, which is n × 100 units.
        for (int cents = 1; cents <= 200; ++cents)
            QVERIFY(amounts.contains(cents * 100ll));
        // 0.01 + 0.02 + … + 2.00 is 200 × 201 / 2 cents, which is 20100 cents, or 201.
        QCOMPARE(lines("SELECT SUM(actMoney) FROM SKD"), QStringList{"201"});
        // Per this check, the receipts name 客户甲 and lower that customer's receivable to -201 on
        // any later day.
        QCOMPARE(GetLeftMoney(conn(), "qUYS", "客户甲", "2099-01-01"), -Currency::fromInt(201));
    }

    // ------------------------------------------------------------ the three kinds

    void leaves_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("traderCaption");
        QTest::addColumn<QStringList>("partners");
        QTest::addColumn<QString>("signHint");
        QTest::addColumn<QString>("traderOption");
        // Bill names are spaced with full-width spaces.
        QTest::newRow("FKD") << "FKD" << "付　款　单" << "供货厂商" << QStringList{"供应商"}
                             << "（付款填正、退款填负）" << "允许厂商项留空不填";
        QTest::newRow("SZD") << "SZD" << "收　支　单" << "收支地点" << QStringList{"仓库", "自营店"}
                             << "（收入填正、开支填负）" << "允许收支地点项留空不填";
        QTest::newRow("SKD") << "SKD" << "收　款　单" << "购货客户" << QStringList{"客户丙", "客户乙", "客户甲"}
                             << "（收款填正、退款填负）" << "允许客户项留空不填";
    }
    void leaves()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, traderCaption);
        QFETCH(QStringList, partners);
        QFETCH(QString, signHint);
        QFETCH(QString, traderOption);
        auto w = bill(code);
        QCOMPARE(w->FBillNameEn, code);
        QCOMPARE(w->LblBillName->text(), name);
        QCOMPARE(w->LblStock->text(), QStringLiteral("银行账户"));
        QCOMPARE(w->LblTrader->text(), traderCaption);
        QCOMPARE(w->LblValueSignHint->text(), signHint);
        QCOMPARE(w->PopOptnAllowStockNull->text(), QStringLiteral("允许银行账户项留空不填"));
        QCOMPARE(w->PopOptnAllowTraderNull->text(), traderOption);
        // Active partners of the bill's kinds only; accounts from their own table.
        std::sort(partners.begin(), partners.end());
        partners << QStringLiteral("<添加或删除……>");
        QCOMPARE(items(w->DbfTrader), partners);
        QCOMPARE(items(w->DbfStock), (QStringList{"工行", "现金", "<添加或删除……>"}));
        auto *note = w->findChild<QLabel *>(QStringLiteral("LblNote"));
        // Only the SZD window has the note, and it is drawn in gray.
        QCOMPARE(note != nullptr, code == u"SZD");
        if (note) {
            QCOMPARE(note->text(), QStringLiteral("（货款收支，请分别填制收款单与付款单。不要在此重复。）"));
            QVERIFY(note->styleSheet().contains(QStringLiteral("#808080")));
        }
    }

    // A name added through the list's last item gets the kind of the bill.
    void addedNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("kind");
        QTest::newRow("FKD") << "FKD" << "登记或删除供货厂商" << 2;
        QTest::newRow("SZD") << "SZD" << "登记或删除收支地点" << 1;
        QTest::newRow("SKD") << "SKD" << "登记或删除购货客户" << 3;
    }
    void addedNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(int, kind);
        ScriptedMessageSink sink;
        auto w = bill(code);
        w->AcMainNewBill->trigger();
        QStringList titles;
        // pick() blocks in the dialog's modal loop, so the single-shot is queued first. It runs
        // inside that loop, types the name, registers it, and accepts.
        const auto add = [&titles](const QString &name) {
            QTimer::singleShot(0, [&titles, name] {
                auto *dlg = qobject_cast<TFrmModAddNewReg *>(QApplication::activeModalWidget());
                QVERIFY(dlg);
                titles << dlg->windowTitle();
                dlg->EdtValue->setText(name);
                dlg->PrepareOperate();
                dlg->BtnOperateClick();
                dlg->accept();
            });
        };
        add(QStringLiteral("新伙伴"));
        // Picking the last item opens the registration dialog.
        pick(w->DbfTrader, "<添加或删除……>");
        add(QStringLiteral("农行"));
        pick(w->DbfStock, "<添加或删除……>");
        QCOMPARE(titles, (QStringList{title, "登记或删除银行账户"}));
        // The new partner gets the partner kind of the bill it was added from.
        QCOMPARE(lines("SELECT defType FROM tNeter WHERE neter = '新伙伴'"), QStringList{QString::number(kind)});
        QVERIFY(items(w->DbfTrader).contains(QStringLiteral("新伙伴")));
        QVERIFY(items(w->DbfStock).contains(QStringLiteral("农行")));
        // After the add, the trader combo is left without a selection, so no receivable hint
        // shows.
        QCOMPARE(w->DbfTrader->currentIndex(), -1);
        QVERIFY(w->FBillChanged);
        QVERIFY(!w->LblMoneyLeft->isVisible());
    }

    // ------------------------------------------------------------ receivable

    void receivable_data()
    {
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        // Zero owed is black, an amount owed is red, and money paid ahead is green.
        QTest::newRow("owes nothing") << "客户甲" << "应收金额：0.00" << "#000000";
        QTest::newRow("owes") << "客户乙" << "应收金额：100.25" << "#ff0000";
        QTest::newRow("paid ahead") << "客户丙" << "应收金额：-5.00" << "#008000";
    }
    void receivable()
    {
        QFETCH(QString, partner);
        QFETCH(QString, text);
        QFETCH(QString, color);
        // Sales of 0.3 against receipts of 0.1 and 0.2 leave exactly nothing.
        sale("XSD", 1, kDay, "客户甲", "0.3");
        moneyBill("SKD", 1, kDay, "客户甲", "0.1");
        moneyBill("SKD", 2, kDay, "客户甲", "0.2");
        sale("XSD", 2, kDay, "客户乙", "100.25");
        // 客户丙 has a receipt of 5 and no sales up to today, which gives -5.
        moneyBill("SKD", 3, kDay, "客户丙", "5");
        // After today: not counted.
        sale("XSD", 3, QDate(2026, 4, 11), "客户丙", "50");
        auto w = bill("SKD");
        // At this width the hint fits on the remark line. The resize to 920 below lays the window
        // out again.
        w->resize(900, 560);
        w->AcMainNewBill->trigger();
        // Taken before the pick, because showing the hint shortens the remark.
        const QRect remark = w->Dbfremark->geometry();
        pick(w->DbfTrader, partner);
        QLabel *left = w->LblMoneyLeft;
        QVERIFY(left->isVisible());
        QCOMPARE(left->text(), text);
        QVERIFY2(left->styleSheet().contains(color), qPrintable(left->styleSheet()));
        // On the remark line from the partner combo on; the remark ends under the staff combo.
        QCOMPARE(left->geometry().left(), w->DbfTrader->geometry().left());
        QCOMPARE(left->geometry().top(), remark.top());
        // The hint reaches past the partner combo's right edge by the gap between the trader
        // caption's left and the combo's left.
        QCOMPARE(left->geometry().right(), w->DbfTrader->geometry().right() + w->DbfTrader->geometry().left() -
                                               w->LblTrader->geometry().left());
        QCOMPARE(w->Dbfremark->geometry().right(), w->DbfStaff->geometry().right());
        // A new layout hides it, and so does every change of the edit mode.
        w->resize(920, 560);
        QVERIFY(!left->isVisible());
        QCOMPARE(w->Dbfremark->geometry().right(), w->DbfTrader->geometry().right());
        pick(w->DbfTrader, partner);
        QVERIFY(left->isVisible());
        w->AcMainCancel->trigger();
        QVERIFY(!left->isVisible());
        QCOMPARE(w->Dbfremark->geometry().right(), w->DbfTrader->geometry().right());

        // The payment bill shows none.
        auto f = bill("FKD");
        f->AcMainNewBill->trigger();
        pick(f->DbfTrader, "供应商");
        QVERIFY(!f->LblMoneyLeft->isVisible());
    }

    // ------------------------------------------------------------ main window

    void hintBar()
    {
        ScriptedMessageSink sink;
        TFormRegistry reg;
        for (const char *code : {"FKD", "SZD", "SKD"}) {
            const QString c = QString::fromLatin1(code);
            // The factories run only when OpenForm is called, after `main` exists, so
            // FrmMain->book is the book opened below.
            reg.registerChild(QStringLiteral("TFrmDat") + c, [c](QWidget *) -> QWidget * {
                return makeBill(FrmMain->book, c).release();
            });
        }
        TFrmMain main(reg);
        // The main window's own book opens the same file with all rights.
        main.book.cnMain.open(m_ob.fx->path());
        main.book.GrantAllRights();
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QString fkd = QStringLiteral("记录付给供应商款，供应商退款。影响减少“现金存款”、减少“货款应付”。");
        const QString skd = QStringLiteral("记录收客户款、退客户款。影响增加“现金存款”、减少“货款应收”。");
        const QString szd = QStringLiteral("记录公司内部费用开支、及其它非货款收入。仅影响增加“现金存款”。");
        QHash<QString, QMdiSubWindow *> subs;
        // Opened from the menu (which closes the bar first), then switched to.
        const auto open = [&](const char *code) {
            QWidget *w = main.OpenForm(QStringLiteral("TFrmDat") + QString::fromLatin1(code));
            QVERIFY(w);
            subs.insert(QString::fromLatin1(code), qobject_cast<QMdiSubWindow *>(w->parentWidget()));
            QCoreApplication::processEvents();
        };
        const auto activate = [&](const char *code) {
            main.client()->setActiveSubWindow(subs.value(QString::fromLatin1(code)));
            QCoreApplication::processEvents();
        };
        // The first form, FKD, sets the hint text but does not show the bar. Opening SKD or SZD
        // shows it.
        open("FKD");
        QCOMPARE(main.LblHint->text(), fkd);
        QVERIFY(!main.PnlHint->isVisible());
        open("SKD");
        QCOMPARE(main.LblHint->text(), skd);
        QVERIFY(main.PnlHint->isVisible());
        open("SZD");
        QCOMPARE(main.LblHint->text(), szd);
        QVERIFY(main.PnlHint->isVisible());
        // The payment bill changes the text of a shown bar, and leaves a closed one closed.
        activate("FKD");
        QCOMPARE(main.LblHint->text(), fkd);
        QVERIFY(main.PnlHint->isVisible());
        main.PnlHint->hide();
        // Switching to SKD shows the hidden bar again.
        activate("SKD");
        QCOMPARE(main.LblHint->text(), skd);
        QVERIFY(main.PnlHint->isVisible());
        main.PnlHint->hide();
        activate("FKD");
        QCOMPARE(main.LblHint->text(), fkd);
        QVERIFY(!main.PnlHint->isVisible());
        // Sub-windows are closed while `main` and its book still exist.
        for (QMdiSubWindow *sub : main.client()->subWindowList())
            sub->close();
    }

    // ------------------------------------------------------------ settings and layout

    void settingsInTheBook()
    {
        {
            auto w = bill("SKD");
            QVERIFY(w->PopOptnAllowStockNull->isChecked());   // a new book: the account may stay empty
            w->resize(811, 533);
            w->PopOptnMaxLayout->setChecked(true);
            w->PopOptnAllowStockNull->setChecked(false);
            // Closing writes the size and options into the book's settings file under the section
            // SKD.
            QVERIFY(w->close());
        }
        const IniFile ini(DBSetIni);
        // Exactly these five keys: the width, the height and the three options.
        QCOMPARE(ini.keys(QStringLiteral("SKD")), (QStringList{"formw", "formh", "optnOptnAllowStockNull",
                                                              "optnOptnAllowTraderNull", "optnOptnMaxLayout"}));
        auto w = bill("SKD");
        // A new window reads the same section back.
        QCOMPARE(w->size(), QSize(811, 533));
        QVERIFY(w->PopOptnMaxLayout->isChecked());
        QVERIFY(!w->PopOptnAllowStockNull->isChecked());
        // Now the account is required.
        ScriptedMessageSink sink;
        // With the option off, a bill without an account is refused with that message.
        enterNew(*w, "5");
        QCOMPARE(sink.texts(), QStringList{"银行账户必填！"});
    }

    void layout_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("FKD small") << "FKD" << 750 << 500;
        QTest::newRow("SZD") << "SZD" << 1000 << 640;
        QTest::newRow("SKD tall") << "SKD" << 900 << 900;
    }
    void layout()
    {
        QFETCH(QString, code);
        QFETCH(int, width);
        QFETCH(int, height);
        auto w = bill(code);
        // The resize is followed by processEvents so the body is laid out before the geometries
        // are read.
        w->resize(width, height);
        QCoreApplication::processEvents();
        const QRect caption = w->LblActMoney->geometry(), box = w->DbfActMoney->geometry(),
                    hint = w->LblValueSignHint->geometry();
        // The height left over once the menu, head, caption, box and hint heights are taken away.
        // The caption sits a third of it down in the body.
        const int free = height - w->PnlMenu->height() - w->PnlHead->height() - caption.height() - box.height() -
                         hint.height();
        // In the body under the head: the caption a third of the free height down, the box 5 below it,
        // centred, the hint 2 below the box, centred.
        QCOMPARE(w->PnlBody->geometry().top(), w->PnlHead->geometry().bottom() + 1);
        QCOMPARE(caption.top(), free / 3);
        QCOMPARE(caption.left(), box.left());
        QCOMPARE(box.top(), caption.bottom() + 1 + 5);
        // Within one pixel, because halving an odd width or height rounds.
        QVERIFY(qAbs(box.center().x() - width / 2) <= 1);
        QCOMPARE(hint.top(), box.bottom() + 1 + 2);
        QVERIFY(qAbs(hint.center().x() - width / 2) <= 1);
        // Only SZD has the note, and it stacks 2 pixels under the hint.
        if (auto *note = w->findChild<QLabel *>(QStringLiteral("LblNote"))) {
            QCOMPARE(note->geometry().top(), hint.bottom() + 1 + 2);
            QVERIFY(qAbs(note->geometry().center().x() - width / 2) <= 1);
        }
    }

    // ------------------------------------------------------------ print

    void printValues_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("value");
        QTest::newRow("number") << "[单据号]" << "1005" << "SKD-00000002";
        QTest::newRow("date") << "[日期]" << "1005" << "2026-04-01";
        QTest::newRow("reference") << "[原单号]" << "1005" << "Y-77";
        QTest::newRow("sub-category") << "[细分类]" << "1005" << "货款";
        QTest::newRow("staff") << "[业务员]" << "1005" << "王芳";
        QTest::newRow("account") << "[银行卡]" << "1005" << "工行";
        QTest::newRow("remark") << "[备注]" << "1005" << "月底结清";
        // All three partner items print the bill's trader, whatever the bill's kind.
        QTest::newRow("payable partner") << "[应付户]" << "1005" << "客户甲";
        QTest::newRow("receivable partner") << "[应收户]" << "1005" << "客户甲";
        QTest::newRow("income place") << "[收支点]" << "1005" << "客户甲";
        QTest::newRow("capitals") << "[大写总金额]" << "1005" << "壹仟零伍元整";
        // An amount text that is no number prints the capitals of an empty Currency.
        QTest::newRow("capitals of no number") << "[大写总金额]" << "-" << MoneyToCapitals(Currency());
        // Taken from the clock fixed in init(); the hour has no leading zero.
        QTest::newRow("printed at") << "[打印时间]" << "1005" << "2026-04-10 9:30:00";
        QTest::newRow("operator") << "[电脑操作员]" << "1005" << "单机";
        // Page numbers, page counts, goods places and unknown items print nothing. The address
        // stays empty even though the partner has one (set below).
        QTest::newRow("page number") << "[第几页]" << "1005" << "";
        QTest::newRow("page count") << "[总页数]" << "1005" << "";
        QTest::newRow("goods place") << "[营业点]" << "1005" << "";
        QTest::newRow("address") << "[送货地址]" << "1005" << "";
        QTest::newRow("unknown") << "[其它]" << "1005" << "";
    }
    void printValues()
    {
        QFETCH(QString, item);
        QFETCH(QString, amount);
        QFETCH(QString, value);
        m_book->FLoginer = QStringLiteral("张三");   // the operator is never the login
        run(QStringLiteral("UPDATE tNeter SET tAdd = '东街1号' WHERE neter = '客户甲'"));
        // The head fields first, then the amount as text, which "[大写总金额]" turns into capitals.
        const TMoneyPrintHead head{{"SKD", "SKD-00000002", kDay, "Y-77", "货款", "王芳", "工行", "客户甲", "月底结清"}, amount};
        QCOMPARE(MoneyPrintValue(item, head, *m_book), value);
    }

    // "[预存款余额]": the balance query summed up to the bill's day, as the sqlite3 shell sums it.
    void balanceItem_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("query");
        QTest::newRow("FKD") << "FKD" << "供应商" << "qUYF";
        QTest::newRow("SZD") << "SZD" << "客户甲" << "qUYS";
        QTest::newRow("SKD") << "SKD" << "客户甲" << "qUYS";
        QTest::newRow("SKD without rows") << "SKD" << "客户丙" << "qUYS";
    }
    void balanceItem()
    {
        // The expected sum comes from the sqlite3 shell, so the test is skipped without it.
        if (QStandardPaths::findExecutable("sqlite3").isEmpty())
            QSKIP("the sqlite3 shell is not installed");
        QFETCH(QString, code);
        QFETCH(QString, partner);
        QFETCH(QString, query);
        // Sales and bills on both sides of kDay. Rows dated the day after must not count.
        sale("XSD", 1, QDate(2026, 3, 1), "客户甲", "100.25");
        sale("XSD", 2, kDay, "客户甲", "7.33");
        sale("XSD", 3, kDay.addDays(1), "客户甲", "1000");
        moneyBill("SKD", 1, kDay, "客户甲", "50.5");
        moneyBill("SZD", 1, kDay, "客户甲", "9");
        sale("JHD", 1, QDate(2026, 3, 1), "供应商", "500.07");
        moneyBill("FKD", 1, kDay, "供应商", "100.1");
        moneyBill("FKD", 2, kDay.addDays(1), "供应商", "300");
        // Only the code, the date and the partner are set; the item reads nothing else.
        TMoneyPrintHead head;
        head.head.BillCode = code;
        head.head.DateD = kDay;
        head.head.Trader = partner;
        const QString value = MoneyPrintValue("[预存款余额]", head, *m_book);

        QProcess shell;
        shell.start("sqlite3", {m_ob.fx->path(), QStringLiteral("SELECT SUM(actMoney) FROM %1 WHERE trader = '%2' "
                                                                  "AND dateD < '2026-04-02'")
                                                       .arg(query, partner)});
        QVERIFY(shell.waitForFinished(20000));
        const QString sum = QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
        // Empty shell output means no rows, which the item prints as "0". Otherwise the sum is
        // rounded to a Currency before comparing.
        QCOMPARE(value, sum.isEmpty() ? QStringLiteral("0") : Currency::fromDouble(sum.toDouble()).toPlainString());
        // Only 客户丙, who has no rows in this test, may come out as 0, so the other cases really add
        // something up.
        QVERIFY(value != u"0" || partner == u"客户丙");
    }

    // The amount line: 5 mm below Before and the After band 5 mm below the
    // line, both down the page, at the Grid row's left offset across it.
    void amountLine_data()
    {
        QTest::addColumn<int>("dpiX");
        QTest::addColumn<int>("dpiY");
        QTest::newRow("300 x 300") << 300 << 300;
        QTest::newRow("360 x 180") << 360 << 180;
    }
    void amountLine()
    {
        QFETCH(int, dpiX);
        QFETCH(int, dpiY);
        // The job writes into this PDF file.
        SetPdfTarget(QDir(m_programDir.path()).filePath("line.pdf"));
        // Every item and the footer come back empty, so only the band labels and the amount line
        // print.
        struct NoValues : PrintValues {
            QString footerText(const QString &) const override { return {}; }
            QString GetPrintValue(const QString &, int, int) const override { return {}; }
        } values;
        const Layout layout = moneyLayout();
        QStringList log;
        // The canvas factory builds a DpiCanvas that leaves its log in `log`. The page function
        // draws the money page with the amount "12.5".
        const int pages = PrintLayoutOnPrinter(
            layout, nullptr, values, nullptr, [&] { return std::make_unique<DpiCanvas>(dpiX, dpiY, &log); },
            [&](TPrintLayoutRun &run, PageCanvas &c) { return PrintMoneyPage(run, c, layout, "12.5"); });
        QCOMPARE(pages, 1);
        QCOMPARE(log.count("newPage"), 0);
        QCOMPARE(log.last(), QStringLiteral("end"));
        // Header, Before, then 5 mm. At 300 dpi that is 236 + 177 + 59 = 472. At 180 dpi it is 142
        // + 106 + 35 = 283.
        const int lineY = dots(20, dpiY) + dots(15, dpiY) + dots(5, dpiY);
        const QPoint caption = textAt(log, "金额：");
        // The caption's x is the Grid row's 7 mm: 83 dots at 300 dpi, 99 at 360.
        QCOMPARE(caption, QPoint(dots(7, dpiX), lineY));
        // A separate canvas with the same font measures the caption. The amount must start right
        // after its width.
        DpiCanvas measure(dpiX, dpiY);
        measure.setFont(QStringLiteral("宋体"), 13, false);
        const QSize captionSize = measure.textSize("金额：");
        QCOMPARE(textAt(log, "12.5"), QPoint(caption.x() + captionSize.width(), lineY));
        // The caption in the Grid row's font, just before it.
        const qsizetype at = log.indexOf(QStringLiteral("text %1,%2 金额：").arg(caption.x()).arg(lineY));
        QVERIFY(at > 0);
        // The caption is drawn right after its font is set.
        QCOMPARE(log.at(at - 1), QStringLiteral("font 宋体 13"));
        QCOMPARE(textAt(log, "带Header"), QPoint(0, 0));
        QCOMPARE(textAt(log, "带Before"), QPoint(0, dots(20, dpiY)));
        // The After band starts 5 mm below the bottom of the amount line.
        QCOMPARE(textAt(log, "带After"), QPoint(0, lineY + captionSize.height() + dots(5, dpiY)));
        // The footer at the paper's bottom (the recording canvas measures the paper at its own 600 dpi).
        QCOMPARE(textAt(log, "带Footer").y(), dots(100, RecordingCanvas::DpiY) - dots(5, dpiY));
    }

    // Through the window: no bill, no layout (the designer action runs), then a PDF.
    void printTheBill()
    {
        ScriptedMessageSink sink;
        auto w = bill("SKD");
        // Counts how often the layout designer action runs.
        QSignalSpy design(w->AcToolPrintDesign, &QAction::triggered);
        // With no bill open, printing stops with a message and does not open the designer.
        w->DoPrintBill();
        QCOMPARE(sink.texts(), QStringList{"没有打开的单据，无打印内容！"});
        QCOMPARE(design.count(), 0);

        moneyBill("SKD", 3, kDay, "客户甲", "1005");
        w->DoOpenBillByID(3);
        sink.clear();
        w->AcMainPrint->trigger();
        QVERIFY(!sink.texts().isEmpty());
        // Without a layout file, the first message names the file's native path and the designer
        // runs once.
        QCOMPARE(sink.texts().first(), QStringLiteral("未找到打印样式文件%1，无法打印。请先设计样式。")
                                           .arg(QDir::toNativeSeparators(LayoutFilePath("SKD"))));
        QVERIFY(QDir::isAbsolutePath(LayoutFilePath("SKD")));
        QCOMPARE(design.count(), 1);

        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // Writes the default SKD layout, so the next print finds a file.
        Dataset save;
        BuildDefaultReportFile(save, "SKD", TIndustry::Spares, LayoutBookSettings{});
        const QString pdf = QDir(m_programDir.path()).filePath("skd.pdf");
        SetPdfTarget(pdf);
        sink.clear();
        w->AcMainPrint->trigger();
        QVERIFY2(sink.texts().isEmpty(), qPrintable(sink.texts().join('\n')));
        const QString text = pdfLayoutText(pdf);
        QVERIFY(!text.isEmpty());
        // The caption and the amount appear in that order in the PDF text, with only whitespace
        // between them.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("金额：\\s*1005"))), qPrintable(text));
        for (const char *expected : {"收款单", "SKD-00000003", "2026-04-01", "客户甲", "现金", "壹仟零伍元整"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // Printing with a layout does not run the designer again.
        QCOMPARE(design.count(), 1);
    }

    // The three bills being edited, for a look: MH_SHOTS=<folder>.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("MH_SHOTS");
        // Skipped unless the variable names a folder for the images.
        if (folder.isEmpty())
            QSKIP("MH_SHOTS names no folder");
        // A sale, so the SKD window shows a receivable hint for 客户乙.
        sale("XSD", 1, kDay, "客户乙", "100.25");
        for (const char *code : {"FKD", "SZD", "SKD"}) {
            auto w = bill(QString::fromLatin1(code));
            w->resize(900, 560);
            w->AcMainNewBill->trigger();
            w->DbfdateD->setStoredDate(kDay);
            pick(w->DbfStock, "工行");
            // Each bill gets a partner from its own list.
            pick(w->DbfTrader, code == QByteArray("FKD") ? "供应商" : code == QByteArray("SZD") ? "自营店" : "客户乙");
            w->DbfActMoney->setText("1005.5");
            QCoreApplication::processEvents();
            QVERIFY(w->grab().save(QDir(folder).filePath(QStringLiteral("money-%1.png").arg(code))));
        }
    }
};

// QTEST_MAIN builds the QApplication that the windows and the modal dialogs need.
QTEST_MAIN(TestAncDatMoney)
#include "tst_ancdatmoney.moc"
