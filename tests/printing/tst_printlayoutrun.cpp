/*
 * Tests TPrintLayoutRun, which lays a bill out on pages from a Layout of rows: a page row, bands,
 * a grid band, band elements and table columns. Most tests draw on a RecordingCanvas that logs
 * each call as a text line, so positions are compared in dots. The helpers build one fixed layout
 * and bill, run a counting pass and then a printing pass, and split the log into pages at each
 * newPage. The tests cover unit conversion, page breaks, single table steps, rules by grid type,
 * size series, columns without a field, refusals through PrintBillLayout, landscape pages, a run
 * without a table, and a real PDF checked with poppler's pdfinfo and pdftotext.
 */
#include "ForwardCanvas.h"
#include "PrintBillValues.h"
#include "PrintLayoutFile.h"
#include "PrintLayoutRun.h"
#include "PrintRunTestRows.h"
#include "TavuConsts.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"

#include "MessageSink.h"
#include "ProgramDir.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The test layout's lengths in RecordingCanvas dots (300 across, 600 down).
constexpr int kHeader = 236;   // 10 mm
constexpr int kBefore = 236;   // 10 mm
constexpr int kAfter = 236;    // 10 mm
constexpr int kRow = 118;      // 5 mm
constexpr int kFooter = 118;   // 5 mm
// Across, 5 mm is 5 / 25.4 * 300 = 59.06, giving 59 dots. Down, 10 mm is 10 / 25.4 * 600 = 236.2,
// giving 236.
constexpr int kLeft = 59;      // 5 mm across

// One table column for testLayout: the field item goes into the column row's text, and the width
// is in millimetres.
struct Col {
    QString item;
    int width;
};

// The band's kind is looked up in LayoutBandNames at id - 1, so band ids must start at 1 and
// follow that table's order. The height is in millimetres and the width stays 0.
LayoutRow band(int id, int height)
{
    LayoutRow r = makeRow(id, QStringLiteral("Page"), LayoutBandNames[size_t(id - 1)].toString(), 0, height,
                          QStringLiteral("text"));
    return r;
}

// The element sits inside the named band, at left and top in millimetres from the band's corner.
// Its width and height stay 0.
LayoutRow element(int id, const QString &bandName, const QString &kind, int left, int top, const QString &text)
{
    LayoutRow r = makeRow(id, bandName, kind, 0, 0, text);
    r.left = left;
    r.top = top;
    return r;
}

// Page 210 x 297; bands of 10 mm but the 5 mm footer; table rows 5 mm, 5 mm
// in from the left; one label per band, the page number and count in the footer.
Layout testLayout(const QList<Col> &cols, const QString &gridType = LayoutText::GridRuled.toString())
{
    // The page row is pushed first. landscapeFromThePageRow relies on this when it edits rows[0]
    // as the page.
    Layout l;
    // On the page row, Parent holds the orientation, width and height hold the paper size in
    // millimetres, and the text holds a printer name.
    LayoutRow page = makeRow(PageRowId, LayoutText::Portrait.toString(), LayoutText::Page.toString(), 210, 297,
                             QStringLiteral("未知打印机"));
    page.printerType = LayoutText::InkOrLaser.toString();
    l.rows.push_back(page);
    l.rows.push_back(band(HeaderRowId, 10));
    l.rows.push_back(band(FooterRowId, 5));
    l.rows.push_back(band(BeforeRowId, 10));
    l.rows.push_back(band(AfterRowId, 10));
    // The grid band's left of 5 mm becomes tableLeft (59 dots). Its printerType chooses between a
    // ruled table and an overlay table.
    LayoutRow grid = band(GridRowId, 5);
    grid.left = 5;
    grid.printerType = gridType;
    l.rows.push_back(grid);
    int id = 6;
    l.rows.push_back(element(id++, "Header", "LabelText", 0, 0, "页头"));
    l.rows.push_back(element(id++, "Header", "Image", 50, 0, {}));
    l.rows.push_back(element(id++, "Footer", "LabelText", 0, 0, "页脚"));
    // The page number sits at 20 mm (236 dots) and the page count at 40 mm (472 dots). pagination
    // tells the two apart by these x values when both read "1".
    l.rows.push_back(element(id++, "Footer", "ValueText", 20, 0, "[第几页]"));
    l.rows.push_back(element(id++, "Footer", "ValueText", 40, 0, "[总页数]"));
    // At 10 mm across and 10 mm down this label draws at x 118, and 236 dots below the Before
    // band's top.
    l.rows.push_back(element(id++, "Before", "LabelText", 10, 10, "表前"));
    l.rows.push_back(element(id++, "After", "LabelText", 0, 0, "表后"));
    int order = 1;
    for (const Col &c : cols)
        l.rows.push_back(makeRow(id++, "Grid", "Column", c.width, order++, c.item));
    return l;
}

