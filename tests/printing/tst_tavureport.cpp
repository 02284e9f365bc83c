// The layout page: its rules, loading and saving layouts of every kind the
// loader reads, the page's geometry, selection, dragging and the handle-bar
// buttons, and its paper margins with and without a printer.
#include "AdtgBuilder.h"
#include "LayoutTestRows.h"
#include "PrintRunTestRows.h"

#include "Dataset.h"
#include "DbError.h"
#include "MessageSink.h"
#include "PrintLayoutDefaults.h"
#include "PrintLayoutFile.h"
#include "PrintLayoutRun.h"
#include "ProgramDir.h"
#include "TavuConsts.h"
#include "TavuPrint.h"
#include "TavuPrintCanvas.h"
#include "TavuReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace TavuReportRules;

// Lets QTest data columns and QFETCH carry std::vector<int>.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A page beside its property list, on a record set of its own.
struct PageFixture {
    TLyVList list;
    Dataset ds;
    QLabel caption;
    // Declared after list, ds and caption because it is built with &list. Members are destroyed in
    // reverse order, so the page goes before the list it points to.
    TLyPage page{&list};
    // sizes becomes SysSizes; sizeDetailWithoutSizes passes 0.
    PageFixture(int sizes = 5)
    {
        // The page writes its properties into this list, and its caption into the label whose text
        // the selection tests read.
        list.SaveDS = &ds;
        list.SysSizes = sizes;
        list.ItemCapName = &caption;
    }
    QList<TLyItem *> elements(BandIndex b) const { return page.band(b)->elements(); }
    // findChildren searches at every depth, so the bands, the texts and the columns below them are
    // all counted.
    template <class T> QList<T *> all() const { return page.findChildren<T *>(); }
};

// What a saved row of each kind carries: the fields that mean something for
// it, the others empty, as the page writes them.
QString meaningful(const LayoutRow &r)
{
    // Starts from a default row, so a comparison ignores every field the page does not write for
    // this kind.
    LayoutRow m;
    m.Parent = r.Parent;
    m.LyClass = r.LyClass;
    // A column keeps its width, its height (which holds its order) and its text. Every other kind
    // keeps its position, and all but Image keep text and font.
    if (r.LyClass == LayoutText::Column) {
        m.width = r.width;
        m.height = r.height;
        m.printText = r.printText;
    } else {
        m.left = r.left;
        m.top = r.top;
        if (r.LyClass != LayoutText::Image) {
            m.printText = r.printText;
            m.fontName = r.fontName;
            m.fontSize = r.fontSize;
        }
    }
    return rowText(m);
}

// The elements a save of the layout must hold: band by band, in the band's
// record order, only the kinds the band may hold; the columns with `orders`
// (in record order).
QStringList expectedElements(const Layout &original, const std::vector<int> &orders)
{
    // The kinds each band keeps. Any other pairing, such as a Column in Header or an Image in
    // Footer, is dropped on load.
    static const QHash<QString, QStringList> takes = {
        {"Header", {"LabelText", "ValueText", "Image"}}, {"Footer", {"LabelText", "ValueText"}},
        {"Before", {"LabelText", "ValueText"}},          {"After", {"LabelText", "ValueText"}},
        {"Grid", {"Column"}}};
    QStringList out;
    // Counts columns in record order across the whole layout; it indexes orders.
    size_t col = 0;
    // The outer loop runs over bands, so the expectation follows band order and, within a band,
    // file order.
    for (QStringView band : LayoutBandNames)
        for (const LayoutRow &r : original.rows) {
            if (r.Parent != band || !takes.value(band.toString()).contains(r.LyClass))
                continue;
            LayoutRow e = r;
            // A column's order lives in its height field. For example, file orders 1 3 5 are
            // replaced by the expected 1 2 3.
            if (e.LyClass == LayoutText::Column)
                e.height = orders.at(col++);
            out << meaningful(e);
        }
    return out;
}

// A layout of every band with a few elements, for the hand-made files.
Layout handLayout(const std::vector<int> &columnOrders = {1, 2, 3})
{
    Layout l;
    // Row 0 is a 200 × 140 mm page; runLog and the dot-matrix test take the paper size from these
    // numbers.
    LayoutRow page = makeRow(0, "正常直打", "Page", 200, 140, "未知打印机");
    page.printerType = "喷墨或激光";
    l.rows.push_back(page);
    // Band rows 1 to 4 get these heights. Row 5 is the grid band, the only band row whose left,
    // font size and printer type survive a save (see roundTrip).
    const int heights[] = {20, 6, 12, 10};
    for (int id = 1; id <= 4; ++id)
        l.rows.push_back(makeRow(id, "Page", "Section", 0, heights[id - 1], "text"));
    LayoutRow grid = makeRow(5, "Page", "Section", 0, 6, "text");
    grid.left = 3;
    grid.fontSize = 12;
    grid.printerType = "正常打印";
    l.rows.push_back(grid);
    auto text = [&](int id, const QString &band, const QString &kind, int left, int top, const QString &t) {
        LayoutRow r = makeRow(id, band, kind, 0, 0, t);
        r.left = left;
        r.top = top;
        l.rows.push_back(r);
    };
    text(6, "Header", "LabelText", 60, 5, "测试单");
    text(7, "Header", "ValueText", 120, 6, "[单据号]");
    // An Image row carries no font, matching what meaningful keeps for it.
    LayoutRow logo = makeRow(8, "Header", "Image");
    logo.left = 2;
    logo.top = 1;
    logo.fontName.clear();
    logo.fontSize = 0;
    l.rows.push_back(logo);
    text(9, "Footer", "ValueText", 0, 1, "[打印时间]");
    text(10, "Before", "LabelText", 0, 0, "日　期：");
    text(11, "Before", "ValueText", 15, 0, "[日期]");
    text(12, "After", "LabelText", 0, 1, "合计人民币大写：");
    const QStringList items = {"[货号]", "[品名]", "[数量]", "[单价]", "[金额]"};
    const int widths[] = {25, 40, 12, 15, 20};
    // Columns take their item and width by index, so at most five orders can be given. Ids run
    // from 13, and the order goes into the height field.
    for (size_t i = 0; i < columnOrders.size(); ++i)
        l.rows.push_back(makeRow(13 + int(i), "Grid", "Column", widths[i], columnOrders[i], items[int(i)]));
    return l;
}

