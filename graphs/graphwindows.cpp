/*
 * Graph parameter windows built on the report parameter windows: each collects place, point and
 * period fields. On OK the base class limits and checks the fields, fills the work table and calls
 * report(). report() hands the typed values to the drawGraph hook when one is set and to the
 * matching draw procedure otherwise. The graph windows add their own year and period limits and
 * checks on top of the shared ones. The four procedure functions open the windows, and
 * registerGraphProcedures enters them so the frame opens them non-modal.
 */
#include "graphs/graphwindows.h"

#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "graphs/drawgraphs.h"
#include "graphs/reportfills.h"
#include "messages/messages.h"
#include "storage/dates.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace {

quint16 ushortOf(const QLineEdit *field)
{
    // Clamps rather than wraps: "70000" gives 65535, and empty or non-digit text gives 0.
    return quint16(std::min<qulonglong>(field->text().trimmed().toULongLong(), 65535));
}

int numberOf(const QLineEdit *field)
{
    // Empty, non-numeric or out-of-range text gives 0.
    return field->text().trimmed().toInt();
}

QString currentYear()
{
    return QString::number(vsk::yearOf(vsk::today()));
}

} // namespace

namespace graphlimits {

// Each limit only caps from above: 0 stays 0, and 7 becomes 5 here.
quint16 monthsYearYears(quint16 years)
{
    return std::min<quint16>(years, 5);
}

quint16 yearYears(quint16 years)
{
    return std::min<quint16>(years, 60);
}

quint16 fiveDayYears(quint16 years)
{
    return std::min<quint16>(years, 5);
}

} // namespace graphlimits

void graphWarning(const QString &text)
{
    vsk::message(text, NamedTexts{"KDL03", "Graphs"}("Warning", "Warning"), vsk::Icon::Exclamation, vsk::BUTTON_OK);
}

// ---- DAYMONTHGRAPH ----

DayMonthGraphWindow::DayMonthGraphWindow(ThreadContext &ctx, QWidget *parent)
    : ReportParameterWindow(ctx, QStringLiteral("DayMonthGraph"), QStringLiteral("Day / Month Graph"), parent)
{
    // Month and year are free text fields, not digit-only ones, and start at today's month and
    // year; finishSetUp comes last because it lays out and translates the rows added before it.
    m_month = textField(2);
    addRow(QStringLiteral("?LOC:MAAND"), QStringLiteral("Month .:"), m_month);
    m_year = textField(4);
    addRow(QStringLiteral("?LOC:JAAR"), QStringLiteral("Year .:"), m_year);
    m_month->setText(QString::number(vsk::monthOf(vsk::today())));
    m_year->setText(currentYear());
    finishSetUp();
}

bool DayMonthGraphWindow::fill()
{
    // The count of 1 makes the range a single month, where the day/month report passes its number
    // of months.
    return fillDayMonth(m_ctx, place(), point(), dayMonthRange(numberOf(m_month), numberOf(m_year), 1));
}

void DayMonthGraphWindow::report()
{
    // The texts go on untrimmed, exactly as typed.
    if (drawGraph)
        drawGraph(m_month->text(), m_year->text(), m_pointName->text());
    else
        DRAWDAYMONTHGRAPH(m_ctx, m_month->text(), m_year->text(), m_pointName->text());
}

// ---- MONTHSYEARGRAPH ----

MonthsYearGraphWindow::MonthsYearGraphWindow(ThreadContext &ctx, QWidget *parent)
    : MonthYearsWindow(ctx, QStringLiteral("MonthsYearGraph"), QStringLiteral(" Months / Year Graph"),
                       {QStringLiteral("From Month .:"), QStringLiteral("(Maximum 5 years)"), graphlimits::monthsYearYears},
                       parent)
{
}

void MonthsYearGraphWindow::report()
{
    // The hook and the procedure take the first year before the point name and the years before
    // the month, an order unlike the window's rows.
    if (drawGraph)
        drawGraph(m_year->text(), m_pointName->text(), years(), m_month->text());
    else
        DRAWMONTHSYEARGRAPH(m_ctx, m_year->text(), m_pointName->text(), years(), m_month->text());
}

// ---- YEARGRAPH ----

YearGraphWindow::YearGraphWindow(ThreadContext &ctx, QWidget *parent)
    : MonthYearsWindow(ctx, QStringLiteral("YearGraph"), QStringLiteral("Year Graph"),
                       {QStringLiteral("Start Month .:"), QStringLiteral("(Maximum 60 years)"), graphlimits::yearYears},
                       parent)
{
}

