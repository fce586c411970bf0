#pragma once
// The report preview (PREMIERE), its file-name and password prompt (PremiereGetData) and the
// three export windows that save the marked pages as a Word document, an Excel workbook or a PDF.

#include "controls/controls.h"
#include "datalib/premieremodel.h"

#include <QDialog>
#include <QPrinter>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;
class QUrl;

namespace vsk {
class ThreadContextBase;
}

// What the preview and the export windows hand to the desktop or ask of the user, replaceable so
// that tests run without dialogs or other programs.
struct PremiereHooks {
    // The printer dialog, titled "Select Printer"; false when cancelled.
    std::function<bool(QPrinter &printer, QWidget *parent)> choosePrinter;
    // The file-name and password prompt of the Save buttons (PremiereGetData).
    std::function<int32_t(const QString &prompt, QString &answer, const QString &mask, const QString &prompt2,
                          QString *answer2)>
        getData;
    // Opens a created file with the desktop's program for it (a local-file URL, no shell).
    std::function<bool(const QUrl &url)> openDocument;
};
// The hooks in force; resetPremiereHooks() restores the real ones.
PremiereHooks &premiereHooks();
void resetPremiereHooks();

class PremierePageView;

// The preview window "Report Preview".
class PremiereWindow : public QDialog {
    Q_OBJECT
public:
    PremiereWindow(const vsk::PageList &pages, const vsk::BandReport *report, const PREMIEREPREVIEWEROPTIONS &options,
                   QWidget *parent = nullptr);
    ~PremiereWindow() override;

    vsk::ControlList &controls() { return m_controls; }
    const PreviewModel &model() const { return m_model; }
    PREMIEREPREVIEWEROPTIONS &previewParms() { return m_parms; }
    int32_t returnValue() const { return m_returnValue; }
    bool printed() const { return m_printed; }
    QListWidget *thumbnails() const { return m_thumbs; }
    PremierePageView *pageView() const { return m_view; }

    void showPage(int page);
    void zoomIn();
    void zoomOut();
    void setPagesPerView(int pages);
    void selectAll();
    void selectNone();
    void setPageSelected(int page, bool selected);
    // Goes to the next page holding the search entry's text; false (and a beep) when none does.
    bool search();
    // The printer dialog; true when a printer was chosen.
    bool selectPrinter();
    // Prints the marked pages and closes the preview; false (the preview stays) when cancelled or
    // the printer failed.
    bool printSelected();
    // The Save buttons: asks for the file name (and a password where the format carries one),
    // then exports the marked pages. False when the user cancelled.
    bool save(vsk::ExportFormat format);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildWindow();
    void registerControls();
    void refresh();
    void refreshThumbnails();

    const vsk::PageList &m_pages;
    PREMIEREPREVIEWEROPTIONS m_parms;
    PreviewModel m_model;
    vsk::ControlList m_controls;
    QPrinter *m_printer = nullptr; // the program's printer (vsk::processPrinter)
    bool m_printerChosen = false;
    bool m_printed = false;
    bool m_refreshing = false;
    int32_t m_returnValue = 0;

    QLabel *m_pageLabel = nullptr;
    QPushButton *m_zoomIn = nullptr;
    QPushButton *m_zoomOut = nullptr;
    QPushButton *m_layout = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_selectNone = nullptr;
    QLineEdit *m_searchEntry = nullptr;
    QPushButton *m_searchButton = nullptr;
    QScrollArea *m_images = nullptr;
    PremierePageView *m_view = nullptr;
    QListWidget *m_thumbs = nullptr;
    QLabel *m_pageLabel2 = nullptr;
    QWidget *m_pageBox = nullptr;
    QLabel *m_pageNumber = nullptr;
    QLabel *m_outOf = nullptr;
    QPushButton *m_first = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_last = nullptr;
    QPushButton *m_selectPrinter = nullptr;
    QPushButton *m_saveAs = nullptr;
    QToolButton *m_saveAsAdvanced = nullptr;
    QPushButton *m_print = nullptr;
    QToolButton *m_printAdvanced = nullptr;
    QPushButton *m_email = nullptr;
    QToolButton *m_emailAdvanced = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_word = nullptr;
    QPushButton *m_excel = nullptr;
    QPushButton *m_pdf = nullptr;
};

