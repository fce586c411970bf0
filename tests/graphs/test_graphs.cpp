// The graphs: their parameter windows' limits and fills, the draw procedures' points, labels,
// sets and headings from hand-computed readings, the graph windows and their shipped texts.

#include "messages/messages.h"
#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "datalib/shared.h"
#include "graphs/drawgraphs.h"
#include "graphs/graphwindows.h"
#include "graphs/reportfills.h"
#include "reportfixture.h"
#include "storage/dates.h"
#include "support/accesskeys.h"
#include "support/shippedtexts.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

using fixture::addHomeFarm;
using fixture::DataFolder;
using fixture::enter;
using fixture::settle;
using fixture::ReportContext;

namespace {

// The drawn values of a set as text with 2 decimals ("-" where the set has none).
QStringList values(const vsk::GraphDrawing &d, size_t set)
{
    // Each drawn value is optional, and an empty one becomes "-", so a point the set lacks stays
    // distinct from a drawn 0.00. Comparing text also checks the rounding to two decimals.
    QStringList out;
    // at() throws std::out_of_range for a set index past the drawing's sets, so asking for a set
    // that was not drawn fails loudly instead of reading past the end.
    for (const auto &v : d.sets.at(set).values)
        out << (v ? QString::number(*v, 'f', 2) : QStringLiteral("-"));
    return out;
}

// Lists every set's description in drawing order, empty ones included, so callers see both which
// sets carry a name and how many sets were drawn.
QStringList descriptions(const vsk::GraphDrawing &d)
{
    QStringList out;
    for (const auto &s : d.sets)
        out << s.description;
    return out;
}

// A graph window over a plan, as its draw procedure opens it (not shown).
struct Drawn {
    // The window stays alive beside the drawing, so graphObject() and the live graph can still be
    // reached after draw returns. unique_ptr lets a Drawn be moved out of draw.
    std::unique_ptr<GraphWindow> window;
    // A value member, so it holds the drawing as it stood when the window was built. Later setType
    // calls on the live graph leave it unchanged, and the bar/line comparison below relies on
    // that.
    vsk::GraphDrawing drawing;
};

// The window is built first and takes the plan; only then is its graph's drawing read. The drawing
// therefore shows what the window's constructor set up.
Drawn draw(ThreadContext &ctx, GraphPlan plan)
{
    Drawn d;
    d.window = std::make_unique<GraphWindow>(ctx, std::move(plan));
    d.drawing = d.window->graph()->drawing();
    return d;
}

// ---- the graphs from hand-computed readings ----

TEST(DayMonthGraph, DaysAreSummedAndALeapFebruaryShowsItsTwentyNinthDay)
{
    DataFolder data;
    addHomeFarm(data);
    // Reading amounts are in thousandths of a millimetre: 5000 + 2500 on 3 February is drawn as
    // 7.50, and 1234 on the 29th as 1.23.
    data.addReading(1, 1, 1, 2024, 2, 3, 5000);
    data.addReading(2, 1, 1, 2024, 2, 3, 2500);  // two readings on one day: 7.50
    data.addReading(3, 1, 1, 2024, 2, 29, 1234); // leap day
    data.addReading(4, 1, 1, 2024, 3, 1, 9000);  // next month
    data.addReading(5, 1, 1, 2024, 2, 10, 1500000); // 1500 mm: wider than a day's field, drawn as it is
    ReportContext ctx(data);
    // The fill must come before the plan, because the plan reads the rows that the fill left.
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(2, 2024, 1)));
    const Drawn d = draw(*ctx, planDayMonthGraph(*ctx, QStringLiteral("2"), QStringLiteral("2024"), QStringLiteral("Gauge A")));
    ASSERT_EQ(d.drawing.sets.size(), 1u);
    const QStringList v = values(d.drawing, 0);
    // The axis keeps 31 days even for February. Days 30 and 31 read 0.00, not "-", so days past
    // the month's end are drawn as zero rather than left out.
    ASSERT_EQ(v.size(), 31);
    EXPECT_EQ(v[2], QStringLiteral("7.50"));
    // Index 9 is 10 February: 1500000 thousandths gives 1500.00, drawn in full.
    EXPECT_EQ(v[9], QStringLiteral("1500.00"));
    EXPECT_EQ(v[28], QStringLiteral("1.23"));
    EXPECT_EQ(v[29], QStringLiteral("0.00"));
    // The 9000 reading of 1 March lies outside the February fill, so it does not reach index 29 or
    // 30.
    EXPECT_EQ(v[30], QStringLiteral("0.00"));
    EXPECT_EQ(d.drawing.labels.first(), QStringLiteral("1"));
    EXPECT_EQ(d.drawing.labels.last(), QStringLiteral("31"));
    EXPECT_EQ(d.window->graphObject().HEADERNAME, QStringLiteral("Rainfall for February 2024 - Gauge A"));
    EXPECT_EQ(d.window->graphObject().XAXISNAME, QStringLiteral("Days"));
    EXPECT_EQ(d.window->graphObject().YAXISNAME, QStringLiteral("Mm"));
}

TEST(DayMonthGraph, HeadingNamesTheMonthByNumberInBothLanguages)
{
    DataFolder data;
    ReportContext ctx(data);
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2024, 1)));
    // The month "03", with its leading zero, still names March, and the trailing blanks of "Gauge
    // A   " are dropped from the heading.
    EXPECT_EQ(planDayMonthGraph(*ctx, QStringLiteral("03"), QStringLiteral("2024"), QStringLiteral("Gauge A   ")).heading,
              QStringLiteral("Rainfall for March 2024 - Gauge A"));
    const GraphPlan af = [&] {
        // The guard lives only inside the lambda, so the plan is built under language 2 and the
        // guard is destroyed before the expectations run.
        fixture::ShippedLanguage afrikaans(2);
        return planDayMonthGraph(*ctx, QStringLiteral("3"), QStringLiteral("2024"), QStringLiteral("Meter"));
    }();
    EXPECT_EQ(af.heading, QStringLiteral("Reënval vir Maart 2024 - Meter"));
    EXPECT_EQ(af.xName, QStringLiteral("Dae"));
}

