#pragma once
// Dates in workbooks are numbers (days since an epoch) that a number format
// shows as a date or a time. Both readers decide by these rules.
#include <QString>
#include <QVariant>

namespace ExcelDates {

enum class Shows { Number, Date, Time, DateTime };

// What a cell with this format shows. formatCode is the file's own code for
// the id (empty for a built-in id the file does not define). Built-in ids
// include the Chinese date and time formats (27 to 36, 50 to 58). Elapsed
// times ("[h]:mm") count as numbers: they are durations, not times of day.
Shows formatShows(int formatId, const QString &formatCode);

// The date, time or date-time (QDate, QTime, QDateTime) that a serial shows in
// the 1900 or the 1904 date system, to the second; null when the serial is no
// date there (negative, beyond 9999, or the 1900 system's 29 February 1900).
QVariant fromSerial(double serial, bool date1904, Shows shows);

}  // namespace ExcelDates
