#pragma once
// The runtime's standard date and time numbers, Gregorian calendar throughout.
// A day number counts days so that day 4 is 1 January 1801; 0 is no date. Valid days run from
// 1 January 1801 to 31 December 9999. A clock number is hundredths of a second since midnight
// plus one (1 is midnight); 0 is no time.
//
// The day numbers are the table layer's (storage/dates.h); the clock numbers live here.

#include "storage/dates.h"

#include <QTime>

namespace vsk::days {

using vsk::dateOf;
using vsk::dayNumber;
using vsk::isValidDayNumber;
using vsk::kFirstDay;
using vsk::kNoDate;
using vsk::today;

constexpr int kNoTime = 0;
constexpr int kClockPerDay = 8640000; // hundredths of a second in a day

// 0 for an invalid time.
int timeNumber(const QTime &time);
// An invalid QTime for 0 and for numbers past the end of the day.
QTime timeOf(int clockNumber);
int clockNow();

} // namespace vsk::days
