// Spreadsheet and word-processor documents from report pages, and the export call over every
// format: numbers stay numbers, every text survives escaping, selected pages only, and a failed
// export leaves an existing file as it was.
#include "office/docxpagewriter.h"
#include "office/officecrypt.h"
#include "office/reportexport.h"
#include "office/xlsxpagewriter.h"
#include "report/bandreport.h"
#include "support/files.h"
#include "support/officedecrypt.h"
#include "support/zipentry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace vsk;
using fixture::readFile;
using fixture::writeFile;

namespace {

// Reads an XML document through; the error text when it is not well formed.
QString xmlError(const QByteArray &xml)
{
    // Reads token by token to the end, because QXmlStreamReader reports an error only once it
    // reaches it.
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    // An empty string means the whole document parsed well.
    return r.hasError() ? r.errorString() : QString();
}

// A small report: per page a heading with the page number, a heading row, and three day lines of
// numbers; the texts carry the characters XML must escape.
PageList rainReport(int pageCount)
{
    BandReport report;
    // A4 paper gives the page size that the Word test's edge arithmetic depends on.
    report.setPaper(PaperA4);
    Band &header = report.pageHeader();
    header.setHeight(700);
    // The heading text is computed when the header prints, so each page carries its own page
    // number along with &, < and >.
    header.addField(0, 0, 5000, 200, QStringLiteral("@s60"),
                    [&report] { return QStringLiteral("Rain for Tom & Jerry <farm> %1").arg(report.pageNumber()); },
                    TextStyle{QStringLiteral("Arial"), 10, true});
    // The column headings keep their leading spaces, and the tests look them up with those spaces.
    header.addText(17, 300, 400, 200, QStringLiteral("Day"));
    header.addText(542, 300, 400, 200, QStringLiteral("   Jan"));
    header.addText(1000, 300, 400, 200, QStringLiteral("   Feb"));
    header.addLine(0, 550, 6000, 550);
    Band &detail = report.addBand(QStringLiteral("Detail"), 200);
    // day is shared by reference across the three detail fields and counts on across pages: 1 to 3
    // on page 1, 4 to 6 on page 2.
    int day = 0;
    detail.addField(175, 0, 200, 180, QStringLiteral("@n2"), [&day] { return day; });
    detail.addField(483, 0, 450, 180, QStringLiteral("@n7.2b"), [&day] { return day * 12.5; });
    // The Feb value is 0.0 on day 2 and 1.25 on every other day; the xlsx test expects the day-2
    // value to produce no cell.
    detail.addField(942, 0, 450, 180, QStringLiteral("@n7.2b"), [&day] { return day == 2 ? 0.0 : 1.25; });
    Band &closing = report.addBand(QStringLiteral("Closing"), 200);
    // The closing text carries quotes, an apostrophe, '>' and two control characters, which the
    // exports are expected to drop.
    closing.addText(0, 0, 5000, 180, QStringLiteral("a > b, \"quoted\" 'x' \x01\x02 end"));
    for (int page = 1; page <= pageCount; ++page) {
        // Every page after the first starts with newPage, so rainReport(2) gives exactly two
        // pages.
        if (page > 1)
            report.newPage();
        for (int i = 0; i < 3; ++i) {
            ++day;
            report.print(detail);
        }
    }
    // The closing band prints once, after the last page's day lines.
    report.print(closing);
    return report.finish();
}

// ref is the cell reference such as C5. type is the t attribute, s for a shared-string index and
// empty for a number, and value is the text of <v>.
struct Cell {
    QString ref;
    QString type;
    QString value;
};

// Opens a Cell at each <c> and fills its value from the next <v>; a <v> before any <c> is ignored.
std::vector<Cell> sheetCells(const QByteArray &xml)
{
    std::vector<Cell> cells;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("c"))
            cells.push_back({r.attributes().value(QLatin1String("r")).toString(),
                             r.attributes().value(QLatin1String("t")).toString(), QString()});
        else if (r.name() == QLatin1String("v") && !cells.empty())
            cells.back().value = r.readElementText();
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return cells;
}

// Collects the text of every <t> in order, so a text's list index equals the shared-string index
// that an s-type cell holds as its value.
QStringList sharedStrings(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("t"))
            out << r.readElementText();
    }
    EXPECT_FALSE(r.hasError());
    return out;
}

// Keeps only the letters of a cell reference, so C12 gives C.
QString column(const QString &ref)
{
    QString letters;
    for (QChar c : ref) {
        if (c.isLetter())
            letters += c;
    }
    return letters;
}

