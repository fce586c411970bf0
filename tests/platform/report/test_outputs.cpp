// Outputs of the page queue: PDF (plain and with a password), printing, painting, and what a
// failed or empty output leaves behind.
#include "report/bandreport.h"
#include "report/pagepainter.h"
#include "report/pdfpagewriter.h"
#include "report/printerpagewriter.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Defined before the qpdf header is included, because qpdf reads this macro at that point to
// choose how its older PointerHolder type is exposed.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

using namespace vsk;
using fixture::readFile;
using fixture::writeFile;

namespace {

// Result of one external tool run. exitCode stays -1 when the tool is missing, does not finish in
// time or crashes. out holds standard output only.
struct ToolRun {
    int exitCode = -1;
    QString out;
};

// Finds `program` on PATH. A missing tool is recorded as a non-fatal test failure, so the calling
// test goes on with a default ToolRun and its own checks fail too.
ToolRun runTool(const QString &program, const QStringList &args)
{
    const QString path = QStandardPaths::findExecutable(program);
    EXPECT_FALSE(path.isEmpty()) << program.toStdString() << " (poppler-utils) is not installed";
    ToolRun run;
    if (path.isEmpty())
        return run;
    QProcess p;
    p.start(path, args);
    // The run gets 60 seconds. If it takes longer, the default result (exitCode -1, empty output)
    // comes back.
    if (!p.waitForFinished(60000))
        return run;
    // A crash maps to -1 rather than to whatever exitCode() holds. Checks that expect a non-zero
    // code therefore also pass on a crash.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    return run;
}

// The text of a PDF's pages first to last (all when 0), through pdftotext.
ToolRun pdfText(const QString &file, int first = 0, int last = 0, const QString &password = QString())
{
    // pdftotext's -f and -l give the first and last page. They are added only when `first` is
    // positive, so `last` must be set whenever `first` is.
    QStringList args;
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    if (!password.isEmpty())
        args << QStringLiteral("-upw") << password;
    // "-" makes pdftotext write the text to standard output, which runTool collects.
    args << file << QStringLiteral("-");
    return runTool(QStringLiteral("pdftotext"), args);
}

// Reads the "Pages:" line of pdfinfo. Returns -1 when it is absent, as when the tool is missing or
// cannot read the file.
int pdfPageCount(const QString &file)
{
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {file});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// pdfinfo reports only the first page's size, in points. With no match the result is a default
// QSizeF, which is invalid (-1 x -1).
QSizeF pdfPageSize(const QString &file)
{
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {file});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info.out);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// A report of `pageCount` pages whose page header names the page: "Rainfall Heading <n>".
PageList headedReport(int pageCount)
{
    BandReport report;
    report.setPaper(PaperA4);
    Band &header = report.pageHeader();
    header.setHeight(600);
    // The value lambda reads report.pageNumber() each time the header is printed, so every page
    // shows its own number. It holds `report` by reference, so it is only valid until finish()
    // returns.
    header.addField(0, 0, 5000, 250, QStringLiteral("@s40"),
                    [&report] { return QStringLiteral("Rainfall Heading %1").arg(report.pageNumber()); },
                    TextStyle{QStringLiteral("Arial"), 12, true});
    header.addLine(0, 400, 7000, 400);
    Band &detail = report.addBand(QStringLiteral("Detail"), 200);
    int day = 0;
    // Both detail fields capture `day` by reference, so each print(detail) shows the current day
    // and, in the second field, half of it.
    detail.addField(0, 0, 300, 200, QStringLiteral("@n2"), [&day] { return day; });
    detail.addField(500, 0, 700, 200, QStringLiteral("@n7.2"), [&day] { return day * 0.5; });
    // Each page gets five detail lines, and newPage() comes before every page after the first.
    // Page n therefore holds days 5n-4 to 5n. Page 2 ends at day 10, whose second field is 10 *
    // 0.5 = "5.00".
    for (int page = 1; page <= pageCount; ++page) {
        if (page > 1)
            report.newPage();
        for (int i = 0; i < 5; ++i) {
            ++day;
            report.print(detail);
        }
    }
    return report.finish();
}

