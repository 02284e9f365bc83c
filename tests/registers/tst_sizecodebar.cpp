// The size series window and its edit dialog on real garment books opened as
// the main window opens them.
#include "BookState.h"
#include "DataGrid.h"
#include "MessageSink.h"
#include "ModEditSize.h"
#include "SetSizecodeBar.h"
#include "SizeSeries.h"
#include "TavuConsts.h"
#include "TempProgramDir.h"
#include "TestFiles.h"
#include "TavuBarcodeScan.h"
#include "qeMain.h"
#include "common/BookFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QPointer>
#include <QtTest>
#include <memory>

namespace {

// Text that follows the general failure message when another connection still holds the book file;
// refusedWhileBookInUse expects exactly this.
const QString kInUse = QStringLiteral("该数据库文件仍在使用中，请确保没有其它电脑的沐禾服务器程序在运行。");

// Runs `act` on the next modal dialog of type T once it is shown (polled, so
// a dialog opened later in the same action is found too). The hook ends with
// the returned object, so it never outlives the test that set it.
class ModalHook {
public:
    // Takes ownership of the polling timer made by onNextModal.
    explicit ModalHook(QTimer *t) : m_timer(t) {}
    ModalHook(ModalHook &&) = default;
    // Deletes the timer if it still exists; the QPointer is null once the timer is gone, and
    // deleting null does nothing.
    ~ModalHook() { delete m_timer.data(); }

private:
    QPointer<QTimer> m_timer;
};

// The hook must be kept in a variable: if it were dropped at once, its destructor would delete the
// timer and the action would never run.
template <typename T>
[[nodiscard]] ModalHook onNextModal(std::function<void(T &)> act)
{
    // The timer has no parent; only the returned hook deletes it.
    auto *timer = new QTimer;
    // The lambda keeps its own copy of act, so the action stays valid after onNextModal returns.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Polls the active modal widget; a modal of another type, such as a message box, is
        // ignored and polling goes on.
        auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        // The timer is stopped before act runs, because act may start nested event loops (OK
        // checks, message boxes) in which the timer would otherwise fire again on the same dialog.
        timer->stop();
        act(*dlg);
    });
    // Polls every 10 ms, so it fires inside the modal dialog's own event loop once the caller's
    // action opens it.
    timer->start(10);
    return ModalHook(timer);
}

void setCell(QTableWidget *t, int row, int col, const QString &text)
{
    // The cell must already hold an item; setCell only changes its text.
    t->item(row, col)->setText(text);
}

// A series typed into the edit dialog and confirmed.
void typeSeries(TFrmModEditSize &d, const QString &name, const QStringList &sizes)
{
    // Fills the name and the size row (row 0) of the dialog; pressing OK is left to the caller.
    d.EdtTypeName->setText(name);
    for (int i = 0; i < sizes.size(); ++i)
        setCell(d.GrdSize, 0, i, sizes.at(i));
}

}  // namespace

// Each test opens its own book through openBook, or builds a main window, and gets a fresh message
// sink, so message counts and scripted answers start from nothing.
class TestSizecodeBar : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    std::unique_ptr<BookFixture> m_fx;
    std::unique_ptr<TBookState> m_book;
    // Collects every message and question the code under test shows and gives the scripted
    // answers.
    std::unique_ptr<ScriptedMessageSink> m_sink;

    // Builds a new garment book file with the given number of size columns, closes the fixture's
    // connection and reopens the file through DoOpenDB, the way the main window opens a book.
    void openBook(int sizes)
    {
        // The previous book is dropped before m_fx is replaced below, so no book outlives the
        // fixture whose file it has open.
        m_book.reset();
        m_fx = std::make_unique<BookFixture>(TIndustry::Garment, sizes, BookFixture::New);
        QVERIFY(m_fx->ok);
        m_fx->conn.close();
        m_book = std::make_unique<TBookState>();
        QCOMPARE(m_book->DoOpenDB(m_fx->path(), true), TBookState::OpenResult::Opened);
        // The opened book must report the size-column count it was created with.
        QCOMPARE(m_book->FSizes, sizes);
        // Stops the book's background jobs after opening.
        m_book->jobs.stopAll();
    }
    DbConnection &conn() { return m_book->cnMain; }
    QStringList series()
    {
        QStringList out;
        // Series names in sorted order, so tests can compare the whole list.
        DbStatement st(conn(), QStringLiteral("SELECT sizeType FROM sysSizeType ORDER BY sizeType"));
        while (st.next())
            out << st.value(0).toString();
        return out;
    }
    void addSeries(const QString &name)
    {
        // Only the name and the first size name are given; every other column takes the table's
        // defaults.
        conn().execute(QStringLiteral("INSERT INTO sysSizeType (sizeType, SZ01) VALUES (:t, 'S')"), {{":t", name}});
    }
    // Folder for the screenshots; empty when MH_SHOTS is not set, which makes screenshots skip.
    QString shotsDir() const { return qEnvironmentVariable("MH_SHOTS"); }

