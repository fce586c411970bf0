// The browse: request and response, tabs keeping the highlighted record, delete through the
// managers with the caller's confirmation, and the update-form protocol.

#include "fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vsk;
using namespace fixture;

namespace {

// Each test gets a fresh 40-item file and a context whose relation manager is already open.
class Browse : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeItems(dir.filePath(QStringLiteral("items")), 40);
        ctx = std::make_unique<ItemContext>(dir.filePath(QStringLiteral("items")));
        ASSERT_EQ(ctx->RELATE_ITEMS.OPEN(), Level_Benign);
    }
    // A browse of the items by number ("No" tab) and by name.
    std::unique_ptr<BROWSECLASS> makeBrowse(uint8_t request)
    {
        ctx->GLOBALREQUEST = request;
        // A nonzero response lets the tests see that the browse clears it on opening.
        ctx->GLOBALRESPONSE = 77;
        auto b = std::make_unique<BROWSECLASS>(*ctx, ctx->ACCESS_ITEMS, &ctx->RELATE_ITEMS);
        b->ADDSORTORDER(NOKEY);
        b->ADDSORTORDER(NAMEKEY);
        b->ADDFIELD(F_NO, QStringLiteral("No"));
        b->ADDFIELD(F_NAME, QStringLiteral("Name"));
        b->INIT();
        b->OPEN();
        return b;
    }
    // The item number of the highlighted row.
    int highlighted(BROWSECLASS &b) { return int(b.model().row(b.model().currentRow()).integer(F_NO)); }

    QTemporaryDir dir;
    RecordingMessages ui;
    std::unique_ptr<ItemContext> ctx;
};

TEST_F(Browse, SelectModeLoadsTheChosenRecordAndAnswersCompleted)
{
    auto b = makeBrowse(SelectRecord);
    EXPECT_EQ(ctx->GLOBALREQUEST, 0);
    EXPECT_EQ(ctx->GLOBALRESPONSE, 0);
    EXPECT_TRUE(b->selectMode());
    // On the number tab, the locator typed "17" highlights item 17.
    ASSERT_TRUE(b->takeLocatorKey(QStringLiteral("17")));
    ASSERT_EQ(highlighted(*b), 17);

    // The buffer is cleared so that the values checked after accept must come from the accept
    // itself.
    ctx->ITM = ItemRecord();
    QSignalSpy closing(b.get(), &BROWSECLASS::closeRequested);
    ASSERT_TRUE(b->takeAccept()); // Enter or a double click
    EXPECT_EQ(closing.count(), 1);
    // The answer is read after KILL.
    b->KILL();
    EXPECT_EQ(ctx->GLOBALRESPONSE, RequestCompleted);
    EXPECT_EQ(ctx->ITM.NO, 17);
    EXPECT_EQ(ctx->ITM.NAME.str(), itemName(17));
    EXPECT_EQ(ctx->ITEMS.position(), 17);
}

TEST_F(Browse, CloseAnswersCancelledInSelectModeAndCompletedOtherwise)
{
    const struct {
        uint8_t request;
        uint8_t response;
    } cases[] = {{SelectRecord, RequestCancelled}, {0, RequestCompleted}, {ViewRecord, RequestCompleted}};
    for (const auto &c : cases) {
        auto b = makeBrowse(c.request);
        QSignalSpy closing(b.get(), &BROWSECLASS::closeRequested);
        b->close();
        EXPECT_EQ(closing.count(), 1);
        b->KILL();
        EXPECT_EQ(ctx->GLOBALRESPONSE, c.response) << int(c.request);
    }
    // A window that always answers "cancelled" (the data-set list).
    auto b = makeBrowse(SelectRecord);
    b->setCloseResponse(RequestCancelled);
    b->close();
    b->KILL();
    EXPECT_EQ(ctx->GLOBALRESPONSE, RequestCancelled);
    // View mode has no insert, change or delete.
    auto view = makeBrowse(ViewRecord);
    EXPECT_FALSE(view->canDelete());
    EXPECT_FALSE(view->deleteRecord());
    EXPECT_FALSE(view->insertRecord());
}

// The tab order of a window whose second tab is the first sort order.
class NameFirstBrowse : public BROWSECLASS {
public:
    using BROWSECLASS::BROWSECLASS;
    // The window's tab 1 maps to sort order 1 and every other tab to order 2. Order 1 is NAMEKEY
    // and order 2 is NOKEY, as added below, so tab 0 lists by number.
    int RESETSORT(int tab) override { return tab == 1 ? 1 : 2; }
};

TEST_F(Browse, ChangingTabKeepsTheHighlightedRecord)
{
    NameFirstBrowse b(*ctx, ctx->ACCESS_ITEMS, &ctx->RELATE_ITEMS);
    b.ADDSORTORDER(NAMEKEY);
    b.ADDSORTORDER(NOKEY);
    // On the number tab, only every fifth item (as a point list's place filter leaves points out).
    b.SETFILTER(2, [](const BrowseRow &r) { return r.integer(F_GROUPNO) % 5 == 0; });
    b.ADDFIELD(F_NO, QStringLiteral("No"));
    b.INIT();
    b.OPEN();
    EXPECT_EQ(b.sortOrder(), 2);
    EXPECT_EQ(highlighted(b), 5);
    b.model().setCurrentRow(1);
    ASSERT_EQ(highlighted(b), 10);

    b.setTab(1);
    EXPECT_EQ(b.sortOrder(), 1);
    EXPECT_EQ(highlighted(b), 10);
    // The name order has no filter, so it lists all 40 items.
    EXPECT_EQ(b.model().rowCount(), 40);
    // The name order has its own locator.
    b.takeLocatorKey(QStringLiteral("n00003"));
    // "n00003" highlights the first name from there on, "n000030", which is item 30.
    EXPECT_EQ(highlighted(b), 30);

    // Item 33 is not in the number tab's list, which starts again.
    b.takeLocatorKey(QStringLiteral("3"));
    ASSERT_EQ(highlighted(b), 33);
    b.setTab(0);
    EXPECT_EQ(b.sortOrder(), 2);
    EXPECT_EQ(highlighted(b), 5);
    EXPECT_EQ(b.locator()->shadow(), QString());
}

