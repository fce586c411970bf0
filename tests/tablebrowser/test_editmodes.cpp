// A table browse edited in place, driven by keys in its list: what each edit-in-place setting
// (save always, never or after a question; remain editing; retain column; the focus-loss action)
// leaves in the table and where the editing goes on.

#include "browse/browseview.h"
#include "fixture.h"
#include "storage/table.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

struct ModeCase {
    const char *name;
    int tab, enter, arrow, focusLoss; // as the settings keep them
    const char *key;                  // "Enter", "Tab", "BackTab", "Down", "Up", "Escape", "Focus", "Click", "Close"
    int answer;                       // the answer to the save question (1 Yes, 2 No, 3 Cancel); 0: none asked
    const char *stored;               // place 1's name afterwards
    int editRow;                      // the row edited afterwards; -1: none
    int editColumn;                   // and its column (0 number, 1 name)
    int currentRow;                   // the highlighted row
};

// Each case edits place 1's name ("One" becomes "Een") and then takes the key; a place has a
// number, a name and a mark.
const ModeCase kCases[] = {
    {"default Enter saves and ends", 0, 0, 24, 0, "Enter", 0, "Een", -1, 0, 0},
    {"Enter always, remain editing: the next row", 0, 1 + 8, 24, 0, "Enter", 0, "Een", 1, 0, 1},
    {"Enter never: dropped", 0, 2, 24, 0, "Enter", 0, "One", -1, 0, 0},
    {"Enter never, remain: dropped, the next row", 0, 2 + 8, 24, 0, "Enter", 0, "One", 1, 0, 1},
    {"Enter prompted, Yes", 0, 4, 24, 0, "Enter", 1, "Een", -1, 0, 0},
    {"Enter prompted, No", 0, 4, 24, 0, "Enter", 2, "One", -1, 0, 0},
    {"Enter prompted, Cancel: editing goes on", 0, 4, 24, 0, "Enter", 3, "One", 0, 1, 0},
    {"Enter prompted with remain, Yes: the next row", 0, 4 + 8, 24, 0, "Enter", 1, "Een", 1, 0, 1},
    {"default arrow: saved, same column below", 0, 0, 24, 0, "Down", 0, "Een", 1, 1, 1},
    {"arrow remain without retain: first column below", 0, 0, 8, 0, "Down", 0, "Een", 1, 0, 1},
    {"arrow without remain: saved, the highlight moves", 0, 0, 1, 0, "Down", 0, "Een", -1, 0, 1},
    {"arrow never, remain, retain: dropped, same column below", 0, 0, 2 + 8 + 16, 0, "Down", 0, "One", 1, 1, 1},
    {"arrow prompted, No: dropped, same column below", 0, 0, 4 + 8 + 16, 0, "Down", 2, "One", 1, 1, 1},
    {"Up on the first row stays in editing", 0, 0, 24, 0, "Up", 0, "Een", 0, 1, 0},
    {"default Tab after the last column saves and ends", 0, 0, 24, 0, "Tab", 0, "Een", -1, 0, 0},
    {"Tab always, remain: the next row's first column", 1 + 8, 0, 24, 0, "Tab", 0, "Een", 1, 0, 1},
    {"Tab never: dropped", 2, 0, 24, 0, "Tab", 0, "One", -1, 0, 0},
    {"Tab prompted, Cancel: editing goes on", 4, 0, 24, 0, "Tab", 3, "One", 0, 2, 0},
    {"Shift+Tab moves back within the row", 1 + 8, 0, 24, 0, "BackTab", 0, "One", 0, 0, 0},
    {"Escape drops whatever the settings", 1, 1, 1, 1, "Escape", 0, "One", -1, 0, 0},
    {"focus loss by default saves", 0, 0, 24, 0, "Focus", 0, "Een", -1, 0, 0},
    {"focus loss always saves", 0, 0, 24, 1, "Focus", 0, "Een", -1, 0, 0},
    {"focus loss never drops", 0, 0, 24, 2, "Focus", 0, "One", -1, 0, 0},
    {"focus loss prompted, Yes", 0, 0, 24, 4, "Focus", 1, "Een", -1, 0, 0},
    {"focus loss prompted, No", 0, 0, 24, 4, "Focus", 2, "One", -1, 0, 0},
    {"focus loss prompted, Cancel: back in the edit", 0, 0, 24, 4, "Focus", 3, "One", 0, 1, 0},
    {"a click on another row is a focus loss: never", 0, 0, 24, 2, "Click", 0, "One", -1, 0, 2},
    {"a click on another row, prompted Yes", 0, 0, 24, 4, "Click", 1, "Een", -1, 0, 2},
    {"Close Window saves what was typed", 0, 0, 24, 0, "Close", 0, "Een", -1, 0, 0},
    {"Close Window, focus loss never: dropped", 0, 0, 24, 2, "Close", 0, "One", -1, 0, 0},
    {"Close Window, prompted Cancel: the window stays", 0, 0, 24, 4, "Close", 3, "One", 0, 1, 0},
};

