// The lazy list model over 100,000 items: opening at either end, paging both ways (also through
// long runs of equal key values), locating, ranges and filters, stale requests, and the list
// following the connection's own writes.

#include "browse/browsemodel.h"
#include "browse/locator.h"
#include "fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vsk;
using namespace fixture;

namespace {

constexpr int kItems = 100000;

// A view of `page` rows: asks the model for what it shows and follows the window's shifts.
class Viewer {
public:
    Viewer(BrowseModel &model, int rows) : m(model), page(rows)
    {
        m.setPageSize(page);
        QObject::connect(&m, &BrowseModel::windowShifted, &context, [this](int k) { top += k; });
    }
    void scroll(int delta)
    {
        top = std::clamp(top + delta, 0, std::max(0, m.rowCount() - page));
        m.ensureRows(top, std::min(m.rowCount() - 1, top + page - 1));
    }
    const BrowseRow &topRow() const { return m.row(top); }

    BrowseModel &m;
    int page;
    int top = 0;
    QObject context;
};

class LargeList : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        writeItems(file(), kItems);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static QString file() { return dir->filePath(QStringLiteral("items")); }

    void SetUp() override
    {
        ctx = std::make_unique<ItemContext>(file());
        ASSERT_EQ(ctx->ACCESS_ITEMS.OPEN(), Level_Benign);
        model = std::make_unique<BrowseModel>(ctx->ITEMS);
        model->addColumn(F_NO, QStringLiteral("No"));
        model->addColumn(F_NAME, QStringLiteral("Name"));
    }
    void TearDown() override
    {
        model.reset();
        ctx.reset();
    }

    static QTemporaryDir *dir;
    std::unique_ptr<ItemContext> ctx;
    std::unique_ptr<BrowseModel> model;
};

QTemporaryDir *LargeList::dir = nullptr;

TEST_F(LargeList, OpensAtStartAndAtEndHoldingOnlyAWindow)
{
    model->setPageSize(20);
    model->setOrder(NOKEY, {}, {}, {}, false);
    ASSERT_TRUE(model->toStart());
    expectItem(model->row(0), 1);
    EXPECT_TRUE(model->atStart());
    EXPECT_FALSE(model->atEnd());
    EXPECT_EQ(model->currentRow(), 0);
    EXPECT_LE(model->rowCount(), model->capacity());

    ASSERT_TRUE(model->toEnd());
    const int last = model->rowCount() - 1;
    expectItem(model->row(last), kItems);
    expectItem(model->row(last - 1), kItems - 1);
    EXPECT_TRUE(model->atEnd());
    EXPECT_FALSE(model->atStart());
    EXPECT_EQ(model->currentRow(), last);
    EXPECT_LE(model->rowCount(), model->capacity());

    // The display goes through the field's picture.
    EXPECT_EQ(model->data(model->index(last, 0)).toString(), QStringLiteral("100,000"));
    EXPECT_EQ(model->data(model->index(last, 1)).toString(), QStringLiteral("n100000"));
}

TEST_F(LargeList, PagesForwardAndBackKeepingTheWindowBounded)
{
    model->setOrder(NOKEY, {}, {}, {}, false);
    model->toStart();
    Viewer view(*model, 25);
    for (int p = 1; p <= 200; ++p) {
        view.scroll(25);
        ASSERT_EQ(view.topRow().integer(F_NO), 1 + 25 * p) << "page " << p;
        ASSERT_LE(model->rowCount(), model->capacity() + 2 * 25);
    }
    for (int p = 199; p >= 0; --p) {
        view.scroll(-25);
        ASSERT_EQ(view.topRow().integer(F_NO), 1 + 25 * p) << "page " << p;
    }
    EXPECT_TRUE(model->atStart());

    // Backward from the end.
    model->toEnd();
    view.top = model->rowCount() - 25;
    for (int p = 1; p <= 40; ++p) {
        view.scroll(-25);
        ASSERT_EQ(view.topRow().integer(F_NO), kItems - 24 - 25 * p);
    }
}

