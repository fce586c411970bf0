// The browser's small classes: the attribute list, the run-time dictionary and its tokens, the
// browse object's text and key services, the shared routines and the settings file's name and folder.

#include "expr/evaluator.h"
#include "fixture.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/runtime/probrowseclass.h"
#include "tablebrowser/runtime/prodictionaryclass.h"
#include "tablebrowser/runtime/profontclass.h"
#include "tablebrowser/runtime/proresizeclass.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/state/browsesettingsfile.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace fixture;

TEST(Attributes, AddRegistersDefaultsWithoutOverwritingSavedValues)
{
    QTemporaryDir dir;
    PROATTRIBUTECLASS a;
    a.INIT(QStringLiteral("browse"), dir.path());
    // The list's file is the folder followed by "/setting_", the list's name and ".xml".
    EXPECT_EQ(a.FILENAME(), dir.path() + QStringLiteral("/setting_browse.xml"));
    a.ADD(QStringLiteral("ArrowAction"), QStringLiteral("8"));
    ASSERT_TRUE(a.SAVE());
    ASSERT_TRUE(QFile::exists(a.FILENAME()));

    PROATTRIBUTECLASS b;
    // The same folder given with a trailing slash still reaches the file saved above, which is why
    // b reads the saved "8".
    b.INIT(QStringLiteral("browse"), dir.path() + QStringLiteral("/"));
    b.ADD(QStringLiteral("ArrowAction"), QStringLiteral("24"));
    b.ADD(QStringLiteral("FilterMethod"), QStringLiteral("1"));
    // A saved value wins over the default ADD gives, so "24" is dropped; a name that was never
    // saved takes its default, and a name never added reads as an empty string.
    EXPECT_EQ(b.VALUE(QStringLiteral("ArrowAction")), QStringLiteral("8"));
    EXPECT_EQ(b.VALUE(QStringLiteral("FilterMethod")), QStringLiteral("1"));
    EXPECT_EQ(b.VALUE(QStringLiteral("Absent")), QString());
    // SET changes the value in memory only; the SAVE below writes it, and a third list reading the
    // folder afresh sees "26".
    b.SET(QStringLiteral("ArrowAction"), QStringLiteral("26"));
    ASSERT_TRUE(b.SAVE());
    PROATTRIBUTECLASS c;
    c.INIT(QStringLiteral("browse"), dir.path());
    EXPECT_EQ(c.VALUE(QStringLiteral("ArrowAction")), QStringLiteral("26"));
    // Kept in name order.
    ASSERT_EQ(c.ATTRIBUTEQ->count(), 2);
    EXPECT_EQ((*c.ATTRIBUTEQ)[0].ATTRIBUTE.str(), QStringLiteral("ArrowAction"));
}

TEST(Dictionary, FilesFieldsAndTheirFailures)
{
    vsk::RecordingMessages ui;
    PRODICTIONARYCLASS d;
    // Before SETFILEDEFQ, ADDFILE returns 0 and shows a message instead of adding.
    EXPECT_EQ(d.ADDFILE(QStringLiteral("T"), QString(), QString(), QString()), 0);
    EXPECT_EQ(ui.texts().value(0), QStringLiteral("FileDefQ not defined|Do SetFileDefQ first"));
    FileDefQ files;
    d.SETFILEDEFQ(files);
    // With no file added yet, ADDFIELD returns 0 and says so.
    EXPECT_EQ(d.ADDFIELD(QStringLiteral("A"), QString(), QStringLiteral("LONG"), QStringLiteral("@n6")), 0);
    EXPECT_EQ(ui.texts().value(1), QStringLiteral("FieldDefQ not defined"));
    ASSERT_EQ(d.ADDFILE(QStringLiteral("Kdl03"), QStringLiteral("Plekke"), QStringLiteral("R03"), QStringLiteral("SQLite")), 1);
    ASSERT_EQ(d.ADDFIELD(QStringLiteral("PlekNo"), QString(), QStringLiteral("USHORT"), QStringLiteral("@n6")), 1);
    // An unknown file returns 0, and the queue's record buffer keeps an empty file name.
    EXPECT_EQ(d.SETTOFIELDQ(QStringLiteral("Kdl99")), 0);
    EXPECT_TRUE(files.rec.FILENAME.str().isEmpty());
    ASSERT_EQ(d.SETTOFIELDQ(QStringLiteral("Kdl03")), 1);
    ASSERT_NE(d.currentFields(), nullptr);
    EXPECT_EQ((*d.currentFields())[0].FIELDNAME.str(), QStringLiteral("PlekNo"));
    // FREEFILEDEFQ leaves the queue empty.
    d.FREEFILEDEFQ(files);
    EXPECT_TRUE(files.isEmpty());
}

