// The row walk of the Excel import into in-memory datasets, over sheets made
// in memory and over workbooks of both formats made by openpyxl and xlwt.
#include "FixtureScript.h"
#include "Dataset.h"
#include "DoImportRows.h"
#include "MessageSink.h"
#include "GbkCodec.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builders for the cells these tests place in sheets; the third member is false in every cell
// built in this file.
ExcelCell textCell(const QString &t) { return {ExcelCellKind::Text, t, false}; }
ExcelCell numberCell(double d) { return {ExcelCellKind::Number, d, false}; }

// A sheet from rows of cells; a null QVariant leaves the cell empty, a double
// is a number, anything else text.
ExcelSheet sheetOf(const QList<QVariantList> &rows)
{
    // Rows and columns are zero-based here, so the first entry of the first list lands at row 0,
    // column 0. Only a QVariant of type double becomes a number cell, so 3.0 is a number while an
    // int 3 or any string becomes text.
    ExcelSheet s;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            if (v.isNull())
                continue;
            s.addCell(r, c, v.typeId() == QMetaType::Double ? numberCell(v.toDouble()) : textCell(v.toString()));
        }
    // finish() follows the last addCell, here and in conversions(), before the sheet is handed to
    // DoImportRows.
    s.finish();
    return s;
}

QString readErrors(const QString &path)
{
    QFile f(path);
    // The error file is decoded from GBK. A file that cannot be opened reads as "<missing>", which
    // differs from QString(), so a test can tell "no file written" from "file written but empty".
    return f.open(QIODevice::ReadOnly) ? Gbk::decode(f.readAll()) : QStringLiteral("<missing>");
}

}  // namespace

