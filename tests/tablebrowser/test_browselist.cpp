// The browse list as the browse object sets it up: the fixed first column that stays at the
// left while the list scrolls sideways, the column-header sort only where COLUMNSORTING allows
// it, the line heights of the table list, the browse list and the query filter list, and the
// trace lines and debug views that the two debug switches turn on.

#include "browse/browseview.h"
#include "fixture.h"
#include "tablebrowser/filter/filterpanel.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/window/fixedcolumns.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

constexpr int kKdl06 = 6;

// Runs `body` on the browse of KDL06 (its object set up by `setUp` first) while it is open;
// the window is closed afterwards unless `body` closed it.
void withReadings(const std::function<void(PROBROWSECLASS &)> &setUp, const std::function<void(BrowseWindow *)> &body)
{
    TableList setup(20);
    auto &[data, ctx, state] = setup;
    setUp(*state.browser(kKdl06));
    bool ran = false;
    // Debug views may come first: the body runs once the window is open.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        BrowseWindow *w = topWindow(state);
        if (!w || !w->isVisible() || QApplication::activeModalWidget())
            return;
        poll.stop();
        ran = true;
        body(w);
        if (!w->isKilled())
            w->close();
    });
    poll.start();
    state.browse(kKdl06);
    state.kill();
    EXPECT_TRUE(ran);
}

QStringList *g_traces = nullptr;

void keepTrace(QtMsgType, const QMessageLogContext &, const QString &text)
{
    // "ProBrowseClass, Browse, " + the table's file name + ", " + the label.
    static const QString lead = QStringLiteral("ProBrowseClass, Browse, KDL06, ");
    if (g_traces && text.startsWith(lead))
        *g_traces << text.mid(lead.size());
}

} // namespace

TEST(FixedColumns, TheFixedColumnsStayAtTheLeftWhileTheListScrollsRight)
{
    vsk::RecordingMessages ui;
    for (int fixedColNo : {0, 1, 2}) {
        withReadings([fixedColNo](PROBROWSECLASS &b) { b.FIXEDCOLNO = fixedColNo; }, [fixedColNo](BrowseWindow *w) {
            vsk::BrowseView *list = w->list();
            // Wider columns than the list: it scrolls sideways.
            for (int c = 0; c < list->model()->columnCount(); ++c)
                list->setColumnWidth(c, 150 + c);
            QApplication::processEvents();
            FixedColumnView *fixed = w->fixedColumns();
            ASSERT_NE(fixed, nullptr);
            // Column 1 is always fixed; FIXEDCOLNO 2 adds the second.
            const int last = std::max(fixedColNo, 1) - 1;
            EXPECT_EQ(fixed->lastFixed(), last);
            int width = 0;
            for (int c = 0; c <= last; ++c)
                width += list->columnWidth(c);
            // At the left edge the list shows the column itself.
            EXPECT_FALSE(fixed->isVisible());
            QScrollBar *bar = list->horizontalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            bar->setValue(bar->maximum());
            QApplication::processEvents();
            EXPECT_LT(list->columnViewportPosition(0), 0); // the list's own column went left
            ASSERT_TRUE(fixed->isVisible());
            const QPoint listLeft = list->viewport()->mapTo(w, QPoint(0, 0));
            const QPoint fixedLeft = fixed->viewport()->mapTo(w, QPoint(0, 0));
            EXPECT_EQ(fixedLeft, listLeft);
            EXPECT_EQ(fixed->width(), width);
            EXPECT_EQ(fixed->columnViewportPosition(0), 0);
            EXPECT_EQ(fixed->columnWidth(0), list->columnWidth(0));
            EXPECT_EQ(fixed->isColumnHidden(last + 1), true);
            // Its rows are the list's rows, at the same heights.
            const QModelIndex cell = list->model()->index(0, 0);
            EXPECT_EQ(fixed->visualRect(cell).top(), list->visualRect(cell).top());
            EXPECT_EQ(fixed->model()->data(cell), list->model()->data(cell));
            // A click on it chooses the row and leaves the list where it is.
            const int scrolled = bar->value();
            const QModelIndex second = list->model()->index(1, 0);
            QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, fixed->visualRect(second).center());
            EXPECT_EQ(list->currentIndex().row(), 1);
            EXPECT_GT(list->currentIndex().column(), last);
            EXPECT_EQ(bar->value(), scrolled);
            bar->setValue(0);
            QApplication::processEvents();
            EXPECT_FALSE(fixed->isVisible());
        });
    }
}

TEST(ColumnSorting, TheHeaderSortsOnlyWhenTheBrowseAllowsIt)
{
    vsk::RecordingMessages ui;
    for (uint8_t sorting : {0, 1}) {
        withReadings([sorting](PROBROWSECLASS &b) { b.COLUMNSORTING = sorting; }, [sorting](BrowseWindow *w) {
            EXPECT_EQ(w->list()->horizontalHeader()->sectionsClickable(), sorting != 0);
            w->sortByHeader(1, false);
            EXPECT_EQ(w->state().view().headerOrder().size(), size_t(sorting));
            EXPECT_EQ(w->sortHeader().entries().size(), size_t(sorting));
        });
    }
}

