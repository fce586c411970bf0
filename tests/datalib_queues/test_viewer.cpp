// The queue viewer: its column rules as a plain function, the record view, and the window.

#include "datalib/proqclass.h"
#include "datalib/queueviewer.h"
#include "fixtures.h"
#include "storage/dates.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace vsk;

namespace {

// One expected result of classifyColumn for a field name and its values, and the name printed when
// any check fails.
struct ColumnCase {
    const char *name;
    QString field;
    QStringList values;
    bool numeric;
    bool date;
    int decimals;
    QString picture;
    Qt::Alignment alignment;
    int width;
};

TEST(ViewerColumns, ClassificationTable)
{
    // The day numbers come from dayNumber as text, so the date rules see the same digits a queue
    // cell would hold; 1950 is expected to pass as a date and 2050 not.
    const QString jan5 = QString::number(dayNumber(2024, 1, 5));
    const QString y1950 = QString::number(dayNumber(1950, 1, 1));
    const QString y2050 = QString::number(dayNumber(2050, 1, 1));
    // Non-date widths are the longer of the title and the widest value, times four, plus ten. For
    // "Q:COUNT" against "-333" the seven-letter title wins (7*4+10 = 38). For 300 x's the width is
    // 1210 while the picture stops at @s255. Dates take a fixed 50 even under a 24-letter title. A
    // column with no rows passes every numeric and date test, so it ends as a date. One word or
    // one empty value turns the whole column into text.
    const ColumnCase cases[] = {
        {"whole numbers", QStringLiteral("Q:COUNT"), {"1", "22", "-333"}, true, false, 0, QStringLiteral("@n-15"),
         Qt::AlignRight, 7 * 4 + 10},
        {"one decimal shows two", QStringLiteral("AMOUNT"), {"1.5", "2"}, true, false, 1, QStringLiteral("@n-15.2"),
         Qt::AlignRight, 6 * 4 + 10},
        {"three decimals", QStringLiteral("AMOUNT"), {"1.125", "2.5"}, true, false, 3, QStringLiteral("@n-15.3"),
         Qt::AlignRight, 6 * 4 + 10},
        {"day numbers in range", QStringLiteral("DATE"), {jan5, y1950}, true, true, 0, QStringLiteral("@d06"),
         Qt::AlignHCenter, 50},
        {"one day number out of range", QStringLiteral("DATE"), {jan5, y2050}, true, false, 0, QStringLiteral("@n-15"),
         Qt::AlignRight, 5 * 4 + 10},
        {"a word makes text", QStringLiteral("CODE"), {"12", "abc"}, false, false, 0, QStringLiteral("@s20"),
         Qt::AlignLeft, 4 * 4 + 10},
        {"an empty value is text", QStringLiteral("CODE"), {"12", ""}, false, false, 0, QStringLiteral("@s20"),
         Qt::AlignLeft, 4 * 4 + 10},
        {"long text", QStringLiteral("TEXT"), {QString(25, 'x'), "a"}, false, false, 0, QStringLiteral("@s25"),
         Qt::AlignLeft, 25 * 4 + 10},
        {"very long text", QStringLiteral("TEXT"), {QString(300, 'x')}, false, false, 0, QStringLiteral("@s255"),
         Qt::AlignLeft, 300 * 4 + 10},
        {"long title, no rows", QStringLiteral("A_RATHER_LONG_FIELD_NAME"), {}, true, true, 0, QStringLiteral("@d06"),
         Qt::AlignHCenter, 50},
    };
    // Each case checks every derived property and tags a failure with the case name.
    for (const ColumnCase &c : cases) {
        const QueueColumn col = classifyColumn(c.field, c.values);
        EXPECT_EQ(col.NUMERIC, c.numeric) << c.name;
        EXPECT_EQ(col.DATEFIELD, c.date) << c.name;
        EXPECT_EQ(col.DECIMALS, c.decimals) << c.name;
        EXPECT_EQ(col.PICTURE, c.picture) << c.name;
        EXPECT_EQ(col.alignment, c.alignment) << c.name;
        EXPECT_EQ(col.width, c.width) << c.name;
    }
    // PFIELDNAME keeps the first letter upper and lowers the rest. MAXLEN is the title's 8
    // characters and MAXFIELDLEN the longest value's 2. SAMELEN holds only when all values are
    // equally long, as the "a"/"bc" check below shows.
    const QueueColumn titled = classifyColumn(QStringLiteral("PER:NAME"), {"ab", "cd"});
    EXPECT_EQ(titled.PFIELDNAME, QStringLiteral("Per:name"));
    EXPECT_EQ(titled.MAXLEN, 8);
    EXPECT_EQ(titled.MAXFIELDLEN, 2);
    EXPECT_TRUE(titled.SAMELEN);
    EXPECT_FALSE(classifyColumn(QStringLiteral("X"), {"a", "bc"}).SAMELEN);
}

using Grades = int16_t[2];
// Each field gives its name, C++ type, title and picture. GRADES is a two-element array and KIDS a
// queue reference, the two kinds of field the viewer tests below treat specially.
#define VIEWED_FIELDS(F)                              \
    F(NO, int32_t, "No", "@n6", "")                   \
    F(WHEN, int32_t, "When", "@d6", "")               \
    F(GRADES, Grades, "Grades", "@n3", "")            \
    F(NAME, vsk::Str<30>, "Name", "@s30", "")         \
    F(KIDS, vsk::QueueRef, "Kids", "@n6", "")
VSK_QUEUE(ViewedRow, "VW", VIEWED_FIELDS)

TEST(RecordView, NamesDatesAndArrays)
{
    // KIDS is left unset; recordViewRows still gives it a row.
    ViewedRow row;
    row.NO = 3;
    row.WHEN = dayNumber(2024, 1, 5);
    row.GRADES[0] = 7;
    row.GRADES[1] = 8;
    row.NAME = QStringLiteral("Ann");
    const RecordRef rec(ViewedRow::definition(), &row);
    // With titles asked for, the two-element array expands to Grades_1 and Grades_2, so five
    // fields make six rows. The day number is followed by its day/month/year date in brackets.
    const auto rows = recordViewRows(rec, true);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], std::make_pair(QStringLiteral("No"), QStringLiteral("3")));
    EXPECT_EQ(rows[1], std::make_pair(QStringLiteral("When"),
                                      QString::number(row.WHEN) + QStringLiteral(" (05/01/2024)")));
    EXPECT_EQ(rows[2], std::make_pair(QStringLiteral("Grades_1"), QStringLiteral("7")));
    EXPECT_EQ(rows[3], std::make_pair(QStringLiteral("Grades_2"), QStringLiteral("8")));
    EXPECT_EQ(rows[4].first, QStringLiteral("Name"));
    // Without titles each label is the queue prefix and field name in the "Vw:no" form.
    EXPECT_EQ(recordViewRows(rec, false)[0].first, QStringLiteral("Vw:no"));
}

