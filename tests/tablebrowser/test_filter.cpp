// Filters and orders: a snapshot of the matching rows built once per change on a worker and
// paged by index, the two filter methods together, refusals that keep the filter in force, the
// column-header sort, and the text editor's token insertion and history.

#include "browsedata/filterplan.h"
#include "browsedata/snapshotreader.h"
#include "datalib/proqclass.h"
#include "expr/recordbinding.h"
#include "fixture.h"
#include "storage/table.h"
#include "browse/browseview.h"
#include "tablebrowser/edit/browseedit.h"
#include "tablebrowser/edit/edittextwindows.h"
#include "tablebrowser/runtime/recordeditwindow.h"
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/window/sortheader.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QDir>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <set>

using namespace fixture;

namespace {

// Waits for the list's build and lets its signals through.
void settle(TableBrowse &s)
{
    if (s.view().builder())
        s.view().builder()->wait();
    QCoreApplication::processEvents();
}

// Every row of the list from its start to its end, as the view would scroll through it.
std::vector<qint64> walk(vsk::BrowseModel &m, int field, int *widest)
{
    std::vector<qint64> out;
    *widest = 0;
    if (!m.toStart())
        return out;
    qint64 lastPosition = 0;
    int i = 0;
    while (true) {
        for (; i < m.rowCount(); ++i) {
            out.push_back(m.row(i).integer(field));
            lastPosition = m.row(i).position;
        }
        if (m.atEnd())
            break;
        m.ensureRows(m.rowCount() - 1, m.rowCount() - 1);
        *widest = std::max(*widest, m.rowCount());
        // Rows above may have made room: go on after the last row collected.
        i = m.rowOf(lastPosition) + 1;
        if (i <= 0 || (i >= m.rowCount() && !m.atEnd()))
            break;
    }
    return out;
}

} // namespace

TEST(FilteredBrowse, LargeTablePagesToItsEndByTheSnapshot)
{
    constexpr int kRows = 120000;
    ReadingsBrowse browse(kRows);
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m) {
        ASSERT_EQ(s.view().setFilterText(QStringLiteral("R06:PLEKNO = 3 AND MeetpuntNo > 50")), QString());
        ASSERT_NE(s.view().builder(), nullptr);
        settle(s);
        const std::vector<qint64> want = expectedReadings(kRows, [](int place, int point) { return place == 3 && point > 50; });
        ASSERT_EQ(s.view().builder()->snapshot()->count(), qint64(want.size()));
        int widest = 0;
        const std::vector<qint64> got = walk(m, tranNo, &widest);
        EXPECT_EQ(got, want);
        // Only a few pages are held at any time.
        EXPECT_LE(widest, m.capacity() + 2 * m.pageSize() + 64);
        ASSERT_TRUE(m.toEnd());
        EXPECT_EQ(m.row(m.rowCount() - 1).integer(tranNo), want.back());
        EXPECT_EQ(w->thumb()->value(), 1000);
        s.info().build(w->size(), w->font(), nullptr);
        EXPECT_EQ(infoValue(s, QStringLiteral("Records in filter")), QLocale(QLocale::English).toString(qint64(want.size())));
        // Reset: the keyed reader again.
        s.view().resetFilter();
        EXPECT_EQ(s.view().builder(), nullptr);
        EXPECT_EQ(m.snapshot(), nullptr);
        ASSERT_TRUE(m.toEnd());
        EXPECT_EQ(m.row(m.rowCount() - 1).integer(tranNo), kRows);
        w->close();
    });
    EXPECT_TRUE(browse.ui.shown.empty()) << browse.ui.texts().join(QLatin1Char('/')).toStdString();
}

