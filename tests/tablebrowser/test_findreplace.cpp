// Find and replace in a browse column: the match test by type and case, a search to the end
// without a match that Stop interrupts, Replace All by match type and case over the records
// found first (an order column changed once each), the replacement refused when the column
// cannot hold it, and the find window's texts and settings.

#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "expr/picture.h"
#include "fixture.h"
#include "storage/dates.h"
#include "storage/table.h"
#include "support/damage.h"
#include "support/shippedtexts.h"
#include "tablebrowser/tools/findreplace.h"
#include "tablebrowser/tools/findwindow.h"
#include "tablebrowser/tools/workprogress.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <map>

using namespace fixture;

namespace {

// Builds a search start over KDL06.tps in the working directory, for the named field and in the
// order of the named key (TRANNOKEY unless another is given). With position 0, every order
// column's cell is set to -1, so the first search begins ahead of every record. Cells of fields
// outside the order keep their default values.
FindStart keyStart(const char *field, const char *key = "TRANNOKEY")
{
    const vsk::TableDef &def = KDL06_DEF();
    FindStart s;
    s.path = QDir::current().absoluteFilePath(QStringLiteral("KDL06.tps"));
    s.def = &def;
    s.field = def.fieldIndex(QString::fromLatin1(field));
    s.order = vsk::KeyReader::keyColumns(def, def.keyIndex(QString::fromLatin1(key)));
    s.from.position = 0; // before the first record
    s.from.cells.resize(def.fields.size());
    for (const vsk::OrderColumn &c : s.order)
        s.from.cells[size_t(c.field)].i = -1;
    return s;
}

} // namespace

TEST(MatchFindValue, TypesAndCase)
{
    struct Case {
        const char *value;
        const char *find;
        int type;
        bool caseSensitive;
        bool match;
    };
    const Case cases[] = {
        {"ABC   ", "abc", 1, false, true},  {"ABCD", "abc", 1, false, false}, {"ABC", "abc", 1, true, false},
        {"xABy", "ab", 2, false, true},     {"xABy", "ab", 2, true, false},   {"xaby", "ab ", 2, true, true},
        {"Mooi", "M*", 3, false, true},     {"mooi", "M*", 3, false, true},   {"mooi", "M*", 3, true, false},
        {"Mooi", "M??i", 3, true, true},    {"Mooi", "M?i", 3, true, false},  {"abc", "abc", 0, false, true},
        {"abc", "abc", 4, false, false},
    };
    // The streamed fields name the failing row, since the comparison alone would show only two
    // booleans.
    for (const Case &c : cases)
        EXPECT_EQ(MatchFindValue(QString::fromLatin1(c.value), QString::fromLatin1(c.find), c.type, c.caseSensitive), c.match)
            << c.value << " " << c.find << " " << c.type << " " << c.caseSensitive;
}

TEST(FindRunSearch, FindsInOrderFromTheStartAndStopInterruptsALongSearch)
{
    // 30000 records make a search with no match long enough for a Stop requested at 4000 to end it
    // well before the end.
    FilledFolder data(30000);
    FindSettings settings;
    settings.find = QStringLiteral("77");
    FindStart start = keyStart("MEETPUNTNO");
    DirectControl control;
    FindRun::Found found = FindRun::search(start, settings, control);
    ASSERT_EQ(found.outcome, FindRun::Outcome::Found);
    EXPECT_EQ(found.position, 76); // reading 76 lies at point 77
    // On from there, not testing it again.
    start.from.position = found.position;
    // The next search starts at the found record, with its position and its order-column cells.
    // includeFirst is cleared so record 76 itself is passed over and the next match, at 176, is
    // found.
    for (const vsk::OrderColumn &c : start.order)
        start.from.cells[size_t(c.field)].i = 76;
    start.includeFirst = false;
    found = FindRun::search(start, settings, control);
    ASSERT_EQ(found.outcome, FindRun::Outcome::Found);
    EXPECT_EQ(found.position, 176);
    // Nothing matches: the search would read to the end; Stop ends it on the way.
    settings.find = QStringLiteral("99999");
    FindStart all = keyStart("MEETPUNTNO");
    DirectControl stopper;
    // The callback asks to stop once 4000 records are done. The test asserts only that lastDone
    // stays under 30000, not an exact count.
    stopper.onProgress = [](DirectControl &c, qint64 done, qint64) {
        if (done >= 4000)
            c.requestStop();
    };
    found = FindRun::search(all, settings, stopper);
    EXPECT_EQ(found.outcome, FindRun::Outcome::Stopped);
    EXPECT_LT(stopper.lastDone, 30000);
    // A fresh control with no callback lets the same search read all 30000 records and end with
    // End, the case that Stop cut short.
    DirectControl toEnd;
    EXPECT_EQ(FindRun::search(all, settings, toEnd).outcome, FindRun::Outcome::End);
    EXPECT_EQ(toEnd.lastDone, 30000);
}

