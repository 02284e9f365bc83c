// Decodes 1,000,000 garment barcodes against 20 rules and codes 1,000,000 goods
// names in pinyin; prints the time per call (median, 99th percentile, worst).
//   bench_codes [count]
#include "Dataset.h"
#include "HeapTuning.h"
#include "TavuBarcodeScan.h"
#include "TavuBasePyCode.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Fills the new row by position, so the values must come in the order the fields were added, then
// posts it.
void appendRow(Dataset &ds, const QVariantList &values)
{
    ds.Append();
    for (int i = 0; i < values.size(); ++i)
        ds.Fields(i).setValue(values.at(i));
    ds.Post();
}

void printFigures(const char *what, std::vector<double> &ns)
{
    // Sorts the caller's vector in place. A quantile q picks index q × size, held to the last
    // element; with 1,000,000 calls, p99 is element 990000. Nanoseconds are divided by 1000 to
    // print microseconds.
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) { return ns[std::min(ns.size() - 1, size_t(q * ns.size()))] / 1000.0; };
    double total = 0;
    for (double v : ns)
        total += v;
    std::printf("%-22s %9zu calls  mean %7.3f us  median %7.3f us  p99 %7.3f us  max %9.3f us\n", what,
                ns.size(), total / ns.size() / 1000.0, at(0.5), at(0.99), ns.back() / 1000.0);
}

// Eight sizes of two characters each. They fill both the SZ and the BC columns of every rule row,
// and the made barcodes draw from the same list.
const QStringList sizes{"XS", "SS", "MM", "LL", "XL", "2X", "3X", "4X"};

// 20 series of 8 sizes as sysSizeType holds them: rules 0..4 by expression,
// 5..12 by separator count, 13..19 by length.
void makeSizeSet(Dataset &ds)
{
    // Field order must match the row built below: sizeType, 8 SZ, useBarcodee, 8 BC, wholeLen,
    // divChar, four positions, regExp, which is 25 fields against 25 values.
    ds.addField({QStringLiteral("sizeType"), DbType::Text, 10});
    for (int i = 1; i <= sizes.size(); ++i)
        ds.addField({QString::asprintf("SZ%.2d", i), DbType::Text, 6});
    ds.addField({QStringLiteral("useBarcodee"), DbType::Boolean});
    for (int i = 1; i <= sizes.size(); ++i)
        ds.addField({QString::asprintf("BC%.2d", i), DbType::Text, 6});
    ds.addField({QStringLiteral("wholeLen"), DbType::Integer});
    ds.addField({QStringLiteral("divChar"), DbType::Text, 1});
    for (const char *name : {"sizePos", "sizeLen", "idlePos", "idleLen"})
        ds.addField({QLatin1String(name), DbType::Integer});
    ds.addField({QStringLiteral("regExp"), DbType::Text, 200});
    ds.CreateDataSet();

    // Members map, in order, onto wholeLen, divChar, sizePos, sizeLen, idlePos, idleLen and regExp
    // when the row is built.
    struct Rule {
        const char *div;
        int whole, sizePos, sizeLen, idlePos, idleLen;
        const char *expr;
    };
    // Rules 0..4 are the only ones with an expression; every rule appended after them leaves it
    // empty.
    QList<Rule> rules{
        {"", 8, 7, 2, 0, 0, "^QX[0-9]{4}"},
        {"-", 3, 2, 1, 0, 0, "^HB-"},
        {"", 13, 1, 1, 0, 0, "^Z[0-9]{12}$"},
        {"", 9, 5, 2, 0, 0, "^T[0-9]{3}[SML]"},
        {"", 13, 8, 2, 0, 0, "^[A-Z]{3}[0-9]{6}$"},
    };
    static const char *seps[] = {"-", "/", ".", "_", "+", "*", "=", ":"};
    // One rule per separator, eight in all, giving rules 5..12.
    for (const char *d : seps)
        rules.append({d, 3, 2, 1, 3, 1, ""});
    // Seven rules with wholeLen 11..17 and idleLen 3..9, giving rules 13..19 and 20 rules in
    // total.
    for (int i = 0; i < 7; ++i)
        rules.append({"", 11 + i, 6, 2, 8, 3 + i, ""});
    for (int i = 0; i < rules.size(); ++i) {
        const Rule &r = rules.at(i);
        // The row's sizeType runs S00..S19, one per rule index.
        QVariantList row{QString::asprintf("S%02d", i)};
        for (const QString &s : sizes)
            row << s;
        row << true;
        for (const QString &s : sizes)
            row << s;
        row << r.whole << QString::fromLatin1(r.div) << r.sizePos << r.sizeLen << r.idlePos << r.idleLen
            << QString::fromLatin1(r.expr);
        appendRow(ds, row);
    }
}