using ViewerWindow = TempFolder;

// One three-row person queue is taken through the whole window: headers, number formatting, status
// sections, the picture editor and both export formats.
TEST_F(ViewerWindow, ColumnsPictureEditorStatusAndExport)
{
    Queue<PersonRow> people;
    addPerson(people, 1, QStringLiteral("Ann"), QStringLiteral("first"));
    addPerson(people, 20, QStringLiteral("Bob"), QString());
    addPerson(people, 1500, QStringLiteral("Cy"), QStringLiteral("third"));
    QueueViewer viewer(people, QStringLiteral("My People"));
    ASSERT_TRUE(viewer.canShow());
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("My People"));
    QTableView *list = viewer.list();
    // The three columns carry prefixed headers, and 1500 under the default @n-15 picture gains a
    // thousands separator.
    ASSERT_EQ(list->model()->columnCount(), 3);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Per:no"));
    EXPECT_EQ(viewer.cellText(2, 0), QStringLiteral("1,500"));
    // Status section 1 follows the selected row and starts on the first one.
    EXPECT_EQ(viewer.statusText(1), QStringLiteral("Row 1 / 3"));
    list->selectRow(2);
    EXPECT_EQ(viewer.statusText(1), QStringLiteral("Row 3 / 3"));

    // A right click opens the picture editor for the column; Enter applies the picture.
    viewer.openPictureEditor(0);
    // While the editor is open the list is disabled, so no other column can be picked under it.
    // The entry starts with the column's current picture, and status section 2 names the column
    // counted from 1.
    EXPECT_TRUE(viewer.pictureEntry()->isVisible());
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(viewer.pictureLabel()->text(), QStringLiteral("Picture - Per:no: "));
    EXPECT_EQ(viewer.pictureEntry()->text(), QStringLiteral("@n-15"));
    EXPECT_EQ(viewer.statusText(2), QStringLiteral("Column 1"));
    viewer.pictureEntry()->clear();
    QTest::keyClicks(viewer.pictureEntry(), QStringLiteral("@s2"));
    // Enter applies the picture and closes the editor. A string picture makes the column
    // left-aligned, and @s2 cuts the plain 1500 to "15", not its separated form.
    QTest::keyClick(viewer.pictureEntry(), Qt::Key_Return);
    EXPECT_FALSE(viewer.pictureEntry()->isVisible());
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(viewer.columns()[0].PICTURE, QStringLiteral("@s2"));
    EXPECT_EQ(viewer.columns()[0].alignment, Qt::AlignLeft);
    EXPECT_EQ(viewer.cellText(2, 0), QStringLiteral("15"));

    // Export: the suggested name comes from the title; the file is written and reported.
    messages.answerFile(path("people.csv"));
    // The fixture's messages answer the save dialog with the given path. The recorded request
    // carries the suggested name, which is the lower-cased title plus the format's extension.
    viewer.exportQueue(QueueViewer::Csv);
    ASSERT_EQ(messages.fileRequests.size(), 1u);
    EXPECT_EQ(messages.fileRequests[0].fileName, QStringLiteral("my people.csv"));
    EXPECT_EQ(messages.fileRequests[0].caption, QStringLiteral("Save queue to csv file"));
    // The CSV starts with the title line and then the quoted field names without prefix. Lines end
    // in CRLF, numbers are unquoted and text is quoted.
    EXPECT_TRUE(readAll(path("people.csv")).startsWith("My People\r\n\"no\",\"name\",\"note\"\r\n1,\"Ann\""));
    // After writing, a message captioned "Exported" reports the written path.
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Exported"));
    EXPECT_EQ(messages.shown.back().text, path("people.csv"));
    messages.answerFile(path("people.xml"));
    viewer.exportQueue(QueueViewer::Xml);
    EXPECT_EQ(messages.fileRequests[1].fileName, QStringLiteral("my people.xml"));
    // The XML has a Queue root, one Entry per row and one element per field named without prefix.
    EXPECT_TRUE(readAll(path("people.xml")).contains("<Queue>\r\n<Entry>\r\n<no>1</no>"));
}

