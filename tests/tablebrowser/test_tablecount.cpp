// A browsed table's count: a table small enough is counted when it opens, a larger one on a
// worker, and a remembered count of nothing is no count.
#include "fixture.h"
#include "storage/table.h"
#include "tablebrowser/state/tablecount.h"

#include <QTest>
#include <gtest/gtest.h>

using fixture::FilledFolder;

TEST(TableCount, ASmallTableIsCountedAtOpenALargerOneOnAWorker)
{
    struct Case {
        qint64 loadedMax;
        bool loaded;
    };
    // 12 readings: at most 12 is read whole; 11 leaves the count to the worker.
    for (const Case c : {Case{12, true}, Case{11, false}}) {
        SCOPED_TRACE(c.loadedMax);
        FilledFolder data(12);
        ThreadContext ctx;
        ASSERT_TRUE(ctx.KDL06.open());
        TableCount count;
        count.open(ctx.KDL06, c.loadedMax);
        EXPECT_EQ(count.fileLoaded(), c.loaded);
        EXPECT_EQ(count.known(), c.loaded);
        bool arrived = false;
        count.start(ctx.KDL06, [&] { arrived = true; });
        if (c.loaded)
            EXPECT_FALSE(arrived); // nothing left to count
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return arrived; }, 10000));
        EXPECT_TRUE(count.known());
        EXPECT_EQ(count.records(), 12);
        EXPECT_GT(count.fileSize(), 0);
        // A table read whole is counted again at once after a write.
        arrived = false;
        count.recount(ctx.KDL06, [&] { arrived = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return arrived; }, 10000));
        EXPECT_EQ(count.records(), 12);
        ctx.KDL06.close();
    }
}

TEST(TableCount, ARememberedCountStandsUntilCountedAndNoneIsUnknown)
{
    TableCount count;
    count.remember(5, 4096);
    EXPECT_TRUE(count.known());
    EXPECT_EQ(count.records(), 5);
    EXPECT_EQ(count.fileSize(), 4096);
    count.remember(0, 4096);
    EXPECT_FALSE(count.known()); // never taken for an empty table
}
