// The report preview: its logic, its window, printing, the export windows and their texts.

#include "messages/messages.h"
#include "classlib/threadcontext.h"
#include "datalib/langsource.h"
#include "datalib/premiere.h"
#include "report/printerpagewriter.h"
#include "report/printsetup.h"
#include "datalib/protaalclass.h"
#include "support/officedecrypt.h"
#include "support/shippedtexts.h"
#include "support/textfit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

// Defined before qpdf's headers are included, because qpdf reads it to choose how its
// PointerHolder type is offered.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

using namespace vsk;

namespace {

// A report of `count` pages; page n holds "Rainfall page n" and, on page 2, "Station Bravo".
PageList report(int count)
{
    // Every page holds the same text item and a number item "12.5"; only page 2 adds "Station
    // Bravo", and the search tests depend on that.
    PageList pages;
    for (int n = 1; n <= count; ++n) {
        ReportPage page;
        page.items.push_back(PageItem::makeText(500, 500, 4000, 200, QStringLiteral("Rainfall page %1").arg(n)));
        if (n == 2)
            page.items.push_back(PageItem::makeText(500, 900, 4000, 200, QStringLiteral("Station Bravo")));
        page.items.push_back(PageItem::makeNumber(500, 1300, 1000, 200, QStringLiteral("12.5"), 12.5, 1));
        pages.push_back(std::move(page));
    }
    return pages;
}

// Counts the pages of a PDF with qpdf. An empty password is passed as null, so an unencrypted file
// opens without one.
int pdfPages(const QString &file, const QString &password = QString())
{
    QPDF pdf;
    const QByteArray pw = password.toUtf8();
    pdf.processFile(QFile::encodeName(file).constData(), password.isEmpty() ? nullptr : pw.constData());
    return int(pdf.getAllPages().size());
}

QByteArray contents(const QString &file)
{
    QFile f(file);
    // A file that cannot be opened reads as an empty array, so a target that never existed still
    // compares equal before and after.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    // A failed ASSERT here returns only from this helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

template <class W>
W *openWindow()
{
    // Returns the first visible top-level widget of type W, or null. Lambdas fired inside a modal
    // loop use it to reach the open window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<W *>(w); found && found->isVisible())
            return found;
    return nullptr;
}

// Every test starts with hooks that need no desktop and ends with the real ones.
class PremiereTest : public ::testing::Test {
protected:
    // Making the temporary folder current means relative export names are written there and
    // removed with it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // Opening a document only records its URL, so no desktop program is started.
        premiereHooks().openDocument = [this](const QUrl &url) {
            opened.push_back(url);
            return true;
        };
        // Counts printer dialogs. An empty printTo acts as a cancelled dialog; otherwise the
        // printer writes a PDF file to printTo.
        premiereHooks().choosePrinter = [this](QPrinter &printer, QWidget *) {
            ++printerDialogs;
            if (printTo.isEmpty())
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printTo);
            return true;
        };
        // Records each prompt. An empty saveAs acts as Cancel and returns 0; otherwise the answer
        // becomes saveAs, the password fills the second answer when one was asked for, and 1 is
        // returned.
        premiereHooks().getData = [this](const QString &prompt, QString &answer, const QString &mask,
                                         const QString &prompt2, QString *answer2) -> int32_t {
            asked.push_back({prompt, answer, mask, prompt2, answer2 != nullptr});
            if (saveAs.isEmpty())
                return 0;
            answer = saveAs;
            if (answer2)
                *answer2 = password;
            return 1;
        };
    }
    void TearDown() override
    {
        // The real hooks come back, and the process-wide printer's output file is cleared because
        // it outlives the window.
        resetPremiereHooks();
        // The program's printer outlives a preview: each test starts with none chosen.
        vsk::processPrinter().setOutputFileName(QString());
        QDir::setCurrent(previousFolder);
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    // One recorded prompt; hasAnswer2 records whether the caller asked for a second entry, the
    // password.
    struct Asked {
        QString prompt;
        QString answer;
        QString mask;
        QString prompt2;
        bool hasAnswer2;
    };

    QTemporaryDir dir;
    QString previousFolder;
    RecordingMessages messages;
    std::vector<QUrl> opened;
    std::vector<Asked> asked;
    int printerDialogs = 0;
    QString printTo;
    QString saveAs;
    QString password;
};

// ---- logic ----

TEST(PreviewModel, MovesZoomsAndMarksPagesWithinTheReport)
{
    // A five-page model starts on page 1 and shows "/ 5" as its count.
    PreviewModel m(5);
    EXPECT_EQ(m.currentPage(), 1);
    EXPECT_EQ(m.outOfText(), QStringLiteral("/ 5"));
    // previousPage fails on page 1; lastPage succeeds and moves to 5, after which nextPage fails.
    EXPECT_FALSE(m.previousPage());
    EXPECT_TRUE(m.lastPage());
    EXPECT_EQ(m.pageNumberText(), QStringLiteral("5"));
    EXPECT_FALSE(m.nextPage());
    m.firstPage();
    // showPage accepts 99 but clamps it to the last page, 5.
    EXPECT_TRUE(m.showPage(99));
    EXPECT_EQ(m.currentPage(), 5) << "kept within the report";

    // A screenful of pages moves as one, and the last screen is not padded past the end.
    EXPECT_FALSE(m.setPagesPerView(3));
    // Three pages per view is refused, two is accepted.
    ASSERT_TRUE(m.setPagesPerView(2));
    m.firstPage();
    // With two per view, pages move in pairs: firstPage shows 1 and 2, one nextPage shows 3 and 4,
    // the next shows 5 alone.
    m.nextPage();
    EXPECT_EQ(m.visiblePages(), (std::vector<int>{3, 4}));
    m.nextPage();
    EXPECT_EQ(m.visiblePages(), (std::vector<int>{5}));

    // Zoom runs through its steps and stops at both ends.
    int ins = 0;
    // Five zoomIn steps from the starting zoom reach MaxZoom; the loop counts them.
    while (m.zoomIn())
        ++ins;
    EXPECT_DOUBLE_EQ(m.zoom(), PreviewModel::MaxZoom);
    EXPECT_EQ(ins, 5);
    while (m.zoomOut()) {
    }
    EXPECT_DOUBLE_EQ(m.zoom(), PreviewModel::MinZoom);
    // 1.1 lies between two steps, so zoomIn moves to the next step above it, 1.25, and does not
    // add a step size to 1.1.
    m.setZoom(1.1);
    EXPECT_TRUE(m.zoomIn());
    EXPECT_DOUBLE_EQ(m.zoom(), 1.25) << "from between two steps to the next one up";

    // Every page starts marked. After selectNone, toggling 4 and setting 2 marks those two, and
    // setting 9, beyond the report, is ignored.
    EXPECT_EQ(m.selectedPages(), (std::vector<int>{1, 2, 3, 4, 5})) << "every page starts marked";
    m.selectNone();
    m.toggleSelected(4);
    m.setSelected(2, true);
    m.setSelected(9, true);
    EXPECT_EQ(m.selectedPages(), (std::vector<int>{2, 4}));

    // A report without pages sits on page 0, cannot move and shows nothing.
    PreviewModel empty(0);
    EXPECT_EQ(empty.currentPage(), 0);
    EXPECT_FALSE(empty.nextPage());
    EXPECT_TRUE(empty.visiblePages().empty());
}

TEST(PreviewSearch, FindsTheNextPageHoldingTheTextAndGoesRound)
{
    const PageList pages = report(3);
    // Matching ignores case: "station bravo" finds "Station Bravo" on page 2.
    EXPECT_EQ(findPageWithText(pages, QStringLiteral("station bravo"), 1), 2);
    EXPECT_EQ(findPageWithText(pages, QStringLiteral("Bravo"), 2), 2) << "the only match: back to itself";
    // From page 3 the search goes round and finds page 1.
    EXPECT_EQ(findPageWithText(pages, QStringLiteral("page 1"), 3), 1) << "goes round past the last page";
    // Search starts on the page after the current one: from page 1, "Rainfall" is first found on
    // page 2.
    EXPECT_EQ(findPageWithText(pages, QStringLiteral("Rainfall"), 1), 2) << "starts after the current page";
    EXPECT_EQ(findPageWithText(pages, QStringLiteral("Charlie"), 1), 0);
    // A blank search text finds nothing (0), and so does an empty page list.
    EXPECT_EQ(findPageWithText(pages, QStringLiteral("  "), 1), 0);
    EXPECT_EQ(findPageWithText({}, QStringLiteral("x"), 0), 0);
}

TEST(PreviewFileNames, FullNameExtensionAndFolder)
{
    // Each case gives a name, a format, a folder and the expected full name. A bare name is joined
    // to the folder with the format's extension, and a trailing slash on the folder is not
    // doubled. An existing extension, even a different one, is kept. A name with a slash or
    // backslash path keeps its own folder, and a dot in a folder name does not count as an
    // extension.
    struct Case {
        const char *name;
        ExportFormat format;
        const char *folder;
        const char *full;
    } cases[] = {
        {"PrintDayMonthReport", ExportFormat::Word, "/data/run", "/data/run/PrintDayMonthReport.docx"},
        {"Report", ExportFormat::Excel, "/data/run/", "/data/run/Report.xlsx"},
        {"Report.pdf", ExportFormat::Pdf, "/data", "/data/Report.pdf"},
        {"Report.txt", ExportFormat::Word, "/data", "/data/Report.txt"},
        {"/tmp/out/Report", ExportFormat::Word, "/data", "/tmp/out/Report.docx"},
        {"C:\\Out\\Report", ExportFormat::Word, "/data", "C:\\Out\\Report.docx"},
        {"C:\\Out.d\\Report", ExportFormat::Pdf, "/data", "C:\\Out.d\\Report.pdf"},
        {"\\\\server\\share\\Report.docx", ExportFormat::Word, "/data", "\\\\server\\share\\Report.docx"},
        {"sub.d/Report", ExportFormat::Pdf, "/data", "/data/sub.d/Report.pdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(premiereFullFileName(QString::fromUtf8(c.name), c.format, QString::fromUtf8(c.folder)),
                  QString::fromUtf8(c.full))
            << c.name;

    // The default extension comes from the mask: "*.pdf" gives "pdf", while a wildcard in the
    // extension, "*.*" or no extension gives none. The extension is added only when the chosen
    // name has none of its own.
    struct Mask {
        const char *mask;
        const char *extension;
        const char *chosen;
        const char *entry;
    } masks[] = {
        {"*.pdf", "pdf", "/tmp/report", "/tmp/report.pdf"},
        {"*.pdf", "pdf", "/tmp/report.txt", "/tmp/report.txt"},
        {"*.p?f", "", "/tmp/report", "/tmp/report"},
        {"*.*", "", "/tmp/report", "/tmp/report"},
        {"report", "", "/tmp/a.b/report", "/tmp/a.b/report"},
    };
    for (const Mask &m : masks) {
        const QString extension = premiereDefaultExtension(QString::fromUtf8(m.mask));
        EXPECT_EQ(extension, QString::fromUtf8(m.extension)) << m.mask;
        EXPECT_EQ(premiereWithDefaultExtension(QString::fromUtf8(m.chosen), extension), QString::fromUtf8(m.entry))
            << m.mask;
    }
}

TEST(PreviewExportOptions, PasswordsGoWhereTheFormatCarriesThemAndAreNeverDropped)
{
    // All three formats offer a password.
    for (ExportFormat f : {ExportFormat::Pdf, ExportFormat::Word, ExportFormat::Excel})
        EXPECT_TRUE(premiereOffersPassword(f));

    PREMIEREPREVIEWEROPTIONS o;
    o.PDFUSERPASSWORD = QStringLiteral("pdf");
    // Only printing is granted, so the PDF options allow printing and keep copying off.
    o.PDFPERMISSIONS = PdfAllowPrint;
    o.WORDOPENPASSWORD = QStringLiteral("word");
    o.EXCELEDITPASSWORD = QStringLiteral("excel");
    const ExportOptions pdf = premiereExportOptions(ExportFormat::Pdf, o);
    EXPECT_EQ(pdf.openPassword, QStringLiteral("pdf"));
    EXPECT_TRUE(pdf.allowPrint);
    EXPECT_FALSE(pdf.allowCopy);
    EXPECT_EQ(premiereExportOptions(ExportFormat::Word, o).openPassword, QStringLiteral("word"));
    EXPECT_EQ(premiereExportOptions(ExportFormat::Excel, o).editPassword, QStringLiteral("excel"));
    // Options built for Word also carry the font family Segoe UI.
    EXPECT_EQ(premiereExportOptions(ExportFormat::Word, o).fontFamily, QStringLiteral("Segoe UI"));
}

// ---- the preview window ----

TEST_F(PremiereTest, TwoPageReportShowsBothPagesAndThumbnailsAndMovesByKeysAndSearch)
{
    const PageList pages = report(2);
    // Built directly, not through PREMIERE, so the test can drive the window without a modal loop.
    PremiereWindow w(pages, nullptr, {});
    w.show();
    EXPECT_EQ(w.model().pageCount(), 2);
    EXPECT_EQ(w.thumbnails()->count(), 2);
    // Each page gets a thumbnail, and the second one already has a picture.
    EXPECT_FALSE(w.thumbnails()->item(1)->icon().isNull());
    // The controls are found by object name; the labels show the current page and "/ " with the
    // page count.
    auto *pageNumber = w.findChild<QLabel *>(QStringLiteral("?PR:PAGENUMBER"));
    auto *outOf = w.findChild<QLabel *>(QStringLiteral("?PR:OUTOF"));
    ASSERT_TRUE(pageNumber && outOf);
    EXPECT_EQ(pageNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(outOf->text(), QStringLiteral("/ 2"));

    auto *entry = w.findChild<QLineEdit *>(QStringLiteral("?PR:SEARCH"));
    ASSERT_TRUE(entry);
    entry->setText(QStringLiteral("station bravo"));
    // The search button moves to page 2 and updates both the page label and the thumbnail row (row
    // 1 is page 2).
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("?SEARCHBUTTON")), Qt::LeftButton);
    EXPECT_EQ(w.model().currentPage(), 2);
    EXPECT_EQ(pageNumber->text(), QStringLiteral("2"));
    EXPECT_EQ(w.thumbnails()->currentRow(), 1);
    entry->setText(QStringLiteral("nowhere"));
    // A failed search leaves the page as it was and beeps once, with no message box.
    EXPECT_FALSE(w.search());
    EXPECT_EQ(w.model().currentPage(), 2);
    EXPECT_EQ(messages.beeps, 1);

    w.setFocus();
    // Home goes to the first page and PageDown to the next. Plus zooms one step to 1.25, and two
    // Minus steps come down to 0.75, narrowing the page view.
    QTest::keyClick(&w, Qt::Key_Home);
    EXPECT_EQ(w.model().currentPage(), 1);
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.model().currentPage(), 2);
    QTest::keyClick(&w, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(w.model().zoom(), 1.25);
    const QSize zoomed = w.pageView()->size();
    QTest::keyClick(&w, Qt::Key_Minus);
    QTest::keyClick(&w, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(w.model().zoom(), 0.75);
    EXPECT_LT(w.pageView()->width(), zoomed.width());
    // Ctrl+N unmarks every page and unchecks the thumbnails; Ctrl+A marks them all again.
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(w.model().selectedPages().empty());
    EXPECT_EQ(w.thumbnails()->item(0)->checkState(), Qt::Unchecked);
    QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.model().selectedPages().size(), 2u);

    // Unchecking a thumbnail unmarks its page.
    w.thumbnails()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(w.model().selectedPages(), (std::vector<int>{2}));
    // With two pages per view, showing page 1 shows pages 1 and 2.
    w.setPagesPerView(2);
    w.showPage(1);
    EXPECT_EQ(w.model().visiblePages(), (std::vector<int>{1, 2}));
    // Nothing in this test shows a message box.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PremiereTest, PremiereReturnsZeroWhenClosed)
{
    const PageList pages = report(2);
    ThreadContextBase ctx;
    // The timer fires once PREMIERE's modal loop runs and presses Close, so PREMIERE returns 0 and
    // reports RequestCancelled.
    QTimer::singleShot(0, [] {
        PremiereWindow *w = openWindow<PremiereWindow>();
        ASSERT_TRUE(w);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("?CLOSEBUTTON")), Qt::LeftButton);
    });
    EXPECT_EQ(PREMIERE(pages, nullptr, {}, &ctx), 0);
    EXPECT_EQ(ctx.GLOBALRESPONSE, RequestCancelled);
    EXPECT_EQ(pages.size(), 2u) << "the caller keeps its pages";
}

