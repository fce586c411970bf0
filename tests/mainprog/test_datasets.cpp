// The data-set register: its browse and form driven through their widgets, the activation with
// a stand-in upgrade program, the upgrade of the register's earlier layout, and the shipped
// Afrikaans texts of both windows.

#include "capture/captureprocedures.h"
#include "capture/editvesklesings.h"
#include "capture/masterlists.h"
#include "browse/browseview.h"
#include "messages/messages.h"
#include "datalib/datafolder.h"
#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/settingsfiles.h"
#include "datalib/shared.h"
#include "datalib/threadcontext.h"
#include "ini/inifile.h"
#include "mainprog/appframe.h"
#include "mainprog/datasetactivation.h"
#include "mainprog/datasets.h"
#include "mainprog/procedures.h"
#include "mainprog/registerupgrade.h"
#include "mainprog/startup.h"
#include "storage/dates.h"
#include "storage/scratch.h"
#include "support/accesskeys.h"
#include "support/datafolder.h"
#include "support/shippedtexts.h"
#include "support/textfit.h"

#include <sys/file.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

// This is defined in main.cpp and set by the fixture before the libraries load. TearDown returns
// the process to it.
extern QString g_programFolder;

namespace settings = vsk::settings;

namespace {

// Describes one register row that a test seeds. A deleted row gets the "DELE" post code, which
// keeps it in the register but out of the browse.
struct SetRow {
    int number;
    const char *name;
    const char *folder; // below the program folder
    bool deleted = false;
};

// Resolves links and relative parts, so one folder compares equal whether the shell's pwd or Qt
// wrote it.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The register's row of set `number`, named `name` and kept in `folder`.
Qzs90Record setRecord(int number, const QString &name, const QString &folder)
{
    // Only the number, name and folder are set; every other field keeps its value from
    // Qzs90Record().
    Qzs90Record set;
    set.DATASETNUMBER = uint16_t(number);
    set.DATASETNAME = name;
    set.DATASETDIRECTORY = folder;
    return set;
}

// Each test runs in a fresh temporary program folder that holds its own register and settings. ui
// keeps each message shown, as a caption and a text, and supplies the answers queued with
// answer().
class DataSetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops before any global state changes if the temporary folder could not be made.
        ASSERT_TRUE(program.isValid());
        // A whole run of Vesk in an earlier test leaves the library on its program's managers,
        // which are gone: back to the library's own.
        kdl01SetCurrentErrors(&kdl01OwnErrors());
        kdl01SetCurrentSettings(&kdl01OwnSettings());
        // The current folder and GLO_PROGRAMDIR must both be the program folder before
        // SETCONTROLFILES, which derives names such as GLO_SYS90 from GLO_PROGRAMDIR (for example
        // prog + "/QzS90").
        dir = program.path();
        QDir::setCurrent(dir);
        GLO_PROGRAMDIR = dir;
        // Language 1 is English, so captions and texts are compared against the English wording.
        GLO_LANGUAGENO = 1;
        // No data set is active when a test starts.
        GLO_DATADIR.clear();
        SETCONTROLFILES();
        // Every activation in a test runs the script that exits with 0, unless the test sets
        // another one.
        DataSetActivation::setDefaultCompanion(companion(0));
    }
    void TearDown() override
    {
        // Clears the default, so later tests never start a script in a temporary folder that is
        // now removed.
        DataSetActivation::setDefaultCompanion(QString());
        // Restores the process's program folder and the control files derived from it for the
        // tests that follow.
        QDir::setCurrent(g_programFolder);
        GLO_PROGRAMDIR = g_programFolder;
        GLO_DATADIR.clear();
        SETCONTROLFILES();
    }

    // A stand-in for VeskConv: notes each run (and the folder it ran in) in "runs.txt" of its
    // current folder and ends with `exitCode`.
    QString companion(int exitCode)
    {
        // Each exit code gets its own script, for example conv3.sh; asking again for the same code
        // rewrites that file.
        const QString path = QDir(dir).filePath(QStringLiteral("conv%1.sh").arg(exitCode));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script appends its working folder to runs.txt in that same folder, so runsIn(folder)
        // counts only the runs made with that folder current.
        f.write(QStringLiteral("#!/bin/sh\npwd >> runs.txt\nexit %1\n").arg(exitCode).toUtf8());
        f.close();
        // Without the owner's execute bit the script cannot be started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Returns 0 when no runs.txt exists, meaning the script never ran there. Otherwise it returns
    // one per run and checks that each recorded folder is the folder itself.
    int runsIn(const QString &folder)
    {
        QFile f(QDir(folder).filePath(QStringLiteral("runs.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        // SkipEmptyParts drops the empty piece after the final newline, so "a\nb\n" counts 2.
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &l : lines)
            EXPECT_EQ(canonical(l), canonical(folder)); // VeskConv runs in the data folder
        return int(lines.size());
    }
    // Builds paths below the program folder, both for the sets' folders and for the values
    // expected.
    QString at(const QString &sub) const { return QDir(dir).filePath(sub); }

    // Writes rows straight into the register on a context of its own, bypassing the form. Tests
    // can then start from chosen numbers, names and deleted marks. The register is closed again
    // before the test uses it.
    void addSets(const std::vector<SetRow> &rows)
    {
        ThreadContext ctx;
        ASSERT_EQ(ctx.ACCESS_QZS90.OPEN(), vsk::Level_Benign);
        for (const SetRow &r : rows) {
            // Clears the record buffer for each row, so no field carries over from the row before.
            ctx.S90 = Qzs90Record();
            ctx.S90.DATASETNUMBER = uint16_t(r.number);
            ctx.S90.DATASETNAME = QString::fromUtf8(r.name);
            ctx.S90.DATASETDIRECTORY = at(QString::fromUtf8(r.folder));
            if (r.deleted)
                ctx.S90.POSTCODE = QStringLiteral("DELE");
            ASSERT_TRUE(ctx.QZS90.add());
        }
        ctx.ACCESS_QZS90.CLOSE();
    }
    // Reads every row in set-number order; S90 is the buffer that each next() fills.
    std::vector<Qzs90Record> registerRows()
    {
        ThreadContext ctx;
        std::vector<Qzs90Record> rows;
        EXPECT_EQ(ctx.ACCESS_QZS90.OPEN(), vsk::Level_Benign);
        // set() positions before the first row of the number key, and next() then walks the rows.
        ctx.QZS90.set(S90_DATASETNUMBERKEY);
        while (ctx.QZS90.next())
            rows.push_back(ctx.S90);
        ctx.ACCESS_QZS90.CLOSE();
        return rows;
    }

    QTemporaryDir program;
    QString dir;
    vsk::RecordingMessages ui;
};

// A browse window on a context of its own; closing it is the test's business.
struct OpenBrowse {
    // ctx is declared before window, so it is built first and destroyed last; the window is built
    // on it.
    ThreadContext ctx;
    std::unique_ptr<DataSetsWindow> window = std::make_unique<DataSetsWindow>(ctx);
    ~OpenBrowse()
    {
        // Closing a window that is still visible runs its close handling, which may activate a
        // set, before the window is destroyed.
        if (window && window->isVisible())
            window->close();
        window.reset(); // before its context
    }
};

// The form asked to add a set, over the register open on a context of its own; the register
// closes when it goes.
struct NewSetForm {
    // history is the field history the form keeps; a later form given the same object can recall
    // saved values from it.
    ThreadContext ctx;
    Qzs90Record history;
    std::unique_ptr<EditDataSets> form;
    NewSetForm()
    {
        // The form needs the register open on its context; InsertRecord makes it a form for a new
        // set.
        EXPECT_EQ(ctx.ACCESS_QZS90.OPEN(), vsk::Level_Benign);
        ctx.GLOBALREQUEST = vsk::InsertRecord;
        form = std::make_unique<EditDataSets>(ctx, history);
    }
    ~NewSetForm()
    {
        // The form goes before the register closes, because destroying an unsaved form gives back
        // its reserved number through the open register.
        form.reset();
        ctx.ACCESS_QZS90.CLOSE();
    }
};

} // namespace

// With an empty register, Close without Select shows a warning. It then creates set 1, "Demo", in
// DATA001 below the program folder and activates it.
TEST_F(DataSetsTest, ClosingAnEmptyRegisterActivatesDemoInData001)
{
    {
        OpenBrowse b;
        b.window->show();
        // 0 means no row is highlighted, since the register is empty.
        EXPECT_EQ(b.window->highlightedNumber(), 0);
        b.window->button(QStringLiteral("?Close"))->click();
        EXPECT_FALSE(b.window->isVisible());
        EXPECT_FALSE(b.window->selected());
    }
    // The warning is the first message; others may follow it.
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.front().caption, QStringLiteral("Warning! No Data Set selected"));
    const auto rows = registerRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].DATASETNUMBER, 1);
    EXPECT_EQ(rows[0].DATASETNAME.str(), QStringLiteral("Demo"));
    const QString data = at(QStringLiteral("DATA001"));
    EXPECT_EQ(rows[0].DATASETDIRECTORY.str(), data);
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(data));
    EXPECT_EQ(GLO_DATADIR.str(), data);
    // The program's settings copy holds the active set's name, folder and number. The data
    // folder's copy points back at the program folder and holds the data-set version.
    const QString programCopy = settings::programCopyFile(dir);
    EXPECT_EQ(settings::dataSetName(programCopy), QStringLiteral("Demo"));
    EXPECT_EQ(settings::dataDrive(programCopy), data);
    EXPECT_EQ(settings::lastUsed(programCopy), 1);
    const QString dataCopy = settings::dataCopyFile(data);
    EXPECT_EQ(settings::specsPath(dataCopy), dir);
    EXPECT_EQ(settings::dataSetVersion(dataCopy), QStringLiteral("2.0a"));
    EXPECT_EQ(runsIn(data), 1); // a new folder has no "Version": its tables are brought up to date
}

