/*
 * Draws data sets over labelled points as a line, bar or Pareto chart, and copies, saves and
 * prints the result. layOut turns the data and look into a drawing: point order, labels, sets and
 * cumulative percentages. buildChart turns that drawing into a new QChart with axes, series, a
 * legend, and hover and press callbacks. Graph shows the chart in a chart view and rebuilds it on
 * redraw, while copy, save and print build their own chart and paint it through a temporary scene.
 * The widget's queries for axis labels, legend entries, colours, plot area and point positions
 * read the chart being shown.
 */
#include "graph/graph.h"

#include "messages/messages.h"
#include "report/printerpagewriter.h"
#include "storage/savefile.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsLayoutItem>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSet>
#include <QShowEvent>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace vsk {

namespace {

// The size a graph is laid out at before it is scaled onto a page or an image of another size.
constexpr QSize kPageLayoutSize(1100, 760);

// The Pareto graph's cumulative line, which is no data set.
constexpr char kCumulative[] = "cumulative";

// Starts from the application font. A size below 1 point becomes 1, and an empty family keeps the
// application's.
QFont fontOf(int points, const QString &family = QString())
{
    QFont f = QApplication::font();
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPointSize(std::max(1, points));
    return f;
}

// Values show with two decimals, e.g. 12.5 as "12.50".
QString valueText(double v)
{
    return QString::number(v, 'f', 2);
}

// Category names must differ and must not be empty; labels that repeat (or are skipped, hence
// blank) are told apart by trailing zero-width spaces, which do not show.
QStringList distinctCategories(const QStringList &labels)
{
    // E.g. "A", "", "A", "" become "A", one zero-width space, "A" with one zero-width space, and
    // two zero-width spaces, because the second blank meets the first.
    QStringList out;
    QSet<QString> seen;
    for (QString l : labels) {
        if (l.isEmpty()) // the axis takes no empty category
            l = QChar(0x200B);
        while (seen.contains(l))
            l += QChar(0x200B);
        seen.insert(l);
        out << l;
    }
    return out;
}

Qt::Alignment alignmentOf(LegendSide side)
{
    switch (side) {
    case LegendSide::Top: return Qt::AlignTop;
    case LegendSide::Bottom: return Qt::AlignBottom;
    case LegendSide::Left: return Qt::AlignLeft;
    case LegendSide::Right:
    case LegendSide::None: break;
    }
    return Qt::AlignRight;
}

// Set numbers start at 1, and numbers below 1 count as 1. They wrap round the palette: with three
// colours, set 4 takes the first. An empty palette gives an invalid colour, which callers take as
// keeping the chart's own colour.
QColor colourOf(const GraphLook &look, int setNumber)
{
    if (look.palette.empty())
        return QColor();
    const size_t n = look.palette.size();
    return look.palette[(size_t(std::max(1, setNumber)) - 1) % n];
}

// What the chart tells the graph: the point under the pointer, and a point pressed (its place in
// the drawing and the drawn set).
struct ChartEvents {
    // Both default to doing nothing, so charts built for copying, saving and printing need no
    // callbacks.
    std::function<void(const QString &)> hover = [](const QString &) {};
    std::function<void(size_t point, size_t set)> press = [](size_t, size_t) {};
};

// The part of a detached legend its shown entries take, in the legend's coordinates, and the
// size of its largest entry.
std::pair<QRectF, QSizeF> entriesRect(QLegend *legend)
{
    // Walks the legend's visible items depth first. A layout item counts as one entry and is not
    // searched further; any other item is searched for entries inside it.
    QRectF out;
    QSizeF largest;
    std::function<void(QGraphicsItem *)> visit = [&](QGraphicsItem *item) {
        for (QGraphicsItem *child : item->childItems()) {
            if (!child->isVisible())
                continue;
            if (dynamic_cast<QGraphicsLayoutItem *>(child)) { // an entry
                const QRectF r = child->mapRectToItem(legend, child->boundingRect());
                out = out.united(r);
                largest = largest.expandedTo(r.size());
            } else {
                visit(child);
            }
        }
    };
    visit(legend);
    return {out, largest};
}

// Entries one under the other (stacked) or side by side. The chart lays a legend out across at
// the top and bottom and down at the sides; any other way the legend is laid out beside the
// chart's own layout, with room made for it in the chart's margins.
void arrangeLegend(QChart *chart, const GraphLook &look)
{
    QLegend *legend = chart->legend();
    const bool across = look.legend == LegendSide::Top || look.legend == LegendSide::Bottom;
    legend->setAlignment(alignmentOf(look.legend));
    // The chart's own layout already gives stacked entries at a side and side-by-side entries at
    // the top or bottom, so only the other two cases are detached and placed here.
    if (look.legendStacked != across)
        return;
    // Detached, a legend aligned left flows down and one aligned at the top flows across, each
    // onto a next column or row only where its rectangle ends.
    legend->setAlignment(look.legendStacked ? Qt::AlignLeft : Qt::AlignTop);
    legend->detachFromChart();
    const QMargins base = chart->margins();
    const LegendSide side = look.legend;
    // Runs now and after every change of the chart's geometry. It measures the entries, widens the
    // margin on the legend's side by their size plus the gap, and centres the legend along that
    // side.
    auto place = [chart, legend, base, side] {
        constexpr qreal gap = 6;
        const QRectF area = chart->rect();
        // Laid out in the whole chart first, so nothing wraps; then as large as its entries.
        legend->setGeometry(QRectF(QPointF(0, 0), QSizeF(std::max<qreal>(area.width(), 2000), std::max<qreal>(area.height(), 2000))));
        const auto [used, largest] = entriesRect(legend);
        // One pixel is added past the rounded-up far edge of the entries, e.g. entries ending at
        // 240.3 across give a width of 242.
        const QSizeF size(std::ceil(used.right()) + 1, std::ceil(used.bottom()) + 1);
        // The legend starts a new row (column) where one more entry as large as the last
        // would not fit, and cuts an entry's text to what its width leaves: room for one more
        // entry each way keeps the entries whole and as laid out. Nothing is drawn in it.
        const QSizeF room(size.width() + largest.width(), size.height() + largest.height());
        // Margins grow from those the chart had before detaching, so repeated runs do not add up.
        // E.g. a left legend 120 wide gives a left margin 126 larger than the base.
        QMargins margins = base;
        QPointF at;
        switch (side) {
        case LegendSide::Top:
            margins.setTop(base.top() + int(size.height() + gap));
            at = QPointF(area.center().x() - size.width() / 2, area.top() + gap / 2);
            break;
        case LegendSide::Bottom:
            margins.setBottom(base.bottom() + int(size.height() + gap));
            at = QPointF(area.center().x() - size.width() / 2, area.bottom() - size.height() - gap / 2);
            break;
        case LegendSide::Left:
            margins.setLeft(base.left() + int(size.width() + gap));
            at = QPointF(area.left() + gap / 2, area.center().y() - size.height() / 2);
            break;
        case LegendSide::Right:
        case LegendSide::None:
            margins.setRight(base.right() + int(size.width() + gap));
            at = QPointF(area.right() - size.width() - gap / 2, area.center().y() - size.height() / 2);
            break;
        }
        if (chart->margins() != margins)
            chart->setMargins(margins);
        // The geometry set here exceeds the margin made for it by one entry each way.
        legend->setGeometry(QRectF(at, room));
        legend->update();
    };
    // The legend is the connection's context, so the placing stops once the legend is destroyed.
    QObject::connect(chart, &QGraphicsWidget::geometryChanged, legend, place);
    place();
}

// Builds a chart of the drawing.
QChart *buildChart(const GraphData &data, const GraphLook &look, GraphType type, const ChartEvents &events)
{
    // The chart is returned without an owner; Graph's view takes it over, and other callers delete
    // it themselves.
    const GraphDrawing d = layOut(data, look, type);
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(look.heading);
    chart->setTitleFont(fontOf(look.headingFontHeight, look.headingFont));
    chart->setBackgroundBrush(look.background);
    chart->setPlotAreaBackgroundBrush(look.plotBackground);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setDropShadowEnabled(false);

    auto *x = new QBarCategoryAxis;
    // The categories go through distinctCategories, since the axis needs names that differ and are
    // not empty.
    x->setCategories(distinctCategories(d.labels));
    x->setTitleText(look.xName);
    x->setTitleFont(fontOf(look.xNameFontHeight));
    x->setLabelsFont(fontOf(look.xFontHeight));
    x->setLabelsAngle(look.xFontAngle);
    // A label a little wider than its category is shown whole, never cut to "...".
    x->setTruncateLabels(false);
    x->setGridLinePen(QPen(look.gridColor, 1, look.gridStyle));
    chart->addAxis(x, Qt::AlignBottom);

    auto *y = new QValueAxis;
    y->setTitleText(look.yName);
    y->setTitleFont(fontOf(look.yNameFontHeight));
    y->setLabelsFont(fontOf(look.yFontHeight));
    y->setGridLinePen(QPen(look.gridColor, 1, look.gridStyle));
    chart->addAxis(y, Qt::AlignLeft);

    // The range starts at 0 each way, so the y axis always includes zero; missing values stay out
    // of it.
    double low = 0, high = 0;
    for (const GraphDrawing::Set &s : d.sets)
        for (const auto &v : s.values)
            if (v) {
                low = std::min(low, *v);
                high = std::max(high, *v);
            }

    QLegend *legend = chart->legend();
    legend->setFont(fontOf(look.legendFontHeight));
    // A set without a description is drawn but has no entry in the legend.
    auto showInLegend = [legend](QAbstractSeries *series, int index, const QString &description) {
        const QList<QLegendMarker *> markers = legend->markers(series);
        if (index < markers.size())
            markers[index]->setVisible(!description.isEmpty());
    };

    const QStringList names = d.names;
    // Hover texts use the full point names, also where the axis leaves a label out.
    auto labelAt = [names](int i) { return i >= 0 && i < names.size() ? names[i] : QString(); };
    const auto hover = events.hover;
    const auto press = events.press;
    if (type == GraphType::Line) {
        for (size_t k = 0; k < d.sets.size(); ++k) {
            const GraphDrawing::Set &s = d.sets[k];
            auto *series = new QLineSeries;
            series->setName(s.description);
            // A point without a value is not appended, so the line runs straight from the point
            // before it to the one after.
            for (size_t i = 0; i < s.values.size(); ++i)
                if (s.values[i])
                    series->append(double(i), *s.values[i]);
            chart->addSeries(series);
            // After the chart's theme, which sets its own.
            series->setPointsVisible(look.showPoints);
            series->setMarkerSize(look.markerSize);
            // Without a palette the chart gives each set its colour as it is added.
            QPen pen = series->pen();
            pen.setWidth(look.lineWidth);
            if (const QColor c = colourOf(look, s.number); c.isValid())
                pen.setColor(c);
            series->setPen(pen);
            series->attachAxis(x);
            series->attachAxis(y);
            showInLegend(series, 0, s.description);
            const QString name = s.description;
            const std::vector<std::optional<double>> values = s.values;
            // Maps a pointer position back to a point index by rounding x, e.g. 2.4 to 2; a
            // position out of range gives none.
            auto pointOf = [count = values.size()](const QPointF &p) {
                const long i = std::lround(p.x());
                return i >= 0 && size_t(i) < count ? std::optional<size_t>(size_t(i)) : std::nullopt;
            };
            // E.g. set "Sales" at point "Mar" with 12.5 hovers "Sales Mar: 12.50". Leaving the
            // line, or a point without a value, clears the text.
            QObject::connect(series, &QLineSeries::hovered, series, [hover, name, labelAt, values, pointOf](const QPointF &p, bool on) {
                const std::optional<size_t> i = pointOf(p);
                if (!on || !i || !values[*i]) {
                    hover(QString());
                    return;
                }
                hover((name.isEmpty() ? QString() : name + QLatin1Char(' ')) + labelAt(int(*i)) + QStringLiteral(": ") +
                      valueText(*values[*i]));
            });
            // Reports the point's place in the drawing and the set's index k, which the press
            // handler in redraw maps back to the data.
            QObject::connect(series, &QLineSeries::pressed, series, [press, pointOf, k](const QPointF &p) {
                if (const std::optional<size_t> i = pointOf(p))
                    press(*i, k);
            });
        }
    } else {
        auto *series = new QBarSeries;
        for (const GraphDrawing::Set &s : d.sets) {
            auto *set = new QBarSet(s.description);
            for (const auto &v : s.values)
                *set << (v ? *v : 0.0);
            if (const QColor c = colourOf(look, s.number); c.isValid()) {
                set->setColor(c);
                set->setBorderColor(c.darker(150));
            }
            series->append(set);
        }
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
        for (size_t k = 0; k < d.sets.size(); ++k)
            showInLegend(series, int(k), d.sets[k].description);
        QObject::connect(series, &QBarSeries::hovered, series, [hover, labelAt](bool on, int i, QBarSet *set) {
            if (!on) {
                hover(QString());
                return;
            }
            hover((set->label().isEmpty() ? QString() : set->label() + QLatin1Char(' ')) + labelAt(i) +
                  QStringLiteral(": ") + valueText(set->at(i)));
        });
        // A set's index in the series is its index in the drawing, since the sets were appended in
        // that order.
        QObject::connect(series, &QBarSeries::pressed, series, [press, series](int i, QBarSet *set) {
            const qsizetype k = series->barSets().indexOf(set);
            if (i >= 0 && k >= 0)
                press(size_t(i), size_t(k));
        });
        // Pareto adds the cumulative percentage line on a second axis at the right, fixed to 0–100
        // with labels such as "50%". The line is named so setColours can pass it by, and its
        // legend marker is hidden.
        if (type == GraphType::Pareto && !d.cumulativePercent.empty()) {
            auto *percent = new QValueAxis;
            percent->setRange(0, 100);
            percent->setLabelFormat(QStringLiteral("%d%%"));
            percent->setLabelsFont(fontOf(look.yFontHeight));
            percent->setGridLineVisible(false);
            chart->addAxis(percent, Qt::AlignRight);
            auto *line = new QLineSeries;
            line->setObjectName(QLatin1String(kCumulative));
            for (size_t i = 0; i < d.cumulativePercent.size(); ++i)
                line->append(double(i), d.cumulativePercent[i]);
            chart->addSeries(line);
            // The line is black only with a palette; without one it keeps the colour the chart
            // gave it.
            if (!look.palette.empty())
                line->setPen(QPen(Qt::black, look.lineWidth));
            line->attachAxis(x);
            line->attachAxis(percent);
            for (QLegendMarker *m : legend->markers(line))
                m->setVisible(false);
        }
    }
    // A flat range, e.g. all values 0, gets 0 to 1, and applyNiceNumbers then moves the ends to
    // nice tick values.
    y->setRange(low, high > low ? high : low + 1);
    y->applyNiceNumbers();

    // The legend shows only when a side is chosen and at least one set has a description, and only
    // then does arrangeLegend run.
    const bool anyEntry =
        std::any_of(d.sets.begin(), d.sets.end(), [](const GraphDrawing::Set &s) { return !s.description.isEmpty(); });
    legend->setVisible(look.legend != LegendSide::None && anyEntry);
    if (look.legend != LegendSide::None && anyEntry)
        arrangeLegend(chart, look);
    return chart;
}

// Lays the chart out at `layout` size and paints it into `target` on `painter`.
void paintChart(QChart *chart, QPainter &painter, const QRectF &target, QSizeF layout)
{
    // The scene exists only for this painting. The chart is removed before the scene is destroyed,
    // because a scene deletes the items it still holds, and the chart belongs to the caller.
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), layout));
    scene.setSceneRect(QRectF(QPointF(0, 0), layout));
    // The aspect ratio is kept, so a target of another shape does not stretch the graph.
    scene.render(&painter, target, QRectF(QPointF(0, 0), layout), Qt::KeepAspectRatio);
    scene.removeItem(chart);
}

} // namespace

