// The graph component: what each graph type draws from the same points, the labels it shows,
// the legend and the sets' colours, a pressed point, the popup menu, and the copy, save and
// print actions.

#include "messages/messages.h"
#include "graph/graph.h"
#include "report/printsetup.h"
#include "support/printers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vsk::GraphType;

// Four points, two described sets and a third set flagged as left out. The counted totals are a 3,
// b 10, c 5 and d 8, which the Pareto test relies on.
vsk::GraphData twoSets()
{
    vsk::GraphData d;
    d.pointNumbers = {1, 2, 3, 4};
    d.labels = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    d.sets.push_back({QStringLiteral("2019"), false, {1.0, 10.0, 0.0, 4.0}});
    d.sets.push_back({QStringLiteral("2020"), false, {2.0, 0.0, 5.0, 4.0}});
    d.sets.push_back({QString(), true, {100.0, 100.0, 100.0, 100.0}}); // left out: not counted
    return d;
}

// A process result: its standard output and its exit code, or -1 when it did not exit normally.
struct Run {
    QString out;
    int exitCode = -1;
};

Run run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    // Waits up to 30 seconds, and a crash is reported as exit code -1.
    return {QString::fromUtf8(p.readAllStandardOutput()), p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

TEST(GraphLayout, ParetoOrdersByTotalAndItsCumulativeLineEndsAt100)
{
    const vsk::GraphData d = twoSets();
    // Bar keeps the data order and has no cumulative line.
    const vsk::GraphDrawing bar = vsk::layOut(d, {}, GraphType::Bar);
    EXPECT_EQ(bar.labels, (QStringList{"a", "b", "c", "d"}));
    ASSERT_EQ(bar.sets.size(), 2u); // the left-out set is not drawn
    EXPECT_TRUE(bar.cumulativePercent.empty());

    // Totals: a 3, b 10, c 5, d 8 of 26.
    const vsk::GraphDrawing pareto = vsk::layOut(d, {}, GraphType::Pareto);
    // Pareto sorts points by total, largest first, and moves each set's values with them: sets[0]
    // at b is 10 and sets[1] at d is 4.
    EXPECT_EQ(pareto.labels, (QStringList{"b", "d", "c", "a"}));
    EXPECT_EQ(pareto.sets[0].values[0], 10.0);
    EXPECT_EQ(pareto.sets[1].values[1], 4.0);
    ASSERT_EQ(pareto.cumulativePercent.size(), 4u);
    // After b the running total is 10 of 26, after d it is 18, and after c it is 23. The last
    // value is compared exactly, so it must come out as 100 with no rounding error.
    EXPECT_NEAR(pareto.cumulativePercent[0], 1000.0 / 26, 1e-9);
    EXPECT_NEAR(pareto.cumulativePercent[1], 1800.0 / 26, 1e-9);
    EXPECT_NEAR(pareto.cumulativePercent[2], 2300.0 / 26, 1e-9);
    EXPECT_EQ(pareto.cumulativePercent[3], 100.0);
}

TEST(GraphLayout, LabelsAreNumberedOrSkippedAsAsked)
{
    vsk::GraphData d;
    for (int i = 0; i < 6; ++i) {
        d.pointNumbers.push_back(i + 1);
        d.labels << QStringLiteral("L%1").arg(i);
    }
    d.sets.push_back({QString(), false, std::vector<std::optional<double>>(6, 1.0)});
    vsk::GraphLook look;
    // With 2, the first label and every second one after it are kept and the rest are blanked.
    look.showXLabelsEvery = 2;
    EXPECT_EQ(vsk::layOut(d, look, GraphType::Line).labels, (QStringList{"L0", "", "L2", "", "L4", ""}));
    // The pointer still names a point whose label the axis skips.
    EXPECT_EQ(vsk::layOut(d, look, GraphType::Line).names, (QStringList{"L0", "L1", "L2", "L3", "L4", "L5"}));
    look.showXLabelsEvery = 1;
    look.autoXLabels = true;
    // autoXLabels numbers the points 1 to 6 instead of using the labels.
    EXPECT_EQ(vsk::layOut(d, look, GraphType::Bar).labels, (QStringList{"1", "2", "3", "4", "5", "6"}));

    // The shown axis has one label under each point, skipped and repeated ones included.
    d.labels = QStringList{"a", "a", "b", "", "", "c"};
    look.autoXLabels = false;
    look.showXLabelsEvery = 2;
    vsk::Graph g;
    g.setLook(look);
    g.setData(d);
    g.show();
    for (GraphType t : {GraphType::Bar, GraphType::Line}) {
        g.setType(t);
        // Positions 0, 2 and 4 show a, b and an empty label. The repeated a at 1 and the c at 5
        // are blanked like any other skipped position.
        EXPECT_EQ(g.axisLabels(), (QStringList{"a", "", "b", "", "", ""})) << int(t);
    }
}

TEST(Graph, ATypeSwitchKeepsThePointsAndTheMenuOffersTheThreeTypes)
{
    vsk::Graph g;
    g.setData(twoSets());
    g.redraw();
    EXPECT_EQ(g.type(), GraphType::Bar);
    // The drawing before any type switch, to compare with the drawings after Line and after Bar
    // again.
    const vsk::GraphDrawing before = g.drawing();
    std::unique_ptr<QMenu> menu(g.createMenu(nullptr));
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Copy", "Save As...", "Print Graph", "Graph Type"}));
    // The fourth menu action carries the graph-type submenu.
    QMenu *types = menu->actions()[3]->menu();
    ASSERT_NE(types, nullptr);
    QStringList typeTexts;
    for (QAction *a : types->actions())
        typeTexts << a->text();
    EXPECT_EQ(typeTexts, (QStringList{"Line", "Bar", "Pareto"}));

    types->actions()[0]->trigger(); // Line
    EXPECT_EQ(g.type(), GraphType::Line);
    EXPECT_EQ(g.drawing().sets[0].values, before.sets[0].values);
    types->actions()[1]->trigger(); // Bar again
    EXPECT_EQ(g.drawing().labels, before.labels);
    EXPECT_EQ(g.drawing().sets[1].values, before.sets[1].values);
}

TEST(Graph, CopyPutsAnImageOnTheClipboard)
{
    vsk::Graph g;
    g.setData(twoSets());
    g.resize(400, 300);
    g.redraw();
    // The clipboard is cleared first, so the image read below can only come from this copy.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(g.copyToClipboard());
    const QImage image = QApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
}

TEST(Graph, SaveWritesPngAndPdfAndKeepsNoTemporaryFile)
{
    QTemporaryDir dir;
    vsk::Graph g;
    vsk::GraphLook look;
    look.heading = QStringLiteral("Rain at the dam");
    g.setLook(look);
    g.setData(twoSets());
    g.redraw();
    const QString png = dir.filePath(QStringLiteral("graph.png"));
    ASSERT_TRUE(g.saveTo(png));
    EXPECT_FALSE(QImage(png).isNull());
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    ASSERT_TRUE(g.saveTo(pdf));
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out.contains(QStringLiteral("Rain at the dam")));
    // Only the two saved files remain, so saving left no temporary file in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A folder that does not exist: reported, nothing written.
    QString error;
    EXPECT_FALSE(g.saveTo(dir.filePath(QStringLiteral("none/graph.png")), &error));
    EXPECT_FALSE(error.isEmpty());

    // Save As asks for the name through the message interface.
    vsk::RecordingMessages ui;
    // The recorded answer is a name without an extension. The file appears as chosen.png, one file
    // request is recorded, and no message is shown.
    ui.answerFile(dir.filePath(QStringLiteral("chosen")));
    g.saveAs();
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("chosen.png"))));
    EXPECT_TRUE(ui.shown.empty());
}

