// The translator: its language file, record and translate modes, single texts, the language
// picker and the shipped texts of the windows that exist.

#include "controls/controls.h"
#include "classlib/errorclass.h"
#include "messages/messages.h"
#include "datalib/calendar.h"
#include "datalib/kiestaal.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "datalib/swapwording.h"
#include "datalib/queueviewer.h"
#include "datalib/stopprompt.h"
#include "storage/errors.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "support/accesskeys.h"
#include "support/shippedtexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <map>
#include <gtest/gtest.h>
#include <thread>

using namespace vsk;

namespace {

// A small window as every window of the system is built: controls listed once, in order.
class PlacesWindow : public QDialog {
public:
    // Each control is registered in the ControlList in the same order as the fixture's control
    // rows 1 to 6, with the window itself as row 0. With checkAsButton the check box is registered
    // as CT_BUTTON instead of its own type, so its type no longer matches the stored Check row.
    // With withExtraControl a seventh control is added that the stored definition lacks.
    explicit PlacesWindow(bool withExtraControl = false, bool checkAsButton = false)
    {
        setWindowTitle(QStringLiteral("Places"));
        prompt = new QLabel(QStringLiteral("&Place:"), this);
        entry = new QLineEdit(QStringLiteral("typed"), this);
        // The buddy gives the "&Place:" prompt's access key a target; the test reads only the
        // prompt's text, which still keeps its ampersand after translation.
        prompt->setBuddy(entry);
        list = new QTreeWidget(this);
        list->setHeaderLabels({QStringLiteral("No"), QStringLiteral("Name")});
        ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setToolTip(QStringLiteral("Save the place"));
        cancel = new QPushButton(QStringLiteral("Cancel"), this);
        marked = new QCheckBox(QStringLiteral("Only marked"), this);
        controls.setWindow(this);
        // The names and order here must match the fixture's control rows, because translation
        // walks the live list and the stored rows side by side. A control out of order or of
        // another type stops the translation at that row.
        controls.add(prompt, QStringLiteral("?PlacePrompt"));
        controls.add(entry, QStringLiteral("?PlaceEntry"));
        controls.add(list, QStringLiteral("?List"));
        controls.add(ok, QStringLiteral("?OkButton"));
        controls.add(cancel, QStringLiteral("?CancelButton"));
        // A type of 0 leaves the ControlList to take the control's type itself. CT_BUTTON
        // overrides that, which produces the "Tipe  : 12/9" mismatch checked later.
        controls.add(marked, QStringLiteral("?Marked"), checkAsButton ? CT_BUTTON : 0);
        if (withExtraControl)
            controls.add(new QPushButton(QStringLiteral("Help"), this), QStringLiteral("?HelpButton"));
    }
    // The three keys must match the fixture's "window | KDL02 | PLEKKEPLASE | Window" row; any
    // other triple finds no stored structure.
    void translate() { translateWindow(controls, QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"), QStringLiteral("Window")); }

    // Holds the registered controls in numbered order; translate() and the tests that read back
    // definitions or call lastNumber() depend on it.
    ControlList controls;
    QLabel *prompt;
    QLineEdit *entry;
    QTreeWidget *list;
    QPushButton *ok;
    QPushButton *cancel;
    QCheckBox *marked;
};

// The fixture's language file, as text in the shipped format.
const char *kFixture = R"(
language    | 1 | English   | Choose Language | Language | &Choose | Close | Help
language    | 2 | Afrikaans | Kies Taal       | Taal     | &Kies   | Klaar | Help
controltype | 1 | Window | 1 | 1 | 0
controltype | 8 | Entry  | 0 | 1 | 1
controltype | 9 | Button | 1 | 1 | 1
controltype | 10 | Prompt | 1 | 1 | 1
controltype | 12 | Check  | 1 | 1 | 1
controltype | 14 | List   | 1 | 1 | 1
window  | KDL02 | PLEKKEPLASE | Window
control | 0 | Window | Window        | Places      | Plekke
control | 1 | Prompt | ?PlacePrompt  | &Place:     | &Plek:
control | 2 | Entry  | ?PlaceEntry   |             |
control | 3 | List   | ?List         | ~No~Name~   | ~Nr~Naam~
control | 4 | Button | ?OkButton     | OK          | Goed
tip     | Save the place | Stoor die plek
control | 5 | Button | ?CancelButton | Cancel      | Kanselleer
control | 6 | Check  | ?Marked       | Only marked | Net gemerkte
text    | VESK | MAIN | Language | &Language | &Taal
)";

// Gives each test its own temporary folder for the language file and a RecordingMessages that
// collects every message and stop prompt. The program-end hook is swapped for a counter, so a stop
// prompt can be checked without the process ending.
class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // setProgramEnd returns the hook it replaces; the hook is kept so TearDown can put it
        // back.
        previousEnd = setProgramEnd([this] { ++programEnds; });
    }
    void TearDown() override
    {
        // Closes the translator so the next test starts with none open; after KILL, GETTAALNO
        // reports 0.
        PROTAALCLASS::KILL();
        setProgramEnd(previousEnd);
    }

    // Matches the name INIT returns for the prefix "VSK": the prefix followed by "lan.tps".
    QString fileName() const { return dir.filePath(QStringLiteral("VSKlan.tps")); }