TEST_F(PremiereTest, PreviewOpensMaximisedWithItsPagePicturesInOneColumn)
{
    const PageList pages = report(6);
    ThreadContextBase ctx;
    bool checked = false;
    QTimer::singleShot(0, [&checked] {
        PremiereWindow *w = openWindow<PremiereWindow>();
        ASSERT_TRUE(w);
        // The window opens maximised, and every thumbnail shares the first one's left edge and
        // lies below it: one column.
        EXPECT_TRUE(w->isMaximized());
        QListWidget *thumbs = w->thumbnails();
        const QRect first = thumbs->visualItemRect(thumbs->item(0));
        for (int row = 1; row < thumbs->count(); ++row) {
            const QRect r = thumbs->visualItemRect(thumbs->item(row));
            EXPECT_EQ(r.left(), first.left()) << "page " << row + 1;
            EXPECT_GT(r.top(), first.top()) << "page " << row + 1;
        }
        // The last page is reached by scrolling the list, not hidden beside it.
        thumbs->scrollToItem(thumbs->item(thumbs->count() - 1));
        EXPECT_TRUE(thumbs->viewport()->rect().contains(thumbs->visualItemRect(thumbs->item(thumbs->count() - 1))));
        checked = true;
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("?CLOSEBUTTON")), Qt::LeftButton);
    });
    PREMIERE(pages, nullptr, {}, &ctx);
    // checked proves the timer ran inside PREMIERE's loop; without it, expectations inside the
    // lambda could silently never run.
    EXPECT_TRUE(checked);
}

