// The date picker: its moves as logic, and its window answering OK and Cancel.

#include "datalib/calendar.h"
#include "storage/dates.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using vsk::dayNumber;

TEST(CalendarModel, MovesTheWorkingDate)
{
    struct Case {
        const char *name;
        void (CalendarModel::*move)();
        QDate from, to;
    } cases[] = {
        {"next year", &CalendarModel::nextYear, {1996, 2, 29}, {1997, 3, 1}},
        {"previous year", &CalendarModel::previousYear, {1996, 5, 10}, {1995, 5, 10}},
        {"next month from December", &CalendarModel::nextMonth, {1995, 12, 15}, {1996, 1, 15}},
        {"previous month from January", &CalendarModel::previousMonth, {1996, 1, 15}, {1995, 12, 15}},
        {"next month past the month's end", &CalendarModel::nextMonth, {1995, 1, 31}, {1995, 3, 3}},
        {"next week", &CalendarModel::nextWeek, {1995, 12, 28}, {1996, 1, 4}},
        {"previous week", &CalendarModel::previousWeek, {1996, 3, 5}, {1996, 2, 27}},
        {"next day", &CalendarModel::nextDay, {1996, 2, 28}, {1996, 2, 29}},
        {"previous day", &CalendarModel::previousDay, {1996, 3, 1}, {1996, 2, 29}},
    };
    // Each case starts a model at its date, calls the move through a member-function pointer and
    // compares the result. A day missing from the target month runs on, so 29 February 1996 plus a
    // year is 1 March 1997, and 31 January plus a month is 3 March.
    for (const Case &c : cases) {
        CalendarModel m(dayNumber(c.from));
        (m.*c.move)();
        EXPECT_EQ(vsk::dateOf(m.date()), c.to) << c.name;
    }
}

TEST(CalendarModel, ListsDaysFromSundayAndChoosesCells)
{
    // Cells run from Sunday. With 1 February 1996 a Thursday, index 4 holds day 1 and index 32 day
    // 29, padding cells hold 0, and the 14th is marked at 4 + 13.
    CalendarModel m(dayNumber(1996, 2, 14)); // February 1996 starts on a Thursday
    const auto cells = m.cells();
    EXPECT_EQ(cells[3], 0);
    EXPECT_EQ(cells[4], 1);
    EXPECT_EQ(cells[4 + 28], 29);
    EXPECT_EQ(cells[4 + 29], 0);
    EXPECT_EQ(m.markedCell(), 4 + 13);
    // Choosing a padding cell is refused; choosing cell 32 sets 29 February.
    EXPECT_FALSE(m.chooseCell(0));
    EXPECT_TRUE(m.chooseCell(4 + 28));
    EXPECT_EQ(vsk::dateOf(m.date()), QDate(1996, 2, 29));
    m.setYear(1995); // 29 February 1995 runs into March
    EXPECT_EQ(vsk::dateOf(m.date()), QDate(1995, 3, 1));
    // The day is kept across a month change, so 1 March 1995 becomes 1 December 1995.
    m.setMonth(12);
    EXPECT_EQ(vsk::dateOf(m.date()), QDate(1995, 12, 1));
}

// The picker takes the caller's date only between day numbers 4 and 73000 (13 November 1999).
TEST(CalendarModel, DatesOutsideTheRangeStartAtToday)
{
    // Day numbers above 73000 or below 4 give today instead; 73000 itself is kept.
    for (int32_t d : {80000, 0, 3, -1})
        EXPECT_EQ(CalendarModel(d).date(), vsk::today()) << d;
    EXPECT_EQ(CalendarModel(73000).date(), 73000);
    // The years offered run from a hundred before to a hundred after the working year, in order.
    const QStringList years = CalendarModel(dayNumber(1990, 6, 1)).years();
    EXPECT_EQ(years.first(), QStringLiteral("1890"));
    EXPECT_EQ(years.last(), QStringLiteral("2090"));
    EXPECT_TRUE(std::is_sorted(years.begin(), years.end()));
}

TEST(CalendarWindow, OkReturnsTheChosenDateAndCancelKeepsTheCallers)
{
    int32_t date = dayNumber(1996, 2, 14);
    // The zero-delay timer runs once CALENDAR's modal window is active. It checks the status line,
    // moves one day and clicks OK, so CALENDAR returns 1 and writes 15 February back into date.
    QTimer::singleShot(0, [] {
        auto *w = qobject_cast<CalendarWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("?StatusBar"))->text(), QStringLiteral("February 14, 1996"));
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("?NextDay")), Qt::LeftButton);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("?OkButton")), Qt::LeftButton);
    });
    EXPECT_EQ(CALENDAR(QStringLiteral("Pick"), date), 1);
    EXPECT_EQ(vsk::dateOf(date), QDate(1996, 2, 15));

    // This time the year moves forward but Cancel is clicked, so CALENDAR returns 0 and date keeps
    // 15 February.
    QTimer::singleShot(0, [] {
        auto *w = qobject_cast<CalendarWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Pick"));
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("?NextYear")), Qt::LeftButton);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("?CancelButton")), Qt::LeftButton);
    });
    EXPECT_EQ(CALENDAR(QStringLiteral("Pick"), date), 0);
    EXPECT_EQ(vsk::dateOf(date), QDate(1996, 2, 15));
}

TEST(CalendarWindow, DoubleClickOnADayAccepts)
{
    int32_t date = dayNumber(1996, 2, 14);
    QTimer::singleShot(0, [] {
        auto *w = qobject_cast<CalendarWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        // Cell 9 is five past cell 4, which holds the 1st, so double-clicking it accepts 5
        // February without pressing OK.
        QTest::mouseDClick(w->findChild<QLabel *>(QStringLiteral("?Cell9")), Qt::LeftButton);
    });
    EXPECT_EQ(CALENDAR(QString(), date), 1);
    EXPECT_EQ(vsk::dateOf(date), QDate(1996, 2, 5));
}
