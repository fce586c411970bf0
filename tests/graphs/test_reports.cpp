// The three period reports' lines, their running totals and closing lines in both languages, and
// their output as PDF, Word and Excel files.

#include "messages/messages.h"
#include "datalib/globals.h"
#include "datalib/premiere.h"
#include "datalib/shared.h"
#include "graphs/periodreport.h"
#include "graphs/reportfills.h"
#include "reportfixture.h"
#include "storage/dates.h"
#include "support/zipentry.h"
#include "support/shippedtexts.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

using fixture::addHomeFarm;
using fixture::DataFolder;
using fixture::ReportContext;

namespace {

// The page's lines: text items of about the same height joined left to right by "|", blanks
// around each text dropped, empty texts left out.
QStringList pageLines(const vsk::ReportPage &page)
{
    // Rows are keyed by the y of the first item that opened them, and the map keeps them in
    // ascending y, so lines come out in that order whatever order the page lists its items in.
    std::map<int, std::vector<const vsk::PageItem *>> rows;
    for (const vsk::PageItem &item : page.items) {
        if (item.kind != vsk::PageItem::Kind::Text || item.text.trimmed().isEmpty())
            continue;
        // lower_bound finds the first row at or after y − 60. If that row's key is no more than y
        // + 60, the item joins it; otherwise the item opens a new row at its own y. For example,
        // with a row at 1000, an item at 1050 searches from 990, finds 1000 (which is at most
        // 1110) and joins it. An item at 1200 searches from 1140 and, finding nothing up to 1260,
        // opens row 1200. Snapping to the existing key keeps a row from drifting as items join it.
        auto near = rows.lower_bound(item.y - 60);
        const int y = near != rows.end() && near->first <= item.y + 60 ? near->first : item.y;
        rows[y].push_back(&item);
    }
    QStringList lines;
    for (auto &[y, items] : rows) {
        // Sorting by x puts the cells of a row in left-to-right order before they are joined.
        // Empty cells were already skipped above, so a row with gaps reads like "2|2".
        std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->x < b->x; });
        QStringList parts;
        for (const vsk::PageItem *i : items)
            parts << i->text.trimmed();
        lines << parts.join(QLatin1Char('|'));
    }
    return lines;
}

// The pages are joined into one list, so indexes such as lines[4] count from the top of the first
// page. A header that repeats on a later page appears again further down the list.
QStringList reportLines(const vsk::PageList &pages)
{
    QStringList lines;
    for (const vsk::ReportPage &p : pages)
        lines << pageLines(p);
    return lines;
}

// Returns n "0.00" cells joined by "|", for matching runs of empty months. zeros(2) gives
// "0.00|0.00" and zeros(0) gives an empty string.
QString zeros(int n)
{
    QStringList z;
    for (int i = 0; i < n; ++i)
        z << QStringLiteral("0.00");
    return z.join(QLatin1Char('|'));
}

using Language = fixture::ShippedLanguage;

// Three months from November 2023 for point 1 "Gauge A".
void dayMonthData(DataFolder &data)
{
    // Going by the expected report values, 1000 stored units print as 1.00. The two 5 November
    // readings add up to 14.50, and the grand total is 14.50 + 1.23 + 7.00 = 22.73.
    addHomeFarm(data);
    data.addReading(1, 1, 1, 2023, 11, 5, 12500);
    data.addReading(2, 1, 1, 2023, 11, 5, 2000);
    data.addReading(3, 1, 1, 2023, 12, 31, 1234);
    data.addReading(4, 1, 1, 2024, 1, 1, 7000);
}

