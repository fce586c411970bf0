#pragma once
// The "Mass Update" window of a table browse: the columns to change, their values (Basic) or
// expressions (Extended), and Update, which runs on a worker with progress and Stop. It stays
// open for more until it is closed.

#include "controls/controls.h"
#include "tablebrowser/runtime/profontclass.h"
#include "tablebrowser/tools/massupdate.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QTableWidget;
class BrowseEdit;
class TableBrowse;
class WorkProgressWindow;

class MassUpdateWindow : public QDialog {
    Q_OBJECT
public:
    MassUpdateWindow(TableBrowse &state, BrowseEdit &edit, int mode, QWidget *parent = nullptr);
    ~MassUpdateWindow() override;

    MassUpdate &update() { return m_update; }
    vsk::ControlList &controls() { return m_controls; }
    QPushButton *button(const QString &useName) const;
    QTableWidget *list() const { return m_list; }
    // Records were changed by an update (the browse reads its list again).
    bool changedRecords() const { return m_changedRecords; }

    void selectColumns();
    void setValues();
    void runUpdate();
    // The last run's outcome (for tests).
    const MassUpdate::Result &lastResult() const { return m_result; }

    // Tests stand in for the progress window's run (it is modal); the default shows it.
    static std::function<void(WorkProgressWindow &, const std::function<void(WorkControl &)> &)> &progressRunner();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void showEdits();
    void setUpdateEnabled(bool on);
    const vsk::BrowseRow *firstRecord(vsk::BrowseRow *holder) const;

    TableBrowse &m_state;
    BrowseEdit &m_edit;
    MassUpdate m_update;
    MassUpdate::Result m_result;
    QPushButton *m_select = nullptr;
    QPushButton *m_setValues = nullptr;
    QPushButton *m_updateButton = nullptr;
    QPushButton *m_close = nullptr;
    QTableWidget *m_list = nullptr;
    vsk::ControlList m_controls;
    PROFONTCLASS m_font;
    bool m_started = false;
    bool m_closed = false;
    bool m_changedRecords = false;
};
