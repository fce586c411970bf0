// The report parameter windows (lookups, limits, OK's course), the period picker, and the shipped
// texts of every window and report of the library.

#include "messages/messages.h"
#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "graphs/graphwindows.h"
#include "graphs/parameterwindow.h"
#include "graphs/periodreport.h"
#include "graphs/reporttarget.h"
#include "graphs/selectperiod.h"
#include "report/reportprogress.h"
#include "reportfixture.h"
#include "storage/dates.h"
#include "support/accesskeys.h"
#include "support/shippedtexts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using fixture::addHomeFarm;
using fixture::DataFolder;
using fixture::enter;
using fixture::settle;

namespace {

// Collects what a window's printReport callback received: how many times it ran, the work table's
// row count at that moment, and the arguments of whichever report printed. Each test reads only
// the fields its own report passes.
struct Printed {
    int calls = 0;
    // Read from KDW50 inside the callback, so it shows what the window filled before printing
    // rather than what is left afterwards.
    qint64 rows = 0;
    qint32 start = 0;
    qint32 end = 0;
    quint32 months = 0;
    quint16 point = 0;
    QString firstYear;
    QString month;
    quint16 years = 0;
    quint16 first = 0;
    quint16 last = 0;
};

// The place lookup is assigned after the window is built. Its single call therefore happens only
// once pending events are processed. The place number it leaves in R03 is shown together with that
// place's stored description.
TEST(ReportWindows, ThePlaceLookupRunsAsTheWindowOpensAndItsChoiceShows)
{
    DataFolder data;
    data.addPlace(3, QStringLiteral("Home Farm"));
    data.addPoint(7, QStringLiteral("Gauge A"), 3);
    auto ctx = data.context();
    DayMonthReportWindow w(*ctx);
    int places = 0;
    // Counts its calls and answers as a completed lookup would: it clears R03, puts place 3 in it
    // and reports completion.
    w.placeLookup = [&] {
        ++places;
        ctx->R03 = {};
        ctx->R03.PLEKNO = 3;
        return int(vsk::RequestCompleted);
    };
    int points = 0;
    // Receives the place field's current value, which must be the 3 the place lookup chose.
    w.pointLookup = [&](quint16 place) {
        ++points;
        EXPECT_EQ(place, 3);
        ctx->R04 = {};
        ctx->R04.MEETPUNTNO = 7;
        return int(vsk::RequestCompleted);
    };
    // Runs the window's deferred opening work, which is where the place lookup is called.
    settle();
    EXPECT_EQ(places, 1);
    EXPECT_EQ(w.placeField()->text(), QStringLiteral("3"));
    EXPECT_EQ(w.placeDescription()->text(), QStringLiteral("Home Farm"));
    // A place that exists is taken without the lookup.
    w.placeSelected();
    EXPECT_EQ(places, 1);

    w.pointSelected(); // 0: the points lookup
    EXPECT_EQ(points, 1);
    EXPECT_EQ(w.pointField()->text(), QStringLiteral("7"));
    EXPECT_EQ(w.pointDescription()->text(), QStringLiteral("Gauge A"));
    // A point of another place shows blank.
    enter(w.pointField(), QStringLiteral("8"));
    EXPECT_EQ(points, 1);
    EXPECT_TRUE(w.pointDescription()->text().isEmpty());

    // An unknown place whose lookup is cancelled keeps the focus in the field.
    w.placeLookup = [&] { return int(vsk::RequestCancelled); };
    // Focus goes to OK first, so the check below shows the window moving focus back to the place
    // field rather than merely leaving it there.
    w.okButton()->setFocus();
    enter(w.placeField(), QStringLiteral("99"));
    EXPECT_EQ(w.focusWidget(), w.placeField());
}

// OK is pressed with uncommitted field texts. Months 15 becomes 12, month 0 becomes 1, and point
// 70000 is passed as 65535. The work table holds 31 rows while printReport runs and is empty after
// it returns.
TEST(ReportWindows, DayMonthOkAppliesTheLimitsFillsPrintsAndEmptiesTheWorkTable)
{
    DataFolder data;
    addHomeFarm(data);
    data.addReading(1, 1, 1, 2024, 1, 5, 3000);
    auto ctx = data.context();
    Printed printed;
    {
        DayMonthReportWindow w(*ctx);
        // Cancelling the opening lookup leaves the place unchosen, so the fields can be set by
        // hand below.
        w.placeLookup = [] { return int(vsk::RequestCancelled); };
        settle();
        EXPECT_EQ(w.monthField()->text(), QString::number(vsk::monthOf(vsk::today())));
        EXPECT_EQ(w.yearField()->text(), QString::number(vsk::yearOf(vsk::today())));
        w.placeField()->setText(QStringLiteral("1"));
        w.pointField()->setText(QStringLiteral("70000")); // more than a point number holds
        // Entered without leaving the fields: OK still applies their limits.
        w.monthsField()->setText(QStringLiteral("15"));
        w.monthField()->setText(QStringLiteral("0"));
        w.yearField()->setText(QStringLiteral("2024"));
        w.printReport = [&](qint32 start, qint32 end, quint32 months, quint16 point) {
            ++printed.calls;
            // Counted before print returns, while the filled rows are still there.
            printed.rows = ctx->KDW50.records();
            printed.start = start;
            printed.end = end;
            printed.months = months;
            printed.point = point;
        };
        w.print();
        EXPECT_EQ(w.monthsField()->text(), QStringLiteral("12"));
        EXPECT_EQ(w.monthField()->text(), QStringLiteral("1"));
        // Already empty here, although the callback saw 31 rows.
        EXPECT_EQ(ctx->KDW50.records(), 0);
    }
    EXPECT_EQ(printed.calls, 1);
    EXPECT_EQ(printed.rows, 31);
    // Month 1 of 2024 with twelve months gives 1 January 2024 to 31 December 2024 as day numbers.
    EXPECT_EQ(printed.start, vsk::dayNumber(2024, 1, 1));
    EXPECT_EQ(printed.end, vsk::dayNumber(2024, 12, 31));
    EXPECT_EQ(printed.months, 12u);
    // 70000 does not fit a quint16 point number and arrives as 65535, the largest value the type
    // holds.
    EXPECT_EQ(printed.point, 65535);
    EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCompleted);
    // The window's work table was its own, in memory: the data folder's is untouched.
    EXPECT_FALSE(QFile::exists(data.path() + QStringLiteral("/KDW50.tps")));
}

