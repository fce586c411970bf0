/*
 * Provides the report preview dialog (PremiereWindow with its page area PremierePageView), the
 * file-name and password prompt (PremiereGetDataWindow) and the export progress window
 * (PremiereExportWindow), together with their procedure-style entry points. PremiereWindow keeps
 * the current page, zoom, layout and page selection in a PreviewModel: each user action changes
 * the model, and when the model reports a change, refresh() copies its state into the thumbnails,
 * labels, buttons and page view. Choosing a printer, prompting for a file name and opening a
 * document go through the replaceable premiereHooks() table. Each entry point runs its dialog
 * inside a ProcedureScope, which names the procedure for error reports and keeps the window's
 * position under that name. Saving from the preview calls the PREMIERECREATE* functions, which
 * show an export window that starts its own export.
 */
#include "datalib/premiere.h"

#include "classlib/threadcontext.h"
#include "datalib/anyfont.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "report/pagepainter.h"
#include "report/printerpagewriter.h"
#include "window/windowplace.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The application code under which translateWindow looks up every window of this file.
const QString kApp = QStringLiteral("KDL01");

// The default hooks: Qt's print dialog, PremiereGetData and QDesktopServices; resetPremiereHooks
// brings these back after a caller has replaced any entry.
PremiereHooks realHooks()
{
    PremiereHooks h;
    h.choosePrinter = [](QPrinter &printer, QWidget *parent) {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Select Printer"));
        // True only when the user accepts; any other outcome reports no printer chosen.
        return dialog.exec() == QDialog::Accepted;
    };
    h.getData = [](const QString &prompt, QString &answer, const QString &mask, const QString &prompt2,
                   QString *answer2) { return PremiereGetData(prompt, answer, mask, prompt2, answer2); };
    h.openDocument = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return h;
}

// A window's life as a procedure: its name for error reports while it is open, and its position
// kept under that name.
class ProcedureScope {
public:
    // Stores the procedure name that SETPROCEDURENAME hands back, so the destructor can restore
    // it, and fetches the window's saved position; either step is skipped when its manager is
    // null.
    ProcedureScope(const QString &procName, QWidget *window) : m_procName(procName), m_window(window)
    {
        if (vsk::ERRORCLASS *errors = kdl01CurrentErrors())
            m_previous = errors->SETPROCEDURENAME(procName);
        if (vsk::INICLASS *settings = kdl01CurrentSettings())
            settings->FETCH(procName, window);
    }
    // The position is stored under this scope's name first, then the earlier procedure name is put
    // back, so nested scopes unwind in reverse order.
    ~ProcedureScope()
    {
        if (vsk::INICLASS *settings = kdl01CurrentSettings())
            settings->UPDATE(m_procName, m_window);
        if (vsk::ERRORCLASS *errors = kdl01CurrentErrors())
            errors->SETPROCEDURENAME(m_previous);
    }
    // Not copyable, so the restore in the destructor runs exactly once for each scope.
    ProcedureScope(const ProcedureScope &) = delete;
    ProcedureScope &operator=(const ProcedureScope &) = delete;

private:
    QString m_procName;
    QWidget *m_window;
    QString m_previous;
};

// What every window of the preview does once it is built: texts translated, the font overrides
// (once the library holds its settings) and the window styling.
void finishWindow(QWidget *window, vsk::ControlList &controls, const QString &procName, const QString &structure)
{
    // Translation runs before the font overrides and the styling are applied; the font overrides
    // need a current settings manager and are skipped without one.
    translateWindow(controls, kApp, procName, structure);
    if (kdl01CurrentSettings())
        applyAnyFont(window);
    ThisMakeover.SETWINDOW(window);
}

// A control that shows data (a string, the thumbnails): the translator leaves its text alone.
void dataOnly(vsk::Control &c)
{
    // All four accessors are cleared, so the translator neither reads nor writes the label text or
    // the list headers.
    c.text = nullptr;
    c.setText = nullptr;
    c.headers = nullptr;
    c.setHeaders = nullptr;
}

// The preview's texts that are set while it runs.
constexpr NamedTexts text{"KDL01", "Premiere"};

QPushButton *button(const QString &label, QWidget *parent, const QString &tip = QString())
{
    // autoDefault is off, so pressing Enter does not press whichever button has focus; only a
    // button given setDefault, such as the prompt's OK, answers to Enter. An empty tip sets no
    // tooltip.
    auto *b = new QPushButton(label, parent);
    b->setAutoDefault(false);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

} // namespace

PremiereHooks &premiereHooks()
{
    // Made on first use and returned by reference, so a caller can replace a single hook in place.
    static PremiereHooks hooks = realHooks();
    return hooks;
}

void resetPremiereHooks()
{
    premiereHooks() = realHooks();
}

// ---- the page area ----

PremierePageView::PremierePageView(const vsk::PageList &pages, const PreviewModel &model, QWidget *parent)
    : QWidget(parent), m_pages(pages), m_model(model)
{
}

