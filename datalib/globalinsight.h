#pragma once
// The one graph class of the system: every graph object derives from it, so that all graphs share
// the legend, the style, the font heights and the popup menu's words. It holds the graph's
// settings under their usual names and draws through our graph component (graph/graph.h).
// The data come from the derived object: it positions its queue on a record and answers the
// value of each set there.

#include "graph/graph.h"

#include <QColor>
#include <QMetaObject>
#include <QString>
#include <map>
#include <vector>

class GLOBALINSIGHT {
public:
    GLOBALINSIGHT();
    virtual ~GLOBALINSIGHT();
    GLOBALINSIGHT(const GLOBALINSIGHT &) = delete;
    GLOBALINSIGHT &operator=(const GLOBALINSIGHT &) = delete;

    // Takes the graph control, the starting graph type (1 bar, 2 line, 10 Pareto) and the points
    // setting, sets the component's defaults and then the shared settings. Returns 0.
    virtual long INIT(vsk::Graph *control, long graphType, double points);
    // Hands the component the heading, names, look and points, and draws.
    virtual void RESET(bool force);
    virtual void KILL();

    // The kind 1 (data) and kind 2 (axis) presets.
    void SETSTYLE(long kind, long value);

    // A data set n of the graph (drawn in the order of their numbers).
    void ADDITEM(long set);
    void SETSETDESCRIPTION(long set, const QString &description);
    void SETSETPOINTS(long set, long points);

    // The queue the points come from: the number of records, and positioning on one.
    virtual size_t RECORDS() const = 0;
    virtual void GETRECORD(size_t index) = 0;
    // The current record's X label and the value of a set there.
    virtual QString RECORDLABEL() const = 0;
    virtual double SETRECORDHIGH(long set) = 0;
    // Non-zero leaves the current record out of a set; a set left out of every record is not
    // drawn at all.
    virtual long VALIDATERECORD(long set);

    vsk::Graph *CONTROL = nullptr;
    long TYPE = 1;
    // The size of the points a line graph marks, 1 the usual; 0 or less marks none.
    double POINTS = 1.0;

    // The point the user last pressed a mouse button on: its number along the X axis (from 1),
    // its name and its set (0 before any).
    double CLICKEDONPOINTNUMBER = 0;
    QString CLICKEDONPOINTNAME; // 255 characters at most
    long CLICKEDONSETNUMBER = 0;

    long LEGENDPOSITION = 0; // 0 none, 1 top, 2 bottom, 3 left, 4 or 6 right
    long LEGENDFONTHEIGHT = 8;
    long LEGENDANGLE = 0;
    long LEGENDSTACKED = 0;
    long LEGENDTEXT = 1;
    long LEGENDVALUE = 0;
    long LEGENDPERCENT = 0;
    QString HEADERFONT;
    long HEADERFONTHEIGHT = 10;
    long XNAMEFONTHEIGHT = 10;
    long XFONTHEIGHT = 10;
    long XFONTANGLE = 0;
    long YNAMEFONTHEIGHT = 10;
    long YFONTHEIGHT = 10;
    long DATAFONTHEIGHT = 10;
    QString HEADERNAME;
    QString XAXISNAME;
    QString YAXISNAME;

    QColor BACKGROUNDCOLOR = Qt::white;
    long SHOWXLABELSEVERY = 1;
    long AUTOXLABELS = 0;
    long LINEWIDTH = 1;
    long DATASTYLE = 0; // 1: the sets take their colours from palette 1
    long AXISSTYLE = 0;

    QString ZOOMINTEXT;
    QString ZOOMOUTTEXT;
    QString CYCLESETSTEXT;
    QString DRILLDOWNTEXT;
    QString BACKUPTEXT;
    QString GRAPHTYPETEXT;
    QString GRAPHTYPEBARTEXT;
    QString GRAPHTYPELINETEXT;
    QString GRAPHTYPEPIETEXT;
    QString GRAPHTYPEGANTTTEXT;
    QString GRAPHTYPEPARETOTEXT;
    QString GRAPHTYPETIMETEXT;
    QString COPYTEXT;
    QString SAVEASTEXT;
    QString PRINTTEXT;

    // The colours of data style 1, set 1 first.
    static const std::vector<QColor> &palette1();

    // The component's look and menu as the members above make them.
    vsk::GraphLook look() const;
    vsk::GraphMenuTexts menuTexts() const;
    // The points of every set, read from the queue.
    vsk::GraphData data();

private:
    // The component's own defaults, before the shared settings.
    void setDefaults();
    struct SetState {
        QString description;
        long points = 1;
    };
    std::map<long, SetState> m_sets;
    QMetaObject::Connection m_typeFollower;
    QMetaObject::Connection m_clickFollower;
};