TEST(MonthsYearGraph, SeasonsCrossTheYearAndSeasonsNotAskedForAreLeftOut)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2005, 7, 10, 10000);  // season 1, July
    data.addReading(2, 1, 1, 2006, 1, 5, 4000);    // season 1, January (position 7)
    data.addReading(3, 1, 1, 2006, 7, 1, 6000);    // season 2, July
    data.addReading(4, 1, 1, 2007, 6, 15, 2000);   // season 2, June (position 12)
    data.addReading(5, 1, 1, 2007, 7, 1, 9000);    // after the last season
    ReportContext ctx(data);
    // Start month 7, first year 2005, two seasons. Season 1 runs from July 2005 to June 2006 and
    // season 2 from July 2006 to June 2007, so the July 2007 reading falls after both.
    ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 7, 2005, 2));
    const Drawn d = draw(*ctx, planMonthsYearGraph(*ctx, QStringLiteral("2005"), QStringLiteral("Gauge A"), 2,
                                                    QStringLiteral("7")));
    // Labels follow the season, not the calendar, so January is position 7 and June position 12.
    EXPECT_EQ(d.drawing.labels, (QStringList{"7", "8", "9", "10", "11", "12", "1", "2", "3", "4", "5", "6"}));
    // The three seasons not asked for have no description and are not drawn.
    EXPECT_EQ(descriptions(d.drawing), (QStringList{"2005-2006", "2006-2007", "Ave"}));
    EXPECT_EQ(values(d.drawing, 0)[0], QStringLiteral("10.00"));
    EXPECT_EQ(values(d.drawing, 0)[6], QStringLiteral("4.00"));
    EXPECT_EQ(values(d.drawing, 1)[0], QStringLiteral("6.00"));
    EXPECT_EQ(values(d.drawing, 1)[11], QStringLiteral("2.00"));
    EXPECT_EQ(values(d.drawing, 2)[0], QStringLiteral("8.00")); // (10 + 6) / 2
    // June has nothing in season 1 and 2.00 in season 2, so its average is (0 + 2) / 2 = 1.00. A
    // month without readings counts as zero in the mean.
    EXPECT_EQ(values(d.drawing, 2)[11], QStringLiteral("1.00"));
    // The heading names the first and last calendar years the two seasons touch.
    EXPECT_EQ(d.window->graphObject().HEADERNAME, QStringLiteral("Rainfall for 2005 to 2006 - Gauge A"));

    // From January the seasons are calendar years, described by one year.
    ASSERT_TRUE(FCCLEARWORK(*ctx));
    ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 1, 2006, 1));
    const GraphPlan plan = [&] {
        fixture::ShippedLanguage afrikaans(2);
        return planMonthsYearGraph(*ctx, QStringLiteral("2006"), QStringLiteral("Meter"), 1, QStringLiteral("1"));
    }();
    // Six descriptions: five season slots, then the average in the last slot. Here it reads "Gem"
    // because the plan was built under language 2.
    EXPECT_EQ(plan.descriptions[0], QStringLiteral("2006"));
    EXPECT_EQ(plan.descriptions[5], QStringLiteral("Gem"));
    // Queue entry 0 is January, and RAINFIG[5] is the average slot. With one season, the average
    // equals that season's 4000 thousandths, shown as 4.00.
    EXPECT_EQ(plan.queue[0].RAINFIG[5].toString(2), QStringLiteral("4.00")); // one season: its own values
    // One calendar-year season from 2006 names 2006 at both ends of the heading.
    EXPECT_EQ(plan.heading, QStringLiteral("Reënval vir 2006 tot 2006 - Meter"));
    EXPECT_EQ(plan.xName, QStringLiteral("Maande"));
}

TEST(YearGraph, SeasonTotalsFollowTheStartMonthAndLabelsAreTwoDigits)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2006, 2, 10, 1000); // season 2005
    data.addReading(2, 1, 1, 2006, 3, 10, 2000); // season 2006
    data.addReading(3, 1, 1, 2008, 2, 28, 4000); // season 2007
    data.addReading(4, 1, 1, 2008, 3, 1, 8000);  // after the last season
    data.addReading(5, 1, 1, 2005, 2, 28, 8000); // before the first
    ReportContext ctx(data);
    // Start month 3 from 2005, three seasons. 10 Feb 2006 falls in season 2005 (Mar 2005 to Feb
    // 2006), 10 Mar 2006 in season 2006, and 28 Feb 2008 in season 2007. 28 Feb 2005 falls before
    // all three and 1 Mar 2008 after them.
    ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 3, 2005, 3));
    const Drawn d = draw(*ctx, planYearGraph(*ctx, 3, QStringLiteral("2005"), QStringLiteral("Gauge A"),
                                              QStringLiteral("3"), QStringLiteral("2")));
    EXPECT_EQ(values(d.drawing, 0), (QStringList{"1.00", "2.00", "4.00"}));
    // Every second label shows.
    EXPECT_EQ(d.drawing.labels, (QStringList{"05", "", "07"}));
    // Single-digit months are padded to two characters with a trailing space. The end runs to
    // month 2 of 2008, the month before the start month, three years on.
    EXPECT_EQ(d.window->graphObject().HEADERNAME, QStringLiteral("Rainfall for 3 /2005 to 2 /2008 - Gauge A"));
    EXPECT_EQ(d.window->graphObject().XAXISNAME, QStringLiteral("Years"));

    // Calendar years: the heading runs from 1 / to 12/.
    ASSERT_TRUE(FCCLEARWORK(*ctx));
    ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 1, 2005, 3));
    // With start month 1 the three seasons end in December of 2005 + 3 − 1 = 2007. With start
    // month 3 the end year was 2005 + 3 = 2008, because each season crosses into the next year.
    EXPECT_EQ(planYearGraph(*ctx, 3, QStringLiteral("2005"), QStringLiteral("G"), QStringLiteral("1"),
                            QStringLiteral("12"))
                  .heading,
              QStringLiteral("Rainfall for 1 /2005 to 12/2007 - G"));
}

TEST(YearGraph, SixtySeasonsShowEverySecondLabel)
{
    DataFolder data;
    data.addReading(1, 1, 1, 1999, 12, 31, 1000);
    data.addReading(2, 1, 1, 2000, 1, 1, 2000); // a season total beyond a season's 99999.99 would still fit
    ReportContext ctx(data);
    // Sixty calendar-year seasons run from 1960 to 2019. 31 Dec 1999 lands at index 1999 − 1960 =
    // 39 and 1 Jan 2000 at index 40, which checks the boundary between the two years.
    ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 1, 1960, 60));
    const Drawn d = draw(*ctx, planYearGraph(*ctx, 60, QStringLiteral("1960"), QString(), QStringLiteral("1"),
                                              QStringLiteral("12")));
    ASSERT_EQ(d.drawing.labels.size(), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(d.drawing.labels[i], i % 2 == 0 ? QStringLiteral("%1").arg((1960 + i) % 100, 2, 10, QLatin1Char('0')) : QString())
            << i;
    EXPECT_EQ(values(d.drawing, 0)[39], QStringLiteral("1.00"));
    EXPECT_EQ(values(d.drawing, 0)[40], QStringLiteral("2.00"));
}

