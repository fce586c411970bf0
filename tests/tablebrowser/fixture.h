#pragma once
// What the table browser's tests share: a data folder written before anything reads it, the
// table list over it, a browse driven while its window is open, and reading back the
// readings.

#include "datalib/threadcontext.h"
#include "messages/messages.h"
#include "support/datafolder.h"
#include "tablebrowser/window/browseanytable.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class BrowseWindow;
class QDialog;
class QTableView;
class RecordEditSession;
class TableBrowse;
namespace vsk {
class BrowseModel;
}

namespace fixture {

// A data folder holding `readings` readings (DataFolder::addReadings) and what `fill` adds,
// closed before anything else opens it.
class FilledFolder : public DataFolder {
public:
    explicit FilledFolder(int readings = 0, const std::function<void(DataFolder &)> &fill = {});
};

// The table list over a filled data folder, made and initialised. The members stand in the
// order they are made: the folder is written before the context opens its tables. A test
// takes them apart: `TableList setup(20); auto &[data, ctx, state] = setup;`.
struct TableList {
    explicit TableList(int readings = 0, const std::function<void(DataFolder &)> &fill = {});
    FilledFolder data;
    ThreadContext ctx;
    TableListState state;
};

// How the filter and browse tests begin: the readings table browsed over a folder of
// `readings` readings, with the messages recorded. The table list is closed when it goes.
class ReadingsBrowse {
public:
    explicit ReadingsBrowse(int readings);
    ~ReadingsBrowse();
    // Browses the readings; `work` gets the window, its state and its list once the browse is
    // open, and closes the window when it is done.
    void run(const std::function<void(BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m)> &work);
    vsk::RecordingMessages ui;
    TableList setup;
};

// Browses the list's table number `table`; `work` runs on its window once the browse is open
// (the window is there, or the test fails). `work` closes the window when it is done.
void browseWith(TableListState &state, int table, const std::function<void(BrowseWindow *w)> &work);

// The field's value in each row the browse's list holds now.
std::vector<qint64> shownRows(BrowseWindow *w, int field);

// The list's browser of the table whose file label is `label` ("Kdl03"); nullptr when it has none.
PROBROWSECLASS *browserOf(TableListState &state, const QString &label);

// The browse window opened last in the table list's session; nullptr when none is open.
BrowseWindow *topWindow(TableListState &state);

// The value of the browse's Info row `name`; "<none>" when it has no such row.
QString infoValue(TableBrowse &state, const QString &name);

// The numbers of the readings addReadings(rows) writes whose place and point `pass` accepts
// (reading i has place i % 10 + 1 and point i % 100 + 1), in number order.
std::vector<qint64> expectedReadings(int rows, const std::function<bool(int place, int point)> &pass);

// TRANNO -> the value of the readings' `field`, read afresh from the current folder.
std::map<qint64, qint64> valuesByNumber(const char *field);

// Runs `work` on the tag window that opens next and its list, in the window's own loop once it is
// active; with no window, or no list in it, the test fails and the window is refused. `work`
// ends the window.
void inNextTagWindow(const std::function<void(QDialog *window, QTableView *list)> &work);

// While it lives, every queue viewer that opens is closed at once and its title noted.
class ViewerCloser {
public:
    ViewerCloser();
    ~ViewerCloser();
    QStringList titles;

private:
    std::unique_ptr<QTimer> m_timer;
};

// While it lives, every record editor window that opens gets `body` run on its session as soon
// as it is up, and then ends with the result the session has by then (0 when nothing decided).
// A later one stands in for an earlier one until it goes.
class ScriptedEditor {
public:
    explicit ScriptedEditor(std::function<void(RecordEditSession &)> body);
    ~ScriptedEditor();

private:
    std::function<void(RecordEditSession &)> m_body;
    std::unique_ptr<QTimer> m_timer;
    ScriptedEditor *m_earlier;
};

} // namespace fixture
