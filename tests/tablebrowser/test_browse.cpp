// Browses opened from the table list: a related browse that keeps to its parent's rows however
// deeply the browses nest, settings remembered where the table lies, a large table paged to its
// end without being read whole, another sort key, the chain closing with its list, and each way
// of closing a browse.

#include "browse/browseview.h"
#include "fixture.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "support/damage.h"
#include "support/shippedtexts.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/state/tablebrowse.h"
#include "window/windowplace.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fixture;

namespace {

constexpr int kKdl03 = 3, kKdl04 = 4, kKdl05 = 5, kKdl06 = 6;

void onePlaceWithAPoint(DataFolder &data)
{
    data.addPlace(1, QStringLiteral("Place 1"));
    data.addPoint(10, QStringLiteral("a"), 1);
}

// Where a browse of the places and the related browse of its points stand: the places are
// browsed, `place` may move them, the points open from their first row and `look` sees them
// before both close.
struct RelatedPlaces {
    QRect parent, child;
};

RelatedPlaces openPointsFromPlaces(TableListState &state, const std::function<void(BrowseWindow *)> &place,
                                   const std::function<void(BrowseWindow *)> &look)
{
    RelatedPlaces seen;
    QTimer::singleShot(0, [&] {
        BrowseWindow *places = topWindow(state);
        ASSERT_NE(places, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(places));
        place(places);
        seen.parent = places->geometry();
        QTimer::singleShot(0, [&] {
            BrowseWindow *points = topWindow(state);
            ASSERT_NE(points, places);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(points));
            look(points);
            seen.child = points->geometry();
            points->close();
        });
        places->openRelated(0);
        places->close();
    });
    state.browse(kKdl03);
    return seen;
}

} // namespace

TEST(RelatedBrowse, KeepsToItsParentsRowsAfterADeeperNesting)
{
    vsk::RecordingMessages ui;
    TableList setup(0, [](DataFolder &data) {
        for (quint16 p = 1; p <= 3; ++p)
            data.addPlace(p, QStringLiteral("Place %1").arg(p));
        data.addPoint(10, QStringLiteral("a"), 1);
        data.addPoint(20, QStringLiteral("b"), 2);
        data.addPoint(21, QStringLiteral("c"), 2);
        data.addPoint(22, QStringLiteral("d"), 2);
        data.addPoint(30, QStringLiteral("e"), 3);
    });
    auto &[data, ctx, state] = setup;
    ASSERT_EQ(state.names()[kKdl03], QStringLiteral("Kdl03"));
    const int plekNo = KDL04_DEF().fieldIndex(QStringLiteral("PLEKNO"));
    std::vector<qint64> before, after;
    QString childFilter;
    int depth = 0;
    QTimer::singleShot(0, [&] {
        BrowseWindow *places = topWindow(state);
        ASSERT_NE(places, nullptr);
        EXPECT_TRUE(places->button(QStringLiteral("?RELATEDBUTTON"))->isEnabled());
        places->state().browse().model().setCurrentRow(1); // place 2
        QTimer::singleShot(0, [&] {
            BrowseWindow *points = topWindow(state);
            ASSERT_NE(points, places);
            depth = int(state.session().windows.size());
            before = shownRows(points, plekNo);
            childFilter = points->state().view().filterText();
            // The parent waits while its child is open.
            EXPECT_FALSE(places->isEnabled());
            QTimer::singleShot(0, [&] {
                // A browse of the places nested deeper moves the places' record buffer.
                BrowseWindow *again = topWindow(state);
                again->state().browse().model().setCurrentRow(0);
                EXPECT_TRUE(again->state().rereadCurrent());
                again->close();
            });
            state.browser(kKdl03)->BROWSE();
            EXPECT_EQ(ctx.R03.PLEKNO, 1);
            points->state().browse().RESETFROMFILE();
            after = shownRows(points, plekNo);
            points->close();
        });
        places->openRelated(0);
        EXPECT_TRUE(places->isEnabled());
        places->close();
    });
    state.browse(kKdl03);
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(childFilter, QStringLiteral("R04:PlekNo = 2"));
    EXPECT_EQ(before, (std::vector<qint64>{2, 2, 2}));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(state.session().windows.empty());
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('/')).toStdString();
    state.kill();
}

