// Places, measuring points and rain types: the points' place filter per tab, new points' place,
// the lookup's answers, the restricted delete of a place, and the shipped Afrikaans texts.

#include "capture/editmaandlesings.h"
#include "capture/kdl02.h"
#include "capture/editvesklesings.h"
#include "capture/jaarlesings.h"
#include "capture/masterlists.h"
#include "browse/browseview.h"
#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "support/datafolder.h"
#include "ini/iniclass.h"
#include "support/accesskeys.h"
#include "support/shippedtexts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <gtest/gtest.h>

using fixture::DataFolder;

namespace {

// The numbers in the list's first column, read to the end.
std::vector<int> listed(MasterListWindow &w)
{
    // The model is asked for rows 0 to 1000 before rowCount is read, so the count covers the whole
    // list at this test's sizes and not just the rows first loaded.
    vsk::BrowseModel &m = w.browse().model();
    m.ensureRows(0, 1000);
    std::vector<int> numbers;
    for (int i = 0; i < m.rowCount(); ++i)
        numbers.push_back(int(m.row(i).integer(m.columnField(0))));
    // Sorting makes the result independent of the tab's order. On the description tab, Dam,
    // Everywhere, House, Kraal list as 1, 2, 4, 3, and sorting gives 1, 2, 3, 4 to compare with
    // the cases.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Finds a control by its use name, such as "?Select". It gives null when no control has that name
// or the control is not a push button.
QPushButton *button(MasterListWindow &w, const char *useName)
{
    vsk::Control *c = w.controls().find(QString::fromLatin1(useName));
    return c ? qobject_cast<QPushButton *>(c->object.data()) : nullptr;
}

// Places 5 and 6 have points; place 7 has none. Point 2 has place 0. The test cases read these
// numbers directly.
class MasterLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.addPlace(5, QStringLiteral("Rietfontein"));
        data.addPlace(6, QStringLiteral("Brakpan"));
        data.addPlace(7, QStringLiteral("Empty farm"));
        data.addPoint(1, QStringLiteral("Dam"), 5);
        data.addPoint(2, QStringLiteral("Everywhere"), 0);
        data.addPoint(3, QStringLiteral("Kraal"), 6);
        data.addPoint(4, QStringLiteral("House"), 5);
        // The context is made only after every record is added.
        ctx = data.context();
    }
    // Members are destroyed in reverse order, so ctx goes before data, the folder it works on.
    DataFolder data;
    // Records each message shown. Tests read ui.shown and queue the button a question gets with
    // ui.answer before the action that asks.
    vsk::RecordingMessages ui;
    std::unique_ptr<ThreadContext> ctx;
};