QRect PremierePageView::pageRect(int index) const
{
    // Page numbers in the model are 1-based, hence the "- 1" when indexing. Every cell takes the
    // size of the first visible page, and each page is drawn at its own size from the corner of
    // its cell. Example: with 2 columns, index 3 gives col 1 and row 1, so the rectangle starts at
    // (10 + cellW + 10, 10 + cellH + 10). An index outside the visible pages gives an empty
    // rectangle.
    constexpr int gap = 10;
    const std::vector<int> visible = m_model.visiblePages();
    if (index < 0 || index >= int(visible.size()))
        return {};
    // Every cell of the grid is as large as the first page shown.
    const vsk::ReportPage &first = m_pages[size_t(visible.front() - 1)];
    const double scale = PixelsPerMil * m_model.zoom();
    const int cellW = int(first.width() * scale);
    const int cellH = int(first.height() * scale);
    const vsk::ReportPage &page = m_pages[size_t(visible[size_t(index)] - 1)];
    const int col = index % m_model.columns();
    const int row = index / m_model.columns();
    return QRect(gap + col * (cellW + gap), gap + row * (cellH + gap), int(page.width() * scale),
                 int(page.height() * scale));
}

QSize PremierePageView::sizeHint() const
{
    QRect all;
    const int shown = int(m_model.visiblePages().size());
    for (int i = 0; i < shown; ++i)
        all |= pageRect(i);
    // QRect::right() is left + width - 1, so adding 11 leaves a 10-pixel margin past the last
    // page, the same as the gap. With no visible pages the union stays null and 100x100 is used.
    return all.isNull() ? QSize(100, 100) : QSize(all.right() + 11, all.bottom() + 11);
}

void PremierePageView::relayout()
{
    // A fixed size makes the scroll area scroll over the whole grid instead of shrinking it.
    setFixedSize(sizeHint());
    update();
}

void PremierePageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The Mid-coloured background shows in the gaps. Each page is filled white before it is
    // painted and then outlined, with the current page outlined in the highlight colour.
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    const std::vector<int> visible = m_model.visiblePages();
    for (int i = 0; i < int(visible.size()); ++i) {
        const QRect r = pageRect(i);
        painter.fillRect(r, Qt::white);
        vsk::paintPage(painter, m_pages[size_t(visible[size_t(i)] - 1)], r);
        painter.setPen(visible[size_t(i)] == m_model.currentPage() ? palette().color(QPalette::Highlight) : Qt::black);
        // Shrunk by one pixel so the outline is drawn inside the page's rectangle and not one
        // pixel past its right and bottom edges.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void PremierePageView::mousePressEvent(QMouseEvent *event)
{
    const std::vector<int> visible = m_model.visiblePages();
    for (int i = 0; i < int(visible.size()); ++i) {
        // The first page whose rectangle holds the click is reported by its 1-based number; a
        // click in a gap goes to QWidget.
        if (pageRect(i).contains(event->position().toPoint())) {
            Q_EMIT pageClicked(visible[size_t(i)]);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// ---- the preview window ----

PremiereWindow::PremiereWindow(const vsk::PageList &pages, const vsk::BandReport *report,
                               const PREMIEREPREVIEWEROPTIONS &options, QWidget *parent)
    : QDialog(parent), m_pages(pages), m_parms(options), m_model(int(pages.size())),
      m_printer(&vsk::processPrinter())
{
    // The report handed in is the one the preview works on.
    if (report)
        m_parms.REPORT = report;
    // The order matters: the widgets are built, then registered under their names, then translated
    // and styled. Only after that are the thumbnails filled, because refresh() reads the thumbnail
    // items.
    buildWindow();
    registerControls();
    finishWindow(this, m_controls, QStringLiteral("Premiere"), QStringLiteral("PreviewWindow"));
    refreshThumbnails();
    refresh();
}

PremiereWindow::~PremiereWindow() = default;

void PremiereWindow::buildWindow()
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Report Preview"));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    m_pageLabel = new QLabel(QStringLiteral("Page"), this);
    m_zoomIn = button(QStringLiteral("Zoom In"), this, QStringLiteral("Zoom in on a page of the report (Use '+' Key)"));
    m_zoomOut = button(QStringLiteral("Zoom Out"), this, QStringLiteral("Zoom out on a page of the report (Use '-' Key)"));
    m_layout = button(QStringLiteral("Layout"), this, QStringLiteral("Select the number of pages to view"));
    auto *layouts = new QMenu(m_layout);
    // Each action captures its own page count n, which it passes to setPagesPerView.
    for (int n : PreviewModel::layouts())
        layouts->addAction(QString::number(n), this, [this, n] { setPagesPerView(n); });
    m_layout->setMenu(layouts);
    m_selectAll = button(QStringLiteral("Select All Pages"), this, QStringLiteral("Select all pages to print (Use 'CtrlA' Key)"));
    m_selectNone = button(QStringLiteral("Select No Pages"), this, QStringLiteral("Select no pages to print (Use 'CtrlN' Key)"));
    m_searchEntry = new QLineEdit(this);
    m_searchEntry->setMaxLength(255);
    m_searchButton = button(QStringLiteral("Search"), this);
    for (QWidget *w : std::initializer_list<QWidget *>{m_pageLabel, m_zoomIn, m_zoomOut, m_layout, m_selectAll,
                                                      m_selectNone, m_searchEntry, m_searchButton})
        top->addWidget(w);
    layout->addLayout(top);

    auto *middle = new QHBoxLayout;
    m_thumbs = new QListWidget(this);
    m_thumbs->setViewMode(QListView::IconMode);
    m_thumbs->setFlow(QListView::TopToBottom);
    m_thumbs->setMovement(QListView::Static);
    // One column of pages, scrolled; a second column would lie outside the list's width.
    m_thumbs->setWrapping(false);
    m_thumbs->setIconSize(QSize(80, 110));
    m_thumbs->setFixedWidth(130);
    m_images = new QScrollArea(this);
    m_images->setAlignment(Qt::AlignCenter);
    m_view = new PremierePageView(m_pages, m_model, m_images);
    m_images->setWidget(m_view);
    middle->addWidget(m_thumbs);
    middle->addWidget(m_images, 1);
    layout->addLayout(middle, 1);

    auto *bottom = new QHBoxLayout;
    m_pageLabel2 = new QLabel(QStringLiteral("Page"), this);
    auto *box = new QFrame(this);
    box->setFrameShape(QFrame::Box);
    m_pageBox = box;
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(4, 1, 4, 1);
    m_pageNumber = new QLabel(box);
    m_outOf = new QLabel(box);
    boxLayout->addWidget(m_pageNumber);
    boxLayout->addWidget(m_outOf);
    m_first = button(QStringLiteral("|<"), this, QStringLiteral("Go to the first page (Use 'Home' Key)"));
    m_previous = button(QStringLiteral("<"), this, QStringLiteral("Go to the previous page (Use 'PgUp' Key)"));
    m_next = button(QStringLiteral(">"), this, QStringLiteral("Go to the next page (Use 'PgDn' Key)"));
    m_last = button(QStringLiteral(">|"), this, QStringLiteral("Go to the last page (Use 'End' Key)"));
    m_selectPrinter = button(QStringLiteral("Select Printer"), this);
    m_saveAs = button(QStringLiteral("SaveAs"), this);
    m_saveAsAdvanced = new QToolButton(this);
    m_saveAsAdvanced->setArrowType(Qt::DownArrow);
    m_saveAsAdvanced->setPopupMode(QToolButton::InstantPopup);
    auto *formats = new QMenu(m_saveAsAdvanced);
    formats->addAction(QStringLiteral("Word"), this, [this] { save(vsk::ExportFormat::Word); });
    formats->addAction(QStringLiteral("Excel"), this, [this] { save(vsk::ExportFormat::Excel); });
    formats->addAction(QStringLiteral("PDF"), this, [this] { save(vsk::ExportFormat::Pdf); });
    m_saveAsAdvanced->setMenu(formats);
    m_print = button(QStringLiteral("Print"), this);
    m_printAdvanced = new QToolButton(this);
    m_printAdvanced->setArrowType(Qt::DownArrow);
    m_email = button(QStringLiteral("Email"), this);
    m_emailAdvanced = new QToolButton(this);
    m_emailAdvanced->setArrowType(Qt::DownArrow);
    // No e-mail engine is set up: its buttons stay hidden.
    m_email->setVisible(false);
    m_emailAdvanced->setVisible(false);
    // The ampersand makes Alt+O the shortcut.
    m_close = button(QStringLiteral("Cl&ose"), this, QStringLiteral("Exit without printing the report"));
    m_word = button(QStringLiteral("Word"), this);
    m_excel = button(QStringLiteral("Excel"), this);
    m_pdf = button(QStringLiteral("PDF"), this);
    for (QWidget *w : std::initializer_list<QWidget *>{m_pageLabel2, m_pageBox, m_first, m_previous, m_next, m_last,
                                                      m_selectPrinter, m_saveAs, m_saveAsAdvanced, m_print,
                                                      m_printAdvanced, m_email, m_emailAdvanced, m_word, m_excel,
                                                      m_pdf, m_close})
        bottom->addWidget(w);
    layout->addLayout(bottom);

    connect(m_zoomIn, &QPushButton::clicked, this, &PremiereWindow::zoomIn);
    connect(m_zoomOut, &QPushButton::clicked, this, &PremiereWindow::zoomOut);
    connect(m_selectAll, &QPushButton::clicked, this, &PremiereWindow::selectAll);
    connect(m_selectNone, &QPushButton::clicked, this, &PremiereWindow::selectNone);
    connect(m_searchButton, &QPushButton::clicked, this, &PremiereWindow::search);
    connect(m_searchEntry, &QLineEdit::returnPressed, this, &PremiereWindow::search);
    connect(m_first, &QPushButton::clicked, this, [this] { showPage(1); });
    // Previous and next move by a whole view. For example, from page 5 with 4 pages per view they
    // ask for pages 1 and 9. Whether a page is accepted is left to the model, and the window
    // refreshes only when the model reports a change.
    connect(m_previous, &QPushButton::clicked, this, [this] { showPage(m_model.currentPage() - m_model.pagesPerView()); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_model.currentPage() + m_model.pagesPerView()); });
    connect(m_last, &QPushButton::clicked, this, [this] { showPage(m_model.pageCount()); });
    connect(m_selectPrinter, &QPushButton::clicked, this, &PremiereWindow::selectPrinter);
    connect(m_saveAs, &QPushButton::clicked, this, [this] { save(vsk::ExportFormat::Pdf); });
    connect(m_print, &QPushButton::clicked, this, &PremiereWindow::printSelected);
    // The arrow beside Print always asks for a printer first, and prints only when one is chosen.
    connect(m_printAdvanced, &QToolButton::clicked, this, [this] {
        if (selectPrinter())
            printSelected();
    });
    // Closing rejects the dialog, so m_printed stays false and PREMIERE reports the request as
    // cancelled.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_word, &QPushButton::clicked, this, [this] { save(vsk::ExportFormat::Word); });
    connect(m_excel, &QPushButton::clicked, this, [this] { save(vsk::ExportFormat::Excel); });
    connect(m_pdf, &QPushButton::clicked, this, [this] { save(vsk::ExportFormat::Pdf); });
    connect(m_view, &PremierePageView::pageClicked, this, &PremiereWindow::showPage);
    // refresh() sets the current row and the check states, which emit these signals. m_refreshing
    // stops those signals from calling back into showPage or setPageSelected. Rows are 0-based, so
    // a row of 2 means page 3; row -1 comes while the list is cleared.
    connect(m_thumbs, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_refreshing && row >= 0)
            showPage(row + 1);
    });
    connect(m_thumbs, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_refreshing)
            setPageSelected(m_thumbs->row(item) + 1, item->checkState() == Qt::Checked);
    });
}