TEST(FilteredBrowse, BothMethodsLimitTheRowsAndRefusalsKeepTheFilter)
{
    constexpr int kRows = 3000;
    ReadingsBrowse browse(kRows);
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m) {
        int widest = 0;
        ASSERT_EQ(s.view().setFilterText(QStringLiteral("R06:PLEKNO = 3")), QString());
        ASSERT_EQ(s.view().setQueryFilter(QStringLiteral("( R06:MEETPUNTNO <= 20)")), QString());
        settle(s);
        EXPECT_EQ(walk(m, tranNo, &widest), expectedReadings(kRows, [](int place, int point) { return place == 3 && point <= 20; }));

        // Refused: an invalid text (the error's position counts in the text typed, not in the
        // filters together), and one over the limit (a cut one would let more through).
        EXPECT_EQ(s.view().setFilterText(QStringLiteral("R06:PLEKNO = = 4")),
                  QStringLiteral("Syntax error at position 14: unexpected '='"));
        QString tooLong = QStringLiteral("R06:PLEKNO = 4");
        while (tooLong.size() <= BrowseViewState::kFilterLength)
            tooLong += QStringLiteral(" OR R06:PLEKNO = 4");
        EXPECT_NE(s.view().setFilterText(tooLong), QString());
        EXPECT_NE(s.view().setQueryFilter(QStringLiteral("( NOSUCHFIELD = 1)")), QString());
        settle(s);
        EXPECT_EQ(s.view().filterText(), QStringLiteral("R06:PLEKNO = 3"));
        EXPECT_EQ(s.view().queryFilter(), QStringLiteral("( R06:MEETPUNTNO <= 20)"));
        EXPECT_EQ(walk(m, tranNo, &widest), expectedReadings(kRows, [](int place, int point) { return place == 3 && point <= 20; }));
        // A blank text keeps the filter.
        EXPECT_EQ(s.view().setFilterText(QStringLiteral("   ")), QString());
        EXPECT_EQ(s.view().filterText(), QStringLiteral("R06:PLEKNO = 3"));

        // Method 1 off: the query's filter alone; its text stays for the editor.
        s.view().resetFilter();
        settle(s);
        EXPECT_EQ(s.view().filterText(), QStringLiteral("R06:PLEKNO = 3"));
        EXPECT_EQ(walk(m, tranNo, &widest), expectedReadings(kRows, [](int, int point) { return point <= 20; }));
        w->close();
    });
}

// Each way of applying a filter compiles it once (the check's plan is the build's), and its
// first page fills the list down to the partly shown last row: no row on screen is left blank
// until the worker's rows come.
TEST(FilteredBrowse, AFilterIsCompiledOnceAndItsFirstPageFillsThePartlyShownLastRow)
{
    constexpr int kRows = 3000;
    TableList setup(kRows);
    auto &[data, ctx, state] = setup;
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    const quint64 beforeOpen = vsk::FilterPlan::compiled();
    quint64 atOpen = 0;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        BrowseWindow *w = topWindow(state);
        ASSERT_NE(w, nullptr);
        atOpen = vsk::FilterPlan::compiled() - beforeOpen;
        const auto closing = qScopeGuard([w] { w->close(); }); // a failed assertion too
        TableBrowse &s = w->state();
        vsk::BrowseModel &m = s.browse().model();
        vsk::BrowseView *list = w->list();
        // Half a row more than whole rows: the last one partly shown.
        const int rowHeight = list->verticalHeader()->defaultSectionSize();
        w->resize(w->width(), w->height() + rowHeight / 2 - list->viewport()->height() % rowHeight);
        QCoreApplication::processEvents();
        ASSERT_NE(list->viewport()->height() % rowHeight, 0);
        const int lastShown = list->viewport()->height() / rowHeight; // the partly shown row
        struct Case {
            const char *how;
            std::function<QString()> apply;
            std::function<bool(int place, int point)> pass;
        };
        const Case cases[] = {
            {"method 1", [&] { return s.view().setFilterText(QStringLiteral("R06:PLEKNO = 3")); },
             [](int place, int) { return place == 3; }},
            {"the query", [&] { return s.view().setQueryFilter(QStringLiteral("( R06:MEETPUNTNO <= 50)")); },
             [](int place, int point) { return place == 3 && point <= 50; }},
            {"method 1 again, another text", [&] { return s.view().setFilterText(QStringLiteral("R06:PLEKNO = 4")); },
             [](int place, int point) { return place == 4 && point <= 50; }},
        };
        for (const Case &c : cases) {
            const quint64 before = vsk::FilterPlan::compiled();
            ASSERT_EQ(c.apply(), QString()) << c.how;
            EXPECT_EQ(vsk::FilterPlan::compiled() - before, 1u) << c.how;
            // At once, before any of the worker's rows: the page down to the partly shown row.
            const std::vector<qint64> expected = expectedReadings(kRows, c.pass);
            ASSERT_GT(m.rowCount(), lastShown) << c.how;
            EXPECT_EQ(m.row(lastShown).integer(tranNo), expected[size_t(lastShown)]) << c.how;
            EXPECT_EQ(list->rowAt(list->viewport()->height() - 1), lastShown) << c.how;
            settle(s);
        }
    });
    state.browser(6)->BROWSE(QStringLiteral("R06:PLEKNO = 3"));
    // The given filter: checked when the browse opens, read with the same plan.
    EXPECT_EQ(atOpen, 1u);
    state.kill();
}

