// Grid export: the comma-separated bytes (hidden columns, the goods-bill hint
// line, quoting) read back by the program's CSV reader, the save dialogs, and
// the Excel workbook read back by the program's reader and by openpyxl.
#include "CsvText.h"
#include "ExcelBook.h"
#include "FileDialogAnswer.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "MemoryDataset.h"
#include "OpenpyxlView.h"
#include "TavuFunctions.h"
#include "TavuFunctionsExport.h"
#include "TestFiles.h"
#include "XlsxWriter.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A register: code, name, a hidden cost, the kind as a pick-list index, stock, date.
void makeRegister(Dataset &ds)
{
    // "0012" checks that a leading zero survives as text. Row 1's name holds a comma and double
    // quotes for CSV quoting, and its kind 7 lies beyond the two-item pick list. Row 2 is empty
    // apart from its code.
    makeMemoryDataset(ds,
                      {{QStringLiteral("cargo"), DbType::Text, 20},
                       {QStringLiteral("cgName"), DbType::Text, 30},
                       {QStringLiteral("cost"), DbType::Currency},
                       {QStringLiteral("kind"), DbType::Integer},
                       {QStringLiteral("qty"), DbType::Float},
                       {QStringLiteral("dateD"), DbType::Date}},
                      {
                          {QStringLiteral("0012"), QStringLiteral("衬衫"), QStringLiteral("10.5"), 1, 3.0,
                           QStringLiteral("2024-01-05")},
                          {QStringLiteral("A01"), QStringLiteral("红,蓝\"条\"衫"), QStringLiteral("2"), 7, -1.5, QVariant()},
                          {QStringLiteral("B02"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
                      });
}

// Gives the columns Chinese titles in field order, hides cost (column 2), and shows kind through a
// two-item pick list, so kind 1 shows as "特价".
QList<TavuGridColumn> registerColumns(const Dataset &ds)
{
    QList<TavuGridColumn> cols = columnsOf(ds);
    // Indexed by column, so there must be as many titles as columns: six here, one per field.
    const char *titles[] = {"货号", "品名", "成本", "类别", "数量", "日期"};
    for (int i = 0; i < cols.size(); ++i)
        cols[i].title = QString::fromUtf8(titles[i]);
    cols[2].visible = false;
    cols[3].pickList = QStringList{QStringLiteral("普通"), QStringLiteral("特价")};
    return cols;
}

}  // namespace

class TestGridExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The first column is exported though hidden, further hidden ones are not;
    // values with commas and quotes are quoted, the rest written as they are.
    void csvHiddenColumnsAndQuoting()
    {
        Dataset ds;
        makeRegister(ds);
        QList<TavuGridColumn> cols = registerColumns(ds);
        // The first column is hidden too. It is still written, while the hidden cost column is
        // not.
        cols[0].visible = false;
        const QString path = m_dir.filePath(QStringLiteral("register.csv"));
        WriteGridCsv(path, ds, cols);
        // Lines end in CRLF. Kind is written as its stored number, not its pick-list text. qty 3.0
        // is written as "3". Empty cells leave nothing between commas. The quoted name doubles its
        // inner quotes.
        const QString expected = QStringLiteral(
            "货号,品名,类别,数量,日期\r\n"
            "0012,衬衫,1,3,2024-01-05\r\n"
            "A01,\"红,蓝\"\"条\"\"衫\",7,-1.5,\r\n"
            "B02,,,,\r\n");
        // The file's bytes are the GBK encoding of the expected text.
        QCOMPARE(readFileBytes(path), Gbk::encode(expected));
        // After writing, the dataset's cursor stands at its end.
        QVERIFY(ds.Eof());
        // The program's reader gives back every field as the dataset holds it.
        const QList<QStringList> rows = Csv::parse(Csv::decode(readFileBytes(path)));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(2).at(1), QStringLiteral("红,蓝\"条\"衫"));
        QCOMPARE(rows.at(2).size(), 5);
    }

    // A goods bill's body ends with the hint line under the columns an import
    // does not need, one cell per exported column.
    void csvGoodsBodyHintLine()
    {
        // This dataset has an actPrice field; the register at the end has none, and only the
        // former gets the hint line.
        Dataset ds;
        makeMemoryDataset(ds,
                          {{QStringLiteral("cargo"), DbType::Text, 20},
                           {QStringLiteral("cgName"), DbType::Text, 30},
                           {QStringLiteral("unit"), DbType::Text, 8},
                           {QStringLiteral("sizeType"), DbType::Text, 8},
                           {QStringLiteral("qty"), DbType::Integer},
                           {QStringLiteral("setPrice"), DbType::Currency},
                           {QStringLiteral("discount"), DbType::Float},
                           {QStringLiteral("actPrice"), DbType::Currency},
                           {QStringLiteral("setMoney"), DbType::Currency},
                           {QStringLiteral("remark"), DbType::Text, 20}},
                          {{QStringLiteral("A01"), QStringLiteral("衬衫"), QStringLiteral("件"), QVariant(), 3,
                            QStringLiteral("10"), 0.9, QStringLiteral("9"), QStringLiteral("30"), QVariant()}});
        QList<TavuGridColumn> cols = columnsOf(ds);
        cols[9].visible = false;   // remark: not exported, no hint cell
        const QStringList lines = GridCsvLines(ds, cols);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("cargo,cgName,unit,sizeType,qty,setPrice,discount,actPrice,setMoney"));
        QCOMPARE(lines.at(1), QStringLiteral("A01,衬衫,件,,3,10,0.9,9,30"));
        const QString hint = QStringLiteral("如为导入，该列不用填。");
        // Hint cells stand under cgName, unit, sizeType, setPrice, discount and setMoney. cargo,
        // qty and actPrice get empty cells, and the hidden remark gets none.
        QCOMPARE(lines.at(2), QStringList({QString(), hint, hint, hint, QString(), hint, hint, QString(), hint})
                                  .join(QLatin1Char(',')));
        // Without "actPrice" there is no hint line.
        Dataset plain;
        makeRegister(plain);
        // Header plus three rows, no hint: 4 lines.
        QCOMPARE(GridCsvLines(plain, registerColumns(plain)).size(), 4);
    }

    // A path under a folder that does not exist gives a FileWriteError whose message says where
    // the write failed.
    void csvWriteFailureIsAnError()
    {
        Dataset ds;
        makeRegister(ds);
        try {
            WriteGridCsv(m_dir.filePath(QStringLiteral("no/such/folder/x.csv")), ds, registerColumns(ds));
            QFAIL("no error");
        } catch (const FileWriteError &e) {
            QVERIFY(e.message().contains(QStringLiteral("write to")));
        }
    }

    // answerDialog sets the save dialog's answer and records what the dialog was asked in seen.
    // The name was typed without a suffix, and the file is saved with ".csv" added.
    void csvDialog()
    {
        Dataset ds;
        makeRegister(ds);
        DialogSeen seen;
        const QString path = m_dir.filePath(QStringLiteral("typed"));
        answerDialog(seen, path);
        ExportGridToCsv(ds, registerColumns(ds), nullptr);
        QCOMPARE(seen.title, QStringLiteral("导出到文本文件"));
        QCOMPARE(seen.filters, QStringList{QStringLiteral("文本文件 (*.csv)")});
        QCOMPARE(seen.suffix, QStringLiteral("csv"));
        QVERIFY(seen.confirmsOverwrite);
        QVERIFY(seen.acceptSave);
        QVERIFY(QFile::exists(path + QStringLiteral(".csv")));
        // Cancel writes nothing.
        answerDialog(seen, QString());
        // An empty answer stands for Cancel: AskCsvExportFile returns an empty name.
        QCOMPARE(AskCsvExportFile(nullptr), QString());
    }

    // Text cells a spreadsheet would run as formulas get a leading apostrophe;
    // numbers, also negative ones, stay as they are.
    void csvFormulaLikeTexts_data()
    {
        // Only the first character counts: a text starting with =, +, -, @, a tab or a CR gets an
        // apostrophe in front. The CR case also needs quotes, so the quotes go around the
        // apostrophe as well. An "=" inside the text changes nothing.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("=") << "=cmd|/Ccalc!A0" << "'=cmd|/Ccalc!A0";
        QTest::newRow("+") << "+SUM(1;2)" << "'+SUM(1;2)";
        QTest::newRow("-") << "-2+3" << "'-2+3";
        QTest::newRow("@") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("tab") << "\t=1" << "'\t=1";
        QTest::newRow("CR") << "\r=1" << "\"'\r=1\"";
        QTest::newRow("inside") << "a=b+c" << "a=b+c";
        QTest::newRow("empty") << "" << "";
    }
    void csvFormulaLikeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        Dataset ds;
        makeMemoryDataset(ds, {{QStringLiteral("name"), DbType::Text, 30}, {QStringLiteral("qty"), DbType::Float}},
                          {{text, -1.5}});
        const QStringList lines = GridCsvLines(ds, columnsOf(ds));
        // The qty cell -1.5 stays bare beside the prefixed text, so the minus sign only matters in
        // text cells.
        QCOMPARE(lines.at(1), written + QStringLiteral(",-1.5"));
    }

    // Characters GBK cannot hold: the question names the rows and offers the
    // workbook; Yes writes the workbook, which keeps them; No writes the text
    // file as before.
    void csvOutsideGbkOffersExcel()
    {
        Dataset ds;
        // Rows 1, 3, 4 and 5 (counted from 1, without the header) hold characters GBK cannot
        // encode; row 2 is plain. The sample reported is the first such character, from row 1.
        const QStringList names{QStringLiteral("𠮷野家"), QStringLiteral("衬衫"), QStringLiteral("中・日"),
                                QStringLiteral("笑😀"), QStringLiteral("㐀")};
        QList<QVariantList> rows;
        for (const QString &n : names)
            rows << QVariantList{n};
        makeMemoryDataset(ds, {{QStringLiteral("name"), DbType::Text, 30}}, rows);
        const CsvLoss loss = CsvLostCharacters(GridCsvLines(ds, columnsOf(ds)));
        QCOMPARE(loss.rows, (QList<int>{1, 3, 4, 5}));
        QCOMPARE(loss.sample, QStringLiteral("𠮷"));
        QCOMPARE(CsvLossQuestion(loss),
                 QStringLiteral("第1行、第3行、第4行、第5行含有文本文件无法保存的字符（如“𠮷”），写入文本文件后将变成“?”，"
                                "再导入时无法复原。\r\r是否改为导出到EXCEL文件（*.xlsx）？选“否”仍导出到文本文件。"));

        // The sink answers the question with the queued Yes, and the export then asks for a
        // workbook name in the "保存文件" dialog.
        ScriptedMessageSink sink;
        sink.answers << MessageSink::Yes;
        DialogSeen seen;
        const QString workbook = m_dir.filePath(QStringLiteral("outside.xlsx"));
        answerDialog(seen, workbook);
        ExportGridToCsv(ds, columnsOf(ds), nullptr);
        QCOMPARE(sink.texts(), QStringList{CsvLossQuestion(loss)});
        QCOMPARE(seen.title, QStringLiteral("保存文件"));
        const ExcelBook book = ExcelBook::open(workbook);
        // Row 0 is the header, so name i is in sheet row i + 1, whole.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(book.sheets.at(0).cell(i + 1, 0).text(), names.at(i));

        sink.answers << MessageSink::No;
        const QString text = m_dir.filePath(QStringLiteral("outside.csv"));
        answerDialog(seen, text);
        ExportGridToCsv(ds, columnsOf(ds), nullptr);
        QCOMPARE(seen.title, QStringLiteral("导出到文本文件"));
        QCOMPARE(Csv::decode(readFileBytes(text)).split(QStringLiteral("\r\n")).at(2), QStringLiteral("衬衫"));

        // Nothing outside GBK: no question.
        sink.clear();
        Dataset plain;
        makeRegister(plain);
        answerDialog(seen, m_dir.filePath(QStringLiteral("inside.csv")));
        ExportGridToCsv(plain, registerColumns(plain), nullptr);
        QCOMPARE(sink.texts(), QStringList());
    }

    // A name typed without a suffix is returned with ".xlsx" added. The dialog opens in the
    // desktop folder.
    void excelDialog()
    {
        DialogSeen seen;
        answerDialog(seen, m_dir.filePath(QStringLiteral("book")));
        const QString file = AskExcelExportFile(nullptr);
        QCOMPARE(file, m_dir.filePath(QStringLiteral("book.xlsx")));
        QCOMPARE(seen.title, QStringLiteral("保存文件"));
        QCOMPARE(seen.filters, QStringList{QStringLiteral("EXCEL电子表格 (*.xlsx)")});
        QCOMPARE(seen.suffix, QStringLiteral("xlsx"));
        QCOMPARE(seen.folder, QDir(GetSpecialFolder(CSIDL_DESKTOP)).absolutePath());
        QVERIFY(seen.confirmsOverwrite);
    }

    // Two title lines give two title rows and the header in row 3; hidden
    // columns and computed fields stay out; "0012" is a text, the kind its
    // pick-list item, numbers and dates typed.
    void excelReadBack()
    {
        Dataset src;
        makeRegister(src);
        Dataset ds;
        for (const DataFieldDef &d : src.fieldDefs())
            ds.addField(d);
        // twice is a calculated field filled by OnCalcFields as qty × 2. The copy loop below stops
        // at the source's six fields, so it never sets twice.
        DataFieldDef calc(QStringLiteral("twice"), DbType::Float);
        calc.kind = FieldKind::Calculated;
        ds.addField(calc);
        ds.OnCalcFields = [](Dataset &d) {
            d.FieldByName(QStringLiteral("twice")).setAsFloat(d.FieldByName(QStringLiteral("qty")).AsFloat() * 2);
        };
        ds.CreateDataSet();
        for (src.First(); !src.Eof(); src.Next()) {
            ds.Append();
            for (int i = 0; i < src.FieldCount(); ++i)
                ds.Fields(i).setValue(src.Fields(i).value());
            ds.Post();
        }
        // The twice column is visible and has a title, yet it is expected to stay out of the sheet
        // because its field is calculated.
        QList<TavuGridColumn> cols = registerColumns(src);
        TavuGridColumn twice;
        twice.fieldName = QStringLiteral("twice");
        twice.title = QStringLiteral("两倍");
        cols << twice;

        const QString path = m_dir.filePath(QStringLiteral("export.xlsx"));
        bool excelUsed = false;
        // The titles are split on "|" into two rows above the header.
        ExportGridToExcel(path, QStringLiteral("货品清单|日期：2024-01-05"), excelUsed, ds, cols);
        QVERIFY(excelUsed);

        const ExcelBook book = ExcelBook::open(path);
        const ExcelSheet &s = book.sheets.at(0);
        QCOMPARE(s.cell(0, 0).text(), QStringLiteral("货品清单"));
        QCOMPARE(s.cell(1, 0).text(), QStringLiteral("日期：2024-01-05"));
        QStringList header;
        for (int c = 0; c < s.columnCount(); ++c)
            header << s.cell(2, c).text();
        QCOMPARE(header, (QStringList{QStringLiteral("货号"), QStringLiteral("品名"), QStringLiteral("类别"),
                                      QStringLiteral("数量"), QStringLiteral("日期")}));
        // 6 rows: 2 title rows, the header and 3 data rows.
        QCOMPARE(s.rowCount(), 6);
        QCOMPARE(s.cell(3, 0).kind, ExcelCellKind::Text);
        QCOMPARE(s.cell(3, 0).text(), QStringLiteral("0012"));
        // Data row 0 has kind 1, so the pick-list text "特价" is written, not the number.
        QCOMPARE(s.cell(3, 2).text(), QStringLiteral("特价"));
        QCOMPARE(s.cell(4, 2).kind, ExcelCellKind::Empty);   // 7 is beyond the pick list
        // Sheet row 3, column 3 is data row 0's qty, typed as a number; column 4 is its date,
        // typed as a date.
        QCOMPARE(s.cell(3, 3).value, QVariant(3.0));
        QCOMPARE(s.cell(3, 4).value, QVariant(QDate(2024, 1, 5)));
        QCOMPARE(s.cell(5, 1).kind, ExcelCellKind::Empty);

        // openpyxlView reads the file with openpyxl and returns its cells as JSON, with an "error"
        // entry if reading failed. Each cell is [kind, value], plus a number format for dates.
        const QJsonObject view = openpyxlView(path);
        QVERIFY2(!view.contains(QStringLiteral("error")), qPrintable(view.value(QStringLiteral("error")).toString()));
        QCOMPARE(openpyxlCell(view, "A1"), QStringLiteral("[\"text\",\"货品清单\"]"));
        QCOMPARE(openpyxlCell(view, "A3"), QStringLiteral("[\"text\",\"货号\"]"));
        QCOMPARE(openpyxlCell(view, "A4"), QStringLiteral("[\"text\",\"0012\"]"));
        // The inner quotes of the name appear JSON-escaped.
        QCOMPARE(openpyxlCell(view, "B5"), QStringLiteral("[\"text\",\"红,蓝\\\"条\\\"衫\"]"));
        QCOMPARE(openpyxlCell(view, "C4"), QStringLiteral("[\"text\",\"特价\"]"));
        QCOMPARE(openpyxlCell(view, "D5"), QStringLiteral("[\"number\",-1.5]"));
        QCOMPARE(openpyxlCell(view, "E4"), QStringLiteral("[\"datetime\",\"2024-01-05T00:00:00\",\"yyyy-mm-dd\"]"));
        QVERIFY(!view.value(QStringLiteral("cells")).toObject().contains(QStringLiteral("F3")));   // no column for the calculated field

        // The sheet stays for the picture export, for that file only.
        const ExcelSheetModel *kept = LastExportedSheet(path);
        QVERIFY(kept);
        QCOMPARE(kept->value(3, 0), QVariant(QStringLiteral("0012")));
        QVERIFY(!LastExportedSheet(m_dir.filePath(QStringLiteral("other.xlsx"))));
    }

    // Titles are split on "|". A single line of two characters gives no title row and one of three
    // gives one. An empty line between two others still takes a row.
    void excelTitleRows_data()
    {
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QStringList>("rows");   // column A above the header
        QTest::newRow("none") << QString() << QStringList{};
        QTest::newRow("two characters") << QStringLiteral("ab") << QStringList{};
        QTest::newRow("three characters") << QStringLiteral("abc") << QStringList{QStringLiteral("abc")};
        QTest::newRow("two lines") << QStringLiteral("单据|日期") << QStringList{QStringLiteral("单据"), QStringLiteral("日期")};
        QTest::newRow("empty line kept as a row") << QStringLiteral("标题||备注")
                                                  << QStringList{QStringLiteral("标题"), QString(), QStringLiteral("备注")};
    }

    void excelTitleRows()
    {
        QFETCH(QString, titles);
        QFETCH(QStringList, rows);
        Dataset ds;
        makeRegister(ds);
        const ExcelSheetModel sheet = GridExcelSheet(titles, ds, registerColumns(ds));
        QStringList above;
        for (int r = 0; r < rows.size(); ++r)
            above << sheet.value(r, 0).toString();
        QCOMPARE(above, rows);
        // The header follows the title rows directly. rowCount is the title rows plus the header
        // plus the register's 3 rows.
        QCOMPARE(sheet.value(int(rows.size()), 0), QVariant(QStringLiteral("货号")));
        QCOMPARE(sheet.rowCount(), int(rows.size()) + 4);
    }

    void excelWriteFailureIsAnError()
    {
        Dataset ds;
        makeRegister(ds);
        bool excelUsed = false;
        // Workbook export into a missing folder also throws FileWriteError.
        QVERIFY_THROWS_EXCEPTION(FileWriteError, ExportGridToExcel(m_dir.filePath(QStringLiteral("no/such/x.xlsx")),
                                                                   QString(), excelUsed, ds, registerColumns(ds)));
    }
};

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