TEST_F(MasterLists, PointsOfAPlaceOnTheNumberTabAndAllOnTheDescriptionTab)
{
    // On the number tab, place 5 lists its own points 1 and 4 plus point 2, whose place is 0.
    // Place 0 lists only point 2. The description tab lists all four whatever the place.
    struct Case {
        quint16 place;
        int tab;
        std::vector<int> points;
    } cases[] = {
        {5, 0, {1, 2, 4}},
        {5, 1, {1, 2, 3, 4}},
        {0, 0, {2}},
        {0, 1, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        // A new window for each case, so no tab or row carries over from the case before.
        MasterListWindow w(*ctx, MasterListWindow::Points, c.place);
        w.sheet()->setCurrentIndex(c.tab);
        EXPECT_EQ(listed(w), c.points) << "place " << c.place << " tab " << c.tab;
    }
}

TEST_F(MasterLists, APointInsertedFromAPlaceBelongsToIt)
{
    {
        // The window lives only in this block. It is destroyed before the stored record is read
        // back below.
        MasterListWindow w(*ctx, MasterListWindow::Points, 5);
        ASSERT_TRUE(w.browse().insertRecord());
        vsk::BROWSEEIPMANAGER *eip = w.browse().eip();
        // Only column 1, the description, is typed; the number and the place come from the window.
        ASSERT_TRUE(eip->setText(1, QStringLiteral("Windmill")));
        ASSERT_TRUE(eip->takeKey(vsk::EipKey::Enter));
    }
    ctx->R04 = {};
    // Number 5 is the next after the set-up's points 1 to 4, not the place. The place is checked
    // separately through PLEKNO.
    ctx->R04.MEETPUNTNO = 5;
    // The table is opened here and closed at the end; the window that wrote the record is already
    // gone.
    ASSERT_EQ(ctx->RELATE_KDL04.OPEN(), vsk::Level_Benign);
    ASSERT_TRUE(ctx->KDL04.get(R04_MEETPUNTNOKEY));
    EXPECT_EQ(ctx->R04.MEETPUNTBESKRYWING.str(), QStringLiteral("Windmill"));
    EXPECT_EQ(ctx->R04.PLEKNO, 5);
    ctx->RELATE_KDL04.CLOSE();
}

TEST_F(MasterLists, LookupAnswersOneWithTheChosenRecordOrTwoWhenClosed)
{
    struct Case {
        const char *button;
        uint8_t response;
        quint16 place;
    } cases[] = {{"?Select", vsk::RequestCompleted, 6}, {"?Close", vsk::RequestCancelled, 0}};
    for (const Case &c : cases) {
        ctx->R03 = {};
        // With SelectRecord pending, PLEKKEPLASE runs as a modal lookup and blocks. The zero-delay
        // timer queued next fires inside that modal loop and drives the window.
        ctx->GLOBALREQUEST = vsk::SelectRecord;
        QString title;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<MasterListWindow *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            title = w->windowTitle();
            w->browse().model().setCurrentRow(1); // by number: 5, 6, 7
            button(*w, c.button)->click();
        });
        // As a lookup, the call returns no window. It answers through GLOBALRESPONSE and R03,
        // clears GLOBALREQUEST and leaves the places table closed.
        EXPECT_EQ(PLEKKEPLASE(*ctx), nullptr);
        EXPECT_EQ(ctx->GLOBALRESPONSE, c.response) << c.button;
        EXPECT_EQ(ctx->GLOBALREQUEST, 0);
        EXPECT_EQ(ctx->R03.PLEKNO, c.place) << c.button;
        EXPECT_EQ(title, QStringLiteral("Select a Place/Farm please ..."));
        EXPECT_FALSE(ctx->ACCESS_KDL03.ISOPEN());
    }
}

// No button of the places waits for Enter: Enter where the list does not take it (on the tabs)
// opens no Reading Points over the lookup, and the lookup still answers as chosen.
TEST_F(MasterLists, EnterOnTheLookupsTabsOpensNoReadingPoints)
{
    ctx->GLOBALREQUEST = vsk::SelectRecord;
    QStringList opened;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<MasterListWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        for (QPushButton *b : w->findChildren<QPushButton *>())
            EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
        // Every 5 ms for 50 ms, any modal window other than the lookup is noted and closed, so a
        // wrongly opened Reading Points is caught and cannot block the test.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget *top = QApplication::activeModalWidget(); top && top != w) {
                opened << top->windowTitle();
                top->close();
            }
        });
        watch.start(5);
        // Focus is put on the tab bar, where the list does not take Enter; only a default button
        // could then answer it.
        w->sheet()->tabBar()->setFocus();
        QTest::keyClick(w->sheet()->tabBar(), Qt::Key_Return);
        QTest::qWait(50);
        watch.stop();
        // The lookup must still answer as usual after the Enter: row 1 is place 6.
        w->browse().model().setCurrentRow(1);
        button(*w, "?Select")->click();
    });
    EXPECT_EQ(PLEKKEPLASE(*ctx), nullptr);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCompleted);
    EXPECT_EQ(ctx->R03.PLEKNO, 6);
}