TEST(FiveDayGraph, AlwaysFiveSetsAndTheLeapDayCountsInPeriodTwelve)
{
    DataFolder data;
    data.addPoint(4, QStringLiteral("Imported gauge"), 0); // an imported point keeps place 0
    fixture::addPeriods({{10, QStringLiteral("15 Feb - 19 Feb")},
                         {11, QStringLiteral("20 Feb - 24 Feb")},
                         {12, QStringLiteral("25 Feb - 1 Mar")}});
    data.addReading(1, 1, 4, 2024, 2, 29, 3000); // period 12
    data.addReading(2, 1, 4, 2024, 3, 1, 1000);  // period 12 too
    data.addReading(3, 1, 4, 2025, 2, 16, 2000); // period 10, second year
    data.addReading(4, 1, 4, 2026, 2, 16, 9000); // a year not asked for
    ReportContext ctx(data);
    // Periods 10 to 12 of 2024, over two years, for the imported point 4.
    ASSERT_TRUE(fillFiveDay(*ctx, 1, 4, 10, 12, 2024, 2));
    // Every five-day plan in this file is built with RELATE_KDL04 open and closed right after it.
    ctx->RELATE_KDL04.OPEN();
    const Drawn d = draw(*ctx, planFiveDayGraph(*ctx, QStringLiteral("2024"), 2, 4, 10, 12));
    ctx->RELATE_KDL04.CLOSE();
    // Five sets are always drawn. Years beyond the two asked for keep an empty description.
    EXPECT_EQ(descriptions(d.drawing), (QStringList{"2024", "2025", "", "", ""}));
    // Each label is the first five characters of its period's name, so "15 Feb - 19 Feb" becomes
    // "15 Fe".
    EXPECT_EQ(d.drawing.labels, (QStringList{"15 Fe", "20 Fe", "25 Fe"}));
    // 29 Feb 2024 (3000) and 1 Mar 2024 (1000) both fall in "25 Feb - 1 Mar", so period 12 of 2024
    // sums to 4.00. The leap day is counted, not dropped.
    EXPECT_EQ(values(d.drawing, 0), (QStringList{"0.00", "0.00", "4.00"}));
    EXPECT_EQ(values(d.drawing, 1), (QStringList{"2.00", "0.00", "0.00"}));
    // Set 4 is drawn at zero. The 2026 reading lies beyond the two years asked for and appears in
    // no set.
    EXPECT_EQ(values(d.drawing, 4), (QStringList{"0.00", "0.00", "0.00"}));
    // The point is found by its number.
    EXPECT_EQ(d.window->graphObject().HEADERNAME, QStringLiteral("5 Day periods for Imported gauge"));
    EXPECT_EQ(d.window->graphObject().XAXISNAME, QStringLiteral("Periods"));
}

// ---- the graph window ----

TEST(GraphWindow, StartsAsABarGraphWithTheSharedLookAndSwitchesTypesOnTheSamePoints)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2024, 3, 2, 5000);
    data.addReading(2, 1, 1, 2024, 3, 9, 8000);
    ReportContext ctx(data);
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2024, 1)));
    // The same checks run on two fresh windows, showing that the type changes made in the first
    // round do not carry into the next window's starting look.
    for (int round = 0; round < 2; ++round) {
        Drawn d = draw(*ctx, planDayMonthGraph(*ctx, QStringLiteral("3"), QStringLiteral("2024"), QString()));
        vsk::Graph *g = d.window->graph();
        EXPECT_EQ(g->type(), vsk::GraphType::Bar);
        const DrawGraphObject &o = d.window->graphObject();
        EXPECT_EQ(o.LEGENDPOSITION, 2);
        EXPECT_EQ(o.LEGENDFONTHEIGHT, 8);
        EXPECT_EQ(o.HEADERFONTHEIGHT, 8); // the graph windows' own, after the shared 12
        EXPECT_EQ(o.XFONTHEIGHT, 8);
        EXPECT_EQ(o.COPYTEXT, QStringLiteral("Copy"));
        // With an empty point name, the heading still ends in " - ".
        EXPECT_EQ(g->look().heading, QStringLiteral("Rainfall for March 2024 - "));
        EXPECT_EQ(g->look().headingFontHeight, 8);

        g->setType(vsk::GraphType::Pareto);
        const vsk::GraphDrawing pareto = g->drawing();
        // Pareto orders points by value, highest first: day 9 (8.00) comes before day 2 (5.00).
        // The labels travel with their values.
        EXPECT_EQ(pareto.labels.mid(0, 2), (QStringList{"9", "2"}));
        EXPECT_EQ(pareto.cumulativePercent.back(), 100.0);
        // o is a reference taken before setType, so it shows the graph object's state after the
        // change, not a snapshot.
        EXPECT_EQ(o.TYPE, 10);
        g->setType(vsk::GraphType::Line);
        // Switching back to a line graph draws the very points of the window's first bar drawing.
        EXPECT_EQ(values(g->drawing(), 0), values(d.drawing, 0));
    }
}

TEST(GraphWindow, ClosesByItsButtonEscCtrlF4AndTheCloseBox)
{
    DataFolder data;
    ReportContext ctx(data);
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2024, 1)));
    // Each way gets a new window, built and destroyed within one pass of the loop.
    for (int way = 0; way < 4; ++way) {
        GraphWindow w(*ctx, planDayMonthGraph(*ctx, QStringLiteral("3"), QStringLiteral("2024"), QString()));
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        switch (way) {
        case 0: QTest::mouseClick(w.closeButton(), Qt::LeftButton); break;
        case 1: QTest::keyClick(&w, Qt::Key_Escape); break;
        case 2: QTest::keyClick(&w, Qt::Key_F4, Qt::ControlModifier); break;
        // close() follows the path taken when the close box is clicked.
        case 3: w.close(); break;
        }
        settle();
        // The way number is streamed so a failure shows which way of closing left the window
        // visible.
        EXPECT_FALSE(w.isVisible()) << way;
        // The OK button does nothing of its own.
        EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCancelled);
    }
}

TEST(GraphWindow, ThePointUnderThePointerShowsInTheStatusBar)
{
    DataFolder data;
    ReportContext ctx(data);
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2024, 1)));
    GraphWindow w(*ctx, planDayMonthGraph(*ctx, QStringLiteral("3"), QStringLiteral("2024"), QString()));
    // The signal is emitted directly, with no pointer movement. The status bar shows whatever text
    // it carries, and an empty text clears the message.
    Q_EMIT w.graph()->pointHovered(QStringLiteral("9: 8.00"));
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("9: 8.00"));
    Q_EMIT w.graph()->pointHovered(QString());
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
}

// Shown at a size a person would give it, laid out.
void showWindow(GraphWindow &w)
{
    // A fixed 900 by 600 leaves room for the plot area and the legend, which pointPosition and the
    // legend checks below depend on.
    w.resize(900, 600);
    w.show();
    // ASSERT here returns only from this helper, not from the calling test. gtest allows ASSERT
    // only in functions returning void, which is why this helper returns nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    settle();
}

