// Excel import: a 20,000-row, 15-column .xlsx read up to the wizard's first
// step, and the row walk into an in-memory dataset.
//   bench_imexcel [runs]
#include "DataGrid.h"
#include "Dataset.h"
#include "DoImportRows.h"
#include "HeapTuning.h"
#include "MessageSink.h"
#include "ModGuideImExcel.h"
#include "XlsxWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    KeepHeapUntrimmed();
    QApplication app(argc, argv);
    // Runs are never fewer than 1: a 0 or a non-number gives atoi 0, and max raises it to 1. The
    // default is 5.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    constexpr int kRows = 20000, kColumns = 15;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xlsx"));
    // Row 0 holds the header texts and rows 1 to 20,000 the data. Every third column (c % 3 == 0)
    // is text and the others are numbers r * 0.5 + c, so r = 2, c = 1 gives 2.0.
    ExcelSheetModel model(QStringLiteral("货品"));
    for (int c = 0; c < kColumns; ++c)
        model.setValue(0, c, QStringLiteral("列%1").arg(c + 1));
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            model.setValue(r, c, c % 3 == 0 ? QVariant(QStringLiteral("货品%1-%2").arg(r).arg(c)) : QVariant(r * 0.5 + c));
    WriteXlsxFile(path, {model});

    Dataset ds;
    QList<ImportColumn> columns;
    for (int c = 0; c < kColumns; ++c) {
        const QString name = QStringLiteral("f%1").arg(c);
        // Field types follow the same split, so text columns land in Text fields and numeric ones
        // in Float fields.
        ds.addField(DataFieldDef(name, c % 3 == 0 ? DbType::Text : DbType::Float));
        columns << ImportColumn{name, name, {}, false, c + 1};
    }
    ds.CreateDataSet();
    DataGrid grid;
    grid.setDataset(&ds);
    ScriptedMessageSink quiet;

    std::printf("run  step1_s  open_s  walk_s\n");
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // step1 covers making the wizard and prepare() on the file. A false return ends the bench
        // with code 1.
        TFrmModGuideImExcel w;
        w.FFile = path;
        w.FGrid = &grid;
        if (!w.prepare())
            return 1;
        const double step1 = t.nsecsElapsed() / 1e9;

        // Closing and recreating the dataset empties it, so each walk posts into a fresh dataset.
        ds.Close();
        ds.CreateDataSet();
        t.restart();
        const ExcelBook book = ExcelBook::open(path);
        const double open = t.nsecsElapsed() / 1e9;
        const ImportTarget target{&ds, columns, {}};
        t.restart();
        const DoImportRows::Result r = DoImportRows(book.sheets.first(), target, 1, dir.filePath(QStringLiteral("e.txt"))).run();
        const double walk = t.nsecsElapsed() / 1e9;
        // The bench exits with 2 unless all 20,000 data rows were posted.
        if (r.posted != kRows)
            return 2;
        std::printf("%3d  %7.3f  %6.3f  %6.3f\n", i + 1, step1, open, walk);
    }
    return 0;
}
