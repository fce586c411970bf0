#include "graph/graph.h"

#include "classlib/messages.h"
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

QFont fontOf(int points, const QString &family = QString())
{
    QFont f = QApplication::font();
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPointSize(std::max(1, points));
    return f;
}

QString valueText(double v)
{
    return QString::number(v, 'f', 2);
}

// Category names must differ and must not be empty; labels that repeat (or are skipped, hence
// blank) are told apart by trailing zero-width spaces, which do not show.
QStringList distinctCategories(const QStringList &labels)
{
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

// Builds a chart of the drawing; `hover` receives the text of the point under the pointer.
QChart *buildChart(const GraphData &data, const GraphLook &look, GraphType type,
                   const std::function<void(const QString &)> &hover)
{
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

    double low = 0, high = 0;
    for (const GraphDrawing::Set &s : d.sets)
        for (const auto &v : s.values)
            if (v) {
                low = std::min(low, *v);
                high = std::max(high, *v);
            }

    const QStringList names = d.names;
    auto labelAt = [names](int i) { return i >= 0 && i < names.size() ? names[i] : QString(); };
    if (type == GraphType::Line) {
        for (const GraphDrawing::Set &s : d.sets) {
            auto *series = new QLineSeries;
            series->setName(s.description);
            series->setPointsVisible(look.showPoints);
            for (size_t i = 0; i < s.values.size(); ++i)
                if (s.values[i])
                    series->append(double(i), *s.values[i]);
            chart->addSeries(series);
            // The chart gives each set its colour as it is added; only the width is ours.
            QPen pen = series->pen();
            pen.setWidth(look.lineWidth);
            series->setPen(pen);
            series->attachAxis(x);
            series->attachAxis(y);
            const QString name = s.description;
            QObject::connect(series, &QLineSeries::hovered, series, [hover, name, labelAt, s](const QPointF &p, bool on) {
                const int i = int(std::lround(p.x()));
                if (!on || i < 0 || size_t(i) >= s.values.size() || !s.values[size_t(i)]) {
                    hover(QString());
                    return;
                }
                hover((name.isEmpty() ? QString() : name + QLatin1Char(' ')) + labelAt(i) + QStringLiteral(": ") +
                      valueText(*s.values[size_t(i)]));
            });
        }
    } else {
        auto *series = new QBarSeries;
        for (const GraphDrawing::Set &s : d.sets) {
            auto *set = new QBarSet(s.description);
            for (const auto &v : s.values)
                *set << (v ? *v : 0.0);
            series->append(set);
        }
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
        QObject::connect(series, &QBarSeries::hovered, series, [hover, labelAt](bool on, int i, QBarSet *set) {
            if (!on) {
                hover(QString());
                return;
            }
            hover((set->label().isEmpty() ? QString() : set->label() + QLatin1Char(' ')) + labelAt(i) +
                  QStringLiteral(": ") + valueText(set->at(i)));
        });
        if (type == GraphType::Pareto && !d.cumulativePercent.empty()) {
            auto *percent = new QValueAxis;
            percent->setRange(0, 100);
            percent->setLabelFormat(QStringLiteral("%d%%"));
            percent->setLabelsFont(fontOf(look.yFontHeight));
            percent->setGridLineVisible(false);
            chart->addAxis(percent, Qt::AlignRight);
            auto *line = new QLineSeries;
            for (size_t i = 0; i < d.cumulativePercent.size(); ++i)
                line->append(double(i), d.cumulativePercent[i]);
            chart->addSeries(line);
            line->attachAxis(x);
            line->attachAxis(percent);
            for (QLegendMarker *m : chart->legend()->markers(line))
                m->setVisible(false);
        }
    }
    y->setRange(low, high > low ? high : low + 1);
    y->applyNiceNumbers();

    QLegend *legend = chart->legend();
    legend->setVisible(look.legend != LegendSide::None);
    legend->setAlignment(alignmentOf(look.legend));
    legend->setFont(fontOf(look.legendFontHeight));
    return chart;
}

// Lays the chart out at `layout` size and paints it into `target` on `painter`.
void paintChart(QChart *chart, QPainter &painter, const QRectF &target, QSizeF layout)
{
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), layout));
    scene.setSceneRect(QRectF(QPointF(0, 0), layout));
    scene.render(&painter, target, QRectF(QPointF(0, 0), layout), Qt::KeepAspectRatio);
    scene.removeItem(chart);
}

} // namespace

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
    auto valueOf = [](const GraphSet &s, size_t i) { return i < s.values.size() ? s.values[i] : std::nullopt; };

    std::vector<double> totals(points, 0.0);
    for (size_t i = 0; i < points; ++i)
        for (const GraphSet *s : shown)
            totals[i] += valueOf(*s, i).value_or(0.0);
    if (type == GraphType::Pareto)
        std::stable_sort(d.order.begin(), d.order.end(), [&](size_t a, size_t b) { return totals[a] > totals[b]; });

    const int every = std::max(1, look.showXLabelsEvery);
    for (size_t k = 0; k < points; ++k) {
        const size_t i = d.order[k];
        QString label = look.autoXLabels ? QString::number(i + 1) : (qsizetype(i) < data.labels.size() ? data.labels[qsizetype(i)] : QString());
        d.names << label;
        if (k % size_t(every) != 0)
            label.clear();
        d.labels << label;
    }
    for (const GraphSet *s : shown) {
        GraphDrawing::Set out;
        out.description = s->description;
        for (size_t i : d.order)
            out.values.push_back(valueOf(*s, i));
        d.sets.push_back(std::move(out));
    }
    if (type == GraphType::Pareto) {
        const double sum = std::accumulate(totals.begin(), totals.end(), 0.0);
        if (sum > 0) {
            double running = 0;
            for (size_t i : d.order) {
                running += totals[i];
                d.cumulativePercent.push_back(running * 100.0 / sum);
            }
            d.cumulativePercent.back() = 100.0; // no rounding left over at the end
        }
    }
    return d;
}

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
    choosePrinter = [](QPrinter &printer, QWidget *parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    redraw();
}

