#pragma once
// The document formats a report's pages can be saved as, behind one call: what the preview's
// Save buttons and the reports' output targets use.

#include "report/pagewriter.h"

#include <memory>

namespace vsk {

enum class ExportFormat { Pdf, Word, Excel };

struct ExportOptions {
    QString title;
    // A password to open the file; only for formats whose passwordKinds() include OpenPassword.
    QString openPassword;
    // A password that lifts the file's restrictions; only with EditPassword.
    QString editPassword;
    // PDF only: what a reader of an encrypted file may do.
    bool allowPrint = true;
    bool allowCopy = true;
    // PDF document information.
    QString author;
    QString subject;
    QString keywords;
    QString creator;
    QString producer;
    // Word only: the document's font.
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 8;
};

// "pdf", "docx" or "xlsx".
QString exportSuffix(ExportFormat format);
// The passwords a format can carry (PageWriter::PasswordKind flags), so that a caller prompts
// only for those.
int exportPasswordKinds(ExportFormat format);

// A writer for `fileName` in `format`. Gives nothing (and the reason in `error`) when the
// options ask for a password that the format cannot carry: such a file would look protected and
// not be.
std::unique_ptr<PageWriter> makePageWriter(ExportFormat format, const QString &fileName,
                                           const ExportOptions &options = {}, QString *error = nullptr);

// Writes the selected pages in `format`; false, with the reason, when nothing was written (an
// existing file of that name is then untouched).
bool exportPages(ExportFormat format, const QString &fileName, const PageList &pages,
                 const PageSelection &selection = {}, const ExportOptions &options = {},
                 QString *error = nullptr);

} // namespace vsk
