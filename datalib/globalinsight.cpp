/*
 * Connects graph objects to the graph component. INIT binds a control and resets the shared
 * settings. The derived object supplies sets and a record queue, and RESET turns the members into
 * a look, menu words and data and hands them to the control. Two signal connections write the
 * component's type changes and clicks back into TYPE and the CLICKEDON members; both capture this,
 * so they are cut in INIT, KILL and the destructor. Sets live in a map keyed by number, so look()
 * and data() walk them in ascending order.
 */
#include "datalib/globalinsight.h"

#include <QObject>
#include <QSignalBlocker>
#include <algorithm>

GLOBALINSIGHT::GLOBALINSIGHT() = default;

// The connections run in CONTROL's context and capture this, so they are cut here; otherwise a
// control that outlives the object could write into a destroyed one.
GLOBALINSIGHT::~GLOBALINSIGHT()
{
    QObject::disconnect(m_typeFollower);
    QObject::disconnect(m_clickFollower);
}

const std::vector<QColor> &GLOBALINSIGHT::palette1()
{
    // Strong colours that stay apart on white and on grey, and in print.
    static const std::vector<QColor> colours = {QColor(0, 0, 255),   QColor(255, 0, 0),   QColor(0, 150, 0),
                                                QColor(255, 140, 0), QColor(150, 0, 150), QColor(0, 150, 150),
                                                QColor(128, 64, 0),  QColor(128, 128, 128)};
    return colours;
}

// Resets the look members and the set list. INIT overrides several of these straight after, so
// only the values INIT leaves alone keep effect, such as XFONTANGLE, BACKGROUNDCOLOR and
// LINEWIDTH.
void GLOBALINSIGHT::setDefaults()
{
    LEGENDPOSITION = 0;
    LEGENDFONTHEIGHT = 10;
    LEGENDANGLE = 0;
    LEGENDSTACKED = 0;
    HEADERFONT.clear();
    HEADERFONTHEIGHT = XNAMEFONTHEIGHT = XFONTHEIGHT = YNAMEFONTHEIGHT = YFONTHEIGHT = DATAFONTHEIGHT = 10;
    XFONTANGLE = 0;
    BACKGROUNDCOLOR = Qt::white;
    SHOWXLABELSEVERY = 1;
    AUTOXLABELS = 0;
    LINEWIDTH = 1;
    DATASTYLE = AXISSTYLE = 0;
    m_sets.clear();
}

long GLOBALINSIGHT::INIT(vsk::Graph *control, long graphType, double points)
{
    CONTROL = control;
    TYPE = graphType;
    POINTS = points;
    setDefaults();
    // Earlier connections are cut first so that a second INIT does not leave two handlers writing
    // the same members.
    QObject::disconnect(m_typeFollower);
    QObject::disconnect(m_clickFollower);
    CLICKEDONPOINTNUMBER = 0;
    CLICKEDONPOINTNAME.clear();
    CLICKEDONSETNUMBER = 0;
    if (CONTROL) {
        // The type chosen from the popup menu is the graph's type from then on.
        m_typeFollower =
            QObject::connect(CONTROL, &vsk::Graph::typeChanged, CONTROL, [this](vsk::GraphType t) { TYPE = long(t); });
        m_clickFollower = QObject::connect(CONTROL, &vsk::Graph::pointClicked, CONTROL,
                                           [this](double number, const QString &name, int set) {
                                               CLICKEDONPOINTNUMBER = number;
                                               CLICKEDONPOINTNAME = name.left(255);
                                               CLICKEDONSETNUMBER = set;
                                           });
    }

    LEGENDPOSITION = 2;
    LEGENDFONTHEIGHT = 8;
    LEGENDANGLE = 0;
    LEGENDSTACKED = 0;
    // Data style 1 gives palette 1 in look(); axis style 29 gives the white plot and dotted grey
    // grid.
    SETSTYLE(1, 1);
    SETSTYLE(2, 29);
    HEADERFONTHEIGHT = 12;
    XNAMEFONTHEIGHT = XFONTHEIGHT = YNAMEFONTHEIGHT = YFONTHEIGHT = DATAFONTHEIGHT = 8;

    // The same words in every language.
    ZOOMINTEXT = QStringLiteral("Zoom In");
    ZOOMOUTTEXT = QStringLiteral("Zoom Out");
    CYCLESETSTEXT = QStringLiteral("Cycle Sets");
    DRILLDOWNTEXT = QStringLiteral("Drill Down");
    BACKUPTEXT = QStringLiteral("Back Up");
    GRAPHTYPETEXT = QStringLiteral("Graph Type");
    GRAPHTYPEBARTEXT = QStringLiteral("Bar");
    GRAPHTYPELINETEXT = QStringLiteral("Line");
    GRAPHTYPEPIETEXT = QStringLiteral("Pie");
    GRAPHTYPEGANTTTEXT = QStringLiteral("Gantt");
    GRAPHTYPEPARETOTEXT = QStringLiteral("Pareto");
    GRAPHTYPETIMETEXT = QStringLiteral("Time");
    COPYTEXT = QStringLiteral("Copy");
    SAVEASTEXT = QStringLiteral("Save As...");
    PRINTTEXT = QStringLiteral("Print Graph");
    return 0;
}

void GLOBALINSIGHT::SETSTYLE(long kind, long value)
{
    if (kind == 1)
        DATASTYLE = value;
    else if (kind == 2)
        AXISSTYLE = value;
}

void GLOBALINSIGHT::ADDITEM(long set)
{
    // operator[] inserts a set with an empty description and points 1 when the number is new; a
    // repeated number leaves the set as it was. The two setters below likewise create a set that
    // was never added.
    m_sets[set];
}

