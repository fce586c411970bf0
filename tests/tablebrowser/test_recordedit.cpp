// The record editor built at run time: its rows for arrays and long texts, widened pictures, the
// save and cancel results by the confirm and cascade settings, values refused by field, a record
// changed meanwhile that is not overwritten; the relation's restrict and cascade; inserting,
// changing and deleting from a table browse.

#include "browse/browseview.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "datalib/queueviewer.h"
#include "fixture.h"
#include "storage/table.h"
#include "support/shippedtexts.h"
#include "tablebrowser/edit/browseedit.h"
#include "tablebrowser/runtime/recordeditwindow.h"
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using namespace fixture;

namespace {

using Days = vsk::Str<8>[31];
using Money = vsk::Dec<7, 2>;
// X-macro listing each field once as name, storage type, label, picture and a last empty argument;
// expanded with VSK_MEMBER for the struct and with VSK_FIELDDEF for the table definition, so the
// two always list the same fields in the same order. Dae is a 31-element array, Note and Blob are
// long texts, and Amount's @n6.2 is narrower than its Dec<7,2> value can print.
#define WIDE_FIELDS(F)                                  \
    F(NO, int32_t, "No", "@n6", "")                     \
    F(DAE, Days, "Dae", "@s8", "")                      \
    F(NOTE, vsk::Str<300>, "Note", "@s255", "")         \
    F(BLOB, vsk::Str<5000>, "Blob", "@s255", "")        \
    F(SMALL, int16_t, "Small", "@n6", "")               \
    F(AMOUNT, Money, "Amount", "@n6.2", "")
struct WideRecord {
    WIDE_FIELDS(VSK_MEMBER)
};

// Builds the WIDE definition once, on first call, inside a static local, and hands back that same
// object on every later call; editors keep using it after the call returns.
const vsk::TableDef &wideDef()
{
    static const vsk::TableDef table = [] {
        using RecordType = WideRecord;
        vsk::TableDef def;
        def.label = QStringLiteral("WIDE");
        def.prefix = QStringLiteral("WI");
        WIDE_FIELDS(VSK_FIELDDEF)
        return def;
    }();
    return table;
}

// Finds a row by its displayed name with a linear scan and returns its index, or -1 when no row
// has that name. Tests use it where a row's position shifts, such as after the 31 expanded Dae
// rows.
int rowNamed(RecordEditSession &s, const QString &name)
{
    for (size_t i = 0; i < s.rows.size(); ++i)
        if (s.rows[i].FIELDNAME == name)
            return int(i);
    return -1;
}

// Place 1 in the record editor over its relation, saved without asking, while another user (a
// context of its own) reaches the same record.
struct PlaceEditedMeanwhile {
    DataFolder data;
    ThreadContext ctx;
    // A second context reading and writing the same table, so its changes reach the stored record
    // and not this editor's buffer.
    ThreadContext other;
    PRORECORDEDITCLASS editor;

    // Stores place 1 and opens the relation in the main context, then points the editor at that
    // relation, its number key and the R03 buffer. PLEKNO = 1 is set before any edit so that
    // EDIT(0) has a key value to fetch by.
    PlaceEditedMeanwhile()
    {
        data.addPlace(1, QStringLiteral("One"));
        data.done();
        EXPECT_EQ(ctx.RELATE_KDL03.OPEN(), vsk::Level_Benign);
        ctx.R03.PLEKNO = 1;
        editor.INIT(&ctx.RELATE_KDL03, R03_PLEKNOKEY_NO, KDL03_DEF(), &ctx.R03, QStringLiteral("Kdl03"));
        // With no confirmation, a save writes at once and no question is queued or shown.
        editor.CONFIRMSAVE = 0;
    }
    ~PlaceEditedMeanwhile() { ctx.RELATE_KDL03.CLOSE(); }

    // The other user reads place 1 and writes `write`'s change of it (a put or a remove).
    void byTheOther(const std::function<bool(ThreadContext &)> &write)
    {
        ASSERT_TRUE(other.KDL03.open());
        other.R03.PLEKNO = 1;
        ASSERT_TRUE(other.KDL03.get(R03_PLEKNOKEY));
        ASSERT_TRUE(write(other));
        other.KDL03.close();
    }
};

} // namespace