TEST(Graph, PrintingToAPdfPrinterGivesOneLandscapePageWithTheHeading)
{
    QTemporaryDir dir;
    vsk::Graph g;
    vsk::GraphLook look;
    look.heading = QStringLiteral("Rainfall for March 2024");
    g.setLook(look);
    g.setData(twoSets());
    g.redraw();
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    int asked = 0;
    // choosePrinter takes the place of the print dialog: it counts its calls and points the
    // printer at a PDF file.
    g.choosePrinter = [&](QPrinter &printer, QWidget *) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    };
    g.printGraph();
    EXPECT_EQ(asked, 1);
    const QString info = run(QStringLiteral("pdfinfo"), {file}).out;
    // pdfinfo reports the page count and size, and a width greater than the height means
    // landscape.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()); // landscape
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).out.contains(look.heading));

    // A cancelled print dialog prints nothing.
    QFile::remove(file);
    // Returning false is a cancelled dialog, so the removed file must not come back.
    g.choosePrinter = [](QPrinter &, QWidget *) { return false; };
    g.printGraph();
    EXPECT_FALSE(QFile::exists(file));
}

// What File / Print Setup chose is where a graph's print dialog starts, and where it prints.
TEST(Graph, PrintingStartsFromThePrinterChosenInPrintSetup)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("set-up.pdf"));
    // Runs once the event loop turns, when the print setup dialog is the active modal widget. It
    // sets a file name and 3 copies, then accepts.
    QTimer::singleShot(0, [file] {
        auto *dialog = dynamic_cast<vsk::PrintSetupDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("filename"))->setText(file);
        dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->setValue(3);
        dialog->accept();
    });
    ASSERT_TRUE(vsk::printSetup(nullptr));

    vsk::Graph g;
    g.setData(twoSets());
    g.redraw();
    QString offered;
    int copies = 0;
    // The printer handed to choosePrinter already carries the file and copy count from the setup.
    g.choosePrinter = [&](QPrinter &printer, QWidget *) {
        offered = printer.outputFileName();
        copies = printer.copyCount();
        return true; // the user takes the printer as it stands
    };
    g.printGraph();
    EXPECT_EQ(offered, file);
    EXPECT_EQ(copies, 3);
    EXPECT_TRUE(QFile::exists(file));
}