void PremiereWindow::registerControls()
{
    // Registration gives each widget the use-name under which the language file's control texts
    // find it. The four data controls are kept out of translation with dataOnly.
    m_controls.setWindow(this);
    m_controls.add(m_pageLabel, QStringLiteral("?STRING1"), vsk::CT_STRING);
    m_controls.add(m_zoomIn, QStringLiteral("?ZOOMIN"));
    m_controls.add(m_zoomOut, QStringLiteral("?ZOOMOUT"));
    m_controls.add(m_layout, QStringLiteral("?PAGESBUTTON"));
    m_controls.add(m_selectAll, QStringLiteral("?SELECTALL"));
    m_controls.add(m_selectNone, QStringLiteral("?SELECTNONE"));
    m_controls.add(m_searchEntry, QStringLiteral("?PR:SEARCH"));
    m_controls.add(m_searchButton, QStringLiteral("?SEARCHBUTTON"));
    m_controls.add(m_images, QStringLiteral("?IMAGESGROUP"), vsk::CT_GROUP);
    dataOnly(m_controls.add(m_thumbs, QStringLiteral("?THUMBLIST"), vsk::CT_LIST));
    m_controls.add(m_pageLabel2, QStringLiteral("?STRING1:2"), vsk::CT_STRING);
    m_controls.add(m_pageBox, QStringLiteral("?PAGENUMBERBOX"), vsk::CT_BOX);
    dataOnly(m_controls.add(m_pageNumber, QStringLiteral("?PR:PAGENUMBER"), vsk::CT_STRING));
    dataOnly(m_controls.add(m_outOf, QStringLiteral("?PR:OUTOF"), vsk::CT_STRING));
    m_controls.add(m_first, QStringLiteral("?FIRSTPAGE"));
    m_controls.add(m_previous, QStringLiteral("?PREVIOUSPAGE"));
    m_controls.add(m_next, QStringLiteral("?NEXTPAGE"));
    m_controls.add(m_last, QStringLiteral("?LASTPAGE"));
    m_controls.add(m_selectPrinter, QStringLiteral("?SELECTPRINTER:2"));
    m_controls.add(m_saveAs, QStringLiteral("?SAVEASBUTTON"));
    m_controls.add(m_saveAsAdvanced, QStringLiteral("?SAVEASADVANCED"));
    m_controls.add(m_print, QStringLiteral("?PRINTBUTTON"));
    m_controls.add(m_printAdvanced, QStringLiteral("?PRINTADVANCED"));
    m_controls.add(m_email, QStringLiteral("?EMAILBUTTON"));
    m_controls.add(m_emailAdvanced, QStringLiteral("?EMAILADVANCED"));
    m_controls.add(m_close, QStringLiteral("?CLOSEBUTTON"));
    m_controls.add(m_word, QStringLiteral("?SAVEASWORDBUTTON"));
    m_controls.add(m_excel, QStringLiteral("?SAVEASEXCELBUTTON"));
    m_controls.add(m_pdf, QStringLiteral("?SAVEASPDFBUTTON"));
}

