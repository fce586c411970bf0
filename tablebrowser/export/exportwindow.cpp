/*
 * Exports the browse's rows to a CSV, XML or JSON file from a modal window. When the window is
 * first shown it asks for a file, sets the format radio from the file's extension, and only after
 * a file is chosen there can Export be enabled. startExport builds an ExportRequest from the
 * window and the TableBrowse state, and waits while the view's filtered snapshot is still being
 * built. beginRun then gives a copy of the request to m_run, whose job calls runExport; progress
 * updates the title, and the queued finishRun reports the outcome and accepts the window. While
 * m_running or m_waiting is set, Cancel, closing and Ctrl+F4 stop the export instead of closing.
 */
#include "tablebrowser/export/exportwindow.h"

#include "browse/browseclass.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "messages/messages.h"
#include "storage/table.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Texts looked up under the same names as the window's translateWindow call, with the given text
// as the default.
constexpr NamedTexts exportText{"KDL01", "ExportFile"};

// The format a chosen file's extension selects: "xml" and "json" (any case), else CSV. Only the
// file's own name counts: a point in a folder's name is no extension.
ExportFormat formatOfFile(const QString &fileName)
{
    // Examples: "out.json" gives Json, "report" gives Csv, and "dir.xml/out" gives Csv, because
    // only "out" is examined.
    const QString extension = FileExtension(QFileInfo(fileName.trimmed()).fileName());
    if (extension == QLatin1String("xml"))
        return ExportFormat::Xml;
    if (extension == QLatin1String("json"))
        return ExportFormat::Json;
    return ExportFormat::Csv;
}

} // namespace

