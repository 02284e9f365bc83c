/*
 * Groups the rows of a SQLite statement by their leading key columns and sums the value columns
 * that follow them, then gives the groups back in a chosen order and binds each one to an insert
 * statement. add() encodes each row's keys into a tagged byte string and looks it up in an
 * open-addressing hash table of slots. For every group it keeps two copies of the key: the folded
 * one for matching and keyOrder(), and the first row's values as they came, for bind() and
 * pinyinOrder(). Each sum is held as 64-bit ten-thousandths until it overflows or meets an
 * off-grid real, and from then on as a DbExactSum in m_full. The usual order is add() per row,
 * then an order, then bind() per group; clear() starts over.
 */
#include "QryRowSums.h"

#include "DbError.h"
#include "ZhCollation.h"

#include <QHashFunctions>


#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>

namespace {

template <typename T>
void append(std::string &out, T v)
{
    // Copies v's raw bytes in host byte order; KeyReader::take reads them back the same way.
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// A key as add() wrote it: a tag, then the integer or the real, or a length
// and the bytes (a text's already folded when compared so).
struct KeyReader {
    // The next unread byte; tag() and take() move it forward.
    const char *p;
    char tag() { return *p++; }
    template <typename T>
    T take()
    {
        T v;
        // memcpy, because the bytes inside a key string need not be aligned for T.
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
};

}  // namespace

TQryRowSums::TQryRowSums(int keys, int values, std::vector<bool> caseKept)
    : m_keys(keys), m_values(values), m_caseKept(std::move(caseKept))
{
    // Pads with false, so key columns without a flag get case folding; a longer vector is cut to
    // the key count.
    m_caseKept.resize(size_t(keys), false);
}

TQryRowSums::~TQryRowSums() = default;

void TQryRowSums::clear()
{
    m_shown.clear();
    m_shownAt.clear();
    // A group of -1 marks a slot empty; findOrAdd's probing stops at the first empty slot, so the
    // table keeps its size for the next run.
    for (Slot &s : m_slots)
        s.group = -1;
    m_keyBytes.clear();
    m_keyAt.clear();
    m_cells.clear();
    m_full.clear();
    m_groups = 0;
}

void TQryRowSums::add(sqlite3_stmt *row)
{
    // Each column gets a type tag, so integer 5 and text "5" make different keys.
    m_key.clear();   // keeps its room: no allocation per row
    for (int k = 0; k < m_keys; ++k) {
        sqlite3_value *v = sqlite3_column_value(row, k);
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            m_key += 'n';
            break;
        case SQLITE_INTEGER:
            m_key += 'i';
            append(m_key, qint64(sqlite3_value_int64(v)));
            break;
        case SQLITE_FLOAT: {
            // A whole REAL equals the INTEGER of its value.
            const double d = sqlite3_value_double(v);
            // A whole value inside the qint64 range becomes the integer key: 3.0 gives 'i' 3, the
            // same group as integer 3, while 3.5 stays 'r'. The upper bound is exclusive because
            // 2^63 does not fit a qint64.
            if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
                m_key += 'i';
                append(m_key, qint64(d));
            } else {
                m_key += 'r';
                append(m_key, d);
            }
            break;
        }
        case SQLITE_TEXT: {
            const char *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
            const int n = sqlite3_value_bytes(v);
            m_key += 't';
            // The length prefix keeps the texts ("ab", "c") apart from ("a", "bc").
            append(m_key, qint32(n));
            const size_t at = m_key.size();
            m_key.append(text, size_t(n));
            if (m_caseKept[size_t(k)])
                break;
            // Only ASCII A–Z are lowered; UTF-8 bytes of other characters lie outside that range
            // and stay as they are. So "ABC" and "abc" fall into one group, whose shown key is
            // that of the first row seen.
            for (auto c = m_key.begin() + qsizetype(at); c != m_key.end(); ++c)
                if (*c >= 'A' && *c <= 'Z')
                    *c = char(*c + ('a' - 'A'));
            break;
        }
        default: {
            const void *blob = sqlite3_value_blob(v);
            const int n = sqlite3_value_bytes(v);
            m_key += 'b';
            append(m_key, qint32(n));
            m_key.append(static_cast<const char *>(blob), size_t(n));
        }
        }
    }
    const qsizetype g = findOrAdd(row);   // may move the cells
    // Cells lie m_values per group, in creation order, with group g's cells starting at g *
    // m_values.
    Cell *cells = m_cells.data() + size_t(g) * size_t(m_values);
    for (int c = 0; c < m_values; ++c)
        addTo(cells[c], sqlite3_column_value(row, m_keys + c));
}