// A lookup and the same procedure's child window keep their places apart: the lookup neither
// takes nor moves the place the user gave the child window in the frame's area.
TEST_F(MasterLists, ALookupAndTheChildWindowKeepTheirOwnPlaces)
{
    // The child window's place is kept under the procedure's name and the lookup's under the name
    // with ".Modal". FETCH gives -1 for a key not stored.
    vsk::INICLASS *settings = kdl02CurrentSettings();
    ASSERT_NE(settings, nullptr);
    const QString child = QStringLiteral("PlekkePlase");
    const QString modal = QStringLiteral("PlekkePlase.Modal");
    const char *keys[] = {"XPos", "YPos", "Width", "Height"};
    auto stored = [&](const QString &section) {
        QList<int> values;
        for (const char *key : keys)
            values << settings->FETCH(section, QString::fromLatin1(key), -1);
        return values;
    };
    // The child window as the user left it (kept under the procedure's name, as before).
    const QList<int> childPlace = {30, 40, 600, 380};
    for (int i = 0; i < 4; ++i)
        settings->UPDATE(child, QString::fromLatin1(keys[i]), childPlace[i]);

    // Opens the lookup and reports where it appeared. It then moves the lookup to moveTo and
    // closes it, so the closing place is what should be stored.
    auto lookUp = [&](const QRect &moveTo) {
        QRect shown;
        ctx->GLOBALREQUEST = vsk::SelectRecord;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<MasterListWindow *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            shown = w->geometry();
            w->setGeometry(moveTo);
            button(*w, "?Close")->click();
        });
        EXPECT_EQ(PLEKKEPLASE(*ctx), nullptr);
        return shown;
    };
    const QRect first = lookUp(QRect(100, 80, 620, 400));
    // 600 by 380 is the child window's stored size. A lookup that showed it would have read the
    // child's section.
    EXPECT_NE(first.size(), QSize(600, 380)) << "the lookup took the child window's place";
    EXPECT_EQ(stored(child), childPlace);
    EXPECT_EQ(stored(modal), QList<int>({100, 80, 620, 400}));
    // The second lookup opens where the first was left, at 100, 80, 620 by 400. It then stores its
    // own new place, without touching the child's section.
    EXPECT_EQ(lookUp(QRect(110, 90, 610, 390)), QRect(100, 80, 620, 400));
    EXPECT_EQ(stored(modal), QList<int>({110, 90, 610, 390}));

    // The child window opens where the user left it.
    ctx->GLOBALREQUEST = 0;
    QWidget *window = PLEKKEPLASE(*ctx, false);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->property(vsk::kRestoredPlace).toBool());
    EXPECT_EQ(window->geometry(), QRect(30, 40, 600, 380));
    delete window;
    EXPECT_EQ(stored(child), childPlace);
}

TEST_F(MasterLists, APlaceWithPointsIsNotDeletedOneWithoutIsAfterTheQuestion)
{
    MasterListWindow w(*ctx, MasterListWindow::Places);
    // Yes is queued for the delete question. Place 5 still has points 1 and 4, so a refusal
    // follows and the list keeps 5, 6 and 7.
    ui.answer(vsk::BUTTON_YES);
    w.browse().model().setCurrentRow(0); // place 5, with points
    w.browse().deleteRecord();
    EXPECT_EQ(listed(w), (std::vector<int>{5, 6, 7}));
    const size_t asked = ui.shown.size();
    EXPECT_GE(asked, 2u); // the question, then the refusal
    ui.answer(vsk::BUTTON_YES);
    // Row 2 is place 7, which has no points. This time only the question is shown, so exactly one
    // message is added.
    w.browse().model().setCurrentRow(2); // place 7
    w.browse().deleteRecord();
    EXPECT_EQ(listed(w), (std::vector<int>{5, 6}));
    EXPECT_EQ(ui.shown.size(), asked + 1);
}