// Row 0 is No; rows 1 to 31 are the Dae elements; Note follows at 32.
TEST(RecordEditor, ArrayAndLongTextRows)
{
    vsk::RecordingMessages ui;
    WideRecord rec;
    rec.DAE[30] = QStringLiteral("last");
    PRORECORDEDITCLASS editor;
    editor.INIT(nullptr, -1, wideDef(), &rec);
    ScriptedEditor run([&](RecordEditSession &s) {
        // 31 elements named with two digits; the 300-byte text in a text box; 5000 bytes not shown.
        EXPECT_EQ(s.rows[1].FIELDNAME, QStringLiteral("Dae_01"));
        EXPECT_EQ(s.rows[31].FIELDNAME, QStringLiteral("Dae_31"));
        EXPECT_EQ(s.rows[31].FIELDVALUE, QStringLiteral("last"));
        EXPECT_EQ(s.rows[32].FIELDNAME, QStringLiteral("Note"));
        EXPECT_TRUE(s.rows[32].ISTEXT);
        EXPECT_FALSE(s.rows[1].ISTEXT);
        EXPECT_EQ(rowNamed(s, QStringLiteral("Blob")), -1);
    });
    // The scripted session neither saves nor cancels, so EDIT gives back 0.
    EXPECT_EQ(editor.EDIT(&rec, QStringLiteral("t"), 0), 0);
    // Described from the dictionary, the elements carry their subscripts.
    editor.SETFIELD(QStringLiteral("WI:Dae"), QStringLiteral("STRING"), QStringLiteral("@s8"), QString(), 31);
    ScriptedEditor run2([&](RecordEditSession &s) { EXPECT_EQ(s.rows[31].FIELDNAME, QStringLiteral("Dae[31]")); });
    editor.EDIT(&rec, QStringLiteral("t"), 0);
    // Element number to subscripts, last dimension fastest: in 2x3x4, (2,2,1) is (2-1)*12 +
    // (2-1)*4 + 1 = 17; in 3x4, (2,3) is (2-1)*4 + 3 = 7.
    EXPECT_EQ(PRORECORDEDITCLASS::DIMSFROMDIMNO(17, 2, 3, 4), QStringLiteral("[2,2,1]"));
    EXPECT_EQ(PRORECORDEDITCLASS::DIMSFROMDIMNO(7, 3, 4), QStringLiteral("[2,3]"));
}

TEST(RecordEditor, NarrowNumericPictureIsWidenedAndListedOnce)
{
    vsk::RecordingMessages ui;
    WideRecord rec;
    rec.AMOUNT = *vsk::Decimal::parse(QStringLiteral("12345.5"));
    PRORECORDEDITCLASS editor;
    editor.INIT(nullptr, -1, wideDef(), &rec);
    // Copied out while the session exists; it is gone once EDIT returns.
    std::vector<PictureChange> changes;
    ScriptedEditor run([&](RecordEditSession &s) {
        changes = s.pictureChanges;
        EXPECT_EQ(s.editText(rowNamed(s, QStringLiteral("Amount"))), QStringLiteral("12,345.50"));
    });
    // The change list is shown before the window opens: closed here as a user would.
    QStringList viewers;
    // A zero timer fires only once the event loop runs, which here is the modal change list opened
    // inside EDIT. It closes whichever modal widget is active and records its title; being
    // single-shot, it leaves the editor window itself to ScriptedEditor.
    QTimer::singleShot(0, [&] {
        if (QWidget *v = QApplication::activeModalWidget()) {
            viewers << v->windowTitle();
            v->close();
        }
    });
    editor.EDIT(&rec, QStringLiteral("t"), 0);
    EXPECT_EQ(viewers, QStringList{QStringLiteral("Pictures changed to fit field size or type")});
    // Only Amount is listed: no other field's picture is too narrow for its value or type.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].oldPicture, QStringLiteral("@n6.2"));
    // "12345.50": the point 6th of 8 characters: 2 decimals, width 6 + 2 + 1 + 2.
    EXPECT_EQ(changes[0].newPicture, QStringLiteral("@n11.2"));
}

// Closes every queue viewer as it opens, keeping its title and its cells.
class ViewerCatcher : public QObject {
public:
    // The filter is application-wide, so the catcher must outlive every EDIT whose viewers it
    // should see.
    ViewerCatcher() { qApp->installEventFilter(this); }
    ~ViewerCatcher() override { qApp->removeEventFilter(this); }
    // One viewer as it was when shown: its title and each row's cells, trimmed.
    struct Seen {
        QString title;
        std::vector<QStringList> rows;
    };
    std::vector<Seen> seen;
    // Returns the first viewer seen with that title, or nullptr when none matched.
    const Seen *find(const QString &title) const
    {
        for (const Seen &s : seen)
            if (s.title == title)
                return &s;
        return nullptr;
    }
    QStringList titles() const
    {
        QStringList out;
        for (const Seen &s : seen)
            out << s.title;
        return out;
    }

protected:
    // Reads a QueueViewer's rows on its Show event, when its list is filled. The close is queued
    // on the viewer with a zero timer, so it runs after the show finishes and is dropped if the
    // viewer is destroyed first. Returning the base filter's result lets every event through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *viewer = qobject_cast<QueueViewer *>(watched);
        if (viewer && event->type() == QEvent::Show) {
            Seen s;
            s.title = viewer->windowTitle();
            const int rows = viewer->list()->model()->rowCount();
            const int columns = int(viewer->columns().size());
            for (int r = 0; r < rows; ++r) {
                QStringList cells;
                for (int c = 0; c < columns; ++c)
                    cells << viewer->cellText(r, c).trimmed();
                s.rows.push_back(cells);
            }
            seen.push_back(s);
            QTimer::singleShot(0, viewer, &QWidget::close);
        }
        return QObject::eventFilter(watched, event);
    }
};