// Lists every file in `dir`, hidden ones included, so a hidden temporary left by a writer is
// caught. An empty result means only `keep` is there.
QStringList leftovers(const QString &dir, const QString &keep)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(keep);
    return names;
}

TEST(PdfOutput, TwoPagesKeepTheirHeadings)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("PrintDayMonthReport.pdf"));
    const PageList pages = headedReport(2);
    // One page per newPage() plus the first.
    ASSERT_EQ(pages.size(), 2u);
    PdfOptions options;
    options.title = QStringLiteral("Rainfall report");
    PdfPageWriter writer(file, options);
    QString error;
    // An empty selection ({}) writes every page, which is why two pages are expected both here and
    // from pdfinfo.
    ASSERT_TRUE(writePages(writer, pages, {}, &error)) << error.toStdString();
    EXPECT_EQ(writer.pageCount(), 2);

    EXPECT_EQ(pdfPageCount(file), 2);
    const ToolRun first = pdfText(file, 1, 1);
    const ToolRun second = pdfText(file, 2, 2);
    EXPECT_TRUE(first.out.contains(QStringLiteral("Rainfall Heading 1"))) << first.out.toStdString();
    // Heading 2 must not appear on page 1. This shows the header field is evaluated per page, not
    // once.
    EXPECT_FALSE(first.out.contains(QStringLiteral("Rainfall Heading 2")));
    EXPECT_TRUE(second.out.contains(QStringLiteral("Rainfall Heading 2"))) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("5.00"))); // day 10
    // A4 in points, as the preview lays it out.
    const QSizeF size = pdfPageSize(file);
    EXPECT_NEAR(size.width(), 595, 1);
    EXPECT_NEAR(size.height(), 842, 1);
    // The writer leaves nothing in the folder besides the PDF itself.
    EXPECT_EQ(leftovers(dir.path(), QStringLiteral("PrintDayMonthReport.pdf")), QStringList());
}

TEST(PdfOutput, SelectedPagesOnlyAndOrientation)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("part.pdf"));
    PageList pages = headedReport(3);
    // Index 1 is report page 2, the first page of the "2-3" selection. That makes it the first
    // page of the file, the one whose size pdfinfo reports.
    pages[1].orientation = PageOrientation::Landscape;
    PdfPageWriter writer(file);
    // "2-3" is an inclusive, one-based range, so two of the three pages are written.
    ASSERT_TRUE(writePages(writer, pages, *PageSelection::parse(QStringLiteral("2-3"))));
    EXPECT_EQ(pdfPageCount(file), 2);
    const QString text = pdfText(file).out;
    EXPECT_FALSE(text.contains(QStringLiteral("Rainfall Heading 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Rainfall Heading 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Rainfall Heading 3")));
    const QSizeF landscape = pdfPageSize(file); // pdfinfo gives the first page's size
    EXPECT_GT(landscape.width(), landscape.height());
}