TEST_F(DataSetsTest, DemoTakesTheNextFreeNumberWhenADeletedSetHoldsOne)
{
    // Set 1 and set 2, named Demo, are both deleted, yet they still hold their numbers and names.
    // The new Demo therefore becomes number 3, "Demo 3", in DATA003.
    addSets({{1, "Old", "DATA001", true}, {2, "Demo", "DATA002", true}});
    {
        OpenBrowse b;
        // Closing with no listed set takes the path that creates Demo.
        b.window->close();
    }
    const auto rows = registerRows();
    // Rows come in number order, so rows[2] is the new set.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].DATASETNUMBER, 3);
    EXPECT_EQ(rows[2].DATASETNAME.str(), QStringLiteral("Demo 3")); // "Demo" is kept by a deleted set
    EXPECT_EQ(rows[2].DATASETDIRECTORY.str(), at(QStringLiteral("DATA003")));
    EXPECT_EQ(settings::lastUsed(settings::programCopyFile(dir)), 3);
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(at(QStringLiteral("DATA003"))));
}

TEST_F(DataSetsTest, LastUsedHighlightsItsSetOrTheNextHigherListedOne)
{
    // Set 2 is deleted and 4 does not exist. LastUsed 2 therefore highlights 3, the next listed
    // higher set, and 4 highlights 5, while 1 and 3 highlight themselves.
    addSets({{1, "Alpha", "A"}, {2, "Beta", "B", true}, {3, "Gamma", "C"}, {5, "Delta", "D"}});
    const struct {
        int lastUsed;
        int highlighted;
    } cases[] = {{1, 1}, {2, 3}, {3, 3}, {4, 5}};
    for (const auto &c : cases) {
        // Only the number matters here; the name "x" and the folder are filler.
        settings::writeActiveDataSet(settings::programCopyFile(dir), QStringLiteral("x"), dir, c.lastUsed);
        OpenBrowse b;
        EXPECT_EQ(b.window->highlightedNumber(), c.highlighted) << "LastUsed " << c.lastUsed;
        EXPECT_EQ(b.window->browse().model().rowCount(), 3) << "the deleted set is not listed";
        // Closing without Select activates the highlighted set.
        b.window->close();
        // Close activated the highlighted set, so LastUsed now names it.
        EXPECT_EQ(settings::lastUsed(settings::programCopyFile(dir)), c.highlighted);
        // The activation made the set's folder current; the program folder is restored for the
        // next case.
        QDir::setCurrent(dir);
    }
}

TEST_F(DataSetsTest, SelectActivatesTheSetAndSetsTheFrameCaption)
{
    addSets({{1, "Alpha", "A"}, {2, "Beta", "sub/B"}});
    // Registers the procedure that the DataSets command runs, so that the command opens the browse
    // as a subwindow of the frame.
    registerDataSetProcedures();
    VeskProgram vesk;
    AppFrame frame(vesk, 1, QStringLiteral("Demo Version"));
    ASSERT_TRUE(frame.command(QStringLiteral("DataSets"))->isEnabled());
    frame.command(QStringLiteral("DataSets"))->trigger();
    ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);
    auto *window = qobject_cast<DataSetsWindow *>(frame.mdiArea()->subWindowList().front()->widget());
    ASSERT_NE(window, nullptr);
    // The name tab lists Alpha, Beta; the highlight moves to Beta.
    window->tabs()->setCurrentIndex(1);
    window->list()->setFocus();
    QTest::keyClicks(window->list(), QStringLiteral("be"));
    EXPECT_EQ(window->highlightedNumber(), 2);
    window->button(QStringLiteral("?Select"))->click();
    // Lets queued work run, so the subwindow closes and the caption is updated before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('\n')).toStdString();
    const QString b = at(QStringLiteral("sub/B"));
    // The frame caption is "<name> - <folder>", and the window title ends with it in brackets.
    EXPECT_EQ(frame.caption(), QStringLiteral("Beta - ") + b);
    EXPECT_TRUE(frame.windowTitle().endsWith(QStringLiteral("[Beta - ") + b + QStringLiteral("]")));
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(b));
    EXPECT_EQ(settings::lastUsed(settings::programCopyFile(dir)), 2);
}