    // The text is parsed, checked and built into a language file in the test folder. Any parse or
    // check error stops the build, and all errors are shown joined by newlines.
    void buildFixture(const QString &text = QString::fromUtf8(kFixture))
    {
        langsource::Source source;
        source.parse(text, QStringLiteral("fixture"));
        source.check();
        ASSERT_TRUE(source.errors.isEmpty()) << source.errors.join(QLatin1Char('\n')).toStdString();
        QString error;
        ASSERT_TRUE(langsource::buildLanguageFile(source, fileName(), &error)) << error.toStdString();
    }

    // The warn flags turn on the "Not translated" and "Not Afrikaans" style messages that
    // SingleTextsAndWarnings expects. The EXPECT checks that INIT opened the file in the test
    // folder.
    void start(uint8_t mode, int16_t language, uint8_t warnStructure = 0, uint8_t warnTranslation = 0)
    {
        EXPECT_EQ(PROTAALCLASS::INIT(QStringLiteral("VSK"), dir.path(), mode, language, warnStructure, warnTranslation),
                  fileName());
    }

    QTemporaryDir dir;
    // Records what would have been shown: texts and captions in shown, stop prompts in stops.
    // Tests compare against these instead of real dialogs, except where setMessages swaps it out.
    RecordingMessages messages;
    std::function<void()> previousEnd;
    // Counts calls to the program-end hook; the stop-prompt test expects exactly one.
    int programEnds = 0;
};

// When the folder argument reads "program path", in any case and with trailing blanks ignored, the
// file goes beside the program named in the third argument. If that program name has no folder, as
// with "Vesk", the fourth argument is used, giving "/cur/VSKlan.tps". Any other folder argument is
// the folder itself. A trailing blank on the prefix is dropped: "VSK " with "/data" gives
// "/data/VSKlan.tps".
TEST(LanguageFile, NameFromTheProgramPathOrAFolder)
{
    // A Windows program path keeps its backslash separator: "C:\PROG\VESK.EXE" becomes
    // "C:\PROG\VSKlan.tps".
    EXPECT_EQ(languageFileName(QStringLiteral("VSK"), QStringLiteral("Program Path"), QStringLiteral("C:\\PROG\\VESK.EXE"),
                               QStringLiteral("/cur")),
              QStringLiteral("C:\\PROG\\VSKlan.tps"));
    EXPECT_EQ(languageFileName(QStringLiteral("VSK"), QStringLiteral("program path  "), QStringLiteral("/opt/vesk/Vesk"),
                               QStringLiteral("/cur")),
              QStringLiteral("/opt/vesk/VSKlan.tps"));
    EXPECT_EQ(languageFileName(QStringLiteral("VSK"), QStringLiteral("Program Path"), QStringLiteral("Vesk"),
                               QStringLiteral("/cur")),
              QStringLiteral("/cur/VSKlan.tps"));
    EXPECT_EQ(languageFileName(QStringLiteral("VSK "), QStringLiteral("/data"), QString(), QString()),
              QStringLiteral("/data/VSKlan.tps"));
}

