/*
 * Turns the rows of the KDW50 work table into one of four rainfall graphs and shows it in a
 * window. A plan function reads the rows into a GraphPlan: a queue of points with up to six
 * figures each, a heading cut to 50 characters, axis names and set descriptions. DrawGraphObject
 * serves that queue to the GLOBALINSIGHT base, one set per figure. GraphWindow hosts the graph,
 * translates its controls and binds the clicked point's number, name and set to this thread's
 * expressions. Each DRAW function opens the tables, builds the plan, runs the window and closes
 * the tables again.
 */
#include "graphs/drawgraphs.h"

#include "classlib/errorclass.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "graphs/kdl03.h"
#include "graphs/reportfills.h"
#include "ini/iniclass.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Graph texts are looked up by key under these two names; each call passes its own default text.
constexpr NamedTexts graphText{"KDL03", "Graphs"};

int numberOf(const QString &text)
{
    // Blanks around the number are dropped, and text that is not a number gives 0, as toInt does:
    // " 03" gives 3 and "" gives 0.
    return text.trimmed().toInt();
}

// A text field as it stands, blank-padded to its width.
QString padded(const QString &text, int width)
{
    // Cuts as well as pads: with width 2, "7" gives "7 " and "123" gives "12".
    return text.leftJustified(width, QLatin1Char(' '), true);
}

// Every work row in the order it was added.
std::vector<Kdw50Record> workRows(ThreadContext &ctx)
{
    std::vector<Kdw50Record> rows;
    // Clears the buffer and sets physical order before reading; each row pushed is a copy of the
    // buffer after a successful NEXT, and the loop ends at the first NEXT that is not
    // Level_Benign.
    ctx.W50 = {};
    ctx.KDW50.setPhysical();
    while (ctx.ACCESS_KDW50.NEXT() == vsk::Level_Benign)
        rows.push_back(ctx.W50);
    return rows;
}

// A sum divided by a count, to 2 decimals, halves away from zero.
vsk::Decimal average(const vsk::Decimal &sum, qint64 count)
{
    if (count <= 0)
        return vsk::Decimal(0, 2);
    // Rounds by adding half the count before a truncating division, since (units*2 +
    // half*2)/(count*2) equals (units + half)/count. Example: 10.01 over 2 is 1001 units with half
    // 1, and 2004/4 = 501 gives 5.01; -10.01 gives -2004/4 = -501, or -5.01.
    const qint64 units = sum.rescaled(2).units();
    const qint64 half = units >= 0 ? count / 2 : -(count / 2);
    return vsk::Decimal((units * 2 + half * 2) / (count * 2), 2);
}

} // namespace

QString graphMonthName(int month)
{
    static const char *const names[] = {"January", "February", "March", "April", "May", "June", "July",
                                        "August", "September", "October", "November", "December"};
    // Months outside 1 to 12 give an empty name; month 3 is looked up as "Month3" with "March" as
    // its default.
    if (month < 1 || month > 12)
        return QString();
    return graphText(QStringLiteral("Month%1").arg(month), QLatin1StringView(names[month - 1]));
}

// ---- the data queues, headings and names ----

GraphPlan planDayMonthGraph(ThreadContext &ctx, const QString &month, const QString &year, const QString &pointName)
{
    GraphPlan plan;
    plan.kind = GraphKind::DayMonth;
    plan.procedureName = QStringLiteral("DrawDayMonthGraph");
    plan.title = QStringLiteral("Day / Month Graph");
    // Each work row is one day: DAG numbers and labels the point, and JANMM is its only figure.
    for (const Kdw50Record &row : workRows(ctx)) {
        GraphPoint p;
        p.POINTNUMBER = row.DAG;
        p.RAINFIG[0] = row.JANMM;
        p.LABEL = QString::number(row.DAG);
        plan.queue.push_back(p);
    }
    // The month as a number, so "03" is March too.
    plan.heading = graphText("DayMonthHeading", "Rainfall for %1 %2 - %3")
                       .arg(graphMonthName(numberOf(month)), year, pointName.trimmed())
                       .left(50);
    plan.xName = graphText("Days", "Days");
    plan.yName = QStringLiteral("Mm");
    plan.descriptions = {QString()};
    return plan;
}

