/*
 * Implements the typed column store. Each cell has a null byte in m_null and a slot in the value
 * vector its type selects: m_text for Text and Null, m_blob for Blob, and 64-bit m_num slots for
 * the other types, with doubles bit-cast into them. Appends and nulls grow that vector together
 * with m_null, so one row index addresses both.
 */
#include "DatasetStore.h"

#include <bit>

void DatasetColumn::appendReal(double v)
{
    // The double's bits are stored unchanged in the integer slot; rawReal and get bit-cast them
    // back.
    m_num.push_back(std::bit_cast<qint64>(v));
    m_null.push_back(0);
}

void DatasetColumn::appendNull()
{
    // A placeholder still goes into the type's vector, so later rows stay aligned with their null
    // flags.
    m_null.push_back(1);
    if (usesText())
        m_text.emplace_back();
    else if (m_type == DbType::Blob)
        m_blob.emplace_back();
    else
        m_num.push_back(0);
}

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
    // Writing a raw value also clears the row's null flag.
    m_null[size_t(row)] = 0;
}

void DatasetColumn::setRawReal(int row, double v)
{
    m_num[size_t(row)] = std::bit_cast<qint64>(v);
    m_null[size_t(row)] = 0;
}

void DatasetColumn::setRawText(int row, const QString &v)
{
    m_text[size_t(row)] = v;
    m_null[size_t(row)] = 0;
}

qint64 DatasetColumn::encodeDateTime(const QDate &d, const QTime &t)
{
    // For example, 2000-01-01 (Julian day 2451545) at 12:00 gives 2451545 × 86400000 + 43200000.
    // An invalid time counts as midnight.
    return d.toJulianDay() * 86400000LL + (t.isValid() ? t.msecsSinceStartOfDay() : 0);
}

QVariant DatasetColumn::decodeDateTime(qint64 v)
{
    qint64 day = v / 86400000LL;
    qint64 ms = v % 86400000LL;
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day:
    // -1 becomes day -1 with ms 86399999.
    if (ms < 0) {
        ms += 86400000LL;
        --day;
    }
    const QDate d = QDate::fromJulianDay(day);
    // A value exactly at midnight comes back as a QDate, not a QDateTime.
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
        return m_text[r];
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
    // A null also resets the slot to a placeholder, so an old value does not stay behind the flag.
    if (v.isNull() || !v.isValid()) {
        m_null[r] = 1;
        if (usesText())
            m_text[r] = QString();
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
        m_text[r] = v.toString();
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
        // A QDate is stored at midnight, so get returns it as a QDate again.
        if (v.metaType().id() == QMetaType::QDate)
            m_num[r] = encodeDateTime(v.toDate(), QTime(0, 0));
        else
            m_num[r] = encodeDateTime(v.toDateTime().date(), v.toDateTime().time());
        break;
    }
}