TEST(GraphWindow, AClickedPointIsKnownToRunTimeExpressionsWhileTheWindowIsOpen)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2024, 3, 2, 5000);
    data.addReading(2, 1, 1, 2024, 3, 9, 8000);
    data.addReading(3, 1, 1, 2005, 7, 10, 10000);
    data.addReading(4, 1, 1, 2006, 7, 10, 4000);
    ReportContext ctx(data);
    const vsk::Evaluator &names = ctx->evaluator;
    // A failed evaluation becomes text starting with "error", so an unbound name can be checked
    // with startsWith instead of a separate call.
    auto value = [&](const char *name) {
        const vsk::EvalResult r = names.evaluate(QString::fromLatin1(name));
        return r.ok() ? r.text() : QStringLiteral("error: ") + r.error();
    };
    auto click = [](GraphWindow &w, size_t set, size_t point) {
        vsk::Graph *g = w.graph();
        // The point's position is in the graph's coordinates. childAt finds the widget drawn
        // there, and mapFrom converts the position into that widget's coordinates for the click.
        const QPoint at = g->pointPosition(set, point);
        QWidget *target = g->childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(g, at));
    };
    {
        ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2024, 1)));
        GraphWindow w(*ctx, planDayMonthGraph(*ctx, QStringLiteral("3"), QStringLiteral("2024"), QString()));
        showWindow(w);
        // Before any click the set number reads 0. Once a point is clicked, set numbers start at
        // 1.
        EXPECT_EQ(value("ThisGraph2:ClickedOnSetNumber"), QStringLiteral("0"));
        // Set and point are zero-based here: point 8 is day 9, read back as point number 9.
        click(w, 0, 8);
        EXPECT_EQ(value("ThisGraph2:ClickedOnPointNumber"), QStringLiteral("9"));
        EXPECT_EQ(value("ThisGraph2:ClickedOnPointName"), QStringLiteral("9"));
        EXPECT_EQ(value("ThisGraph2:ClickedOnSetNumber"), QStringLiteral("1"));
        // A Pareto graph draws day 9 first; it is still point 9.
        w.graph()->setType(vsk::GraphType::Pareto);
        settle();
        // In Pareto order, drawn point 1 is day 2 (5.00). The point number follows the day, not
        // the drawing position.
        click(w, 0, 1);
        EXPECT_EQ(value("ThisGraph2:ClickedOnPointNumber"), QStringLiteral("2"));
        // The left click does nothing else: the graph stays as it was.
        EXPECT_EQ(w.graph()->type(), vsk::GraphType::Pareto);
        EXPECT_TRUE(w.isVisible());
    }
    // The first window was destroyed at the end of its block, so the name no longer evaluates.
    EXPECT_TRUE(value("ThisGraph2:ClickedOnPointNumber").startsWith(QStringLiteral("error")));
    {
        ASSERT_TRUE(FCCLEARWORK(*ctx));
        ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 7, 2005, 2));
        GraphWindow w(*ctx, planMonthsYearGraph(*ctx, QStringLiteral("2005"), QString(), 2, QStringLiteral("7")));
        showWindow(w);
        // The third drawn set is the average, set 6.
        click(w, 2, 0);
        EXPECT_EQ(value("ThisGraph2:ClickedOnSetNumber"), QStringLiteral("6"));
        EXPECT_EQ(value("ThisGraph2:ClickedOnPointName"), QStringLiteral("7"));
        // The first point of a July-start season is named "7" and numbered 1.
        EXPECT_EQ(value("ThisGraph2:ClickedOnPointNumber"), QStringLiteral("1"));
        click(w, 1, 0);
        // The second drawn set is season 2, so its number matches its drawing position.
        EXPECT_EQ(value("ThisGraph2:ClickedOnSetNumber"), QStringLiteral("2"));
    }
    // Once the second window is gone, the names are unbound, not merely left at old values.
    EXPECT_FALSE(names.isBound(QStringLiteral("ThisGraph2:ClickedOnSetNumber")));
}

TEST(GraphWindow, SetsTakeTheSharedPaletteAndOnlyDescribedSetsStandInTheLegend)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2005, 7, 10, 10000);
    data.addReading(2, 1, 1, 2006, 7, 10, 4000);
    data.addReading(3, 1, 1, 2024, 3, 2, 5000);
    fixture::addPeriods({{10, QStringLiteral("15 Feb - 19 Feb")}, {11, QStringLiteral("20 Feb - 24 Feb")}});
    ReportContext ctx(data);
    const std::vector<QColor> &palette = GLOBALINSIGHT::palette1();
    struct Case {
        const char *name;
        std::function<GraphPlan()> plan;
        std::vector<int> drawnSets; // their numbers
        QStringList legend;
    };
    // Each plan lambda fills the work itself, so it must run after FCCLEARWORK in the loop; its
    // EXPECT records a failed fill without ending the lambda.
    const Case cases[] = {
        {"day/month",
         [&] {
             EXPECT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2024, 1)));
             return planDayMonthGraph(*ctx, QStringLiteral("3"), QStringLiteral("2024"), QStringLiteral("Gauge A"));
         },
         {1},
         {}},
        {"months/year",
         [&] {
             EXPECT_TRUE(fillMonthYear(*ctx, 1, 1, 7, 2005, 2));
             return planMonthsYearGraph(*ctx, QStringLiteral("2005"), QString(), 2, QStringLiteral("7"));
         },
         {1, 2, 6},
         {"2005-2006", "2006-2007", "Ave"}},
        {"year",
         [&] {
             EXPECT_TRUE(fillMonthYear(*ctx, 1, 1, 1, 2005, 3));
             return planYearGraph(*ctx, 3, QStringLiteral("2005"), QString(), QStringLiteral("1"), QStringLiteral("12"));
         },
         {1},
         {}},
        {"five-day",
         [&] {
             EXPECT_TRUE(fillFiveDay(*ctx, 1, 1, 10, 11, 2024, 2));
             ctx->RELATE_KDL04.OPEN();
             GraphPlan p = planFiveDayGraph(*ctx, QStringLiteral("2024"), 2, 1, 10, 11);
             ctx->RELATE_KDL04.CLOSE();
             return p;
         },
         {1, 2, 3, 4, 5}, // the three years not asked for are drawn at zero, without an entry
         {"2024", "2025"}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(FCCLEARWORK(*ctx));
        GraphWindow w(*ctx, c.plan());
        showWindow(w);
        vsk::Graph *g = w.graph();
        for (vsk::GraphType type : {vsk::GraphType::Bar, vsk::GraphType::Line}) {
            g->setType(type);
            settle();
            std::vector<QColor> expected;
            for (int n : c.drawnSets)
                expected.push_back(palette[size_t(n - 1)]);
            EXPECT_EQ(g->setColours(), expected) << c.name;
            const auto entries = g->legendEntries();
            QStringList texts;
            for (const auto &e : entries)
                texts << e.text;
            // Only described sets get an entry. The day/month and year graphs have none, and the
            // five-day graph names only its two asked-for years.
            EXPECT_EQ(texts, c.legend) << c.name;
            // Right of the plot area, one under the other, each in its set's colour.
            for (size_t i = 0; i < entries.size(); ++i) {
                EXPECT_GT(entries[i].rect.left(), g->plotArea().right()) << c.name << " " << i;
                EXPECT_TRUE(QRectF(g->rect()).contains(entries[i].rect)) << c.name << " " << i;
                // The described sets come first.
                if (type == vsk::GraphType::Bar) {
                    // Legend colours are compared only for bar graphs. Because described sets come
                    // first, entry i takes the colour of the i-th drawn set.
                    EXPECT_EQ(entries[i].colour, expected[i]) << c.name << " " << i;
                }
                if (i > 0) {
                    // Entries share a left edge within 2 pixels. Each top may reach 1 pixel above
                    // the previous entry's bottom, which allows for rounding.
                    EXPECT_NEAR(entries[i].rect.left(), entries[0].rect.left(), 2) << c.name;
                    EXPECT_GE(entries[i].rect.top(), entries[i - 1].rect.bottom() - 1) << c.name;
                }
            }
        }
    }
}