TEST_F(DataSetsTest, DeleteMarksTheSetAndHidesIt)
{
    addSets({{1, "Alpha", "A"}, {2, "Beta", "B"}});
    {
        OpenBrowse b;
        EXPECT_EQ(b.window->highlightedNumber(), 1);
        // The answer is queued before the click, and the confirmation message consumes it.
        ui.answer(vsk::BUTTON_YES);
        b.window->button(QStringLiteral("?Delete"))->click();
        EXPECT_EQ(b.window->browse().model().rowCount(), 1);
        // Once set 1 is marked, the highlight moves to the remaining row, Beta.
        EXPECT_EQ(b.window->highlightedNumber(), 2);
        ui.answer(vsk::BUTTON_NO); // "no" keeps it
        b.window->button(QStringLiteral("?Delete"))->click();
        EXPECT_EQ(b.window->browse().model().rowCount(), 1);
        // Select closes the browse on Beta, so no no-set warning follows.
        b.window->button(QStringLiteral("?Select"))->click();
    }
    const auto rows = registerRows();
    ASSERT_EQ(rows.size(), 2u);
    // Delete only marks the row with "DELE"; the row stays in the register.
    EXPECT_EQ(rows[0].POSTCODE.str(), QStringLiteral("DELE"));
    EXPECT_TRUE(rows[1].POSTCODE.str().isEmpty());
}

TEST_F(DataSetsTest, NewSetFolderCountsDeletedSetsAndTheReservedOne)
{
    // Set 1 plus deleted set 2 make the next number 3, so the proposed folder is DATA003.
    addSets({{1, "Alpha", "A"}, {2, "Beta", "B", true}});
    NewSetForm n;
    // prime() fills in the new set's defaults and reserves its number by adding a row straight
    // away.
    ASSERT_TRUE(n.form->prime());
    EXPECT_EQ(n.form->field(QStringLiteral("DATASETDIRECTORY"))->text(), at(QStringLiteral("DATA003")));
    EXPECT_EQ(n.ctx.QZS90.records(), 3); // the new set's number is reserved at once
    n.form->cancel();
    EXPECT_EQ(n.ctx.GLOBALRESPONSE, vsk::RequestCancelled);
    // The count is read again after the form is destroyed, when the reserved row is gone.
    n.form.reset();
    EXPECT_EQ(n.ctx.QZS90.records(), 2); // ... and given back on Cancel
}

// The form shows a new set's folder whole, also where it was last left narrower.
TEST_F(DataSetsTest, TheFolderBoxShowsTheWholeFolder)
{
    // With one set, the new set's folder is DATA002.
    addSets({{1, "Alpha", "A"}});
    // Saves a narrow geometry of 200 by 300 for the form under its section, so the form opens at
    // that size.
    for (const auto &[key, value] : {std::pair{"XPos", 100}, {"YPos", 100}, {"Width", 200}, {"Height", 300}})
        ASSERT_TRUE(kdl01CurrentSettings()->UPDATE(QStringLiteral("EditDataSets"), QString::fromLatin1(key), value));
    NewSetForm n;
    ASSERT_TRUE(n.form->prime());
    n.form->show();
    // showsWhole needs the field laid out and exposed, so that its width is the real one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(n.form.get()));
    QLineEdit *folder = n.form->field(QStringLiteral("DATASETDIRECTORY"));
    EXPECT_EQ(folder->text(), at(QStringLiteral("DATA002")));
    // On failure, prints the text's width and the room in the field.
    EXPECT_TRUE(showsWhole(folder)) << folder->fontMetrics().horizontalAdvance(folder->text()) << " in "
                                    << textRoom(folder);
    n.form->cancel();
}

// The form is a dialog over the frame: its designed keys reach their fields, also those of
// the frame's menus (Transactions, Edit, Maintenance), which do not answer while it is open.
TEST_F(DataSetsTest, TheFormsDesignedKeysReachTheirFields)
{
    addSets({{1, "Alpha", "A"}});
    NewSetForm n;
    EditDataSets &form = *n.form;
    ASSERT_TRUE(form.prime());
    form.show();
    // Alt keys go to the active window, so waiting until the form is active makes the focus widget
    // one of its fields.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const struct {
        Qt::Key key;
        const char *prompt;
        const char *field;
    } cases[] = {{Qt::Key_T, "&Town / City .:", "ADD3"},
                 {Qt::Key_P, "&Post Code .:", "POSTCODE"},
                 {Qt::Key_E, "T&elephone .:", "TELEPHONE"},
                 {Qt::Key_M, "e &Mail .:", "EMAIL"},
                 {Qt::Key_N, "Data Set &Name .:", "DATASETNAME"}};
    // In each prompt, the letter after & is the access key, and the label's buddy is the field
    // that key must focus.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prompt);
        QLineEdit *field = form.field(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        bool shown = false;
        for (const QLabel *l : form.findChildren<QLabel *>())
            shown = shown || (l->text() == QLatin1String(c.prompt) && l->buddy() == field);
        EXPECT_TRUE(shown);
        // Sent to whatever has focus, as a user's keystroke is, so a frame menu that answered
        // would take the focus away.
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
    form.cancel();
}

TEST_F(DataSetsTest, DuplicateNameInAnyCaseKeepsTheFormOpen)
{
    // The name key ignores case, so "FARM" clashes with the existing "Farm".
    addSets({{1, "Farm", "A"}});
    NewSetForm n;
    ThreadContext &ctx = n.ctx;
    {
        EditDataSets &form = *n.form;
        form.show();
        ASSERT_TRUE(form.prime());
        form.field(QStringLiteral("DATASETNAME"))->setText(QStringLiteral("FARM"));
        // The save is refused: the form stays open and shows one Duplicate Key message naming
        // S90:DataSetNameKey.
        form.okButton()->click();
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Duplicate Key Error"));
        EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("S90:DataSetNameKey")));
        EXPECT_NE(ctx.GLOBALRESPONSE, vsk::RequestCompleted);

        form.field(QStringLiteral("DATASETNAME"))->setText(QStringLiteral("Orchard"));
        // Filling CELL puts a value into the history for the Ctrl+' check further on.
        form.field(QStringLiteral("CELL"))->setText(QStringLiteral("082 555 0101"));
        form.okButton()->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(ctx.GLOBALRESPONSE, vsk::RequestCompleted);
    }
    // The form is destroyed before the register is read.
    n.form.reset();
    const auto rows = registerRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].DATASETNAME.str(), QStringLiteral("Orchard"));
    EXPECT_EQ(rows[1].CELL.str(), QStringLiteral("082 555 0101"));

    // Field history: Ctrl+' in a field of the next form brings back the last saved value.
    ctx.S90 = rows[0];
    ASSERT_TRUE(ctx.QZS90.get(S90_DATASETNUMBERKEY));
    ctx.GLOBALREQUEST = vsk::ChangeRecord;
    // This is the same history object the insert form used, so the value saved there can be
    // recalled here.
    EditDataSets change(ctx, n.history);
    change.show();
    ASSERT_TRUE(change.prime());
    QLineEdit *cell = change.field(QStringLiteral("CELL"));
    // Farm has no cell number of its own.
    EXPECT_TRUE(cell->text().isEmpty());
    QTest::keyClick(cell, Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(cell->text(), QStringLiteral("082 555 0101"));
    change.cancel();
}