TEST(Dictionary, ReplaceTokenStopsAtTheLastPieceThatFits)
{
    PRODICTIONARYCLASS d;
    struct Case {
        const char *text, *find, *with;
        int size;
        const char *result;
    } cases[] = {
        {"<A>-<A>", "<A>", "xyz", 100, "xyz-xyz"},
        {"<A>-<A>", "", "xyz", 100, "<A>-<A>"},
        {"<A>-<A>", "<A>", "xyz", 5, "xyz-"},
        {"ab<A>", "<A>", "", 100, "ab"},
    };
    // Worked case with size 5: "xyz" (3 chars) and "-" (4) fit, but the second "xyz" would make 7,
    // so the text ends at "xyz-" and the rest is dropped. An empty search text leaves the text as
    // it was; an empty replacement removes the token.
    for (const Case &c : cases) {
        QString text = QString::fromLatin1(c.text);
        d.REPLACETOKEN(text, QString::fromLatin1(c.find), QString::fromLatin1(c.with), c.size);
        EXPECT_EQ(text, QString::fromLatin1(c.result)) << c.text << " " << c.size;
    }
}

// Each token is replaced by its expression's value now, through its picture; JUSTIFY 1 drops
// the picture's leading blanks. Cleared tokens leave the text alone.
TEST(Dictionary, TokensTakeTheirValuesAndAreCleared)
{
    vsk::Evaluator names;
    qint64 amount = 1234;
    vsk::ExprBinding b;
    b.type = vsk::ExprType::Integer;
    b.get = [&] { return vsk::ExprValue::integer(amount); };
    names.bind(QStringLiteral("Amount"), b);
    PRODICTIONARYCLASS d;
    // Token expressions are evaluated through the names bound here, such as "Amount".
    d.setEvaluator(&names);
    d.ADDTOKEN(QStringLiteral("Amt"), QStringLiteral("Amount"), QStringLiteral("@n8"));
    d.ADDTOKEN(QStringLiteral("Left"), QStringLiteral("Amount"), QStringLiteral("@n8"), 1);
    d.ADDTOKEN(QStringLiteral("Twice"), QStringLiteral("Amount * 2"));
    const QString typed = QStringLiteral("A=<Amt> L=<Left> T=<Twice> <Amt>");
    QString text = typed;
    d.APPLYTOKENS(text);
    // Picture @n8 gives eight characters with digit grouping, so 1234 shows as "   1,234"; the
    // JUSTIFY 1 token drops the three leading blanks, and the token with no picture shows the
    // plain value 2468.
    EXPECT_EQ(text, QStringLiteral("A=   1,234 L=1,234 T=2468    1,234"));
    // Evaluated at each call, not when the token was added.
    amount = 5;
    text = typed;
    d.APPLYTOKENS(text);
    // With 5, @n8 pads to seven blanks and "5".
    EXPECT_EQ(text, QStringLiteral("A=       5 L=5 T=10        5"));
    d.CLEARTOKENS();
    // CLEARTOKENS empties the queue, so the unchanged text that follows comes from no tokens being
    // left.
    EXPECT_EQ(d.TOKENREPLACEQ->count(), 0);
    text = typed;
    d.APPLYTOKENS(text);
    EXPECT_EQ(text, typed);
}

