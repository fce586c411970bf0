// The list widget driven by keys and clicks: the locator, the end of the list, choosing a row,
// and editing in place with Insert, Enter, Tab, the arrows, Escape and a click on another row.

#include "browse/browseview.h"
#include "fixture.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vsk;
using namespace fixture;

namespace {

// Each test gets its own copy of 200 items, named n000001 to n000200, and builds a list over them
// in the mode it needs.
class View : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeItems(dir.filePath(QStringLiteral("items")), 200);
        ctx = std::make_unique<ItemContext>(dir.filePath(QStringLiteral("items")));
        // Opened through RELATE_ITEMS before any list exists, because makeList builds the list
        // over that relation.
        ASSERT_EQ(ctx->RELATE_ITEMS.OPEN(), Level_Benign);
    }
    // The request is stored before the list is built. The first test passes SelectRecord and
    // expects Enter to close the list with RequestCompleted; the others pass 0 and get in-place
    // editing on Enter.
    void makeList(uint8_t request)
    {
        ctx->GLOBALREQUEST = request;
        browse = std::make_unique<BROWSECLASS>(*ctx, ctx->ACCESS_ITEMS, &ctx->RELATE_ITEMS);
        browse->ADDSORTORDER(NAMEKEY);
        browse->ADDFIELD(F_NO, QStringLiteral("No"));
        nameColumn = browse->ADDFIELD(F_NAME, QStringLiteral("Name"));
        // The name is the only column edited in place, so Tab in it is Tab in the last column, and
        // the test expects that to save the row.
        browse->setEditInPlace(nameColumn, std::make_shared<EDITENTRYCLASS>());
        // INIT comes before OPEN, and both come before the view is built over the list.
        browse->INIT();
        browse->OPEN();
        view = std::make_unique<BrowseView>(*browse);
        view->resize(400, 300);
        // Shown, activated and focused, with pending events run, so that later key clicks and
        // mouse clicks reach the view.
        view->show();
        view->activateWindow();
        view->setFocus();
        QCoreApplication::processEvents();
    }
    // Each call also checks that the view's current index and the model's current row agree, then
    // gives the item number in that row.
    int highlighted() const
    {
        const QModelIndex current = view->currentIndex();
        EXPECT_EQ(current.row(), browse->model().currentRow());
        return int(browse->model().row(current.row()).integer(F_NO));
    }
    // Null while no editor is open.
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(view->editor()); }
    // Reading by position overwrites ITM, so the buffer is kept and put back, leaving any edit in
    // progress intact. Returns an empty string when no record exists at that position.
    QString stored(int no)
    {
        ItemRecord keep = ctx->ITM;
        const QString name = ctx->ITEMS.getPosition(no) ? ctx->ITM.NAME.str() : QString();
        ctx->ITM = keep;
        return name;
    }

    QTemporaryDir dir;
    // The failing-save test expects exactly one entry in shown.
    RecordingMessages ui;
    std::unique_ptr<ItemContext> ctx;
    std::unique_ptr<BROWSECLASS> browse;
    std::unique_ptr<BrowseView> view;
    int nameColumn = 0;
};

// Name order ignores case, so "N0001" lands on the first name at or after n0001, which is n000100,
// item 100. "n00004" lands on n000040, and choosing it leaves item 40 in ITM.
TEST_F(View, TypingLocatesEndJumpsAndEnterChoosesInSelectMode)
{
    makeList(SelectRecord);
    QTest::keyClicks(view.get(), QStringLiteral("N0001"));
    EXPECT_EQ(highlighted(), 100);
    QTest::keyClick(view.get(), Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(highlighted(), 101);
    QTest::keyClick(view.get(), Qt::Key_End);
    EXPECT_EQ(highlighted(), 200);
    EXPECT_TRUE(view->visualRect(view->currentIndex()).intersects(view->viewport()->rect()));
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(highlighted(), 1);

    QSignalSpy closing(browse.get(), &BROWSECLASS::closeRequested);
    QTest::keyClicks(view.get(), QStringLiteral("n00004"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(closing.count(), 1);
    browse->KILL();
    EXPECT_EQ(ctx->GLOBALRESPONSE, RequestCompleted);
    EXPECT_EQ(ctx->ITM.NO, 40);
}

TEST_F(View, PagingDownPastTheWindowReadsOn)
{
    makeList(0);
    // Thirty pages cross the model's window well before item 200; processEvents lets the queued
    // row requests run between key presses.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(browse->model().atEnd());
    EXPECT_EQ(highlighted(), 200);
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(view.get(), Qt::Key_PageUp);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(highlighted(), 1);
}

// Escape only drops the edits of the open row; the save of row 1 made by Down stays.
TEST_F(View, EditsInPlaceWithTheKeys)
{
    makeList(0);
    // Enter edits the highlighted row; Down saves it and edits the row below.
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), QStringLiteral("n000001"));
    QTest::keyClicks(editor(), QStringLiteral("m000001"));
    QTest::keyClick(editor(), Qt::Key_Down);
    EXPECT_EQ(stored(1), QStringLiteral("m000001"));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), QStringLiteral("n000002"));

    // Escape drops the edits of that row.
    QTest::keyClicks(editor(), QStringLiteral("dropped"));
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(stored(2), QStringLiteral("n000002"));

    // Insert adds a row; Tab in its only column saves it.
    QTest::keyClick(view.get(), Qt::Key_Insert);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), QStringLiteral("zz new"));
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(editor(), nullptr);
    // The inserted record takes the next position, 201, after the 200 written ones.
    EXPECT_EQ(stored(201), QStringLiteral("zz new"));
    EXPECT_EQ(highlighted(), 201);
}

TEST_F(View, ClickingAnotherRowSavesTheEditedOne)
{
    makeList(0);
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), QStringLiteral("first"));
    // Row 3 holds item 4 until the save, and the target point is taken before the click. Saving
    // "first" re-sorts item 1, yet item 4 must stay highlighted.
    const QRect target = view->visualRect(browse->model().index(3, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(1), QStringLiteral("first"));
    EXPECT_EQ(editor(), nullptr);
    // The clicked item stays highlighted although the saved name moved its row.
    EXPECT_EQ(highlighted(), 4);

    // A click away from a row whose save fails keeps the row in editing.
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_NE(editor(), nullptr);
    // This save is expected to fail, so the editor keeps the text, one message is shown, and the
    // row stays in editing.
    editor()->setText(QStringLiteral("FIRST"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(browse->model().index(6, 0)).center());
    QCoreApplication::processEvents();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), QStringLiteral("FIRST"));
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(browse->eip()->isEditing());
}

} // namespace