TEST_F(PremiereTest, PrintingPrintsTheMarkedPagesAndReturnsZero)
{
    const PageList pages = report(3);
    printTo = path(QStringLiteral("printed.pdf"));
    ThreadContextBase ctx;
    // Unmarking page 2 of 3 leaves two pages, which the Print button sends to printTo through the
    // hook, completing the request.
    QTimer::singleShot(0, [] {
        PremiereWindow *w = openWindow<PremiereWindow>();
        ASSERT_TRUE(w);
        w->setPageSelected(2, false);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("?PRINTBUTTON")), Qt::LeftButton);
    });
    EXPECT_EQ(PREMIERE(pages, nullptr, {}, &ctx), 0);
    EXPECT_EQ(ctx.GLOBALRESPONSE, RequestCompleted);
    // No printer had been chosen, so printing first asks for one.
    EXPECT_EQ(printerDialogs, 1) << "no printer chosen yet: the printer dialog first";
    EXPECT_EQ(pdfPages(printTo), 2);
}

TEST_F(PremiereTest, PrintSetupChoosesThePrinterThatPreviewsPrintOn)
{
    // File / Print Setup's dialog, given a file to print to and confirmed.
    const QString chosen = path(QStringLiteral("setup.pdf"));
    // printSetup shows a modal dialog; the timer fills its line edit named filename and presses
    // OK.
    QTimer::singleShot(0, [chosen] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("filename"))->setText(chosen);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ASSERT_TRUE(vsk::printSetup(nullptr));
    // printTo is set after setup only so pdfPages can read the file; the hook is never called,
    // since printerDialogs stays 0.
    printTo = chosen;
    const PageList pages = report(2);
    PremiereWindow w(pages, nullptr, {});
    w.show();
    EXPECT_TRUE(w.printSelected());
    EXPECT_EQ(printerDialogs, 0) << "the printer set up is used without asking again";
    EXPECT_EQ(pdfPages(printTo), 2);
}