// DEBUGON makes a cancel open five viewers in a fixed order and ask one debug question after the
// discard question. Storing 7 into No gives exactly one differing byte to list.
TEST(RecordEditorDebug, ViewsOfTheRecordRowsPicturesAndTheBytesThatDiffer)
{
    vsk::RecordingMessages ui;
    WideRecord rec;
    rec.AMOUNT = *vsk::Decimal::parse(QStringLiteral("1234.5"));
    PRORECORDEDITCLASS editor;
    editor.INIT(nullptr, -1, wideDef(), &rec);
    // Describing No and Amount here fixes the picture that the numeric viewer reports for Amount
    // as @n10.2.
    editor.SETFIELD(QStringLiteral("WI:No"), QStringLiteral("LONG"), QStringLiteral("@n6"));
    editor.SETFIELD(QStringLiteral("WI:Amount"), QStringLiteral("DECIMAL"), QStringLiteral("@n10.2"));
    editor.DEBUGON = 1;
    ViewerCatcher views;
    ui.answer(vsk::BUTTON_YES); // discard the change
    ui.answer(vsk::BUTTON_YES); // and show the bytes that differ
    ScriptedEditor run([&](RecordEditSession &s) {
        // The rows carry their numbers in front of their names.
        EXPECT_EQ(s.rows[0].FIELDNAME, QStringLiteral("1 No"));
        EXPECT_EQ(s.rows[1].FIELDNAME, QStringLiteral("2 Dae_01"));
        s.store(0, QStringLiteral("7"));
        EXPECT_TRUE(s.cancel());
    });
    // The discard was answered Yes, so the cancel restores the record and EDIT returns 0.
    EXPECT_EQ(editor.EDIT(&rec, QStringLiteral("t"), 0), 0);
    EXPECT_EQ(views.titles(),
              QStringList({QStringLiteral("Record before edit"), QStringLiteral("EditQ"),
                           QStringLiteral("Numeric pictures: formatted and deformatted"),
                           QStringLiteral("Bytes that differ from the copy"), QStringLiteral("Record after edit")}));
    // The discard question, then the debug question whose caption is checked.
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].caption, QStringLiteral("Debug proRecordEditClass"));
    // "0" became "7": one byte of No.
    const ViewerCatcher::Seen *bytes = views.find(QStringLiteral("Bytes that differ from the copy"));
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->rows.size(), 1u);
    EXPECT_EQ(bytes->rows[0], QStringList({QStringLiteral("WI:NO"), QStringLiteral("1"), QStringLiteral("30 '0'"),
                                           QStringLiteral("37 '7'")}));
    // The amount through its picture and back (the viewer shows each number as a number).
    const ViewerCatcher::Seen *numeric = views.find(QStringLiteral("Numeric pictures: formatted and deformatted"));
    ASSERT_NE(numeric, nullptr);
    bool amountSeen = false;
    for (const QStringList &r : numeric->rows)
        if (r.value(0).endsWith(QLatin1String("Amount"))) {
            amountSeen = true;
            // Columns after the name: the picture, then three renderings of 1234.5 that must all
            // agree as 1,234.50.
            EXPECT_EQ(r.mid(1), QStringList({QStringLiteral("@n10.2"), QStringLiteral("1,234.50"), QStringLiteral("1,234.50"),
                                             QStringLiteral("1,234.50")}));
        }
    EXPECT_TRUE(amountSeen);
    // The record after editing is the one the cancel gave back.
    EXPECT_EQ(rec.NO, 0);

    // Without DEBUGON none of it.
    editor.DEBUGON = 0;
    views.seen.clear();
    ui.shown.clear();
    // Without debug, only the discard question is asked; one Yes is queued for it.
    ui.answer(vsk::BUTTON_YES);
    ScriptedEditor quiet([&](RecordEditSession &s) {
        EXPECT_EQ(s.rows[0].FIELDNAME, QStringLiteral("No"));
        s.store(0, QStringLiteral("7"));
        s.cancel();
    });
    editor.EDIT(&rec, QStringLiteral("t"), 0);
    EXPECT_TRUE(views.seen.empty());
    EXPECT_EQ(ui.shown.size(), 1u);
}