TEST(CaptureTexts, ShippedTextsMatchTheWindowsAndShowInAfrikaans)
{
    DataFolder data;
    vsk::RecordingMessages ui;
    auto ctx = data.context();
    langsource::Source source;
    ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));

    std::vector<std::unique_ptr<MasterListWindow>> windows;
    for (auto kind : {MasterListWindow::Places, MasterListWindow::Points, MasterListWindow::Types})
        windows.push_back(std::make_unique<MasterListWindow>(*ctx, kind));
    EditVeskLesingsWindow grid(*ctx);
    JaarLesingsWindow year(*ctx);
    EditMaandLesingsWindow readings(*ctx);
    std::vector<std::pair<QString, vsk::ControlList *>> live;
    for (auto &w : windows)
        live.emplace_back(w->procedureName(), &w->controls());
    live.emplace_back(QStringLiteral("EditVeskLesings"), &grid.controls());
    live.emplace_back(QStringLiteral("JaarLesings"), &year.controls());
    live.emplace_back(QStringLiteral("EditMaandLesings"), &readings.controls());
    for (const auto &[procedure, controls] : live) {
        const std::string name = procedure.toStdString();
        // The shipped texts are looked up under KDL02, by the window's procedure name, as a
        // QuickWindow structure.
        const langsource::Structure *s = source.find(QStringLiteral("KDL02"), procedure, QStringLiteral("QuickWindow"));
        ASSERT_NE(s, nullptr) << name;
        // Each window's control rows must match the shipped rows in count, type and text.
        const auto rows = readControlRows(*controls, controls->lastNumber());
        const auto shipped = langsource::structureRows(*s, 0);
        ASSERT_EQ(rows.size(), shipped.size()) << name;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].type, shipped[i].type) << name << " " << i;
            EXPECT_EQ(rows[i].text, shipped[i].text) << name << " " << i;
            // Use names are compared only from row 1 on, control i against the shipped control i.
            if (i > 0) {
                EXPECT_EQ(controls->control(int(i)).useName, s->controls[i].useName) << name << " " << i;
            }
        }
    }
    // The list windows are destroyed before the language changes.
    windows.clear();

    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    // Language 2 is Afrikaans. It is set back to 1 and the text source killed at the end, so later
    // tests start in language 1.
    GLO_LANGUAGENO = 2;
    {
        MasterListWindow types(*ctx, MasterListWindow::Types);
        EXPECT_EQ(types.windowTitle(), QStringLiteral("Reëntipes"));
        EXPECT_EQ(button(types, "?Close")->text(), QStringLiteral("Sluit"));
        // The places window is built with SelectRecord pending, as a lookup. It shows the lookup's
        // title rather than the list's.
        ctx->GLOBALREQUEST = vsk::SelectRecord;
        MasterListWindow places(*ctx, MasterListWindow::Places);
        EXPECT_EQ(places.windowTitle(), QStringLiteral("Kies 'n Plek/Plaas asb. ..."));
        EXPECT_EQ(places.sheet()->tabText(1), QStringLiteral("Beskrywing"));
        // Cleared so that the windows built after it see no pending request.
        ctx->GLOBALREQUEST = 0;
        EditVeskLesingsWindow afrikaans(*ctx);
        EXPECT_EQ(afrikaans.windowTitle(), QStringLiteral("Reënvallesings"));
        EXPECT_EQ(afrikaans.cancelButton()->text(), QStringLiteral("Kan&selleer"));
        // The day shown for row 1 must be the day name of its date, as MonthGrid names it in the
        // language in force.
        EXPECT_EQ(afrikaans.grid().row(1).day, MonthGrid::dayName(afrikaans.grid().row(1).date));
        JaarLesingsWindow enquiry(*ctx);
        EXPECT_EQ(enquiry.windowTitle(), QStringLiteral("Lesingnavraag"));
        EXPECT_EQ(qobject_cast<QLabel *>(enquiry.controls().find(QStringLiteral("?String3"))->object.data())->text(),
                  QStringLiteral("MRT"));
    }
    GLO_LANGUAGENO = 1;
    PROTAALCLASS::KILL();
}

} // namespace

