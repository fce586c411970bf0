// What the browse's status bar says while a filter is in force or a sort is read: the count of
// the rows the filter lets through, also after the columns change and under a related browse's
// own filter, shown once and grouped; and "Sorting ..." as soon as a column header is clicked.

#include "browse/browseview.h"
#include "browsedata/snapshotreader.h"
#include "fixture.h"
#include "storage/table.h"
#include "tablebrowser/filter/filterpanel.h"
#include "tablebrowser/state/tablebrowse.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using namespace fixture;

namespace {

constexpr int kKdl03 = 3;

QLabel *statusOf(BrowseWindow *w)
{
    return w->findChild<QLabel *>(QStringLiteral("?STATUS"));
}

// The texts the status bar was painted with, in order, each once.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel *label) : m_label(label) { label->installEventFilter(this); }
    ~PaintedTexts() override { m_label->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint && (texts.isEmpty() || texts.last() != m_label->text()))
            texts << m_label->text();
        return false;
    }

private:
    QLabel *m_label;
};

// Calls `look` before each queued call the window takes (the build's signals among them).
class EventLook : public QObject {
public:
    EventLook(QObject *watched, std::function<void()> look) : m_watched(watched), m_look(std::move(look))
    {
        watched->installEventFilter(this);
    }
    ~EventLook() override { m_watched->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            m_look();
        return false;
    }

private:
    QObject *m_watched;
    std::function<void()> m_look;
};

int columnOf(TableBrowse &s, const char *field)
{
    const int index = s.table().def().fieldIndex(QString::fromLatin1(field));
    for (int c = 0; c < int(s.built().columns.size()); ++c)
        if (s.recordFields().rows()[size_t(s.built().columns[size_t(c)].recordRow)].FIELDNO - 1 == index)
            return c;
    return -1;
}

// The tag window that opens next gets its row `row` ticked by Enter, then OK.
void tickInTagWindow(int row)
{
    fixture::inNextTagWindow([row](QDialog *window, QTableView *list) {
        list->setFocus();
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
        window->accept();
    });
}

} // namespace

// The column tools rebuild the status summary: the filter's count stays in it, as in the list
// and the Info.
TEST(StatusCounts, RecordsInFilterStayAfterHidingAndResettingColumns)
{
    ReadingsBrowse browse(300);
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &) {
        QLabel *status = statusOf(w);
        ASSERT_NE(status, nullptr);
        // The query list's filter: a place cell dropped on it, then Apply.
        s.setFilterMethod(2);
        w->takeFilter();
        ASSERT_TRUE(s.view().queryList().ONDROP(QStringLiteral("PlekNo;2")));
        w->queryPanel()->refresh();
        w->applyQuery();
        ASSERT_TRUE(browse.ui.shown.empty()) << browse.ui.texts().join(QLatin1Char('/')).toStdString();
        if (s.view().builder())
            s.view().builder()->wait();
        QTest::qWait(20);
        ASSERT_TRUE(status->text().startsWith(QStringLiteral("Records in filter: 30  "))) << status->text().toStdString();

        tickInTagWindow(1);
        w->hideColumns();
        ASSERT_EQ(s.columns()[1].HIDECOL, 1);
        EXPECT_TRUE(status->text().startsWith(QStringLiteral("Records in filter: 30  "))) << status->text().toStdString();
        EXPECT_TRUE(status->text().contains(QStringLiteral("Hidden columns: 1"))) << status->text().toStdString();
        EXPECT_EQ(infoValue(s, QStringLiteral("Records in filter")), QStringLiteral("30"));

        browse.ui.answer(vsk::BUTTON_YES);
        w->resetColumnWidths();
        EXPECT_TRUE(status->text().startsWith(QStringLiteral("Records in filter: 30  "))) << status->text().toStdString();
        EXPECT_FALSE(status->text().contains(QStringLiteral("Hidden columns")));
        w->close();
    });
}