// A filter given when the browse is called that does not compile is shown by the window, with
// the text, and dropped: every row is listed.
TEST(FilteredBrowse, AGivenFilterThatFailsIsShownAndDropped)
{
    constexpr int kRows = 300;
    vsk::RecordingMessages ui;
    TableList setup(kRows);
    auto &[data, ctx, state] = setup;
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    bool filtered = true;
    int rows = 0;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        BrowseWindow *w = topWindow(state);
        ASSERT_NE(w, nullptr);
        filtered = w->state().view().anyFilter();
        rows = int(shownRows(w, tranNo).size());
        w->close();
    });
    state.browser(6)->BROWSE(QStringLiteral("R06:PLEKNO = = 4"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Illegal filter"));
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Syntax error at position 14: unexpected '='|R06:PLEKNO = = 4"));
    EXPECT_FALSE(filtered);
    EXPECT_GT(rows, 0);
    state.kill();
}

TEST(FilteredBrowse, LongChainsAndDeepNestingApplyAndWhatCannotBeIsRefused)
{
    constexpr int kRows = 3000;
    ReadingsBrowse browse(kRows);
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    // 106 comparisons joined by AND, about 2,000 characters; points are 1 to 100.
    QString chain = QStringLiteral("R06:PLEKNO = 3");
    for (int k = 101; chain.count(QStringLiteral(" AND ")) < 105; ++k)
        chain += QStringLiteral(" AND R06:MEETPUNTNO <> %1").arg(k);
    // 60 levels of brackets, AND and OR in turn, around one condition.
    QString deep = QStringLiteral("R06:PLEKNO = 3 AND R06:MEETPUNTNO <= 20");
    for (int level = 0; level < 60; ++level)
        deep = level % 2 ? QStringLiteral("(R06:PLEKNO = 99 OR (%1))").arg(deep) : QStringLiteral("(R06:MEETPUNTNO > 0 AND (%1))").arg(deep);
    // Deeper than the evaluator takes.
    QString tooDeep = QStringLiteral("R06:PLEKNO = 4");
    for (int level = 0; level < 250; ++level)
        tooDeep = QStringLiteral("(%1)").arg(tooDeep);
    struct Case {
        QString filter;
        bool applies;
        std::function<bool(int, int)> pass; // the rows shown after it
    };
    const Case cases[] = {
        {chain, true, [](int place, int) { return place == 3; }},
        {deep, true, [](int place, int point) { return place == 3 && point <= 20; }},
        {tooDeep, false, [](int place, int point) { return place == 3 && point <= 20; }},
    };
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m) {
        int widest = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.filter.left(60).toStdString());
            const QString before = s.view().filterText();
            const QString error = s.view().setFilterText(c.filter);
            EXPECT_EQ(error.isEmpty(), c.applies) << error.toStdString();
            EXPECT_EQ(s.view().filterText(), c.applies ? c.filter : before);
            settle(s);
            ASSERT_NE(s.view().builder(), nullptr);
            EXPECT_EQ(s.view().builder()->error(), QString());
            EXPECT_EQ(walk(m, tranNo, &widest), expectedReadings(kRows, c.pass));
        }
        w->close();
    });
}

