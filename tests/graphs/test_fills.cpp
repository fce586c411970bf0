// The report work table's fills, against hand-computed values.

#include "messages/messages.h"
#include "graphs/reportfills.h"
#include "reportfixture.h"
#include "storage/dates.h"

#include <gtest/gtest.h>

using fixture::cell;
using fixture::DataFolder;
using fixture::ReportContext;

namespace {

// months caps the count at 12 and keeps 0; month turns empty, zero and non-numeric text into 1,
// caps 13 at 12 and drops a leading space; fiveDayYears caps 9 at 8 and keeps 3.
TEST(ReportLimits, FieldsAreBroughtIntoRange)
{
    EXPECT_EQ(reportlimits::months(15), 12u);
    EXPECT_EQ(reportlimits::months(12), 12u);
    EXPECT_EQ(reportlimits::months(0), 0u);
    const std::vector<std::pair<QString, QString>> months = {
        {QString(), QStringLiteral("1")}, {QStringLiteral("0"), QStringLiteral("1")},
        {QStringLiteral("13"), QStringLiteral("12")}, {QStringLiteral(" 7"), QStringLiteral("7")},
        {QStringLiteral("x"), QStringLiteral("1")}};
    for (const auto &[in, out] : months)
        EXPECT_EQ(reportlimits::month(in), out) << in.toStdString();
    EXPECT_EQ(reportlimits::fiveDayYears(9), 8);
    EXPECT_EQ(reportlimits::fiveDayYears(3), 3);
}

TEST(DayMonthRange, EndsOnTheLastDayOfTheLastMonthByTheGregorianCalendar)
{
    struct Case {
        int month, year;
        quint32 months;
        QDate start, end;
    };
    // Each case gives a start month, year and month count with the expected first and last day;
    // for example, November 2023 for 3 months runs through November, December and January and ends
    // on 31 January 2024.
    const Case cases[] = {
        {11, 2023, 3, {2023, 11, 1}, {2024, 1, 31}},
        {3, 2023, 12, {2023, 3, 1}, {2024, 2, 29}},
        {3, 2099, 12, {2099, 3, 1}, {2100, 2, 28}}, // 2100 is no leap year
        {3, 2100, 12, {2100, 3, 1}, {2101, 2, 28}},
        {1, 2024, 1, {2024, 1, 1}, {2024, 1, 31}},
        {6, 2024, 15, {2024, 6, 1}, {2025, 5, 31}}, // at most 12 months
    };
    for (const Case &c : cases) {
        // dayMonthRange returns day numbers, and dateOf turns them back into QDates for the
        // comparison.
        const DayMonthRange r = dayMonthRange(c.month, c.year, c.months);
        EXPECT_EQ(vsk::dateOf(r.start), c.start) << c.month << "/" << c.year;
        EXPECT_EQ(vsk::dateOf(r.end), c.end) << c.month << "/" << c.year;
    }
    // No months: a range that ends before it starts, so nothing is read.
    const DayMonthRange none = dayMonthRange(1, 2024, 0);
    // With zero months the end comes before the start, and endYear is the year before the start
    // year (2023 for 2024).
    EXPECT_LT(none.end, none.start);
    EXPECT_EQ(none.endYear, 2023);
}

TEST(FillDayMonth, ReadingsGoToTheirDayAndMonthColumnAndADaysReadingsAreSummed)
{
    DataFolder data;
    // After the first number come the place, point, year, month, day and the reading in
    // thousandths, as the notes on the lines below show.
    data.addReading(1, 1, 1, 2023, 11, 5, 12500);
    data.addReading(2, 1, 1, 2023, 11, 5, 2000);   // a second reading that day
    data.addReading(3, 1, 1, 2023, 12, 31, 1234);  // 1.234 shows as 1.23
    data.addReading(4, 1, 1, 2024, 1, 1, 7000);    // January of the next year: column 3
    data.addReading(5, 1, 1, 2024, 2, 1, 9000);    // after the end
    data.addReading(6, 1, 1, 2023, 10, 31, 9000);  // before the start
    data.addReading(7, 1, 2, 2023, 11, 5, 9000);   // another point
    data.addReading(8, 2, 1, 2023, 11, 5, 9000);   // another place
    ReportContext ctx(data);
    // The range starts in November 2023, so November is column 1, December column 2 and January
    // 2024 column 3; there is one row for each day of the month, 31 in all.
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(11, 2023, 3)));
    EXPECT_EQ(ctx->KDW50.records(), 31);
    const Kdw50Record day5 = ctx.rowByDay(5);
    EXPECT_EQ(day5.PLEKNO, 1);
    EXPECT_EQ(day5.MEETPUNTNO, 1);
    // 12500 + 2000 thousandths on 5 November make 14.500, which shows as 14.50.
    EXPECT_EQ(cell(day5, 1), QStringLiteral("14.50"));
    EXPECT_EQ(cell(ctx.rowByDay(31), 2), QStringLiteral("1.23"));
    EXPECT_EQ(cell(ctx.rowByDay(1), 3), QStringLiteral("7.00"));
    EXPECT_EQ(cell(ctx.rowByDay(1), 4), QStringLiteral("0.00"));
    // Columns past the three months stay empty and show 0.00.
    EXPECT_EQ(cell(ctx.rowByDay(31), 12), QStringLiteral("0.00"));
}

