#pragma once
// Writes report pages to a PDF file with the same pagination as the preview and the printer;
// with a password the file is encrypted (AES-256) so that it opens only with that password.

#include "report/pagewriter.h"

#include <QBuffer>
#include <QPainter>

class QPdfWriter;

namespace vsk {

struct PdfOptions {
    // The document texts; an empty one is left out of the file.
    QString title;
    QString author;
    QString subject;
    QString keywords;
    QString creator;
    QString producer;
    // Empty: the file is not encrypted.
    QString userPassword;
    // Lifts the restrictions below; empty: a random one that nobody knows, so they hold.
    QString ownerPassword;
    bool allowPrint = true;
    bool allowCopy = true; // text extraction and accessibility
    bool allowModify = false;
    int resolution = 1200;
};

class PdfPageWriter : public PageWriter {
public:
    explicit PdfPageWriter(const QString &fileName, const PdfOptions &options = {});
    ~PdfPageWriter() override;

    bool begin() override;
    bool page(const ReportPage &page) override;
    bool end() override;
    void abort() override;
    int passwordKinds() const override { return OpenPassword | EditPassword; }

private:
    void reset();

    QString m_fileName;
    PdfOptions m_options;
    FileTarget m_target;
    QByteArray m_data;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QPdfWriter> m_pdf;
    std::unique_ptr<QPainter> m_painter;
};

// Rewrites a PDF held in memory: its document texts become exactly those of `options` (an empty
// one is left out), with the encryption of `options`. Returns the new file, or an empty array with `error` set.
QByteArray securePdf(const QByteArray &pdf, const PdfOptions &options, QString *error);

} // namespace vsk
