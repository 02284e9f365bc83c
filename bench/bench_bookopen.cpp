// Time of opening a large book to the point where the user can work (the
// quick-search job's work not counted): TBookState::DoOpenDB, then close.
//
//   bench_bookopen <book file> [--runs N]
//
// Make the book with genbook; each run opens and closes it once. Then the
// lookup datasets the open read are read again, timed, to show the open
// without them (the open less that time) beside the whole open.
#include "BookState.h"
#include "HeapTuning.h"
#include "TavuDBSQL.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    KeepHeapUntrimmed();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_bookopen <book file> [--runs N]\n");
        return 2;
    }
    const int at = int(args.indexOf(QStringLiteral("--runs")));
    const int runs = at > 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : 5;
    QTemporaryDir programDir;
    AppDir = programDir.path() + u'/';
    RegisterViewColumnTypes();
    QList<double> ms, bare, ratios;
    for (int i = 0; i < runs; ++i) {
        TBookState st;
        QElapsedTimer t;
        t.start();
        try {
            st.DoOpenDB(args.at(1), true);
        } catch (const DbError &e) {
            std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
            return 1;
        }
        ms << double(t.nsecsElapsed()) / 1e6;
        st.jobs.stopAll(30000);
        t.restart();
        for (Dataset *ds : {&st.tdSize, &st.tdSPBarcode, &st.tdNeter, &st.tdCargo, &st.tdStype, &st.tdStaff,
                            &st.tdBanker, &st.tdValues, &st.tdVIP})
            if (ds->Active())
                ds->Requery();
        if (st.FIndustry == TIndustry::Garment)
            st.RefreshBarcodeSet();
        const double lookups = double(t.nsecsElapsed()) / 1e6;
        bare << std::max(0.1, ms.last() - lookups);
        ratios << ms.last() / bare.last();
        st.DoCloseDB();
        std::printf("run %d: %.1f ms; lookups read again %.1f ms; open without them %.1f ms (%.2f x)\n", i + 1,
                    ms.last(), lookups, bare.last(), ratios.last());
    }
    auto line = [](const char *what, QList<double> v, const char *unit) {
        std::sort(v.begin(), v.end());
        std::printf("%s: min %.2f%s, median %.2f%s, max %.2f%s\n", what, v.first(), unit, v[v.size() / 2], unit,
                    v.last(), unit);
    };
    line("open without lookups", bare, " ms");
    line("whole open / open without lookups", ratios, "");
    std::sort(ms.begin(), ms.end());
    std::printf("open: min %.1f ms, median %.1f ms, max %.1f ms over %d runs\n", ms.first(), ms[ms.size() / 2],
                ms.last(), int(ms.size()));
    return 0;
}