TEST(XlsxOutput, NumbersAreNumericCellsInSteadyColumns)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("PrintDayMonthReport.xlsx"));
    XlsxPageWriter writer(file);
    QString error;
    // The empty selection exports every page.
    ASSERT_TRUE(writePages(writer, rainReport(2), {}, &error)) << error.toStdString();

    const auto sheet = zipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_TRUE(sheet.has_value());
    const std::vector<Cell> cells = sheetCells(*sheet);
    const auto strings = zipEntry(file, QStringLiteral("xl/sharedStrings.xml"));
    ASSERT_TRUE(strings.has_value());
    const QStringList texts = sharedStrings(*strings);

    // Days 1..6 × 12.5: numeric cells (no t="s") holding the value, all in one column.
    QStringList janColumns;
    // Days 1 to 6 give 12.5, 25, 37.5, 50, 62.5 and 75. Each must appear as a numeric cell, and
    // the column of each is collected.
    for (int day = 1; day <= 6; ++day) {
        const QString v = QString::number(day * 12.5);
        auto it = std::find_if(cells.begin(), cells.end(), [&](const Cell &c) { return c.value == v && c.type.isEmpty(); });
        ASSERT_NE(it, cells.end()) << v.toStdString();
        janColumns << column(it->ref);
    }
    janColumns.removeDuplicates();
    // After duplicates are removed, one column must remain.
    EXPECT_EQ(janColumns.size(), 1);
    // The Feb column's blank (day 2) is no cell at all; 1.25 five times.
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const Cell &c) { return c.value == QLatin1String("1.25"); }), 5);

    // The heading sits above the numbers it heads.
    const auto jan = std::find(texts.begin(), texts.end(), QStringLiteral("   Jan"));
    ASSERT_NE(jan, texts.end());
    const QString janIndex = QString::number(jan - texts.begin());
    auto heading = std::find_if(cells.begin(), cells.end(), [&](const Cell &c) { return c.type == QLatin1String("s") && c.value == janIndex; });
    ASSERT_NE(heading, cells.end());
    // The Jan heading's column must match the column of the Jan numbers.
    EXPECT_EQ(column(heading->ref), janColumns.front());

    EXPECT_TRUE(texts.contains(QStringLiteral("Rain for Tom & Jerry <farm> 1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Rain for Tom & Jerry <farm> 2")));
    // The two control characters are gone, leaving the two spaces around them.
    EXPECT_TRUE(texts.contains(QStringLiteral("a > b, \"quoted\" 'x'  end"))); // control characters dropped
    // One page break, between the pages.
    EXPECT_EQ(sheet->count("<brk "), 1);
    // Printed one page wide (fitToWidth 1 is the default and left out), as many pages long as needed.
    EXPECT_TRUE(sheet->contains("<pageSetUpPr fitToPage=\"1\"/>"));
    // fitToHeight 0 lets the sheet run onto as many printed pages as it needs.
    EXPECT_TRUE(sheet->contains("fitToHeight=\"0\""));
    EXPECT_FALSE(sheet->contains("fitToWidth="));
}

TEST(XlsxOutput, SelectedPagesOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("part.xlsx"));
    XlsxPageWriter writer(file);
    // Only page 2 of three is exported, with its heading and days 4 to 6.
    ASSERT_TRUE(writePages(writer, rainReport(3), *PageSelection::parse(QStringLiteral("2"))));
    const QStringList texts = sharedStrings(*zipEntry(file, QStringLiteral("xl/sharedStrings.xml")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Rain for Tom & Jerry <farm> 2")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Rain for Tom & Jerry <farm> 1")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Rain for Tom & Jerry <farm> 3")));
    const std::vector<Cell> cells = sheetCells(*zipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Days 4 to 6 only.
    for (const char *v : {"50", "62.5", "75"})
        EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const Cell &c) { return c.value == QLatin1String(v) && c.type.isEmpty(); })) << v;
    // 12.5 is day 1 on page 1, so it must not appear at all.
    EXPECT_FALSE(std::any_of(cells.begin(), cells.end(), [](const Cell &c) { return c.value == QLatin1String("12.5"); }));
}