// Makes a temporary directory current so that any file written to the working directory would be
// seen. The previous path is restored at the end.
TEST(RecordEditWindowFont, TheWindowTakesTheCallersFontAndWritesNoFontList)
{
    vsk::RecordingMessages ui;
    QTemporaryDir cwd;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    QWidget caller;
    caller.setFont(QFont(QStringLiteral("DejaVu Serif"), 15));
    WideRecord rec;
    PRORECORDEDITCLASS editor;
    editor.INIT(nullptr, -1, wideDef(), &rec);
    editor.PARENT = &caller;
    // Building the session and the window directly, without EDIT, lets the test inspect the
    // window's widgets.
    RecordEditSession session(editor, &rec, QStringLiteral("t"), nullptr);
    RecordEditWindow w(session, &caller);
    EXPECT_EQ(w.font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(w.font().pointSize(), 15);
    // The list's cells and the edited value (bold) in the caller's size.
    EXPECT_EQ(w.list()->font().pointSize(), 15);
    EXPECT_EQ(w.entry()->font().pointSize(), 15);
    EXPECT_TRUE(w.entry()->font().bold());
    EXPECT_EQ(w.fontObject().FONTNAME, QStringLiteral("DejaVu Serif"));
    // An empty directory shows that opening the window wrote no font list to the working
    // directory.
    EXPECT_TRUE(QDir(cwd.path()).entryList(QDir::Files).isEmpty());
    QDir::setCurrent(previous);
}

// Results: 0 nothing saved, 1 saved, 2 saved with cascade. A button position picks among the
// buttons asked. With cascade 1 under confirm, Yes alone gives 2; with cascade 2 the choice is
// asked even without confirm, and button 2 (Cascade) gives 2. Case {0,1,...} saves with cascade at
// once, and 2 is returned even though nothing was changed.
TEST(RecordEditor, SaveAndCancelResultsBySettings)
{
    struct Case {
        int confirm, cascade;
        bool change;
        const char *action; // "save" or "cancel"
        int answer;         // button position, 0: none asked
        int result;
        bool kept;          // the edit stays in the record
        bool stays;         // the window stays open
    } cases[] = {
        {1, 0, false, "save", 0, 1, false, false}, // unchanged: no question
        {1, 0, true, "save", 1, 1, true, false},   // Yes
        {1, 0, true, "save", 2, 0, false, false},  // No restores
        {1, 1, true, "save", 1, 2, true, false},   // Cascade
        {1, 2, true, "save", 1, 1, true, false},   // Yes
        {1, 2, true, "save", 2, 2, true, false},   // Cascade
        {1, 2, true, "save", 3, 0, false, false},  // No
        {0, 1, false, "save", 0, 2, false, false}, // no confirm: cascade at once
        {0, 2, true, "save", 2, 2, true, false},   // no confirm but the choice is asked
        {1, 0, true, "cancel", vsk::BUTTON_YES, 0, false, false},
        {1, 0, true, "cancel", vsk::BUTTON_NO, 0, false, true},
        {0, 0, true, "cancel", 0, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.confirm << c.cascade << c.change << c.action << c.answer);
        vsk::RecordingMessages ui;
        // Answer 0 queues nothing, and the case then expects no message at all.
        if (c.answer)
            ui.answer(c.answer);
        WideRecord rec;
        rec.NO = 5;
        PRORECORDEDITCLASS editor;
        editor.INIT(nullptr, -1, wideDef(), &rec);
        editor.CONFIRMSAVE = uint8_t(c.confirm);
        editor.CASCADEUPDATES = uint8_t(c.cascade);
        bool stays = false;
        // Row 0 is No, which starts at 5, so a kept edit reads 77 and a refused or undone one
        // reads 5.
        ScriptedEditor run([&](RecordEditSession &s) {
            if (c.change) {
                ASSERT_TRUE(s.store(0, QStringLiteral("77")));
            }
            if (QLatin1String(c.action) == QLatin1String("save"))
                stays = s.save() < 0;
            else
                stays = !s.cancel();
            // A save below 0 or a refused cancel leaves the window open; abandon closes it so that
            // EDIT can return.
            if (stays)
                s.abandon();
        });
        EXPECT_EQ(editor.EDIT(&rec, QStringLiteral("t"), 0), c.result);
        EXPECT_EQ(rec.NO, c.kept ? 77 : 5);
        EXPECT_EQ(stays, c.stays);
        // Each case that names an answer asks exactly one question; only a save's question text is
        // checked.
        EXPECT_EQ(ui.shown.size(), c.answer ? 1u : 0u);
        if (c.answer && QLatin1String(c.action) == QLatin1String("save")) {
            EXPECT_EQ(ui.shown[0].text, QStringLiteral("Record changed - Save changes"));
        }
    }
}

// Each value fits the widened picture but not its field: Small is int16 (-32768..32767), No is
// int32 (up to 2147483647), and Amount is Dec<7,2>, which holds at most 99999.99. Only "12x" is
// refused by the picture itself.
TEST(RecordEditor, ValueOutsideItsFieldIsRefusedByName)
{
    struct Case {
        const char *field;
        const char *value;
        bool pictureRefuses; // the entry's picture refuses it already
    } cases[] = {{"Small", "70000", false}, {"Small", "-40000", false}, {"Amount", "123456.5", false},
                 {"Amount", "12x", true}, {"No", "3000000000", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        vsk::RecordingMessages ui;
        WideRecord rec;
        PRORECORDEDITCLASS editor;
        editor.INIT(nullptr, -1, wideDef(), &rec);
        editor.CONFIRMSAVE = 0;
        int saved = 0;
        ScriptedEditor run([&](RecordEditSession &s) {
            const int row = rowNamed(s, QString::fromLatin1(c.field));
            // A widened picture admits the digits; the field does not.
            s.rows[size_t(row)].PICTURE = QStringLiteral("@n-14.2");
            // Row 1 is Dae_01. It is stored first so that the checks afterwards show that no part
            // of the refused save, even a valid change, reached the record.
            ASSERT_TRUE(s.store(1, QStringLiteral("kept")));
            // A picture refusal ends the case here, before any save is tried.
            if (!s.store(row, QString::fromLatin1(c.value))) {
                EXPECT_TRUE(c.pictureRefuses);
                s.abandon();
                return;
            }
            EXPECT_FALSE(c.pictureRefuses);
            saved = s.save();
            s.abandon();
        });
        editor.EDIT(&rec, QStringLiteral("t"), 0);
        if (c.pictureRefuses)
            continue;
        // A save refused by a field returns -1 and shows one message naming that field.
        EXPECT_EQ(saved, -1);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_TRUE(ui.shown[0].text.contains(QString::fromLatin1(c.field))) << ui.shown[0].text.toStdString();
        // Nothing of the refused save reached the record.
        EXPECT_EQ(rec.DAE[0].str(), QString());
        // Small stays 0 after refused values such as 70000 and -40000.
        EXPECT_EQ(rec.SMALL, 0);
    }
}

// One session writes both files; the format follows the file's extension.
TEST(RecordEditor, ExportWritesCsvAndXml)
{
    vsk::RecordingMessages ui;
    QTemporaryDir dir;
    WideRecord rec;
    rec.NO = 12;
    rec.DAE[0] = QStringLiteral("a\"b");
    PRORECORDEDITCLASS editor;
    editor.INIT(nullptr, -1, wideDef(), &rec);
    ScriptedEditor run([&](RecordEditSession &s) {
        // With title KDL03.tps and No 12, the proposed name is tps_12.
        EXPECT_EQ(s.exportProposal(), QStringLiteral("tps_12"));
        ASSERT_TRUE(s.exportTo(dir.filePath(QStringLiteral("r.csv"))));
        ASSERT_TRUE(s.exportTo(dir.filePath(QStringLiteral("r.xml"))));
    });
    editor.EDIT(&rec, QStringLiteral("KDL03.tps"), 0);
    QFile csv(dir.filePath(QStringLiteral("r.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("\"No\",\"12\""))) << text.toStdString();
    // The quote inside a"b is doubled inside a quoted cell, as CSV requires.
    EXPECT_TRUE(text.contains(QStringLiteral("\"a\"\"b\""))) << text.toStdString();
    QFile xml(dir.filePath(QStringLiteral("r.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(xml.readAll()).contains(QStringLiteral("<Record>")));
}

// Place 1 owns points 10 and 11 and place 2 owns point 20. A plain delete is refused under
// restrict, while a cascading one removes place 1 together with its two points.
TEST(RelationRules, RestrictRefusesAndCascadeTakesTheChildrenAlong)
{
    DataFolder data;
    data.addPlace(1, QStringLiteral("One"));
    data.addPlace(2, QStringLiteral("Two"));
    data.addPoint(10, QStringLiteral("a"), 1);
    data.addPoint(11, QStringLiteral("b"), 1);
    data.addPoint(20, QStringLiteral("c"), 2);
    data.done();
    vsk::RecordingMessages ui;
    ThreadContext ctx;
    ASSERT_EQ(ctx.RELATE_KDL03.OPEN(), vsk::Level_Benign);
    ctx.R03.PLEKNO = 1;
    ASSERT_EQ(ctx.ACCESS_KDL03.FETCH(R03_PLEKNOKEY), vsk::Level_Benign);
    // Place 1 still has points, so the delete is refused, reports code 36 and shows one message.
    EXPECT_NE(ctx.RELATE_KDL03.DELETE(), vsk::Level_Benign);
    EXPECT_EQ(ctx.connection().errorCode(), 36);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Referential Integrity Delete Error"));
    EXPECT_EQ(ctx.KDL03.records(), 2);
    // Removes place 1 and its points: 2 places become 1, and of 3 points only point 20 stays.
    ASSERT_EQ(ctx.RELATE_KDL03.deleteCascading(), vsk::Level_Benign);
    EXPECT_EQ(ctx.KDL03.records(), 1);
    // KDL04 is counted through its own relation, opened here.
    ASSERT_EQ(ctx.RELATE_KDL04.OPEN(), vsk::Level_Benign);
    EXPECT_EQ(ctx.KDL04.records(), 1); // the other place's point stays
    ctx.RELATE_KDL04.CLOSE();
    ctx.RELATE_KDL03.CLOSE();
}

// First run: another user renames place 1 after this editor read it. The save is answered by a
// reload question; Yes reopens the editor on the stored record. The second run sees "Theirs" and
// cancels, so EDIT returns 0 and the stored name is still "Theirs".
TEST(RecordEditor, RecordChangedMeanwhileIsNotOverwritten)
{
    vsk::RecordingMessages ui;
    PlaceEditedMeanwhile place;
    ThreadContext &ctx = place.ctx;
    int runs = 0;
    ScriptedEditor run([&](RecordEditSession &s) {
        ++runs;
        if (runs == 1) {
            // Someone else renames the place while it is being edited here.
            ASSERT_NO_FATAL_FAILURE(place.byTheOther([](ThreadContext &other) {
                other.R03.PLEKBESKRYWING = QStringLiteral("Theirs");
                return other.KDL03.put();
            }));
            // Row 1 of the KDL03 rows carries the place's name, which "Theirs" and "Mine" are
            // stored into.
            ASSERT_TRUE(s.store(1, QStringLiteral("Mine")));
            // The save is attempted, but the check against the stored record stops the write and
            // asks about a reload.
            EXPECT_EQ(s.save(), 1);
        } else {
            // Reloaded: the stored values are shown.
            EXPECT_EQ(s.rows[1].FIELDVALUE, QStringLiteral("Theirs"));
            s.cancel();
        }
    });
    ui.answer(vsk::BUTTON_YES); // reload
    // EDIT(0) fetches the record by the key set up in the fixture.
    EXPECT_EQ(place.editor.EDIT(0), 0);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("changed by another user")));
    // Reads the record back from the table to show it was not overwritten with "Mine".
    ctx.R03.PLEKNO = 1;
    ASSERT_TRUE(ctx.KDL03.get(R03_PLEKNOKEY));
    EXPECT_EQ(ctx.R03.PLEKBESKRYWING.str(), QStringLiteral("Theirs"));
}

// A record someone else deleted while it was being edited is not written back, and the person is
// told so in the language in force.
TEST(RecordEditor, RecordDeletedMeanwhileIsSaidInTheLanguage)
{
    // Language 2 is in force for the whole test, so the editor's message text and caption come
    // from it.
    fixture::ShippedLanguage afrikaans(2);
    vsk::RecordingMessages ui;
    PlaceEditedMeanwhile place;
    ScriptedEditor run([&](RecordEditSession &s) {
        ASSERT_NO_FATAL_FAILURE(place.byTheOther([](ThreadContext &other) { return other.KDL03.remove(); }));
        ASSERT_TRUE(s.store(1, QStringLiteral("Mine")));
        EXPECT_EQ(s.save(), 1);
    });
    EXPECT_EQ(place.editor.EDIT(0), 0);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Die rekord is deur 'n ander gebruiker geskrap nadat dit gelees is.|"
                                               "Die veranderings aan die rekord is nie gestoor nie"));
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Fout proRecordEditClass"));
    // The removed record is not written back: the table stays empty.
    EXPECT_EQ(place.ctx.KDL03.records(), 0);
}

// Three failing edits, each returning 0 and each showing one message, in order.
TEST(RecordEditor, FetchNeedsAUniqueKeyAndItsValues)
{
    FilledFolder data;
    vsk::RecordingMessages ui;
    ThreadContext ctx;
    ASSERT_EQ(ctx.RELATE_KDL06.OPEN(), vsk::Level_Benign);
    PRORECORDEDITCLASS editor;
    // EDIT before INIT has no file, so it stops at the first check.
    EXPECT_EQ(editor.EDIT(0), 0);
    // VESKDATUMKEY is not unique, so the edit stops before any fetch.
    editor.INIT(&ctx.RELATE_KDL06, R06_VESKDATUMKEY_NO, KDL06_DEF(), &ctx.R06);
    EXPECT_EQ(editor.EDIT(0), 0);
    // With the key switched to TRANNOKEY and TRANNO set to 99, the fetch stops with the key-values
    // message.
    editor.EDITFILEKEY = R06_TRANNOKEY_NO;
    ctx.R06.TRANNO = 99;
    EXPECT_EQ(editor.EDIT(0), 0);
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Object not initialized"));
    EXPECT_EQ(ui.shown[1].text, QStringLiteral("FileManager Fetch|The key is not unique"));
    EXPECT_EQ(ui.shown[2].text, QStringLiteral("FileManager Fetch|Make sure to set the key values"));
    ctx.RELATE_KDL06.CLOSE();
}

// Keys at the edges of the list move focus out of the rows: Down past the last row reaches Save,
// and Escape on the first row reaches Cancel.
TEST(RecordEditWindowKeys, PastTheEndsGoToTheButtonsAndReadOnlyShowsClose)
{
    vsk::RecordingMessages ui;
    WideRecord rec;
    PRORECORDEDITCLASS editor;
    editor.INIT(nullptr, -1, wideDef(), &rec);
    RecordEditSession session(editor, &rec, QStringLiteral("t"), nullptr);
    RecordEditWindow w(session);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.currentRow(), 0);
    EXPECT_EQ(w.statusText(0), QStringLiteral("Column 1 / %1").arg(session.rows.size()));
    // Tab moves to the next row; Ctrl+End jumps to the last row.
    QTest::keyClick(static_cast<QWidget *>(w.entry()), Qt::Key_Tab);
    EXPECT_EQ(w.currentRow(), 1);
    QTest::keyClick(static_cast<QWidget *>(w.entry()), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.currentRow(), int(session.rows.size()) - 1);
    QTest::keyClick(static_cast<QWidget *>(w.entry()), Qt::Key_Down);
    EXPECT_TRUE(w.saveButton()->hasFocus());
    w.goToRow(0);
    QTest::keyClick(static_cast<QWidget *>(w.entry()), Qt::Key_Escape);
    EXPECT_TRUE(w.cancelButton()->hasFocus());
    // A value the picture refuses keeps editing on its row.
    w.goToRow(int(session.rows.size()) - 1);
    // The last row is Amount; "abc" fails its picture, so Up does not leave the row.
    w.entry()->setText(QStringLiteral("abc"));
    QTest::keyClick(static_cast<QWidget *>(w.entry()), Qt::Key_Up);
    EXPECT_EQ(w.currentRow(), int(session.rows.size()) - 1);
    w.close();

    // A read-only session hides Save, turns Cancel into Close and locks the entry.
    editor.READONLY = 1;
    RecordEditSession viewing(editor, &rec, QStringLiteral("t"), nullptr);
    RecordEditWindow r(viewing);
    EXPECT_TRUE(r.saveButton()->isHidden());
    EXPECT_EQ(r.cancelButton()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(r.entry()->isReadOnly());
}

// Place 1 owns point 10 and place 2 owns none. The scripted editor answers three opens in turn: a
// cancelled insert, a saved insert and a change of row 0.
TEST(BrowseEditing, InsertChangeAndDeleteFromTheBrowse)
{
    vsk::RecordingMessages ui;
    TableList setup(0, [](DataFolder &data) {
        data.addPlace(1, QStringLiteral("One"));
        data.addPlace(2, QStringLiteral("Two"));
        data.addPoint(10, QStringLiteral("a"), 1);
    });
    auto &[data, ctx, state] = setup;
    PROBROWSECLASS *places = browserOf(state, QStringLiteral("Kdl03"));
    ASSERT_NE(places, nullptr);
    int step = 0;
    ScriptedEditor run([&](RecordEditSession &s) {
        ++step;
        // Cancelling gives number 3 back, so the next insert is offered 3 again.
        if (step == 1) { // insert, cancelled: the reserved number is given back
            EXPECT_EQ(s.title(), QStringLiteral("Insert"));
            EXPECT_EQ(s.rows[0].FIELDVALUE, QStringLiteral("3"));
            s.cancel();
        } else if (step == 2) { // insert, saved
            EXPECT_EQ(s.rows[0].FIELDVALUE, QStringLiteral("3"));
            s.store(1, QStringLiteral("Three"));
            s.save();
        } else { // change the highlighted place
            s.store(1, QStringLiteral("Een"));
            s.save();
        }
    });
    // Runs once BROWSE's event loop has started, driving the newest browse window as a user would.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<BrowseWindow *>(state.session().windows.back().data());
        ASSERT_NE(w, nullptr);
        vsk::BrowseModel &m = w->state().browse().model();
        // The cancelled insert leaves 2 rows; the saved one makes 3.
        w->insertRecord();
        EXPECT_EQ(m.rowCount(), 2);
        w->insertRecord();
        EXPECT_EQ(m.rowCount(), 3);
        m.setCurrentRow(0);
        // Yes answers the save confirmation asked by the change.
        ui.answer(1); // Yes to the change
        w->changeRecord();
        // A place with a point stays whether Yes or Cascade is chosen (delete restrict); a
        // place without points goes.
        m.setCurrentRow(0);
        // Each attempt asks the delete question and then shows the restrict error, two messages,
        // and the row count stays 3.
        for (int answer : {1, 2}) {
            const size_t before = ui.shown.size();
            ui.answer(answer);
            w->deleteRecord();
            EXPECT_EQ(m.rowCount(), 3) << answer;
            ASSERT_EQ(ui.shown.size(), before + 2) << answer;
            EXPECT_EQ(ui.shown.back().caption, QStringLiteral("Referential Integrity Delete Error")) << answer;
        }
        // Row 1 holds place 2, which has no points; Cascade (2) deletes it, and the current row
        // stays at 1.
        m.setCurrentRow(1);
        ui.answer(2);
        w->deleteRecord();
        EXPECT_EQ(m.rowCount(), 2);
        EXPECT_EQ(m.currentRow(), 1);
        w->close();
    });
    // Blocks in the browse's loop until the timer closes the window; by then all three editor
    // steps have run.
    places->BROWSE();
    EXPECT_EQ(step, 3);
    // A fresh context reads the stored tables: places 1 and 3 remain, 3 is named Three, and point
    // 10 is still there.
    ThreadContext check;
    ASSERT_TRUE(check.KDL03.open());
    EXPECT_EQ(check.KDL03.records(), 2);
    check.R03.PLEKNO = 3;
    ASSERT_TRUE(check.KDL03.get(R03_PLEKNOKEY));
    EXPECT_EQ(check.R03.PLEKBESKRYWING.str(), QStringLiteral("Three"));
    check.R03.PLEKNO = 1;
    EXPECT_TRUE(check.KDL03.get(R03_PLEKNOKEY));
    check.R03.PLEKNO = 2;
    EXPECT_FALSE(check.KDL03.get(R03_PLEKNOKEY));
    ASSERT_TRUE(check.KDL04.open());
    EXPECT_EQ(check.KDL04.records(), 1);
    // The delete question must appear with Yes, Cascade and No, with No (position 3) as the
    // default.
    bool askedDelete = false;
    for (const vsk::MessageRequest &r : ui.shown)
        askedDelete = askedDelete || (r.text == QLatin1String("Delete the highlighted record") && r.caption == QLatin1String("Confirm delete")
                                      && r.buttonTexts == QStringList({QStringLiteral("Yes"), QStringLiteral("Cascade"), QStringLiteral("No")}) && r.defaultButton == 3);
    EXPECT_TRUE(askedDelete);
    state.kill();
}

