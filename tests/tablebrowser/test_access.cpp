// The access window's accept and refuse flow, and the table list: its numbers, the tables it
// never lists, its type-ahead search, the remembered table and the shipped texts.

#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "fixture.h"
#include "ini/iniclass.h"
#include "support/shippedtexts.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/checkpassword.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fixture;

// The listed codes are read from the KDL01_BrowseAnyTable/AccessCodes setting, so the test sets a
// single code and then restores the two-code list it first read.
TEST(AccessCode, ValueEqualsAListedCode)
{
    const QList<qint64> codes = accessCodes();
    EXPECT_EQ(codes, (QList<qint64>{390617, 580309}));
    EXPECT_TRUE(isAccessCode(QStringLiteral("390617"), codes));
    // Codes are matched by value, not by text, so leading zeros don't matter: "000580309" matches
    // 580309.
    EXPECT_TRUE(isAccessCode(QStringLiteral("000580309"), codes));
    EXPECT_FALSE(isAccessCode(QStringLiteral("390618"), codes));
    // An empty entry matches no code.
    EXPECT_FALSE(isAccessCode(QString(), codes));
    // The codes are a setting.
    kdl01CurrentSettings()->UPDATE(QStringLiteral("KDL01_BrowseAnyTable"), QStringLiteral("AccessCodes"), QStringLiteral("123456"));
    EXPECT_EQ(accessCodes(), QList<qint64>{123456});
    // Puts back the comma-separated list the first check read, so tests run after this one see the
    // same two codes.
    kdl01CurrentSettings()->UPDATE(QStringLiteral("KDL01_BrowseAnyTable"), QStringLiteral("AccessCodes"),
                                   QStringLiteral("390617,580309"));
}

// Runs once for each shipped language (1, then 2) so both texts of the warning are checked. Each
// pass makes its own recorder, so ui.shown counts only that pass's messages.
TEST(AccessWindow, AWrongCodeIsSaidOnceAndClosesTheWindow)
{
    FilledFolder data;
    ThreadContext ctx;
    for (int language : {1, 2}) {
        vsk::RecordingMessages ui;
        fixture::ShippedLanguage shown(language);
        CheckPasswordWindow w(ctx);
        w.show();
        // The entry is masked and takes digits only.
        EXPECT_EQ(w.entry()->echoMode(), QLineEdit::Password);
        // The entry drops the letter "a" and keeps "1234", which is no listed code.
        QTest::keyClicks(w.entry(), QStringLiteral("12a34"));
        EXPECT_EQ(w.entry()->text(), QStringLiteral("1234"));
        QTest::keyClick(w.entry(), Qt::Key_Return);
        // Exactly one message: the wrong code is reported once, on Return, and closing the window
        // adds nothing.
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, language == 2 ? QStringLiteral("Die wagwoord is nie reg nie ...")
                                                  : QStringLiteral("The password is incorrect ..."));
        EXPECT_EQ(ui.shown[0].caption, language == 2 ? QStringLiteral("Waarskuwing!") : QStringLiteral("Warning!"));
        EXPECT_FALSE(w.accepted());
        EXPECT_FALSE(w.isVisible());
    }
    // Sets the global language back to 1 after the loop, so later tests compare against the first
    // language's texts whatever the last pass left.
    GLO_LANGUAGENO = 1;
}

// Both windows share one recorder, so each empty check shows that neither the valid Enter nor the
// bare OK showed any message.
TEST(AccessWindow, AValidCodeStaysOpenAndOkWithoutOneOpensNothing)
{
    FilledFolder data;
    ThreadContext ctx;
    vsk::RecordingMessages ui;
    {
        CheckPasswordWindow w(ctx);
        w.show();
        // The leading zero still matches 390617 by value.
        QTest::keyClicks(w.entry(), QStringLiteral("0390617"));
        // Enter accepts the entry and nothing more: the window stays, OK not pressed.
        QTest::keyClick(w.entry(), Qt::Key_Return);
        EXPECT_TRUE(w.accepted());
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(ui.shown.empty());
        // Accepting alone opens no table list; tableList() stays nullptr until OK is taken.
        EXPECT_EQ(w.tableList(), nullptr);
    }
    {
        CheckPasswordWindow w(ctx);
        w.show();
        // OK with nothing typed closes the window without a warning.
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(ui.shown.empty());
    }
}