TEST_F(DataSetsTest, VersionDecidesWhetherVeskConvRunsAndIsWrittenOnlyAfterSuccess)
{
    // The stored version is compared ignoring case and trailing blanks, so "2.0A" and "2.0a  "
    // cause no run. A missing or older version runs the upgrade, and "2.0a" is written only when
    // the upgrade exits with 0. A failure leaves the old value, or no key at all.
    const struct {
        const char *stored; // nullptr: no "Version" key
        int exitCode;
        int runs;
        const char *after; // nullptr: still no key
    } cases[] = {
        {"2.0A", 0, 0, "2.0a"},
        {"2.0a  ", 0, 0, "2.0a"},
        {nullptr, 0, 1, "2.0a"},
        {"1", 0, 1, "2.0a"},
        {"1", 3, 1, "1"},
        {nullptr, 2, 1, nullptr},
    };
    // n numbers each case's folder (set1, set2, ...) and its set.
    int n = 0;
    for (const auto &c : cases) {
        const QString data = at(QStringLiteral("set%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(data));
        const QString dataCopy = settings::dataCopyFile(data);
        if (c.stored)
            vsk::writeProfileString(dataCopy, settings::SpecsSection, settings::VersionKey, QString::fromLatin1(c.stored));
        ui.shown.clear();
        const Qzs90Record set = setRecord(n, QStringLiteral("Set %1").arg(n), data);
        // Each case uses a new activation from the program folder, with a script that ends with
        // that case's exit code.
        DataSetActivation activation(dir);
        activation.setCompanion(companion(c.exitCode));
        const DataSetActivation::Outcome o = activation.activate(set);
        EXPECT_TRUE(o.activated) << n;
        EXPECT_EQ(runsIn(data), c.runs) << n;
        EXPECT_EQ(o.upgradeFailed, c.exitCode != 0) << n;
        EXPECT_EQ(vsk::profileString(dataCopy, settings::SpecsSection, settings::VersionKey, QStringLiteral("<none>")),
                  c.after ? QString::fromLatin1(c.after) : QStringLiteral("<none>"))
            << n;
        EXPECT_EQ(ui.shown.size(), c.exitCode != 0 ? 1u : 0u) << n; // a failed upgrade says so
        if (c.exitCode != 0) {
            // Tried again at the next activation, and done.
            activation.setCompanion(companion(0));
            // The version was not written after the failure, so the next activation runs the
            // upgrade again. This time it succeeds and writes "2.0a".
            EXPECT_TRUE(activation.activate(set).upgradeRun) << n;
            EXPECT_EQ(runsIn(data), c.runs + 1) << n;
            EXPECT_EQ(settings::dataSetVersion(dataCopy), QStringLiteral("2.0a")) << n;
        }
        // The activation made the data folder current; the program folder is restored for the next
        // case.
        QDir::setCurrent(dir);
    }
}

// A restore into the folder that is not finished (its journal still there): the set is not
// activated, the message says why, and nothing is written into the folder.
TEST_F(DataSetsTest, ActivationRefusesAFolderWithAnUnfinishedRestore)
{
    const QString data = at(QStringLiteral("Restoring"));
    ASSERT_TRUE(QDir().mkpath(data));
    // Builds the journal's name the way the restore does: workPrefix("VeskSwap") followed by
    // "journal".
    const QString journal = QDir(data).filePath(vsk::workPrefix(QStringLiteral("VeskSwap")) + QStringLiteral("journal"));
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Held as the restore that writes it holds it, and saying what work it is.
    ASSERT_EQ(::flock(file.handle(), LOCK_EX), 0);
    // "# restore\n" is 10 bytes.
    ASSERT_EQ(file.write("# restore\n"), 10);
    ASSERT_TRUE(file.flush());
    const Qzs90Record set = setRecord(4, QStringLiteral("Restoring"), data);
    DataSetActivation activation(dir);
    activation.setCompanion(companion(0));
    ui.shown.clear();

    EXPECT_FALSE(activation.activate(set).activated);

    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("The data set Restoring cannot be opened now.|A restore into")))
        << ui.shown[0].text.toStdString();
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Data Set Not Opened"));
    // Only the journal is in the folder: no settings copy, no runs.txt and no tables.
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(journal).fileName()});
    // A refused activation leaves the current folder where it was.
    EXPECT_EQ(QDir::currentPath(), QDir(dir).absolutePath());
    EXPECT_EQ(runsIn(data), 0);

    // Closing the file releases the lock, and removing it leaves no unfinished restore.
    file.close();
    ASSERT_TRUE(QFile::remove(journal));
    EXPECT_TRUE(activation.activate(set).activated);
    QDir::setCurrent(dir);
}

// A table lost from a set that holds readings: the activation says which file is missing, which
// holds the set's records and to restore a backup, in the language in force; the set is not
// activated, the upgrade does not run and nothing in the folder is made or changed.
TEST_F(DataSetsTest, ActivationRefusesASetThatLostATable)
{
    // Each language, and each of the four tables lost in turn, gets a folder of its own.
    for (const int language : {1, 2}) {
        fixture::ShippedLanguage shipped(language);
        for (const char *lost : {"KDL03", "KDL04", "KDL05", "KDL06"}) {
            SCOPED_TRACE(testing::Message() << "language " << language << ", " << lost << " lost");
            const QString data = at(QStringLiteral("Lost%1%2").arg(language).arg(QString::fromLatin1(lost)));
            ASSERT_TRUE(QDir().mkpath(data));
            {
                // Makes the set's tables, then adds one reading to KDL06 and one place to KDL03,
                // so the set holds records.
                fixture::makeSetTables(data);
                ThreadContext c;
                c.KDL06.setFolder(data);
                ASSERT_TRUE(c.KDL06.open());
                c.R06.TRANNO = 1;
                c.R06.VESKDATUM = vsk::dayNumber(2024, 6, 1);
                ASSERT_TRUE(c.KDL06.add());
                c.KDL06.close();
                c.KDL03.setFolder(data);
                ASSERT_TRUE(c.KDL03.open());
                c.R03.PLEKNO = 1;
                ASSERT_TRUE(c.KDL03.add());
                c.KDL03.close();
            }
            // The lost table's .tps is moved to kept.tps in the program folder, outside the data
            // folder.
            const QString file = QString::fromLatin1(lost) + QStringLiteral(".tps");
            const QString kept = dir + QStringLiteral("/kept.tps");
            QFile::remove(kept);
            ASSERT_TRUE(QFile::rename(QDir(data).filePath(file), kept));
            // The folder's contents before the activation, to show that nothing is made or
            // changed.
            const QStringList before = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            const Qzs90Record set = setRecord(7, QStringLiteral("Farm"), data);
            DataSetActivation activation(dir);
            // The real VeskConv is given, so a false upgradeRun shows that it was never started.
            activation.setCompanion(QStringLiteral(VSK_PROG_DIR "/VeskConv"));
            ui.shown.clear();

            const DataSetActivation::Outcome o = activation.activate(set);

            EXPECT_FALSE(o.activated);
            EXPECT_FALSE(o.upgradeRun);
            ASSERT_EQ(ui.shown.size(), 1u) << ui.texts().join(QLatin1Char('\n')).toStdString();
            const QString text = ui.shown[0].text;
            // The message shows paths with native separators.
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QDir(data).filePath(file)))) << text.toStdString();
            // The file that shows the set had records.
            const QString holding = QString::fromLatin1(lost) == QLatin1String("KDL03") ? QStringLiteral("KDL06.tps")
                                                                                       : QStringLiteral("KDL03.tps");
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QDir(data).filePath(holding)))) << text.toStdString();
            if (language == 2) {
                EXPECT_TRUE(text.startsWith(QStringLiteral("Die datastel Farm kan nie oopgemaak word nie.|")))
                    << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("herstel 'n rugsteun"))) << text.toStdString();
                EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Datastel nie oopgemaak nie"));
            } else {
                EXPECT_TRUE(text.startsWith(QStringLiteral("The data set Farm cannot be opened.|"))) << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("restore a backup"))) << text.toStdString();
                EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Data Set Not Opened"));
            }
            EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
            EXPECT_EQ(QDir::currentPath(), QDir(dir).absolutePath());

            // The next step: the file restored, the set opens.
            ASSERT_TRUE(QFile::rename(kept, QDir(data).filePath(file)));
            ui.shown.clear();
            EXPECT_TRUE(activation.activate(set).activated) << ui.texts().join(QLatin1Char('\n')).toStdString();
            QDir::setCurrent(dir);
        }
    }
}

