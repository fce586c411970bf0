#pragma once
// One interface for every output of a report's pages (printer, PDF, spreadsheet, word
// processor): begin, one call per page, end. File outputs write to a temporary name beside the
// target and rename it into place only when complete, so a failed or empty export leaves an
// existing file of that name as it was.

#include "report/pageselection.h"
#include "report/reportpage.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QSaveFile;

namespace vsk {

class PageWriter {
public:
    // Which passwords a format can carry, so that a caller asks only for those.
    enum PasswordKind { NoPassword = 0, OpenPassword = 1, EditPassword = 2 };

    virtual ~PageWriter();

    // Opens the output; false (with errorString()) when it cannot be written.
    virtual bool begin() = 0;
    virtual bool page(const ReportPage &page) = 0;
    // Completes the output. False when it failed or no page was written; the target file is then
    // untouched.
    virtual bool end() = 0;
    // Drops a begun output without touching the target.
    virtual void abort() = 0;

    virtual int passwordKinds() const { return NoPassword; }
    bool canCarryPassword() const { return passwordKinds() != NoPassword; }

    int pageCount() const { return m_pages; }
    QString errorString() const { return m_error; }

protected:
    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }
    int m_pages = 0;
    QString m_error;
};

// Feeds the selected pages of `pages` through `writer` (begin, each page, end). Nothing selected
// is a failure, reported before the writer begins. On failure the writer is aborted and the
// reason goes to `error`.
bool writePages(PageWriter &writer, const PageList &pages, const PageSelection &selection = {},
                QString *error = nullptr);

// The target file of a file output: opened at begin under a temporary name in the target's
// folder (so an unwritable place fails at once), and renamed into place by commit.
class FileTarget {
public:
    FileTarget();
    ~FileTarget();
    FileTarget(const FileTarget &) = delete;
    FileTarget &operator=(const FileTarget &) = delete;

    bool open(const QString &fileName, QString *error);
    bool commit(const QByteArray &data, QString *error);
    void cancel();
    bool isOpen() const;
    QString fileName() const { return m_fileName; }

private:
    std::unique_ptr<QSaveFile> m_file;
    QString m_fileName;
};

// A file output whose rows and columns come from every page: the pages are held until end(),
// which builds the file from them. Word and Excel output work this way.
class HeldPagesWriter : public PageWriter {
public:
    explicit HeldPagesWriter(const QString &fileName, const QString &kind) : m_fileName(fileName), m_kind(kind) {}
    ~HeldPagesWriter() override;

    bool begin() override;
    bool page(const ReportPage &page) override;
    void abort() override;

protected:
    // end()'s last step: the built file (empty when building it failed, `why` saying why)
    // replaces the target; the held pages go either way.
    bool commitHeld(const QByteArray &data, QString why);

    QString m_fileName;
    QString m_kind; // "workbook", "document": named in messages
    FileTarget m_target;
    PageList m_held;
};

} // namespace vsk