QString storedName(int place)
{
    ThreadContext check;
    if (!check.KDL03.open())
        return QStringLiteral("<not open>");
    check.R03.PLEKNO = uint16_t(place);
    return check.KDL03.get(R03_PLEKNOKEY) ? check.R03.PLEKBESKRYWING.str() : QStringLiteral("<none>");
}

void takeKey(BrowseWindow *w, const QString &key)
{
    vsk::BrowseView *list = w->list();
    QWidget *editor = list->editor();
    if (key == QLatin1String("Focus")) {
        // Another control of the window takes the focus.
        auto *other = new QLineEdit(w);
        other->show();
        other->setFocus(Qt::MouseFocusReason);
    } else if (key == QLatin1String("Close")) {
        QTest::mouseClick(static_cast<QWidget *>(w->button(QStringLiteral("?CLOSE"))), Qt::LeftButton);
    } else if (key == QLatin1String("Click")) {
        const QRect cell = list->visualRect(list->model()->index(2, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    } else if (key == QLatin1String("Tab")) {
        // To the last column (the place's mark) within the row, then past it.
        QTest::keyClick(editor, Qt::Key_Tab);
        QTest::keyClick(list->editor(), Qt::Key_Tab);
    } else if (key == QLatin1String("BackTab")) {
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
        const Qt::Key k = key == QLatin1String("Enter") ? Qt::Key_Return
                          : key == QLatin1String("Tab")  ? Qt::Key_Tab
                          : key == QLatin1String("Down") ? Qt::Key_Down
                          : key == QLatin1String("Up")   ? Qt::Key_Up
                                                         : Qt::Key_Escape;
        QTest::keyClick(editor, k);
    }
    // Focus and row changes are handled from the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// How each case begins: the places table (KDL03) of a folder with the places `fill` adds,
// browsed with the procedure question off and the messages recorded. The table list is closed
// when it goes.
class PlacesBrowse {
public:
    explicit PlacesBrowse(const std::function<void(DataFolder &)> &fill = {}) : setup(0, fill)
    {
        settings().SET(QStringLiteral("AskProcedure"), QStringLiteral("0"));
    }
    ~PlacesBrowse() { setup.state.kill(); }

    // The browser's settings, set before `run`.
    PROATTRIBUTECLASS &settings() { return setup.state.attributes(); }
    // Browses the places; `work` gets the window once it is active, and the window closes after
    // it (`closing` first). False when the browse never came to `work`.
    bool run(const std::function<void(BrowseWindow *)> &work, const std::function<void()> &closing = {})
    {
        PROBROWSECLASS *places = browserOf(setup.state, QStringLiteral("Kdl03"));
        if (!places) {
            ADD_FAILURE() << "the table list has no places table";
            return false;
        }
        bool ran = false;
        QObject scope;
        QTimer::singleShot(0, &scope, [&] {
            BrowseWindow *w = topWindow(setup.state);
            ASSERT_NE(w, nullptr);
            const auto end = qScopeGuard([&] {
                if (closing)
                    closing();
                w->close();
            });
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            ran = true;
            work(w);
        });
        places->BROWSE();
        return ran;
    }

    vsk::RecordingMessages ui;
    TableList setup;
};

} // namespace

TEST(EditInPlaceModes, EachSettingDecidesWhatIsStoredAndWhereEditingGoesOn)
{
    for (const ModeCase &c : kCases) {
        SCOPED_TRACE(c.name);
        PlacesBrowse places([](DataFolder &data) {
            data.addPlace(1, QStringLiteral("One"));
            data.addPlace(2, QStringLiteral("Two"));
            data.addPlace(3, QStringLiteral("Three"));
        });
        vsk::RecordingMessages &ui = places.ui;
        if (c.answer)
            ui.answer(c.answer);
        PROATTRIBUTECLASS &a = places.settings();
        a.SET(QStringLiteral("TabAction"), QString::number(c.tab));
        a.SET(QStringLiteral("EnterAction"), QString::number(c.enter));
        a.SET(QStringLiteral("ArrowAction"), QString::number(c.arrow));
        a.SET(QStringLiteral("FocusLossAction"), QString::number(c.focusLoss));
        const bool ran = places.run([&](BrowseWindow *w) {
            vsk::BrowseView *list = w->list();
            vsk::BROWSEEIPMANAGER *eip = w->state().browse().eip();
            list->setFocus();
            // Enter in the list edits the highlighted row, from its first column.
            QTest::keyClick(list, Qt::Key_Return);
            ASSERT_TRUE(eip->isEditing());
            ASSERT_EQ(eip->row(), 0);
            ASSERT_EQ(eip->column(), 0);
            QTest::keyClick(list->editor(), Qt::Key_Tab);
            ASSERT_EQ(eip->column(), 1);
            auto *entry = qobject_cast<QLineEdit *>(list->editor());
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->text(), QStringLiteral("One"));
            QTest::keyClicks(entry, QStringLiteral("Een"));
            takeKey(w, QString::fromLatin1(c.key));
            const bool asked = !ui.shown.empty() && ui.shown.front().caption == QLatin1String("Save changes");
            EXPECT_EQ(asked, c.answer != 0);
            if (asked) {
                EXPECT_EQ(ui.shown.front().buttonTexts,
                          QStringList({QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}));
                EXPECT_EQ(ui.shown.front().defaultButton, 1);
            }
            EXPECT_EQ(storedName(1), QString::fromLatin1(c.stored));
            EXPECT_EQ(eip->isEditing(), c.editRow >= 0);
            if (c.editRow >= 0) {
                EXPECT_EQ(eip->row(), c.editRow);
                EXPECT_EQ(eip->column(), c.editColumn);
                ASSERT_NE(list->editor(), nullptr);
                EXPECT_TRUE(list->editor()->hasFocus());
                if (c.editRow == 0 && c.editColumn == 1) {
                    // Still the user's text, not saved.
                    EXPECT_EQ(qobject_cast<QLineEdit *>(list->editor())->text(), QStringLiteral("Een"));
                }
            } else {
                EXPECT_EQ(list->editor(), nullptr);
                // What the list shows is what is stored.
                EXPECT_EQ(w->state().browse().model().displayText(0, 1), QString::fromLatin1(c.stored));
            }
            EXPECT_EQ(w->state().browse().model().currentRow(), c.currentRow);
            if (QLatin1String(c.key) == QLatin1String("Close")) {
                // The window stays open only while the row stays in editing.
                EXPECT_EQ(w->isVisible(), c.editRow >= 0);
            }
        }, [&] { ui.answer(1); }); // a question on closing saves
        EXPECT_TRUE(ran);
    }
}

// A value the field cannot hold, typed in place, is refused under the name the record form
// gives the field; the editor stays in that column and Esc leaves the record as stored.
TEST(EditInPlaceModes, ARefusalNamesTheFieldAsTheFormDoes)
{
    PlacesBrowse places([](DataFolder &data) { data.addPlace(1, QStringLiteral("One")); });
    vsk::RecordingMessages &ui = places.ui;
    EXPECT_TRUE(places.run([&](BrowseWindow *w) {
        vsk::BrowseView *list = w->list();
        vsk::BROWSEEIPMANAGER *eip = w->state().browse().eip();
        const QAbstractItemModel *model = list->model();
        int mark = -1;
        for (int c = 0; c < model->columnCount() && mark < 0; ++c)
            if (model->headerData(c, Qt::Horizontal).toString().contains(QStringLiteral("merk"), Qt::CaseInsensitive))
                mark = c;
        ASSERT_GE(mark, 0);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(eip->isEditing());
        for (int i = 0; i < model->columnCount() && eip->column() != mark; ++i)
            QTest::keyClick(list->editor(), Qt::Key_Tab);
        ASSERT_EQ(eip->column(), mark);
        auto *entry = qobject_cast<QLineEdit *>(list->editor());
        ASSERT_NE(entry, nullptr);
        entry->selectAll();
        QTest::keyClicks(entry, QStringLiteral("300"));
        QTest::keyClick(entry, Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Value Out Of Range"));
        EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("The value of PlekMerk "))) << ui.shown[0].text.toStdString();
        EXPECT_FALSE(ui.shown[0].text.contains(QStringLiteral("R03:"))) << ui.shown[0].text.toStdString();
        EXPECT_TRUE(eip->isEditing());
        EXPECT_EQ(eip->column(), mark);
        QTest::keyClick(list->editor(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(eip->isEditing());
        EXPECT_EQ(storedName(1), QStringLiteral("One"));
    }));
}

// The record count follows the rows inserted and deleted in place: in the Info list and in the
// status bar, never a stale count beside the rows the list shows.
TEST(EditInPlaceModes, TheRecordCountFollowsInsertsAndDeletes)
{
    PlacesBrowse places;
    places.settings().SET(QStringLiteral("DeleteAction"), QStringLiteral("0"));
    EXPECT_TRUE(places.run([&](BrowseWindow *w) {
        vsk::BROWSEEIPMANAGER *eip = w->state().browse().eip();
        auto *status = w->findChild<QLabel *>(QStringLiteral("?STATUS"));
        ASSERT_NE(status, nullptr);
        const QAbstractItemModel *model = w->list()->model();
        int name = -1;
        for (int c = 0; c < model->columnCount() && name < 0; ++c)
            if (model->headerData(c, Qt::Horizontal).toString().contains(QStringLiteral("beskrywing"), Qt::CaseInsensitive))
                name = c;
        ASSERT_GE(name, 0);
        auto expectCount = [&](int rows, const char *when) {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(model->rowCount(), rows) << when;
            EXPECT_EQ(infoValue(w->state(), QStringLiteral("Number of records")), QString::number(rows)) << when;
            EXPECT_TRUE(status->text().contains(QStringLiteral("Number of records: %1").arg(rows)))
                << when << ": " << status->text().toStdString();
        };
        expectCount(0, "at open");
        for (const char *typed : {"North", "South", "East"}) {
            w->insertRecord();
            ASSERT_TRUE(eip->isNewRow());
            ASSERT_TRUE(eip->setText(name, QString::fromLatin1(typed)));
            ASSERT_TRUE(eip->takeKey(vsk::EipKey::Enter));
        }
        expectCount(3, "after three inserts");
        w->state().browse().model().setCurrentRow(1);
        w->deleteRecord();
        expectCount(2, "after a delete");
    }));
    EXPECT_TRUE(places.ui.shown.empty()) << places.ui.texts().join(QLatin1Char('/')).toStdString();
}
