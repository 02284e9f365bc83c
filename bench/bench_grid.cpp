// Opens the bill grid (footer sums on) and the query grid over a dataset of
// 200,000 rows and scrolls each to the end, against a plain table view over
// the same dataset model, in alternating rounds. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_grid [rows] [rounds]
#include "HeapTuning.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsQGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

void fill(Dataset &ds, int rows)
{
    ds.addField({QStringLiteral("cargo"), DbType::Text, 20});
    ds.addField({QStringLiteral("cgName"), DbType::Text, 30});
    ds.addField({QStringLiteral("color"), DbType::Text, 10});
    ds.addField({QStringLiteral("qty"), DbType::Integer});
    ds.addField({QStringLiteral("actPrice"), DbType::Currency});
    ds.addField({QStringLiteral("actMoney"), DbType::Currency}).setDisplayFormat(QStringLiteral("0.00"));
    ds.addField({QStringLiteral("rowMark"), DbType::Text, 20});
    ds.CreateDataSet();
    const QString colours[] = {QStringLiteral("白色"), QStringLiteral("黑色"), QStringLiteral("红色")};
    for (int i = 0; i < rows; ++i) {
        ds.Append();
        ds.Fields(0).setAsString(QStringLiteral("A%1").arg((i * 7919) % 20000, 5, 10, QLatin1Char('0')));
        ds.Fields(1).setAsString(QStringLiteral("货品名称%1").arg(i % 5000));
        ds.Fields(2).setAsString(colours[i % 3]);
        ds.Fields(3).setAsInteger(i % 97);
        ds.Fields(4).setAsCurrency(Currency::fromUnits(12345 + i % 1000));
        ds.Fields(5).setAsCurrency(Currency::fromUnits((12345 + i % 1000) * (i % 97)));
        if (i % 3)
            ds.Fields(6).setAsString(QStringLiteral("备注"));
        ds.Post();
    }
    ds.First();
}

int sink = 0;   // keeps the pictures from being optimised away

struct Figures {
    std::vector<double> open, scroll;
};

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Makes the view over the dataset, shows and paints it (open); then moves to
// the last row and paints again (scroll). The view is gone before the next round.
// Painting goes through grab(), which draws the whole view even where the
// offscreen platform would not expose it.
void measure(Dataset &ds, const std::function<QAbstractItemView *()> &make, Figures &out)
{
    ds.First();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QAbstractItemView> view(make());
    view->resize(1000, 700);
    view->show();
    QPixmap shot = view->grab();   // paints every part: rows, headers, footer
    out.open.push_back(ms(t));
    t.restart();
    ds.Last();
    view->scrollToBottom();
    shot = view->grab();
    out.scroll.push_back(ms(t));
    sink += shot.width();
}

void report(const char *name, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("  %-28s min %7.1f  median %7.1f  max %7.1f ms\n", name, v.front(), v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char *argv[])
{
    KeepHeapUntrimmed();
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    Dataset ds;
    QElapsedTimer t;
    t.start();
    fill(ds, rows);
    std::printf("%d rows made in %.0f ms\n", rows, ms(t));

    const auto billGrid = [&]() -> QAbstractItemView * {
        auto *g = new TMhDBGrid;
        g->setDataset(&ds);
        g->Column(0).footerType = FooterValueType::StaticText;
        g->Column(0).footerText = QStringLiteral("合计");
        g->Column(3).footerType = FooterValueType::Sum;
        g->Column(5).footerType = FooterValueType::Sum;
        g->applyColumns();
        return g;
    };
    const auto queryGrid = [&]() -> QAbstractItemView * {
        auto *g = new TQGridEx;
        g->setDataset(&ds);
        g->Column(3).footerType = FooterValueType::Sum;
        g->applyColumns();
        return g;
    };
    const auto plainView = [&]() -> QAbstractItemView * {
        auto *v = new QTableView;
        v->setModel(new DatasetModel(&ds, v));
        return v;
    };
    // The program has drawn its main window before any grid opens: fonts and
    // styles are loaded once by a small grid first, reported apart.
    {
        Dataset small;
        fill(small, 10);
        Figures warm;
        measure(small, [&]() -> QAbstractItemView * {
            auto *g = new TMhDBGrid;
            g->setDataset(&small);
            return g;
        }, warm);
        std::printf("warm-up (10 rows, first grid of the process): %.1f + %.1f ms\n", warm.open[0], warm.scroll[0]);
    }
    Figures bill, query, plain;
    for (int r = 0; r < rounds; ++r) {
        measure(ds, billGrid, bill);
        measure(ds, plainView, plain);
        measure(ds, queryGrid, query);
        std::printf("round %d: bill grid %.1f + %.1f ms, query grid %.1f + %.1f ms, plain view %.1f + %.1f ms\n",
                    r + 1, bill.open.back(), bill.scroll.back(), query.open.back(), query.scroll.back(),
                    plain.open.back(), plain.scroll.back());
    }
    std::printf("open (make, show, paint) and scroll (to the last row, paint), %d rounds:\n", rounds);
    report("bill grid open", bill.open);
    report("bill grid scroll", bill.scroll);
    report("query grid open", query.open);
    report("query grid scroll", query.scroll);
    report("plain table view open", plain.open);
    report("plain table view scroll", plain.scroll);
    return 0;
}