TEST(FilteredBrowse, HeaderOrderSortsTheSnapshotAndAnEmptyOrderRestoresTheKey)
{
    constexpr int kRows = 2000;
    ReadingsBrowse browse(kRows);
    const vsk::TableDef &def = KDL06_DEF();
    const int tranNo = def.fieldIndex(QStringLiteral("TRANNO"));
    const int place = def.fieldIndex(QStringLiteral("PLEKNO"));
    const int point = def.fieldIndex(QStringLiteral("MEETPUNTNO"));
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m) {
        int placeColumn = -1, pointColumn = -1;
        for (int c = 0; c < int(s.built().columns.size()); ++c) {
            const int field = s.recordFields().rows()[size_t(s.built().columns[size_t(c)].recordRow)].FIELDNO - 1;
            if (field == place)
                placeColumn = c;
            if (field == point)
                pointColumn = c;
        }
        ASSERT_GE(placeColumn, 0);
        ASSERT_GE(pointColumn, 0);
        // Place ascending, then (Ctrl) point, turned descending by a second Ctrl click.
        w->sortByHeader(placeColumn, false);
        w->sortByHeader(pointColumn, true);
        w->sortByHeader(pointColumn, true);
        settle(s);
        EXPECT_TRUE(m.headerData(placeColumn, Qt::Horizontal).toString().endsWith(QStringLiteral("[+]")));
        EXPECT_TRUE(m.headerData(pointColumn, Qt::Horizontal).toString().endsWith(QStringLiteral("[-]")));
        std::vector<std::tuple<int, int, qint64>> want;
        for (int i = 1; i <= kRows; ++i)
            want.emplace_back(i % 10 + 1, -(i % 100 + 1), i);
        std::sort(want.begin(), want.end());
        ASSERT_TRUE(m.toStart());
        for (int r = 0; r < 50; ++r) {
            EXPECT_EQ(m.row(r).integer(place), std::get<0>(want[size_t(r)]));
            EXPECT_EQ(-m.row(r).integer(point), std::get<1>(want[size_t(r)]));
            EXPECT_EQ(m.row(r).integer(tranNo), std::get<2>(want[size_t(r)]));
        }
        ASSERT_TRUE(m.toEnd());
        EXPECT_EQ(m.row(m.rowCount() - 1).integer(tranNo), std::get<2>(want.back()));
        // Taking both columns out: the browse's own order, by key.
        w->sortByHeader(pointColumn, true);
        w->sortByHeader(placeColumn, true);
        w->sortByHeader(placeColumn, true);
        EXPECT_TRUE(w->sortHeader().entries().empty());
        EXPECT_EQ(m.snapshot(), nullptr);
        EXPECT_FALSE(m.headerData(placeColumn, Qt::Horizontal).toString().contains(QLatin1Char('[')));
        ASSERT_TRUE(m.toStart());
        EXPECT_EQ(m.row(0).integer(tranNo), 1);
        w->close();
    });
}

