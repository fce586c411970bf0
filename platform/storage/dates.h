#pragma once
// The runtime's day numbers: day 4 is 1 January 1801, each later day adds one; 0 is no date.
// Gregorian calendar throughout; valid days run from 1 January 1801 to 31 December 9999.

#include <QDate>

namespace vsk {

constexpr qint32 kNoDate = 0;
constexpr qint32 kFirstDay = 4; // 1 January 1801

qint32 dayNumber(const QDate &date);            // 0 for an invalid date or one outside 1801..9999
qint32 dayNumber(int year, int month, int day); // 0 when that day does not exist
QDate dateOf(qint32 dayNumber);                 // invalid for 0 and every number outside the valid days
bool isValidDayNumber(qint32 dayNumber);
qint32 today();
// A day's year, month and day; all 0 for a number that is no valid day.
struct CivilDay {
    int year = 0, month = 0, day = 0;
};
CivilDay civilOf(qint32 dayNumber);
int yearOf(qint32 dayNumber);
int monthOf(qint32 dayNumber);
int dayOf(qint32 dayNumber);
int daysInMonth(int year, int month);
bool isLeapYear(int year);

} // namespace vsk
