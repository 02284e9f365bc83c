// The receipt-ticket settings window on a real till and book: the template
// check against the bytes of "MhQeSet.ini", the [POS] writer and the till's
// own keys, the test print on a device file, the command boxes, and the
// questions on closing (the window's own and the till's).
#include "GbkCodec.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "PosTill.h"
#include "PrintLayoutFile.h"
#include "QtMessageSink.h"
#include "TavuPrint.h"
#include "TavuReport.h"
#include "TavuReportList.h"
#include "TempProgramDir.h"
#include "TestFiles.h"
#include "TicketDesign.h"
#include "TicketDesignRules.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Bytes the successful test print expects at the very start of the device file, ahead of the
// drawer command.
const QByteArray kReset("\x1b\x40");

// Reads the INI again from disk and returns the keys of its [POS] section, so each check sees what
// was written and not what the window holds; savingTheWideTicket compares the returned list
// exactly, so key order counts there.
QStringList posKeys(const QString &path)
{
    IniFile ini(path);
    ini.load();
    return ini.keys(QStringLiteral("POS"));
}

}  // namespace

// init() replaces the program folder, book, till and sink for each test; m_tmp lasts the whole run
// and holds the CUPS socket path, the PDF target and the set folder.
class TestTicketDesign : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<PosBook> m_pb;
    std::unique_ptr<TFrmPosMain> m_till;
    // Scripted sink: records each message text and answers questions from its answers list in
    // order.
    std::unique_ptr<ScriptedMessageSink> m_sink;

    // Recomputed on each call because m_dir is replaced in every init().
    QString ini() const { return m_dir->file("MhQeSet.ini"); }
    // init() maps LPT1 under [RAWPORTS] to this file, so raw output sent to LPT1 lands here.
    QString device() const { return m_dir->file("lp0"); }

    // The settings window opened from the till's tool menu.
    TFrmTicketDesign *open()
    {
        // The window is looked up as a child of the till, so closing or deleting the till takes
        // the window with it; savingTheWideTicket and tillClosesFirst rely on that.
        m_till->tool(QStringLiteral("设置小票样式"))->trigger();
        auto *w = m_till->findChild<TFrmTicketDesign *>();
        // An unexposed window is returned as null, so the caller's QVERIFY(w) fails instead of
        // driving a hidden window; a window that was never created is also null.
        if (w && !QTest::qWaitForWindowExposed(w))
            return nullptr;
        return w;
    }
    // Pressing Save is the only step here; results are read back from the sink and the file.
    static void save(TFrmTicketDesign *w) { w->BtnSave->click(); }