TEST_F(Browse, DeleteAsksTheCallerAndDoesNothingOnNo)
{
    auto b = makeBrowse(0);
    int asked = 0;
    bool answer = false;
    // The callback counts its calls and returns whatever answer is set, so the same browse can be
    // refused once and then allowed.
    b->setDeleteConfirmation([&] {
        ++asked;
        // Asked with the highlighted record in the buffer.
        EXPECT_EQ(ctx->ITM.NO, 12);
        return answer;
    });
    b->takeLocatorKey(QStringLiteral("12"));
    EXPECT_FALSE(b->deleteRecord());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ctx->ITEMS.records(), 40);
    EXPECT_EQ(highlighted(*b), 12);

    answer = true;
    EXPECT_TRUE(b->deleteRecord());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ctx->ITEMS.records(), 39);
    EXPECT_EQ(b->model().rowOf(12), -1);
    // The highlight moves to item 13, the next one in number order.
    EXPECT_EQ(highlighted(*b), 13);
    // With a confirmation set, the browse shows no message of its own.
    EXPECT_TRUE(ui.shown.empty());

    // Without a confirmation (the readings list) the delete is done at once.
    b->setDeleteConfirmation({});
    EXPECT_TRUE(b->deleteRecord());
    EXPECT_EQ(ctx->ITEMS.records(), 38);
}

TEST_F(Browse, UpdateFormGetsTheRequestAndTheListFollowsItsSave)
{
    auto b = makeBrowse(0);
    uint8_t seenRequest = 0;
    int seenNo = -1;
    QString newName;
    // Stands in for a form. It reads the request and the record, saves or declines, and reports
    // through GLOBALRESPONSE.
    b->setUpdateForm([&] {
        seenRequest = ctx->GLOBALREQUEST;
        seenNo = ctx->ITM.NO;
        if (newName.isEmpty()) {
            ctx->GLOBALRESPONSE = RequestCancelled;
            return;
        }
        // Priming gives the insert a fresh number: 41 after the 40 written items.
        if (seenRequest == InsertRecord)
            ctx->ACCESS_ITEMS.PRIMERECORD();
        ctx->ITM.NAME = newName;
        const int level = seenRequest == InsertRecord ? ctx->ACCESS_ITEMS.INSERT() : ctx->ACCESS_ITEMS.UPDATE();
        // Any level other than Level_Benign reads as cancelled.
        ctx->GLOBALRESPONSE = level == Level_Benign ? RequestCompleted : RequestCancelled;
    });
    b->takeLocatorKey(QStringLiteral("8"));
    newName = QStringLiteral("changed");
    ASSERT_TRUE(b->changeRecord());
    EXPECT_EQ(seenRequest, ChangeRecord);
    EXPECT_EQ(seenNo, 8);
    EXPECT_EQ(b->model().row(b->model().currentRow()).text(F_NAME), QStringLiteral("changed"));

    newName = QStringLiteral("added");
    ASSERT_TRUE(b->insertRecord());
    EXPECT_EQ(seenRequest, InsertRecord);
    EXPECT_EQ(highlighted(*b), 41);
    EXPECT_EQ(b->model().row(b->model().currentRow()).text(F_NAME), QStringLiteral("added"));

    newName.clear();
    // An empty name makes the form answer "cancelled". The insert then reports false, adds
    // nothing, and the request is cleared to 0 again.
    EXPECT_FALSE(b->insertRecord());
    EXPECT_EQ(ctx->ITEMS.records(), 41);
    EXPECT_EQ(ctx->GLOBALREQUEST, 0);
}

TEST_F(Browse, OpensAtItsEndWhenAsked)
{
    ctx->GLOBALREQUEST = 0;
    BROWSECLASS b(*ctx, ctx->ACCESS_ITEMS, &ctx->RELATE_ITEMS);
    b.ADDSORTORDER(NAMEKEY);
    b.ADDFIELD(F_NAME, QStringLiteral("Name"));
    // Set before INIT and OPEN. By name, n000001…n000040 sort with item 40 last.
    b.setOpenAtEnd(true);
    b.INIT();
    b.OPEN();
    EXPECT_EQ(highlighted(b), 40);
    EXPECT_EQ(b.model().currentRow(), b.model().rowCount() - 1);
}

} // namespace

// The buttons are split at "|" and numbered from 1. The queued answer 2 comes back as is, and 3
// names "No" as the default.
TEST(MessageChoice, ButtonsOfTheirOwnTextsAnswerByPosition)
{
    RecordingMessages ui;
    ui.answer(2);
    EXPECT_EQ(messageChoice(QStringLiteral("Delete the highlighted record"), QStringLiteral("Confirm delete"),
                            Icon::Question, QStringLiteral("Yes|Cascade|No"), 3),
              2);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].buttonTexts, (QStringList{QStringLiteral("Yes"), QStringLiteral("Cascade"), QStringLiteral("No")}));
    EXPECT_EQ(ui.shown[0].defaultButton, 3);
    // Nothing queued: the default button.
    EXPECT_EQ(messageChoice(QStringLiteral("x"), QString(), Icon::Question, QStringLiteral("Yes|No|All|Cancel"), 2), 2);
}
