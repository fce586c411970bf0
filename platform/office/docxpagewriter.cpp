/*
 * Turns the held report pages into a Word document package. A PageGrid sorts the pages' items into
 * rows and columns. DocumentXml writes each page as a fixed-layout table, separated by page
 * breaks, on column edges derived from the items' boxes, and collects images as PNG parts.
 * buildParts adds content types, relationships, core properties, styles, optional write-protection
 * settings and the images. end() zips the parts in memory with libzip, encrypts the result when an
 * open password is set, and hands the bytes and any reason to commitHeld.
 */
#include "office/docxpagewriter.h"

#include "office/officecrypt.h"
#include "office/textclean.h"
#include "report/pagegrid.h"

#include <QBuffer>
#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <cmath>

namespace vsk {

namespace {

// The element and attribute names below carry these prefixes literally; only the document element
// declares them.
const QString NsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString NsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString NsWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString NsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString NsPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
// Relationship types are this base followed by a name, such as "styles" or "image".
const QString RelBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// Half an inch, in the report's thousandths of an inch: the top and bottom page margins, and the
// table's edges when the grid has no columns.
constexpr int PageMarginMils = 500;

// Word measures in twentieths of a point (1440 to the inch), drawings in EMU (914400 to the inch).
int twips(double mils) { return int(std::lround(mils * 1.44)); }
// For example, 500 mils is 720 twips and 457200 EMU.
qint64 emu(double mils) { return std::llround(mils * 914.4); }

QString num(qint64 v) { return QString::number(v); }

// Every cell keeps a narrow margin on either side, so that a number aligned right never meets
// the text that begins in the next cell. It is written on each cell as well as on the table:
// some readers ignore the table's (or the default table style's) margins.
constexpr int CellMarginTwips = 15;
// The same margin in thousandths of an inch, about 10.4, used to keep column edges clear of the
// texts.
constexpr double CellMarginMils = CellMarginTwips / 1.44;

// Left and right get CellMarginTwips, top and bottom get 0, all in "dxa", Word's twentieths of a
// point.
void writeCellMargins(QXmlStreamWriter &w, const QString &element)
{
    w.writeStartElement(element);
    const std::pair<const char *, int> sides[] = {
        {"w:top", 0}, {"w:left", CellMarginTwips}, {"w:bottom", 0}, {"w:right", CellMarginTwips}};
    for (const auto &[side, twipsWide] : sides) {
        w.writeEmptyElement(QLatin1String(side));
        w.writeAttribute(QStringLiteral("w:w"), num(twipsWide));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
    }
    w.writeEndElement();
}

// The box the report gives an item across the page: its own width, or its ink when it has none.
std::pair<double, double> boxOf(const PageItem &item)
{
    // A declared width wins; otherwise the box is the item's ink extent as PageGrid measures it.
    if (item.width > 0)
        return {double(item.x), double(item.x + item.width)};
    const auto [left, right] = PageGrid::extent(item);
    return {double(left), double(right)};
}

// relId is both the r:embed in the drawing and the Id in document.xml.rels; part is the path under
// "word/".
struct Image {
    QString relId;
    QString part; // "media/image1.png"
    QByteArray png;
};

// Writes document.xml for one grid; build() is called once. The constructor works out the column
// edges first, because every table and the section margins use them. m_out is declared before
// m_xml, so the writer is made on a buffer that already exists.
class DocumentXml {
public:
    DocumentXml(const PageGrid &grid, const QString &family, double fontSize)
        : m_grid(grid), m_family(family), m_fontSize(fontSize)
    {
        // No indentation or line breaks are added between elements.
        m_xml.setAutoFormatting(false);
        m_edges = columnEdges();
        m_twips = edgeTwips();
    }