private slots:
    // CUPS is pointed at a socket that does not exist, so the "no CUPS server" print row fails
    // without reaching any real server.
    void initTestCase() { qputenv("CUPS_SERVER", m_tmp.filePath("no-cupsd.sock").toUtf8()); }
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // The device file starts empty, so a good print can be compared byte for byte and a failed
        // one checked with isEmpty.
        QVERIFY(writeFileBytes(device(), {}));
        IniFile f(ini());
        f.writeString("RAWPORTS", "LPT1", device());
        f.writeInt("RAWPORTS", "Timeout", 2);
        // The file is saved before the book and till open, so the till starts with LPT1 mapped to
        // the device file.
        QVERIFY(f.save());
        m_pb = std::make_unique<PosBook>();
        QVERIFY(m_pb->open(TIndustry::Spares));
        // The set folder is emptied and remade each test, so a layout file from an earlier test
        // cannot satisfy the existence check in shownFromTheTill.
        DBSetDir = m_tmp.filePath("set");
        QDir(DBSetDir).removeRecursively();
        QDir().mkpath(DBSetDir);
        m_till = openTill(*m_pb);
        QVERIFY(m_till);
        // screenshots swaps this sink out through MessageSink::install and puts it back
        // afterwards.
        m_sink = std::make_unique<ScriptedMessageSink>();
        // The layout page takes any paper of the PDF target: no printer here.
        SetPdfTarget(m_tmp.filePath("out.pdf"));
    }
    void cleanup()
    {
        // The program folder is released last, after the till and book that were opened over its
        // files.
        m_sink.reset();
        m_till.reset();
        m_pb.reset();
        m_dir.reset();
    }

    void shownFromTheTill()
    {
        TFrmTicketDesign *w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("小票打印设置"));
        QVERIFY(w->BtnNarrow->isChecked());
        QCOMPARE(w->mmHeader->toPlainText(), DefaultTicketHeader().join(u'\n'));
        QCOMPARE(w->mmGrid->toPlainText(), QStringLiteral("[商品]\n[单价]　[数量]　[金额]\n------------------------"));
        QVERIFY(!w->TicketChanged);
        // With the default port the printer choice stays hidden; only the "USB等" port shows it, as
        // checked below.
        QVERIFY(!w->CbPrinter->isVisible());
        // The default layout was written before it was loaded.
        QVERIFY(QFile::exists(LayoutFilePath("POS")));
        QVERIFY(w->LyPage->grid());

        // The value list follows the box entered; a double click inserts over the selection.
        w->insertValue(QStringLiteral("[日期]"));
        QCOMPARE(w->mmHeader->toPlainText(), DefaultTicketHeader().join(u'\n'));
        w->mmFooter->setFocus();
        QCOMPARE(w->ActiveMemo, w->mmFooter);
        // Once the footer has focus, the list holds the footer's six values.
        QCOMPARE(w->LstValues->count(), 6);
        w->mmHeader->setFocus();
        QCOMPARE(w->LblValues->text(), QStringLiteral("小票头可用动态值"));
        w->mmHeader->setPlainText(QStringLiteral("AxxB"));
        // Selects "xx", positions 1 to 3 of "AxxB", so the double click must replace the selection
        // rather than insert at the cursor.
        QTextCursor c = w->mmHeader->textCursor();
        c.setPosition(1);
        c.setPosition(3, QTextCursor::KeepAnchor);
        w->mmHeader->setTextCursor(c);
        QListWidgetItem *item = w->LstValues->item(2);
        emit w->LstValues->itemDoubleClicked(item);
        QCOMPARE(w->mmHeader->toPlainText(), QStringLiteral("A[电脑操作员]B"));
        // An insertion counts as an edit and sets the changed flag.
        QVERIFY(w->TicketChanged);

        w->CbPort->setCurrentText(QStringLiteral("USB等"));
        QVERIFY(w->CbPrinter->isVisible());
        w->CbPort->setCurrentText(QStringLiteral("LPT2"));
        QVERIFY(!w->CbPrinter->isVisible());
    }

    void templateCheck_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("footer");
        // 0 is the header, 1 the grid rows, 2 the footer, matching the word list checked in
        // templateCheck.
        QTest::addColumn<int>("bad");   // the box refused, -1 none
        QTest::newRow("free text around a footer name") << "" << "" << "共[合计金额]元" << -1;
        QTest::newRow("a name twice") << "[日期][日期]" << "" << "" << -1;
        // A name that belongs only to the footer is refused in the header.
        QTest::newRow("footer name in the header") << "[合计金额]" << "" << "" << 0;
        QTest::newRow("unclosed in a row line") << "" << "[单价" << "" << 1;
        QTest::newRow("empty brackets") << "" << "" << "[]" << 2;
        QTest::newRow("reversed brackets") << "" << "" << "]x[" << 2;
        // The book was opened for TIndustry::Spares in init(), so the goods word of another trade
        // is refused.
        QTest::newRow("goods word of another trade") << "" << "[货品]" << "" << 1;
    }
    void templateCheck()
    {
        QFETCH(QString, header);
        QFETCH(QString, grid);
        QFETCH(QString, footer);
        QFETCH(int, bad);
        TFrmTicketDesign *w = open();
        QVERIFY(w);
        QPlainTextEdit *memos[] = {w->mmHeader, w->mmGrid, w->mmFooter};
        const QString lines[] = {header, grid, footer};
        // Each line is appended below the box's defaults, so only the added line can cause a
        // refusal; empty entries leave their box untouched.
        for (int p = 0; p < 3; ++p)
            if (!lines[p].isEmpty())
                memos[p]->setPlainText(memos[p]->toPlainText() + u'\n' + lines[p]);
        // The bytes before saving prove that a refused template writes nothing at all.
        const QByteArray before = readFileBytes(ini());
        save(w);
        // Accepted: no message, the changed flag cleared and footer0 present in [POS].
        if (bad < 0) {
            QVERIFY2(m_sink->texts().isEmpty(), qPrintable(m_sink->texts().join(u'|')));
            QVERIFY(!w->TicketChanged);
            QVERIFY(posKeys(ini()).contains("footer0"));
            return;
        }
        // Refused: exactly one message naming the box, focus moved to that box, the file unchanged
        // and the flag still set.
        QCOMPARE(m_sink->texts(), QStringList{TicketCheckMessage(bad)});
        QVERIFY(m_sink->texts().first().contains(QStringList{"头部", "数据行", "尾部"}[bad]));
        QCOMPARE(w->focusWidget(), memos[bad]);
        QCOMPARE(readFileBytes(ini()), before);
        QVERIFY(w->TicketChanged);
    }

    void savingTheWideTicket()
    {
        // A Windows file in GBK, the till's own keys and a printer not installed here.
        const QByteArray gbk = "[RAWPORTS]\r\nLPT1=" + device().toUtf8() + "\r\nTimeout=2\r\n[" + Gbk::encode("其它") +
                               "]\r\n" + Gbk::encode("名称=门店") + "\r\n[POS]\r\nprinter=POS58\r\nheader0=" +
                               Gbk::encode("旧头") + "\r\n";
        // Raw bytes with CRLF line ends and GBK text; the other section must survive the window's
        // rewrite of [POS].
        QVERIFY(writeFileBytes(ini(), gbk));
        // The till loads this file, then saves its own keys (such as colw0) into [POS] before the
        // window opens.
        m_till->LoadTicketSettings();
        m_till->SaveSettings();
        QVERIFY(posKeys(ini()).contains("colw0"));
        TFrmTicketDesign *w = open();
        QVERIFY(w);
        QCOMPARE(w->mmHeader->toPlainText(), QStringLiteral("旧头"));
        // The printer from the file is kept even though it is not installed here.
        QCOMPARE(w->CbPrinter->currentText(), QStringLiteral("POS58"));
        w->BtnWide->click();
        QCOMPARE(w->Pages->currentWidget(), w->TabWide);
        QVERIFY(w->TicketChanged);
        // The printer box hides for LPT2, yet the printer value is still written, as checked
        // below.
        w->CbPort->setCurrentText(QStringLiteral("LPT2"));
        QVERIFY(!w->CbPrinter->isVisible());
        save(w);
        QVERIFY2(m_sink->texts().isEmpty(), qPrintable(m_sink->texts().join(u'|')));
        // After the wide save, [POS] holds exactly these keys in this order: the till's colw0 and
        // the old header0 are both gone.
        QCOMPARE(posKeys(ini()),
                 QStringList({"simple", "port", "printer", "copies", "hlines", "flines", "popcmd", "cutcmd"}));
        IniFile f(ini());
        QVERIFY(f.load());
        QCOMPARE(f.readString("其它", "名称"), QStringLiteral("门店"));
        QCOMPARE(f.readString("POS", "printer"), QStringLiteral("POS58"));
        QCOMPARE(f.readString("POS", "port"), QStringLiteral("LPT2"));
        // The till reads them at once.
        QVERIFY(!m_till->ticket.PosSimple);
        QCOMPARE(m_till->ticket.PosPort, QStringLiteral("LPT2"));
        QVERIFY(QFile::exists(LayoutFilePath("POS")));

        // The till's keys come back when it closes; the window closes with it.
        QPointer<TFrmTicketDesign> gone(w);
        // Closing the till writes its own keys back (colw0, optnUseVip) but not header0, which the
        // wide save dropped.
        m_till->reject();
        // Spins the event loop until the window object has been deleted.
        QTRY_VERIFY(gone.isNull());
        const QStringList keys = posKeys(ini());
        QVERIFY(keys.contains("colw0"));
        QVERIFY(keys.contains("optnUseVip"));
        QVERIFY(!keys.contains("header0"));
    }

    void saveFailureShown()
    {
        TFrmTicketDesign *w = open();
        QVERIFY(w);
        w->mmFooter->appendPlainText(QStringLiteral("谢谢"));
        // A folder in place of the file's temporary copy: the save cannot land.
        QFile::remove(ini());
        // A directory now carries the file's name, so writing the INI fails.
        QVERIFY(QDir(m_dir->path()).mkdir("MhQeSet.ini"));
        save(w);
        QCOMPARE(m_sink->texts().size(), 1);
        QVERIFY(w->TicketChanged);
        // The failed save only informs; no question is asked.
        QCOMPARE(m_sink->answers.size(), 0);
        m_sink->answers = {MessageSink::Yes};
        // The close question is answered yes, the save fails again, so close() returns false and
        // the window stays open.
        QVERIFY(!w->close());   // asked, the save failed again: kept
        QVERIFY(w->isVisible());
        // Entry 0 is the first failure message; entry 1 is the close question.
        QCOMPARE(m_sink->log.at(1).text, QStringLiteral("设置有改动，要保存更改吗？"));
        QDir(m_dir->path()).rmdir("MhQeSet.ini");
    }

    void testPrint_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("blockFile");
        // An entry is a prefix of the last message, "" means the success message and "*" accepts
        // any message.
        QTest::addColumn<QString>("message");   // the last message, "" for the success
        QTest::newRow("one copy") << "LPT1" << 1 << false << "";
        QTest::newRow("copies 0") << "LPT1" << 0 << false << "打印份数为0，不进行打印。";
        // This port prints through CUPS, whose server socket set in initTestCase does not exist.
        QTest::newRow("no CUPS server") << "USB等" << 1 << false << "*";
        // A directory named posprint.txt in the program folder stops the ticket file from being
        // written.
        QTest::newRow("ticket file unwritable") << "LPT1" << 1 << true << "无法写入小票文件";
    }
    void testPrint()
    {
        QFETCH(QString, port);
        QFETCH(int, copies);
        QFETCH(bool, blockFile);
        QFETCH(QString, message);
        TFrmTicketDesign *w = open();
        QVERIFY(w);
        w->mmHeader->setPlainText(QStringLiteral("收银条"));
        w->mmGrid->setPlainText(QStringLiteral("[商品]\n[金额]"));
        w->mmFooter->setPlainText(QStringLiteral("共[合计金额]元"));
        // The expected device bytes show these texts sent as 1b 70 00 and 1d 56 00.
        w->EdtPopCmd->setText(QStringLiteral("CHR(27)+CHR(112)+CHR(0)"));
        w->EdtCutCmd->setText(QStringLiteral("CHR(29)+CHR(86)+CHR(0)"));
        w->SpCopies->setValue(copies);
        w->SpFLines->setValue(1);
        w->CbPort->setCurrentText(port);
        if (blockFile)
            QVERIFY(QDir(m_dir->path()).mkdir("posprint.txt"));
        w->BtnTestPrint->click();
        const QString success = QStringLiteral("打印指令已经发出，请检查指令功能及样张打印是否正确。");
        // Every case leaves at least one message.
        QVERIFY(!m_sink->texts().isEmpty());
        if (message.isEmpty()) {
            QCOMPARE(m_sink->texts(), QStringList{success});
            const QByteArray ticket = Gbk::encode("收银条") + "\r\n" +
                                      QByteArray("[") + Gbk::encode("商品") + "]\r\n[" + Gbk::encode("金额") + "]\r\n";
            // rows is everything after the header line, that is both grid lines with their CRLFs.
            QByteArray rows = ticket.mid(ticket.indexOf("\r\n") + 2);
            // The sample file has the header, the grid rows three times, three "  ." lines and the
            // footer with its name still in brackets.
            const QByteArray file = Gbk::encode("收银条") + "\r\n" + rows + rows + rows + "  .\r\n  .\r\n  .\r\n" +
                                    Gbk::encode("共[合计金额]元") + "\r\n";
            QCOMPARE(readFileBytes(m_dir->file("posprint.txt")), file);
            // The device gets kReset, the drawer bytes, the file once (one copy), one "  \r\n" per
            // footer feed line (SpFLines is 1) and the cut bytes.
            QCOMPARE(readFileBytes(device()), kReset + QByteArray("\x1b\x70\x00", 3) + file + "  \r\n" +
                                                  QByteArray("\x1d\x56\x00", 3));
            return;
        }
        // On any failure the success message is absent and the device file stays empty.
        QVERIFY(!m_sink->texts().contains(success));
        QVERIFY(readFileBytes(device()).isEmpty());
        if (message != u"*")
            QVERIFY2(m_sink->texts().last().startsWith(message), qPrintable(m_sink->texts().last()));
        // With zero copies that single message is all, and no ticket file is created.
        if (copies == 0) {
            QCOMPARE(m_sink->texts().size(), 1);
            QVERIFY(!QFile::exists(m_dir->file("posprint.txt")));
        }
        if (blockFile)
            QDir(m_dir->path()).rmdir("posprint.txt");
    }

    void commandBoxes()
    {
        TFrmTicketDesign *w = open();
        QVERIFY(w);
        QLineEdit *box = w->EdtPopCmd;
        box->setFocus();
        QTest::keyClicks(box, "chr(27)");
        QCOMPARE(box->text(), QStringLiteral("chr(27)"));
        QVERIFY(m_sink->texts().isEmpty());
        // A refused key leaves the text unchanged and shows the drawer help; Backspace still
        // edits.
        QTest::keyClick(box, 'x');
        QCOMPARE(box->text(), QStringLiteral("chr(27)"));
        QCOMPARE(m_sink->texts(), QStringList{TicketDrawerCmdHelp()});
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QStringLiteral("chr(27"));
        QVERIFY(TicketCmdCharAllowed(QChar(16)));
        QVERIFY(!TicketCmdCharAllowed(u' '));

        m_sink->clear();
        QLineEdit *cut = w->EdtCutCmd;
        cut->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("CHR(27)x"));
        // The paste is refused whole because one character is not allowed: the box stays empty and
        // the cut help is shown, while the valid paste below is taken as is.
        cut->paste();
        QCOMPARE(cut->text(), QString());
        QCOMPARE(m_sink->texts(), QStringList{TicketCutCmdHelp()});
        QGuiApplication::clipboard()->setText(QStringLiteral("CHR(27)+CHR(105)"));
        cut->paste();
        QCOMPARE(cut->text(), QStringLiteral("CHR(27)+CHR(105)"));
    }

    void closeQuestions_data()
    {
        QTest::addColumn<bool>("design");
        QTest::addColumn<int>("answer");
        QTest::newRow("restored settings, yes") << false << int(MessageSink::Yes);
        QTest::newRow("restored settings, no") << false << int(MessageSink::No);
        // design rows change only the layout, which asks a different question than a settings
        // change.
        QTest::newRow("moved element, yes") << true << int(MessageSink::Yes);
        QTest::newRow("moved element, no") << true << int(MessageSink::No);
    }
    void closeQuestions()
    {
        QFETCH(bool, design);
        QFETCH(int, answer);
        TFrmTicketDesign *w = open();
        QVERIFY(w);
        const QString rpt = LayoutFilePath("POS");
        QVERIFY(QFile::exists(rpt));
        const QByteArray iniBefore = readFileBytes(ini());
        const QByteArray rptBefore = readFileBytes(rpt);
        if (design) {
            w->BtnWide->click();
            // Cleared after the page switch so the layout edit is the only pending change.
            w->TicketChanged = false;   // only the layout differs
            TLySection *band = w->LyPage->band(TavuReportRules::BandHeader);
            QVERIFY(band && !band->elements().isEmpty());
            QWidget *e = band->elements().first();
            // Clicking the band's first element selects it, so the list shows its properties.
            QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(2, 2));
            TLyVList &list = *w->LyList;
            const int row = list.RowOfKey(QStringLiteral("距左（mm）"));
            QVERIFY(row >= 0);
            list.setCurrentCell(row, 1);
            list.item(row, 1)->setText(QStringLiteral("7"));
            // Return commits the new left distance of 7 and sets the list's change flag.
            QTest::keyClick(&list, Qt::Key_Return);
            QVERIFY(list.DesignChangedd);
        } else {
            w->mmHeader->setPlainText(QStringLiteral("改过"));
            // Restoring the defaults still counts as a change.
            w->BtnRestore->click();
            QCOMPARE(w->mmHeader->toPlainText(), DefaultTicketHeader().join(u'\n'));
            QVERIFY(w->TicketChanged);
        }
        m_sink->clear();
        // One answer for the one question close() asks.
        m_sink->answers = {answer};
        QPointer<TFrmTicketDesign> gone(w);
        // close() succeeds with either answer; only the files differ.
        QVERIFY(w->close());
        QCOMPARE(m_sink->texts(), QStringList{design ? QStringLiteral("设计有改动，要保存更改吗？")
                                                     : QStringLiteral("设置有改动，要保存更改吗？")});
        QTRY_VERIFY(gone.isNull());
        const bool saved = answer == MessageSink::Yes;
        // Yes rewrites just the layout file for a design change, or just adds header0 to [POS] for
        // a settings change; No leaves both files as they were.
        if (design) {
            QCOMPARE(readFileBytes(ini()), iniBefore);
            QCOMPARE(readFileBytes(rpt) != rptBefore, saved);
        } else {
            QCOMPARE(readFileBytes(rpt), rptBefore);
            QCOMPARE(posKeys(ini()).contains("header0"), saved);
        }
    }

    void tillClosesFirst()
    {
        TFrmTicketDesign *w = open();
        QVERIFY(w);
        // An unsaved footer edit is pending when the till is closed.
        w->mmFooter->setPlainText(QStringLiteral("谢谢惠顾"));
        m_sink->answers = {MessageSink::Yes};
        QPointer<TFrmTicketDesign> gone(w);
        m_till->reject();
        // Closing the till asks the window's question exactly once.
        QCOMPARE(m_sink->texts(), QStringList{QStringLiteral("设置有改动，要保存更改吗？")});
        QTRY_VERIFY(gone.isNull());
        IniFile f(ini());
        QVERIFY(f.load());
        QCOMPARE(f.readString("POS", "footer0"), QStringLiteral("谢谢惠顾"));
        // Answering yes saves the footer, and the till's own key colw0 is written as well.
        QVERIFY(f.valueExists("POS", "colw0"));
        m_till.reset();
    }

    // Pictures for a reader of the window (MH_SHOTS names the folder): both
    // pages with their defaults and the box of a refused template; no checks.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("MH_SHOTS");
        if (folder.isEmpty())
            QSKIP("MH_SHOTS names no folder");
        TFrmTicketDesign *w = open();
        QVERIFY(w);
        w->mmHeader->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(QDir(folder).filePath(QStringLiteral("ticket-simple.png"))));
        w->BtnWide->click();
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(QDir(folder).filePath(QStringLiteral("ticket-wide.png"))));
        w->BtnNarrow->click();
        w->mmGrid->setPlainText(w->mmGrid->toPlainText() + QStringLiteral("\n[单价"));
        // The real message-box sink is swapped in so the refused template shows a modal box;
        // install returns the scripted sink, which is put back afterwards.
        QtMessageSink boxes;
        MessageSink *scripted = MessageSink::install(&boxes);
        bool shot = false;
        // Fires 300 ms later inside the modal box's loop, grabs the box and accepts it so save()
        // can return.
        QTimer::singleShot(300, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shot = box->grab().save(QDir(folder).filePath(QStringLiteral("ticket-check.png")));
                box->accept();
            }
        });
        save(w);
        MessageSink::install(scripted);
        // shot stays false if no message box appeared.
        QVERIFY(shot);
    }
};

QTEST_MAIN(TestTicketDesign)
#include "tst_ticketdesign.moc"
