// The browse list's columns made from a record: array elements, pictures and alignment, the
// formatted-column rule, widths (computed and remembered) and the most columns a list shows.

#include "fixture.h"
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "tablebrowser/state/browsecolumns.h"
#include "tablebrowser/runtime/browseroutines.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Amount = vsk::Dec<7, 2>;
using Amounts = Amount[3];

// The field list is expanded twice, with VSK_MEMBER inside SampleRecord and with VSK_FIELDDEF in
// sampleDef, so the struct and its table definition come from the same six entries; Amt is an
// array of three decimals.
#define SAMPLE_FIELDS(F)                             \
    F(NO, int32_t, "No", "@n-14", "")                \
    F(NAME, vsk::Str<80>, "Name", "@s80", "")        \
    F(DAY, int32_t, "Day", "@d6", "")                \
    F(AMT, Amounts, "Amt", "@n10.2", "")             \
    F(PRICE, Amount, "Price", "@n$10.2", "")          \
    F(NOTE, vsk::Str<10>, "Note", "@s10", "")
struct SampleRecord {
    SAMPLE_FIELDS(VSK_MEMBER)
};

const vsk::TableDef &sampleDef()
{
    // Built once by an immediately invoked lambda and kept in a function-local static; the
    // RecordType alias is in scope where the VSK_FIELDDEF expansions sit.
    static const vsk::TableDef table = [] {
        using RecordType = SampleRecord;
        vsk::TableDef def;
        def.label = QStringLiteral("SAMPLE");
        // The columns' record names ("SA:Amt") and the settings keys ("SA:Name", "SA:Price") in
        // the tests below carry this prefix.
        def.prefix = QStringLiteral("SA");
        SAMPLE_FIELDS(VSK_FIELDDEF)
        return def;
    }();
    return table;
}

// The field definitions as the dictionary would give them; Note has none.
void describe(FieldDefQ &defs, FieldDefRefQ &refs)
{
    // Only five definitions: Note is left out so the last column exercises the no-definition path,
    // and Amt's DIM1 of 3 matches the record's three-element array.
    struct Def {
        const char *name, *type, *picture;
        int dim1;
    } rows[] = {{"No", "LONG", "@n-14", 0},      {"Name", "STRING", "@s80", 0}, {"Day", "LONG", "@d6", 0},
                {"Amt", "DECIMAL", "@n10.2", 3}, {"Price", "DECIMAL", "@n$10.2", 0}};
    for (const Def &r : rows) {
        FIELDDEFQTYPE d;
        d.FIELDNAME = r.name;
        d.FIELDTYPE = r.type;
        d.FIELDPICTURE = r.picture;
        d.DIM1 = r.dim1;
        defs.add(d);
    }
    // Each ref holds the lower-cased "sa:"-prefixed label and the 1-based position of its
    // definition, and the refs are added in label order: amt(4), day(3), name(2), no(1), price(5).
    std::vector<FIELDDEFREFQTYPE> sorted;
    for (qsizetype i = 0; i < defs.count(); ++i) {
        FIELDDEFREFQTYPE ref;
        ref.FIELDLABEL = (QStringLiteral("SA:") + defs[i].FIELDNAME.str()).toLower();
        ref.SEQNO = int32_t(i + 1);
        sorted.push_back(ref);
    }
    std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return a.FIELDLABEL.str() < b.FIELDLABEL.str(); });
    for (auto &r : sorted)
        refs.add(r);
}

class Columns : public ::testing::Test {
protected:
    // The editor fills record and fieldRefs from the table definition; `in` then holds pointers to
    // fixture members, so those members must stay alive for every buildColumns call a test makes.
    void SetUp() override
    {
        PRORECORDEDITCLASS editor;
        editor.BUILDRECORDFIELDQ(sampleDef(), record, fieldRefs);
        describe(defs, refs);
        in.recordFields = &record;
        in.fieldDefs = &defs;
        in.fieldDefRefs = &refs;
        in.settings = &settings;
        in.columnWidth = 60;
        in.gridOn = true;
        // Four pixels per character keeps measured widths predictable: "Name" measures 16.
        in.textWidth = [](const QString &t) { return int(t.size()) * 4; };
    }