void PremiereWindow::refreshThumbnails()
{
    // Clearing and refilling the list emits currentRowChanged, so the guard is up for the whole
    // rebuild. Items are only made checkable here; their check state and background come from
    // refresh().
    m_refreshing = true;
    m_thumbs->clear();
    for (int p = 1; p <= int(m_pages.size()); ++p) {
        auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(vsk::renderPage(m_pages[size_t(p - 1)], 10))),
                                         QString::number(p), m_thumbs);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    m_refreshing = false;
}

void PremiereWindow::refresh()
{
    // Copies the model into the widgets. It runs under the guard because every setter here can
    // emit a signal that would change the model again.
    m_refreshing = true;
    // Marked pages on white, the others on silver.
    for (int p = 1; p <= m_thumbs->count(); ++p) {
        QListWidgetItem *item = m_thumbs->item(p - 1);
        const bool marked = m_model.isSelected(p);
        item->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
        item->setBackground(marked ? QColor(255, 255, 255) : QColor(192, 192, 192));
    }
    m_thumbs->setCurrentRow(m_model.currentPage() - 1);
    m_pageNumber->setText(m_model.pageNumberText());
    m_outOf->setText(m_model.outOfText());
    // Each zoom button is disabled once the model reaches its limit.
    m_zoomIn->setEnabled(m_model.zoom() < PreviewModel::MaxZoom);
    m_zoomOut->setEnabled(m_model.zoom() > PreviewModel::MinZoom);
    m_view->relayout();
    m_refreshing = false;
}

void PremiereWindow::showPage(int page)
{
    // The window refreshes only when the model reports that something changed.
    if (m_model.showPage(page))
        refresh();
}

void PremiereWindow::zoomIn()
{
    if (m_model.zoomIn())
        refresh();
}

void PremiereWindow::zoomOut()
{
    if (m_model.zoomOut())
        refresh();
}

void PremiereWindow::setPagesPerView(int pages)
{
    if (m_model.setPagesPerView(pages))
        refresh();
}

void PremiereWindow::selectAll()
{
    // Selecting all or none refreshes every time, whether or not any page changed.
    m_model.selectAll();
    refresh();
}

void PremiereWindow::selectNone()
{
    m_model.selectNone();
    refresh();
}

void PremiereWindow::setPageSelected(int page, bool selected)
{
    m_model.setSelected(page, selected);
    refresh();
}

bool PremiereWindow::search()
{
    // The search starts from the current page; 0 means no page holds the text, which gives a beep
    // and leaves the view as it was.
    const int page = findPageWithText(m_pages, m_searchEntry->text(), m_model.currentPage());
    if (page == 0) {
        vsk::messages().beep();
        return false;
    }
    m_model.showPage(page);
    refresh();
    return true;
}

bool PremiereWindow::selectPrinter()
{
    const auto &choose = premiereHooks().choosePrinter;
    // A missing hook counts as a cancelled choice, and m_printerChosen is set only when a printer
    // was actually chosen.
    if (!choose || !choose(*m_printer, this))
        return false;
    m_printerChosen = true;
    return true;
}

bool PremiereWindow::printSelected()
{
    // The printer is asked for only when none has been chosen in this window and the process
    // printer has neither a printer name nor an output file; cancelling that question ends without
    // printing.
    if (!m_printerChosen && m_printer->printerName().isEmpty() && m_printer->outputFileName().isEmpty()
        && !selectPrinter())
        return false;
    QString error;
    // Only the pages marked in the model are printed. A failure shows the reason and keeps the
    // preview open, while success sets the result to 0 and closes it accepted.
    if (!vsk::printPages(*m_printer, m_pages, vsk::PageSelection::of(m_model.selectedPages()), &error)) {
        vsk::message(error, QStringLiteral("Print"), vsk::Icon::Exclamation);
        return false;
    }
    m_printed = true;
    m_returnValue = 0; // the print step's result
    accept();
    return true;
}