TEST_F(PremiereTest, PrintingWithNoPrinterChosenOrNoPageMarkedKeepsThePreviewOpen)
{
    const PageList pages = report(2);
    PremiereWindow w(pages, nullptr, {});
    w.show();
    // printTo is empty, so the hook cancels the dialog; printing fails and the window stays open.
    EXPECT_FALSE(w.printSelected()) << "printer dialog cancelled";
    EXPECT_TRUE(w.isVisible());
    printTo = path(QStringLiteral("none.pdf"));
    // Choosing a printer through the hook succeeds. With no page marked, printing then fails with
    // one message, and no file is written.
    ASSERT_TRUE(w.selectPrinter());
    w.selectNone();
    EXPECT_FALSE(w.printSelected());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_FALSE(QFile::exists(printTo));
}

TEST_F(PremiereTest, SavingExportsOnlyTheMarkedPagesAndAsksForAPasswordForEachFormat)
{
    const PageList pages = report(3);
    PREMIEREPREVIEWEROPTIONS options;
    options.REPORTNAME = QStringLiteral("PrintDayMonthReport");
    options.PDFFILENAME = QStringLiteral("PrintDayMonthReport.pdf");
    options.WORDFILENAME = QStringLiteral("PrintDayMonthReport.docx");
    options.PDFPERMISSIONS = PdfAllowPrint;
    options.OPENDOCUMENT = 1; // so that each export window closes when done
    PremiereWindow w(pages, nullptr, options);
    w.show();
    // Only page 2 stays marked.
    w.setPageSelected(1, false);
    w.setPageSelected(3, false);

    // The hook answers with the relative name "Marked", so the file lands in the current temporary
    // folder with ".pdf" added.
    saveAs = QStringLiteral("Marked");
    password = QStringLiteral("s3cret");
    ASSERT_TRUE(w.save(ExportFormat::Pdf));
    ASSERT_EQ(asked.size(), 1u);
    // The prompt offers PDFFILENAME with mask "*.pdf" and asks for a second entry, the password.
    EXPECT_EQ(asked[0].answer, QStringLiteral("PrintDayMonthReport.pdf"));
    EXPECT_EQ(asked[0].mask, QStringLiteral("*.pdf"));
    EXPECT_FALSE(asked[0].prompt2.isEmpty());
    EXPECT_TRUE(asked[0].hasAnswer2);
    const QString pdf = path(QStringLiteral("Marked.pdf"));
    // The PDF holds only the one marked page, is encrypted, and opens with the password.
    EXPECT_EQ(pdfPages(pdf, password), 1);
    QPDF locked;
    locked.processFile(QFile::encodeName(pdf).constData(), password.toUtf8().constData());
    EXPECT_TRUE(locked.isEncrypted());
    // The preview's PDF carries no document texts: not the report's name, nor the writer's.
    QPDFObjectHandle info = locked.getTrailer().getKey("/Info");
    for (const char *key : {"/Title", "/Author", "/Subject", "/Keywords", "/Creator", "/Producer"})
        EXPECT_FALSE(info.isDictionary() && info.hasKey(key)) << key;
    // OPENDOCUMENT makes each finished export open its file once, through the hook.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(pdf));

    // Word is asked for a password as PDF is, and the file opens only with it.
    password = QStringLiteral("w0rd");
    ASSERT_TRUE(w.save(ExportFormat::Word));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].mask, QStringLiteral("*.docx"));
    EXPECT_EQ(asked[1].prompt2, asked[0].prompt2);
    EXPECT_TRUE(asked[1].hasAnswer2);
    const QByteArray docx = contents(path(QStringLiteral("Marked.docx")));
    // An encrypted docx is not a zip package, so it does not start with "PK". The Word password
    // yields the package, and the PDF's password does not.
    EXPECT_FALSE(docx.startsWith("PK"));
    const officefile::Opened unlocked = officefile::decrypt(docx, password);
    ASSERT_TRUE(unlocked.package.has_value()) << unlocked.why.toStdString();
    EXPECT_TRUE(unlocked.package->startsWith("PK\x03\x04"));
    EXPECT_FALSE(officefile::decrypt(docx, QStringLiteral("s3cret")).package.has_value());
    // Each successful export opens its file, so there are two by now.
    EXPECT_EQ(opened.size(), 2u);

    // An empty password leaves the file as it was before: a plain package.
    password.clear();
    ASSERT_TRUE(w.save(ExportFormat::Word));
    // Saving again without a password overwrites the encrypted file with a plain package.
    EXPECT_TRUE(contents(path(QStringLiteral("Marked.docx"))).startsWith("PK\x03\x04"));

    saveAs.clear();
    // An empty saveAs cancels at the prompt. The prompt still used "*.xlsx" and the same password
    // prompt, and no file is written.
    EXPECT_FALSE(w.save(ExportFormat::Excel)) << "cancelled at the prompt";
    EXPECT_EQ(asked.back().mask, QStringLiteral("*.xlsx"));
    EXPECT_EQ(asked.back().prompt2, asked[0].prompt2);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Marked.xlsx"))));
    EXPECT_TRUE(w.isVisible()) << "the preview stays open while it saves";

    // A name the caller fixed is used as it is, without asking.
    w.previewParms().PREVENTFILENAMECHANGE = 1;
    w.previewParms().EXCELFILENAME = QStringLiteral("Fixed");
    const size_t askedBefore = asked.size();
    ASSERT_TRUE(w.save(ExportFormat::Excel));
    EXPECT_EQ(asked.size(), askedBefore) << "not asked";
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Fixed.xlsx"))));
}