TEST_F(DataSetsTest, ActivationRunsTheRealVeskConvInTheNewDataFolder)
{
    // The folder is two levels deep and does not exist yet, so the activation must make it.
    const QString data = at(QStringLiteral("Farm/DATA001"));
    const Qzs90Record set = setRecord(1, QStringLiteral("Farm"), data);
    DataSetActivation activation(dir);
    activation.setCompanion(QStringLiteral(VSK_PROG_DIR "/VeskConv"));
    const DataSetActivation::Outcome o = activation.activate(set);
    EXPECT_TRUE(o.activated);
    EXPECT_TRUE(o.upgradeRun);
    EXPECT_FALSE(o.upgradeFailed) << ui.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(settings::dataSetVersion(settings::dataCopyFile(data)), QStringLiteral("2.0a"));
    // VeskConv found the data folder through the settings the activation wrote.
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("KDL06.tps"))));
    // A second activation finds the version current and runs nothing.
    activation.setCompanion(companion(0));
    EXPECT_FALSE(activation.activate(set).upgradeRun);
}

// A folder of exactly `length` characters below `base`, made of names of at most 60.
QString folderOfLength(const QString &base, int length)
{
    // Adds "/" plus a name until the path is exactly `length` long. The `left - 3` keeps at least
    // "/p" for the last step, so no name is empty. For example, with 130 left it adds 61, then 61,
    // leaving 8, and the last name is 7 characters.
    QString path = base;
    while (path.size() < length) {
        const int left = int(length - path.size());
        const int name = left <= 61 ? left - 1 : std::min(60, left - 3);
        path += QLatin1Char('/') + QString(name, u'p');
    }
    return path;
}

TEST_F(DataSetsTest, LongProgramFoldersNeverShareADataFolderNorMisplaceTheSettings)
{
    // Each length gets its own program folder, L<length>/..., so the cases never share files.
    const QString base = at(QStringLiteral("L"));
    for (const int length : {50, 56, 60, 122, 130, 200}) {
        SCOPED_TRACE(length);
        ui.shown.clear();
        // The base and its digits must fit below the requested length.
        ASSERT_LE(base.size() + 2, length) << "the temporary folder is too long for this case";
        const QString prog = folderOfLength(base + QString::number(length), length);
        ASSERT_EQ(prog.size(), length);
        ASSERT_TRUE(QDir().mkpath(prog));
        QDir::setCurrent(prog);
        GLO_PROGRAMDIR = prog;
        SETCONTROLFILES();
        // The register is named inside the program folder, whatever its length.
        EXPECT_EQ(GLO_SYS90.str(), prog + QStringLiteral("/QzS90"));

        // Two sets added through the form, as a user adds them.
        {
            ThreadContext ctx;
            ASSERT_EQ(ctx.ACCESS_QZS90.OPEN(), vsk::Level_Benign);
            Qzs90Record history;
            // Two sets are added through the form, which proposes DATA001 and then DATA002 below
            // prog.
            for (const char *name : {"North", "South"}) {
                ctx.GLOBALREQUEST = vsk::InsertRecord;
                EditDataSets form(ctx, history);
                ASSERT_TRUE(form.prime());
                form.field(QStringLiteral("DATASETNAME"))->setText(QString::fromLatin1(name));
                EXPECT_TRUE(form.save()) << ui.texts().join(QLatin1Char('\n')).toStdString();
            }
            ctx.ACCESS_QZS90.CLOSE();
        }
        // Exactly one register file exists in prog, so no second one was made.
        EXPECT_EQ(QDir(prog).entryList({QStringLiteral("QzS90*")}, QDir::Files).size(), 1);
        const auto rows = registerRows();
        ASSERT_EQ(rows.size(), 2u);
        for (size_t i = 0; i < rows.size(); ++i) {
            // A folder of at most 64 characters is stored whole; a longer one is stored relative.
            // For example, a 50-character prog plus "/DATA001" makes 58 and is kept whole, while a
            // 60-character prog makes 68 and is stored as "DATA001".
            const QString folder = prog + QStringLiteral("/DATA00%1").arg(i + 1);
            // Whole while it fits the field, else relative to the program folder.
            EXPECT_EQ(rows[i].DATASETDIRECTORY.str(),
                      folder.size() <= 64 ? folder : QStringLiteral("DATA00%1").arg(i + 1));

            // The real VeskConv finds the same folder through the settings the activation wrote
            // (the second set's upgrade is a stand-in noting where it ran).
            const bool real = i == 0;
            // Activates from prog, so relative folders resolve against it.
            DataSetActivation activation(prog);
            activation.setCompanion(real ? QStringLiteral(VSK_PROG_DIR "/VeskConv") : companion(0));
            const DataSetActivation::Outcome o = activation.activate(rows[i]);
            EXPECT_TRUE(o.activated);
            EXPECT_TRUE(o.upgradeRun);
            EXPECT_FALSE(o.upgradeFailed) << ui.texts().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(GLO_DATADIR.str(), folder);
            EXPECT_EQ(canonical(QDir::currentPath()), canonical(folder));
            if (real)
                EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("KDL06.tps"))));
            else
                EXPECT_EQ(runsIn(folder), 1);
            EXPECT_EQ(settings::dataSetVersion(settings::dataCopyFile(folder)), QStringLiteral("2.0a"));
            // The data copy names prog as the specs path, so a relative folder resolves back to
            // the same place.
            EXPECT_EQ(settings::specsPath(settings::dataCopyFile(folder)), prog);
            EXPECT_EQ(settings::lastUsed(settings::programCopyFile(prog)), int(i + 1));
        }
        // The settings and the register are in the program folder, nothing beside it.
        EXPECT_TRUE(QDir(prog).entryList(QDir::Files).contains(QStringLiteral("Tolma.Ini")));
        const QFileInfo progInfo(prog);
        // The parent of prog holds only prog: nothing was written beside it, such as a folder with
        // a shortened name.
        EXPECT_EQ(progInfo.dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{progInfo.fileName()});
        EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('\n')).toStdString();
        // Each case removes its register file, named GLO_SYS90 plus ".tps", when it ends.
        ASSERT_TRUE(QFile::remove(GLO_SYS90.str() + QStringLiteral(".tps")));
    }
}