TEST(PdfOutput, PasswordEncryptsTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("secret.pdf"));
    PdfOptions options;
    // A password with a non-ASCII character, so encoding it into the file is exercised. It is
    // handed to qpdf as UTF-8 below.
    options.userPassword = QStringLiteral("r\u00e4in-2024");
    options.producer = QStringLiteral("Toets");
    PdfPageWriter writer(file, options);
    EXPECT_TRUE(writer.canCarryPassword());
    QString error;
    ASSERT_TRUE(writePages(writer, headedReport(2), {}, &error)) << error.toStdString();

    QPDF pdf;
    const QByteArray password = options.userPassword.toUtf8();
    // qpdf opens the encrypted file with the user password, so its encryption settings and Info
    // dictionary can be read.
    pdf.processFile(QFile::encodeName(file).constData(), password.constData());
    int r = 0;
    int p = 0;
    EXPECT_TRUE(pdf.isEncrypted(r, p));
    EXPECT_EQ(r, 6); // AES-256
    // The file permits high-resolution printing but not full modification.
    EXPECT_TRUE(pdf.allowPrintHighRes());
    EXPECT_FALSE(pdf.allowModifyAll());
    // The producer given in the options reaches the Info dictionary even when the file is
    // encrypted.
    EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Producer").getUTF8Value(), "Toets");

    // Without a password pdftotext must fail and yield no report text. A missing tool also gives a
    // non-zero code, but runTool has already reported it.
    const ToolRun locked = pdfText(file);
    EXPECT_NE(locked.exitCode, 0);
    EXPECT_FALSE(locked.out.contains(QStringLiteral("Rainfall Heading")));
    const ToolRun wrong = pdfText(file, 0, 0, QStringLiteral("guess"));
    EXPECT_NE(wrong.exitCode, 0);
    // Only the right user password opens the text.
    const ToolRun opened = pdfText(file, 0, 0, options.userPassword);
    EXPECT_EQ(opened.exitCode, 0);
    EXPECT_TRUE(opened.out.contains(QStringLiteral("Rainfall Heading 2"))) << opened.out.toStdString();
}

TEST(PdfOutput, DocumentTextsAreExactlyThoseGiven)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("texts.pdf"));
    PdfOptions options;
    options.creator = QStringLiteral("kdl03");
    PdfPageWriter writer(file, options);
    ASSERT_TRUE(writePages(writer, headedReport(1)));
    QPDF pdf;
    pdf.processFile(QFile::encodeName(file).constData());
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Creator").getUTF8Value(), "kdl03");
    // Only the creator was given, so no Producer entry may appear, not even one the PDF library
    // adds by itself.
    EXPECT_FALSE(info.hasKey("/Producer")) << "no producer of the writer's own";
    // A Title key is tolerated only when it is empty.
    EXPECT_FALSE(info.hasKey("/Title") && !info.getKey("/Title").getUTF8Value().empty());
}

// Document texts not given stay out of the file, also those QPdfWriter fills in by itself.
TEST(PdfOutput, PlainFileIsNotEncryptedAndCarriesOnlyTheGivenTexts)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.pdf"));
    PdfPageWriter writer(file);
    ASSERT_TRUE(writePages(writer, headedReport(1)));
    QPDF pdf;
    pdf.processFile(QFile::encodeName(file).constData());
    EXPECT_FALSE(pdf.isEncrypted());
    // No XMP metadata stream may hang off the catalog.
    EXPECT_FALSE(pdf.getRoot().hasKey("/Metadata"));
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {file});
    ASSERT_EQ(info.exitCode, 0);
    // pdfinfo prints these labels only for entries that exist in the file, so none may appear.
    for (const char *key : {"Title:", "Author:", "Subject:", "Keywords:", "Creator:", "Producer:"})
        EXPECT_FALSE(info.out.contains(QLatin1String(key))) << key << "\n" << info.out.toStdString();

    PdfOptions named;
    named.title = QStringLiteral("Rainfall report");
    // A second writer on the same path replaces the file. Giving a title brings in the title and
    // still no Producer.
    PdfPageWriter titled(file, named);
    ASSERT_TRUE(writePages(titled, headedReport(1)));
    const QString titledInfo = runTool(QStringLiteral("pdfinfo"), {file}).out;
    EXPECT_TRUE(titledInfo.contains(QStringLiteral("Rainfall report"))) << titledInfo.toStdString();
    EXPECT_FALSE(titledInfo.contains(QStringLiteral("Producer:"))) << titledInfo.toStdString();
}