bool YearGraphWindow::checkParameters()
{
    // No years: nothing is filled or drawn, and the window closes.
    if (years() == 0)
        return true;
    const int first = numberOf(m_year);
    // The last year drawn is first + years - 1: from 3890, 10 years end at 3899 and pass, and 11
    // years end at 3900 and are refused. A false return keeps the window open.
    if (first < graphlimits::kFirstYear || first + years() - 1 > graphlimits::kLastYear) {
        graphWarning(NamedTexts{"KDL03", "YearGraph"}("YearsOutOfRange", "The years must lie between 1800 and 3899."));
        return false;
    }
    return true;
}

void YearGraphWindow::report()
{
    const int start = numberOf(m_month);
    // The end month is the one before the start, wrapping at January: start 1 gives 12, and start
    // 5 gives 4.
    const QString endMonth = QString::number(start - 1 < 1 ? start - 1 + 12 : start - 1);
    if (drawGraph)
        drawGraph(years(), m_year->text(), m_pointName->text(), m_month->text(), endMonth);
    else
        DRAWYEARGRAPH(m_ctx, years(), m_year->text(), m_pointName->text(), m_month->text(), endMonth);
}

// ---- FIVEDAYGRAPH ----

namespace {

constexpr NamedTexts fiveDayText{"KDL03", "FiveDayGraph"};

void warnTwelvePeriods()
{
    graphWarning(fiveDayText("TwelvePeriods", "Maximum 12 periods can be selected"));
}

} // namespace

FiveDayGraphWindow::FiveDayGraphWindow(ThreadContext &ctx, QWidget *parent)
    : FiveDayReportWindow(ctx, QStringLiteral("FiveDayGraph"), QStringLiteral(" 5 Day Graph"),
                          QStringLiteral("(Maximum 5 years)"), QStringLiteral("OK"), parent)
{
}

void FiveDayGraphWindow::fieldSelected(QLineEdit *field)
{
    if (field == yearField()) {
        const int from = numberOf(fromPeriodField());
        const int to = numberOf(toPeriodField());
        // Twelve periods is the most: from 3 to 14 (11 apart) passes, and from 3 to 15 is refused.
        // The return skips the base class, so the To field gets the focus without its selection
        // running. A To of 0, or one before From, is left for the base class to redirect.
        if (to != 0 && to >= from && to - from > 11) {
            warnTwelvePeriods();
            toPeriodField()->setFocus();
            return;
        }
    }
    FiveDayReportWindow::fieldSelected(field);
}

bool FiveDayGraphWindow::checkParameters()
{
    const int from = numberOf(fromPeriodField());
    const int to = numberOf(toPeriodField());
    // A period of 0 means none was chosen.
    if (from == 0 || to == 0) {
        graphWarning(fiveDayText("NoPeriods", "Choose the From Period and the To Period."));
        return false;
    }
    if (to < from) {
        graphWarning(fiveDayText("PeriodsReversed", "The To Period must not lie before the From Period."));
        return false;
    }
    if (to - from > 11) {
        warnTwelvePeriods();
        return false;
    }
    return true;
}

void FiveDayGraphWindow::report()
{
    // Each count is clamped to 16 bits; the point comes from the base class's clamped field.
    const quint16 years = ushortOf(yearsField());
    const quint16 from = ushortOf(fromPeriodField());
    const quint16 to = ushortOf(toPeriodField());
    if (drawGraph)
        drawGraph(yearField()->text(), years, point(), from, to);
    else
        DRAWFIVEDAYGRAPH(m_ctx, yearField()->text(), years, point(), from, to);
}

// ---- the procedures ----

QWidget *DAYMONTHGRAPH(ThreadContext &ctx, bool modal)
{
    // modal comes from the caller; the header's default is true.
    return runProcedureWindow(new DayMonthGraphWindow(ctx), modal);
}

QWidget *MONTHSYEARGRAPH(ThreadContext &ctx, bool modal)
{
    return runProcedureWindow(new MonthsYearGraphWindow(ctx), modal);
}

QWidget *YEARGRAPH(ThreadContext &ctx, bool modal)
{
    return runProcedureWindow(new YearGraphWindow(ctx), modal);
}

QWidget *FIVEDAYGRAPH(ThreadContext &ctx, bool modal)
{
    return runProcedureWindow(new FiveDayGraphWindow(ctx), modal);
}

void registerGraphProcedures(std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures)
{
    // Assigning by name replaces any earlier entry under that name; every entry passes modal
    // false.
    procedures[QStringLiteral("DAYMONTHGRAPH")] = [](ThreadContext &ctx) { return DAYMONTHGRAPH(ctx, false); };
    procedures[QStringLiteral("MONTHSYEARGRAPH")] = [](ThreadContext &ctx) { return MONTHSYEARGRAPH(ctx, false); };
    procedures[QStringLiteral("YEARGRAPH")] = [](ThreadContext &ctx) { return YEARGRAPH(ctx, false); };
    procedures[QStringLiteral("FIVEDAYGRAPH")] = [](ThreadContext &ctx) { return FIVEDAYGRAPH(ctx, false); };
}