// Works in two orders: the data's own point indices, and the drawing order d.order, which is the
// identity except for Pareto. Every drawn list is in drawing order: names, labels, set values and
// cumulative percentages. d.order[k] gives the data index of drawn point k.
GraphDrawing layOut(const GraphData &data, const GraphLook &look, GraphType type)
{
    GraphDrawing d;
    const size_t points = data.pointNumbers.size();
    d.order.resize(points);
    std::iota(d.order.begin(), d.order.end(), size_t(0));
    std::vector<const GraphSet *> shown;
    for (const GraphSet &s : data.sets)
        if (!s.leftOut)
            shown.push_back(&s);
    // A set shorter than the point list has no value at the points past its end.
    auto valueOf = [](const GraphSet &s, size_t i) { return i < s.values.size() ? s.values[i] : std::nullopt; };

    // Totals add up the shown sets only, counting missing values as 0. They decide the Pareto
    // order and give its percentages.
    std::vector<double> totals(points, 0.0);
    for (size_t i = 0; i < points; ++i)
        for (const GraphSet *s : shown)
            totals[i] += valueOf(*s, i).value_or(0.0);
    // The sort is stable, so equal totals keep their data order: totals {3, 7, 7, 1} give order
    // {1, 2, 0, 3}.
    if (type == GraphType::Pareto)
        std::stable_sort(d.order.begin(), d.order.end(), [&](size_t a, size_t b) { return totals[a] > totals[b]; });

    const int every = std::max(1, look.showXLabelsEvery);
    for (size_t k = 0; k < points; ++k) {
        const size_t i = d.order[k];
        // Automatic labels are the 1-based data index, so after Pareto sorting they still name the
        // original point.
        QString label = look.autoXLabels ? QString::number(i + 1) : (qsizetype(i) < data.labels.size() ? data.labels[qsizetype(i)] : QString());
        d.names << label;
        // Every n-th label counts drawn positions: with showXLabelsEvery 3, positions 0, 3 and 6
        // keep their label, while names keep all of them.
        if (k % size_t(every) != 0)
            label.clear();
        d.labels << label;
    }
    for (const GraphSet *s : shown) {
        GraphDrawing::Set out;
        out.description = s->description;
        // A set without its own number takes its 1-based place in data.sets, counting left-out
        // sets too, so a set keeps its colour when others are hidden.
        out.number = s->number > 0 ? s->number : int(s - data.sets.data()) + 1;
        for (size_t i : d.order)
            out.values.push_back(valueOf(*s, i));
        d.sets.push_back(std::move(out));
    }
    if (type == GraphType::Pareto) {
        const double sum = std::accumulate(totals.begin(), totals.end(), 0.0);
        if (sum > 0) {
            double running = 0;
            // E.g. drawn totals 7, 7, 3, 1 (sum 18) give about 38.9, 77.8, 94.4 and 100. With no
            // positive sum the list stays empty and no line is drawn.
            for (size_t i : d.order) {
                running += totals[i];
                d.cumulativePercent.push_back(running * 100.0 / sum);
            }
            d.cumulativePercent.back() = 100.0; // no rounding left over at the end
        }
    }
    return d;
}

