// The grid routines that take the grid: the exports over the grid's own
// columns (hidden ones, titles, pick lists) and the horizontal comparison
// shown in the grid (footer sums, money format, widths by content).
#include "ExcelBook.h"
#include "FileDialogAnswer.h"
#include "GbkCodec.h"
#include "GridFixture.h"
#include "MessageSink.h"
#include "TavuFunctionsExport.h"
#include "TavuFunctionsGrid.h"
#include "TempProgramDir.h"
#include "TestFiles.h"

#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <cmath>

namespace {

// Records the window each box belongs to.
class OwnerSink : public ScriptedMessageSink {
public:
    void info(const QString &text, QWidget *owner) override
    {
        owners << owner;
        ScriptedMessageSink::info(text, owner);
    }
    QList<QWidget *> owners;
};

// A sales statistic: goods, name, the place compared, quantity and amount
// (summed in the footer, the amount as money) and a size column.
struct SalesRow {
    const char *cargo;
    const char *cgName;
    const char *stock;
    int qty;
    const char *money;
};

const SalesRow kSales[] = {
    {"A01", "衬衫", "a店", 2, "20"},
    {"B02", "长裤", "b店", 5, "100"},
    {"A01", "衬衫", "b店", 3, "30"},
    {"A01", "衬衫", "A店", 4, "40.5"},
    {"B02", "长裤", "a店", 1, "20"},
};

void makeSales(Dataset &ds, int rows, const char *onlyStock = nullptr)
{
    ds.addField({QStringLiteral("cargo"), DbType::Text, 20});
    ds.addField({QStringLiteral("cgName"), DbType::Text, 30});
    ds.addField({QStringLiteral("stock"), DbType::Text, 20});
    ds.addField({QStringLiteral("数量"), DbType::Integer});
    ds.addField({QStringLiteral("金额"), DbType::Currency});
    ds.addField({QStringLiteral("SZ01"), DbType::Integer});
    ds.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        const SalesRow &r = kSales[i];
        ds.Append();
        ds.FieldByName(QStringLiteral("cargo")).setAsString(QString::fromUtf8(r.cargo));
        ds.FieldByName(QStringLiteral("cgName")).setAsString(QString::fromUtf8(r.cgName));
        ds.FieldByName(QStringLiteral("stock")).setAsString(QString::fromUtf8(onlyStock ? onlyStock : r.stock));
        ds.FieldByName(QStringLiteral("数量")).setAsInteger(r.qty);
        ds.FieldByName(QStringLiteral("金额")).setAsCurrency(*Currency::parse(QString::fromUtf8(r.money)));
        ds.FieldByName(QStringLiteral("SZ01")).setAsInteger(1);
        ds.Post();
    }
    ds.First();
}

// One footer row summing the quantity, the amount (as "0.00") and the size column.
void salesGrid(DataGrid &grid, Dataset &ds)
{
    grid.setDataset(&ds);
    grid.setFooterRowCount(1);
    for (const char *name : {"数量", "金额", "SZ01"})
        grid.Column(grid.columnOfField(QString::fromUtf8(name))).footerType = FooterValueType::Sum;
    grid.Column(grid.columnOfField(QStringLiteral("金额"))).displayFormat = QStringLiteral("0.00");
    grid.applyColumns();
}

QStringList columnFields(const DataGrid &grid)
{
    QStringList out;
    for (int c = 0; c < grid.ColumnCount(); ++c)
        out << grid.Column(c).fieldName;
    return out;
}

}  // namespace

