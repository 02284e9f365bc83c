#include "DatasetSort.h"

#include "DataField.h"

#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <limits>
#include <string_view>

namespace {

DbError sortError(const QString &detail)
{
    return DbError(DbError::Generic, QStringLiteral("排序条件有误：%1").arg(detail));
}

// Every key is turned into one 64-bit integer per row whose order is the key's
// order (NULL lowest, descending keys inverted), so that rows compare as flat
// integer tuples.
constexpr qint64 NullKey = std::numeric_limits<qint64>::min();

qint64 orderedReal(double d)
{
    if (d == 0)
        d = 0;   // -0 sorts with 0
    const qint64 bits = std::bit_cast<qint64>(d);
    return bits < 0 ? bits ^ std::numeric_limits<qint64>::max() : bits;
}

struct RankItem {
    quint64 prefix;   // the first folded units, so that most comparisons end here
    int index;
    quint32 length;   // in units, so that texts within the prefix never reach the buffer
};

// Sorts by prefix, least significant digit first, 11 bits a pass; a pass in
// which every item has the same digit is skipped.
void sortByPrefix(std::vector<RankItem> &items)
{
    constexpr int Bits = 11;
    constexpr size_t Buckets = size_t(1) << Bits;
    std::vector<RankItem> other(items.size());
    std::vector<size_t> count(Buckets);
    for (int shift = 0; shift < 64; shift += Bits) {
        std::fill(count.begin(), count.end(), 0);
        for (const RankItem &it : items)
            ++count[(it.prefix >> shift) & (Buckets - 1)];
        if (std::find(count.begin(), count.end(), items.size()) != count.end())
            continue;
        size_t sum = 0;
        for (size_t &c : count) {
            const size_t n = c;
            c = sum;
            sum += n;
        }
        for (const RankItem &it : items)
            other[count[(it.prefix >> shift) & (Buckets - 1)]++] = it;
        items.swap(other);
    }
}

// Ranks of texts compared without regard to case, by their folded UTF-16 units:
// equal texts share a rank. The folded units go into one buffer, so no string
// is allocated per row.
void rankTexts(const std::vector<QStringView> &texts, const std::vector<char> &nulls, std::vector<qint64> &ranks)
{
    size_t total = 0;
    for (QStringView t : texts)
        total += size_t(t.size());
    std::vector<char16_t> units;
    units.reserve(total);
    std::vector<quint32> start(texts.size() + 1, 0);
    std::vector<RankItem> items;
    items.reserve(texts.size());
    bool ascii = true;
    for (size_t i = 0; i < texts.size(); ++i) {
        start[i] = quint32(units.size());
        if (nulls[i])
            continue;
        for (QChar c : texts[i]) {
            const char16_t u = c.unicode() < 128
                                   ? char16_t(c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode())
                                   : c.toCaseFolded().unicode();
            ascii = ascii && u < 128;
            units.push_back(u);
        }
        items.push_back({0, int(i), quint32(units.size() - start[i])});
    }
    start[texts.size()] = quint32(units.size());
    // What every text begins with says nothing about the order: the prefix starts after it.
    size_t common = items.empty() ? 0 : start[size_t(items[0].index) + 1] - start[size_t(items[0].index)];
    for (size_t i = 1; i < items.size() && common > 0; ++i) {
        const char16_t *a = units.data() + start[size_t(items[0].index)];
        const char16_t *b = units.data() + start[size_t(items[i].index)];
        const size_t len = start[size_t(items[i].index) + 1] - start[size_t(items[i].index)];
        size_t k = 0;
        while (k < common && k < len && a[k] == b[k])
            ++k;
        common = k;
    }
    // The prefix holds nine ASCII characters of seven bits, or four UTF-16 units.
    const size_t prefixUnits = ascii ? 9 : 4;
    const int bits = ascii ? 7 : 16;
    for (RankItem &item : items) {
        const size_t from = start[size_t(item.index)] + common, to = start[size_t(item.index) + 1];
        for (size_t k = 0; k < prefixUnits; ++k)
            item.prefix = (item.prefix << bits) | (from + k < to ? units[from + k] : 0);
    }
    const auto cmp = [&](const RankItem &a, const RankItem &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix ? -1 : 1;
        // Equal prefixes: the common part and the prefix units (or the whole of a shorter text) agree.
        const size_t skip = std::min<size_t>({common + prefixUnits, a.length, b.length});
        if (skip == a.length || skip == b.length)
            return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
        const std::u16string_view x(units.data() + start[size_t(a.index)] + skip, a.length - skip);
        const std::u16string_view y(units.data() + start[size_t(b.index)] + skip, b.length - skip);
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    sortByPrefix(items);
    // Runs of one prefix are in order already unless some text goes on past it.
    const size_t covered = common + prefixUnits;
    for (size_t i = 0; i < items.size();) {
        size_t j = i + 1;
        bool longer = items[i].length > covered;
        while (j < items.size() && items[j].prefix == items[i].prefix) {
            longer = longer || items[j].length > covered;
            ++j;
        }
        if (j - i > 1 && longer)
            std::sort(items.begin() + qsizetype(i), items.begin() + qsizetype(j),
                      [&](const RankItem &a, const RankItem &b) { return cmp(a, b) < 0; });
        i = j;
    }
    ranks.assign(texts.size(), 0);
    qint64 rank = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && cmp(items[i - 1], items[i]) != 0)
            ++rank;
        ranks[size_t(items[i].index)] = rank;
    }
}

}  // namespace