// Linear probing over a power-of-two table (1024 slots at first, doubling), with hash & mask as
// the first slot. Returns the group of an equal key, or else makes a new group in the empty slot
// where the probe stopped.
qsizetype TQryRowSums::findOrAdd(sqlite3_stmt *row)
{
    // Keeping the table at most half full keeps probe runs short and guarantees an empty slot,
    // which the probe loop needs in order to end.
    if (size_t(m_groups) * 2 >= m_slots.size()) {
        // Half full at most: twice the room, the groups placed again.
        std::vector<Slot> room(std::max<size_t>(1024, m_slots.size() * 2));
        const size_t mask = room.size() - 1;
        for (const Slot &old : m_slots) {
            if (old.group < 0)
                continue;
            // Each slot is placed again from its stored hash, without reading its key.
            size_t i = old.hash & mask;
            while (room[i].group >= 0)
                i = (i + 1) & mask;
            room[i] = old;
        }
        m_slots.swap(room);
    }
    const size_t hash = qHashBits(m_key.data(), m_key.size());
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    for (; m_slots[i].group >= 0; i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (s.hash != hash)
            continue;
        // A length above zero means the key is held inside the slot. Zero means it is kept only in
        // m_keyBytes; an empty key, when there are no key columns, also takes that path and
        // matches by its zero length.
        if (s.length > 0) {
            if (s.length == m_key.size() && std::memcmp(s.key, m_key.data(), m_key.size()) == 0)
                return s.group;
            continue;
        }
        const auto [at, length] = m_keyAt[size_t(s.group)];
        if (size_t(length) == m_key.size() && std::memcmp(m_keyBytes.data() + at, m_key.data(), m_key.size()) == 0)
            return s.group;
    }
    // Slots hold group numbers as qint32.
    if (m_groups >= std::numeric_limits<qint32>::max())
        throw DbError(DbError::Generic, QStringLiteral("分组太多。"));
    const qsizetype g = m_groups++;
    Slot &added = m_slots[i];
    added.hash = hash;
    added.group = qint32(g);
    added.length = 0;
    if (m_key.size() <= sizeof added.key) {
        added.length = quint8(m_key.size());
        std::memcpy(added.key, m_key.data(), m_key.size());
    }
    // Every group's key also goes to m_keyBytes, inline or not, because keyOrder() reads keys only
    // from there.
    m_keyAt.push_back({m_keyBytes.size(), qsizetype(m_key.size())});
    m_keyBytes.insert(m_keyBytes.end(), m_key.cbegin(), m_key.cend());
    // The shown key keeps the values as they came, without case folding and with whole reals still
    // reals.
    m_shownAt.push_back(m_shown.size());
    for (int k = 0; k < m_keys; ++k) {
        sqlite3_value *v = sqlite3_column_value(row, k);
        const auto put = [this](const void *p, size_t n) {
            const char *b = static_cast<const char *>(p);
            m_shown.insert(m_shown.end(), b, b + n);
        };
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            m_shown.push_back('n');
            break;
        case SQLITE_INTEGER: {
            const qint64 i = sqlite3_value_int64(v);
            m_shown.push_back('i');
            put(&i, sizeof i);
            break;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            m_shown.push_back('r');
            put(&d, sizeof d);
            break;
        }
        default: {
            const bool text = sqlite3_value_type(v) == SQLITE_TEXT;
            const void *bytes = text ? static_cast<const void *>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
            const qint32 n = sqlite3_value_bytes(v);
            m_shown.push_back(text ? 't' : 'b');
            put(&n, sizeof n);
            put(bytes, size_t(n));
        }
        }
    }
    // Adds this group's m_values cells; add() fills them right after.
    m_cells.resize(m_cells.size() + size_t(m_values));
    return g;
}