// In Afrikaans a table's record form speaks Afrikaans throughout: its title on an insert, the
// question its save asks, and the browse's question before a delete.
TEST(RecordEditorTexts, TheBrowsesFormAndItsQuestionsFollowTheLanguage)
{
    vsk::RecordingMessages ui;
    fixture::ShippedLanguage afrikaans(2);
    // Answer 1 accepts the insert's save question; answer 3 is No to the delete, so only two
    // messages appear and nothing is deleted.
    TableList setup(0, [](DataFolder &data) { data.addPlace(1, QStringLiteral("Een")); });
    auto &[data, ctx, state] = setup;
    PROBROWSECLASS *places = browserOf(state, QStringLiteral("Kdl03"));
    ASSERT_NE(places, nullptr);
    QString title;
    ScriptedEditor run([&](RecordEditSession &s) {
        // Read while the editor is the active modal window, so it is the form's own title.
        title = QApplication::activeModalWidget()->windowTitle();
        s.store(1, QStringLiteral("Twee"));
        s.save();
    });
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<BrowseWindow *>(state.session().windows.back().data());
        ASSERT_NE(w, nullptr);
        ui.answer(1);
        w->insertRecord();
        w->state().browse().model().setCurrentRow(0);
        ui.answer(3);
        w->deleteRecord();
        w->close();
    });
    places->BROWSE();
    // The state is killed before the checks, so a failed check does not leave the browse running.
    state.kill();
    EXPECT_EQ(title, QStringLiteral("Wysig Invoeg"));
    ASSERT_EQ(ui.shown.size(), 2u) << ui.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Rekord verander - Stoor veranderings"));
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Bevestig"));
    EXPECT_EQ(ui.shown[0].buttonTexts, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nee")}));
    EXPECT_EQ(ui.shown[1].text, QStringLiteral("Skrap die verligte rekord"));
    EXPECT_EQ(ui.shown[1].caption, QStringLiteral("Bevestig skrapping"));
    EXPECT_EQ(ui.shown[1].buttonTexts,
              (QStringList{QStringLiteral("Ja"), QStringLiteral("Kaskade"), QStringLiteral("Nee")}));
}