DatasetSort DatasetSort::compile(const QString &text, const DatasetRowSource &source)
{
    DatasetSort s;
    const QStringList parts = text.split(QLatin1Char(','));
    if (text.trimmed().isEmpty())
        return s;
    for (const QString &raw : parts) {
        QString part = raw.trimmed();
        if (part.isEmpty())
            throw sortError(QStringLiteral("“%1”中有空的排序项。").arg(text));
        Key key;
        QString name;
        if (part.startsWith(QLatin1Char('['))) {
            const int end = part.indexOf(QLatin1Char(']'));
            if (end < 0)
                throw sortError(QStringLiteral("“%1”的方括号没有结束。").arg(part));
            name = part.mid(1, end - 1);
            part = part.mid(end + 1).trimmed();
        } else {
            const int sp = part.indexOf(QRegularExpression(QStringLiteral("\\s")));
            name = sp < 0 ? part : part.left(sp);
            part = sp < 0 ? QString() : part.mid(sp).trimmed();
        }
        if (part.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
            key.descending = true;
        else if (!part.isEmpty() && part.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
            throw sortError(QStringLiteral("“%1”不是 ASC 或 DESC。").arg(part));
        key.field = source.fieldIndex(name);
        if (key.field < 0)
            throw sortError(QStringLiteral("字段“%1”不存在。").arg(name));
        s.m_keys.push_back(key);
    }
    return s;
}

void DatasetSort::apply(const DatasetRowSource &source, std::vector<int> &rows) const
{
    if (m_keys.empty() || rows.size() < 2)
        return;
    const size_t n = rows.size();
    const size_t width = m_keys.size();
    std::vector<qint64> keys(n * width);
    for (size_t k = 0; k < width; ++k) {
        const int field = m_keys[k].field;
        const DbType type = source.fieldType(field);
        const DatasetColumn *col = source.fieldColumn(field);
        std::vector<qint64> column(n, NullKey);
        if (type == DbType::Text || type == DbType::Null || type == DbType::Blob || !col) {
            std::vector<QStringView> texts(n);
            std::vector<char> nulls(n, 0);
            std::vector<QString> computed;   // texts of fields that are not stored
            if (!col || !col->usesText())
                computed.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (col && col->usesText()) {
                    nulls[i] = col->isNull(rows[i]);
                    texts[i] = col->rawText(rows[i]);
                } else {
                    const QVariant v = source.fieldValue(field, rows[i]);
                    nulls[i] = v.isNull();
                    computed[i] = fieldValueText(type, v);
                    texts[i] = computed[i];
                }
            }
            std::vector<qint64> ranks;
            rankTexts(texts, nulls, ranks);
            for (size_t i = 0; i < n; ++i)
                if (!nulls[i])
                    column[i] = ranks[i];
        } else {
            const bool real = type == DbType::Float;
            for (size_t i = 0; i < n; ++i)
                if (!col->isNull(rows[i]))
                    column[i] = real ? orderedReal(col->rawReal(rows[i])) : std::max(col->rawInt(rows[i]), NullKey + 1);
        }
        for (size_t i = 0; i < n; ++i)
            keys[i * width + k] = m_keys[k].descending ? ~column[i] : column[i];
    }
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const qint64 *x = keys.data() + size_t(a) * width, *y = keys.data() + size_t(b) * width;
        for (size_t k = 0; k < width; ++k)
            if (x[k] != y[k])
                return x[k] < y[k];
        return false;
    });
    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[size_t(order[i])];
    rows.swap(sorted);
}
