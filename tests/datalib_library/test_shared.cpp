// SETCONTROLFILES, FCDELETE, FCCLEARWORK and SENDEMAIL.

#include "classlib/helpfile.h"
#include "messages/messages.h"
#include "datalib/globals.h"
#include "datalib/shared.h"
#include "datalib/threadcontext.h"
#include "ini/inifile.h"
#include "rights/rights.h"
#include "storage/errors.h"
#include "support/shippedtexts.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vsk;

namespace {

// One row of the language table: the language number to start in, then the names SETCONTROLFILES
// should derive in that language for the periods file, the help file and the message file.
struct LanguageCase {
    int language;
    const char *periods;
    const char *help;
    const char *messages;
};

// Runs the same test body once for each LanguageCase given to INSTANTIATE_TEST_SUITE_P below.
class SetControlFiles : public ::testing::TestWithParam<LanguageCase> {};

} // namespace

TEST_P(SetControlFiles, PointsTheLanguagesFilesAtTheProgramFolder)
{
    const LanguageCase c = GetParam();
    QTemporaryDir prog;
    // A fresh temporary folder serves as the program folder, so each expected path is that folder,
    // a slash and a bare file name.
    GLO_PROGRAMDIR = prog.path();
    // The file names come from the language data, as a start in that language reads them.
    fixture::ShippedLanguage language(c.language);
    SETCONTROLFILES();
    EXPECT_EQ(GLO_KDL01.str(), prog.path() + QLatin1Char('/') + QLatin1String(c.periods));
    // The QzS90 name is the same in every language; only the periods, help and message names
    // change.
    EXPECT_EQ(GLO_SYS90.str(), prog.path() + QStringLiteral("/QzS90"));
    EXPECT_EQ(helpFile(), prog.path() + QLatin1Char('/') + QLatin1String(c.help));
    const QString settings = prog.filePath(QString::fromLatin1(rights::kSettingsFile));
    const QString section = QString::fromLatin1(rights::kSettingsSection);
    // The rights settings file in the program folder gets "HERE" for both path entries and the
    // language's message file name.
    EXPECT_EQ(profileString(settings, section, QStringLiteral("Path")), QStringLiteral("HERE"));
    EXPECT_EQ(profileString(settings, section, QStringLiteral("LanguageFile")), QLatin1String(c.messages));
    EXPECT_EQ(profileString(settings, section, QStringLiteral("LanguagePath")), QStringLiteral("HERE"));
    EXPECT_EQ(languageHelpFile(), QLatin1String(c.help));
    EXPECT_EQ(languageMessageFile(), QLatin1String(c.messages));
    // GLO_PROGRAMDIR is global, so it is cleared here; otherwise later tests would see the path of
    // a folder deleted with prog.
    GLO_PROGRAMDIR.clear();
}

// Languages 0 and 1 expect the same English names and 2 the Afrikaans ones, so the language number
// alone picks the file set.
INSTANTIATE_TEST_SUITE_P(Languages, SetControlFiles,
                         ::testing::Values(LanguageCase{0, "Kdl01e", "Veske.Hlp", "Eng.Irf"},
                                           LanguageCase{1, "Kdl01e", "Veske.Hlp", "Eng.Irf"},
                                           LanguageCase{2, "Kdl01a", "Veska.Hlp", "Afrik.Irf"}));

TEST(SetControlFilesWithoutProgramFolder, SetsNoPathAndOpeningFailsClearly)
{
    RecordingMessages ui;
    GLO_PROGRAMDIR.clear();
    // With no program folder, both file names stay empty instead of pointing at a path relative to
    // the current folder.
    SETCONTROLFILES();
    EXPECT_TRUE(GLO_KDL01.isEmpty());
    EXPECT_TRUE(GLO_SYS90.isEmpty());
    ThreadContext ctx;
    // Opening a table with an empty name returns a level other than Level_Benign and shows exactly
    // one "File Access Error" box naming QzS90.
    EXPECT_NE(ctx.RELATE_QZS90.OPEN(), Level_Benign);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("File Access Error"));
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("QzS90")));
}

TEST(FcVersion, IsTwoPointZeroA)
{
    EXPECT_EQ(FCVERSION(), QStringLiteral("2.0a"));
}