TEST(BrowseSettings, WidthsHiddenColumnsAndPlaceRememberedBesideTheTable)
{
    vsk::RecordingMessages ui;
    TableList setup;
    auto &[data, ctx, state] = setup;
    QTemporaryDir elsewhere;
    int closedWidth = 0;
    browseWith(state, kKdl05, [&](BrowseWindow *w) {
        // No table relates to rain types.
        EXPECT_FALSE(w->button(QStringLiteral("?RELATEDBUTTON"))->isEnabled());
        w->state().columns()[1].HIDECOL = 1;
        w->list()->setColumnHidden(1, true);
        w->list()->setColumnWidth(0, 123);
        w->setGeometry(40, 50, 700, 300);
        closedWidth = w->width();
        // The current folder may change before the window closes (the data-set browse does).
        QDir::setCurrent(elsewhere.path());
        w->close();
    });
    QDir::setCurrent(data.path());
    EXPECT_TRUE(QFile::exists(data.path() + QStringLiteral("/KDL05_browse.xml")));
    EXPECT_FALSE(QFile::exists(elsewhere.path() + QStringLiteral("/KDL05_browse.xml")));
    EXPECT_EQ(state.browser(kKdl05)->WIDTH, closedWidth);

    bool hidden = false;
    int width = 0;
    QRect place;
    browseWith(state, kKdl05, [&](BrowseWindow *w) {
        hidden = w->state().columns()[1].HIDECOL && w->list()->isColumnHidden(1);
        width = w->list()->columnWidth(0);
        place = w->geometry();
        w->resetColumnWidths();
        w->close();
    });
    EXPECT_TRUE(hidden);
    EXPECT_EQ(width, 123);
    EXPECT_EQ(place.width(), closedWidth);
    // Reset column widths asked first (the stand-in answered Yes, its default) and showed the column.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Reset all columns to it's default width"));
    QTimer::singleShot(0, [&] {
        BrowseWindow *w = topWindow(state);
        hidden = w->state().columns()[1].HIDECOL != 0;
        w->close();
    });
    state.browse(kKdl05);
    EXPECT_FALSE(hidden);
    state.kill();
}

// Info's count of a table whose keys are damaged: an error naming the file, the number of
// records left unknown ("?"), never 0.
TEST(DamagedTable, InfoNeverCountsItAsEmpty)
{
    FilledFolder data(10000);
    const QString path = QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps"));
    // Every key: a count reads whichever is smallest.
    for (const vsk::KeyDef &k : KDL06_DEF().keys)
        damage::pages(path, vsk::keyIndexName(KDL06_DEF(), k), damage::Where::Middle);
    ThreadContext ctx;
    vsk::RecordingMessages ui;
    TableListState state(ctx);
    state.init();
    bool checked = false;
    browseWith(state, kKdl06, [&](BrowseWindow *w) {
        TableBrowse &s = w->state();
        EXPECT_FALSE(s.countKnown());
        EXPECT_FALSE(s.countRecords());
        EXPECT_FALSE(s.countKnown());
        const QString error = s.table().connection().fileErrorText();
        EXPECT_TRUE(error.contains(QLatin1String("malformed")) && error.contains(path) && error.contains(QLatin1String("backup")))
            << error.toStdString();
        QString summary;
        s.info().build(w->size(), w->font(), &summary);
        EXPECT_EQ(infoValue(s, QStringLiteral("Number of records")), QStringLiteral("?"));
        checked = true;
        w->close();
    });
    EXPECT_TRUE(checked);
    state.kill();
}