TEST_F(ViewerWindow, ReferencesOpenANestedViewerAndDimensionsAreRefused)
{
    Queue<PersonRow> kids;
    addPerson(kids, 1, QStringLiteral("Kid"), QString());
    Queue<ViewedRow> parents;
    parents.rec.NO = 1;
    // The parent row's KIDS reference points at the one-row kids queue.
    parents.rec.KIDS.queue = &kids;
    parents.add();

    // A queue with an array field cannot be shown.
    QueueViewer refused(parents);
    // canShow refuses because GRADES is an array. Exactly one "Exit" message names the column and
    // its count of dimensions.
    EXPECT_FALSE(refused.canShow());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Exit"));
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("Column: VW:Grades has 2 dimensions|Cannot view a queue wih dimensioned fields"));

    // Without the array: the reference column opens the referred queue after a Yes.
    TableDef plain = ViewedRow::definition();
    // Index 2 is GRADES in VIEWED_FIELDS order. After erasing it, KIDS sits at column 3, which
    // viewReference uses below.
    plain.fields.erase(plain.fields.begin() + 2);
    Queue<ViewedRow> shown(plain);
    // The parent row is added to a queue built on the reduced definition.
    shown.add(parents[0]);
    QueueViewer viewer(shown);
    ASSERT_TRUE(viewer.canShow());
    // With no title given, the window is titled "Queue".
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Queue"));
    int nestedRows = -1;
    // The callback runs on each modal window the closer meets and records the nested viewer's row
    // count.
    ModalCloser closer([&](QWidget *w) {
        if (auto *v = qobject_cast<QueueViewer *>(w))
            nestedRows = v->list()->model()->rowCount();
    });
    // Answering No to the question leaves no nested window, so the closer records no title.
    messages.answer(BUTTON_NO);
    viewer.viewReference(3, 0);
    EXPECT_TRUE(closer.titles.isEmpty());
    messages.answer(BUTTON_YES);
    // Yes opens a modal viewer of the referred queue. Its title joins the column name with "1",
    // and it holds the single kid.
    viewer.viewReference(3, 0);
    EXPECT_EQ(messages.shown.back().caption, QStringLiteral("View reference queue"));
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Vw:kids: 1")});
    EXPECT_EQ(nestedRows, 1);
}

} // namespace

// An information list of about twenty rows, or a short list of long texts, opens showing every
// row and every column, not at the size of its empty designed window.
TEST_F(ViewerWindow, OpensShowingItsRowsAndColumnsWithinTheScreen)
{
    // Three sizes are tried: many short rows, a few wide notes, and more rows than any screen
    // takes.
    const struct {
        const char *what;
        int rows;
        int noteLength;
    } cases[] = {{"twenty-one short rows", 21, 12}, {"three long notes", 3, 60}, {"more rows than fit", 400, 8}};
    // The screen's usable area is the bound the window must keep within.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Queue<PersonRow> people;
        for (int i = 1; i <= c.rows; ++i)
            addPerson(people, i, QStringLiteral("Person %1").arg(i), QString(c.noteLength, QLatin1Char('n')));
        QueueViewer viewer(people, QStringLiteral("Info"));
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        QTableView *list = viewer.list();
        const QRect inView = list->viewport()->rect();
        // Every column's right edge must lie inside the viewport, so each column shows without
        // scrolling sideways.
        for (int col = 0; col < list->model()->columnCount(); ++col) {
            const int right = list->columnViewportPosition(col) + list->columnWidth(col);
            EXPECT_LE(right, inView.width()) << "column " << col;
        }
        // Only the first 25 rows must be in view. With 400 rows the list scrolls, but the window
        // still has to fit the screen.
        const int shownRows = std::min(c.rows, 25);
        EXPECT_LE(list->rowViewportPosition(shownRows - 1) + list->rowHeight(shownRows - 1), inView.height());
        EXPECT_LE(viewer.width(), room.width());
        EXPECT_LE(viewer.height(), room.height());
    }
}
