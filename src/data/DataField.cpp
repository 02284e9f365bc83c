/*
 * Converts values to what a field type holds and renders them as text, either plainly or through a
 * display format with numeric "pos;neg;zero" sections or date letters. It also implements
 * DataField's reads and writes. A field reads through Dataset::contextValue, so it sees the row
 * the dataset is computing, painting or filtering, or else the current row. The typed getters run
 * convertFieldValue on that value, so a stored text that does not fit throws a DbError naming the
 * display label. Writes go through Dataset::setFieldValue, and the look setters make the dataset
 * tell its views that the appearance changed.
 */
#include "DataField.h"

#include "Dataset.h"
#include "DbTypes.h"

#include <cmath>

namespace {

DbError badValue(const QString &caption, const QVariant &value)
{
    // Every conversion failure uses this one message, which quotes the offending value and the
    // caption the user sees.
    return DbError(DbError::Generic, QStringLiteral("“%1”不是“%2”的有效值。").arg(value.toString(), caption));
}

// The stored forms as the book layer reads them, then the looser ones people type.
QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Only texts of length 10 or 16, or 19 with a colon at index 16, are offered to
    // splitStoredDate. When it rejects them, the looser formats below are still tried.
    if (t.size() == 10 || t.size() == 16 || (t.size() == 19 && t.at(16) == QLatin1Char(':'))) {
        DbTypes::DateParts p;
        if (DbTypes::splitStoredDate(t.toUtf8(), p))
            return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
    }
    // The formats are tried in order and the first valid parse wins. The slash and dash forms
    // accept single-digit months and days, as in "2026/1/5" or "2026-1-5".
    static const char *const formats[] = {"yyyy-MM-dd H:mm:ss", "yyyy-MM-dd H:mm", "yyyy/M/d H:mm:ss", "yyyy/M/d",
                                          "yyyy-M-d"};
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    // Returns an invalid date-time when nothing matches; convertFieldValue turns that into a
    // thrown error.
    return {};
}

// A date-time at midnight reads as a date.
QVariant dateValue(const QDateTime &dt)
{
    // Example: 2026-01-31 00:00:00 comes back as the QDate 2026-01-31, while 2026-01-31 08:30
    // stays a QDateTime.
    if (dt.time() == QTime(0, 0))
        return dt.date();
    return dt;
}

}  // namespace

bool isNumericType(DbType type)
{
    switch (type) {
    case DbType::Integer:
    case DbType::AutoInc:
    case DbType::Float:
    case DbType::Currency:
    case DbType::Bcd:
        return true;
    default:
        return false;
    }
}

