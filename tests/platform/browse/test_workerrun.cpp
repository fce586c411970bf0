// Work on a worker thread: its progress reaches the window's thread, Stop ends it, a question
// is answered on the window's thread, and an abandoned run never hangs.

#include "classlib/workerrun.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using vsk::WorkerRun;

TEST(WorkerRun, ProgressArrivesOnTheWindowThreadAndTheLastReportIsSent)
{
    WorkerRun run;
    std::vector<qint64> seen;
    bool onMainThread = true;
    QObject::connect(&run, &WorkerRun::progress, &run, [&](qint64 done, qint64 total) {
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        EXPECT_EQ(total, 1000);
        seen.push_back(done);
    });
    ASSERT_TRUE(run.start([](WorkerRun &r) {
        for (qint64 i = 1; i <= 1000; ++i)
            r.report(i, 1000);
        return true;
    }));
    EXPECT_TRUE(run.exec());
    QCoreApplication::processEvents();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1000);
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(run.running());
}

TEST(WorkerRun, StopEndsTheWorkAtItsNextLook)
{
    WorkerRun run;
    QObject::connect(&run, &WorkerRun::progress, &run, [&] { run.stop(); });
    qint64 steps = 0;
    ASSERT_TRUE(run.start([&](WorkerRun &r) {
        while (!r.stopping())
            r.report(++steps);
        return false;
    }));
    // A second start while running is refused.
    EXPECT_FALSE(run.start([](WorkerRun &) { return true; }));
    EXPECT_FALSE(run.exec());
    EXPECT_TRUE(run.stopping());
    EXPECT_GT(steps, 0);
    // A new run after the old one ended starts afresh.
    EXPECT_TRUE(run.start([](WorkerRun &r) { return !r.stopping(); }));
    EXPECT_TRUE(run.exec());
}

TEST(WorkerRun, AQuestionIsAnsweredOnTheWindowThread)
{
    WorkerRun run;
    bool askedOnMain = false;
    int answer = -1;
    ASSERT_TRUE(run.start([&](WorkerRun &r) {
        answer = r.ask([&] {
            askedOnMain = QThread::currentThread() == qApp->thread();
            return 7;
        });
        return true;
    }));
    EXPECT_TRUE(run.exec());
    EXPECT_TRUE(askedOnMain);
    EXPECT_EQ(answer, 7);
}

TEST(WorkerRun, AnAbandonedQuestionGetsZeroAndTheRunEnds)
{
    int answer = -1;
    std::atomic<bool> asking{false};
    {
        WorkerRun run;
        ASSERT_TRUE(run.start([&](WorkerRun &r) {
            asking = true;
            answer = r.ask([] { return 5; });
            return true;
        }));
        while (!asking)
            std::this_thread::yield();
        // Destroyed without its event loop running: the question is never shown.
    }
    EXPECT_EQ(answer, 0);
}