TEST(YearGraph, ALineGraphEvensOutItsPointsEachTimeItResets)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2005, 3, 10, 1000);
    ReportContext ctx(data);
    ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 1, 2005, 3));
    GraphWindow year(*ctx, planYearGraph(*ctx, 3, QStringLiteral("2005"), QString(), QStringLiteral("1"), QStringLiteral("12")));
    showWindow(year);
    const DrawGraphObject &o = year.graphObject();
    EXPECT_EQ(o.POINTS, 1.0);
    // The graph type as a person chooses it, from the right-click menu.
    auto choose = [&](GraphWindow &w, const char *type) {
        // The menu is owned by the unique_ptr and freed when the lambda returns. Actions are found
        // by their object names.
        std::unique_ptr<QMenu> menu(w.graph()->createMenu(nullptr));
        QAction *a = menu->findChild<QAction *>(QString::fromLatin1(type));
        ASSERT_NE(a, nullptr) << type;
        a->trigger();
        settle();
    };
    struct Step {
        const char *type;
        double points;      // after the reset
        qreal markerSize;   // as the reset drew it
    };
    // Each Line choice doubles POINTS (1 to 2, then 2 to 4), while Bar and Pareto leave it as it
    // is. The marker size is 6 times POINTS before the step: 6×1, 6×2, 6×2, then 6×4.
    const Step steps[] = {{"LineType", 2, 6}, {"BarType", 2, 12}, {"LineType", 4, 12}, {"ParetoType", 4, 24}};
    for (const Step &s : steps) {
        choose(year, s.type);
        EXPECT_EQ(o.POINTS, s.points) << s.type;
        EXPECT_EQ(year.graph()->look().markerSize, s.markerSize) << s.type;
        // The year graph's set marks no points.
        EXPECT_FALSE(year.graph()->look().showPoints);
    }

    // Only the year graph: the day/month graph keeps its points and marks them.
    ASSERT_TRUE(FCCLEARWORK(*ctx));
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2005, 1)));
    GraphWindow days(*ctx, planDayMonthGraph(*ctx, QStringLiteral("3"), QStringLiteral("2005"), QString()));
    showWindow(days);
    choose(days, "LineType");
    // Choosing Line twice on the day/month graph leaves POINTS at 1 and the markers at 6.
    choose(days, "LineType");
    EXPECT_EQ(days.graphObject().POINTS, 1.0);
    EXPECT_TRUE(days.graph()->look().showPoints);
    EXPECT_EQ(days.graph()->look().markerSize, 6);
}

TEST(Graphs, ValuesBeyondTheQueueFieldsAreDrawnInFull)
{
    DataFolder data;
    fixture::addPeriods({{1, QStringLiteral("1 Jan - 5 Jan")}});
    data.addReading(1, 1, 1, 2024, 1, 2, 1200000); // 1200 mm: more than a month's 999.99
    data.addReading(2, 1, 1, 2025, 1, 3, 1000500); // 1000.50 mm in the second year's period 1
    // These readings use 2 as the third key number, and only the year fill below selects it, so
    // they stay out of the month and five-day checks.
    for (int m = 1; m <= 11; ++m)                  // 11 x 9999 mm: more than a season's 99999.99
        data.addReading(10 + m, 1, 2, 2030, m, 1, 9999000);
    ReportContext ctx(data);

    ASSERT_TRUE(fillMonthYear(*ctx, 1, 1, 1, 2024, 1));
    // 1200000 thousandths, drawn as 1200.00, is more than the 999.99 a month's field holds.
    EXPECT_EQ(values(draw(*ctx, planMonthsYearGraph(*ctx, QStringLiteral("2024"), QString(), 1, QStringLiteral("1"))).drawing, 0)[0],
              QStringLiteral("1200.00"));
    ASSERT_TRUE(FCCLEARWORK(*ctx));
    // Period 1 of 2024 over two years: 2 Jan 2024 gives 1200.00 in the first set and 3 Jan 2025
    // gives 1000.50 in the second.
    ASSERT_TRUE(fillFiveDay(*ctx, 1, 1, 1, 1, 2024, 2));
    ctx->RELATE_KDL04.OPEN();
    const Drawn fiveDay = draw(*ctx, planFiveDayGraph(*ctx, QStringLiteral("2024"), 2, 1, 1, 1));
    ctx->RELATE_KDL04.CLOSE();
    EXPECT_EQ(values(fiveDay.drawing, 0), QStringList{"1200.00"});
    EXPECT_EQ(values(fiveDay.drawing, 1), QStringList{"1000.50"});
    ASSERT_TRUE(FCCLEARWORK(*ctx));
    ASSERT_TRUE(fillMonthYear(*ctx, 1, 2, 1, 2030, 1));
    EXPECT_EQ(values(draw(*ctx, planYearGraph(*ctx, 1, QStringLiteral("2030"), QString(), QStringLiteral("1"),
                                             QStringLiteral("12")))
                         .drawing,
                     0),
              QStringList{"109989.00"});
}

// ---- the parameter windows ----

TEST(GraphWindows, LimitsAreAppliedAgainOnOk)
{
    DataFolder data;
    addHomeFarm(data);
    auto ctx = data.context();
    vsk::RecordingMessages ui;

    {
        // The year graph: the start month neither preset nor left invalid; years cut to 60.
        YearGraphWindow w(*ctx);
        // The place lookup is replaced by one that reports cancelled, so no lookup window opens
        // while fields are filled.
        w.placeLookup = [] { return int(vsk::RequestCancelled); };
        settle();
        EXPECT_TRUE(w.monthField()->text().isEmpty());
        enter(w.yearsField(), QStringLiteral("75"));
        // Seventy-five years are cut to 60 when the field is left, before OK is pressed.
        EXPECT_EQ(w.yearsField()->text(), QStringLiteral("60"));
        w.yearField()->setText(QStringLiteral("1960"));
        int draws = 0;
        QString start, end;
        w.drawGraph = [&](quint16 years, const QString &, const QString &, const QString &s, const QString &e) {
            ++draws;
            start = s;
            end = e;
            EXPECT_EQ(years, 60);
            // The fill runs before drawGraph: by the time it is called, the work holds one row for
            // each of the 60 years.
            EXPECT_EQ(ctx->KDW50.records(), 60);
        };
        w.print();
        EXPECT_EQ(draws, 1);
        // An empty month field becomes start month 1 and end month 12 on OK.
        EXPECT_EQ(start, QStringLiteral("1"));
        EXPECT_EQ(end, QStringLiteral("12"));
    }
    struct Refused {
        const char *month, *year, *years, *message;
    };
    const Refused refused[] = {
        {"3", "1700", "5", "The years must lie between 1800 and 3899."},
        {"13", "3850", "60", "The years must lie between 1800 and 3899."},
    };
    for (const Refused &r : refused) {
        YearGraphWindow w(*ctx);
        w.placeLookup = [] { return int(vsk::RequestCancelled); };
        settle();
        w.monthField()->setText(QString::fromLatin1(r.month));
        w.yearField()->setText(QString::fromLatin1(r.year));
        w.yearsField()->setText(QString::fromLatin1(r.years));
        int draws = 0;
        w.drawGraph = [&](quint16, const QString &, const QString &, const QString &, const QString &) { ++draws; };
        ui.shown.clear();
        w.print();
        EXPECT_EQ(draws, 0) << r.year;
        ASSERT_EQ(ui.shown.size(), 1u) << r.year;
        EXPECT_EQ(ui.shown[0].text, QString::fromUtf8(r.message));
        EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Warning"));
        // The month is limited on OK even when the year is then refused: 3 stays 3 and 13 becomes
        // 12.
        EXPECT_EQ(w.monthField()->text(), QStringLiteral("%1").arg(std::min(12, QString::fromLatin1(r.month).toInt())));
    }
    {
        MonthsYearGraphWindow w(*ctx);
        w.placeLookup = [] { return int(vsk::RequestCancelled); };
        settle();
        EXPECT_TRUE(w.monthField()->text().isEmpty());
        w.yearField()->setText(QStringLiteral("2005"));
        w.yearsField()->setText(QStringLiteral("9"));
        QString month;
        quint16 years = 0;
        w.drawGraph = [&](const QString &, const QString &, quint16 n, const QString &m) {
            years = n;
            month = m;
        };
        w.print();
        // For the months/year window, 9 years are cut to 5 and an empty month becomes "1".
        EXPECT_EQ(years, 5);
        EXPECT_EQ(month, QStringLiteral("1"));
    }
}

