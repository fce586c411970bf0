#pragma once
// The three master lists of the capture library: places (PLEKKEPLASE), measuring points of a
// place (MEETPUNTE) and rain types (VESKTIPES). Each is a list edited in place and doubles as a
// lookup: a caller sets GLOBALREQUEST to 4 and calls the procedure on its own context; the
// window runs modally and GLOBALRESPONSE comes back 1 with the chosen record in the caller's
// buffer, or 2. Started from the frame (modal false) the procedure returns its window for a
// child window of the frame instead.

#include "browse/browseclass.h"
#include "controls/controls.h"

#include "capture/opentables.h"
#include "datalib/capturewindow.h"
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QTabWidget;
class ThreadContext;

namespace vsk {
class BrowseView;
}

class MasterListWindow : public CaptureWindow {
    Q_OBJECT
public:
    enum Kind { Places, Points, Types };
    MasterListWindow(ThreadContext &ctx, Kind kind, quint16 place = 0, QWidget *parent = nullptr);
    ~MasterListWindow() override;

    Kind kind() const { return m_kind; }
    vsk::BROWSECLASS &browse() { return *m_browse; }
    vsk::BrowseView *list() const { return m_list; }
    QTabWidget *sheet() const { return m_sheet; }
    vsk::ControlList &controls() { return m_controls; }
    QString procedureName() const;

    // The places' "ReadingPoints" button: the highlighted place's points, for maintenance.
    void readingPoints();
    // Another data set was activated: a row being edited is saved where it was typed, and the
    // list shows the new set's rows. False (the window closes) when its tables cannot be opened.
    Q_INVOKABLE bool followDataSet();
    // Room on each side of a cell's text.
    static constexpr int kCellPadding = 8;

private:
    bool openTables();
    void closeTables() override;
    // The window goes: the row being edited is saved with its typed text (a new row with nothing
    // typed is dropped); false when it stays in editing (its save refused).
    bool settleEditing();
    void closeEvent(QCloseEvent *event) override;
    // A row is stored only with a description (the message says so).
    bool described();
    // Delete: the question first, also for a row still being typed.
    void deleteRow();
    void sizeColumns();

    Kind m_kind;
    quint16 m_place;
    OpenTables m_tables;
    std::unique_ptr<vsk::BROWSECLASS> m_browse;
    vsk::BrowseView *m_list = nullptr;
    QTabWidget *m_sheet = nullptr;
    vsk::ControlList m_controls;
    std::vector<int> m_columnFields; // the field each list column shows
    const vsk::TableDef *m_def = nullptr;
};

// Modal (a lookup, or maintenance called from another window): runs the window and returns
// nullptr, the answer in GLOBALRESPONSE. Not modal: returns the window, for the frame.
QWidget *PLEKKEPLASE(ThreadContext &ctx, bool modal = true);
QWidget *MEETPUNTE(ThreadContext &ctx, quint16 place, bool modal = true);
QWidget *VESKTIPES(ThreadContext &ctx, bool modal = true);

// The lists as lookups on the caller's context: the number chosen, or nothing when the user
// cancelled. Either way the record the list ended on is in the context's buffer (R03, R04, R05).
std::optional<quint16> pickPlace(ThreadContext &ctx);
std::optional<quint16> pickPoint(ThreadContext &ctx, quint16 place);
std::optional<quint16> pickRainType(ThreadContext &ctx);