TEST_F(LargeList, PagesExactlyThroughLongRunsOfEqualKeys)
{
    // 10,000 items share each amount: pages must follow the record positions inside a run.
    model->setOrder(AMOUNTKEY, {}, {}, {}, false);
    model->toStart();
    Viewer view(*model, 30);
    for (int p = 0; p < 120; ++p) {
        for (int r = 0; r < 30; ++r)
            ASSERT_EQ(model->row(view.top + r).integer(F_NO), 10 * (30 * p + r + 1));
        view.scroll(30);
    }
    model->toEnd();
    const int last = model->rowCount() - 1;
    EXPECT_EQ(model->row(last).integer(F_NO), 99999);
    EXPECT_EQ(model->row(last - 1).integer(F_NO), 99989);
}

TEST_F(LargeList, LocatesCaseInsensitivelyAndByNumber)
{
    model->setOrder(NAMEKEY, {}, {}, {}, false);
    model->toStart();
    INCREMENTALLOCATORCLASS locator;
    locator.INIT(model.get());
    // Abacus < abc <= ABCD < abcz < Abd < n000001 ...
    struct Case {
        const char *typed;
        const char *expected;
    } cases[] = {{"a", "Abacus"}, {"b", "Abacus"}, {"c", "ABCD"}, {"z", "abcz"}};
    for (const Case &c : cases) {
        ASSERT_TRUE(locator.TAKEKEY(QString::fromLatin1(c.typed)));
        EXPECT_EQ(model->row(model->currentRow()).text(F_NAME), QString::fromLatin1(c.expected)) << c.typed;
    }
    EXPECT_EQ(locator.shadow(), QStringLiteral("abcz"));
    locator.RESET();
    ASSERT_TRUE(locator.TAKEKEY(QStringLiteral("ABC")));
    EXPECT_EQ(model->row(model->currentRow()).text(F_NAME), QStringLiteral("ABCD"));
    // The rows before the located one are there to scroll back to.
    EXPECT_GT(model->currentRow(), 0);
    EXPECT_EQ(model->row(model->currentRow() - 1).text(F_NAME), QStringLiteral("Abacus"));

    // Past the last value: the end of the list.
    locator.RESET();
    locator.TAKEKEY(QStringLiteral("zz"));
    EXPECT_TRUE(model->atEnd());
    EXPECT_EQ(model->currentRow(), model->rowCount() - 1);
    EXPECT_EQ(model->row(model->currentRow()).text(F_NAME), QStringLiteral("n100000"));

    // On a number: each digit locates again; a letter is refused.
    model->setOrder(NOKEY);
    INCREMENTALLOCATORCLASS numbers;
    numbers.INIT(model.get());
    for (const QChar ch : QStringLiteral("4711"))
        ASSERT_TRUE(numbers.TAKEKEY(QString(ch)));
    EXPECT_EQ(model->row(model->currentRow()).integer(F_NO), 4711);
    EXPECT_FALSE(numbers.TAKEKEY(QStringLiteral("x")));
    EXPECT_TRUE(numbers.TAKEBACKSPACE());
    EXPECT_EQ(model->row(model->currentRow()).integer(F_NO), 471);

    // A step locator goes by the last key alone.
    model->setOrder(NAMEKEY);
    STEPLOCATORCLASS step;
    step.INIT(model.get());
    step.TAKEKEY(QStringLiteral("a"));
    step.TAKEKEY(QStringLiteral("n"));
    EXPECT_EQ(model->row(model->currentRow()).text(F_NAME), QStringLiteral("n000001"));
}

