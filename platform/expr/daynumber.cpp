/*
 * Converts QTime to and from clock numbers, hundredths of a second since midnight plus one;
 * 00:00:01.50 gives 1500 / 10 + 1 = 151.
 */
#include "expr/daynumber.h"

namespace vsk::days {

int timeNumber(const QTime &time)
{
    if (!time.isValid())
        return kNoTime;
    return time.msecsSinceStartOfDay() / 10 + 1;
}

QTime timeOf(int clockNumber)
{
    if (clockNumber < 1 || clockNumber > kClockPerDay)
        return QTime();
    return QTime::fromMSecsSinceStartOfDay((clockNumber - 1) * 10);
}

int clockNow()
{
    return timeNumber(QTime::currentTime());
}

} // namespace vsk::days
