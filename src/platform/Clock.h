#pragma once
#include <QDate>
#include <QDateTime>

// The program's clock: local date and time, fixed by tests. The SQL date()
// of every book connection reads it.
namespace Clock {

QDateTime now();
QDate today();
// Freezes the clock at the given local time; an invalid time restores the system clock.
void setNow(const QDateTime &fixed);
void reset();

}  // namespace Clock