// Compares the window's controls, row by row in type and text, with the shipped RecordEdit window
// structure; then checks that the second language's title reads Wysig.
TEST(RecordEditorTexts, ShippedTextsMatchTheWindow)
{
    vsk::RecordingMessages ui;
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    WideRecord rec;
    PRORECORDEDITCLASS editor;
    editor.INIT(nullptr, -1, wideDef(), &rec);
    RecordEditSession session(editor, &rec, QStringLiteral("t"), nullptr);
    RecordEditWindow w(session);
    const langsource::Structure *s = source.find(QStringLiteral("KDL01"), QStringLiteral("RecordEdit"), QStringLiteral("Window"));
    ASSERT_NE(s, nullptr);
    // Both lists must have the same length before they are compared by index.
    const auto rows = readControlRows(w.controls(), w.controls().lastNumber());
    const auto shipped = langsource::structureRows(*s, 0);
    ASSERT_EQ(rows.size(), shipped.size());
    // The title carries the record's title behind the shipped text.
    EXPECT_EQ(rows[0].text, shipped[0].text + QStringLiteral(" t"));
    // From row 1 on, types and texts match exactly; only the title carries the record's title.
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, shipped[i].type) << i;
        EXPECT_EQ(rows[i].text, shipped[i].text) << i;
    }
    const auto afrikaans = langsource::structureRows(*s, 1);
    EXPECT_EQ(afrikaans[0].text, QStringLiteral("Wysig"));
}

