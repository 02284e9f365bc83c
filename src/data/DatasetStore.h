#pragma once
// Compact column storage of a dataset's rows: numbers, dates and Booleans as
// 64-bit slots, the texts of a column packed in UTF-16 chunks (a text is where
// it starts and how long it is; chunks are never moved, so growing copies
// nothing), a null flag per cell. Rows are addressed by a
// stable row id; nothing is ever moved, so row ids double as bookmarks.
#include "DbConnection.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <vector>

// A growing array of plain values kept in fixed chunks: growing never copies
// what is there, so a large load touches each page once.
template <typename T>
class ChunkedArray {
public:
    void push_back(const T &v)
    {
        if ((m_size & Mask) == 0 && (m_size >> Bits) == m_chunks.size())
            m_chunks.emplace_back(new T[ChunkSize]);
        m_chunks[m_size >> Bits][m_size & Mask] = v;
        ++m_size;
    }
    void emplace_back() { push_back(T{}); }
    T &operator[](size_t i) { return m_chunks[i >> Bits][i & Mask]; }
    const T &operator[](size_t i) const { return m_chunks[i >> Bits][i & Mask]; }
    size_t size() const { return m_size; }
    void clear()
    {
        m_chunks.clear();
        m_size = 0;
    }
    void reserve(size_t) {}

private:
    static constexpr size_t Bits = 13;
    static constexpr size_t ChunkSize = size_t(1) << Bits;
    static constexpr size_t Mask = ChunkSize - 1;
    std::vector<std::unique_ptr<T[]>> m_chunks;
    size_t m_size = 0;
};

// One column of a dataset: a value per row id, typed by the column, null kept
// apart from the value; rows are only ever appended, so row ids stay valid.
class DatasetColumn {
public:
    explicit DatasetColumn(DbType type = DbType::Text) : m_type(type) {}

    DbType type() const { return m_type; }
    int size() const { return int(m_null.size()); }
    void appendNull();
    // Appending while loading; the value must suit the column's type.
    void appendInt(qint64 v) { m_num.push_back(v); m_null.push_back(0); }
    void appendReal(double v);
    void appendText(QStringView v);
    void appendUtf8(const char *p, qsizetype n);
    void reserve(int n);
    void clear();

    bool isNull(int row) const { return m_null[size_t(row)]; }
    // The value as the field type gives it (see convertFieldValue).
    QVariant get(int row) const;
    // `v` must already be converted to the field's type.
    void set(int row, const QVariant &v);

    // Fast typed access for loading, filtering and sorting.
    qint64 rawInt(int row) const { return m_num[size_t(row)]; }
    double rawReal(int row) const;
    // Valid until the column changes.
    QStringView rawText(int row) const
    {
        const Span &t = m_text[size_t(row)];
        if (t.length == 0)
            return {};
        return QStringView(m_chunks[t.start >> ChunkBits].get() + (t.start & (ChunkSize - 1)), qsizetype(t.length));
    }
    void setRawInt(int row, qint64 v);
    void setRawReal(int row, double v);
    void setRawText(int row, QStringView v);
    // Row `row` takes the text row `from` holds: texts are never changed in
    // place, so the two rows may share it.
    void shareText(int row, int from);
    bool usesText() const { return m_type == DbType::Text || m_type == DbType::Null; }

    // Dates and date-times are kept as milliseconds from the Julian day origin,
    // local time.
    static qint64 encodeDateTime(const QDate &d, const QTime &t);
    static qint64 encodeDateTime(qint64 julianDay, int msecsOfDay) { return julianDay * 86400000LL + msecsOfDay; }
    static QVariant decodeDateTime(qint64 v);

private:
    DbType m_type;
    ChunkedArray<qint64> m_num;       // numbers, dates, Booleans (unused for texts and blobs)
    // Plain, so a new chunk of spans is left untouched until rows fill it
    // (a small result does not write a whole chunk).
    struct Span {
        quint32 start;
        quint32 length;
    };
    static constexpr quint32 ChunkBits = 15;
    static constexpr quint32 ChunkSize = 1u << ChunkBits;
    // Room for n units; `start` is where they begin. A long text gets chunks of its own.
    char16_t *reserveText(quint32 n, quint32 &start);
    Span store(QStringView v);
    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    quint32 m_used = ChunkSize;       // units used in the last chunk
    ChunkedArray<Span> m_text;
    std::vector<QByteArray> m_blob;   // blobs
    ChunkedArray<quint8> m_null;
};