TEST(Dictionary, KeysOfAnOpenTableWithTheirOrderTerms)
{
    FilledFolder data;
    ThreadContext ctx;
    ASSERT_TRUE(ctx.KDL04.open());
    PRODICTIONARYCLASS d;
    KeyQ keys;
    // KDL04 has four keys: a key that ignores case gets its order term wrapped in UPPER,
    // components are listed in lower case with their signs and joined by ", ", and the first key
    // is marked primary.
    d.BUILDKEYQ(ctx.KDL04, keys, 1, 1);
    ASSERT_EQ(keys.count(), 4);
    EXPECT_EQ(keys[1].KEYLABEL.str(), QStringLiteral("meetpuntnaamkey"));
    EXPECT_EQ(keys[1].KEYORDER.str(), QStringLiteral("+UPPER(R04:MeetPuntBeskrywing)"));
    EXPECT_EQ(keys[3].KEYCOMPONENTS.str(), QStringLiteral("+meetpuntno, +plekno"));
    EXPECT_EQ(keys[0].PRIMARY, 1);
    d.FREEKEYQ(keys);
    // FREEKEYQ leaves the queue empty.
    EXPECT_TRUE(keys.isEmpty());
}

TEST(BrowseObject, SplitsTextsAtTheWholeDelimiter)
{
    PROBROWSECLASS b;
    struct Case {
        const char *text;
        QStringList parts;
    } cases[] = {
        {"a,b,,c,", {"a", "b", "", "c", ""}},
        {",a", {"", "a"}},
        {"abc", {"abc"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        TextQ q;
        // Parts are cut at each whole delimiter: a trailing delimiter gives an empty last part, a
        // leading one an empty first part, and an empty text gives no parts at all.
        b.EXTRACTFIELDTOQ(QString::fromLatin1(c.text), QStringLiteral(","), q);
        QStringList got;
        for (const TEXTQTYPE &r : q.rows())
            got << r.TEXT.str();
        EXPECT_EQ(got, c.parts) << c.text;
        TextQ same;
        // SplitToQueue gives the same number of parts for each case.
        SplitToQueue(QString::fromLatin1(c.text), QStringLiteral(","), same);
        EXPECT_EQ(same.count(), q.count()) << c.text;
    }
}

TEST(BrowseObject, KeysRelationsAndTheRelatedMenu)
{
    FilledFolder data;
    ThreadContext ctx;
    PROBROWSECLASS points, places, other;
    FieldDefQ noDefs;
    points.INIT(QStringLiteral("Kdl04"), &ctx.RELATE_KDL04, &ctx.KDL04, R04_MEETPUNTNOKEY_NO, 0, &noDefs, QString(),
                nullptr, nullptr, nullptr, nullptr);
    // The prefix comes from the record's field names when none is given.
    EXPECT_EQ(points.FILEPREFIX, QStringLiteral("R04"));
    EXPECT_EQ(points.KEYSORTCOMPONENTS, QStringLiteral("+R04:MeetPuntNo"));
    EXPECT_EQ(points.ISPRIMARYKEY, 1);
    // As these three cases give: a key against itself is 1, the MeetPuntNo key against the PlekNo
    // key is 0, and the PlekNo key against the MeetPuntPlek key is 1.
    EXPECT_EQ(points.KEYCOMPONENTSISINKEY(R04_MEETPUNTNOKEY_NO, R04_MEETPUNTNOKEY_NO), 1);
    EXPECT_EQ(points.KEYCOMPONENTSISINKEY(R04_MEETPUNTNOKEY_NO, R04_PLEKNOKEY_NO), 0);
    EXPECT_EQ(points.KEYCOMPONENTSISINKEY(R04_PLEKNOKEY_NO, R04_MEETPUNTPLEKKEY_NO), 1);

    places.INIT(QStringLiteral("Kdl03"), &ctx.RELATE_KDL03, &ctx.KDL03, R03_PLEKNOKEY_NO, 0, &noDefs, QStringLiteral("R03"),
                nullptr, nullptr, nullptr, nullptr);
    other.INIT(QStringLiteral("Kdl05"), &ctx.RELATE_KDL05, &ctx.KDL05, R05_VESKTIPEKEY_NO, 0, &noDefs, QStringLiteral("R05"),
               nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(places.relatedMenuText(), QString());
    // Added in the order Kdl05, Kdl04, Kdl01; the menu and the queue checked below hold them in
    // another order.
    places.ADDRELATEDBROWSER(QStringLiteral("Kdl05"), QStringLiteral("MANY:1"), QStringLiteral("R03:PlekNo"),
                             QStringLiteral("R05:VeskTipeNo"), 0, 0, 0, 0, &other);
    places.ADDRELATEDBROWSER(QStringLiteral("Kdl04"), QStringLiteral("1:MANY"), QStringLiteral("R03:PlekNo"),
                             QStringLiteral("R04:PlekNo"), 0, 0, R04_PLEKNOKEY_NO, 2, &points);
    places.ADDRELATEDBROWSER(QStringLiteral("Kdl01"), QStringLiteral("1:MANY"), QStringLiteral("R03:PlekNo,R03:PlekBeskrywing"),
                             QStringLiteral("R01:PeriodNo,R01:Description"), 0, 0, 0, 0, &other);
    // The 1:MANY links come first, marked "<-->>", then a "-" separator, then the MANY:1 links
    // marked "<<-->".
    EXPECT_EQ(places.relatedMenuText(), QStringLiteral("<-->>  Kdl01|<-->>  Kdl04|-|<<-->  Kdl05"));
    // Numbers never get UPPER; with no field definitions no field counts as text.
    EXPECT_EQ((*places.RELATEDBROWSERQ)[1].FILTER, QStringLiteral("R04:PlekNo = R03:PlekNo"));
    // Comma lists pair up field by field: each child field equals its parent field, and the pairs
    // are joined by AND.
    EXPECT_EQ((*places.RELATEDBROWSERQ)[0].FILTER,
              QStringLiteral("R01:PeriodNo = R03:PlekNo AND R01:Description = R03:PlekBeskrywing"));
}

TEST(BrowseObject, TextLinksOfACaseIgnoringKeyCompareInUpperCase)
{
    FilledFolder data;
    ThreadContext ctx;
    PRODICTIONARYCLASS d;
    FileDefQ files;
    d.SETFILEDEFQ(files);
    // DescribeDictionary fills the dictionary, so the browse objects get field definitions and can
    // tell a text field from a number.
    DescribeDictionary(d);
    ASSERT_TRUE(d.SETTOFIELDQ(QStringLiteral("Kdl03")));
    PROBROWSECLASS places, points;
    places.INIT(QStringLiteral("Kdl03"), &ctx.RELATE_KDL03, &ctx.KDL03, 0, 0, d.currentFields(), QStringLiteral("R03"),
                nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(d.SETTOFIELDQ(QStringLiteral("Kdl04")));
    points.INIT(QStringLiteral("Kdl04"), &ctx.RELATE_KDL04, &ctx.KDL04, 0, 0, d.currentFields(), QStringLiteral("R04"),
                nullptr, nullptr, nullptr, nullptr);
    // The field name is found regardless of case; an unknown field gives an empty type.
    EXPECT_EQ(places.FIELDTYPE(QStringLiteral("R03:PLEKBESKRYWING")), QStringLiteral("STRING"));
    EXPECT_EQ(places.FIELDTYPE(QStringLiteral("R03:Nothing")), QString());
    // The names key ignores case: a text link compares upper-cased.
    places.ADDRELATEDBROWSER(QStringLiteral("Kdl04"), QStringLiteral("1:MANY"), QStringLiteral("R03:PlekBeskrywing"),
                             QStringLiteral("R04:MeetPuntBeskrywing"), 0, 0, R04_MEETPUNTNAAMKEY_NO, 1, &points);
    EXPECT_EQ((*places.RELATEDBROWSERQ)[0].FILTER, QStringLiteral("UPPER(R04:MeetPuntBeskrywing) = UPPER(R03:PlekBeskrywing)"));
    d.FREEFILEDEFQ(files);
}

TEST(Routines, SearchFileNamesAndQueues)
{
    const QStringList names{QStringLiteral("KDLTW"), QStringLiteral("KdW50"), QStringLiteral("Kdl01"), QStringLiteral("Kdl05")};
    // The search starts from the given index, ignores case and wraps past the end: from 3 it
    // reaches "KdW50" at 1. When nothing matches, as with "zz", the start index comes back.
    EXPECT_EQ(SearchTableList(names, 3, QStringLiteral("w5")), 1); // wraps to the start
    EXPECT_EQ(SearchTableList(names, 0, QStringLiteral("l0")), 2);
    EXPECT_EQ(SearchTableList(names, 2, QStringLiteral("zz")), 2);

    struct Name {
        const char *name, *cut, *extension;
    } files[] = {{"a.b.csv", "a.b", "csv"}, {".profile", ".profile", ""}, {"plain", "plain", ""}, {"X.JSON", "X", "json"}};
    for (const Name &f : files) {
        QString n = QString::fromLatin1(f.name);
        RemoveExtension(n);
        EXPECT_EQ(n, QString::fromLatin1(f.cut)) << f.name;
        EXPECT_EQ(FileExtension(QString::fromLatin1(f.name)), QString::fromLatin1(f.extension)) << f.name;
    }

    vsk::RecordingMessages ui;
    TextQ a;
    a.rec.TEXT = QStringLiteral("x");
    a.add();
    ColumnNameQ other;
    other.add(COLUMNNAMEQTYPE());
    // Queues whose records differ in length are not copied: a message is shown and the target
    // keeps its one row.
    CopyQueue(a, other);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Different length queue buffers")});
    EXPECT_EQ(other.count(), 1);
    TextQ b;
    CopyQueue(a, b);
    ASSERT_EQ(b.count(), 1);
    EXPECT_EQ(b[0].TEXT.str(), QStringLiteral("x"));
}

TEST(Routines, TagListTicksOnlyItsRowsAndWritesThemBackByPosition)
{
    ColumnNameQ columns;
    for (int i = 0; i < 4; ++i) {
        COLUMNNAMEQTYPE c;
        c.RECORDFIELDNAME = QStringLiteral("F%1").arg(i);
        c.FORMATCOL = i % 2;
        // FORMATCOL alternates 0, 1, 0, 1, so only rows 1 and 3 are marked for the tag list.
        columns.add(c);
    }
    const vsk::TableDef &def = COLUMNNAMEQTYPE::definition();
    TagFields fields;
    fields.name = def.fieldIndex(QStringLiteral("RECORDFIELDNAME"));
    fields.tag = def.fieldIndex(QStringLiteral("FORMATFOREXPORT"));
    fields.include = def.fieldIndex(QStringLiteral("FORMATCOL"));
    TagQ tags;
    fillTagQ(columns, fields, tags);
    // Only the two marked rows become tags; NO is the row's position counted from 1, so row 3 gets
    // 4.
    ASSERT_EQ(tags.count(), 2);
    EXPECT_EQ(tags[1].NO, 4);
    invertTag(tags[1]);
    // Inverting the tag sets ICON to 2.
    EXPECT_EQ(tags[1].ICON, 2);
    // storeTagQ writes each tag back to the row at its NO, so row 3 gets 1 and row 1, whose tag
    // was not inverted, keeps 0.
    storeTagQ(tags, columns, fields);
    EXPECT_EQ(columns[3].FORMATFOREXPORT, 1);
    EXPECT_EQ(columns[1].FORMATFOREXPORT, 0);
}

TEST(SettingsFile, NamedAfterTheTablesFile)
{
    struct Case {
        const char *file, *base;
    } cases[] = {
        {"C:\\DATA\\KDL03.tps", "C:\\DATA\\KDL03"},
        {"/data/set.1/KDL03.tps", "/data/set.1/KDL03"},
        {"KDL03", "KDL03"},
        {"/data/KDL03", "/data/KDL03"},
        {"C:\\DATA\\ALL.tps\\!KDL03", "C:\\DATA\\kdl03"},
        {".\\KDL06.tps", "\\KDL06"},
    };
    // The extension is removed and the folder kept; for "ALL.tps\!KDL03" the part after "!"
    // becomes the base in lower case within the containing file's folder; ".\KDL06.tps" loses its
    // leading dot.
    for (const Case &c : cases)
        EXPECT_EQ(BrowseSettingsFile::base(QString::fromLatin1(c.file), QStringLiteral("Kdl03"), false),
                  QString::fromLatin1(c.base))
            << c.file;
    // With the last argument true, the base is the table's name as given, and the file's name is
    // ignored.
    EXPECT_EQ(BrowseSettingsFile::base(QStringLiteral("dbo.places"), QStringLiteral("Kdl03"), true), QStringLiteral("Kdl03"));
}

// Where the table's folder cannot be written, what it remembers is read until the user's own
// copy exists; every save goes to the user's own, and the next load reads that.
TEST(SettingsFile, TheTablesFolderCountsUntilTheUsersOwnCopyExists)
{
    QTemporaryDir tables;
    const QString table = QDir(tables.path()).filePath(QStringLiteral("KDL05.tps"));
    // Test mode keeps userFolder() away from the real user's settings.
    QStandardPaths::setTestModeEnabled(true);
    const QString own = QDir(BrowseSettingsFile::userFolder()).filePath(QStringLiteral("KDL05_browse.xml"));
    // A copy left by an earlier run would be read first and spoil the -1 and 77 checks.
    QFile::remove(own);
    const QString inTables = QDir(tables.path()).filePath(QStringLiteral("KDL05_browse.xml"));
    // folderWritable is a replaceable check that the test swaps out below and puts back, via
    // `previous`, near its end.
    auto &writable = BrowseSettingsFile::folderWritable();
    const auto previous = writable;
    const auto save = [](BrowseSettingsFile &file, int width) {
        ColumnNameQ columns;
        COLUMNNAMEQTYPE c;
        c.RECORDCOLNAME = QStringLiteral("PlekNo");
        columns.add(c);
        return file.save(columns, {width}, QRect(10, 20, 300, 200), false);
    };
    const auto widthRead = [&](BrowseSettingsFile &file) {
        file.load(table, QStringLiteral("Kdl05"));
        for (const SETTINGSQTYPE &r : file.rows().rows())
            if (r.COLNAME.str() == QLatin1String("PlekNo"))
                return int(r.COLWIDTH);
        return -1;
    };
    {
        BrowseSettingsFile file;
        // With nothing saved yet, no row for PlekNo is found; while the table's folder is
        // writable, the file lives there.
        EXPECT_EQ(widthRead(file), -1);
        EXPECT_EQ(file.path(), inTables);
        EXPECT_EQ(file.baseName(), QDir(tables.path()).filePath(QStringLiteral("KDL05")));
        ASSERT_TRUE(save(file, 77));
    }
    // From here only the table's folder is reported as not writable.
    writable = [&](const QString &folder) { return QDir(folder) != QDir(tables.path()); };
    {
        BrowseSettingsFile file;
        EXPECT_EQ(widthRead(file), 77); // the table's folder's, while the user has none
        EXPECT_EQ(file.path(), own);
        ASSERT_TRUE(save(file, 88));
        EXPECT_TRUE(QFile::exists(own));
    }
    {
        BrowseSettingsFile file;
        EXPECT_EQ(widthRead(file), 88); // the user's own now
        EXPECT_EQ(file.path(), own);
    }
    writable = previous;
    {
        BrowseSettingsFile file;
        // The 77 saved before the folder was made read-only is still there, since saving 88 went
        // to the user's own copy instead.
        EXPECT_EQ(widthRead(file), 77); // the table's folder's was left as it was
    }
    QFile::remove(own);
    QStandardPaths::setTestModeEnabled(false);
}

TEST(FontAndResize, AFontRememberedInTheListRescalesTheWindow)
{
    DataFolder data;
    QWidget window;
    window.resize(400, 200);
    {
        PROATTRIBUTECLASS list;
        // The font list for "anybrowse" is stored as "font_anybrowse", which PROFONTCLASS reads at
        // INIT.
        list.INIT(QStringLiteral("font_anybrowse"), data.path());
        list.SET(QStringLiteral("FontName"), QStringLiteral("DejaVu Sans"));
        list.SET(QStringLiteral("FontSize"), QStringLiteral("20"));
        ASSERT_TRUE(list.SAVE());
    }
    {
        PROFONTCLASS font;
        font.INIT(&window, QStringLiteral("anybrowse"));
        EXPECT_EQ(window.font().pointSize(), 20);
        EXPECT_EQ(font.FONTNAME, QStringLiteral("DejaVu Sans"));
        // The window grows with the larger font from the list.
        EXPECT_GT(window.width(), 400);
        // The same font in another case changes nothing.
        const QSize size = window.size();
        font.SET(QStringLiteral("dejavu sans"), 20);
        EXPECT_EQ(window.size(), size);
    }
    // Given a font, the list is neither read nor written.
    QFile::remove(data.path() + QStringLiteral("/setting_font_other.xml"));
    QWidget other;
    PROFONTCLASS given;
    // A font given to INIT is applied directly; no "setting_font_other.xml" is written.
    given.INIT(&other, QStringLiteral("other"), QStringLiteral("DejaVu Sans"), 11);
    EXPECT_EQ(other.font().pointSize(), 11);
    EXPECT_FALSE(QFile::exists(data.path() + QStringLiteral("/setting_font_other.xml")));
}

namespace {

// A 300 x 200 window with a button near its lower right corner and a list over its top.
struct ResizeWindow {
    ResizeWindow()
    {
        window.resize(300, 200);
        // The button sits 20 from the right edge and the list fills the top, so the resize tests
        // can trace moves from known positions.
        button->setGeometry(200, 150, 80, 30);
        list->setGeometry(10, 10, 280, 130);
    }
    QWidget window;
    QWidget *button = new QWidget(&window);
    QWidget *list = new QWidget(&window);
};

} // namespace

TEST(FontAndResize, ControlsMoveAndStretchByTheirShareOfTheChange)
{
    ResizeWindow shown;
    auto &[window, button, list] = shown;
    PRORESIZECLASS r;
    r.INIT(&window, true, false, false);
    r.ADDMOVEXY(button, 100, 100);
    r.ADDRESIZEXY(list, 100, 50);
    window.resize(400, 260);
    // The change is 100 wide and 60 high: the button moves by all of both, to (300, 210); the list
    // widens by all 100, to 380, and grows by half of 60, to 160.
    r.RESIZE();
    EXPECT_EQ(button->geometry(), QRect(300, 210, 80, 30));
    EXPECT_EQ(list->geometry(), QRect(10, 10, 380, 160));
    EXPECT_EQ(r.WIDTHCHANGE, 100);
    // Never smaller than at the start: nothing moves.
    window.setMinimumSize(0, 0);
    window.resize(100, 100);
    // Smaller than the start, the window is put back at 300 by 200 and the button returns to its
    // first place.
    r.RESIZE();
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_EQ(button->geometry(), QRect(200, 150, 80, 30));
}

// The one-way calls set one share of a control and keep the shares set before.
TEST(FontAndResize, OneWaySharesAddToWhatTheControlHas)
{
    ResizeWindow shown;
    auto &[window, button, list] = shown;
    PRORESIZECLASS r;
    r.INIT(&window, false, false, false);
    r.ADDMOVEX(button, 100);
    r.ADDMOVEY(button, 50);
    r.ADDRESIZEX(list, 50);
    r.ADDRESIZEY(list, 100);
    r.ADDMOVEX(list, 10);
    window.resize(400, 260);
    // The button moves by all of the 100 wide to x 300 and by half of the 60 high to y 180; the
    // list widens by half of 100 to 330, grows by all 60 to 190, and moves by a tenth of 100 to x
    // 20.
    r.RESIZE();
    EXPECT_EQ(button->geometry(), QRect(300, 180, 80, 30));
    EXPECT_EQ(list->geometry(), QRect(20, 10, 330, 190));
}
