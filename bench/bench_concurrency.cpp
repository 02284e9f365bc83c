// A till saving a 5-row sale every half second while two other computers open
// the whole stock list, each on a connection of its own (a book shared in
// rollback-journal mode: a save waits until the reads under way have ended).
// Slices alternate between the list read in pages (StockListRead, what the
// windows do), the list from the stock table in one statement and the list
// summed through qUKCbyDB; the figure is how long each save took, waiting
// included, and how many failed as busy. The sales are removed again at the end.
//
//   bench_concurrency <book file> [--seconds N per slice] [--slices N per form] [--with-view]
#include "Dataset.h"
#include "StockListRead.h"
#include "DbConnection.h"
#include "DbTransaction.h"
#include "HeapTuning.h"
#include "TavuConsts.h"
#include "TavuDBSQL.h"
#include "../tools/bookworker/TillSale.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kFirstSale = 90000000;   // bill numbers of the bench's own sales

struct Slice {
    std::vector<double> saves;   // ms per save, waiting included
    std::vector<double> reads;   // ms per list opened
    int busy = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void report(const char *form, const Slice &s)
{
    std::printf("  %-34s saves %3zu: median %7.1f ms, p90 %7.1f, p99 %7.1f, longest %7.1f ms, busy %d | lists opened %3zu, "
                "median %7.1f ms\n",
                form, s.saves.size(), percentile(s.saves, 0.5), percentile(s.saves, 0.9), percentile(s.saves, 0.99),
                percentile(s.saves, 1.0), s.busy, s.reads.size(), percentile(s.reads, 0.5));
    std::fflush(stdout);
}

class Run {
public:
    Run(const QString &book, const QStringList &goods) : m_book(book), m_goods(goods) {}

    // One slice: two readers reading the list (`read`) back to back, the till saving.
    Slice slice(const std::function<void(DbConnection &, Dataset &)> &read, int seconds)
    {
        Slice out;
        std::atomic<bool> stop{false};
        std::mutex lock;
        auto reader = [&] {
            DbConnection conn;
            conn.open(m_book);
            while (!stop) {
                QElapsedTimer t;
                t.start();
                try {
                    Dataset ds(&conn);
                    read(conn, ds);
                } catch (const DbError &e) {
                    std::fprintf(stderr, "reader: %s\n", qPrintable(e.message()));
                    continue;
                }
                const std::lock_guard<std::mutex> g(lock);
                out.reads.push_back(t.nsecsElapsed() / 1e6);
            }
        };
        std::thread a(reader), b(reader);
        {
            DbConnection till;
            till.open(m_book);
            QElapsedTimer clock;
            clock.start();
            for (qint64 next = 500; clock.elapsed() < seconds * 1000LL; next += 500) {
                while (clock.elapsed() < next)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                QElapsedTimer t;
                t.start();
                try {
                    sale(till);
                    out.saves.push_back(t.nsecsElapsed() / 1e6);
                } catch (const DbError &e) {
                    if (e.kind() != DbError::Busy)
                        throw;
                    ++out.busy;
                }
            }
        }
        stop = true;
        a.join();
        b.join();
        return out;
    }

    void removeSales()
    {
        DbConnection conn;
        conn.open(m_book);
        DbTransaction tx(conn);
        conn.execute(QStringLiteral("DELETE FROM XSDdtl WHERE billID >= :f"), {{QStringLiteral(":f"), kFirstSale}});
        conn.execute(QStringLiteral("DELETE FROM XSD WHERE billID >= :f"), {{QStringLiteral(":f"), kFirstSale}});
        tx.commit();
    }

private:
    // A sale of five rows in one transaction, as a bill is saved.
    void sale(DbConnection &conn)
    {
        const int id = kFirstSale + m_sales++;
        SaveTillSale(conn, id, m_goods, qint64(m_sales) * 5);
    }

    QString m_book;
    QStringList m_goods;
    int m_sales = 0;
};

}  // namespace

int main(int argc, char *argv[])
{
    KeepHeapUntrimmed();
    QCoreApplication app(argc, argv);
    QString book;
    int seconds = 30, slices = 2;
    bool withView = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = std::max(2, args[++i].toInt());
        else if (args[i] == QLatin1String("--slices") && i + 1 < args.size())
            slices = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--with-view"))
            withView = true;
        else
            book = args[i];
    }
    if (book.isEmpty()) {
        std::fprintf(stderr, "usage: bench_concurrency <book file> [--seconds N] [--slices N] [--with-view]\n");
        return 2;
    }
    RegisterViewColumnTypes();
    try {
        QStringList goods;
        TIndustry industry;
        int sizes = 1;
        {
            DbConnection conn;
            conn.open(book);
            industry = ParseIndustry(
                conn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='sysIndustryType'")).toString());
            if (industry == TIndustry::Garment)
                sizes = conn.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('XSDdtl') WHERE name LIKE 'SZ__'")).toInt();
            DbStatement st(conn, QStringLiteral("SELECT cargo FROM tCargo ORDER BY cargo LIMIT 500"));
            while (st.next())
                goods << st.value(0).toString();
            std::printf("book: %s (%s), %lld bill rows; %d slices of %d s per form, alternating\n", qPrintable(book),
                        qPrintable(IndustryText(industry)),
                        conn.scalar(QStringLiteral("SELECT (SELECT count(*) FROM JHDdtl)+(SELECT count(*) FROM DBDdtl)"
                                                   "+(SELECT count(*) FROM XSDdtl)")).toLongLong(),
                        slices, seconds);
        }
        QString sizeSums;
        for (int k = 1; sizes > 1 && k <= sizes; ++k)
            sizeSums += QStringLiteral(", SUM(%1) AS %1").arg(SizeColumnName(k));
        // The list by goods and place (batches summed in Food books).
        const QString fromTable = SqlStockTotals(industry, sizes);
        const QString fromView = QStringLiteral("SELECT cargo, stock, SUM(qty) AS qty%1 FROM qUKCbyDB GROUP BY cargo, stock").arg(sizeSums);
        const StockListQuery paged{industry, sizes, StockScope::All, QString(), true};
        const std::function<void(DbConnection &, Dataset &)> forms[] = {
            [&](DbConnection &conn, Dataset &ds) { ReadStockList(conn, paged, ds); },
            [&](DbConnection &, Dataset &ds) { ds.Open(fromTable); },
            [&](DbConnection &, Dataset &ds) { ds.Open(fromView); },
        };
        const char *const names[] = {"list in pages (StockListRead):", "list from the stock table at once:",
                                     "list through qUKCbyDB:"};
        const int formCount = withView ? 3 : 2;
        Run run(book, goods);
        Slice all[3];
        for (int s = 0; s < slices; ++s) {
            for (int form = 0; form < formCount; ++form) {
                const Slice one = run.slice(forms[form], seconds);
                report((QByteArray("slice, ") + names[form]).constData(), one);
                all[form].saves.insert(all[form].saves.end(), one.saves.begin(), one.saves.end());
                all[form].reads.insert(all[form].reads.end(), one.reads.begin(), one.reads.end());
                all[form].busy += one.busy;
            }
        }
        std::printf("all slices:\n");
        for (int form = 0; form < formCount; ++form)
            report(names[form], all[form]);
        run.removeSales();
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_concurrency: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
