#pragma once
// Writes report pages as a Word document (OOXML, packed with libzip): each page becomes a table
// whose rows are the page's lines and whose columns come from the items' positions (see
// PageGrid), with a page break between pages.

#include "report/pagewriter.h"

namespace vsk {

struct DocxOptions {
    // The document's font; the items keep their bold, italic and underline.
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 8;
    QString title;
};

class DocxPageWriter : public HeldPagesWriter {
public:
    explicit DocxPageWriter(const QString &fileName, const DocxOptions &options = {});
    ~DocxPageWriter() override;

    bool end() override;
    // A document written here carries no password: the writer cannot encrypt it.
    int passwordKinds() const override { return NoPassword; }

    // The parts of the package for the held pages, by name in the zip; for tests of the XML.
    std::vector<std::pair<QString, QByteArray>> buildParts() const;

private:
    DocxOptions m_options;
};

// Packs `parts` (name in the zip, contents) into a zip archive in memory.
QByteArray zipInMemory(const std::vector<std::pair<QString, QByteArray>> &parts, QString *error);

} // namespace vsk