std::vector<QVariant> valuesOf(const LayoutRow &r)
{
    std::vector<QVariant> v;
    // Fields in index order, the shape TgBuild rows take.
    for (int f = 0; f < LayoutFieldCount; ++f)
        v.push_back(r.value(f));
    return v;
}

// A file of the layout as the format's other writers make it.
QByteArray adtgOf(const Layout &l, TgBuild::RowKind kind, const std::vector<TgBuild::Col> &cols)
{
    std::vector<TgBuild::Row> rows;
    for (const LayoutRow &r : l.rows)
        rows.push_back(TgBuild::Row{kind, valuesOf(r), {}});
    return TgBuild::build(cols, rows);
}

// The print run of a layout on the recording canvas, over a garment bill.
QStringList runLog(const Layout &layout)
{
    RecordingCanvas canvas;
    // Twelve bill rows and a qty footer of 60; comparing two logs compares every drawing call the
    // run makes.
    TestBillRows rows = garmentBill(12);
    TestBillValues values;
    values.footers.insert("qty", "60");
    TPrintLayoutRun run(layout, &rows, values, canvas);
    run.Print(QPageSize(QSizeF(layout.row(0)->width, layout.row(0)->height), QPageSize::Millimeter),
              QPageLayout::Portrait);
    return canvas.log;
}

}  // namespace

class TstTavuReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Made in init and deleted in cleanup. noPrinterKeepsTheDefaultMargins and
    // pdfTargetGivesItsMargins read the texts it collects.
    ScriptedMessageSink *m_sink = nullptr;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_tmp.filePath(name);
        QFile f(path);
        // A short or failed write aborts the whole test program.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // BuildDefaultReportFile always writes to LayoutFilePath(code), so the next build for the same
    // code would overwrite it. Moving the file to a name built from the code and the trade keeps
    // every trade's file.
    QString defaultFile(const QString &code, TIndustry trade)
    {
        Dataset ds;
        BuildDefaultReportFile(ds, code, trade, settingsFor(trade));
        const QString path = m_tmp.filePath(QStringLiteral("%1-%2.rpt").arg(code).arg(int(trade)));
        // QFile::rename fails when the target exists, so any earlier file is removed first.
        QFile::remove(path);
        QFile::rename(LayoutFilePath(code), path);
        return path;
    }

