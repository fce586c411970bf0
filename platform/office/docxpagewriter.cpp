#include "office/docxpagewriter.h"

#include "office/textclean.h"
#include "report/pagegrid.h"

#include <QBuffer>
#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <cmath>

namespace vsk {

namespace {

const QString NsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString NsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString NsWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString NsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString NsPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString RelBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

constexpr int PageMarginMils = 500;

// Word measures in twentieths of a point (1440 to the inch), drawings in EMU (914400 to the inch).
int twips(double mils) { return int(std::lround(mils * 1.44)); }
qint64 emu(double mils) { return std::llround(mils * 914.4); }

QString num(qint64 v) { return QString::number(v); }

// Cells without margins, so a column as wide as its text keeps the text on one line.
void writeZeroCellMargins(QXmlStreamWriter &w)
{
    w.writeStartElement(QStringLiteral("w:tblCellMar"));
    for (const char *side : {"w:top", "w:left", "w:bottom", "w:right"}) {
        w.writeEmptyElement(QLatin1String(side));
        w.writeAttribute(QStringLiteral("w:w"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
    }
    w.writeEndElement();
}

struct Image {
    QString relId;
    QString part; // "media/image1.png"
    QByteArray png;
};

class DocumentXml {
public:
    explicit DocumentXml(const PageGrid &grid) : m_grid(grid)
    {
        m_xml.setAutoFormatting(false);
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

        const std::vector<int> widths = columnWidths();
        const auto &pages = m_grid.pages();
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
                writeTable(pages[p], widths);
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
    const ReportPage &firstPage() const { return *m_grid.pages().front().page; }

    int textWidthMils() const { return std::max(1000, firstPage().width() - 2 * PageMarginMils); }

    // Each column reaches from where its items begin to where the next column's begin, the last
    // one to the page's text edge (its own width is only an estimate of its ink); the whole is
    // narrowed to the page when wider.
    std::vector<int> columnWidths() const
    {
        const auto &cols = m_grid.columns();
        std::vector<double> mils(cols.size(), 0);
        double total = 0;
        for (size_t c = 0; c < cols.size(); ++c) {
            const int end = c + 1 < cols.size() ? cols[c + 1].left : cols[c].right;
            mils[c] = std::max(200, end - cols[c].left);
            if (c + 1 == cols.size())
                mils[c] = std::max(mils[c], textWidthMils() - total);
            total += mils[c];
        }
        const double scale = total > textWidthMils() ? textWidthMils() / total : 1.0;
        std::vector<int> out;
        for (double m : mils)
            out.push_back(std::max(1, twips(m * scale)));
        return out;
    }

    void writeTable(const PageGrid::Page &page, const std::vector<int> &widths)
    {
        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:tbl"));
        w.writeStartElement(QStringLiteral("w:tblPr"));
        w.writeEmptyElement(QStringLiteral("w:tblW"));
        w.writeAttribute(QStringLiteral("w:w"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("auto"));
        w.writeEmptyElement(QStringLiteral("w:tblLayout"));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("fixed"));
        // Some readers ignore the default table style: the table carries the margins itself.
        writeZeroCellMargins(w);
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("w:tblGrid"));
        for (int width : widths) {
            w.writeEmptyElement(QStringLiteral("w:gridCol"));
            w.writeAttribute(QStringLiteral("w:w"), num(width));
        }
        w.writeEndElement();
        for (const PageGrid::Row &row : page.rows) {
            w.writeStartElement(QStringLiteral("w:tr"));
            w.writeStartElement(QStringLiteral("w:trPr"));
            w.writeEmptyElement(QStringLiteral("w:cantSplit"));
            w.writeEndElement();
            for (size_t c = 0; c < row.cells.size();) {
                // A text reaching over empty neighbours (a title) takes their cells too.
                size_t span = 1;
                for (const PageItem *item : row.cells[c])
                    span = std::max(span, size_t(m_grid.columnsCovered(*item, c)));
                size_t take = 1;
                while (take < span && row.cells[c + take].empty())
                    ++take;
                int width = 0;
                for (size_t k = 0; k < take; ++k)
                    width += widths[c + k];
                writeCell(row.cells[c], width, int(take));
                c += take;
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    void writeCell(const PageGrid::Cell &cell, int width, int span)
    {
        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:tc"));
        w.writeStartElement(QStringLiteral("w:tcPr"));
        w.writeEmptyElement(QStringLiteral("w:tcW"));
        w.writeAttribute(QStringLiteral("w:w"), num(width));
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
        if (span > 1) {
            w.writeEmptyElement(QStringLiteral("w:gridSpan"));
            w.writeAttribute(QStringLiteral("w:val"), num(span));
        }
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("w:p"));
        if (!cell.empty() && cell.front()->align != HAlign::Left) {
            w.writeStartElement(QStringLiteral("w:pPr"));
            w.writeEmptyElement(QStringLiteral("w:jc"));
            w.writeAttribute(QStringLiteral("w:val"),
                             cell.front()->align == HAlign::Right ? QStringLiteral("right") : QStringLiteral("center"));
            w.writeEndElement();
        }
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

    void writeRun(const QString &text, const TextStyle &font)
    {
        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:r"));
        if (font.bold || font.italic || font.underline) {
            w.writeStartElement(QStringLiteral("w:rPr"));
            if (font.bold)
                w.writeEmptyElement(QStringLiteral("w:b"));
            if (font.italic)
                w.writeEmptyElement(QStringLiteral("w:i"));
            if (font.underline) {
                w.writeEmptyElement(QStringLiteral("w:u"));
                w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
            }
            w.writeEndElement();
        }
        w.writeStartElement(QStringLiteral("w:t"));
        w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        w.writeCharacters(office::xmlSafeText(text));
        w.writeEndElement();
        w.writeEndElement();
    }

    void writeImage(const PageItem &item)
    {
        Image image;
        const int n = int(m_images.size()) + 1;
        image.relId = QStringLiteral("rIdImage%1").arg(n);
        image.part = QStringLiteral("media/image%1.png").arg(n);
        QBuffer buffer(&image.png);
        buffer.open(QIODevice::WriteOnly);
        if (!item.image.save(&buffer, "PNG"))
            return;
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
        m_images.push_back(std::move(image));
    }

    void writeSection()
    {
        const ReportPage &page = firstPage();
        QXmlStreamWriter &w = m_xml;
        w.writeStartElement(QStringLiteral("w:sectPr"));
        w.writeEmptyElement(QStringLiteral("w:pgSz"));
        w.writeAttribute(QStringLiteral("w:w"), num(twips(page.width())));
        w.writeAttribute(QStringLiteral("w:h"), num(twips(page.height())));
        if (page.orientation == PageOrientation::Landscape)
            w.writeAttribute(QStringLiteral("w:orient"), QStringLiteral("landscape"));
        w.writeEmptyElement(QStringLiteral("w:pgMar"));
        const QString margin = num(twips(PageMarginMils));
        for (const char *side : {"w:top", "w:right", "w:bottom", "w:left"})
            w.writeAttribute(QLatin1String(side), margin);
        for (const char *other : {"w:header", "w:footer", "w:gutter"})
            w.writeAttribute(QLatin1String(other), QStringLiteral("0"));
        w.writeEndElement();
    }

    const PageGrid &m_grid;
    QByteArray m_out;
    QXmlStreamWriter m_xml{&m_out};
    std::vector<Image> m_images;
};

QByteArray stylesXml(const DocxOptions &options)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    const QString family = office::xmlSafeText(options.fontFamily.isEmpty() ? QStringLiteral("Arial") : options.fontFamily);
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
    writeZeroCellMargins(w);
    w.writeEndElement();
    w.writeEndElement(); // style
    w.writeEndElement(); // styles
    w.writeEndDocument();
    return out;
}

QByteArray contentTypesXml(bool withImages)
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
    if (withImages)
        def("png", "image/png");
    over("/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    over("/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
    over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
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

QByteArray coreXml(const DocxOptions &options)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("cp:coreProperties"));
    w.writeAttribute(QStringLiteral("xmlns:cp"),
                     QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"));
    w.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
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
        zip_source_free(buffer);
        return failed(QStringLiteral("Cannot start the document package: %1").arg(why));
    }
    zip_error_fini(&ze);
    // The archive would free the buffer when it closes; we read the result from it afterwards.
    zip_source_keep(buffer);

    for (const auto &[name, data] : parts) {
        zip_source_t *src = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const QByteArray utf8Name = name.toUtf8();
        if (!src || zip_file_add(archive, utf8Name.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            const QString why = QString::fromUtf8(zip_strerror(archive));
            if (src)
                zip_source_free(src);
            zip_discard(archive);
            zip_source_free(buffer);
            return failed(QStringLiteral("Cannot add %1 to the document package: %2").arg(name, why));
        }
    }
    if (zip_close(archive) < 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(buffer);
        return failed(QStringLiteral("Cannot complete the document package: %1").arg(why));
    }

    QByteArray out;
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

std::vector<std::pair<QString, QByteArray>> DocxPageWriter::buildParts() const
{
    std::vector<const ReportPage *> pages;
    for (const ReportPage &p : m_held)
        pages.push_back(&p);
    if (pages.empty())
        return {};
    const PageGrid grid(pages);
    DocumentXml document(grid);
    const QByteArray documentXml = document.build();

    std::vector<std::tuple<QString, QString, QString>> rels;
    rels.emplace_back(QStringLiteral("rIdStyles"), RelBase + QStringLiteral("styles"), QStringLiteral("styles.xml"));
    for (const Image &image : document.images())
        rels.emplace_back(image.relId, RelBase + QStringLiteral("image"), image.part);

    std::vector<std::pair<QString, QByteArray>> parts;
    parts.emplace_back(QStringLiteral("[Content_Types].xml"), contentTypesXml(!document.images().empty()));
    parts.emplace_back(QStringLiteral("_rels/.rels"),
                       relationshipsXml({{QStringLiteral("rIdDocument"), RelBase + QStringLiteral("officeDocument"),
                                          QStringLiteral("word/document.xml")},
                                         {QStringLiteral("rIdCore"),
                                          QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"),
                                          QStringLiteral("docProps/core.xml")}}));
    parts.emplace_back(QStringLiteral("docProps/core.xml"), coreXml(m_options));
    parts.emplace_back(QStringLiteral("word/document.xml"), documentXml);
    parts.emplace_back(QStringLiteral("word/styles.xml"), stylesXml(m_options));
    parts.emplace_back(QStringLiteral("word/_rels/document.xml.rels"), relationshipsXml(rels));
    for (const Image &image : document.images())
        parts.emplace_back(QStringLiteral("word/") + image.part, image.png);
    return parts;
}

bool DocxPageWriter::end()
{
    if (!m_target.isOpen())
        return fail(QStringLiteral("The document was not begun"));
    if (m_held.empty()) {
        abort();
        return fail(QStringLiteral("The report has no pages"));
    }
    QString why;
    const QByteArray data = zipInMemory(buildParts(), &why);
    m_held.clear();
    if (data.isEmpty()) {
        abort();
        return fail(why);
    }
    if (!m_target.commit(data, &why))
        return fail(why);
    return true;
}


} // namespace vsk