// A table lost from a set that holds readings: each report and graph window says which file is missing
// and to restore a backup, and does not open (its Print could only fail); nothing is made.
TEST(ReportWindows, ASetThatLostATableOpensNoReportWindow)
{
    // Each of the four table files is removed in turn from a fresh folder that holds a reading,
    // and every report and graph procedure is opened against it.
    for (const char *lost : {"KDL03", "KDL04", "KDL05", "KDL06"}) {
        DataFolder data;
        data.addPlace(1, QStringLiteral("Home"));
        data.addPoint(1, QStringLiteral("Gauge"), 1);
        data.addReading(1, 1, 1, 2024, 6, 1, 1000);
        data.done();
        const QString file = QString::fromLatin1(lost) + QStringLiteral(".tps");
        // A true result proves the file existed, so the test cannot pass on a table that was never
        // written.
        ASSERT_TRUE(QFile::remove(QDir(data.path()).filePath(file)));
        // Each procedure takes the context and a flag, passed as false here, and returns the
        // window it opened or null.
        for (QWidget *(*procedure)(ThreadContext &, bool) : {&PRNDAYMONTHREPORT, &PRNMONTHYEARREPORT, &PRNFIVEDAYREPORT,
                                                                     &DAYMONTHGRAPH, &MONTHSYEARGRAPH, &YEARGRAPH, &FIVEDAYGRAPH}) {
            SCOPED_TRACE(lost);
            // Captures the messages the procedure shows, so their texts can be searched below.
            vsk::RecordingMessages ui;
            auto ctx = data.context();
            QWidget *window = procedure(*ctx, false);
            EXPECT_EQ(window, nullptr);
            // Keeps any window that did open from outliving the iteration; deleting null does
            // nothing.
            delete window;
            const QString shown = ui.texts().join(QLatin1Char('\n'));
            EXPECT_TRUE(shown.contains(file) && shown.contains(QStringLiteral("restore a backup"))) << shown.toStdString();
            // Opening was refused without recreating the lost file.
            EXPECT_FALSE(QFileInfo::exists(QDir(data.path()).filePath(file)));
        }
    }
}