namespace {

// The lists as windows and as lookups, the grid, the enquiry and Edit Readings, in both languages:
// no two controls, and no control and a menu of the frame, answer to one access key.
TEST(CaptureTexts, TheWindowsHaveAccessKeysOfTheirOwnInBothLanguages)
{
    DataFolder data;
    vsk::RecordingMessages ui;
    auto ctx = data.context();
    fixture::inEachShippedLanguage([&](int language, const QStringList &menus) {
        for (const bool lookup : {false, true})
            for (auto kind : {MasterListWindow::Places, MasterListWindow::Points, MasterListWindow::Types}) {
                // Each list is checked both plain and as a lookup. " lookup" is added to its name
                // in failure messages to tell the two apart.
                ctx->GLOBALREQUEST = lookup ? vsk::SelectRecord : 0;
                MasterListWindow w(*ctx, kind);
                fixture::expectOwnAccessKeys(&w, w.procedureName() + (lookup ? QStringLiteral(" lookup") : QString()),
                                             language, menus);
            }
        // Cleared so that the grid, the enquiry and Edit Readings are built with no request
        // pending.
        ctx->GLOBALREQUEST = 0;
        EditVeskLesingsWindow grid(*ctx);
        fixture::expectOwnAccessKeys(&grid, QStringLiteral("EditVeskLesings"), language, menus);
        JaarLesingsWindow year(*ctx);
        fixture::expectOwnAccessKeys(&year, QStringLiteral("JaarLesings"), language, menus);
        EditMaandLesingsWindow readings(*ctx);
        fixture::expectOwnAccessKeys(&readings, QStringLiteral("EditMaandLesings"), language, menus);
    });
}

TEST(MasterListColumns, PointsColumnsFitTheirTitlesAndValuesInBothLanguages)
{
    DataFolder data;
    vsk::RecordingMessages ui;
    // A description holds at most 25 characters; left(25) keeps the stored value within that.
    const QString longest = QStringLiteral("Windpomp by die ou kraal W"); // 25 characters, a description's most
    data.addPlace(5, QStringLiteral("Rietfontein"));
    data.addPoint(1, longest.left(25), 5);
    data.addPoint(2, QStringLiteral("Dam"), 5);
    auto ctx = data.context();
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        GLO_LANGUAGENO = language;
        // Both the global language number and the text class are switched for each pass.
        PROTAALCLASS::STELTAAL(language);
        MasterListWindow w(*ctx, MasterListWindow::Points, 5);
        w.show();
        vsk::BrowseView *list = w.list();
        const QFontMetrics values(list->font());
        const QFontMetrics titles(list->horizontalHeader()->font());
        EXPECT_FALSE(list->wordWrap());
        for (int c = 0; c < list->model()->columnCount(); ++c) {
            const QString title = list->model()->headerData(c, Qt::Horizontal).toString();
            // Each title must fit with the cell padding on both sides.
            EXPECT_GE(list->columnWidth(c), titles.horizontalAdvance(title) + 2 * MasterListWindow::kCellPadding) << title.toStdString();
        }
        EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(),
                  language == 2 ? QStringLiteral("Beskrywing") : QStringLiteral("Description"));
        // The longest description shows whole in its column, on one line.
        EXPECT_GE(list->columnWidth(1), values.horizontalAdvance(longest.left(25)) + MasterListWindow::kCellPadding);
        // The numbers take what their digits need, not the description's room.
        EXPECT_LT(list->columnWidth(0), list->columnWidth(1));
    }
    GLO_LANGUAGENO = 1;
    PROTAALCLASS::KILL();
}

} // namespace

