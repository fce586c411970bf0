// The five-day period number against its rule, for every day of a common and a leap year.

#include "datalib/fcperiodno.h"
#include "storage/dates.h"

#include <gtest/gtest.h>

namespace {

// (day of the common year - 1) div 5 + 1, with 29 February in the period of 28 February.
int expectedPeriod(const QDate &d)
{
    const QDate common(2023, d.month(), d.month() == 2 && d.day() == 29 ? 28 : d.day());
    return (common.dayOfYear() - 1) / 5 + 1;
}

} // namespace

TEST(FcPeriodNo, EveryDayOfACommonAndALeapYearFollowsTheRule)
{
    for (int year : {2023, 2024}) {
        for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
            uint16_t period = 0;
            FCPERIODNO(vsk::dayNumber(d), period);
            ASSERT_EQ(period, expectedPeriod(d)) << d.toString(Qt::ISODate).toStdString();
        }
    }
}

TEST(FcPeriodNo, NamedDays)
{
    struct Case {
        int y, m, d, period;
    } cases[] = {
        {2023, 1, 1, 1},   {2023, 1, 5, 1},   {2023, 1, 6, 2},   {2023, 1, 31, 7},  {2023, 2, 4, 7},
        {2023, 2, 5, 8},   {2023, 2, 28, 12}, {2024, 2, 29, 12}, {2024, 3, 1, 12},  {2023, 3, 1, 12},
        {2024, 3, 2, 13},  {2023, 3, 31, 18}, {2023, 4, 1, 19},  {2023, 12, 27, 73}, {2024, 12, 31, 73},
        {1900, 3, 1, 12},  {1801, 1, 1, 1},
    };
    for (const Case &c : cases) {
        uint16_t period = 0;
        FCPERIODNO(vsk::dayNumber(c.y, c.m, c.d), period);
        EXPECT_EQ(period, c.period) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(FcPeriodNo, DateWithoutMonthAndDayLeavesThePeriod)
{
    for (int32_t date : {0, -5}) {
        uint16_t period = 41;
        FCPERIODNO(date, period);
        EXPECT_EQ(period, 41);
    }
}