TEST(FindRunReplaceAll, ByMatchTypeAndCase)
{
    struct Case {
        const char *find;
        int type;
        bool caseSensitive;
        std::vector<quint16> changed; // places whose description becomes "X"
    };
    // The four places written before each case are 1 North, 2 nowhere, 3 far north and 4 South
    // side. Whole-value "north" without case hits only North. Contains "orth" with case hits North
    // and far north, while "ORTH" with case hits neither. "N*" without case takes North and
    // nowhere, but with case only North. "?outh*" takes South side.
    const Case cases[] = {
        {"north", 1, false, {1}},
        {"north", 1, true, {}},
        {"ORTH", 2, false, {1, 3}},
        {"orth", 2, true, {1, 3}},
        {"ORTH", 2, true, {}},
        {"N*", 3, false, {1, 2}},
        {"N*", 3, true, {1}},
        {"?outh*", 3, false, {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.find);
        // A new DataFolder per case, so the replacements of one case never show in the next.
        DataFolder data;
        data.addPlace(1, QStringLiteral("North"));
        data.addPlace(2, QStringLiteral("nowhere"));
        data.addPlace(3, QStringLiteral("far north"));
        data.addPlace(4, QStringLiteral("South side"));
        data.done();
        const vsk::TableDef &def = KDL03_DEF();
        FindStart s;
        s.path = QDir::current().absoluteFilePath(QStringLiteral("KDL03.tps"));
        s.def = &def;
        s.field = def.fieldIndex(QStringLiteral("PLEKBESKRYWING"));
        s.order = vsk::KeyReader::keyColumns(def, def.keyIndex(QStringLiteral("PLEKNOKEY")));
        s.from.cells.resize(def.fields.size());
        // The start is placed on place 1 at position 1 with its key cell set. The expectations
        // show place 1 itself is still replaced, so this start record is tested too.
        s.from.cells[size_t(def.fieldIndex(QStringLiteral("PLEKNO")))].i = 1;
        s.from.position = 1;
        FindSettings settings;
        settings.find = QString::fromLatin1(c.find);
        settings.type = c.type;
        settings.caseSensitive = c.caseSensitive;
        settings.replace = QStringLiteral("X");
        DirectControl control;
        const FindRun::Replaced r = FindRun::replaceAll(s, settings, 2500, 3, control);
        EXPECT_TRUE(r.completed);
        EXPECT_EQ(r.changed, qint64(c.changed.size()));
        ThreadContext ctx;
        ASSERT_TRUE(ctx.KDL03.open());
        ctx.KDL03.setPhysical();
        // Every record read back must hold "X" exactly when its PLEKNO is in the case's list, so
        // replacing a record that should not match also fails the test.
        while (ctx.KDL03.next()) {
            const bool changed = std::find(c.changed.begin(), c.changed.end(), ctx.R03.PLEKNO) != c.changed.end();
            EXPECT_EQ(ctx.R03.PLEKBESKRYWING.str() == QLatin1String("X"), changed) << ctx.R03.PLEKNO;
        }
        ctx.KDL03.close();
    }
}

TEST(FindRunReplaceAll, AnOrderColumnChangesOnceInBatchesAndARefusedReplacementChangesNothing)
{
    FilledFolder data(6000);
    // Points 1..100 in the order of the points: point 5 becomes 150, which lies further on.
    FindStart start = keyStart("MEETPUNTNO", "MEETPUNTKEY");
    FindSettings settings;
    settings.find = QStringLiteral("5");
    settings.replace = QStringLiteral("150");
    const std::map<qint64, qint64> before = valuesByNumber("MEETPUNTNO");
    DirectControl control;
    // Each of the 60 records holding point 5 is written once, to 150. The map compare below also
    // proves that no other point changed.
    FindRun::Replaced r = FindRun::replaceAll(start, settings, 25, 3, control);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.changed, 60);
    const std::map<qint64, qint64> after = valuesByNumber("MEETPUNTNO");
    for (const auto &[no, point] : after)
        EXPECT_EQ(point, before.at(no) == 5 ? 150 : before.at(no)) << no;
    // A point is a 16-bit number: 70000 does not fit and nothing is written.
    settings.find = QStringLiteral("6");
    settings.replace = QStringLiteral("70000");
    // The map compare covers every record, not only those holding point 6.
    r = FindRun::replaceAll(start, settings, 25, 3, control);
    EXPECT_EQ(r.changed, 0);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(valuesByNumber("MEETPUNTNO"), after);
}