// A related browse is limited by its relation's filter (served by its key range, with no list
// built apart): its count is that of the rows it shows, in the status bar and the Info.
TEST(StatusCounts, RecordsInFilterUnderARelatedBrowsesOwnFilter)
{
    vsk::RecordingMessages ui;
    TableList setup(0, [](DataFolder &data) {
        for (quint16 place = 1; place <= 5; ++place) {
            data.addPlace(place, QStringLiteral("Place %1").arg(place));
            for (quint16 i = 0; i < 8; ++i)
                data.addPoint(quint16(place * 10 + i), QStringLiteral("Point %1").arg(i), place);
        }
    });
    auto &[data, ctx, state] = setup;
    QString status, info, filter;
    int rows = 0;
    browseWith(state, kKdl03, [&](BrowseWindow *places) {
        places->state().browse().model().setCurrentRow(1); // place 2
        QTimer::singleShot(0, [&] {
            BrowseWindow *points = topWindow(state);
            ASSERT_NE(points, places);
            QTest::qWait(20);
            status = statusOf(points)->text();
            points->state().info().build(points->size(), points->font(), nullptr);
            info = infoValue(points->state(), QStringLiteral("Records in filter"));
            filter = infoValue(points->state(), QStringLiteral("Filter"));
            rows = points->state().browse().model().rowCount();
            points->close();
        });
        places->openRelated(0);
        places->close();
    });
    EXPECT_EQ(filter, QStringLiteral("R04:PlekNo = 2"));
    EXPECT_EQ(rows, 8);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Records in filter: 8  "))) << status.toStdString();
    EXPECT_EQ(info, QStringLiteral("8"));
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('/')).toStdString();
    state.kill();
}

// A filtered sort counts its matches before its order is done: the count is shown once, grouped
// as it stays, and never first as bare digits.
TEST(StatusCounts, TheFiltersCountIsShownOnceAndGrouped)
{
    constexpr int kRows = 30000;
    ReadingsBrowse browse(kRows);
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &) {
        QLabel *status = statusOf(w);
        ASSERT_NE(status, nullptr);
        // No key orders by the reading: the matches are counted first, then sorted.
        const int reading = columnOf(s, "VESKLESING");
        ASSERT_GE(reading, 0);
        ASSERT_EQ(s.view().setFilterText(QStringLiteral("R06:PLEKNO > 0")), QString());
        if (s.view().builder())
            s.view().builder()->wait();
        QTest::qWait(20);
        // The status bar as it stands between one event and the next, while the sort is read.
        QStringList seen;
        auto look = [&] {
            if (seen.isEmpty() || seen.last() != status->text())
                seen << status->text();
        };
        EventLook between(w, look);
        w->sortByHeader(reading, false);
        look();
        for (int i = 0; i < 2000 && s.view().builder() && (s.view().builder()->running() || i < 5); ++i) {
            QCoreApplication::processEvents();
            look();
            QTest::qWait(1);
        }
        QTest::qWait(20);
        look();
        const QRegularExpression count(QStringLiteral("Records in filter: ([^ ]+)"));
        QStringList counts;
        for (const QString &t : seen)
            if (const QRegularExpressionMatch m = count.match(t); m.hasMatch() && (counts.isEmpty() || counts.last() != m.captured(1)))
                counts << m.captured(1);
        EXPECT_EQ(counts, QStringList{QStringLiteral("30,000")}) << seen.join(QLatin1Char('/')).toStdString();
        w->close();
    });
}

// A click on a column header says "Sorting ..." on the screen before the sort's first page is
// read into the list.
TEST(StatusCounts, SortingIsSaidAtTheHeaderClick)
{
    ReadingsBrowse browse(5000);
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m) {
        QLabel *status = statusOf(w);
        ASSERT_NE(status, nullptr);
        const int point = columnOf(s, "MEETPUNTNO");
        ASSERT_GE(point, 0);
        QTest::qWait(20);
        ASSERT_FALSE(status->text().contains(QStringLiteral("Sorting")));
        PaintedTexts painted(status);
        QStringList shownAtFirstPage;
        bool firstPage = false;
        auto atFirstPage = [&] {
            if (!firstPage) {
                firstPage = true;
                shownAtFirstPage = painted.texts;
            }
        };
        QObject guard;
        QObject::connect(&m, &QAbstractItemModel::modelAboutToBeReset, &guard, atFirstPage);
        QObject::connect(&m, &QAbstractItemModel::layoutAboutToBeChanged, &guard, atFirstPage);
        QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeInserted, &guard, atFirstPage);
        QHeaderView *header = w->list()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(point) + header->sectionSize(point) / 2, header->height() / 2));
        EXPECT_EQ(s.view().headerOrder().size(), 1u);
        EXPECT_TRUE(firstPage);
        EXPECT_FALSE(shownAtFirstPage.isEmpty());
        EXPECT_TRUE(!shownAtFirstPage.isEmpty() && shownAtFirstPage.last() == QStringLiteral("Sorting ..."))
            << shownAtFirstPage.join(QLatin1Char('/')).toStdString();
        if (s.view().builder())
            s.view().builder()->wait();
        QTest::qWait(20);
        w->close();
    });
}
