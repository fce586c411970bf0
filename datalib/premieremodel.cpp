/*
 * Keeps the preview's state and the Save buttons' name and option rules without widgets.
 * PreviewModel stores one mark per page in a vector<bool>, and its size is the page count.
 * Navigation, zoom and layout only change the current page, zoom step or pages per view when the
 * new value is allowed. The search and page-subset helpers work on a PageList directly. The
 * file-name and option helpers turn a format and the preview's options into the file path, mask
 * and export settings that an export uses.
 */
#include "datalib/premieremodel.h"

#include <algorithm>

// A negative count is treated as zero pages. Every page starts marked, and the current page is 1,
// or 0 when there are no pages.
PreviewModel::PreviewModel(int pageCount)
    : m_selected(size_t(std::max(pageCount, 0)), true), m_current(pageCount > 0 ? 1 : 0)
{
}

bool PreviewModel::showPage(int page)
{
    if (pageCount() == 0)
        return false;
    // Moves that overshoot stop at the ends. With 5 pages and 4 per view, previousPage from page 2
    // asks for -2 and shows page 1.
    page = std::clamp(page, 1, pageCount());
    if (page == m_current)
        return false;
    m_current = page;
    return true;
}

std::vector<int> PreviewModel::visiblePages() const
{
    std::vector<int> out;
    // The loop stops at the last page, so a screen can hold fewer pages than the layout. With 6
    // pages, 4 per view and current page 5, it yields 5 and 6. When the current page is 0 it
    // yields nothing.
    for (int p = m_current; p > 0 && p <= pageCount() && int(out.size()) < m_pagesPerView; ++p)
        out.push_back(p);
    return out;
}

const std::vector<double> &PreviewModel::zoomSteps()
{
    static const std::vector<double> steps{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0};
    return steps;
}

bool PreviewModel::zoomIn()
{
    for (double s : zoomSteps()) {
        // The 1e-9 margin treats a zoom within rounding of a step as that step. From 1.0 this
        // moves to 1.25, and a zoom set between steps, such as 1.1, also goes to 1.25.
        if (s > m_zoom + 1e-9) {
            m_zoom = s;
            return true;
        }
    }
    return false;
}

bool PreviewModel::zoomOut()
{
    const auto &steps = zoomSteps();
    // Walks the steps from the largest down, so it picks the biggest step below the zoom. From 1.0
    // that is 0.75.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (*it < m_zoom - 1e-9) {
            m_zoom = *it;
            return true;
        }
    }
    return false;
}

void PreviewModel::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
}

const std::vector<int> &PreviewModel::layouts()
{
    static const std::vector<int> counts{1, 2, 4, 6};
    return counts;
}

bool PreviewModel::setPagesPerView(int pages)
{
    if (std::find(layouts().begin(), layouts().end(), pages) == layouts().end())
        return false;
    m_pagesPerView = pages;
    return true;
}

int PreviewModel::columns() const
{
    // Gives 1, 2, 2 and 3 columns for 1, 2, 4 and 6 pages per view.
    return m_pagesPerView == 6 ? 3 : std::min(m_pagesPerView, 2);
}

bool PreviewModel::isSelected(int page) const
{
    // Pages out of range read as unmarked, and setSelected ignores them, so toggleSelected on such
    // a page changes nothing.
    return page >= 1 && page <= pageCount() && m_selected[size_t(page - 1)];
}

void PreviewModel::setSelected(int page, bool selected)
{
    if (page >= 1 && page <= pageCount())
        m_selected[size_t(page - 1)] = selected;
}

void PreviewModel::selectAll()
{
    std::fill(m_selected.begin(), m_selected.end(), true);
}

void PreviewModel::selectNone()
{
    std::fill(m_selected.begin(), m_selected.end(), false);
}

std::vector<int> PreviewModel::selectedPages() const
{
    std::vector<int> out;
    for (int p = 1; p <= pageCount(); ++p)
        if (m_selected[size_t(p - 1)])
            out.push_back(p);
    return out;
}

int findPageWithText(const vsk::PageList &pages, const QString &text, int from)
{
    const QString wanted = text.trimmed();
    const int count = int(pages.size());
    if (wanted.isEmpty() || count == 0)
        return 0;
    // A from of 0 starts the search at page 1.
    from = std::clamp(from, 0, count);
    for (int step = 1; step <= count; ++step) {
        // With 5 pages and from 3, the steps visit pages 4, 5, 1, 2 and then 3 itself.
        const int page = (from - 1 + step) % count + 1;
        for (const QString &t : pages[size_t(page - 1)].texts())
            if (t.contains(wanted, Qt::CaseInsensitive))
                return page;
    }
    return 0;
}