TEST(FillDayMonth, ALeapFebruaryFillsDay29AndNoOtherPointCounts)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2024, 2, 29, 3000);
    data.addReading(2, 1, 1, 2024, 3, 1, 4000);    // the next season: not in the report
    data.addReading(3, 1, 3, 2024, 2, 29, 9000);
    ReportContext ctx(data);
    // The season runs from March 2023 to February 2024, so February is column 12, and its 29th day
    // exists because 2024 is a leap year.
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2023, 12)));
    EXPECT_EQ(cell(ctx.rowByDay(29), 12), QStringLiteral("3.00"));
    EXPECT_EQ(cell(ctx.rowByDay(30), 12), QStringLiteral("0.00"));
    // 1 March 2023 in column 1 has no reading; the 1 March 2024 reading falls after the end of the
    // range.
    EXPECT_EQ(cell(ctx.rowByDay(1), 1), QStringLiteral("0.00"));
}

TEST(FillDayMonth, NoMonthsOrNoPointGiveThirtyOneBlankRows)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2024, 1, 5, 3000);
    // Two ways of getting nothing: zero months for the right point, and twelve months for place 0
    // and point 0, which have no readings. Both still leave 31 rows.
    for (const auto &[place, point, months] : {std::tuple{1, 1, 0u}, std::tuple{0, 0, 12u}}) {
        ReportContext ctx(data);
        ASSERT_TRUE(fillDayMonth(*ctx, quint16(place), quint16(point), dayMonthRange(1, 2024, months)));
        EXPECT_EQ(ctx->KDW50.records(), 31);
        EXPECT_EQ(cell(ctx.rowByDay(5), 1), QStringLiteral("0.00"));
    }
}

TEST(FillMonthYear, SeasonsStartInTheChosenMonth)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2006, 2, 10, 5000);  // February 2006: season 2005, column 12
    data.addReading(2, 1, 1, 2006, 3, 10, 6000);  // March 2006: season 2006, column 1
    data.addReading(3, 1, 1, 2006, 3, 10, 1500);  // the same day: added
    data.addReading(4, 1, 1, 2008, 2, 28, 2000);  // the last month of the last season
    data.addReading(5, 1, 1, 2008, 3, 1, 9000);   // after the last season
    data.addReading(6, 1, 1, 2005, 2, 28, 9000);  // before the first
    data.addReading(7, 1, 2, 2006, 3, 10, 9000);  // another point
    ReportContext ctx(data);
    // Seasons begin in March, with three of them starting in 2005 (2005, 2006 and 2007), and each
    // reading belongs to the season of the March on or before it.
    ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 3, 2005, 3));
    // There is one row for each season.
    EXPECT_EQ(ctx->KDW50.records(), 3);
    const Kdw50Record y2005 = ctx.rowByYear(2005);
    EXPECT_EQ(cell(y2005, 12), QStringLiteral("5.00"));
    // JAARTOT holds the season's total: 6000 + 1500 in March 2006 give 7.50 for 2006, and the
    // single February readings give 5.00 and 2.00.
    EXPECT_EQ(vsk::Decimal(y2005.JAARTOT).toString(2), QStringLiteral("5.00"));
    const Kdw50Record y2006 = ctx.rowByYear(2006);
    EXPECT_EQ(cell(y2006, 1), QStringLiteral("7.50"));
    EXPECT_EQ(vsk::Decimal(y2006.JAARTOT).toString(2), QStringLiteral("7.50"));
    const Kdw50Record y2007 = ctx.rowByYear(2007);
    EXPECT_EQ(cell(y2007, 12), QStringLiteral("2.00"));
    EXPECT_EQ(vsk::Decimal(y2007.JAARTOT).toString(2), QStringLiteral("2.00"));
}