ExportWindow::ExportWindow(TableBrowse &state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("ExportWindow"));
    setWindowTitle(QStringLiteral("Export"));
    m_header = new QCheckBox(QStringLiteral("Export header"), this);
    m_header->setObjectName(QStringLiteral("?EXPORTHEADER"));
    m_header->setChecked(true);
    m_fileFormat = new QGroupBox(QStringLiteral("Export File"), this);
    m_fileFormat->setObjectName(QStringLiteral("?FILEFORMAT"));
    m_csv = new QRadioButton(QStringLiteral("CSV"), m_fileFormat);
    m_xml = new QRadioButton(QStringLiteral("XML"), m_fileFormat);
    m_json = new QRadioButton(QStringLiteral("JSON"), m_fileFormat);
    m_file = new QLineEdit(state.exportFileName(), this);
    m_file->setObjectName(QStringLiteral("?EXPORTFILENAME"));
    m_file->setMinimumWidth(320);
    m_select = new QPushButton(QStringLiteral("..."), this);
    m_select->setObjectName(QStringLiteral("?SELECTFILEBUTTON"));
    auto *exportFormat = new QGroupBox(QStringLiteral("Format"), this);
    exportFormat->setObjectName(QStringLiteral("?EXPORTFORMAT"));
    m_raw = new QRadioButton(QStringLiteral("Raw"), exportFormat);
    m_formatted = new QRadioButton(QStringLiteral("Formatted"), exportFormat);
    m_raw->setChecked(true);
    m_tag = new QPushButton(QStringLiteral("Select columns to format"), this);
    m_tag->setObjectName(QStringLiteral("?TAGFORMATCOLUMNSBUTTON"));
    // Shown only once Formatted has been chosen.
    m_tag->setVisible(false);
    m_export = new QPushButton(QStringLiteral("Export"), this);
    m_export->setObjectName(QStringLiteral("?EXPORTNOWBUTTON"));
    // Enabled by updateExportButton only after selectFile has accepted a file.
    m_export->setEnabled(false);
    m_export->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("?CANCELEXPORTBUTTON"));
    // With these not auto-default, Enter always triggers Export, the default button.
    for (QPushButton *b : {m_select, m_tag, m_cancel})
        b->setAutoDefault(false);

    auto *formatRow = new QHBoxLayout(m_fileFormat);
    formatRow->addWidget(m_csv);
    formatRow->addWidget(m_xml);
    formatRow->addWidget(m_json);
    formatRow->addStretch();
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_select);
    auto *rawRow = new QHBoxLayout(exportFormat);
    rawRow->addWidget(m_raw);
    rawRow->addWidget(m_formatted);
    rawRow->addWidget(m_tag);
    rawRow->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_export);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_header);
    layout->addWidget(m_fileFormat);
    layout->addLayout(fileRow);
    layout->addWidget(exportFormat);
    layout->addStretch();
    layout->addLayout(buttons);

    m_controls.setWindow(this);
    m_controls.add(m_header, QStringLiteral("?EXPORTHEADER"), vsk::CT_CHECK);
    m_controls.add(m_fileFormat, QStringLiteral("?FILEFORMAT"), vsk::CT_OPTION);
    m_controls.add(m_csv, QStringLiteral("?FILEFORMAT:Radio1"), vsk::CT_RADIO);
    m_controls.add(m_xml, QStringLiteral("?FILEFORMAT:Radio2"), vsk::CT_RADIO);
    m_controls.add(m_json, QStringLiteral("?FILEFORMAT:Radio3"), vsk::CT_RADIO);
    m_controls.add(m_file, QStringLiteral("?EXPORTFILENAME"), vsk::CT_ENTRY);
    m_controls.add(m_select, QStringLiteral("?SELECTFILEBUTTON"), vsk::CT_BUTTON);
    m_controls.add(exportFormat, QStringLiteral("?EXPORTFORMAT"), vsk::CT_OPTION);
    m_controls.add(m_raw, QStringLiteral("?EXPORTFORMAT:Radio1"), vsk::CT_RADIO);
    m_controls.add(m_formatted, QStringLiteral("?EXPORTFORMAT:Radio2"), vsk::CT_RADIO);
    m_controls.add(m_tag, QStringLiteral("?TAGFORMATCOLUMNSBUTTON"), vsk::CT_BUTTON);
    m_controls.add(m_export, QStringLiteral("?EXPORTNOWBUTTON"), vsk::CT_BUTTON);
    m_controls.add(m_cancel, QStringLiteral("?CANCELEXPORTBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("ExportFile"), QStringLiteral("ExportWindow"));
    // Saved after translation, so finishRun can restore the translated text after showing "Stop".
    m_cancelText = m_cancel->text();

    connect(m_select, &QPushButton::clicked, this, &ExportWindow::selectFile);
    connect(m_export, &QPushButton::clicked, this, &ExportWindow::startExport);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_running || m_waiting)
            stopExport();
        else
            reject();
    });
    connect(m_file, &QLineEdit::textChanged, this, &ExportWindow::updateExportButton);
    // Choosing Formatted opens the column tagging at once; tagColumns switches back to Raw if that
    // is cancelled.
    connect(m_formatted, &QRadioButton::clicked, this, [this] {
        m_tag->setVisible(true);
        tagColumns();
    });
    connect(m_raw, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_tag->setVisible(false);
    });
    connect(m_tag, &QPushButton::clicked, this, &ExportWindow::tagColumns);
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &ExportWindow::reject);
    connect(&m_run, &vsk::WorkerRun::progress, this, [this](qint64 done) { showProgress(done); });
    // Queued, so finishRun runs from the window's event loop after the finished signal has
    // returned.
    connect(&m_run, &vsk::WorkerRun::finished, this, &ExportWindow::finishRun, Qt::QueuedConnection);

    // The separator must not be blank: the browse's own is taken again.
    if (state.csvSeparator().trimmed().isEmpty()) {
        vsk::message(QStringLiteral("Blank SELF.CSVSeparator"), QStringLiteral("Export"), vsk::Icon::Exclamation);
        const QString own = state.owner().CSVSEPARATOR;
        state.setCsvSeparator(own.trimmed().isEmpty() ? QStringLiteral(",") : own);
    }
    // The record count sets the progress interval below.
    if (!state.countKnown())
        state.countRecords();
    // Example: 10,000 records give an interval of 50, so the title shows multiples of 50. Fewer
    // than 200 records give 0, which becomes 5.
    m_interval = int(std::min<qint64>(state.records() / 200, 1 << 30));
    if (m_interval <= 0)
        m_interval = 5;
    // Formatted can be chosen only when some column has FORMATCOL set.
    bool anyFormat = false;
    for (const COLUMNNAMEQTYPE &c : state.columns())
        anyFormat = anyFormat || c.FORMATCOL;
    m_formatted->setEnabled(anyFormat);
}