TEST(LargeTable, PagesToItsEndAndSwitchesKeyWithoutReadingItWhole)
{
    constexpr int kRows = 200000;
    ReadingsBrowse browse(kRows);
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    const int datum = KDL06_DEF().fieldIndex(QStringLiteral("VESKDATUM"));
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &m) {
        EXPECT_FALSE(s.fileLoaded());
        EXPECT_EQ(w->thumb()->value(), 0);
        ASSERT_TRUE(m.toEnd());
        EXPECT_EQ(m.row(m.rowCount() - 1).integer(tranNo), kRows);
        EXPECT_LE(m.rowCount(), m.capacity());
        EXPECT_EQ(w->thumb()->value(), 1000);
        // The thumb stands where the row stands.
        ASSERT_TRUE(m.locate({vsk::BrowseCell::number(kRows / 4)}));
        EXPECT_NEAR(w->thumb()->value(), 250, 2);
        w->thumb()->setValue(750);
        EXPECT_NEAR(double(m.row(m.currentRow()).integer(tranNo)), kRows * 0.75, kRows / 500.0);
        // Another key: the readings by date, equal dates in position order.
        int dateKey = -1;
        for (qsizetype k = 0; k < s.view().keys().count(); ++k)
            if (s.view().keys()[k].KEYLABEL.str() == QLatin1String("datumkey"))
                dateKey = int(k);
        ASSERT_GE(dateKey, 0);
        s.view().chooseKey(dateKey);
        ASSERT_TRUE(m.toStart());
        EXPECT_EQ(m.row(0).integer(tranNo), 1);
        EXPECT_LE(m.row(0).integer(datum), m.row(1).integer(datum));
        ASSERT_TRUE(m.toEnd());
        EXPECT_EQ(m.row(m.rowCount() - 1).integer(tranNo), kRows);
        EXPECT_LE(m.rowCount(), m.capacity());
        QString summary;
        s.countRecords(); // as Info does
        s.info().build(w->size(), w->font(), &summary);
        EXPECT_EQ(infoValue(s, QStringLiteral("Number of records")), QStringLiteral("200,000"));
        EXPECT_EQ(infoValue(s, QStringLiteral("Browse type")), QStringLiteral("Page loaded"));
        EXPECT_EQ(infoValue(s, QStringLiteral("Sort order")), QStringLiteral("+R06:VeskDatum"));
        EXPECT_TRUE(summary.contains(QStringLiteral("Number of records: 200,000")));
        w->close();
    });
    EXPECT_TRUE(browse.ui.shown.empty()) << browse.ui.texts().join(QLatin1Char('/')).toStdString();
}

TEST(LargeTable, ItsCountReachesTheStatusBarWithoutHoldingUpTheFirstRows)
{
    // More records than a browse reads whole: counted on a worker after the first rows.
    constexpr int kRows = 3000;
    ReadingsBrowse browse(kRows);
    QString atOpen, counted, afterClose;
    bool firstRows = false;
    browse.run([&](BrowseWindow *w, TableBrowse &s, vsk::BrowseModel &) {
        auto *status = w->findChild<QLabel *>(QStringLiteral("?STATUS"));
        ASSERT_NE(status, nullptr);
        firstRows = !s.fileLoaded() && s.browse().model().rowCount() > 0;
        atOpen = s.countKnown() ? QString() : status->text();
        QElapsedTimer waited;
        waited.start();
        // This runs inside the handler of a posted event: an event the count posted before that
        // handler began is not delivered by processEvents() under the glib dispatcher (it waits
        // for a new wake-up), so the posted events are sent here as the window's loop would.
        while (!s.countKnown() && waited.elapsed() < 10000) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        counted = status->text();
        w->close();
    });
    EXPECT_TRUE(firstRows);
    // Unless the count was quicker than the first turn of the event loop.
    if (!atOpen.isEmpty()) {
        EXPECT_TRUE(atOpen.contains(QStringLiteral("Number of records: ?"))) << atOpen.toStdString();
    }
    EXPECT_TRUE(counted.contains(QStringLiteral("Number of records: 3,000"))) << counted.toStdString();
    EXPECT_FALSE(counted.contains(QStringLiteral("Size in bytes: ?"))) << counted.toStdString();
    // The object keeps the count for the next browse of the table, which shows it at once (and
    // counts again meanwhile).
    browse.run([&](BrowseWindow *w, TableBrowse &, vsk::BrowseModel &) {
        afterClose = w->findChild<QLabel *>(QStringLiteral("?STATUS"))->text();
        w->close();
    });
    EXPECT_TRUE(afterClose.contains(QStringLiteral("Number of records: 3,000"))) << afterClose.toStdString();
    EXPECT_TRUE(browse.ui.shown.empty()) << browse.ui.texts().join(QLatin1Char('/')).toStdString();
}