// Each cell style's horizontal alignment and indent, in the order of the workbook's cellXfs.
std::vector<std::pair<QString, int>> cellStyles(const QByteArray &xml)
{
    // Each <xf> inside <cellXfs> adds an entry with no alignment and indent 0, which an
    // <alignment> inside it then fills. <xf> elements outside cellXfs are skipped, so an entry's
    // index matches a cell's s attribute.
    std::vector<std::pair<QString, int>> out;
    QXmlStreamReader r(xml);
    bool inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (r.isEndElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        else if (inCellXfs && r.isStartElement() && r.name() == QLatin1String("xf"))
            out.emplace_back(QString(), 0);
        else if (inCellXfs && r.isStartElement() && r.name() == QLatin1String("alignment") && !out.empty())
            out.back() = {r.attributes().value(QLatin1String("horizontal")).toString(),
                          r.attributes().value(QLatin1String("indent")).toInt()};
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

// What a reader of the workbook sees: a heading over right-aligned numbers stands right-aligned
// too, a year beside a right-aligned season total keeps a space from it, and a cell holds the
// value as the report shows it.
TEST(XlsxOutput, HeadingsStandOverTheirNumbersAndCellsHoldTheShownValue)
{
    BandReport report;
    report.setPaper(PaperA4);
    Band &heading = report.pageHeader();
    heading.setHeight(250);
    heading.addText(108, 0, 330, 180, QStringLiteral("Season"));
    heading.addText(483, 0, 450, 180, QStringLiteral("   Total"));
    Band &season = report.addBand(QStringLiteral("Detail"), 200);
    double total = 0;
    season.addText(108, 0, 330, 180, QStringLiteral("2019"));
    // One field carries each season's total and is read at print time; the year columns are plain
    // texts.
    season.addField(483, 0, 450, 180, QStringLiteral("@n9.2"), [&total] { return total; });
    season.addText(960, 0, 400, 180, QStringLiteral("2020"));
    // 0.1 + 0.2 is not exactly 0.3 in binary, yet the cell must hold 0.3 as the report shows it.
    for (const double t : {95.43, 0.1 + 0.2, 1234.5}) {
        total = t;
        report.print(season);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("season.xlsx"));
    XlsxPageWriter writer(file);
    QString error;
    ASSERT_TRUE(writePages(writer, report.finish(), {}, &error)) << error.toStdString();

    const QByteArray sheet = *zipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    const std::vector<Cell> cells = sheetCells(sheet);
    const QStringList texts = sharedStrings(*zipEntry(file, QStringLiteral("xl/sharedStrings.xml")));
    const auto styles = cellStyles(*zipEntry(file, QStringLiteral("xl/styles.xml")));
    // The cell's style index, read from its "s" attribute.
    auto styleOf = [&](const QString &ref) {
        // The cell is found by its opening tag's text, and the s attribute counts only if it comes
        // before that tag's '>'. For example, <c r="B2" s="3" t="s"> gives styles[3]; s + 4 skips
        // over ` s="`.
        const QByteArray tag = "<c r=\"" + ref.toLatin1() + "\"";
        const qsizetype at = sheet.indexOf(tag);
        const qsizetype s = sheet.indexOf(" s=\"", at);
        const qsizetype end = sheet.indexOf('>', at);
        // With no such cell, no s attribute, or an index past the styles list, the result is an
        // empty pair, meaning no alignment and indent 0.
        if (at < 0 || s < 0 || s > end)
            return std::pair<QString, int>{};
        const size_t index = size_t(sheet.mid(s + 4, sheet.indexOf('"', s + 4) - s - 4).toInt());
        return index < styles.size() ? styles[index] : std::pair<QString, int>{};
    };
    auto textCell = [&](const QString &text) {
        // The reference of the s-type cell holding this text's shared-string index, or empty when
        // there is none.
        const QString index = QString::number(texts.indexOf(text));
        const auto it = std::find_if(cells.begin(), cells.end(), [&](const Cell &c) { return c.type == QLatin1String("s") && c.value == index; });
        return it == cells.end() ? QString() : it->ref;
    };

    // The values as shown, not as a 16-digit rendering of the nearest binary number.
    QStringList values;
    QString totalColumn;
    for (const Cell &c : cells)
        if (c.type.isEmpty()) {
            values << c.value;
            totalColumn = column(c.ref);
        }
    EXPECT_EQ(values, (QStringList{QStringLiteral("95.43"), QStringLiteral("0.3"), QStringLiteral("1234.5")}));
    // The nearest double of 95.43 printed to full precision would show this longer text.
    EXPECT_FALSE(sheet.contains("95.43000000000001"));

    const QString totalHeading = textCell(QStringLiteral("   Total"));
    ASSERT_FALSE(totalHeading.isEmpty());
    EXPECT_EQ(column(totalHeading), totalColumn);
    // The total heading must be right-aligned like the numbers below it.
    EXPECT_EQ(styleOf(totalHeading).first, QStringLiteral("right"));
    // The season's name stays where it was designed: left, without a gap.
    const QString name = textCell(QStringLiteral("Season"));
    // The left-placed Season heading must not be pushed right.
    EXPECT_NE(styleOf(name).first, QStringLiteral("right"));
    // The next year after the total keeps a space from it.
    const QString next = textCell(QStringLiteral("2020"));
    ASSERT_FALSE(next.isEmpty());
    // The year after the total needs an indent of at least 1 to keep a space from it, while the
    // year before the total has none.
    EXPECT_GE(styleOf(next).second, 1);
    EXPECT_EQ(styleOf(textCell(QStringLiteral("2019"))).second, 0);
}

// The texts of word/document.xml's <w:t> elements, and its tables and page breaks.
struct DocxContent {
    QStringList texts;
    int tables = 0;
    int pageBreaks = 0;
    int rows = 0;
};

// Matches by qualified name, so the w: prefix must be present in the document as written.
DocxContent readDocument(const QByteArray &xml)
{
    DocxContent c;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.qualifiedName() == QLatin1String("w:t"))
            c.texts << r.readElementText();
        else if (r.qualifiedName() == QLatin1String("w:tbl"))
            ++c.tables;
        else if (r.qualifiedName() == QLatin1String("w:tr"))
            ++c.rows;
        else if (r.qualifiedName() == QLatin1String("w:br") && r.attributes().value(QLatin1String("w:type")) == QLatin1String("page"))
            ++c.pageBreaks;
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return c;
}

TEST(DocxOutput, WellFormedWithEveryTextAndAPageBreakBetweenPages)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("PrintDayMonthReport.docx"));
    DocxPageWriter writer(file);
    QString error;
    ASSERT_TRUE(writePages(writer, rainReport(2), {}, &error)) << error.toStdString();

    // Each part must be in the package and must parse as XML.
    for (const char *part : {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "word/document.xml",
                             "word/styles.xml", "word/_rels/document.xml.rels"}) {
        const auto data = zipEntry(file, QLatin1String(part));
        ASSERT_TRUE(data.has_value()) << part;
        EXPECT_EQ(xmlError(*data), QString()) << part;
    }
    const QByteArray xml = *zipEntry(file, QStringLiteral("word/document.xml"));
    const DocxContent doc = readDocument(xml);
    // One table per page, with one page break between the two pages.
    EXPECT_EQ(doc.tables, 2);
    EXPECT_EQ(doc.pageBreaks, 1);
    // Per page two heading lines and three day lines, plus the single closing line: 2 + 3 + 2 + 3
    // + 1 = 11.
    EXPECT_EQ(doc.rows, 2 + 3 + 2 + 3 + 1); // heading lines, day lines, the closing line
    for (const QString &t : {QStringLiteral("Rain for Tom & Jerry <farm> 1"), QStringLiteral("Rain for Tom & Jerry <farm> 2"),
                             QStringLiteral("   Jan"), QStringLiteral("12.50"), QStringLiteral("75.00"),
                             QStringLiteral("a > b, \"quoted\" 'x'  end")})
        EXPECT_TRUE(doc.texts.contains(t)) << t.toStdString();
    // Escaped on disk, not merely readable.
    EXPECT_TRUE(xml.contains("Tom &amp; Jerry &lt;farm&gt;"));
}

