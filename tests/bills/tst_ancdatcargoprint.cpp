// The goods bill's print through the window on real books: its refusals, the
// body's text copy the run prints from, and a whole bill on the default sales
// layout printed to PDF and read back with poppler's tools.
#include "CargoBook.h"
#include "CargoLeaf.h"

#include "DbError.h"
#include "MessageSink.h"
#include "PrintBillValues.h"
#include "PrintDesign.h"
#include "PrintLayoutDefaults.h"
#include "PrintLayoutFile.h"
#include "TavuConsts.h"
#include "TavuPartsDBGrid.h"
#include "TavuPrint.h"
#include "TempProgramDir.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Returns only the program's standard output, read as UTF-8, after waiting at most 60000 ms. The
// error stream is dropped, so pdfinfo's or pdftotext's complaints never reach the comparisons, and
// a run that times out gives whatever output was readable by then.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Counts only visible top-level print designers, so a designer that was closed or hidden does not
// show up. The refusal test uses this to tell whether the missing-layout path opened one, and
// cleanup uses it to close those still open.
QList<TFrmPrintDesign *> designers()
{
    QList<TFrmPrintDesign *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<TFrmPrintDesign *>(w); d && d->isVisible())
            out << d;
    return out;
}

}  // namespace

// Each test opens its own book in m_b, prints into the temporary program folder, and reads the
// messages through the scripted sink installed by init and taken down by cleanup.
class TestAncDatCargoPrint : public QObject {
    Q_OBJECT

    TempProgramDir m_programDir;
    // Records each message the code shows, with its kind and text, instead of putting up a box;
    // cleared in init and again before each step whose messages are checked.
    ScriptedMessageSink m_sink;
    // The sink that install returned in init, put back in cleanup so the scripted sink never
    // outlives the test.
    MessageSink *m_before = nullptr;
    // The book under test, reset in cleanup so no test sees another's tables or goods.
    CargoBook m_b;