// 25 mm is 295 dots and 12 mm is 142 dots, so the table is 437 dots wide. pagination checks its
// break rules against this width.
const QList<Col> kPlainCols = {{"[货号]", 25}, {"[数量]", 12}};

TestBillRows plainRows(int n)
{
    TestBillRows b;
    for (int i = 0; i < n; ++i) {
        TestBillRow r;
        // The codes are zero-padded, G01 to Gnn, and pagination counts data rows by their leading
        // G.
        r.cargo = QStringLiteral("G%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        r.qty = QStringLiteral("1");
        b.rows << r;
    }
    return b;
}

TestBillValues plainValues(int n)
{
    TestBillValues v;
    // The quantity total reads 总n, so each bill size gives a totals text no other line shows.
    v.footers.insert("qty", QStringLiteral("总%1").arg(n));
    return v;
}

// The log split into pages at each newPage, without begin and end.
QList<QStringList> pagesOf(const QStringList &log)
{
    // The list starts with one empty page so that lines before the first newPage land on page 1; n
    // - 1 newPage lines give n pages.
    QList<QStringList> pages{{}};
    for (const QString &line : log) {
        if (line == u"newPage")
            pages << QStringList();
        else if (!line.startsWith(u"begin") && line != u"end")
            pages.last() << line;
    }
    return pages;
}

// The y of the first text line showing exactly `text` on a page; -1 when none.
int textY(const QStringList &page, const QString &text, int x = -1)
{
    // The pattern is static, so it is compiled once for all calls. The text capture takes the rest
    // of the line, spaces included.
    static const QRegularExpression re(QStringLiteral("^text (-?\\d+),(-?\\d+) (.*)$"));
    for (const QString &line : page) {
        const QRegularExpressionMatch m = re.match(line);
        // A negative x accepts any x; otherwise only a line at exactly that x matches.
        if (m.hasMatch() && m.captured(3) == text && (x < 0 || m.captured(1).toInt() == x))
            return m.captured(2).toInt();
    }
    return -1;
}

// Each text line's content is everything after "text x,y". For example, "text 118,472 表前" gives
// 表前. All other kinds of lines are skipped.
QStringList texts(const QStringList &page)
{
    QStringList out;
    for (const QString &line : page)
        if (line.startsWith(u"text "))
            out << line.section(u' ', 2);
    return out;
}

// Runs both passes on a recording canvas of the given printable height.
struct Recorded {
    // counted is what CountPages returned on the first canvas. printed is what Print returned on
    // the second.
    int counted = 0;
    int printed = 0;
    QStringList log;
};

// The counting pass gets its own canvas and is expected to draw nothing; drawing there only raises
// a warning, not a failure. The printing pass then opens an A4 portrait job. On both canvases,
// page breaks follow the printable height given here.
Recorded record(const Layout &layout, TestBillRows &rows, TestBillValues &values, int pageHeight)
{
    RecordingCanvas canvas;
    canvas.setPrintableHeight(pageHeight);
    // The printing run is built before the counting run, and both share the same rows and values.
    TPrintLayoutRun run(layout, &rows, values, canvas);
    Recorded out;
    {
        RecordingCanvas counting;
        counting.setPrintableHeight(pageHeight);
        TPrintLayoutRun count(layout, &rows, values, counting);
        count.Prepare();
        out.counted = count.CountPages();
        if (!counting.log.isEmpty())
            qWarning() << "pass 1 drew" << counting.log;
    }
    out.printed = run.Print(QPageSize(QPageSize::A4), QPageLayout::Portrait);
    out.log = canvas.log;
    return out;
}

// Waits at most 60 s for the process. If it fails to start or times out, the caller gets whatever
// output was read, possibly empty, and its QVERIFY2 prints that text.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// m_tmp lives as long as the test object, so every file a test writes into it, layouts, PDFs and
// error logs, is removed when the run ends.
class TstPrintLayoutRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        // No CUPS server: the installed printers are none, whatever the machine has.
        qputenv("CUPS_SERVER", m_tmp.filePath("no-cupsd.sock").toUtf8());
        // The program directory and the layout directory both point at the temporary folder. The
        // refusal test therefore expects XSD.rpt under m_tmp.
        qputenv("MH_PROGRAM_DIR", m_tmp.path().toUtf8());
        // reset is called after the variable is set, so ProgramDir sees the new directory.
        ProgramDir::reset();
        DBSetDir = m_tmp.path();
    }
    // Clearing the PDF target before every test means only the tests that call SetPdfTarget print
    // to a file. The others find no printer.
    void init() { SetPdfTarget(QString()); }

    // The canvas is begun before Prepare, and the run's lengths are checked in dots against the
    // constants above.
    void lengthsTakeTheirAxis()
    {
        RecordingCanvas canvas;
        TestBillRows rows = plainRows(1);
        TestBillValues values = plainValues(1);
        const Layout layout = testLayout(kPlainCols);
        TPrintLayoutRun r(layout, &rows, values, canvas);
        QVERIFY(canvas.begin(QPageSize(QPageSize::A4), QPageLayout::Portrait));
        r.Prepare();
        QCOMPARE(r.headerHeight(), kHeader);
        QCOMPARE(r.footerHeight(), kFooter);
        QCOMPARE(r.beforeHeight(), kBefore);
        QCOMPARE(r.afterHeight(), kAfter);
        QCOMPARE(r.rowHeight(), kRow);
        QCOMPARE(r.tableLeft(), kLeft);
        // 25 * 300 / 25.4 = 295.28, so whole dots round to the nearest value.
        QCOMPARE(r.dotsX(25), 295);   // 295.28
        QCOMPARE(r.dotsY(297), 7016);   // 7015.75: the nearest dot
        // With no printable height set on the canvas, the page height equals the full 297 mm in
        // dots.
        QCOMPARE(r.pageHeight(), 7016);
        // Before's label at 10, 10 mm: x on the horizontal axis, y below the Before band's top.
        r.PrintBeforeBand(kHeader);
        QCOMPARE(canvas.log.last(), QStringLiteral("text 118,472 表前"));
        // The code column is Leftt and the quantity column is not. The data row step shows the
        // effect: left cells start 3 dots in, right cells end 3 dots short.
        QCOMPARE(r.columns().size(), size_t(2));
        QVERIFY(r.columns()[0].Leftt);
        QVERIFY(!r.columns()[1].Leftt);
    }

    void pagination_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("totalsPage");   // from 1
        QTest::addColumn<int>("totalsTop");    // the totals row's top
        QTest::addColumn<int>("afterTop");     // on the last page
        QTest::addColumn<QList<int>>("breaks");   // the rule closing each broken page's table
        // Page 1: header, Before and titles put the first row at 590.
        QTest::newRow("all on one page") << 1 << 5000 << 1 << 1 << 708 << 826 << QList<int>{};
        // Three rows on page 1 end at 590 + 3 * 118 = 944, and the footer top is 1100 - 118 = 982.
        // The totals would end at 1062, so they open page 2 at the header's bottom (236), and
        // After follows at 354.
        QTest::newRow("last row fills the page") << 3 << 1100 << 2 << 2 << kHeader << kHeader + kRow << QList<int>{944};
        // The footer top is 1182, so the totals fit from 944 to 1062. After needs 236 more, ending
        // at 1298, so it moves to page 2 at 236. Page 1 gets no break rule because its table
        // closed with the totals.
        QTest::newRow("totals fit, After does not") << 3 << 1300 << 2 << 1 << 944 << kHeader << QList<int>{};
        // Three rows on page 1, five on page 2 (titles at 236), two on page 3.
        QTest::newRow("three pages") << 10 << 1100 << 3 << 3 << 590 << 708 << QList<int>{944, 944};
    }
    void pagination()
    {
        QFETCH(int, rows);
        QFETCH(int, pageHeight);
        QFETCH(int, pages);
        QFETCH(int, totalsPage);
        QFETCH(int, totalsTop);
        QFETCH(int, afterTop);
        QFETCH(QList<int>, breaks);
        TestBillRows b = plainRows(rows);
        TestBillValues v = plainValues(rows);
        const Recorded r = record(testLayout(kPlainCols), b, v, pageHeight);
        QCOMPARE(r.counted, pages);
        QCOMPARE(r.printed, pages);
        const QList<QStringList> drawn = pagesOf(r.log);
        QCOMPARE(drawn.size(), pages);
        QCOMPARE(r.log.last(), QStringLiteral("end"));
        // The footer's top is the canvas's printable height minus the footer band.
        const int footerTop = pageHeight - kFooter;
        int dataRows = 0;
        for (int p = 0; p < pages; ++p) {
            const QStringList &page = drawn[p];
            QCOMPARE(textY(page, "页头"), 0);
            QCOMPARE(textY(page, "页脚"), footerTop);
            QCOMPARE(textY(page, QString::number(p + 1), 236), footerTop);   // [第几页]
            QCOMPARE(textY(page, QString::number(pages), 472), footerTop);   // [总页数]
            // The Before band appears on the first page only and After on the last page only.
            QCOMPARE(textY(page, "表前") >= 0, p == 0);
            QCOMPARE(textY(page, "表后") >= 0, p == pages - 1);
            // Texts stand 3 dots above a row's bottom: a 92-dot text in a 118-dot row.
            QCOMPARE(textY(page, QStringLiteral("总%1").arg(rows)), p == totalsPage - 1 ? totalsTop + 23 : -1);
            for (const QString &t : texts(page))
                dataRows += t.startsWith(u'G') ? 1 : 0;
            if (p < breaks.size()) {
                // The break rule runs from the table's left edge across both columns, 59 to 496.
                const int width = 295 + 142;
                QVERIFY2(page.contains(QStringLiteral("line %1,%2 %3,%2").arg(kLeft).arg(breaks[p]).arg(kLeft + width)),
                         qPrintable(page.join('\n')));
            }
        }
        QCOMPARE(textY(drawn.last(), "表后"), afterTop);
        QCOMPARE(dataRows, rows);
    }

    // Each table step alone, on a begun canvas, at y = 1000.
    void tableSteps_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("sizes");
        QTest::addColumn<QStringList>("expected");
        const QStringList frame = {"line 177,1000 177,1118"};
        // The 10 mm and 12 mm columns span 59 to 177 and 177 to 319 dots. Each cell draws its left
        // edge (the first cell only), its text, its top rule and its right edge, in that order.
        QTest::newRow("titles") << "titles" << false
                                << QStringList{"font 宋体 11", "line 59,1000 59,1118", "text 72,1013 单位",
                                               "line 59,1000 177,1000", "line 177,1000 177,1118",
                                               "text 202,1013 数量", "line 177,1000 319,1000",
                                               "line 319,1000 319,1118"};
        // With the page start cleared, the titles step draws the same frame but no title text.
        QTest::newRow("titles below a series change") << "titles again" << false
                                << QStringList{"font 宋体 11", "line 59,1000 59,1118", "line 59,1000 177,1000",
                                               "line 177,1000 177,1118", "line 177,1000 319,1000",
                                               "line 319,1000 319,1118"};
        // Left cells 3 dots after the left edge, right cells 3 dots before the right edge.
        QTest::newRow("data row") << "row" << false
                                  << QStringList{"font 宋体 11", "line 59,1000 59,1118", "text 62,1023 件",
                                                 "line 59,1000 177,1000", "line 177,1000 177,1118",
                                                 "text 270,1023 12", "line 177,1000 319,1000",
                                                 "line 319,1000 319,1118"};
        // The totals swap to Arial for the figures and back afterwards, and add a bottom rule
        // under each cell. The unit cell stays empty because only the quantity has a total.
        QTest::newRow("totals") << "totals" << false
                                << QStringList{"font 宋体 11", "line 59,1000 59,1118", "font Arial 11",
                                               "line 59,1000 177,1000", "line 177,1000 177,1118",
                                               "line 59,1118 177,1118", "text 270,1023 12",
                                               "line 177,1000 319,1000", "line 319,1000 319,1118",
                                               "line 177,1118 319,1118", "font 宋体 11"};
        // The row line spans the whole table, 59 to 319.
        QTest::newRow("row line") << "line" << false << QStringList{"line 59,1000 319,1000"};
        // 50 mm = 591 dots in five sizes of 118, the last taking 119; titles
        // italic and 2 points smaller, centred; no rule after the last size.
        QTest::newRow("size titles") << "titles" << true
                                     << QStringList{"font 宋体 11", "line 59,1000 59,1118", "font 宋体 9 italic",
                                                    "text 108,1021 S", "line 177,1000 177,1118",
                                                    "text 226,1021 M", "line 295,1000 295,1118",
                                                    "text 344,1021 L", "line 413,1000 413,1118",
                                                    "text 453,1021 XL", "line 531,1000 531,1118",
                                                    "text 562,1021 XXL", "font 宋体 11",
                                                    "line 59,1000 650,1000", "line 650,1000 650,1118"};
        // Sizes 1, 0, 2, 0, 3: a zero leaves its sub-cell empty.
        QTest::newRow("size row") << "row" << true
                                  << QStringList{"font 宋体 11", "line 59,1000 59,1118", "text 151,1023 1",
                                                 "line 177,1000 177,1118", "line 295,1000 295,1118",
                                                 "text 387,1023 2", "line 413,1000 413,1118",
                                                 "line 531,1000 531,1118", "text 624,1023 3",
                                                 "line 59,1000 650,1000", "line 650,1000 650,1118"};
    }
    // The log is cleared after Prepare, so only the chosen step's calls are compared.
    void tableSteps()
    {
        QFETCH(QString, step);
        QFETCH(bool, sizes);
        QFETCH(QStringList, expected);
        TestBillRows b;
        TestBillRow row;
        row.unit = "件";
        row.qty = "12";
        row.series = "男装";
        // There are five sizes, and zeros stay blank, as the size row case shows.
        row.sizes = {1, 0, 2, 0, 3};
        b.rows << row;
        TestBillValues v;
        v.footers.insert("qty", "12");
        if (sizes) {
            b.sizes = 5;
            b.seriesTitles.insert("男装", {"S", "M", "L", "XL", "XXL"});
        }
        // The size column alone is 50 mm, so the table runs from 59 to 650.
        const Layout layout = sizes ? testLayout({{"[尺码明细]", 50}}) : testLayout({{"[单位]", 10}, {"[数量]", 12}});
        RecordingCanvas canvas;
        TPrintLayoutRun r(layout, &b, v, canvas);
        QVERIFY(canvas.begin(QPageSize(QPageSize::A4), QPageLayout::Portrait));
        r.Prepare();
        canvas.log.clear();
        if (step == u"titles")
            r.PrintColumnTitles(1000);
        if (step == u"titles again") {
            // The page start is cleared before the titles are redrawn, as happens below a series
            // change that is not at a page's top.
            r.setPageStart(false);
            r.PrintColumnTitles(1000);
        }
        if (step == u"row")
            r.PrintDataRow(1000);
        if (step == u"totals")
            r.PrintTotalRow(1000);
        if (step == u"line")
            r.PrintRowLine(1000);
        QCOMPARE(canvas.log, expected);
    }

    void rulesFollowThePrinterType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("正常打印") << LayoutText::GridRuled.toString();
        QTest::newRow("对位套打") << LayoutText::GridOverlay.toString();
    }
    void rulesFollowThePrinterType()
    {
        QFETCH(QString, type);
        // The test expects lines only for the ruled type. Overlay drops every rule, not only the
        // table's.
        const bool ruled = type == LayoutText::GridRuled;
        TestBillRows b = garmentBill(10);
        TestBillValues v = billValues(b);
        const Recorded r =
            record(testLayout({{"[货号]", 25}, {"[品名]", 40}, {"[尺码明细]", 50}, {"[数量]", 12}, {"[金额]", 20}}, type), b, v, 1100);
        QCOMPARE(r.printed, r.counted);
        QVERIFY(r.printed > 1);
        bool anyLine = false;
        for (const QString &line : r.log)
            anyLine = anyLine || line.startsWith(u"line");
        QCOMPARE(anyLine, ruled);
        // Every title and text whatever the type.
        const QStringList all = texts(r.log);
        // The overlay type changes only the rules: each of these texts must appear under either
        // type.
        for (const char *t : {"货号", "品名", "数量", "金额", "S", "XXL", "100", "140", "页头", "表前", "表后", "页脚",
                                 "M002", "T010", "童装外套", "¥100.00"})
            QVERIFY2(all.contains(t), qPrintable(t));
    }

    void garmentSeries_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<QStringList>("order");           // the data rows' codes
        QTest::addColumn<QList<QStringList>>("titles");   // the size names printed, per page
        const QStringList men = {"S", "M", "L", "XL", "XXL"};
        const QStringList kids = {"100", "110", "120", "130", "140"};
        // With multi on, the data rows come grouped by series, men's codes before kids', in this
        // order.
        const QStringList sorted = {"M002", "M003", "M005", "M006", "T001", "T004", "T007"};
        // Room at the first kids' row: their size names above it.
        QTest::newRow("title row fits") << 7 << true << 5000 << sorted << QList<QStringList>{men + kids};
        // No room for the title row (288 dots left, 354 needed): the kids' row
        // prints below the men's names; page 2 is titled with the kids' sizes.
        QTest::newRow("no room for the title row") << 7 << true << 1350 << sorted << QList<QStringList>{men, kids};
        // The kids' first row opens page 2: titled with its own sizes, then the
        // title row; the band after the table goes to page 3.
        QTest::newRow("series starts a page") << 7 << true << 1250 << sorted
                                              << QList<QStringList>{men, kids + kids, {}};
        // One series in the book: body order, one set of names.
        QTest::newRow("one series keeps body order")
            << 7 << false << 5000 << QStringList{"T007", "M006", "M005", "T004", "M003", "M002", "T001"}
            << QList<QStringList>{kids};
    }
    void garmentSeries()
    {
        QFETCH(int, rows);
        QFETCH(bool, multi);
        QFETCH(int, pageHeight);
        QFETCH(QStringList, order);
        QFETCH(QList<QStringList>, titles);
        TestBillRows b = garmentBill(rows);
        b.multi = multi;
        TestBillValues v = billValues(b);
        const Recorded r = record(testLayout({{"[货号]", 25}, {"[尺码明细]", 50}, {"[数量]", 12}}), b, v, pageHeight);
        QCOMPARE(r.printed, r.counted);
        const QList<QStringList> pages = pagesOf(r.log);
        QCOMPARE(pages.size(), titles.size());
        QStringList codes;
        const QStringList sizeNames = {"S", "M", "L", "XL", "XXL", "100", "110", "120", "130", "140"};
        for (int p = 0; p < pages.size(); ++p) {
            QStringList names;
            for (const QString &t : texts(pages[p])) {
                // Only the three-digit M and T codes count as data rows. Size names are collected
                // separately and compared page by page.
                if (QRegularExpression("^[MT]\\d{3}$").match(t).hasMatch())
                    codes << t;
                if (sizeNames.contains(t))
                    names << t;
            }
            QCOMPARE(names, titles[p]);
        }
        QCOMPARE(codes, order);
        // This applies only to the multi case that fits on one page: the kids' size names must be
        // printed between the two series.
        if (titles.size() == 1 && multi) {
            // The kids' names stand between the last men's row and the first kids' row.
            const QStringList all = texts(r.log);
            QVERIFY(all.indexOf("M006") < all.indexOf("100"));
            QVERIFY(all.indexOf("100") < all.indexOf("T001"));
        }
    }

    // Columns without a field: title and rules, empty cells, the job ends.
    void columnsWithoutField_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("sizes");
        QTest::newRow("[列名]") << "[列名]" << 5;
        QTest::newRow("[日期批号] outside food books") << "[日期批号]" << 5;
        QTest::newRow("[标牌价] with tag prices off") << "[标牌价]" << 5;
        // A layout from a garment book's folder in a book without size columns.
        QTest::newRow("[尺码明细] without sizes") << "[尺码明细]" << 0;
    }
    void columnsWithoutField()
    {
        QFETCH(QString, item);
        QFETCH(int, sizes);
        TestBillRows b = garmentBill(3);
        // The size-column case sets sizes to 0 and multi to false, so the layout's size column has
        // no data behind it.
        b.sizes = sizes;
        b.multi = sizes > 0;
        TestBillValues v = billValues(b);
        const Recorded r = record(testLayout({{"[货号]", 25}, {item, 20}, {"[数量]", 12}}), b, v, 5000);
        QCOMPARE(r.log.last(), QStringLiteral("end"));
        const QStringList all = texts(r.log);
        // The title is the item without its brackets; for example, [列名] gives 列名.
        QVERIFY(all.contains(item.mid(1, item.size() - 2)));
        // The column's cells: 295 + 59 = 354 .. 590; only the title inside.
        int inside = 0;
        static const QRegularExpression re("^text (\\d+),(\\d+) ");
        for (const QString &line : r.log) {
            const QRegularExpressionMatch m = re.match(line);
            // y is kept between the titles' top (472) and the footer's top (4882), and x inside
            // the column, so only the column's own cells count.
            if (m.hasMatch() && m.captured(2).toInt() > 472 && m.captured(2).toInt() < 5000 - kFooter
                && m.captured(1).toInt() >= 354 && m.captured(1).toInt() < 590)
                ++inside;
        }
        // Only the title text falls inside; the data and totals cells of this column stay empty.
        QCOMPARE(inside, 1);
        // The column's rules: top and right edge on the titles, each data row and the totals.
        QVERIFY(r.log.contains("line 590,472 590,590"));
        // The column's right edge on the first data row, 590 to 708, shows the rules continue
        // below the titles.
        QVERIFY(r.log.contains("line 590,590 590,708"));
    }

    // maker counts every canvas made and forwards its drawing to recording. design counts calls to
    // the design callback.
    void refusals()
    {
        ScriptedMessageSink sink;
        Dataset tdPrint;
        int designs = 0;
        int canvases = 0;
        RecordingCanvas recording;
        const auto maker = [&]() -> std::unique_ptr<PageCanvas> {
            ++canvases;
            return std::make_unique<ForwardCanvas>(recording);
        };
        const auto design = [&] { ++designs; };
        TestBillRows none;
        TestBillRows three = plainRows(3);
        TestBillValues v = plainValues(3);
        // The layout file is removed so the first two runs find no layout.
        QFile::remove(LayoutFilePath("XSD"));

        // Across these two refusals the design callback runs once and no canvas is made.
        RunPrintAction([&] { PrintBillLayout(tdPrint, "XSD", none, v, nullptr, design, maker); }, nullptr);
        QCOMPARE(sink.texts(), QStringList{"没有可打印的数据！"});
        RunPrintAction([&] { PrintBillLayout(tdPrint, "XSD", three, v, nullptr, design, maker); }, nullptr);
        QCOMPARE(sink.texts().last(),
                 QStringLiteral("未找到打印样式文件%1，无法打印。请先设计样式。").arg(m_tmp.filePath("XSD.rpt")));
        QCOMPARE(designs, 1);
        QCOMPARE(canvases, 0);

        // No printer: the printer routines' message as information, before any job.
        SaveLayoutFile(testLayout(kPlainCols), LayoutFilePath("XSD"));
        sink.log.clear();
        // There is no PDF target, and CUPS points at a missing socket, so no printer is found. The
        // run stops with one information message and no canvas.
        RunPrintAction([&] { PrintBillLayout(tdPrint, "XSD", three, v, nullptr, design, maker); }, nullptr);
        QCOMPARE(sink.log.size(), 1);
        QCOMPARE(sink.log[0].kind, MessageSink::Info);
        QCOMPARE(sink.log[0].text, QStringLiteral("联接打印机失败!"));
        QCOMPARE(canvases, 0);
        QVERIFY(recording.log.isEmpty());

        // A printer stopping at the second page break: the job is aborted, the
        // message shown, and the next run prints whole.
        SetPdfTarget(m_tmp.filePath("refusals.pdf"));
        TestBillRows ten = plainRows(10);
        TestBillValues v10 = plainValues(10);
        recording.setPrintableHeight(1100);
        // The second newPage fails. The log shows two newPage lines, then abort, and the message
        // names page 3, the page that second break would open.
        recording.failingNewPage = 2;
        sink.log.clear();
        RunPrintAction([&] { PrintBillLayout(tdPrint, "XSD", ten, v10, nullptr, design, maker); }, nullptr);
        QCOMPARE(recording.log.last(), QStringLiteral("abort"));
        QCOMPARE(recording.log.count("newPage"), 2);
        QCOMPARE(sink.log.size(), 1);
        QCOMPARE(sink.log[0].kind, MessageSink::Info);
        QCOMPARE(sink.log[0].text, QStringLiteral("打印机出错，第3页未能打印，打印已中止。"));
        recording.log.clear();
        sink.log.clear();
        // The same recording canvas is reused. This run must print all three pages, from begin to
        // end, with no message.
        RunPrintAction([&] { PrintBillLayout(tdPrint, "XSD", ten, v10, nullptr, design, maker); }, nullptr);
        QVERIFY(sink.log.isEmpty());
        // The begin line carries the paper's name, its size in millimetres and the orientation
        // taken from the page row.
        QCOMPARE(recording.log.first(), QStringLiteral("begin 沐禾Tavu单据用纸 210x297mm portrait"));
        QCOMPARE(recording.log.last(), QStringLiteral("end"));
        QCOMPARE(pagesOf(recording.log).size(), 3);
        QCOMPARE(designs, 1);
        // A printer that says no is no program fault: nothing in the error log.
        QVERIFY(!QFile::exists(m_tmp.filePath("Errlog.txt")));
        // The layout stays in the record set, unfiltered.
        QCOMPARE(LayoutOfRecord(tdPrint), testLayout(kPlainCols));
    }

    void landscapeFromThePageRow()
    {
        SetPdfTarget(m_tmp.filePath("landscape.pdf"));
        Layout layout = testLayout(kPlainCols);
        // The page row's Parent chooses landscape, and its width and height give a 180 x 90 mm
        // sheet.
        layout.rows[0].Parent = LayoutText::Landscape.toString();
        layout.rows[0].width = 180;
        layout.rows[0].height = 90;
        RecordingCanvas recording;
        TestBillRows b = plainRows(1);
        TestBillValues v = plainValues(1);
        // The maker lambda hands back a canvas that forwards to recording, so the job's drawing is
        // logged.
        PrintLayoutOnPrinter(layout, &b, v, nullptr, [&] { return std::make_unique<ForwardCanvas>(recording); });
        QCOMPARE(recording.log.first(), QStringLiteral("begin 沐禾Tavu单据用纸 180x90mm landscape"));
        // Turned: 180 mm down.
        QCOMPARE(textY(recording.log, "页脚"), qRound(180 * 600 / 25.4) - kFooter);
    }

    // A bill without a table (the money bills): its own page on the run's
    // band steps, inside the job.
    void bandsWithoutTable()
    {
        // There are no rows and no columns. The callback draws the bands itself on the job's
        // canvas and returns its page count.
        SetPdfTarget(m_tmp.filePath("money.pdf"));
        RecordingCanvas recording;
        TestBillValues v;
        const int pages = PrintLayoutOnPrinter(
            testLayout({}), nullptr, v, nullptr, [&] { return std::make_unique<ForwardCanvas>(recording); },
            [](TPrintLayoutRun &run, PageCanvas &canvas) {
                run.PrintHeaderBand();
                run.PrintBeforeBand(run.headerHeight());
                // y = 236 + 236 + dotsX(5) = 236 + 236 + 59 = 531, and After starts 59 lower, at
                // 590.
                const int y = run.headerHeight() + run.beforeHeight() + run.dotsX(5);
                canvas.drawText(run.tableLeft(), y, "金额：12.50");
                run.PrintAfterBand(y + run.dotsX(5));
                run.PrintFooterBand();
                return 1;
            });
        QCOMPARE(pages, 1);
        const QStringList lines = recording.log.filter(QRegularExpression("^(text|newPage|end|abort)"));
        // The footer stands at 7016 - 118 = 6898, and both the page number and the page count read
        // 1.
        QCOMPARE(lines, (QStringList{"text 0,0 页头", "text 118,472 表前", "text 59,531 金额：12.50", "text 0,590 表后",
                                     "text 0,6898 页脚", "text 236,6898 1", "text 472,6898 1", "end"}));
    }

    // The default sales layout on the PDF printer: a garment bill of two series.
    void pdfOfTheDefaultLayout_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("type");
        QTest::newRow("40 rows") << 40 << LayoutText::GridRuled.toString();
        QTest::newRow("70 rows") << 70 << LayoutText::GridRuled.toString();
        QTest::newRow("70 rows 对位套打") << 70 << LayoutText::GridOverlay.toString();
    }
    void pdfOfTheDefaultLayout()
    {
        // The test skips rather than fails when the poppler tools are absent.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
        QFETCH(int, rows);
        QFETCH(QString, type);
        Layout layout = defaultLayout("XSD", TIndustry::Garment);
        // Only the grid row's printerType is overridden; the rest of the default sales layout is
        // kept.
        for (LayoutRow &r : layout.rows)
            if (r.id == GridRowId)
                r.printerType = type;
        TestBillRows b = garmentBill(rows);
        TestBillValues v = billValues(b);
        v.items = {{"[单据号]", "XSD-00000012"}, {"[日期]", "2026-12-01"}, {"[细分类]", "批发"},
                   {"[营业点]", "总店"}, {"[原单号]", "Y-77"}, {"[业务员]", "王芳"}, {"[应收户]", "城东服装店"},
                   {"[备注]", "月底结清"}, {"[打印时间]", "2026-12-16 23:30:00"}};
        // The amount in capitals is built from the actual money total, so the last page can be
        // checked for it.
        v.items.insert("[大写总金额]", AmountTextToCapitals(v.footers.value("actMoney")));
        // Each row of data writes its own file, named by row count and grid type.
        const QString pdf = m_tmp.filePath(QStringLiteral("xsd-%1-%2.pdf").arg(rows).arg(type == LayoutText::GridRuled ? "ruled" : "overlay"));
        SetPdfTarget(pdf);
        // With no canvas maker, the job goes to the PDF target set just above.
        const int pages = PrintLayoutOnPrinter(layout, &b, v, nullptr);
        const QString info = run("pdfinfo", {pdf});
        const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
        QVERIFY2(m.hasMatch(), qPrintable(info));
        QCOMPARE(m.captured(1).toInt(), pages);
        // 40 rows fit on one page, and 70 rows need two.
        QCOMPARE(pages, rows == 40 ? 1 : 2);
        for (int p = 1; p <= pages; ++p) {
            const QString text = run("pdftotext", {"-layout", "-f", QString::number(p), "-l", QString::number(p), pdf, "-"});
            // -layout can space out the footer's characters, so the pattern allows whitespace
            // around each number.
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("第\\s*%1\\s*页，共\\s*%2\\s*页").arg(p).arg(pages))),
                     qPrintable(text));
            QVERIFY(text.contains("销售单"));
            // The capitals label, the amount in capitals and the actual money appear only on the
            // last page. 原单号 appears only on the first page.
            QCOMPARE(text.contains("合计人民币大写："), p == pages);
            QCOMPARE(text.contains(v.items.value("[大写总金额]")), p == pages);
            QCOMPARE(text.contains(v.footers.value("actMoney")), p == pages);
            QCOMPARE(text.contains("原单号："), p == 1);
        }
        if (type == LayoutText::GridOverlay) {
            // -bbox writes each word as an XML element, so an exact word match shows that overlay
            // printing still puts every title and size name in the PDF.
            const QString words = run("pdftotext", {"-bbox", pdf, "-"});
            for (const char *t : {"货号", "品名", "单位", "标牌价", "数量", "单价", "金额", "S", "XXL", "100", "140"})
                QVERIFY2(words.contains(QStringLiteral(">%1</word>").arg(t)), qPrintable(t));
        }
        // When MH_PRINT_RENDER_DIR is set, each PDF is copied there so it survives the temporary
        // folder.
        if (!qEnvironmentVariableIsEmpty("MH_PRINT_RENDER_DIR"))
            QFile::copy(pdf, QDir(qEnvironmentVariable("MH_PRINT_RENDER_DIR")).filePath(QFileInfo(pdf).fileName()));
    }
};

// QTEST_MAIN supplies main, which runs every private slot in order, with init before each one.
QTEST_MAIN(TstPrintLayoutRun)
#include "tst_printlayoutrun.moc"
