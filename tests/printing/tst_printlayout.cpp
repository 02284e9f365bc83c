// The layout record set, the default layouts, the layout files in the book's
// settings folder and the goods-word rewrite.
#include "AdtgFile.h"
#include "BookState.h"
#include "Dataset.h"
#include "DbError.h"
#include "LayoutTestRows.h"
#include "PrintRunTestRows.h"
#include "PrintLayout.h"
#include "PrintLayoutDefaults.h"
#include "PrintLayoutFile.h"
#include "PrintLayoutItems.h"
#include "PrintLayoutRecord.h"
#include "TavuConsts.h"
#include "TestFiles.h"

#include <QDir>
#include <QSet>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The six fixed rows, then the given elements.
Layout layoutWith(std::vector<LayoutRow> elements)
{
    // Row 0 is the page row, with its width 210 and height 297 in the fourth and fifth arguments
    // and the sixth landing in printText. Rows 1 to 5 are band rows under "Page", each 10 high and
    // with width 0. The given elements are appended after them unchanged, so their order in the
    // result is the order passed in.
    Layout l;
    l.rows.push_back(makeRow(0, QStringLiteral("正常直打"), QStringLiteral("Page"), 210, 297, QStringLiteral("未知打印机")));
    for (int id = 1; id <= 5; ++id)
        l.rows.push_back(makeRow(id, QStringLiteral("Page"), QStringLiteral("Section"), 0, 10));
    l.rows.insert(l.rows.end(), elements.begin(), elements.end());
    return l;
}

// Keeps the ids in vector order, so each QCOMPARE against a list checks order as well as
// membership.
QList<int> idsOf(const std::vector<LayoutRow> &rows)
{
    QList<int> ids;
    for (const LayoutRow &r : rows)
        ids << r.id;
    return ids;
}

// The ids the record set shows under a filter and a sort.
QList<int> shownIds(Dataset &ds, const QString &filter, const QString &sort = {})
{
    // The filter text is set before filtering is switched on, and the sort is set before First(),
    // so the loop walks only the matching records in sorted order.
    ds.setFilter(filter);
    ds.setFiltered(true);
    ds.setSort(sort);
    QList<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids << int(ds.FieldByName(QStringLiteral("id")).AsInteger());
    // Switching the filter and sort back off lets the next call, or a later LayoutOfRecord on the
    // same record set, start from every record in record order.
    ds.setFiltered(false);
    ds.setSort({});
    return ids;
}


}  // namespace

// Each test works in a fresh temporary folder that stands as the book's settings folder. DBSetDir
// points at it in init() and is emptied in cleanup(), so every path the code under test builds
// lands inside that folder.
class TstPrintLayout : public QObject {
    Q_OBJECT

    QTemporaryDir m_setDir;