TEST(FilteredBrowse, ASortShowsItsFirstPageAtOnceAndAFilterKeepsTheRowsShownUntilItsOwnCome)
{
    // Large enough that the worker is still sorting when the call returns.
    constexpr int kRows = 60000;
    ReadingsBrowse browse(kRows);
    const vsk::TableDef &def = KDL06_DEF();
    const int tranNo = def.fieldIndex(QStringLiteral("TRANNO"));
    const int point = def.fieldIndex(QStringLiteral("MEETPUNTNO"));
    // Reading i has place i % 10 + 1 and point i % 100 + 1; the list by point, then number.
    auto byPoint = [&](const std::function<bool(int place, int point)> &pass) {
        std::vector<std::pair<int, qint64>> rows;
        for (int i = 1; i <= kRows; ++i)
            if (pass(i % 10 + 1, i % 100 + 1))
                rows.emplace_back(i % 100 + 1, i);
        std::sort(rows.begin(), rows.end());
        std::vector<qint64> numbers;
        for (const auto &r : rows)
            numbers.push_back(r.second);
        return numbers;
    };
    const std::vector<qint64> sorted = byPoint([](int, int) { return true; });
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m) {
        auto *status = w->findChild<QLabel *>(QStringLiteral("?STATUS"));
        ASSERT_NE(status, nullptr);
        int pointColumn = -1;
        for (int c = 0; c < int(s.built().columns.size()); ++c)
            if (s.recordFields().rows()[size_t(s.built().columns[size_t(c)].recordRow)].FIELDNO - 1 == point)
                pointColumn = c;
        ASSERT_GE(pointColumn, 0);
        auto shown = [&] {
            std::vector<qint64> numbers;
            for (int r = 0; r < m.rowCount(); ++r)
                numbers.push_back(m.row(r).integer(tranNo));
            return numbers;
        };
        auto prefix = [](const std::vector<qint64> &v, size_t n) {
            return std::vector<qint64>(v.begin(), v.begin() + qsizetype(std::min(n, v.size())));
        };

        // The header sort: its first page is there when the click returns, the full order not yet.
        w->sortByHeader(pointColumn, false);
        const QString sorting = status->text();
        const bool stillSorting = s.view().builder() && s.view().builder()->running();
        ASSERT_NE(s.view().builder(), nullptr);
        EXPECT_EQ(m.snapshot(), s.view().builder()->snapshot());
        ASSERT_GE(m.rowCount(), m.pageSize());
        EXPECT_EQ(shown(), prefix(sorted, size_t(m.rowCount())));
        if (stillSorting) {
            EXPECT_EQ(sorting, QStringLiteral("Sorting ..."));
        }
        settle(s);
        // The full order follows the page it began with: the same rows, more of them held now.
        EXPECT_GT(m.rowCount(), m.pageSize());
        EXPECT_EQ(shown(), prefix(sorted, size_t(m.rowCount())));
        // A sort alone is no filter: the status line goes back to the table's own count.
        EXPECT_TRUE(status->text().contains(QStringLiteral("Number of records: 60,000"))) << status->text().toStdString();
        EXPECT_FALSE(status->text().contains(QStringLiteral("Sorting"))) << status->text().toStdString();

        // Ctrl+End pressed while the order is still being built goes to its end once it is there.
        w->sortByHeader(pointColumn, false); // descending now
        const std::vector<qint64> descending = [&] {
            std::vector<std::pair<int, qint64>> rows;
            for (int i = 1; i <= kRows; ++i)
                rows.emplace_back(-(i % 100 + 1), i);
            std::sort(rows.begin(), rows.end());
            std::vector<qint64> numbers;
            for (const auto &r : rows)
                numbers.push_back(r.second);
            return numbers;
        }();
        EXPECT_EQ(shown(), prefix(descending, size_t(m.rowCount())));
        w->list()->setFocus();
        QTest::keyClick(w->list(), Qt::Key_End, Qt::ControlModifier);
        settle(s);
        ASSERT_GT(m.rowCount(), 0);
        EXPECT_EQ(m.row(m.currentRow()).integer(tranNo), descending.back());
        EXPECT_TRUE(m.atEnd());
        EXPECT_EQ(w->thumb()->value(), 1000);
        w->sortByHeader(pointColumn, false); // no header order
        w->sortByHeader(pointColumn, false); // ascending again
        settle(s);
        ASSERT_TRUE(m.toStart());

        // A filter SQL cannot test has no first page before the worker's: the sorted rows stay
        // on screen (never a blank list) until its rows come.
        const std::vector<qint64> before = shown();
        ASSERT_EQ(s.view().setFilterText(QStringLiteral("R06:PLEKNO = R06:MEETPUNTNO")), QString());
        EXPECT_EQ(shown(), before);
        settle(s);
        const std::vector<qint64> filtered = byPoint([](int place, int pointNo) { return place == pointNo; });
        EXPECT_EQ(m.snapshot(), s.view().builder()->snapshot());
        EXPECT_EQ(shown(), prefix(filtered, size_t(m.rowCount())));
        EXPECT_EQ(s.view().filteredCount(), qint64(filtered.size()));

        // Back in key order, a filter SQL tests on other columns shows its first page when it
        // returns; its count comes from the worker, first of all it does, never from the window's
        // thread (a count over a large table would hold the window).
        w->sortByHeader(pointColumn, false); // descending
        w->sortByHeader(pointColumn, false); // no header order
        ASSERT_EQ(s.view().setFilterText(QStringLiteral("R06:PLEKNO = 3 AND R06:MEETPUNTNO > 50")), QString());
        const std::vector<qint64> third = expectedReadings(kRows, [](int place, int pointNo) { return place == 3 && pointNo > 50; });
        EXPECT_EQ(shown(), prefix(third, size_t(m.rowCount())));
        settle(s);
        EXPECT_EQ(s.view().filteredCount(), qint64(third.size()));
        ASSERT_TRUE(m.toEnd());
        EXPECT_EQ(m.row(m.rowCount() - 1).integer(tranNo), third.back());
        w->close();
    });
    EXPECT_TRUE(browse.ui.shown.empty()) << browse.ui.texts().join(QLatin1Char('/')).toStdString();
}