// Translate mode with language 2 replaces each control's designed text with the Afrikaans column
// of its stored row.
TEST_F(TranslatorTest, WindowOpenedInAfrikaansShowsItsAfrikaansTexts)
{
    buildFixture();
    start(PROTAALCLASS::ModeTranslate, 2);
    EXPECT_EQ(PROTAALCLASS::GETTAALNO(), 2);
    EXPECT_EQ(PROTAALCLASS::GETTAALNAAM(), QStringLiteral("Afrikaans"));
    PlacesWindow w;
    w.show();
    w.translate();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Plekke"));
    EXPECT_EQ(w.prompt->text(), QStringLiteral("&Plek:"));
    // The entry's fixture row has empty texts, and its typed text survives translation.
    EXPECT_EQ(w.entry->text(), QStringLiteral("typed"));
    // The list header is stored as one tilde-delimited string, "~Nr~Naam~", and is split into one
    // text per column: Nr for column 0, Naam for column 1.
    EXPECT_EQ(w.list->headerItem()->text(0), QStringLiteral("Nr"));
    EXPECT_EQ(w.list->headerItem()->text(1), QStringLiteral("Naam"));
    EXPECT_EQ(w.ok->text(), QStringLiteral("Goed"));
    // The tip row that follows control 4 in the fixture carries that control's tooltip
    // translation.
    EXPECT_EQ(w.ok->toolTip(), QStringLiteral("Stoor die plek"));
    EXPECT_EQ(w.marked->text(), QStringLiteral("Net gemerkte"));
    EXPECT_TRUE(messages.shown.empty());

    // Language 1 given explicitly applies the designed texts again.
    PROTAALCLASS::VERTAALSTRUKTUUR(w.controls, QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"),
                                   QStringLiteral("Window"), w.controls.lastNumber(), 1);
    // VERTAALSTRUKTUUR's last argument picks the language for this one call. Language 1 restores
    // the English design while the current language stays 2.
    EXPECT_EQ(w.ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(w.list->headerItem()->text(1), QStringLiteral("Name"));

    // With language 1 current nothing is read: the window keeps what it shows.
    PROTAALCLASS::STELTAAL(1);
    // The text is changed by hand first. If translate() read anything with language 1 current,
    // "OK" would come back; the unchanged text shows nothing was applied.
    w.ok->setText(QStringLiteral("as shown"));
    w.translate();
    EXPECT_EQ(w.ok->text(), QStringLiteral("as shown"));
}

// A language number missing from the file is ignored by STELTAAL, so both the number and the name
// stay as they were.
TEST_F(TranslatorTest, SteltaalWithAnUnknownLanguageKeepsTheCurrentOne)
{
    buildFixture();
    start(PROTAALCLASS::ModeTranslate, 2);
    PROTAALCLASS::STELTAAL(7);
    EXPECT_EQ(PROTAALCLASS::GETTAALNO(), 2);
    EXPECT_EQ(PROTAALCLASS::GETTAALNAAM(), QStringLiteral("Afrikaans"));
    Queue<TaalLysRow> list;
    PROTAALCLASS::GETTAALLYS(list);
    ASSERT_EQ(list.count(), 2);
    // GETTAALLYS labels each language as a two-digit number, a dash and the name, in number order.
    EXPECT_EQ(list[0].TAAL.str(), QStringLiteral("01-English"));
    EXPECT_EQ(list[1].TAAL.str(), QStringLiteral("02-Afrikaans"));
    EXPECT_EQ(PROTAALCLASS::GETTAALNAAM(), QStringLiteral("Afrikaans"));
    PROTAALCLASS::STELTAAL(1);
    EXPECT_EQ(PROTAALCLASS::GETTAALNO(), 1);
    EXPECT_EQ(PROTAALCLASS::GETTAALNAAM(), QStringLiteral("English"));

    // Mode 0 selects language 1 whatever is asked.
    PROTAALCLASS::KILL();
    // After KILL no language is current, and the number reads 0.
    EXPECT_EQ(PROTAALCLASS::GETTAALNO(), 0);
    start(PROTAALCLASS::ModeNone, 2);
    // ModeNone asked for language 2 yet reports language 1 and mode 0.
    EXPECT_EQ(PROTAALCLASS::GETTAALNO(), 1);
    EXPECT_EQ(PROTAALCLASS::GETTAALMODE(), 0);
}

TEST_F(TranslatorTest, RecordingAWindowTwiceLeavesItUnchanged)
{
    // No fixture is built here, so record mode starts from a missing file and INIT creates it.
    start(PROTAALCLASS::ModeRecord, 1); // a new, empty language file
    EXPECT_TRUE(QFile::exists(fileName()));
    PlacesWindow w;
    w.translate();
    const Pro101Record first = PROTAALCLASS::structure(QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"),
                                                       QStringLiteral("Window"));
    // The first recorded structure gets number 1, the window type and a GEWYSIG of 0.
    EXPECT_EQ(first.STRUKTUURNO, 1);
    EXPECT_EQ(first.TIPE, CT_WINDOW);
    EXPECT_EQ(first.GEWYSIG, 0);
    const QByteArray recorded = PROTAALCLASS::storedDefinition(QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"),
                                                               QStringLiteral("Window"), 1);
    const std::vector<taal::ControlRow> rows = taal::parseDefinition(recorded);
    // Seven rows: the window as row 0 plus the six registered controls. The list's column headers
    // are joined with tildes, and the OK button's tooltip travels in its row's tip.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[3].text, QStringLiteral("~No~Name~"));
    EXPECT_EQ(rows[4].tip, QStringLiteral("Save the place"));
    EXPECT_EQ(w.ok->text(), QStringLiteral("OK")); // recording changes no text

    PlacesWindow again;
    again.translate();
    // Recording the same design again neither flags the structure as changed nor alters a byte of
    // the stored language 1 definition.
    EXPECT_EQ(PROTAALCLASS::structure(QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"), QStringLiteral("Window")).GEWYSIG, 0);
    EXPECT_EQ(PROTAALCLASS::storedDefinition(QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"),
                                             QStringLiteral("Window"), 1),
              recorded);
    // Another window gets the next structure number.
    QDialog other;
    other.setWindowTitle(QStringLiteral("Other"));
    ControlList controls;
    controls.setWindow(&other);
    // A window with only its title registered still becomes a structure and takes the next free
    // number, 2.
    translateWindow(controls, QStringLiteral("KDL02"), QStringLiteral("OTHER"), QStringLiteral("Window"));
    EXPECT_EQ(PROTAALCLASS::structure(QStringLiteral("KDL02"), QStringLiteral("OTHER"), QStringLiteral("Window")).STRUKTUURNO, 2);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TranslatorTest, ChangingOneControlFlagsItAndKeepsTheOtherTranslations)
{
    buildFixture();
    // The fixture already holds Afrikaans texts, so recording a window whose OK text differs from
    // the stored design sets GEWYSIG to 1.
    start(PROTAALCLASS::ModeRecord, 1);
    PlacesWindow changed;
    changed.ok->setText(QStringLiteral("Save"));
    changed.translate();
    EXPECT_EQ(PROTAALCLASS::structure(QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"), QStringLiteral("Window")).GEWYSIG, 1);
    const std::vector<taal::ControlRow> afrikaans = taal::parseDefinition(PROTAALCLASS::storedDefinition(
        QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"), QStringLiteral("Window"), 2));
    ASSERT_EQ(afrikaans.size(), 7u);
    // In the stored language 2 definition only the changed control takes the new English design
    // text. Its tip and the other controls' Afrikaans texts are kept.
    EXPECT_EQ(afrikaans[4].text, QStringLiteral("Save")); // the changed control shows the new design
    EXPECT_EQ(afrikaans[4].tip, QStringLiteral("Save the place"));
    EXPECT_EQ(afrikaans[5].text, QStringLiteral("Kanselleer"));
    EXPECT_EQ(afrikaans[3].text, QStringLiteral("~Nr~Naam~"));

    // SETTAALMODE and STELTAAL switch the open translator to translate mode and Afrikaans without
    // calling INIT again.
    PROTAALCLASS::SETTAALMODE(PROTAALCLASS::ModeTranslate);
    PROTAALCLASS::STELTAAL(2);
    PlacesWindow shown;
    shown.ok->setText(QStringLiteral("Save"));
    shown.translate();
    EXPECT_EQ(shown.windowTitle(), QStringLiteral("Plekke"));
    // The changed control shows the "Save" now stored for it in Afrikaans, while Cancel and the
    // check box show their kept Afrikaans texts.
    EXPECT_EQ(shown.ok->text(), QStringLiteral("Save"));
    EXPECT_EQ(shown.cancel->text(), QStringLiteral("Kanselleer"));
    EXPECT_EQ(shown.marked->text(), QStringLiteral("Net gemerkte"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TranslatorTest, AnAddedControlReportsOutdatedAndKeepsTheDesignedTexts)
{
    buildFixture();
    start(PROTAALCLASS::ModeTranslate, 2);
    PlacesWindow grown(true);
    QStringList rowsShown;
    // translate() opens modal viewers and waits on each, so the test cannot close them in its own
    // flow. A zero-interval repeating timer fires inside each modal loop, records the viewer's
    // title and row count, and closes it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *v = qobject_cast<QueueViewer *>(QApplication::activeModalWidget())) {
            rowsShown << QStringLiteral("%1:%2").arg(v->windowTitle()).arg(v->list()->model()->rowCount());
            v->close();
        }
    });
    closer.start(0);
    // The live window now has 8 rows against 7 stored. Two viewers are shown in turn, with 8 and
    // then 7 rows, followed by the "outdated" message. No stored text is applied, so the title and
    // buttons stay English.
    grown.translate();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Definition in Afrikaans outdated"));
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Error 1"));
    EXPECT_EQ(rowsShown, (QStringList{QStringLiteral("VeldQ:8"), QStringLiteral("NuweVeldQ:7")}));
    EXPECT_EQ(grown.windowTitle(), QStringLiteral("Places"));
    EXPECT_EQ(grown.ok->text(), QStringLiteral("OK"));
}

TEST_F(TranslatorTest, AControlOfAnotherTypeStopsTheTranslationThere)
{
    buildFixture();
    start(PROTAALCLASS::ModeTranslate, 2);
    // Only the check box is registered with a different type: CT_BUTTON where the stored row says
    // Check.
    PlacesWindow w(false, true);
    w.translate();
    ASSERT_EQ(messages.shown.size(), 1u);
    // The message names the seventh row (control number 6, live and stored) and the stored and
    // live types, 12 and 9.
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Definisie verskil veld 7|Veldno: 6/6|Tipe  : 12/9"));
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Fout 1"));
    // Rows are applied in order until the mismatch. Control 5 is already in Afrikaans, and the
    // mismatched control keeps its English text.
    EXPECT_EQ(w.cancel->text(), QStringLiteral("Kanselleer")); // the controls before it are done
    EXPECT_EQ(w.marked->text(), QStringLiteral("Only marked"));
}

TEST_F(TranslatorTest, SingleTextsAndWarnings)
{
    buildFixture();
    // Both warn flags are on, so an unknown text and a text missing in the current language are
    // each reported.
    start(PROTAALCLASS::ModeTranslate, 2, 1, 1);
    EXPECT_EQ(PROTAALCLASS::VERTAALSTRING(QStringLiteral("VESK"), QStringLiteral("MAIN"), QStringLiteral("Language"),
                                          QStringLiteral("&Language")),
              QStringLiteral("&Taal"));
    // A language argument of 1 overrides the current language for this one call only.
    EXPECT_EQ(PROTAALCLASS::VERTAALSTRING(QStringLiteral("VESK"), QStringLiteral("MAIN"), QStringLiteral("Language"),
                                          QStringLiteral("&Language"), 1),
              QStringLiteral("&Language"));
    EXPECT_TRUE(messages.shown.empty());
    // An unknown structure name returns the text it was given unchanged. The message joins the
    // application, procedure and name with bars.
    EXPECT_EQ(PROTAALCLASS::VERTAALSTRING(QStringLiteral("VESK"), QStringLiteral("MAIN"), QStringLiteral("Unknown"),
                                          QStringLiteral("as is")),
              QStringLiteral("as is"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Not translated"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("App: VESK|Proc: MAIN|Window: Unknown"));

    // Recorded texts are structures of type 2.
    PROTAALCLASS::SETTAALMODE(PROTAALCLASS::ModeRecord);
    // In record mode the text is returned exactly as given, trailing blanks included. It is stored
    // as a new structure of type CT_STRING, and its language 1 definition holds the text with the
    // trailing blanks removed.
    EXPECT_EQ(PROTAALCLASS::VERTAALSTRING(QStringLiteral("VESK"), QStringLiteral("MAIN"), QStringLiteral("Fresh"),
                                          QStringLiteral("New text  ")),
              QStringLiteral("New text  "));
    EXPECT_EQ(PROTAALCLASS::structure(QStringLiteral("VESK"), QStringLiteral("MAIN"), QStringLiteral("Fresh")).TIPE, CT_STRING);
    EXPECT_EQ(taal::parseTextDefinition(PROTAALCLASS::storedDefinition(QStringLiteral("VESK"), QStringLiteral("MAIN"),
                                                                       QStringLiteral("Fresh"), 1)),
              QStringLiteral("New text"));
    // Language 2 of a structure without that language.
    PROTAALCLASS::SETTAALMODE(PROTAALCLASS::ModeTranslate);
    messages.shown.clear();
    // The new structure has only language 1. Asking for language 2 falls back to the given text
    // and reports "Not Afrikaans" under the warning flag.
    EXPECT_EQ(PROTAALCLASS::VERTAALSTRING(QStringLiteral("VESK"), QStringLiteral("MAIN"), QStringLiteral("Fresh"),
                                          QStringLiteral("New text")),
              QStringLiteral("New text"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Not Afrikaans"));
}

TEST_F(TranslatorTest, ConcurrentCallsAreSerialised)
{
    buildFixture();
    start(PROTAALCLASS::ModeTranslate, 2);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Four threads make 150 calls each, and the language asked alternates per call and per thread.
    // For example t=1, i=0 gives (0+1)%2+1 = 2 and expects "&Taal". If one call's language leaked
    // into another call, a result would come back in the wrong language and count as wrong.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 150; ++i) {
                const int16_t language = int16_t((i + t) % 2 + 1);
                const QString got = PROTAALCLASS::VERTAALSTRING(QStringLiteral("VESK"), QStringLiteral("MAIN"),
                                                                QStringLiteral("Language"), QStringLiteral("&Language"),
                                                                language);
                if (got != (language == 2 ? QStringLiteral("&Taal") : QStringLiteral("&Language")))
                    ++wrong;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TranslatorTest, AFileThatCannotBeOpenedShowsTheStopPrompt)
{
    // The file is written as plain text under the language file's name, so INIT finds a file it
    // cannot open as a language file.
    QFile garbage(fileName());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a language file");
    garbage.close();
    // Sets the answer the recorded stop prompt will give when asked.
    messages.answerStop(true);
    start(PROTAALCLASS::ModeTranslate, 2);
    ASSERT_EQ(messages.stops.size(), 1);
    // The stop text starts with "Open", the full file name and a bar; the rest of the text is not
    // checked.
    EXPECT_TRUE(messages.stops[0].startsWith(QStringLiteral("Open ") + fileName() + QLatin1Char('|')));
    // The stop prompt called the program-end hook once. The hook only counts, so the test goes on.
    EXPECT_EQ(programEnds, 1);
    // Going on: nothing is translated and the file is kept as it was.
    PlacesWindow w;
    w.translate();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Places"));
    QFile check(fileName());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // After the failed open the file still holds its original bytes: it was neither converted nor
    // replaced.
    EXPECT_EQ(check.readAll(), QByteArray("this is not a language file"));
}

TEST_F(TranslatorTest, OlderLayoutsAreConvertedAtTheFirstOpening)
{
    {
        // The old-layout structure table and definition table are written under the language
        // file's name inside this block. The block ends before INIT opens the file.
        Connection conn;
        Pro101OldRecord r101;
        Table old101(conn, PRO101OLD_DEF(), &r101);
        old101.setName(fileName());
        ASSERT_TRUE(old101.open());
        // Structure number 4 is chosen so the test can check that conversion keeps the stored
        // number instead of renumbering from 1.
        r101.STRUKTUURNO = 4;
        r101.APPNAAM = QStringLiteral("KDL02");
        r101.PROCNAAM = QStringLiteral("PLEKKEPLASE");
        r101.STRUKTUURNAAM = QStringLiteral("Window");
        r101.TIPE = CT_WINDOW;
        ASSERT_TRUE(old101.add());
        old101.close();
        Pro102OldRecord r102;
        Table old102(conn, PRO102OLD_DEF(), &r102);
        old102.setName(fileName());
        ASSERT_TRUE(old102.open());
        r102.STRUKTUURNO = 4;
        r102.TAALNO = 1;
        // One window row is built. left(8192) keeps at most 8192 bytes before toField stores it in
        // the old record's definition field.
        r102.DEFINISIE = taal::toField(taal::buildDefinition({{0, CT_WINDOW, QStringLiteral("Places"), {}, {}}}).left(8192));
        ASSERT_TRUE(old102.add());
    }
    // INIT converts the old layouts on this first opening. No message is shown, the structure
    // keeps number 4, and its definition still parses to the single "Places" row.
    start(PROTAALCLASS::ModeTranslate, 1);
    EXPECT_TRUE(messages.shown.empty());
    const Pro101Record s = PROTAALCLASS::structure(QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"), QStringLiteral("Window"));
    EXPECT_EQ(s.STRUKTUURNO, 4);
    const std::vector<taal::ControlRow> rows = taal::parseDefinition(PROTAALCLASS::storedDefinition(
        QStringLiteral("KDL02"), QStringLiteral("PLEKKEPLASE"), QStringLiteral("Window"), 1));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, QStringLiteral("Places"));
}

TEST_F(TranslatorTest, LanguagePickerTakesTheCaptionsOfTheHighlightedLanguage)
{
    buildFixture();
    start(PROTAALCLASS::ModeTranslate, 2);
    // The picker lists both languages with the current one, Afrikaans, selected, and its captions
    // come from that language's row.
    KiesTaalDialog picker;
    ASSERT_EQ(picker.list()->topLevelItemCount(), 2);
    EXPECT_EQ(picker.list()->currentItem()->text(0), QStringLiteral("Afrikaans"));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Kies Taal"));
    // Highlighting English switches the captions to the English row's columns: the title, the list
    // header and tab, and the choose and close buttons. The current language does not change.
    picker.highlight(0);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Choose Language"));
    EXPECT_EQ(picker.list()->headerItem()->text(0), QStringLiteral("Language"));
    EXPECT_EQ(picker.sheet()->tabText(0), QStringLiteral("Language"));
    EXPECT_EQ(picker.kiesButton()->text(), QStringLiteral("&Choose"));
    EXPECT_EQ(picker.klaarButton()->text(), QStringLiteral("Close"));
    // Close leaves the current language at 2; Choose makes the highlighted language, 1, current.
    picker.klaarButton()->click();
    EXPECT_EQ(PROTAALCLASS::GETTAALNO(), 2);
    picker.kiesButton()->click();
    EXPECT_EQ(PROTAALCLASS::GETTAALNO(), 1);
}

// The shipped texts list every control of the windows that exist, as their code lists them.
TEST_F(TranslatorTest, ShippedTextsMatchTheWindowsAndShowInAfrikaans)
{
    langsource::Source source;
    const QDir lang(QStringLiteral(VSK_SOURCE_DIR "/data/lang"));
    // Every .txt file under data/lang is read in name order into one source, which must check
    // without errors.
    const QStringList files = lang.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &f : files)
        source.parseFile(lang.filePath(f));
    source.check();
    ASSERT_TRUE(source.errors.isEmpty()) << source.errors.join(QLatin1Char('\n')).toStdString();

    Queue<TaalLysRow> someQueue;
    QueueViewer viewer(someQueue);
    KiesTaalDialog picker;
    // The three windows are built before any translator is open, so their controls hold the
    // designed texts the shipped rows are compared with.
    CalendarWindow calendar(QString(), 0);
    struct Window {
        ControlList *controls;
        const char *app;
        const char *procedure;
        const char *name;
    } windows[] = {{&viewer.controls(), "KDL01", "PROQCLASS.VIEW", "QueueWindow"},
                   {&picker.controls(), "KDL01", "PROTAALCLASS.KIESTAAL", "KiesTaalWindow"},
                   {&calendar.controls(), "KDL01", "Calendar", "CalWindow"}};
    for (const Window &w : windows) {
        const langsource::Structure *s =
            source.find(QString::fromLatin1(w.app), QString::fromLatin1(w.procedure), QString::fromLatin1(w.name));
        ASSERT_NE(s, nullptr) << w.name;
        // The live rows are read from the registered controls up to the last number. They are
        // compared row by row, in type and text, with the shipped rows of language index 0, the
        // design texts.
        const std::vector<taal::ControlRow> live = readControlRows(*w.controls, w.controls->lastNumber());
        const std::vector<taal::ControlRow> shipped = langsource::structureRows(*s, 0);
        ASSERT_EQ(live.size(), shipped.size()) << w.name;
        for (size_t i = 0; i < live.size(); ++i) {
            EXPECT_EQ(live[i].type, shipped[i].type) << w.name << " control " << i;
            EXPECT_EQ(live[i].text, shipped[i].text) << w.name << " control " << i;
            if (i > 0) { // the window itself goes by its structure name
                // From row 1 on each control's registration name must equal the shipped use name;
                // row 0 is skipped.
                EXPECT_EQ(w.controls->control(int(i)).useName, s->controls[i].useName) << w.name << " control " << i;
            }
        }
    }

    // The language file built from them shows the viewer in Afrikaans.
    QString error;
    ASSERT_TRUE(langsource::buildLanguageFile(source, fileName(), &error)) << error.toStdString();
    // Only now is the language file built and opened in Afrikaans. Windows created after this are
    // translated as they are built.
    start(PROTAALCLASS::ModeTranslate, 2);
    QueueViewer translated(someQueue);
    EXPECT_EQ(translated.windowTitle(), QStringLiteral("Ry"));
    EXPECT_EQ(translated.controls().find(QStringLiteral("?CLOSEBUTTON"))->textValue(), QStringLiteral("Sluit"));
    // Only checked through the final EXPECT that no message was shown.
    translated.openPictureEditor(0);
    CalendarWindow afrikaansCalendar(QString(), 0);
    EXPECT_EQ(afrikaansCalendar.windowTitle(), QStringLiteral("Kalender"));
    EXPECT_EQ(afrikaansCalendar.controls().find(QStringLiteral("?Today"))->textValue(), QStringLiteral("Vandag"));
    EXPECT_EQ(afrikaansCalendar.controls().find(QStringLiteral("?OkButton"))->tipValue(), QStringLiteral("Aanvaar datum."));
    QueueViewer titled(someQueue, QStringLiteral("Given"));
    // A viewer given its own title keeps it; translation does not overwrite it.
    EXPECT_EQ(titled.windowTitle(), QStringLiteral("Given"));
    EXPECT_TRUE(messages.shown.empty());
}

// The class library's own texts (message-box buttons, the stop prompt, the error manager's
// messages) are in the shipped texts and follow the language, in the real message boxes too.
TEST_F(TranslatorTest, TheLibrarysOwnTextsFollowTheLanguage)
{
    langsource::Source source;
    ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));
    // The library texts are gathered from four sources. Each must exist under KDL01/Platform with
    // the same English and a non-empty Afrikaans text. Each placeholder such as %File must occur
    // equally often in both languages, so the same substitutions apply in either.
    std::vector<LibraryText> all = messageTexts();
    const std::vector<LibraryText> errors = ERRORCLASS::libraryTexts();
    all.insert(all.end(), errors.begin(), errors.end());
    all.insert(all.end(), vsk::storageTexts().begin(), vsk::storageTexts().end());
    all.insert(all.end(), swapWordingTexts().begin(), swapWordingTexts().end());
    for (const LibraryText &lt : all) {
        const langsource::Structure *s = source.find(QStringLiteral("KDL01"), QStringLiteral("Platform"), QString::fromLatin1(lt.name));
        ASSERT_NE(s, nullptr) << lt.name;
        EXPECT_EQ(s->text[0], QString::fromUtf8(lt.english)) << lt.name;
        EXPECT_FALSE(s->text[1].isEmpty()) << lt.name;
        for (const char *field : {"%File", "%Message", "%ErrorText", "%ErrorCode"})
            EXPECT_EQ(s->text[0].count(QLatin1String(field)), s->text[1].count(QLatin1String(field))) << lt.name << field;
    }

    QString error;
    ASSERT_TRUE(langsource::buildLanguageFile(source, fileName(), &error)) << error.toStdString();
    start(PROTAALCLASS::ModeTranslate, 2, 1, 1);

    // A real box: its buttons read, then Cancel pressed; the answer is still Cancel.
    QStringList buttons;
    QString stopCaption;
    // setMessages swaps the message interface and returns the previous one. With nullptr set,
    // message() and stop() show real message boxes, and the recording is restored afterwards.
    MessageInterface *recording = setMessages(nullptr);
    // The single-shot timer fires once the modal box's loop runs. It reads the button texts, then
    // presses Cancel so the answer can be checked.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        box->button(QMessageBox::Cancel)->click();
    });
    const int answer = message(QStringLiteral("Save?"), QStringLiteral("Vesk"), Icon::Question,
                               BUTTON_YES | BUTTON_NO | BUTTON_CANCEL);
    // The same timer approach reads the stop prompt's title and buttons, then presses its last
    // button.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        stopCaption = box->windowTitle();
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        box->buttons().last()->click();
    });
    vsk::messages().stop(QStringLiteral("Something went wrong"));
    setMessages(recording);
    // Sorting makes the check independent of button order: three texts from the question box and
    // two from the stop prompt.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("&Ja"), QStringLiteral("&Nee"), QStringLiteral("Beëindig die program"),
                                    QStringLiteral("Gaan voort"), QStringLiteral("Kanselleer")}));
    EXPECT_EQ(answer, BUTTON_CANCEL);
    EXPECT_EQ(stopCaption, QStringLiteral("Programfout"));

    // The duplicate-key message, in Afrikaans and back in English.
    ERRORCLASS errors2;
    errors2.INIT();
    // The key name is appended after the translated text. Switching to language 1 gives the
    // English caption and text for the same call.
    errors2.THROWMESSAGE(Msg_DuplicateKey, QStringLiteral("S90:DataSetNameKey"));
    PROTAALCLASS::STELTAAL(1);
    errors2.THROWMESSAGE(Msg_DuplicateKey, QStringLiteral("S90:DataSetNameKey"));
    ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Duplikaatsleutelfout"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Hierdie rekord sal 'n duplikaat skep vir die sleutel: S90:DataSetNameKey"));
    EXPECT_EQ(messages.shown[1].caption, QStringLiteral("Duplicate Key Error"));
    EXPECT_EQ(messages.shown[1].text,
              QStringLiteral("Adding this record creates a duplicate entry for the key: S90:DataSetNameKey"));

    // The table layer's error texts inside such a message follow the language too.
    PROTAALCLASS::STELTAAL(2);
    messages.shown.clear();
    for (const int code : {ERR_FILE_NOT_FOUND, ERR_INVALID_RECORD_DECLARATION}) {
        // Each table error code is given with its text. THROWFILE then shows that text,
        // translated, in brackets together with the code.
        errors2.SETERRORS(code, errorText(code));
        errors2.THROWFILE(Msg_OpenFailed, QStringLiteral("KDL05"));
    }
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("(Lêer nie gevind nie (2))"))) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[1].text.contains(QStringLiteral("(Ongeldige rekordverklaring (47))")))
        << messages.shown[1].text.toStdString();

    // Closing the translator leaves the library English.
    EXPECT_EQ(ERRORCLASS::title(Msg_DuplicateKey), QStringLiteral("Duplikaatsleutelfout"));
    // KILL returns the library's own texts to English, and libraryText falls back to the English
    // text it is given.
    PROTAALCLASS::KILL();
    EXPECT_EQ(ERRORCLASS::title(Msg_DuplicateKey), QStringLiteral("Duplicate Key Error"));
    EXPECT_EQ(libraryText("ButtonCancel", "Cancel"), QStringLiteral("Cancel"));
}