GraphPlan planMonthsYearGraph(ThreadContext &ctx, const QString &firstYear, const QString &pointName, quint16 years,
                              const QString &firstMonth)
{
    GraphPlan plan;
    plan.kind = GraphKind::MonthsYear;
    plan.procedureName = QStringLiteral("DrawMonthsYearGraph");
    plan.title = QStringLiteral("Day / Month Graph");
    plan.descriptions.assign(6, QString());
    const int y = numberOf(firstYear);
    const int s = numberOf(firstMonth);
    // The work rows are the seasons, each with its twelve months.
    for (const Kdw50Record &row : workRows(ctx)) {
        // A row's set is its year's offset from the first year plus one: first year 2001 and JAAR
        // 2003 give set 3. Rows before the first year, past the fifth set or past `years` are
        // skipped.
        const int k = row.JAAR - y + 1;
        if (k < 1 || k > 5 || k > years)
            continue;
        const int seasonYear = y + k - 1;
        // A season that starts after January spans two years: first month 7 gives "2003-2004",
        // first month 1 gives just "2003".
        plan.descriptions[size_t(k - 1)] =
            QString::number(seasonYear) + (s > 1 ? QLatin1Char('-') + QString::number(seasonYear + 1) : QString());
        for (int m = 1; m <= 12; ++m) {
            // The twelve month points are made by the first row used; later rows only fill in
            // their own set.
            if (plan.queue.size() < size_t(m)) {
                GraphPoint p;
                p.POINTNUMBER = m;
                // Labels count calendar months from the first month: with first month 7, point 1
                // is 7, point 6 is 12 and point 7 wraps to 1.
                int calendar = s - 1 + m;
                if (calendar > 12)
                    calendar -= 12;
                p.LABEL = QString::number(calendar);
                plan.queue.push_back(p);
            }
            plan.queue[size_t(m - 1)].RAINFIG[size_t(k - 1)] = row.*kKdw50Columns[size_t(m - 1)];
        }
    }
    // The sixth figure is the five season figures added up and divided by `years`; years 0 gives
    // 0.00 through average.
    for (GraphPoint &p : plan.queue) {
        vsk::Decimal sum;
        for (int k = 0; k < 5; ++k)
            sum += p.RAINFIG[size_t(k)];
        p.RAINFIG[5] = average(sum, years);
    }
    plan.descriptions[5] = graphText("Average", "Ave");
    // The last year is the first year plus years minus one: 2001 with 3 years gives 2003.
    plan.heading = graphText("MonthsYearHeading", "Rainfall for %1 to %2 - %3")
                       .arg(firstYear, QString::number(y + years - 1), pointName.trimmed())
                       .left(50);
    plan.xName = graphText("Months", "Months");
    plan.yName = QStringLiteral("Mm");
    return plan;
}

GraphPlan planYearGraph(ThreadContext &ctx, quint16 years, const QString &firstYear, const QString &pointName,
                        const QString &startMonth, const QString &endMonth)
{
    GraphPlan plan;
    plan.kind = GraphKind::Year;
    plan.procedureName = QStringLiteral("DrawYearGraph");
    plan.title = QStringLiteral("Year Graph");
    // Each work row is a season; its total is the season's rain.
    for (const Kdw50Record &row : workRows(ctx)) {
        GraphPoint p;
        p.POINTNUMBER = row.JAAR;
        p.RAINFIG[0] = row.JAARTOT;
        // Labels are the year's last two digits with a leading zero: 2005 gives "05".
        p.LABEL = QStringLiteral("%1").arg(row.JAAR % 100, 2, 10, QLatin1Char('0'));
        plan.queue.push_back(p);
    }
    const int y = numberOf(firstYear);
    // A season that starts in a month other than January ends in the next year: first year 2001, 3
    // years and start month 7 give 2004, while start month 1 gives 2003.
    const int endYear = numberOf(startMonth) != 1 ? y + years : y + years - 1;
    plan.heading = graphText("YearHeading", "Rainfall for %1/%2 to %3/%4 - %5")
                       .arg(padded(startMonth, 2), firstYear, padded(endMonth, 2), QString::number(endYear),
                            pointName.trimmed())
                       .left(50);
    plan.xName = graphText("Years", "Years");
    plan.yName = QStringLiteral("Mm");
    plan.descriptions = {QString()};
    return plan;
}