ExportWindow::~ExportWindow()
{
    // The job captures this and writes m_outcome, so it must have ended before the window's
    // members go.
    m_run.stop();
    m_run.wait();
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

QRadioButton *ExportWindow::formatButton(ExportFormat f) const
{
    switch (f) {
    case ExportFormat::Xml: return m_xml;
    case ExportFormat::Json: return m_json;
    case ExportFormat::Csv: break;
    }
    return m_csv;
}

ExportFormat ExportWindow::format() const
{
    return m_xml->isChecked() ? ExportFormat::Xml : m_json->isChecked() ? ExportFormat::Json : ExportFormat::Csv;
}

void ExportWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A later show, after hiding, does not ask for a file again.
    if (m_shown)
        return;
    m_shown = true;
    // The file is asked for at once, once the window stands.
    QMetaObject::invokeMethod(this, &ExportWindow::selectFile, Qt::QueuedConnection);
}

// Does nothing while an export runs or waits. The extension is removed so the file dialog proposes
// the bare name, and cancelling that dialog leaves the file, the format and m_chosen as they were.
void ExportWindow::selectFile()
{
    if (m_running || m_waiting)
        return;
    QString name = m_file->text().trimmed();
    RemoveExtension(name);
    vsk::FileRequest request;
    request.kind = vsk::FileRequest::Save;
    request.caption = exportText("FileCaption", "Export File");
    request.fileName = name;
    request.filter = QStringLiteral("Comma separated values (*.csv);;Extensible Markup Language (*.xml);;"
                                    "JavaScript Object Notation (*.json)");
    const QString chosen = vsk::messages().chooseFile(request);
    if (chosen.isEmpty())
        return;
    m_file->setText(chosen);
    m_state.setExportFileName(chosen);
    const ExportFormat f = formatOfFile(chosen);
    formatButton(f)->setChecked(true);
    // The header choice applies to CSV only, so it is hidden for XML and JSON.
    m_header->setVisible(f == ExportFormat::Csv);
    m_chosen = true;
    updateExportButton();
}

void ExportWindow::updateExportButton()
{
    m_export->setEnabled(m_chosen && !m_running && !m_waiting && !m_file->text().trimmed().isEmpty());
}

void ExportWindow::tagColumns()
{
    // The tagging works on the columns queue through field numbers looked up by name in its
    // definition.
    const vsk::TableDef &def = COLUMNNAMEQTYPE::definition();
    TagFields fields;
    fields.name = def.fieldIndex(QStringLiteral("RECORDFIELDNAME"));
    fields.tag = def.fieldIndex(QStringLiteral("FORMATFOREXPORT"));
    fields.include = def.fieldIndex(QStringLiteral("FORMATCOL"));
    fields.picture = def.fieldIndex(QStringLiteral("FIELDPICTURE"));
    // A false result from TagRecords reverts to Raw and hides the tag button.
    if (TagRecords(this, exportText("FormatColumns", "Select columns to format"), m_state.columns(), fields,
                   m_state.owner().LINEHEIGHT))
        return;
    m_raw->setChecked(true);
    m_tag->setVisible(false);
}