TEST(Graph, RenderingDrawsOnAnImageOfTheAskedSize)
{
    vsk::Graph g;
    g.setData(twoSets());
    for (GraphType t : {GraphType::Bar, GraphType::Line, GraphType::Pareto}) {
        g.setType(t);
        const QImage image = g.render(QSize(640, 400));
        ASSERT_EQ(image.size(), QSize(640, 400));
        // Something besides the background was drawn.
        const QRgb background = image.pixel(0, 0);
        int other = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                other += image.pixel(x, y) != background;
        EXPECT_GT(other, 200) << int(t);
    }
}

// Shown at a size a person would give it, laid out.
void showGraph(vsk::Graph &g)
{
    // Waits until the window system exposes the graph, then handles pending events so the layout
    // is done before any positions are read.
    g.resize(900, 600);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QApplication::processEvents();
}

QStringList texts(const std::vector<vsk::Graph::LegendEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.text;
    return out;
}

TEST(GraphLegend, EntriesStandOneUnderTheOtherOrSideBySideOnEachSide)
{
    using Side = vsk::LegendSide;
    struct Case {
        Side side;
        bool stacked;
    };
    // Covers every side at least once, and both arrangements for Bottom and Right.
    const Case cases[] = {{Side::Bottom, false}, {Side::Bottom, true}, {Side::Right, true}, {Side::Right, false},
                          {Side::Top, false},    {Side::Left, true}};
    for (const Case &c : cases) {
        const std::string name = std::to_string(int(c.side)) + (c.stacked ? " stacked" : " across");
        vsk::Graph g;
        vsk::GraphLook look;
        look.legend = c.side;
        look.legendStacked = c.stacked;
        g.setLook(look);
        g.setData(twoSets());
        showGraph(g);
        const auto entries = g.legendEntries();
        ASSERT_EQ(texts(entries), (QStringList{"2019", "2020"})) << name;
        const QRectF a = entries[0].rect, b = entries[1].rect;
        ASSERT_FALSE(a.isEmpty()) << name;
        // Stacked entries share a left edge and the second starts below the first, with a pixel
        // allowed. Side by side, they share a centre line and the second starts right of the
        // first.
        if (c.stacked) {
            EXPECT_NEAR(a.left(), b.left(), 2) << name;
            EXPECT_GE(b.top(), a.bottom() - 1) << name;
        } else {
            EXPECT_NEAR(a.center().y(), b.center().y(), 2) << name;
            EXPECT_GT(b.left(), a.right()) << name;
        }
        // Beside the plot area on its side, whole inside the graph.
        const QRectF plot = g.plotArea();
        const QRectF both = a.united(b);
        switch (c.side) {
        case Side::Bottom: EXPECT_GT(both.top(), plot.bottom()) << name; break;
        case Side::Top: EXPECT_LT(both.bottom(), plot.top()) << name; break;
        case Side::Left: EXPECT_LT(both.right(), plot.left()) << name; break;
        case Side::Right:
        // None shares the Right branch, though no case uses it.
        case Side::None: EXPECT_GT(both.left(), plot.right()) << name; break;
        }
        EXPECT_TRUE(QRectF(g.rect()).contains(both)) << name;
        // It stays so when the graph is made larger.
        g.resize(1100, 700);
        QApplication::processEvents();
        const auto grown = g.legendEntries();
        ASSERT_EQ(grown.size(), 2u) << name;
        EXPECT_TRUE(QRectF(g.rect()).contains(grown[0].rect.united(grown[1].rect))) << name;
        EXPECT_FALSE(grown[0].rect.united(grown[1].rect).intersects(g.plotArea())) << name;
    }
}