    RecordFieldQ record;
    FieldRefQ fieldRefs;
    FieldDefQ defs;
    FieldDefRefQ refs;
    SettingsQ settings;
    ColumnNameQ columns;
    ColumnBuildInput in;
};

// The tag window's fields over a column queue: each column listed by its name, ticked in `tag`.
TagFields columnsTaggedIn(const char *tag)
{
    TagFields fields;
    // `name` and `tag` are field indices in the column queue's definition: the list shows
    // RECORDFIELDNAME, and the named tag field takes the tick.
    fields.name = COLUMNNAMEQTYPE::definition().fieldIndex(QStringLiteral("RECORDFIELDNAME"));
    fields.tag = COLUMNNAMEQTYPE::definition().fieldIndex(QString::fromLatin1(tag));
    return fields;
}

} // namespace

TEST_F(Columns, AnArrayFieldGivesAColumnPerElementWithSubscripts)
{
    const ColumnBuildResult r = buildColumns(in, columns);
    // Eight columns: No, Name, Day, Amt[1] to Amt[3], Price and Note, at indices 0 to 7.
    ASSERT_EQ(columns.count(), 8);
    EXPECT_EQ(columns[3].RECORDFIELDNAME.str(), QStringLiteral("Amt[1]"));
    EXPECT_EQ(columns[5].RECORDFIELDNAME.str(), QStringLiteral("Amt[3]"));
    EXPECT_EQ(columns[5].EXPORTFIELDNAME.str(), QStringLiteral("Amt_3"));
    // Subscripts become underscore-separated suffixes; the expected text for this two-subscript
    // name ends in a space.
    EXPECT_EQ(exportFieldName(QStringLiteral("Grid[2,3]")), QStringLiteral("Grid_2_3 "));
    // Every element of Amt keeps the field's record name without a subscript, while QUEUECOLNAME
    // numbers the column from 1, so index 4 is F0005.
    EXPECT_EQ(columns[4].RECORDCOLNAME.str(), QStringLiteral("SA:Amt"));
    EXPECT_EQ(columns[4].QUEUECOLNAME.str(), QStringLiteral("F0005"));
    EXPECT_EQ(r.columns[3].format.HEADER, QStringLiteral("Amt[1]"));
    // The first column is fixed; numbers right with an indent, dates centred, texts left.
    EXPECT_TRUE(r.columns[0].format.FIXED);
    EXPECT_EQ(r.columns[0].format.JUSTIFY, QStringLiteral("R"));
    EXPECT_EQ(r.columns[1].format.JUSTIFY, QStringLiteral("L"));
    EXPECT_EQ(r.columns[2].format.JUSTIFY, QStringLiteral("C"));
    // A field without a definition: no picture, no alignment, the editor's name.
    EXPECT_EQ(r.columns[7].format.PICTURE, QString());
    EXPECT_EQ(r.columns[7].format.JUSTIFY, QString());
    EXPECT_EQ(columns[7].RECORDFIELDNAME.str(), QStringLiteral("Note"));
}

TEST_F(Columns, FormattedColumnsAndWidths)
{
    const ColumnBuildResult r = buildColumns(in, columns);
    // A date picture formats; digits and a point do not; a currency sign does.
    EXPECT_EQ(columns[2].FORMATCOL, 1);
    EXPECT_EQ(columns[3].FORMATCOL, 0);
    EXPECT_EQ(columns[6].FORMATCOL, 1);
    EXPECT_EQ(columns[0].FORMATCOL, 0);
    EXPECT_EQ(r.formattedColumns, 2);
    const struct {
        const char *picture;
        bool formats;
    } pictures[] = {{"@n-14", false}, {"@n10.2", false}, {"@n_10`2", false}, {"@n12,.2", true}, {"@p##-##p", true},
                    {"@t1", true},    {"@s20", false},   {"@N$9.2", true},  {"@nb10", false}};
    for (const auto &p : pictures)
        EXPECT_EQ(picturesFormat(QString::fromLatin1(p.picture)), p.formats) << p.picture;
    // A text column's data width is capped at the column width; the header can be wider.
    EXPECT_EQ(columns[1].DEFAULTWIDTH, 60 * 4 + 13);
    EXPECT_EQ(r.columns[1].format.WIDTH, columns[1].DEFAULTWIDTH);
    // The format text is the width, the justify letter, the indent in parentheses, a bar, the
    // flags, the header between tildes and the picture closed by @; F appears only for the fixed
    // first column.
    EXPECT_EQ(BuildColumnFormat(r.columns[0].format), QString::number(r.columns[0].format.WIDTH) + QStringLiteral("R(2)|_FM~No~@n-14@"));
    EXPECT_EQ(BuildColumnFormat(r.columns[2].format), QString::number(r.columns[2].format.WIDTH) + QStringLiteral("C|_M~Day~@d6@"));
}