void ExportWindow::startExport()
{
    if (m_running || m_waiting)
        return;
    // Requires a file chosen through selectFile; a name typed by hand alone does not start an
    // export.
    const QString name = m_file->text().trimmed();
    if (name.isEmpty() || !m_chosen)
        return;
    m_state.setExportFileName(name);
    vsk::Table &table = m_state.table();
    m_request = ExportRequest();
    m_request.format = format();
    // A relative name is resolved against the current directory when the export starts.
    m_request.fileName = QDir::current().absoluteFilePath(QDir::fromNativeSeparators(name));
    // The root name is the owner's trimmed FILELABEL, or the table definition's label when that is
    // blank.
    m_request.rootName = m_state.owner().FILELABEL.trimmed().isEmpty() ? table.def().label : m_state.owner().FILELABEL.trimmed();
    QString separator = m_state.csvSeparator();
    // Trailing spaces are dropped: "; " becomes ";".
    while (separator.endsWith(QLatin1Char(' ')))
        separator.chop(1);
    m_request.separator = separator;
    m_request.header = m_header->isChecked();
    m_request.fields = exportFields(m_state.recordFields(), m_state.columns(), table.def(), m_formatted->isChecked());
    m_request.source.tablePath = QFileInfo(table.openPath()).absoluteFilePath();
    m_request.source.def = &table.def();
    // The outcome is reset so that an earlier run's result cannot be reported for this one.
    m_outcome = ExportOutcome();
    m_clock.start();
    m_savedTitle = windowTitle();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_busy = true;
    m_cancel->setText(exportText("StopButton", "Stop"));
    // The inputs stay disabled while the export runs; finishRun accepts the window and does not
    // enable them again.
    for (QWidget *w : std::initializer_list<QWidget *>{m_header, m_fileFormat, m_file, m_select, m_raw, m_formatted, m_tag})
        w->setEnabled(false);
    // A filtered list still being read is waited for: the export writes the rows it shows.
    vsk::SnapshotBuilder *builder = m_state.view().builder();
    if (builder && builder->running()) {
        m_waiting = true;
        updateExportButton();
        setWindowTitle(exportText("Waiting", "Waiting for the filter -") + QLatin1Char(' ') + name);
        // If the export was stopped while waiting, m_waiting is already false, so a later finished
        // signal starts nothing.
        connect(builder, &vsk::SnapshotBuilder::finished, this, [this] {
            if (!m_waiting)
                return;
            m_waiting = false;
            beginRun();
        }, Qt::QueuedConnection);
        return;
    }
    beginRun();
}

// Reads the rows the view shows: its snapshot when it has one, otherwise the reader's key order
// and bounds.
void ExportWindow::beginRun()
{
    vsk::BrowseModel &model = m_state.browse().model();
    if (model.snapshot()) {
        m_request.source.snapshot = model.snapshot();
    } else {
        const vsk::KeyReader &reader = model.reader();
        m_request.source.order = reader.columns();
        m_request.source.lower = reader.lower();
        m_request.source.upper = reader.upper();
    }
    m_running = true;
    updateExportButton();
    // The job gets its own copy of the request. It reports success only for Done.
    const ExportRequest request = m_request;
    m_run.start([this, request](vsk::WorkerRun &run) {
        m_outcome = runExport(request, &run);
        return m_outcome.kind == ExportOutcome::Done;
    });
}

// Rounds down to a multiple of m_interval. Example: interval 50, 123 done shows 100; fewer than 50
// done leaves the title alone.
void ExportWindow::showProgress(qint64 done)
{
    if (!m_running)
        return;
    const qint64 shown = done - done % m_interval;
    if (shown > 0)
        setWindowTitle(QString::number(shown) + QStringLiteral(" .. - ") + m_file->text().trimmed());
}

