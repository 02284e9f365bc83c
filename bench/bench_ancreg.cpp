// Times the register base on a large book made by genbook: opening a goods
// register over all its goods (construction, the dataset's open and the first
// paint of the grid) against stepping the same SELECT through the bare sqlite3
// API, and the text import of 20,000 new goods against the same rows inserted
// by one prepared INSERT in one transaction. The two sides alternate in one run.
// The book is copied into a temporary folder first (the import writes).
//
//   QT_QPA_PLATFORM=offscreen bench_ancreg <book file> [--runs N] [--rows N]
#include "AncReg.h"
#include "BenchSpread.h"
#include "BookState.h"
#include "GbkCodec.h"
#include "HeapTuning.h"
#include "MessageSink.h"
#include "TavuDBSQL.h"
#include "TavuPartsDBGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// Only goods with stopp = 0 are listed, ordered by cargo; both the register and the bare sqlite3
// side run this same text, so their row counts can be compared.
const QString kSelect = QStringLiteral("SELECT cargo, cgName, unit, barcode, supplyNeter, setPrice, newPrice, retPrice, lotPrice, "
                                       "attr1, attr2 FROM tCargo WHERE stopp = 0 ORDER BY cargo");

// A goods register built over the book passed in; each construction opens the book's goods again,
// so building one is part of what is timed.
class GoodsReg : public TFrmAncReg {
public:
    explicit GoodsReg(TBookState &book) : TFrmAncReg(book, QStringLiteral("FrmRegCargo"))
    {
        setWindowTitle(QStringLiteral("登记货品资料"));
        // The eleven columns in kSelect's order; a width of 0 is given to the four Currency
        // fields, and the Text widths run from 4 for unit to 30 for cgName and barcode.
        const struct {
            const char *name;
            DbType type;
            int width;
        } fields[] = {{"cargo", DbType::Text, 20},      {"cgName", DbType::Text, 30},      {"unit", DbType::Text, 4},
                      {"barcode", DbType::Text, 30},    {"supplyNeter", DbType::Text, 20}, {"setPrice", DbType::Currency, 0},
                      {"newPrice", DbType::Currency, 0}, {"retPrice", DbType::Currency, 0}, {"lotPrice", DbType::Currency, 0},
                      {"attr1", DbType::Text, 20},      {"attr2", DbType::Text, 20}};
        for (const auto &f : fields) {
            DataFieldDef d(QString::fromLatin1(f.name), f.type);
            d.width = f.width;
            tdMain.addField(d);
        }
        // The fields must be added before the main dataset is opened with kSelect, and
        // DoFinishCreate comes last, after the open.
        DoOpenMain(kSelect, true);
        DoFinishCreate();
    }
};

double msSince(const QElapsedTimer &t)
{
    // nsecsElapsed is in nanoseconds, so dividing by 1e6 gives fractional milliseconds; for
    // example, 2,500,000 ns gives 2.5 ms.
    return t.nsecsElapsed() / 1e6;
}

// The time from construction to the first paint of the grid, in ms; rows receives the record count
// of the register's main dataset.
double openRegister(TBookState &book, qint64 &rows)
{
    QElapsedTimer t;
    t.start();
    GoodsReg reg(book);
    // The register lives on the stack, so closing it must not also delete it.
    reg.setAttribute(Qt::WA_DeleteOnClose, false);
    reg.resize(1000, 700);
    reg.show();
    // The pending show and layout events are run first, so the grab below paints a laid-out
    // window.
    QApplication::processEvents();
    reg.GrdMain->grab();   // the first paint of what the user sees
    const double ms = msSince(t);
    // The row count is read after the time is taken, so it is not part of the measurement.
    rows = reg.tdMain.RecordCount();
    reg.hide();
    return ms;
}

// Opens its own read-only connection on each call, so the open and the prepare count in its time,
// as construction does on the register side.
double stepBare(const QString &path, qint64 &rows)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    // The bare shell has no ZH collation: the same rows in byte order.
    QString sql = kSelect;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    rows = 0;
    qint64 sink = 0;
    // Each column's byte count is read so that every value is produced; if the prepare failed, st
    // stays null and the loop reports 0 rows.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            sink += sqlite3_column_bytes(st, i);
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // sink is a sum of non-negative byte counts, so the time is what is returned; the test only
    // makes the column reads feed the result.
    return sink < 0 ? 0 : msSince(t);
}

// A header line plus n rows of GBK-encoded text; the code and the barcode are both prefix plus i
// padded to five digits, so "IM1-" and 7 give "IM1-00007".
QByteArray csvOf(const QString &prefix, int n)
{
    QString text = QStringLiteral("货号,品名,单位,条码,供应商,标牌价,进货价,零售价,批发价,属性1,属性2\r\n");
    for (int i = 1; i <= n; ++i)
        text += QStringLiteral("%1%2,品名%2,件,%1%2,供应商001,100,50,90,70,红,XL\r\n").arg(prefix).arg(i, 5, 10, QLatin1Char('0'));
    // Gbk::encode turns the whole text, header included, into the byte form that importTextFile
    // then reads.
    return Gbk::encode(text);
}