    QString file(const QString &name) const { return m_setDir.filePath(name); }

private slots:
    void init()
    {
        QVERIFY(m_setDir.isValid());
        // The trailing slash is needed because layoutFilePath expects LayoutFilePath("POS") to
        // equal m_setDir.filePath("POS.rpt"), that is, the folder, a slash and then the name.
        DBSetDir = m_setDir.path() + u'/';
        // Hidden files are removed too, because failedSaveKeepsThePreviousFile lists hidden files
        // and expects only its own layout file. A leftover from an earlier test would make that
        // test fail.
        for (const QString &f : QDir(m_setDir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(file(f));
    }
    // Clearing DBSetDir here means no test inherits the folder of the previous one. An empty
    // DBSetDir is the case layoutFilePath expects to throw.
    void cleanup() { DBSetDir.clear(); }

    void recordHasTheElevenFields()
    {
        // A fresh book state's tdPrint has no fields yet, so the field list checked below comes
        // entirely from OpenEmptyLayoutRecord.
        TBookState book;   // the main window's record set comes without fields
        Dataset &tdPrint = book.tdPrint;
        OpenEmptyLayoutRecord(tdPrint);
        OpenEmptyLayoutRecord(tdPrint);   // made once
        const QStringList expected = {"id", "Parent", "LyClass", "width", "height", "left",
                                      "top", "fontName", "fontSize", "printText", "printerType"};
        // The count check is what catches a second OpenEmptyLayoutRecord call that adds the eleven
        // fields again, which would give 22.
        QCOMPARE(tdPrint.FieldCount(), expected.size());
        for (int i = 0; i < tdPrint.FieldCount(); ++i)
            QCOMPARE(tdPrint.Fields(i).fieldName(), expected[i]);
        // These sizes match tooLongValuesRefused below, where 121 characters of printText and 21
        // of fontName are refused.
        QCOMPARE(tdPrint.FieldByName(QStringLiteral("printText")).size(), 120);
        QCOMPARE(tdPrint.FieldByName(QStringLiteral("fontName")).size(), 20);
        QCOMPARE(tdPrint.FieldByName(QStringLiteral("width")).dataType(), DbType::Integer);
    }

    void layoutFilePath()
    {
        QCOMPARE(LayoutFilePath(QStringLiteral("POS")), file(QStringLiteral("POS.rpt")));
        DBSetDir.clear();
        // With no settings folder set, LayoutFilePath throws DbError instead of returning a bare
        // "JHD.rpt".
        QVERIFY_THROWS_EXCEPTION(DbError, LayoutFilePath(QStringLiteral("JHD")));
    }

    // The default layouts as one table over bill code and trade.
    void defaults_data()
    {
        // One row per bill code and trade. ids is every record id in file order. columns lists the
        // grid columns as "item:width" in print order. partyTexts holds the printText of rows 19,
        // 20, 25 and 26, or "" where that row is absent.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("trade");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("paper");
        QTest::addColumn<int>("gridFont");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QStringList>("columns");   // item:width, in print order
        QTest::addColumn<QStringList>("partyTexts"); // rows 19, 20, 25, 26

        // Ids 0 to 5 are the page and band rows in every layout. Goods bills add 7 to 34, money
        // bills add 7, 8, 9 and 15 to 30, and POS adds only six element rows.
        const QList<int> fixed = {0, 1, 2, 3, 4, 5};
        QList<int> goods = fixed, money = fixed, pos = fixed;
        for (int id = 7; id <= 34; ++id)
            goods << id;
        money << 7 << 8 << 9;
        for (int id = 15; id <= 30; ++id)
            money << id;
        // Each id from 35 up that a row appends is one grid column. For example, POS adds 35, 41,
        // 42 and 43, which is four ids for its four columns: the goods column and the three
        // columns in tail.
        pos << 7 << 9 << 15 << 16 << 29 << 30;
        // The three closing columns shared by every bill with a grid, with widths 12, 15 and 20.
        const QStringList tail = {"[数量]:12", "[单价]:15", "[金额]:20"};
        // Trades travel through the data table as int and are turned back with TIndustry(trade) in
        // the test body.
        const int garment = int(TIndustry::Garment), food = int(TIndustry::Food), spares = int(TIndustry::Spares);

        // POS prints on 180 x 90 paper. Its party texts are all empty because rows 19, 20, 25 and
        // 26 are not among its ids.
        QTest::newRow("POS garment") << "POS" << garment << "零售单" << QSize(180, 90) << 11
                                     << (pos + QList<int>{35, 41, 42, 43}) << (QStringList{"[货品]:100"} + tail)
                                     << QStringList{"", "", "", ""};
        QTest::newRow("POS food") << "POS" << food << "零售单" << QSize(180, 90) << 11
                                  << (pos + QList<int>{35, 41, 42, 43}) << (QStringList{"[商品]:100"} + tail)
                                  << QStringList{"", "", "", ""};
        // Money bills use 210 x 100 paper, a grid font of 13 and no columns. Their ids stop at 30,
        // with no ids from 35 up.
        QTest::newRow("FKD spares") << "FKD" << spares << "付款单" << QSize(210, 100) << 13 << money << QStringList()
                                    << QStringList{"银行卡：", "[银行卡]", "应付户：", "[应付户]"};
        QTest::newRow("SZD garment") << "SZD" << garment << "收支单" << QSize(210, 100) << 13 << money << QStringList()
                                     << QStringList{"银行卡：", "[银行卡]", "收支点：", "[收支点]"};
        QTest::newRow("SKD food") << "SKD" << food << "收款单" << QSize(210, 100) << 13 << money << QStringList()
                                  << QStringList{"银行卡：", "[银行卡]", "应收户：", "[应收户]"};
        // Garment goods bills get eight columns, which is why they have eight ids from 35 up.
        // Altogether that is 6 + 28 + 8 = 42 rows.
        QTest::newRow("JHD garment")
            << "JHD" << garment << "进货单" << QSize(210, 297) << 11
            << (goods + QList<int>{35, 37, 38, 39, 40, 41, 42, 43})
            << (QStringList{"[货号]:25", "[品名]:40", "[单位]:10", "[标牌价]:15", "[尺码明细]:50"} + tail)
            << QStringList{"进货点：", "[营业点]", "供货商：", "[应付户]"};
        // The food bill swaps the garment columns for four others and has seven ids from 35 up.
        QTest::newRow("XSD food") << "XSD" << food << "销售单" << QSize(210, 297) << 11
                                  << (goods + QList<int>{35, 36, 37, 38, 41, 42, 43})
                                  << (QStringList{"[商品]:25", "[日期批号]:20", "[规格说明]:40", "[单位]:10"} + tail)
                                  << QStringList{"发货点：", "[营业点]", "购货客：", "[应收户]"};
        // The transfer bill prints its sending place beside "调出点：" too.
        QTest::newRow("DBD spares") << "DBD" << spares << "调拨单" << QSize(210, 297) << 11
                                    << (goods + QList<int>{35, 37, 38, 41, 42, 43})
                                    << (QStringList{"[商品]:25", "[规格说明]:40", "[单位]:10"} + tail)
                                    << QStringList{"调出点：", "[营业点]", "调入点：", "[调入点]"};
        // The same bill code under the garment trade gets the garment column set. The party texts
        // are the same as for spares.
        QTest::newRow("DBD garment") << "DBD" << garment << "调拨单" << QSize(210, 297) << 11
                                     << (goods + QList<int>{35, 37, 38, 39, 40, 41, 42, 43})
                                     << (QStringList{"[货号]:25", "[品名]:40", "[单位]:10", "[标牌价]:15",
                                                     "[尺码明细]:50"} + tail)
                                     << QStringList{"调出点：", "[营业点]", "调入点：", "[调入点]"};
    }
    void defaults()
    {
        QFETCH(QString, code);
        QFETCH(int, trade);
        QFETCH(QString, title);
        QFETCH(QSize, paper);
        QFETCH(int, gridFont);
        QFETCH(QList<int>, ids);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, partyTexts);

        Dataset tdPrint;
        // BuildDefaultReportFile both fills tdPrint and writes code.rpt into the settings folder,
        // so the file and the record can be compared right after.
        BuildDefaultReportFile(tdPrint, code, TIndustry(trade), settingsFor(TIndustry(trade)));
        const Layout layout = LoadLayoutFile(file(code + QStringLiteral(".rpt")));
        QVERIFY(layout == LayoutOfRecord(tdPrint));   // written and read back exactly

        QCOMPARE(idsOf(layout.rows), ids);
        const LayoutRow &page = *layout.row(PageRowId);
        // Only the paper size varies with the bill. The other page fields (position 0,0, font 宋体
        // at 11, and the two printer texts) are the same for every default.
        QCOMPARE(rowText(page), QStringLiteral("0|正常直打|Page|%1|%2|0|0|宋体|11|未知打印机|喷墨或激光")
                                    .arg(paper.width())
                                    .arg(paper.height()));
        // Entry id - 1 holds the expected height of band row id. For example, the header band is
        // 22 high and the grid band 5.
        const int heights[] = {22, 5, 15, 12, 5};
        for (int id = HeaderRowId; id <= GridRowId; ++id) {
            const LayoutRow &band = *layout.row(id);
            QCOMPARE(band.Parent, QStringLiteral("Page"));
            QCOMPARE(band.LyClass, LayoutBandNames[size_t(id - 1)].toString());
            QCOMPARE(band.height, heights[id - 1]);
            QCOMPARE(band.printText, QStringLiteral("text"));
        }
        // The grid band's fontSize is the row's gridFont: 11 for POS and goods bills, 13 for money
        // bills.
        QCOMPARE(layout.row(GridRowId)->fontSize, gridFont);
        QCOMPARE(layout.row(GridRowId)->printerType, QStringLiteral("正常打印"));
        QCOMPARE(layout.row(HeaderRowId)->printerType, QStringLiteral("无"));
        const LayoutRow &titleRow = *layout.row(7);
        // Row 7 is the title label: 90 wide, 14 high, font size 20, with the bill's own name as
        // its text.
        QCOMPARE(rowText(titleRow), QStringLiteral("7|Header|LabelText|0|0|90|14|宋体|20|%1|无").arg(title));

        QStringList printed;
        const std::vector<LayoutRow> cols = layout.columns();
        // columns() gives the columns in print order. Each column's height holds its 1-based
        // place, so the first has height 1, the second height 2, and so on.
        for (size_t i = 0; i < cols.size(); ++i) {
            QCOMPARE(cols[i].height, int(i + 1));
            QCOMPARE(cols[i].Parent, QStringLiteral("Grid"));
            QCOMPARE(cols[i].fontSize, 11);
            // Builds the "item:width" form used in the data table, for example "[数量]:12".
            printed << cols[i].printText + u':' + QString::number(cols[i].width);
        }
        QCOMPARE(printed, columns);

        QStringList party;
        for (int id : {19, 20, 25, 26})
            party << (layout.row(id) ? layout.row(id)->printText : QString());
        QCOMPARE(party, partyTexts);
        // Where row 20 exists, it is the value text placed 135 from the left on the top line.
        if (layout.row(20)) {
            QCOMPARE(layout.row(20)->left, 135);
            QCOMPARE(layout.row(20)->top, 0);
            QCOMPARE(layout.row(20)->LyClass, QStringLiteral("ValueText"));
        }
    }

    // Every code and trade: the file holds exactly the rows appended, and
    // replaces the file there.
    void everyDefaultReadsBackExactly()
    {
        // Runs over every bill code and each of the three trades, so every default layout is
        // checked, not only those in the table above.
        for (QStringView code : LayoutBillCodes) {
            for (TIndustry trade : {TIndustry::Spares, TIndustry::Food, TIndustry::Garment}) {
                const QString path = file(code.toString() + QStringLiteral(".rpt"));
                // Writing junk bytes first shows that building the default replaces whatever file
                // was there.
                QVERIFY(writeFileBytes(path, QByteArray("an older layout")));
                Dataset tdPrint;
                OpenEmptyLayoutRecord(tdPrint);
                // A stray row in the record set before the build shows the record is emptied
                // first. Otherwise RecordCount would be one more than rows.size().
                AppendLayoutRow(tdPrint, QStringLiteral("0|旋转横打|Page|1|1|0|0|宋体|11|x|y"));   // emptied first
                const QStringList rows = DefaultLayoutRows(code.toString(), trade, settingsFor(trade));
                BuildDefaultReportFile(tdPrint, code.toString(), trade, settingsFor(trade));
                QCOMPARE(tdPrint.RecordCount(), rows.size());
                const Layout layout = LoadLayoutFile(path);
                QStringList back;
                for (const LayoutRow &r : layout.rows)
                    back << rowText(r);
                // The file read back gives, row for row and in order, exactly the text rows
                // DefaultLayoutRows produced.
                QCOMPARE(back, rows);
            }
        }
        // A bill code that has no default throws instead of returning an empty list.
        QVERIFY_THROWS_EXCEPTION(DbError, DefaultLayoutRows(QStringLiteral("ABC"), TIndustry::Food, {}));
    }

    void appendLayoutRowTakesElevenFields_data()
    {
        QTest::addColumn<QString>("row");
        // Each row breaks one rule. In the twelve-field case a '|' inside the text adds a field.
        // The last case has a printText one character over its 120-character size.
        QTest::newRow("ten fields") << "7|Header|LabelText|0|0|90|14|宋体|20|进货单";
        QTest::newRow("twelve fields") << "7|Header|LabelText|0|0|90|14|宋体|20|进|货单|无";
        QTest::newRow("empty") << "";
        QTest::newRow("id not a number") << "x|Header|LabelText|0|0|90|14|宋体|20|进货单|无";
        QTest::newRow("empty width") << "7|Header|LabelText||0|90|14|宋体|20|进货单|无";
        QTest::newRow("text too long") << QStringLiteral("7|Header|LabelText|0|0|90|14|宋体|20|%1|无").arg(QString(121, u'长'));
    }
    void appendLayoutRowTakesElevenFields()
    {
        QFETCH(QString, row);
        Dataset tdPrint;
        OpenEmptyLayoutRecord(tdPrint);
        // One valid row goes in first, so the checks below show that a refused row adds nothing
        // and leaves the earlier record in place.
        AppendLayoutRow(tdPrint, QStringLiteral("7|Header|LabelText|0|0|90|14|宋体|20|进货单|无"));
        QVERIFY_THROWS_EXCEPTION(DbError, AppendLayoutRow(tdPrint, row));
        QCOMPARE(tdPrint.RecordCount(), 1);
        // After the throw the record set is back in Browse, so a refused row does not leave a
        // half-filled record in edit.
        QCOMPARE(tdPrint.State(), DatasetState::Browse);
    }

    // Readers find bands by id, elements by "Parent='…'" in record order and
    // columns by "LyClass='Column'" sorted by "height ASC", equal orders in
    // file order; the record set's own filter and sort agree with the value.
    void elementsAndColumnsInRecordOrder()
    {
        Layout layout;
        // Element rows are 20 wide, and their height carries the column order.
        auto el = [](int id, const char *band, const char *kind, int order = 0) {
            return makeRow(id, QString::fromUtf8(band), QString::fromUtf8(kind), 20, order, QStringLiteral("x"));
        };
        // Rows are shuffled across ids and bands. Row 8 is a Column under Header, row 0's Parent
        // is an orientation rather than a band, and row 15's Parent is the lowercase "header".
        layout.rows = {el(40, "Grid", "Column", 2), el(12, "Header", "LabelText"), makeRow(5, "Page", "Grid"),
                       el(31, "Grid", "Column", 1), el(9, "Before", "ValueText"), el(7, "Header", "Image"),
                       makeRow(0, "旋转横打", "Page", 210, 297), el(33, "Grid", "Column", 2),
                       makeRow(3, "Page", "Before"), el(8, "Header", "Column", 1), makeRow(1, "Page", "Header"),
                       el(100, "Grid", "Column", 1), makeRow(2, "Page", "Footer"), makeRow(4, "Page", "After"),
                       el(15, "header", "ValueText")};
        SaveLayoutFile(layout, file(QStringLiteral("XSD.rpt")));
        const Layout back = LoadLayoutFile(file(QStringLiteral("XSD.rpt")));
        QVERIFY(back == layout);
        QCOMPARE(back.row(PageRowId)->Parent, QStringLiteral("旋转横打"));
        // Row 15, whose Parent is "header", still counts as a Header element, so band names match
        // regardless of case. Rows keep record order rather than id order.
        QCOMPARE(idsOf(back.elements(u"Header")), (QList<int>{12, 7, 8, 15}));
        // Record order here is 40, 31, 33, 100. Row 5 is the grid band row itself and is not an
        // element of it.
        QCOMPARE(idsOf(back.elements(u"Grid")), (QList<int>{40, 31, 33, 100}));
        // Columns are taken by class, not band, so Header's row 8 is included. Sorting by height
        // gives 31, 8 and 100 (order 1, in file order), then 40 and 33 (order 2).
        QCOMPARE(idsOf(back.columns()), (QList<int>{31, 8, 100, 40, 33}));

        Dataset tdPrint;
        // This overload loads the file into a record set rather than returning a Layout.
        LoadLayoutFile(tdPrint, file(QStringLiteral("XSD.rpt")));
        for (QStringView band : LayoutBandNames)
            QCOMPARE(shownIds(tdPrint, QStringLiteral("Parent='%1'").arg(band)), idsOf(back.elements(band)));
        QCOMPARE(shownIds(tdPrint, QStringLiteral("LyClass='Column'"), QStringLiteral("height ASC")),
                 idsOf(back.columns()));
        // The filtered and sorted views above leave the record set holding the whole layout.
        QVERIFY(LayoutOfRecord(tdPrint) == layout);
    }

    // Our own files give back what was saved: orientation "旋转横打", texts of
    // the full width, unset fields as 0 and "".
    void ownFilesReadBackEqual()
    {
        Dataset tdPrint;
        OpenEmptyLayoutRecord(tdPrint);
        // The page row's Parent holds the orientation. Here it is the landscape value, with width
        // and height swapped to 297 x 210.
        AppendLayoutRow(tdPrint, QStringLiteral("0|旋转横打|Page|297|210|0|0|宋体|11|未知打印机|针式打印"));
        // Band rows are posted through Append/Post with only id, Parent, LyClass and height set.
        // The rest are left for the file to store as 0 and "".
        for (int id = 1; id <= 5; ++id) {   // as the designer saves them: only some fields set
            tdPrint.Append();
            tdPrint.FieldByName(QStringLiteral("id")).setAsInteger(id);
            tdPrint.FieldByName(QStringLiteral("Parent")).setAsString(QStringLiteral("Page"));
            tdPrint.FieldByName(QStringLiteral("LyClass")).setAsString(QStringLiteral("Section"));
            tdPrint.FieldByName(QStringLiteral("height")).setAsInteger(10 + id);
            tdPrint.Post();
        }
        // A nine-character phrase repeated 14 times gives 126 characters, cut to the field's full
        // 120.
        const QString longText = QStringLiteral("沐禾进销存单据打印").repeated(14).left(120);
        QCOMPARE(longText.size(), 120);
        // The five-character Parent fills the 10-byte field exactly; the six-character form is
        // refused below as 12 bytes. Also checked: a 20-character font name, a negative left, the
        // largest int as top, and font size 100.
        AppendLayoutRow(tdPrint, QStringLiteral("6|页头页头页|LabelText|0|0|-5|2147483647|%1|100|%2|对位套打")
                                     .arg(QStringLiteral("字").repeated(20), longText));
        SaveLayoutFile(tdPrint, file(QStringLiteral("JHD.rpt")));

        const Layout back = LoadLayoutFile(file(QStringLiteral("JHD.rpt")));
        QCOMPARE(back.rows.size(), size_t(7));
        QCOMPARE(rowText(back.rows[0]), QStringLiteral("0|旋转横打|Page|297|210|0|0|宋体|11|未知打印机|针式打印"));
        // Row 3 keeps only height 13, which is 10 + 3. Every unset field reads back as 0 or "".
        QCOMPARE(rowText(back.rows[3]), QStringLiteral("3|Page|Section|0|13|0|0||0||"));
        QCOMPARE(back.rows[6].printText, longText);
        QCOMPARE(back.rows[6].Parent, QStringLiteral("页头页头页"));
        QCOMPARE(back.rows[6].left, -5);
        QCOMPARE(back.rows[6].top, 2147483647);
        QVERIFY(back == LayoutOfRecord(tdPrint));
    }

    // A value longer than its field is refused naming the field, never cut,
    // and the file there stays as it was.
    void tooLongValuesRefused_data()
    {
        // field is an Lf index used with LayoutRow::setValue. fontName, printText and printerType
        // are limited in characters, while Parent and LyClass are limited in bytes.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("font family of 21") << int(LfFontName) << QString(21, u'宋') << "“fontName”的内容超过 20 个字符";
        QTest::newRow("text of 121") << int(LfPrintText) << QString(121, u'a') << "“printText”的内容超过 120 个字符";
        QTest::newRow("printer type of 11") << int(LfPrinterType) << QString(11, u'针') << "“printerType”的内容超过 10 个字符";
        QTest::newRow("Parent of 12 bytes") << int(LfParent) << "页头页头页头" << "“Parent”的内容“页头页头页头”超过 10 个字节";
        // "LabelTexts1" is 11 ASCII characters, one byte over the LyClass limit of 10.
        QTest::newRow("LyClass of 11 bytes") << int(LfLyClass) << "LabelTexts1" << "“LyClass”的内容“LabelTexts1”超过 10 个字节";
    }
    void tooLongValuesRefused()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        const QString path = file(QStringLiteral("FKD.rpt"));
        // Saving a valid layout first gives a file whose digest must survive the refused save.
        Layout layout = layoutWith({makeRow(6, QStringLiteral("Header"), QStringLiteral("LabelText"))});
        SaveLayoutFile(layout, path);
        const QByteArray before = fileDigest(path);
        layout.rows.back().setValue(field, value);
        try {
            SaveLayoutFile(layout, path);
            QFAIL("saved");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::TooLong);
            // The message must name both the field and the file's path.
            QVERIFY2(e.message().contains(message) && e.message().contains(path), qPrintable(e.message()));
        }
        QCOMPARE(fileDigest(path), before);
        // Still exactly one visible file, so the refused save left no temporary copy beside
        // FKD.rpt.
        QCOMPARE(QDir(m_setDir.path()).entryList(QDir::Files).size(), 1);
    }

    void fixRptCargoWord()
    {
        const QString path = file(QStringLiteral("POS.rpt"));
        // The rows cover several cases: a text with two bracketed goods words plus a bare one, a
        // text without the word, a bare word next to a bracketed form with a space inside, and the
        // goods word as a grid column.
        Layout layout = layoutWith({
            makeRow(6, QStringLiteral("Header"), QStringLiteral("LabelText"), 0, 0, QStringLiteral("货品：[货品]，[货品]")),
            makeRow(7, QStringLiteral("Before"), QStringLiteral("ValueText"), 0, 0, QStringLiteral("[日期]")),
            makeRow(8, QStringLiteral("Before"), QStringLiteral("LabelText"), 0, 0, QStringLiteral("货品[货 品]")),
            makeRow(30, QStringLiteral("Grid"), QStringLiteral("Column"), 100, 1, QStringLiteral("[货品]")),
            makeRow(9, QStringLiteral("Grid"), QStringLiteral("Column"), 12, 2, QStringLiteral("[数量]")),
        });
        SaveLayoutFile(layout, path);
        Dataset tdPrint;
        // The rewrite is handed an empty record set to work in. The word passed is the new goods
        // word, without brackets.
        DoFixRptCargoWord(tdPrint, path, QStringLiteral("商品"));

        const Layout back = LoadLayoutFile(path);
        QCOMPARE(back.rows.size(), layout.rows.size());
        for (size_t i = 0; i < layout.rows.size(); ++i) {
            // Expected rows are the saved rows with only "[货品]" replaced in printText. Comparing
            // rowText checks every other field is untouched and that row order is kept.
            LayoutRow expected = layout.rows[i];
            expected.printText.replace(QStringLiteral("[货品]"), QStringLiteral("[商品]"));
            QCOMPARE(rowText(back.rows[i]), rowText(expected));
        }
        // Both bracketed occurrences are replaced, while the unbracketed 货品 stays.
        QCOMPARE(back.row(6)->printText, QStringLiteral("货品：[商品]，[商品]"));
        // Neither the bare word nor "[货 品]" with a space is rewritten, because only the exact
        // bracketed form matches.
        QCOMPARE(back.row(8)->printText, QStringLiteral("货品[货 品]"));
        QCOMPARE(back.row(30)->printText, QStringLiteral("[商品]"));
    }

    // A text that the new word makes longer than its field is refused; the
    // file keeps the old word.
    void fixRptCargoWordNeverCuts()
    {
        const QString path = file(QStringLiteral("JHD.rpt"));
        // The text is 4 + 116 = 120 characters, exactly the printText size.
        SaveLayoutFile(layoutWith({makeRow(6, QStringLiteral("Header"), QStringLiteral("LabelText"), 0, 0,
                                           QStringLiteral("[货品]") + QString(116, u'字'))}),
                       path);
        const QByteArray before = fileDigest(path);
        Dataset tdPrint;
        try {
            // The four-character "[货品]" becomes the six-character "[商品编码]", making 122 characters.
            // That is two over the limit, so it must be refused rather than shortened.
            DoFixRptCargoWord(tdPrint, path, QStringLiteral("商品编码"));
            QFAIL("cut or taken");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::TooLong);
            QVERIFY2(e.message().contains(QStringLiteral("printText")) && e.message().contains(path),
                     qPrintable(e.message()));
        }
        QCOMPARE(fileDigest(path), before);
        // The record set used for the rewrite is back in Browse after the refusal.
        QCOMPARE(tdPrint.State(), DatasetState::Browse);
    }

    // Files every reader would trip over are refused naming them; the file
    // and the record set's rows stay as they were.
    void refusedFilesLeftUnchanged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // A well-formed file, encoded once, that the "cut short" row truncates.
        const QByteArray bytes = encodeLayoutFile(layoutWith({}), QStringLiteral("x"));
        // The record at index 3 of rows 0 to 5 is band row 3. Writing the record set back without
        // it gives a file that reads but lacks that band.
        QTest::newRow("no band row 3") << Adtg::write([&] {
            Adtg::RecordSet rs = Adtg::read(encodeLayoutFile(layoutWith({}), QStringLiteral("x")));
            rs.rows.erase(rs.rows.begin() + 3);
            return rs;
        }()) << "缺少页面或区域记录（编号 3）";
        // Dropping the last ten bytes leaves a file that cannot be read through.
        QTest::newRow("cut short") << bytes.left(bytes.size() - 10) << "无法读取";
        QTest::newRow("XML record set") << QByteArray("<xml xmlns:s='uuid:BDC6E3F0'>") << "XML";
        QTest::newRow("empty") << QByteArray() << "空";
        // One byte past Adtg::MaxFileSize. The message must give the file's actual size, so
        // MaxFileSize + 1 is 4194305 here.
        QTest::newRow("over 4 MB") << QByteArray(Adtg::MaxFileSize + 1, '\x01') << "4194305 字节";
    }
    void refusedFilesLeftUnchanged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString path = file(QStringLiteral("XSD.rpt"));
        QVERIFY(writeFileBytes(path, bytes));
        Dataset tdPrint;
        // The record set is preloaded with a known layout, so the final check can show a refused
        // load did not touch its rows.
        FillLayoutRecord(tdPrint, layoutWith({}));
        // The same bad file goes to each of the three readers: the Layout loader, the record set
        // loader and the goods-word rewrite. Each must throw with the path and the reason.
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                if (attempt == 0)
                    LoadLayoutFile(path);
                else if (attempt == 1)
                    LoadLayoutFile(tdPrint, path);
                else
                    DoFixRptCargoWord(tdPrint, path, QStringLiteral("商品"));
                QFAIL("taken");
            } catch (const DbError &e) {
                QVERIFY2(e.message().contains(path) && e.message().contains(message), qPrintable(e.message()));
            }
        }
        // None of the three attempts, including the rewrite, changed the bytes on disk.
        QCOMPARE(readFileBytes(path), bytes);
        QVERIFY(LayoutOfRecord(tdPrint) == layoutWith({}));
    }

    void missingFileRefused()
    {
        const QString path = file(QStringLiteral("SKD.rpt"));
        try {
            LoadLayoutFile(path);
            QFAIL("taken");
        } catch (const DbError &e) {
            // A missing file is reported as CannotOpen, which keeps it apart from the
            // unreadable-content errors above.
            QCOMPARE(e.kind(), DbError::CannotOpen);
            QVERIFY(e.message().contains(path));
        }
    }

    // A save that fails midway (the disk refuses to grow the file) leaves the
    // previous layout byte for byte and no temporary file behind.
    void failedSaveKeepsThePreviousFile()
    {
        Dataset tdPrint;
        BuildDefaultReportFile(tdPrint, QStringLiteral("SZD"), TIndustry::Food, settingsFor(TIndustry::Food));
        const QString path = file(QStringLiteral("SZD.rpt"));
        const QByteArray before = readFileBytes(path);
        // The default file is over 1000 bytes, so a 512-byte limit is sure to stop the larger
        // changed layout partway through the write.
        QVERIFY(before.size() > 1000);
        Layout changed = LoadLayoutFile(path);
        changed.rows.push_back(makeRow(50, QStringLiteral("After"), QStringLiteral("LabelText"), 0, 0,
                                       QStringLiteral("经手人：")));
        try {
            // The limit is declared inside the try, so it is destroyed when the exception leaves
            // the block and does not apply to the reads below.
            FileSizeLimit limit(512);
            SaveLayoutFile(changed, path);
            QFAIL("the write did not fail");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
        QCOMPARE(readFileBytes(path), before);
        // Listing hidden files as well shows that no temporary file from the failed save was left
        // behind.
        QCOMPARE(QDir(m_setDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("SZD.rpt")});
    }

    void valueItemsFor_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("items");
        const QStringList head = {"[单据号]", "[日期]", "[原单号]", "[细分类]", "[业务员]", "[营业点]"};
        const QStringList tail = {"[备注]",     "[大写总金额]", "[预存款余额]", "[送货地址]", "[送货电话]",
                                  "[收件人]",   "[第几页]",     "[总页数]",     "[打印时间]", "[电脑操作员]"};
        // POS gets only six value items. Every other code gets the shared head and tail with one
        // party item between them.
        QTest::newRow("POS") << "POS"
                             << QStringList{"[日期]", "[大写总金额]", "[第几页]", "[总页数]", "[打印时间]", "[电脑操作员]"};
        // The party item depends on the bill: the payable account for JHD and FKD, the receiving
        // place for DBD, and the receivable account for XSD, SZD and SKD.
        QTest::newRow("JHD") << "JHD" << (head + QStringList{"[应付户]"} + tail);
        QTest::newRow("FKD") << "FKD" << (head + QStringList{"[应付户]"} + tail);
        QTest::newRow("DBD") << "DBD" << (head + QStringList{"[调入点]"} + tail);
        QTest::newRow("XSD") << "XSD" << (head + QStringList{"[应收户]"} + tail);
        QTest::newRow("SZD") << "SZD" << (head + QStringList{"[应收户]"} + tail);
        QTest::newRow("SKD") << "SKD" << (head + QStringList{"[应收户]"} + tail);
    }
    void valueItemsFor()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, items);
        QCOMPARE(ValueItemsFor(code), items);
    }

    void columnItemsFor_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("trade");
        QTest::addColumn<bool>("tagPrice");
        QTest::addColumn<QStringList>("items");
        // With SysUseDiscount set, a garment bill adds both 折扣 and 标价金额. POS adds only 折扣.
        QTest::newRow("garment, tag price") << "JHD" << int(TIndustry::Garment) << true
                                            << QStringList{"[货号]", "[品名]", "[单位]", "[标牌价]", "[尺码明细]", "[数量]",
                                                           "[单价]", "[金额]", "[折扣]", "[标价金额]", "[行备注]"};
        // With SysUseDiscount off, the food list has neither discount column.
        QTest::newRow("food") << "XSD" << int(TIndustry::Food) << false
                              << QStringList{"[商品]", "[日期批号]", "[规格说明]", "[单位]", "[数量]", "[单价]", "[金额]",
                                             "[行备注]"};
        QTest::newRow("POS, tag price") << "POS" << int(TIndustry::Spares) << true
                                        << QStringList{"[商品]", "[数量]", "[单价]", "[金额]", "[折扣]"};
    }
    void columnItemsFor()
    {
        QFETCH(QString, code);
        QFETCH(int, trade);
        QFETCH(bool, tagPrice);
        QFETCH(QStringList, items);
        LayoutBookSettings s = settingsFor(TIndustry(trade));
        // Only the tag-price switch is changed from the trade's settings, so each row tests that
        // switch on top of the trade defaults.
        s.SysUseDiscount = tagPrice;
        QCOMPARE(ColumnItemsFor(code, s), items);
    }

    void columnItemFieldsAndAlignment_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("trade");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("right");
        const int g = int(TIndustry::Garment), f = int(TIndustry::Food);
        // Each item maps to a record field name or to "". The same field can come from different
        // items by trade: cargo from 货号 or 商品, and cgName from 品名 or 规格说明.
        QTest::newRow("货号") << "[货号]" << g << "cargo" << false;
        QTest::newRow("商品") << "[商品]" << f << "cargo" << false;
        QTest::newRow("日期批号") << "[日期批号]" << f << "lotDate" << false;
        QTest::newRow("品名") << "[品名]" << g << "cgName" << false;
        QTest::newRow("规格说明") << "[规格说明]" << f << "cgName" << false;
        QTest::newRow("单位") << "[单位]" << g << "unit" << false;
        QTest::newRow("标牌价") << "[标牌价]" << g << "setPrice" << true;
        // The size breakdown has no single field but is still right aligned.
        QTest::newRow("尺码明细") << "[尺码明细]" << g << "" << true;
        QTest::newRow("数量") << "[数量]" << g << "qty" << true;
        QTest::newRow("单价") << "[单价]" << g << "actPrice" << true;
        QTest::newRow("金额") << "[金额]" << g << "actMoney" << true;
        QTest::newRow("折扣") << "[折扣]" << g << "discount" << true;
        QTest::newRow("标价金额") << "[标价金额]" << g << "setMoney" << true;
        QTest::newRow("行备注") << "[行备注]" << g << "rowMark" << false;
        // An unknown item has no field and is left aligned. 品名 has a field only in a garment book.
        QTest::newRow("a new column") << "[列名]" << g << "" << false;
        QTest::newRow("品名 in a food book") << "[品名]" << f << "" << false;
    }
    void columnItemFieldsAndAlignment()
    {
        QFETCH(QString, item);
        QFETCH(int, trade);
        QFETCH(QString, field);
        QFETCH(bool, right);
        QCOMPARE(ColumnItemField(item, settingsFor(TIndustry(trade))), field);
        // Alignment takes only the item, so it is the same for every trade.
        QCOMPARE(ColumnAlignment(item), right ? Qt::AlignRight : Qt::AlignLeft);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TstPrintLayout)
#include "tst_printlayout.moc"
