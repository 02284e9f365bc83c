#pragma once
// Compact column storage of a dataset's rows: numbers, dates and Booleans as
// 64-bit slots, texts as shared strings, a null bit per cell. Rows are addressed
// by a stable row id; nothing is ever moved, so row ids double as bookmarks.
#include "DbConnection.h"

#include <QString>
#include <QVariant>
#include <vector>

class DatasetColumn {
public:
    explicit DatasetColumn(DbType type = DbType::Text) : m_type(type) {}

    DbType type() const { return m_type; }
    int size() const { return int(m_null.size()); }
    void appendNull();
    // Appending while loading; the value must suit the column's type.
    void appendInt(qint64 v) { m_num.push_back(v); m_null.push_back(0); }
    void appendReal(double v);
    void appendText(QString &&v) { m_text.push_back(std::move(v)); m_null.push_back(0); }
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
    const QString &rawText(int row) const { return m_text[size_t(row)]; }
    void setRawInt(int row, qint64 v);
    void setRawReal(int row, double v);
    void setRawText(int row, const QString &v);
    bool usesText() const { return m_type == DbType::Text || m_type == DbType::Null; }

    // Dates and date-times are kept as milliseconds from the Julian day origin,
    // local time.
    static qint64 encodeDateTime(const QDate &d, const QTime &t);
    static QVariant decodeDateTime(qint64 v);

private:
    DbType m_type;
    std::vector<qint64> m_num;        // numbers, dates, Booleans (unused for texts and blobs)
    std::vector<QString> m_text;      // texts
    std::vector<QByteArray> m_blob;   // blobs
    std::vector<quint8> m_null;
};