vsk::PageList pagesNumbered(const vsk::PageList &pages, const std::vector<int> &numbers)
{
    vsk::PageList out;
    for (int n : numbers)
        if (n >= 1 && n <= int(pages.size()))
            out.push_back(pages[size_t(n - 1)]);
    return out;
}

namespace {

// The last part of a name, after its last folder separator of either kind.
QString lastPart(const QString &name)
{
    // When the name has neither separator, both indexes are -1, so mid(0) returns the whole name.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

} // namespace

QString premiereFullFileName(const QString &name, vsk::ExportFormat format, const QString &currentFolder)
{
    QString full = name.trimmed();
    // Only the last part is checked, so "a.b/report" still gets the format's extension.
    if (!lastPart(full).contains(QLatin1Char('.')))
        full += QLatin1Char('.') + vsk::exportSuffix(format);
    // For example, "report" in folder "/home/u" with suffix pdf gives "/home/u/report.pdf", while
    // "C:report" counts as giving its own folder and is left as is.
    const bool ownFolder = full.startsWith(QLatin1Char('/')) || full.startsWith(QStringLiteral("\\\\"))
                           || (full.size() > 1 && full.at(1) == QLatin1Char(':'));
    if (ownFolder)
        return full;
    const bool endsInSeparator = currentFolder.endsWith(QLatin1Char('/')) || currentFolder.endsWith(QLatin1Char('\\'));
    // Adds a "/" only when the folder does not already end in a separator.
    return currentFolder + (endsInSeparator ? QString() : QStringLiteral("/")) + full;
}

QString premiereDefaultExtension(const QString &mask)
{
    const qsizetype point = mask.lastIndexOf(QLatin1Char('.'));
    if (point < 0)
        return QString();
    const QString extension = mask.mid(point + 1).trimmed();
    // "*.docx" gives "docx", but "*.*" gives no extension.
    if (extension.contains(QLatin1Char('?')) || extension.contains(QLatin1Char('*')))
        return QString();
    return extension;
}

QString premiereWithDefaultExtension(const QString &fileName, const QString &extension)
{
    // An empty name stays empty, so a cancelled file dialog never turns into a bare ".ext".
    if (extension.isEmpty() || fileName.isEmpty() || lastPart(fileName).contains(QLatin1Char('.')))
        return fileName;
    return fileName + QLatin1Char('.') + extension;
}

QString &premiereFileNameMember(PREMIEREPREVIEWEROPTIONS &options, vsk::ExportFormat format)
{
    switch (format) {
    case vsk::ExportFormat::Word:
        return options.WORDFILENAME;
    case vsk::ExportFormat::Excel:
        return options.EXCELFILENAME;
    case vsk::ExportFormat::Pdf:
        break;
    }
    // Pdf reaches here through its break, and so does any value outside the three enumerators.
    return options.PDFFILENAME;
}

QString &premiereOpenPasswordMember(PREMIEREPREVIEWEROPTIONS &options, vsk::ExportFormat format)
{
    switch (format) {
    case vsk::ExportFormat::Word:
        return options.WORDOPENPASSWORD;
    case vsk::ExportFormat::Excel:
        return options.EXCELOPENPASSWORD;
    case vsk::ExportFormat::Pdf:
        break;
    }
    return options.PDFUSERPASSWORD;
}

QString premiereFileMask(vsk::ExportFormat format)
{
    return QStringLiteral("*.") + vsk::exportSuffix(format);
}

bool premiereOffersPassword(vsk::ExportFormat format)
{
    return (vsk::exportPasswordKinds(format) & vsk::PageWriter::OpenPassword) != 0;
}

vsk::ExportOptions premiereExportOptions(vsk::ExportFormat format, const PREMIEREPREVIEWEROPTIONS &options)
{
    vsk::ExportOptions out;
    // A PDF of the preview carries no document texts at all.
    if (format != vsk::ExportFormat::Pdf)
        out.title = options.REPORTNAME;
    switch (format) {
    case vsk::ExportFormat::Pdf:
        out.openPassword = options.PDFUSERPASSWORD;
        out.allowPrint = (options.PDFPERMISSIONS & PdfAllowPrint) != 0;
        out.allowCopy = (options.PDFPERMISSIONS & PdfAllowCopy) != 0;
        break;
    case vsk::ExportFormat::Word:
        out.openPassword = options.WORDOPENPASSWORD;
        out.editPassword = options.WORDEDITPASSWORD;
        out.fontFamily = QStringLiteral("Segoe UI");
        out.fontSize = 10;
        break;
    case vsk::ExportFormat::Excel:
        out.openPassword = options.EXCELOPENPASSWORD;
        out.editPassword = options.EXCELEDITPASSWORD;
        break;
    }
    return out;
}
