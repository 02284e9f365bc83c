/*
 * Sorts a list of row ids by a comma-separated list of key fields, each optionally ASC or DESC.
 * compile parses the text once into keys holding a field index and a direction, and throws DbError
 * on any bad item. apply then copies each key's values for the given rows into a KeyColumn of
 * integers, doubles or text ranks, and sorts positions by comparing those columns key by key.
 * rankTexts turns text columns into dense integer ranks beforehand, so the sort itself compares
 * only numbers.
 */
#include "DatasetSort.h"

#include "DataField.h"

#include <QRegularExpression>
#include <algorithm>
#include <string_view>

namespace {

// Every parse error of compile passes through here, so each message has the same leading phrase
// with the specific detail after it.
DbError sortError(const QString &detail)
{
    return DbError(DbError::Generic, QStringLiteral("排序条件有误：%1").arg(detail));
}

// One key column taken out of the rows once, so that comparing is cheap: texts
// become their rank among the folded texts.
struct KeyColumn {
    bool descending = false;
    bool real = false;
    // Integer values, or, for a key compared as text, the ranks that rankTexts writes.
    std::vector<qint64> ints;
    std::vector<double> reals;
    // One flag per position in rows. A flagged slot in ints or reals is left unset and is never
    // read, because the comparator checks nulls first.
    std::vector<char> nulls;
};

struct RankItem {
    quint64 prefix;   // the first four folded units, so that most comparisons end here
    // The position of the text in the texts vector, so its rank can be written back after sorting.
    int index;
};

// Ranks of texts compared without regard to case, by their folded UTF-16 units:
// equal texts share a rank. The folded units go into one buffer, so no string
// is allocated per row.
void rankTexts(const std::vector<const QString *> &texts, std::vector<qint64> &ranks)
{
    // The total length sizes the shared buffer once. start[i] to start[i+1] is then the slice of
    // text i, so a null text gets an empty slice.
    size_t total = 0;
    for (const QString *t : texts)
        total += t ? size_t(t->size()) : 0;
    std::vector<char16_t> units;
    units.reserve(total);
    std::vector<quint32> start(texts.size() + 1, 0);
    std::vector<RankItem> items;
    items.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        start[i] = quint32(units.size());
        if (!texts[i])
            continue;
        quint64 prefix = 0;
        int k = 0;
        for (QChar c : *texts[i]) {
            // ASCII letters are lowered directly as a fast path. Any other unit is case-folded one
            // UTF-16 unit at a time.
            const char16_t u = c.unicode() < 128
                                   ? char16_t(c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode())
                                   : c.toCaseFolded().unicode();
            units.push_back(u);
            // Packs the first four units big-endian, 16 bits each. The loop below shifts shorter
            // texts up so they compare as if padded with zeros: "ab" becomes 0x0061006200000000,
            // which sorts before "abc" at 0x0061006200630000.
            if (k++ < 4)
                prefix = (prefix << 16) | u;
        }
        for (; k < 4; ++k)
            prefix <<= 16;
        items.push_back({prefix, int(i)});
    }
    start[texts.size()] = quint32(units.size());
    const auto cmp = [&](const RankItem &a, const RankItem &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix ? -1 : 1;
        const size_t ia = size_t(a.index), ib = size_t(b.index);
        // Equal prefixes: the first four units (or the whole of a shorter text) agree.
        const size_t skip = std::min<size_t>({4, start[ia + 1] - start[ia], start[ib + 1] - start[ib]});
        // Only the units past the shared prefix are compared. For example, "abcde" against "abcdf"
        // gives skip 4, and the views compare "e" with "f".
        const std::u16string_view x(units.data() + start[ia] + skip, start[ia + 1] - start[ia] - skip);
        const std::u16string_view y(units.data() + start[ib] + skip, start[ib + 1] - start[ib] - skip);
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    // Null texts were never added to items, so their rank stays 0. Their nulls flag keeps them
    // apart in apply.
    std::sort(items.begin(), items.end(), [&](const RankItem &a, const RankItem &b) { return cmp(a, b) < 0; });
    ranks.assign(texts.size(), 0);
    qint64 rank = 0;
    // Walks the sorted items and raises the rank only where neighbours differ. Ranks are therefore
    // dense and equal folded texts share one: "b", "A", "a" get 1, 0, 0.
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && cmp(items[i - 1], items[i]) != 0)
            ++rank;
        ranks[size_t(items[i].index)] = rank;
    }
}

}  // namespace