TEST(FindWindowTest, SettingsTakenThroughThePictureAndTheShippedTexts)
{
    vsk::RecordingMessages ui;
    const vsk::TableDef &def = KDL06_DEF();
    const vsk::FieldDef &date = def.fields[size_t(def.fieldIndex(QStringLiteral("VESKDATUM")))];
    COLUMNNAMEQTYPE column;
    column.FIELDPICTURE = QStringLiteral("@d6");
    column.RECORDCOLNAME = QStringLiteral("R06:VeskDatum");
    // FINDTYPE 0 shows as the first type button (checked id 1), the same result that type 0 gave
    // in the match test.
    column.FINDTYPE = 0;
    // The last argument lists the sort order's columns. VeskDatum is among them, and that is what
    // brings up the replace warning below.
    FindWindow window(column, date, QStringLiteral("VeskDatum"), QStringLiteral("R06:PlekNo,R06:VeskDatum"));
    EXPECT_EQ(window.types()->checkedId(), 1);
    EXPECT_FALSE(window.replaceEntry()->isVisibleTo(&window));
    EXPECT_EQ(window.findButton()->text(), QStringLiteral("&Find"));
    window.replaceCheck()->setChecked(true);
    EXPECT_TRUE(window.replaceEntry()->isVisibleTo(&window));
    EXPECT_EQ(window.findButton()->text(), QStringLiteral("&Replace"));
    // The find text is typed as the @d6 picture shows 5 January 2000, so take() must read it back
    // through the picture. It is stored as the day number, not as the typed text.
    const QString typed = vsk::formatPicture(vsk::ExprValue::integer(vsk::dayNumber(2000, 1, 5)), QStringLiteral("@d6")).trimmed();
    window.findEntry()->setText(typed);
    window.replaceEntry()->setText(QStringLiteral("not a date"));
    // A replacement text that the date picture cannot read makes the whole take fail.
    EXPECT_FALSE(window.take());
    window.replaceEntry()->setText(typed);
    window.caseCheck()->setChecked(true);
    window.types()->button(2)->setChecked(true);
    // Messages from the failed take are cleared, so only what the successful take shows is
    // counted.
    ui.shown.clear();
    ASSERT_TRUE(window.take());
    EXPECT_EQ(column.FINDSTRING.str(), QString::number(vsk::dayNumber(2000, 1, 5)));
    EXPECT_EQ(column.FINDTYPE, 2);
    EXPECT_EQ(column.FINDCASE, 1);
    EXPECT_EQ(column.REPLACE, 1);
    // Replacing a column of the sort order warns first.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(ui.shown[0].icon, vsk::Icon::Information);

    window.replaceCheck()->setChecked(false); // the button's designed text
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    // The two progress windows are built with the names and texts used to look up their shipped
    // structures below.
    WorkProgressWindow progress(QStringLiteral("Find"), QStringLiteral("FindProgress"), QStringLiteral("?FINDCOUNTSTRING"),
                                QStringLiteral("?FINDPROGRESS"));
    WorkProgressWindow massProgress(QStringLiteral("Mass update"), QStringLiteral("MassUpdateProgress"),
                                    QStringLiteral("?UPDATECOUNTSTRING"), QStringLiteral("?UPDATEPROGRESS"));
    const std::tuple<const char *, const char *, vsk::ControlList *> windows[] = {
        {"FindReplace", "FindWindow", &window.controls()},
        {"FindProgress", "ProgressWindow", &progress.controls()},
        {"MassUpdateProgress", "ProgressWindow", &massProgress.controls()}};
    // Each window's control rows are compared with the shipped structure of its procedure: the row
    // count and every row's type always, and its text for all but string controls.
    for (const auto &[procedure, structure, controls] : windows) {
        const langsource::Structure *st =
            source.find(QStringLiteral("KDL01"), QString::fromLatin1(procedure), QString::fromLatin1(structure));
        ASSERT_NE(st, nullptr) << procedure;
        const auto rows = readControlRows(*controls, controls->lastNumber());
        const auto shipped = langsource::structureRows(*st, 0);
        ASSERT_EQ(rows.size(), shipped.size()) << procedure;
        // The field's name (control 1 of the find window) and the count texts hold data.
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].type, shipped[i].type) << procedure << " " << i;
            if (rows[i].type != vsk::CT_STRING) {
                EXPECT_EQ(rows[i].text, shipped[i].text) << procedure << " " << i;
            }
        }
        EXPECT_NE(langsource::structureRows(*st, 1)[0].text, shipped[0].text) << procedure;
    }
}