class TestImportRows : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every import in this test writes its error list to this one path. Each started run rewrites
    // it: refusals() expects only the latest run's lines after earlier runs there.
    QString errorFile() const { return m_dir.filePath(QStringLiteral("导入错误记录.txt")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The script writes values.xlsx, mac1904.xlsx and formulas.xls into the temporary
        // directory for the reader tests below. A non-empty return is its failure text and stops
        // the whole test case.
        const QString failed = runFixtureScript(QStringLiteral(MH_IMPORT_FIXTURES), m_dir.path());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // One cell into one field of each kind: the value kept, or the error line.
    void conversions_data()
    {
        // The field type travels as an int and is cast back to DbType when the field is made.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("pickList");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<ExcelCell>("cell");
        QTest::addColumn<QVariant>("expected");   // null: refused
        QTest::addColumn<QString>("errorLine");
        const QStringList sizes{QStringLiteral("S"), QStringLiteral("M")};
        // Each data row becomes a one-row sheet with key "K1" in column A and the tested cell in
        // column B. errorLine defaults to empty for rows that expect a stored value.
        const auto row = [](const char *name, DbType t, QStringList pick, bool paired, ExcelCell c, QVariant e,
                            const QString &line = {}) {
            QTest::newRow(name) << int(t) << pick << paired << c << e << line;
        };
        // With the field unpaired no cell is read, yet a record is still posted, holding 0.0 in a
        // number field and an empty string in a text field.
        row("unpaired number", DbType::Float, {}, false, {}, 0.0);
        row("unpaired text", DbType::Text, {}, false, {}, QString());
        // Line breaks and tabs are removed and the ends trimmed, so " a\r\nb\t " is stored as
        // "ab".
        row("line breaks", DbType::Text, {}, true, textCell(QStringLiteral(" a\r\nb\t ")), QStringLiteral("ab"));
        // A paired number field whose cell is absent stores 0 and the row is not refused.
        row("empty into number", DbType::Integer, {}, true, {}, qint64(0));
        row("男", DbType::Integer, {}, true, textCell(QStringLiteral("男")), qint64(1));
        row("女 boolean", DbType::Boolean, {}, true, textCell(QStringLiteral("女")), false);
        // A pick-list field stores the item's position: "M" is the second of {"S","M"}, so 1.
        row("pick list", DbType::Integer, sizes, true, textCell(QStringLiteral("M")), qint64(1));
        // Conversion error lines have the form: key, a comma, the cell text, a tab, the reason, a
        // tab, then the fixed note.
        row("absent pick text", DbType::Integer, sizes, true, textCell(QStringLiteral("XL")), QVariant(),
            QStringLiteral("K1,XL\t“XL”不在可选项中\t注：该值非法！"));
        // A fractional number is refused for an integer field, not rounded.
        row("3.5 into integer", DbType::Integer, {}, true, numberCell(3.5), QVariant(),
            QStringLiteral("K1,3.5\t“3.5”不是有效的整数\t注：该值非法！"));
        // A 13-digit number cell keeps all its digits as text, with no exponent and no ".0".
        row("13-digit number", DbType::Text, {}, true, numberCell(6901234567890.0), QStringLiteral("6901234567890"));
        // Currency holds four decimal places as whole units: 12.50 × 10000 = 125000 units.
        row("currency", DbType::Currency, {}, true, textCell(QStringLiteral("12.50")),
            QVariant::fromValue(Currency::fromUnits(125000)));
        // A date cell with a midnight time goes into a Date field as the bare date.
        row("date cell", DbType::Date, {}, true, ExcelCell{ExcelCellKind::Date, QDateTime(QDate(2024, 3, 5), QTime(0, 0)), false},
            QDate(2024, 3, 5));
        // A plain number cell into a Date field is read as a day serial. The test expects 45356 to
        // give 2024-03-05, the same day as the neighbouring rows.
        row("serial", DbType::Date, {}, true, numberCell(45356), QDate(2024, 3, 5));
        row("date text", DbType::Date, {}, true, textCell(QStringLiteral("2024-03-05")), QDate(2024, 3, 5));
        // The hour may lack a leading zero, as in "8:05".
        row("date-time text", DbType::DateTime, {}, true, textCell(QStringLiteral("2024-03-05 8:05")),
            QDateTime(QDate(2024, 3, 5), QTime(8, 5)));
        row("bad date", DbType::Date, {}, true, textCell(QStringLiteral("三月五日")), QVariant(),
            QStringLiteral("K1,三月五日\t“三月五日”不是有效的日期\t注：该值非法！"));
        // An Excel error value refuses the row. Its reason names the cell as B1: the paired column
        // 2 in the first sheet row.
        row("#N/A", DbType::Float, {}, true, ExcelCell{ExcelCellKind::Error, QStringLiteral("#N/A"), false}, QVariant(),
            QStringLiteral("K1,#N/A\t单元格B1是错误值#N/A\t注：该值非法！"));
    }
    void conversions()
    {
        QFETCH(int, type);
        QFETCH(QStringList, pickList);
        QFETCH(bool, paired);
        QFETCH(ExcelCell, cell);
        QFETCH(QVariant, expected);
        QFETCH(QString, errorLine);

        Dataset ds;
        ds.addField(DataFieldDef(QStringLiteral("code"), DbType::Text));
        // The key field is always text. Only the second field takes the row's type.
        ds.addField(DataFieldDef(QStringLiteral("v"), DbType(type)));
        ds.CreateDataSet();
        ExcelSheet sheet;
        sheet.addCell(0, 0, textCell(QStringLiteral("K1")));
        // An Empty-kind cell is not added at all, so column B holds no cell. The "unpaired" and
        // "empty into number" rows rely on this.
        if (cell.kind != ExcelCellKind::Empty)
            sheet.addCell(0, 1, cell);
        sheet.finish();
        // Columns in the target are one-based: the key reads column 1 (A), the value column 2 (B).
        // 0 leaves a field unpaired.
        ImportTarget target{&ds, {{QStringLiteral("code"), {}, {}, false, 1},
                                  {QStringLiteral("v"), {}, pickList, false, paired ? 2 : 0}}, {}};
        // Start row 0 makes the single sheet row a data row, not a header.
        const DoImportRows::Result r = DoImportRows(sheet, target, 0, errorFile()).run();
        QVERIFY(r.started);
        QVERIFY2(r.interrupted.isEmpty(), qPrintable(r.interrupted));
        // A null expected value means refusal. Nothing is posted, one row fails, and the error
        // file holds exactly that one line ended by CRLF.
        if (expected.isNull()) {
            QCOMPARE(r.posted, 0);
            QCOMPARE(r.failed, 1);
            QCOMPARE(ds.RecordCount(), 0);
            QCOMPARE(readErrors(errorFile()), errorLine + QStringLiteral("\r\n"));
        } else {
            QCOMPARE(r.posted, 1);
            QCOMPARE(r.failed, 0);
            QCOMPARE(ds.FieldByName(QStringLiteral("v")).value(), expected);
            // After a successful run the file exists but is empty, since readErrors() returns an
            // empty string, not "<missing>".
            QCOMPARE(readErrors(errorFile()), QString());
        }
    }

    void amountOfQtyAndPrice()
    {
        Dataset ds;
        // Only "cargo" is text; the other three fields are Currency.
        for (const char *f : {"cargo", "qty", "actPrice", "actMoney"})
            ds.addField(DataFieldDef(QString::fromLatin1(f), f == std::string("cargo") ? DbType::Text : DbType::Currency));
        ds.CreateDataSet();
        // 3.0 and 2.5 are doubles, so both become number cells.
        const ExcelSheet sheet = sheetOf({{QStringLiteral("A1"), 3.0, 2.5}});
        ImportTarget target{&ds, {{QStringLiteral("cargo"), {}, {}, false, 1},
                                  {QStringLiteral("qty"), {}, {}, false, 2},
                                  {QStringLiteral("actPrice"), {}, {}, false, 3},
                                  {QStringLiteral("actMoney"), {}, {}, false, 0}}, {}};
        // actMoney is left unpaired. The import still fills it from qty × actPrice: 3 × 2.5 = 7.5,
        // which is 75000 currency units.
        QCOMPARE(DoImportRows(sheet, target, 0, errorFile()).run().posted, 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("actMoney")).AsCurrency(), Currency::fromUnits(75000));
    }

    // The first data row goes in whatever its key; the walk ends at the first
    // later row with an empty key. Skipped columns keep their fields alone.
    void walk()
    {
        Dataset ds;
        ds.addField(DataFieldDef(QStringLiteral("code"), DbType::Text));
        DataFieldDef ro(QStringLiteral("fixed"), DbType::Text);
        ro.readOnly = true;
        ds.addField(ro);
        ds.addField(DataFieldDef(QStringLiteral("name"), DbType::Text));
        ds.CreateDataSet();
        const ExcelSheet sheet = sheetOf({{QStringLiteral("货号"), QStringLiteral("x"), QStringLiteral("品名")},
                                          {QVariant(), QStringLiteral("x"), QStringLiteral("first")},
                                          {QStringLiteral("B"), QStringLiteral("x"), QStringLiteral("second")},
                                          {QVariant(), QStringLiteral("x"), QStringLiteral("gap")},
                                          {QStringLiteral("D"), QStringLiteral("x"), QStringLiteral("after")}});
        // The callback counts each switch and checks that the dataset's controls are disabled
        // exactly while bulk mode is on. It must run once each way.
        int bulkOn = 0, bulkOff = 0;
        ImportTarget target{&ds, {{QStringLiteral("code"), {}, {}, false, 1},
                                  {QStringLiteral("fixed"), {}, {}, false, 2},
                                  {QStringLiteral("name"), {}, {}, false, 3}},
                            [&](bool on) { (on ? bulkOn : bulkOff)++; QCOMPARE(ds.ControlsDisabled(), on); }};
        // Start row 1 skips the header. Sheet row 1 has no key but still goes in as the first data
        // row, "B" follows, and the empty key in row 3 ends the walk, so "D" never goes in.
        const DoImportRows::Result r = DoImportRows(sheet, target, 1, errorFile()).run();
        QCOMPARE(r.posted, 2);
        QCOMPARE(ds.RecordCount(), 2);
        ds.First();
        QCOMPARE(ds.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("first"));
        // "fixed" is read-only and paired with column 2, yet it stays null after the import.
        QVERIFY(ds.FieldByName(QStringLiteral("fixed")).IsNull());
        ds.Next();
        QCOMPARE(ds.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("second"));
        QCOMPARE(bulkOn, 1);
        QCOMPARE(bulkOff, 1);
        QVERIFY(!ds.ControlsDisabled());
    }

    void refusals()
    {
        Dataset ds;
        ds.addField(DataFieldDef(QStringLiteral("code"), DbType::Text));
        ds.CreateDataSet();
        const ExcelSheet sheet = sheetOf({{QStringLiteral("A")}});
        // No key column: nothing happens, not even the error file.
        ImportTarget unpaired{&ds, {{QStringLiteral("code"), {}, {}, false, 0}}, {}};
        // Without a paired key column the import does not start and reports why in interrupted.
        DoImportRows::Result r = DoImportRows(sheet, unpaired, 0, errorFile()).run();
        QVERIFY(!r.started);
        QVERIFY(!r.interrupted.isEmpty());
        // An error file that cannot be made: the import does not start.
        ImportTarget paired{&ds, {{QStringLiteral("code"), {}, {}, false, 1}}, {}};
        // A path inside a directory that does not exist, so the error file cannot be created.
        r = DoImportRows(sheet, paired, 0, m_dir.filePath(QStringLiteral("no/such/dir.txt"))).run();
        QVERIFY(!r.started);
        QVERIFY(r.interrupted.contains(QStringLiteral("不能创建错误记录文件")));
        QCOMPARE(ds.RecordCount(), 0);
        // A sheet read only in part (a lazily opened book): never imported.
        ExcelSheet part = sheetOf({{QStringLiteral("A")}, {QStringLiteral("B")}});
        // This marks the sheet as not fully read. The import then refuses it before touching any
        // row.
        part.setRead(false, 1);
        r = DoImportRows(part, paired, 0, errorFile()).run();
        QVERIFY(!r.started);
        QVERIFY(r.interrupted.contains(QStringLiteral("尚未读完")));
        QCOMPARE(ds.RecordCount(), 0);
        // A post that fails: the row is counted and written with the reason.
        ds.BeforePost = [](Dataset &d) {
            if (d.FieldByName(QStringLiteral("code")).AsString() == QStringLiteral("bad"))
                throw DbError(DbError::Generic, QStringLiteral("货号重复"));
        };
        const ExcelSheet two = sheetOf({{QStringLiteral("ok")}, {QStringLiteral("bad")}, {QStringLiteral("ok2")}});
        // A DbError thrown by BeforePost refuses only that row, and the walk goes on to "ok2". Its
        // line is the key, a tab and the error's message, without the cell text or note of a
        // conversion error.
        r = DoImportRows(two, paired, 0, errorFile()).run();
        QCOMPARE(r.posted, 2);
        QCOMPARE(r.failed, 1);
        QCOMPARE(readErrors(errorFile()), QStringLiteral("bad\t货号重复\r\n"));
        // A check that refuses with a message, as a register's before-post does:
        // no box per row, the message is the row's reason; one that says
        // nothing is still "refused". A control character refuses its cell.
        {
            // The scripted sink records every message box. The empty list checked below shows that
            // the register's info() call raises no box during an import.
            ScriptedMessageSink sink;
            ds.BeforePost = [](Dataset &d) {
                const QString code = d.FieldByName(QStringLiteral("code")).AsString();
                // Both "bad" and "bad2" end with a silent stop, but only "bad" gives a message
                // first. That message becomes its reason with the "\r" turned into a space, while
                // "bad2" gets the generic refusal text.
                if (code == QStringLiteral("bad"))
                    MessageSink::current().info(QStringLiteral("每个货号都必须指定正确的尺码系列！\r否则不行。"), nullptr);
                if (code.startsWith(QStringLiteral("bad")))
                    throw StopSilently();
            };
            // The fourth key holds an escape character. It is refused at conversion, naming row 4
            // and cell A4, one-based from the sheet's first row since the start row is 0.
            const ExcelSheet checked = sheetOf({{QStringLiteral("ok")},
                                                {QStringLiteral("bad")},
                                                {QStringLiteral("bad2")},
                                                {QStringLiteral("a\u001Bb")},
                                                {QStringLiteral("ok3")}});
            r = DoImportRows(checked, paired, 0, errorFile()).run();
            // Posted: "ok" and "ok3". Failed: "bad", "bad2" and the control-character row.
            QCOMPARE(r.posted, 2);
            QCOMPARE(r.failed, 3);
            QCOMPARE(sink.texts(), QStringList());
            QCOMPARE(readErrors(errorFile()),
                     QStringLiteral("bad\t每个货号都必须指定正确的尺码系列！ 否则不行。\r\nbad2\t该行被拒绝\r\n"
                                    "a\u001Bb\t第4行的单元格A4含有控制字符\t注：该值非法！\r\n"));
        }
        // An error that ends the walk: rows before it stay, bulk mode ends.
        ds.BeforePost = [](Dataset &d) {
            if (d.FieldByName(QStringLiteral("code")).AsString() == QStringLiteral("bad"))
                throw std::runtime_error("disk gone");
        };
        int bulk = 0;
        paired.bulkMode = [&](bool on) { bulk += on ? 1 : -1; };
        // Any other exception ends the whole walk rather than refusing a row: "ok" stays posted,
        // interrupted carries the exception's what() text, and the counter adds 1 when bulk mode
        // is switched on and subtracts 1 when it is switched off.
        r = DoImportRows(two, paired, 0, errorFile()).run();
        QCOMPARE(r.posted, 1);
        QCOMPARE(r.interrupted, QStringLiteral("disk gone"));
        // Zero means bulk mode was switched off again after the exception. The Browse state shows
        // the failed insert was not left open.
        QCOMPARE(bulk, 0);
        QVERIFY(!ds.ControlsDisabled());
        QCOMPARE(ds.State(), DatasetState::Browse);
    }

    void colourList()
    {
        Dataset ds;
        ds.addField(DataFieldDef(QStringLiteral("cargo"), DbType::Text));
        ds.addField(DataFieldDef(QStringLiteral("colorList"), DbType::Text));
        ds.CreateDataSet();
        // "G1", "g1" and "G1" merge into one record, so keys match without regard to case. Each
        // new colour is appended after a comma, and the repeated "red" is not added twice. "G2"
        // with no colour cell still posts.
        const ExcelSheet sheet = sheetOf({{QStringLiteral("G1"), QStringLiteral("red")},
                                          {QStringLiteral("g1"), QStringLiteral("blue")},
                                          {QStringLiteral("G1"), QStringLiteral("red")},
                                          {QStringLiteral("G2"), QVariant()}});
        ImportTarget target{&ds, {{QStringLiteral("cargo"), {}, {}, false, 1},
                                  {QStringLiteral("colorList"), {}, {}, false, 2}}, {}};
        const DoImportRows::Result r = DoImportRows(sheet, target, 0, errorFile()).run();
        QCOMPARE(r.posted, 2);   // G1 and G2; the merged rows count neither way
        QCOMPARE(r.failed, 0);
        QCOMPARE(ds.RecordCount(), 2);
        QVERIFY(ds.Locate(QStringLiteral("cargo"), QStringLiteral("G1"), false));
        QCOMPARE(ds.FieldByName(QStringLiteral("colorList")).AsString(), QStringLiteral("red,blue"));
    }

    void valueTextOfBothReaders_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("text");
        // The text the importer sees for each cell: a 13-digit number in full, 12.50 as "12.5", a
        // date as plain date text, a Boolean as "1", and an empty string for merged cells other
        // than the top-left one.
        QTest::newRow("xlsx 13 digits") << "values.xlsx" << "A2" << "6901234567890";
        QTest::newRow("xlsx 12.50") << "values.xlsx" << "B2" << "12.5";
        QTest::newRow("xlsx Chinese date") << "values.xlsx" << "C2" << "2024-03-05";
        // Text such as "0012" keeps its leading zeros in both formats.
        QTest::newRow("xlsx 0012") << "values.xlsx" << "A3" << "0012";
        QTest::newRow("xlsx Boolean") << "values.xlsx" << "B3" << "1";
        QTest::newRow("xlsx timed") << "values.xlsx" << "C3" << "2024-03-05 8:05:09";
        QTest::newRow("xlsx merged top-left") << "values.xlsx" << "A4" << "合并";
        QTest::newRow("xlsx merged other") << "values.xlsx" << "B5" << "";
        // This file uses the 1904 date base, yet the same date text is expected as from the
        // 1900-based book.
        QTest::newRow("xlsx 1904") << "mac1904.xlsx" << "A1" << "2024-03-05";
        // For the xls formula cell, the test expects its saved result.
        QTest::newRow("xls formula") << "formulas.xls" << "A2" << "1001";
        QTest::newRow("xls 13 digits") << "formulas.xls" << "C2" << "6901234567890";
        QTest::newRow("xls 0012") << "formulas.xls" << "C3" << "0012";
        QTest::newRow("xls merged top-left") << "formulas.xls" << "C4" << "合并";
        QTest::newRow("xls merged other") << "formulas.xls" << "D5" << "";
    }
    void valueTextOfBothReaders()
    {
        QFETCH(QString, file);
        QFETCH(QString, ref);
        QFETCH(QString, text);
        const ExcelBook book = ExcelBook::open(m_dir.filePath(file));
        // Only single-letter columns are handled: "C2" gives column 'C' − 'A' = 2 and row 2 − 1 =
        // 1, both zero-based for cell().
        const int column = ref.at(0).unicode() - 'A';
        const int row = ref.mid(1).toInt() - 1;
        QCOMPARE(book.sheets.first().cell(row, column).valueText(), text);
    }

    void sheetsOfBothReaders()
    {
        const ExcelBook xlsx = ExcelBook::open(m_dir.filePath(QStringLiteral("values.xlsx")));
        // Hidden sheets and chartsheets stay in the list, in the order of the workbook: the xlsx
        // book has three sheets, the second hidden and the third a chartsheet.
        QCOMPARE(xlsx.sheets.size(), 3);
        QCOMPARE(xlsx.sheets[1].visibility, ExcelSheet::Visibility::Hidden);
        QCOMPARE(xlsx.sheets[2].type, ExcelSheet::Type::Chartsheet);
        const ExcelBook xls = ExcelBook::open(m_dir.filePath(QStringLiteral("formulas.xls")));
        QCOMPARE(xls.sheets.size(), 2);
        QCOMPARE(xls.sheets[1].visibility, ExcelSheet::Visibility::Hidden);
        // Widths the file sets, 8.43 characters elsewhere.
        for (const ExcelBook *book : {&xlsx, &xls}) {
            // Both readers must give the same widths, so one loop checks each book.
            QCOMPARE(book->sheets.first().columnWidth(2), 20.0);
            QCOMPARE(book->sheets.first().columnWidth(3), 8.43);
        }
    }

    // A formula key column with saved results imports every row.
    void formulaKeyColumn()
    {
        const ExcelBook book = ExcelBook::open(m_dir.filePath(QStringLiteral("formulas.xls")));
        Dataset ds;
        ds.addField(DataFieldDef(QStringLiteral("code"), DbType::Text));
        ds.addField(DataFieldDef(QStringLiteral("qty"), DbType::Integer));
        ds.CreateDataSet();
        ImportTarget target{&ds, {{QStringLiteral("code"), {}, {}, false, 1},
                                  {QStringLiteral("qty"), {}, {}, false, 2}}, {}};
        // Start row 1 skips the header row.
        const DoImportRows::Result r = DoImportRows(book.sheets.first(), target, 1, errorFile()).run();
        // All four data rows are posted, so no formula key read as empty, which would have ended
        // the walk early.
        QCOMPARE(r.posted, 4);
        ds.Last();
        // The last record comes from the last sheet row: code "1004" with quantity 4.
        QCOMPARE(ds.FieldByName(QStringLiteral("code")).AsString(), QStringLiteral("1004"));
        QCOMPARE(ds.FieldByName(QStringLiteral("qty")).AsInteger(), 4);
    }
};

QTEST_MAIN(TestImportRows)
#include "tst_importrows.moc"