// Only the import is returned: the time spent building the register before it is subtracted.
double importCsv(TBookState &book, const QString &file)
{
    QElapsedTimer t;
    t.start();
    GoodsReg reg(book);
    reg.setAttribute(Qt::WA_DeleteOnClose, false);
    const double openMs = msSince(t);
    // Questions the import asks are answered Yes by the installed QuietSink, so the import runs
    // without a user.
    reg.importTextFile(file);
    return msSince(t) - openMs;
}

// The same rows as csvOf with the other prefix, written in one IMMEDIATE transaction through one
// prepared INSERT; stopp = 0, so they also appear in kSelect.
double insertBare(const QString &path, const QString &prefix, int n)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Waits up to 10 s for a lock rather than failing at once if the book is busy.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tCargo(cargo, cgName, unit, barcode, supplyNeter, setPrice, newPrice, retPrice, lotPrice, "
                       "attr1, attr2, stopp) VALUES(?1, ?2, '件', ?1, '供应商001', 100, 50, 90, 70, '红', 'XL', 0)",
                       -1, &st, nullptr);
    for (int i = 1; i <= n; ++i) {
        // SQLITE_TRANSIENT below makes sqlite copy these bytes, since code and name are freed at
        // the end of each pass.
        const QByteArray code = QStringLiteral("%1%2").arg(prefix).arg(i, 5, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("品名%1").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_text(st, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        // The reset lets the same statement run again with the next row's bindings.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return msSince(t);
}

// Messages of the import (its closing box) are counted, not shown.
class QuietSink : public MessageSink {
public:
    // Only the last message is kept; main reads it once after the first import.
    void info(const QString &text, QWidget *) override { last = text; }
    void warning(const QString &text, QWidget *) override { last = text; }
    int askYesNo(const QString &, QWidget *) override { return Yes; }
    void beep() override {}
    QString last;
};

}  // namespace

int main(int argc, char **argv)
{
    // Called before QApplication, as the program itself does at start, so both sides run on the
    // same heap settings.
    KeepHeapUntrimmed();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_ancreg <book> [--runs N] [--rows N]\n");
        return 2;
    }
    const QString source = args.takeFirst();
    int runs = 5, importRows = 20000;
    // Options are read in pairs after the book path; a flag with no value after it is ignored.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rows"))
            importRows = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("bench.MHTV"));
    // MH_PROGRAM_DIR points at the temporary folder, so whatever the program keeps there stays out
    // of the real program folder.
    qputenv("MH_PROGRAM_DIR", dir.path().toUtf8());
    if (!QFile::copy(source, book)) {
        std::fprintf(stderr, "bench_ancreg: cannot copy %s\n", qPrintable(source));
        return 1;
    }
    QuietSink sink;
    MessageSink::install(&sink);
    RegisterViewColumnTypes();
    try {
        TBookState state;
        state.cnMain.open(book);
        // The book state is given the admin flag and the read rights of the new and lot prices.
        state.FAdminn = true;
        state.FCargoOral = QStringLiteral("货品");
        state.FRightNewPriceRead = state.FRightlotPriceRead = true;

        std::vector<double> ours, bare;
        qint64 rowsOurs = 0, rowsBare = 0;
        // runs + 1 pairs are timed; for example, --runs 5 gives six pairs, and the first one is
        // dropped.
        for (int i = 0; i <= runs; ++i) {
            const double a = openRegister(state, rowsOurs);
            const double b = stepBare(book, rowsBare);
            if (i > 0) {   // the first pair warms the cache
                ours.push_back(a);
                bare.push_back(b);
            }
        }
        Spread so = spread(ours), sb = spread(bare);
        std::printf("open the goods register (%lld rows, first paint): %.0f ms (min %.0f, max %.0f) | bare sqlite3 "
                    "step of the SELECT (%lld rows): %.0f ms (min %.0f, max %.0f) | ratio %.1f\n",
                    rowsOurs, so.median, so.min, so.max, rowsBare, sb.median, sb.min, sb.max, so.median / sb.median);
        std::fflush(stdout);

        ours.clear();
        bare.clear();
        const QString csv = dir.filePath(QStringLiteral("goods.csv"));
        // Each run gets its own prefixes, IM1-, SQ1- and so on, so the codes it writes never
        // repeat the codes of earlier runs in the same copy.
        for (int i = 1; i <= runs; ++i) {
            QFile f(csv);
            if (!f.open(QIODevice::WriteOnly) || f.write(csvOf(QStringLiteral("IM%1-").arg(i), importRows)) < 0)
                return 1;
            f.close();
            ours.push_back(importCsv(state, csv));
            // The message is taken right after the import, before anything else can replace it.
            const QString result = sink.last;
            // The main connection is closed while the bare connection writes, and opened again for
            // the next import.
            state.cnMain.close();
            bare.push_back(insertBare(book, QStringLiteral("SQ%1-").arg(i), importRows));
            state.cnMain.open(book);
            if (i == 1)
                std::printf("  import said: %s\n", qPrintable(result.left(60)));
        }
        so = spread(ours);
        sb = spread(bare);
        std::printf("text import of %d goods: %.0f ms (min %.0f, max %.0f) | bare sqlite3 INSERT of the same rows in "
                    "one transaction: %.0f ms (min %.0f, max %.0f) | ratio %.1f\n",
                    importRows, so.median, so.min, so.max, sb.median, sb.min, sb.max, so.median / sb.median);
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_ancreg: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