TEST_F(DataSetsTest, TheFormRefusesAFolderThatIsNotAllowedOrCannotBeStoredWhole)
{
    // "odd*old" holds '*' but was written straight into the register. The edit at the end shows
    // that it keeps working when the folder is not typed again.
    addSets({{1, "Kept", "odd*old"}}); // a folder stored before the check keeps working
    // This path is longer than 64 characters and is not below the program folder, so it can be
    // stored neither whole nor relative.
    const QString outside = QDir::tempPath() + QLatin1Char('/') + QString(70, u'o');
    const struct {
        QString folder;
        bool saved;
        QString stored; // when saved
    } cases[] = {
        {QStringLiteral("Farm North"), true, QStringLiteral("Farm North")},
        {QStringLiteral("farms\\North"), true, QStringLiteral("farms\\North")},
        {at(QStringLiteral("DATA009")), true, at(QStringLiteral("DATA009"))},
        // Too long whole, so kept below the program folder.
        {at(QStringLiteral("farms/") + QString(50, u'x')), true, QStringLiteral("farms/") + QString(50, u'x')},
        {QStringLiteral("../Elsewhere"), false, {}},
        {at(QStringLiteral("a/../b")), false, {}},
        {QStringLiteral("Farm:North"), false, {}},
        {QStringLiteral("Farm?"), false, {}},
        {QStringLiteral("Farm|North"), false, {}},
        {QStringLiteral("Farm\tNorth"), false, {}},
        {outside, false, {}}, // too long and not in the program folder
    };
    ThreadContext ctx;
    ASSERT_EQ(ctx.ACCESS_QZS90.OPEN(), vsk::Level_Benign);
    Qzs90Record history;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        ui.shown.clear();
        // The count taken before the save shows that a refused save, once cancelled, leaves no
        // row, including the number prime() reserved.
        const qint64 before = ctx.QZS90.records();
        ctx.GLOBALREQUEST = vsk::InsertRecord;
        EditDataSets form(ctx, history);
        form.show();
        ASSERT_TRUE(form.prime());
        form.field(QStringLiteral("DATASETNAME"))->setText(QStringLiteral("Set %1").arg(++n));
        form.field(QStringLiteral("DATASETDIRECTORY"))->setText(c.folder);
        // The field takes the whole text; the folder is checked only on save.
        EXPECT_EQ(form.field(QStringLiteral("DATASETDIRECTORY"))->text(), c.folder); // never cut while typed
        form.okButton()->click();
        if (c.saved) {
            EXPECT_FALSE(form.isVisible());
            EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(ctx.S90.DATASETDIRECTORY.str(), c.stored);
            // The stored and the typed forms must resolve to the same folder against the program
            // folder.
            EXPECT_EQ(datafolder::resolve(ctx.S90.DATASETDIRECTORY.str(), dir), datafolder::resolve(c.folder, dir));
        } else {
            EXPECT_TRUE(form.isVisible());
            ASSERT_EQ(ui.shown.size(), 1u);
            EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Data Set Directory"));
            EXPECT_NE(ctx.GLOBALRESPONSE, vsk::RequestCompleted);
            form.cancel();
            EXPECT_EQ(ctx.QZS90.records(), before); // nothing stored
        }
    }

    // Editing a set whose folder is not typed anew keeps its folder; a new folder is checked.
    ctx.S90 = Qzs90Record();
    // Loads set 1, "Kept", for a change.
    ctx.S90.DATASETNUMBER = 1;
    ASSERT_TRUE(ctx.QZS90.get(S90_DATASETNUMBERKEY));
    for (const bool newFolder : {false, true}) {
        ui.shown.clear();
        ctx.GLOBALREQUEST = vsk::ChangeRecord;
        EditDataSets change(ctx, history);
        change.show();
        ASSERT_TRUE(change.prime());
        // Changes only the address, so the folder is saved as it stands, even though it holds '*'.
        change.field(QStringLiteral("ADD1"))->setText(QStringLiteral("Main road"));
        if (newFolder)
            change.field(QStringLiteral("DATASETDIRECTORY"))->setText(QStringLiteral("odd*new"));
        change.okButton()->click();
        // The form stays open only when a new folder was typed: "odd*new" is checked and refused.
        EXPECT_EQ(change.isVisible(), newFolder);
        EXPECT_EQ(ui.shown.size(), newFolder ? 1u : 0u);
        if (newFolder)
            change.cancel();
    }
    ctx.ACCESS_QZS90.CLOSE();
    const auto rows = registerRows();
    // The old folder is still stored whole, as addSets wrote it.
    EXPECT_EQ(rows[0].DATASETDIRECTORY.str(), at(QStringLiteral("odd*old")));
    EXPECT_EQ(rows[0].ADD1.str(), QStringLiteral("Main road"));
}

