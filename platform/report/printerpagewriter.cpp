/*
 * Prints report pages through a QPrinter that the caller owns. begin only clears the count and the
 * error and sets full-page mode. The first page sets its layout and starts a painter on the
 * printer; later pages change the layout only when it differs, then ask for a new sheet. end
 * finishes the job, and abort cancels the printer's job only while a painter is active.
 */
#include "report/printerpagewriter.h"

#include "report/pagepainter.h"

#include <QPrinter>

namespace vsk {

PrinterPageWriter::PrinterPageWriter(QPrinter &printer) : m_printer(printer) {}

PrinterPageWriter::~PrinterPageWriter()
{
    abort();
}

bool PrinterPageWriter::begin()
{
    m_pages = 0;
    m_error.clear();
    // Full-page mode puts the origin at the corner of the sheet rather than at the margin,
    // matching the full rectangle each page is painted into.
    m_printer.setFullPage(true);
    return true;
}

bool PrinterPageWriter::page(const ReportPage &page)
{
    if (page.width() <= 0 || page.height() <= 0)
        return fail(QStringLiteral("A page of the report has no size"));
    const QPageLayout layout = pageLayoutFor(page);
    if (!m_painter) {
        m_printer.setPageLayout(layout);
        m_painter = std::make_unique<QPainter>();
        // A painter that failed to begin is dropped, so a later page tries to start one again
        // instead of using it.
        if (!m_painter->begin(&m_printer)) {
            m_painter.reset();
            return fail(QStringLiteral("The printer could not be started"));
        }
    } else {
        if (!m_printer.pageLayout().isEquivalentTo(layout))
            m_printer.setPageLayout(layout);
        if (!m_printer.newPage())
            return fail(QStringLiteral("The printer refused a new page"));
    }
    const QRect full = m_printer.pageLayout().fullRectPixels(m_printer.resolution());
    paintPage(*m_painter, page, QRectF(QPointF(0, 0), QSizeF(full.size())));
    ++m_pages;
    return true;
}

bool PrinterPageWriter::end()
{
    // With no pages counted, no painter was started, so nothing reached the printer and there is
    // no painter to end.
    if (m_pages == 0)
        return fail(QStringLiteral("The report has no pages"));
    if (!m_painter->end()) {
        m_painter.reset();
        return fail(QStringLiteral("The printer failed"));
    }
    m_painter.reset();
    return true;
}

void PrinterPageWriter::abort()
{
    if (m_painter && m_painter->isActive())
        m_printer.abort();
    m_painter.reset();
}

bool printPages(QPrinter &printer, const PageList &pages, const PageSelection &selection, QString *error)
{
    PrinterPageWriter writer(printer);
    return writePages(writer, pages, selection, error);
}

QPrinter &processPrinter()
{
    // A single function-local printer, created on first use and kept for the program's life, so
    // settings chosen in Print Setup carry over to later prints.
    static QPrinter printer;
    return printer;
}

} // namespace vsk