QVariant convertFieldValue(DbType type, const QVariant &value, const QString &caption)
{
    // Null or invalid input is null for every type, so a null never throws.
    if (value.isNull() || !value.isValid())
        return {};
    const int id = value.metaType().id();
    const bool isText = id == QMetaType::QString;
    const bool isCurrency = id == qMetaTypeId<Currency>();
    switch (type) {
    case DbType::Null:
    case DbType::Text:
        // A Currency becomes its plain text. Anything else goes through fieldValueText, which
        // chooses its text by the variant's own type.
        if (isCurrency)
            return value.value<Currency>().toPlainString();
        return fieldValueText(DbType::Null, value);
    case DbType::Integer:
    case DbType::AutoInc: {
        // Rounds the Currency to no decimals, then divides its internal units by Currency::Scale
        // to get the whole number.
        if (isCurrency)
            return qint64(value.value<Currency>().rounded(0).units() / Currency::Scale);
        if (id == QMetaType::Double) {
            const double d = value.toDouble();
            // The 9.2e18 bound keeps llround inside the qint64 range. NaN and infinity throw as
            // well.
            if (!std::isfinite(d) || std::abs(d) > 9.2e18)
                throw badValue(caption, value);
            return qint64(std::llround(d));
        }
        if (id == QMetaType::Bool)
            return qint64(value.toBool() ? 1 : 0);
        if (isText) {
            // A blank text is null, not zero.
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return {};
            bool ok = false;
            // A whole-number text is taken first. Otherwise it is read as a double and rounded
            // half away from zero: "12.5" gives 13, and "12.0" gives 12.
            const qint64 v = t.toLongLong(&ok);
            if (ok)
                return v;
            const double d = t.toDouble(&ok);
            if (ok && std::isfinite(d) && std::abs(d) < 9.2e18)
                return qint64(std::llround(d));
            throw badValue(caption, value);
        }
        // Any other variant type converts through toLongLong and throws when that fails.
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        if (!ok)
            throw badValue(caption, value);
        return v;
    }
    case DbType::Boolean:
        if (isText) {
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return {};
            // "true" and "false" match in any case, alongside 是 and 否. Other texts must be
            // numbers: "0" is false, "2" is true, and "abc" throws.
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("是"))
                return true;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("否"))
                return false;
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (!ok)
                throw badValue(caption, value);
            return d != 0;
        }
        if (isCurrency)
            return value.value<Currency>().units() != 0;
        return value.toBool();
    case DbType::Float:
        if (isCurrency)
            return value.value<Currency>().toDouble();
        if (isText) {
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return {};
            bool ok = false;
            // Thousands separators are stripped first, so "1,234.5" gives 1234.5.
            const double d = QString(t).remove(QLatin1Char(',')).toDouble(&ok);
            if (!ok)
                throw badValue(caption, value);
            return d;
        }
        return value.toDouble();
    case DbType::Currency:
    case DbType::Bcd: {
        if (isCurrency)
            return value;
        if (isText) {
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return {};
            // Currency::parse decides what a money text may look like; when it fails, the value is
            // rejected.
            const std::optional<Currency> c = Currency::parse(t);
            if (!c)
                throw badValue(caption, value);
            return QVariant::fromValue(*c);
        }
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // Doubles beyond ±9.2e14, NaN and infinity throw instead of converting.
            if (!std::isfinite(d) || std::abs(d) > 9.2e14)
                throw badValue(caption, value);
            return QVariant::fromValue(Currency::fromDouble(d));
        }
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        // Integers are bounded the same way before they become a Currency.
        if (!ok || std::abs(v) > 922337203685477LL)
            throw badValue(caption, value);
        return QVariant::fromValue(Currency::fromInt(v));
    }
    case DbType::Date:
    case DbType::DateTime: {
        // An invalid QDate becomes null rather than throwing.
        if (id == QMetaType::QDate)
            return value.toDate().isValid() ? value : QVariant();
        // For both Date and DateTime, a date-time keeps its time unless it is exactly midnight.
        // The Date type does not cut the time off.
        if (id == QMetaType::QDateTime)
            return dateValue(value.toDateTime());
        if (isText) {
            if (value.toString().trimmed().isEmpty())
                return {};
            const QDateTime dt = parseDateTime(value.toString());
            if (!dt.isValid())
                throw badValue(caption, value);
            return dateValue(dt);
        }
        // Numbers and other non-text values are never taken as dates.
        throw badValue(caption, value);
    }
    case DbType::Blob:
        if (id == QMetaType::QByteArray)
            return value;
        // A text stored into a blob is kept as its UTF-8 bytes.
        if (isText)
            return value.toString().toUtf8();
        throw badValue(caption, value);
    }
    // Types the switch does not list pass through unchanged.
    return value;
}

// The type argument is ignored: the text depends only on the variant's own type.
QString fieldValueText(DbType, const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // "True" and "False" read back through convertFieldValue, because its Boolean branch
        // compares case-insensitively.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        // Uses up to 15 significant digits in 'g' form: 0.1 gives "0.1", and 1e20 gives "1e+20".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        // The hour is not padded: 8:05:09 shows as "8:05:09".
        return dt.toString(QStringLiteral("yyyy-MM-dd H:mm:ss"));
    }
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    default:
        if (value.metaType().id() == qMetaTypeId<Currency>())
            return value.value<Currency>().toPlainString();
        // qint64 and all other types fall back to QVariant::toString.
        return value.toString();
    }
}

namespace {

// Splits a format at ";" outside quotes.
QStringList formatSections(const QString &format)
{
    // The quotes stay inside each piece so that parseNumberPattern can strip them later.
    // "0.00;'(;)'0.00" gives two sections, and "0;" gives "0" plus an empty second section.
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// minInt counts the '0's before the point. maxDec counts the placeholders after it, and minDec is
// the position of the last '0' after it. prefix is the literal text before the first placeholder,
// and suffix is the literal text after the last one.
struct NumberPattern {
    QString prefix, suffix;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool thousands = false;
    bool hasDigits = false;
};

NumberPattern parseNumberPattern(const QString &section)
{
    NumberPattern p;
    bool afterPoint = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (p.hasDigits ? p.suffix : p.prefix) += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            // Each new placeholder clears the suffix, so literal text between placeholders is
            // dropped. "#,##0.00元" gives minInt 1, minDec 2, maxDec 2, thousands on and suffix
            // "元".
            p.hasDigits = true;
            p.suffix.clear();
            if (afterPoint) {
                ++p.maxDec;
                // "0.0#" gives minDec 1 and maxDec 2, while "0.#0" gives minDec 2.
                if (c == QLatin1Char('0'))
                    p.minDec = p.maxDec;
            } else if (c == QLatin1Char('0')) {
                ++p.minInt;
            }
        } else if (c == QLatin1Char('.') && !afterPoint) {
            afterPoint = true;
            p.hasDigits = true;
            p.suffix.clear();
        } else if (c == QLatin1Char(',')) {
            p.thousands = true;
        } else {
            (p.hasDigits ? p.suffix : p.prefix) += c;
        }
    }
    return p;
}

