// Pages seen as rows and columns, as the spreadsheet and word-processor outputs see them.
#include "report/pagegrid.h"

#include <gtest/gtest.h>

using namespace vsk;

namespace {

// The day/month layout in small: a heading above each month column (left-aligned, as designed)
// and right-aligned numbers below it, a title spanning several columns.
ReportPage dayMonthPage(const QString &title, int firstDay)
{
    // The three columns are the right-aligned day numbers ending at x 675, Jan values at 983-1433
    // and Feb values at 1442-1892. The headings start at other x positions than the values below
    // them, yet must fall into the same columns.
    ReportPage page;
    page.items.push_back(PageItem::makeText(500, 500, 5000, 200, title));
    page.items.push_back(PageItem::makeText(517, 800, 400, 180, QStringLiteral("2024")));
    page.items.push_back(PageItem::makeText(1042, 800, 400, 180, QStringLiteral("   Jan")));
    page.items.push_back(PageItem::makeText(1500, 800, 400, 180, QStringLiteral("   Feb")));
    // A ruled line carries no text and makes no row.
    page.items.push_back(PageItem::makeLine(500, 1000, 7000, 1000));
    for (int i = 0; i < 3; ++i) {
        const int y = 1100 + i * 180;
        // The day number ends at x 675, so it is placed 300 to the left of that with width 300 and
        // right alignment.
        page.items.push_back(PageItem::makeNumber(675 - 300, y, 300, 180, QString::number(firstDay + i),
                                                  firstDay + i, 0, {}, HAlign::Right));
        page.items.push_back(PageItem::makeNumber(983, y, 450, 180, QStringLiteral("12.50"), 12.5, 2));
        // The middle day has no Feb value, so that cell must come out empty.
        if (i != 1)
            page.items.push_back(PageItem::makeNumber(1442, y, 450, 180, QStringLiteral("3.00"), 3.0, 2));
    }
    return page;
}

TEST(PageGrid, RowsByBaselineAndColumnsAcrossPages)
{
    const ReportPage one = dayMonthPage(QStringLiteral("Day / Month Report"), 1);
    const ReportPage two = dayMonthPage(QStringLiteral("Day / Month Report (continued)"), 4);
    // Both pages are given together, so they share one set of columns.
    const PageGrid grid({&one, &two});

    ASSERT_EQ(grid.columns().size(), 3u);
    ASSERT_EQ(grid.pages().size(), 2u);
    for (const PageGrid::Page &page : grid.pages()) {
        ASSERT_EQ(page.rows.size(), 5u); // title, headings, three day lines; the rule is no row
        // The title spans the columns but stays in the first.
        EXPECT_EQ(PageGrid::cellText(page.rows[0].cells[0]), page.page->items[0].text);
        EXPECT_TRUE(page.rows[0].cells[1].empty());
        EXPECT_EQ(PageGrid::cellText(page.rows[1].cells[0]), QStringLiteral("2024"));
        EXPECT_EQ(PageGrid::cellText(page.rows[1].cells[1]), QStringLiteral("   Jan"));
        EXPECT_EQ(PageGrid::cellText(page.rows[1].cells[2]), QStringLiteral("   Feb"));
        for (int i = 0; i < 3; ++i) {
            const PageGrid::Row &row = page.rows[size_t(2 + i)];
            const PageItem *jan = PageGrid::cellNumber(row.cells[1]);
            ASSERT_NE(jan, nullptr);
            EXPECT_DOUBLE_EQ(*jan->number, 12.5);
            EXPECT_EQ(row.cells[2].empty(), i == 1);
        }
    }
    // The second page starts at day 4, so its first day line reads "4".
    EXPECT_EQ(PageGrid::cellText(grid.pages()[1].rows[2].cells[0]), QStringLiteral("4"));
}

TEST(PageGrid, TwoItemsInOneCellJoin)
{
    ReportPage page;
    page.items.push_back(PageItem::makeText(500, 500, 600, 200, QStringLiteral("as on :")));
    // This item sits 5 units lower than its neighbour and starts where that neighbour ends (500 +
    // 600 = 1100), yet both fall in the same row.
    page.items.push_back(PageItem::makeText(1100, 505, 900, 200, QStringLiteral("05/03/2024")));
    // At y 800 this text is well apart and forms the second row.
    page.items.push_back(PageItem::makeText(500, 800, 2000, 200, QStringLiteral("Demo Version")));
    const PageGrid grid({&page});
    ASSERT_EQ(grid.pages()[0].rows.size(), 2u);
    const PageGrid::Row &first = grid.pages()[0].rows[0];
    QStringList texts;
    for (const PageGrid::Cell &cell : first.cells) {
        if (!cell.empty())
            texts << PageGrid::cellText(cell);
    }
    // Each non-empty cell of the first row is collected, and the two texts must come out left to
    // right.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("as on :"), QStringLiteral("05/03/2024")}));
}

} // namespace
