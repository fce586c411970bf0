/*
 * Writes a selection of report pages through a PageWriter. writePages resolves the selection, then
 * calls begin, page for each chosen page and end, aborting the writer if a step fails. FileTarget
 * wraps a QSaveFile so the output file changes only on commit. HeldPagesWriter keeps the pages
 * until its format's data is ready, then commits that data through the target.
 */
#include "report/pagewriter.h"

#include "storage/savefile.h"

#include <QSaveFile>
#include <cerrno>

namespace vsk {

PageWriter::~PageWriter() = default;

bool writePages(PageWriter &writer, const PageList &pages, const PageSelection &selection, QString *error)
{
    auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // resolve returns only numbers from 1 to pages.size(), so number - 1 below is always a valid
    // index.
    const std::vector<int> chosen = selection.resolve(int(pages.size()));
    if (chosen.empty())
        return failed(pages.empty() ? QStringLiteral("The report has no pages")
                                    : QStringLiteral("No pages are selected"));
    if (!writer.begin())
        return failed(writer.errorString());
    for (int number : chosen) {
        if (!writer.page(pages[size_t(number - 1)])) {
            const QString why = writer.errorString();
            writer.abort();
            return failed(why);
        }
    }
    if (!writer.end()) {
        const QString why = writer.errorString();
        writer.abort();
        return failed(why);
    }
    return true;
}

FileTarget::FileTarget() = default;

FileTarget::~FileTarget()
{
    // An unfinished file is cancelled, so the destination is left as it was.
    cancel();
}

bool FileTarget::open(const QString &fileName, QString *error)
{
    // Opening again drops any file still open.
    cancel();
    m_fileName = fileName;
    if (fileName.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file name was given");
        return false;
    }
    m_file = std::make_unique<QSaveFile>(fileName);
    if (!m_file->open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(fileName, m_file->errorString());
        m_file.reset();
        return false;
    }
    return true;
}

bool FileTarget::commit(const QByteArray &data, QString *error)
{
    if (!m_file) {
        if (error)
            *error = QStringLiteral("The output file is not open");
        return false;
    }
    // The system's reason is kept: cancelling the file would put its own text in its place.
    QString why;
    // errno is cleared so writeFailure sees only this write's error.
    errno = 0;
    bool written = m_file->write(data) == data.size();
    if (!written) {
        why = writeFailure(*m_file, errno);
        m_file->cancelWriting();
    } else {
        written = commitSaveFile(*m_file, &why);
    }
    // The file is released on success and failure alike; the target must be opened again before
    // another commit.
    m_file.reset();
    if (!written) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(m_fileName, why);
        return false;
    }
    return true;
}

void FileTarget::cancel()
{
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

bool FileTarget::isOpen() const
{
    return m_file != nullptr;
}

HeldPagesWriter::~HeldPagesWriter() = default;

bool HeldPagesWriter::begin()
{
    // The held pages, counter and error are reset so one writer can be used again.
    m_held.clear();
    m_pages = 0;
    m_error.clear();
    QString why;
    if (!m_target.open(m_fileName, &why))
        return fail(why);
    return true;
}

bool HeldPagesWriter::page(const ReportPage &page)
{
    // page before a successful begin fails.
    if (!m_target.isOpen())
        return fail(QStringLiteral("The %1 was not begun").arg(m_kind));
    m_held.push_back(page);
    ++m_pages;
    return true;
}

void HeldPagesWriter::abort()
{
    m_held.clear();
    m_target.cancel();
}

bool HeldPagesWriter::commitHeld(const QByteArray &data, QString why)
{
    m_held.clear();
    // Empty data counts as failure: the target is cancelled, and `why` is reported if given,
    // otherwise a generic text.
    if (data.isEmpty()) {
        abort();
        return fail(why.isEmpty() ? QStringLiteral("Cannot write the %1").arg(m_kind) : why);
    }
    if (!m_target.commit(data, &why))
        return fail(why);
    return true;
}

} // namespace vsk