class TestGridRoutines : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The grid's columns decide: its hidden first column is still written,
    // its other hidden column is not, titles are the fields' labels, and a
    // goods body ends with the hint line. Values are the fields' texts: the
    // amount's display format "0.00" is for the screen.
    void csvOverTheGridsColumns()
    {
        Dataset ds;
        makeBody(ds);
        DataGrid grid;
        grid.setDataset(&ds);
        grid.Column(grid.columnOfField(QStringLiteral("cargo"))).visible = false;
        grid.Column(grid.columnOfField(QStringLiteral("color"))).visible = false;
        grid.applyColumns();
        const QString path = m_dir.filePath(QStringLiteral("body.csv"));
        DialogSeen seen;
        answerDialog(seen, path);
        ExportGridToCsv(grid, ds);
        QCOMPARE(seen.title, QStringLiteral("导出到文本文件"));
        const QString expected = QStringLiteral(
            "货号,品名,数量,单价,金额,备注\r\n"
            "A01,红衫,5,12.5,62.5,\r\n"
            "B02,蓝裤,10,3,30,\r\n"
            "C03,长衫,2,100,200,\r\n"
            "A04,短裙,7,0.5,3.5,\r\n"
            ",如为导入，该列不用填。,,,,\r\n");
        QCOMPARE(readFileBytes(path), Gbk::encode(expected));
        QVERIFY(ds.Eof());

        // Cancelled: no file.
        const QString other = m_dir.filePath(QStringLiteral("cancelled.csv"));
        answerDialog(seen, QString());
        ExportGridToCsv(grid, ds);
        QVERIFY(!QFile::exists(other));
    }

    // Read back by the program's reader: title rows, the grid's titles, the
    // hidden column left out, the grid column's pick list over an integer field.
    void excelOverTheGridsColumns()
    {
        Dataset ds;
        makeBody(ds, 2, {{QStringLiteral("kind"), DbType::Integer}});
        ds.First();
        ds.Edit();
        ds.FieldByName(QStringLiteral("kind")).setAsInteger(1);
        ds.Post();
        DataGrid grid;
        grid.setDataset(&ds);
        grid.Column(grid.columnOfField(QStringLiteral("color"))).visible = false;
        GridColumn &kind = grid.Column(grid.columnOfField(QStringLiteral("kind")));
        kind.title = QStringLiteral("类别");
        kind.pickList = QStringList{QStringLiteral("普通"), QStringLiteral("特价")};
        grid.applyColumns();

        const QString path = m_dir.filePath(QStringLiteral("body.xlsx"));
        bool excelUsed = false;
        ExportGridToExcel(path, QStringLiteral("进货单|2024-01-05"), excelUsed, grid);
        QVERIFY(excelUsed);
        const ExcelBook book = ExcelBook::open(path);
        const ExcelSheet &s = book.sheets.at(0);
        QCOMPARE(s.cell(0, 0).text(), QStringLiteral("进货单"));
        QCOMPARE(s.cell(1, 0).text(), QStringLiteral("2024-01-05"));
        QStringList header;
        for (int c = 0; c < s.columnCount(); ++c)
            header << s.cell(2, c).text();
        QCOMPARE(header, (QStringList{QStringLiteral("货号"), QStringLiteral("品名"), QStringLiteral("数量"),
                                      QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("备注"),
                                      QStringLiteral("类别")}));
        QCOMPARE(s.rowCount(), 5);
        QCOMPARE(s.cell(3, 0).kind, ExcelCellKind::Text);
        QCOMPARE(s.cell(3, 0).text(), QStringLiteral("A01"));
        QCOMPARE(s.cell(3, 4).value, QVariant(62.5));
        QCOMPARE(s.cell(3, 6).text(), QStringLiteral("特价"));
        QCOMPARE(s.cell(4, 6).kind, ExcelCellKind::Empty);   // no kind in that row
        QVERIFY(LastExportedSheet(path));
    }

    void excelWithoutDataset()
    {
        DataGrid grid;
        const QString path = m_dir.filePath(QStringLiteral("none.xlsx"));
        bool excelUsed = true;
        ExportGridToExcel(path, QString(), excelUsed, grid);
        QVERIFY(!excelUsed);
        QVERIFY(!QFile::exists(path));
    }

    // Refusals leave the grid as it was; the boxes belong to the grid's window.
    void comparisonRefused_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("onlyStock");
        QTest::addColumn<QString>("message");
        QTest::newRow("three rows") << 3 << QString() << QStringLiteral("数据太少，无需横排比较。");
        QTest::newRow("one value") << 4 << QStringLiteral("x店") << QStringLiteral("本列只有一种值，无法（也无需）横排。");
    }

    void comparisonRefused()
    {
        QFETCH(int, rows);
        QFETCH(QString, onlyStock);
        QFETCH(QString, message);
        TempProgramDir dir;
        OwnerSink sink;
        Dataset ds;
        const QByteArray stock = onlyStock.toUtf8();
        makeSales(ds, rows, onlyStock.isEmpty() ? nullptr : stock.constData());
        QWidget window;
        DataGrid *grid = new DataGrid(&window);
        salesGrid(*grid, ds);
        const QStringList before = columnFields(*grid);
        const int width = grid->Column(0).width;
        QVERIFY(!HCompareByColumn(QStringLiteral("stock"), QStringLiteral("金额"), ds, *grid));
        QCOMPARE(sink.texts(), QStringList{message});
        QCOMPARE(sink.owners, QList<QWidget *>{&window});
        QCOMPARE(columnFields(*grid), before);
        QCOMPARE(grid->Column(0).width, width);
        QCOMPARE(ds.RecordCount(), rows);
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("ds.tmp"))));
    }

    // "a店" and "A店" make one column; the grid shows the cross-tab with the
    // group totals, the footers sum the places and the summed columns before
    // them, the money format on all but the quantity, widths by content.
    void comparisonShownInTheGrid()
    {
        TempProgramDir dir;
        OwnerSink sink;
        Dataset ds;
        makeSales(ds, 5);
        DataGrid grid;
        salesGrid(grid, ds);
        QVERIFY(HCompareByColumn(QStringLiteral("stock"), QStringLiteral("金额"), ds, grid));
        QVERIFY(sink.log.isEmpty());
        QCOMPARE(columnFields(grid), (QStringList{QStringLiteral("cargo"), QStringLiteral("cgName"), QStringLiteral("数量"),
                                                  QStringLiteral("金额"), QStringLiteral("<a店>"), QStringLiteral("<b店>")}));
        QCOMPARE(ds.RecordCount(), 2);
        QStringList cells;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < grid.ColumnCount(); ++col)
                cells << grid.cellText(row, col);
        QCOMPARE(cells, (QStringList{QStringLiteral("A01"), QStringLiteral("衬衫"), QStringLiteral("9"), QStringLiteral("90.50"),
                                     QStringLiteral("60.50"), QStringLiteral("30.00"), QStringLiteral("B02"), QStringLiteral("长裤"),
                                     QStringLiteral("6"), QStringLiteral("120.00"), QStringLiteral("20.00"), QStringLiteral("100.00")}));
        QStringList footers;
        for (int col = 0; col < grid.ColumnCount(); ++col)
            footers << grid.footerText(col);
        QCOMPARE(footers, (QStringList{QString(), QString(), QStringLiteral("15"), QStringLiteral("210.50"),
                                       QStringLiteral("80.50"), QStringLiteral("130.00")}));

        // Each column 1.2 times its widest text (title or cell, 3 pixels either side), rounded up.
        const QFontMetrics cellsFm(grid.font());
        const QFontMetrics titleFm = grid.horizontalHeader()->fontMetrics();
        for (int col = 0; col < grid.ColumnCount(); ++col) {
            int w = titleFm.horizontalAdvance(grid.columnTitle(col));
            for (int row = 0; row < 2; ++row)
                w = std::max(w, cellsFm.horizontalAdvance(grid.cellText(row, col)));
            w += 6;
            const int expected = int(std::ceil(w * 1.2 - 1e-9));
            QCOMPARE(grid.Column(col).width, expected);
            QCOMPARE(grid.columnWidth(grid.logicalOfColumn(col)), expected);
        }
    }
};

QTEST_MAIN(TestGridRoutines)
#include "tst_gridroutines.moc"
