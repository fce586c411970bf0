#include "storage/dates.h"

namespace vsk {

namespace {

// Julian day of 1 January 1801 minus the runtime's day number of that date.
qint64 julianOffset()
{
    static const qint64 offset = QDate(1801, 1, 1).toJulianDay() - kFirstDay;
    return offset;
}

qint32 lastDay()
{
    static const qint32 last = qint32(QDate(9999, 12, 31).toJulianDay() - julianOffset());
    return last;
}

} // namespace

qint32 dayNumber(const QDate &date)
{
    if (!date.isValid() || date.year() < 1801 || date.year() > 9999)
        return kNoDate;
    return qint32(date.toJulianDay() - julianOffset());
}

bool isValidDayNumber(qint32 dayNumber)
{
    return dayNumber >= kFirstDay && dayNumber <= lastDay();
}

qint32 dayNumber(int year, int month, int day)
{
    return dayNumber(QDate(year, month, day));
}

QDate dateOf(qint32 dayNumber)
{
    if (!isValidDayNumber(dayNumber))
        return QDate();
    return QDate::fromJulianDay(dayNumber + julianOffset());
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