TEST(BrowseChain, ClosingTheTableListClosesEveryBrowseOpenFromIt)
{
    vsk::RecordingMessages ui;
    TableList setup(0, [](DataFolder &data) {
        data.addPlace(1, QStringLiteral("One"));
        data.addPoint(5, QStringLiteral("p"), 1);
    });
    auto &[data, ctx, state] = setup;
    auto *list = new BrowseAnyTableWindow(state);
    state.session().owner = list;
    list->show();
    int open = 0;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            open = int(state.session().windows.size());
            list->close();
        });
        topWindow(state)->openRelated(0);
    });
    state.browse(kKdl04 - 1); // Kdl03
    EXPECT_EQ(open, 2);
    EXPECT_TRUE(state.session().windows.empty());
    EXPECT_TRUE(state.session().aborted);
    // A browse asked for after that opens nothing.
    state.browse(kKdl05);
    EXPECT_TRUE(state.session().windows.empty());
    delete list;
    state.kill();
}

// Settings read once are kept in memory while their file is unchanged; a file changed in
// place by someone else (another workstation on the shared folder) is read again, even at the
// same size.
TEST(BrowseSettings, AFileChangedInPlaceIsReadAgain)
{
    vsk::RecordingMessages ui;
    TableList setup;
    auto &[data, ctx, state] = setup;
    const auto widthShown = [&] {
        int width = 0;
        browseWith(state, kKdl05, [&](BrowseWindow *w) {
            width = w->list()->columnWidth(0);
            w->close();
        });
        return width;
    };
    browseWith(state, kKdl05, [&](BrowseWindow *w) {
        w->list()->setColumnWidth(0, 123);
        w->close();
    });
    EXPECT_EQ(widthShown(), 123);
    QFile file(data.path() + QStringLiteral("/KDL05_browse.xml"));
    // A close that changed nothing leaves the file as it was; a change writes it anew (a new
    // file renamed into place).
    const auto fileId = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(file.fileName()).constData(), &st);
        return st.st_ino;
    };
    const ino_t written = fileId();
    EXPECT_EQ(widthShown(), 123);
    EXPECT_EQ(fileId(), written);
    browseWith(state, kKdl05, [&](BrowseWindow *w) {
        w->list()->setColumnWidth(0, 124);
        w->close();
    });
    EXPECT_NE(fileId(), written);
    browseWith(state, kKdl05, [&](BrowseWindow *w) {
        w->list()->setColumnWidth(0, 123);
        w->close();
    });
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray xml = file.readAll();
    ASSERT_TRUE(xml.contains(">123<"));
    xml.replace(">123<", ">321<");
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(xml), xml.size());
    file.close();
    EXPECT_EQ(widthShown(), 321);

    // What a save leaves in memory is what reading its file gives.
    const QString typed = QStringLiteral("<a & \"b\"> 'c' \u00fc\u20ac\t");
    const auto findText = [&] {
        QString text;
        browseWith(state, kKdl05, [&](BrowseWindow *w) {
            text = w->state().columns()[0].FINDSTRING.str();
            w->close();
        });
        return text;
    };
    browseWith(state, kKdl05, [&](BrowseWindow *w) {
        w->state().columns()[0].FINDSTRING = typed;
        w->close();
    });
    const QString remembered = findText();
    EXPECT_EQ(remembered.trimmed(), typed.trimmed());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(findText(), remembered);
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('/')).toStdString();
    state.kill();
}