bool PremiereWindow::save(vsk::ExportFormat format)
{
    // A reference into m_parms, so the name entered is kept for later saves from this window and
    // is also what the export reads from m_parms. With HIDEWINDOW, AUTOMATIC or
    // PREVENTFILENAMECHANGE set there is no prompt, and the stored name is used as it is.
    QString &name = premiereFileNameMember(m_parms, format);
    if (!m_parms.HIDEWINDOW && !m_parms.AUTOMATIC && !m_parms.PREVENTFILENAMECHANGE) {
        QString answer = name;
        QString &passwordMember = premiereOpenPasswordMember(m_parms, format);
        QString password = passwordMember;
        // A format that cannot carry a password is not asked for one.
        const bool offer = premiereOffersPassword(format);
        const auto &getData = premiereHooks().getData;
        if (!getData || !getData(text("FileNamePrompt", "File Name"), answer, premiereFileMask(format),
                                 offer ? text("PasswordPrompt", "Password") : QString(), offer ? &password : nullptr))
            return false;
        name = answer;
        if (offer)
            passwordMember = password;
    }
    // A blank name, whether entered or stored, cancels the save without showing an export window.
    if (name.trimmed().isEmpty())
        return false;
    // Only the marked pages are exported, in the order that pagesNumbered gives them.
    const vsk::PageList marked = pagesNumbered(m_pages, m_model.selectedPages());
    switch (format) {
    case vsk::ExportFormat::Word:
        PREMIERECREATEWORDFROMQUEUE(marked, m_parms);
        break;
    case vsk::ExportFormat::Excel:
        PREMIERECREATEEXCELFROMQUEUE(marked, m_parms);
        break;
    case vsk::ExportFormat::Pdf:
        PREMIERECREATEPDFFROMQUEUE(marked, m_parms);
        break;
    }
    return true;
}