// Clamping and the empty-years case are checked through print, then clamping alone by entering the
// field.
TEST(ReportWindows, MonthYearClampsTheMonthAndPrintsNothingWithoutYears)
{
    DataFolder data;
    auto ctx = data.context();
    Printed printed;
    // Each row gives the month text, the years text and the expected running total of prints.
    // Month 13 with 0 years prints nothing, month 0 with 2 years prints, and an empty month with
    // 10 years prints again.
    for (const auto &[month, years, calls] :
         {std::tuple{"13", "0", 0}, std::tuple{"0", "2", 1}, std::tuple{"", "10", 2}}) {
        // A new window for each row; printed and ctx are shared, so calls accumulate across rows.
        MonthYearReportWindow w(*ctx);
        w.placeLookup = [] { return int(vsk::RequestCancelled); };
        settle();
        w.monthField()->setText(QString::fromLatin1(month));
        w.yearField()->setText(QStringLiteral("2019"));
        w.yearsField()->setText(QString::fromLatin1(years));
        w.printReport = [&](const QString &firstYear, quint16 n, quint16, const QString &startMonth) {
            ++printed.calls;
            printed.rows = ctx->KDW50.records();
            printed.firstYear = firstYear;
            printed.years = n;
            printed.month = startMonth;
        };
        w.print();
        EXPECT_EQ(printed.calls, calls) << month;
    }
    EXPECT_EQ(printed.rows, 10); // ten years are accepted
    EXPECT_EQ(printed.years, 10);
    // From the last row: the empty month field reached the report as month 1.
    EXPECT_EQ(printed.month, QStringLiteral("1"));
    EXPECT_EQ(printed.firstYear, QStringLiteral("2019"));

    // Entering 13 and leaving the field clamps it at once, without any print.
    MonthYearReportWindow w(*ctx);
    enter(w.monthField(), QStringLiteral("13"));
    EXPECT_EQ(w.monthField()->text(), QStringLiteral("12"));
}

// Focus order between the first period, the last period and the year is enforced, and nine
// requested years arrive as eight.
TEST(ReportWindows, FiveDayPeriodsAreChosenInOrderAndYearsAreCut)
{
    DataFolder data;
    // Period 11 is left out, so it can serve below as an unknown number that must go through the
    // lookup.
    fixture::addPeriods({{10, QStringLiteral("15 Feb - 19 Feb")}, {12, QStringLiteral("25 Feb - 1 Mar")}});
    auto ctx = data.context();
    FiveDayReportWindow w(*ctx);
    w.placeLookup = [] { return int(vsk::RequestCancelled); };
    int periods = 0;
    w.periodLookup = [&] {
        ++periods;
        ctx->R01 = {};
        ctx->R01.PERIODNO = 12;
        ctx->R01.DESCRIPTION = QStringLiteral("25 Feb - 1 Mar");
        return int(vsk::RequestCompleted);
    };
    settle();
    // The focus checks below need a shown window; waiting until it is active keeps them from
    // racing its activation.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // The last period before the first: the focus goes back to the first, whose lookup runs (it
    // is 0).
    w.toPeriodField()->setFocus(Qt::TabFocusReason);
    // The last period field gets focus while the first is still 0, so the window sends focus back
    // and runs the first field's lookup.
    settle();
    EXPECT_EQ(w.focusWidget(), w.fromPeriodField());
    EXPECT_EQ(periods, 1);
    // 12 comes from the R01 the lookup filled, not from typing.
    EXPECT_EQ(w.fromPeriodField()->text(), QStringLiteral("12"));
    EXPECT_EQ(w.fromDescription()->text(), QStringLiteral("25 Feb - 1 Mar"));

    // A known period is taken with its description, an unknown one through the lookup.
    enter(w.fromPeriodField(), QStringLiteral("10"));
    EXPECT_EQ(w.fromDescription()->text(), QStringLiteral("15 Feb - 19 Feb"));
    EXPECT_EQ(periods, 1);
    w.periodLookup = [&] {
        ++periods;
        return int(vsk::RequestCancelled);
    };
    w.toPeriodField()->setFocus();
    // Period 11 is unknown, so the lookup runs; it is cancelled, which resets the field to 0 and
    // clears its description.
    enter(w.toPeriodField(), QStringLiteral("11"));
    EXPECT_EQ(periods, 2);
    EXPECT_EQ(w.toPeriodField()->text(), QStringLiteral("0"));
    EXPECT_TRUE(w.toDescription()->text().isEmpty());

    // The year field waits for a last period at or after the first.
    w.yearField()->setFocus(Qt::TabFocusReason);
    // The last period is 0, below the first's 10, so focus is sent back from the year to the last
    // period field.
    settle();
    EXPECT_EQ(w.focusWidget(), w.toPeriodField());

    // Periods 10 to 12 from 2020 with nine years; print reports eight years and a work table of 73
    // rows.
    enter(w.toPeriodField(), QStringLiteral("12"));
    w.yearField()->setText(QStringLiteral("2020"));
    w.yearsField()->setText(QStringLiteral("9"));
    Printed printed;
    w.printReport = [&](const QString &firstYear, quint16 years, quint16, quint16 first, quint16 last) {
        ++printed.calls;
        printed.rows = ctx->KDW50.records();
        printed.firstYear = firstYear;
        printed.years = years;
        printed.first = first;
        printed.last = last;
    };
    w.print();
    EXPECT_EQ(printed.calls, 1);
    EXPECT_EQ(printed.rows, 73);
    EXPECT_EQ(printed.years, 8);
    EXPECT_EQ(printed.first, 10);
    EXPECT_EQ(printed.last, 12);
    EXPECT_EQ(printed.firstYear, QStringLiteral("2020"));
}

