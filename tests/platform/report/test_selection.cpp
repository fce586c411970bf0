/*
 * Checks page selections: parse turns a text of single pages and ranges into a selection, or gives
 * none and fills the error, and resolve lists the chosen pages sorted, without repeats, within a
 * report's page count.
 */
#include "report/pageselection.h"

#include <gtest/gtest.h>

using vsk::PageSelection;

namespace {

struct SelectionCase {
    const char *text;
    int pageCount;
    bool valid;
    std::vector<int> pages;
};

TEST(PageSelection, ParsesRangeLists)
{
    // An empty text means every page and an open range such as "4-" runs to the last page;
    // "5,1-2,2" resolves to 1, 2, 5.
    const SelectionCase cases[] = {
        {"1-3,5", 6, true, {1, 2, 3, 5}},
        {"", 3, true, {1, 2, 3}},
        {" 2 , 4 ", 5, true, {2, 4}},
        {"4-", 6, true, {4, 5, 6}},
        {"5,1-2,2", 6, true, {1, 2, 5}},
        {"7", 6, true, {}}, // past the end: nothing of this report
        {"3-1", 6, false, {}},
        {"a", 6, false, {}},
        {"0", 6, false, {}},
        {"1,,2", 6, false, {}},
        {"-2", 6, false, {}},
        {"1-2-3", 6, false, {}},
    };
    for (const SelectionCase &c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto s = PageSelection::parse(QString::fromLatin1(c.text), &error);
        // A text that does not parse must also leave a non-empty error text.
        ASSERT_EQ(s.has_value(), c.valid);
        if (c.valid)
            EXPECT_EQ(s->resolve(c.pageCount), c.pages);
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PageSelection, MarkedPagesAndAll)
{
    EXPECT_EQ(PageSelection::of({3, 1}).resolve(4), (std::vector<int>{1, 3}));
    EXPECT_TRUE(PageSelection::of({}).resolve(4).empty());
    EXPECT_EQ(PageSelection::all().resolve(2), (std::vector<int>{1, 2}));
    EXPECT_TRUE(PageSelection::all().resolve(0).empty());
}

} // namespace