TEST(FillMonthYear, JanuaryGivesCalendarYearsAndNoYearsNoRows)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2019, 1, 1, 1000);
    data.addReading(2, 1, 1, 2020, 12, 31, 2000);
    data.addReading(3, 1, 1, 2021, 1, 1, 9000);
    data.addReading(4, 1, 1, 2020, 3, 15, 3000);
    {
        ReportContext ctx(data);
        // Starting in January, the seasons are the calendar years 2019 and 2020. The total for
        // 2020 is 3.00 from March plus 2.00 from December, which makes 5.00, and the 2021 reading
        // falls after the last season.
        ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 1, 2019, 2));
        EXPECT_EQ(cell(ctx.rowByYear(2019), 1), QStringLiteral("1.00"));
        EXPECT_EQ(cell(ctx.rowByYear(2020), 12), QStringLiteral("2.00"));
        EXPECT_EQ(vsk::Decimal(ctx.rowByYear(2020).JAARTOT).toString(2), QStringLiteral("5.00"));
    }
    {
        ReportContext ctx(data);
        ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 7, 2019, 2));
        // 15 March 2020 is the ninth month of the season from July 2019; 1 January 2021 the seventh
        // of the season 2020.
        EXPECT_EQ(cell(ctx.rowByYear(2019), 9), QStringLiteral("3.00"));
        EXPECT_EQ(cell(ctx.rowByYear(2020), 7), QStringLiteral("9.00"));
    }
    {
        ReportContext ctx(data);
        // Zero years give no rows at all, unlike the day-month fill, which keeps 31 blank rows.
        ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 7, 2019, 0));
        EXPECT_EQ(ctx->KDW50.records(), 0);
    }
    {
        ReportContext ctx(data);
        // Ten seasons from 2010 give ten rows even though no reading falls in any of them.
        ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 1, 2010, 10));
        EXPECT_EQ(ctx->KDW50.records(), 10);
    }
}

TEST(FillFiveDay, PeriodsByYearWithTheStoredPeriod)
{
    DataFolder data;
    // These rows go to the current folder's periods table: periods 10 and 11 get descriptions, and
    // 12 does not.
    fixture::addPeriods({{10, QStringLiteral("15 Feb - 19 Feb")}, {11, QStringLiteral("20 Feb - 24 Feb")}});
    data.addReading(1, 1, 1, 2020, 2, 29, 4000);  // leap day: period 12
    data.addReading(2, 1, 1, 2020, 2, 15, 1000);  // period 10
    data.addReading(3, 1, 1, 2020, 2, 16, 2500);  // period 10 again: added
    data.addReading(4, 1, 1, 2022, 2, 20, 3000);  // period 11, third year
    data.addReading(5, 1, 1, 2023, 2, 20, 9000);  // after the third year
    data.addReading(6, 1, 1, 2021, 3, 10, 9000);  // a period after the last
    data.addReading(7, 1, 2, 2020, 2, 15, 9000);  // another point
    ReportContext ctx(data);
    // Periods 10 to 12 are read for 2020, 2021 and 2022, so 2020 is column 1 and 2022 is column 3;
    // the table still gets 73 rows, one for each period of a year.
    ASSERT_TRUE(fillFiveDay(*ctx, 1, 1, 10, 12, 2020, 3));
    EXPECT_EQ(ctx->KDW50.records(), 73);
    const Kdw50Record p10 = ctx.rowByDay(10);
    EXPECT_EQ(p10.SORTFIELD.str(), QStringLiteral("15 Feb - 19 Feb"));
    // 1000 + 2500 thousandths in period 10 of 2020 make 3.50.
    EXPECT_EQ(cell(p10, 1), QStringLiteral("3.50"));
    EXPECT_EQ(cell(ctx.rowByDay(11), 3), QStringLiteral("3.00"));
    EXPECT_EQ(cell(ctx.rowByDay(12), 1), QStringLiteral("4.00"));
    EXPECT_TRUE(ctx.rowByDay(12).SORTFIELD.str().isEmpty()); // not in the periods table
    EXPECT_EQ(cell(ctx.rowByDay(14), 2), QStringLiteral("0.00"));
    EXPECT_EQ(cell(ctx.rowByDay(1), 4), QStringLiteral("0.00"));
}