// With Qt::NoContextMenu the view leaves context menu events to its parent, so they reach
// Graph::contextMenuEvent.
class Graph::View : public QChartView {
public:
    explicit View(Graph *graph) : QChartView(graph), m_graph(graph)
    {
        setRenderHint(QPainter::Antialiasing);
        setContextMenuPolicy(Qt::NoContextMenu); // the graph's own menu
    }

private:
    Graph *m_graph;
};

Graph::Graph(QWidget *parent) : QWidget(parent), m_view(new View(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The default asks through a print dialog. A caller can replace it, or empty it to print
    // without asking.
    choosePrinter = [](QPrinter &printer, QWidget *window) {
        QPrintDialog dialog(&printer, window);
        return dialog.exec() == QDialog::Accepted;
    };
    // The widget is not visible yet, so this only marks the graph stale, and the first show draws
    // it.
    redraw();
}

Graph::~Graph() = default;

// setLook, setData and setMenuTexts only store their argument; the chart shown changes at the next
// redraw or setType.
void Graph::setLook(const GraphLook &look)
{
    m_look = look;
}

void Graph::setData(GraphData data)
{
    m_data = std::move(data);
}

void Graph::setMenuTexts(const GraphMenuTexts &texts)
{
    m_texts = texts;
}

// Always redraws, but emits typeChanged only for a different type.
void Graph::setType(GraphType type)
{
    const bool changed = type != m_type;
    m_type = type;
    redraw();
    if (changed)
        Q_EMIT typeChanged(type);
}

void Graph::redraw()
{
    // Nobody sees a hidden graph: it is drawn when it shows (copy, save and print draw their own).
    m_stale = true;
    if (!isVisible())
        return;
    m_stale = false;
    QChart *old = m_view->chart();
    ChartEvents events;
    events.hover = [this](const QString &text) { Q_EMIT pointHovered(text); };
    // The drawing the chart was built from names the pressed point.
    events.press = [this, d = drawing()](size_t point, size_t set) {
        if (point >= d.order.size() || set >= d.sets.size())
            return;
        const size_t i = d.order[point];
        // Points beyond pointNumbers get their 1-based data index as their number.
        const double number = i < m_data.pointNumbers.size() ? m_data.pointNumbers[i] : double(i + 1);
        Q_EMIT pointClicked(number, d.names.value(qsizetype(point)), d.sets[set].number);
    };
    m_view->setChart(buildChart(m_data, m_look, m_type, events));
    // The view gets the new chart before the old one is deleted; setChart releases the old chart
    // without deleting it.
    delete old;
}

// Category names with the zero-width spaces of distinctCategories removed, so blanks read as empty
// again and repeated labels read alike.
QStringList Graph::axisLabels() const
{
    QStringList out;
    if (!m_view->chart())
        return out;
    for (QAbstractAxis *axis : m_view->chart()->axes(Qt::Horizontal))
        if (auto *categories = qobject_cast<QBarCategoryAxis *>(axis))
            for (QString c : categories->categories())
                out << c.remove(QChar(0x200B));
    return out;
}

// Pairs the visible markers with the visible legend text items in the order a depth-first walk
// finds them. A marker without a text item keeps its label and an empty rect. Rectangles are
// mapped from the scene through the view into the graph's coordinates.
std::vector<Graph::LegendEntry> Graph::legendEntries() const
{
    std::vector<LegendEntry> out;
    QChart *chart = m_view->chart();
    if (!chart || !chart->legend()->isVisible())
        return out;
    QList<QLegendMarker *> markers = chart->legend()->markers();
    markers.removeIf([](QLegendMarker *m) { return !m->isVisible(); });
    // The entries' texts as the legend has laid them out, in its order.
    std::vector<const QGraphicsItem *> texts;
    std::function<void(const QGraphicsItem *)> visit = [&](const QGraphicsItem *item) {
        for (const QGraphicsItem *child : item->childItems()) {
            if (!child->isVisible())
                continue;
            if (dynamic_cast<const QGraphicsTextItem *>(child) || dynamic_cast<const QGraphicsSimpleTextItem *>(child))
                texts.push_back(child);
            visit(child);
        }
    };
    visit(chart->legend());
    for (qsizetype i = 0; i < markers.size(); ++i) {
        LegendEntry e;
        e.text = markers[i]->label();
        e.colour = markers[i]->brush().color();
        if (size_t(i) < texts.size()) {
            // The text as drawn: the legend cuts one that it has no room for.
            if (auto *rich = dynamic_cast<const QGraphicsTextItem *>(texts[size_t(i)]))
                e.text = rich->toPlainText();
            else if (auto *plain = dynamic_cast<const QGraphicsSimpleTextItem *>(texts[size_t(i)]))
                e.text = plain->text();
            const QRectF scene = texts[size_t(i)]->sceneBoundingRect();
            const QPolygon inView = m_view->mapFromScene(scene);
            e.rect = QRectF(inView.boundingRect().translated(m_view->viewport()->mapTo(this, QPoint(0, 0))));
        }
        out.push_back(e);
    }
    return out;
}

// One colour per drawn set in series order, from bar sets or line pens; the Pareto cumulative line
// is passed by through its object name.
std::vector<QColor> Graph::setColours() const
{
    std::vector<QColor> out;
    QChart *chart = m_view->chart();
    if (!chart)
        return out;
    for (QAbstractSeries *series : chart->series()) {
        if (auto *bars = qobject_cast<QBarSeries *>(series)) {
            for (QBarSet *set : bars->barSets())
                out.push_back(set->color());
        } else if (auto *line = qobject_cast<QLineSeries *>(series)) {
            if (line->objectName() != QLatin1String(kCumulative))
                out.push_back(line->pen().color());
        }
    }
    return out;
}

// The chart's plot area is mapped from chart to scene to view, then shifted by the viewport's
// offset into Graph coordinates.
QRectF Graph::plotArea() const
{
    QChart *chart = m_view->chart();
    if (!chart)
        return QRectF();
    const QRectF scene = chart->mapRectToScene(chart->plotArea());
    return QRectF(m_view->mapFromScene(scene).boundingRect().translated(m_view->viewport()->mapTo(this, QPoint(0, 0))));
}

// Gives a drawn point's position in the widget. For bars this is the middle of the set's bar at
// half its height; for lines it is the point itself. A missing value counts as 0, and an unknown
// set or point, or no chart, gives a null point.
QPoint Graph::pointPosition(size_t set, size_t point) const
{
    QChart *chart = m_view->chart();
    if (!chart)
        return QPoint();
    const GraphDrawing d = drawing();
    if (set >= d.sets.size() || point >= d.sets[set].values.size())
        return QPoint();
    const double value = d.sets[set].values[point].value_or(0.0);
    QPointF at;
    for (QAbstractSeries *series : chart->series()) {
        if (auto *bars = qobject_cast<QBarSeries *>(series)) {
            // The sets' bars share the category's bar width side by side; the middle of the bar.
            const qreal width = bars->barWidth() / qreal(std::max<qsizetype>(1, bars->count()));
            // E.g. with bar width 0.5 and two sets, each bar is 0.25 wide, and set 1 at point 3
            // lies at 3 − 0.25 + 1.5 × 0.25 = 3.125.
            const qreal x = qreal(point) - bars->barWidth() / 2 + (qreal(set) + 0.5) * width;
            at = chart->mapToPosition(QPointF(x, value / 2), bars);
            break;
        }
        // Line series are added in set order, so series number set is that set's line.
        if (series == chart->series().value(qsizetype(set))) {
            at = chart->mapToPosition(QPointF(qreal(point), value), series);
            break;
        }
    }
    return m_view->mapFromScene(chart->mapToScene(at)) + m_view->viewport()->mapTo(this, QPoint(0, 0));
}

// Builds a fresh chart without callbacks, laid out at the image's own size, and leaves the shown
// chart alone.
QImage Graph::render(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(m_look.background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    std::unique_ptr<QChart> chart(buildChart(m_data, m_look, m_type, ChartEvents()));
    paintChart(chart.get(), painter, QRectF(QPointF(0, 0), QSizeF(size)), QSizeF(size));
    return image;
}

bool Graph::copyToClipboard()
{
    // A shown graph is copied at its on-screen size, at least 320 by 220, and a hidden one at the
    // page layout size.
    const QSize size = isVisible() ? m_view->size().expandedTo(QSize(320, 220)) : kPageLayoutSize;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setImage(render(size));
    return true;
}

namespace {

// Paints the graph over the printable area of one landscape page.
bool paintPage(QPagedPaintDevice &device, QChart *chart)
{
    // Landscape is set before painting begins, so the device's width and height are those of the
    // landscape page.
    device.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page(QPointF(0, 0), QSizeF(device.width(), device.height()));
    // The chart is laid out at the fixed page layout size and scaled onto the page, so fonts keep
    // their proportion to the graph at any resolution.
    paintChart(chart, painter, page, QSizeF(kPageLayoutSize));
    return painter.end();
}

} // namespace

// Writes through QSaveFile, so the file at path is replaced only when commitSaveFile succeeds.
// Each failure cancels the write and leaves the reason in error when it is given.
bool Graph::saveTo(const QString &path, QString *error)
{
    QSaveFile file(path);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix alone decides: .pdf gives an A4 landscape page at 300 dpi, and any other suffix a
    // PNG image.
    if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        pdf.setTitle(m_look.heading);
        std::unique_ptr<QChart> chart(buildChart(m_data, m_look, m_type, ChartEvents()));
        if (!paintPage(pdf, chart.get()))
            return fail(QStringLiteral("The PDF document could not be written"));
    } else {
        // Saved images are at least 640 by 480, or the page layout size when the graph is hidden.
        const QSize size = isVisible() ? m_view->size().expandedTo(QSize(640, 480)) : kPageLayoutSize;
        if (!render(size).save(&file, "PNG"))
            return fail(QStringLiteral("The image could not be written"));
    }
    QString why;
    if (!commitSaveFile(file, &why))
        return fail(why);
    return true;
}

void Graph::saveAs()
{
    FileRequest request;
    request.kind = FileRequest::Save;
    request.caption = m_texts.saveAs;
    request.fileName = QStringLiteral("Graph.png");
    request.filter = QStringLiteral("PNG image (*.png);;PDF document (*.pdf)");
    QString path = messages().chooseFile(request);
    if (path.isEmpty())
        return;
    // A name without a suffix is saved as PNG.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    QString error;
    if (!saveTo(path, &error))
        message(path + QLatin1Char('|') + error, m_texts.saveAs, Icon::Exclamation);
}

bool Graph::print(QPrinter &printer)
{
    std::unique_ptr<QChart> chart(buildChart(m_data, m_look, m_type, ChartEvents()));
    return paintPage(printer, chart.get());
}

void Graph::printGraph()
{
    // The program's printer as the user set it up; a graph prints landscape whatever it holds.
    QPrinter &printer = processPrinter();
    // The printer's orientation is put back afterwards, whether the print went ahead, was
    // cancelled or failed.
    const QPageLayout::Orientation kept = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Landscape);
    // A cancelled dialog prints nothing and shows no message; only a failed print does.
    if ((!choosePrinter || choosePrinter(printer, window())) && !print(printer))
        message(QStringLiteral("The graph could not be printed"), m_texts.print, Icon::Exclamation);
    printer.setPageOrientation(kept);
}

