// The stock-taking window and the scanner-file dialog on real books: counts
// kept by save and dropped by exit, a conflicting save, the calculation's
// question and refusal, size titles following the row, the scanner import
// with its list of unusable lines, and the dialog's format box and OK rules.
#include "FileDialogAnswer.h"
#include "FixtureScript.h"
#include "ModScanText.h"
#include "PanMain.h"
#include "pos/PosBook.h"
#include "registers/WizardDrive.h"

#include "GbkCodec.h"
#include "MessageSink.h"
#include "ProgramDir.h"
#include "TavuPartsDBGrid.h"
#include "TestFiles.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The stock label shown to the window; the calculation question quotes it.
const QString kPlace = QStringLiteral("门店一");

// The bill number chooses which stored counts load; date and place are set on the labels before
// OpenCounts, and the calculation question below quotes them.
std::unique_ptr<TFrmPanMain> openTool(PosBook &pb, int billId = 10)
{
    auto w = std::make_unique<TFrmPanMain>(pb.book());
    w->FPanBillID = billId;
    w->LblDateD->setText(QStringLiteral("2026-03-10"));
    w->LblStock->setText(kPlace);
    w->OpenCounts();
    return w;
}

void addCount(TFrmPanMain &w, const QString &cargo, const QString &qty)
{
    // The row is posted to the dataset only; nothing reaches the table until a save.
    w.tdPan.Append();
    w.tdPan.FieldByName("cargo").setAsString(cargo);
    w.tdPan.FieldByName("qty").setAsCurrency(*Currency::parse(qty));
    w.tdPan.Post();
}

QStringList countsOf(TFrmPanMain &w)
{
    QStringList out;
    // Rows are read by position through their row ids, so the current record is not moved;
    // sizeTitlesFollowTheRow relies on where the current record is.
    for (int pos = 0; pos < w.tdPan.RecordCount(); ++pos) {
        const int row = w.tdPan.rowIdAt(pos);
        out << w.tdPan.valueAt(row, w.tdPan.FieldByName("cargo").index()).toString() + u'|' +
                   StockCellText(w.tdPan.valueAt(row, w.tdPan.FieldByName("qty").index()));
    }
    return out;
}

QStringList storedCounts(PosBook &pb)
{
    QStringList out;
    // Reads the table directly, bill 10 in the order rows were stored, apart from the window.
    DbStatement st(pb.conn(), QStringLiteral("SELECT cargo, qty FROM SPSdtl WHERE billID = 10 ORDER BY id"));
    while (st.next())
        out << st.value(0).toString() + u'|' + StockCellText(st.value(1));
    return out;
}

QStringList titles(TFrmPanMain &w)
{
    QStringList out;
    // The titles the five size columns carry now, for the current row.
    for (int k = 1; k <= 5; ++k)
        out << w.GrdPan->columnTitle(w.GrdPan->columnOfField(SizeColumnName(k)));
    return out;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // An empty path is returned if the file cannot be written, and the load that uses it then
    // fails.
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

QByteArray utf16le(const QString &text)
{
    // The byte-order mark, then each UTF-16 unit's two bytes as QString holds them.
    QByteArray b("\xFF\xFE", 2);
    b.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return b;
}

}  // namespace