    // Sets the settings folder and ini file before constructing the window, then shows it at a
    // fixed size. Returns null when the window is never exposed, so each caller's QVERIFY(w) stops
    // the test there instead of driving a window that was never shown.
    std::unique_ptr<TFrmDatCargoLeaf> window()
    {
        // The book's open points the settings at its own folder: the test's instead.
        DBSetDir = m_programDir.path();
        // Pointing the ini file inside the temporary folder keeps the window's settings out of the
        // real program folder; cleanup clears both again.
        DBSetIni = m_programDir.file(QStringLiteral("DBSet.ini"));
        auto w = std::make_unique<TFrmDatCargoLeaf>(*m_b.book, QStringLiteral("FrmDatXSD"));
        w->resize(980, 560);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }
    // A sales bill of rows "code qty price money [SZ01..]" (sizes in garment books).
    void bill(int id, const QStringList &rows, const QString &trader = {})
    {
        // Every bill gets the same date; an empty trader is stored as SQL null rather than an
        // empty string.
        m_b.run(QStringLiteral("INSERT INTO XSD(billID, dateD, trader) VALUES(:i, '2026-03-01', :t)"),
                {{":i", id}, {":t", trader.isEmpty() ? DbValue::null() : DbValue(trader)}});
        for (const QString &r : rows) {
            // For example "K1 2 10 20 1 1" gives cargo K1, qty 2, price 10, money 20, then SZ01 =
            // 1 and SZ02 = 1. Fields from index 4 on fill size columns in order, k = 4 giving
            // SizeColumnName(1).
            const QStringList p = r.split(' ');
            QString cols = QStringLiteral("billID, cargo, qty, actPrice, actMoney, rowMark"),
                    vals = QStringLiteral(":i, :c, :q, :p, :m, :r");
            // The numeric fields are parsed and dereferenced without a check, so every row text
            // must hold valid numbers. rowMark becomes "备" plus the code, such as "备K1", which
            // bodyCopy expects in its first row.
            DbParams params{{":i", id}, {":c", p[0]}, {":q", *Currency::parse(p[1])}, {":p", *Currency::parse(p[2])},
                            {":m", *Currency::parse(p[3])}, {":r", QStringLiteral("备") + p[0]}};
            for (int k = 4; k < p.size(); ++k) {
                cols += QStringLiteral(", ") + SizeColumnName(k - 3);
                // The parameter takes its name from the field index, so sizes become :s4, :s5 and
                // so on, matching the column added just above.
                vals += QStringLiteral(", :s%1").arg(k);
                params.push_back({QStringLiteral(":s%1").arg(k), p[k].toInt()});
            }
            m_b.run(QStringLiteral("INSERT INTO XSDdtl(%1) VALUES(%2)").arg(cols, vals), params);
        }
    }
    // The texts of the recorded messages in the order shown; their kinds are dropped, so a test
    // that cares about the kind reads m_sink.log itself.
    QStringList messages() const
    {
        QStringList out;
        for (const auto &e : m_sink.log)
            out << e.text;
        return out;
    }
    static QStringList fieldNames(const Dataset &ds)
    {
        QStringList out;
        for (int i = 0; i < ds.FieldCount(); ++i)
            out << ds.Fields(i).fieldName();
        return out;
    }
    // The display text of every field in the row at position row, taken through rowIdAt rather
    // than by moving the cursor.
    static QStringList rowTexts(const Dataset &ds, int row)
    {
        QStringList out;
        for (int i = 0; i < ds.FieldCount(); ++i)
            out << ds.textAt(ds.rowIdAt(row), i);
        return out;
    }
    // Reads FBody.sizes grid titles starting at the SZ01 column, which assumes the size columns
    // are adjacent. The titles follow the body's current row: the tests see 90 to 130 on 童装 goods,
    // S to XL on 成人, and S01 to S05 on a code that is not registered.
    static QStringList sizeTitles(TFrmAncDatCargo &w)
    {
        QStringList out;
        const int first = w.bodyColumn(SizeColumnName(1));
        for (int k = 0; k < w.FBody.sizes; ++k)
            out << w.GrdBody->columnTitle(first + k);
        return out;
    }

private slots:
    // Set once for the whole run, before any window or print exists.
    void initTestCase()
    {
        // No CUPS server: the installed printers are none, whatever the machine has.
        qputenv("CUPS_SERVER", m_programDir.file(QStringLiteral("no-cupsd.sock")).toUtf8());
    }
    void init()
    {
        // The clock is pinned so every run sees the same now; cleanup resets it.
        Clock::setNow(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        // An empty target sends a print to the installed printers; tests that want a file set a
        // path after this.
        SetPdfTarget(QString());
        m_sink.log.clear();
        // install returns the sink it replaces, which cleanup puts back.
        m_before = MessageSink::install(&m_sink);
    }
    void cleanup()
    {
        // Designers left open by a test are closed here, so designers() starts empty in the next
        // test.
        for (TFrmPrintDesign *d : designers())
            d->close();
        MessageSink::install(m_before);
        m_b.reset();
        // window() set these globals, so they are cleared after the book is reset.
        DBSetDir.clear();
        DBSetIni.clear();
        Clock::reset();
    }

    // No rows, no layout file, no printer: each its message and no job; the
    // missing file opens the designer of the bill.
    void refusals()
    {
        QVERIFY(m_b.openGarment());
        m_b.goods("K1", "童衫", "童装");
        // Bill 1 has no rows; bill 2 has a single K1 row whose sizes SZ01 and SZ02 are 1.
        bill(1, {});
        bill(2, {"K1 2 10 20 1 1"});
        auto w = window();
        QVERIFY(w);
        const QString pdf = m_programDir.file(QStringLiteral("refused.pdf"));
        // With a PDF target set, any job that started would leave the file, so the file's absence
        // later shows that no refusal printed anything.
        SetPdfTarget(pdf);
        // The layout file does not exist yet, so the first print of a bill with rows takes the
        // missing-file path.
        const QString layout = LayoutFilePath(QStringLiteral("XSD"));

        w->DoLoadBill(1);
        w->ApplyActionStates();
        // The print action is enabled on an empty bill, so the refusal comes from the print itself
        // and opens no designer.
        QVERIFY(w->AcMainPrint->isEnabled());
        w->AcMainPrint->trigger();
        QCOMPARE(messages(), QStringList{"没有可打印的数据！"});
        QVERIFY(designers().isEmpty());

        // A closed body also counts as no data when DoPrintBill is called directly, giving the
        // same message a second time.
        w->tdBody.Close();
        w->DoPrintBill();
        QCOMPARE(messages(), (QStringList{"没有可打印的数据！", "没有可打印的数据！"}));

        w->DoLoadBill(2);
        w->ApplyActionStates();
        m_sink.log.clear();
        w->AcMainPrint->trigger();
        // The message carries the layout path with native separators, so it matches on each
        // platform.
        QCOMPARE(messages(), QStringList{QStringLiteral("未找到打印样式文件%1，无法打印。请先设计样式。")
                                             .arg(QDir::toNativeSeparators(layout))});
        const QList<TFrmPrintDesign *> opened = designers();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0]->DesignBill, QStringLiteral("XSD"));
        QVERIFY(!QFile::exists(pdf));

