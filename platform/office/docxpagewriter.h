#pragma once
// Writes report pages as a Word document (OOXML, packed with libzip): each page becomes a table
// whose rows are the page's lines and whose columns come from the items' positions (see
// PageGrid), as wide as the report's layout makes them; each text stands in its cell where the
// report puts it. A page break lies between pages.

#include "report/pagewriter.h"

namespace vsk {

struct DocxOptions {
    // The document's own font (its default style); the report's texts keep their own font,
    // size, bold, italic and underline, for which the report's columns are made.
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
