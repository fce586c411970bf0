// Building pages from bands: pagination, the page header and footer on every page, values read
// when a band prints, page numbers.
#include "report/bandreport.h"

#include <gtest/gtest.h>

using namespace vsk;

namespace {

// Returns the first text item whose text matches exactly, or nullptr; the pointer points into
// page.items and is only valid while that page lives.
const PageItem *findText(const ReportPage &page, const QString &text)
{
    for (const PageItem &item : page.items) {
        if (item.kind == PageItem::Kind::Text && item.text == text)
            return &item;
    }
    return nullptr;
}

// Collects every text item whose text starts with the prefix, in the page's item order, so callers
// can check both count and sequence.
std::vector<const PageItem *> itemsStartingWith(const ReportPage &page, const QString &prefix)
{
    std::vector<const PageItem *> out;
    for (const PageItem &item : page.items) {
        if (item.kind == PageItem::Kind::Text && item.text.startsWith(prefix))
            out.push_back(&item);
    }
    return out;
}

// Letter paper, half-inch margins, a 1000 header and a 300 footer: 8700 of body, so 43 detail
// bands of 200 on a page.
struct LongRun : ::testing::Test {
    BandReport report;
    // Shared with the field lambdas below, which read it each time the band prints, so a test sets
    // it before every print.
    int row = 0;
    // Points at a band owned by report; set in SetUp and valid for the fixture's lifetime.
    Band *detail = nullptr;

