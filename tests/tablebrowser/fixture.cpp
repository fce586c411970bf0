/*
 * Fixtures for the table browser tests: a data folder filled with readings, a table list started
 * on it, and helpers that act inside a browse or a modal window. Those windows run their own event
 * loop, and the calls that open them return only when they close. browseWith, inNextTagWindow,
 * ViewerCloser and ScriptedEditor therefore queue their work on timers before the opening call,
 * and the work runs inside that loop. The other helpers read back what a browse shows or what the
 * table holds, for comparison with expectedReadings.
 */
#include "fixture.h"

#include "datalib/queueviewer.h"
#include "storage/table.h"
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "tablebrowser/runtime/recordeditwindow.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QDialog>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace fixture {

FilledFolder::FilledFolder(int readings, const std::function<void(DataFolder &)> &fill)
{
    // A count of zero or less adds no readings, leaving `fill` to supply the folder alone.
    if (readings > 0)
        addReadings(readings);
    if (fill)
        fill(*this);
    // done() comes after every addition, `fill`'s included.
    done();
}

TableList::TableList(int readings, const std::function<void(DataFolder &)> &fill) : data(readings, fill), state(ctx)
{
    // The state is initialised at once, so a TableList is ready to browse when construction ends.
    state.init();
}

ReadingsBrowse::ReadingsBrowse(int readings) : setup(readings) {}

ReadingsBrowse::~ReadingsBrowse()
{
    // The table list's state is killed when the browse fixture ends.
    setup.state.kill();
}

void ReadingsBrowse::run(const std::function<void(BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m)> &work)
{
    constexpr int kReadings = 6; // the readings' row in the table list
    browseWith(setup.state, kReadings, [&](BrowseWindow *w) {
        TableBrowse &s = w->state();
        work(w, s, s.browse().model());
    });
}

void browseWith(TableListState &state, int table, const std::function<void(BrowseWindow *w)> &work)
{
    // Should no browse open, the call goes with this scope rather than into a later test.
    QObject scope;
    // The timer fires inside the event loop that state.browse runs. ASSERT_NE returns only from
    // this lambda, and the browse's loop is not stopped.
    QTimer::singleShot(0, &scope, [&] {
        BrowseWindow *w = topWindow(state);
        ASSERT_NE(w, nullptr);
        work(w);
    });
    // Called after the timer is queued. If no browse window opens, the lambda finds null and
    // fails.
    state.browse(table);
}

std::vector<qint64> shownRows(BrowseWindow *w, int field)
{
    std::vector<qint64> out;
    vsk::BrowseModel &m = w->state().browse().model();
    for (int i = 0; i < m.rowCount(); ++i)
        out.push_back(m.row(i).integer(field));
    return out;
}

BrowseWindow *topWindow(TableListState &state)
{
    auto &w = state.session().windows;
    // The newest window of the session. A window that is not a BrowseWindow gives null as well.
    return w.empty() ? nullptr : qobject_cast<BrowseWindow *>(w.back().data());
}

QString infoValue(TableBrowse &state, const QString &name)
{
    for (const INFOQTYPE &r : state.info().rows())
        if (r.INFONAME.str() == name)
            return r.INFOVALUE.str();
    // A distinct marker instead of an empty string, so a missing row differs from an empty value.
    return QStringLiteral("<none>");
}

std::vector<qint64> expectedReadings(int rows, const std::function<bool(int place, int point)> &pass)
{
    std::vector<qint64> out;
    for (int i = 1; i <= rows; ++i)
        if (pass(i % 10 + 1, i % 100 + 1))
            out.push_back(i);
    return out;
}

std::map<qint64, qint64> valuesByNumber(const char *field)
{
    // A context of its own reads the table, independent of any browse's state. It reads in
    // physical order, and the last row with a given number wins.
    ThreadContext ctx;
    std::map<qint64, qint64> out;
    EXPECT_TRUE(ctx.KDL06.open());
    const int f = KDL06_DEF().fieldIndex(QString::fromLatin1(field));
    ctx.KDL06.setPhysical();
    while (ctx.KDL06.next())
        out[ctx.R06.TRANNO] = vsk::readFieldCell(KDL06_DEF().fields[size_t(f)], &ctx.R06).i;
    ctx.KDL06.close();
    return out;
}

PROBROWSECLASS *browserOf(TableListState &state, const QString &label)
{
    for (const BROWSERLISTQTYPE &b : state.browserList())
        if (b.BROWSERFILENAME == label)
            return b.BROWSER;
    return nullptr;
}

void inNextTagWindow(const std::function<void(QDialog *window, QTableView *list)> &work)
{
    // `work` is captured by copy because the timer fires after this function has returned.
    QTimer::singleShot(0, [work] {
        auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        auto *list = window->findChild<QTableView *>(QStringLiteral("?TAGQ"));
        if (!list) {
            ADD_FAILURE() << "no list";
            // Rejecting the window ends its modal loop, so the test does not hang on a window
            // without the list.
            window->reject();
            return;
        }
        work(window, list);
    });
}

ViewerCloser::ViewerCloser() : m_timer(std::make_unique<QTimer>())
{
    m_timer->setInterval(5);
    // Every 5 ms, whichever queue viewer is the active modal is closed and its title is recorded.
    // The timer stops only when the closer is destroyed.
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        if (auto *v = qobject_cast<QueueViewer *>(QApplication::activeModalWidget())) {
            titles << v->windowTitle();
            v->reject();
        }
    });
    m_timer->start();
}

ViewerCloser::~ViewerCloser() = default;

namespace {
// The newest live editor. Editors form a stack through m_earlier, and only the top one acts.
ScriptedEditor *g_latestEditor = nullptr;
}

ScriptedEditor::ScriptedEditor(std::function<void(RecordEditSession &)> body)
    : m_body(std::move(body)), m_timer(std::make_unique<QTimer>()), m_earlier(g_latestEditor)
{
    // This editor becomes the top one. The destructor gives the place back to the one before it.
    g_latestEditor = this;
    m_timer->setInterval(0);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        auto *w = qobject_cast<RecordEditWindow *>(QApplication::activeModalWidget());
        // An inner editor's session is never answered by an outer editor that is still alive.
        if (!w || g_latestEditor != this)
            return;
        m_body(w->session());
        // Ended as the session decided: not closed, which would take it as abandoned.
        w->done(w->session().result());
    });
    m_timer->start();
}

ScriptedEditor::~ScriptedEditor()
{
    g_latestEditor = m_earlier;
}

} // namespace fixture