private slots:
    void initTestCase()
    {
        // Points the program folder and its ini file into the temporary directory, so nothing is
        // written outside it.
        AppDir = m_programDir.path() + u'/';
        AppIniFile = AppDir + QStringLiteral("MhQeSet.ini");
    }
    void init() { m_sink = std::make_unique<ScriptedMessageSink>(); }
    void cleanup()
    {
        m_book.reset();
        m_fx.reset();
        m_sink.reset();
    }

    // The list shows every series by name with its size names and the barcode
    // state as text; the row buttons stand beside the last column on the
    // current row; size names typed in the list are posted.
    void listAndFloater()
    {
        openBook(5);
        conn().execute(QStringLiteral("DELETE FROM sysSizeType"));
        addSeries(QStringLiteral("B"));
        addSeries(QStringLiteral("A"));
        // Only B uses the barcode, so the state column reads differently for the two rows.
        conn().execute(QStringLiteral("UPDATE sysSizeType SET useBarcodee=1 WHERE sizeType='B'"));
        TFrmSetSizecodeBar w(*m_book);
        w.show();
        QCOMPARE(w.size(), QSize(794, 525));
        // Seven columns: the series name, the five size names and the barcode state.
        QCOMPARE(w.GrdMain->ColumnCount(), 7);
        QCOMPARE(w.GrdMain->columnTitle(1), QStringLiteral("单据表格各尺码数量列|第01列尺码名"));
        // Rows are sorted by name, so A comes first although it was added second.
        QCOMPARE(w.GrdMain->cellText(0, 0), QStringLiteral("A"));
        QCOMPARE(w.GrdMain->cellText(0, 6), QStringLiteral("不使用条码"));
        QCOMPARE(w.GrdMain->cellText(1, 6), QStringLiteral("使用条码"));
        QVERIFY(w.GrdMain->Column(0).readOnly && w.GrdMain->Column(6).readOnly && !w.GrdMain->Column(1).readOnly);
        // The size columns share what remains after 240 px; a grid 740 px wide gives (740 - 240) /
        // 5 = 100 px each.
        QCOMPARE(w.GrdMain->Column(1).width, (w.GrdMain->width() - 240) / 5);
        QVERIFY(w.PnlFloater->isVisible());
        const int last = w.GrdMain->logicalOfColumn(6);
        // The floating row buttons start at the right edge of the last displayed column.
        QCOMPARE(w.FFloatLeft, w.GrdMain->columnViewportPosition(last) + w.GrdMain->columnWidth(last));
        // RecNo is 1-based: record 2 is viewport row 1, and the floater follows it to that row's
        // top.
        w.tdMain.setRecNo(2);
        QCOMPARE(w.PnlFloater->y(), w.GrdMain->rowViewportPosition(1));
        // The current row in the Windows colours 1415521 (focused) and 10153908, text black.
        w.activateWindow();
        w.GrdMain->setFocus();
        QTRY_VERIFY(w.GrdMain->hasFocus());
        const auto look = [&](int row, int col) {
            return w.GrdMain->cellLook(w.GrdMain->datasetModel()->index(row, w.GrdMain->logicalOfColumn(col)), QRect());
        };
        // The current row's colour depends on grid focus; row 0, which is not current, must not
        // take it.
        QCOMPARE(look(1, 3).background, QColor(0x61, 0x99, 0x15));
        QCOMPARE(look(1, 0).text, QColor(Qt::black));
        QVERIFY(look(0, 3).background != QColor(0x61, 0x99, 0x15));
        w.GrdMain->clearFocus();
        QCOMPARE(look(1, 3).background, QColor(0xB4, 0xEF, 0x9A));

        w.tdMain.Edit();
        w.tdMain.FieldByName(QStringLiteral("SZ02")).setAsString(QStringLiteral("M"));
        // Rejecting the window posts the pending edit instead of discarding it.
        w.reject();   // posted on the way out
        QCOMPARE(conn().scalar(QStringLiteral("SELECT SZ02 FROM sysSizeType WHERE sizeType='B'")).toString(),
                 QStringLiteral("M"));
        // The grid takes no new rows.
        TFrmSetSizecodeBar again(*m_book);
        // Inserting a row is ignored; the dataset never leaves Browse.
        again.GrdMain->insertRow();
        QCOMPARE(again.tdMain.State(), DatasetState::Browse);

        conn().execute(QStringLiteral("DELETE FROM sysSizeType"));
        // With no series at all there is no current row: the floater is hidden, edit and delete
        // are off, and adding stays on.
        TFrmSetSizecodeBar empty(*m_book);
        empty.show();
        QVERIFY(!empty.PnlFloater->isVisible());
        QVERIFY(!empty.AcEdit->isEnabled() && !empty.AcDel->isEnabled() && empty.AcNew->isEnabled());
    }

    // 20 series may be made; the 21st is refused before the dialog opens.
    void twentySeriesAtMost()
    {
        openBook(5);
        conn().execute(QStringLiteral("DELETE FROM sysSizeType"));
        // Nineteen series already exist, so the dialog may still add the twentieth.
        for (int i = 1; i <= 19; ++i)
            addSeries(QString::asprintf("S%02d", i));
        TFrmSetSizecodeBar w(*m_book);
        bool opened = false;
        auto hook = onNextModal<TFrmModEditSize>([&](TFrmModEditSize &d) {
            opened = true;
            // A new series starts with the barcode off, the name editable and a total length of 0.
            QVERIFY(!d.ChkUseBarcode->isChecked() && d.EdtTypeName->isEnabled());
            QCOMPARE(d.DbfWholeLen->text(), QStringLiteral("0"));
            // The surrounding blanks are trimmed before saving, so the stored name is "S20".
            typeSeries(d, QStringLiteral("  S20 "), {"S", "M", "L"});
            d.BtnOKClick();
        });
        w.AcNew->trigger();
        QVERIFY(opened);
        QCOMPARE(series().size(), 20);
        QVERIFY(series().contains(QStringLiteral("S20")));   // trimmed
        // After saving, the list moves to the new series.
        QCOMPARE(w.currentSeries(), QStringLiteral("S20"));
        QVERIFY(m_sink->texts().isEmpty());

        opened = false;
        // The second hook only marks whether the dialog opened; the limit check must refuse before
        // it does.
        auto hook2 = onNextModal<TFrmModEditSize>([&](TFrmModEditSize &d) {
            opened = true;
            d.reject();
        });
        w.AcNew->trigger();
        // With twenty series, adding shows only the limit message and opens no dialog.
        QCOMPARE(m_sink->texts(), QStringList{"尺码系列太多，禁止继续新增！您对尺码系列的理解一定不正确。"});
        QCOMPARE(series().size(), 20);
        QVERIFY(!opened);
    }

    // Editing shows the name disabled and keeps it; a failing save keeps the
    // dialog with what was typed.
    void editKeepsTheName()
    {
        openBook(5);
        conn().execute(QStringLiteral("DELETE FROM sysSizeType"));
        addSeries(QStringLiteral("A"));
        TFrmSetSizecodeBar w(*m_book);
        auto hook = onNextModal<TFrmModEditSize>([&](TFrmModEditSize &d) {
            QVERIFY(!d.EdtTypeName->isEnabled());
            QVERIFY(!d.LblCountHelp->isVisible());
            d.EdtTypeName->setText(QStringLiteral("B"));   // cannot happen by hand; the key is kept anyway
            setCell(d.GrdSize, 0, 1, QStringLiteral("M"));
            d.ChkUseBarcode->setChecked(true);
            // With the barcode turned on, row 1 of the code table shows the size names for empty
            // codes; here "S" from SZ01.
            QCOMPARE(d.GrdCord->item(1, 0)->text(), QStringLiteral("S"));   // empty codes take the names
            d.DbfWholeLen->setText(QStringLiteral("3"));
            d.DbfDivChar->setText(QStringLiteral("-"));
            d.DbfSizePos->setText(QStringLiteral("2"));
            d.DbfSizeLen->setText(QStringLiteral("1"));
            // A cleared number is saved as 0.
            d.DbfIdlePos->clear();
            d.BtnOKClick();
        });
        w.AcEdit->trigger();
        QCOMPARE(m_sink->texts(), QStringList());
        DbStatement st(conn(), QStringLiteral("SELECT sizeType, SZ02, BC01, BC02, useBarcodee, wholeLen, divChar, idlePos "
                                              "FROM sysSizeType"));
        QVERIFY(st.next());
        QStringList row;
        for (int i = 0; i < st.columnCount(); ++i)
            row << BookFixture::text(st, i);
        // Traced: the name stays A, SZ02 is the typed M, BC01 and BC02 take the names S and M,
        // useBarcodee is 1, total length 3, separator "-", and the cleared idlePos becomes 0.
        QCOMPARE(row.join(u'/'), QStringLiteral("A/M/S/M/1/3/-/0"));
        QVERIFY(!st.next());

        // The database refusing the row: the message, the dialog and the typing stay.
        conn().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON sysSizeType BEGIN "
                                      "SELECT RAISE(ABORT, '不许改'); END"));
        bool stayed = false;
        auto hook2 = onNextModal<TFrmModEditSize>([&](TFrmModEditSize &d) {
            setCell(d.GrdSize, 0, 2, QStringLiteral("L"));
            d.BtnOKClick();
            // Read right after OK: the dialog must still be open and still show the "L" that was
            // typed.
            stayed = d.isVisible() && d.GrdSize->item(0, 2)->text() == QStringLiteral("L");
            // Rejecting ends the dialog's modal loop so the trigger call returns.
            d.reject();
        });
        w.AcEdit->trigger();
        QVERIFY(stayed);
        QCOMPARE(m_sink->texts().size(), 1);
        // The one message must carry the database's own error text.
        QVERIFY2(m_sink->texts().constFirst().contains(QStringLiteral("不许改")), qPrintable(m_sink->texts().join(u'|')));
    }

    void okChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("barcode");
        QTest::addColumn<QStringList>("numbers");   // wholeLen, sizePos, sizeLen, idlePos, idleLen
        QTest::addColumn<QString>("regExp");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        // Turns the field enum into an int so it can be test data.
        const auto f = [](SizeSeriesField x) { return int(x); };
        // Suffix that each required-number message carries.
        const QString unless = QStringLiteral("\r除非您不启用“使用条形码”。");
        // Rows follow the checks' order: the name first, then, only with the barcode on, the
        // required numbers, the upper bounds against the total length, and finally the expression.
        QTest::newRow("name empty") << "  " << true << QStringList{"8", "1", "1", "", ""} << QString()
                                    << f(SizeSeriesField::Name) << "系列名称必填！";
        QTest::newRow("name with a blank") << "A B" << false << QStringList{"", "", "", "", ""} << QString()
                                           << f(SizeSeriesField::Name)
                                           << "系列名称中不能有空格、单引号、双引号、逗号或分号！";
        QTest::newRow("name with a quote") << "A'" << false << QStringList{"", "", "", "", ""} << QString()
                                           << f(SizeSeriesField::Name)
                                           << "系列名称中不能有空格、单引号、双引号、逗号或分号！";
        QTest::newRow("name with a semicolon") << "A;B" << false << QStringList{"", "", "", "", ""} << QString()
                                               << f(SizeSeriesField::Name)
                                               << "系列名称中不能有空格、单引号、双引号、逗号或分号！";
        // Without the barcode neither the blank numbers nor an expression that does not compile
        // are checked.
        QTest::newRow("no barcode, numbers blank") << "A" << false << QStringList{"", "", "", "", ""} << "(a"
                                                   << f(SizeSeriesField::None) << QString();
        QTest::newRow("wholeLen 0") << "A" << true << QStringList{"0", "1", "1", "", ""} << QString()
                                    << f(SizeSeriesField::WholeLen) << "总位数必须指定！" + unless;
        QTest::newRow("sizePos 0") << "A" << true << QStringList{"8", "", "1", "", ""} << QString()
                                   << f(SizeSeriesField::SizePos) << "尺码符位置必须指定！" + unless;
        QTest::newRow("sizeLen 0") << "A" << true << QStringList{"8", "1", "0", "", ""} << QString()
                                   << f(SizeSeriesField::SizeLen) << "尺码符位数必须指定！" + unless;
        // sizeLen 9 is greater than wholeLen 8.
        QTest::newRow("sizeLen above wholeLen") << "A" << true << QStringList{"8", "1", "9", "", ""} << QString()
                                                << f(SizeSeriesField::SizeLen) << "任何位数或位置，都不可能大于总位数！";
        QTest::newRow("idlePos above wholeLen") << "A" << true << QStringList{"8", "1", "1", "9", "1"} << QString()
                                                << f(SizeSeriesField::IdlePos) << "任何位数或位置，都不可能大于总位数！";
        // An idlePos of 0 passes with a valid expression.
        QTest::newRow("idlePos 0") << "A" << true << QStringList{"8", "1", "1", "0", ""} << "^[0-9]"
                                   << f(SizeSeriesField::None) << QString();
        QTest::newRow("expression that does not compile") << "A" << true << QStringList{"8", "1", "1", "", ""} << "(a"
                                                          << f(SizeSeriesField::RegExp) << "正则表达式有误";
    }
    // The dialog's checks in their order; what passes is stored with blank
    // numbers as 0 and, with the barcode in use, empty codes as the size names.
    void okChecks()
    {
        QFETCH(QString, name);
        QFETCH(bool, barcode);
        QFETCH(QStringList, numbers);
        QFETCH(QString, regExp);
        QFETCH(int, field);
        QFETCH(QString, message);
        openBook(3);
        // The dialog is built for three sizes, matching the book opened above.
        TFrmModEditSize d(3);
        TSizeSeriesInput in;
        in.sizeType = name;
        in.sizeNames = QStringList{"S", "M", "L"};
        // The empty and blank-only codes show how codes are filled: with the barcode on they take
        // the size names S and M; without it they are stored as given.
        in.codes = QStringList{"", " ", "c3"};
        in.useBarcode = barcode;
        in.wholeLen = numbers.at(0);
        in.sizePos = numbers.at(1);
        in.sizeLen = numbers.at(2);
        in.idlePos = numbers.at(3);
        in.idleLen = numbers.at(4);
        in.regExp = regExp;
        // The second argument marks a new series, whose name is checked in full.
        d.setValues(in, true);
        // Saving goes straight into sysSizeType through InsertSizeSeries.
        d.OnSave = [&](const TSizeSeriesInput &v) { InsertSizeSeries(conn(), v); };
        d.BtnOKClick();
        // A failing check shows exactly one message, leaves the dialog Rejected and stores no row
        // under the trimmed name.
        if (field != int(SizeSeriesField::None)) {
            QCOMPARE(m_sink->texts().size(), 1);
            QVERIFY2(m_sink->texts().constFirst().startsWith(message), qPrintable(m_sink->texts().constFirst()));
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QCOMPARE(conn().scalar(QStringLiteral("SELECT count(*) FROM sysSizeType WHERE sizeType=:t"), {{":t", name.trimmed()}}).toInt(), 0);
            return;
        }
        QCOMPARE(m_sink->texts(), QStringList());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        DbStatement st(conn(), QStringLiteral("SELECT BC01, BC02, BC03, wholeLen, sizePos, sizeLen, idlePos, idleLen, "
                                              "useBarcodee FROM sysSizeType WHERE sizeType=:t"));
        st.bind(QStringLiteral(":t"), name);
        QVERIFY(st.next());
        QStringList row;
        for (int i = 0; i < st.columnCount(); ++i)
            row << BookFixture::text(st, i);
        // Codes expected after saving: names replace empty codes only when the barcode is on.
        const QStringList codes = barcode ? QStringList{"S", "M", "c3"} : QStringList{QString(), " ", "c3"};
        QStringList expected = codes;
        for (const QString &n : numbers)
            expected << QString::number(SizeSeriesNumber(n));
        expected << (barcode ? "1" : "0");
        QCOMPARE(row, expected);
    }

    // An existing series' name is not checked for the characters again: the
    // key never changes here.
    void oldNamesStayEditable()
    {
        TSizeSeriesInput in;
        in.sizeType = QStringLiteral("旧 系列");
        // The same name with a blank passes for an existing series and fails for a new one.
        QVERIFY(CheckSizeSeries(in, false).ok());
        QVERIFY(!CheckSizeSeries(in, true).ok());
    }

    void separatorHint_data()
    {
        QTest::addColumn<QString>("divChar");
        QTest::addColumn<QString>("wholeLen");
        QTest::addColumn<bool>("shown");
        // The hint is due only with a separator and a total length of 8; a length of 7, or no
        // separator, gives none.
        QTest::newRow("8 with separator") << "-" << "8" << true;
        QTest::newRow("7 with separator") << "-" << "7" << false;
        QTest::newRow("8 without separator") << "" << "8" << false;
    }
    // Leaving the total length or the separator reminds of the counting by parts.
    void separatorHint()
    {
        QFETCH(QString, divChar);
        QFETCH(QString, wholeLen);
        QFETCH(bool, shown);
        // The rule itself is checked first, then the same inputs through the dialog.
        QCOMPARE(SeparatorHintDue(divChar, wholeLen), shown);
        TFrmModEditSize d(3);
        d.ChkUseBarcode->setChecked(true);
        d.DbfDivChar->setText(divChar);
        d.DbfWholeLen->setText(wholeLen);
        // Leaving the total length and then the separator raises the hint once each, two infos in
        // all; leaving sizePos raises none.
        d.fieldLeft(d.DbfWholeLen);
        d.fieldLeft(d.DbfDivChar);
        d.fieldLeft(d.DbfSizePos);
        QCOMPARE(m_sink->count(MessageSink::Info), shown ? 2 : 0);
        if (shown)
            QVERIFY(m_sink->texts().constFirst().contains(QStringLiteral("重要提示")));
    }

    // Field help: the counting rule with its line breaks in blue while the
    // total length is entered, plain grey after; hidden for the name.
    void fieldHelp()
    {
        TFrmModEditSize d(3);
        // Entering the total length shows its help line and the counting rule broken into lines.
        d.fieldEntered(d.DbfWholeLen);
        QCOMPARE(d.LblHelp->text(), QStringLiteral("　　该条码字符的总位数，必填。"));
        QVERIFY(!d.LblCountHelp->isHidden());
        QVERIFY(d.LblCountHelp->text().contains(QStringLiteral("：\n　　【无分隔符")));
        QVERIFY(d.LblCountHelp->text().contains(QStringLiteral("；\n　　【有分隔符")));
        QCOMPARE(d.LblCountHelp->palette().color(QPalette::WindowText), QColor(0x00, 0x65, 0xB7));
        // After leaving, the rule shows on one line in grey.
        d.fieldLeft(d.DbfWholeLen);
        QVERIFY(d.LblCountHelp->text().contains(QStringLiteral("：【无分隔符")));
        QCOMPARE(d.LblCountHelp->palette().color(QPalette::WindowText), QColor(0x44, 0x44, 0x44));
        d.fieldEntered(d.ChkUseBarcode);
        QVERIFY(!d.LblCountHelp->isHidden());   // unchanged
        // The counting rule is hidden only when the name field is entered.
        d.fieldEntered(d.EdtTypeName);
        QVERIFY(d.LblCountHelp->isHidden());
        // The separator takes the listed signs only; numbers take digits only.
        QValidator::State state;
        int pos = 0;
        // Each of these signs must be acceptable as a separator.
        for (const char *c : {"-", "@", "\"", " ", "\\"}) {
            QString t = QString::fromLatin1(c);
            state = d.DbfDivChar->validator()->validate(t, pos);
            QVERIFY2(state == QValidator::Acceptable, c);
        }
        // Letters, digits, "?" and the single quote are refused as a separator.
        for (const char *c : {"a", "1", "?", "'"}) {
            QString t = QString::fromLatin1(c);
            QVERIFY2(d.DbfDivChar->validator()->validate(t, pos) == QValidator::Invalid, c);
        }
        QString letters = QStringLiteral("1a");
        // Number fields accept digits only, so "1a" is invalid.
        QCOMPARE(d.DbfSizePos->validator()->validate(letters, pos), QValidator::Invalid);
        // The rule panel and the height follow the box.
        QVERIFY(d.PnlBarcode->isHidden());
        const int low = d.height();
        d.ChkUseBarcode->setChecked(true);
        QVERIFY(!d.PnlBarcode->isHidden());
        // Checking the box shows the rule panel and makes the dialog exactly that panel's height
        // taller.
        QCOMPARE(d.height(), low + d.PnlBarcode->height());
        QCOMPARE(d.height(), 485);
    }

    // Enter walks the rule fields in the rule's order into the code table,
    // and the cells of a table from the last back to the first.
    void enterOrder()
    {
        TFrmModEditSize d(3);
        d.ChkUseBarcode->setChecked(true);
        d.show();
        d.activateWindow();
        // The rule fields in the order Return walks them.
        QWidget *const order[] = {d.DbfWholeLen, d.DbfDivChar, d.DbfSizePos, d.DbfSizeLen, d.DbfIdlePos, d.DbfIdleLen};
        order[0]->setFocus();
        for (QWidget *w : order) {
            QCOMPARE(d.focusWidget(), w);
            // Each Return must move focus to the next field in this list.
            QTest::keyClick(w, Qt::Key_Return);
        }
        QVERIFY(d.GrdCord->isAncestorOf(d.focusWidget()) || d.focusWidget() == d.GrdCord);
        // After the last rule field, focus reaches the code table at row 1, column 0, because row
        // 0 shows the size names.
        QCOMPARE(d.GrdCord->currentRow(), 1);
        QCOMPARE(d.GrdCord->currentColumn(), 0);
        // Typed into a cell's editor, Enter keeps the text and moves on.
        QTest::keyClicks(d.focusWidget(), QStringLiteral("c1"));
        QTest::keyClick(d.focusWidget(), Qt::Key_Return);
        // Return commits the typed text to the cell and moves to the next column.
        QCOMPARE(d.GrdCord->item(1, 0)->text(), QStringLiteral("c1"));
        QCOMPARE(d.GrdCord->currentColumn(), 1);
        d.GrdSize->setFocus();
        d.GrdSize->setCurrentCell(0, 1);
        QTest::keyClick(d.focusWidget(), Qt::Key_Enter);
        QCOMPARE(d.GrdSize->currentColumn(), 2);
        QTest::keyClick(d.focusWidget(), Qt::Key_Enter);
        // In the size row Enter moves right, and from the last column (2) goes back to column 0.
        QCOMPARE(d.GrdSize->currentColumn(), 0);
        // Names typed in the size row show in the code table's first row.
        setCell(d.GrdSize, 0, 2, QStringLiteral("XL"));
        // The size names typed in the size row appear in the code table's first row.
        QCOMPARE(d.GrdCord->item(0, 2)->text(), QStringLiteral("XL"));
    }

    // Column names have two digits: a 100th column is refused before the question.
    void atMost99Columns()
    {
        openBook(5);
        std::unique_ptr<TFrmSetSizecodeBar> w(TFrmSetSizecodeBar::FromMainMenu(*m_book, nullptr));
        // Only the count is set to 99; the tables keep five columns, which shows that the refusal
        // comes before any schema change.
        m_book->FSizes = 99;
        m_sink->answers = {MessageSink::Yes};
        w->AcAddCol->trigger();
        // The only text shown is the refusal: no question is asked, although Yes is scripted.
        QCOMPARE(m_sink->texts(), QStringList{"尺码档数最多为99档，不能再增加一档！"});
        QCOMPARE(m_book->FSizes, 99);
        QVERIFY(!columnNames(conn(), QStringLiteral("JHDdtl")).contains(QStringLiteral("SZ06")));
    }

    // A double click on the last column edits the series, in either mode.
    void doubleClickOnLastColumnEdits()
    {
        openBook(5);
        // The third argument opens the window in choosing mode.
        TFrmSetSizecodeBar w(*m_book, nullptr, true);
        w.show();
        bool edited = false;
        auto hook = onNextModal<TFrmModEditSize>([&](TFrmModEditSize &d) {
            edited = !d.EdtTypeName->isEnabled() && d.EdtTypeName->text() == w.currentSeries();
            d.reject();
        });
        // The last displayed column, mapped to its model column, so the click hits it even if
        // columns were moved.
        const int logical = w.GrdMain->logicalOfColumn(w.GrdMain->ColumnCount() - 1);
        const QPoint at(w.GrdMain->columnViewportPosition(logical) + 5, w.GrdMain->rowViewportPosition(0) + 5);
        QTest::mouseDClick(w.GrdMain->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(edited);
        // Still visible, because a double click on this column edits the series instead of
        // choosing it.
        QVERIFY(w.isVisible());   // not chosen
    }

    // A series used by an active goods (in any letter case) stays; one used
    // only by deactivated goods goes, without a question.
    void deleteSeries_data()
    {
        QTest::addColumn<QString>("goodsSeries");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("active goods") << "Tall" << true << false;
        QTest::newRow("active goods, other case") << "tALL" << true << false;
        QTest::newRow("deactivated goods only") << "Tall" << false << true;
    }
    void deleteSeries()
    {
        QFETCH(QString, goodsSeries);
        QFETCH(bool, active);
        QFETCH(bool, deleted);
        openBook(5);
        conn().execute(QStringLiteral("DELETE FROM sysSizeType"));
        addSeries(QStringLiteral("Tall"));
        // Added after the lookups were opened: the delete queries them again.
        conn().execute(QStringLiteral("INSERT INTO tCargo (cargo, cgName, sizeType, stopp) VALUES ('A01', 'x', :t, :s)"),
                       {{":t", goodsSeries}, {":s", !active}});
        TFrmSetSizecodeBar w(*m_book);
        w.AcDel->trigger();
        // Neither outcome asks a question first.
        QCOMPARE(m_sink->count(MessageSink::Question), 0);
        QCOMPARE(series().isEmpty(), deleted);
        // The list in the window drops the deleted row as well.
        QCOMPARE(w.tdMain.RecordCount(), deleted ? 0 : 1);
        if (!deleted)
            QCOMPARE(m_sink->texts(), QStringList{"系统检测到仍然有部分货号的“尺码系列”值，使用的是“Tall”，"
                                                  "因此，目前不能删除该尺码系列。"});
        else
            QVERIFY(!w.AcDel->isEnabled());
    }

    // From the main menu: 5 -> 6 -> 5 columns keep the rows and rebuild the list.
    void addAndRemoveColumn()
    {
        openBook(5);
        // Size 5's name and code are set for every series, so their survival through the add and
        // the removal can be checked.
        conn().execute(QStringLiteral("UPDATE sysSizeType SET SZ05='XL', BC05='5'"));
        const QStringList before = series();
        std::unique_ptr<TFrmSetSizecodeBar> w(TFrmSetSizecodeBar::FromMainMenu(*m_book, nullptr));
        QVERIFY(w->AcAddCol->isEnabled() && w->AcDelCol->isEnabled());
        // The scripted Yes answers the confirmation question.
        m_sink->answers = {MessageSink::Yes};
        w->AcAddCol->trigger();
        QCOMPARE(m_sink->texts(), QStringList{QStringLiteral("系统数量目前为 5 档尺码。\r\r增加一档只能在最大码后面加，"
                                                             "系统无法在中间或最前面插入一档。\r\r确定要增加一档吗？")});
        QCOMPARE(m_book->FSizes, 6);
        // Eight columns now: the name, six sizes and the barcode state.
        QCOMPARE(w->GrdMain->ColumnCount(), 8);
        QCOMPARE(w->GrdMain->columnTitle(6), QStringLiteral("单据表格各尺码数量列|第06列尺码名"));
        QCOMPARE(w->tdMain.RecordCount(), before.size());
        // The new column reaches both the stock view and the series table's codes.
        QVERIFY(columnNames(conn(), QStringLiteral("qUKCbyDB")).contains(QStringLiteral("SZ06")));
        QVERIFY(columnNames(conn(), QStringLiteral("sysSizeType")).contains(QStringLiteral("BC06")));

        m_sink->clear();
        m_sink->answers = {MessageSink::Yes};
        w->AcDelCol->trigger();
        QCOMPARE(m_sink->count(MessageSink::Question), 1);
        // The removal asks one question, with its own warning.
        QVERIFY(m_sink->texts().constFirst().startsWith(QStringLiteral("系统数量目前为 6 档尺码。\r\r减少一档特别注意")));
        QCOMPARE(m_sink->texts().size(), 1);
        QCOMPARE(m_book->FSizes, 5);
        QCOMPARE(w->GrdMain->ColumnCount(), 7);
        QCOMPARE(series(), before);
        // Every series still has the size 5 values after going from 5 to 6 and back to 5.
        QCOMPARE(conn().scalar(QStringLiteral("SELECT count(*) FROM sysSizeType WHERE SZ05='XL' AND BC05='5'")).toInt(),
                 before.size());
        const QStringList stock = columnNames(conn(), QStringLiteral("qUKCbyDB"));
        QVERIFY(stock.contains(QStringLiteral("SZ05")) && !stock.contains(QStringLiteral("SZ06")));

        // No answers Yes: nothing changes.
        m_sink->clear();
        w->AcAddCol->trigger();
        QCOMPARE(m_book->FSizes, 5);
        QCOMPARE(m_sink->count(MessageSink::Question), 1);
    }

    // At 2 columns the removal is refused after the question; 3 go to 2.
    void lowerBound()
    {
        for (int sizes : {2, 3}) {
            openBook(sizes);
            m_sink->clear();
            std::unique_ptr<TFrmSetSizecodeBar> w(TFrmSetSizecodeBar::FromMainMenu(*m_book, nullptr));
            m_sink->answers = {MessageSink::Yes};
            w->AcDelCol->trigger();
            QCOMPARE(m_sink->count(MessageSink::Question), 1);
            if (sizes == 2) {
                // The refusal is the second text, after the question; value(1) gives an empty
                // string if there is none.
                QCOMPARE(m_sink->texts().value(1),
                         QStringLiteral("服装行业账册，至少应有三档尺码。否则应当建立使用其它行业账册。"));
                QCOMPARE(m_book->FSizes, 2);
                QVERIFY(columnNames(conn(), QStringLiteral("JHDdtl")).contains(QStringLiteral("SZ02")));
            } else {
                QCOMPARE(m_sink->texts().size(), 1);
                QCOMPARE(m_book->FSizes, 2);
                // Going from three sizes to two drops SZ03 from the bill detail table.
                QVERIFY(!columnNames(conn(), QStringLiteral("JHDdtl")).contains(QStringLiteral("SZ03")));
            }
            // The window goes before openBook replaces the book it refers to.
            w.reset();
        }
    }

    // Another connection on the book: the change is refused, the window
    // closes and the book file is unchanged.
    void refusedWhileBookInUse()
    {
        openBook(5);
        DbConnection other;   // stands for another computer
        // A second open connection on the same file, with a query run on it.
        other.open(m_fx->path());
        other.scalar(QStringLiteral("SELECT count(*) FROM sysSizeType"));
        // Digest of the file before the change, compared after the other connection closes.
        const QByteArray before = fileDigest(m_fx->path());
        std::unique_ptr<TFrmSetSizecodeBar> w(TFrmSetSizecodeBar::FromMainMenu(*m_book, nullptr));
        w->show();
        m_sink->answers = {MessageSink::Yes};
        w->AcAddCol->trigger();
        // The failure, with the in-use text, is the second message after the question.
        QCOMPARE(m_sink->texts().value(1), QStringLiteral("数据库操作执行不成功。") + kInUse);
        // The window closes itself as rejected when the change fails.
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QVERIFY(!w->isVisible());
        QCOMPARE(m_book->FSizes, 5);
        other.close();
        QCOMPARE(fileDigest(m_fx->path()), before);
    }

    // Opened from the goods register: the column actions are off, a user who
    // is not the administrator may only choose, and a double click chooses.
    void choosingMode()
    {
        openBook(5);
        conn().execute(QStringLiteral("DELETE FROM sysSizeType"));
        addSeries(QStringLiteral("A"));
        addSeries(QStringLiteral("B"));
        for (bool admin : {true, false}) {
            // Each pass builds a choosing-mode window as administrator and then as a plain user.
            m_book->FAdminn = admin;
            TFrmSetSizecodeBar w(*m_book, nullptr, true);
            QVERIFY(w.FCallByRegg && !w.FCallByMenu);
            QVERIFY(!w.AcAddCol->isEnabled() && !w.AcDelCol->isEnabled());
            QCOMPARE(w.AcNew->isEnabled(), admin);
            QCOMPARE(w.AcEdit->isEnabled(), admin);
            QCOMPARE(w.AcDel->isEnabled(), admin);
            // For a non-administrator the grid is read-only and only choosing is left.
            QCOMPARE(w.GrdMain->ReadOnly(), !admin);
        }
        // Opened by a bill, not choosing: no column change either.
        m_book->FAdminn = true;
        // Default arguments: neither choosing nor opened from the main menu.
        TFrmSetSizecodeBar bill(*m_book);
        QVERIFY(!bill.AcAddCol->isEnabled() && !bill.AcDelCol->isEnabled() && bill.AcNew->isEnabled());

        QString chosen;
        auto hook = onNextModal<TFrmSetSizecodeBar>([](TFrmSetSizecodeBar &w) {
            // Record 2 is B, since the rows are sorted A, B.
            w.tdMain.setRecNo(2);
            QWidget *vp = w.GrdMain->viewport();
            const int logical = w.GrdMain->logicalOfColumn(1);
            const QPoint at(w.GrdMain->columnViewportPosition(logical) + 5, w.GrdMain->rowViewportPosition(1) + 5);
            QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, at);
            // Rejects only if the double click did not close the window, so the modal loop always
            // ends.
            if (w.isVisible())
                w.reject();
        });
        // ChooseSeries returns true and hands back the series name that was double-clicked.
        QVERIFY(TFrmSetSizecodeBar::ChooseSeries(*m_book, nullptr, &chosen));
        QCOMPARE(chosen, QStringLiteral("B"));
    }

    // The main menu's path: the window changes the columns and, once it is
    // closed, the main window reopens the book with the new columns and the
    // barcode rules of the series in use.
    void mainMenuReopensTheBook()
    {
        m_book.reset();
        m_fx = std::make_unique<BookFixture>(TIndustry::Garment, 5, BookFixture::New);
        QVERIFY(m_fx->ok);
        // Gives the first series a barcode rule and the code S for size 1, for the scan checked
        // after reopening.
        m_fx->conn.execute(QStringLiteral("UPDATE sysSizeType SET useBarcodee=1, BC01='S', wholeLen=3, divChar='-', "
                                          "sizePos=2, sizeLen=1 WHERE sizeType=(SELECT min(sizeType) FROM sysSizeType)"));
        m_fx->conn.close();
        TFormRegistry reg;
        // The main window opens the size window through this registry entry, as the main menu
        // does.
        reg.registerDialog(QStringLiteral("TFrmSetSizecodeBar"), [](QWidget *owner) -> QDialog * {
            return TFrmSetSizecodeBar::FromMainMenu(FrmMain->book, owner);
        });
        TFrmMain main(reg);
        main.show();
        QVERIFY(main.DoOpenDB(m_fx->path(), true));
        // Stops the background jobs of the book the main window just opened.
        main.book.jobs.stopAll();
        m_sink->answers = {MessageSink::Yes};
        bool added = false;
        auto hook = onNextModal<TFrmSetSizecodeBar>([&](TFrmSetSizecodeBar &w) {
            w.AcAddCol->trigger();
            added = w.GrdMain->ColumnCount() == 8;
            // While the window is open, after the change, the main book's goods dataset is closed.
            QVERIFY(!main.book.tdCargo.Active());   // the main connection was closed under it
            w.reject();
        });
        // Runs the main menu's size action, whose dialog the hook drives.
        main.action(QStringLiteral("AcBaseSize"))->trigger();
        QVERIFY(added);
        QCOMPARE(main.book.FSizes, 6);
        QVERIFY(main.book.isOpen() && main.book.tdCargo.Active());
        // After the reopen, the size dataset has the new BC06 column.
        QVERIFY(main.book.tdSize.FindField(QStringLiteral("BC06")));
        QString goods, column;
        bool unique = false;
        // The expected column SZ01 is the one whose code was set to S above.
        QVERIFY(ScanBarcode(QStringLiteral("AB-S-12"), goods, column, main.book.tdSPBarcode, main.book.tdSize, unique));
        QCOMPARE(column, QStringLiteral("SZ01"));
        main.DoCloseDB();
    }

    // Screenshots for the notes (MH_SHOTS names a folder).
    void screenshots()
    {
        if (shotsDir().isEmpty())
            QSKIP("MH_SHOTS not set");
        // Shots of the window with 5 and with 12 size columns.
        for (int sizes : {5, 12}) {
            openBook(sizes);
            conn().execute(QStringLiteral("UPDATE sysSizeType SET useBarcodee=1 WHERE sizeType=(SELECT min(sizeType) FROM sysSizeType)"));
            std::unique_ptr<TFrmSetSizecodeBar> menu(TFrmSetSizecodeBar::FromMainMenu(*m_book, nullptr));
            TFrmSetSizecodeBar &w = *menu;
            w.show();
            w.activateWindow();
            w.GrdMain->setFocus();
            w.tdMain.setRecNo(2);
            // Short waits let the window paint before it is grabbed.
            QTest::qWait(50);
            QVERIFY(w.grab().save(shotsDir() + QStringLiteral("/sizecodebar_%1.png").arg(sizes)));
        }
        TFrmModEditSize d(12);
        TSizeSeriesInput in;
        in.sizeType = QStringLiteral("身高");
        in.sizeNames = QStringList{"110", "120", "130", "140", "150", "160", "165", "170", "175", "180", "185", "190"};
        in.useBarcode = true;
        in.wholeLen = QStringLiteral("3");
        in.divChar = QStringLiteral("-");
        in.sizePos = QStringLiteral("3");
        in.sizeLen = QStringLiteral("1");
        in.idlePos = in.idleLen = QStringLiteral("0");
        // Shown as an existing series, with the name field disabled.
        d.setValues(in, false);
        d.show();
        d.activateWindow();
        QTest::qWait(20);
        // Focus on the total length so the shot shows its help and counting rule.
        d.DbfWholeLen->setFocus();
        QTest::qWait(50);
        QVERIFY(d.grab().save(shotsDir() + QStringLiteral("/modeditsize.png")));
    }
};

QTEST_MAIN(TestSizecodeBar)
#include "tst_sizecodebar.moc"