TEST(GraphLegend, SetsTakeThePaletteByTheirNumbersAndASetWithoutDescriptionHasNoEntry)
{
    vsk::GraphData d = twoSets();
    d.sets.pop_back();
    // Set numbers pick the palette colour. With 8 colours, numbers 1 and 9 both give the first
    // (blue) and number 3 gives the third (green).
    d.sets[0].number = 1;
    d.sets[1].number = 9; // past the palette's end: its first colour again... if the palette has 8
    // The fourth value is the set number, and with no description the set gets no legend entry.
    d.sets.push_back({QString(), false, {3.0, 3.0, 3.0, 3.0}, 3}); // drawn, but no entry
    vsk::GraphLook look;
    look.palette = {Qt::blue, Qt::red, Qt::green, Qt::cyan, Qt::magenta, Qt::yellow, Qt::gray, Qt::darkRed};
    vsk::Graph g;
    g.setLook(look);
    g.setData(d);
    showGraph(g);
    for (GraphType t : {GraphType::Bar, GraphType::Line, GraphType::Pareto}) {
        g.setType(t);
        QApplication::processEvents();
        EXPECT_EQ(g.setColours(), (std::vector<QColor>{Qt::blue, Qt::blue, Qt::green})) << int(t);
        const auto entries = g.legendEntries();
        EXPECT_EQ(texts(entries), (QStringList{"2019", "2020"})) << int(t);
    }
    // What the screen shows in the middle of each bar.
    g.setType(GraphType::Bar);
    QApplication::processEvents();
    const QImage shown = g.grab().toImage();
    // pointPosition(set, 0) is where the grabbed image must show each set's colour.
    const QColor expected[] = {Qt::blue, Qt::blue, Qt::green};
    for (size_t set = 0; set < 3; ++set)
        EXPECT_EQ(shown.pixelColor(g.pointPosition(set, 0)), expected[set]) << set;

    // No described set: no legend at all.
    for (vsk::GraphSet &s : d.sets)
        s.description.clear();
    g.setData(d);
    g.redraw();
    EXPECT_TRUE(g.legendEntries().empty());
    // Without a palette the chart's own colours, one apart from the other.
    look.palette.clear();
    g.setLook(look);
    g.redraw();
    const std::vector<QColor> own = g.setColours();
    ASSERT_EQ(own.size(), 3u);
    // Only the first two colours are compared, and they must differ.
    EXPECT_NE(own[0], own[1]);
}

TEST(Graph, APressedPointIsNamedByItsNumberNameAndSet)
{
    vsk::Graph g;
    g.setData(twoSets());
    g.data();
    showGraph(g);
    // Each pointClicked emission is recorded with its arguments: point number, name and set
    // number.
    QSignalSpy pressed(&g, &vsk::Graph::pointClicked);
    struct Case {
        GraphType type;
        size_t set, point; // in the drawing
        double number;
        const char *name;
        int setNumber;
    };
    // Pareto order: b, d, c, a.
    const Case cases[] = {{GraphType::Bar, 0, 1, 2, "b", 1},
                          {GraphType::Bar, 1, 2, 3, "c", 2},
                          {GraphType::Line, 1, 3, 4, "d", 2},
                          {GraphType::Pareto, 0, 0, 2, "b", 1},
                          {GraphType::Pareto, 1, 1, 4, "d", 2}};
    for (const Case &c : cases) {
        g.setType(c.type);
        QApplication::processEvents();
        const QPoint at = g.pointPosition(c.set, c.point);
        // The click goes to the child widget under the point, at the position mapped into that
        // child, as a real press would arrive.
        QWidget *target = g.childAt(at);
        ASSERT_NE(target, nullptr);
        pressed.clear();
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&g, at));
        ASSERT_EQ(pressed.size(), 1) << int(c.type) << " " << c.name;
        EXPECT_EQ(pressed[0][0].toDouble(), c.number) << c.name;
        EXPECT_EQ(pressed[0][1].toString(), QString::fromLatin1(c.name));
        EXPECT_EQ(pressed[0][2].toInt(), c.setNumber) << c.name;
    }
}

} // namespace
