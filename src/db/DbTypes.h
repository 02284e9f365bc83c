#pragma once
// Declared column types of a book and how values are kept in SQLite: the
// Jet type names of the schema are parsed into DbColumnInfo, values are turned
// into their stored form (bound) and back (read) by the declared type.
#include "DbConnection.h"

#include <QByteArrayView>

namespace DbTypes {

// Fills type, width, precision and scale from a declared type such as
// "NVARCHAR(20)", "NUMERIC(19,4)", "MONEY", "SMALLDATETIME", "BIT".
// Unknown names give DbType::Null (read by storage class).
void parseDeclType(const QString &declType, DbColumnInfo &info);

// Stored text of dates: "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss", local time.
QString dateText(const QDate &d);
QString dateTimeText(const QDateTime &t);
// A stored date (text, or a julian day number from date arithmetic) read back:
// a QDate when it has no time of day, else a QDateTime. Null when unreadable.
QVariant parseStoredDate(QByteArrayView utf8);
// The same text taken apart, checked, without building Qt's date objects (a
// snapshot reads many). False when it is not a stored date.
struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool hasTime = false;   // a time of day was written, even 00:00:00
    qint64 julianDay() const;
    int msecsOfDay() const { return ((hour * 60 + minute) * 60 + second) * 1000; }
};
bool splitStoredDate(QByteArrayView utf8, DateParts &parts);
QVariant dateFromJulian(double julianDay);

}  // namespace DbTypes