bool hasNonZeroDigit(const QString &s)
{
    // Used to decide zero after rounding, so -0.004 under "0.00" counts as zero.
    for (QChar c : s)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

// The digits of |value| rounded to maxDec decimals, as "123.4500".
QString plainDigits(DbType type, const QVariant &value, int decimals)
{
    // A Currency needing at most four decimals is formatted exactly from its absolute value.
    // Everything else is rounded half up through doubles, for example 12.5 to 0 decimals:
    // floor(12.5 + 0.5) gives 13. The sign is left to formatNumber.
    if (value.metaType().id() == qMetaTypeId<Currency>() && decimals <= 4) {
        const Currency c = value.value<Currency>();
        return (c.units() < 0 ? -c : c).toString(decimals);
    }
    Q_UNUSED(type);
    const double d = std::abs(value.toDouble());
    const double p = std::pow(10.0, decimals);
    return QString::number(std::floor(d * p + 0.5) / p, 'f', decimals);
}

QString formatNumber(DbType type, const QVariant &value, const QString &format)
{
    const QStringList sections = formatSections(format);
    // Whether the value is negative is judged before rounding.
    const bool negative = value.metaType().id() == qMetaTypeId<Currency>() ? value.value<Currency>().units() < 0
                                                                             : value.toDouble() < 0;
    NumberPattern pat = parseNumberPattern(sections.at(0));
    QString digits = plainDigits(type, value, pat.maxDec);
    const bool zero = !hasNonZeroDigit(digits);
    int used = 0;
    // The zero section needs at least three sections, and the negative section needs a non-empty
    // second one. Under "0.00;(0.00);零": -3.456 uses "(0.00)" and gives "(3.46)", while -0.001
    // rounds to zero and gives "零".
    if (zero && sections.size() >= 3) {
        used = 2;
    } else if (negative && !zero && sections.size() >= 2 && !sections.at(1).isEmpty()) {
        used = 1;
    }
    if (used != 0) {
        pat = parseNumberPattern(sections.at(used));
        // The chosen section is rounded again with its own number of decimals.
        digits = plainDigits(type, value, pat.maxDec);
    }
    // A section without placeholders, such as "零", yields only its literal text.
    if (!pat.hasDigits)
        return pat.prefix + pat.suffix;
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    QString decPart = digits.section(QLatin1Char('.'), 1, 1);
    // Trailing zeros are trimmed down to minDec: "#.##" on 2.50 gives "2.5", while "0.00" keeps
    // "2.50".
    while (decPart.size() > pat.minDec && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    // Without a '0' before the point, an integer part of zero vanishes: "#.00" on 0.5 gives ".50",
    // and "#" on 0 gives "".
    if (intPart == QLatin1String("0") && pat.minInt == 0)
        intPart.clear();
    while (intPart.size() < pat.minInt)
        intPart.prepend(QLatin1Char('0'));
    if (pat.thousands) {
        // Commas go in every three digits from the right: "1234567" becomes "1,234,567".
        for (int i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    QString body = intPart;
    if (!decPart.isEmpty())
        body += QLatin1Char('.') + decPart;
    // The minus sign is added only in the first section, and only when the shown body has a
    // nonzero digit. So -0.001 under a plain "0.00" shows "0.00", not "-0.00".
    const bool showMinus = negative && used == 0 && !(zero && body.isEmpty()) &&
                           hasNonZeroDigit(body);
    return (showMinus ? QStringLiteral("-") : QString()) + pat.prefix + body + pat.suffix;
}

// Letters match in any case, and a run of one letter is a single token. y or yy gives a two-digit
// year, and longer runs give the full year. For d, h, n and s, two or more letters give two padded
// digits.
QString formatDateTime(const QDateTime &dt, const QString &format)
{
    QString out;
    bool lastWasHour = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A quote with no closing partner takes the rest of the format as literal text.
            const int end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        const QChar lc = c.toLower();
        int n = 1;
        while (i + n < format.size() && format.at(i + n).toLower() == lc)
            ++n;
        const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
        if (lc == QLatin1Char('y')) {
            out += n <= 2 ? two(dt.date().year() % 100) : QString::number(dt.date().year());
        } else if (lc == QLatin1Char('m')) {
            // m means minutes when the last letter token was h, and month otherwise. The literal
            // runs and quotes skip the reset below, so in "HH:MM:SS" the MM after ':' reads as
            // minutes.
            if (lastWasHour)
                out += n >= 2 ? two(dt.time().minute()) : QString::number(dt.time().minute());
            else
                out += n >= 2 ? two(dt.date().month()) : QString::number(dt.date().month());
        } else if (lc == QLatin1Char('d')) {
            out += n >= 2 ? two(dt.date().day()) : QString::number(dt.date().day());
        } else if (lc == QLatin1Char('h')) {
            out += n >= 2 ? two(dt.time().hour()) : QString::number(dt.time().hour());
        } else if (lc == QLatin1Char('n')) {
            out += n >= 2 ? two(dt.time().minute()) : QString::number(dt.time().minute());
        } else if (lc == QLatin1Char('s')) {
            out += n >= 2 ? two(dt.time().second()) : QString::number(dt.time().second());
        } else {
            out += format.mid(i, n);
            i += n;
            continue;
        }
        lastWasHour = lc == QLatin1Char('h');
        i += n;
    }
    return out;
}

}  // namespace

QString formatFieldValue(DbType type, const QVariant &value, const QString &format)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (format.isEmpty())
        return fieldValueText(type, value);
    const int id = value.metaType().id();
    if (id == QMetaType::QDate)
        return formatDateTime(QDateTime(value.toDate(), QTime(0, 0)), format);
    if (id == QMetaType::QDateTime)
        return formatDateTime(value.toDateTime(), format);
    // Only numeric variants take a number format; booleans and texts ignore the format.
    if (id == qMetaTypeId<Currency>() || id == QMetaType::Double || id == QMetaType::LongLong ||
        id == QMetaType::Int)
        return formatNumber(type, value, format);
    return fieldValueText(type, value);
}

void DataField::setDisplayFormat(const QString &format)
{
    m_def.displayFormat = format;
    // LookChanged does not bump the dataset version, so the lookup caches stay valid.
    m_ds->fieldLookChanged();
}

void DataField::setDisplayLabel(const QString &label)
{
    m_def.displayLabel = label;
    m_ds->fieldLookChanged();
}

void DataField::setVisible(bool v)
{
    m_def.visible = v;
    m_ds->fieldLookChanged();
}

QVariant DataField::value() const
{
    // Reads the row set by the dataset's context, if any, or else the current row. While the
    // current row is being edited, that means its edit buffer.
    return m_ds->contextValue(m_index);
}

QString DataField::AsString() const
{
    return fieldValueText(m_def.type, value());
}

qint64 DataField::AsInteger() const
{
    const QVariant v = value();
    // Null reads as 0 without conversion, but a stored text such as "abc" throws a DbError naming
    // the display label.
    if (v.isNull())
        return 0;
    return convertFieldValue(DbType::Integer, v, displayLabel()).toLongLong();
}

double DataField::AsFloat() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    return convertFieldValue(DbType::Float, v, displayLabel()).toDouble();
}

