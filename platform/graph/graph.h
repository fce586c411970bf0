#pragma once
// Our graph component: bar, line and Pareto graphs of numbered data sets, with a heading, axis
// names, a legend, a right-click menu (copy, save, print, graph type) and the pointed-at value for
// a status bar. Qt Charts draws it; nothing outside this folder sees Qt Charts, so it can be
// replaced.

#include <QColor>
#include <QPoint>
#include <QRectF>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPrinter;
class QMenu;

namespace vsk {

// The graph types, numbered as the graph windows number them.
enum class GraphType { Bar = 1, Line = 2, Pareto = 10 };

// One data set: a value per point, or none where the set has no value at that point. A set
// without a description is drawn but has no legend entry.
struct GraphSet {
    QString description;
    bool leftOut = false; // not drawn and not in the legend
    std::vector<std::optional<double>> values;
    int number = 0; // the set's own number (its colour, what a click names); 0: its place from 1
};

// The points along the X axis, in the order they are drawn (Pareto reorders them).
struct GraphData {
    std::vector<double> pointNumbers;
    QStringList labels; // a label per point; with automatic labels the points are numbered 1, 2, ...
    std::vector<GraphSet> sets;
};

enum class LegendSide { None, Top, Bottom, Left, Right };

// How the graph looks. Font heights are in points.
struct GraphLook {
    QString heading;
    QString headingFont;
    int headingFontHeight = 12;
    QString xName;
    QString yName;
    int xNameFontHeight = 8;
    int xFontHeight = 8;
    int xFontAngle = 0;
    int yNameFontHeight = 8;
    int yFontHeight = 8;
    int dataFontHeight = 8;
    LegendSide legend = LegendSide::Right;
    int legendFontHeight = 8;
    bool legendStacked = false; // entries one under the other
    int showXLabelsEvery = 1;
    bool autoXLabels = false;
    QColor background = Qt::white;
    QColor plotBackground = Qt::white;
    QColor gridColor = QColor(192, 192, 192);
    Qt::PenStyle gridStyle = Qt::DotLine;
    int lineWidth = 1;
    bool showPoints = true; // markers on the points of a line graph
    qreal markerSize = 6;   // their size in pixels, as the chart takes it
    // The sets' colours by set number: set n takes colour n, from the first again after the
    // last. Empty: the chart's own colours.
    std::vector<QColor> palette;
};

// The right-click menu's words.
struct GraphMenuTexts {
    QString copy = QStringLiteral("Copy");
    QString saveAs = QStringLiteral("Save As...");
    QString print = QStringLiteral("Print Graph");
    QString graphType = QStringLiteral("Graph Type");
    QString line = QStringLiteral("Line");
    QString bar = QStringLiteral("Bar");
    QString pareto = QStringLiteral("Pareto");
};

// What a graph of the current type draws: the points in drawing order, their shown labels
// (blank where a label is skipped), the drawn sets, and for Pareto the cumulative percentages.
struct GraphDrawing {
    std::vector<size_t> order; // indexes into GraphData's points
    QStringList labels;
    QStringList names; // each point's label, also where the axis skips it
    struct Set {
        QString description;
        int number = 0;
        std::vector<std::optional<double>> values;
    };
    std::vector<Set> sets;
    std::vector<double> cumulativePercent;
};

GraphDrawing layOut(const GraphData &data, const GraphLook &look, GraphType type);

class Graph : public QWidget {
    Q_OBJECT
public:
    explicit Graph(QWidget *parent = nullptr);
    ~Graph() override;

    void setLook(const GraphLook &look);
    const GraphLook &look() const { return m_look; }
    void setData(GraphData data);
    const GraphData &data() const { return m_data; }
    void setMenuTexts(const GraphMenuTexts &texts);
    const GraphMenuTexts &menuTexts() const { return m_texts; }
    // Draws the same points in another type; the data are not asked for again. typeChanged
    // follows only a change.
    void setType(GraphType type);
    GraphType type() const { return m_type; }
    // Draws the graph anew from its look, data and type (a hidden graph when it is next shown).
    void redraw();

    GraphDrawing drawing() const { return layOut(m_data, m_look, m_type); }
    // The X axis's labels as the shown graph has them, one per point.
    QStringList axisLabels() const;
    // What the shown graph has drawn: its legend's entries as they stand (each text as drawn,
    // where it is in the graph's coordinates), each drawn set's colour, the plot area, and where a point of a drawn set
    // lies (the middle of its bar, or the point of its line).
    struct LegendEntry {
        QString text;
        QColor colour;
        QRectF rect;
    };
    std::vector<LegendEntry> legendEntries() const;
    std::vector<QColor> setColours() const;
    QRectF plotArea() const;
    QPoint pointPosition(size_t set, size_t point) const;
    // The graph drawn at `size` on an image of its own.
    QImage render(QSize size) const;

    bool copyToClipboard();
    // Writes PNG or PDF, by the name's extension, under a temporary name renamed when complete.
    bool saveTo(const QString &path, QString *error = nullptr);
    // Asks for a file name through the message interface, then saves; a failure is shown.
    void saveAs();
    // One landscape page.
    bool print(QPrinter &printer);
    // The print dialog (replaceable), then print().
    void printGraph();
    std::function<bool(QPrinter &printer, QWidget *parent)> choosePrinter;

    // The right-click menu, built anew from the menu texts each time.
    QMenu *createMenu(QWidget *parent);

Q_SIGNALS:
    // "name: value" of the point under the pointer; empty when it leaves.
    void pointHovered(const QString &text);
    // A point pressed with a mouse button: its number (its place in the data, from 1), its
    // name and the number of its set.
    void pointClicked(double pointNumber, const QString &name, int setNumber);
    void typeChanged(vsk::GraphType type);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class View;
    GraphData m_data;
    GraphLook m_look;
    GraphMenuTexts m_texts;
    GraphType m_type = GraphType::Bar;
    View *m_view = nullptr;
    bool m_stale = true;
};

} // namespace vsk