void TQryRowSums::addTo(Cell &cell, sqlite3_value *v)
{
    // Only a text changes its type as a number: the one call for the others.
    int t = sqlite3_value_type(v);
    if (t == SQLITE_TEXT)
        t = sqlite3_value_numeric_type(v);
    // A NULL is skipped and not counted, so a cell that saw only NULLs binds NULL.
    if (t == SQLITE_NULL)
        return;
    // A state of zero or more indexes m_full: the cell has already moved to the exact sum.
    if (cell.state >= 0) {
        m_full[size_t(cell.state)].add(v);
        return;
    }
    qint64 units = 0;
    bool fits = false;
    bool real = false;
    if (t == SQLITE_INTEGER) {
        // An integer becomes ten-thousandths, so 12 is 120000; this overflows above about 9.2e14.
        fits = !__builtin_mul_overflow(qint64(sqlite3_value_int64(v)), qint64(10000), &units);
    } else {
        real = true;
        __int128 u = 0;
        // A real fits only when onGrid accepts it and the result lies within qint64, e.g. 1.25
        // gives 12500 units.
        fits = DbExactSum::onGrid(sqlite3_value_double(v), u) && u >= INT64_MIN && u <= INT64_MAX;
        units = qint64(u);
    }
    qint64 sum;
    if (fits && cell.count < INT32_MAX && !__builtin_add_overflow(cell.units, units, &sum)) {
        cell.units = sum;
        ++cell.count;
        // Once any real is added, the sum binds as a real; integers alone stay an integer.
        if (real)
            cell.state = kReals;
        return;
    }
    // Too large, or a REAL off the four-decimal grid: the full sum from here on.
    m_full.push_back(sumOf(cell));
    cell.state = qint32(m_full.size() - 1);
    m_full.back().add(v);
}

DbExactSum TQryRowSums::sumOf(const Cell &cell) const
{
    if (cell.state >= 0)
        return m_full[size_t(cell.state)];
    return DbExactSum::ofUnits(cell.units, cell.count, cell.state == kReals);
}

std::vector<qsizetype> TQryRowSums::pinyinOrder() const
{
    // Groups begin in creation order, and that order is returned as it is when there are no key
    // columns.
    std::vector<qsizetype> order(static_cast<size_t>(m_groups));
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (m_keys == 0)
        return order;
    // What the sort compares, side by side: texts by their collation keys,
    // made once each; numbers by value (a long double holds every 64-bit integer).
    struct Item {
        int rank;   // NULL, number, text, blob
        long double number;
        size_t key, keyLength;
        const void *bytes;
        size_t length;
        qsizetype group;
    };
    std::vector<uint8_t> keys;
    std::vector<Item> items;
    items.reserve(size_t(m_groups));
    for (qsizetype g = 0; g < m_groups; ++g) {
        // Only the first key column's shown value is read, so this order depends on that column
        // alone.
        KeyReader v{m_shown.data() + m_shownAt[size_t(g)]};
        // Rank 1 is the default, for 'i' and 'r'.
        Item it{1, 0, 0, 0, nullptr, 0, g};
        const char tag = v.tag();
        switch (tag) {
        case 'n':
            it.rank = 0;
            break;
        case 'i':
            it.number = (long double)v.take<qint64>();
            break;
        case 'r':
            it.number = (long double)v.take<double>();
            break;
        case 't': {
            it.rank = 2;
            it.length = size_t(v.take<qint32>());
            it.bytes = v.p;
            // Collation keys share one buffer and are found by offset, because the buffer may move
            // as it grows.
            it.key = keys.size();
            it.keyLength = ZhCollation::appendSortKey(QString::fromUtf8(static_cast<const char *>(it.bytes), qsizetype(it.length)), keys);
            break;
        }
        default:
            it.rank = 3;
            it.length = size_t(v.take<qint32>());
            it.bytes = v.p;
        }
        items.push_back(it);
    }
    const auto bytesBefore = [](const void *a, size_t na, const void *b, size_t nb) {
        const int c = std::memcmp(a, b, std::min(na, nb));
        return c != 0 ? c < 0 : na < nb;
    };
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.rank == 1)
            return a.number < b.number;
        // Texts are ordered by collation key, and groups that tie fall through to their raw bytes,
        // so the order does not depend on the sort.
        if (a.rank == 2 && (a.keyLength != b.keyLength || std::memcmp(keys.data() + a.key, keys.data() + b.key, a.keyLength) != 0))
            return bytesBefore(keys.data() + a.key, a.keyLength, keys.data() + b.key, b.keyLength);
        // Blobs, and texts the collator finds equal: by their bytes, as the collation orders them.
        return bytesBefore(a.bytes, a.length, b.bytes, b.length);
    });
    // items[i] is the i-th group in order, and order[i] takes its group number.
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].group;
    return order;
}