// Readers that ignore the table's margins (LibreOffice) take each cell's own; a number aligned
// right and the year beside it keep the report's places and sizes, in the report's font, in a
// document of another font.
TEST(DocxOutput, CellsCarryMarginsAndTextsKeepTheirPlaceAndFont)
{
    BandReport report;
    report.setPaper(PaperA4);
    // The 750 left margin is what places the texts at 858, 1683 and 1710 in the expectations
    // below.
    report.setMargins(750, 500, 500, 500);
    Band &season = report.addBand(QStringLiteral("Detail"), 200);
    season.addText(108, 0, 330, 180, QStringLiteral("2019"));
    // The number is right-aligned in its 450-wide box, so its right edge is what must be kept.
    season.addText(483, 0, 450, 180, QStringLiteral("10.20"), {}, HAlign::Right);
    season.addText(960, 0, 400, 180, QStringLiteral("2020"));
    report.print(season);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("season.docx"));
    // The document's own font is Segoe UI 10, yet each cell must carry its text's font, Arial, at
    // w:sz 16, which counts half-points and so means 8 points.
    DocxOptions options;
    options.fontFamily = QStringLiteral("Segoe UI");
    options.fontSize = 10;
    DocxPageWriter writer(file, options);
    ASSERT_TRUE(writePages(writer, report.finish(), {}));

    // Positions and widths are read in the document's units, where 1440 make an inch; marginLeft
    // and marginRight stay -1 when a cell gives none.
    struct DocxCell {
        int left = 0, width = 0, marginLeft = -1, marginRight = -1, indentLeft = 0, indentRight = 0;
        QString align, text, font, size;
    };
    QXmlStreamReader r(*zipEntry(file, QStringLiteral("word/document.xml")));
    // The names of the currently open elements, so a w:left inside w:tcMar can be told from other
    // w:left elements.
    QStringList path;
    QMap<QString, QString> tableMargins;
    std::vector<int> grid;
    std::vector<DocxCell> cells;
    int pageMargin = 0;
    // Running left edge of the next cell within its row, advanced by each cell's width at its end
    // tag.
    int at = 0;
    while (!r.atEnd()) {
        r.readNext();
        // Only the end of a w:tc moves the running edge on, and by that cell's own width.
        if (r.isEndElement()) {
            if (path.last() == QLatin1String("w:tc"))
                at += cells.back().width;
            path.removeLast();
        }
        if (!r.isStartElement())
            continue;
        const QString name = r.qualifiedName().toString();
        auto value = [&r](const char *attr) { return r.attributes().value(QLatin1String(attr)).toString(); };
        // Children of the table's w:tblCellMar are keyed by name, such as w:left and w:right.
        if (path.endsWith(QStringLiteral("w:tblCellMar")))
            tableMargins[name] = value("w:w");
        else if (name == QLatin1String("w:gridCol"))
            grid.push_back(value("w:w").toInt());
        else if (name == QLatin1String("w:tc"))
            cells.emplace_back().left = at;
        else if (name == QLatin1String("w:tcW"))
            cells.back().width = value("w:w").toInt();
        else if (path.endsWith(QStringLiteral("w:tcMar")) && name == QLatin1String("w:left"))
            cells.back().marginLeft = value("w:w").toInt();
        else if (path.endsWith(QStringLiteral("w:tcMar")) && name == QLatin1String("w:right"))
            cells.back().marginRight = value("w:w").toInt();
        else if (name == QLatin1String("w:ind")) {
            cells.back().indentLeft = value("w:left").toInt();
            cells.back().indentRight = value("w:right").toInt();
        } else if (name == QLatin1String("w:jc"))
            cells.back().align = value("w:val");
        else if (name == QLatin1String("w:rFonts"))
            cells.back().font = value("w:ascii");
        else if (name == QLatin1String("w:sz"))
            cells.back().size = value("w:val");
        else if (name == QLatin1String("w:pgMar"))
            pageMargin = value("w:left").toInt();
        // readElementText consumes the end of w:t, so no end event reaches the pop above for it;
        // every other start element is pushed for its own end to pop.
        if (name == QLatin1String("w:t"))
            cells.back().text += r.readElementText(); // reads through its end
        else
            path << name;
    }
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    // The table's own cell margins must be set on both sides.
    for (const char *side : {"w:left", "w:right"})
        EXPECT_GT(tableMargins.value(QLatin1String(side)).toInt(), 0) << side;
    // One grid column and one cell for each of the three texts.
    ASSERT_EQ(grid.size(), 3u);
    ASSERT_EQ(cells.size(), 3u);
    // Where each text's anchored edge lies on the page, in thousandths of an inch, against where
    // the report puts it: "2019" from 858, "10.20" up to 1683, "2020" from 1710.
    const struct {
        const char *text;
        const char *align;
        double edge;
    } expected[] = {{"2019", "", 858}, {"10.20", "right", 1683}, {"2020", "", 1710}};
    for (size_t i = 0; i < 3; ++i) {
        const DocxCell &c = cells[i];
        EXPECT_EQ(c.text, QLatin1String(expected[i].text));
        EXPECT_EQ(c.width, grid[i]) << c.text.toStdString();
        EXPECT_EQ(c.marginLeft, tableMargins.value(QStringLiteral("w:left")).toInt());
        EXPECT_EQ(c.marginRight, tableMargins.value(QStringLiteral("w:right")).toInt());
        EXPECT_EQ(c.align, QLatin1String(expected[i].align));
        EXPECT_EQ(c.font, QStringLiteral("Arial"));
        EXPECT_EQ(c.size, QStringLiteral("16"));
        // A right-aligned text's anchored edge is the cell's right edge less its right margin and
        // indent; otherwise it is the left edge plus left margin and indent.
        const int edge = c.align == QLatin1String("right")
                             ? pageMargin + c.left + c.width - c.marginRight - c.indentRight
                             : pageMargin + c.left + c.marginLeft + c.indentLeft;
        // Dividing by 1.44 converts 1440-per-inch units to thousandths of an inch. For 2019 the
        // expected edge is 750 + 108 = 858, for 10.20 it is 750 + 483 + 450 = 1683, and for 2020
        // it is 750 + 960 = 1710, each within 2.
        EXPECT_NEAR(edge / 1.44, expected[i].edge, 2) << c.text.toStdString();
    }
    // The number keeps its whole box: from its left edge at 1233 to its right at 1683.
    const DocxCell &number = cells[1];
    // The number's box begins at 750 + 483 = 1233, and the cell's text area must not start any
    // later than that.
    EXPECT_LE((pageMargin + number.left + number.marginLeft + number.indentLeft) / 1.44, 1233 + 2);
}