GraphPlan planFiveDayGraph(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point,
                           quint16 firstPeriod, quint16 lastPeriod)
{
    GraphPlan plan;
    plan.kind = GraphKind::FiveDay;
    plan.procedureName = QStringLiteral("DrawFiveDayGraph");
    plan.title = QStringLiteral("Day / Month Graph");
    plan.descriptions.assign(5, QString());
    const int y = numberOf(firstYear);
    for (int j = 1; j <= std::min<int>(years, 5); ++j)
        plan.descriptions[size_t(j - 1)] = j == 1 ? firstYear.trimmed() : QString::number(y + j - 1);
    // One point per period, numbered from 1 whatever firstPeriod is; a lastPeriod below
    // firstPeriod gives an empty queue.
    for (int i = firstPeriod; i <= lastPeriod; ++i) {
        ctx.W50 = {};
        ctx.W50.DAG = uint16_t(i);
        // A period not found in KDW50 still gets a point, with the figures and label of a cleared
        // buffer.
        if (ctx.ACCESS_KDW50.TRYFETCH(W50_DAGKEY) != vsk::Level_Benign)
            ctx.W50 = {};
        GraphPoint p;
        p.POINTNUMBER = i - firstPeriod + 1;
        // Set j takes the j-th column of kKdw50Columns, so there are at most five sets however
        // many years are asked for.
        for (int j = 1; j <= std::min<int>(years, 5); ++j)
            p.RAINFIG[size_t(j - 1)] = ctx.W50.*kKdw50Columns[size_t(j - 1)];
        p.LABEL = ctx.W50.SORTFIELD.str().left(5);
        plan.queue.push_back(p);
    }
    plan.heading = graphText("FiveDayHeading", "5 Day periods for %1").arg(pointDescription(ctx, point)).left(50);
    plan.xName = graphText("Periods", "Periods");
    plan.yName = QStringLiteral("Mm");
    return plan;
}

// ---- the graph object ----

int DrawGraphObject::setCount() const
{
    // MonthsYear has its five seasons plus the average, FiveDay up to five years, and the others
    // one set.
    switch (m_plan.kind) {
    case GraphKind::MonthsYear: return 6;
    case GraphKind::FiveDay: return 5;
    case GraphKind::DayMonth:
    case GraphKind::Year: break;
    }
    return 1;
}

long DrawGraphObject::INIT(vsk::Graph *control, long graphType, double points)
{
    // The base INIT runs before the legend, font and label settings below, and its result is what
    // this INIT returns.
    const long result = GLOBALINSIGHT::INIT(control, graphType, points);
    const bool severalSets = m_plan.kind == GraphKind::MonthsYear || m_plan.kind == GraphKind::FiveDay;
    if (severalSets) {
        LEGENDPOSITION = 6;
        LEGENDSTACKED = 1;
        LEGENDTEXT = LEGENDVALUE = LEGENDPERCENT = 0;
    }
    BACKGROUNDCOLOR = QColor(192, 192, 192);
    LINEWIDTH = 1;
    HEADERFONT = QStringLiteral("Times New Roman");
    HEADERFONTHEIGHT = 8;
    LEGENDANGLE = 0;
    YFONTHEIGHT = 8;
    if (severalSets)
        XFONTANGLE = 0;
    else
        XFONTHEIGHT = 8;
    // A year graph shows every second x label; the others show every label.
    SHOWXLABELSEVERY = m_plan.kind == GraphKind::Year ? 2 : 1;
    AUTOXLABELS = m_plan.kind == GraphKind::DayMonth ? 1 : 0;
    // Sets are numbered from 1 to setCount; set 1 of the months-year and year graphs, and every
    // set of the five-day graph, get no point marks.
    for (long n = 1; n <= setCount(); ++n) {
        ADDITEM(n);
        // The line graph marks its points except where a set asks for none.
        if (m_plan.kind != GraphKind::DayMonth && (n == 1 || m_plan.kind == GraphKind::FiveDay))
            SETSETPOINTS(n, 0);
    }
    return result;
}

