/*
 * Decides whether a cell's number format shows a date, a time, both or a plain number, and turns a
 * serial into the QDate, QTime or QDateTime it shows. formatShows takes one of two paths: a
 * built-in id with no code of its own goes through builtInShows, which looks the country-dependent
 * ids up in a table of codes and maps the rest by fixed ranges; a code goes through codeShows,
 * which strips it to its unit letters with codeLetters and classifies them. fromSerial then builds
 * the value from the chosen Shows and the workbook's date system, or returns null.
 */
#include "ExcelDates.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace ExcelDates {

namespace {

// The codes of built-in formats 27 to 36 (index 0 to 9) and 50 to 58 (index
// 10 to 18) by country.
using CountryCodes = std::array<const char16_t *, 19>;

// Each table holds its 19 codes in CountryCodes order, and builtInShows indexes it by position, so
// moving an entry changes what its id shows.
constexpr CountryCodes kChinaCodes = {
    u"yyyy\"年\"m\"月\"", u"m\"月\"d\"日\"", u"m\"月\"d\"日\"", u"m-d-yy", u"yyyy\"年\"m\"月\"d\"日\"",
    u"h\"时\"mm\"分\"", u"h\"时\"mm\"分\"ss\"秒\"", u"上午/下午h\"时\"mm\"分\"", u"上午/下午h\"时\"mm\"分\"ss\"秒\"",
    u"yyyy\"年\"m\"月\"",
    u"yyyy\"年\"m\"月\"", u"m\"月\"d\"日\"", u"yyyy\"年\"m\"月\"", u"m\"月\"d\"日\"", u"m\"月\"d\"日\"",
    u"上午/下午h\"时\"mm\"分\"", u"上午/下午h\"时\"mm\"分\"ss\"秒\"", u"yyyy\"年\"m\"月\"", u"m\"月\"d\"日\""};
constexpr CountryCodes kTaiwanCodes = {
    u"[$-404]e/m/d", u"[$-404]e\"年\"m\"月\"d\"日\"", u"[$-404]e\"年\"m\"月\"d\"日\"", u"m/d/yy",
    u"yyyy\"年\"m\"月\"d\"日\"", u"hh\"時\"mm\"分\"", u"hh\"時\"mm\"分\"ss\"秒\"", u"上午/下午hh\"時\"mm\"分\"",
    u"上午/下午hh\"時\"mm\"分\"ss\"秒\"", u"[$-404]e/m/d",
    u"[$-404]e/m/d", u"[$-404]e\"年\"m\"月\"d\"日\"", u"上午/下午hh\"時\"mm\"分\"", u"上午/下午hh\"時\"mm\"分\"ss\"秒\"",
    u"[$-404]e\"年\"m\"月\"d\"日\"", u"上午/下午hh\"時\"mm\"分\"", u"上午/下午hh\"時\"mm\"分\"ss\"秒\"", u"[$-404]e/m/d",
    u"[$-404]e\"年\"m\"月\"d\"日\""};
constexpr CountryCodes kJapanCodes = {
    u"[$-411]ge.m.d", u"[$-411]ggge\"年\"m\"月\"d\"日\"", u"[$-411]ggge\"年\"m\"月\"d\"日\"", u"m/d/yy",
    u"yyyy\"年\"m\"月\"d\"日\"", u"h\"時\"mm\"分\"", u"h\"時\"mm\"分\"ss\"秒\"", u"yyyy\"年\"m\"月\"",
    u"m\"月\"d\"日\"", u"[$-411]ge.m.d",
    u"[$-411]ge.m.d", u"[$-411]ggge\"年\"m\"月\"d\"日\"", u"yyyy\"年\"m\"月\"", u"m\"月\"d\"日\"",
    u"[$-411]ggge\"年\"m\"月\"d\"日\"", u"yyyy\"年\"m\"月\"", u"m\"月\"d\"日\"", u"[$-411]ge.m.d",
    u"[$-411]ggge\"年\"m\"月\"d\"日\""};
constexpr CountryCodes kKoreaCodes = {
    u"yyyy\"年\" mm\"月\" dd\"日\"", u"mm-dd", u"mm-dd", u"mm-dd-yy", u"yyyy\"년\" mm\"월\" dd\"일\"",
    u"h\"시\" mm\"분\"", u"h\"시\" mm\"분\" ss\"초\"", u"yyyy-mm-dd", u"yyyy-mm-dd", u"yyyy\"年\" mm\"月\" dd\"日\"",
    u"yyyy\"年\" mm\"月\" dd\"日\"", u"mm-dd", u"yyyy-mm-dd", u"yyyy-mm-dd", u"mm-dd", u"yyyy-mm-dd",
    u"yyyy-mm-dd", u"yyyy\"年\" mm\"月\" dd\"日\"", u"mm-dd"};

// Any telephone code not listed, 86 included, gets China's table; formatCountry relies on this by
// comparing the returned table's address with kChinaCodes.
const CountryCodes &countryCodes(int country)
{
    switch (country) {
    case 886: return kTaiwanCodes;
    case 81: return kJapanCodes;
    case 82: return kKoreaCodes;
    default: return kChinaCodes;
    }
}

Shows codeShows(const QString &code);

Shows builtInShows(int id, int country)
{
    // Example: id 31 in Japan reads index 4, "yyyy"年"m"月"d"日"", a Date; id 55 reads index 55 - 50
    // + 10 = 15, "yyyy"年"m"月"", also a Date.
    if (id >= 27 && id <= 36)
        return codeShows(QString::fromUtf16(countryCodes(country)[size_t(id - 27)]));
    if (id >= 50 && id <= 58)
        return codeShows(QString::fromUtf16(countryCodes(country)[size_t(id - 50 + 10)]));
    if (id >= 14 && id <= 17)
        return Shows::Date;
    if ((id >= 18 && id <= 21) || id == 45 || id == 47)
        return Shows::Time;
    if (id == 22)
        return Shows::DateTime;
    // Every id not matched above, including 46 and every id below 14, counts as a number.
    return Shows::Number;   // 46 "[h]:mm:ss" is elapsed time
}

// The format's first section with quoted texts, escaped characters, fills,
// paddings and the AM/PM markers taken out; brackets reduced to "[]" unless
// they hold an elapsed-time unit, which sets `elapsed`.
QString codeLetters(const QString &code, bool &elapsed)
{
    QString out;
    elapsed = false;
    // Only the first section counts: the loop stops at the first ';'. A quote without its closing
    // quote drops the rest of the code.
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const int end = code.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? int(code.size()) : end;
            continue;
        }
        // The character after a backslash, '_' or '*' is skipped with it, so "\d" adds no day
        // letter.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int end = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inner = code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1).toLower();
            // Elapsed only when the bracket holds one letter, h, m or s, repeated: "[h]" and
            // "[mm]" qualify; "[Red]" and "[$-411]" do not.
            if (!inner.isEmpty() &&
                std::all_of(inner.begin(), inner.end(), [&](QChar k) { return k == inner.at(0); }) &&
                (inner.at(0) == QLatin1Char('h') || inner.at(0) == QLatin1Char('m') || inner.at(0) == QLatin1Char('s')))
                elapsed = true;
            i = end < 0 ? int(code.size()) : end;
            continue;
        }
        // Lowercased so that "YYYY" and "yyyy" classify alike.
        out += c.toLower();
    }
    // Done after the loop because lowercasing turned "AM/PM" into "am/pm"; left in place, its 'm's
    // would be read as months.
    out.remove(QStringLiteral("am/pm"));
    out.remove(QStringLiteral("a/p"));
    out.remove(QStringLiteral("上午/下午"));
    out.remove(QStringLiteral("general"));
    return out;
}

