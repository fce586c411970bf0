/*
 * Picks a page writer for each export format and copies the shared export options into that
 * writer's own options. A password the format cannot hold is refused before any file is touched.
 * exportPages joins the two steps a save needs: it makes the writer, then hands it the pages
 * through writePages.
 */
#include "office/reportexport.h"

#include "office/docxpagewriter.h"
#include "office/xlsxpagewriter.h"
#include "report/pdfpagewriter.h"

namespace vsk {

QString exportSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    case ExportFormat::Word:
        return QStringLiteral("docx");
    case ExportFormat::Excel:
        return QStringLiteral("xlsx");
    }
    // Reached only for a value outside the three enumerators, which gives an empty suffix.
    return {};
}

int exportPasswordKinds(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf:
    case ExportFormat::Word:
    case ExportFormat::Excel:
        return PageWriter::OpenPassword | PageWriter::EditPassword;
    }
    return PageWriter::NoPassword;
}

std::unique_ptr<PageWriter> makePageWriter(ExportFormat format, const QString &fileName,
                                           const ExportOptions &options, QString *error)
{
    const int kinds = exportPasswordKinds(format);
    // Each password is checked against its own flag. A non-empty password whose kind the format
    // lacks stops here, with no writer made.
    if ((!options.openPassword.isEmpty() && !(kinds & PageWriter::OpenPassword))
        || (!options.editPassword.isEmpty() && !(kinds & PageWriter::EditPassword))) {
        if (error)
            *error = QStringLiteral("A .%1 file cannot be protected with a password").arg(exportSuffix(format));
        return nullptr;
    }
    switch (format) {
    case ExportFormat::Pdf: {
        PdfOptions pdf;
        pdf.title = options.title;
        pdf.author = options.author;
        pdf.subject = options.subject;
        pdf.keywords = options.keywords;
        pdf.creator = options.creator;
        pdf.producer = options.producer;
        // The PDF user password opens the file, and the owner password lifts its print and copy
        // restrictions.
        pdf.userPassword = options.openPassword;
        pdf.ownerPassword = options.editPassword;
        pdf.allowPrint = options.allowPrint;
        pdf.allowCopy = options.allowCopy;
        return std::make_unique<PdfPageWriter>(fileName, pdf);
    }
    case ExportFormat::Word: {
        // Word takes only the title, the font and the two passwords; the author and the other
        // information fields are not carried over.
        DocxOptions docx;
        docx.title = options.title;
        docx.fontFamily = options.fontFamily;
        docx.fontSize = options.fontSize;
        docx.openPassword = options.openPassword;
        docx.editPassword = options.editPassword;
        return std::make_unique<DocxPageWriter>(fileName, docx);
    }
    case ExportFormat::Excel: {
        // Excel takes the title, the author and the passwords; the sheet name keeps XlsxOptions'
        // default.
        XlsxOptions xlsx;
        xlsx.title = options.title;
        xlsx.author = options.author;
        xlsx.openPassword = options.openPassword;
        xlsx.editPassword = options.editPassword;
        return std::make_unique<XlsxPageWriter>(fileName, xlsx);
    }
    }
    return nullptr;
}

bool exportPages(ExportFormat format, const QString &fileName, const PageList &pages,
                 const PageSelection &selection, const ExportOptions &options, QString *error)
{
    std::unique_ptr<PageWriter> writer = makePageWriter(format, fileName, options, error);
    // makePageWriter has already filled error when it gives nothing.
    if (!writer)
        return false;
    return writePages(*writer, pages, selection, error);
}

} // namespace vsk
