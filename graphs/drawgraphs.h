#pragma once
// The four draw procedures of the graphs: each reads its parameter window's work table into a
// data queue, builds the heading and axis names, and shows the graph in a window of its own with
// "&OK" and "&Close"; the graph's right-click menu copies, saves, prints it and switches between
// bar, line and Pareto.

#include "controls/controls.h"
#include "datalib/capturewindow.h"
#include "datalib/globalinsight.h"
#include "storage/values.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStatusBar;
class ThreadContext;

// One point along the X axis. The values are kept whole, wider than any day, month or season
// can need, so nothing is cut.
struct GraphPoint {
    qint32 POINTNUMBER = 0;
    std::array<vsk::Decimal, 8> RAINFIG{};
    QString LABEL;
};

enum class GraphKind { DayMonth, MonthsYear, Year, FiveDay };

// What a draw procedure builds from the work table before its window opens.
struct GraphPlan {
    GraphKind kind = GraphKind::DayMonth;
    QString procedureName;
    QString title;
    std::vector<GraphPoint> queue;
    QString heading;
    QString xName;
    QString yName;
    std::vector<QString> descriptions; // one per data set
};

GraphPlan planDayMonthGraph(ThreadContext &ctx, const QString &month, const QString &year, const QString &pointName);
GraphPlan planMonthsYearGraph(ThreadContext &ctx, const QString &firstYear, const QString &pointName, quint16 years,
                              const QString &firstMonth);
GraphPlan planYearGraph(ThreadContext &ctx, quint16 years, const QString &firstYear, const QString &pointName,
                        const QString &startMonth, const QString &endMonth);
GraphPlan planFiveDayGraph(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point,
                           quint16 firstPeriod, quint16 lastPeriod);

// The month's name in the current language ("" for anything but 1 to 12).
QString graphMonthName(int month);

// The graph object of a draw window: the shared graph class with the settings, sets and
// labels of its graph.
class DrawGraphObject : public GLOBALINSIGHT {
public:
    explicit DrawGraphObject(GraphPlan &plan) : m_plan(plan) {}
    long INIT(vsk::Graph *control, long graphType, double points) override;
    void RESET(bool force) override;
    size_t RECORDS() const override { return m_plan.queue.size(); }
    void GETRECORD(size_t index) override { m_current = index; }
    QString RECORDLABEL() const override;
    double SETRECORDHIGH(long set) override;
    long VALIDATERECORD(long set) override;

    int setCount() const;

private:
    GraphPlan &m_plan;
    size_t m_current = 0;
};

class GraphWindow : public CaptureWindow {
    Q_OBJECT
public:
    GraphWindow(ThreadContext &ctx, GraphPlan plan, QWidget *parent = nullptr);
    ~GraphWindow() override;

    vsk::ControlList &controls() { return m_controls; }
    vsk::Graph *graph() const { return m_graph; }
    DrawGraphObject &graphObject() { return m_object; }
    const GraphPlan &plan() const { return m_plan; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *closeButton() const { return m_close; }
    QStatusBar *statusBar() const { return m_status; }

protected:
    void closeTables() override;

private:
    GraphPlan m_plan;
    DrawGraphObject m_object;
    vsk::ControlList m_controls;
    vsk::Graph *m_graph = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_close = nullptr;
    QStatusBar *m_status = nullptr;
    int m_bindings = 0; // the thread's names before this window bound its own
};

// The procedures: each runs its window on the caller's context until it closes.
void DRAWDAYMONTHGRAPH(ThreadContext &ctx, const QString &month, const QString &year, const QString &pointName);
void DRAWMONTHSYEARGRAPH(ThreadContext &ctx, const QString &firstYear, const QString &pointName, quint16 years,
                         const QString &firstMonth);
void DRAWYEARGRAPH(ThreadContext &ctx, quint16 years, const QString &firstYear, const QString &pointName,
                   const QString &startMonth, const QString &endMonth);
void DRAWFIVEDAYGRAPH(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point, quint16 firstPeriod,
                      quint16 lastPeriod);