TEST_F(Columns, RememberedWidthsHideAndRestore)
{
    // A remembered width of 0 hides Name; Price's row also carries a width of 77, an export-format
    // flag and a find string, which the built column takes over.
    SETTINGSQTYPE s;
    s.COLNAME = QStringLiteral("SA:Name");
    s.COLWIDTH = 0;
    settings.add(s);
    s.COLNAME = QStringLiteral("SA:Price");
    s.COLWIDTH = 77;
    s.COLFORMAT = 1;
    s.COLFINDSTRING = QStringLiteral("abc");
    settings.add(s);
    const ColumnBuildResult r = buildColumns(in, columns);
    EXPECT_EQ(columns[1].HIDECOL, 1);
    EXPECT_TRUE(r.columns[1].hidden);
    EXPECT_EQ(r.columns[6].format.WIDTH, 77);
    EXPECT_EQ(columns[6].FORMATFOREXPORT, 1);
    EXPECT_EQ(columns[6].FINDSTRING.str(), QStringLiteral("abc"));
}

TEST_F(Columns, FormatTextOfAColumn)
{
    // The properties are set one by one, and the text they give has the same layout as the format
    // built for column 0.
    ColumnFormat f;
    SetColumnProperty(f, ColumnProperty::Width, QStringLiteral("73"));
    SetColumnProperty(f, ColumnProperty::Right);
    SetColumnProperty(f, ColumnProperty::Indent, QStringLiteral("2"));
    SetColumnProperty(f, ColumnProperty::Underline, QStringLiteral("1"));
    SetColumnProperty(f, ColumnProperty::Fixed, QStringLiteral("1"));
    SetColumnProperty(f, ColumnProperty::Header, QStringLiteral("Amount"));
    SetColumnProperty(f, ColumnProperty::Picture, QStringLiteral("@n10.2"));
    SetColumnProperty(f, ColumnProperty::HeaderJustify, QStringLiteral("C"));
    EXPECT_EQ(BuildColumnFormat(f), QStringLiteral("73R(2)|_FM~Amount~@n10.2@"));
}

TEST_F(Columns, MoreFieldsThanTheListShowsAreCutWithAWarning)
{
    // The messages are recorded rather than shown, and with maxColumns 4 only the first four of
    // the eight columns are kept.
    vsk::RecordingMessages ui;
    in.maxColumns = 4;
    in.columnWarning = true;
    const ColumnBuildResult r = buildColumns(in, columns);
    EXPECT_EQ(columns.count(), 4);
    EXPECT_TRUE(r.truncated);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Cannot display all columns"));
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("No of columns in table: 8|Maximum no of columns to view: 4||"
                                               "Increase number of columns in global extension"));
    // With the warning off the same cut gives no second message.
    in.columnWarning = false;
    buildColumns(in, columns);
    EXPECT_EQ(ui.shown.size(), 1u);
}