// ---- the export windows ----

TEST_F(PremiereTest, ExportWindowStatesAndClosingRules)
{
    const PageList pages = report(2);
    PREMIEREPREVIEWEROPTIONS options;
    options.EXCELFILENAME = QStringLiteral("Book");
    {
        // Before start, the state reads "Creating File", the answer shows the full path in the
        // current folder with ".xlsx", and the answer field is disabled.
        PremiereExportWindow w(ExportFormat::Excel, pages, options);
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Save As Excel File"));
        EXPECT_EQ(w.stateText(), QStringLiteral("Creating File"));
        EXPECT_EQ(w.answerText(), QDir::currentPath() + QStringLiteral("/Book.xlsx"));
        EXPECT_FALSE(w.answerEnabled());
        // start runs the export before returning: the state is Created, the label reads "File
        // Created", and the answer is enabled.
        w.start();
        EXPECT_EQ(w.state(), PremiereExportWindow::State::Created);
        EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("?STATE"))->text(), QStringLiteral("File Created"));
        EXPECT_TRUE(w.answerEnabled());
        EXPECT_TRUE(w.isVisible()) << "neither AUTOMATIC nor OPENDOCUMENT: stays open";
        EXPECT_TRUE(opened.empty());
    }
    // AUTOMATIC closes the window after success, and nothing is opened, since OPENDOCUMENT is not
    // set.
    options.AUTOMATIC = 1;
    {
        PremiereExportWindow w(ExportFormat::Pdf, pages, options);
        w.show();
        w.start();
        EXPECT_FALSE(w.isVisible()) << "AUTOMATIC closes it";
        EXPECT_TRUE(opened.empty());
    }
    // The procedures run the window to its end and report through the thread's response.
    ThreadContextBase ctx;
    options.WORDFILENAME = QStringLiteral("Doc");
    // Runs a Word export window to its end, reports RequestCompleted and writes Doc.docx in the
    // current folder.
    PREMIERECREATEWORDFROMQUEUE(pages, options, &ctx);
    EXPECT_EQ(ctx.GLOBALRESPONSE, RequestCompleted);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Doc.docx"))));
}