// The page area: the pages of the current layout side by side at the current zoom; a click
// makes a page the current one.
class PremierePageView : public QWidget {
    Q_OBJECT
public:
    PremierePageView(const vsk::PageList &pages, const PreviewModel &model, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Screen pixels per thousandth of an inch at zoom 1.
    static constexpr double PixelsPerMil = 0.096;
    void relayout();

Q_SIGNALS:
    void pageClicked(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRect pageRect(int index) const;
    const vsk::PageList &m_pages;
    const PreviewModel &m_model;
};

// PremiereGetData's window.
class PremiereGetDataWindow : public QDialog {
    Q_OBJECT
public:
    PremiereGetDataWindow(const QString &prompt, const QString &answer, const QString &mask, const QString &prompt2,
                          const QString *answer2, QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }
    QString answer() const;
    QString answer2() const;
    bool showsLookup() const;
    bool showsSecond() const;
    // The save-file dialog; the chosen name (with the default extension when it has none) goes
    // into the first entry.
    void lookup();

private:
    vsk::ControlList m_controls;
    QString m_mask;
    QString m_defaultExtension;
    QLabel *m_getWhat = nullptr;
    QLineEdit *m_ans = nullptr;
    QPushButton *m_lookup = nullptr;
    QLabel *m_getWhat2 = nullptr;
    QLineEdit *m_ans2 = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// An export window: "Save As Word File", "Save As Excel File" or "Save As PDF File".
class PremiereExportWindow : public QDialog {
    Q_OBJECT
public:
    enum class State { Creating, Created, Failed };

    PremiereExportWindow(vsk::ExportFormat format, const vsk::PageList &pages, const PREMIEREPREVIEWEROPTIONS &options,
                         QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }
    static QString procedureName(vsk::ExportFormat format);

    QString fullFileName() const { return m_fullName; }
    State state() const { return m_state; }
    QString stateText() const;
    QString answerText() const;
    bool answerEnabled() const;
    QString errorText() const { return m_error; }
    // The Start button: writes the file, then opens it or closes as the options say.
    void start();

private:
    vsk::ExportFormat m_format;
    const vsk::PageList &m_pages;
    PREMIEREPREVIEWEROPTIONS m_options;
    QString m_fullName;
    State m_state = State::Creating;
    QString m_error;
    vsk::ControlList m_controls;
    QLabel *m_stateLabel = nullptr;
    QLabel *m_answer = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_close = nullptr;
};

// The preview of a report's pages. Returns 0 when closed and after printing; the window's result
// (RequestCompleted when printed, else RequestCancelled) goes to `ctx` when given. The caller
// keeps the pages.
int32_t PREMIERE(const vsk::PageList &pages, const vsk::BandReport *report, const PREMIEREPREVIEWEROPTIONS &options,
                 vsk::ThreadContextBase *ctx = nullptr);

// The file-name (and optional second) prompt: 1 when OK was pressed (the answers then hold the
// entries), 0 otherwise (the answers unchanged).
int32_t PremiereGetData(const QString &prompt, QString &answer, const QString &mask, const QString &prompt2 = QString(),
                        QString *answer2 = nullptr);

// The export windows, given the marked pages and the preview's options. The window's result
// (RequestCompleted when the file was created, else RequestCancelled) goes to `ctx` when given.
void PREMIERECREATEWORDFROMQUEUE(const vsk::PageList &pages, const PREMIEREPREVIEWEROPTIONS &options,
                                 vsk::ThreadContextBase *ctx = nullptr);
void PREMIERECREATEEXCELFROMQUEUE(const vsk::PageList &pages, const PREMIEREPREVIEWEROPTIONS &options,
                                  vsk::ThreadContextBase *ctx = nullptr);
void PREMIERECREATEPDFFROMQUEUE(const vsk::PageList &pages, const PREMIEREPREVIEWEROPTIONS &options,
                                vsk::ThreadContextBase *ctx = nullptr);