void DrawGraphObject::RESET(bool force)
{
    // The plan's texts are copied in on every RESET, before the base RESET runs.
    HEADERNAME = m_plan.heading;
    XAXISNAME = m_plan.xName;
    YAXISNAME = m_plan.yName;
    // Day-month and year points are put in point-number order; the sort is stable, so points with
    // equal numbers keep their read order.
    if (m_plan.kind == GraphKind::DayMonth || m_plan.kind == GraphKind::Year)
        std::stable_sort(m_plan.queue.begin(), m_plan.queue.end(),
                         [](const GraphPoint &a, const GraphPoint &b) { return a.POINTNUMBER < b.POINTNUMBER; });
    // Set descriptions are given before the base RESET; only the graphs with several sets have
    // them.
    if (m_plan.kind == GraphKind::MonthsYear || m_plan.kind == GraphKind::FiveDay)
        for (long n = 1; n <= setCount(); ++n)
            SETSETDESCRIPTION(n, m_plan.descriptions[size_t(n - 1)]);
    // The POINTS change below is made on what the base RESET leaves: POINTS 3 gives 2 × floor(2.5)
    // = 4, and POINTS 4 gives 2 × floor(3.0) = 6.
    GLOBALINSIGHT::RESET(force);
    // The year graph's line keeps an even points setting, halves going up.
    if (m_plan.kind == GraphKind::Year && TYPE == 2)
        POINTS = 2.0 * std::floor((POINTS + 1.0) / 2.0 + 0.5);
}

QString DrawGraphObject::RECORDLABEL() const
{
    // An m_current past the end of the queue gives an empty label.
    return m_current < m_plan.queue.size() ? m_plan.queue[m_current].LABEL : QString();
}

double DrawGraphObject::SETRECORDHIGH(long set)
{
    // Sets count from 1 and RAINFIG from 0; a set or record out of range gives 0.0.
    if (m_current >= m_plan.queue.size() || set < 1 || set > setCount())
        return 0.0;
    return m_plan.queue[m_current].RAINFIG[size_t(set - 1)].toDouble();
}

long DrawGraphObject::VALIDATERECORD(long set)
{
    // The base result is kept unless the season check below applies; set 6, the average, is never
    // left out by that check.
    const long kit = GLOBALINSIGHT::VALIDATERECORD(set);
    // A season that was not asked for has no description and is left out.
    if (m_plan.kind == GraphKind::MonthsYear && set >= 1 && set <= 5 && m_plan.descriptions[size_t(set - 1)].isEmpty())
        return 1;
    return kit;
}

// ---- the window ----