// The caller owns the returned menu. Actions carry fixed object names, and the type entries are
// checkable, with the current type checked when the menu is built.
QMenu *Graph::createMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(m_texts.copy, this, [this] { copyToClipboard(); })->setObjectName(QStringLiteral("Copy"));
    menu->addAction(m_texts.saveAs, this, [this] { saveAs(); })->setObjectName(QStringLiteral("SaveAs"));
    menu->addAction(m_texts.print, this, [this] { printGraph(); })->setObjectName(QStringLiteral("Print"));
    QMenu *types = menu->addMenu(m_texts.graphType);
    types->menuAction()->setObjectName(QStringLiteral("SetGraphType"));
    const struct {
        QString text;
        const char *name;
        GraphType type;
    } items[] = {{m_texts.line, "LineType", GraphType::Line},
                 {m_texts.bar, "BarType", GraphType::Bar},
                 {m_texts.pareto, "ParetoType", GraphType::Pareto}};
    for (const auto &item : items) {
        // Choosing a type goes through setType, which redraws and emits typeChanged.
        QAction *a = types->addAction(item.text, this, [this, t = item.type] { setType(t); });
        a->setObjectName(QString::fromLatin1(item.name));
        a->setCheckable(true);
        a->setChecked(m_type == item.type);
    }
    return menu;
}

// Draws the chart that redraw skipped while the graph was hidden.
void Graph::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        redraw();
}

void Graph::contextMenuEvent(QContextMenuEvent *event)
{
    // A new menu is built each time, so the checked type is current, and it is deleted once exec
    // returns.
    std::unique_ptr<QMenu> menu(createMenu(this));
    menu->exec(event->globalPos());
}

} // namespace vsk