// Only these letters are neighbours for an 'm' run; digits, separators and other letters are
// stepped over when codeShows looks for them.
bool isUnitLetter(QChar c)
{
    return c == QLatin1Char('y') || c == QLatin1Char('m') || c == QLatin1Char('d') || c == QLatin1Char('h') ||
           c == QLatin1Char('s');
}

Shows codeShows(const QString &formatCode)
{
    bool elapsed = false;
    const QString s = codeLetters(formatCode, elapsed);
    // An elapsed code is a Number before any letter is looked at, so "[h]:mm" never becomes a
    // Time.
    if (elapsed)
        return Shows::Number;
    bool date = false, time = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        } else if (c == QLatin1Char('m')) {
            // Minutes right after hours or right before seconds, months otherwise.
            int p = i - 1;
            while (p >= 0 && !isUnitLetter(s.at(p)))
                --p;
            int n = i;
            while (n < s.size() && s.at(n) == QLatin1Char('m'))
                ++n;
            const int runEnd = n;
            while (n < s.size() && !isUnitLetter(s.at(n)))
                ++n;
            const bool minute = (p >= 0 && s.at(p) == QLatin1Char('h')) || (n < s.size() && s.at(n) == QLatin1Char('s'));
            (minute ? time : date) = true;
            // Jumps past the whole run so that "mm" is classified once.
            i = runEnd - 1;
        }
    }
    // "yyyy-mm-dd hh:mm" sets both flags and becomes DateTime.
    if (date && time)
        return Shows::DateTime;
    if (date)
        return Shows::Date;
    if (time)
        return Shows::Time;
    return Shows::Number;
}

}  // namespace