TEST(FilteredBrowse, WritesUnderAFilterShowWhatItSelectsNow)
{
    constexpr int kRows = 500;
    ReadingsBrowse browse(kRows);
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    QString place = QStringLiteral("3");
    ScriptedEditor editing([&](RecordEditSession &s) {
        for (size_t i = 0; i < s.rows.size(); ++i)
            if (s.rows[i].FIELDNAME.compare(QStringLiteral("PlekNo"), Qt::CaseInsensitive) == 0)
                s.store(int(i), place);
        s.save();
    });
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m) {
        ASSERT_TRUE(w->edit()->formMode());
        ASSERT_EQ(s.view().setFilterText(QStringLiteral("R06:PLEKNO = 3")), QString());
        settle(s);
        std::vector<qint64> want = expectedReadings(kRows, [](int p, int) { return p == 3; });
        int widest = 0;
        ASSERT_EQ(walk(m, tranNo, &widest), want);

        // An insert that the filter selects shows at once, highlighted.
        browse.ui.answer(1); // Yes, save
        w->insertRecord();
        QCoreApplication::processEvents();
        settle(s);
        want.push_back(kRows + 1);
        EXPECT_EQ(s.view().builder()->snapshot()->count(), qint64(want.size()));
        ASSERT_GE(m.currentRow(), 0);
        EXPECT_EQ(m.row(m.currentRow()).integer(tranNo), kRows + 1);
        EXPECT_EQ(walk(m, tranNo, &widest), want);

        // Changed so that the filter no longer selects it: gone from the list.
        place = QStringLiteral("4");
        ASSERT_TRUE(m.toEnd());
        m.setCurrentRow(m.rowCount() - 1);
        browse.ui.answer(1);
        w->changeRecord();
        QCoreApplication::processEvents();
        settle(s);
        want.pop_back();
        EXPECT_EQ(walk(m, tranNo, &widest), want);

        // A delete: the count follows.
        ASSERT_TRUE(m.toStart());
        m.setCurrentRow(0);
        browse.ui.answer(1);
        w->deleteRecord();
        QCoreApplication::processEvents();
        settle(s);
        want.erase(want.begin());
        EXPECT_EQ(s.view().builder()->snapshot()->count(), qint64(want.size()));
        EXPECT_EQ(walk(m, tranNo, &widest), want);
        w->close();
    });
}

TEST(SortHeaderClicks, OrdersByClickAndModifier)
{
    struct Case {
        std::vector<std::pair<int, bool>> clicks; // column, with Ctrl or Shift
        std::vector<std::pair<int, bool>> order;  // column, descending
    };
    const Case cases[] = {
        {{{2, false}}, {{2, false}}},
        {{{2, false}, {2, false}}, {{2, true}}},
        {{{2, false}, {2, false}, {2, false}}, {}},
        {{{2, false}, {5, false}}, {{5, false}}},
        {{{2, false}, {5, true}}, {{2, false}, {5, false}}},
        {{{2, false}, {5, true}, {5, true}}, {{2, false}, {5, true}}},
        {{{2, false}, {5, true}, {5, true}, {5, true}}, {{2, false}}},
        {{{2, false}, {5, true}, {2, false}}, {{2, false}}},
    };
    for (const Case &c : cases) {
        SortHeader h;
        for (const auto &[column, extend] : c.clicks)
            h.click(column, extend);
        std::vector<std::pair<int, bool>> got;
        for (const SortHeader::Entry &e : h.entries())
            got.emplace_back(e.column, e.descending);
        EXPECT_EQ(got, c.order);
    }
}