TEST(AccessWindow, OkWithAValidCodeRunsTheTableListUntilItCloses)
{
    FilledFolder data;
    ThreadContext ctx;
    vsk::RecordingMessages ui;
    CheckPasswordWindow w(ctx);
    w.show();
    QTest::keyClicks(w.entry(), QStringLiteral("580309"));
    QTest::keyClick(w.entry(), Qt::Key_Return);
    ASSERT_TRUE(w.accepted());
    bool listShown = false;
    // takeOk() is expected to run the table list until it closes, so this check is queued with a
    // zero timer and runs inside that wait. It closes the list so that takeOk() can return.
    QTimer::singleShot(0, [&] {
        QWidget *list = w.tableList();
        listShown = list && list->isVisible();
        // The access window waits behind the list.
        EXPECT_FALSE(w.isEnabled());
        if (list)
            list->close();
    });
    // Returns only once the queued lambda has closed the list; listShown then tells whether the
    // list was visible while it ran.
    w.takeOk();
    EXPECT_TRUE(listShown);
    // Closing the list also ends the access window.
    EXPECT_FALSE(w.isVisible());
}

// A person types the code and presses Enter, Enter; or Tab, Enter. Either way the list opens.
TEST(AccessWindow, EnterAfterAValidCodeGoesToOkSoASecondEnterOpensTheList)
{
    FilledFolder data;
    ThreadContext ctx;
    vsk::RecordingMessages ui;
    // A fresh window each pass, so focus starts in the entry again. Both Return and Tab must leave
    // focus on OK.
    for (Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab}) {
        SCOPED_TRACE(leave == Qt::Key_Return ? "Enter" : "Tab");
        CheckPasswordWindow w(ctx);
        w.show();
        // Waits for activation so focusWidget() is meaningful. Keys go to whatever has focus, as a
        // person's would, not to a widget the test picks.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        ASSERT_EQ(QApplication::focusWidget(), w.entry());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("390617"));
        QTest::keyClick(QApplication::focusWidget(), leave);
        EXPECT_TRUE(w.accepted());
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), w.okButton());
        bool listShown = false;
        // Queued as in the test above: the second Return is expected to run the list in its own
        // loop, and closing it here lets the key click return.
        QTimer::singleShot(0, [&] {
            QWidget *list = w.tableList();
            listShown = list && list->isVisible();
            if (list)
                list->close();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(listShown);
        EXPECT_FALSE(w.isVisible());
    }
    // One recorder spans both passes, so neither way of leaving the entry may show any message.
    EXPECT_TRUE(ui.shown.empty());
}

// Each listed table's NO is its list index plus 2: index 0 has NO 2 and index 7 has NO 9.
TEST(TableList, NumbersFromTwoWithoutTheOlderProgramsFile)
{
    TableList setup;
    auto &[data, ctx, state] = setup;
    const QStringList names = state.names();
    // The expected names are in byte order: upper-case letters sort before lower-case ones, so
    // "KDLTW" and "KdW50" come before "Kdl01".
    EXPECT_EQ(names, (QStringList{QStringLiteral("KDLTW"), QStringLiteral("KdW50"), QStringLiteral("Kdl01"),
                                  QStringLiteral("Kdl03"), QStringLiteral("Kdl04"), QStringLiteral("Kdl05"),
                                  QStringLiteral("Kdl06"), QStringLiteral("QzS90")}));
    EXPECT_EQ(state.files()[0].NO, 2);
    EXPECT_EQ(state.files()[7].NO, 9);
    // Index 6 is Kdl06, with 7 columns and file prefix R06.
    EXPECT_EQ(state.files()[6].COLUMNS, 7);
    EXPECT_EQ(state.files()[6].FILEPREFIX.str(), QStringLiteral("R06"));
    EXPECT_EQ(state.files()[6].FILEDESCRIPTION.str(), QStringLiteral("Vesk metings"));
    // Every listed table has its browse object; places and points know each other.
    for (int i = 0; i < names.size(); ++i)
        ASSERT_NE(state.browser(i), nullptr) << i;
    EXPECT_EQ(state.browserList().size(), 8u);
    // Kdl03 relates to exactly one table. The arrows in the menu texts show the direction: Kdl03
    // leads on to Kdl04, and Kdl04 leads back to Kdl03.
    EXPECT_EQ(state.browser(3)->RELATEDBROWSERQ->size(), 1u);
    EXPECT_EQ(state.browser(3)->relatedMenuText(), QStringLiteral("<-->>  Kdl04"));
    EXPECT_EQ(state.browser(4)->relatedMenuText(), QStringLiteral("<<-->  Kdl03"));
    // The browser's switches are registered in "setting_browse.xml" in the current folder.
    EXPECT_EQ(state.attributes().VALUE(QStringLiteral("ArrowAction")), QStringLiteral("24"));
    EXPECT_TRUE(QFile::exists(data.path() + QStringLiteral("/setting_browse.xml")));
    // kill() ends the table list explicitly before the members of setup are destroyed.
    state.kill();
}

