// The statistics' result tool bar on real opened books: the actions by the
// query rights, the printed result (PDF read back by pdftotext, a recording
// canvas for the layout), the workbook with its pictures (read back by
// openpyxl), the comparison items, and opening the bill behind a row
// through the main window's registry.
#include "PdfText.h"

#include "AncQSumMoney.h"
#include "AncQryOpenBill.h"
#include "AncQryOutput.h"
#include "AncQryPrint.h"
#include "Clock.h"
#include "Dataset.h"
#include "FileDialogAnswer.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "OpenpyxlView.h"
#include "QryTestBills.h"
#include "QryTestRun.h"
#include "QryTestWindows.h"
#include "TavuPartsPYComboBox.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"
#include "TempProgramDir.h"
#include "common/MemoryDataset.h"
#include "qeMain.h"

#include <QAction>
#include <QDateEdit>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Triggers the print action and answers its preview: once painted, its print button.
void printThroughPreview(TFrmAncQry &w, const char *shotName)
{
    // The timer is started before the print action is triggered, so it is already polling every 50
    // ms when the preview appears, even if the trigger call only returns after the preview closes.
    auto *timer = new QTimer(&w);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, shotName] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *dlg = qobject_cast<QPrintPreviewDialog *>(top);
            auto *view = dlg ? dlg->findChild<QPrintPreviewWidget *>() : nullptr;
            // A preview counts as ready only when it is visible and its view reports at least one
            // page; until then each tick skips it and keeps waiting.
            if (!dlg || !dlg->isVisible() || !view || view->pageCount() == 0)
                continue;
            // Stopping first keeps a later tick from handling the same dialog again while the
            // print button's work is still running.
            timer->stop();
            shot(*dlg, shotName);
            // The button is matched by its translated text in the QPrintPreviewDialog context, so
            // the lookup follows whatever translation is loaded.
            const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
            for (QAction *a : dlg->findChildren<QAction *>())
                if (a->text() == print)
                    a->trigger();
            if (dlg->isVisible())
                dlg->reject();   // no print button found: the test sees no file
            // deleteLater rather than delete, because this code is running inside the timer's own
            // timeout slot.
            timer->deleteLater();
            return;
        }
    });
    timer->start(50);
    w.AcMainPrint->trigger();
}

// Sales on three days; the last day's rows sum to whole money only in fen.
bool fillForPrint(Book &b)
{
    // The third number of each goods line is its amount. The footer confirms this:
    // 30+50+10.5+33.33+33.33+33.34 = 190.50, and the quantities 3+5+1+1+1+1 = 12.
    b.fx.addBills({{"XSD", 1, day("2026-12-01"), "仓库", "客户丙", {{"A01", 3, 30}, {"B01", 5, 50}}},
                   {"XSD", 2, day("2026-12-10"), "仓库", "客户丙", {{"A01", 1, 10.5}}},
                   {"XSD", 3, day("2026-12-12"), "仓库", "客户丙", {{"C01", 1, 33.33}, {"C01", 1, 33.33}, {"C01", 1, 33.34}}}});
    return fill(b);
}

// The first page of a PDF as a picture for the closing note, when asked for.
void pageShot(const QString &pdf, const char *name)
{
    // Nothing is rendered unless MH_SHOT_DIR is set and can be created. pdftoppm renders page 1
    // only, at 80 dpi, into one PNG named after name. Its exit code is ignored, so a failed render
    // does not fail the test.
    const QString dir = qEnvironmentVariable("MH_SHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                        QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                        QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                                                        QDir(dir).filePath(QLatin1String(name))});
}

// A small dataset of n rows and the given fields, all numbers 12345.5 but the first ("R1" ...).
void makeRows(Dataset &ds, const QStringList &fields, int rows)
{
    // The first field is text and all the others are floats, each with size 20.
    QList<DataFieldDef> defs;
    for (int i = 0; i < fields.size(); ++i)
        defs << DataFieldDef(fields[i], i == 0 ? DbType::Text : DbType::Float, 20);
    QList<QVariantList> values;
    for (int r = 1; r <= rows; ++r) {
        // Row labels run R1, R2, and so on; pagesRepeatTitles counts them on the printed pages.
        QVariantList row{QStringLiteral("R%1").arg(r)};
        for (int i = 1; i < fields.size(); ++i)
            row << 12345.5;
        values << row;
    }
    makeMemoryDataset(ds, defs, values);
}

// Writes a 40×30 blue JPEG, creating its folder first. A failed save stops the calling test
// through QVERIFY's early return.
void writePicture(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(path, "JPEG"));
}