private slots:
    void initTestCase()
    {
        // No CUPS server: no installed printer, whatever the machine has.
        qputenv("CUPS_SERVER", m_tmp.filePath("no-cupsd.sock").toUtf8());
        // Layout files and defaults are written into the temp dir; ProgramDir::reset follows the
        // new MH_PROGRAM_DIR.
        qputenv("MH_PROGRAM_DIR", m_tmp.path().toUtf8());
        ProgramDir::reset();
        DBSetDir = m_tmp.path();
    }
    void init()
    {
        // Clears the PDF target that pdfTargetGivesItsMargins sets, so every other test runs with
        // no printer.
        SetPdfTarget(QString());
        m_sink = new ScriptedMessageSink;
    }
    void cleanup()
    {
        delete m_sink;
        m_sink = nullptr;
    }

    // ---- rules ----------------------------------------------------------

    void columnOrders_data()
    {
        QTest::addColumn<std::vector<int>>("before");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");   // 0: delete the column
        QTest::addColumn<std::vector<int>>("after");
        // Deleting order 2 of 1 2 3 4 shifts the orders above it down: 1 3 4 becomes 1 2 3.
        QTest::newRow("delete 2 of 4") << std::vector<int>{1, 2, 3, 4} << 1 << 0 << std::vector<int>{1, 2, 3};
        QTest::newRow("delete the first of mixed") << std::vector<int>{3, 1, 2} << 1 << 0 << std::vector<int>{2, 1};
        // The column with order 4 takes 1, and orders 1 to 3 move up one, giving 2 3 4 1. Moving 1
        // to 3 moves orders 2 and 3 down one instead, giving 3 1 2 4.
        QTest::newRow("4 set to 1") << std::vector<int>{1, 2, 3, 4} << 3 << 1 << std::vector<int>{2, 3, 4, 1};
        QTest::newRow("1 set to 3") << std::vector<int>{1, 2, 3, 4} << 0 << 3 << std::vector<int>{3, 1, 2, 4};
        // A value above the column count, equal to the current order, or below 1 leaves the orders
        // as they were.
        QTest::newRow("above the count ignored") << std::vector<int>{1, 2, 3} << 0 << 4 << std::vector<int>{1, 2, 3};
        QTest::newRow("equal ignored") << std::vector<int>{2, 1} << 0 << 2 << std::vector<int>{2, 1};
        QTest::newRow("below 1 ignored") << std::vector<int>{2, 1} << 0 << -1 << std::vector<int>{2, 1};
    }
    void columnOrders()
    {
        QFETCH(std::vector<int>, before);
        QFETCH(int, index);
        QFETCH(int, value);
        QFETCH(std::vector<int>, after);
        std::vector<int> orders = before;
        if (value == 0)
            DeleteColumnOrder(orders, size_t(index));
        else
            QCOMPARE(MoveColumnOrder(orders, size_t(index), value), after != before);
        QCOMPARE(orders, after);
    }

    // ColumnRanks closes gaps (3 1 5 → 2 1 3), breaks ties by position (2 2 1 → 2 3 1) and ranks
    // zeros by position. ColumnLefts with DisLeft 5 starts at 20 px. Order 1 is 40 mm wide, so it
    // sits at 20 and the next column at 20 + 160 = 180; that 25 mm column ends at 280, where order
    // 3 starts.
    void columnRanksAndLefts()
    {
        QCOMPARE(ColumnRanks({2, 3, 4, 1}), (std::vector<int>{2, 3, 4, 1}));
        QCOMPARE(ColumnRanks({3, 1, 5}), (std::vector<int>{2, 1, 3}));
        QCOMPARE(ColumnRanks({2, 2, 1}), (std::vector<int>{2, 3, 1}));
        QCOMPARE(ColumnRanks({0, 0}), (std::vector<int>{1, 2}));
        // Sorted by order from DisLeft × 4, neighbours sharing their border.
        QCOMPARE(ColumnLefts({2, 1, 3}, {25, 40, 10}, 5), (std::vector<int>{180, 20, 280}));
    }

    void dragClamp_data()
    {
        QTest::addColumn<QPoint>("dropped");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<QPoint>("mm");
        // Band 600 × 104 pixels (20 mm and the bar); text 60 × 18, logo 262 × 50.
        QTest::newRow("text inside") << QPoint(41, 30) << false << QPoint(10, 1);
        QTest::newRow("text above the band") << QPoint(40, 3) << false << QPoint(10, 0);
        QTest::newRow("text left of the band") << QPoint(-30, 40) << false << QPoint(0, 4);
        // A text may hang past the right edge with only 20 px left inside, while a logo must fit
        // whole: (600 − 262) / 4 = 84.
        QTest::newRow("text past the right edge") << QPoint(900, 40) << false << QPoint((600 - 20) / 4, 4);
        // The bottom limit is the band height less the element's height: (104 − 18 − 24) / 4 = 15
        // after truncation.
        QTest::newRow("text below the band") << QPoint(0, 500) << false << QPoint(0, (104 - 18 - 24) / 4);
        QTest::newRow("logo past the right edge") << QPoint(900, 40) << true << QPoint((600 - 262) / 4, 4);
        QTest::newRow("logo below the band") << QPoint(10, 500) << true << QPoint(2, (104 - 50 - 24) / 4);
    }
    void dragClamp()
    {
        QFETCH(QPoint, dropped);
        QFETCH(bool, logo);
        QFETCH(QPoint, mm);
        // LogoWidth × LogoHeight is 262 × 50, as handleBarButtons checks.
        const QSize element = logo ? QSize(LogoWidth, LogoHeight) : QSize(60, 18);
        QCOMPARE(MmOfPosition(ClampIntoBand(dropped, element, QSize(600, 104), logo)), mm);
    }

    // A band too low for its element: the top stays below the handle bar.
    void dragClampInLowBand()
    {
        // In a band 30 px high, the bottom limit would be 30 − 18 = 12, above the 24 px bar. The
        // bar limit takes precedence.
        QCOMPARE(ClampIntoBand({0, 40}, {60, 18}, {600, 30}, false), QPoint(0, HandbarHeight));
    }

    // ---- loading and saving ---------------------------------------------

    void roundTrip_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<std::vector<int>>("orders");   // of the columns kept, in record order; empty: as the file

        // Every bill code's default layout for each of the three trades; nothing is dropped, and
        // the orders are those in the file.
        for (QStringView code : LayoutBillCodes)
            for (TIndustry trade : {TIndustry::Spares, TIndustry::Food, TIndustry::Garment})
                QTest::newRow(qPrintable(QStringLiteral("default %1 trade %2").arg(code).arg(int(trade))))
                    << defaultFile(code.toString(), trade) << code.toString() << 0 << std::vector<int>{};

        using namespace TgBuild;
        const std::vector<Col> cols = layoutCols();
        // The same columns declared two other ways: every non-I4 column marked Fixed, or the
        // wide-string columns given BSTR flags and no length limit.
        std::vector<Col> fixed = cols, bstr = cols;
        for (Col &c : fixed)
            if (c.type != I4)
                c.flags |= Fixed;
        for (Col &c : bstr)
            if (c.type == WSTR) {
                c.maxLength = 0xFFFFFFFF;
                c.flags = 0xA4;
            }
        auto add = [&](const char *name, const QByteArray &bytes, int dropped, std::vector<int> orders = {}) {
            // Spaces become underscores in the file name; every hand-made file is loaded as an XSD
            // bill.
            QTest::newRow(name) << writeFile(QString::fromLatin1(name).replace(' ', '_') + ".adtg", bytes)
                                << QStringLiteral("XSD") << dropped << orders;
        };
        const Layout hand = handLayout();
        add("pending rows 0D", adtgOf(hand, RowKind::Inserted, cols), 0);
        add("committed rows 07", adtgOf(hand, RowKind::Original, cols), 0);
        add("fixed-length texts", adtgOf(hand, RowKind::Original, fixed), 0);
        add("BSTR texts", adtgOf(hand, RowKind::Inserted, bstr), 0);
        {
            std::vector<Row> rows;
            for (const LayoutRow &r : hand.rows) {
                // Only ids 6 and 10 carry a changed value. The expected rows come from
                // LoadLayoutFile of the same file, so the page must save whatever the loader takes
                // for changed rows.
                Row row{RowKind::Changed, valuesOf(r), {}};
                row.changes.assign(cols.size(), std::nullopt);
                if (r.id == 6)
                    row.changes[LfPrintText] = QStringLiteral("改过的标题");
                if (r.id == 10)
                    row.changes[LfLeft] = 4;
                rows.push_back(row);
            }
            add("changed rows 07 and 0A", build(cols, rows), 0);
        }
        {
            Layout named = hand;
            for (LayoutRow &r : named.rows)
                if (r.id >= 1 && r.id <= 5)
                    r.LyClass = LayoutBandNames[size_t(r.id - 1)].toString();
            add("band rows named by band", adtgOf(named, RowKind::Inserted, cols), 0);
        }
        {
            Layout gaps = hand;
            int id = 7;
            for (LayoutRow &r : gaps.rows)
                if (r.id >= FirstElementId)
                    r.id = (id += 3);
            add("element ids with gaps", adtgOf(gaps, RowKind::Inserted, cols), 0);
        }
        add("column orders 2 3 4 1", adtgOf(handLayout({2, 3, 4, 1}), RowKind::Inserted, cols), 0, {2, 3, 4, 1});
        add("column orders 3 2 1", adtgOf(handLayout({3, 2, 1}), RowKind::Inserted, cols), 0, {3, 2, 1});
        add("column orders 3 1 2", adtgOf(handLayout({3, 1, 2}), RowKind::Inserted, cols), 0, {3, 1, 2});
        // The saved orders are closed and de-tied as ColumnRanks does: 1 3 5 becomes 1 2 3, and 2
        // 2 1 becomes 2 3 1.
        add("column orders 1 3 5", adtgOf(handLayout({1, 3, 5}), RowKind::Inserted, cols), 0, {1, 2, 3});
        add("column orders 2 2 1", adtgOf(handLayout({2, 2, 1}), RowKind::Inserted, cols), 0, {2, 3, 1});
        {
            Layout odd = hand;
            odd.rows.push_back(makeRow(40, "Header", "Column", 30, 4, "[单位]"));
            odd.rows.push_back(makeRow(41, "Footer", "Image"));
            odd.rows.push_back(makeRow(42, "Before", "Shape", 0, 0, "圆"));
            odd.rows.push_back(makeRow(43, "Grid", "LabelText", 0, 0, "表内"));
            odd.rows.push_back(makeRow(44, "Nowhere", "LabelText", 0, 0, "无区"));
            // Five rows no band takes: a header Column, a footer Image, a Shape, a LabelText in
            // the grid, and a band named Nowhere. All five are dropped.
            add("rows a band does not take", adtgOf(odd, RowKind::Inserted, cols), 5);
        }
    }
    void roundTrip()
    {
        QFETCH(QString, file);
        QFETCH(QString, code);
        QFETCH(int, dropped);
        QFETCH(std::vector<int>, orders);
        const Layout original = LoadLayoutFile(file);

        PageFixture f;
        f.page.LoadStyle(code, file);
        // Loading must not mark the design as changed.
        QVERIFY(!f.list.DesignChangedd);
        const QString saved = m_tmp.filePath("saved.rpt");
        f.page.SaveStyle(saved);
        const Layout out = LoadLayoutFile(saved);

        // The page row and the band rows as the page writes them.
        QCOMPARE(out.rows.at(0).id, 0);
        const LayoutRow &p = *original.row(0);
        // The page row keeps only its parent, class, size, text and printer type; every other
        // field is default.
        QCOMPARE(rowText(out.rows.at(0)), rowText([&] {
                     LayoutRow r;
                     r.Parent = p.Parent;
                     r.LyClass = "Page";
                     r.width = p.width;
                     r.height = p.height;
                     r.printText = p.printText;
                     r.printerType = p.printerType;
                     return r;
                 }()));
        for (int id = 1; id <= 5; ++id) {
            const LayoutRow &o = *original.row(id);
            LayoutRow r;
            r.id = id;
            r.Parent = "Page";
            r.LyClass = "Section";
            r.height = o.height;
            if (id == 5) {
                r.left = o.left;
                r.fontName = o.fontName;
                r.fontSize = o.fontSize;
                r.printerType = o.printerType;
            }
            QCOMPARE(rowText(out.rows.at(size_t(id))), rowText(r));
        }
        // The elements from id 6 on, those a band does not take gone.
        QStringList got;
        // Saved elements are renumbered from 6 without gaps. The id is zeroed afterwards so only
        // content and order are compared.
        for (size_t i = 6; i < out.rows.size(); ++i) {
            QCOMPARE(out.rows[i].id, int(i));
            LayoutRow r = out.rows[i];
            r.id = 0;
            got << rowText(r);
        }
        std::vector<int> fileOrders;
        for (const LayoutRow &r : original.rows)
            if (r.Parent == u"Grid" && r.LyClass == u"Column")
                fileOrders.push_back(r.height);
        // With no orders given, the expected orders are the file's own column heights.
        if (orders.empty())
            orders = fileOrders;
        const QStringList expected = expectedElements(original, orders);
        QCOMPARE(got, expected);
        // The number of elements in the file minus those expected, for example 5 for the odd rows.
        QCOMPARE(int(original.rows.size() - 6) - int(expected.size()), dropped);

        // A second load and save changes nothing.
        PageFixture again;
        again.page.LoadStyle(code, saved);
        const QString twice = m_tmp.filePath("twice.rpt");
        again.page.SaveStyle(twice);
        // The saved file is a fixed point: loading and saving it again gives the same bytes.
        // Printing is compared only when nothing was dropped, since dropped elements still print
        // from the original.
        QCOMPARE(fileBytes(twice), fileBytes(saved));

        // The saved file prints as the original.
        if (dropped == 0)
            QCOMPARE(runLog(out), runLog(original));
    }

    // A file the loader refuses leaves the page as it was.
    void refusedFileKeepsThePage()
    {
        PageFixture f;
        f.page.LoadStyle("XSD", defaultFile("XSD", TIndustry::Garment));
        const int before = int(f.all<TLyItem>().size());
        // MH_FIXTURES names the folder of prepared test files.
        const QString bad = QDir(qEnvironmentVariable("MH_FIXTURES")).filePath("adtg/layout_two_rows.adtg");
        try {
            f.page.LoadStyle("JHD", bad);
            QFAIL("the file was taken");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(bad), qPrintable(e.message()));
        }
        // The element count, bill name and unchanged flag all show the page kept its earlier
        // layout.
        QCOMPARE(int(f.all<TLyItem>().size()), before);
        QCOMPARE(f.list.BillName, QStringLiteral("XSD"));
        QVERIFY(!f.list.DesignChangedd);
    }

    // ---- the page on screen ---------------------------------------------

    void geometry()
    {
        PageFixture f;
        f.page.LoadStyle("XSD", defaultFile("XSD", TIndustry::Garment));
        // A4 at 4 px per mm, with 120 px more in height: 840 × 1308.
        QCOMPARE(f.page.size(), QSize(210 * 4, 297 * 4 + 120));
        QVERIFY(!f.page.HolePaper());
        // Bands stacked header, before, table, after, footer, each mm × 4 + 24.
        const BandIndex order[] = {BandHeader, BandBefore, BandGrid, BandAfter, BandFooter};
        int y = 0;
        for (BandIndex b : order) {
            QCOMPARE(f.page.band(b)->y(), y);
            y += f.page.band(b)->height();
        }
        // The bands touch with no gap, and together they fill the container.
        QCOMPARE(y, f.page.Container->height());
        // Each band is its millimetres × 4 plus the 24 px bar: 22 mm gives 112 px and 5 mm gives
        // 44 px.
        QCOMPARE(f.page.band(BandHeader)->height(), 22 * 4 + 24);
        QCOMPARE(f.page.band(BandFooter)->height(), 5 * 4 + 24);
        // The default margins are 10, 5, 5 and 15 mm (left, right, top, bottom). That gives x 40
        // and y 20, width (210 − 15) × 4 = 780, and height 1308 − 20 × 4 = 1228.
        QCOMPARE(f.page.Container->geometry(), QRect(40, 20, (210 - 15) * 4, 297 * 4 + 120 - 80));
        // Texts at mm × 4, 24 below the band's top.
        for (BandIndex b : order)
            for (TLyItem *e : f.elements(b))
                if (auto *t = qobject_cast<TLyText *>(e))
                    QCOMPARE(t->pos(), QPoint(t->DisLeft() * 4, t->DisTop() * 4 + 24));
        // Columns side by side from DisLeft, sharing borders.
        QList<TLyColumn *> cols = f.page.grid()->columns();
        QCOMPARE(cols.size(), 8);
        // columns() is in record order, so the columns are sorted by order before their positions
        // are checked.
        std::sort(cols.begin(), cols.end(), [](TLyColumn *a, TLyColumn *b) { return a->ColOrder() < b->ColOrder(); });
        QCOMPARE(cols[0]->x(), 0);
        for (int i = 1; i < cols.size(); ++i) {
            // Each column is ColWidth × 4 + 1 wide and starts 1 px before the previous one ends,
            // so neighbours share a border line.
            QCOMPARE(cols[i]->x(), cols[i - 1]->x() + cols[i - 1]->width() - 1);
            QCOMPARE(cols[i]->width(), cols[i]->ColWidth() * 4 + 1);
            QCOMPARE(cols[i]->y(), 24);
            QCOMPARE(cols[i]->height(), f.page.grid()->height() - 24);
        }
        QVERIFY(f.page.grid()->FBtnAddCol->isEnabled());
        f.page.grid()->SetDisLeft(5);
        // Moving DisLeft to 5 mm shifts the first column to 20 px.
        QCOMPARE(cols[0]->x(), 20);
    }

    void dotMatrixPageShowsStripsAtOnce()
    {
        Layout l = handLayout();
        l.rows[0].printerType = "针式打印";
        PageFixture f;
        f.page.LoadStyle("XSD", writeFile("dotmatrix.rpt", encodeLayoutFile(l, "dotmatrix.rpt")));
        // A "针式打印" page is HolePaper and 24 px wider than the paper (824 px). Switching the
        // printer type back removes both.
        QVERIFY(f.page.HolePaper());
        QCOMPARE(f.page.size(), QSize(200 * 4 + 24, 140 * 4 + 120));
        f.page.SetPrinterType("喷墨或激光");
        QVERIFY(!f.page.HolePaper());
        QCOMPARE(f.page.width(), 200 * 4);
    }

    void moneyBillTable()
    {
        PageFixture f;
        f.page.LoadStyle("FKD", defaultFile("FKD", TIndustry::Garment));
        // The FKD default is a money-only table: no columns, column add and delete disabled, and
        // the label button hidden.
        QVERIFY(f.page.grid()->moneyOnly());
        QVERIFY(!f.page.grid()->FBtnAddCol->isEnabled());
        QVERIFY(!f.page.grid()->FBtnDel->isEnabled());
        QVERIFY(f.page.grid()->columns().isEmpty());
        QVERIFY(!f.page.grid()->FBtnAddLabel->isVisibleTo(f.page.grid()));
    }

    // "[尺码明细]" in a book without size columns is one plain column.
    void sizeDetailWithoutSizes()
    {
        // With no size columns in the book, the page must still render.
        PageFixture f(0);
        f.page.LoadStyle("XSD", defaultFile("XSD", TIndustry::Garment));
        QVERIFY(!f.page.grab().isNull());
    }

    void selection()
    {
        PageFixture f;
        f.page.LoadStyle("XSD", defaultFile("XSD", TIndustry::Garment));
        // After loading, the page itself is selected and the list shows its properties; row 2
        // holds the paper width.
        QCOMPARE(f.list.LyControl.data(), &f.page);
        QCOMPARE(f.caption.text(), QStringLiteral("基本页面"));
        QCOMPARE(f.list.item(2, 0)->text(), QStringLiteral("纸宽（mm）"));
        QCOMPARE(f.list.item(2, 1)->text(), QStringLiteral("210"));

        TLySection *before = f.page.band(BandBefore);
        // A click on a band's handle bar selects the band and clears the page's selection.
        QTest::mouseClick(before->FHandbar, Qt::LeftButton, {}, QPoint(300, 10));
        QCOMPARE(f.list.LyControl.data(), before);
        QVERIFY(before->OnSelect());
        QVERIFY(!f.page.OnSelect());
        QCOMPARE(f.caption.text(), QStringLiteral("固定高度区域"));

        // Element 1 of the Before band is its value text.
        auto *value = qobject_cast<TLyValueText *>(f.elements(BandBefore).at(1));
        QVERIFY(value);
        QTest::mouseClick(value, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(f.list.LyControl.data(), value);
        QVERIFY(!before->OnSelect());
        QCOMPARE(f.caption.text(), QStringLiteral("动态值项"));
        QCOMPARE(f.list.item(0, 0)->text(), QStringLiteral("打印值项"));

        TLyColumn *col = f.page.grid()->columns().at(0);
        QTest::mouseClick(col, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(f.list.LyControl.data(), col);
        QCOMPARE(f.caption.text(), QStringLiteral("表格列"));

        // The right button picks the page: released over a column or a band,
        // pressed over a text.
        QTest::mouseClick(col, Qt::RightButton, {}, QPoint(3, 3));
        QCOMPARE(f.list.LyControl.data(), &f.page);
        QTest::mouseClick(before, Qt::LeftButton, {}, QPoint(300, 40));
        QTest::mouseClick(before, Qt::RightButton, {}, QPoint(300, 40));
        QCOMPARE(f.list.LyControl.data(), &f.page);
        QTest::mouseClick(value, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mousePress(value, Qt::RightButton, {}, QPoint(2, 2));
        QCOMPARE(f.list.LyControl.data(), &f.page);
        QVERIFY(!value->OnSelect());
        // Exactly one of the page and all its items may be selected at a time.
        int selected = 0;
        for (TLyItem *i : f.page.findChildren<TLyItem *>())
            selected += i->OnSelect();
        QCOMPARE(selected + int(f.page.OnSelect()), 1);
    }

    void dragging()
    {
        PageFixture f;
        f.page.LoadStyle("XSD", defaultFile("XSD", TIndustry::Garment));
        auto *text = qobject_cast<TLyText *>(f.elements(BandBefore).at(0));   // "日　期：" at 0, 0
        QVERIFY(text);
        // A click without moving changes nothing.
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(3, 3));
        // A click without a move neither moves the text nor marks the design as changed.
        QVERIFY(!f.list.DesignChangedd);
        QCOMPARE(QPoint(text->DisLeft(), text->DisTop()), QPoint(0, 0));

        QTest::mousePress(text, Qt::LeftButton, {}, QPoint(3, 3));
        // Built by hand so the move carries the held left button. A move of (41, 22) px truncates
        // to (10, 5) mm, and the text snaps to (40, 5 × 4 + 24 = 44).
        QMouseEvent move(QEvent::MouseMove, QPointF(3 + 41, 3 + 22), text->mapToGlobal(QPointF(44, 25)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(text, &move);
        QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(QPoint(text->DisLeft(), text->DisTop()), QPoint(10, 5));
        QCOMPARE(text->pos(), QPoint(40, 44));
        QVERIFY(f.list.DesignChangedd);
        // A drag updates the list's left and top rows too.
        QCOMPARE(f.list.item(f.list.RowOfKey("距左（mm）"), 1)->text(), QStringLiteral("10"));
        QCOMPARE(f.list.item(f.list.RowOfKey("距顶（mm）"), 1)->text(), QStringLiteral("5"));

        // Dragged above its band: 0 mm from the band's top.
        QTest::mousePress(text, Qt::LeftButton, {}, QPoint(3, 3));
        QMouseEvent up(QEvent::MouseMove, QPointF(3, -100), text->mapToGlobal(QPointF(3, -100)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(text, &up);
        QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(3, 3));
        // A drag above the band clamps to 0 mm from the band's top.
        QCOMPARE(text->DisTop(), 0);

        const QString path = m_tmp.filePath("dragged.rpt");
        f.page.SaveStyle(path);
        // Saving clears the changed flag.
        QVERIFY(!f.list.DesignChangedd);
        bool found = false;
        for (const LayoutRow &r : LoadLayoutFile(path).rows)
            found |= r.printText == u"日　期：" && r.left == 10 && r.top == 0;
        QVERIFY(found);
    }

    void handleBarButtons()
    {
        PageFixture f;
        f.page.LoadStyle("XSD", defaultFile("XSD", TIndustry::Garment));
        TLySection *header = f.page.band(BandHeader);
        // Each add button creates an element and selects it. A new label sits at 0, 0 mm, which is
        // 24 px down because of the bar, in 宋体 12.
        QTest::mouseClick(header->FBtnAddLabel, Qt::LeftButton);
        auto *label = qobject_cast<TLyLabelText *>(f.list.LyControl.data());
        QVERIFY(label);
        QCOMPARE(label->PrintText(), QStringLiteral("静态文字..."));
        QCOMPARE(QPoint(label->DisLeft(), label->DisTop()), QPoint(0, 0));
        QCOMPARE(label->FtName(), QStringLiteral("宋体"));
        QCOMPARE(label->FtSize(), 12);
        QVERIFY(label->OnSelect());
        QCOMPARE(label->pos(), QPoint(0, 24));

        QTest::mouseClick(header->FBtnAddValue, Qt::LeftButton);
        auto *value = qobject_cast<TLyValueText *>(f.list.LyControl.data());
        QVERIFY(value);
        QCOMPARE(value->PrintText(), QStringLiteral("[动态值]"));
        QVERIFY(!label->OnSelect());

        QTest::mouseClick(header->FBtnAddLogo, Qt::LeftButton);
        auto *logo = qobject_cast<TLyImage *>(f.list.LyControl.data());
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(262, 50));
        QCOMPARE(f.caption.text(), QStringLiteral("LOGO图片"));

        // Delete removes the selected logo and leaves nothing selected.
        QTest::mouseClick(header->FBtnDel, Qt::LeftButton);
        QVERIFY(!f.list.LyControl);
        QVERIFY(f.list.DesignChangedd);
        QCOMPARE(int(f.all<TLyImage>().size()), 0);

        TLyGrid *grid = f.page.grid();
        // The default XSD has eight columns, so a new column gets order 9 and the count becomes 9.
        QTest::mouseClick(grid->FBtnAddCol, Qt::LeftButton);
        auto *col = qobject_cast<TLyColumn *>(f.list.LyControl.data());
        QVERIFY(col);
        QCOMPARE(col->ColValue(), QStringLiteral("[列名]"));
        QCOMPARE(col->ColWidth(), 15);
        QCOMPARE(col->ColOrder(), 9);
        QCOMPARE(grid->ColCount, 9);

        // Column orders through the page: 9 set to 1, then the former 2 deleted.
        col->SetColOrder(1);
        // Setting order 1 moves orders 1 to 8 up one, and the moved column goes to x 0.
        std::vector<int> orders;
        for (TLyColumn *c : grid->columns())
            orders.push_back(c->ColOrder());
        QCOMPARE(orders, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 1}));
        QCOMPARE(col->x(), 0);
        col->SetColOrder(10);   // above the count
        QCOMPARE(col->ColOrder(), 1);
        // The first column in record order had order 1 and now has 2. Deleting it moves orders 3
        // to 9 down one; the new column keeps 1.
        TLyColumn *second = grid->columns().at(0);   // order 2
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(grid->FBtnDel, Qt::LeftButton);
        orders.clear();
        for (TLyColumn *c : grid->columns())
            orders.push_back(c->ColOrder());
        QCOMPARE(orders, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 1}));
        QCOMPARE(grid->ColCount, 8);
    }

    void contentMinima()
    {
        PageFixture f;
        f.page.LoadStyle("JHD", defaultFile("JHD", TIndustry::Garment));
        // The minimum content width is 187 mm plus the left and right margins.
        QCOMPARE(f.page.GetContentMinWidth(), 187 + f.page.MgLeft() + f.page.MgRight());
        PageFixture pos;
        pos.page.LoadStyle("POS", defaultFile("POS", TIndustry::Garment));
        // The POS minimum height of 95 mm is reported even though it exceeds the 90 mm paper
        // height.
        QCOMPARE(pos.page.GetContentMinHeight(), 95);
        QCOMPARE(pos.page.PpHeight(), 90);
    }

    // ---- paper margins --------------------------------------------------

    void noPrinterKeepsTheDefaultMargins()
    {
        PageFixture f;
        const QString file = defaultFile("XSD", TIndustry::Garment);
        f.page.LoadStyle("XSD", file);
        // CUPS_SERVER points at a socket that does not exist, so connecting to a printer fails.
        // The one message shown is checked, and the margins fall back to their defaults.
        QCOMPARE(m_sink->texts(), QStringList{QStringLiteral("联接打印机失败!")});
        QCOMPARE(QList<int>({f.page.MgLeft(), f.page.MgRight(), f.page.MgTop(), f.page.MgBottom()}),
                 QList<int>({10, 5, 5, 15}));
        int elements = 0;
        for (const LayoutRow &r : LoadLayoutFile(file).rows)
            elements += r.id >= FirstElementId;
        // The five bands are TLyItems too, so they are subtracted before comparing with the file's
        // element rows.
        QCOMPARE(int(f.all<TLyItem>().size()) - 5, elements);
    }

    void pdfTargetGivesItsMargins()
    {
        SetPdfTarget(m_tmp.filePath("margins.pdf"));
        PageFixture f;
        f.page.LoadStyle("XSD", defaultFile("XSD", TIndustry::Garment));
        QVERIFY2(m_sink->texts().isEmpty(), qPrintable(m_sink->texts().join('\n')));
        const QRect area = PrinterPrintableRect();
        // Millimetres per device pixel, used to turn the printable area into margins.
        const double mm = 25.4 / PrinterDpiX();
        QCOMPARE(f.page.MgLeft(), qRound(area.left() * mm));
        // The right margin is the paper width less the printable width and the left margin.
        QCOMPARE(f.page.MgRight(), 210 - qRound(area.width() * mm) - f.page.MgLeft());
        QCOMPARE(QList<int>({f.page.MgLeft(), f.page.MgRight(), f.page.MgTop(), f.page.MgBottom()}),
                 QList<int>({0, 0, 0, 0}));
        // The PDF target's margins are all zero, as checked above, so the container fills the
        // whole page width.
        QCOMPARE(f.page.Container->geometry(), QRect(0, 0, 840, 297 * 4 + 120));
    }

    // Pictures for the notes: MH_SCREENSHOTS names the folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("MH_SCREENSHOTS");
        // Skipped unless a folder is named. Each block's fixture is destroyed before the next
        // block runs.
        if (dir.isEmpty())
            QSKIP("MH_SCREENSHOTS not set");
        {
            PageFixture f;
            f.page.LoadStyle("XSD", defaultFile("XSD", TIndustry::Garment));
            QTest::mouseClick(f.elements(BandBefore).at(1), Qt::LeftButton, {}, QPoint(2, 2));
            f.page.show();
            QVERIFY(f.page.grab().save(dir + "/xsd-garment-value-selected.png"));
        }
        {
            Layout l = LoadLayoutFile(defaultFile("JHD", TIndustry::Food));
            // The food JHD layout is made dot-matrix and 140 mm tall, then reloaded from a new
            // file.
            l.rows[0].printerType = "针式打印";
            l.rows[0].height = 140;
            PageFixture f;
            f.page.LoadStyle("JHD", writeFile("dot.rpt", encodeLayoutFile(l, "dot.rpt")));
            QTest::mouseClick(f.page.grid()->columns().at(2), Qt::LeftButton, {}, QPoint(3, 3));
            f.page.show();
            QVERIFY(f.page.grab().save(dir + "/dotmatrix-column-selected.png"));
        }
        {
            PageFixture f;
            f.page.LoadStyle("FKD", defaultFile("FKD", TIndustry::Garment));
            f.page.show();
            QVERIFY(f.page.grab().save(dir + "/fkd-money-table.png"));
        }
    }
};

// The page is made of widgets, so a full QApplication is needed.
QTEST_MAIN(TstTavuReport)
#include "tst_tavureport.moc"