TEST_F(PremiereTest, FailingExportShowsErrorCreatingFileAndKeepsTheExistingFile)
{
    const PageList two = report(2);
    const PageList none;
    // "blocker" is a file, so "blocker/Report.pdf" cannot be made: its folder is a file.
    writeFile(path(QStringLiteral("blocker")), "a file, not a folder");
    // Existing files at the target names; a failed export must leave each one's contents
    // unchanged.
    writeFile(path(QStringLiteral("Kept.pdf")), "old pdf");
    writeFile(path(QStringLiteral("Kept.docx")), "old docx");
    writeFile(path(QStringLiteral("Kept.xlsx")), "old xlsx");

    struct Case {
        const char *what;
        ExportFormat format;
        const PageList *pages;
        const char *name;
        const char *password;
    } cases[] = {
        {"unwritable folder", ExportFormat::Pdf, &two, "blocker/Report.pdf", ""},
        {"no pages (pdf)", ExportFormat::Pdf, &none, "Kept.pdf", ""},
        {"no pages (excel)", ExportFormat::Excel, &none, "Kept.xlsx", ""},
        {"no pages (word, with a password)", ExportFormat::Word, &none, "Kept.docx", "secret"},
        {"unwritable folder (excel, with a password)", ExportFormat::Excel, &two, "blocker/Report.xlsx", "secret"},
    };
    for (const Case &c : cases) {
        PREMIEREPREVIEWEROPTIONS options;
        // These helpers return the options member for the format, so one loop covers name and
        // password for all three formats.
        premiereFileNameMember(options, c.format) = QString::fromUtf8(c.name);
        premiereOpenPasswordMember(options, c.format) = QString::fromUtf8(c.password);
        options.OPENDOCUMENT = 1;
        const QString target = path(QString::fromUtf8(c.name));
        // A target that does not exist reads as empty, and it must still read as empty afterwards.
        const QByteArray before = contents(target);
        PremiereExportWindow w(ExportFormat(c.format), *c.pages, options);
        w.show();
        w.start();
        EXPECT_EQ(w.state(), PremiereExportWindow::State::Failed) << c.what;
        EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("?STATE"))->text(), QStringLiteral("Error Creating File"))
            << c.what;
        EXPECT_FALSE(w.errorText().isEmpty()) << c.what;
        EXPECT_EQ(contents(target), before) << c.what;
        // OPENDOCUMENT is set, yet nothing may be opened when the export failed.
        EXPECT_TRUE(opened.empty()) << c.what << ": nothing opened when nothing was made";
    }
    // Only the four files written above remain: blocker and the three Kept files. A temporary file
    // left by a failed export would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4u) << "no temporary file left behind";
}

// ---- the prompt ----

// What a title bar's icon and three buttons take beside the title on a common desktop.
constexpr int kTitleBarRoom = 140;

// The name offered shows whole in its box, not its end scrolled into a box too narrow for it.
TEST_F(PremiereTest, GetDataShowsTheWholeNameOffered)
{
    // A short name and a long path. The window is narrowed to 200 before showing, so it must widen
    // the box to fit the name.
    for (const QString &name : {QStringLiteral("PrnMonthYearReport.pdf"), QStringLiteral("/home/farmer/Documents/PrnDayMonthReport.docx")}) {
        SCOPED_TRACE(name.toStdString());
        const QString given;
        PremiereGetDataWindow w(QStringLiteral("File Name"), name, QStringLiteral("*.pdf"), QStringLiteral("Password"), &given);
        w.resize(200, w.height()); // as a narrower window was left
        w.show();
        // Waiting until the window is exposed lets the layout settle before widths are measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        auto *box = w.findChild<QLineEdit *>(QStringLiteral("?ANS"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), name);
        EXPECT_TRUE(showsWhole(box)) << box->fontMetrics().horizontalAdvance(name) << " in " << textRoom(box);
    }
}