// Leaving a list while a new row is being typed: the typed row is saved; a row started with
// nothing typed goes. Never a numbered record without a description.
TEST_F(MasterLists, LeavingTheWindowSavesTheTypedRowOrDropsTheStartedOne)
{
    struct Case {
        const char *how;
        const char *typed;
        std::function<void(MasterListWindow &)> leave;
    } cases[] = {
        {"close box", "Bokfontein", [](MasterListWindow &w) { w.close(); }},
        {"close box, nothing typed", "", [](MasterListWindow &w) { w.close(); }},
        {"Close button", "Bokfontein", [](MasterListWindow &w) { button(w, "?Close")->click(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // A new folder for each case, holding only place 5, so the row typed becomes place 6.
        DataFolder fresh;
        fresh.addPlace(5, QStringLiteral("Rietfontein"));
        auto context = fresh.context();
        {
            QWidget *shown = PLEKKEPLASE(*context, false);
            ASSERT_NE(shown, nullptr);
            auto *w = qobject_cast<MasterListWindow *>(shown);
            // Turned off so that closing does not delete the window as well; the test deletes it
            // itself just after.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->show();
            // Waiting until the window is active lets the clicks and keys below reach its editor.
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            button(*w, "?Insert")->click();
            QWidget *editor = w->list()->editor();
            ASSERT_NE(editor, nullptr);
            QTest::keyClicks(editor, QString::fromLatin1(c.typed));
            c.leave(*w);
            delete w;
        }
        ASSERT_EQ(context->RELATE_KDL03.OPEN(), vsk::Level_Benign);
        std::map<int, QString> places;
        // Every place is read back by key. Expected is place 5 alone, plus 6 with the typed text
        // when anything was typed.
        context->KDL03.set(R03_PLEKNOKEY);
        while (context->KDL03.next())
            places[context->R03.PLEKNO] = context->R03.PLEKBESKRYWING.str();
        context->RELATE_KDL03.CLOSE();
        std::map<int, QString> expected{{5, QStringLiteral("Rietfontein")}};
        if (*c.typed)
            expected[6] = QString::fromLatin1(c.typed);
        EXPECT_EQ(places, expected);
    }
}

// Insert, then Enter with no description: refused with a message, nothing stored, the row
// still being typed. A delete asks first, whether of that row or of a stored one; No keeps it.
TEST_F(MasterLists, ARowWithoutADescriptionIsNotStoredAndADeleteAlwaysAsks)
{
    for (auto kind : {MasterListWindow::Places, MasterListWindow::Points, MasterListWindow::Types}) {
        SCOPED_TRACE(int(kind));
        // Place 5 matters only to the points list; the places and types lists take it but are not
        // filtered by it in these checks.
        MasterListWindow w(*ctx, kind, 5);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        const std::vector<int> before = listed(w);
        // Messages are counted from here: one refusal, then two questions, then one more question,
        // making 1, 3 and 4.
        ui.shown.clear();
        button(w, "?Insert")->click();
        QWidget *editor = w.list()->editor();
        ASSERT_NE(editor, nullptr);
        // Three spaces count as no description: Enter on them gives only the refusal, and the row
        // stays new.
        QTest::keyClicks(editor, QStringLiteral("   "));
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, QStringLiteral("Type a description: a row without one is not stored."));
        EXPECT_TRUE(w.browse().eip()->isNewRow());

        // Delete on the row being typed: the question; No keeps it, Yes drops it.
        for (const int answer : {vsk::BUTTON_NO, vsk::BUTTON_YES}) {
            ui.answer(answer);
            button(w, "?Delete")->click();
            EXPECT_EQ(ui.shown.back().caption, QStringLiteral("Confirm Delete!"));
            // After No, the row being typed is still there; after Yes, it is gone and the list is
            // as before.
            EXPECT_EQ(w.browse().eip()->isNewRow(), answer == vsk::BUTTON_NO);
        }
        EXPECT_EQ(ui.shown.size(), 3u);
        EXPECT_EQ(listed(w), before);

        // A row typed and stored, then Delete at once: asked too.
        button(w, "?Insert")->click();
        ASSERT_NE(w.list()->editor(), nullptr);
        QTest::keyClicks(w.list()->editor(), QStringLiteral("Windmill"));
        QTest::keyClick(w.list()->editor(), Qt::Key_Return);
        ASSERT_FALSE(w.browse().eip()->isEditing());
        ASSERT_EQ(listed(w).size(), before.size() + 1);
        // The stored Windmill row is deleted at once with No as the answer. The question is the
        // fourth message, and the row stays.
        ui.answer(vsk::BUTTON_NO);
        button(w, "?Delete")->click();
        EXPECT_EQ(ui.shown.size(), 4u);
        EXPECT_EQ(listed(w).size(), before.size() + 1);
    }
}

// The lists open at their least size: they cannot be dragged smaller.
TEST_F(MasterLists, TheOpeningSizeIsTheLeast)
{
    for (auto kind : {MasterListWindow::Places, MasterListWindow::Points, MasterListWindow::Types}) {
        MasterListWindow w(*ctx, kind, 5);
        // The size is taken before the window is shown. Resizing to 100 less each way must leave
        // it unchanged, because the minimum size equals it.
        const QSize opening = w.size();
        w.show();
        w.resize(opening - QSize(100, 100));
        EXPECT_EQ(w.size(), opening) << int(kind);
        EXPECT_EQ(w.minimumSize(), opening) << int(kind);
    }
}