TEST(DayMonthReport, DetailLinesRunningTotalsAndTheClosingLine)
{
    DataFolder data;
    dayMonthData(data);
    ReportContext ctx(data);
    const DayMonthRange range = dayMonthRange(11, 2023, 3);
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, range));
    DayMonthReport report(*ctx, range.start, range.end, 3, 1);
    ASSERT_TRUE(report.build());
    const QStringList lines = reportLines(report.pages());
    // The heading carries the day the test runs, so the expected first line is built from today's
    // date in the same dd/MM/yyyy form.
    const QString today = vsk::dateOf(vsk::today()).toString(QStringLiteral("dd/MM/yyyy"));

    EXPECT_EQ(lines[0], QStringLiteral("Day / Month Report|as on :|") + today);
    EXPECT_EQ(lines[1], QStringLiteral("Demo Version"));
    EXPECT_EQ(lines[2], QStringLiteral("3 months rain for Gauge A"));
    EXPECT_EQ(lines[3], QStringLiteral("2023|Nov|Dec|Jan|2024"));
    // Day 1, then the totals so far; the closing line stays empty until the end.
    EXPECT_EQ(lines[4], QStringLiteral("1|7.00|1"));
    // The running-total line has twelve month slots even for a three-month report: Nov, Dec and
    // Jan hold values and the nine slots after them stay at 0.00.
    EXPECT_EQ(lines[5], QStringLiteral("0.00|0.00|7.00|") + zeros(9));
    EXPECT_EQ(lines[6], QStringLiteral("2|2"));
    EXPECT_TRUE(lines.contains(QStringLiteral("5|14.50|5")));
    EXPECT_TRUE(lines.contains(QStringLiteral("14.50|0.00|7.00|") + zeros(9)));
    EXPECT_TRUE(lines.contains(QStringLiteral("31|1.23|31")));
    EXPECT_EQ(lines.count(QStringLiteral("14.50|1.23|7.00|") + zeros(9)), 2); // after day 31 and at the end
    EXPECT_EQ(lines.last(), QStringLiteral("Total rainfall for 3 months : 22.73"));
    EXPECT_EQ(lines.filter(QStringLiteral("Total rainfall")).size(), 1);
    // Every page has the header.
    EXPECT_GE(report.pages().size(), 2u);
    for (const vsk::ReportPage &p : report.pages())
        EXPECT_EQ(pageLines(p).value(3), QStringLiteral("2023|Nov|Dec|Jan|2024"));
}

TEST(DayMonthReport, AfrikaansHeadingsAndClosingLine)
{
    DataFolder data;
    dayMonthData(data);
    // While this object lives the report texts come out in Afrikaans, as the expected headings
    // below show.
    Language afrikaans(2);
    ReportContext ctx(data);
    // A twelve-month range starting in May 2023 runs into 2024, so the heading gains a second
    // year. Every reading still falls inside the range, so the total stays 22.73.
    const DayMonthRange range = dayMonthRange(5, 2023, 12);
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, range));
    DayMonthReport report(*ctx, range.start, range.end, 12, 1);
    ASSERT_TRUE(report.build());
    const QStringList lines = reportLines(report.pages());
    EXPECT_EQ(lines[2], QStringLiteral("12 maande reënval vir Gauge A"));
    EXPECT_EQ(lines[3], QStringLiteral("2023|Mei|Jun|Jul|Aug|Sep|Okt|Nov|Des|Jan|Feb|Mar|Apr|2024"));
    EXPECT_EQ(lines.last(), QStringLiteral("Totale reënval vir 12 maande : 22.73"));
}