TEST(TextEditor, TokensGoInWithBlanksWhereNeeded)
{
    struct Case {
        QString text;
        int cursor;
        QString result;
        int after;
    };
    const Case cases[] = {
        {QStringLiteral("R06:PLEKNO ="), 12, QStringLiteral("R06:PLEKNO = <T>"), 16},
        {QStringLiteral("abc"), 0, QStringLiteral("<T> abc"), 3},
        {QStringLiteral("a = "), 4, QStringLiteral("a = <T>"), 7},
        {QStringLiteral("ab"), 1, QStringLiteral("a <T> b"), 5},
        {QStringLiteral("a\nb"), 2, QStringLiteral("a\n<T> b"), 5},
        {QString(), 0, QStringLiteral("<T>"), 3},
    };
    PRODICTIONARYCLASS d;
    for (const Case &c : cases) {
        QString t = c.text;
        int after = -1;
        d.INSERTTOKENINTOTEXT(QStringLiteral("T"), t, c.cursor, &after);
        EXPECT_EQ(t, c.result) << c.text.toStdString();
        EXPECT_EQ(after, c.after) << c.text.toStdString();
    }
}

TEST(TextEditor, HistoryKeptInNameOrderAndReplacedByName)
{
    CurrentFolder dir;
    PRODICTIONARYCLASS d;
    const QString file = PRODICTIONARYCLASS::historyFile(QStringLiteral("Filter: C:\\DATA\\KDL06"));
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Filter_Filter_ C__DATA_KDL06.xml"));
    TextHistoryQ h;
    ASSERT_TRUE(d.storeHistory(h, file, QStringLiteral("b"), QStringLiteral("R06:PLEKNO = 2")));
    ASSERT_TRUE(d.storeHistory(h, file, QStringLiteral("a"), QStringLiteral("R06:PLEKNO = 1")));
    ASSERT_TRUE(d.storeHistory(h, file, QStringLiteral("b"), QStringLiteral("R06:PLEKNO = 3")));
    TextHistoryQ back;
    PROQCLASS util;
    util.IMPORTFROMXML(file, back, QStringLiteral("Filters"), QStringLiteral("Filter"), 0);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back[0].TEXTNAME.str(), QStringLiteral("a"));
    EXPECT_EQ(back[1].TEXT.str(), QStringLiteral("R06:PLEKNO = 3"));
}

