/*
 * Builds the filter conditions of the cell filters. A field name is bracketed when it is not a
 * plain name, the current value is written bare for numbers or quoted with doubled apostrophes,
 * and a new condition is joined onto an existing filter with AND, which puts the old filter in
 * parentheses only when it holds an OR at the top level. FilterOnCell ties these together:
 * CellFilterText, then AndFilterText when filtering is already on, then setFilter before
 * setFiltered.
 */
#include "TavuFunctionsFilter.h"

#include "Dataset.h"

#include <QLocale>

namespace {

// True when the text holds an OR outside quotes, brackets, dates and parentheses.
bool hasTopLevelOr(const QString &filter)
{
    // The scan skips quoted texts, [bracketed names] and #dates# whole, and counts parentheses, so
    // only an OR outside all of them counts; "a = 'x OR y'" gives false.
    const qsizetype n = filter.size();
    int depth = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = filter.at(i);
        if (c == QLatin1Char('\'')) {
            for (++i; i < n; ++i) {
                if (filter.at(i) != QLatin1Char('\''))
                    continue;
                // Two apostrophes in a row are an apostrophe inside the text, not its end:
                // 'O''Neil' stays one quoted text.
                if (i + 1 < n && filter.at(i + 1) == QLatin1Char('\''))
                    ++i;
                else
                    break;
            }
        } else if (c == QLatin1Char('[') || c == QLatin1Char('#')) {
            const qsizetype end = filter.indexOf(c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('#'), i + 1);
            // An unclosed bracket or # hides the rest of the text, so the scan ends there.
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth <= 0 && (c == QLatin1Char('O') || c == QLatin1Char('o')) && i + 1 < n &&
                   filter.at(i + 1).toUpper() == QLatin1Char('R') &&
                   (i == 0 || filter.at(i - 1).isSpace() || filter.at(i - 1) == QLatin1Char(')')) &&
                   (i + 2 == n || filter.at(i + 2).isSpace() || filter.at(i + 2) == QLatin1Char('('))) {
            // Reached only for an O and R pair at depth zero with a space, a parenthesis or the
            // text's edge on both sides, so names such as "ORDER" or "color" do not count.
            return true;
        }
    }
    return false;
}

bool isKeyword(const QString &name)
{
    for (const char *k : {"AND", "OR", "LIKE", "NULL", "TRUE", "FALSE"})
        if (name.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

QString FilterFieldName(const QString &name)
{
    // Plain means not empty, not starting with a digit, not one of the keywords, and only letters,
    // digits and underscores: "qty" stays, while "2nd", "and" and "unit price" become [2nd], [and]
    // and [unit price].
    bool plain = !name.isEmpty() && !name.at(0).isDigit() && !isKeyword(name);
    for (const QChar c : name)
        plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    return plain ? name : QLatin1Char('[') + name + QLatin1Char(']');
}

QString CellFilterText(const DataField &field, bool equal)
{
    const QString head = FilterFieldName(field.fieldName()) + (equal ? QStringLiteral(" = ") : QStringLiteral(" <> "));
    const QVariant v = field.value();
    if (v.isNull())
        return head + QStringLiteral("NULL");
    switch (field.dataType()) {
    case DbType::Integer:
    case DbType::AutoInc:
        return head + QString::number(v.toLongLong());
    case DbType::Float:
        // The shortest digits that read back as the same double, so 0.1 gives "0.1" and the
        // condition still matches its own row exactly.
        return head + QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case DbType::Currency:
    case DbType::Bcd:
        return head + v.value<Currency>().toPlainString();
    default: {
        QString text = fieldValueText(field.dataType(), v);
        // Apostrophes are doubled so the quoted value ends only at its closing apostrophe.
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return head + QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    }
}

QString AndFilterText(const QString &filter, const QString &condition)
{
    const QString old = filter.trimmed();
    if (old.isEmpty())
        return condition;
    return (hasTopLevelOr(old) ? QLatin1Char('(') + old + QLatin1Char(')') : old) + QStringLiteral(" AND ") + condition;
}

bool FilterOnCell(Dataset &ds, const QString &fieldName, bool equal)
{
    // A closed dataset, or one with at most one row, is left alone and false comes back.
    if (!ds.Active() || ds.RecordCount() <= 1)
        return false;
    const QString condition = CellFilterText(ds.FieldByName(fieldName), equal);
    // Only a filter that is on is extended; otherwise any filter text left in the dataset is
    // replaced by the new condition.
    ds.setFilter(ds.Filtered() ? AndFilterText(ds.Filter(), condition) : condition);
    ds.setFiltered(true);
    return true;
}