// Selecting row 1 must leave period 2 in R01 with completion as the response; closing without
// selecting must not report completion.
TEST(SelectPeriod, SelectLeavesThePeriodInTheBufferAndCancelAnswersNo)
{
    DataFolder data;
    fixture::addPeriods({{1, QStringLiteral("1 Jan - 5 Jan")}, {2, QStringLiteral("6 Jan - 10 Jan")}});
    auto ctx = data.context();
    // The picker is opened in select mode, as a lookup would open it.
    ctx->GLOBALREQUEST = vsk::SelectRecord;
    {
        SelectPeriodWindow w(*ctx);
        ASSERT_EQ(w.browse().model().rowCount(), 2);
        // Row 1 is the second of the two periods, period 2.
        w.browse().model().setCurrentRow(1);
        w.browse().select();
    }
    EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCompleted);
    EXPECT_EQ(ctx->R01.PERIODNO, 2);
    EXPECT_EQ(ctx->R01.DESCRIPTION.str(), QStringLiteral("6 Jan - 10 Jan"));

    ctx->GLOBALREQUEST = vsk::SelectRecord;
    {
        SelectPeriodWindow w(*ctx);
        // Closed without a selection.
        w.browse().close();
    }
    EXPECT_NE(ctx->GLOBALRESPONSE, vsk::RequestCompleted);
}

// ---- the shipped texts ----

// What a title bar's icon and three buttons take beside the title on a common desktop.
constexpr int kTitleBarRoom = 140;