// Messages the code once wrote in both languages name their texts in the shipped data: each
// shows the same English and Afrikaans as before, bars at its ends included (the file keeps no
// blank at a text's end, so the code adds those).
TEST_F(TranslatorTest, NamedTextsShowTheirShippedTextsInEachLanguage)
{
    QString shipped;
    const QDir lang(QStringLiteral(VSK_SOURCE_DIR "/data/lang"));
    // All shipped .txt files are joined, with a newline after each, and built like the fixture.
    // Starting with both warn flags lets any missing or untranslated name show up as a message.
    for (const QString &f : lang.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(lang.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.toStdString();
        shipped += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
    }
    buildFixture(shipped);
    start(PROTAALCLASS::ModeTranslate, 1, 1, 1);

    const struct {
        NamedTexts texts;
        const char *name;
        const char *english;
        const char *afrikaans;
    } cases[] = {
        {{"VESK", "DataSets"}, "UpgradeUnfinishedCaption", "Data Set Upgrade", "Datastel-opgradering"},
        {{"VESK", "DOSOmskakeling"}, "WrongSize", "Its size is not a whole number of 64-byte records.",
         "Sy grootte is nie 'n heel aantal rekords van 64 grepe nie."},
        {{"KDL01", "RecordEdit"}, "CloseButton", "Close", "Sluit"},
        {{"KDL01", "ExportFile"}, "DoneRecords", "||Number of records exported:", "||Aantal rekords uitgevoer:"},
        {{"KDL01", "ExportFile"}, "Stopped", "Export stopped: the file was not written.|",
         "Uitvoer gestop: die lêer is nie geskryf nie.|"},
        {{"KDL02", "MonthGrid"}, "RowFailed", "Row %1 (%2):", "Ry %1 (%2):"},
        {{"KDL02", "MonthGrid"}, "OutOfRange", "Reading %1 is out of range (-9999.99 to 9999.99)",
         "Lesing %1 is buite bereik (-9999.99 tot 9999.99)"},
        {{"KDL02", "EditMaandLesings"}, "InvalidDate", "The date is not valid", "Die datum is ongeldig"},
        {{"KDL03", "YearGraph"}, "YearsOutOfRange", "The years must lie between 1800 and 3899.",
         "Die jare moet tussen 1800 en 3899 lê."},
        // A text that runs on into a number keeps its blank in either language.
        {{"KDL01", "MassUpdate"}, "Updated", "Number of records updated: ", "Aantal rekords bygewerk: "},
        {{"KDL01", "FindReplace"}, "WithText", "|With:         ", "|Met:         "},
    };
    // Each case's named text is checked in language 1 and then language 2. English cases that run
    // into a number keep their trailing blanks.
    for (const int16_t language : {1, 2}) {
        PROTAALCLASS::STELTAAL(language);
        for (const auto &c : cases)
            EXPECT_EQ(c.texts(c.name, c.english), QString::fromUtf8(language == 2 ? c.afrikaans : c.english))
                << c.texts.procName << " " << c.name << " in language " << language;
    }
    // Every name is in the file: no text was reported missing or untranslated.
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

} // namespace

// Every window of the shipped texts, as the translator shows it in each language: no two of its
// controls, and for a window in the frame no control and a menu of the frame, share an access
// key. This covers the windows a live walk does not open (lookups, the preview, the pickers).
TEST(ShippedAccessKeys, EveryShippedWindowHasItsOwnKeysInBothLanguages)
{
    langsource::Source source;
    ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));
    const langsource::Structure *frame = source.find(QStringLiteral("VESK"), QStringLiteral("Main"), QStringLiteral("AppFrame"));
    ASSERT_NE(frame, nullptr);
    int windows = 0;
    for (int language = 0; language < 2; ++language) {
        // Language index 1 shows the Afrikaans text unless it is empty, in which case the English
        // text is shown.
        const auto shown = [language](const QString (&text)[2]) {
            return language == 1 && !text[1].isEmpty() ? text[1] : text[0];
        };
        const QStringList menus = fixture::frameMenuTitles(source, language);
        // The frame must have eight menu titles in each language.
        ASSERT_EQ(menus.size(), 8);
        for (const langsource::Structure &s : source.structures) {
            // Single texts, the frame itself, structures without controls and those whose first
            // control number is negative are skipped.
            if (s.singleText || &s == frame || s.controls.empty() || s.controls[0].number < 0)
                continue;
            ++windows;
            std::map<QChar, QStringList> keys;
            // Windows the frame's menus reach also compete with the menu titles for access keys,
            // so those titles are entered first.
            if (fixture::frameMenusReach(s.app, s.procedure))
                for (const QString &m : menus)
                    keys[fixture::accessKey(m)] << m;
            for (const langsource::ControlTexts &c : s.controls) {
                // Menus and menu items are not counted against the window's own controls.
                if (c.type == vsk::CT_MENU || c.type == vsk::CT_ITEM)
                    continue;
                const QChar key = fixture::accessKey(shown(c.text));
                if (!key.isNull())
                    keys[key] << shown(c.text);
            }
            // Each access key may belong to only one text. The failure shows every text that
            // shares the key.
            for (const auto &[key, texts] : keys)
                EXPECT_EQ(texts.size(), 1) << s.procedure.toStdString() << "/" << s.name.toStdString() << " language "
                                           << language + 1 << ": " << texts.join(QStringLiteral(", ")).toStdString();
        }
    }
    // The count grows once per window per language, so more than 60 means more than 30 windows,
    // each checked twice.
    EXPECT_GT(windows, 60);
}