// Each barcode takes one of eight shapes with equal chance. Goods is six digits (100000..999999)
// and serial is four (1000..9999), so the QX shape is 2 + 4 + 2 = 8 characters long.
QStringList makeBarcodes(int count, QRandomGenerator &rng)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString size = sizes.at(rng.bounded(int(sizes.size())));
        const QString goods = QString::number(100000 + rng.bounded(900000));
        const QString serial = QString::number(1000 + rng.bounded(9000));
        switch (rng.bounded(8)) {
        case 0: out << QStringLiteral("QX") + goods.left(4) + size; break;
        case 1: out << QStringLiteral("HB-") + size + QLatin1Char('-') + goods; break;
        case 2: out << goods + QLatin1Char('/') + size + QLatin1Char('/') + serial; break;
        case 3: out << goods + QLatin1Char('.') + size + QLatin1Char('.') + serial; break;
        case 4: out << goods.left(5) + size + serial; break;  // 11 characters
        case 5: out << goods + QLatin1Char(':') + size + QLatin1Char(':') + serial; break;
        case 6: out << QStringLiteral("SP") + goods; break;  // special list, or nothing
        default: out << QStringLiteral("UNKNOWN") + goods; break;
        }
    }
    return out;
}

QStringList makeNames(int count, QRandomGenerator &rng)
{
    QStringList out;
    out.reserve(count);
    const QString latin = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ0123456789-./");
    for (int i = 0; i < count; ++i) {
        QString name;
        // A name is 4 to 13 characters. One in five is taken from the Latin list; the rest are
        // code points from 0x4E00 up to 0x9FA4, since bounded excludes its limit.
        const int n = 4 + rng.bounded(10);
        for (int k = 0; k < n; ++k) {
            if (rng.bounded(5) == 0)
                name += latin.at(rng.bounded(int(latin.size())));
            else
                name += QChar(char16_t(0x4E00 + rng.bounded(0x9FA5 - 0x4E00)));
        }
        out << name;
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    KeepHeapUntrimmed();
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // A fixed seed makes every run build the same barcodes and names for a given count.
    QRandomGenerator rng(20261216);

    Dataset sizeSet, specialSet;
    makeSizeSet(sizeSet);
    // Called once before any timing, so its cost stays out of the figures.
    LoadBarcodeRules(sizeSet);
    specialSet.addField({QStringLiteral("barcode"), DbType::Text, 30});
    specialSet.addField({QStringLiteral("cargo"), DbType::Text, 20});
    specialSet.addField({QStringLiteral("sizeCol"), DbType::Integer});
    specialSet.CreateDataSet();
    // Special rows run SP100000..SP999820 in steps of 180, so a random SP barcode matches about
    // one time in 180. Cargo is G0..G4999 and sizeCol cycles through 1..8.
    for (int i = 0; i < 5000; ++i)
        appendRow(specialSet, {QStringLiteral("SP%1").arg(100000 + i * 180), QStringLiteral("G%1").arg(i), 1 + i % 8});

    const QStringList barcodes = makeBarcodes(count, rng);
    std::vector<double> ns;
    ns.reserve(count);
    int decoded = 0;
    for (const QString &barcode : barcodes) {
        QString goods, column;
        // Fresh outputs for each barcode, so no result carries over from the previous call.
        bool unique = false;
        // Each call is timed alone, so the clock reads themselves are part of every figure.
        const auto t0 = Clock::now();
        decoded += ScanBarcode(barcode, goods, column, specialSet, sizeSet, unique);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    printFigures("ScanBarcode", ns);
    std::printf("  decoded %d of %d\n", decoded, count);

    // The same generator goes on from where the barcodes left it, so the names depend on count
    // too.
    const QStringList names = makeNames(count, rng);
    ns.clear();
    qsizetype chars = 0;
    for (const QString &name : names) {
        const auto t0 = Clock::now();
        // Summing the code lengths keeps each result used and gives a check figure to print.
        chars += PyCode(name, true).size();
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    printFigures("PyCode", ns);
    std::printf("  %lld code characters\n", static_cast<long long>(chars));
    return 0;
}