// Every window's and report's controls are compared with the shipped KDL03 rows. The output dialog
// and the five-day window and report are then checked under Afrikaans.
TEST(ReportTexts, ShippedTextsMatchTheWindowsAndReportsAndShowInAfrikaans)
{
    DataFolder data;
    vsk::RecordingMessages ui;
    auto ctx = data.context();
    langsource::Source source;
    ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));

    {
        DayMonthReportWindow dayMonth(*ctx);
        MonthYearReportWindow monthYear(*ctx);
        FiveDayReportWindow fiveDay(*ctx);
        // The picker is built in select mode, the mode in which it is opened as a lookup.
        ctx->GLOBALREQUEST = vsk::SelectRecord;
        SelectPeriodWindow periods(*ctx);
        ReportTargetWindow target;
        // Each entry names the procedure and the kind of window whose shipped rows must match that
        // window's controls.
        fixture::expectShippedRows(source, QStringLiteral("KDL03"),
                                   {{"PrnDayMonthReport", "QuickWindow", &dayMonth.controls()},
                                    {"PrnMonthYearReport", "QuickWindow", &monthYear.controls()},
                                    {"PrnFiveDayReport", "QuickWindow", &fiveDay.controls()},
                                    {"SelectPeriod", "QuickWindow", &periods.controls()},
                                    {"ReportTarget", "Window", &target.controls()}});
    }
    fixture::ReportContext work(data);
    DayMonthReport dayMonth(*work, 0, 0, 0, 0);
    MonthYearReport monthYear(*work, QStringLiteral("2020"), 1, 0, QStringLiteral("1"));
    FiveDayReport fiveDay(*work, QStringLiteral("2020"), 1, 0, 1, 73);
    // Each pointer is cast to PeriodReport* so the braced list has a single element type.
    for (PeriodReport *r : {static_cast<PeriodReport *>(&dayMonth), static_cast<PeriodReport *>(&monthYear),
                            static_cast<PeriodReport *>(&fiveDay)}) {
        vsk::ControlList controls = r->report().controls();
        fixture::expectShippedRows(source, QStringLiteral("KDL03"), r->procedureName(),
                                   QStringLiteral("Report"), controls);
        // The progress window's controls are checked against the same procedure's ProgressWindow
        // rows.
        vsk::ReportProgress progress;
        vsk::ControlList progressControls;
        addProgressControls(progressControls, progress);
        fixture::expectShippedRows(source, QStringLiteral("KDL03"), r->procedureName(),
                                   QStringLiteral("ProgressWindow"), progressControls);
    }

    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    // Language 2 is the Afrikaans set started above; it is put back to 1 at the end so later tests
    // run in English.
    GLO_LANGUAGENO = 2;
    {
        // The output dialog's whole title shows beside the title bar's icon and buttons.
        ReportTargetWindow target;
        EXPECT_EQ(target.windowTitle(), QStringLiteral("Verslaguitvoer"));
        target.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
        QFont bold = target.font();
        bold.setBold(true);
        // The title is measured in each font a title bar might draw it in; kTitleBarRoom is added
        // for the icon and buttons.
        for (const QFont &font : {QApplication::font("QMdiSubWindowTitleBar"), target.font(), bold})
            EXPECT_GE(target.width(), QFontMetrics(font).horizontalAdvance(target.windowTitle()) + kTitleBarRoom);
    }
    {
        FiveDayReportWindow w(*ctx);
        EXPECT_EQ(w.windowTitle(), QStringLiteral(" 5 Dag Verslag"));
        EXPECT_EQ(w.okButton()->text(), QStringLiteral("Druk"));
        // The report was made while language 1 was active; translate runs before build so the
        // pages carry the Afrikaans texts checked below.
        fiveDay.translate();
        ASSERT_TRUE(fiveDay.build());
        const QStringList texts = fiveDay.pages().front().texts();
        EXPECT_TRUE(texts.contains(QStringLiteral("5 Dag Periode Verslag")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Datum")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Totaal")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Gem")));
    }
    // Ends the Afrikaans set before language 1 is restored.
    PROTAALCLASS::KILL();
    GLO_LANGUAGENO = 1;
}

// The period picker and the output window, in both languages: no two controls, and no control and
// a menu of the frame, answer to one access key. The parameter windows are walked in the frame.
TEST(ReportTexts, ThePickerAndTheOutputWindowHaveAccessKeysOfTheirOwn)
{
    DataFolder data;
    vsk::RecordingMessages ui;
    auto ctx = data.context();
    // Called once per shipped language with that language's number and the frame's menu texts,
    // which the access keys must also avoid.
    fixture::inEachShippedLanguage([&](int language, const QStringList &menus) {
        ctx->GLOBALREQUEST = vsk::SelectRecord;
        SelectPeriodWindow periods(*ctx);
        fixture::expectOwnAccessKeys(&periods, QStringLiteral("SelectPeriod"), language, menus);
        ReportTargetWindow target;
        fixture::expectOwnAccessKeys(&target, QStringLiteral("ReportTarget"), language, menus);
    });
}

} // namespace

namespace {

// The frame must open each of the three report parameter windows by name as one of its children.
TEST(ReportWindows, TheFrameStartsEachReportWindowAsAChild)
{
    DataFolder data;
    std::map<QString, std::function<QWidget *(ThreadContext &)>> procedures;
    registerReportProcedures(procedures);
    // The names are the keys that registerReportProcedures put in the map.
    fixture::expectParameterWindows(data, procedures, {"PRNDAYMONTHREPORT", "PRNMONTHYEARREPORT", "PRNFIVEDAYREPORT"});
}

} // namespace