// Regional first, then interface; a country that falls to China's table is passed over. Example:
// regional 1 with interface 81 gives 81, and so does regional 86 with interface 81; two countries
// without a table give kChina.
int formatCountry(int interfaceCountry, int regionalCountry)
{
    for (const int c : {regionalCountry, interfaceCountry})
        if (&countryCodes(c) != &kChinaCodes)
            return c;
    return kChina;
}

Shows formatShows(int formatId, const QString &formatCode, int country)
{
    // A non-empty code always wins over the id, so a file that redefines a built-in id is judged
    // by its own code.
    return formatCode.isEmpty() ? builtInShows(formatId, country) : codeShows(formatCode);
}

QVariant fromSerial(double serial, bool date1904, Shows shows)
{
    // Null for a Number format, NaN or infinity, a negative serial, or one at or above 2958466.
    if (shows == Shows::Number || !std::isfinite(serial) || serial < 0 || serial >= 2958466.0)
        return {};
    // To the second, as the formats show it.
    qint64 seconds = std::llround(serial * 86400.0);
    // A date alone is the day the serial falls in, not the nearest one.
    const qint64 days = shows == Shows::Date ? qint64(std::floor(serial)) : seconds / 86400;
    // Never negative, because serial was checked to be at least 0.
    const int secondOfDay = int(seconds % 86400);
    const QTime time = QTime(0, 0).addSecs(secondOfDay);
    // No whole day: a time of day, whatever the format (the 1900 system has
    // no day 0 to show).
    if (days == 0 && (shows == Shows::Time || !date1904))
        return time;
    QDate date;
    if (date1904) {
        // In the 1904 system serial 0 is 1 January 1904 itself, so days 0 reaches here for a Date
        // or DateTime.
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // The 1900 system counts a 29 February 1900 that never was: day 60.
        if (days == 60)
            return shows == Shows::Time ? QVariant(time) : QVariant();
        // Days 1 to 59 count from 31 December 1899, so 1 is 1 January 1900 and 59 is 28 February;
        // from 61 on they count from 30 December 1899 to absorb the missing day, so 61 is 1 March
        // 1900.
        date = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    }
    if (!date.isValid() || date.year() > 9999)
        return {};
    // A Date returns the date alone; a Time with a whole day and a DateTime both get the QDateTime
    // below.
    if (shows == Shows::Date)
        return date;
    // A time format keeps the date of a serial that has one: dropping it
    // would lose what a wrong guess of the format hides.
    return QDateTime(date, time);
}

}  // namespace ExcelDates
