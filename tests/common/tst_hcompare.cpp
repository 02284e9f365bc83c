// The horizontal comparison: refusals, the cross-tab's fields and rows, the
// group totals, and the columns that sum and take the money format.
#include "MemoryDataset.h"
#include "MessageSink.h"
#include "TavuFunctionsCompare.h"
#include "TempProgramDir.h"

#include <QFile>
#include <QTest>

namespace {

// A sales statistic: goods, name, place (the column compared), quantity and
// amount (both summed in the footer), and one size column.
void makeSales(Dataset &ds, const QList<QVariantList> &rows)
{
    // stock is the column compared across; 数量 and 金额 are summed in the footer; SZ01 is a size
    // column.
    makeMemoryDataset(ds,
                      {{QStringLiteral("cargo"), DbType::Text, 20},
                       {QStringLiteral("cgName"), DbType::Text, 30},
                       {QStringLiteral("stock"), DbType::Text, 20},
                       {QStringLiteral("数量"), DbType::Integer},
                       {QStringLiteral("金额"), DbType::Currency},
                       {QStringLiteral("SZ01"), DbType::Integer}},
                      rows);
}

QList<TavuGridColumn> salesColumns(const Dataset &ds)
{
    QList<TavuGridColumn> cols = columnsOf(ds);
    // 数量, 金额 and SZ01 are summed in the footer, and only 金额 has a display format, "0.00".
    cols[3].footerSums = true;
    cols[4].footerSums = true;
    cols[4].displayFormat = QStringLiteral("0.00");
    cols[5].footerSums = true;   // a size column: not counted, not copied
    return cols;
}

// A01: a店 2, b店 3, A店 4, so <a店> = 6, <b店> = 3, 数量 9 and 金额 20 + 30 + 40.5 = 90.5. B02: b店 5, a店
// 1, so 数量 6 and 金额 120.
const QList<QVariantList> kSales = {
    {QStringLiteral("A01"), QStringLiteral("衬衫"), QStringLiteral("a店"), 2, QStringLiteral("20"), 1},
    {QStringLiteral("B02"), QStringLiteral("长裤"), QStringLiteral("b店"), 5, QStringLiteral("100"), 1},
    {QStringLiteral("A01"), QStringLiteral("衬衫"), QStringLiteral("b店"), 3, QStringLiteral("30"), 1},
    {QStringLiteral("A01"), QStringLiteral("衬衫"), QStringLiteral("A店"), 4, QStringLiteral("40.5"), 1},
    {QStringLiteral("B02"), QStringLiteral("长裤"), QStringLiteral("a店"), 1, QStringLiteral("20"), 1},
};

QStringList fieldNames(const Dataset &ds)
{
    QStringList out;
    for (int i = 0; i < ds.FieldCount(); ++i)
        out << ds.Fields(i).fieldName();
    return out;
}

// Walks from First to Eof and joins each row's fields with "|", so it leaves the cursor at the
// end.
QStringList rowTexts(Dataset &ds)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList r;
        for (int i = 0; i < ds.FieldCount(); ++i)
            r << ds.Fields(i).AsString();
        out << r.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace

class TestHCompare : public QObject {
    Q_OBJECT

private slots:
    // Three rows are refused with one Info message. The rows, the sort and the program folder (no
    // ds.tmp) are all left as they were.
    void threeRowsRefused()
    {
        TempProgramDir dir;
        ScriptedMessageSink sink;
        Dataset ds;
        makeSales(ds, kSales.mid(0, 3));
        const QStringList before = rowTexts(ds);
        QVERIFY(!HCompareByColumn(QStringLiteral("stock"), QStringLiteral("数量"), ds, salesColumns(ds), nullptr));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("数据太少，无需横排比较。")});
        QCOMPARE(sink.count(MessageSink::Info), 1);
        QCOMPARE(rowTexts(ds), before);
        QVERIFY(ds.Sort().isEmpty());
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("ds.tmp"))));
    }

    // All four rows share one place. The refusal comes after the rows were sorted on stock, and
    // that sort is kept, but controls are enabled again.
    void oneValueRefused()
    {
        TempProgramDir dir;
        ScriptedMessageSink sink;
        Dataset ds;
        QList<QVariantList> rows = kSales.mid(0, 4);
        for (QVariantList &r : rows)
            r[2] = QStringLiteral("x店");
        makeSales(ds, rows);
        QVERIFY(!HCompareByColumn(QStringLiteral("stock"), QStringLiteral("数量"), ds, salesColumns(ds), nullptr));
        QCOMPARE(sink.texts(), QStringList{QStringLiteral("本列只有一种值，无法（也无需）横排。")});
        QCOMPARE(fieldNames(ds).size(), 6);
        QCOMPARE(ds.RecordCount(), 4);
        QCOMPARE(ds.Sort(), QStringLiteral("stock ASC"));   // the sort stays changed
        QVERIFY(!ds.ControlsDisabled());
    }

    // "a店" and "A店" make one column; each goods' quantity per place, and
    // its totals over all places.
    void crossTabOfQuantities()
    {
        TempProgramDir dir;
        ScriptedMessageSink sink;
        Dataset ds;
        makeSales(ds, kSales);
        HCompareLayout layout;
        // With a layout passed, HCompareByColumn also reports which result columns sum and which
        // take a format.
        QVERIFY(HCompareByColumn(QStringLiteral("stock"), QStringLiteral("数量"), ds, salesColumns(ds), nullptr, &layout));
        QVERIFY(sink.log.isEmpty());
        // stock and the size column SZ01 are dropped. The goods columns come first, then the
        // summed columns, then one "<place>" column per place. The place columns are BCD.
        QCOMPARE(fieldNames(ds), (QStringList{QStringLiteral("cargo"), QStringLiteral("cgName"), QStringLiteral("数量"),
                                              QStringLiteral("金额"), QStringLiteral("<a店>"), QStringLiteral("<b店>")}));
        QCOMPARE(ds.FieldByName(QStringLiteral("<a店>")).dataType(), DbType::Bcd);
        QCOMPARE(rowTexts(ds), (QStringList{QStringLiteral("A01|衬衫|9|90.5|6|3"), QStringLiteral("B02|长裤|6|120|1|5")}));
        // A successful comparison leaves ds.tmp in the program folder.
        QVERIFY(QFile::exists(dir.file(QStringLiteral("ds.tmp"))));
        QVERIFY(!ds.ControlsDisabled());
        // Two pivot columns and the two summed columns before them; a
        // quantity is no money, so no format.
        QCOMPARE(layout.footerSumColumns, (QList<int>{2, 3, 4, 5}));
        QVERIFY(layout.formatColumns.isEmpty());
    }

    void crossTabOfMoney()
    {
        TempProgramDir dir;
        ScriptedMessageSink sink;
        Dataset ds;
        makeSales(ds, kSales);
        HCompareLayout layout;
        QVERIFY(HCompareByColumn(QStringLiteral("stock"), QStringLiteral("金额"), ds, salesColumns(ds), nullptr, &layout));
        // With 金额 compared, A01 gets a店 20 + 40.5 = 60.5 and b店 30; B02 gets a店 20 and b店 100.
        QCOMPARE(rowTexts(ds), (QStringList{QStringLiteral("A01|衬衫|9|90.5|60.5|30"), QStringLiteral("B02|长裤|6|120|20|100")}));
        QCOMPARE(layout.footerSumColumns, (QList<int>{2, 3, 4, 5}));
        // A money column passes its "0.00" to the pivot columns (4, 5) as well as to 金额 (3).
        QCOMPARE(layout.formatColumns, (QList<int>{3, 4, 5}));
        QCOMPARE(layout.displayFormat, QStringLiteral("0.00"));
    }

    // Groups whose texts would run together alike ("ab" + "c", "a" + "bc")
    // stay apart.
    void groupKeysDoNotRunTogether()
    {
        TempProgramDir dir;
        ScriptedMessageSink sink;
        Dataset ds;
        // Each group is keyed by cargo and cgName. Group a|bc has x 1 and y 3 (total 4); group
        // ab|c has x 4 and y 2 (total 6).
        makeSales(ds, {
                          {QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral("x"), 1, QStringLiteral("1"), 0},
                          {QStringLiteral("ab"), QStringLiteral("c"), QStringLiteral("y"), 2, QStringLiteral("2"), 0},
                          {QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral("y"), 3, QStringLiteral("3"), 0},
                          {QStringLiteral("ab"), QStringLiteral("c"), QStringLiteral("x"), 4, QStringLiteral("4"), 0},
                      });
        QVERIFY(HCompareByColumn(QStringLiteral("stock"), QStringLiteral("数量"), ds, salesColumns(ds), nullptr));
        QCOMPARE(rowTexts(ds), (QStringList{QStringLiteral("a|bc|4|4|1|3"), QStringLiteral("ab|c|6|6|4|2")}));
    }

    // A filter on the rows compared is gone with them.
    void filteredRowsOnly()
    {
        TempProgramDir dir;
        ScriptedMessageSink sink;
        Dataset ds;
        QList<QVariantList> rows = kSales;
        rows << QVariantList{QStringLiteral("C03"), QStringLiteral("帽"), QStringLiteral("c店"), 9, QStringLiteral("9"), 0};
        makeSales(ds, rows);
        // C03 is the only row in c店, so once it is filtered out no <c店> column may appear. The two
        // goods left give 2 rows.
        ds.setFilter(QStringLiteral("cargo <> 'C03'"));
        ds.setFiltered(true);
        QVERIFY(HCompareByColumn(QStringLiteral("stock"), QStringLiteral("数量"), ds, salesColumns(ds), nullptr));
        QVERIFY(!ds.Filtered());
        QVERIFY(!fieldNames(ds).contains(QStringLiteral("<c店>")));
        QCOMPARE(ds.RecordCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestHCompare)
#include "tst_hcompare.moc"