Graph::~Graph() = default;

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

void Graph::setType(GraphType type)
{
    m_type = type;
    redraw();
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
    m_view->setChart(buildChart(m_data, m_look, m_type, [this](const QString &text) { Q_EMIT pointHovered(text); }));
    delete old;
}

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

QImage Graph::render(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(m_look.background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    std::unique_ptr<QChart> chart(buildChart(m_data, m_look, m_type, [](const QString &) {}));
    paintChart(chart.get(), painter, QRectF(QPointF(0, 0), QSizeF(size)), QSizeF(size));
    return image;
}

bool Graph::copyToClipboard()
{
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
    device.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page(QPointF(0, 0), QSizeF(device.width(), device.height()));
    paintChart(chart, painter, page, QSizeF(kPageLayoutSize));
    return painter.end();
}

} // namespace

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
    if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        pdf.setTitle(m_look.heading);
        std::unique_ptr<QChart> chart(buildChart(m_data, m_look, m_type, [](const QString &) {}));
        if (!paintPage(pdf, chart.get()))
            return fail(QStringLiteral("The PDF document could not be written"));
    } else {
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
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    QString error;
    if (!saveTo(path, &error))
        message(path + QLatin1Char('|') + error, m_texts.saveAs, Icon::Exclamation);
}

bool Graph::print(QPrinter &printer)
{
    std::unique_ptr<QChart> chart(buildChart(m_data, m_look, m_type, [](const QString &) {}));
    return paintPage(printer, chart.get());
}

void Graph::printGraph()
{
    // The program's printer as the user set it up; a graph prints landscape whatever it holds.
    QPrinter &printer = processPrinter();
    const QPageLayout::Orientation kept = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Landscape);
    if ((!choosePrinter || choosePrinter(printer, window())) && !print(printer))
        message(QStringLiteral("The graph could not be printed"), m_texts.print, Icon::Exclamation);
    printer.setPageOrientation(kept);
}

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
        QAction *a = types->addAction(item.text, this, [this, t = item.type] { setType(t); });
        a->setObjectName(QString::fromLatin1(item.name));
        a->setCheckable(true);
        a->setChecked(m_type == item.type);
    }
    return menu;
}

void Graph::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        redraw();
}

void Graph::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(createMenu(this));
    menu->exec(event->globalPos());
}

} // namespace vsk