GraphWindow::GraphWindow(ThreadContext &ctx, GraphPlan plan, QWidget *parent)
    : CaptureWindow(ctx, plan.procedureName, kdl03Windows(), parent),
      m_plan(std::move(plan)), m_object(m_plan)
{
    setWindowTitle(m_plan.title);
    m_graph = new vsk::Graph(this);
    m_graph->setMinimumSize(320, 220);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    // Neither button is a default button, so Enter presses neither OK nor Close.
    for (QPushButton *b : {m_ok, m_close}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_graph, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_status);

    m_controls.setWindow(this);
    m_controls.add(m_graph, QStringLiteral("?Graph"), vsk::CT_REGION);
    m_controls.add(m_ok, QStringLiteral("?OkButton"), vsk::CT_BUTTON);
    m_controls.add(m_close, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL03"), m_plan.procedureName, QStringLiteral("QuickWindow"));
    // The default size is set before the stored settings are fetched, so whatever FETCH applies
    // for this procedure name comes last.
    resize(760, 520);
    if (vsk::INICLASS *settings = kdl03CurrentSettings())
        settings->FETCH(m_plan.procedureName, this);

    // Run-time expressions of this thread can name the point the user clicked.
    vsk::Evaluator &names = m_ctx.evaluator;
    // The mark lets the destructor release exactly the names bound from here on.
    m_bindings = names.mark();
    vsk::ExprBinding pointNumber;
    pointNumber.type = vsk::ExprType::Decimal;
    pointNumber.get = [this] {
        // A point number that fromDouble cannot turn into an exact decimal reads as 0.
        return vsk::ExprValue::number(vsk::ExactDecimal::fromDouble(m_object.CLICKEDONPOINTNUMBER).value_or(vsk::ExactDecimal()));
    };
    // A value with no numeric reading is refused with false and leaves the point number unchanged.
    pointNumber.set = [this](const vsk::ExprValue &value) {
        const std::optional<vsk::ExactDecimal> n = value.numeric();
        if (!n)
            return false;
        m_object.CLICKEDONPOINTNUMBER = n->toDouble();
        return true;
    };
    names.bind(QStringLiteral("ThisGraph2:ClickedOnPointNumber"), std::move(pointNumber));
    names.bindText(QStringLiteral("ThisGraph2:ClickedOnPointName"), &m_object.CLICKEDONPOINTNAME, 255);
    names.bindInteger(QStringLiteral("ThisGraph2:ClickedOnSetNumber"), &m_object.CLICKEDONSETNUMBER);

    // Every window starts as a bar graph.
    m_object.INIT(m_graph, 1, 1.0);
    ThisMakeover.SETWINDOW(this);
    // RESET copies in the plan's heading, axis names and descriptions after INIT has added the
    // sets.
    m_object.RESET(false);
    // A graph type chosen from the popup menu resets the graph object, which draws anew.
    connect(m_graph, &vsk::Graph::typeChanged, this, [this] { m_object.RESET(false); });

    connect(m_graph, &vsk::Graph::pointHovered, m_status, [this](const QString &text) {
        if (text.isEmpty())
            m_status->clearMessage();
        else
            m_status->showMessage(text);
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    m_ctx.GLOBALRESPONSE = vsk::RequestCancelled;
}

GraphWindow::~GraphWindow()
{
    // The object is killed and the names released only after finish(); the bindings capture this,
    // so they are released before the window goes.
    finish();
    m_object.KILL();
    m_ctx.evaluator.release(m_bindings);
}

void GraphWindow::closeTables()
{
    // The tables were opened by the procedure, which closes them.
}

namespace {

// Opens the work table (and the points for the five-day heading), builds the plan, runs the
// window until it closes.
void drawGraph(ThreadContext &ctx, bool points, const std::function<GraphPlan()> &build)
{
    // The work table is opened before build() runs, since every plan function reads KDW50.
    ctx.RELATE_KDW50.OPEN();
    if (points)
        ctx.RELATE_KDL04.OPEN();
    {
        // Over the window that called it.
        GraphWindow window(ctx, build(), QApplication::activeWindow());
        // The window lives in its own scope, so its destructor releases the bindings and kills the
        // graph object before any table is closed.
        window.exec();
    }
    // Tables are closed in the reverse order of their opening.
    if (points)
        ctx.RELATE_KDL04.CLOSE();
    ctx.RELATE_KDW50.CLOSE();
}

} // namespace

void DRAWDAYMONTHGRAPH(ThreadContext &ctx, const QString &month, const QString &year, const QString &pointName)
{
    drawGraph(ctx, false, [&] { return planDayMonthGraph(ctx, month, year, pointName); });
}

void DRAWMONTHSYEARGRAPH(ThreadContext &ctx, const QString &firstYear, const QString &pointName, quint16 years,
                         const QString &firstMonth)
{
    drawGraph(ctx, false, [&] { return planMonthsYearGraph(ctx, firstYear, pointName, years, firstMonth); });
}

void DRAWYEARGRAPH(ThreadContext &ctx, quint16 years, const QString &firstYear, const QString &pointName,
                   const QString &startMonth, const QString &endMonth)
{
    drawGraph(ctx, false, [&] { return planYearGraph(ctx, years, firstYear, pointName, startMonth, endMonth); });
}

void DRAWFIVEDAYGRAPH(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point, quint16 firstPeriod,
                      quint16 lastPeriod)
{
    // Only the five-day graph passes true, so KDL04 is opened as well.
    drawGraph(ctx, true, [&] { return planFiveDayGraph(ctx, firstYear, years, point, firstPeriod, lastPeriod); });
}