TEST(LineHeights, TheBrowseTheFilterAndTheTableListsTakeTheirLineHeight)
{
    vsk::RecordingMessages shown;
    withReadings([](PROBROWSECLASS &b) { b.LINEHEIGHT = 16; }, [](BrowseWindow *w) {
        const int expected = std::max(32, w->list()->fontMetrics().height() + 2);
        EXPECT_EQ(w->list()->verticalHeader()->defaultSectionSize(), expected);
        EXPECT_EQ(w->queryPanel()->rows()->verticalHeader()->defaultSectionSize(), expected);
        return false;
    });
    vsk::RecordingMessages ui;
    TableList setup;
    auto &[data, ctx, state] = setup;
    BrowseAnyTableWindow tables(state);
    tables.show();
    EXPECT_EQ(tables.list()->verticalHeader()->defaultSectionSize(), listLineHeight(10, tables.list()->fontMetrics()));
    EXPECT_EQ(tables.list()->rowHeight(0), tables.list()->verticalHeader()->defaultSectionSize());
    state.kill();
}

TEST(BrowseDebug, TraceLinesAndDebugViewsOnlyWithTheirSwitches)
{
    const QStringList expectedTraces{
        QStringLiteral("Begin"),
        QStringLiteral("Before ThisWindow.Run"),
        QStringLiteral("Beginnig of ThisWindow.Init"),
        QStringLiteral("Before ThisWindow.Open"),
        QStringLiteral("After ThisWindow.Open"),
        QStringLiteral("ThisWindow.Init Before Loop FieldNo"),
        QStringLiteral("ThisWindow.Init After Loop FieldNo"),
        QStringLiteral("End of ThisWindow.Init"),
        QStringLiteral("Before PARENT.TakeWindowEvent() EVENT:OpenWindow ThisWindow.TakeWindowEvent"),
        QStringLiteral("After EVENT:OpenWindow ThisWindow.TakeWindowEvent"),
        QStringLiteral("Close ThisWindow.TakeAccepted"),
        QStringLiteral("Beginnig of ThisWindow.Kill"),
        QStringLiteral("Before ThisRelationManager.Close ThisWindow.Kill"),
        QStringLiteral("After ThisRelationManager.Close ThisWindow.Kill"),
        QStringLiteral("After SortHeader.Kill() ThisWindow.Kill"),
        QStringLiteral("End of ThisWindow.Kill"),
    };
    const QStringList expectedViews{
        QStringLiteral("Browse - SELF.FieldDefQ"), QStringLiteral("Browse - FieldDefQ"), QStringLiteral("RecordFieldQ"),
        QStringLiteral("FieldRefQ"), QStringLiteral("Before Loop - FieldDefQ"), QStringLiteral("After Loop - FieldDefRefQ"),
        QStringLiteral("ColumnNameQ"), QStringLiteral("FieldDefQ"),
    };
    for (uint8_t on : {0, 1}) {
        QStringList traces;
        g_traces = &traces;
        const QtMessageHandler previous = qInstallMessageHandler(keepTrace);
        vsk::RecordingMessages ui;
        ViewerCloser viewers;
        withReadings([on](PROBROWSECLASS &b) {
            b.DEBUGOUTPUTON = on;
            b.DEBUGON = on;
        }, [](BrowseWindow *w) {
            QTest::mouseClick(w->button(QStringLiteral("?CLOSE")), Qt::LeftButton);
        });
        qInstallMessageHandler(previous);
        g_traces = nullptr;
        if (!on) {
            EXPECT_TRUE(traces.isEmpty()) << traces.join(QLatin1Char('/')).toStdString();
            EXPECT_TRUE(viewers.titles.isEmpty()) << viewers.titles.join(QLatin1Char('/')).toStdString();
            EXPECT_TRUE(ui.shown.empty());
            continue;
        }
        EXPECT_EQ(traces, expectedTraces);
        // The views in the order they come (a field's type is shown for each field between them).
        qsizetype at = 0;
        for (const QString &title : expectedViews) {
            at = viewers.titles.indexOf(title, at);
            EXPECT_GE(at, 0) << title.toStdString() << ": " << viewers.titles.join(QLatin1Char('/')).toStdString();
            if (at < 0)
                break;
        }
        ASSERT_EQ(ui.shown.size(), 2u);
        EXPECT_EQ(ui.shown[0].text, QStringLiteral("ReturnValue = 0"));
        EXPECT_EQ(ui.shown[0].caption, QStringLiteral("ThisWindow.Kill"));
        EXPECT_EQ(ui.shown[1].text, QStringLiteral("After ThisWindow.Run"));
    }
}
