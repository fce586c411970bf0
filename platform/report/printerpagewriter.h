#pragma once
// Prints report pages through a QPrinter set up by the caller (printer, copies, ...); each page
// keeps its own paper and orientation and fills the sheet as it does in the preview.

#include "report/pagewriter.h"

#include <QPainter>

class QPrinter;

namespace vsk {

class PrinterPageWriter : public PageWriter {
public:
    explicit PrinterPageWriter(QPrinter &printer);
    ~PrinterPageWriter() override;

    bool begin() override;
    bool page(const ReportPage &page) override;
    bool end() override;
    // A print job cannot be taken back; abort stops sending pages.
    void abort() override;

private:
    QPrinter &m_printer;
    std::unique_ptr<QPainter> m_painter;
};

// Prints the selected pages; false with the reason in `error` when nothing was selected or the
// printer failed.
bool printPages(QPrinter &printer, const PageList &pages, const PageSelection &selection = {},
                QString *error = nullptr);

// The printer of the whole program, as File / Print Setup leaves it.
QPrinter &processPrinter();

} // namespace vsk