TEST(MonthYearReport, SeasonLinesRunningAveragesAndTheClosingLine)
{
    DataFolder data;
    addHomeFarm(data);
    data.addReading(1, 1, 1, 2019, 8, 1, 2000);
    data.addReading(2, 1, 1, 2020, 3, 15, 3000);
    data.addReading(3, 1, 1, 2021, 1, 1, 9000);
    ReportContext ctx(data);
    // The seasons start in month 7 of 2019 and there are two of them. August 2019 and March 2020
    // fall in the first season, January 2021 in the second.
    ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 7, 2019, 2));
    for (const auto &[language, heading, opskrif, closing] :
         {std::tuple{1, "Jul|Aug|Sep|Oct|Nov|Dec|Jan|Feb|Mar|Apr|May|Jun|Total", "Rainfall year report for Gauge A",
                     "Total rainfall for 2 years : 14"},
          std::tuple{2, "Jul|Aug|Sep|Okt|Nov|Des|Jan|Feb|Mar|Apr|Mei|Jun|Totaal", "Reënval jaarverslag vir Gauge A",
                     "Totale reënval vir 2 jaar : 14"}}) {
        // The language is set for one loop pass only. The number lines are identical in both
        // languages; only the texts differ.
        Language l{int16_t(language)};
        MonthYearReport report(*ctx, QStringLiteral("2019"), 2, 1, QStringLiteral("7"));
        ASSERT_TRUE(report.build());
        const QStringList lines = reportLines(report.pages());
        EXPECT_EQ(lines[2], QString::fromUtf8(opskrif));
        EXPECT_EQ(lines[3], QString::fromUtf8(heading));
        EXPECT_EQ(lines[4], QStringLiteral("2019|2.00|3.00|5.00|2020"));
        // After one season the averages equal that season: 2.00 in August, 3.00 in March and 5.00
        // for the year.
        EXPECT_EQ(lines[5], QStringLiteral("Ave.|0.00|2.00|") + zeros(6) + QStringLiteral("|3.00|0.00|0.00|0.00|5.00"));
        EXPECT_EQ(lines[6], QStringLiteral("2020|9.00|9.00|2021"));
        // Both seasons count, the second had nothing in August.
        const QString averages = QStringLiteral("Ave.|0.00|1.00|0.00|0.00|0.00|0.00|4.50|0.00|1.50|0.00|0.00|0.00|7.00");
        EXPECT_EQ(lines[7], averages);
        EXPECT_EQ(lines[8], averages);
        EXPECT_EQ(lines[9], QString::fromUtf8(closing));
    }
}

TEST(FiveDayReport, ChosenPeriodsYearColumnsAverageAndTotals)
{
    DataFolder data;
    data.addPoint(1, QStringLiteral("Gauge A"), 1);
    // Only periods 10 and 11 get descriptions, so period 12's line starts directly with its
    // numbers.
    fixture::addPeriods({{10, QStringLiteral("15 Feb - 19 Feb")}, {11, QStringLiteral("20 Feb - 24 Feb")}});
    data.addReading(1, 1, 1, 2020, 2, 15, 1000);
    data.addReading(2, 1, 1, 2020, 2, 16, 2500);
    data.addReading(3, 1, 1, 2022, 2, 20, 3000);
    data.addReading(4, 1, 1, 2020, 2, 29, 4000);
    data.addReading(5, 1, 1, 2020, 3, 2, 9000); // period 13: not printed
    ReportContext ctx(data);
    // Periods 10 to 12 are filled over three years from 2020. Period 10 holds 1.00 + 2.50 = 3.50
    // in 2020, period 11 holds 3.00 in 2022 and period 12 holds 4.00 in 2020.
    ASSERT_TRUE(fillFiveDay(*ctx, 1, 1, 10, 12, 2020, 3));
    {
        FiveDayReport report(*ctx, QStringLiteral("2020"), 3, 1, 10, 12);
        ASSERT_TRUE(report.build());
        const QStringList lines = reportLines(report.pages());
        EXPECT_EQ(lines[2], QStringLiteral("5 Day periods for Gauge A"));
        EXPECT_EQ(lines[3], QStringLiteral("Date|2020|2021|2022|Ave"));
        // Each average divides by all three years, even empty ones: 3.50 / 3 = 1.17 and 4.00 / 3 =
        // 1.33. The running Total lines accumulate the columns, so after period 12 they read 7.50
        // for 2020, 3.00 for 2022 and 10.50 / 3 = 3.50. The empty 2021 column vanishes because
        // pageLines drops blank texts.
        EXPECT_EQ(lines.mid(4), (QStringList{
                                    QStringLiteral("15 Feb - 19 Feb|3.50|1.17"),
                                    QStringLiteral("Total|3.50|1.17"),
                                    QStringLiteral("20 Feb - 24 Feb|3.00|1.00"),
                                    QStringLiteral("Total|3.50|3.00|2.17"),
                                    QStringLiteral("4.00|1.33"), // period 12 has no description
                                    QStringLiteral("Total|7.50|3.00|3.50"),
                                    QStringLiteral("Total|7.50|3.00|3.50"),
                                }));
    }
    {
        Language afrikaans(2);
        FiveDayReport report(*ctx, QStringLiteral("2020"), 3, 1, 10, 12);
        ASSERT_TRUE(report.build());
        const QStringList lines = reportLines(report.pages());
        EXPECT_EQ(lines[2], QStringLiteral("5 Dag periodes vir Gauge A"));
        EXPECT_EQ(lines[3], QStringLiteral("Date|2020|2021|2022|Gem"));
    }
    {
        // A first period after the last prints no period lines, only the totals at the end.
        FiveDayReport report(*ctx, QStringLiteral("2020"), 3, 1, 12, 10);
        ASSERT_TRUE(report.build());
        EXPECT_EQ(reportLines(report.pages()).mid(4), QStringList{QStringLiteral("Total")});
    }
    {
        // No years: every row prints blank and no average is computed.
        ASSERT_TRUE(FCCLEARWORK(*ctx));
        ASSERT_TRUE(fillFiveDay(*ctx, 1, 1, 10, 12, 2020, 0));
        // Refilled with zero years, the heading keeps only Date and Ave, and every line keeps only
        // its description or the word Total.
        FiveDayReport report(*ctx, QStringLiteral("2020"), 0, 1, 10, 11);
        ASSERT_TRUE(report.build());
        const QStringList lines = reportLines(report.pages());
        EXPECT_EQ(lines[3], QStringLiteral("Date|Ave"));
        EXPECT_EQ(lines.mid(4), (QStringList{QStringLiteral("15 Feb - 19 Feb"), QStringLiteral("Total"),
                                             QStringLiteral("20 Feb - 24 Feb"), QStringLiteral("Total"),
                                             QStringLiteral("Total")}));
    }
}

