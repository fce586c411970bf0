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

namespace {

using Parts = CivilDay;

// By arithmetic on the Gregorian calendar's 400-year cycles: reports read these parts for every
// reading, and a conversion through QDate costs several times more.
Parts partsOf(qint32 n)
{
    if (!isValidDayNumber(n))
        return {};
    constexpr int kFromMarch0 = 657742 - kFirstDay; // days from 1 March of year 0 to 1 January 1801
    const int z = n + kFromMarch0;
    const int era = z / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int month = mp < 10 ? mp + 3 : mp - 9;
    return {era * 400 + yoe + (month <= 2), month, doy - (153 * mp + 2) / 5 + 1};
}

} // namespace

CivilDay civilOf(qint32 n)
{
    return partsOf(n);
}

int yearOf(qint32 n)
{
    return partsOf(n).year;
}

int monthOf(qint32 n)
{
    return partsOf(n).month;
}

int dayOf(qint32 n)
{
    return partsOf(n).day;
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
