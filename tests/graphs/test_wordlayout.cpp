// The period reports as a Word document: every cell is as wide as the report's own layout makes
// its column, its margins are set on the cell itself, and each text fits its cell at its font and
// stands where the preview and the PDF put it.

#include "datalib/globals.h"
#include "datalib/premiere.h"
#include "datalib/premieremodel.h"
#include "datalib/shared.h"
#include "graphs/periodreport.h"
#include "graphs/reportfills.h"
#include "office/reportexport.h"
#include "reportfixture.h"
#include "support/zipentry.h"
#include "support/shippedtexts.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using fixture::DataFolder;
using fixture::ReportContext;

namespace {

constexpr double kTwipsPerMil = 1.44;

// A text's width in thousandths of an inch in `family` of `points`.
double textMils(const QString &text, const QString &family, double points, bool bold)
{
    QFont font(family);
    font.setPixelSize(1000); // measured at 1000 pixels to the em, free of rounding
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return QFontMetricsF(font).horizontalAdvance(text) / 1000.0 * points / 72.0 * 1000.0;
}

struct Run {
    QString text;
    QString family;
    double points = 8;
    bool bold = false;
};

// One cell of the document as a reader lays it out: widths, margins and indents in twips.
struct Cell {
    int page = 0;
    int width = 0;     // w:tcW
    int gridWidth = 0; // the grid columns it spans
    int span = 1;
    int left = 0;      // where its border begins, from the page's left text margin
    int marginLeft = -1;
    int marginRight = -1;
    int indentLeft = 0;
    int indentRight = 0;
    QString align = QStringLiteral("left");
    std::vector<Run> runs;

