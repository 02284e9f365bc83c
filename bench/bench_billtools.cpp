// Goods-bill tools over 2,000 rows on the real window of a new Spares book with
// tag prices: the text import (file read included), "按折扣值" over the rows it
// brought, and the workbook import through the wizard (reader included). The
// body is the bill's unsaved batch, so no SQL runs: each figure is measured
// against its ceiling (1 s, 1 s, 2 s) alone. Every run starts from an empty body.
//   QT_QPA_PLATFORM=offscreen bench_billtools [--runs N] [--rows N]
#include "AncDatCargo.h"
#include "BenchSpread.h"
#include "BookState.h"
#include "CsvText.h"
#include "DbTransaction.h"
#include "HeapTuning.h"
#include "MessageSink.h"
#include "ModGuideImExcel.h"
#include "ProgramDir.h"
#include "TavuBook.h"
#include "TavuDBSQL.h"
#include "TavuPartsDBGrid.h"
#include "XlsxWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

void print(const char *what, const std::vector<double> &v, double ceilingMs)
{
    const Spread s = spread(v);
    std::printf("  %-28s median %8.1f ms  (min %8.1f, max %8.1f)  ceiling %6.0f ms  %s\n", what, s.median, s.min, s.max,
                ceilingMs, s.max < ceilingMs ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char **argv)
{
    KeepHeapUntrimmed();
    QApplication app(argc, argv);
    int runs = 5, rows = 2000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rows"))
            rows = std::max(1, atoi(argv[++i]));
    }

    QTemporaryDir dir;
    qputenv("MH_PROGRAM_DIR", dir.path().toUtf8());
    ProgramDir::reset();
    RegisterViewColumnTypes();
    const QString path = dir.filePath(QStringLiteral("tools.MHTV"));
    if (!CreateAccountBook(path, TIndustry::Spares, 2))
        return 1;
    TBookState book;
    if (book.DoOpenDB(path, false) != TBookState::OpenResult::Opened)
        return 1;
    book.jobs.stopAll();
    book.FUseSetPrice = true;
    {
        DbTransaction tx(book.cnMain);
        DbStatement st(book.cnMain, QStringLiteral("INSERT INTO tCargo(cargo, cgName, unit, setPrice, newPrice, retPrice, "
                                                   "lotPrice) VALUES(:c, :n, '个', :p, 5, 9, 7)"));
        for (int r = 0; r < rows; ++r) {
            st.bind(QStringLiteral(":c"), QStringLiteral("G%1").arg(r, 5, 10, QLatin1Char('0')));
            st.bind(QStringLiteral(":n"), QStringLiteral("配件%1").arg(r));
            st.bind(QStringLiteral(":p"), Currency::fromInt(10 + r % 90));
            st.next();
            st.reset();
        }
        tx.commit();
    }
    book.tdCargo.Requery();

    ScriptedMessageSink quiet;
    quiet.defaultAnswer = MessageSink::Yes;   // the wizard's question before its walk
    MessageSink::install(&quiet);
    DBSetDir = dir.path();
    DBSetIni = dir.filePath(QStringLiteral("DBSet.ini"));
    TFrmAncDatCargo w(book, QStringLiteral("FrmDatXSD"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(980, 560);
    w.show();
    w.AcMainNewBillExecute();
    if (!w.editing())
        return 1;

    // The same rows as a text file (by index over the body's columns) and as a workbook (titles paired by name).
    QStringList lines{QStringLiteral("导入")};
    ExcelSheetModel sheet(QStringLiteral("单据"));
    for (int c = 0; c < w.GrdBody->ColumnCount(); ++c)
        sheet.setValue(0, c, w.GrdBody->columnTitle(c));
    for (int r = 0; r < rows; ++r) {
        QStringList parts;
        for (int c = 0; c < w.GrdBody->ColumnCount(); ++c) {
            const QString f = w.GrdBody->Column(c).fieldName;
            QVariant v;
            if (f == QLatin1String("cargo"))
                v = QStringLiteral("G%1").arg(r, 5, 10, QLatin1Char('0'));
            else if (f == QLatin1String("qty"))
                v = 1 + r % 7;
            else if (f == QLatin1String("actPrice"))
                v = 3.25 + r % 11;
            else if (f == QLatin1String("rowMark"))
                v = QStringLiteral("备注%1").arg(r);
            parts << v.toString();
            if (!v.isNull())
                sheet.setValue(r + 1, c, v);
        }
        lines << Csv::line(parts);
    }
    const QString csv = dir.filePath(QStringLiteral("rows.csv")), xlsx = dir.filePath(QStringLiteral("rows.xlsx"));
    QFile out(csv);
    if (!out.open(QIODevice::WriteOnly) || out.write(Csv::encode(lines)) < 0)
        return 1;
    out.close();
    WriteXlsxFile(xlsx, {sheet});

    std::printf("bench_billtools: %d rows, %d runs\n", rows, runs);
    std::vector<double> text, discount, excel;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        w.DoImportTextFile(csv);
        text.push_back(msSince(t));
        if (w.tdBody.RecordCount() != rows)
            return 2;
        t.restart();
        w.DoPriceByDiscount(*Currency::parse(QStringLiteral("0.8")));
        discount.push_back(msSince(t));
        w.tdBody.CancelBatch();

        t.restart();
        {
            TFrmModGuideImExcel wz(&w);
            wz.FFile = xlsx;
            wz.FGrid = w.GrdBody;
            if (!wz.prepare())
                return 3;
            wz.ShowStep(1);
            wz.dataFrom()->setValue(1);
            wz.dataFrom()->setValue(2);   // a title row, then the data
            wz.sameNamePairing();
            wz.ShowStep(2);
            wz.finish();
            if (wz.FPostRows != rows)
                return 4;
        }
        excel.push_back(msSince(t));
        w.tdBody.CancelBatch();
    }
    print("text import", text, 1000);
    print("discount 0.8 (按折扣值)", discount, 1000);
    print("workbook import", excel, 2000);
    w.AcMainCancelExecute();
    return 0;
}