TEST(TextEditor, SaveChangesIsAskedOnlyWhenTheTextChanged)
{
    CurrentFolder dir;
    const QString title = QStringLiteral("Filter: KDL06");
    {
        PRODICTIONARYCLASS d;
        TextHistoryQ h;
        ASSERT_TRUE(d.storeHistory(h, PRODICTIONARYCLASS::historyFile(title), QStringLiteral("three"), QStringLiteral("R06:PLEKNO = 3")));
    }
    // What a person does in the editor, each step on the window on top.
    using Step = std::function<void(QWidget *)>;
    auto typed = [](const QString &t) -> Step {
        return [t](QWidget *top) {
            auto *e = qobject_cast<EditTextWindow *>(top);
            ASSERT_NE(e, nullptr);
            QTextCursor c = e->edit->textCursor();
            c.movePosition(QTextCursor::End);
            e->edit->setTextCursor(c);
            QTest::keyClicks(e->edit, t);
        };
    };
    auto press = [](const char *which) -> Step {
        return [which](QWidget *top) {
            auto *e = qobject_cast<EditTextWindow *>(top);
            ASSERT_NE(e, nullptr);
            const QString w = QString::fromLatin1(which);
            QTest::mouseClick(w == QLatin1String("ok") ? e->ok : w == QLatin1String("open") ? e->open : e->save, Qt::LeftButton);
        };
    };
    auto pick = [](QWidget *top) {
        auto *s = qobject_cast<TextSelectWindow *>(top);
        ASSERT_NE(s, nullptr);
        QTest::mouseClick(s->select, Qt::LeftButton);
    };
    auto name = [](const QString &n) -> Step {
        return [n](QWidget *top) {
            auto *s = qobject_cast<TextSaveWindow *>(top);
            ASSERT_NE(s, nullptr);
            s->name->setText(n);
            QTest::mouseClick(s->save, Qt::LeftButton);
        };
    };
    struct Case {
        const char *what;
        QString start;
        std::vector<Step> steps;
        bool asked;
        QString result;
    };
    const std::vector<Case> cases = {
        {"unchanged", QStringLiteral("R06:PLEKNO = 3"), {press("ok")}, false, QStringLiteral("R06:PLEKNO = 3")},
        {"changed", QStringLiteral("R06:PLEKNO = 3"), {typed(QStringLiteral(" AND R06:MEETPUNTNO = 1")), press("ok")}, true,
         QStringLiteral("R06:PLEKNO = 3 AND R06:MEETPUNTNO = 1")},
        {"loaded by name", QString(), {press("open"), pick, press("ok")}, false, QStringLiteral("R06:PLEKNO = 3")},
        {"loaded and changed", QString(), {press("open"), pick, typed(QStringLiteral("0")), press("ok")}, true,
         QStringLiteral("R06:PLEKNO = 30")},
        {"saved on two lines", QString(),
         {typed(QStringLiteral("R06:PLEKNO = 4")), [](QWidget *top) { QTest::keyClick(qobject_cast<EditTextWindow *>(top)->edit, Qt::Key_Return); },
          typed(QStringLiteral("AND R06:MEETPUNTNO = 2")), press("save"), name(QStringLiteral("four")), press("ok")},
         false, QStringLiteral("R06:PLEKNO = 4 AND R06:MEETPUNTNO = 2")},
        // A text kept with Windows line ends: the editor shows it with its own, unchanged all the same.
        {"line ends of another system", QStringLiteral("R06:PLEKNO = 3\r\nAND R06:MEETPUNTNO = 1"), {press("ok")}, false,
         QStringLiteral("R06:PLEKNO = 3 AND R06:MEETPUNTNO = 1")},
        {"the saved text again", QStringLiteral("R06:PLEKNO = 4 AND R06:MEETPUNTNO = 2"), {press("ok")}, false,
         QStringLiteral("R06:PLEKNO = 4 AND R06:MEETPUNTNO = 2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vsk::RecordingMessages ui;
        ui.answer(vsk::BUTTON_NO);
        PRODICTIONARYCLASS d;
        d.ENABLETEXTHISTORY = 1;
        std::vector<Step> steps = c.steps;
        std::function<void()> drive = [&] {
            QWidget *top = QApplication::activeModalWidget();
            Step step;
            if (top && !steps.empty()) {
                step = steps.front();
                steps.erase(steps.begin());
            }
            // The next step is due before this one runs: a button may open a window of its own.
            if (!steps.empty())
                QTimer::singleShot(10, drive);
            if (step)
                step(top);
        };
        QTimer::singleShot(0, drive);
        QString text = c.start;
        EXPECT_EQ(d.EDITTEXT(title, text, 1), 1);
        EXPECT_TRUE(steps.empty());
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(ui.texts().contains(QStringLiteral("Save changes")), c.asked) << ui.texts().join(QLatin1Char('/')).toStdString();
    }
}

// "Records in filter" stands only while a filter is in force, in the status bar and the Info
// list alike, with its thousands grouped as the record count's are.
TEST(FilteredBrowse, RecordsInFilterGoWithTheFilterAndGroupThousands)
{
    constexpr int kRows = 2500;
    ReadingsBrowse browse(kRows);
    const int place = KDL06_DEF().fieldIndex(QStringLiteral("PLEKNO"));
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &) {
        auto *status = w->findChild<QLabel *>(QStringLiteral("?STATUS"));
        ASSERT_NE(status, nullptr);
        int placeColumn = -1;
        for (int c = 0; c < int(s.built().columns.size()); ++c)
            if (s.recordFields().rows()[size_t(s.built().columns[size_t(c)].recordRow)].FIELDNO - 1 == place)
                placeColumn = c;
        ASSERT_GE(placeColumn, 0);
        // A header order without a filter.
        w->sortByHeader(placeColumn, false);
        settle(s);
        QTest::qWait(50);
        s.info().build(w->size(), w->font(), nullptr);
        EXPECT_FALSE(status->text().contains(QStringLiteral("Records in filter"))) << status->text().toStdString();
        EXPECT_EQ(infoValue(s, QStringLiteral("Records in filter")), QStringLiteral("<none>"));
        // A filter that keeps every reading.
        ASSERT_EQ(s.view().setFilterText(QStringLiteral("R06:PLEKNO > 0")), QString());
        w->sortByHeader(placeColumn, false);
        settle(s);
        QTest::qWait(50);
        EXPECT_TRUE(status->text().startsWith(QStringLiteral("Records in filter: 2,500"))) << status->text().toStdString();
        s.info().build(w->size(), w->font(), nullptr);
        EXPECT_EQ(infoValue(s, QStringLiteral("Records in filter")), QStringLiteral("2,500"));
        w->close();
    });
}
