/*
 * Implements the column store. Each cell's null flag lives in m_null, and its value lives in one
 * of three stores picked by the column type: text spans, blobs, or 64-bit slots holding integers,
 * Booleans, currency units, double bits and encoded date-times. Every append and appendNull pushes
 * to m_null and to that store together, so both are indexed by the same row. Texts are copied into
 * char16_t chunks by reserveText and found through a Span whose start packs the chunk index above
 * ChunkBits and the offset below it. A replaced text's space is only released by clear.
 */
#include "DatasetStore.h"

#include <QStringDecoder>

#include <bit>
#include <stdexcept>

// A text longer than a quarter chunk gets a buffer of exactly n units at a fresh index, and the
// index space advances by count as if the text filled that many chunks. For example, n = 70000
// gives count 3: the text sits at index first, and slots first+1 and first+2 stay null. The chunk
// index must fit in the 32 - ChunkBits high bits of start, hence the length_error. Shorter texts
// are carved from the last chunk, and a new chunk is opened when they would not fit.
char16_t *DatasetColumn::reserveText(quint32 n, quint32 &start)
{
    if (n > ChunkSize / 4) {
        const size_t first = m_chunks.size();
        const size_t count = (size_t(n) + ChunkSize - 1) / ChunkSize;
        if (first + count > (size_t(1) << (32 - ChunkBits)))
            throw std::length_error("dataset column too large");
        m_chunks.emplace_back(new char16_t[n]);
        m_chunks.resize(first + count);
        m_used = ChunkSize;   // the next text starts a new chunk
        start = quint32(first << ChunkBits);
        return m_chunks[first].get();
    }
    if (m_used + n > ChunkSize) {
        if (m_chunks.size() >= (size_t(1) << (32 - ChunkBits)))
            throw std::length_error("dataset column too large");
        m_chunks.emplace_back(new char16_t[ChunkSize]);
        m_used = 0;
    }
    // Chunk index in the high bits, offset in the low 15: chunk 2 at offset 100 gives (2 << 15) |
    // 100 = 65636.
    start = quint32(((m_chunks.size() - 1) << ChunkBits) | m_used);
    char16_t *p = m_chunks.back().get() + m_used;
    m_used += n;
    return p;
}

DatasetColumn::Span DatasetColumn::store(QStringView v)
{
    // An empty text keeps start 0 and allocates nothing; rawText returns an empty view for length
    // 0 without touching any chunk.
    Span span{0, quint32(v.size())};
    if (span.length == 0)
        return span;
    char16_t *p = reserveText(span.length, span.start);
    std::copy(v.utf16(), v.utf16() + v.size(), p);
    return span;
}

void DatasetColumn::appendText(QStringView v)
{
    m_text.push_back(store(v));
    m_null.push_back(0);
}

namespace {

// Well-formed UTF-8 of the Basic Multilingual Plane (ASCII and Chinese text)
// to UTF-16; false at anything else, which the full decoder then handles.
bool decodeBmpUtf8(const unsigned char *p, qsizetype n, char16_t *out, qsizetype &units)
{
    // Each accepted character becomes exactly one UTF-16 unit, so units never exceed bytes. Lead
    // bytes C0 and C1 (overlong), F0 and up (outside the BMP) and a sequence cut off by the end of
    // input all return false. Example: bytes C3 A9 give ((0x03) << 6) | 0x29 = 0xE9.
    qsizetype i = 0, o = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            out[o++] = char16_t(c);
            ++i;
        } else if (c >= 0xC2 && c < 0xE0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            out[o++] = char16_t(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c < 0xF0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            const unsigned u = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            if (u < 0x800 || (u >= 0xD800 && u < 0xE000))   // overlong, or a lone surrogate
                return false;
            out[o++] = char16_t(u);
            i += 3;
        } else {
            return false;
        }
    }
    units = o;
    return true;
}

}  // namespace

void DatasetColumn::appendUtf8(const char *p, qsizetype n)
{
    Span span{0, 0};
    if (n > 0) {
        // UTF-16 takes at most as many units as UTF-8 takes bytes; what is left over is given back.
        char16_t *out = reserveText(quint32(n), span.start);
        qsizetype units = 0;
        // The full decoder writes from the start of out again, over whatever the fast path left
        // there; appendToBuffer returns the end of what it wrote, so the pointer difference is the
        // unit count.
        if (!decodeBmpUtf8(reinterpret_cast<const unsigned char *>(p), n, out, units)) {
            // Stateless: a broken sequence at the end of one text never spills into the next.
            static thread_local QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            units = reinterpret_cast<char16_t *>(utf8.appendToBuffer(reinterpret_cast<QChar *>(out), QByteArrayView(p, n))) - out;
        }
        span.length = quint32(units);
        // m_used is ChunkSize after a long text got its own buffer, or after a short one filled
        // its chunk exactly; in those cases nothing is given back or shared. Otherwise the unused
        // n - units tail is returned to the chunk.
        if (m_used != ChunkSize) {
            m_used -= quint32(n) - span.length;
            // The same text as the row before (a goods' name on each of its
            // batches) is kept once.
            if (const size_t last = m_text.size(); last > 0 && !m_null[last - 1]) {
                const Span &prev = m_text[last - 1];
                if (prev.length == span.length && rawText(int(last - 1)) == QStringView(out, units)) {
                    // The text just written is the last thing in its chunk, so rewinding by its
                    // length frees that space for the next text. Both rows then hold the same
                    // span, which stays valid because stored texts are never overwritten.
                    m_used -= span.length;
                    span = prev;
                }
            }
        }
    }
    m_text.push_back(span);
    m_null.push_back(0);
}

