#pragma once
// The browse's export window: the file (chosen at once when the window opens), its format by
// the file's extension or by choice, the CSV header, raw or formatted values of chosen columns.
// Export writes on a worker while the window shows the count in its title and offers Stop.

#include "classlib/workerrun.h"
#include "controls/controls.h"
#include "tablebrowser/export/tableexport.h"

#include <QDialog>
#include <QElapsedTimer>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TableBrowse;

class ExportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ExportWindow(TableBrowse &state, QWidget *parent = nullptr);
    ~ExportWindow() override;

    // "...": the save-file dialog; a choice sets the name, the format and "Export header".
    void selectFile();
    // "Export": writes the file; the window closes when the run ends.
    void startExport();
    // Stop while exporting: nothing of the new file is kept.
    void stopExport();
    bool exporting() const { return m_running; }
    ExportFormat format() const;
    const ExportOutcome &outcome() const { return m_outcome; }
    vsk::WorkerRun &run() { return m_run; }
    int refreshInterval() const { return m_interval; }

    QCheckBox *headerBox() const { return m_header; }
    QRadioButton *formatButton(ExportFormat f) const;
    QRadioButton *rawButton() const { return m_raw; }
    QRadioButton *formattedButton() const { return m_formatted; }
    QLineEdit *fileEntry() const { return m_file; }
    QPushButton *tagButton() const { return m_tag; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *cancelButton() const { return m_cancel; }
    vsk::ControlList &controls() { return m_controls; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void tagColumns();
    void updateExportButton();
    void beginRun();
    void finishRun();
    void showProgress(qint64 done);

    TableBrowse &m_state;
    vsk::ControlList m_controls;
    QCheckBox *m_header = nullptr;
    QGroupBox *m_fileFormat = nullptr;
    QRadioButton *m_csv = nullptr;
    QRadioButton *m_xml = nullptr;
    QRadioButton *m_json = nullptr;
    QLineEdit *m_file = nullptr;
    QPushButton *m_select = nullptr;
    QRadioButton *m_raw = nullptr;
    QRadioButton *m_formatted = nullptr;
    QPushButton *m_tag = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_cancel = nullptr;

    vsk::WorkerRun m_run;
    ExportRequest m_request;
    ExportOutcome m_outcome;
    QElapsedTimer m_clock;
    QString m_savedTitle;
    QString m_cancelText;
    int m_interval = 5;
    bool m_chosen = false;
    bool m_shown = false;
    bool m_running = false;
    bool m_busy = false; // the busy cursor is shown
    bool m_waiting = false; // for the list's filter to be complete
};

// The export window over a browse, run modal until it closes.
void exportBrowse(TableBrowse &state, QWidget *parent);

// What the window tells of a run that ended other than completed: the file that could not be
// created ("Error Creating"), a write or the closing write that failed ("Error WriteFile",
// "WriteExportBuffer"), a stop, or a read error. `file` is the chosen file, `table` its root name.
struct ExportMessage {
    QString text;
    QString caption;
};
ExportMessage exportFailureMessage(const ExportOutcome &outcome, const QString &file, const QString &table);
