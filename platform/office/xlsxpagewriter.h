#pragma once
// Writes report pages as an Excel workbook: one worksheet, the pages one under another with a
// page break between them, each page's items in rows and columns by their positions (see
// PageGrid). An item that shows a number becomes a numeric cell with the decimals it shows;
// every other item a text cell.

#include "report/pagewriter.h"

namespace vsk {

struct XlsxOptions {
    QString sheetName = QStringLiteral("Sheet1");
    QString title;
    QString author;
    // A password to open the workbook: the package is then encrypted. Empty: none.
    QString openPassword;
    // A password to change it: the workbook is then marked read-only recommended. Empty: none.
    QString editPassword;
};

class XlsxPageWriter : public HeldPagesWriter {
public:
    explicit XlsxPageWriter(const QString &fileName, const XlsxOptions &options = {});
    ~XlsxPageWriter() override;

    bool end() override;
    int passwordKinds() const override { return OpenPassword | EditPassword; }

private:
    XlsxOptions m_options;
};

} // namespace vsk
