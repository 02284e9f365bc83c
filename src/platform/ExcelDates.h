#pragma once
// Dates in workbooks are numbers (days since an epoch) that a number format
// shows as a date or a time. Both readers decide by these rules.
#include <QString>
#include <QVariant>

namespace ExcelDates {

enum class Shows { Number, Date, Time, DateTime };

// Built-in formats 27 to 36 and 50 to 58 differ by the country a workbook was
// made in (its telephone code, as the .xls COUNTRY record gives it): the
// tables of China, Taiwan, Japan and Korea; China's for any other country.
constexpr int kChina = 86;
// The country whose table a workbook follows, from the countries of its user
// interface and of its regional settings: the latter where it has a table.
int formatCountry(int interfaceCountry, int regionalCountry);

// What a cell with this format shows. formatCode is the file's own code for
// the id (empty for a built-in id the file does not define). Elapsed times
// ("[h]:mm") count as numbers: they are durations, not times of day.
Shows formatShows(int formatId, const QString &formatCode, int country = kChina);

// The date, time or date-time (QDate, QTime, QDateTime) that a serial shows in
// the 1900 or the 1904 date system, to the second; null when the serial is no
// date there (negative, beyond 9999, or the 1900 system's 29 February 1900).
// A serial with a whole day in a time format keeps its date (a date-time),
// and one below 1 in a date format of the 1900 system (which has no day 0)
// is its time of day.
QVariant fromSerial(double serial, bool date1904, Shows shows);

}  // namespace ExcelDates