// Sorts by every key column in turn, using the folded key bytes: NULL first, then numbers by
// value, then texts and then blobs by bytes. So ASCII case does not matter.
std::vector<qsizetype> TQryRowSums::keyOrder() const
{
    std::vector<qsizetype> order(static_cast<size_t>(m_groups));
    std::iota(order.begin(), order.end(), qsizetype(0));
    const auto rank = [](char tag) { return tag == 'n' ? 0 : tag == 'i' || tag == 'r' ? 1 : tag == 't' ? 2 : 3; };
    // -1, 0, 1: a's key before, equal to or after b's.
    const auto compare = [&](qsizetype a, qsizetype b) {
        KeyReader x{m_keyBytes.data() + m_keyAt[size_t(a)].first}, y{m_keyBytes.data() + m_keyAt[size_t(b)].first};
        for (int k = 0; k < m_keys; ++k) {
            const char tx = x.tag(), ty = y.tag();
            const int rx = rank(tx), ry = rank(ty);
            if (rx != ry)
                return rx < ry ? -1 : 1;
            if (rx == 0)
                continue;
            if (rx == 1) {
                // A long double holds every 64-bit integer and every double.
                const long double nx = tx == 'i' ? (long double)x.take<qint64>() : (long double)x.take<double>();
                const long double ny = ty == 'i' ? (long double)y.take<qint64>() : (long double)y.take<double>();
                if (nx != ny)
                    return nx < ny ? -1 : 1;
                continue;
            }
            // Texts and blobs are both length-prefixed; when one is a prefix of the other the
            // shorter comes first, so "ab" sorts before "abc".
            const size_t nx = size_t(x.take<qint32>()), ny = size_t(y.take<qint32>());
            const int c = std::memcmp(x.p, y.p, std::min(nx, ny));
            if (c != 0)
                return c < 0 ? -1 : 1;
            if (nx != ny)
                return nx < ny ? -1 : 1;
            x.p += nx;
            y.p += ny;
        }
        return 0;
    };
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return compare(a, b) < 0; });
    return order;
}

void TQryRowSums::bind(qsizetype g, sqlite3_stmt *insert, int first) const
{
    // Bound in place: the keys stay until clear(), past the statement's step.
    KeyReader shown{m_shown.data() + m_shownAt[size_t(g)]};
    for (int k = 0; k < m_keys; ++k) {
        const int at = first + k;
        switch (shown.tag()) {
        case 'n':
            sqlite3_bind_null(insert, at);
            break;
        case 'i':
            sqlite3_bind_int64(insert, at, shown.take<qint64>());
            break;
        case 'r':
            sqlite3_bind_double(insert, at, shown.take<double>());
            break;
        case 't': {
            const int n = shown.take<qint32>();
            // SQLITE_STATIC makes SQLite read straight from m_shown, without a copy.
            sqlite3_bind_text(insert, at, shown.p, n, SQLITE_STATIC);
            shown.p += n;
            break;
        }
        default: {
            const int n = shown.take<qint32>();
            sqlite3_bind_blob(insert, at, shown.p, n, SQLITE_STATIC);
            shown.p += n;
        }
        }
    }
    const Cell *cells = m_cells.data() + size_t(g) * size_t(m_values);
    for (int c = 0; c < m_values; ++c) {
        sqlite3_int64 i = 0;
        double d = 0;
        const int at = first + m_keys + c;
        const Cell &cell = cells[c];
        // Whole units only: what DbExactSum::result gives for them, without making one.
        DbExactSum::Kind kind;
        if (cell.state >= 0)
            kind = m_full[size_t(cell.state)].result(i, d);
        else if (cell.count == 0)
            kind = DbExactSum::Kind::Null;
        else if (cell.state == kIntegers)
            kind = (i = cell.units / 10000, DbExactSum::Kind::Integer);
        else
            kind = (d = double(cell.units) / 10000.0, DbExactSum::Kind::Real);
        switch (kind) {
        case DbExactSum::Kind::Null:
            sqlite3_bind_null(insert, at);
            break;
        case DbExactSum::Kind::Integer:
            sqlite3_bind_int64(insert, at, i);
            break;
        case DbExactSum::Kind::Real:
            sqlite3_bind_double(insert, at, d);
            break;
        case DbExactSum::Kind::Overflow:
            // An exact sum that reports overflow stops the write with an error.
            throw DbError(DbError::Generic, QStringLiteral("integer overflow"));
        }
    }
}