void DatasetColumn::appendReal(double v)
{
    m_num.push_back(std::bit_cast<qint64>(v));
    m_null.push_back(0);
}

// A null cell still takes a slot (an empty Span, an empty blob or 0), so the value store stays
// indexed by row and size(), read from m_null, matches it.
void DatasetColumn::appendNull()
{
    m_null.push_back(1);
    if (usesText())
        m_text.emplace_back();
    else if (m_type == DbType::Blob)
        m_blob.emplace_back();
    else
        m_num.push_back(0);
}

// Only m_blob, a std::vector, preallocates; ChunkedArray::reserve does nothing, since its chunks
// are added as rows arrive.
void DatasetColumn::reserve(int n)
{
    m_null.reserve(size_t(n));
    if (usesText())
        m_text.reserve(size_t(n));
    else if (m_type == DbType::Blob)
        m_blob.reserve(size_t(n));
    else
        m_num.reserve(size_t(n));
}

void DatasetColumn::clear()
{
    m_null.clear();
    m_text.clear();
    m_chunks.clear();
    // With m_used at ChunkSize, the next short text opens a new chunk; otherwise reserveText would
    // write through m_chunks.back() of an empty vector.
    m_used = ChunkSize;
    m_blob.clear();
    m_num.clear();
}

double DatasetColumn::rawReal(int row) const
{
    return std::bit_cast<double>(m_num[size_t(row)]);
}

void DatasetColumn::setRawInt(int row, qint64 v)
{
    m_num[size_t(row)] = v;
    m_null[size_t(row)] = 0;
}

void DatasetColumn::setRawReal(int row, double v)
{
    m_num[size_t(row)] = std::bit_cast<qint64>(v);
    m_null[size_t(row)] = 0;
}

void DatasetColumn::setRawText(int row, QStringView v)
{
    // The old text stays where it was, so rows sharing it through shareText or the appendUtf8
    // reuse keep reading it.
    m_text[size_t(row)] = store(v);
    m_null[size_t(row)] = 0;
}

void DatasetColumn::shareText(int row, int from)
{
    // The null flag is copied too, so sharing from a null row makes this row null.
    m_text[size_t(row)] = m_text[size_t(from)];
    m_null[size_t(row)] = m_null[size_t(from)];
}

qint64 DatasetColumn::encodeDateTime(const QDate &d, const QTime &t)
{
    return encodeDateTime(d.toJulianDay(), t.isValid() ? t.msecsSinceStartOfDay() : 0);
}

QVariant DatasetColumn::decodeDateTime(qint64 v)
{
    // C++ division truncates toward zero, so a negative remainder is moved up by one day. For
    // example, v = -1 gives day 0 and ms -1, which becomes day -1 and ms 86399999. A value exactly
    // at midnight comes back as a QDate, anything else as a QDateTime.
    qint64 day = v / 86400000LL;
    qint64 ms = v % 86400000LL;
    if (ms < 0) {
        ms += 86400000LL;
        --day;
    }
    const QDate d = QDate::fromJulianDay(day);
    if (ms == 0)
        return d;
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QVariant DatasetColumn::get(int row) const
{
    const size_t r = size_t(row);
    if (m_null[r])
        return {};
    switch (m_type) {
    case DbType::Null:
    case DbType::Text:
        // A zero-length span returns a non-null empty QString, which keeps it apart from the
        // invalid QVariant of a null cell.
        return m_text[r].length == 0 ? QStringLiteral("") : rawText(row).toString();   // empty, not null
    case DbType::Blob:
        return m_blob[r];
    case DbType::Integer:
    case DbType::AutoInc:
        return m_num[r];
    case DbType::Boolean:
        return m_num[r] != 0;
    case DbType::Float:
        return std::bit_cast<double>(m_num[r]);
    case DbType::Currency:
    case DbType::Bcd:
        return QVariant::fromValue(Currency::fromUnits(m_num[r]));
    case DbType::Date:
    case DbType::DateTime:
        return decodeDateTime(m_num[r]);
    }
    return {};
}

void DatasetColumn::set(int row, const QVariant &v)
{
    const size_t r = size_t(row);
    // The value slot is reset as appendNull would leave it, so the raw accessors never see a stale
    // value in a null row.
    if (v.isNull() || !v.isValid()) {
        m_null[r] = 1;
        if (usesText())
            m_text[r] = Span();
        else if (m_type == DbType::Blob)
            m_blob[r] = QByteArray();
        else
            m_num[r] = 0;
        return;
    }
    m_null[r] = 0;
    switch (m_type) {
    case DbType::Null:
    case DbType::Text:
        m_text[r] = store(v.toString());
        break;
    case DbType::Blob:
        m_blob[r] = v.toByteArray();
        break;
    case DbType::Integer:
    case DbType::AutoInc:
        m_num[r] = v.toLongLong();
        break;
    case DbType::Boolean:
        m_num[r] = v.toBool() ? 1 : 0;
        break;
    case DbType::Float:
        m_num[r] = std::bit_cast<qint64>(v.toDouble());
        break;
    case DbType::Currency:
    case DbType::Bcd:
        m_num[r] = v.value<Currency>().units();
        break;
    case DbType::Date:
    case DbType::DateTime:
        // A QDate is stored at midnight, so it encodes to day * 86400000 and decodeDateTime
        // returns a QDate again.
        if (v.metaType().id() == QMetaType::QDate)
            m_num[r] = encodeDateTime(v.toDate(), QTime(0, 0));
        else
            m_num[r] = encodeDateTime(v.toDateTime().date(), v.toDateTime().time());
        break;
    }
}
