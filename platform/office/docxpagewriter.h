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
    // A password to open the document: the package is then encrypted. Empty: none.
    QString openPassword;
    // A password to change it: the document is then marked read-only recommended. Empty: none.
    QString editPassword;
};

class DocxPageWriter : public HeldPagesWriter {
public:
    explicit DocxPageWriter(const QString &fileName, const DocxOptions &options = {});
    ~DocxPageWriter() override;

    bool end() override;
    int passwordKinds() const override { return OpenPassword | EditPassword; }

    // The parts of the package for the held pages, by name in the zip (before any encryption);
    // for tests of the XML. Empty when there are no pages or the edit password's hash failed.
    std::vector<std::pair<QString, QByteArray>> buildParts() const;

private:
    DocxOptions m_options;
};

// Packs `parts` (name in the zip, contents) into a zip archive in memory.
QByteArray zipInMemory(const std::vector<std::pair<QString, QByteArray>> &parts, QString *error);

} // namespace vsk