// A file chosen through "..." shows whole too, however short the name offered was.
TEST_F(PremiereTest, GetDataShowsTheWholeFileChosen)
{
    const QString given;
    PremiereGetDataWindow w(QStringLiteral("File Name"), QStringLiteral("Report.pdf"), QStringLiteral("*.pdf"),
                            QStringLiteral("Password"), &given);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QString chosen = QStringLiteral("/home/farmer/Documents/Rainfall/Farm Rietvlei/PrnDayMonthReport.pdf");
    // answerFile queues the path the next file dialog returns; processEvents lets the box and
    // window resize to it.
    messages.answerFile(chosen);
    w.lookup();
    QApplication::processEvents();
    auto *box = w.findChild<QLineEdit *>(QStringLiteral("?ANS"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), chosen);
    EXPECT_TRUE(showsWhole(box)) << box->fontMetrics().horizontalAdvance(chosen) << " in " << textRoom(box);
}

TEST_F(PremiereTest, GetDataShowsWhatItIsGivenAndAnswersOnlyOnOk)
{
    {
        // Without a mask or a second-answer pointer there is no lookup button and no second entry;
        // the title is "Get " followed by the prompt.
        PremiereGetDataWindow w(QStringLiteral("File Name"), QStringLiteral("start"), QString(), QString(), nullptr);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Get File Name"));
        EXPECT_FALSE(w.showsLookup());
        EXPECT_FALSE(w.showsSecond());
        EXPECT_EQ(w.answer(), QStringLiteral("start"));
    }
    const QString second = QStringLiteral("old");
    PremiereGetDataWindow w(QStringLiteral("File Name"), QStringLiteral("start"), QStringLiteral("*.pdf"),
                            QStringLiteral("Password"), &second);
    EXPECT_TRUE(w.showsLookup());
    EXPECT_TRUE(w.showsSecond());
    EXPECT_EQ(w.answer2(), QStringLiteral("old"));
    // Lookup opens a Save dialog captioned "Select File to Save As", seeded with the current
    // entry. The chosen "/tmp/chosen" gets the mask's ".pdf".
    messages.answerFile(QStringLiteral("/tmp/chosen"));
    w.lookup();
    ASSERT_EQ(messages.fileRequests.size(), 1u);
    EXPECT_EQ(messages.fileRequests[0].caption, QStringLiteral("Select File to Save As"));
    EXPECT_EQ(messages.fileRequests[0].kind, FileRequest::Save);
    EXPECT_EQ(messages.fileRequests[0].fileName, QStringLiteral("start"));
    EXPECT_EQ(w.answer(), QStringLiteral("/tmp/chosen.pdf"));
    w.lookup(); // cancelled: the entry stays
    EXPECT_EQ(w.answer(), QStringLiteral("/tmp/chosen.pdf"));

    // Through the procedure: OK hands the entries back, Cancel leaves the answers alone.
    for (const bool ok : {true, false}) {
        QString answer = QStringLiteral("Report.pdf");
        QString given = QStringLiteral("before");
        // The timer edits both entries and then presses OK or Cancel. PremiereGetData returns 1
        // and copies the entries back on OK, and returns 0 with both answers untouched on Cancel.
        QTimer::singleShot(0, [ok] {
            PremiereGetDataWindow *g = openWindow<PremiereGetDataWindow>();
            ASSERT_TRUE(g);
            g->findChild<QLineEdit *>(QStringLiteral("?ANS"))->setText(QStringLiteral("Other.pdf"));
            g->findChild<QLineEdit *>(QStringLiteral("?ANS2"))->setText(QStringLiteral("after"));
            QTest::mouseClick(g->findChild<QPushButton *>(ok ? QStringLiteral("?OKBUTTON") : QStringLiteral("?CANCELBUTTON")),
                              Qt::LeftButton);
        });
        EXPECT_EQ(PremiereGetData(QStringLiteral("File Name"), answer, QStringLiteral("*.pdf"), QStringLiteral("Password"),
                                  &given),
                  ok ? 1 : 0);
        EXPECT_EQ(answer, ok ? QStringLiteral("Other.pdf") : QStringLiteral("Report.pdf"));
        EXPECT_EQ(given, ok ? QStringLiteral("after") : QStringLiteral("before"));
    }
}

// ---- texts ----