TEST(FcDelete, AsksInTheCurrentLanguageWithNoAsDefault)
{
    RecordingMessages ui;
    {
        fixture::ShippedLanguage afrikaans(2);
        // No answer is queued, so the recorder returns the box's default button, and FCDELETE
        // turns it into 0: No is the default.
        EXPECT_EQ(FCDELETE(), 0); // the default button
        ui.answer(BUTTON_YES);
        EXPECT_EQ(FCDELETE(), 1);
    }
    // Once the Afrikaans scope has ended, language 1 gives the English texts, which the third box
    // shown carries.
    GLO_LANGUAGENO = 1;
    ui.answer(BUTTON_NO);
    EXPECT_EQ(FCDELETE(), 0);
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Bevestig Skrap!"));
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("U het die SKRAP opsie gekies!||Is u seker u wil hierdie rekord SKRAP?"));
    EXPECT_EQ(ui.shown[2].caption, QStringLiteral("Confirm Delete!"));
    EXPECT_EQ(ui.shown[2].text, QStringLiteral("You have selected the DELETE!||Are you sure you wish to DELETE this record?"));
    EXPECT_EQ(ui.shown[2].defaultButton, BUTTON_NO);
    EXPECT_EQ(ui.shown[2].icon, Icon::Question);
    // The global language is reset so that later tests start in language 0.
    GLO_LANGUAGENO = 0;
}

// Uses the real Qt box: the zero-delay timer fires only after the box's modal loop is running,
// then presses Return on it.
TEST(FcDelete, EnterOnTheRealBoxAnswersNo)
{
    // The Qt message box itself: Enter presses the default button.
    QTimer::singleShot(0, [] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(FCDELETE(), 0);
}

namespace {

class ClearWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current folder is kept so TearDown can restore it, and KDW50 is then opened inside
        // the temporary folder.
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ASSERT_EQ(ctx.RELATE_KDW50.OPEN(), Level_Benign);
    }
    void TearDown() override
    {
        ctx.RELATE_KDW50.CLOSE();
        QDir::setCurrent(previous);
    }
    // Adds n rows with JAAR 2000, 2001, and so on, so each row can be told apart: addRows(4) gives
    // 2000 to 2003.
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            ctx.W50 = Kdw50Record();
            ctx.W50.JAAR = uint16_t(2000 + i);
            ASSERT_TRUE(ctx.KDW50.add());
        }
    }
    QTemporaryDir dir;
    QString previous;
    RecordingMessages ui;
    ThreadContext ctx;
};

} // namespace

TEST_F(ClearWork, EmptiesTheTableAndSaysSo)
{
    // Clearing a table that is already empty succeeds and shows nothing.
    EXPECT_TRUE(FCCLEARWORK(ctx)); // an empty table: nothing shown
    addRows(5);
    EXPECT_TRUE(FCCLEARWORK(ctx));
    EXPECT_EQ(ctx.KDW50.records(), 0);
    EXPECT_TRUE(ui.shown.empty());
    // The clear must leave no transaction open on the connection.
    EXPECT_FALSE(ctx.connection().inTransaction());
}

TEST_F(ClearWork, AFailingDeleteKeepsEveryRow)
{
    addRows(4);
    // Let the third delete fail.
    ASSERT_TRUE(ctx.connection().exec(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE DELETE ON \"KDW50\".\"KDW50\" WHEN old.JAAR = 2002 BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    EXPECT_FALSE(FCCLEARWORK(ctx));
    // All four rows remain, so the deletes before the failing one were undone together.
    EXPECT_EQ(ctx.KDW50.records(), 4);
    EXPECT_FALSE(ctx.connection().inTransaction());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Transaction Error - ")));
    // The text is the 20-character "Transaction Error - " prefix followed by at most 32 characters
    // of the error.
    EXPECT_LE(ui.shown[0].text.size(), 20 + 32);
    EXPECT_EQ(ui.beeps, 1);
}

TEST_F(ClearWork, ALockedTableIsAFailureNotAnUnframedDelete)
{
    addRows(2);
    ThreadContext other;
    ASSERT_EQ(other.RELATE_KDW50.OPEN(), Level_Benign);
    // The other context takes a lock on KDW50 through logout, so FCCLEARWORK cannot start its own
    // transaction.
    ASSERT_TRUE(other.connection().logout(1, {&other.KDW50}));
    EXPECT_FALSE(FCCLEARWORK(ctx));
    // The other context's lock is released only after the clear has failed.
    ASSERT_TRUE(other.connection().commit());
    EXPECT_EQ(ctx.KDW50.records(), 2);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Transaction Error - File Is Locked"));
}

TEST(SendEmail, ReportsAndAnswersCancelled)
{
    RecordingMessages ui;
    ThreadContext ctx;
    SENDEMAIL(ctx);
    // SENDEMAIL answers RequestCancelled on the thread's response and shows a single "Procedure
    // not defined" box.
    EXPECT_EQ(ctx.GLOBALRESPONSE, RequestCancelled);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Procedure not defined"));
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("The Procedure SendEmail has not been defined."));
}
