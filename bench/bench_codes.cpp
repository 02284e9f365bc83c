// Decodes 1,000,000 garment barcodes against 20 rules and codes 1,000,000 goods
// names in pinyin; prints the time per call (median, 99th percentile, worst).
//   bench_codes [count]
#include "TavuBarcodeScan.h"
#include "TavuBasePyCode.h"

#include <QHash>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The size series as a book of 20 series with 8 sizes each holds them.
class BenchLookups : public BarcodeLookups {
public:
    QHash<QString, QString> specials;  // upper-case barcode -> goods code
    QHash<QString, QStringList> codes; // series -> BC01..BC08
    QStringList names;
    QStringList texts;

    bool locateSpecial(const QString &barcode, QString &cargo, int &sizeCol) override
    {
        const auto it = specials.constFind(barcode.toUpper());
        if (it == specials.constEnd())
            return false;
        cargo = *it;
        sizeCol = 1;
        return true;
    }
    bool sizeSetEmpty() override { return codes.isEmpty(); }
    bool locateSizeType(const QString &sizeType) override
    {
        const auto it = codes.constFind(sizeType);
        if (it == codes.constEnd())
            return false;
        texts = *it;
        return true;
    }
    int fieldCount() override { return int(names.size()); }
    QString fieldName(int i) override { return names.at(i); }
    QString fieldText(int i) override { return texts.at(i); }
};

void printFigures(const char *what, std::vector<double> &ns)
{
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) { return ns[std::min(ns.size() - 1, size_t(q * ns.size()))] / 1000.0; };
    double total = 0;
    for (double v : ns)
        total += v;
    std::printf("%-22s %9zu calls  mean %7.3f us  median %7.3f us  p99 %7.3f us  max %9.3f us\n", what,
                ns.size(), total / ns.size() / 1000.0, at(0.5), at(0.99), ns.back() / 1000.0);
}

const QStringList sizes{"XS", "SS", "MM", "LL", "XL", "2X", "3X", "4X"};

// Rules 0..4 by expression, 5..12 by separator count, 13..19 by length.
QList<BarcodeRuleRow> makeRules()
{
    QList<BarcodeRuleRow> rows{
        {"S00", "", 8, 7, 2, 0, 0, "^QX[0-9]{4}"},
        {"S01", "-", 3, 2, 1, 0, 0, "^HB-"},
        {"S02", "", 13, 1, 1, 0, 0, "^Z[0-9]{12}$"},
        {"S03", "", 9, 5, 2, 0, 0, "^T[0-9]{3}[SML]"},
        {"S04", "", 13, 8, 2, 0, 0, "^[A-Z]{3}[0-9]{6}$"},
    };
    const char seps[] = "-/._+*=:";
    for (int i = 0; i < 8; ++i)
        rows.append({QString::asprintf("S%02d", 5 + i), QString(QChar(seps[i])), 3, 2, 1, 3, 1, {}});
    for (int i = 0; i < 7; ++i)
        rows.append({QString::asprintf("S%02d", 13 + i), {}, 11 + i, 6, 2, 8, 3 + i, {}});
    return rows;
}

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
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QRandomGenerator rng(20261216);

    SetBarcodeRules(makeRules());
    BenchLookups lookups;
    for (int i = 0; i < 20; ++i)
        lookups.codes.insert(QString::asprintf("S%02d", i), sizes);
    for (int i = 0; i < 8; ++i)
        lookups.names << QString::asprintf("BC%02d", i + 1);
    for (int i = 0; i < 5000; ++i)
        lookups.specials.insert(QStringLiteral("SP%1").arg(100000 + i * 180), QStringLiteral("G%1").arg(i));

    const QStringList barcodes = makeBarcodes(count, rng);
    std::vector<double> ns;
    ns.reserve(count);
    int decoded = 0;
    for (const QString &barcode : barcodes) {
        QString goods, column;
        bool unique = false;
        const auto t0 = Clock::now();
        decoded += ScanBarcode(barcode, goods, column, lookups, unique);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    printFigures("ScanBarcode", ns);
    std::printf("  decoded %d of %d\n", decoded, count);

    const QStringList names = makeNames(count, rng);
    ns.clear();
    qsizetype chars = 0;
    for (const QString &name : names) {
        const auto t0 = Clock::now();
        chars += PyCode(name, true).size();
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    printFigures("PyCode", ns);
    std::printf("  %lld code characters\n", static_cast<long long>(chars));
    return 0;
}