TEST_F(LargeList, HonoursAKeyRangeAndARowFilter)
{
    // Group 7 by name: a key prefix.
    model->setOrder(GROUPKEY, {BrowseCell::number(7)}, {BrowseCell::number(7)}, {}, false);
    ASSERT_TRUE(model->toStart());
    EXPECT_EQ(model->row(0).text(F_NAME), QStringLiteral("n000007"));
    model->toEnd();
    EXPECT_EQ(model->row(model->rowCount() - 1).text(F_NAME), QStringLiteral("n099907"));
    // Scrolling through all of it finds each of its 1000 items once.
    model->toStart();
    Viewer view(*model, 40);
    std::set<qint64> seen;
    while (true) {
        for (int r = view.top; r < std::min(model->rowCount(), view.top + 40); ++r) {
            ASSERT_EQ(model->row(r).integer(F_GROUPNO), 7);
            seen.insert(model->row(r).position);
        }
        if (view.top + 40 >= model->rowCount() && model->atEnd())
            break;
        view.scroll(40);
    }
    EXPECT_EQ(seen.size(), 1000u);

    // Groups 7 to 8, between "n000100" and the end of group 8: a range over two components.
    model->setOrder(GROUPKEY, {BrowseCell::number(7), BrowseCell::text(QStringLiteral("N000100"))},
                    {BrowseCell::number(8), BrowseCell::text(QStringLiteral("n999999"))});
    model->toStart();
    EXPECT_EQ(model->row(0).text(F_NAME), QStringLiteral("n000107"));
    model->toEnd();
    EXPECT_EQ(model->row(model->rowCount() - 1).text(F_NAME), QStringLiteral("n099908"));

    // Locating inside a prefix locates on the next component.
    model->setOrder(GROUPKEY, {BrowseCell::number(7)}, {BrowseCell::number(7)});
    INCREMENTALLOCATORCLASS locator;
    locator.INIT(model.get());
    locator.TAKEKEY(QStringLiteral("n05"));
    EXPECT_EQ(model->row(model->currentRow()).text(F_NAME), QStringLiteral("n050007"));

    // A filter: the items of group 5 and of group 0, in number order.
    model->setOrder(NOKEY, {}, {}, [](const BrowseRow &r) { return r.integer(F_GROUPNO) == 5 || r.integer(F_GROUPNO) == 0; });
    model->toStart();
    EXPECT_EQ(model->row(0).integer(F_NO), 5);
    EXPECT_EQ(model->row(1).integer(F_NO), 100);
    EXPECT_EQ(model->row(2).integer(F_NO), 105);
    model->toEnd();
    EXPECT_EQ(model->row(model->rowCount() - 1).integer(F_NO), 100000);
    EXPECT_EQ(model->row(model->rowCount() - 2).integer(F_NO), 99905);
}

TEST_F(LargeList, DropsARequestThatANewerOneMadeStale)
{
    model->setOrder(NOKEY, {}, {}, {}, false);
    model->toStart();
    model->setPageSize(20);
    const int rows = model->rowCount();
    // Asked near the bottom of the window, then the list jumps to its end before the request runs.
    model->requestRows(rows - 5, rows - 1);
    model->toEnd();
    const qint64 lastBefore = model->row(model->rowCount() - 1).position;
    const int countBefore = model->rowCount();
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(), countBefore);
    EXPECT_EQ(model->row(model->rowCount() - 1).position, lastBefore);

    // A request that is still current is carried out.
    model->toStart();
    model->requestRows(model->rowCount() - 5, model->rowCount() - 1);
    const qint64 lastOfWindow = model->row(model->rowCount() - 1).position;
    QCoreApplication::processEvents();
    EXPECT_GT(model->row(model->rowCount() - 1).position, lastOfWindow);
}

// ---------------------------------------------------------------------------------------------

class SmallList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeItems(dir.filePath(QStringLiteral("items")), 60);
        ctx = std::make_unique<ItemContext>(dir.filePath(QStringLiteral("items")));
        ASSERT_EQ(ctx->ACCESS_ITEMS.OPEN(), Level_Benign);
        model = std::make_unique<BrowseModel>(ctx->ITEMS);
        model->addColumn(F_NAME, QStringLiteral("Name"));
    }
    int current() const { return int(model->row(model->currentRow()).integer(F_NO)); }

    QTemporaryDir dir;
    std::unique_ptr<ItemContext> ctx;
    std::unique_ptr<BrowseModel> model;
};