// Empty or blank text gives a sort with no keys, which apply treats as leaving the rows as they
// are. Each comma-separated item is a field name, bracketed when it holds spaces, followed by
// nothing, ASC or DESC; "[Unit price] DESC, code" gives two keys. The method throws on an empty
// item (as in "a,,b" or a trailing comma), an unclosed bracket, any other trailing word, or an
// unknown field.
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
            // An unbracketed name ends at its first whitespace. Everything after it must be the
            // direction alone, so "a DESC x" is refused.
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
    std::vector<KeyColumn> cols(m_keys.size());
    for (size_t k = 0; k < m_keys.size(); ++k) {
        KeyColumn &kc = cols[k];
        const int field = m_keys[k].field;
        const DbType type = source.fieldType(field);
        const DatasetColumn *col = source.fieldColumn(field);
        // A field with no stored column is read through fieldValue and compared by its text. Text,
        // null-typed and blob columns are compared as text too.
        const bool text = type == DbType::Text || type == DbType::Null || type == DbType::Blob || !col;
        kc.descending = m_keys[k].descending;
        kc.real = type == DbType::Float && col;
        kc.nulls.resize(n);
        std::vector<const QString *> texts;   // nullptr for NULL
        std::vector<QString> computed;         // texts of fields that are not stored
        if (text)
            texts.resize(n, nullptr);
        // Texts of stored text columns are referenced in place. Only the other fields compared as
        // text need their own strings in computed.
        if (text && (!col || !col->usesText()))
            computed.resize(n);
        else if (kc.real)
            kc.reals.resize(n);
        else
            kc.ints.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const int row = rows[i];
            if (!col) {
                const QVariant v = source.fieldValue(field, row);
                kc.nulls[i] = v.isNull();
                computed[i] = fieldValueText(type, v);
                texts[i] = kc.nulls[i] ? nullptr : &computed[i];
                continue;
            }
            kc.nulls[i] = col->isNull(row);
            // A null slot leaves its value unset; the comparator looks at nulls before any value.
            if (kc.nulls[i])
                continue;
            if (text)
                texts[i] = col->usesText() ? &col->rawText(row) : &computed[i];
            else if (kc.real)
                kc.reals[i] = col->rawReal(row);
            else
                kc.ints[i] = col->rawInt(row);
        }
        if (text)
            rankTexts(texts, kc.ints);
    }
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = int(i);
    // Positions are sorted rather than row ids so that each column lookup is a direct index.
    // stable_sort keeps rows that tie on every key in their input order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const KeyColumn &kc : cols) {
            int c;
            const bool na = kc.nulls[size_t(a)], nb = kc.nulls[size_t(b)];
            if (na || nb) {
                // A null compares below any value, so nulls come first in ascending order and last
                // with DESC.
                c = na == nb ? 0 : (na ? -1 : 1);
            } else if (kc.real) {
                const double x = kc.reals[size_t(a)], y = kc.reals[size_t(b)];
                c = x < y ? -1 : (x > y ? 1 : 0);
            } else {
                const qint64 x = kc.ints[size_t(a)], y = kc.ints[size_t(b)];
                c = x < y ? -1 : (x > y ? 1 : 0);
            }
            if (c != 0)
                return kc.descending ? c > 0 : c < 0;
        }
        return false;
    });
    // Rebuilds the row ids in sorted order and swaps them into the caller's vector.
    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[size_t(order[i])];
    rows.swap(sorted);
}
