#include "DatasetSort.h"

#include "DataField.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

DbError sortError(const QString &detail)
{
    return DbError(DbError::Generic, QStringLiteral("排序条件有误：%1").arg(detail));
}

// One key column taken out of the rows once, so that comparing is cheap.
struct KeyColumn {
    bool descending = false;
    bool text = false;
    bool real = false;
    std::vector<QString> texts;   // folded
    std::vector<qint64> ints;
    std::vector<double> reals;
    std::vector<char> nulls;
};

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
    std::vector<KeyColumn> cols(m_keys.size());
    for (size_t k = 0; k < m_keys.size(); ++k) {
        KeyColumn &kc = cols[k];
        const int field = m_keys[k].field;
        const DbType type = source.fieldType(field);
        const DatasetColumn *col = source.fieldColumn(field);
        kc.descending = m_keys[k].descending;
        kc.text = type == DbType::Text || type == DbType::Null || type == DbType::Blob || !col;
        kc.real = type == DbType::Float && col;
        kc.nulls.resize(n);
        if (kc.text)
            kc.texts.resize(n);
        else if (kc.real)
            kc.reals.resize(n);
        else
            kc.ints.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const int row = rows[i];
            if (!col) {
                const QVariant v = source.fieldValue(field, row);
                kc.nulls[i] = v.isNull();
                kc.texts[i] = fieldValueText(type, v).toCaseFolded();
                continue;
            }
            kc.nulls[i] = col->isNull(row);
            if (kc.nulls[i])
                continue;
            if (kc.text)
                kc.texts[i] = col->usesText() ? col->rawText(row).toCaseFolded() : QString();
            else if (kc.real)
                kc.reals[i] = col->rawReal(row);
            else
                kc.ints[i] = col->rawInt(row);
        }
    }
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const KeyColumn &kc : cols) {
            int c;
            const bool na = kc.nulls[size_t(a)], nb = kc.nulls[size_t(b)];
            if (na || nb) {
                c = na == nb ? 0 : (na ? -1 : 1);
            } else if (kc.text) {
                c = QStringView(kc.texts[size_t(a)]).compare(QStringView(kc.texts[size_t(b)]));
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
    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[size_t(order[i])];
    rows.swap(sorted);
}