TEST(GraphWindows, NoYearsDrawNothingAndTheWindowCloses)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2020, 3, 2, 5000);
    auto ctx = data.context();
    vsk::RecordingMessages ui;
    // The months/year and year graphs, with a month and year that would be refused otherwise too.
    for (const char *year : {"2020", "1700", ""}) {
        int draws = 0;
        MonthsYearGraphWindow monthsYear(*ctx);
        monthsYear.placeLookup = [] { return int(vsk::RequestCancelled); };
        monthsYear.drawGraph = [&](const QString &, const QString &, quint16, const QString &) { ++draws; };
        YearGraphWindow yearGraph(*ctx);
        yearGraph.placeLookup = [] { return int(vsk::RequestCancelled); };
        yearGraph.drawGraph = [&](quint16, const QString &, const QString &, const QString &, const QString &) { ++draws; };
        // Both windows are driven through the shared base, so one sequence of field entries covers
        // both.
        for (MonthYearsWindow *w : {static_cast<MonthYearsWindow *>(&monthsYear), static_cast<MonthYearsWindow *>(&yearGraph)}) {
            w->pointLookup = [](quint16) { return int(vsk::RequestCancelled); };
            settle();
            w->show();
            w->placeField()->setText(QStringLiteral("1"));
            w->pointField()->setText(QStringLiteral("1"));
            w->monthField()->setText(QStringLiteral("3"));
            w->yearField()->setText(QString::fromLatin1(year));
            w->yearsField()->setText(QStringLiteral("0"));
            ui.shown.clear();
            // GLOBALRESPONSE is reset first, so RequestCompleted can only come from this print.
            ctx->GLOBALRESPONSE = 0;
            w->print();
            // With zero years nothing is checked: even the year 1700, or an empty year, brings no
            // message. The window closes as accepted and leaves no work rows.
            EXPECT_TRUE(ui.shown.empty()) << year << " " << w->windowTitle().toStdString();
            EXPECT_FALSE(w->isVisible()) << year;
            EXPECT_EQ(w->result(), QDialog::Accepted) << year;
            EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCompleted) << year;
            EXPECT_EQ(ctx->KDW50.records(), 0) << year;
        }
        EXPECT_EQ(draws, 0) << year;
    }
}

TEST(DayMonthGraph, AMonthThatNamesNoMonthDrawsThirtyOneZeroDaysUnderABlankName)
{
    DataFolder data;
    addHomeFarm(data);
    data.addReading(1, 1, 1, 2024, 12, 5, 5000);
    data.addReading(2, 1, 1, 2025, 1, 5, 7000); // the month after December
    auto ctx = data.context();
    struct Case {
        const char *month;
        const char *heading;
        const char *total;
    };
    // A month of 13, 0 or empty leaves the month name blank, which leaves two spaces in the
    // heading, and it collects nothing. December collects only the 5 December reading, not the
    // January 2025 one.
    const Case cases[] = {{"13", "Rainfall for  2024 - Gauge A", "0.00"},
                          {"0", "Rainfall for  2024 - Gauge A", "0.00"},
                          {"", "Rainfall for  2024 - Gauge A", "0.00"},
                          {"12", "Rainfall for December 2024 - Gauge A", "5.00"}};
    for (const Case &c : cases) {
        DayMonthGraphWindow w(*ctx);
        w.placeLookup = [] { return int(vsk::RequestCancelled); };
        settle();
        w.placeField()->setText(QStringLiteral("1"));
        // The point is entered rather than set, so its name is looked up. That name reaches
        // drawGraph as pointName and ends the heading.
        enter(w.pointField(), QStringLiteral("1"));
        w.monthField()->setText(QString::fromLatin1(c.month));
        w.yearField()->setText(QStringLiteral("2024"));
        QString month;
        GraphPlan plan;
        // What the draw procedure makes of the work table as OK leaves it.
        w.drawGraph = [&](const QString &m, const QString &y, const QString &pointName) {
            month = m;
            plan = planDayMonthGraph(*ctx, m, y, pointName);
        };
        w.print();
        // The day/month window passes the month on exactly as typed, without the limit the year
        // window applies.
        EXPECT_EQ(month, QString::fromLatin1(c.month));
        EXPECT_EQ(plan.heading, QString::fromUtf8(c.heading)) << c.month;
        // Even for a month that names no month, the plan holds 31 days.
        ASSERT_EQ(plan.queue.size(), 31u) << c.month;
        vsk::Decimal total;
        for (const GraphPoint &p : plan.queue)
            total += p.RAINFIG[0];
        EXPECT_EQ(total.toString(2), QString::fromLatin1(c.total)) << c.month;
    }
}