// ---- output ----

// The character data of every element named `name`, and whether the document is well formed.
QStringList elementTexts(const QByteArray &xml, const QString &name, bool *wellFormed = nullptr)
{
    // readElementText with IncludeChildElements gathers the text of nested elements too. The
    // document is read to the end before hasError decides wellFormed, and passing no pointer skips
    // that result.
    QStringList texts;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.qualifiedName() == name)
            texts << r.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    if (wellFormed)
        *wellFormed = !r.hasError();
    return texts;
}

// SetUp builds the same three-month Day/Month report as the first test. It also replaces the
// document-opening hook so that opened files are collected in opened instead of launched, and
// TearDown restores the hooks afterwards.
class ReportOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        dayMonthData(data);
        ctx = std::make_unique<ReportContext>(data);
        range = dayMonthRange(11, 2023, 3);
        ASSERT_TRUE(fillDayMonth(**ctx, 1, 1, range));
        report = std::make_unique<DayMonthReport>(**ctx, range.start, range.end, 3, 1);
        ASSERT_TRUE(report->build());
        premiereHooks().openDocument = [this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        };
    }
    void TearDown() override { resetPremiereHooks(); }

    DataFolder data;
    // ctx is declared after data, so it is destroyed before the folder it was built from.
    std::unique_ptr<ReportContext> ctx;
    DayMonthRange range;
    std::unique_ptr<DayMonthReport> report;
    // The file answers given to ui, and the file requests and messages it records, are what the
    // output tests check.
    vsk::RecordingMessages ui;
    QStringList opened;
};

TEST_F(ReportOutput, PdfHasEveryPageWithItsHeadings)
{
    const QString file = data.path() + QStringLiteral("/chosen.pdf");
    // The answered path is where the PDF gets written. The request made to ui also carries the
    // suggested file name checked below.
    ui.answerFile(file);
    ASSERT_TRUE(report->output(ReportTarget::Pdf));
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(ui.fileRequests[0].fileName, QStringLiteral("PrintDayMonthReport.pdf"));
    EXPECT_TRUE(opened.isEmpty());
    QProcess text;
    // pdftotext must be on the path. With "-layout" and "-" it prints the text to standard output
    // and separates pages with form feeds, which lets the PDF's page count be compared with the
    // report's.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    const QStringList pages = out.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), qsizetype(report->pages().size()));
    ASSERT_GE(pages.size(), 2);
    for (const QString &page : pages) {
        EXPECT_TRUE(page.contains(QStringLiteral("Day / Month Report")));
        EXPECT_TRUE(page.contains(QStringLiteral("3 months rain for Gauge A")));
    }
    EXPECT_TRUE(out.contains(QStringLiteral("Total rainfall for 3 months : 22.73")));
}