// A money statistics window bound to "FrmQrySumFKD" with the FKD leaf. excelWithoutQuestion's
// "money" row uses it together with the FKD row it inserts.
class TFrmQryMoneyTest : public TFrmAncQSumMoney {
public:
    explicit TFrmQryMoneyTest(TBookState &book) : TFrmAncQSumMoney(book, QStringLiteral("FrmQrySumFKD"), AncQrySumLeaf(QStringLiteral("FKD"))) {}
};

}  // namespace

// Each test builds its own book and windows. init and cleanup pin and release the clock and the
// PDF target around every test.
class TestQryOutput : public QObject {
    Q_OBJECT

private slots:
    // The pinned time 2026-12-17 09:05:07 is where the expected "打印时间" text and the range's end
    // come from. The expected ranges start one month earlier, on 2026-11-17.
    void init() { Clock::setNow(QDateTime(day("2026-12-17"), QTime(9, 5, 7))); }
    void cleanup()
    {
        // The PDF target is cleared so that a later print does not go into a temporary folder that
        // is already gone.
        Clock::reset();
        SetPdfTarget(QString());
    }

    // ------------------------------------------------------------ rights

    void actionStates_data()
    {
        // The four data rows cover every combination of the two rights.
        QTest::addColumn<bool>("print");
        QTest::addColumn<bool>("exportt");
        QTest::newRow("neither") << false << false;
        QTest::newRow("print only") << true << false;
        QTest::newRow("export only") << false << true;
        QTest::newRow("both") << true << true;
    }

    void actionStates()
    {
        QFETCH(bool, print);
        QFETCH(bool, exportt);
        // The main window has to exist because its actionStatesApplied signal is what makes the
        // query windows re-read their rights.
        TFormRegistry reg;
        TFrmMain main(reg);
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        // A single-user book: everything on.
        TFrmQrySumTest w(b.state);
        w.show();
        // Before any right changes, the checked actions all start enabled.
        for (QAction *a : {w.AcMainPrint, w.AcMainExport, w.AcMainExcel, w.AcMainReQuery, w.AcMainHelp})
            QVERIFY(a->isEnabled());

        // The last two values of a RightQ row are the print and export rights, as the comparisons
        // below show. Row 1 gets the opposite values, so a window that read the wrong row would
        // fail in every data row.
        b.state.RightQ[0] = {true, true, print, exportt};
        b.state.RightQ[1] = {true, true, !print, !exportt};   // another window's row
        emit main.actionStatesApplied();                       // as the main window does after a login
        QCOMPARE(w.AcMainPrint->isEnabled(), print);
        QCOMPARE(w.AcMainExport->isEnabled(), exportt);
        // The Excel action follows the export right, not a right of its own.
        QCOMPARE(w.AcMainExcel->isEnabled(), exportt);
        // Picture, re-query and help stay on whatever the query rights say.
        QVERIFY(w.AcMainShowPicture->isEnabled() && w.AcMainReQuery->isEnabled() && w.AcMainHelp->isEnabled());
        // The pure mapping function must agree with what the window applied.
        const TQryActionStates s = AncQryActionStates({false, false, print, exportt});
        QCOMPARE(s.print, print);
        QCOMPARE(s.excel, exportt);
    }

    // ------------------------------------------------------------ printing