// The search ignores case and runs from the selected row: "kdl05" finds Kdl05 at row 5, and "W5"
// finds KdW50 at row 1.
TEST(TableList, TypeAheadSearchesFromTheSelectedRowAndWraps)
{
    vsk::RecordingMessages ui;
    TableList setup;
    auto &[data, ctx, state] = setup;
    BrowseAnyTableWindow w(state);
    w.show();
    w.selectRow(0);
    QTest::keyClicks(w.list(), QStringLiteral("kdl05"));
    EXPECT_EQ(w.selectedRow(), 5);
    EXPECT_EQ(w.searchText()->text(), QStringLiteral("kdl05"));
    EXPECT_TRUE(w.searchPrompt()->isEnabled());
    // Ctrl+Home moves to the first row and clears the search, which disables its prompt.
    QTest::keyClick(w.list(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.selectedRow(), 0);
    EXPECT_FALSE(w.searchPrompt()->isEnabled());
    QTest::keyClicks(w.list(), QStringLiteral("W5"));
    EXPECT_EQ(w.selectedRow(), 1);
    // F3: one row on, no later row holds "w5", so from the top: KdW50 again.
    QTest::keyClick(w.list(), Qt::Key_F3);
    EXPECT_EQ(w.selectedRow(), 1);
    // Two Backspaces remove both typed characters of "W5", so the prompt is disabled again once
    // the text is empty.
    QTest::keyClick(w.list(), Qt::Key_Backspace);
    QTest::keyClick(w.list(), Qt::Key_Backspace);
    EXPECT_FALSE(w.searchPrompt()->isEnabled());
    state.kill();
}

// The stored name "KDL05   " differs in case and has trailing blanks, yet it selects row 5
// (Kdl05). "Gone", which names no table, falls back to row 0.
TEST(TableList, RemembersThePreviousTableWithoutRegardToCase)
{
    FilledFolder data;
    ThreadContext ctx;
    vsk::INICLASS *settings = kdl01CurrentSettings();
    settings->UPDATE(QStringLiteral("KDL01_BrowseAnyTable"), QStringLiteral("PreviousBrowseTable"), QStringLiteral("KDL05   "));
    {
        // Each state sits in its own block, so its destructor runs before the next settings
        // change.
        TableListState state(ctx);
        state.init();
        EXPECT_EQ(state.rememberedRow(), 5);
    }
    settings->UPDATE(QStringLiteral("KDL01_BrowseAnyTable"), QStringLiteral("PreviousBrowseTable"), QStringLiteral("Gone"));
    {
        TableListState state(ctx);
        state.init();
        EXPECT_EQ(state.rememberedRow(), 0);
        // Closing writes back what was read.
    }
    // The unknown name survives: the row-0 fallback is not stored in its place.
    EXPECT_EQ(settings->FETCH(QStringLiteral("KDL01_BrowseAnyTable"), QStringLiteral("PreviousBrowseTable")), QStringLiteral("Gone"));
}

// Checks each window's controls in order, by type and text, against the shipped source's KDL01
// structures: "QuickWindow" for the access window and "Window" for the table list. Language 0 must
// match exactly, and language 1 must differ at least in its first row.
TEST(TableBrowserTexts, ShippedTextsMatchTheWindows)
{
    FilledFolder data;
    ThreadContext ctx;
    vsk::RecordingMessages ui;
    langsource::Source source;
    // ASSERT_NO_FATAL_FAILURE stops the test here if the helper failed while reading the shipped
    // texts.
    ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));
    TableListState state(ctx);
    state.init();
    CheckPasswordWindow access(ctx);
    BrowseAnyTableWindow list(state);
    const std::pair<const char *, vsk::ControlList *> windows[] = {{"CheckPassword", &access.controls()},
                                                                    {"BrowseAnyTable", &list.controls()}};
    // structures[k] pairs with windows[k]; the loop bound of 2 relies on both arrays having two
    // entries.
    const char *structures[] = {"QuickWindow", "Window"};
    for (size_t k = 0; k < 2; ++k) {
        const auto &[procedure, controls] = windows[k];
        const langsource::Structure *s =
            source.find(QStringLiteral("KDL01"), QString::fromLatin1(procedure), QString::fromLatin1(structures[k]));
        ASSERT_NE(s, nullptr) << procedure;
        const auto rows = readControlRows(*controls, controls->lastNumber());
        const auto shipped = langsource::structureRows(*s, 0);
        // The counts are asserted equal first, so the indexed comparisons below stay in range.
        ASSERT_EQ(rows.size(), shipped.size()) << procedure;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].type, shipped[i].type) << procedure << " " << i;
            EXPECT_EQ(rows[i].text, shipped[i].text) << procedure << " " << i;
        }
        const auto afrikaans = langsource::structureRows(*s, 1);
        ASSERT_EQ(afrikaans.size(), rows.size());
        // Checking that only the first row differs is enough to show the second language's texts
        // were read rather than the first's.
        EXPECT_NE(afrikaans[0].text, rows[0].text) << procedure;
    }
    state.kill();
}