        // The designer wrote the default layout; without a printer the print stops before any job.
        opened[0]->close();
        // Closing the designer leaves the default layout in place, so the next print gets past the
        // file check.
        QVERIFY(QFile::exists(layout));
        // Without a target the print goes to a printer; under the CUPS setting there is none, so
        // exactly one Info message appears and no Errlog.txt is written.
        SetPdfTarget(QString());
        m_sink.log.clear();
        w->AcMainPrint->trigger();
        QCOMPARE(m_sink.log.size(), 1);
        QCOMPARE(m_sink.log[0].kind, MessageSink::Info);
        QCOMPARE(m_sink.log[0].text, QStringLiteral("联接打印机失败!"));
        QVERIFY(!QFile::exists(m_programDir.file(QStringLiteral("Errlog.txt"))));
    }

    // The text copy: the run's fields in order, each from the body field of
    // its name, the body back on its first row with its size titles.
    void bodyCopy_data()
    {
        QTest::addColumn<int>("trade");
        QTest::addColumn<bool>("setPrice");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("first");
        // With tag prices the copy also holds setPrice, discount and setMoney: 45 is qty 3 times
        // tag 15, and discount stays empty. Sizes 1 0 2 give qty 3, and the unused SZ04 and SZ05
        // read empty, not 0.
        QTest::newRow("garment, tag prices")
            << int(TIndustry::Garment) << true
            << QStringList{"id", "billID", "cargo", "cgName", "unit", "setPrice", "SZ01", "SZ02", "SZ03", "SZ04",
                           "SZ05", "qty", "actPrice", "actMoney", "discount", "setMoney", "rowMark", "sizeType"}
            << QStringList{"1", "1", "K1", "童衫", "件", "15", "1", "0", "2", "", "", "3", "10", "30", "", "45",
                           "备K1", "童装"};
        QTest::newRow("garment")
            << int(TIndustry::Garment) << false
            << QStringList{"id", "billID", "cargo", "cgName", "unit", "SZ01", "SZ02", "SZ03", "SZ04", "SZ05", "qty",
                           "actPrice", "actMoney", "rowMark", "sizeType"}
            << QStringList{"1", "1", "K1", "童衫", "件", "1", "0", "2", "", "", "3", "10", "30", "备K1", "童装"};
        // Food puts lotDate right after cargo and has no size or sizeType fields.
        QTest::newRow("food")
            << int(TIndustry::Food) << false
            << QStringList{"id", "billID", "cargo", "lotDate", "cgName", "unit", "qty", "actPrice", "actMoney",
                           "rowMark"}
            << QStringList{"1", "1", "K1", "2026-02-14", "童衫", "件", "3", "10", "30", "备K1"};
        QTest::newRow("spares")
            << int(TIndustry::Spares) << false
            << QStringList{"id", "billID", "cargo", "cgName", "unit", "qty", "actPrice", "actMoney", "rowMark"}
            << QStringList{"1", "1", "K1", "童衫", "件", "3", "10", "30", "备K1"};
    }
    void bodyCopy()
    {
        QFETCH(int, trade);
        QFETCH(bool, setPrice);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, first);
        const bool garment = TIndustry(trade) == TIndustry::Garment;
        // Only garment books pass through openGarment; the other trades open a plain book with the
        // same tag-price choice.
        QVERIFY(garment ? m_b.openGarment(setPrice) : m_b.openPlain(TIndustry(trade), setPrice));
        m_b.goods("K1", "童衫", "童装", "15");
        // Z9 is never registered as goods, which is why its copied name is empty.
        m_b.goods("A1", "外套", "成人", "30");
        bill(1, garment ? QStringList{"K1 3 10 30 1 0 2", "A1 1 20 20 0 1", "Z9 1 5 5 1"}
                        : QStringList{"K1 3 10 30", "A1 1 20 20", "Z9 1 5 5"});
        if (TIndustry(trade) == TIndustry::Food) {
            m_b.run("UPDATE XSDdtl SET lotDate = '2026-02-14' WHERE cargo = 'K1'");
            // A1 gets the 1900-01-01 date, which the copy turns into null.
            m_b.run("UPDATE XSDdtl SET lotDate = '1900-01-01' WHERE cargo = 'A1'");
        }
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        // On the unregistered Z9 row the size titles are the plain S01 to S05; after the copy they
        // must follow K1 on the first row.
        w->tdBody.Last();
        if (garment)
            QCOMPARE(sizeTitles(*w), (QStringList{"S01", "S02", "S03", "S04", "S05"}));

        w->FillPrintDataSet();
        QCOMPARE(fieldNames(w->tdPrintDS), fields);
        QCOMPARE(w->tdPrintDS.RecordCount(), 3);
        QCOMPARE(rowTexts(w->tdPrintDS, 0), first);
        // Body order; goods not registered have no name.
        const int cargo = w->tdPrintDS.FieldByName("cargo").index(), name = w->tdPrintDS.FieldByName("cgName").index();
        QCOMPARE(w->tdPrintDS.textAt(w->tdPrintDS.rowIdAt(1), cargo), QStringLiteral("A1"));
        QCOMPARE(w->tdPrintDS.textAt(w->tdPrintDS.rowIdAt(2), name), QString());
        if (const DataField *lot = w->tdPrintDS.FindField("lotDate"))
            QVERIFY(w->tdPrintDS.valueAt(w->tdPrintDS.rowIdAt(1), lot->index()).isNull());   // the no-batch date
        QCOMPARE(w->tdBody.RecNo(), 1);
        QVERIFY(!w->tdBody.ControlsDisabled());
        if (garment)
            QCOMPARE(sizeTitles(*w), (QStringList{"90", "100", "110", "120", "130"}));

        // A second copy starts empty.
        w->tdBody.Next();
        w->FillPrintDataSet();
        QCOMPARE(w->tdPrintDS.RecordCount(), 3);
        QCOMPARE(w->tdBody.RecNo(), 1);
    }

    // A copy stopped at its second row (the print dataset refusing the
    // post): the message, and the body's views work again, their titles
    // following the row it stopped on.
    void failingCopyGivesTheBodyBack()
    {
        QVERIFY(m_b.openGarment());
        m_b.goods("K1", "童衫", "童装");
        m_b.goods("A1", "外套", "成人");
        // Two K1 rows around an A1 row, so the body's qty footer is 3 and the row the copy stops
        // on is the adults' one.
        bill(1, {"K1 1 10 10 1", "A1 1 20 20 0 1", "K1 1 10 10 1"});
        // The layout file is written before the window opens, so the print gets past the
        // missing-file check and reaches the copy.
        BuildDefaultReportFile(m_b.book->tdPrint, "XSD", TIndustry::Garment, LayoutSettingsOf(*m_b.book));
        const QString pdf = m_programDir.file(QStringLiteral("failed.pdf"));
        SetPdfTarget(pdf);
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(1);
        w->ApplyActionStates();
        w->FillPrintDataSet();
        // The hook stays on the dataset through the refill that the print triggers, and throws
        // once it holds two records.
        w->tdPrintDS.BeforePost = [](Dataset &ds) {
            if (ds.RecordCount() == 2)
                throw DbError(DbError::TooLong, QStringLiteral("写不下了"));
        };
        w->tdBody.Last();
        QCOMPARE(sizeTitles(*w), (QStringList{"90", "100", "110", "120", "130"}));
        w->AcMainPrint->trigger();
        // Only the DbError's text is shown, with no prefix.
        QCOMPARE(messages(), QStringList{"写不下了"});
        QVERIFY(!w->tdBody.ControlsDisabled());
        QVERIFY(!QFile::exists(pdf));
        // The body is left on row 2, the A1 row the copy stopped on, so its titles are the adults'
        // S to XL with an empty fifth one.
        QCOMPARE(w->tdBody.RecNo(), 2);
        QCOMPARE(sizeTitles(*w), (QStringList{"S", "M", "L", "XL", ""}));
        w->tdBody.Last();
        QCOMPARE(sizeTitles(*w), (QStringList{"90", "100", "110", "120", "130"}));
        // The footer still sums all three rows, so the failed copy changed no body values.
        QCOMPARE(w->GrdBody->footerText(w->bodyColumn("qty")), QStringLiteral("3"));

        // The next print goes through.
        w->tdPrintDS.BeforePost = nullptr;
        m_sink.log.clear();
        w->AcMainPrint->trigger();
        QCOMPARE(messages(), QStringList());
        QVERIFY(QFile::exists(pdf));
    }

    // A garment bill of two series on the default sales layout, printed to
    // PDF: the count on every page is the pages printed; totals and capitals
    // on the last page, the head's values on the first.
    void pdfOfTheDefaultLayout_data()
    {
        // On the default layout 40 rows fit one page and 70 need two.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("40 rows") << 40 << 1;
        QTest::newRow("70 rows") << 70 << 2;
    }
    void pdfOfTheDefaultLayout()
    {
        // Skips rather than fails when the poppler tools are missing, since the checks below read
        // the PDF only through them.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
        QFETCH(int, rows);
        QFETCH(int, pages);
        QVERIFY(m_b.openGarment());
        // The trader record has the same name as the bill's trader; the requery below makes the
        // window see it.
        m_b.run("INSERT INTO tNeter(neter, defType, tAdd, tTel, tMan) VALUES('城东服装店', 3, '东大街8号', '0571-1234', '李明')");
        m_b.book->tdNeter.Requery();
        QStringList lines;
        // Series alternate in the body; the print orders them by series and code.
        for (int i = 1; i <= rows; ++i) {
            // Odd i gives kids' codes K001, K003 and so on, each qty 3 at 10 = 30 with sizes 1 0
            // 2; even i gives adults' A002 and so on, qty 2 at 25 = 50 with sizes 0 1 1. With 40
            // rows that is 20 × 30 + 20 × 50 = 1600.
            const bool kids = i % 2;
            const QString code = QStringLiteral("%1%2").arg(kids ? "K" : "A").arg(i, 3, 10, QLatin1Char('0'));
            m_b.goods(code, kids ? "童衫" : "外套", kids ? "童装" : "成人");
            lines << (kids ? QStringLiteral("%1 3 10 30 1 0 2").arg(code) : QStringLiteral("%1 2 25 50 0 1 1").arg(code));
        }
        bill(12, lines, "城东服装店");
        BuildDefaultReportFile(m_b.book->tdPrint, "XSD", TIndustry::Garment, LayoutSettingsOf(*m_b.book));
        auto w = window();
        QVERIFY(w);
        w->DoLoadBill(12);
        w->ApplyActionStates();
        // The head values are typed into the window rather than stored, and each must appear on
        // the first page only.
        w->DbfdateD->setStoredDate(QDate(2026, 3, 1));
        w->Dbfproof->setText("Y-77");
        w->Dbfremark->setText("月底结清");
        w->SelectStoredText(w->DbfStaff, "王芳");
        w->SelectStoredText(w->DbfStock, "总店");
        w->SelectStoredText(w->DbfStype, "批发");
        w->tdBody.Last();
        const QString pdf = m_programDir.file(QStringLiteral("xsd-%1.pdf").arg(rows));
        SetPdfTarget(pdf);

        w->AcMainPrint->trigger();
        QCOMPARE(messages(), QStringList());
        // The print returns both the body and the print dataset to their first row, even though
        // the body was on its last row.
        QCOMPARE(w->tdBody.RecNo(), 1);
        QCOMPARE(w->tdPrintDS.RecNo(), 1);
        const QString info = run("pdfinfo", {pdf});
        // pdfinfo reports the page count on a "Pages:" line, which is the only number read back
        // from it.
        const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
        QVERIFY2(m.hasMatch(), qPrintable(info));
        QCOMPARE(m.captured(1).toInt(), pages);

        const QString money = w->GrdBody->footerText(w->bodyColumn("actMoney"));
        // The capitals come from the grid's money footer, so the PDF must show the same total in
        // words.
        const QString capitals = AmountTextToCapitals(money);
        QCOMPARE(money, rows == 40 ? QStringLiteral("¥1600.00") : QStringLiteral("¥2800.00"));
        for (int p = 1; p <= pages; ++p) {
            // -f and -l limit the text to page p, -layout keeps columns on their lines, and "-"
            // writes the text to standard output.
            const QString text = run("pdftotext", {"-layout", "-f", QString::number(p), "-l", QString::number(p), pdf, "-"});
            // The page counter "第 p 页，共 N 页" may have spaces around its numbers once it is turned
            // into text.
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("第\\s*%1\\s*页，共\\s*%2\\s*页").arg(p).arg(pages))),
                     qPrintable(text));
            QVERIFY(text.contains("销售单"));
            QVERIFY(text.contains("XSD"));
            QCOMPARE(text.contains("合计人民币大写："), p == pages);
            QCOMPARE(text.contains(capitals), p == pages);
            QCOMPARE(text.contains(money), p == pages);
            for (const char *head : {"2026-03-01", "Y-77", "月底结清", "王芳", "总店", "批发", "城东服装店"})
                QVERIFY2(text.contains(QString::fromUtf8(head)) == (p == 1), head);
        }
        // Sorted by series and code: every adults' row before the first kids' row.
        const QString all = run("pdftotext", {"-layout", pdf, "-"});
        // rows is even, so A followed by rows, such as A040, is the highest adults' code; it must
        // come before K001, the lowest kids' code.
        QVERIFY(all.indexOf(QStringLiteral("A%1").arg(rows, 3, 10, QLatin1Char('0'))) < all.indexOf("K001"));
        QVERIFY(all.contains(QRegularExpression("S\\s+M\\s+L\\s+XL")));
        QVERIFY(all.contains(QRegularExpression("90\\s+100\\s+110\\s+120\\s+130")));
        // When MH_PRINT_RENDER_DIR is set, the PDF is copied there under its own file name so it
        // can be looked at after the run.
        if (!qEnvironmentVariableIsEmpty("MH_PRINT_RENDER_DIR"))
            QFile::copy(pdf, QDir(qEnvironmentVariable("MH_PRINT_RENDER_DIR")).filePath(QFileInfo(pdf).fileName()));
    }
};

QTEST_MAIN(TestAncDatCargoPrint)
#include "tst_ancdatcargoprint.moc"
