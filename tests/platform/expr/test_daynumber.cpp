/*
 * Checks the day and clock numbering. Day 4 is 1 January 1801 and day 2994626 is 31 December 9999;
 * numbers outside that range give invalid dates, and dates outside it give kNoDate. Leap years
 * follow the Gregorian rule. Clock numbers count hundredths of a second since midnight plus one,
 * so midnight is 1 and timeOf(0) is no time.
 */
#include "expr/daynumber.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace days = vsk::days;

TEST(DayNumber, FixedPoints)
{
    EXPECT_EQ(days::dayNumber(QDate(1801, 1, 1)), 4);
    EXPECT_EQ(days::dateOf(4), QDate(1801, 1, 1));
    EXPECT_EQ(days::dayNumber(2000, 1, 1), 72687);
    EXPECT_EQ(days::dayNumber(2026, 1, 15), 82198);
    EXPECT_EQ(days::dayNumber(9999, 12, 31), 2994626);
    // The calendar grid puts a day in the column of its number modulo 7, 0 being Sunday.
    EXPECT_EQ(4 % 7, QDate(1801, 1, 1).dayOfWeek()); // a Thursday
    // 18 January 2026 is day 82201, which is 7 times 11743.
    EXPECT_EQ(days::dayNumber(2026, 1, 18) % 7, 0);  // a Sunday
}

TEST(DayNumber, NoDateAndTheEdgesOfTheRange)
{
    EXPECT_FALSE(days::dateOf(0).isValid());
    EXPECT_FALSE(days::dateOf(3).isValid()); // 31 December 1800
    EXPECT_FALSE(days::dateOf(-5).isValid());
    EXPECT_FALSE(days::dateOf(2994627).isValid());
    EXPECT_EQ(days::dayNumber(QDate()), days::kNoDate);
    EXPECT_EQ(days::dayNumber(1800, 12, 31), days::kNoDate);
    EXPECT_EQ(days::dayNumber(10000, 1, 1), days::kNoDate);
    EXPECT_TRUE(days::isValidDayNumber(4));
    EXPECT_FALSE(days::isValidDayNumber(0));
}

TEST(DayNumber, GregorianLeapYears)
{
    EXPECT_NE(days::dayNumber(2024, 2, 29), days::kNoDate);
    EXPECT_NE(days::dayNumber(2000, 2, 29), days::kNoDate);
    EXPECT_EQ(days::dayNumber(2100, 2, 29), days::kNoDate);
    EXPECT_EQ(days::dayNumber(1900, 2, 29), days::kNoDate);
    // 2024 is a leap year, so 28 February is followed by 29 February and then 1 March, two days
    // apart. 2100 is not a leap year, so the gap is one day.
    EXPECT_EQ(days::dayNumber(2024, 3, 1) - days::dayNumber(2024, 2, 28), 2);
    EXPECT_EQ(days::dayNumber(2100, 3, 1) - days::dayNumber(2100, 2, 28), 1);
}

TEST(DayNumber, EveryDayRoundTripsAndFollowsItsPredecessor)
{
    QDate expected(1801, 1, 1);
    // Every number in the range is compared with a QDate stepped one day at a time from 1801, so
    // any gap or repeat in the mapping fails at its number.
    for (int n = 4; n <= 2994626; ++n) {
        const QDate d = days::dateOf(n);
        ASSERT_EQ(d, expected) << n;
        ASSERT_EQ(days::dayNumber(d), n);
        expected = expected.addDays(1);
    }
}

TEST(DayNumber, Today)
{
    const int before = days::dayNumber(QDate::currentDate());
    const int t = days::today();
    EXPECT_TRUE(t == before || t == before + 1); // midnight may pass between the two calls
}

TEST(ClockNumber, HundredthsSinceMidnightPlusOne)
{
    EXPECT_EQ(days::timeNumber(QTime(0, 0)), 1);
    // 17:30 is 63000 seconds, or 6300000 hundredths, and adding one gives 6300001.
    EXPECT_EQ(days::timeNumber(QTime(17, 30)), 6300001);
    EXPECT_EQ(days::timeNumber(QTime(23, 59, 59, 990)), 8640000);
    EXPECT_EQ(days::timeNumber(QTime()), days::kNoTime);
    EXPECT_EQ(days::timeOf(6300001), QTime(17, 30));
    EXPECT_FALSE(days::timeOf(0).isValid());
    EXPECT_FALSE(days::timeOf(8640001).isValid());
}