    QByteArray build()
    {
        QXmlStreamWriter &w = m_xml;
        w.writeStartDocument(QStringLiteral("1.0"), true);
        w.writeStartElement(QStringLiteral("w:document"));
        w.writeAttribute(QStringLiteral("xmlns:w"), NsW);
        w.writeAttribute(QStringLiteral("xmlns:r"), NsR);
        w.writeAttribute(QStringLiteral("xmlns:wp"), NsWp);
        w.writeAttribute(QStringLiteral("xmlns:a"), NsA);
        w.writeAttribute(QStringLiteral("xmlns:pic"), NsPic);
        w.writeStartElement(QStringLiteral("w:body"));

        const auto &pages = m_grid.pages();
        // A page break paragraph goes before every page but the first; a page with no rows gets
        // only its break.
        for (size_t p = 0; p < pages.size(); ++p) {
            if (p > 0) {
                w.writeStartElement(QStringLiteral("w:p"));
                w.writeStartElement(QStringLiteral("w:r"));
                w.writeEmptyElement(QStringLiteral("w:br"));
                w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("page"));
                w.writeEndElement();
                w.writeEndElement();
            }
            if (!pages[p].rows.empty())
                writeTable(pages[p]);
        }
        // A body ends with a paragraph before its section properties.
        w.writeEmptyElement(QStringLiteral("w:p"));
        writeSection();
        w.writeEndElement(); // body
        w.writeEndElement(); // document
        w.writeEndDocument();
        return m_out;
    }

    const std::vector<Image> &images() const { return m_images; }

private:
    // The whole document takes its size and orientation from the first page. buildParts returns
    // early when there are no pages, so front() always has an element here.
    const ReportPage &firstPage() const { return *m_grid.pages().front().page; }

    // Where the columns meet, in thousandths of an inch across the page: each column is as wide
    // as the report's layout makes it (the boxes of the items that stand in it alone), and two
    // columns meet between the last box of one and the first of the next. Where the boxes
    // overlap, they meet where neither text is cut: a number aligned right keeps its right
    // edge, a text aligned left its left edge.
    std::vector<double> columnEdges() const
    {
        // A sentinel. A column whose softLeft is still inf had no item standing in it alone.
        constexpr double inf = 1e9;
        struct Reach {
            double softLeft = inf, softRight = -inf; // the boxes
            double hardLeft = inf, hardRight = -inf; // where the texts must reach
            double firstLeft = inf;                  // every item's box, a wide one included
        };
        const size_t n = m_grid.columns().size();
        // With no columns the table spans the page inside half-inch margins: an 8500 wide page
        // gives {500, 8000}.
        if (n == 0)
            return {double(PageMarginMils), double(firstPage().width() - PageMarginMils)};
        std::vector<Reach> reach(n);
        double farRight = -inf;
        for (const PageGrid::Page &page : m_grid.pages()) {
            for (const PageGrid::Row &row : page.rows) {
                for (size_t c = 0; c < row.cells.size(); ++c) {
                    for (const PageItem *item : row.cells[c]) {
                        const auto [left, right] = boxOf(*item);
                        const auto [inkLeft, inkRight] = PageGrid::extent(*item);
                        Reach &r = reach[c];
                        // firstLeft includes wide items, so the table's left edge reaches every
                        // item that begins in the first column.
                        r.firstLeft = std::min({r.firstLeft, left, double(inkLeft)});
                        // farRight covers every item, so the last edge reaches the widest text.
                        farRight = std::max({farRight, right, double(inkRight)});
                        // A text reaching over several columns (a title) does not size them.
                        if (m_grid.columnsCovered(*item, c) != 1)
                            continue;
                        r.softLeft = std::min(r.softLeft, left);
                        r.softRight = std::max(r.softRight, right);
                        r.hardLeft = std::min(r.hardLeft, double(inkLeft));
                        r.hardRight = std::max(r.hardRight, double(inkRight));
                    }
                }
            }
        }
        for (size_t c = 0; c < n; ++c) {
            Reach &r = reach[c];
            // A column with no single-column item takes the grid column's own bounds for both the
            // boxes and the ink.
            if (r.softLeft == inf) {
                const PageGrid::Column &col = m_grid.columns()[c];
                r.softLeft = r.hardLeft = col.left;
                r.softRight = r.hardRight = col.right;
            }
        }

        const double m = CellMarginMils;
        std::vector<double> edges(n + 1);
        // The leftmost box or ink in the first column, less a cell margin.
        edges[0] = std::min({reach[0].firstLeft, reach[0].softLeft, reach[0].hardLeft}) - m;
        for (size_t c = 0; c + 1 < n; ++c) {
            // Worked example, with m about 10.4. Ink ending at 2000, next ink starting at 2100:
            // low is 2010.4 and high is 2089.6. Boxes ending at 2050 and starting at 2080: between
            // is 2065, which is kept. When the inks overlap, so that low > high, the edge is their
            // midpoint.
            const double low = reach[c].hardRight + m;
            const double high = reach[c + 1].hardLeft - m;
            const double between = (reach[c].softRight + reach[c + 1].softLeft) / 2;
            double edge = low <= high ? std::clamp(between, low, high) : (low + high) / 2;
            // Each column is at least two margins plus 20 wide, about 40.8, even if that pushes
            // the edge into the next text.
            edges[c + 1] = std::max(edge, edges[c] + 2 * m + 20);
        }
        // The last edge reaches past the last column's boxes and past every item's right end.
        edges[n] = std::max({reach[n - 1].softRight + m, farRight + m, edges[n - 1] + 2 * m + 20});
        return edges;
    }