    // The result printed through the preview's print button: grouped by date
    // with the amount, then one column alone.
    void printedResult()
    {
        // The printed text is read back with pdftotext; without that tool the test cannot check
        // anything, so it is skipped.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir tmp;
        const QString pdf = tmp.filePath(QStringLiteral("out.pdf"));
        // Routes printing into this file; cleanup clears the target again.
        SetPdfTarget(pdf);
        Book b(TIndustry::Garment);
        QVERIFY(fillForPrint(b));
        const std::unique_ptr<TFrmAncQry> sales(NewQrySumWindow(b.state, QStringLiteral("XSD")));
        TFrmAncQry &w = *sales;
        // The unique_ptr owns the window. If WA_DeleteOnClose were left set, closing the window
        // would delete it and the unique_ptr would then delete it a second time.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(1000, 700);
        w.show();
        // Grouping by date plus the amount column gives date, quantity and amount columns.
        w.box("QGdateD")->setChecked(true);
        w.box("QMact")->setChecked(true);
        QVERIFY(apply(w));
        printThroughPreview(w, "preview_by_date.png");
        QVERIFY(QFile::exists(pdf));
        pageShot(pdf, "printed");
        // The layout-preserving text keeps each printed row on one line, which the footer search
        // below relies on.
        QString text = pdfLayoutText(pdf);
        for (const char *part : {"《销售统计》", "日期范围：2026-11-17至2026-12-17", "日期", "数量", "金额",
                                 "打印时间：2026-12-17 9:05:07"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(text));
        // The footer row: "合计" under the dates, the sums in the grid's formats.
        const QStringList lines = text.split(u'\n');
        // The footer is found as the first line containing "合计".
        const auto footer = std::find_if(lines.begin(), lines.end(),
                                         [](const QString &l) { return l.contains(QStringLiteral("合计")); });
        QVERIFY2(footer != lines.end(), qPrintable(text));
        // simplified() collapses the column gaps. The quantity 12 and the money 190.50 are the
        // sums worked out in fillForPrint.
        QCOMPARE(footer->simplified(), QStringLiteral("合计 12 190.50"));
        // pdftotext ends each page with a form feed, so one form feed means one page.
        QCOMPARE(text.count(u'\f'), 1);   // one page

        // The old file is removed so that the text read next can only come from the second print.
        QFile::remove(pdf);
        w.AcMainReQuery->trigger();
        w.box("QGdateD")->setChecked(false);
        w.box("QMact")->setChecked(false);
        QVERIFY(apply(w));
        // With both boxes cleared, only the quantity column is left.
        QCOMPARE(w.GrdMain->ColumnCount(), 1);
        printThroughPreview(w, "preview_one_column.png");
        text = pdfLayoutText(pdf);
        QVERIFY2(text.contains(QStringLiteral("数量")) && text.contains(QStringLiteral("12")), qPrintable(text));
        // A single row without grouping prints no footer row.
        QVERIFY(!text.contains(QStringLiteral("合计")));
        // One data row and no footer row: the value once.
        QCOMPARE(text.count(QStringLiteral("12")), 1 + text.count(QStringLiteral("2026-12")));
    }

    // The page header's lines as the criteria stand.
    void printHeader_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("trader");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QStringList>("lines");
        const QString title = QStringLiteral("《进货统计》"), dates = QStringLiteral("日期范围：2026-11-17至2026-12-17");
        // Place index 0 and an empty trader and range add no header line; each chosen criterion
        // adds one line in the fixed order place, trader, goods.
        QTest::newRow("nothing chosen") << "sum" << 0 << "" << "" << QStringList{title, dates};
        QTest::newRow("place") << "sum" << 1 << "" << "" << QStringList{title, dates, "进货地点：仓库"};
        QTest::newRow("trader") << "sum" << 0 << "供应商乙" << "" << QStringList{title, dates, "供货厂商：供应商乙"};
        QTest::newRow("goods range") << "sum" << 0 << "" << "A0%" << QStringList{title, dates, "货品范围：A0%"};
        QTest::newRow("all three") << "sum" << 1 << "供应商甲" << "A01,B01"
                                   << QStringList{title, dates, "进货地点：仓库", "供货厂商：供应商甲", "货品范围：A01,B01"};
        // The balance window has its own title and shows only a cut-off date instead of a range.
        QTest::newRow("balance") << "balance" << 0 << "" << "" << QStringList{"《存款统计》", "截止日期：2026-12-17"};
    }

    void printHeader()
    {
        QFETCH(QString, window);
        QFETCH(int, place);
        QFETCH(QString, trader);
        QFETCH(QString, range);
        QFETCH(QStringList, lines);
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        std::unique_ptr<TFrmAncQry> w;
        // "sum" selects the purchase statistics window; any other value selects the balance
        // window.
        if (window == QLatin1String("sum"))
            w = std::make_unique<TFrmQrySumTest>(b.state);
        else
            w = std::make_unique<TFrmQryUnnTest>(b.state);
        w->show();
        // In these rows index 1 is "仓库", as the expected lines show.
        w->QWStock->setCurrentIndex(place);
        if (!trader.isEmpty())
            w->QWTrader->setCurrentIndex(w->QWTrader->findText(trader));
        w->QWCargo->setText(range);
        // An empty one-column dataset is enough, because only the header and footer lines are
        // compared here.
        Dataset none;
        makeRows(none, {"a"}, 0);
        TQryGridPrint print(none);
        // Fills headerLines and footerLine from the window's current criteria and the pinned
        // clock.
        w->DoSetPrintHeader(print);
        QCOMPARE(print.headerLines, lines);
        QCOMPARE(print.footerLine, QStringLiteral("打印时间：2026-12-17 9:05:07"));
    }