// A damaged page under the column: Find and Replace All both stop with a message that names the
// damage, the file and the way out, and a second try does the same; nothing is replaced.
TEST(FindRunReplaceAll, ADamagedPageIsNamedWithItsFileAndTheWayOut)
{
    FilledFolder data(3000);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("KDL06.tps"));
    damage::leafOfRow(path, QStringLiteral("KDL06"), 1200);
    FindStart start = keyStart("MEETPUNTNO");
    FindSettings settings;
    settings.find = QStringLiteral("5");
    settings.replace = QStringLiteral("77");
    // The path is looked for in native separators, the form in which the error text gives it.
    auto namesTheDamage = [&](const QString &error) {
        return error.contains(QLatin1String("malformed")) && error.contains(QDir::toNativeSeparators(path))
               && error.contains(QLatin1String("restore a backup"));
    };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        DirectControl control;
        const FindRun::Replaced r = FindRun::replaceAll(start, settings, 2500, 3, control);
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(r.changed, 0);
        EXPECT_EQ(r.errorCaption, QStringLiteral("Damaged Table"));
        EXPECT_TRUE(namesTheDamage(r.error)) << r.error.toStdString();
    }
    // A search for what is not there reads up to the damage too.
    settings.find = QStringLiteral("none");
    DirectControl control;
    const FindRun::Found found = FindRun::search(start, settings, control);
    // A search reports damage as Failed, which is distinct from End (the table read through) and
    // from Stopped (a stop requested).
    EXPECT_EQ(found.outcome, FindRun::Outcome::Failed);
    EXPECT_EQ(found.errorCaption, QStringLiteral("Damaged Table"));
    EXPECT_TRUE(namesTheDamage(found.error)) << found.error.toStdString();
}