TEST_F(PremiereTest, ShippedTextsMatchTheWindowsAndShowInAfrikaans)
{
    // Reads the shipped language texts; ASSERT_NO_FATAL_FAILURE stops the test if reading them
    // failed.
    langsource::Source source;
    ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));

    const PageList pages = report(2);
    const PREMIEREPREVIEWEROPTIONS options;
    // Compares a live window's control rows with the shipped structure for KDL01, the procedure
    // and the name. Counts, types, texts and tips must match row by row; use names are compared
    // from row 1 on.
    auto check = [&source](ControlList &controls, const QString &procedure, const QString &name) {
        const langsource::Structure *s = source.find(QStringLiteral("KDL01"), procedure, name);
        ASSERT_NE(s, nullptr) << procedure.toStdString();
        const std::vector<taal::ControlRow> live = readControlRows(controls, controls.lastNumber());
        const std::vector<taal::ControlRow> shipped = langsource::structureRows(*s, 0);
        ASSERT_EQ(live.size(), shipped.size()) << procedure.toStdString();
        for (size_t i = 0; i < live.size(); ++i) {
            EXPECT_EQ(live[i].type, shipped[i].type) << procedure.toStdString() << " control " << i;
            EXPECT_EQ(live[i].text, shipped[i].text) << procedure.toStdString() << " control " << i;
            EXPECT_EQ(live[i].tip, shipped[i].tip) << procedure.toStdString() << " control " << i;
            if (i > 0) {
                EXPECT_EQ(controls.control(int(i)).useName, s->controls[i].useName)
                    << procedure.toStdString() << " control " << i;
            }
        }
    };
    {
        PremiereWindow preview(pages, nullptr, options);
        check(preview.controls(), QStringLiteral("Premiere"), QStringLiteral("PreviewWindow"));
        // Its title is "Get " and the prompt, here the designed one.
        PremiereGetDataWindow getData(QStringLiteral("Data"), QString(), QString(), QString(), nullptr);
        check(getData.controls(), QStringLiteral("PremiereGetData"), QStringLiteral("Window"));
        for (ExportFormat f : {ExportFormat::Word, ExportFormat::Excel, ExportFormat::Pdf}) {
            PremiereExportWindow w(f, pages, options);
            check(w.controls(), PremiereExportWindow::procedureName(f), QStringLiteral("Window"));
        }
    }

    // Each window's whole title shows beside the title bar's icon and buttons: "Save As Word
    // File", not "Save A... File"; "Stoor as PDF-lêer" and "Kry Lêernaam" too.
    const auto titleWhole = [](QWidget &w) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QFont bold = w.font();
        bold.setBold(true);
        for (const QFont &font : {QApplication::font("QMdiSubWindowTitleBar"), w.font(), bold})
            EXPECT_GE(w.width(), QFontMetrics(font).horizontalAdvance(w.windowTitle()) + kTitleBarRoom)
                << w.windowTitle().toStdString();
    };
    // Checks the titles of a get-data window with the given prompt and of the three export
    // windows.
    const auto titlesWhole = [&](const QString &prompt) {
        PremiereGetDataWindow getData(prompt, QString(), QString(), QString(), nullptr);
        titleWhole(getData);
        for (ExportFormat f : {ExportFormat::Word, ExportFormat::Excel, ExportFormat::Pdf}) {
            PremiereExportWindow w(f, pages, options);
            titleWhole(w);
        }
    };
    titlesWhole(QStringLiteral("File Name"));

    QString error;
    const QString file = path(QStringLiteral("VSKlan.tps"));
    // Builds VSKlan.tps in the temporary folder from the shipped texts and starts translation from
    // that folder, so windows built after this show their Afrikaans texts.
    ASSERT_TRUE(langsource::buildLanguageFile(source, file, &error)) << error.toStdString();
    PROTAALCLASS::INIT(QStringLiteral("VSK"), dir.path(), PROTAALCLASS::ModeTranslate, 2, 0, 0);
    titlesWhole(QStringLiteral("Lêernaam"));
    {
        PremiereWindow preview(pages, nullptr, options);
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Verslagvoorskou"));
        EXPECT_EQ(preview.controls().find(QStringLiteral("?PRINTBUTTON"))->textValue(), QStringLiteral("Druk"));
        EXPECT_EQ(preview.controls().find(QStringLiteral("?ZOOMIN"))->tipValue(),
                  QStringLiteral("Zoem in op 'n bladsy van die verslag (Gebruik '+' sleutel)"));
        // The page count label reads "/ 2" in Afrikaans too.
        EXPECT_EQ(preview.findChild<QLabel *>(QStringLiteral("?PR:OUTOF"))->text(), QStringLiteral("/ 2"));
        PremiereExportWindow pdf(ExportFormat::Pdf, pages, options);
        EXPECT_EQ(pdf.windowTitle(), QStringLiteral("Stoor as PDF-lêer"));
        EXPECT_EQ(pdf.controls().find(QStringLiteral("?OKBUTTON"))->textValue(), QStringLiteral("Sluit"));
        EXPECT_EQ(pdf.stateText(), QStringLiteral("Skep tans lêer"));
        PremiereGetDataWindow getData(QStringLiteral("Lêernaam"), QString(), QString(), QString(), nullptr);
        EXPECT_EQ(getData.windowTitle(), QStringLiteral("Kry Lêernaam"));
        EXPECT_EQ(getData.controls().find(QStringLiteral("?CANCELBUTTON"))->textValue(), QStringLiteral("Kanselleer"));
        // Saving as Word or Excel asks for the password in Afrikaans too.
        for (ExportFormat f : {ExportFormat::Word, ExportFormat::Excel}) {
            // The hook cancels at the prompt, but the password prompt it recorded is already the
            // Afrikaans "Wagwoord".
            EXPECT_FALSE(preview.save(f)) << "cancelled at the prompt";
            EXPECT_EQ(asked.back().prompt2, QStringLiteral("Wagwoord"));
        }
    }
    // Translation is ended for the tests that follow, and no message box may have appeared at any
    // point in this test.
    PROTAALCLASS::KILL();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

} // namespace
