#pragma once
// The report preview's logic without widgets: the preview options every report fills, the page
// the preview shows, its zoom, layout and page marks, search, and the file names and export
// settings of the Save buttons.

#include "office/reportexport.h"
#include "report/reportpage.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace vsk {
class BandReport;
}

// The preview options a report hands to PREMIERE; the export windows work on the preview's copy.
struct PREMIEREPREVIEWEROPTIONS {
    QString REPORTNAME;
    QString PDFFILENAME;
    QString EXCELFILENAME;
    QString WORDFILENAME;
    int32_t HIDEWINDOW = 0;
    int32_t AUTOMATIC = 0;             // an export window closes by itself when done
    int32_t OPENDOCUMENT = 0;          // an export opens the created file and closes its window
    int32_t PREVENTFILENAMECHANGE = 0; // 0: the user is asked for the file name before saving
    const vsk::BandReport *REPORT = nullptr;
    int32_t PDFPERMISSIONS = 0; // PremierePdfPermission flags
    QString PDFUSERPASSWORD;    // empty: the PDF is not encrypted
    QString EXCELOPENPASSWORD;
    QString EXCELEDITPASSWORD;
    QString WORDOPENPASSWORD;
    QString WORDEDITPASSWORD;

    void clear() { *this = PREMIEREPREVIEWEROPTIONS(); }
};

// What a reader of an encrypted PDF may do, as PDFPERMISSIONS holds it.
enum PremierePdfPermission : int32_t { PdfAllowPrint = 2, PdfAllowCopy = 4 };

// Where the preview stands: current page, zoom, pages shown at once and the marked pages (those
// that print and export). Pages are numbered from 1; 0 means none.
class PreviewModel {
public:
    static constexpr double MinZoom = 0.25;
    static constexpr double MaxZoom = 3.0;
    static constexpr double FullPageZoom = 1.0;

    explicit PreviewModel(int pageCount = 0);

    int pageCount() const { return int(m_selected.size()); }
    int currentPage() const { return m_current; }
    // Shows `page`, kept within the report; false when nothing changed.
    bool showPage(int page);
    // Previous and next move by a screenful of pages.
    bool firstPage() { return showPage(1); }
    bool previousPage() { return showPage(m_current - m_pagesPerView); }
    bool nextPage() { return showPage(m_current + m_pagesPerView); }
    bool lastPage() { return showPage(pageCount()); }
    // The pages on screen: the current one and those that follow it, up to the layout's count.
    std::vector<int> visiblePages() const;

    double zoom() const { return m_zoom; }
    // One step up or down the zoom steps; false at the end of the range.
    bool zoomIn();
    bool zoomOut();
    void setZoom(double zoom); // kept within MinZoom..MaxZoom
    static const std::vector<double> &zoomSteps();

    int pagesPerView() const { return m_pagesPerView; }
    // 1, 2, 4 or 6 pages at once; another count is ignored.
    bool setPagesPerView(int pages);
    static const std::vector<int> &layouts();
    // Columns of the page grid for the current layout.
    int columns() const;

    bool isSelected(int page) const;
    void setSelected(int page, bool selected);
    void toggleSelected(int page) { setSelected(page, !isSelected(page)); }
    void selectAll();
    void selectNone();
    std::vector<int> selectedPages() const;

    // The page-number string and the "out of" string under the pages.
    QString pageNumberText() const { return m_current ? QString::number(m_current) : QString(); }
    QString outOfText() const { return QStringLiteral("/ ") + QString::number(pageCount()); }

private:
    std::vector<bool> m_selected;
    int m_current = 0;
    double m_zoom = FullPageZoom;
    int m_pagesPerView = 1;
};

// The next page after `from` that holds `text` (any case) in one of its texts, going round to
// the first page and ending with `from` itself; 0 when no page holds it or the text is blank.
int findPageWithText(const vsk::PageList &pages, const QString &text, int from);

// The pages of `pages` with the given numbers (from 1), in that order; numbers outside are skipped.
vsk::PageList pagesNumbered(const vsk::PageList &pages, const std::vector<int> &numbers);

// The file an export writes: the format's extension added when the name has none, and the
// current folder put in front of a name that does not give its own (an absolute path, a drive
// letter and colon, or a name beginning "\\").
QString premiereFullFileName(const QString &name, vsk::ExportFormat format, const QString &currentFolder);
// The default extension of a file mask: what follows its last point, none when that holds "?"
// or "*" or the mask has no point.
QString premiereDefaultExtension(const QString &mask);
// A chosen file name with a point and `extension` added when it has no extension of its own.
QString premiereWithDefaultExtension(const QString &fileName, const QString &extension);

// The options member that names the file of a format, and the one that holds its open password.
QString &premiereFileNameMember(PREMIEREPREVIEWEROPTIONS &options, vsk::ExportFormat format);
QString &premiereOpenPasswordMember(PREMIEREPREVIEWEROPTIONS &options, vsk::ExportFormat format);
// "*.docx", "*.xlsx", "*.pdf".
QString premiereFileMask(vsk::ExportFormat format);
// Whether the Save prompt offers a password: only for a format that can carry one.
bool premiereOffersPassword(vsk::ExportFormat format);
// The export settings of a format from the options: the PDF's password and permissions, Word's
// and Excel's passwords (which the writers refuse, so that they are never dropped unseen).
vsk::ExportOptions premiereExportOptions(vsk::ExportFormat format, const PREMIEREPREVIEWEROPTIONS &options);
