// The browse's small tool windows open where the user left them: moved, closed and opened again,
// each is back in the same place.

#include "fixture.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

constexpr int kKdl06 = 6;

// Opens the tool, moves it to `moveTo` when given, and closes it; the place it opened at.
QPoint openAndClose(const std::function<void()> &open, const QPoint *moveTo)
{
    QPoint shown(-1, -1);
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        shown = d->pos();
        if (moveTo)
            d->move(*moveTo);
        d->reject();
    });
    open();
    return shown;
}

} // namespace

TEST(ToolPlaces, EachToolOpensWhereItWasLeft)
{
    TableList setup(20);
    auto &[data, ctx, state] = setup;
    struct Tool {
        const char *name;
        std::function<void(BrowseWindow *)> open;
    };
    const Tool tools[] = {
        {"sort key", [](BrowseWindow *w) { w->chooseSortKey(); }},
        {"table chooser", [](BrowseWindow *w) { w->openOther(); }},
        {"global settings", [](BrowseWindow *w) { w->globalSettings(); }},
    };
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto &windows = state.session().windows;
        auto *w = windows.empty() ? nullptr : qobject_cast<BrowseWindow *>(windows.back().data());
        ASSERT_NE(w, nullptr);
        int k = 0;
        for (const Tool &t : tools) {
            // A place no centring would give, different for each tool.
            const QPoint place(37 + 11 * k, 29 + 7 * k);
            ++k;
            const QPoint first = openAndClose([&] { t.open(w); }, &place);
            ASSERT_NE(first, QPoint(-1, -1)) << t.name;
            EXPECT_NE(first, place) << t.name;
            EXPECT_EQ(openAndClose([&] { t.open(w); }, nullptr), place) << t.name;
        }
        ran = true;
        w->close();
    });
    state.browse(kKdl06);
    state.kill();
    EXPECT_TRUE(ran);
}