class TestPanMain : public QObject {
    Q_OBJECT
private slots:
    // Save writes the counts and closes the window with Rejected, as no bill is picked; Clear then
    // Exit leaves the stored counts as saved.
    void savedCountsComeBackAndExitDropsChanges()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        {
            auto w = openTool(pb);
            addCount(*w, "F1", "3.5");
            addCount(*w, "F2", "1");
            QCOMPARE(storedCounts(pb), QStringList{});   // nothing before the save
            w->AcSave->trigger();
            QCOMPARE(w->result(), int(QDialog::Rejected));
        }
        QCOMPARE(storedCounts(pb), (QStringList{"F1|3.5", "F2|1"}));
        {
            auto w = openTool(pb);
            QCOMPARE(countsOf(*w), (QStringList{"F1|3.5", "F2|1"}));
            addCount(*w, "F3", "2");
            w->AcClear->trigger();
            QCOMPARE(countsOf(*w), QStringList{});
            w->AcExit->trigger();
        }
        {
            auto w = openTool(pb);
            QCOMPARE(countsOf(*w), (QStringList{"F1|3.5", "F2|1"}));
            // Another bill's counts are its own.
            auto other = openTool(pb, 11);
            QCOMPARE(countsOf(*other), QStringList{});
        }
        // Save, clear and exit ask nothing and warn nothing.
        QCOMPARE(sink.texts(), QStringList{});
    }

    void conflictingSaveKeepsTheCountsOnScreen()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        pb.run({"INSERT INTO SPSdtl(billID, cargo, qty) VALUES(10, 'F1', 1)"});
        auto w = openTool(pb);
        // Another computer changes the row meanwhile.
        pb.run({"UPDATE SPSdtl SET qty = 9 WHERE billID = 10"});
        w->tdPan.First();
        w->tdPan.Edit();
        w->tdPan.FieldByName("qty").setAsCurrency(Currency::fromInt(4));
        w->tdPan.Post();
        addCount(*w, "F2", "2");
        w->AcSave->trigger();
        // One warning about another computer; the edits stay on screen still pending, the table
        // keeps 9 and the window stays open.
        QCOMPARE(sink.count(MessageSink::Warning), 1);
        QVERIFY2(sink.texts().first().contains(QStringLiteral("其他计算机")), qPrintable(sink.texts().first()));
        QCOMPARE(countsOf(*w), (QStringList{"F1|4", "F2|2"}));
        QVERIFY(w->tdPan.UpdatesPending());
        QCOMPARE(storedCounts(pb), QStringList{"F1|9"});
        QCOMPARE(w->result(), 0);
    }

    void calculationAsksThenBooks()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        // The receiving bill's header must already exist for the calculation to run.
        pb.run({"INSERT INTO JHD(billID, dateD, stock, trader) VALUES(10, '2026-03-10', '门店一', '盘点')"});
        auto w = openTool(pb);
        addCount(*w, "F1", "14");
        addCount(*w, "F2", "0.5");
        sink.answers = {MessageSink::No};
        w->AcCalc->trigger();
        // The question quotes the place, the date and the counts' total, 14 + 0.5 = 14.5.
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("确定“门店一”在2026-03-10这一天的全部库存数为14.5，并按此计算差异存入进货单吗？")});
        // Answering No still writes the counts but books no differences.
        QCOMPARE(storedCounts(pb), (QStringList{"F1|14", "F2|0.5"}));   // the counts stay written
        QCOMPARE(pb.conn().scalar("SELECT count(*) FROM JHDdtl WHERE billID = 10").toInt(), 0);
        sink.clear();
        sink.answers = {MessageSink::Yes};
        w->AcCalc->trigger();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // With Yes the window accepts and the bill's rows carry the differences, here -3.5 for F2.
        QCOMPARE(pb.conn().scalar("SELECT qty FROM JHDdtl WHERE billID = 10 AND cargo = 'F2'").value<Currency>(), *Currency::parse("-3.5"));

        // No counts: the other question.
        sink.clear();
        // With no counts the question instead says the stock is zero.
        auto empty = openTool(pb);
        empty->AcClear->trigger();
        sink.answers = {MessageSink::No};
        empty->AcCalc->trigger();
        QCOMPARE(sink.texts(),
                 QStringList{QStringLiteral("没录入任何内容，这表明“门店一”在2026-03-10这一天的库存为0，确定如此，并按此计算差异存入进货单吗？")});
    }

    void unsavedBillIsRefused()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        // Bill 77 has no header, so after Yes the calculation is refused with that message, the
        // window stays open and nothing is staged.
        auto w = openTool(pb, 77);
        addCount(*w, "F1", "1");
        sink.answers = {MessageSink::Yes};
        w->AcCalc->trigger();
        QCOMPARE(sink.texts().last(), QStringLiteral("请先保存这张进货单，再执行盘点计算。"));
        QCOMPARE(w->result(), 0);
        QCOMPARE(pb.conn().scalar("SELECT count(*) FROM SPStmp").toInt(), 0);
    }

    void sizeTitlesFollowTheRow()
    {
        ScriptedMessageSink sink;
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        // The three rows belong to different cargo, and the size titles change with the current
        // row; NEW gets the plain S01 to S05.
        pb.run({"INSERT INTO SPSdtl(billID, cargo, SZ01, SZ02, SZ03, SZ04, SZ05, qty) VALUES(10, 'G1', 1, 0, 0, 0, 0, 1), "
                "(10, 'g2', 0, 2, 0, 0, 0, 2), (10, 'NEW', 0, 0, 0, 0, 1, 1)"});
        auto w = openTool(pb);
        w->tdPan.First();
        QCOMPARE(titles(*w), (QStringList{"S", "M", "L", "XL", "XXL"}));
        w->tdPan.Next();
        QCOMPARE(titles(*w), (QStringList{"28", "29", "30", "31", "32"}));
        w->tdPan.Next();
        QCOMPARE(titles(*w), (QStringList{"S01", "S02", "S03", "S04", "S05"}));
        // The quantity is the sizes' sum, read-only in the grid.
        QVERIFY(w->GrdPan->Column(w->GrdPan->columnOfField("qty")).readOnly);
        // The current row is NEW: SZ02 becomes 4 beside its SZ05 of 1, so qty is 5, and the footer
        // sums 1 + 2 + 5 = 8.
        w->tdPan.Edit();
        w->tdPan.FieldByName("SZ02").setAsInteger(4);
        w->tdPan.Post();
        QCOMPARE(w->tdPan.FieldByName("qty").AsCurrency(), Currency::fromInt(5));
        QCOMPARE(w->GrdPan->footerText(w->GrdPan->columnOfField("qty")), QStringLiteral("8"));
    }

    void scannerImportListsUnusableLines()
    {
        ScriptedMessageSink sink;
        QTemporaryDir dir;
        // The program folder is pointed at the temporary folder, so the list of unusable lines
        // lands there; reset makes ProgramDir read the variable again.
        qputenv("MH_PROGRAM_DIR", dir.path().toUtf8());
        ProgramDir::reset();
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Garment));
        auto w = openTool(pb);
        // Barcode column 1 and quantity column 0 mean one piece a line. The two lines that cannot
        // be decoded go to the list, each with quantity 1, GBK-encoded with CRLF line ends.
        w->ImportScanLines({"G1-M-1234", "G1-M-1234", "G1-L-12", "G1-L-12", "条码?", "6901"}, 1, 0);
        QCOMPARE(countsOf(*w), QStringList{"G1|3"});
        const QString list = dir.filePath(QStringLiteral("导入不成功条码.txt"));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("共有 2 行数据由于不能识别，未导入。未导入文本保存在文件 %1 中。").arg(list)});
        QCOMPARE(readFileBytes(list), Gbk::encode(QStringLiteral("条码?,1\r\n6901,1\r\n")));
        qunsetenv("MH_PROGRAM_DIR");
        ProgramDir::reset();

        // A garment book without series cannot decode.
        sink.clear();
        // With no size series the book cannot decode any barcode: one message and the counts stay
        // as they were.
        pb.run({"DELETE FROM sysSizeType"});
        pb.book().tdSize.Requery();
        w->ImportScanLines({"G1-M-1234"}, 1, 0);
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("尺码设置中，未启用条码设置，无法解析条码文本。")});
        QCOMPARE(countsOf(*w), QStringList{"G1|3"});
    }

    void excelImportPostsThroughTheRowRules()
    {
        ScriptedMessageSink sink;
        // Every question, including the wizard's, is answered Yes.
        sink.defaultAnswer = MessageSink::Yes;   // the wizard's "列匹配准确无误……" question
        QTemporaryDir dir;
        qputenv("MH_PROGRAM_DIR", dir.path().toUtf8());
        ProgramDir::reset();
        // A header and four rows; F3's quantity is not a number and fails, and F1's two rows stay
        // separate.
        const QString script = writeFile(dir, "make.py",
                                         "import sys, openpyxl\n"
                                         "wb = openpyxl.Workbook(); ws = wb.active\n"
                                         "for r in [['货号', '数量'], ['F1', 3], ['F2', 1.5], ['F3', 'abc'], ['F1', 2]]: ws.append(r)\n"
                                         "wb.save(sys.argv[1] + '/counts.xlsx')\n");
        // Returns the script's failure text, empty on success.
        const QString failed = runFixtureScript(script, dir.path());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Spares));
        auto w = openTool(pb);
        // The open dialog picks the workbook, then the wizard pairs by name.
        DialogSeen seen;
        answerDialog(seen, dir.filePath("counts.xlsx"));
        WizardDrive drive;
        w->AcImExcel->trigger();
        QCOMPARE(seen.title, QStringLiteral("选择文件"));
        QVERIFY(drive.driven);
        QCOMPARE(countsOf(*w), (QStringList{"F1|3", "F2|1.5", "F1|2"}));
        QCOMPARE(sink.texts().last(),
                 QStringLiteral("导入完成！共导入3行数据。另有1行数据导入不成功。\r\r未导入数据保存在沐禾程序临时文件夹中。"));
        // The footer sums the three imported rows: 3 + 1.5 + 2 = 6.5.
        QCOMPARE(w->GrdPan->footerText(w->GrdPan->columnOfField("qty")), QStringLiteral("6.5"));
        qunsetenv("MH_PROGRAM_DIR");
        ProgramDir::reset();
    }

    void foodToolShowsBatchColumn()
    {
        PosBook pb;
        QVERIFY(pb.open(TIndustry::Food));
        auto w = openTool(pb);
        // A food book adds the batch column, after the cargo column.
        const int lot = w->GrdPan->columnOfField("lotDate");
        QVERIFY(lot > 0);
        QCOMPARE(w->GrdPan->columnTitle(lot), QStringLiteral("日期批号"));
        QCOMPARE(w->GrdPan->columnTitle(0), QStringLiteral("货号"));
        QCOMPARE(w->GrdPan->footerText(0), QStringLiteral("合计"));
        // The cargo column offers one pick per cargo record in the book.
        QCOMPARE(w->GrdPan->Column(0).pickList.size(), pb.book().tdCargo.RecordCount());
    }

    void scanDialog_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("formatShown");
        QTest::newRow("bare barcodes, GBK") << Gbk::encode(QStringLiteral("条码1\r\n6901\r\n")) << QStringList{"条码1", "6901"} << false;
        QTest::newRow("UTF-8 mark, comma") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("条码1,2\n6901,3\n").toUtf8()
                                           << QStringList{"条码1,2", "6901,3"} << true;
        QTest::newRow("UTF-16LE mark, tab") << utf16le(QStringLiteral("条码1\t2\r\n")) << QStringList{"条码1\t2"} << true;
        // Big-endian by hand: the mark, then each unit's high byte before its low byte.
        QTest::newRow("UTF-16BE mark, blank") << [] {
            QByteArray b("\xFE\xFF", 2);
            for (QChar c : QStringLiteral("条码 2"))
                b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
            return b;
        }() << QStringList{"条码 2"} << true;
    }
    void scanDialog()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(bool, formatShown);
        ScriptedMessageSink sink;
        QTemporaryDir dir;
        TFrmModScanText dlg;
        dlg.show();
        // The format box is hidden until a file shows a separator.
        QVERIFY(!dlg.GrbFormat->isVisible());
        // Set before loading; a file of bare barcodes still reports barcode column 1 and no
        // quantity column.
        dlg.eBarcode->setValue(3);
        dlg.eQty->setValue(2);
        QVERIFY(dlg.LoadFile(writeFile(dir, "scan.txt", bytes)));
        QCOMPARE(dlg.lines(), lines);
        QCOMPARE(dlg.GrbFormat->isVisible(), formatShown);
        if (!formatShown) {
            // Hidden: barcode 1, one piece a line.
            QCOMPARE(dlg.barcodeColumn(), 1);
            QCOMPARE(dlg.qtyColumn(), 0);
            dlg.BtnOKClick();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            return;
        }
        // The same column for barcode and quantity is refused with a message and the dialog stays
        // open.
        dlg.eBarcode->setValue(1);
        dlg.eQty->setValue(1);
        dlg.BtnOKClick();
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("数量所在列，不可能是条码所在列本身！")});
        QVERIFY(dlg.isVisible());
        dlg.eQty->setValue(2);
        dlg.BtnOKClick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.qtyColumn(), 2);
    }

    void emptyScanDialogIsCancel()
    {
        ScriptedMessageSink sink;
        TFrmModScanText dlg;
        dlg.show();
        // With no file loaded, OK closes as a cancel without any message.
        dlg.BtnOKClick();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(sink.texts(), QStringList{});
    }
};

QTEST_MAIN(TestPanMain)
#include "tst_panmain.moc"
