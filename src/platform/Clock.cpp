/*
 * Keeps an optional frozen local time under a mutex; now() returns it if set, else the system's
 * current time, and today() takes its date.
 */
#include "Clock.h"

#include <QMutex>

namespace {
QMutex gMutex;
QDateTime gFixed;
}  // namespace

namespace Clock {

QDateTime now()
{
    QMutexLocker lock(&gMutex);
    return gFixed.isValid() ? gFixed : QDateTime::currentDateTime();
}

QDate today() { return now().date(); }

void setNow(const QDateTime &fixed)
{
    QMutexLocker lock(&gMutex);
    gFixed = fixed.isValid() ? fixed.toLocalTime() : QDateTime();
}

void reset() { setNow({}); }

}  // namespace Clock