TEST_F(SmallList, WritesOfTheSameConnectionShowAfterRefreshWithTheCurrentRowKept)
{
    model->setOrder(NAMEKEY);
    model->setCurrentRow(model->rowOf(10));
    ASSERT_EQ(current(), 10);
    const int rowOf10 = model->currentRow();

    // A new item sorting before it.
    ctx->ITM = ItemRecord();
    ctx->ITM.NAME = QStringLiteral("a new one");
    ASSERT_EQ(ctx->ACCESS_ITEMS.INSERT(), Level_Benign);
    ASSERT_TRUE(model->refresh());
    EXPECT_EQ(current(), 10);
    EXPECT_EQ(model->row(0).text(F_NAME), QStringLiteral("a new one"));
    EXPECT_EQ(model->currentRow(), rowOf10 + 1);

    // The current item renamed: it moves in the order and stays current.
    ASSERT_TRUE(ctx->ITEMS.getPosition(10));
    ctx->ITM.NAME = QStringLiteral("zzz");
    ASSERT_EQ(ctx->ACCESS_ITEMS.UPDATE(), Level_Benign);
    ASSERT_TRUE(model->refresh());
    EXPECT_EQ(current(), 10);
    EXPECT_EQ(model->currentRow(), model->rowCount() - 1);

    // The current item deleted: the one after it takes its place; at the end, the one before.
    model->setCurrentRow(model->rowOf(20));
    ASSERT_TRUE(ctx->ITEMS.getPosition(20));
    ASSERT_EQ(ctx->ACCESS_ITEMS.DELETERECORD(), Level_Benign);
    ASSERT_TRUE(model->refresh());
    EXPECT_EQ(current(), 21);
    EXPECT_EQ(model->rowOf(20), -1);
    model->setCurrentRow(model->rowCount() - 1);
    ASSERT_TRUE(ctx->ITEMS.getPosition(10));
    ASSERT_EQ(ctx->ACCESS_ITEMS.DELETERECORD(), Level_Benign);
    ASSERT_TRUE(model->refresh());
    EXPECT_EQ(current(), 60);
}

TEST_F(SmallList, ReadingLeavesTheRecordBufferAndCurrentRecordAlone)
{
    ASSERT_TRUE(ctx->ITEMS.getPosition(33));
    ctx->ITM.NAME = QStringLiteral("typed, not saved");
    model->setOrder(NAMEKEY);
    model->toEnd();
    model->locate({BrowseCell::text(QStringLiteral("n00002"))});
    EXPECT_EQ(ctx->ITM.NAME.str(), QStringLiteral("typed, not saved"));
    EXPECT_EQ(ctx->ITEMS.position(), 33);
    ASSERT_EQ(ctx->ACCESS_ITEMS.UPDATE(), Level_Benign);
    ASSERT_TRUE(ctx->ITEMS.getPosition(33));
    EXPECT_EQ(ctx->ITM.NAME.str(), QStringLiteral("typed, not saved"));
}

} // namespace

TEST_F(LargeList, OrdersByAnyColumnsWithTheRecordPositionLast)
{
    // Group, then amount (no key has these two), then the record position.
    const std::vector<OrderColumn> cols{{F_GROUPNO, true}, {F_AMOUNT, true}};
    model->setOrder(cols, {}, {}, {}, false);
    EXPECT_EQ(model->order(), -1);
    ASSERT_TRUE(model->toStart());
    Viewer view(*model, 30);
    std::vector<qint64> seen;
    for (int p = 0; p < 20; ++p) {
        for (int r = 0; r < 30; ++r)
            seen.push_back(model->row(view.top + r).integer(F_NO));
        view.scroll(30);
    }
    // Group 0 holds items 100, 200, ...: amount 0 for all of them (i % 10), so position order.
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], qint64(100 * (i + 1))) << i;
    // A range on the leading column: group 7 only, from its end.
    model->setOrder(cols, {BrowseCell::number(7)}, {BrowseCell::number(7)}, {}, false);
    ASSERT_TRUE(model->toEnd());
    const BrowseRow &last = model->row(model->rowCount() - 1);
    EXPECT_EQ(last.integer(F_GROUPNO), 7);
    EXPECT_EQ(last.integer(F_NO), 99907);
    // The columns of a key are that key's order.
    model->setOrder(KeyReader::keyColumns(itemDef(), NAMEKEY), {}, {}, {}, false);
    EXPECT_EQ(model->order(), int(NAMEKEY));
}
