#include "DatasetSort.h"

#include "DataField.h"
#include "ZhCollation.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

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
    quint64 prefix;   // the first key bytes, so that most comparisons end here
    int index;
    quint32 length;   // in bytes, so that keys within the prefix never reach the buffer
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

// Ranks of texts in the pinyin order of the SQL collation ZH: equal texts share
// a rank. A sort key is made once for each distinct text (bill rows repeat
// names) and kept in one buffer, so no string is allocated per row.
void rankTexts(const std::vector<QStringView> &texts, const std::vector<char> &nulls, std::vector<qint64> &ranks)
{
    const size_t n = texts.size();
    std::vector<int> distinctOf(n, -1);
    std::vector<QStringView> distinct;
    {
        QHash<QStringView, int> seen;   // text -> 1 + its place in `distinct`
        for (size_t i = 0; i < n; ++i) {
            if (nulls[i])
                continue;
            if (i > 0 && distinctOf[i - 1] >= 0 && texts[i] == texts[i - 1]) {
                distinctOf[i] = distinctOf[i - 1];
                continue;
            }
            int &slot = seen[texts[i]];
            if (slot == 0) {
                distinct.push_back(texts[i]);
                slot = int(distinct.size());
            }
            distinctOf[i] = slot - 1;
        }
    }
    std::vector<uint8_t> keys;
    keys.reserve(distinct.size() * 32);
    std::vector<size_t> start(distinct.size(), 0);
    std::vector<RankItem> items;
    items.reserve(distinct.size());
    for (size_t i = 0; i < distinct.size(); ++i) {
        start[i] = keys.size();
        items.push_back({0, int(i), quint32(ZhCollation::appendSortKey(distinct[i], keys))});
    }
    const uint8_t *bytes = keys.data();
    // What every key begins with says nothing about the order: the prefix starts after it.
    size_t common = items.empty() ? 0 : items[0].length;
    for (size_t i = 1; i < items.size() && common > 0; ++i) {
        const uint8_t *a = bytes + start[0];
        const uint8_t *b = bytes + start[i];
        const size_t len = items[i].length;
        size_t k = 0;
        while (k < common && k < len && a[k] == b[k])
            ++k;
        common = k;
    }
    constexpr size_t PrefixBytes = 8;
    for (RankItem &item : items) {
        const uint8_t *key = bytes + start[size_t(item.index)];
        for (size_t k = common; k < common + PrefixBytes; ++k)
            item.prefix = (item.prefix << 8) | (k < item.length ? key[k] : 0);
    }
    // The texts differ, so only the collator can find two equal: then the tie-break decides.
    const auto less = [&](const RankItem &a, const RankItem &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        // Equal prefixes: the common part and the prefix bytes (or the whole of a shorter key) agree.
        const size_t skip = std::min<size_t>({common + PrefixBytes, a.length, b.length});
        const size_t len = std::min(a.length, b.length) - skip;
        const int c = std::memcmp(bytes + start[size_t(a.index)] + skip, bytes + start[size_t(b.index)] + skip, len);
        if (c != 0)
            return c < 0;
        if (a.length != b.length)
            return a.length < b.length;
        return ZhCollation::tieBreak(distinct[size_t(a.index)], distinct[size_t(b.index)]) < 0;
    };
    sortByPrefix(items);
    for (size_t i = 0; i < items.size();) {
        size_t j = i + 1;
        while (j < items.size() && items[j].prefix == items[i].prefix)
            ++j;
        if (j - i > 1)
            std::sort(items.begin() + qsizetype(i), items.begin() + qsizetype(j), less);
        i = j;
    }
    std::vector<qint64> rankOf(distinct.size());
    for (size_t i = 0; i < items.size(); ++i)
        rankOf[size_t(items[i].index)] = qint64(i);
    ranks.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (distinctOf[i] >= 0)
            ranks[i] = rankOf[size_t(distinctOf[i])];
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
