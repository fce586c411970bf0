// The graph component: what each graph type draws from the same points, the labels it shows,
// the popup menu, and the copy, save and print actions.

#include "classlib/messages.h"
#include "graph/graph.h"
#include "report/printsetup.h"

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
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vsk::GraphType;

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

struct Run {
    QString out;
    int exitCode = -1;
};

Run run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return {QString::fromUtf8(p.readAllStandardOutput()), p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

TEST(GraphLayout, ParetoOrdersByTotalAndItsCumulativeLineEndsAt100)
{
    const vsk::GraphData d = twoSets();
    const vsk::GraphDrawing bar = vsk::layOut(d, {}, GraphType::Bar);
    EXPECT_EQ(bar.labels, (QStringList{"a", "b", "c", "d"}));
    ASSERT_EQ(bar.sets.size(), 2u); // the left-out set is not drawn
    EXPECT_TRUE(bar.cumulativePercent.empty());

    // Totals: a 3, b 10, c 5, d 8 of 26.
    const vsk::GraphDrawing pareto = vsk::layOut(d, {}, GraphType::Pareto);
    EXPECT_EQ(pareto.labels, (QStringList{"b", "d", "c", "a"}));
    EXPECT_EQ(pareto.sets[0].values[0], 10.0);
    EXPECT_EQ(pareto.sets[1].values[1], 4.0);
    ASSERT_EQ(pareto.cumulativePercent.size(), 4u);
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
    look.showXLabelsEvery = 2;
    EXPECT_EQ(vsk::layOut(d, look, GraphType::Line).labels, (QStringList{"L0", "", "L2", "", "L4", ""}));
    // The pointer still names a point whose label the axis skips.
    EXPECT_EQ(vsk::layOut(d, look, GraphType::Line).names, (QStringList{"L0", "L1", "L2", "L3", "L4", "L5"}));
    look.showXLabelsEvery = 1;
    look.autoXLabels = true;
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
        EXPECT_EQ(g.axisLabels(), (QStringList{"a", "", "b", "", "", ""})) << int(t);
    }
}

TEST(Graph, ATypeSwitchKeepsThePointsAndTheMenuOffersTheThreeTypes)
{
    vsk::Graph g;
    g.setData(twoSets());
    g.redraw();
    EXPECT_EQ(g.type(), GraphType::Bar);
    const vsk::GraphDrawing before = g.drawing();
    std::unique_ptr<QMenu> menu(g.createMenu(nullptr));
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Copy", "Save As...", "Print Graph", "Graph Type"}));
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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A folder that does not exist: reported, nothing written.
    QString error;
    EXPECT_FALSE(g.saveTo(dir.filePath(QStringLiteral("none/graph.png")), &error));
    EXPECT_FALSE(error.isEmpty());

    // Save As asks for the name through the message interface.
    vsk::RecordingMessages ui;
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
    g.choosePrinter = [&](QPrinter &printer, QWidget *) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    };
    g.printGraph();
    EXPECT_EQ(asked, 1);
    const QString info = run(QStringLiteral("pdfinfo"), {file}).out;
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()); // landscape
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).out.contains(look.heading));

    // A cancelled print dialog prints nothing.
    QFile::remove(file);
    g.choosePrinter = [](QPrinter &, QWidget *) { return false; };
    g.printGraph();
    EXPECT_FALSE(QFile::exists(file));
}

// What File / Print Setup chose is where a graph's print dialog starts, and where it prints.
TEST(Graph, PrintingStartsFromThePrinterChosenInPrintSetup)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("set-up.pdf"));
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

} // namespace