Currency DataField::AsCurrency() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    return convertFieldValue(DbType::Currency, v, displayLabel()).value<Currency>();
}

QDateTime DataField::AsDateTime() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    const QVariant d = convertFieldValue(DbType::DateTime, v, displayLabel());
    // A date-only value reads as midnight of that day.
    if (d.metaType().id() == QMetaType::QDate)
        return QDateTime(d.toDate(), QTime(0, 0));
    return d.toDateTime();
}

bool DataField::AsBoolean() const
{
    const QVariant v = value();
    if (v.isNull())
        return false;
    return convertFieldValue(DbType::Boolean, v, displayLabel()).toBool();
}

QString DataField::Text() const
{
    QString text = AsString();
    // The hook runs with displayText false. The const_cast hands it the mutable field its
    // signature asks for.
    if (OnGetText)
        OnGetText(const_cast<DataField &>(*this), text, false);
    return text;
}

QString DataField::DisplayText() const
{
    // The display format is applied first; the hook then sees the formatted text with displayText
    // true.
    QString text = formatFieldValue(m_def.type, value(), m_def.displayFormat);
    if (OnGetText)
        OnGetText(const_cast<DataField &>(*this), text, true);
    return text;
}

void DataField::setText(const QString &text)
{
    // A set-text hook replaces setAsString entirely: the hook alone decides what gets assigned.
    if (OnSetText)
        OnSetText(*this, text);
    else
        setAsString(text);
}

void DataField::setValue(const QVariant &v)
{
    // Dataset::setFieldValue throws unless the dataset is editing or computing fields.
    m_ds->setFieldValue(m_index, v);
}