    // 200 rows on A4: several pages, each with the header and the titles, every row once.
    void pagesRepeatTitles()
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir tmp;
        const QString pdf = tmp.filePath(QStringLiteral("rows.pdf"));
        SetPdfTarget(pdf);
        Dataset ds;
        // 200 rows of a text label and two numbers, enough to spill over several A4 pages.
        makeRows(ds, {"行号", "甲列", "乙列"}, 200);
        TQryGridPrint print(ds);
        print.headerLines = {QStringLiteral("《测试》")};
        print.footerLine = QStringLiteral("打印时间：x");
        // A painter canvas on the current printer; its output is read back from the PDF target set
        // above.
        PainterCanvas canvas(MakeCurrentPrinter());
        QCOMPARE(print.print(canvas, QPageSize(QPageSize::A4), QPageLayout::Portrait), TQryGridPrint::Outcome::Printed);
        QVERIFY(print.pages() >= 3);
        // Splitting on form feeds with SkipEmptyParts drops the empty piece after the last page's
        // form feed, so there is one entry per page.
        const QStringList pages = pdfLayoutText(pdf).split(u'\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), print.pages());
        int rows = 0;
        for (const QString &page : pages) {
            QVERIFY(page.contains(QStringLiteral("《测试》")) && page.contains(QStringLiteral("打印时间：x")));
            QVERIFY(page.contains(QStringLiteral("行号")) && page.contains(QStringLiteral("乙列")));
            // \bR\d+\b matches only the row labels; titles, header lines and number cells never
            // match. A total of 200 means no row was lost or printed on two pages.
            rows += int(page.count(QRegularExpression(QStringLiteral("\\bR\\d+\\b"))));
        }
        QCOMPARE(rows, 200);
        // The space after "R1" keeps R10–R19 and R100–R199 from matching.
        QVERIFY(pages.last().contains(QStringLiteral("R200")) && pages.first().contains(QStringLiteral("R1 ")));
    }

    // 40 columns: a smaller font, every line and text inside the printable width.
    void wideTableFitsThePage()
    {
        // Forty columns in total: "cargo" followed by SZ01 to SZ39.
        Dataset ds;
        QStringList fields{"cargo"};
        for (int i = 1; i < 40; ++i)
            fields << QStringLiteral("SZ%1").arg(i, 2, 10, QLatin1Char('0'));
        makeRows(ds, fields, 30);
        TQryGridPrint print(ds);
        // The footer row adds one more line of texts, with "合计" under the first column.
        print.footerRow = true;
        print.columns[0].footer = QStringLiteral("合计");
        // The recording canvas logs each drawing step as a text line, which the loop below parses.
        RecordingCanvas canvas;
        QCOMPARE(print.print(canvas, QPageSize(QPageSize::A4), QPageLayout::Portrait), TQryGridPrint::Outcome::Printed);
        // The body font is shrunk below the configured size so that all forty columns fit.
        QVERIFY(print.bodyPoints() < print.fontPoints);
        const int width = canvas.printableWidth();
        // The printable width is the full 210 mm of A4, converted to canvas pixels at DpiX.
        QCOMPARE(width, qRound(210 * RecordingCanvas::DpiX / 25.4));
        int points = 0, texts = 0, maxRight = 0;
        // The patterns pick out a font's point size, a text's x position and content, and a line's
        // two x ends.
        static const QRegularExpression font(QStringLiteral("^font \\S+ (\\d+)")),
            text(QStringLiteral("^text (-?\\d+),-?\\d+ (.*)$")), line(QStringLiteral("^line (-?\\d+),-?\\d+ (-?\\d+),"));
        for (const QString &entry : canvas.log) {
            // The last font seen applies to the texts that follow it, so each text width is
            // estimated with the font in effect.
            if (const auto m = font.match(entry); m.hasMatch())
                points = m.captured(1).toInt();
            if (const auto m = text.match(entry); m.hasMatch()) {
                ++texts;
                // The width estimate gives each GBK byte half an em: points/72 inch per em,
                // halved, times DpiX. For example, "合计" is 4 bytes; at 9 pt and 96 dpi that is
                // 4·9·96/144 = 24 px.
                const int right = m.captured(1).toInt() + int(std::lround(Gbk::byteLength(m.captured(2)) * points *
                                                                          RecordingCanvas::DpiX / 144.0));
                QVERIFY2(m.captured(1).toInt() >= 0, qPrintable(entry));
                maxRight = std::max(maxRight, right);
            }
            if (const auto m = line.match(entry); m.hasMatch())
                maxRight = std::max({maxRight, m.captured(1).toInt(), m.captured(2).toInt()});
        }
        // 30 data rows plus the title row make 31 rows of 40 cells; the footer's "合计" pushes the
        // count above that.
        QVERIFY(texts > 40 * 31);
        QVERIFY2(maxRight <= width, qPrintable(QStringLiteral("%1 > %2").arg(maxRight).arg(width)));
        // The shrunk table has to fit on a single page.
        QCOMPARE(canvas.log.count(QStringLiteral("newPage")), 0);
    }