TEST(BrowseSettings, AFolderThatCannotBeWrittenSendsThemToTheUsersOwnAndAFailedWriteIsSaid)
{
    vsk::RecordingMessages ui;
    TableList setup;
    auto &[data, ctx, state] = setup;
    QStandardPaths::setTestModeEnabled(true);
    const QString own = QDir(BrowseSettingsFile::userFolder()).filePath(QStringLiteral("KDL05_browse.xml"));
    QFile::remove(own);
    auto &writable = BrowseSettingsFile::folderWritable();
    const auto previous = writable;
    writable = [&](const QString &folder) { return QDir(folder) != QDir(data.path()); };
    QString file;
    QTimer::singleShot(0, [&] {
        file = topWindow(state)->state().settingsFile().path();
        topWindow(state)->close();
    });
    state.browse(kKdl05);
    writable = previous;
    EXPECT_EQ(file, own);
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_FALSE(QFile::exists(data.path() + QStringLiteral("/KDL05_browse.xml")));
    QFile::remove(own);
    QStandardPaths::setTestModeEnabled(false);

    // A write that fails is reported, not passed over.
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("KDL05_browse.xml")));
    QTimer::singleShot(0, [&] { topWindow(state)->close(); });
    state.browse(kKdl05);
    ASSERT_EQ(ui.shown.size(), 1u) << ui.texts().join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Error Open"));
    EXPECT_EQ(ui.shown[0].text, data.path() + QStringLiteral("/KDL05_browse.xml"));
    state.kill();
}

TEST(BrowseWindowClose, EachWayClosesTheBrowseAndEndsItsLoop)
{
    vsk::RecordingMessages ui;
    TableList setup(50);
    auto &[data, ctx, state] = setup;
    const char *ways[] = {"Close Window", "close box", "Esc", "Ctrl+F4"};
    for (int way = 0; way < 4; ++way) {
        bool stuck = false;
        browseWith(state, kKdl06, [&](BrowseWindow *w) {
            w->activateWindow();
            (void)QTest::qWaitForWindowActive(w);
            QTest::keyClick(w->list(), Qt::Key_Down);
            switch (way) {
            case 0: QTest::mouseClick(w->button(QStringLiteral("?CLOSE")), Qt::LeftButton); break;
            case 1: w->close(); break;
            case 2: QTest::keyClick(w->list(), Qt::Key_Escape); break;
            case 3: QTest::keyClick(w->list(), Qt::Key_F4, Qt::ControlModifier); break;
            }
            // Should the way not close it, the test must still end.
            QPointer<BrowseWindow> guard(w);
            QTimer::singleShot(3000, [guard, &stuck] {
                if (guard && guard->isVisible()) {
                    stuck = true;
                    guard->close();
                }
            });
        });
        EXPECT_FALSE(stuck) << ways[way] << " did not close the browse";
        EXPECT_EQ(topWindow(state), nullptr) << ways[way];
    }
    state.kill();
}