TEST_F(DataSetsTest, AFolderThatCannotBeMadeKeepsThePreviousSetAndWritesNothing)
{
    // A plain file named "file" makes it impossible to create file/DATA004.
    QFile blocker(at(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A previous data folder, to show that it survives the failure.
    GLO_DATADIR = at(QStringLiteral("previous"));
    const Qzs90Record set = setRecord(4, QStringLiteral("Blocked"), at(QStringLiteral("file/DATA004")));
    QString caption;
    DataSetActivation activation(dir);
    // Records any caption the activation reports; an empty caption afterwards means none was
    // reported.
    activation.onCaption = [&](const QString &c) { caption = c; };
    const DataSetActivation::Outcome o = activation.activate(set);
    EXPECT_FALSE(o.activated);
    EXPECT_FALSE(o.upgradeRun);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Error Creating Directory"));
    EXPECT_EQ(ui.shown[0].text, at(QStringLiteral("file/DATA004")));
    EXPECT_EQ(GLO_DATADIR.str(), at(QStringLiteral("previous")));
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(dir));
    EXPECT_TRUE(caption.isEmpty());
    // No settings copy was written in the program folder.
    EXPECT_FALSE(QFileInfo::exists(settings::programCopyFile(dir)));
    // No script ran in the program folder.
    EXPECT_EQ(runsIn(dir), 0);
}

TEST_F(DataSetsTest, RegisterInTheEarlierLayoutIsUpgradedOnceKeepingItsSets)
{
    const QString file = GLO_SYS90.str();
    {
        vsk::ThreadContextBase ctx;
        Qzs90Record rec;
        // A table with the earlier definition, QZS90A_DEF, on the register's own file name and
        // with rec as its buffer.
        vsk::Table old(ctx.connection(), QZS90A_DEF(), &rec);
        old.setName(file);
        // An exclusive open creates the file in the earlier layout.
        ASSERT_TRUE(old.open(vsk::OpenMode::Exclusive));
        const struct {
            int number;
            const char *name;
            const char *phone;
        } sets[] = {{1, "Alpha", "011 555 0100"}, {4, "Delta", ""}};
        for (const auto &s : sets) {
            rec = Qzs90Record();
            rec.DATASETNUMBER = uint16_t(s.number);
            rec.DATASETNAME = QString::fromLatin1(s.name);
            rec.TELEPHONE = QString::fromLatin1(s.phone);
            ASSERT_TRUE(old.add());
        }
        old.close();
    }
    // The current layout cannot open the old file.
    {
        ThreadContext ctx;
        // Without an error manager the failing open shows no message, which keeps ui.shown empty
        // for the check further on.
        ctx.ACCESS_QZS90.SETERRORS(nullptr);
        EXPECT_FALSE(ctx.QZS90.open());
    }
    // Converts the register in place and keeps every row; the new field CELL is left empty.
    EXPECT_TRUE(upgradeDataSetRegister(file));
    EXPECT_TRUE(ui.shown.empty());
    const auto rows = registerRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].DATASETNAME.str(), QStringLiteral("Alpha"));
    EXPECT_EQ(rows[0].TELEPHONE.str(), QStringLiteral("011 555 0100"));
    EXPECT_TRUE(rows[0].CELL.str().isEmpty());
    EXPECT_EQ(rows[1].DATASETNUMBER, 4);
    // Both spellings of the name are listed, and exactly one file must be left, with no copy of
    // the old one beside it.
    const QStringList left = QDir(dir).entryList({QStringLiteral("QzS90*"), QStringLiteral("qzs90*")}, QDir::Files);
    EXPECT_EQ(left.size(), 1) << left.join(QLatin1Char(' ')).toStdString();

    // A current register is left alone.
    const QByteArray before = [&] {
        QFile f(QDir(dir).filePath(left.value(0)));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_TRUE(upgradeDataSetRegister(file));
    QFile f(QDir(dir).filePath(left.value(0)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// ---- shipped texts ----------------------------------------------------------------------------

namespace {

// Builds a language file from the shipped texts in a temporary folder, and starts the language
// class on it before each test.
class DataSetTextsTest : public DataSetsTest {
protected:
    void SetUp() override
    {
        DataSetsTest::SetUp();
        // The language class is stopped before INIT, so it opens the new file instead of one
        // already loaded.
        PROTAALCLASS::KILL();
        ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));
        QString error;
        ASSERT_TRUE(langsource::buildLanguageFile(source, languageFolder.filePath(QStringLiteral("VSKlan.tps")), &error))
            << error.toStdString();
        PROTAALCLASS::INIT(QStringLiteral("VSK"), languageFolder.path(), 1, 1, 1, 1);
    }
    void TearDown() override
    {
        // Returns to language 1, so later tests read English.
        GLO_LANGUAGENO = 1;
        PROTAALCLASS::STELTAAL(1);
        DataSetsTest::TearDown();
    }
    // Compares each control's type and text, in order, with the rows of the shipped structure for
    // the procedure.
    void expectShipped(vsk::ControlList &controls, const QString &procedure)
    {
        const langsource::Structure *s = source.find(QStringLiteral("VESK"), procedure, QStringLiteral("QuickWindow"));
        ASSERT_NE(s, nullptr) << procedure.toStdString();
        const auto live = readControlRows(controls, controls.lastNumber());
        // Index 0 is the same zero-based language index that frameMenuTitles takes as language -
        // 1, so it is language 1.
        const auto shipped = langsource::structureRows(*s, 0);
        ASSERT_EQ(live.size(), shipped.size()) << procedure.toStdString();
        for (size_t i = 0; i < live.size(); ++i) {
            EXPECT_EQ(live[i].type, shipped[i].type) << procedure.toStdString() << " control " << i;
            EXPECT_EQ(live[i].text, shipped[i].text) << procedure.toStdString() << " control " << i;
        }
    }

    langsource::Source source;
    QTemporaryDir languageFolder;
};

} // namespace

// The data-set browse and its form, in both languages: no two controls, and no control and a
// menu of the frame they open in, answer to one access key.
TEST_F(DataSetTextsTest, TheWindowsHaveAccessKeysOfTheirOwn)
{
    addSets({{1, "Alpha", "A"}});
    for (const int language : {1, 2}) {
        // The global language number and the language class are switched together.
        GLO_LANGUAGENO = int16_t(language);
        PROTAALCLASS::STELTAAL(int16_t(language));
        // Every menu of the frame: those a frame without a data set hides come back with one.
        const QStringList menus = fixture::frameMenuTitles(source, language - 1);
        // All eight frame menus are counted, including those hidden while no set is active.
        ASSERT_EQ(menus.size(), 8);
        OpenBrowse b;
        fixture::expectOwnAccessKeys(b.window.get(), QStringLiteral("DataSets"), language, menus);
        ThreadContext ctx;
        Qzs90Record history;
        // This form is never primed and has no open register; only its controls are examined.
        EditDataSets form(ctx, history);
        // The form holds the frame while it is open: Alt+T, Alt+E and Alt+M reach no menu then.
        ASSERT_FALSE(fixture::frameMenusReach(QStringLiteral("VESK"), QStringLiteral("EditDataSets")));
        fixture::expectOwnAccessKeys(&form, QStringLiteral("EditDataSets"), language);
    }
}

TEST_F(DataSetTextsTest, ShippedTextsMatchTheWindowsAndShowInAfrikaans)
{
    addSets({{1, "Alpha", "A"}});
    {
        OpenBrowse b;
        expectShipped(b.window->controls(), QStringLiteral("DataSets"));
        ThreadContext ctx;
        Qzs90Record history;
        EditDataSets form(ctx, history);
        expectShipped(form.controls(), QStringLiteral("EditDataSets"));
        // Select closes the browse on a set, so no warning follows and a set is active.
        b.window->button(QStringLiteral("?Select"))->click();
    }
    // The activation made the set's folder current.
    QDir::setCurrent(dir);
    GLO_LANGUAGENO = 2;
    PROTAALCLASS::STELTAAL(2);
    OpenBrowse b;
    EXPECT_EQ(b.window->windowTitle(), QStringLiteral("Datastelle"));
    EXPECT_EQ(b.window->button(QStringLiteral("?Select"))->text(), QStringLiteral("&Kies"));
    EXPECT_EQ(b.window->button(QStringLiteral("?Delete"))->toolTip(),
              QStringLiteral("Skrap die verwysing na die verligte datastel"));
    EXPECT_EQ(b.window->tabs()->tabText(1), QStringLiteral("Stel naa&m"));
    EXPECT_EQ(b.window->checkingText()->text(), QStringLiteral("Kontroleer tans die lêers ..."));
    ThreadContext ctx;
    Qzs90Record history;
    EditDataSets form(ctx, history);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Wysig Datastelle"));
    EXPECT_EQ(form.cancelButton()->text(), QStringLiteral("Kanselleer"));
    EXPECT_EQ(form.field(QStringLiteral("POSTCODE"))->toolTip(), QStringLiteral("Die poskode"));
    // The form's messages about a folder.
    ui.shown.clear();
    // storableFolder shows its message and returns false for a name holding '*' and for a
    // 70-character folder outside the program folder.
    EXPECT_FALSE(form.storableFolder(QStringLiteral("a*b")));
    EXPECT_FALSE(form.storableFolder(QStringLiteral("/elders/") + QString(70, u'e')));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Datastelgids"));
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Die datastelgids mag nie die naam \"a*b\" bevat nie.")))
        << ui.shown[0].text.toStdString();
    EXPECT_TRUE(ui.shown[1].text.contains(QStringLiteral("is te lank om gehou te word"))) << ui.shown[1].text.toStdString();
    // The message states the limit of 64 characters.
    EXPECT_TRUE(ui.shown[1].text.contains(QStringLiteral("Hoogstens 64 karakters"))) << ui.shown[1].text.toStdString();
    // Closing without a choice warns in Afrikaans.
    b.window->close();
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().caption, QStringLiteral("Waarskuwing! Geen Datastel"));
}