// In the tag window's list the arrows, Home and End move the highlight over the rows, and Enter
// ticks (or unticks) only the highlighted row, as Select does.
TEST(TagWindow, TheKeysMoveTheHighlightAndEnterInvertsOnlyItsRow)
{
    // Each case ticks exactly one of three unticked rows: Down from the first row reaches row 1,
    // End reaches row 2, and Home after End goes back to row 0.
    const struct Case {
        const char *name;
        std::vector<Qt::Key> keys;
        std::vector<int> ticked;
    } cases[] = {
        {"Down", {Qt::Key_Down}, {0, 1, 0}},
        {"End", {Qt::Key_End}, {0, 0, 1}},
        {"End, Home", {Qt::Key_End, Qt::Key_Home}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vsk::RecordingMessages ui;
        ColumnNameQ columns;
        for (const char *name : {"PlekNo", "MeetPuntNo", "VeskDatum"}) {
            columns.rec.RECORDFIELDNAME = QString::fromLatin1(name);
            columns.rec.HIDECOL = 0;
            columns.add();
        }
        const TagFields fields = columnsTaggedIn("HIDECOL");
        // The callback presses the keys in the list, checks that Enter left the window open, then
        // accepts it; TagRecords is expected to return 1 for that accept.
        fixture::inNextTagWindow([&c](QDialog *window, QTableView *list) {
            list->setFocus();
            for (Qt::Key key : c.keys)
                QTest::keyClick(list, key);
            QTest::keyClick(list, Qt::Key_Return);
            EXPECT_TRUE(window->isVisible());
            window->accept();
        });
        ASSERT_EQ(TagRecords(nullptr, QStringLiteral("Hide columns"), columns, fields), 1);
        std::vector<int> hidden;
        for (qsizetype i = 0; i < columns.count(); ++i)
            hidden.push_back(columns[i].HIDECOL);
        EXPECT_EQ(hidden, c.ticked);
    }
}

// Tab leaves the tag window's list for its buttons, in their order: after Enter ticked a
// column, Tab five times reaches OK, and Enter there keeps just that column ticked.
TEST(TagWindow, TabLeavesTheListForTheButtons)
{
    vsk::RecordingMessages ui;
    ColumnNameQ columns;
    // Seven columns, with UPDATECOL as the tick field.
    for (const char *name : {"TranNo", "PlekNo", "MeetPuntNo", "VeskDatum", "VeskLesing", "VeskTipeNo", "WeekNo"}) {
        columns.rec.RECORDFIELDNAME = QString::fromLatin1(name);
        columns.rec.UPDATECOL = 0;
        columns.add();
    }
    const TagFields fields = columnsTaggedIn("UPDATECOL");
    QStringList focused;
    fixture::inNextTagWindow([&](QDialog *window, QTableView *list) {
        // The list must have the focus when the window opens; otherwise the window is rejected so
        // TagRecords still returns and the test ends.
        if (QApplication::focusWidget() != list) {
            ADD_FAILURE() << "the list has not the focus";
            window->reject();
            return;
        }
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        // After each Tab the name of the focused widget is recorded, giving the button order
        // Select, Select All, Select None, Invert, OK.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focused << QApplication::focusWidget()->objectName();
        }
        // Tabbing to the buttons leaves the list's current row where Down put it.
        EXPECT_EQ(list->currentIndex().row(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // If Enter on OK did not end the window, it is rejected so the test does not hang.
        if (window->isVisible()) {
            ADD_FAILURE() << "Enter did not end the window";
            window->reject();
        }
    });
    ASSERT_EQ(TagRecords(nullptr, QStringLiteral("Select columns to update"), columns, fields), 1);
    EXPECT_EQ(focused, (QStringList{QStringLiteral("?TAGSELECTBUTTON"), QStringLiteral("?TAGSELECTALLBUTTON"),
                                    QStringLiteral("?TAGSELECTNONEBUTTON"), QStringLiteral("?TAGINVERTBUTTON"),
                                    QStringLiteral("?TAGOKBUTTON")}));
    std::vector<int> ticked;
    for (qsizetype i = 0; i < columns.count(); ++i)
        ticked.push_back(columns[i].UPDATECOL);
    // Only the second row, ticked by Enter, stays ticked after OK.
    EXPECT_EQ(ticked, (std::vector<int>{0, 1, 0, 0, 0, 0, 0}));
}