// A refused value stays in the entry, selected, so the next keys replace it; a number with
// more decimals than its field keeps is refused, not rounded at the save.
TEST(RecordEditWindowKeys, ARefusedValueIsSelectedAndExtraDecimalsAreRefused)
{
    // The first case's picture admits four decimals, so 1.234 passes the picture but is refused by
    // Amount's two decimals; the second case's "abc" fails the picture, and the status shows the
    // typed text.
    struct Case {
        const char *picture;
        const char *typed;
        const char *said;
    } cases[] = {
        {"@n-14.4", "1.234", "Amount takes at most 2 decimals"},
        {"@n6.2", "abc", "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        vsk::RecordingMessages ui;
        WideRecord rec;
        PRORECORDEDITCLASS editor;
        editor.INIT(nullptr, -1, wideDef(), &rec);
        RecordEditSession session(editor, &rec, QStringLiteral("t"), nullptr);
        const int row = rowNamed(session, QStringLiteral("Amount"));
        ASSERT_GE(row, 0);
        // The picture is changed before the window is built, which picks up the row as it stands.
        session.rows[size_t(row)].PICTURE = QString::fromLatin1(c.picture);
        RecordEditWindow w(session);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.goToRow(row);
        auto *entry = static_cast<QWidget *>(w.entry());
        QTest::keyClicks(entry, QString::fromLatin1(c.typed));
        // Up tries to leave the row; the refusal keeps the row current and puts the reason in the
        // status.
        QTest::keyClick(entry, Qt::Key_Up);
        EXPECT_EQ(w.currentRow(), row);
        EXPECT_TRUE(w.statusText(0).contains(QString::fromLatin1(c.said))) << w.statusText(0).toStdString();
        EXPECT_EQ(w.entry()->text(), QString::fromLatin1(c.typed));
        // The whole refused text is selected, so the next typed keys replace it rather than append
        // to it.
        EXPECT_EQ(w.entry()->selectedText(), w.entry()->text());

        // "5.5" replaces the selection outright and fits both pictures and the field.
        QTest::keyClicks(entry, QStringLiteral("5.5"));
        EXPECT_EQ(w.entry()->text(), QStringLiteral("5.5"));
        QTest::keyClick(entry, Qt::Key_Up);
        // Accepted this time, the value moves the focus up a row and lands in the row's stored
        // value, trimmed of padding.
        EXPECT_EQ(w.currentRow(), row - 1);
        EXPECT_EQ(session.rows[size_t(row)].FIELDVALUE.trimmed(), QStringLiteral("5.5"));
        w.close();
    }
}