    // The edges in twips; the table's left edge is the page's left margin.
    std::vector<int> edgeTwips() const
    {
        std::vector<int> out;
        for (double e : m_edges)
            out.push_back(twips(e));
        return out;
    }

    // Every page's table uses the same grid, m_twips, so the columns line up from page to page.
    // Fixed layout stops readers from resizing the columns to their content, and cantSplit keeps
    // each row on one page.
    void writeTable(const PageGrid::Page &page)
    {
        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:tbl"));
        w.writeStartElement(QStringLiteral("w:tblPr"));
        w.writeEmptyElement(QStringLiteral("w:tblW"));
        w.writeAttribute(QStringLiteral("w:w"), num(m_twips.back() - m_twips.front()));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
        w.writeEmptyElement(QStringLiteral("w:tblLayout"));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("fixed"));
        writeCellMargins(w, QStringLiteral("w:tblCellMar"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("w:tblGrid"));
        for (size_t c = 0; c + 1 < m_twips.size(); ++c) {
            w.writeEmptyElement(QStringLiteral("w:gridCol"));
            w.writeAttribute(QStringLiteral("w:w"), num(m_twips[c + 1] - m_twips[c]));
        }
        w.writeEndElement();
        for (const PageGrid::Row &row : page.rows) {
            w.writeStartElement(QStringLiteral("w:tr"));
            w.writeStartElement(QStringLiteral("w:trPr"));
            w.writeEmptyElement(QStringLiteral("w:cantSplit"));
            w.writeEndElement();
            // Example: a title in cell 0 reaches 6000, cells 1 and 2 are empty, and edges[1] =
            // 2000 and edges[2] = 4000. Both edges plus the margin fall short of 6000, so take
            // grows to 3 and the title spans three columns. An empty cell has reach 0 and takes
            // one column.
            for (size_t c = 0; c < row.cells.size();) {
                // A text whose box reaches over empty neighbours (a title) takes their cells too.
                double reach = 0;
                for (const PageItem *item : row.cells[c])
                    reach = std::max({reach, boxOf(*item).second, double(PageGrid::extent(*item).second)});
                size_t take = 1;
                while (c + take < row.cells.size() && row.cells[c + take].empty()
                       && m_edges[c + take] + CellMarginMils < reach)
                    ++take;
                writeCell(row.cells[c], c, take);
                c += take;
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    // A cell over `span` columns from `column`. Its text stands where the report puts it: the
    // paragraph is indented from the cell's text area to the item's box.
    void writeCell(const PageGrid::Cell &cell, size_t column, size_t span)
    {
        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:tc"));
        w.writeStartElement(QStringLiteral("w:tcPr"));
        w.writeEmptyElement(QStringLiteral("w:tcW"));
        // The width runs from the first spanned column's edge to the last one's.
        w.writeAttribute(QStringLiteral("w:w"), num(m_twips[column + span] - m_twips[column]));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
        if (span > 1) {
            w.writeEmptyElement(QStringLiteral("w:gridSpan"));
            w.writeAttribute(QStringLiteral("w:val"), num(qint64(span)));
        }
        writeCellMargins(w, QStringLiteral("w:tcMar"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("w:p"));
        // An empty cell still gets its bare paragraph, since a table cell must hold one. Placement
        // follows only the cell's first item.
        if (!cell.empty())
            writeParagraphPlace(cell, m_edges[column] + CellMarginMils, m_edges[column + span] - CellMarginMils);
        // Texts in one cell join with a single space. An image clears no flag, so a text right
        // after it gets no leading space.
        bool first = true;
        for (const PageItem *item : cell) {
            if (item->kind == PageItem::Kind::Image) {
                writeImage(*item);
                continue;
            }
            writeRun((first ? QString() : QStringLiteral(" ")) + item->text, item->font);
            first = false;
        }
        w.writeEndElement(); // p
        w.writeEndElement(); // tc
    }

    // The alignment and indents that put the cell's first item in its box, between `left` and
    // `right`, the cell's text area; an indent never takes room the text needs.
    void writeParagraphPlace(const PageGrid::Cell &cell, double left, double right)
    {
        // Example: text area 1010 to 2990, first box 1500 to 2500, ink 800 in all, so spare is
        // 1180. Left-aligned: indentLeft is 490, about 706 twips. Right-aligned: indentRight is
        // 490. Centred: both are 490, and indentRight is capped at spare - indentLeft, here 690.
        const PageItem &item = *cell.front();
        const auto [boxLeft, boxRight] = boxOf(item);
        double ink = 0;
        for (const PageItem *i : cell) {
            const auto [l, r] = PageGrid::extent(*i);
            // The ink of every item in the cell counts, since they all share the one paragraph.
            ink += r - l;
        }
        const double spare = std::max(0.0, right - left - ink);
        double indentLeft = 0;
        double indentRight = 0;
        if (item.align != HAlign::Right)
            indentLeft = std::clamp(boxLeft - left, 0.0, spare);
        if (item.align != HAlign::Left)
            indentRight = std::clamp(right - boxRight, 0.0, spare - indentLeft);
        const int indL = twips(indentLeft);
        const int indR = twips(indentRight);
        // Left alignment with no indent is the default paragraph, so no properties are written.
        if (item.align == HAlign::Left && indL == 0)
            return;
        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:pPr"));
        if (indL > 0 || indR > 0) {
            w.writeEmptyElement(QStringLiteral("w:ind"));
            w.writeAttribute(QStringLiteral("w:left"), num(indL));
            w.writeAttribute(QStringLiteral("w:right"), num(indR));
        }
        if (item.align != HAlign::Left) {
            w.writeEmptyElement(QStringLiteral("w:jc"));
            w.writeAttribute(QStringLiteral("w:val"),
                             item.align == HAlign::Right ? QStringLiteral("right") : QStringLiteral("center"));
        }
        w.writeEndElement();
    }

    // A run in the text's own font, where it differs from the document's: the columns are as
    // wide as the report's layout, which is made for that font.
    void writeRun(const QString &text, const TextStyle &font)
    {
        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:r"));
        // Run properties are written only where they differ from the defaults in stylesXml, so a
        // run in the document's family at its size gets no rPr. The family comparison ignores
        // case.
        const bool family = !font.family.isEmpty() && font.family.compare(m_family, Qt::CaseInsensitive) != 0;
        const bool sized = font.pointSize > 0 && std::abs(font.pointSize - m_fontSize) > 0.01;
        if (family || font.bold || font.italic || font.underline || sized) {
            w.writeStartElement(QStringLiteral("w:rPr"));
            if (family) {
                const QString name = office::xmlSafeText(font.family);
                w.writeEmptyElement(QStringLiteral("w:rFonts"));
                for (const char *a : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"})
                    w.writeAttribute(QLatin1String(a), name);
            }
            if (font.bold)
                w.writeEmptyElement(QStringLiteral("w:b"));
            if (font.italic)
                w.writeEmptyElement(QStringLiteral("w:i"));
            if (font.underline) {
                w.writeEmptyElement(QStringLiteral("w:u"));
                w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
            }
            if (sized) {
                // Word sizes are in half-points: 10.5 pt gives 21.
                const QString halfPoints = num(std::llround(font.pointSize * 2));
                w.writeEmptyElement(QStringLiteral("w:sz"));
                w.writeAttribute(QStringLiteral("w:val"), halfPoints);
                w.writeEmptyElement(QStringLiteral("w:szCs"));
                w.writeAttribute(QStringLiteral("w:val"), halfPoints);
            }
            w.writeEndElement();
        }
        w.writeStartElement(QStringLiteral("w:t"));
        // preserve keeps the leading space that joins items in a cell.
        w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        w.writeCharacters(office::xmlSafeText(text));
        w.writeEndElement();
        w.writeEndElement();
    }

    void writeImage(const PageItem &item)
    {
        Image image;
        // Images are numbered from 1 in document order; the same n is the relationship id, the
        // part name and both drawing ids.
        const int n = int(m_images.size()) + 1;
        image.relId = QStringLiteral("rIdImage%1").arg(n);
        image.part = QStringLiteral("media/image%1.png").arg(n);
        QBuffer buffer(&image.png);
        buffer.open(QIODevice::WriteOnly);
        // If the PNG cannot be made, nothing is written and nothing recorded, so the next image
        // reuses the number.
        if (!item.image.save(&buffer, "PNG"))
            return;
        // Size in thousandths of an inch, at least 1: 2000 by 1000 gives 1828800 by 914400 EMU.
        const QString cx = num(emu(std::max(1, item.width)));
        const QString cy = num(emu(std::max(1, item.height)));

        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:r"));
        w.writeStartElement(QStringLiteral("w:drawing"));
        w.writeStartElement(QStringLiteral("wp:inline"));
        for (const char *d : {"distT", "distB", "distL", "distR"})
            w.writeAttribute(QLatin1String(d), QStringLiteral("0"));
        w.writeEmptyElement(QStringLiteral("wp:extent"));
        w.writeAttribute(QStringLiteral("cx"), cx);
        w.writeAttribute(QStringLiteral("cy"), cy);
        w.writeEmptyElement(QStringLiteral("wp:docPr"));
        w.writeAttribute(QStringLiteral("id"), num(n));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("Picture %1").arg(n));
        w.writeStartElement(QStringLiteral("a:graphic"));
        w.writeStartElement(QStringLiteral("a:graphicData"));
        w.writeAttribute(QStringLiteral("uri"), NsPic);
        w.writeStartElement(QStringLiteral("pic:pic"));
        w.writeStartElement(QStringLiteral("pic:nvPicPr"));
        w.writeEmptyElement(QStringLiteral("pic:cNvPr"));
        w.writeAttribute(QStringLiteral("id"), num(n));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("image%1.png").arg(n));
        w.writeEmptyElement(QStringLiteral("pic:cNvPicPr"));
        w.writeEndElement(); // nvPicPr
        w.writeStartElement(QStringLiteral("pic:blipFill"));
        w.writeEmptyElement(QStringLiteral("a:blip"));
        w.writeAttribute(QStringLiteral("r:embed"), image.relId);
        w.writeStartElement(QStringLiteral("a:stretch"));
        w.writeEmptyElement(QStringLiteral("a:fillRect"));
        w.writeEndElement();
        w.writeEndElement(); // blipFill
        w.writeStartElement(QStringLiteral("pic:spPr"));
        w.writeStartElement(QStringLiteral("a:xfrm"));
        w.writeEmptyElement(QStringLiteral("a:off"));
        w.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
        w.writeEmptyElement(QStringLiteral("a:ext"));
        w.writeAttribute(QStringLiteral("cx"), cx);
        w.writeAttribute(QStringLiteral("cy"), cy);
        w.writeEndElement(); // xfrm
        w.writeStartElement(QStringLiteral("a:prstGeom"));
        w.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
        w.writeEmptyElement(QStringLiteral("a:avLst"));
        w.writeEndElement();
        w.writeEndElement(); // spPr
        w.writeEndElement(); // pic
        w.writeEndElement(); // graphicData
        w.writeEndElement(); // graphic
        w.writeEndElement(); // inline
        w.writeEndElement(); // drawing
        w.writeEndElement(); // r
        // Recorded only after its XML is written, because n comes from the count of recorded
        // images.
        m_images.push_back(std::move(image));
    }

    void writeSection()
    {
        const ReportPage &page = firstPage();
        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:sectPr"));
        w.writeEmptyElement(QStringLiteral("w:pgSz"));
        // For example, a page 8500 wide is 12240 twips.
        w.writeAttribute(QStringLiteral("w:w"), num(twips(page.width())));
        w.writeAttribute(QStringLiteral("w:h"), num(twips(page.height())));
        if (page.orientation == PageOrientation::Landscape)
            w.writeAttribute(QStringLiteral("w:orient"), QStringLiteral("landscape"));
        // The table stands where the report's columns stand on the page.
        w.writeEmptyElement(QStringLiteral("w:pgMar"));
        const QString margin = num(twips(PageMarginMils));
        w.writeAttribute(QStringLiteral("w:top"), margin);
        // Right margin: the page width less the table's right edge, never negative. With 12240 and
        // a last edge of 11520, it is 720.
        w.writeAttribute(QStringLiteral("w:right"), num(std::max(0, twips(page.width()) - m_twips.back())));
        w.writeAttribute(QStringLiteral("w:bottom"), margin);
        w.writeAttribute(QStringLiteral("w:left"), num(std::max(0, m_twips.front())));
        for (const char *other : {"w:header", "w:footer", "w:gutter"})
            w.writeAttribute(QLatin1String(other), QStringLiteral("0"));
        w.writeEndElement();
    }

    // A reference: the grid must outlive this writer, as it does inside buildParts.
    const PageGrid &m_grid;
    QString m_family;
    double m_fontSize;
    std::vector<double> m_edges; // where the columns meet, thousandths of an inch
    std::vector<int> m_twips;    // the same in twips
    QByteArray m_out;
    QXmlStreamWriter m_xml{&m_out};
    std::vector<Image> m_images;
};

QString documentFamily(const DocxOptions &options)
{
    // The same family goes into the styles and into writeRun's comparison, so runs already in it
    // carry no rFonts.
    return options.fontFamily.isEmpty() ? QStringLiteral("Arial") : options.fontFamily;
}

QByteArray stylesXml(const DocxOptions &options)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    const QString family = office::xmlSafeText(documentFamily(options));
    // Half-points, at least 2: 10 pt gives "20", and a size of 0 gives "2".
    const QString halfPoints = num(std::max<qint64>(2, std::llround(options.fontSize * 2)));
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:styles"));
    w.writeAttribute(QStringLiteral("xmlns:w"), NsW);
    w.writeStartElement(QStringLiteral("w:docDefaults"));
    w.writeStartElement(QStringLiteral("w:rPrDefault"));
    w.writeStartElement(QStringLiteral("w:rPr"));
    w.writeEmptyElement(QStringLiteral("w:rFonts"));
    for (const char *a : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"})
        w.writeAttribute(QLatin1String(a), family);
    w.writeEmptyElement(QStringLiteral("w:sz"));
    w.writeAttribute(QStringLiteral("w:val"), halfPoints);
    w.writeEmptyElement(QStringLiteral("w:szCs"));
    w.writeAttribute(QStringLiteral("w:val"), halfPoints);
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:pPrDefault"));
    w.writeStartElement(QStringLiteral("w:pPr"));
    w.writeEmptyElement(QStringLiteral("w:spacing"));
    w.writeAttribute(QStringLiteral("w:after"), QStringLiteral("0"));
    // A line of 240 with the "auto" rule is single spacing; paragraphs get no space after them.
    w.writeAttribute(QStringLiteral("w:line"), QStringLiteral("240"));
    w.writeAttribute(QStringLiteral("w:lineRule"), QStringLiteral("auto"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement(); // docDefaults
    w.writeStartElement(QStringLiteral("w:style"));
    w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("paragraph"));
    w.writeAttribute(QStringLiteral("w:default"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("w:styleId"), QStringLiteral("Normal"));
    w.writeEmptyElement(QStringLiteral("w:name"));
    w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("Normal"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:style"));
    w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("table"));
    w.writeAttribute(QStringLiteral("w:default"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("w:styleId"), QStringLiteral("TableNormal"));
    w.writeEmptyElement(QStringLiteral("w:name"));
    w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("Normal Table"));
    w.writeStartElement(QStringLiteral("w:tblPr"));
    // The default table style carries the same cell margins as each table and cell.
    writeCellMargins(w, QStringLiteral("w:tblCellMar"));
    w.writeEndElement();
    w.writeEndElement(); // style
    w.writeEndElement(); // styles
    w.writeEndDocument();
    return out;
}

QByteArray contentTypesXml(bool withImages, bool withSettings)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("Types"));
    w.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    auto def = [&w](const char *ext, const char *type) {
        w.writeEmptyElement(QStringLiteral("Default"));
        w.writeAttribute(QStringLiteral("Extension"), QLatin1String(ext));
        w.writeAttribute(QStringLiteral("ContentType"), QLatin1String(type));
    };
    auto over = [&w](const char *part, const char *type) {
        w.writeEmptyElement(QStringLiteral("Override"));
        w.writeAttribute(QStringLiteral("PartName"), QLatin1String(part));
        w.writeAttribute(QStringLiteral("ContentType"), QLatin1String(type));
    };
    def("rels", "application/vnd.openxmlformats-package.relationships+xml");
    def("xml", "application/xml");
    // These flags must match the parts buildParts adds: png only with images, settings only with a
    // settings part.
    if (withImages)
        def("png", "image/png");
    over("/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    over("/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
    over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    if (withSettings)
        over("/word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml");
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray relationshipsXml(const std::vector<std::tuple<QString, QString, QString>> &rels)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("Relationships"));
    w.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    // One Relationship per (Id, Type, Target), in the order given.
    for (const auto &[id, type, target] : rels) {
        w.writeEmptyElement(QStringLiteral("Relationship"));
        w.writeAttribute(QStringLiteral("Id"), id);
        w.writeAttribute(QStringLiteral("Type"), type);
        w.writeAttribute(QStringLiteral("Target"), target);
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The settings that mark the document read-only recommended, changed only with the password.
QByteArray settingsXml(const office::PasswordHash &hash)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeNamespace(NsW, QStringLiteral("w"));
    // Written through the namespace API: writeNamespace binds "w" to NsW, and each element and
    // attribute names that namespace.
    w.writeStartElement(NsW, QStringLiteral("settings"));
    w.writeEmptyElement(NsW, QStringLiteral("writeProtection"));
    w.writeAttribute(NsW, QStringLiteral("recommended"), QStringLiteral("1"));
    w.writeAttribute(NsW, QStringLiteral("algorithmName"), hash.algorithmName);
    w.writeAttribute(NsW, QStringLiteral("hashValue"), QString::fromLatin1(hash.hashValue));
    w.writeAttribute(NsW, QStringLiteral("saltValue"), QString::fromLatin1(hash.saltValue));
    w.writeAttribute(NsW, QStringLiteral("spinCount"), QString::number(hash.spinCount));
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray coreXml(const DocxOptions &options)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("cp:coreProperties"));
    w.writeAttribute(QStringLiteral("xmlns:cp"),
                     QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"));
    w.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    // Without a title, coreProperties is left empty.
    if (!options.title.isEmpty())
        w.writeTextElement(QStringLiteral("dc:title"), office::xmlSafeText(options.title));
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace

QByteArray zipInMemory(const std::vector<std::pair<QString, QByteArray>> &parts, QString *error)
{
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty, growable in-memory source that the archive writes into.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!buffer) {
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return failed(QStringLiteral("Cannot start the document package: %1").arg(why));
    }
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &ze);
    if (!archive) {
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        // The archive never took the buffer, so it is freed here.
        zip_source_free(buffer);
        return failed(QStringLiteral("Cannot start the document package: %1").arg(why));
    }
    zip_error_fini(&ze);
    // The archive would free the buffer when it closes; we read the result from it afterwards.
    zip_source_keep(buffer);

    for (const auto &[name, data] : parts) {
        // With the last argument 0, libzip reads the data in place and never frees it, so each
        // QByteArray in parts must stay alive until zip_close. The caller's vector does.
        zip_source_t *src = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const QByteArray utf8Name = name.toUtf8();
        if (!src || zip_file_add(archive, utf8Name.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            const QString why = QString::fromUtf8(zip_strerror(archive));
            if (src)
                zip_source_free(src);
            // zip_discard drops the archive without writing. The buffer survives it through
            // zip_source_keep, so it is freed here.
            zip_discard(archive);
            zip_source_free(buffer);
            return failed(QStringLiteral("Cannot add %1 to the document package: %2").arg(name, why));
        }
    }
    // zip_close is where the compressed data is actually written into buffer. On failure the
    // archive remains open, so it is discarded.
    if (zip_close(archive) < 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(buffer);
        return failed(QStringLiteral("Cannot complete the document package: %1").arg(why));
    }

    QByteArray out;
    // Reads the finished zip back: seek to the end to learn its size, return to the start, and
    // read it all in one call.
    bool ok = zip_source_open(buffer) == 0;
    if (ok) {
        ok = zip_source_seek(buffer, 0, SEEK_END) == 0;
        const zip_int64_t size = ok ? zip_source_tell(buffer) : -1;
        ok = ok && size >= 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0;
        if (ok) {
            out.resize(qsizetype(size));
            ok = zip_source_read(buffer, out.data(), zip_uint64_t(size)) == size;
        }
        zip_source_close(buffer);
    }
    // Releases the reference taken by zip_source_keep.
    zip_source_free(buffer);
    if (!ok)
        return failed(QStringLiteral("Cannot read the document package back"));
    return out;
}

DocxPageWriter::DocxPageWriter(const QString &fileName, const DocxOptions &options)
    : HeldPagesWriter(fileName, QStringLiteral("document")), m_options(options)
{
}

DocxPageWriter::~DocxPageWriter()
{
    abort();
}

// Returns no parts when nothing was held, or when the edit password cannot be hashed. The grid
// holds pointers into m_held.
std::vector<std::pair<QString, QByteArray>> DocxPageWriter::buildParts() const
{
    std::vector<const ReportPage *> pages;
    for (const ReportPage &p : m_held)
        pages.push_back(&p);
    if (pages.empty())
        return {};
    const PageGrid grid(pages);
    DocumentXml document(grid, documentFamily(m_options), m_options.fontSize);
    const QByteArray documentXml = document.build();

    QByteArray settings;
    if (!m_options.editPassword.isEmpty()) {
        const office::PasswordHash hash = office::passwordHash(m_options.editPassword);
        // An empty algorithm name means the hash could not be made.
        if (hash.algorithmName.isEmpty())
            return {}; // never written without the protection it was asked for
        settings = settingsXml(hash);
    }

    // These relationships are for document.xml: styles, settings when present, then one per image
    // with the relId its drawing embeds.
    std::vector<std::tuple<QString, QString, QString>> rels;
    rels.emplace_back(QStringLiteral("rIdStyles"), RelBase + QStringLiteral("styles"), QStringLiteral("styles.xml"));
    if (!settings.isEmpty())
        rels.emplace_back(QStringLiteral("rIdSettings"), RelBase + QStringLiteral("settings"), QStringLiteral("settings.xml"));
    for (const Image &image : document.images())
        rels.emplace_back(image.relId, RelBase + QStringLiteral("image"), image.part);

    std::vector<std::pair<QString, QByteArray>> parts;
    // The content types part is added first, so it is the first entry in the zip.
    parts.emplace_back(QStringLiteral("[Content_Types].xml"), contentTypesXml(!document.images().empty(), !settings.isEmpty()));
    parts.emplace_back(QStringLiteral("_rels/.rels"),
                       relationshipsXml({{QStringLiteral("rIdDocument"), RelBase + QStringLiteral("officeDocument"),
                                          QStringLiteral("word/document.xml")},
                                         {QStringLiteral("rIdCore"),
                                          QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"),
                                          QStringLiteral("docProps/core.xml")}}));
    parts.emplace_back(QStringLiteral("docProps/core.xml"), coreXml(m_options));
    parts.emplace_back(QStringLiteral("word/document.xml"), documentXml);
    parts.emplace_back(QStringLiteral("word/styles.xml"), stylesXml(m_options));
    if (!settings.isEmpty())
        parts.emplace_back(QStringLiteral("word/settings.xml"), settings);
    parts.emplace_back(QStringLiteral("word/_rels/document.xml.rels"), relationshipsXml(rels));
    for (const Image &image : document.images())
        parts.emplace_back(QStringLiteral("word/") + image.part, image.png);
    return parts;
}

bool DocxPageWriter::end()
{
    // The target must be open, which is checked before anything else.
    if (!m_target.isOpen())
        return fail(QStringLiteral("The document was not begun"));
    if (m_held.empty()) {
        abort();
        return fail(QStringLiteral("The report has no pages"));
    }
    QString why;
    const std::vector<std::pair<QString, QByteArray>> parts = buildParts();
    // The held pages were checked above, so an empty result here can only come from the password
    // step.
    if (parts.empty()) {
        abort();
        return fail(QStringLiteral("Cannot protect the document with its password"));
    }
    QByteArray data = zipInMemory(parts, &why);
    // Encrypts only when zipping succeeded. If zipping failed, data stays empty and why holds the
    // reason; both go to commitHeld.
    if (!data.isEmpty() && !m_options.openPassword.isEmpty())
        data = office::encryptPackage(data, m_options.openPassword, &why);
    return commitHeld(data, why);
}


} // namespace vsk