    QString text() const
    {
        QString t;
        for (const Run &r : runs)
            t += r.text;
        return t;
    }
    double inkMils() const
    {
        double w = 0;
        for (const Run &r : runs)
            w += textMils(r.text, r.family, r.points, r.bold);
        return w;
    }
    // Where the text is anchored in page mils: its left edge, or its right edge when aligned right.
    double anchorMils(int pageMargin) const
    {
        const double edge = align == QLatin1String("right") ? left + width - marginRight - indentRight
                                                            : left + marginLeft + indentLeft;
        return (pageMargin + edge) / kTwipsPerMil;
    }
};

struct Document {
    int pageMarginLeft = 0;
    std::vector<Cell> cells;
};

int intAttr(const QXmlStreamReader &r, const char *name)
{
    return r.attributes().value(QLatin1String(name)).toInt();
}

// The document's default font (family, points) from its styles.
std::pair<QString, double> defaultFont(const QByteArray &styles)
{
    std::pair<QString, double> font{QString(), 0};
    QXmlStreamReader r(styles);
    while (!r.atEnd() && !(r.isEndElement() && r.qualifiedName() == QLatin1String("w:docDefaults"))) {
        r.readNext();
        if (r.isStartElement() && r.qualifiedName() == QLatin1String("w:rFonts"))
            font.first = r.attributes().value(QLatin1String("w:ascii")).toString();
        else if (r.isStartElement() && r.qualifiedName() == QLatin1String("w:sz"))
            font.second = r.attributes().value(QLatin1String("w:val")).toInt() / 2.0;
    }
    return font;
}

Document readDocument(const QByteArray &xml, const std::pair<QString, double> &font)
{
    Document doc;
    QXmlStreamReader r(xml);
    std::vector<int> grid;
    int page = 0;
    size_t column = 0;
    Cell *cell = nullptr;
    Run *run = nullptr;
    bool inMargins = false;
    while (!r.atEnd()) {
        r.readNext();
        const QStringView name = r.qualifiedName();
        if (r.isEndElement()) {
            if (name == QLatin1String("w:tc") && cell) {
                for (size_t c = column; c < column + size_t(cell->span) && c < grid.size(); ++c)
                    cell->gridWidth += grid[c];
                column += size_t(cell->span);
                cell = nullptr;
            }
            else if (name == QLatin1String("w:r"))
                run = nullptr;
            else if (name == QLatin1String("w:tcMar"))
                inMargins = false;
            continue;
        }
        if (!r.isStartElement())
            continue;
        if (name == QLatin1String("w:tblGrid"))
            grid.clear();
        else if (name == QLatin1String("w:gridCol"))
            grid.push_back(intAttr(r, "w:w"));
        else if (name == QLatin1String("w:tr"))
            column = 0;
        else if (name == QLatin1String("w:br") && r.attributes().value(QLatin1String("w:type")) == QLatin1String("page"))
            ++page;
        else if (name == QLatin1String("w:tc")) {
            cell = &doc.cells.emplace_back();
            cell->page = page;
            for (size_t c = 0; c < column && c < grid.size(); ++c)
                cell->left += grid[c];
        } else if (cell && name == QLatin1String("w:tcW"))
            cell->width = intAttr(r, "w:w");
        else if (cell && name == QLatin1String("w:gridSpan"))
            cell->span = intAttr(r, "w:val");
        else if (cell && name == QLatin1String("w:tcMar"))
            inMargins = true;
        else if (cell && inMargins && name == QLatin1String("w:left"))
            cell->marginLeft = intAttr(r, "w:w");
        else if (cell && inMargins && name == QLatin1String("w:right"))
            cell->marginRight = intAttr(r, "w:w");
        else if (cell && name == QLatin1String("w:ind")) {
            cell->indentLeft = intAttr(r, "w:left");
            cell->indentRight = intAttr(r, "w:right");
        } else if (cell && name == QLatin1String("w:jc"))
            cell->align = r.attributes().value(QLatin1String("w:val")).toString();
        else if (cell && name == QLatin1String("w:r")) {
            run = &cell->runs.emplace_back();
            run->family = font.first;
            run->points = font.second;
        } else if (run && name == QLatin1String("w:rFonts"))
            run->family = r.attributes().value(QLatin1String("w:ascii")).toString();
        else if (run && name == QLatin1String("w:b"))
            run->bold = true;
        else if (run && name == QLatin1String("w:sz"))
            run->points = intAttr(r, "w:val") / 2.0;
        else if (run && name == QLatin1String("w:t"))
            run->text += r.readElementText();
        else if (name == QLatin1String("w:pgMar"))
            doc.pageMarginLeft = intAttr(r, "w:left");
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return doc;
}

// The three reports filled with the widest values they print: four-digit readings and totals
// with two decimals, four-digit years, a 25-character point.
class WordLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.addPlace(1, QStringLiteral("Home Farm"));
        data.addPoint(1, QStringLiteral("Northern Boundary Gauge 7"), 1);
        qint32 no = 0;
        // Day/month, 2020: 1050.500 on the first of every month, 45.3 on the second.
        for (int month = 1; month <= 12; ++month) {
            data.addReading(++no, 1, 1, 2020, month, 1, 1050500);
            data.addReading(++no, 1, 1, 2020, month, 2, 45300);
        }
        // Month/year from July 2017: two seasons with nine months of 1050.50 each, one at its
        // start and one at its end (next to the season total, which stays under 10000).
        for (int i = 0; i < 9; ++i) {
            const int first = 7 + i; // July 2017 to March 2018
            data.addReading(++no, 1, 1, first > 12 ? 2018 : 2017, first > 12 ? first - 12 : first, 10, 1050500);
            const int second = 10 + i; // October 2018 to June 2019
            data.addReading(++no, 1, 1, second > 12 ? 2019 : 2018, second > 12 ? second - 12 : second, 10, 1050500);
        }
        // Five-day: periods 1 to 3 (1 to 15 January) in each of eight years.
        for (int year = 2010; year < 2018; ++year)
            for (int day : {1, 6, 11})
                data.addReading(++no, 1, 1, year, 1, day, 1050500);
        fixture::addPeriods({{1, QStringLiteral("01 Jan - 05 Jan")},
                             {2, QStringLiteral("06 Jan - 10 Jan")},
                             {3, QStringLiteral("11 Jan - 15 Jan")}});
        ctx = std::make_unique<ReportContext>(data);
        premiereHooks().openDocument = [](const QUrl &) { return true; };
    }
    void TearDown() override
    {
        resetPremiereHooks();
        GLO_LANGUAGENO = 1;
    }

    // Each report in each language, built and handed to `check`.
    void forEachReport(const std::function<void(const char *name, PeriodReport &report)> &check)
    {
        for (const int16_t language : {int16_t(1), int16_t(2)}) {
            fixture::ShippedLanguage shown(language);
            const std::string lang = language == 2 ? " (Afrikaans)" : " (English)";
            {
                ASSERT_TRUE(FCCLEARWORK(**ctx));
                const DayMonthRange range = dayMonthRange(1, 2020, 12);
                ASSERT_TRUE(fillDayMonth(**ctx, 1, 1, range));
                DayMonthReport report(**ctx, range.start, range.end, 12, 1);
                ASSERT_TRUE(report.build());
                check(("day/month" + lang).c_str(), report);
            }
            {
                ASSERT_TRUE(FCCLEARWORK(**ctx));
                ASSERT_TRUE(fillMonthYear(**ctx, 1, 1, 7, 2017, 2));
                MonthYearReport report(**ctx, QStringLiteral("2017"), 2, 1, QStringLiteral("7"));
                ASSERT_TRUE(report.build());
                check(("month/year" + lang).c_str(), report);
            }
            {
                ASSERT_TRUE(FCCLEARWORK(**ctx));
                ASSERT_TRUE(fillFiveDay(**ctx, 1, 1, 1, 3, 2010, 8));
                FiveDayReport report(**ctx, QStringLiteral("2010"), 8, 1, 1, 3);
                ASSERT_TRUE(report.build());
                check(("five-day" + lang).c_str(), report);
            }
        }
    }