TEST(GraphWindows, AFillThatFailsDrawsNothingAndSaysWhy)
{
    DataFolder data;
    data.addReading(1, 1, 1, 2024, 3, 2, 5000);
    auto ctx = data.context();
    vsk::RecordingMessages ui;
    DayMonthGraphWindow w(*ctx);
    w.placeLookup = [] { return int(vsk::RequestCancelled); };
    settle();
    w.placeField()->setText(QStringLiteral("1"));
    w.pointField()->setText(QStringLiteral("1"));
    w.monthField()->setText(QStringLiteral("3"));
    w.yearField()->setText(QStringLiteral("2024"));
    int draws = 0;
    w.drawGraph = [&](const QString &, const QString &, const QString &) { ++draws; };
    // The readings cannot be read: their table has gone from the file.
    sqlite3 *db = nullptr;
    // The readings file is an SQLite database despite its extension. Renaming the table makes the
    // fill's reads fail.
    ASSERT_EQ(sqlite3_open((data.path() + QStringLiteral("/KDL06.tps")).toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const QByteArray rename = "ALTER TABLE KDL06 RENAME TO GONE";
    EXPECT_EQ(sqlite3_exec(db, rename.constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // sqlite3_free accepts a null pointer, so this is safe to call whether or not exec set an
    // error.
    sqlite3_free(error);
    sqlite3_close(db);
    ui.shown.clear();
    w.print();
    EXPECT_EQ(draws, 0);
    ASSERT_FALSE(ui.shown.empty());
    // A failed fill leaves no work rows behind.
    EXPECT_EQ(ctx->KDW50.records(), 0);
}

TEST(GraphWindows, OkOpensTheGraphOverTheWindowAndClosingItEndsBoth)
{
    DataFolder data;
    addHomeFarm(data);
    data.addReading(1, 1, 1, 2024, 3, 2, 5000);
    auto ctx = data.context();
    auto *w = new DayMonthGraphWindow(*ctx);
    w->placeLookup = [] { return int(vsk::RequestCancelled); };
    w->show();
    settle();
    w->placeField()->setText(QStringLiteral("1"));
    w->pointField()->setText(QStringLiteral("1"));
    w->monthField()->setText(QStringLiteral("3"));
    w->yearField()->setText(QStringLiteral("2024"));
    QPointer<DayMonthGraphWindow> parameters(w);
    QString heading;
    qint64 rows = -1;
    QWidget *parent = nullptr;
    // The graph window runs modally: look at it, then close it with Esc.
    QTimer::singleShot(0, [&] {
        auto *g = qobject_cast<GraphWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(g, nullptr);
        heading = g->graph()->look().heading;
        // The count is taken while the graph is open: 31 rows for March. After it closes the work
        // is empty again.
        rows = ctx->KDW50.records();
        parent = g->parentWidget();
        QTest::keyClick(g, Qt::Key_Escape);
    });
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const QWidget *opened = w;
    // Set after the window is active, so closing on OK deletes it. The QPointer then reads null,
    // and deleting its null data() does nothing.
    w->setAttribute(Qt::WA_DeleteOnClose);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(heading, QStringLiteral("Rainfall for March 2024 - Gauge A"));
    EXPECT_EQ(rows, 31);
    // The graph window opens with the parameters window as its parent.
    EXPECT_EQ(parent, opened);
    EXPECT_EQ(ctx->KDW50.records(), 0);
    EXPECT_TRUE(parameters.isNull() || !parameters->isVisible());
    delete parameters.data();
}

TEST(GraphWindows, FiveDayPeriodsMustRunForwardAndSpanTwelveAtMost)
{
    DataFolder data;
    std::vector<std::pair<int, QString>> periods;
    for (int p = 1; p <= 73; ++p)
        periods.emplace_back(p, QStringLiteral("Period %1").arg(p));
    fixture::addPeriods(periods);
    auto ctx = data.context();
    vsk::RecordingMessages ui;
    FiveDayGraphWindow w(*ctx);
    w.placeLookup = [] { return int(vsk::RequestCancelled); };
    w.periodLookup = [] { return int(vsk::RequestCancelled); };
    settle();
    EXPECT_EQ(w.okButton()->text(), QStringLiteral("OK"));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // From 10 to 30 spans 21 periods, more than the 12 allowed.
    enter(w.fromPeriodField(), QStringLiteral("10"));
    enter(w.toPeriodField(), QStringLiteral("30"));
    // Reaching the year field with more than 12 periods warns and goes back.
    ui.shown.clear();
    w.yearField()->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Maximum 12 periods can be selected"));
    // After the warning, focus goes back to the To Period field, so the span can be corrected
    // before going on.
    EXPECT_EQ(w.focusWidget(), w.toPeriodField());

    int draws = 0;
    quint16 drawnYears = 0;
    w.drawGraph = [&](const QString &, quint16 years, quint16, quint16, quint16) {
        ++draws;
        drawnYears = years;
    };
    struct Case {
        const char *from, *to, *message;
    };
    const Case refused[] = {{"10", "30", "Maximum 12 periods can be selected"},
                            {"12", "10", "The To Period must not lie before the From Period."},
                            {"0", "10", "Choose the From Period and the To Period."}};
    for (const Case &c : refused) {
        w.fromPeriodField()->setText(QString::fromLatin1(c.from));
        w.toPeriodField()->setText(QString::fromLatin1(c.to));
        ui.shown.clear();
        w.print();
        EXPECT_EQ(draws, 0) << c.to;
        ASSERT_EQ(ui.shown.size(), 1u) << c.to;
        EXPECT_EQ(ui.shown[0].text, QString::fromLatin1(c.message));
    }
    w.fromPeriodField()->setText(QStringLiteral("10"));
    // From 10 to 21 is exactly 12 periods, counting both ends, so it is accepted. Nine years are
    // cut to 5, as in the month/year windows.
    w.toPeriodField()->setText(QStringLiteral("21"));
    w.yearsField()->setText(QStringLiteral("9"));
    w.print();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(drawnYears, 5);
}

TEST(GraphWindows, AnImportedPointOfPlaceZeroShowsItsNameInEveryParameterWindow)
{
    DataFolder data;
    data.addPlace(1, QStringLiteral("Home Farm"));
    // Point 5 belongs to place 0. It shows its name under place 1, while point 6 of place 2 does
    // not.
    data.addPoint(5, QStringLiteral("Imported gauge"), 0);
    data.addPlace(2, QStringLiteral("Other Farm"));
    data.addPoint(6, QStringLiteral("Other gauge"), 2);
    auto ctx = data.context();
    DayMonthReportWindow report(*ctx);
    report.placeLookup = [] { return int(vsk::RequestCancelled); };
    MonthsYearGraphWindow graph(*ctx);
    graph.placeLookup = [] { return int(vsk::RequestCancelled); };
    settle();
    // The report window and the graph window share the base, and both must show the imported
    // point's name.
    for (ReportParameterWindow *w : {static_cast<ReportParameterWindow *>(&report), static_cast<ReportParameterWindow *>(&graph)}) {
        enter(w->placeField(), QStringLiteral("1"));
        enter(w->pointField(), QStringLiteral("5"));
        EXPECT_EQ(w->pointDescription()->text(), QStringLiteral("Imported gauge"));
        // A point of another place still shows blank.
        enter(w->pointField(), QStringLiteral("6"));
        EXPECT_TRUE(w->pointDescription()->text().isEmpty());
    }
}

TEST(GraphWindows, TheFrameStartsEachGraphWindowAsAChild)
{
    DataFolder data;
    std::map<QString, std::function<QWidget *(ThreadContext &)>> procedures;
    registerGraphProcedures(procedures);
    // Each of the four procedure names must be registered and must open its parameter window as a
    // child of the frame.
    fixture::expectParameterWindows(data, procedures, {"DAYMONTHGRAPH", "MONTHSYEARGRAPH", "YEARGRAPH", "FIVEDAYGRAPH"});
}

// ---- the shipped texts ----

TEST(GraphTexts, ShippedTextsMatchTheEightWindowsAndShowInAfrikaans)
{
    DataFolder data;
    vsk::RecordingMessages ui;
    langsource::Source source;
    ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));

    ReportContext ctx(data);
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2024, 1)));
    {
        DayMonthGraphWindow dayMonth(*ctx);
        MonthsYearGraphWindow monthsYear(*ctx);
        YearGraphWindow year(*ctx);
        FiveDayGraphWindow fiveDay(*ctx);
        fixture::expectShippedRows(source, QStringLiteral("KDL03"),
                                   {{"DayMonthGraph", "QuickWindow", &dayMonth.controls()},
                                    {"MonthsYearGraph", "QuickWindow", &monthsYear.controls()},
                                    {"YearGraph", "QuickWindow", &year.controls()},
                                    {"FiveDayGraph", "QuickWindow", &fiveDay.controls()}});
    }
    const std::vector<GraphPlan> plans = {
        planDayMonthGraph(*ctx, QStringLiteral("3"), QStringLiteral("2024"), QString()),
        planMonthsYearGraph(*ctx, QStringLiteral("2024"), QString(), 1, QStringLiteral("1")),
        planYearGraph(*ctx, 1, QStringLiteral("2024"), QString(), QStringLiteral("1"), QStringLiteral("12")),
        planFiveDayGraph(*ctx, QStringLiteral("2024"), 1, 1, 1, 2)};
    for (const GraphPlan &p : plans) {
        GraphWindow w(*ctx, p);
        // Graph windows are checked by each plan's procedure name, so every draw procedure's
        // window is compared with its own shipped rows.
        fixture::expectShippedRows(source, QStringLiteral("KDL03"), p.procedureName,
                                   QStringLiteral("QuickWindow"), w.controls());
    }

    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    // The language number is set after the Afrikaans texts are started. Only EXPECTs sit between
    // this and the reset, so a failed check still lets language 1 be restored.
    GLO_LANGUAGENO = 2;
    {
        YearGraphWindow w(*ctx);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Jaar Grafiek"));
        EXPECT_EQ(w.okButton()->text(), QStringLiteral("Druk"));
        GraphWindow g(*ctx, planYearGraph(*ctx, 1, QStringLiteral("2024"), QStringLiteral("Meter"), QStringLiteral("1"),
                                          QStringLiteral("12")));
        EXPECT_EQ(g.windowTitle(), QStringLiteral("Jaar Grafiek"));
        EXPECT_EQ(g.closeButton()->text(), QStringLiteral("&Sluit"));
        // The Afrikaans heading keeps the padded month form, "1 /2024 tot 12/2024".
        EXPECT_EQ(g.graph()->look().heading, QStringLiteral("Reënval vir 1 /2024 tot 12/2024 - Meter"));
        EXPECT_EQ(g.graph()->look().xName, QStringLiteral("Jare"));
        // The popup menu's words stay English.
        EXPECT_EQ(g.graph()->menuTexts().print, QStringLiteral("Print Graph"));
    }
    PROTAALCLASS::KILL();
    GLO_LANGUAGENO = 1;
}