// Forwards to a real writer and fails on a chosen page, as a full disk would.
class FailingWriter : public PageWriter {
public:
    FailingWriter(PageWriter &inner, int failOn) : m_inner(inner), m_failOn(failOn) {}
    bool begin() override { return m_inner.begin(); }
    bool page(const ReportPage &page) override
    {
        // m_seen counts calls to page() from 1. With failOn 2 the first page reaches the real
        // writer, and the second fails without being passed on. writePages reports the "disk full"
        // text as its error.
        if (++m_seen == m_failOn)
            return fail(QStringLiteral("disk full"));
        return m_inner.page(page);
    }
    bool end() override { return m_inner.end(); }
    // abort is forwarded, so the real writer does on abort what it would do without the wrapper.
    void abort() override { m_inner.abort(); }

private:
    PageWriter &m_inner;
    int m_failOn;
    int m_seen = 0;
};

TEST(PdfOutput, FailuresLeaveTheExistingFileAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    writeFile(file, "old contents");
    const PageList pages = headedReport(3);
    QString error;

    {
        PdfPageWriter writer(file);
        // An empty page list is refused before anything is written, with its own message.
        EXPECT_FALSE(writePages(writer, PageList{}, {}, &error));
        EXPECT_EQ(error, QStringLiteral("The report has no pages"));
    }
    {
        PdfPageWriter writer(file);
        // An empty selection is refused too. The same writer is used again after that failure.
        EXPECT_FALSE(writePages(writer, pages, PageSelection::of({}), &error));
        EXPECT_EQ(error, QStringLiteral("No pages are selected"));
        // Selecting page 9 of a three-page report also fails.
        EXPECT_FALSE(writePages(writer, pages, *PageSelection::parse(QStringLiteral("9")), &error));
    }
    {
        PdfPageWriter real(file);
        FailingWriter writer(real, 2);
        // The failure comes after page 1 has already gone to the real writer, and the old file
        // must still survive.
        EXPECT_FALSE(writePages(writer, pages, {}, &error));
        EXPECT_EQ(error, QStringLiteral("disk full"));
    }
    {
        // begin without pages, then end: no file is made.
        PdfPageWriter writer(file);
        // begin() succeeds, but end() with no pages in between fails.
        ASSERT_TRUE(writer.begin());
        EXPECT_FALSE(writer.end());
    }
    // After all four failures the old file is byte for byte what it was, and no temporary is left
    // beside it.
    EXPECT_EQ(readFile(file), QByteArray("old contents"));
    EXPECT_EQ(leftovers(dir.path(), QStringLiteral("report.pdf")), QStringList());

    // Places that cannot be written: under a file, and a folder in the way of the name.
    writeFile(dir.filePath(QStringLiteral("plain.txt")), "x");
    // The parent path is a regular file, so the target cannot be created.
    PdfPageWriter underFile(dir.filePath(QStringLiteral("plain.txt/report.pdf")));
    EXPECT_FALSE(writePages(underFile, pages, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("taken.pdf/inside")));
    // The name is taken by a non-empty folder. Writing fails and the folder and its content stay.
    PdfPageWriter onFolder(dir.filePath(QStringLiteral("taken.pdf")));
    EXPECT_FALSE(writePages(onFolder, pages, {}, &error));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken.pdf/inside"))).isDir());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("plain.txt"))), QByteArray("x"));
}

