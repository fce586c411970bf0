#pragma once
// The record editor's window "Edit": a list of the record's fields with the value of the
// highlighted row edited in place (an entry, or a text box for long texts), Export, Save and
// Cancel, and a status bar with the row, its type, size and picture.

#include "controls/controls.h"
#include "tablebrowser/runtime/profontclass.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class RecordEditSession;

class RecordEditWindow : public QDialog {
    Q_OBJECT
public:
    explicit RecordEditWindow(RecordEditSession &session, QWidget *parent = nullptr);
    ~RecordEditWindow() override;

    vsk::ControlList &controls() { return m_controls; }
    RecordEditSession &session() { return m_session; }
    QTableWidget *list() const { return m_list; }
    QLineEdit *entry() const { return m_entry; }
    QPlainTextEdit *textBox() const { return m_text; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *exportButton() const { return m_export; }
    int currentRow() const { return m_row; }
    QString statusText(int zone) const;
    const PROFONTCLASS &fontObject() const { return m_font; }

    // Highlights a row and edits its value; false when the edited value was refused.
    bool goToRow(int row);
    void takeSave();
    void takeCancel();
    void takeExport();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool storeCurrent();
    void showRow(int row);
    void placeEditor();
    void keepGeometry();

    RecordEditSession &m_session;
    vsk::ControlList m_controls;
    QTableWidget *m_list = nullptr;
    QLineEdit *m_names = nullptr;
    QLineEdit *m_entry = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_zones[3] = {};
    PROFONTCLASS m_font;
    int m_row = -1;
    bool m_closing = false;
    bool m_decided = false;
};

// Runs the window for one session until it closes.
void runRecordEditWindow(RecordEditSession &session);
