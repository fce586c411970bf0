/*
 * Renders report pages into a PDF held in memory, then rewrites it with qpdf before anything
 * reaches the disk. begin opens the file target and a QPdfWriter on a buffer over m_data. Each
 * page call paints one page: the first page starts the painter, and later pages add a new page.
 * end closes the painter, passes the bytes to securePdf for the document texts and any encryption,
 * and commits the result to the target. reset drops the painter, writer and buffer in that order,
 * and abort also cancels the target, so a dropped export leaves the target file as it was.
 */
#include "report/pdfpagewriter.h"

#include "report/pagepainter.h"

#include <QPdfWriter>
#include <QRandomGenerator>

// Our code uses std::shared_ptr only, not qpdf's older pointer type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace vsk {

PdfPageWriter::PdfPageWriter(const QString &fileName, const PdfOptions &options)
    : m_fileName(fileName), m_options(options)
{
}

PdfPageWriter::~PdfPageWriter()
{
    // A writer destroyed after begin but before end drops its output instead of committing it.
    abort();
}

void PdfPageWriter::reset()
{
    // The painter is ended before the writer and buffer it paints on are destroyed, which is why
    // the resets below run painter, then writer, then buffer.
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_pdf.reset();
    m_buffer.reset();
    m_data.clear();
}

bool PdfPageWriter::begin()
{
    // begin can run again on the same object, so any earlier document and its bytes are dropped
    // first.
    reset();
    m_pages = 0;
    m_error.clear();
    QString why;
    // The target is opened before anything is drawn, so an unwritable folder fails before any page
    // is painted.
    if (!m_target.open(m_fileName, &why))
        return fail(why);
    // The document is built in memory; only a complete (and, when asked, encrypted) file reaches
    // the disk.
    m_buffer = std::make_unique<QBuffer>(&m_data);
    m_buffer->open(QIODevice::WriteOnly);
    m_pdf = std::make_unique<QPdfWriter>(m_buffer.get());
    // This is the pixels-per-inch of the rectangle paintPage draws into; at the default 1200, a
    // sheet 8.5 inches wide is about 10200 pixels across.
    m_pdf->setResolution(m_options.resolution);
    m_pdf->setTitle(m_options.title);
    m_pdf->setCreator(m_options.creator);
    return true;
}

bool PdfPageWriter::page(const ReportPage &page)
{
    // A page sent before begin, or after end or abort, fails here, because reset cleared m_pdf.
    if (!m_pdf)
        return fail(QStringLiteral("The PDF file was not begun"));
    if (page.width() <= 0 || page.height() <= 0)
        return fail(QStringLiteral("A page of the report has no size"));
    const QPageLayout layout = pageLayoutFor(page);
    // The first page sets the layout before the painter begins, so the document opens with this
    // page's paper and orientation; later pages change the layout only when it differs, then start
    // a new page.
    if (!m_painter) {
        m_pdf->setPageLayout(layout);
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_pdf.get()))
            return fail(QStringLiteral("Cannot start the PDF document"));
    } else {
        if (!m_pdf->pageLayout().isEquivalentTo(layout))
            m_pdf->setPageLayout(layout);
        if (!m_pdf->newPage())
            return fail(QStringLiteral("Cannot add a page to the PDF document"));
    }
    // Each page fills the whole sheet, because the target is the full page rectangle rather than
    // the area inside the margins.
    const QRect full = m_pdf->pageLayout().fullRectPixels(m_pdf->resolution());
    paintPage(*m_painter, page, QRectF(QPointF(0, 0), QSizeF(full.size())));
    ++m_pages;
    return true;
}

bool PdfPageWriter::end()
{
    if (!m_pdf)
        return fail(QStringLiteral("The PDF file was not begun"));
    // An export with no pages is dropped, so an existing file under the target name stays as it
    // was.
    if (m_pages == 0) {
        abort();
        return fail(QStringLiteral("The report has no pages"));
    }
    // Painting must end before the bytes are read, because ending it is when QPdfWriter finishes
    // the document in the buffer.
    m_painter->end();
    m_painter.reset();
    m_pdf.reset();
    m_buffer->close();
    QByteArray data = m_data;

    // Rewritten always: the document texts are exactly those given (the writer adds a producer
    // of its own), and a password encrypts the file.
    QString why;
    data = securePdf(data, m_options, &why);
    // securePdf reports failure only by an empty result, with the reason in why.
    if (data.isEmpty()) {
        abort();
        return fail(why);
    }
    if (!m_target.commit(data, &why)) {
        reset();
        return fail(why);
    }
    reset();
    return true;
}

void PdfPageWriter::abort()
{
    reset();
    m_target.cancel();
}

// Loads the bytes with qpdf, sets or removes each /Info entry, removes the catalog's XMP stream,
// and writes a new file to memory, encrypted when either password is set; any qpdf exception
// becomes an empty result.
QByteArray securePdf(const QByteArray &pdf, const PdfOptions &options, QString *error)
{
    try {
        QPDF doc;
        doc.processMemoryFile("report", pdf.constData(), size_t(pdf.size()));

        QPDFObjectHandle trailer = doc.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A document without an /Info dictionary gets a new indirect one attached to the trailer,
        // so the keys below have somewhere to go.
        if (!info.isDictionary()) {
            info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        // An empty option removes any value the writer already put under that key; for example, an
        // empty producer removes the producer QPdfWriter wrote.
        auto setInfo = [&info](const char *key, const QString &value) {
            if (!value.isEmpty())
                info.replaceKey(key, QPDFObjectHandle::newUnicodeString(value.toStdString()));
            else if (info.hasKey(key))
                info.removeKey(key);
        };
        setInfo("/Title", options.title);
        setInfo("/Author", options.author);
        setInfo("/Subject", options.subject);
        setInfo("/Keywords", options.keywords);
        setInfo("/Creator", options.creator);
        setInfo("/Producer", options.producer);
        // The XMP stream repeats the writer's title and producer; the information above is the
        // document's own.
        QPDFObjectHandle root = doc.getRoot();
        if (root.hasKey("/Metadata"))
            root.removeKey("/Metadata");

        QPDFWriter writer(doc);
        writer.setOutputMemory();
        // With only an owner password, the user password is empty: the file opens without a
        // password but keeps the restrictions.
        if (!options.userPassword.isEmpty() || !options.ownerPassword.isEmpty()) {
            QByteArray owner = options.ownerPassword.toUtf8();
            // Eight random 32-bit words from the system generator give 32 bytes, or 64 hex
            // characters.
            if (owner.isEmpty()) {
                quint32 words[8];
                QRandomGenerator::system()->fillRange(words);
                owner = QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
            }
            const QByteArray user = options.userPassword.toUtf8();
            // R6 is AES-256. allowCopy sets accessibility and extraction, allowModify sets the
            // four change rights, and allowPrint chooses full or no printing; the final true also
            // encrypts the metadata.
            writer.setR6EncryptionParameters(user.constData(), owner.constData(),
                                             options.allowCopy,   // accessibility
                                             options.allowCopy,   // extract
                                             options.allowModify, // assemble
                                             options.allowModify, // annotate and fill forms
                                             options.allowModify, // fill forms
                                             options.allowModify, // other changes
                                             options.allowPrint ? qpdf_r3p_full : qpdf_r3p_none,
                                             true);
        }
        writer.write();
        std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        // The bytes are copied out of qpdf's Buffer into the returned array.
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception &e) {
        if (error)
            *error = QStringLiteral("Cannot secure the PDF document: %1").arg(QString::fromLocal8Bit(e.what()));
        return {};
    }
}

} // namespace vsk