    // Cancelled from the progress: the job is thrown away.
    void cancelledLayout()
    {
        // Enough rows that the layout reports progress several times.
        Dataset ds;
        makeRows(ds, {"a", "b"}, 2000);
        TQryGridPrint print(ds);
        int calls = 0;
        // The callback keeps the job going while done is below a quarter of total; the first
        // report at or past a quarter returns false and cancels it.
        print.progress = [&](int done, int total) {
            ++calls;
            return done < total / 4;
        };
        RecordingCanvas canvas;
        QCOMPARE(print.print(canvas, QPageSize(QPageSize::A4), QPageLayout::Portrait), TQryGridPrint::Outcome::Cancelled);
        // A cancelled job ends with abort and never reaches end, so nothing is emitted.
        QCOMPARE(canvas.log.last(), QStringLiteral("abort"));
        QVERIFY(!canvas.log.contains(QStringLiteral("end")));
        // More than one call shows the cancel came in the middle of the layout, not at its first
        // report.
        QVERIFY(calls > 1);
    }

    // ------------------------------------------------------------ exports

    // Goods fourth (单据号, 日期, 供货厂商, 货号): the title rows, the header,
    // the data as text and numbers, and the pictures after Yes.
    void excelWithPictures()
    {
        // The picture file is named after the goods code under the program folder's images folder,
        // which is where the export looks for it.
        TempProgramDir program;
        writePicture(program.file(QStringLiteral("images/00123.jpg")));
        Book b(TIndustry::Garment);
        b.fx.addBills({{"JHD", 4, day("2026-12-15"), "仓库", "供应商甲", {{"00123", 2, 12.5}}}});
        QVERIFY(fill(b));
        ScriptedMessageSink sink;
        TFrmQrySumTest w(b.state);
        w.show();
        // Bill, date, trader and goods grouping put the goods in the fourth column; QMact adds the
        // amount.
        for (const char *name : {"QGbillID", "QGdateD", "QGtrader", "QGcargo", "QMact"})
            w.box(QLatin1String(name))->setChecked(true);
        QVERIFY(apply(w));
        QCOMPARE(w.excelCargoColumn(), 4);
        const int rows = w.result()->RecordCount();
        QCOMPARE(rows, 4);   // A01 and B01 of bill 1, A01 of bill 2, 00123 of bill 4

        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("统计.xlsx"));
        // Yes answers the question about inserting pictures.
        sink.answers = {MessageSink::Yes};
        DialogSeen seen;
        // The save dialog is answered with this path.
        answerDialog(seen, file);
        w.AcMainExcel->trigger();
        QCOMPARE(sink.texts(),
                 QStringList{QStringLiteral("导出完成！是否需要向EXCEL中插入货品小图片？\n\n提示：如果货品较多，而且网速又慢，"
                                            "可能需要很长时间。如果有重复货号，按货号排序表格后再导出，会减少重复时间。")});
        // The workbook is read back as JSON; an "error" key means it could not be read.
        const QJsonObject view = openpyxlView(file);
        QVERIFY2(!view.contains(QStringLiteral("error")), qPrintable(view.value(QStringLiteral("error")).toString()));
        // The picture column stands in front: the sheet's own columns move one right.
        QCOMPARE(openpyxlCell(view, "B1"), QStringLiteral(R"(["text","进货统计"])"));
        // Rows 1 to 4 hold the titles and criteria, row 5 the column headers, and data starts at
        // row 6.
        QCOMPARE(openpyxlCell(view, "B2"), QStringLiteral(R"(["text","开始日期：2026-11-17    截止日期：2026-12-17"])"));
        QCOMPARE(openpyxlCell(view, "B3"), QStringLiteral(R"(["text","进货地点：----不限----供货厂商：----不限----"])"));
        QCOMPARE(openpyxlCell(view, "B4"), QStringLiteral(R"(["text","货号："])"));
        QCOMPARE(openpyxlCell(view, "B5"), QStringLiteral(R"(["text","单据号"])"));
        QCOMPARE(openpyxlCell(view, "E5"), QStringLiteral(R"(["text","货号"])"));
        QStringList codes, amounts;
        const int moneyCol = w.GrdMain->columnOfField(QStringLiteral("金额"));
        QVERIFY(moneyCol >= 0);
        // Grid column 0 lands in sheet column B because of the picture column, so the letter is
        // 'B' plus the grid index. This works only for single-letter columns.
        const QByteArray moneyRef(1, char('B' + moneyCol));
        for (int r = 6; r <= rows + 5; ++r) {
            codes << openpyxlCell(view, qPrintable(QStringLiteral("E%1").arg(r)));
            amounts << openpyxlCell(view, qPrintable(QString::fromLatin1(moneyRef) + QString::number(r)));
        }
        QVERIFY2(codes.contains(QStringLiteral(R"(["text","00123"])")), qPrintable(codes.join(u' ')));
        QVERIFY2(amounts.contains(QStringLiteral(R"(["number",12.5])")), qPrintable(amounts.join(u' ')));
        // One picture, on the row of 00123; the others have none.
        const QJsonArray pictures = view.value(QStringLiteral("pictures")).toArray();
        QCOMPARE(pictures.size(), 1);
        // The picture anchor's row and column are zero-based: row index +1 gives the sheet row,
        // and column 0 is column A, the picture column.
        const int pictureRow = pictures.at(0).toArray().at(0).toInt() + 1;
        QCOMPARE(pictures.at(0).toArray().at(1).toInt(), 0);
        QCOMPARE(openpyxlCell(view, qPrintable(QStringLiteral("E%1").arg(pictureRow))), QStringLiteral(R"(["text","00123"])"));
        int noPicture = 0;
        for (int r = 6; r <= rows + 5; ++r)
            noPicture += openpyxlCell(view, qPrintable(QStringLiteral("A%1").arg(r))) == QStringLiteral(R"(["text","无图"])");
        QCOMPARE(noPicture, rows - 1);
    }

    // No picture question: the money sums, an empty result, no goods column; a cancelled dialog writes nothing.
    void excelWithoutQuestion_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("dateB");
        QTest::addColumn<bool>("cancel");
        // Cases: a money window; a start date of 12-16 that leaves no rows; a date-only grouping
        // with no goods column; and a cancelled save dialog.
        QTest::newRow("money sums") << "money" << QStringList{"QGtrader"} << "2026-11-17" << false;
        QTest::newRow("no rows") << "goods" << QStringList{"QGcargo"} << "2026-12-16" << false;
        QTest::newRow("no goods column") << "goods" << QStringList{"QGdateD"} << "2026-11-17" << false;
        QTest::newRow("cancelled") << "goods" << QStringList{"QGcargo"} << "2026-11-17" << true;
    }

    void excelWithoutQuestion()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, boxes);
        QFETCH(QString, dateB);
        QFETCH(bool, cancel);
        Book b(TIndustry::Garment);
        // One payment row on 12-02 gives the money window something to export.
        b.fx.run({QStringLiteral("INSERT INTO FKD(billID, dateD, trader, actMoney) VALUES(1, '2026-12-02', '供应商甲', 40)")});
        QVERIFY(fill(b));
        ScriptedMessageSink sink;
        sink.answers = {MessageSink::Yes};
        std::unique_ptr<TFrmAncQry> w;
        if (window == QLatin1String("money"))
            w = std::make_unique<TFrmQryMoneyTest>(b.state);
        else
            w = std::make_unique<TFrmQrySumTest>(b.state);
        w->show();
        w->QWdateB->setDate(QDate::fromString(dateB, Qt::ISODate));
        for (const QString &name : boxes)
            w->box(name)->setChecked(true);
        QVERIFY(apply(*w));
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("x.xlsx"));
        DialogSeen seen;
        // An empty answer makes the save dialog count as cancelled.
        answerDialog(seen, cancel ? QString() : file);
        w->AcMainExcel->trigger();
        QCOMPARE(seen.title, QStringLiteral("保存文件"));
        QCOMPARE(QFile::exists(file), !cancel);
        // No message at all, neither the picture question nor anything else, even though Yes is
        // queued.
        QCOMPARE(sink.texts(), QStringList());
    }

    void csvExport()
    {
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        TFrmQrySumTest w(b.state);
        w.show();
        w.box("QGbillID")->setChecked(true);
        QVERIFY(apply(w));
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("x.csv"));
        DialogSeen seen;
        answerDialog(seen, file);
        w.AcMainExport->trigger();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is GBK-encoded with CRLF line ends: a header row, then one row per bill with
        // its summed quantity.
        QCOMPARE(Gbk::decode(f.readAll()), QStringLiteral("单据号,数量\r\n1,8\r\n2,1\r\n"));
    }

    // ------------------------------------------------------------ comparison

    void comparisonRefusals_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("money");
        QTest::addColumn<QString>("message");
        // Spreading across sizes is refused whenever sizes are already spread; money comparisons
        // need exactly one money column.
        QTest::newRow("sizes, quantity") << QStringList{"QGcargo", "QGsizer"} << false
                                         << "已有尺码横排，无法再横排比较其它值！";
        QTest::newRow("sizes, money") << QStringList{"QGcargo", "QGsizer", "QMact"} << true
                                      << "已有尺码横排，无法再横排比较其它值！";
        QTest::newRow("no money column") << QStringList{"QGcargo", "QGtrader"} << true << "没有金额列。";
        QTest::newRow("two money columns") << QStringList{"QGcargo", "QGtrader", "QMact", "QMway1"} << true
                                           << "有多个金额列，无法横排比较。";
    }

    void comparisonRefusals()
    {
        QFETCH(QStringList, boxes);
        QFETCH(bool, money);
        QFETCH(QString, message);
        Book b(TIndustry::Garment);
        QVERIFY(fill(b));
        ScriptedMessageSink sink;
        TFrmQrySumTest w(b.state);
        w.show();
        for (const QString &name : boxes)
            w.box(name)->setChecked(true);
        QVERIFY(apply(w));
        // The result is snapshotted so the test can prove that a refusal leaves it unchanged.
        const QStringList before = datasetLines(*w.result());
        // The selected column (0) is the one whose values become the new columns.
        w.GrdMain->setSelectedIndex(0);
        if (money)
            w.GrdMain->HCompareMoneyClick(*w.GrdMain);
        else
            w.GrdMain->HCompareQtyClick(*w.GrdMain);
        QCOMPARE(sink.texts(), QStringList{message});
        QCOMPARE(datasetLines(*w.result()), before);
    }

    // Four rows (goods by supplier), two suppliers: two value columns summing to the total.
    void comparisonByTrader()
    {
        Book b(TIndustry::Garment);
        // A second supplier's bill with B01 adds a row, giving four goods-by-supplier rows in all.
        b.fx.addBills({{"JHD", 5, day("2026-12-11"), "仓库", "供应商乙", {{"B01", 4, 44}}}});
        QVERIFY(fill(b));
        ScriptedMessageSink sink;
        // A fresh window for each of the quantity and money comparisons.
        for (const bool money : {false, true}) {
            TFrmQrySumTest w(b.state);
            w.show();
            for (const char *name : {"QGtrader", "QGcargo", "QMact"})
                w.box(QLatin1String(name))->setChecked(true);
            QVERIFY(apply(w));
            QCOMPARE(w.result()->RecordCount(), 4);
            const int valueCol = w.GrdMain->columnOfField(money ? QStringLiteral("金额") : QStringLiteral("数量"));
            // The footer total is taken before the comparison, to check the spread columns against
            // it.
            const QString total = w.GrdMain->footerText(valueCol);
            w.GrdMain->setSelectedIndex(0);   // 供货厂商
            if (money)
                w.GrdMain->HCompareMoneyClick(*w.GrdMain);
            else
                w.GrdMain->HCompareQtyClick(*w.GrdMain);
            QCOMPARE(sink.texts(), QStringList());
            // Suppliers move into columns, so only the two goods rows remain.
            QCOMPARE(w.result()->RecordCount(), 2);   // A01, B01
            // Each supplier becomes a column named "<supplier>".
            const int a = w.GrdMain->columnOfField(QStringLiteral("<供应商甲>"));
            const int c = w.GrdMain->columnOfField(QStringLiteral("<供应商乙>"));
            QVERIFY(a >= 0 && c >= 0);
            const double sum = w.GrdMain->footerText(a).toDouble() + w.GrdMain->footerText(c).toDouble();
            // QCOMPARE on doubles compares with a tolerance, so text-parsed sums may differ by
            // rounding.
            QCOMPARE(sum, total.toDouble());
            QVERIFY(total.toDouble() > 0);
        }
    }

    // ------------------------------------------------------------ bill opening

    void openBill_data()
    {
        // Each of the six plain codes opens TFrmDat plus that code; the two named kinds map to XSD
        // and DBD; the others open nothing.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("form");
        for (const char *c : {"JHD", "DBD", "XSD", "FKD", "SZD", "SKD"})
            QTest::newRow(c) << c << QStringLiteral("TFrmDat") + QLatin1String(c);
        QTest::newRow("销售发货") << "销售发货" << "TFrmDatXSD";
        QTest::newRow("调拨发货") << "调拨发货" << "TFrmDatDBD";
        QTest::newRow("调拨退货") << "调拨退货" << "";
        QTest::newRow("unknown") << "XYZ" << "";
        QTest::newRow("lower case") << "jhd" << "";
    }

    void openBill()
    {
        QFETCH(QString, code);
        QFETCH(QString, form);
        BillMain m;
        QVERIFY(m.ok);
        // mid(7) removes the seven letters of "TFrmDat", leaving the code the lookup should
        // return; an empty form expects an empty code.
        QCOMPARE(AncQryBillCode(code), form.mid(7));
        QCOMPARE(AncQryOpenBill(m.main->book, code, 7, m.main.get()), !form.isEmpty());
        const QList<QMdiSubWindow *> subs = m.main->client()->subWindowList();
        QCOMPARE(subs.size(), form.isEmpty() ? 0 : 1);
        if (form.isEmpty())
            return;
        // The form is found through the main window's registry by class name.
        auto *bill = dynamic_cast<TFrmDatOpened *>(m.main->form(form));
        QVERIFY(bill);
        QCOMPARE(bill->shownBillID(), 7);
        QVERIFY(!bill->editing());
        // The bill opens in a normal sub-window, not a maximized one.
        QVERIFY(!subs.first()->isMaximized());
        QCOMPARE(m.sink.texts(), QStringList());
    }

    // An open window comes to the front on the new bill; without the right nothing opens.
    void openBillFrontAndRights()
    {
        BillMain m;
        QVERIFY(m.ok);
        TFrmMain &main = *m.main;
        QVERIFY(AncQryOpenBill(main.book, QStringLiteral("JHD"), 7, &main));
        // The pointer is kept to prove that reopening JHD reuses the same window.
        QWidget *purchase = main.form(QStringLiteral("TFrmDatJHD"));
        QVERIFY(AncQryOpenBill(main.book, QStringLiteral("XSD"), 7, &main));
        QCOMPARE(main.client()->activeSubWindow()->widget(), main.form(QStringLiteral("TFrmDatXSD")));
        // Opening a different bill of an already open kind brings that window to the front and
        // moves it to the new bill, without adding a sub-window.
        QVERIFY(AncQryOpenBill(main.book, QStringLiteral("JHD"), 8, &main));
        QCOMPARE(main.form(QStringLiteral("TFrmDatJHD")), purchase);
        QCOMPARE(main.client()->activeSubWindow()->widget(), purchase);
        QCOMPARE(static_cast<TFrmAncDat *>(purchase)->shownBillID(), 8);
        QCOMPARE(main.client()->subWindowList().size(), 2);

        // Rights are checked only in a multi-user book; clearing RightB[5] takes away the receipt
        // right.
        main.book.FMultiUserBook = true;
        main.book.RightB[5].fill(false);   // receipts
        QVERIFY(!AncQryOpenBill(main.book, QStringLiteral("SKD"), 7, &main));
        QCOMPARE(m.sink.texts(), QStringList{QStringLiteral("您没有查看该类单据的权限。")});
        QVERIFY(!main.form(QStringLiteral("TFrmDatSKD")));
        QCOMPARE(main.client()->subWindowList().size(), 2);
    }

    // A sales window editing a new bill asks first: No leaves no half bill and
    // gives its number back; Yes with a save that stops opens nothing.
    void openBillWhileEditing()
    {
        BillMain m;
        QVERIFY(m.ok);
        TFrmMain &main = *m.main;
        QVERIFY(AncQryOpenBill(main.book, QStringLiteral("XSD"), 7, &main));
        auto *sales = static_cast<TFrmDatOpened *>(main.form(QStringLiteral("TFrmDatXSD")));
        // The new bill gets number 9, since bills 7 and 8 already exist.
        sales->AcMainNewBillExecute();
        QCOMPARE(sales->shownBillID(), 9);
        // Typing makes the bill dirty, and the cleared date makes its save fail with "日期必填！".
        QTest::keyClicks(sales->Dbfremark, "x");
        sales->DbfdateD->setNoDate(QDate(2026, 12, 1));
        m.sink.answers = {MessageSink::Yes};
        // Yes tries to save; the failed save stops the open, and the sales window stays on new
        // bill 9.
        QVERIFY(!AncQryOpenBill(main.book, QStringLiteral("XSD"), 7, &main));
        QCOMPARE(m.sink.texts(), (QStringList{"是否保存本单新内容？", "日期必填！"}));
        QVERIFY(sales->editing());
        QCOMPARE(sales->shownBillID(), 9);

        m.sink.clear();
        m.sink.answers = {MessageSink::No};
        // No discards the new bill, and the window opens bill 8 through the named kind.
        QVERIFY(AncQryOpenBill(main.book, QStringLiteral("销售发货"), 8, &main));
        QCOMPARE(m.sink.texts(), QStringList{"是否保存本单新内容？"});
        QVERIFY(!sales->editing());
        QCOMPARE(sales->shownBillID(), 8);
        QCOMPARE(m.fx->lines("SELECT billID FROM XSD ORDER BY billID"), (QStringList{"7", "8"}));
        // The max ID is back at 8, so number 9 is free again.
        QCOMPARE(m.fx->lines("SELECT maxID FROM sysMaxID WHERE billName = 'XSD'"), QStringList{"8"});
    }

};

// The test class is declared in this .cpp, so its moc output is included at the end.
QTEST_MAIN(TestQryOutput)
#include "tst_qryoutput.moc"