void PremiereWindow::keyPressEvent(QKeyEvent *event)
{
    // Both '+' and '=' zoom in, so zooming works without Shift. A plain A or N, and every key not
    // handled here, goes to QDialog, so Escape still closes the preview.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        return;
    case Qt::Key_Minus:
        zoomOut();
        return;
    case Qt::Key_A:
        if (ctrl) {
            selectAll();
            return;
        }
        break;
    case Qt::Key_N:
        if (ctrl) {
            selectNone();
            return;
        }
        break;
    case Qt::Key_Home:
        showPage(1);
        return;
    case Qt::Key_PageUp:
        showPage(m_model.currentPage() - m_model.pagesPerView());
        return;
    case Qt::Key_PageDown:
        showPage(m_model.currentPage() + m_model.pagesPerView());
        return;
    case Qt::Key_End:
        showPage(m_model.pageCount());
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

int32_t PREMIERE(const vsk::PageList &pages, const vsk::BandReport *report, const PREMIEREPREVIEWEROPTIONS &options,
                 vsk::ThreadContextBase *ctx)
{
    // The preview is a child of whichever window is active.
    PremiereWindow window(pages, report, options, QApplication::activeWindow());
    int32_t result = 0;
    {
        // The scope ends before GLOBALRESPONSE is set, so the position is stored while the window
        // still exists.
        ProcedureScope scope(QStringLiteral("Premiere"), &window);
        // The preview always opens maximised, whatever size it was closed at; its place stays kept
        // for when the user restores it.
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        window.exec();
        result = window.returnValue();
    }
    // Only printing counts as a completed request; closing or saving from the preview reports it
    // as cancelled.
    if (ctx)
        ctx->GLOBALRESPONSE = window.printed() ? vsk::RequestCompleted : vsk::RequestCancelled;
    return result;
}

// ---- the file-name prompt ----

PremiereGetDataWindow::PremiereGetDataWindow(const QString &prompt, const QString &answer, const QString &mask,
                                             const QString &prompt2, const QString *answer2, QWidget *parent)
    : QDialog(parent), m_mask(mask), m_defaultExtension(premiereDefaultExtension(mask))
{
    // The window is translated before the caller's texts are set, so the prompt, answer and title
    // given here are not replaced. The title is built again after translation from the translated
    // "Get" word and the prompt.
    setObjectName(QStringLiteral("Window"));
    setWindowTitle(QStringLiteral("Get Data"));
    auto *grid = new QGridLayout(this);
    m_getWhat = new QLabel(this);
    m_ans = new QLineEdit(this);
    m_ans->setMaxLength(255);
    m_lookup = button(QStringLiteral("..."), this);
    m_getWhat2 = new QLabel(this);
    m_ans2 = new QLineEdit(this);
    m_ans2->setMaxLength(255);
    // The second entry is only ever asked for a password.
    m_ans2->setEchoMode(QLineEdit::Password);
    m_ok = button(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = button(QStringLiteral("Cancel"), this);
    grid->addWidget(m_getWhat, 0, 0);
    grid->addWidget(m_ans, 0, 1);
    grid->addWidget(m_lookup, 0, 2);
    grid->addWidget(m_getWhat2, 1, 0);
    grid->addWidget(m_ans2, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);

    m_controls.setWindow(this);
    dataOnly(m_controls.add(m_getWhat, QStringLiteral("?GETWHAT"), vsk::CT_STRING));
    m_controls.add(m_ans, QStringLiteral("?ANS"));
    m_controls.add(m_lookup, QStringLiteral("?LOOKUPBUTTON"));
    dataOnly(m_controls.add(m_getWhat2, QStringLiteral("?GETWHAT2"), vsk::CT_STRING));
    m_controls.add(m_ans2, QStringLiteral("?ANS2"));
    m_controls.add(m_ok, QStringLiteral("?OKBUTTON"));
    m_controls.add(m_cancel, QStringLiteral("?CANCELBUTTON"));
    finishWindow(this, m_controls, QStringLiteral("PremiereGetData"), QStringLiteral("Window"));

    m_getWhat->setText(prompt);
    // The language file keeps no trailing blank, so the blank is added here.
    setWindowTitle(text("GetTitle", "Get") + QLatin1Char(' ') + prompt);
    // Sized after the final title is set, so the whole title fits.
    setMinimumWidth(vsk::widthForTitle(this));
    m_ans->setText(answer);
    // The whole name shows, not its end scrolled into a box too narrow for it.
    vsk::widenFor(m_ans, answer);
    // The "..." lookup is offered only when there is a file mask to filter by.
    m_lookup->setVisible(!mask.isEmpty());
    // The password row shows only when both a second prompt and a place for its answer are given.
    const bool second = !prompt2.isEmpty() && answer2;
    m_getWhat2->setVisible(second);
    m_ans2->setVisible(second);
    if (second) {
        m_getWhat2->setText(prompt2);
        m_ans2->setText(*answer2);
    }
    connect(m_lookup, &QPushButton::clicked, this, &PremiereGetDataWindow::lookup);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString PremiereGetDataWindow::answer() const
{
    return m_ans->text();
}

QString PremiereGetDataWindow::answer2() const
{
    return m_ans2->text();
}

bool PremiereGetDataWindow::showsLookup() const
{
    // isHidden reflects setVisible before the dialog is shown, whereas isVisible would be false
    // for every child of an unshown window.
    return !m_lookup->isHidden();
}

bool PremiereGetDataWindow::showsSecond() const
{
    return !m_ans2->isHidden();
}

void PremiereGetDataWindow::lookup()
{
    // A save-file dialog that starts in the current directory with the name already entered. An
    // empty result means it was cancelled, which leaves the entry unchanged; otherwise the mask's
    // default extension is added when it is needed.
    vsk::FileRequest request;
    request.kind = vsk::FileRequest::Save;
    request.caption = QStringLiteral("Select File to Save As");
    request.folder = QDir::currentPath();
    request.fileName = m_ans->text();
    request.filter = m_mask;
    const QString chosen = vsk::messages().chooseFile(request);
    if (!chosen.isEmpty()) {
        m_ans->setText(premiereWithDefaultExtension(chosen, m_defaultExtension));
        // The chosen file's whole path shows, not its end in a box sized for the name offered.
        vsk::widenFor(m_ans, m_ans->text());
    }
}

int32_t PremiereGetData(const QString &prompt, QString &answer, const QString &mask, const QString &prompt2,
                        QString *answer2)
{
    // Returns 1 on OK and 0 on cancel; on cancel `answer` and `*answer2` keep their values. The
    // password is copied back only when its row was shown.
    PremiereGetDataWindow window(prompt, answer, mask, prompt2, answer2, QApplication::activeWindow());
    ProcedureScope scope(QStringLiteral("PremiereGetData"), &window);
    if (window.exec() != QDialog::Accepted)
        return 0;
    answer = window.answer();
    if (answer2 && window.showsSecond())
        *answer2 = window.answer2();
    return 1;
}

// ---- the export windows ----

QString PremiereExportWindow::procedureName(vsk::ExportFormat format)
{
    // Pdf, and any value the switch does not name, gets the PDF procedure name.
    switch (format) {
    case vsk::ExportFormat::Word:
        return QStringLiteral("PremiereCreateWordFromQueue");
    case vsk::ExportFormat::Excel:
        return QStringLiteral("PremiereCreateExcelFromQueue");
    case vsk::ExportFormat::Pdf:
        break;
    }
    return QStringLiteral("PremiereCreatePDFFromQueue");
}

PremiereExportWindow::PremiereExportWindow(vsk::ExportFormat format, const vsk::PageList &pages,
                                           const PREMIEREPREVIEWEROPTIONS &options, QWidget *parent)
    : QDialog(parent), m_format(format), m_pages(pages), m_options(options)
{
    setObjectName(QStringLiteral("Window"));
    switch (format) {
    case vsk::ExportFormat::Word:
        setWindowTitle(QStringLiteral("Save As Word File"));
        break;
    case vsk::ExportFormat::Excel:
        setWindowTitle(QStringLiteral("Save As Excel File"));
        break;
    case vsk::ExportFormat::Pdf:
        setWindowTitle(QStringLiteral("Save As PDF File"));
        break;
    }
    auto *layout = new QVBoxLayout(this);
    m_stateLabel = new QLabel(this);
    m_answer = new QLabel(this);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_start = button(QStringLiteral("Start"), this);
    m_close = button(QStringLiteral("Close"), this);
    layout->addWidget(m_stateLabel);
    layout->addWidget(m_answer);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    m_controls.setWindow(this);
    dataOnly(m_controls.add(m_stateLabel, QStringLiteral("?STATE"), vsk::CT_STRING));
    dataOnly(m_controls.add(m_answer, QStringLiteral("?ANSWER"), vsk::CT_STRING));
    m_controls.add(m_start, QStringLiteral("?STARTBUTTON"));
    m_controls.add(m_close, QStringLiteral("?OKBUTTON"));
    finishWindow(this, m_controls, procedureName(format), QStringLiteral("Window"));

    // The title whole in the title bar, not "Save A... File".
    setMinimumWidth(vsk::widthForTitle(this));
    // The full path is built from the name kept in the options, resolved against the current
    // directory. The path label stays disabled until a file has been created.
    m_fullName = premiereFullFileName(premiereFileNameMember(m_options, format), format, QDir::currentPath());
    m_stateLabel->setText(stateText());
    m_answer->setText(m_fullName);
    m_answer->setEnabled(false);
    connect(m_start, &QPushButton::clicked, this, &PremiereExportWindow::start);
    // Close accepts only after the file has been created; otherwise it rejects.
    connect(m_close, &QPushButton::clicked, this,
            [this] { done(m_state == State::Created ? QDialog::Accepted : QDialog::Rejected); });
}

QString PremiereExportWindow::stateText() const
{
    // Creating, and any state the switch does not name, shows "Creating File".
    switch (m_state) {
    case State::Created:
        return text("FileCreated", "File Created");
    case State::Failed:
        return text("ErrorCreatingFile", "Error Creating File");
    case State::Creating:
        break;
    }
    return text("CreatingFile", "Creating File");
}

QString PremiereExportWindow::answerText() const
{
    return m_answer->text();
}

bool PremiereExportWindow::answerEnabled() const
{
    return m_answer->isEnabled();
}

void PremiereExportWindow::start()
{
    // The state and the error are reset, so a repeated start shows "Creating File" and no old
    // reason.
    m_state = State::Creating;
    m_error.clear();
    m_stateLabel->setText(stateText());
    // The writers build the file under a temporary name and put it in place only when complete,
    // so a failure (or no pages) leaves a file of that name as it was.
    const bool created =
        !m_pages.empty()
        && vsk::exportPages(m_format, m_fullName, m_pages, {}, premiereExportOptions(m_format, m_options), &m_error);
    // With no pages nothing is written, and the reason is set so that it shows in the tooltip.
    if (m_pages.empty())
        m_error = QStringLiteral("The report has no pages.");
    m_state = created ? State::Created : State::Failed;
    m_stateLabel->setText(stateText());
    m_stateLabel->setToolTip(m_error);
    m_answer->setEnabled(created);

    // With OPENDOCUMENT or AUTOMATIC set, the window closes itself, accepted or rejected by the
    // outcome. Otherwise it stays open until Close is pressed.
    if (m_options.OPENDOCUMENT) {
        // Only a file this export made is opened, never an older one of that name.
        if (created && premiereHooks().openDocument)
            premiereHooks().openDocument(QUrl::fromLocalFile(m_fullName));
        done(created ? QDialog::Accepted : QDialog::Rejected);
    } else if (m_options.AUTOMATIC) {
        done(created ? QDialog::Accepted : QDialog::Rejected);
    }
}

namespace {

void runExport(vsk::ExportFormat format, const vsk::PageList &pages, const PREMIEREPREVIEWEROPTIONS &options,
               vsk::ThreadContextBase *ctx)
{
    PremiereExportWindow window(format, pages, options, QApplication::activeWindow());
    int result = QDialog::Rejected;
    {
        ProcedureScope scope(PremiereExportWindow::procedureName(format), &window);
        // The export starts as soon as the window shows.
        QTimer::singleShot(0, &window, [&window] {
            if (auto *start = window.findChild<QPushButton *>(QStringLiteral("?STARTBUTTON")))
                start->click();
        });
        result = window.exec();
    }
    // The request counts as completed when the file was created, even if the window was closed
    // some other way than by Close.
    if (ctx)
        ctx->GLOBALRESPONSE = result == QDialog::Accepted || window.state() == PremiereExportWindow::State::Created
                                  ? vsk::RequestCompleted
                                  : vsk::RequestCancelled;
}

} // namespace

// Each PREMIERECREATE* function is a thin wrapper that fixes the export format passed to
// runExport.
void PREMIERECREATEWORDFROMQUEUE(const vsk::PageList &pages, const PREMIEREPREVIEWEROPTIONS &options,
                                 vsk::ThreadContextBase *ctx)
{
    runExport(vsk::ExportFormat::Word, pages, options, ctx);
}

void PREMIERECREATEEXCELFROMQUEUE(const vsk::PageList &pages, const PREMIEREPREVIEWEROPTIONS &options,
                                  vsk::ThreadContextBase *ctx)
{
    runExport(vsk::ExportFormat::Excel, pages, options, ctx);
}

void PREMIERECREATEPDFFROMQUEUE(const vsk::PageList &pages, const PREMIEREPREVIEWEROPTIONS &options,
                                vsk::ThreadContextBase *ctx)
{
    runExport(vsk::ExportFormat::Pdf, pages, options, ctx);
}