TEST(DocxOutput, SelectedPagesAndPictures)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("part.docx"));
    PageList pages = rainReport(3);
    // A red 20 by 10 image is added to the third page only, which the selection below keeps.
    QImage logo(20, 10, QImage::Format_RGB32);
    logo.fill(Qt::red);
    pages[2].items.push_back(PageItem::makeImage(6000, 500, 1000, 500, logo));
    DocxPageWriter writer(file);
    // Pages 1 and 3: two tables and one break between them, and page 2's heading is left out.
    ASSERT_TRUE(writePages(writer, pages, *PageSelection::parse(QStringLiteral("1,3"))));
    const DocxContent doc = readDocument(*zipEntry(file, QStringLiteral("word/document.xml")));
    EXPECT_EQ(doc.tables, 2);
    EXPECT_EQ(doc.pageBreaks, 1);
    EXPECT_TRUE(doc.texts.contains(QStringLiteral("Rain for Tom & Jerry <farm> 3")));
    EXPECT_FALSE(doc.texts.contains(QStringLiteral("Rain for Tom & Jerry <farm> 2")));
    // The picture is stored as a PNG of its own pixel size, referenced from the relationships
    // part, with png registered in the content types.
    const auto png = zipEntry(file, QStringLiteral("word/media/image1.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(QImage::fromData(*png).size(), QSize(20, 10));
    const QByteArray rels = *zipEntry(file, QStringLiteral("word/_rels/document.xml.rels"));
    EXPECT_TRUE(rels.contains("media/image1.png"));
    EXPECT_TRUE(zipEntry(file, QStringLiteral("[Content_Types].xml"))->contains("Extension=\"png\""));
}

// Each size is encrypted and decrypted; the right password must return the same bytes and a wrong
// one none.
TEST(PackageEncryption, GivesBackTheSameBytesOnlyWithThePassword)
{
    // Sizes around the cipher's block and the 4096-byte segments.
    for (const qsizetype size : {qsizetype(1), qsizetype(16), qsizetype(4095), qsizetype(4096), qsizetype(4097),
                                 qsizetype(3 * 4096 + 5)}) {
        QByteArray package(size, '\0');
        // The fill (i × 7 + size) mod 251 makes the bytes depend on both position and size: for
        // size 16, byte 0 is 16 and byte 1 is 23.
        for (qsizetype i = 0; i < size; ++i)
            package[i] = char((i * 7 + size) % 251);
        // A different password for every size.
        const QString password = QStringLiteral("pw%1").arg(size);
        QString error;
        const QByteArray file = office::encryptPackage(package, password, &error);
        ASSERT_FALSE(file.isEmpty()) << error.toStdString();
        // Each named stream of the compound file must be present.
        for (const char *stream : {"EncryptionInfo", "EncryptedPackage", "\x06" "DataSpaces/DataSpaceMap",
                                   "\x06" "DataSpaces/TransformInfo/StrongEncryptionTransform/\x06" "Primary"})
            EXPECT_TRUE(officefile::compoundStream(file, QString::fromLatin1(stream)).has_value()) << stream << size;
        const officefile::Opened opened = officefile::decrypt(file, password);
        EXPECT_EQ(opened.package, package) << size << " " << opened.why.toStdString();
        // One extra character on the password must yield no package.
        EXPECT_FALSE(officefile::decrypt(file, password + QLatin1Char('x')).package.has_value()) << size;
    }
    // Two encryptions of one package share nothing but the format.
    const QByteArray package(100, 'a');
    // Encrypting the same bytes twice with the same password must give different files.
    EXPECT_NE(office::encryptPackage(package, QStringLiteral("p"), nullptr),
              office::encryptPackage(package, QStringLiteral("p"), nullptr));
    QString error;
    // An empty password is refused: the result is empty and an error text is set.
    EXPECT_TRUE(office::encryptPackage(package, QString(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// The iterated hash of a protection element: salt and UTF-16 password, then each round's number
// after the previous hash.
QByteArray protectionHash(const QString &password, const QByteArray &salt, int spinCount)
{
    // The first round hashes the salt followed by the password's UTF-16 units as they lie in
    // memory, two bytes each.
    QByteArray h = officefile::sha512(salt + QByteArray(reinterpret_cast<const char *>(password.utf16()),
                                                         password.size() * 2));
    // Each further round hashes the previous hash followed by the round number i, from 0, as given
    // by le32.
    for (int i = 0; i < spinCount; ++i)
        h = officefile::sha512(h + officefile::le32(quint32(i)));
    return h;
}

TEST(EditPassword, MarksTheFileReadOnlyRecommendedWithThePasswordsHash)
{
    // references and reference name a part and the text it must contain for readers to see the new
    // part; the Excel row needs none.
    struct Case {
        ExportFormat format;
        const char *part;
        const char *element;
        const char *recommended;
        const char *references; // a part that must name the new one for readers to see it
        const char *reference;
    } cases[] = {
        {ExportFormat::Word, "word/settings.xml", "writeProtection", "recommended", "word/_rels/document.xml.rels",
         "settings.xml"},
        {ExportFormat::Word, "word/settings.xml", "writeProtection", "recommended", "[Content_Types].xml",
         "/word/settings.xml"},
        {ExportFormat::Excel, "xl/workbook.xml", "fileSharing", "readOnlyRecommended", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("report.") + exportSuffix(c.format));
        ExportOptions options;
        options.openPassword = QStringLiteral("open");
        options.editPassword = QStringLiteral("change me");
        QString error;
        // Both passwords are set, so the write protection must travel inside the encrypted
        // package.
        ASSERT_TRUE(exportPages(c.format, file, rainReport(1), {}, options, &error)) << error.toStdString();
        // Both at once: the protection travels inside the encrypted package.
        const officefile::Opened opened = officefile::decrypt(readFile(file), options.openPassword);
        ASSERT_TRUE(opened.package.has_value()) << opened.why.toStdString();
        const QString unlocked = dir.filePath(QStringLiteral("unlocked.zip"));
        writeFile(unlocked, *opened.package);

        const auto xml = zipEntry(unlocked, QString::fromLatin1(c.part));
        ASSERT_TRUE(xml.has_value());
        EXPECT_TRUE(xmlError(*xml).isEmpty());
        // For Word, the settings part must be named by the document's relationships and by the
        // content types.
        if (c.references) {
            EXPECT_TRUE(zipEntry(unlocked, QString::fromLatin1(c.references)).value_or(QByteArray()).contains(c.reference));
        }
        QXmlStreamReader r(*xml);
        QXmlStreamAttributes found;
        // The last matching element's attributes are kept.
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String(c.element))
                found = r.attributes();
        }
        ASSERT_FALSE(found.isEmpty());
        // By local name: Word's attributes are in its namespace, Excel's in none.
        auto attr = [&found](const char *name) {
            for (const QXmlStreamAttribute &a : found) {
                if (a.name() == QLatin1String(name))
                    return a.value().toString();
            }
            return QString();
        };
        EXPECT_EQ(attr(c.recommended), QStringLiteral("1"));
        EXPECT_EQ(attr("algorithmName"), QStringLiteral("SHA-512"));
        const int spin = attr("spinCount").toInt();
        EXPECT_EQ(spin, 100000);
        // Salt and hash are stored as base64; the salt must be 16 bytes.
        const QByteArray salt = QByteArray::fromBase64(attr("saltValue").toLatin1());
        const QByteArray hash = QByteArray::fromBase64(attr("hashValue").toLatin1());
        EXPECT_EQ(salt.size(), 16);
        // The stored hash matches the edit password with this salt and spin count, and not the
        // open password.
        EXPECT_EQ(hash, protectionHash(options.editPassword, salt, spin));
        EXPECT_NE(hash, protectionHash(options.openPassword, salt, spin));
    }

    // Without an edit password there is no mark.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.xlsx"));
    ASSERT_TRUE(exportPages(ExportFormat::Excel, plain, rainReport(1)));
    // Without an edit password the workbook has no fileSharing element.
    EXPECT_FALSE(zipEntry(plain, QStringLiteral("xl/workbook.xml")).value_or(QByteArray()).contains("fileSharing"));
    const QString word = dir.filePath(QStringLiteral("plain.docx"));
    ASSERT_TRUE(exportPages(ExportFormat::Word, word, rainReport(1)));
    // A Word export without an edit password has no settings part at all.
    EXPECT_FALSE(zipEntry(word, QStringLiteral("word/settings.xml")).has_value());
}

TEST(ZipInMemory, PacksWhatItIsGiven)
{
    QString error;
    // Two entries, one of them in a subfolder and one of 100000 identical bytes.
    const QByteArray zip = zipInMemory({{QStringLiteral("a.txt"), QByteArray("alpha")},
                                        {QStringLiteral("dir/b.xml"), QByteArray(100000, 'b')}},
                                       &error);
    ASSERT_FALSE(zip.isEmpty()) << error.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.zip"));
    writeFile(file, zip);
    EXPECT_EQ(zipEntry(file, QStringLiteral("a.txt")), QByteArray("alpha"));
    EXPECT_EQ(zipEntry(file, QStringLiteral("dir/b.xml")), QByteArray(100000, 'b'));
    // 100000 repeated bytes packed below 10000 shows the entries were compressed, not stored.
    EXPECT_LT(zip.size(), 10000); // compressed
}

// Runs each test below once for PDF, Word and Excel.
class EveryFormat : public ::testing::TestWithParam<ExportFormat> {};

TEST_P(EveryFormat, EmptyOrFailedExportLeavesTheOldFile)
{
    const ExportFormat format = GetParam();
    QTemporaryDir dir;
    const QString name = QStringLiteral("report.") + exportSuffix(format);
    const QString file = dir.filePath(name);
    writeFile(file, "old contents");
    const PageList pages = rainReport(2);
    QString error;

    // No pages and an empty selection each fail with their own text, before the existing file is
    // touched.
    EXPECT_FALSE(exportPages(format, file, PageList{}, {}, {}, &error));
    EXPECT_EQ(error, QStringLiteral("The report has no pages"));
    EXPECT_FALSE(exportPages(format, file, pages, PageSelection::of({}), {}, &error));
    EXPECT_EQ(error, QStringLiteral("No pages are selected"));
    EXPECT_EQ(readFile(file), QByteArray("old contents"));

    // Cannot be written: a file where the folder should be, and a folder in the way of the name.
    EXPECT_FALSE(exportPages(format, file + QStringLiteral("/inside.") + exportSuffix(format), pages, {}, {}, &error));
    // A path through an existing file as if it were a folder fails with an error text set.
    EXPECT_FALSE(error.isEmpty());
    // A folder with content already holds the target name, so the export must fail and leave the
    // folder in place.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("taken/inside")));
    EXPECT_FALSE(exportPages(format, dir.filePath(QStringLiteral("taken")), pages, {}, {}, &error));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken/inside"))).isDir());
    EXPECT_EQ(readFile(file), QByteArray("old contents"));

    // A good export replaces it, and leaves no temporary file behind.
    ASSERT_TRUE(exportPages(format, file, pages, {}, {}, &error)) << error.toStdString();
    EXPECT_NE(readFile(file), QByteArray("old contents"));
    // Only the exported file remains: no temporary file is left next to it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST_P(EveryFormat, OpenPasswordLocksTheFile)
{
    const ExportFormat format = GetParam();
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.") + exportSuffix(format));
    const QString locked = dir.filePath(QStringLiteral("locked.") + exportSuffix(format));
    ExportOptions options;
    // The password holds a non-ASCII ë, so the password's encoding must match between encryption
    // and decryption.
    options.openPassword = QStringLiteral("Reën-2024");
    QString error;
    ASSERT_TRUE(exportPages(format, plain, rainReport(2), {}, {}, &error)) << error.toStdString();
    ASSERT_TRUE(exportPages(format, locked, rainReport(2), {}, options, &error)) << error.toStdString();
    // Both exports done, and the folder holds just those two files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left behind";
    const QByteArray bytes = readFile(locked);
    // For PDF only the presence of an /Encrypt entry is checked, and the test ends here.
    if (format == ExportFormat::Pdf) {
        EXPECT_TRUE(bytes.contains("/Encrypt"));
        return;
    }

    // Not a zip any more, but a compound file whose package opens only with the password.
    EXPECT_TRUE(readFile(plain).startsWith("PK\x03\x04"));
    // The plain export starts as a zip, but the locked one must begin with the compound file
    // signature instead.
    EXPECT_FALSE(bytes.startsWith("PK"));
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")));
    const officefile::Opened opened = officefile::decrypt(bytes, options.openPassword);
    ASSERT_TRUE(opened.package.has_value()) << opened.why.toStdString();
    const QString unlocked = dir.filePath(QStringLiteral("unlocked.zip"));
    writeFile(unlocked, *opened.package);
    // The parts compared: the document and styles for Word; the sheet, shared strings and workbook
    // for Excel.
    const QStringList parts = format == ExportFormat::Word
                                  ? QStringList{QStringLiteral("word/document.xml"), QStringLiteral("word/styles.xml")}
                                  : QStringList{QStringLiteral("xl/worksheets/sheet1.xml"),
                                                QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/workbook.xml")};
    // rainReport is built the same way for both exports, so each unlocked part must equal the
    // plain export's bytes.
    for (const QString &part : parts) {
        const auto want = zipEntry(plain, part);
        ASSERT_TRUE(want.has_value()) << part.toStdString();
        EXPECT_EQ(zipEntry(unlocked, part), want) << part.toStdString();
    }
    // The wrong passwords differ by case, a missing character, a missing accent or a trailing
    // space, or are unrelated; each must report exactly wrong password.
    for (const char *wrong : {"reën-2024", "Reën-202", "Reen-2024", "Reën-2024 ", "x"})
        EXPECT_EQ(officefile::decrypt(bytes, QString::fromUtf8(wrong)).why, QStringLiteral("wrong password")) << wrong;
}

// Each test instance is named after the format's file suffix.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values(ExportFormat::Pdf, ExportFormat::Word, ExportFormat::Excel),
                         [](const ::testing::TestParamInfo<ExportFormat> &format) {
                             return exportSuffix(format.param).toStdString();
                         });

} // namespace

int main(int argc, char **argv)
{
    // The exports draw report pages, so a QApplication must exist before the tests run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
