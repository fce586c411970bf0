#include "storage/dates.h"

namespace vsk {

namespace {
// Julian day of 1 January 1801 minus the runtime's day number of that date.
const qint64 kOffset = QDate(1801, 1, 1).toJulianDay() - 4;
} // namespace

qint32 dayNumber(const QDate &date)
{
    if (!date.isValid())
        return kNoDate;
    const qint64 n = date.toJulianDay() - kOffset;
    return n > 0 && n <= INT32_MAX ? qint32(n) : kNoDate;
}

qint32 dayNumber(int year, int month, int day)
{
    return dayNumber(QDate(year, month, day));
}

QDate dateOf(qint32 dayNumber)
{
    if (dayNumber <= 0)
        return QDate();
    return QDate::fromJulianDay(dayNumber + kOffset);
}

qint32 today()
{
    return dayNumber(QDate::currentDate());
}

int yearOf(qint32 n)
{
    return dateOf(n).year();
}

int monthOf(qint32 n)
{
    return dateOf(n).month();
}

int dayOf(qint32 n)
{
    return dateOf(n).day();
}

bool isLeapYear(int year)
{
    return QDate::isLeapYear(year);
}

int daysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

} // namespace vsk