TEST_F(ReportOutput, ExcelKeepsNumbersAsNumbersAndWordHoldsTheTexts)
{
    // Excel and Word go to fixed file names without asking, and each file is opened right after it
    // is written, so opened lists them in call order.
    ASSERT_TRUE(report->output(ReportTarget::Excel));
    ASSERT_TRUE(report->output(ReportTarget::Word));
    EXPECT_EQ(opened, (QStringList{DayMonthReport::excelFileName(), DayMonthReport::wordFileName()}));
    EXPECT_TRUE(DayMonthReport::excelFileName().endsWith(QStringLiteral("/ExcelReport.xlsx")));
    EXPECT_TRUE(DayMonthReport::wordFileName().endsWith(QStringLiteral("/WordReport.docx")));

    // 14.50 of day 5 is a numeric cell (no type attribute, the value itself).
    const auto sheet = zipEntry(DayMonthReport::excelFileName(), QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_TRUE(sheet);
    QXmlStreamReader r(*sheet);
    bool numeric = false;
    while (!r.atEnd()) {
        r.readNext();
        // A cell with no t attribute holds a number. Its first child v holds the value without
        // trailing zeros, so day 5's 14.50 reads "14.5".
        if (r.isStartElement() && r.name() == QLatin1String("c") && r.attributes().value(QLatin1String("t")).isEmpty()) {
            r.readNextStartElement();
            if (r.name() == QLatin1String("v") && r.readElementText() == QLatin1String("14.5"))
                numeric = true;
        }
    }
    EXPECT_TRUE(numeric);

    const auto document = zipEntry(DayMonthReport::wordFileName(), QStringLiteral("word/document.xml"));
    ASSERT_TRUE(document);
    bool wellFormed = false;
    const QStringList texts = elementTexts(*document, QStringLiteral("w:t"), &wellFormed);
    EXPECT_TRUE(wellFormed);
    EXPECT_TRUE(texts.contains(QStringLiteral("3 months rain for Gauge A")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Total rainfall for 3 months : 22.73")));
}

TEST_F(ReportOutput, AFailedExportSaysSoAndLeavesTheOldFile)
{
    // A folder where the workbook should go cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(DayMonthReport::excelFileName()));
    EXPECT_FALSE(report->output(ReportTarget::Excel));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Error Creating File")));
    EXPECT_TRUE(QFileInfo(DayMonthReport::excelFileName()).isDir());
    EXPECT_TRUE(opened.isEmpty());
    QDir(DayMonthReport::excelFileName()).removeRecursively();

    // Cancelling the PDF's file name writes nothing.
    ui.answerFile(QString());
    EXPECT_FALSE(report->output(ReportTarget::Pdf));
    EXPECT_EQ(ui.shown.size(), 1u);
}

TEST_F(ReportOutput, TheProcedureAsksForTheTargetAndCancelMakesNothing)
{
    int asked = 0;
    // The hook picks Word each time but returns true only on the first call, so the second run is
    // treated as cancelled.
    periodReportHooks().chooseTarget = [&asked](ReportTarget &target, QWidget *) {
        ++asked;
        target = ReportTarget::Word;
        return asked == 1; // the second time the user cancels
    };
    // The Word file is removed before each run, so its existence afterwards proves that the run
    // wrote it.
    QFile::remove(DayMonthReport::wordFileName());
    PRINTDAYMONTHREPORT(**ctx, range.start, range.end, 3, 1);
    EXPECT_TRUE(QFile::exists(DayMonthReport::wordFileName()));
    QFile::remove(DayMonthReport::wordFileName());
    PRINTDAYMONTHREPORT(**ctx, range.start, range.end, 3, 1);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(QFile::exists(DayMonthReport::wordFileName()));
    // The hook is reset here by hand because the fixture's TearDown resets only the
    // document-opening hooks.
    resetPeriodReportHooks();
}

} // namespace