// The four graph windows, in both languages: no two controls, and no control and a menu of the
// frame, answer to one access key.
TEST(GraphTexts, TheGraphWindowsHaveAccessKeysOfTheirOwn)
{
    DataFolder data;
    vsk::RecordingMessages ui;
    ReportContext ctx(data);
    ASSERT_TRUE(fillDayMonth(*ctx, 1, 1, dayMonthRange(3, 2024, 1)));
    // The callback runs once per shipped language, with that language's frame menus. Plans are
    // rebuilt inside it so their texts follow the language.
    fixture::inEachShippedLanguage([&](int language, const QStringList &menus) {
        const GraphPlan plans[] = {
            planDayMonthGraph(*ctx, QStringLiteral("3"), QStringLiteral("2024"), QString()),
            planMonthsYearGraph(*ctx, QStringLiteral("2024"), QString(), 1, QStringLiteral("1")),
            planYearGraph(*ctx, 1, QStringLiteral("2024"), QString(), QStringLiteral("1"), QStringLiteral("12")),
            planFiveDayGraph(*ctx, QStringLiteral("2024"), 1, 1, 1, 2)};
        for (const GraphPlan &p : plans) {
            GraphWindow w(*ctx, p);
            fixture::expectOwnAccessKeys(&w, p.procedureName, language, menus);
        }
    });
}

TEST(GraphTexts, TheHelpDescribesGraphsAndRecordingsInTheWordsTheProgramShows)
{
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    const vsk::GraphMenuTexts menu;
    const char *files[] = {"Veske.Hlp", "Veska.Hlp"};
    // Here index 0 is the English help file and index 1 the Afrikaans one, so 1 is the language
    // whose average reads "Gem".
    for (int language = 0; language < 2; ++language) {
        QFile file(QStringLiteral(VSK_SOURCE_DIR "/mainprog/help/") + QString::fromLatin1(files[language]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << files[language];
        const QString html = QString::fromUtf8(file.readAll());
        // Every entry of the contents leads to a topic.
        const QRegularExpression link(QStringLiteral("href=\"#([a-z]+)\""));
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString id = it.next().captured(1);
            EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(id))) << files[language] << " " << id.toStdString();
        }

        // Each word is looked for in the graphs topic alone, not anywhere in the file.
        const QString graphs = fixture::helpTopic(html, QStringLiteral("graphs"));
        QStringList words = {fixture::shownText(source, "VESK", "Main", "AppFrame", "?ReportsMenu", language),
                             fixture::shownText(source, "VESK", "Main", "AppFrame", "?GraphsMenu", language),
                             fixture::shownText(source, "KDL03", "DayMonthGraph", "QuickWindow", "?OkButton", language),
                             fixture::shownText(source, "KDL03", "FiveDayGraph", "QuickWindow", "?OkButton", language),
                             fixture::shownText(source, "KDL03", "DrawYearGraph", "QuickWindow", "?CancelButton", language),
                             language == 1 ? QStringLiteral("Gem") : QStringLiteral("Ave"),
                             // The popup menu's words stay English in both.
                             menu.copy, menu.saveAs, menu.print, menu.graphType, menu.line, menu.bar, menu.pareto,
                             QStringLiteral("Esc"), QStringLiteral("Ctrl+F4")};
        for (const char *item : {"?DayMonthGraph", "?MonthsYearGraph", "?YearGraph", "?FiveDayGraph"})
            words << fixture::shownText(source, "VESK", "Main", "AppFrame", item, language);
        for (const QString &w : words)
            EXPECT_TRUE(graphs.contains(w)) << files[language] << ": " << w.toStdString();

        const QString recordings = fixture::helpTopic(html, QStringLiteral("recordings"));
        words = {fixture::shownText(source, "VESK", "Main", "AppFrame", "?TransactionsMenu", language),
                 fixture::shownText(source, "VESK", "Main", "AppFrame", "?Recordings", language),
                 fixture::shownText(source, "KDL02", "EditVeskLesings", "QuickWindow", "?OkButton", language),
                 fixture::shownText(source, "KDL02", "EditVeskLesings", "QuickWindow", "?CancelButton", language),
                 QStringLiteral("Ctrl+F4"),
                 // Esc in a cell steps back a column as Shift+Tab does; it asks only outside the cells.
                 QStringLiteral("Shift+Tab")};
        // The recordings topic must name the same keys and buttons the recordings window shows in
        // that language.
        for (const QString &w : words)
            EXPECT_TRUE(recordings.contains(w)) << files[language] << ": " << w.toStdString();
    }
}

} // namespace