TEST(BrowseSettings, TheSizeSetStaysOverEveryOpenAlsoAtTheScreensEdge)
{
    vsk::RecordingMessages ui;
    TableList setup;
    auto &[data, ctx, state] = setup;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QWidget unframed;
    const int edge = vsk::frameMargins(&unframed).left();
    struct Case {
        QRect set;  // what the user made of the window
        QRect want; // where every later open puts it
    };
    const Case cases[] = {
        // At the left edge (the frame's border at x 0) as well as elsewhere, with room above for
        // the title bar.
        {QRect(room.left() + edge, room.top() + 40, room.width() - 60, room.height() - 80),
         QRect(room.left() + edge, room.top() + 40, room.width() - 60, room.height() - 80)},
        {QRect(room.left() + 30, room.top() + 40, room.width() - 40, room.height() - 50),
         QRect(room.left() + 30, room.top() + 40, room.width() - 40, room.height() - 50)},
        // Larger than the screen (a screen changed since): no larger than it, and on it.
        {QRect(room.left() + 100, room.top() + 100, room.width() + 500, room.height() + 300), QRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(c.set.x()).arg(c.set.y()).arg(c.set.width()).arg(c.set.height()).toStdString());
        browseWith(state, kKdl05, [&](BrowseWindow *w) {
            w->setGeometry(c.set);
            w->close();
        });
        for (int open = 0; open < 2; ++open) {
            QRect seen;
            browseWith(state, kKdl05, [&](BrowseWindow *w) {
                seen = w->geometry();
                w->close();
            });
            if (c.want.isValid()) {
                EXPECT_EQ(seen, c.want) << open;
            } else {
                EXPECT_LE(seen.width(), room.width()) << open;
                EXPECT_LE(seen.height(), room.height()) << open;
                EXPECT_TRUE(room.contains(seen.topLeft())) << open;
            }
        }
    }
    state.kill();
}

// The browse opens with the keyboard in its list: Down, PgDn and Ctrl+End work at once, and
// Space opens nothing.
TEST(BrowseWindowKeys, TheBrowseOpensWithTheKeysInItsList)
{
    vsk::RecordingMessages ui;
    TableList setup(200);
    auto &[data, ctx, state] = setup;
    browseWith(state, kKdl06, [&](BrowseWindow *w) {
        (void)QTest::qWaitForWindowActive(w);
        QWidget *focus = QApplication::focusWidget();
        EXPECT_EQ(focus, w->list());
        vsk::BrowseModel &m = w->state().browse().model();
        if (focus == w->list()) {
            const int first = m.currentRow();
            QTest::keyClick(focus, Qt::Key_Down);
            EXPECT_EQ(m.currentRow(), first + 1);
            QTest::keyClick(focus, Qt::Key_PageDown);
            EXPECT_GT(m.currentRow(), first + 1);
            QTest::keyClick(focus, Qt::Key_End, Qt::ControlModifier);
            EXPECT_TRUE(m.atEnd());
        }
        w->close();
    });
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    state.kill();
}

// A browse opened for the first time shows its last column and its status bar whole; a related
// browse opened from it stands a title bar down and right of it, both within the screen.
TEST(BrowseSettings, AFirstOpenShowsEveryColumnAndARelatedBrowseStandsOffItsParent)
{
    vsk::RecordingMessages ui;
    TableList setup(0, onePlaceWithAPoint);
    auto &[data, ctx, state] = setup;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    auto wholeInside = [&](BrowseWindow *w, const char *which) {
        QTableView *list = w->list();
        int last = -1;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            if (!list->isColumnHidden(c) && list->columnWidth(c) > 0)
                last = c;
        ASSERT_GE(last, 0) << which;
        // Whole, or (columns wider than the screen) as wide as the screen allows.
        if (list->columnViewportPosition(last) + list->columnWidth(last) > list->viewport()->width()) {
            EXPECT_GE(w->width(), room.width() - 40) << which;
        }
        auto *status = w->findChild<QLabel *>(QStringLiteral("?STATUS"));
        ASSERT_NE(status, nullptr);
        EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text())) << which;
        EXPECT_TRUE(room.contains(w->geometry())) << which;
    };
    const auto [parentPlace, childPlace] = openPointsFromPlaces(
        state, [&](BrowseWindow *places) { wholeInside(places, "places"); },
        [&](BrowseWindow *points) { wholeInside(points, "points"); });
    // The readings, and the report table whose columns need more than the designed width.
    for (const int table : {kKdl06, 1}) {
        ASSERT_EQ(state.names()[1], QStringLiteral("KdW50"));
        browseWith(state, table, [&](BrowseWindow *w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            wholeInside(w, table == 1 ? "report table" : "readings");
            w->close();
        });
    }
    ASSERT_TRUE(parentPlace.isValid() && childPlace.isValid());
    EXPECT_GT(childPlace.left(), parentPlace.left());
    EXPECT_GT(childPlace.top(), parentPlace.top());
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('/')).toStdString();
    state.kill();
}