void ExportWindow::stopExport()
{
    // While waiting no run has started, so the export ends at once as Stopped; otherwise finishRun
    // follows from the run's finished signal.
    if (m_waiting) {
        m_waiting = false;
        m_outcome.kind = ExportOutcome::Stopped;
        finishRun();
        return;
    }
    m_run.stop();
}

// Waits for the run to end before reading m_outcome. The check below ignores a call made when no
// export is running and none was stopped while waiting.
void ExportWindow::finishRun()
{
    m_run.wait();
    const bool wasRunning = m_running || m_outcome.kind == ExportOutcome::Stopped;
    if (!wasRunning)
        return;
    m_running = false;
    if (m_busy)
        QApplication::restoreOverrideCursor();
    m_busy = false;
    const QString file = m_request.fileName;
    switch (m_outcome.kind) {
    case ExportOutcome::Done:
        setWindowTitle(QString::number(m_outcome.records) + QStringLiteral(" - ") + file);
        // Reports the file, the record count and the elapsed time, plus the number of cut values
        // only when there are any.
        vsk::message(exportText("DoneFile", "File:") + QLatin1Char(' ') + file
                         + exportText("DoneRecords", "||Number of records exported:") + QLatin1Char(' ')
                         + QString::number(m_outcome.records) + exportText("DoneTime", "||Time taken:") + QLatin1Char(' ')
                         + elapsedText(m_clock.elapsed())
                         + (m_outcome.valuesCut > 0
                                ? exportText("ValuesCut",
                                             "||Values written without control characters that XML cannot hold:")
                                      + QLatin1Char(' ') + QString::number(m_outcome.valuesCut)
                                : QString()),
                     exportText("DoneCaption", "Export completed"), vsk::Icon::Information);
        break;
    default: {
        const ExportMessage m = exportFailureMessage(m_outcome, file, m_request.rootName);
        vsk::message(m.text, m.caption, vsk::Icon::Exclamation);
        break;
    }
    }
    // The window closes after any outcome, done, stopped or failed.
    setWindowTitle(m_savedTitle);
    m_cancel->setText(m_cancelText);
    accept();
}

void ExportWindow::closeEvent(QCloseEvent *event)
{
    // Closing while writing stops the run; the window closes when it has ended.
    if (m_running || m_waiting) {
        stopExport();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape and Ctrl+F4 both come here; during an export they stop it instead of closing the window.
void ExportWindow::reject()
{
    if (m_running || m_waiting) {
        stopExport();
        return;
    }
    QDialog::reject();
}

// Gives the text and caption for each outcome other than Done; Done, and any kind not listed,
// gives an empty message.
ExportMessage exportFailureMessage(const ExportOutcome &outcome, const QString &file, const QString &table)
{
    switch (outcome.kind) {
    case ExportOutcome::Stopped:
        return {exportText("Stopped", "Export stopped: the file was not written.|") + file,
                exportText("ExportCaption", "Export")};
    case ExportOutcome::CreateFailed:
        return {file + QLatin1Char('|') + outcome.error, exportText("CreateFailedCaption", "Error Creating")};
    case ExportOutcome::WriteFailed:
        // Nothing of a failed export takes the file's name: the file that was there stays.
        return {exportText("WriteFailed", "Error WriteFile|") + file + QLatin1Char('|') + outcome.error
                    + exportText("NotWritten", "|The file was not written."),
                QStringLiteral("WriteExportBuffer")};
    case ExportOutcome::ReadFailed:
        return {exportText("ReadFailed", "Error reading") + QLatin1Char(' ') + table + QLatin1Char('|')
                    + outcome.error + exportText("NotWritten", "|The file was not written."),
                exportText("ExportCaption", "Export")};
    case ExportOutcome::Done: break;
    }
    return {};
}

// The window runs to its end here; the export file name it picked stays in state.
void exportBrowse(TableBrowse &state, QWidget *parent)
{
    ExportWindow window(state, parent);
    execInPlace(window, state.owner().INIMGR, QStringLiteral("ExportFile"));
}