    DataFolder data;
    std::unique_ptr<ReportContext> ctx;
    vsk::RecordingMessages ui;
};

Document readDocx(const QString &file)
{
    const auto xml = zipEntry(file, QStringLiteral("word/document.xml"));
    const auto styles = zipEntry(file, QStringLiteral("word/styles.xml"));
    EXPECT_TRUE(xml && styles) << file.toStdString();
    if (!xml || !styles)
        return {};
    const auto font = defaultFont(*styles);
    EXPECT_FALSE(font.first.isEmpty());
    EXPECT_GT(font.second, 0);
    return readDocument(*xml, font);
}

// The report's own Word target.
Document wordDocument(PeriodReport &report)
{
    EXPECT_TRUE(report.output(ReportTarget::Word));
    return readDocx(PeriodReport::wordFileName());
}

TEST_F(WordLayout, EveryTextFitsItsCellWithTheCellsOwnMargins)
{
    forEachReport([](const char *name, PeriodReport &report) {
        // The report's Word target, and the preview's Save as Word (a document in another font).
        PREMIEREPREVIEWEROPTIONS options;
        options.REPORTNAME = report.procedureName();
        const QString saved = QDir::current().absoluteFilePath(QStringLiteral("saved.docx"));
        ASSERT_TRUE(vsk::exportPages(vsk::ExportFormat::Word, saved, report.pages(), {},
                                     premiereExportOptions(vsk::ExportFormat::Word, options)));
        for (const Document &doc : {wordDocument(report), readDocx(saved)}) {
            ASSERT_FALSE(doc.cells.empty()) << name;
            QStringList tight;
            int texts = 0;
            for (const Cell &c : doc.cells) {
                // Every reader takes the margins from the cell itself and the width from the grid.
                EXPECT_GT(c.marginLeft, 0) << name;
                EXPECT_GT(c.marginRight, 0) << name;
                EXPECT_EQ(c.width, c.gridWidth) << name << " " << c.text().toStdString();
                if (c.text().isEmpty())
                    continue;
                ++texts;
                const double room = c.width - c.marginLeft - c.marginRight - c.indentLeft - c.indentRight;
                const double ink = c.inkMils() * kTwipsPerMil;
                if (ink > room)
                    tight << QStringLiteral("\"%1\" needs %2 twips, has %3").arg(c.text()).arg(ink, 0, 'f', 1).arg(room);
            }
            EXPECT_GT(texts, 40) << name;
            EXPECT_TRUE(tight.isEmpty()) << name << ":\n" << tight.join(QLatin1Char('\n')).toStdString();
        }
    });
}

TEST_F(WordLayout, ColumnTextsStandWhereThePreviewPutsThem)
{
    forEachReport([](const char *name, PeriodReport &report) {
        const Document doc = wordDocument(report);
        // The texts of the report's rows of columns (headings, detail and totals lines: four
        // texts or more on one line) are anchored in the document (left edge, or right edge when
        // aligned right) within a few thousandths of an inch of where the preview draws them.
        QStringList astray;
        int checked = 0;
        for (const Cell &c : doc.cells) {
            const QString text = c.text();
            if (text.trimmed().isEmpty() || size_t(c.page) >= report.pages().size())
                continue;
            const auto &items = report.pages()[size_t(c.page)].items;
            auto inColumns = [&items](const vsk::PageItem &item) {
                return std::count_if(items.begin(), items.end(), [&item](const vsk::PageItem &other) {
                           return other.kind == vsk::PageItem::Kind::Text && other.y == item.y;
                       }) >= 4;
            };
            const double at = c.anchorMils(doc.pageMarginLeft);
            bool inRow = false;
            bool found = false;
            for (const vsk::PageItem &item : items) {
                if (item.kind != vsk::PageItem::Kind::Text || item.text != text || !inColumns(item))
                    continue;
                inRow = true;
                const double expected = item.align == vsk::HAlign::Right ? item.x + item.width : item.x;
                if (std::abs(expected - at) <= 25)
                    found = true;
            }
            if (!inRow)
                continue;
            ++checked;
            if (!found)
                astray << QStringLiteral("\"%1\" at %2").arg(text).arg(at, 0, 'f', 0);
        }
        EXPECT_GT(checked, 40) << name;
        EXPECT_TRUE(astray.isEmpty()) << name << ":\n" << astray.join(QLatin1Char('\n')).toStdString();
    });
}

} // namespace