// A file target on a full disk: a child process that may not write past 4 KiB, with the signal
// for that ignored, so the writes fail as they do on a full disk.
TEST(FileOutput, AFullDiskIsReportedAndTheOldFileStays)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.xlsx"));
    writeFile(file, "old contents");
    for (const int size : {8 * 1024, 64 * 1024}) { // within QSaveFile's buffer, and past it
        // The file-size limit is set only in the forked child, so the test process keeps writing
        // normally.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit both at 4096 bytes, below both commit sizes.
            const struct rlimit limit = {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            FileTarget target;
            QString error;
            // commit runs only if open succeeded. Either step can fill in `error`.
            const bool written = target.open(file, &error) && target.commit(QByteArray(size, 'x'), &error);
            // The system's reason, not the text of the cancelled file.
            ::_exit(written ? 0 : (error.contains(QLatin1String("File too large")) ? 1 : 2));
        }
        int status = 0;
        // Reaps the child. A child ended by a signal fails the next check.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "a write of " << size << " bytes was called a success";
        // The failed commit left the old file and nothing else.
        EXPECT_EQ(readFile(file), QByteArray("old contents"));
        EXPECT_EQ(leftovers(dir.path(), QStringLiteral("report.xlsx")), QStringList());
    }
}

TEST(Printing, SelectedPagesReachThePrinter)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // PDF output to a file, so what reached the printer can be inspected with the poppler tools.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    QString error;
    // "1,3" is a comma list, so page 2 must be skipped.
    ASSERT_TRUE(printPages(printer, headedReport(3), *PageSelection::parse(QStringLiteral("1,3")), &error))
        << error.toStdString();
    EXPECT_EQ(pdfPageCount(file), 2);
    const QString text = pdfText(file).out;
    EXPECT_TRUE(text.contains(QStringLiteral("Rainfall Heading 1")));
    EXPECT_FALSE(text.contains(QStringLiteral("Rainfall Heading 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Rainfall Heading 3")));

    QPrinter idle(QPrinter::HighResolution);
    idle.setOutputFormat(QPrinter::PdfFormat);
    idle.setOutputFileName(dir.filePath(QStringLiteral("none.pdf")));
    // An empty report fails, and the printer must not create its output file at all.
    EXPECT_FALSE(printPages(idle, PageList{}, {}, &error));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
}

TEST(Painting, ItemsLandWhereTheirPositionsSay)
{
    ReportPage page;
    page.paper = QSize(4000, 3000);
    page.items.push_back(PageItem::makeBox(1000, 1000, 1000, 500, 0, Qt::black));
    page.items.push_back(PageItem::makeLine(0, 2500, 4000, 2500, 40));
    // 4000 x 3000 units at 100 gives 400 x 300 pixels, that is ten units per pixel.
    const QImage image = renderPage(page, 100); // 400 x 300 pixels
    ASSERT_EQ(image.size(), QSize(400, 300));
    // The box at (1000, 1000), sized 1000 x 500, covers pixels 100-200 across and 100-150 down, so
    // (150, 125) is inside and (250, 125) is outside.
    EXPECT_EQ(image.pixelColor(150, 125), QColor(Qt::black)); // inside the box
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(250, 125), QColor(Qt::white)); // right of the box
    // The line at y 2500 lands on pixel row 250 and is 40 units, about four pixels, thick. A
    // lightness threshold is used rather than exact black, to allow for antialiasing.
    EXPECT_LT(image.pixelColor(200, 250).lightness(), 64);    // on the line
    // Twenty pixels below the line the page is white again.
    EXPECT_EQ(image.pixelColor(200, 270), QColor(Qt::white));

    // Text is drawn inside its box's rows.
    ReportPage text;
    text.paper = QSize(4000, 3000);
    // The text box's top is at 1000 units, pixel row 100. No dark pixel may lie above that row.
    text.items.push_back(PageItem::makeText(500, 1000, 3000, 300, QStringLiteral("MMMMMMMM"),
                                            TextStyle{QStringLiteral("DejaVu Sans"), 20}));
    const QImage drawn = renderPage(text, 100);
    int inkAbove = 0;
    int inkInside = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            // Dark means lightness below 128. Every row from 100 down counts as inside, not only
            // the box's own rows.
            if (drawn.pixelColor(x, y).lightness() < 128)
                (y < 100 ? inkAbove : inkInside) += 1;
        }
    }
    EXPECT_EQ(inkAbove, 0);
    EXPECT_GT(inkInside, 100);
}

} // namespace