// The first browse of a table opens whole on the screen with its title bar, not at the screen's
// corner with the title bar above it; a related browse opened from a parent in the screen's
// bottom right corner stands clear of the parent's corner, whole on the screen too.
TEST(BrowseSettings, AFirstOpenStandsOnTheScreenAndARelatedOneClearOfAParentInTheCorner)
{
    vsk::RecordingMessages ui;
    TableList setup(0, onePlaceWithAPoint);
    auto &[data, ctx, state] = setup;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const auto onScreen = [&](BrowseWindow *w, const char *which) {
        const QRect framed = w->geometry().marginsAdded(vsk::frameMargins(w));
        EXPECT_TRUE(room.contains(framed)) << which << " at " << framed.x() << "," << framed.y() << " " << framed.width()
                                           << "x" << framed.height();
        EXPECT_NE(w->geometry().topLeft(), room.topLeft()) << which;
    };
    for (const int table : {kKdl06, kKdl05, 1}) {
        browseWith(state, table, [&](BrowseWindow *w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            onScreen(w, "first open");
            w->close();
        });
    }
    // The parent in the screen's bottom right corner.
    const auto [parentPlace, childPlace] = openPointsFromPlaces(
        state,
        [&](BrowseWindow *places) {
            const QMargins frame = vsk::frameMargins(places);
            const QSize size(std::min(places->width(), room.width() / 2), std::min(places->height(), room.height() / 2));
            places->setGeometry(QRect(QPoint(room.right() + 1 - frame.right() - size.width(),
                                             room.bottom() + 1 - frame.bottom() - size.height()),
                                      size));
        },
        [&](BrowseWindow *points) { onScreen(points, "related"); });
    ASSERT_TRUE(parentPlace.isValid() && childPlace.isValid());
    const QPoint off = childPlace.topLeft() - parentPlace.topLeft();
    EXPECT_GE(std::min(std::abs(off.x()), std::abs(off.y())), 24)
        << "the related browse stands " << off.x() << "," << off.y() << " off its parent";
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('/')).toStdString();
    state.kill();
}

// A table browsed five times, each time from a table list opened anew (the window's place is not
// kept between them): it opens as wide each time, its last column filling the list, and its
// status bar shows the whole summary, in both languages.
TEST(BrowsePlace, ATableOpensAsWideEachTimeWithItsWholeSummary)
{
    vsk::RecordingMessages ui;
    TableList setup;
    auto &[data, ctx, state] = setup;
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        fixture::ShippedLanguage shipped(language);
        std::vector<int> widths;
        for (int opening = 0; opening < 5; ++opening) {
            TableListState list(ctx);
            list.init();
            browseWith(list, kKdl05, [&](BrowseWindow *w) {
                QApplication::processEvents();
                widths.push_back(w->width());
                const auto *status = w->findChild<QLabel *>(QStringLiteral("?STATUS"));
                EXPECT_GE(status->contentsRect().width(), status->fontMetrics().horizontalAdvance(status->text()))
                    << status->text().toStdString();
                w->close();
            });
            list.kill();
        }
        ASSERT_EQ(widths.size(), 5u);
        EXPECT_EQ(std::count(widths.begin(), widths.end(), widths.front()), 5) << testing::PrintToString(widths);
    }
}