    void SetUp() override
    {
        report.setPaper(PaperLetter);
        report.setMargins(500, 500, 500, 500);
        Band &header = report.pageHeader();
        header.setHeight(1000);
        header.addText(0, 0, 4000, 250, QStringLiteral("Day / Month Report"), TextStyle{QStringLiteral("Arial"), 12, true});
        // %1 is this page's number and %2 the total page count, so the text can only be filled in
        // once finish knows how many pages there are.
        header.addPageNumber(5000, 0, 2000, 200, QStringLiteral("Page %1 of %2"));
        header.addLine(0, 900, 7500, 900);
        Band &footer = report.pageFooter();
        footer.setHeight(300);
        footer.addPageNumber(3000, 50, 1500, 200, QStringLiteral("- %1 -"), {}, HAlign::Center);
        detail = &report.addBand(QStringLiteral("Detail"), 200);
        // Each lambda captures this and reads row at print time, not when the field is added.
        detail->addField(0, 0, 1000, 200, QStringLiteral("@s20"), [this] { return QStringLiteral("Row %1").arg(row); });
        detail->addField(1500, 0, 800, 200, QStringLiteral("@n7.2"), [this] { return row * 1.5; });
    }
};

TEST_F(LongRun, RepeatsTheHeaderOnEveryPageAndKeepsTheOrder)
{
    // 11000 of letter height minus 500 top and 500 bottom margin, the 1000 header and the 300
    // footer leaves 8700 of body.
    EXPECT_EQ(report.bodyHeight(), 11000 - 1000 - 1000 - 300);
    for (row = 1; row <= 100; ++row)
        report.print(*detail);
    const PageList pages = report.finish();
    ASSERT_EQ(pages.size(), 3u); // 43 + 43 + 14

    // Counts rows across all pages, so a row lost, repeated or reordered at a page break fails the
    // check on its text.
    int expected = 1;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        const ReportPage &page = pages[p];
        const PageItem *title = findText(page, QStringLiteral("Day / Month Report"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->y, 500);
        EXPECT_TRUE(title->font.bold);
        EXPECT_NE(findText(page, QStringLiteral("Page %1 of 3").arg(p + 1)), nullptr);
        const PageItem *foot = findText(page, QStringLiteral("- %1 -").arg(p + 1));
        ASSERT_NE(foot, nullptr);
        // The bottom margin puts the footer band's top at 11000 - 500 - 300 = 10200, and its item
        // sits 50 below that, at 10250.
        EXPECT_EQ(foot->y, 11000 - 500 - 300 + 50);

        // Reset per page, because rows on a new page start again just below the header.
        int lastY = 0;
        for (const PageItem *item : itemsStartingWith(page, QStringLiteral("Row "))) {
            EXPECT_EQ(item->text, QStringLiteral("Row %1").arg(expected));
            EXPECT_GT(item->y, lastY);
            EXPECT_GE(item->y, 1500);                   // below the header
            EXPECT_LE(item->y + 200, 11000 - 500 - 300); // above the footer
            lastY = item->y;
            ++expected;
        }
    }
    // Reaching 101 means rows 1 to 100 each appeared exactly once.
    EXPECT_EQ(expected, 101);
}

TEST_F(LongRun, FieldsTakeTheirValuesWhenTheBandPrints)
{
    row = 3;
    report.print(*detail);
    row = 4;
    report.print(*detail);
    const PageList pages = report.finish();
    ASSERT_EQ(pages.size(), 1u);
    // Row 3 gives 3 * 1.5 = 4.5, shown as "4.50" by @n7.2; row 4 gives 6.00.
    const PageItem *three = findText(pages[0], QStringLiteral("4.50"));
    const PageItem *four = findText(pages[0], QStringLiteral("6.00"));
    ASSERT_NE(three, nullptr);
    ASSERT_NE(four, nullptr);
    // Consecutive prints of the same band stack one band height, 200, apart.
    EXPECT_EQ(four->y - three->y, 200);
    // The number's item carries the value it shows, right-aligned in its box.
    ASSERT_TRUE(three->number.has_value());
    EXPECT_DOUBLE_EQ(*three->number, 4.5);
    EXPECT_EQ(three->decimals, 2);
    EXPECT_EQ(three->align, HAlign::Right);
    // Item coordinates are relative to the page's left margin: 500 + 1500.
    EXPECT_EQ(three->x, 500 + 1500);
}

TEST_F(LongRun, NewPageAndOversizedBands)
{
    row = 1;
    report.print(*detail);
    report.newPage();
    report.newPage(); // asking twice makes one break
    report.print(*detail);
    Band &huge = report.addBand(QStringLiteral("Huge"), 20000);
    huge.addText(0, 0, 1000, 200, QStringLiteral("Huge band"));
    report.print(huge); // taller than any page: alone on a page of its own, no endless paging
    report.print(*detail);
    const PageList pages = report.finish();
    // Pages are row 1, row 1 after the single break, the huge band alone, and row 1 again, so the
    // oversized band forces a break both before and after itself.
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(itemsStartingWith(pages[0], QStringLiteral("Row ")).size(), 1u);
    EXPECT_EQ(itemsStartingWith(pages[1], QStringLiteral("Row ")).size(), 1u);
    EXPECT_NE(findText(pages[2], QStringLiteral("Huge band")), nullptr);
    EXPECT_EQ(itemsStartingWith(pages[3], QStringLiteral("Row ")).size(), 1u);
    EXPECT_NE(findText(pages[3], QStringLiteral("Page 4 of 4")), nullptr);
}

TEST_F(LongRun, FinishHandsOverAndStartsAfresh)
{
    // No page exists until something prints; the first print opens page 1.
    EXPECT_EQ(report.pageNumber(), 0);
    EXPECT_TRUE(report.finish().empty()); // nothing printed: no pages
    row = 1;
    report.print(*detail);
    EXPECT_EQ(report.pageNumber(), 1);
    // The body ends at 11000 - 500 - 300 = 10200, and the header ends at 1500. One 200 detail band
    // leaves 10200 - 1500 - 200 = 8500.
    EXPECT_EQ(report.remaining(), 11000 - 500 - 300 - 1500 - 200);
    EXPECT_EQ(report.finish().size(), 1u);
    report.print(*detail);
    // finish clears the state, so numbering and the %2 total restart: a single page reads "Page 1
    // of 1".
    const PageList again = report.finish();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(findText(again[0], QStringLiteral("Page 1 of 1")), nullptr);
}

TEST(BandReport, BlankNumbersHiddenItemsAndLandscape)
{
    BandReport report;
    report.setPaper(PaperA4, PageOrientation::Landscape);
    Band &band = report.addBand(QStringLiteral("Detail"), 200);
    // The b suffix blanks a zero value, so this field contributes no text at all.
    band.addField(0, 0, 800, 200, QStringLiteral("@n7.2b"), [] { return 0.0; });
    // A zero width makes the field take the width of its picture, which is checked below.
    band.addField(1000, 0, 0, 200, QStringLiteral("@n7.2b"), [] { return 2.0; });
    BandItem &hidden = band.addText(2000, 0, 800, 200, QStringLiteral("hidden"));
    // A hidden item prints nothing, so "hidden" must be absent from the page.
    hidden.visible = false;
    // A box is not a text item, so texts() leaves it out.
    band.addBox(0, 0, 500, 100, 10, Qt::gray);
    report.print(band);
    const PageList pages = report.finish();
    ASSERT_EQ(pages.size(), 1u);
    const ReportPage &page = pages[0];
    // Landscape swaps the paper's width and height.
    EXPECT_EQ(page.width(), PaperA4.height());
    EXPECT_EQ(page.height(), PaperA4.width());
    ASSERT_EQ(page.texts(), QStringList{QStringLiteral("2.00")});
    const PageItem *two = findText(page, QStringLiteral("2.00"));
    // Without a width the field is as wide as its picture: 7 digits of 8 points.
    EXPECT_NEAR(two->width, 7 * 111 * 0.556, 2);
}

TEST(BandReport, ControlsInTranslatorOrderAndSwappableFormatter)
{
    BandReport report;
    // addText returns a reference to the new item, so its name can be set in the same statement.
    report.pageHeader().addText(0, 0, 100, 100, QStringLiteral("Title")).name = QStringLiteral("?String1");
    Band &detail = report.addBand(QStringLiteral("Detail"), 200);
    detail.addField(0, 0, 100, 100, QStringLiteral("@n3"), [] { return 5; }).name = QStringLiteral("?W50:DAG");
    report.addBand(QStringLiteral("Totals"), 200).addText(0, 0, 100, 100, QStringLiteral("Total")).name =
        QStringLiteral("?String2");
    report.pageFooter().addText(0, 0, 100, 100, QStringLiteral("Foot")).name = QStringLiteral("?String3");

    QStringList names;
    for (BandItem *item : report.items())
        names << item->name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("?String1"), QStringLiteral("?W50:DAG"), QStringLiteral("?String2"),
                                  QStringLiteral("?String3")}));

    // The translator's view: the report is control 0, its items -1 to -4 in the same order; a
    // field shows no text, so its picture is never translated.
    report.setTitle(QStringLiteral("Day Report"));
    ControlList controls = report.controls();
    // The report is control 0 and its four items are numbered -1 to -4, so the lowest number is
    // -4.
    ASSERT_EQ(controls.lastNumber(), -4);
    EXPECT_EQ(controls.control(0).type, CT_REPORT);
    EXPECT_EQ(controls.control(0).textValue(), QStringLiteral("Day Report"));
    EXPECT_EQ(controls.number(QStringLiteral("?W50:DAG")), -2);
    // The field's control has an empty text value, so a translator never sees the @n3 picture.
    EXPECT_EQ(controls.control(-2).textValue(), QString());
    EXPECT_EQ(controls.control(-3).type, CT_STRING);

    // A translator changes a text in place; the next print shows it.
    controls.control(-3).applyText(QStringLiteral("Totaal"));
    controls.control(0).applyText(QStringLiteral("Dagverslag"));
    // Applying text to control 0 rewrites the report title.
    EXPECT_EQ(report.title(), QStringLiteral("Dagverslag"));
    // The replacement formatter receives the picture and the field's value, and its text is what
    // prints: "@n3" and 5 give "@n3=5".
    report.setPictureFormatter([](const QString &picture, const QVariant &value) {
        reportpicture::FormattedValue out;
        out.text = picture + QLatin1Char('=') + value.toString();
        return out;
    });
    report.print(detail);
    // Looks up the band added as "Totals" by its name.
    report.print(*report.band(QStringLiteral("Totals")));
    const PageList pages = report.finish();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].texts().contains(QStringLiteral("@n3=5")));
    EXPECT_TRUE(pages[0].texts().contains(QStringLiteral("Totaal")));
}

} // namespace