TEST(FillFiveDay, PeriodSeventyThreeAndNoYears)
{
    DataFolder data;
    fixture::addPeriods({{73, QStringLiteral("27 Dec - 31 Dec")}});
    data.addReading(1, 1, 1, 2020, 12, 31, 4000);
    {
        ReportContext ctx(data);
        // Periods 1 to 73 of 2020 alone, where 31 December falls in period 73.
        ASSERT_TRUE(fillFiveDay(*ctx, 1, 1, 1, 73, 2020, 1));
        EXPECT_EQ(cell(ctx.rowByDay(73), 1), QStringLiteral("4.00"));
        EXPECT_EQ(ctx.rowByDay(73).SORTFIELD.str(), QStringLiteral("27 Dec - 31 Dec"));
    }
    {
        ReportContext ctx(data);
        // With no years, the 73 rows are still written, all of them blank.
        ASSERT_TRUE(fillFiveDay(*ctx, 1, 1, 1, 73, 2020, 0));
        EXPECT_EQ(ctx->KDW50.records(), 73);
        EXPECT_EQ(cell(ctx.rowByDay(73), 1), QStringLiteral("0.00"));
    }
}

TEST(ReportFills, AWriteErrorIsReportedAndTheFillFails)
{
    // Eleven readings of 9999.999 on one day are more than a work cell holds (99999.99).
    DataFolder data;
    // Each reading is 9999999 thousandths, and eleven of them on one day sum to 109999.989, more
    // than the 99999.99 a cell holds.
    for (int i = 1; i <= 11; ++i)
        data.addReading(i, 1, 1, 2024, 1, 5, 9999999);
    vsk::RecordingMessages ui;
    ReportContext ctx(data);
    EXPECT_FALSE(fillDayMonth(*ctx, 1, 1, dayMonthRange(1, 2024, 12)));
    EXPECT_FALSE(fillMonthYear(*ctx, 1, 1, 1, 2024, 1));
    EXPECT_FALSE(fillFiveDay(*ctx, 1, 1, 1, 73, 2024, 1));
    // Each of the three failing fills shows one message, and the recording sink keeps all three.
    EXPECT_EQ(ui.shown.size(), 3u);
}

TEST(ReportFills, TwoWindowsFillTheirOwnWorkTables)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2024, 1, 5, 3000);
    data.addReading(2, 1, 2, 2024, 1, 5, 6000);
    // Two contexts over one folder each get their own in-memory work table, so filling one for
    // point 1 and the other for point 2 leaves each with only its own reading.
    ReportContext one(data);
    ReportContext two(data);
    ASSERT_TRUE(fillDayMonth(*one, 1, 1, dayMonthRange(1, 2024, 1)));
    ASSERT_TRUE(fillDayMonth(*two, 1, 2, dayMonthRange(1, 2024, 1)));
    EXPECT_EQ(one->KDW50.records(), 31);
    EXPECT_EQ(two->KDW50.records(), 31);
    EXPECT_EQ(cell(one.rowByDay(5), 1), QStringLiteral("3.00"));
    EXPECT_EQ(cell(two.rowByDay(5), 1), QStringLiteral("6.00"));
}

} // namespace

namespace {

TEST(ReportFills, EmptyingTheWorkTableNeverHoldsUpCapture)
{
    DataFolder data;
    ReportContext report(data);
    // The work table's transaction is open, as while FCCLEARWORK runs ...
    ASSERT_TRUE(report->connection().logout(1, {&report->KDW50}));
    ASSERT_TRUE(report->KDW50.empty());
    // ... and a reading is still saved at once by another window.
    auto capture = data.context();
    ASSERT_TRUE(capture->KDL06.open());
    ASSERT_TRUE(capture->connection().logout(0, {&capture->KDL06}));
    capture->R06 = {};
    capture->R06.TRANNO = 1;
    capture->R06.PLEKNO = 1;
    capture->R06.MEETPUNTNO = 1;
    // dayNumber turns the date into the day number that VESKDATUM stores.
    capture->R06.VESKDATUM = vsk::dayNumber(2024, 1, 5);
    EXPECT_TRUE(capture->KDL06.add());
    // The capture transaction covers KDL06 only, so it commits while the report's transaction over
    // KDW50 is still open, and the report then commits after it.
    EXPECT_TRUE(capture->connection().commit());
    EXPECT_TRUE(report->connection().commit());
}

} // namespace
