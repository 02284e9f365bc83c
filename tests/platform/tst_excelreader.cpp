// The Excel readers against workbooks made here by openpyxl and xlwt (and
// changed byte by byte where a damaged file is needed), and against files
// saved by a real spreadsheet program (tests/fixtures/excel).
#include "FixtureScript.h"
#include "ExcelBook.h"
#include "ExcelDates.h"
#include "TestFiles.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "B3" -> row 2, column 1.
std::pair<int, int> cellAt(const QString &ref)
{
    // Letters are read as a base-26 number with A as 1, and the digits as a 1-based row, then both
    // are made 0-based: AB12 gives col = 1*26+2 = 28, so column 27 and row 11. It expects
    // upper-case letters, as every reference in the tables here is.
    int i = 0, col = 0;
    while (i < ref.size() && ref.at(i).isLetter())
        col = col * 26 + (ref.at(i++).unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, col - 1};
}

QString kindName(ExcelCellKind k)
{
    // Indexed by the integer value of ExcelCellKind, so the order of these names has to match the
    // enum's order.
    static const char *names[] = {"empty", "text", "number", "boolean", "error", "date"};
    return QString::fromLatin1(names[int(k)]);
}

QString sheetLine(const ExcelSheet &s)
{
    // Both arrays are indexed by the integer values of the visibility and type enums, so their
    // order has to match those enums.
    static const char *states[] = {"visible", "hidden", "veryHidden"};
    static const char *types[] = {"worksheet", "chartsheet", "macrosheet", "dialogsheet"};
    QStringList merged;
    for (const ExcelRange &m : s.merged)
        merged << ExcelRangeName(m);
    // One line per sheet: name, visibility, type, number of stored cells, then the merged ranges
    // joined by commas, or nothing when there are none, such as "货品 visible worksheet 14 A4:C4".
    return QStringLiteral("%1 %2 %3 %4")
        .arg(s.name, QLatin1String(states[int(s.visibility)]), QLatin1String(types[int(s.type)]),
             QString::number(s.cells().size()))
        .append(merged.isEmpty() ? QString() : QLatin1Char(' ') + merged.join(QLatin1Char(',')));
}

// The cells of the sheet's first `rows` rows (all when rows < 0), with widths and merges.
QStringList sheetDump(const ExcelSheet &s, int rows = -1)
{
    QStringList out;
    // Each stored cell becomes its reference, kind and text, with " =" marking a formula; only
    // rows below `rows` are kept, so a partly read sheet can be compared with the same rows of a
    // whole one.
    for (const ExcelSheet::Entry &e : s.cells())
        if (rows < 0 || e.row < rows)
            out << QStringLiteral("%1 %2 %3").arg(ExcelCellName(e.row, e.column), kindName(e.cell.kind), e.cell.text())
                       + (e.cell.formula ? QStringLiteral(" =") : QString());
    // Size, sheet line and column widths only mean anything once the sheet is fully read, so they
    // are added only when no row limit is given.
    if (rows < 0) {
        out << sheetLine(s) << QStringLiteral("%1x%2").arg(s.rowCount()).arg(s.columnCount());
        for (const ExcelSheet::ColumnWidth &w : s.columnWidths)
            out << QStringLiteral("width %1-%2 %3").arg(w.firstColumn).arg(w.lastColumn).arg(w.width);
    }
    return out;
}

// The book as the import wizard reads it: the sheet list, each sheet's first
// rows, then the whole sheet.
ExcelBook openAsWizard(const QString &path, const ExcelLimits &limits = {})
{
    // Each sheet is read to its first 2 rows and then in full, the order the wizard uses; that
    // second, continuing read is where late errors and the cell caps must still be caught.
    ExcelBook book = ExcelBook::openLazily(path, limits);
    for (int i = 0; i < book.sheets.size(); ++i) {
        book.readSheet(i, 2);
        book.readSheet(i);
    }
    return book;
}

ExcelBook openEither(const QString &path, bool lazily, const ExcelLimits &limits = {})
{
    // Lets one test run the same file through both the whole-book reader and the wizard's lazy
    // path.
    return lazily ? openAsWizard(path, limits) : ExcelBook::open(path, limits);
}

}  // namespace

