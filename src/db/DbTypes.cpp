/*
 * Maps declared Jet column type names to DbColumnInfo, and converts dates between stored text,
 * julian day numbers and Qt date objects. parseDeclType matches one regular expression and then
 * picks a type by name. splitStoredDate checks the fixed yyyy-MM-dd[ HH:mm[:ss]] layout by
 * position, and parseStoredDate builds a QDate or QDateTime from those parts.
 */
#include "DbTypes.h"

#include <QRegularExpression>
#include <cmath>

namespace DbTypes {

void parseDeclType(const QString &declType, DbColumnInfo &info)
{
    // Captures the name (letters and inner spaces, outer spaces trimmed) and up to two numbers in
    // parentheses; a name with digits or other text fails to match and leaves the type Null.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([A-Za-z ]+?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
    info.declType = declType;
    info.type = DbType::Null;
    info.width = info.precision = info.scale = 0;
    const QRegularExpressionMatch m = re.match(declType);
    if (!m.hasMatch())
        return;
    const QString name = m.captured(1).toUpper();
    const int a = m.captured(2).toInt();
    const int b = m.captured(3).toInt();
    // Names are checked in order: any name containing CHAR is text, and INT IDENTITY is matched
    // whole before plain INT, so NVARCHAR(20) gives Text of width 20.
    if (name.contains(u"CHAR") || name == u"TEXT" || name == u"MEMO" || name == u"NTEXT") {
        info.type = DbType::Text;
        info.width = a;
    } else if (name == u"INT IDENTITY" || name == u"COUNTER" || name == u"AUTOINCREMENT") {
        info.type = DbType::AutoInc;
    } else if (name == u"INT" || name == u"INTEGER" || name == u"SMALLINT" || name == u"BYTE" || name == u"TINYINT"
               || name == u"LONG" || name == u"BIGINT") {
        info.type = DbType::Integer;
    } else if (name == u"BIT" || name == u"BOOLEAN" || name == u"YESNO") {
        info.type = DbType::Boolean;
    } else if (name == u"MONEY" || name == u"CURRENCY") {
        info.type = DbType::Currency;
        info.scale = 4;
    } else if (name == u"NUMERIC" || name == u"DECIMAL") {
        info.type = DbType::Bcd;
        // NUMERIC(19,4) gives precision 19 and scale 4; a bare NUMERIC gives 18 and 0.
        info.precision = a ? a : 18;
        info.scale = m.captured(3).isEmpty() ? 0 : b;
    } else if (name == u"REAL" || name == u"FLOAT" || name == u"DOUBLE" || name == u"SINGLE") {
        info.type = DbType::Float;
    } else if (name == u"SMALLDATETIME" || name == u"DATETIME") {
        info.type = DbType::DateTime;
    } else if (name == u"DATE") {
        info.type = DbType::Date;
    } else if (name == u"IMAGE" || name == u"BLOB" || name == u"LONGBINARY" || name == u"OLEOBJECT") {
        info.type = DbType::Blob;
    }
}

QString dateText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QString dateTimeText(const QDateTime &t)
{
    // The value is converted to local time first, so a UTC value is stored as its local wall time.
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// Digits at [at, at + n) as a number, or -1.
int digits(QByteArrayView s, int at, int n)
{
    if (at + n > s.size())
        return -1;
    int v = 0;
    for (int i = at; i < at + n; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

// Hand-parsed: QDate::fromString with a format costs more than the rest of a row.
qint64 DateParts::julianDay() const
{
    // Gregorian calendar (Fliegel and Van Flandern), as QDate counts.
    const qint64 a = (14 - month) / 12, y = year + 4800 - a, m = month + 12 * a - 3;
    // For 2000-01-01, a = 1, y = 6799 and m = 10, giving 1 + 306 + 2481635 + 1699 - 67 + 16 -
    // 32045 = 2451545.
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

bool splitStoredDate(QByteArrayView text, DateParts &p)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    p.year = digits(text, 0, 4);
    p.month = digits(text, 5, 2);
    p.day = digits(text, 8, 2);
    // digits returns -1 for a short or non-digit field, and these lower bounds reject it.
    if (p.year < 1 || p.month < 1 || p.month > 12 || p.day < 1)
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    // February gets 29 days only in leap years: 2024-02-29 passes, while 2023-02-29 and 1900-02-29
    // fail.
    if (p.day > days[p.month - 1] + (p.month == 2 && leap))
        return false;
    p.hour = p.minute = p.second = 0;
    p.hasTime = text.size() > 10;
    if (!p.hasTime)
        return true;
    if (text.size() < 16 || (text[10] != ' ' && text[10] != 'T') || text[13] != ':')
        return false;
    p.hour = digits(text, 11, 2);
    p.minute = digits(text, 14, 2);
    // Seconds are optional, and nothing after them, such as a fraction, is read.
    p.second = text.size() >= 19 && text[16] == ':' ? digits(text, 17, 2) : 0;
    return p.hour >= 0 && p.hour <= 23 && p.minute >= 0 && p.minute <= 59 && p.second >= 0 && p.second <= 59;
}

QVariant parseStoredDate(QByteArrayView text)
{
    DateParts p;
    if (!splitStoredDate(text, p))
        return {};
    const QDate d(p.year, p.month, p.day);
    if (!p.hasTime)
        return d;
    return QDateTime(d, QTime(p.hour, p.minute, p.second));
}

QVariant dateFromJulian(double julianDay)
{
    if (!std::isfinite(julianDay))
        return {};
    // Julian days start at noon.
    const double shifted = julianDay + 0.5;
    const double day = std::floor(shifted);
    const QDate d = QDate::fromJulianDay(qint64(day));
    // JD 2451545.0 is noon: shifted is 2451545.5, which gives day 2451545 (2000-01-01) and 43200
    // seconds; a fraction that rounds to 86400 seconds rolls into the next day through addSecs.
    const int secs = int(std::llround((shifted - day) * 86400.0));
    if (secs == 0)
        return d;
    return QDateTime(d, QTime(0, 0)).addSecs(secs);
}

}  // namespace DbTypes
