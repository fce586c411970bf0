// The year enquiry's work table and totals.

#include "capture/yearenquiry.h"
#include "datalib/threadcontext.h"
#include "storage/dates.h"
#include "support/damage.h"
#include "support/datafolder.h"

#include <gtest/gtest.h>

using fixture::DataFolder;

namespace {

int workRows(ThreadContext &ctx)
{
    return int(ctx.KDLTW.records());
}

TEST(YearEnquiry, AnEmptyYearGivesThirtyOneEmptyRowsAndZeroTotals)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2023, 3, 5, 4000); // another year
    auto ctx = data.context();
    YearEnquiry enquiry(*ctx);
    // Only the 2023 reading exists, so the year asked for has nothing in it: the 31 rows are still
    // built, and every cell of all twelve months and each month total read as zero.
    enquiry.fill(1, 1, 2024);
    EXPECT_EQ(workRows(*ctx), 31);
    for (int m = 1; m <= 12; ++m) {
        EXPECT_TRUE(enquiry.total(m).isZero()) << m;
        for (int d = 1; d <= 31; ++d)
            EXPECT_TRUE(enquiry.cell(d, m).reading.isZero());
    }
}

TEST(YearEnquiry, TwoReadingsOnADayAddUpWithTheLaterTypeAndBothCount)
{
    DataFolder data;
    // The two readings on 5 March add up: 4000 + 2500 as stored become 6.50 in the cell. The cell
    // takes the type of the later insert, 2, not the first's 1.
    data.addReading(1, 1, 1, 2024, 3, 5, 4000, 1);
    data.addReading(2, 1, 1, 2024, 3, 5, 2500, 2);
    // 29 February 2024 gets its own cell, and 1000 as stored reads as 1.00 there.
    data.addReading(3, 1, 1, 2024, 2, 29, 1000);
    data.addReading(4, 1, 2, 2024, 3, 6, 9000);  // another point
    data.addReading(5, 1, 1, 2025, 1, 1, 9000);  // the next year
    auto ctx = data.context();
    YearEnquiry enquiry(*ctx);
    enquiry.fill(1, 1, 2024);
    EXPECT_EQ(enquiry.cell(5, 3).reading, vsk::Decimal(650, 2));
    EXPECT_EQ(enquiry.cell(5, 3).type, 2);
    EXPECT_EQ(enquiry.total(3), vsk::Decimal(650, 2));
    EXPECT_EQ(enquiry.cell(29, 2).reading, vsk::Decimal(100, 2));
    EXPECT_TRUE(enquiry.cell(6, 3).reading.isZero());
    EXPECT_TRUE(enquiry.total(1).isZero());

    // Another point refills from empty rows.
    enquiry.fill(1, 2, 2024);
    // Refilling for point 2 leaves 31 rows rather than 62, and point 1's 5 March sum is gone from
    // the cells.
    EXPECT_EQ(workRows(*ctx), 31);
    EXPECT_TRUE(enquiry.cell(5, 3).reading.isZero());
    EXPECT_EQ(enquiry.cell(6, 3).reading, vsk::Decimal(900, 2));
}

// A year whose readings lie on damaged pages: the read error is shown, never a year short of
// its readings in its place.
TEST(YearEnquiry, ADamagedTableIsReportedNeverShownAsAnEmptyYear)
{
    DataFolder data;
    int tranNo = 0;
    // One reading for each day of 2024, 366 in all, so the table spans enough pages for its last
    // leaf to be damaged while earlier ones still read.
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= vsk::daysInMonth(2024, month); ++day)
            data.addReading(++tranNo, 1, 1, 2024, month, day, 1000);
    damage::pages(QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps")), QStringLiteral("KDL06"),
                  damage::Where::LastLeaf);
    vsk::RecordingMessages ui;
    auto ctx = data.context();
    YearEnquiry enquiry(*ctx);
    // fill reports the read failure by returning false, and the texts collected by ui mention both
    // malformed and backup.
    EXPECT_FALSE(enquiry.fill(1, 1, 2024));
    const QString shown = ui.texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QLatin1String("malformed")) && shown.contains(QLatin1String("backup"))) << shown.toStdString();
    // The months read before the damaged page are not shown as if they were the year.
    for (int month = 1; month <= 12; ++month) {
        EXPECT_TRUE(enquiry.total(month).isZero()) << month;
        EXPECT_TRUE(enquiry.cell(1, month).reading.isZero()) << month;
    }
}

TEST(YearEnquiry, ADayOfAThousandMillimetresOrMoreIsNeverDropped)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2024, 4, 10, 1200000); // 1200 mm: wider than the work table's column
    data.addReading(2, 1, 1, 2024, 4, 10, 5000, 3);
    data.addReading(3, 1, 1, 2024, 4, 11, 2000);
    auto ctx = data.context();
    YearEnquiry enquiry(*ctx);
    enquiry.fill(1, 1, 2024);
    EXPECT_EQ(workRows(*ctx), 31);
    // 1200000 + 5000 as stored sum to 1205.00, kept whole in the cell though it exceeds the
    // column. The total adds 2.00 from 11 April to give 1207.00.
    EXPECT_EQ(enquiry.cell(10, 4).reading, vsk::Decimal(120500, 2));
    EXPECT_EQ(enquiry.cell(10, 4).type, 3);
    EXPECT_EQ(enquiry.cell(11, 4).reading, vsk::Decimal(200, 2));
    EXPECT_EQ(enquiry.total(4), vsk::Decimal(120700, 2)) << "the cells add up to their total";
    // The work row is there, its cell at the column's largest value.
    ctx->TW = {};
    ctx->TW.DAG = 10;
    ASSERT_TRUE(ctx->KDLTW.get(TW_DAGKEY));
    EXPECT_EQ(ctx->TW.MMAPR.value(), vsk::Decimal(99999, 2));

    // clear zeroes cells and totals but leaves the 31 work rows in place.
    enquiry.clear();
    EXPECT_TRUE(enquiry.total(4).isZero());
    EXPECT_TRUE(enquiry.cell(10, 4).reading.isZero());
    EXPECT_EQ(workRows(*ctx), 31);
}

TEST(YearEnquiry, TwoEnquiriesAtOnceDoNotDisturbEachOther)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2024, 7, 1, 1000);
    data.addReading(2, 1, 2, 2024, 7, 1, 2000);
    auto first = data.context();
    auto second = data.context();
    YearEnquiry one(*first);
    YearEnquiry two(*second);
    // The fills interleave on separate contexts. Refilling the first after the second has filled
    // point 2 still leaves each with 31 rows and only its own point's 1.00 or 2.00.
    one.fill(1, 1, 2024);
    two.fill(1, 2, 2024);
    one.fill(1, 1, 2024);
    EXPECT_EQ(workRows(*first), 31);
    EXPECT_EQ(workRows(*second), 31);
    EXPECT_EQ(one.cell(1, 7).reading, vsk::Decimal(100, 2));
    EXPECT_EQ(two.cell(1, 7).reading, vsk::Decimal(200, 2));
    EXPECT_EQ(one.total(7), vsk::Decimal(100, 2));
    EXPECT_EQ(two.total(7), vsk::Decimal(200, 2));
}

} // namespace
