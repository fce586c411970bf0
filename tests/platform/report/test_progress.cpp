// The progress window of a report fill: steps run while the window stays responsive, and Cancel
// stops them.
#include "report/reportprogress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using vsk::ReportProgress;

namespace {

TEST(ReportProgress, RunsStepsToTheEnd)
{
    ReportProgress progress;
    progress.setWindowTitle(QStringLiteral("Report KdW50"));
    progress.setTotal(31);
    int done = 0;
    const auto outcome = progress.run([&] {
        progress.setProgress(++done);
        return done == 31 ? ReportProgress::Step::Done : ReportProgress::Step::More;
    });
    EXPECT_EQ(outcome, ReportProgress::Outcome::Finished);
    EXPECT_EQ(done, 31);
    EXPECT_EQ(progress.percent(), 100);
    EXPECT_EQ(progress.thermometer()->value(), 100);
    EXPECT_EQ(progress.percentString()->text(), QStringLiteral("100% Completed"));
    EXPECT_EQ(progress.cancelButton()->toolTip(), QStringLiteral("Cancel Report"));
    EXPECT_FALSE(progress.isCancelled());
}

TEST(ReportProgress, CancelStopsTheSteps)
{
    ReportProgress progress;
    progress.setTotal(1000);
    int done = 0;
    const auto outcome = progress.run([&] {
        ++done;
        if (done == 10)
            QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
        progress.setProgress(done);
        return ReportProgress::Step::More; // would never end by itself
    });
    EXPECT_EQ(outcome, ReportProgress::Outcome::Cancelled);
    EXPECT_EQ(done, 10);
    EXPECT_TRUE(progress.isCancelled());
    EXPECT_FALSE(progress.cancelButton()->isEnabled());
    // A cancelled window does not start again.
    EXPECT_EQ(progress.run([] { return ReportProgress::Step::Done; }), ReportProgress::Outcome::Cancelled);
}

TEST(ReportProgress, OwnLoopSeesAClickThroughSetProgress)
{
    ReportProgress progress;
    progress.show();
    progress.setTotal(0); // unknown length: a busy bar, no percentage
    EXPECT_EQ(progress.percentString()->text(), QString());
    bool signalled = false;
    QObject::connect(&progress, &ReportProgress::cancelled, [&] { signalled = true; });
    // The click waits in the event queue until the fill lets events through.
    QTimer::singleShot(0, progress.cancelButton(), [&] { QTest::mouseClick(progress.cancelButton(), Qt::LeftButton); });
    int steps = 0;
    while (!progress.isCancelled() && steps < 1000)
        progress.setProgress(++steps);
    EXPECT_TRUE(progress.isCancelled());
    EXPECT_TRUE(signalled);
    EXPECT_LT(steps, 1000);
}

TEST(ReportProgress, EscapeCancelsToo)
{
    ReportProgress progress;
    progress.show();
    QTest::keyClick(&progress, Qt::Key_Escape);
    EXPECT_TRUE(progress.isCancelled());
}

} // namespace