void GLOBALINSIGHT::SETSETDESCRIPTION(long set, const QString &description)
{
    m_sets[set].description = description;
}

void GLOBALINSIGHT::SETSETPOINTS(long set, long points)
{
    m_sets[set].points = points;
}

long GLOBALINSIGHT::VALIDATERECORD(long)
{
    return 0;
}

vsk::GraphLook GLOBALINSIGHT::look() const
{
    vsk::GraphLook l;
    l.heading = HEADERNAME;
    l.headingFont = HEADERFONT;
    l.headingFontHeight = int(HEADERFONTHEIGHT);
    l.xName = XAXISNAME;
    l.yName = YAXISNAME;
    l.xNameFontHeight = int(XNAMEFONTHEIGHT);
    l.xFontHeight = int(XFONTHEIGHT);
    l.xFontAngle = int(XFONTANGLE);
    l.yNameFontHeight = int(YNAMEFONTHEIGHT);
    l.yFontHeight = int(YFONTHEIGHT);
    l.dataFontHeight = int(DATAFONTHEIGHT);
    // Any position outside 0 to 3 falls to the right, so 4 and 6 both give Right.
    switch (LEGENDPOSITION) {
    case 0: l.legend = vsk::LegendSide::None; break;
    case 1: l.legend = vsk::LegendSide::Top; break;
    case 2: l.legend = vsk::LegendSide::Bottom; break;
    case 3: l.legend = vsk::LegendSide::Left; break;
    default: l.legend = vsk::LegendSide::Right; break;
    }
    l.legendFontHeight = int(LEGENDFONTHEIGHT);
    l.legendStacked = LEGENDSTACKED != 0;
    // Zero or negative settings are raised to 1.
    l.showXLabelsEvery = int(std::max(1L, SHOWXLABELSEVERY));
    l.autoXLabels = AUTOXLABELS != 0;
    l.background = BACKGROUNDCOLOR;
    l.lineWidth = int(std::max(1L, LINEWIDTH));
    // Axis style 29: white planes, light grey dotted grid lines.
    if (AXISSTYLE == 29) {
        l.plotBackground = Qt::white;
        l.gridColor = QColor(192, 192, 192);
        l.gridStyle = Qt::DotLine;
    }
    if (DATASTYLE == 1)
        l.palette = palette1();
    // A line graph shows its points only where every drawn set asks for them, as large as the
    // graph's points setting makes them.
    l.showPoints = POINTS > 0;
    // Example: POINTS 0.5 with sets whose points are 1 and 0 gives no markers, because one set
    // turns them off.
    for (const auto &[n, s] : m_sets)
        if (s.points == 0)
            l.showPoints = false;
    // Six per unit of POINTS, never below 1: POINTS 1 gives 6 and POINTS 0.1 gives 1.
    l.markerSize = std::max(1.0, 6.0 * POINTS);
    return l;
}

// Only the copy, save, print and graph-type words for line, bar and Pareto reach the component.
vsk::GraphMenuTexts GLOBALINSIGHT::menuTexts() const
{
    vsk::GraphMenuTexts t;
    t.copy = COPYTEXT;
    t.saveAs = SAVEASTEXT;
    t.print = PRINTTEXT;
    t.graphType = GRAPHTYPETEXT;
    t.line = GRAPHTYPELINETEXT;
    t.bar = GRAPHTYPEBARTEXT;
    t.pareto = GRAPHTYPEPARETOTEXT;
    return t;
}

// GETRECORD comes before the label and value calls because those answer for the current record.
// Index k follows the same map order as d.sets, so each value lands in its own set. A non-zero
// VALIDATERECORD stores an empty value for that point.
vsk::GraphData GLOBALINSIGHT::data()
{
    vsk::GraphData d;
    const size_t records = RECORDS();
    for (const auto &[n, s] : m_sets) {
        vsk::GraphSet set;
        set.description = s.description;
        set.number = int(n);
        d.sets.push_back(set);
    }
    for (size_t i = 0; i < records; ++i) {
        GETRECORD(i);
        d.pointNumbers.push_back(double(i + 1));
        d.labels << RECORDLABEL();
        size_t k = 0;
        for (const auto &[n, s] : m_sets) {
            if (VALIDATERECORD(n) == 0)
                d.sets[k].values.emplace_back(SETRECORDHIGH(n));
            else
                d.sets[k].values.emplace_back(std::nullopt);
            ++k;
        }
    }
    // Marked left out only when there is at least one record and none gave the set a value; with
    // no records every set stays drawn.
    for (vsk::GraphSet &set : d.sets)
        set.leftOut = records > 0 && std::none_of(set.values.begin(), set.values.end(), [](const auto &v) { return v.has_value(); });
    return d;
}

void GLOBALINSIGHT::RESET(bool)
{
    if (!CONTROL)
        return;
    CONTROL->setLook(look());
    CONTROL->setMenuTexts(menuTexts());
    CONTROL->setData(data());
    // TYPE 2 maps to Line, 10 to Pareto and any other value to Bar.
    const vsk::GraphType type = TYPE == 2 ? vsk::GraphType::Line : TYPE == 10 ? vsk::GraphType::Pareto : vsk::GraphType::Bar;
    if (CONTROL->type() == type) {
        CONTROL->redraw();
        return;
    }
    // The type comes from here: nobody needs to hear of it.
    const QSignalBlocker quiet(CONTROL);
    CONTROL->setType(type);
}

void GLOBALINSIGHT::KILL()
{
    QObject::disconnect(m_typeFollower);
    QObject::disconnect(m_clickFollower);
    CONTROL = nullptr;
}