// While the browse has made the program folder current no capture window opens (nor creates a
// table there); selecting a set then brings the open windows to it, after what was typed in
// them was saved in the set it was typed in.
TEST_F(DataSetsTest, CaptureWindowsWaitForTheBrowseAndFollowTheSetItActivates)
{
    addSets({{1, "Alpha", "A"}, {2, "Beta", "B"}});
    // Each set gets its tables, place 1 with its farm's description, and point 1 under that place.
    for (const auto &[folder, farm] : {std::pair{"A", "Alpha farm"}, std::pair{"B", "Beta farm"}}) {
        ASSERT_TRUE(QDir().mkpath(at(QString::fromLatin1(folder))));
        fixture::makeSetTables(at(QString::fromLatin1(folder)));
        ThreadContext ctx;
        ctx.KDL03.setFolder(at(QString::fromLatin1(folder)));
        ASSERT_TRUE(ctx.KDL03.open());
        ctx.R03.PLEKNO = 1;
        ctx.R03.PLEKBESKRYWING = QString::fromLatin1(farm);
        ASSERT_TRUE(ctx.KDL03.add());
        ctx.KDL03.close();
        // Its gauge: readings are kept under a place and a point.
        ctx.KDL04.setFolder(at(QString::fromLatin1(folder)));
        ASSERT_TRUE(ctx.KDL04.open());
        ctx.R04.MEETPUNTNO = 1;
        ctx.R04.PLEKNO = 1;
        ctx.R04.MEETPUNTBESKRYWING = QStringLiteral("Gauge");
        ASSERT_TRUE(ctx.KDL04.add());
        ctx.KDL04.close();
    }
    registerDataSetProcedures();
    // The capture commands are added to the frame's shared procedure table, and they are erased
    // again at the end so later tests do not see them.
    registerCaptureProcedures(frameProcedures());
    VeskProgram vesk;
    AppFrame frame(vesk, 1, QStringLiteral("Demo Version"));
    frame.show();
    // Returns the first subwindow whose widget has the argument's type, or null; the null pointer
    // passed in only carries that type.
    auto windowOf = [&](auto *type) -> decltype(type) {
        for (QMdiSubWindow *sub : frame.mdiArea()->subWindowList())
            if (auto *w = qobject_cast<decltype(type)>(sub->widget()))
                return w;
        return nullptr;
    };
    // Opens the browse, or reaches the one already open, and types a prefix on the name tab. It
    // then presses Select and lets the queued work run.
    auto selectSet = [&](const QString &name) {
        frame.command(QStringLiteral("DataSets"))->trigger();
        DataSetsWindow *browse = windowOf(static_cast<DataSetsWindow *>(nullptr));
        ASSERT_NE(browse, nullptr);
        browse->tabs()->setCurrentIndex(1);
        browse->list()->setFocus();
        QTest::keyClicks(browse->list(), name);
        browse->button(QStringLiteral("?Select"))->click();
        QCoreApplication::processEvents();
    };
    // Returns the trimmed description in column 1 of the places list's first row, or an empty
    // string when no places window is open.
    auto firstPlace = [&] {
        auto *places = windowOf(static_cast<MasterListWindow *>(nullptr));
        return places ? places->list()->model()->index(0, 1).data().toString().trimmed() : QString();
    };

    selectSet(QStringLiteral("al"));
    ASSERT_TRUE(AppFrame::dataSetActive());
    frame.command(QStringLiteral("PLEKKEPLASE"))->trigger();
    EXPECT_EQ(firstPlace(), QStringLiteral("Alpha farm"));
    frame.command(QStringLiteral("EDITVESKLESINGS"))->trigger();
    auto *grid = windowOf(static_cast<EditVeskLesingsWindow *>(nullptr));
    ASSERT_NE(grid, nullptr);
    const int month = grid->grid().month();
    // Tab moves the editor to the cell for the 1st, and "3" is typed there but not yet committed.
    QTest::keyClick(grid->editor(), Qt::Key_Tab);
    grid->editor()->setText(QStringLiteral("3")); // typed on the 1st, not yet taken
    ASSERT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('\n')).toStdString();

    // The browse open: the capture commands refuse and make nothing in the program folder.
    frame.command(QStringLiteral("DataSets"))->trigger();
    EXPECT_FALSE(AppFrame::dataSetActive());
    const qsizetype open = frame.mdiArea()->subWindowList().size();
    // Each of the four capture commands refuses with a message and opens no window.
    for (const char *command : {"PLEKKEPLASE", "VESKTIPES", "EDITVESKLESINGS", "JAARLESINGS"})
        frame.command(QString::fromLatin1(command))->trigger();
    EXPECT_EQ(frame.mdiArea()->subWindowList().size(), open);
    ASSERT_EQ(ui.shown.size(), 4u);
    for (const auto &m : ui.shown)
        EXPECT_EQ(m.text, QStringLiteral("No data set is active. Select a data set first."));
    // Neither set tables nor KDLTW were made in the program folder.
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("KDL0*.tps"), QStringLiteral("KDLTW.tps")}, QDir::Files), QStringList());
    // The browse is already open: Select in it.
    DataSetsWindow *browse = windowOf(static_cast<DataSetsWindow *>(nullptr));
    ASSERT_NE(browse, nullptr);
    browse->tabs()->setCurrentIndex(1);
    browse->list()->setFocus();
    QTest::keyClicks(browse->list(), QStringLiteral("be"));
    browse->button(QStringLiteral("?Select"))->click();
    QCoreApplication::processEvents();

    EXPECT_TRUE(AppFrame::dataSetActive());
    EXPECT_EQ(firstPlace(), QStringLiteral("Beta farm"));
    // The same grid window is still open, now on Beta.
    ASSERT_EQ(windowOf(static_cast<EditVeskLesingsWindow *>(nullptr)), grid);
    EXPECT_EQ(grid->grid().month(), month);
    // Beta has no readings, so the same month's total is 0.
    EXPECT_EQ(grid->grid().total(), vsk::Decimal(0, 2)) << "the grid shows Beta's month";
    // Still four messages: switching sets added none.
    EXPECT_EQ(ui.shown.size(), 4u) << ui.texts().join(QLatin1Char('\n')).toStdString();
    // What was typed is in Alpha's readings.
    ThreadContext alpha;
    alpha.KDL06.setFolder(at(QStringLiteral("A")));
    ASSERT_TRUE(alpha.KDL06.open());
    alpha.KDL06.set(R06_TRANNOKEY);
    ASSERT_TRUE(alpha.KDL06.next());
    // The typed 3 is kept as raw 3000 on the 1st of the month.
    EXPECT_EQ(alpha.R06.VESKLESING.raw, 3000);
    EXPECT_EQ(vsk::dayOf(alpha.R06.VESKDATUM), 1);
    // Only one reading was saved.
    EXPECT_FALSE(alpha.KDL06.next());
    alpha.KDL06.close();
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("KDL0*.tps"), QStringLiteral("KDLTW.tps")}, QDir::Files), QStringList());
    frame.close();
    // The procedure table outlives this test, so the capture commands are removed from it.
    for (const char *command : {"PLEKKEPLASE", "VESKTIPES", "EDITVESKLESINGS", "JAARLESINGS"})
        frameProcedures().erase(QString::fromLatin1(command));
}