// initTestCase builds the generated workbooks into m_dir, which lives as long as this object, so
// every slot can reopen them; the office workbooks are read from the directory named by
// MH_FIXTURES.
class TestExcelReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString file(const QString &name) const { return m_dir.filePath(name); }
    // The office files are looked up under excel/ in MH_FIXTURES; with the variable unset, QDir
    // takes the working directory.
    static QString office(const QString &name)
    {
        return QDir(qEnvironmentVariable("MH_FIXTURES")).filePath(QStringLiteral("excel/") + name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // MH_EXCEL_FIXTURES must expand to a string literal for QStringLiteral. runFixtureScript
        // returns empty text on success, otherwise its failure text, which QVERIFY2 prints; every
        // later slot needs these files.
        const QString failed = runFixtureScript(QStringLiteral(MH_EXCEL_FIXTURES), m_dir.path());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void cells_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("formula");
        // Plain C strings keep the table short: file, sheet and text are converted as UTF-8, ref
        // and kind as Latin-1 because they are ASCII.
        struct Row {
            const char *file, *sheet, *ref, *kind, *text;
            bool formula;
        };
        // Each row names one cell and what it must give: kind, text() and whether it is a formula.
        // The expected texts show numbers without trailing zeros, very large ones with an E+
        // exponent, Booleans as TRUE or FALSE, and times with no leading zero on the hour.
        const Row rows[] = {
            // openpyxl: shared strings, numbers, Booleans, errors, dates by format
            {"openpyxl.xlsx", "货品", "A1", "text", "货号", false},
            {"openpyxl.xlsx", "货品", "B1", "number", "12.5", false},
            {"openpyxl.xlsx", "货品", "C1", "boolean", "TRUE", false},
            {"openpyxl.xlsx", "货品", "D1", "error", "#DIV/0!", false},
            {"openpyxl.xlsx", "货品", "E1", "date", "2024-01-05", false},
            {"openpyxl.xlsx", "货品", "F1", "date", "2024-02-29 13:30:05", false},
            {"openpyxl.xlsx", "货品", "G1", "date", "8:15:00", false},
            {"openpyxl.xlsx", "货品", "H1", "date", "2024-03-08", false},
            {"openpyxl.xlsx", "货品", "I1", "empty", "", true},    // a formula saved without its result
            {"openpyxl.xlsx", "货品", "A2", "text", "0012", false},
            {"openpyxl.xlsx", "货品", "B2", "number", "-3", false},
            {"openpyxl.xlsx", "货品", "C2", "boolean", "FALSE", false},
            {"openpyxl.xlsx", "货品", "D2", "number", "45296", false},
            {"openpyxl.xlsx", "货品", "B4", "empty", "", false},
            // parts as Excel writes them: rich and phonetic text, escapes,
            // inline strings, Chinese built-in formats, cached formula results
            {"excel_like.xlsx", "Excel", "A1", "text", "衬衫", false},
            {"excel_like.xlsx", "Excel", "B1", "text", "粗体 和普通", false},
            {"excel_like.xlsx", "Excel", "C1", "text", "第一行\r\n第二行 _x0041_", false},
            {"excel_like.xlsx", "Excel", "D1", "text", "内嵌", false},
            {"excel_like.xlsx", "Excel", "E1", "date", "2024-01-05", false},
            {"excel_like.xlsx", "Excel", "F1", "date", "13:30:00", false},
            {"excel_like.xlsx", "Excel", "G1", "number", "1.5", false},
            {"excel_like.xlsx", "Excel", "H1", "date", "2024-01-05 18:00:00", false},
            {"excel_like.xlsx", "Excel", "A2", "number", "2", true},
            {"excel_like.xlsx", "Excel", "B2", "text", "ab", true},
            {"excel_like.xlsx", "Excel", "C2", "error", "#DIV/0!", true},
            {"excel_like.xlsx", "Excel", "D2", "boolean", "TRUE", true},
            {"excel_like.xlsx", "Excel", "E3", "number", "6", true},
            {"excel_like.xlsx", "Excel", "F2", "empty", "", false},
            {"excel_like.xlsx", "Excel", "A4", "number", "7", false},
            {"excel_like.xlsx", "Excel", "B4", "date", "2024-05-06 7:08:09", false},
            // xlwt: SST texts, NUMBER, RK, MULRK, BOOLERR, dates, formula results
            {"xlwt.xls", "货品", "A1", "text", "货号", false},
            {"xlwt.xls", "货品", "B1", "number", "12.5", false},
            {"xlwt.xls", "货品", "C1", "boolean", "TRUE", false},
            {"xlwt.xls", "货品", "D1", "error", "#N/A", false},
            {"xlwt.xls", "货品", "E1", "date", "2024-01-05", false},
            {"xlwt.xls", "货品", "F1", "date", "2024-02-29 13:30:05", false},
            {"xlwt.xls", "货品", "G1", "date", "8:15:00", false},
            {"xlwt.xls", "货品", "A2", "text", "0012", false},
            {"xlwt.xls", "货品", "B2", "number", "-3", false},
            {"xlwt.xls", "货品", "C2", "number", "123456789", false},
            {"xlwt.xls", "货品", "D2", "number", "0.1", false},
            {"xlwt.xls", "货品", "E2", "number", "400", false},
            {"xlwt.xls", "货品", "H2", "number", "700", false},
            {"xlwt.xls", "货品", "A3", "number", "25", true},
            {"xlwt.xls", "货品", "B3", "text", "ab字", true},
            {"xlwt.xls", "货品", "C3", "boolean", "TRUE", true},
            {"xlwt.xls", "货品", "D3", "error", "#DIV/0!", true},
            {"xlwt.xls", "货品", "E3", "text", "", true},   // xlwt saves an empty text as the result
            {"xlwt.xls", "货品", "A7", "text", "货品名称6号abc", false},
            {"xlwt.xls", "货品", "A606", "text", "货品名称605号abc", false},
            // large numbers with Excel's exponent
            {"japan.xls", "S", "A4", "number", "2E+19", false},
            {"japan.xls", "S", "A5", "number", "1.23456789012346E+19", false},
            {"serials.xlsx", "S", "A1", "number", "2E+19", false},
            // a real spreadsheet program's files: both formats read alike
            {"office.xlsx", "货品", "A2", "text", "0012", false},
            {"office.xlsx", "货品", "B3", "text", "长裤\n黑色", false},
            {"office.xlsx", "货品", "D3", "number", "1234567.125", false},
            {"office.xlsx", "货品", "E2", "date", "2024-01-05", false},
            {"office.xlsx", "货品", "E3", "date", "2023-12-31 23:59:59", false},
            {"office.xlsx", "货品", "F2", "date", "13:30:05", false},
            {"office.xlsx", "货品", "A5", "date", "2024-03-08", false},
            {"office.xlsx", "货品", "B5", "number", "7.5", true},
            {"office.xlsx", "货品", "C5", "text", "0012-衬衫", true},
            {"office.xlsx", "货品", "D5", "error", "#DIV/0!", true},
            {"office.xlsx", "货品", "E5", "boolean", "TRUE", true},
            {"office.xlsx", "货品", "F5", "number", "0.25", false},
            {"office.xlsx", "大量", "A400", "text", "货品名称第400号，较长的文字使共享字符串表跨记录", false},
            {"office.xlsx", "大量", "E400", "number", "4005", false},
            {"office.xls", "货品", "A2", "text", "0012", false},
            {"office.xls", "货品", "B3", "text", "长裤\n黑色", false},
            {"office.xls", "货品", "D3", "number", "1234567.125", false},
            {"office.xls", "货品", "E2", "date", "2024-01-05", false},
            {"office.xls", "货品", "E3", "date", "2023-12-31 23:59:59", false},
            {"office.xls", "货品", "F2", "date", "13:30:05", false},
            {"office.xls", "货品", "A5", "date", "2024-03-08", false},
            {"office.xls", "货品", "B5", "number", "7.5", true},
            {"office.xls", "货品", "C5", "text", "0012-衬衫", true},
            {"office.xls", "货品", "D5", "error", "#DIV/0!", true},
            {"office.xls", "货品", "E5", "boolean", "TRUE", true},
            {"office.xls", "货品", "F5", "number", "0.25", false},
            {"office.xls", "大量", "A400", "text", "货品名称第400号，较长的文字使共享字符串表跨记录", false},
            {"office.xls", "大量", "E400", "number", "4005", false},
        };
        for (const Row &r : rows) {
            const QString name = QString::fromUtf8(r.file);
            // Files whose names start with office come from the saved fixtures; all others were
            // generated into m_dir.
            const QString p = name.startsWith(QLatin1String("office")) ? office(name) : file(name);
            // File and reference together make each row name unique, such as xlwt.xls A1.
            QTest::addRow("%s %s", r.file, r.ref)
                << p << QString::fromUtf8(r.sheet) << QString::fromLatin1(r.ref) << QString::fromLatin1(r.kind)
                << QString::fromUtf8(r.text) << r.formula;
        }
    }

    void cells()
    {
        QFETCH(QString, path);
        QFETCH(QString, sheet);
        QFETCH(QString, ref);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, formula);
        // open reads every sheet at once; a negative sheetIndex is treated as a missing sheet and
        // fails the row.
        const ExcelBook book = ExcelBook::open(path);
        const int s = book.sheetIndex(sheet);
        QVERIFY(s >= 0);
        const auto [row, col] = cellAt(ref);
        // cell() takes the 0-based row and column that cellAt gives.
        const ExcelCell &c = book.sheets.at(s).cell(row, col);
        QCOMPARE(kindName(c.kind), kind);
        QCOMPARE(c.text(), text);
        QCOMPARE(c.formula, formula);
    }

    void valuesAreTyped()
    {
        const ExcelBook book = ExcelBook::open(file(QStringLiteral("openpyxl.xlsx")));
        const ExcelSheet &s = book.sheets.at(0);
        // B1 must hold a real double, not text, and the following cells check the QVariant types
        // used for Booleans, dates, date-times and times.
        QCOMPARE(s.cell(0, 1).value.metaType().id(), QMetaType::Double);
        QCOMPARE(s.cell(0, 2).value, QVariant(true));
        QCOMPARE(s.cell(0, 4).value, QVariant(QDate(2024, 1, 5)));
        QCOMPARE(s.cell(0, 5).value, QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 30, 5))));
        QCOMPARE(s.cell(0, 6).value, QVariant(QTime(8, 15)));
        // A2 keeps its leading zeros because it is stored and returned as text, not as a number.
        QCOMPARE(s.cell(1, 0).value, QVariant(QStringLiteral("0012")));
    }

    void sheetLists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("sheets");
        // Hidden, very hidden and empty sheets and chartsheets all appear in book order, each
        // counted with the cells it holds.
        QTest::newRow("xlsx") << file(QStringLiteral("openpyxl.xlsx"))
                              << QStringList{QStringLiteral("货品 visible worksheet 14 A4:C4"),
                                             QStringLiteral("隐藏 hidden worksheet 1"),
                                             QStringLiteral("深藏 veryHidden worksheet 0"),
                                             QStringLiteral("空 visible worksheet 0"),
                                             QStringLiteral("图表 visible chartsheet 0")};
        QTest::newRow("xls") << file(QStringLiteral("xlwt.xls"))
                             << QStringList{QStringLiteral("货品 visible worksheet 622 A5:C6"),
                                            QStringLiteral("隐藏 hidden worksheet 1"),
                                            QStringLiteral("深藏 veryHidden worksheet 0"),
                                            QStringLiteral("空 visible worksheet 0")};
        // Kept in a stream named Book, the workbook must give the same list as xlwt.xls.
        QTest::newRow("xls in a Book stream") << file(QStringLiteral("book_stream.xls"))
                                              << QStringList{QStringLiteral("货品 visible worksheet 622 A5:C6"),
                                                             QStringLiteral("隐藏 hidden worksheet 1"),
                                                             QStringLiteral("深藏 veryHidden worksheet 0"),
                                                             QStringLiteral("空 visible worksheet 0")};
        QTest::newRow("xls sheet kinds") << file(QStringLiteral("sheet_kinds.xls"))
                                         << QStringList{QStringLiteral("数据 visible worksheet 1"),
                                                        QStringLiteral("宏表 visible macrosheet 1"),
                                                        QStringLiteral("对话框 visible dialogsheet 1")};
        QTest::newRow("xlsx sheet kinds") << file(QStringLiteral("sheet_kinds.xlsx"))
                                          << QStringList{QStringLiteral("数据 visible worksheet 16 A5:B6"),
                                                         QStringLiteral("宏表 visible macrosheet 16 A5:B6"),
                                                         QStringLiteral("对话框 visible dialogsheet 16 A5:B6")};
        QTest::newRow("excel xlsx") << file(QStringLiteral("excel_like.xlsx"))
                                    << QStringList{QStringLiteral("Excel visible worksheet 16 A5:B6")};
        QTest::newRow("office xlsx") << office(QStringLiteral("office.xlsx"))
                                     << QStringList{QStringLiteral("货品 visible worksheet 27 A7:C7"),
                                                    QStringLiteral("大量 visible worksheet 2000"),
                                                    QStringLiteral("隐藏 hidden worksheet 1"),
                                                    QStringLiteral("空 visible worksheet 0")};
        QTest::newRow("office xls") << office(QStringLiteral("office.xls"))
                                    << QStringList{QStringLiteral("货品 visible worksheet 27 A7:C7"),
                                                   QStringLiteral("大量 visible worksheet 2000"),
                                                   QStringLiteral("隐藏 hidden worksheet 1"),
                                                   QStringLiteral("空 visible worksheet 0")};
    }

    void sheetLists()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, sheets);
        const ExcelBook book = ExcelBook::open(path);
        QStringList got;
        for (const ExcelSheet &s : book.sheets)
            got << sheetLine(s);
        QCOMPARE(got, sheets);
        // A sheet with no cells must report 0 rows and 0 columns, and cell(0, 0) must still answer
        // Empty instead of failing.
        for (const ExcelSheet &sh : book.sheets)
            if (sh.cells().empty()) {
                QCOMPARE(sh.rowCount(), 0);
                QCOMPARE(sh.columnCount(), 0);
                QCOMPARE(sh.cell(0, 0).kind, ExcelCellKind::Empty);
            }
    }

    // Both formats of one real workbook give the same cells.
    void officeFormatsAgree()
    {
        const ExcelBook a = ExcelBook::open(office(QStringLiteral("office.xlsx")));
        const ExcelBook b = ExcelBook::open(office(QStringLiteral("office.xls")));
        QCOMPARE(a.sheets.size(), b.sheets.size());
        for (int i = 0; i < a.sheets.size(); ++i) {
            const auto &ca = a.sheets.at(i).cells();
            const auto &cb = b.sheets.at(i).cells();
            QCOMPARE(ca.size(), cb.size());
            // Entries are compared by position, so both readers must list the cells in the same
            // order as well as with the same values and formula flags.
            for (size_t k = 0; k < ca.size(); ++k) {
                QCOMPARE(ca[k].row, cb[k].row);
                QCOMPARE(ca[k].column, cb[k].column);
                QCOMPARE(ca[k].cell.kind, cb[k].cell.kind);
                QCOMPARE(ca[k].cell.value, cb[k].cell.value);
                QCOMPARE(ca[k].cell.formula, cb[k].cell.formula);
            }
        }
    }

    void longTextOverContinueRecords_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("row");
        // In xlwt.xls, row 3 holds a 5003-character text whose characters are split between two
        // records.
        QTest::newRow("split in its characters") << file(QStringLiteral("xlwt.xls")) << 3;
        // An empty CONTINUE record between the two parts holds no option byte.
        QTest::newRow("empty record between") << file(QStringLiteral("empty_continue.xls")) << 0;
    }

    void longTextOverContinueRecords()
    {
        QFETCH(QString, path);
        QFETCH(int, row);
        const ExcelBook book = ExcelBook::open(path);
        const QString t = book.sheets.at(0).cell(row, 0).text();
        // The length is checked first, so a piece lost or repeated where records meet shows as a
        // size mismatch.
        QCOMPARE(t.size(), 5003);
        QCOMPARE(t, QString(5000, QChar(u'长')) + QStringLiteral("end"));
        // In empty_continue.xls the next cell, A2, must still read right, so reading goes on at
        // the right record after the empty one.
        if (row == 0)
            QCOMPARE(book.sheets.at(0).cell(1, 0).text(), QStringLiteral("后"));
    }

    void dateSystems_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("date1904");
        // Two rows for each date system and format, so both readers are checked for each.
        QTest::newRow("xlsx 1900") << file(QStringLiteral("openpyxl.xlsx")) << false;
        QTest::newRow("xls 1900") << file(QStringLiteral("xlwt.xls")) << false;
        QTest::newRow("xlsx 1904") << file(QStringLiteral("date1904.xlsx")) << true;
        QTest::newRow("xls 1904") << file(QStringLiteral("date1904.xls")) << true;
    }

    void dateSystems()
    {
        QFETCH(QString, path);
        QFETCH(bool, date1904);
        const ExcelBook book = ExcelBook::open(path);
        QCOMPARE(book.date1904, date1904);
        const ExcelSheet &s = book.sheets.at(0);
        // The 1904 fixtures hold the date in A1 and the 1900 ones in E1; both must give the same
        // calendar date, so the 1904 offset has to be applied.
        const ExcelCell &c = date1904 ? s.cell(0, 0) : s.cell(0, 4);
        QCOMPARE(c.value, QVariant(QDate(2024, 1, 5)));
    }

    void refusesDamagedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // The file name also serves as the row name.
        const auto add = [&](const char *name, const char *msg) {
            QTest::newRow(name) << file(QString::fromLatin1(name)) << QString::fromUtf8(msg);
        };
        add("truncated.xlsx", "文件“truncated.xlsx”已损坏或不完整，无法读取（找不到压缩包目录）。");
        add("corrupt.xlsx", "文件“corrupt.xlsx”已损坏或不完整，无法读取（部件xl/worksheets/sheet1.xml数据有误）。");
        // Short entries are fragments: only containment is checked, so the rest of the message may
        // hold anything.
        add("bad_xml.xlsx", "已损坏或不完整");
        add("bad_index.xlsx", "文件“bad_index.xlsx”已损坏或不完整，无法读取（工作表“Excel”单元格C1的值无效）。");
        add("dtd.xlsx", "含有文档类型定义");
        add("late_bad_index.xlsx", "文件“late_bad_index.xlsx”已损坏或不完整，无法读取（工作表“Excel”单元格A4的值无效）。");
        add("truncated.xls", "文件“truncated.xls”已损坏或不完整");
        add("cycle.xls", "文件“cycle.xls”已损坏或不完整，无法读取（复合文件的数据链断开）。");
        add("encrypted.xls", "文件“encrypted.xls”设有打开密码，无法读取。请在EXCEL中取消密码、另存后再导入。");
        add("encrypted.xlsx", "文件“encrypted.xlsx”设有打开密码，无法读取。请在EXCEL中取消密码、另存后再导入。");
        add("biff5.xls", "文件“biff5.xls”是EXCEL 95或更早的格式，无法读取。请在EXCEL中另存为.xlsx后再导入。");
        add("book_biff5.xls", "文件“book_biff5.xls”是EXCEL 95或更早的格式，无法读取。请在EXCEL中另存为.xlsx后再导入。");
        add("biff2.xls", "文件“biff2.xls”是EXCEL 95或更早的格式，无法读取。请在EXCEL中另存为.xlsx后再导入。");
        add("biff3.xls", "文件“biff3.xls”是EXCEL 95或更早的格式，无法读取。请在EXCEL中另存为.xlsx后再导入。");
        add("biff4.xls", "文件“biff4.xls”是EXCEL 95或更早的格式，无法读取。请在EXCEL中另存为.xlsx后再导入。");
        add("notexcel.xlsx", "文件“notexcel.xlsx”不是EXCEL文件（.xls或.xlsx），无法读取。");
        add("missing.xls", "无法打开文件");
    }

    void refusesDamagedFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        // Both the whole read and the lazy path must refuse with the message, so damage met only
        // by a later full read, as in late_bad_index.xlsx, is caught too.
        for (const bool lazily : {false, true}) {
            try {
                openEither(path, lazily);
                // QFAIL stands outside the catch, so a file that opens without an exception fails
                // the row.
                QFAIL("no error");
            } catch (const ExcelError &e) {
                QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            }
        }
    }

    // Broken XML: the box names the part and line in Chinese; Qt's own
    // (English) words are kept for the error log only.
    void brokenXmlKeepsQtTextForTheLog()
    {
        try {
            ExcelBook::open(file(QStringLiteral("bad_xml.xlsx")));
            QFAIL("no error");
        } catch (const ExcelError &e) {
            // The message for the dialog names the place in Chinese; detail() keeps Qt's parser
            // text, which must appear in logText() but never in message().
            QVERIFY2(e.message().contains(QStringLiteral("的内容有误，在第")), qPrintable(e.message()));
            QVERIFY(!e.detail().isEmpty());
            QVERIFY(!e.message().contains(e.detail()));
            QVERIFY(e.logText().contains(e.detail()));
        }
    }

    // Read lazily, a sheet gives the same cells: its first rows when asked for
    // them, all of them at last.
    void lazyReadsTheSame_data()
    {
        // One xls row is included even though its sheets are already complete after openLazily, so
        // the comparison covers that path as well.
        QTest::addColumn<QString>("path");
        QTest::newRow("openpyxl xlsx") << file(QStringLiteral("openpyxl.xlsx"));
        QTest::newRow("excel xlsx") << file(QStringLiteral("excel_like.xlsx"));
        QTest::newRow("1904 xlsx") << file(QStringLiteral("date1904.xlsx"));
        QTest::newRow("office xlsx") << office(QStringLiteral("office.xlsx"));
        QTest::newRow("xls, read whole") << file(QStringLiteral("xlwt.xls"));
    }

    void lazyReadsTheSame()
    {
        QFETCH(QString, path);
        const ExcelBook whole = ExcelBook::open(path);
        ExcelBook lazy = ExcelBook::openLazily(path);
        QCOMPARE(lazy.date1904, whole.date1904);
        QCOMPARE(lazy.sheets.size(), whole.sheets.size());
        // After openLazily only xlsx worksheets are left unread; xls sheets and chartsheets must
        // already be complete.
        const bool xlsx = path.endsWith(QLatin1String(".xlsx"));
        for (int i = 0; i < lazy.sheets.size(); ++i) {
            const ExcelSheet &s = lazy.sheets.at(i);
            QCOMPARE(s.name, whole.sheets.at(i).name);
            QCOMPARE(s.complete(), !xlsx || s.type == ExcelSheet::Type::Chartsheet);
            // Asking for 1 row and then 3 must give exactly the whole read's cells in those rows,
            // so reading on from a partial read neither loses nor repeats a cell.
            for (const int rows : {1, 3}) {
                lazy.readSheet(i, rows);
                QCOMPARE(sheetDump(s, rows), sheetDump(whole.sheets.at(i), rows));
            }
            // A read with no row count completes the sheet; then sizes, widths and merges must
            // match as well.
            lazy.readSheet(i);
            QVERIFY(s.complete());
            QCOMPARE(sheetDump(s), sheetDump(whole.sheets.at(i)));
        }
        // A sheet shorter than the rows asked for is read whole at once.
        ExcelBook shortSheets = ExcelBook::openLazily(path);
        for (int i = 0; i < shortSheets.sheets.size(); ++i) {
            // 100000 rows exceed every fixture, so one partial request must already leave each
            // sheet complete and identical to the whole read.
            shortSheets.readSheet(i, 100000);
            QVERIFY(shortSheets.sheets.at(i).complete());
            QCOMPARE(sheetDump(shortSheets.sheets.at(i)), sheetDump(whole.sheets.at(i)));
        }
    }

    // Below the first rows: the first rows read, the whole sheet refused.
    void lazyRefusesLater()
    {
        ExcelBook book = ExcelBook::openLazily(file(QStringLiteral("late_bad_index.xlsx")));
        // The first three rows are sound, so the partial read succeeds; the bad value in A4 is met
        // only by the full read.
        book.readSheet(0, 3);
        QCOMPARE(book.sheets.at(0).cell(0, 0).valueText(), QStringLiteral("衬衫"));
        // Two attempts: a failed full read must leave the sheet empty and not complete, and a
        // retry must fail the same way instead of reporting half-read cells as a whole sheet.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                book.readSheet(0);
                QFAIL("no error");
            } catch (const ExcelError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("单元格A4的值无效")), qPrintable(e.message()));
            }
            QVERIFY(!book.sheets.at(0).complete());
            QVERIFY(book.sheets.at(0).cells().empty());
        }
    }

    // The caps count what is read once, however often a sheet is read on.
    void lazyCapsCountOnce()
    {
        // The cap is set to exactly the number of cells in the book; the wizard and the loop below
        // read each sheet up to three times, so cells counted again on each pass would break the
        // cap.
        const QString path = office(QStringLiteral("office.xlsx"));
        qint64 cells = 0;
        for (const ExcelSheet &s : ExcelBook::open(path).sheets)
            cells += qint64(s.cells().size());
        ExcelLimits limits;
        limits.maxCells = cells;
        ExcelBook book = openAsWizard(path, limits);
        for (int i = 0; i < book.sheets.size(); ++i)
            book.readSheet(i);
        // The second sheet must still hold all 2000 cells, so the cap did not cut it short.
        QCOMPARE(book.sheets.at(1).cells().size(), size_t(2000));
        // One cell fewer must be refused, which shows the cap is reached at exactly that count.
        limits.maxCells = cells - 1;
        QVERIFY_THROWS_EXCEPTION(ExcelError, openAsWizard(path, limits));
    }

    void caps_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<qint64>("maxCells");
        QTest::addColumn<QString>("message");
        // 1 << 20 bytes is 1 MB, which the bomb passes once inflated; the cell rows keep that byte
        // cap and set a small cell cap instead.
        QTest::newRow("xlsx inflated beyond the cap") << file(QStringLiteral("bomb.xlsx")) << qint64(1 << 20)
                                                      << qint64(1000) << QStringLiteral("解压后超过1MB");
        QTest::newRow("xlsx cells") << file(QStringLiteral("openpyxl.xlsx")) << qint64(1 << 20) << qint64(10)
                                    << QStringLiteral("非空单元格超过10个");
        QTest::newRow("xls cells") << file(QStringLiteral("xlwt.xls")) << qint64(1 << 20) << qint64(100)
                                   << QStringLiteral("非空单元格超过100个");
        // The byte cap is set below the file's size while xlwt.xls holds 622 + 1 cells, under the
        // cell cap of 1000, so this refusal must come from the size.
        QTest::newRow("xls file size") << file(QStringLiteral("xlwt.xls")) << qint64(10000) << qint64(1000)
                                       << QStringLiteral("太大");
    }

    void caps()
    {
        QFETCH(QString, path);
        QFETCH(qint64, maxBytes);
        QFETCH(qint64, maxCells);
        QFETCH(QString, message);
        ExcelLimits limits;
        limits.maxUncompressedBytes = maxBytes;
        limits.maxCells = maxCells;
        for (const bool lazily : {false, true}) {
            try {
                openEither(path, lazily, limits);
                QFAIL("no error");
            } catch (const ExcelError &e) {
                QVERIFY2(e.message().contains(message), qPrintable(e.message()));
                // Every cap refusal must carry this common phrase, and it is all the file-size row
                // checks.
                QVERIFY(e.message().contains(QStringLiteral("太大")));
            }
        }
    }

    // Cut short or scrambled anywhere, a file is read or refused, never more.
    void damagedAnywhere_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("xlsx") << file(QStringLiteral("excel_like.xlsx"));
        QTest::newRow("xls") << file(QStringLiteral("xlwt.xls"));
        QTest::newRow("office xls") << office(QStringLiteral("office.xls"));
    }

    void damagedAnywhere()
    {
        QFETCH(QString, path);
        const QByteArray bytes = readFileBytes(path);
        QVERIFY(!bytes.isEmpty());
        const QString probe = file(QStringLiteral("probe") + QFileInfo(path).suffix().prepend(QLatin1Char('.')));
        // A fixed seed makes the 120 damaged copies the same on every run, so a failure can be
        // reproduced.
        QRandomGenerator rng(20240105);
        int refused = 0;
        for (int i = 0; i < 120; ++i) {
            QByteArray b = bytes;
            // Even rounds cut the file at a random length below its size; odd rounds overwrite 8
            // random bytes with random values.
            if (i % 2 == 0) {
                b.truncate(qsizetype(rng.bounded(quint32(bytes.size()))));
            } else {
                for (int k = 0; k < 8; ++k)
                    b[qsizetype(rng.bounded(quint32(b.size())))] = char(rng.bounded(256));
            }
            // The same probe path, with the source's suffix, is overwritten every round.
            QVERIFY(writeFileBytes(probe, b));
            for (const bool lazily : {false, true}) {
                // Opening may succeed or throw ExcelError; any other exception or a crash fails
                // the test, and a refusal must carry a message.
                try {
                    openEither(probe, lazily);
                } catch (const ExcelError &e) {
                    QVERIFY(!e.message().isEmpty());
                    // Only refusals by the whole read are counted, and at least one is required,
                    // so the damage is shown to reach the reader's checks.
                    refused += lazily ? 0 : 1;
                }
            }
        }
        QVERIFY(refused > 0);
    }

    void formatShows_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("shows");
        QTest::addColumn<int>("country");
        using S = ExcelDates::Shows;
        // The country defaults to kChina; rows for other countries pass it after the expected
        // kind.
        const auto add = [](const char *name, int id, const char *code, S s, int country = ExcelDates::kChina) {
            QTest::newRow(name) << id << QString::fromUtf8(code) << int(s) << country;
        };
        // Built-in ids with no code are resolved by id alone: 14 is a date, 22 a date-time and 21
        // a time, while 46, 10 and 0 show numbers.
        add("general", 0, "", S::Number);
        add("built-in date", 14, "", S::Date);
        add("built-in date-time", 22, "", S::DateTime);
        add("built-in time", 21, "", S::Time);
        add("built-in elapsed", 46, "", S::Number);
        add("chinese year month day", 31, "", S::Date);
        add("chinese hour minute", 32, "", S::Time);
        add("chinese am pm", 35, "", S::Time);
        add("chinese month day", 58, "", S::Date);
        add("chinese 57", 57, "", S::Date);
        add("percent", 10, "", S::Number);
        // Custom id 176 is judged by its code: letters in quotes or after a backslash, [h] elapsed
        // time, E+ notation and text don't make a date; m beside h or before ss means minutes, so
        // h:mm and mm:ss are times while mm alone is a month.
        add("custom ymd", 176, "yyyy-mm-dd", S::Date);
        add("custom chinese", 176, "yyyy\"年\"m\"月\"d\"日\"", S::Date);
        add("custom minutes", 176, "h:mm", S::Time);
        add("custom month alone", 176, "mm", S::Date);
        add("minutes before seconds", 176, "mm:ss", S::Time);
        add("custom am pm", 176, "h:mm AM/PM", S::Time);
        add("custom date-time", 176, "yyyy/m/d\\ h:mm;@", S::DateTime);
        add("elapsed hours", 176, "[h]:mm:ss", S::Number);
        add("colour and locale", 176, "[$-804][Red]yyyy-mm-dd", S::Date);
        add("quoted letters", 176, "0.00\"days\"", S::Number);
        add("escaped letter", 176, "0\\d", S::Number);
        add("scientific", 176, "0.00E+00", S::Number);
        add("text", 49, "@", S::Number);
        add("general code", 0, "General", S::Number);
        // Built-in ids that differ by country
        add("japanese month day", 56, "", S::Date, 81);
        add("japanese year month", 34, "", S::Date, 81);
        add("japanese hour minute", 32, "", S::Time, 81);
        add("japanese era date", 57, "", S::Date, 81);
        add("taiwanese am pm", 52, "", S::Time, 886);
        add("taiwanese era date", 50, "", S::Date, 886);
        add("korean hour minute", 32, "", S::Time, 82);
        add("korean date", 56, "", S::Date, 82);
        add("another country: chinese", 56, "", S::Time, 1);
        // A code stored in the file overrides the built-in meaning of its id.
        add("a code of the file's own wins", 56, "yyyy-mm-dd", S::Date, ExcelDates::kChina);
    }

    void formatShows()
    {
        QFETCH(int, id);
        QFETCH(QString, code);
        QFETCH(int, shows);
        QFETCH(int, country);
        QCOMPARE(int(ExcelDates::formatShows(id, code, country)), shows);
    }

    // The regional settings' country where it has a table, else the interface's.
    void formatCountry()
    {
        // The second argument wins when its country has a table, otherwise the first: 1 with 81
        // gives 81, 81 with 1 gives 81, and 1 with 49, neither having one, falls back to kChina.
        QCOMPARE(ExcelDates::formatCountry(1, 81), 81);
        QCOMPARE(ExcelDates::formatCountry(81, 1), 81);
        QCOMPARE(ExcelDates::formatCountry(886, 81), 81);
        QCOMPARE(ExcelDates::formatCountry(1, 49), ExcelDates::kChina);
    }

    void fromSerial_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<int>("shows");
        QTest::addColumn<QVariant>("expected");
        using S = ExcelDates::Shows;
        const auto add = [](const char *name, double serial, bool d1904, S s, const QVariant &v) {
            QTest::newRow(name) << serial << d1904 << int(s) << v;
        };
        // In the 1900 system day 1 is the first date; 60 is a leap day that system counts but the
        // calendar lacks, so it gives no value, and 61 directly follows 59.
        add("first day", 1, false, S::Date, QDate(1900, 1, 1));
        add("last true day before the false leap day", 59, false, S::Date, QDate(1900, 2, 28));
        add("false leap day", 60, false, S::Date, QVariant());
        add("after it", 61, false, S::Date, QDate(1900, 3, 1));
        add("a date", 45296, false, S::Date, QDate(2024, 1, 5));
        add("a date shown alone drops its time", 45296.99, false, S::Date, QDate(2024, 1, 5));
        add("date and time", 45296.5625, false, S::DateTime, QDateTime(QDate(2024, 1, 5), QTime(13, 30)));
        // Times round to the nearest second: 0.4 s past noon gives noon, and a fraction just short
        // of a whole day rolls over to the next day's midnight.
        add("time rounds to the second", 0.5 + 0.4 / 86400, false, S::Time, QTime(12, 0));
        add("time up to midnight", 45296.9999999, false, S::DateTime, QDateTime(QDate(2024, 1, 6), QTime(0, 0)));
        // In the 1904 system day 0 is the first date, so 43834 there is the same day as 45296 in
        // the 1900 system, 1462 days apart.
        add("1904 first day", 0, true, S::Date, QDate(1904, 1, 1));
        add("1904 date", 43834, true, S::Date, QDate(2024, 1, 5));
        // Negative serials, serials past year 9999 and a number format all give no value.
        add("negative", -1, false, S::Date, QVariant());
        add("beyond 9999", 2958466, false, S::Date, QVariant());
        add("number format", 45296, false, S::Number, QVariant());
        // Below one day in the 1900 system any date or time format gives a bare QTime, day 0
        // included; from one day on, a time format keeps the date as a QDateTime. In 1904 day 0 is
        // a real date, so 0.5 gives a date.
        add("a time format keeps the date", 45296.5, false, S::Time, QDateTime(QDate(2024, 1, 5), QTime(12, 0)));
        add("a time format below a day", 0.75, false, S::Time, QTime(18, 0));
        add("date format, day 0", 0, false, S::Date, QTime(0, 0));
        add("date format, below a day", 0.5, false, S::Date, QTime(12, 0));
        add("date-time format, below a day", 0.25, false, S::DateTime, QTime(6, 0));
        add("1904 day 0 is a date", 0.5, true, S::Date, QDate(1904, 1, 1));
        add("1904 time format keeps the date", 1.5, true, S::Time, QDateTime(QDate(1904, 1, 2), QTime(12, 0)));
    }

    void fromSerial()
    {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(int, shows);
        QFETCH(QVariant, expected);
        QCOMPARE(ExcelDates::fromSerial(serial, date1904, ExcelDates::Shows(shows)), expected);
    }

    void names()
    {
        // Column names are bijective base 26: 25 is Z, 26 is AA, and 16383 is XFD. The range
        // fields run first row, first column, last row, last column, so {0, 0, 1, 27} is A1:AB2.
        QCOMPARE(ExcelColumnName(0), QStringLiteral("A"));
        QCOMPARE(ExcelColumnName(25), QStringLiteral("Z"));
        QCOMPARE(ExcelColumnName(26), QStringLiteral("AA"));
        QCOMPARE(ExcelColumnName(16383), QStringLiteral("XFD"));
        QCOMPARE(ExcelRangeName(ExcelRange{0, 0, 1, 27}), QStringLiteral("A1:AB2"));
    }
};

QTEST_GUILESS_MAIN(TestExcelReader)
#include "tst_excelreader.moc"
