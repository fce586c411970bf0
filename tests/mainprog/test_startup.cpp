// The language and translation mode chosen at start, and the status bar's texts.

#include "ini/inifile.h"
#include "mainprog/appframe.h"
#include "mainprog/startup.h"
#include "support/printers.h"
#include "support/shippedtexts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One table row: the settings file text, the computer and user names handed in, the answer the ask
// callback returns if it is called, and the expected language, mode, selectLanguage flag and
// whether the callback ran.
struct ModeCase {
    const char *name;
    const char *ini;       // the file's text; nullptr: no file
    const char *computer;
    const char *user;
    AskAnswer answer;
    int language;
    int mode;
    bool select;
    bool asked;
};

class LanguageSettingTest : public ::testing::TestWithParam<ModeCase> {};

} // namespace

TEST_P(LanguageSettingTest, FollowsTheSharedSettingsFile)
{
    const ModeCase c = GetParam();
    QTemporaryDir dir;
    // With no ini text the file is never created, so the resolver sees a path that does not exist;
    // the "no section" row expects language 1, mode 1 and selectLanguage true.
    const QString ini = dir.filePath(QStringLiteral("Tolma.ini"));
    if (c.ini) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.ini);
    }
    bool asked = false;
    // The callback only records that it ran and returns the row's answer. In the table it runs
    // only for Mode=ASK, ask or 3, so "unknown mode" proves that an unrecognised value does not
    // fall back to asking.
    const LanguageSetting s = resolveLanguageSetting(ini, QString::fromLatin1(c.computer), QString::fromLatin1(c.user), [&] {
        asked = true;
        return c.answer;
    });
    EXPECT_EQ(s.language, c.language) << c.name;
    EXPECT_EQ(s.mode, c.mode) << c.name;
    EXPECT_EQ(s.selectLanguage, c.select) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
}

// Worked rows: Mode=save or 2 with No=2 still yields language 1, mode 2. Mode values match
// regardless of case, and "Translate " with a trailing blank still matches. The key
// No_<computer>_<user> overrides No, but a 0 there falls back to No. Blank names give the key
// No__.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageSettingTest,
    ::testing::Values(
        ModeCase{"no section", nullptr, "PC", "anna", AskAnswer::Dismissed, 1, 1, true, false},
        ModeCase{"save", "[Language]\nNo=2\nMode=save\n", "PC", "anna", AskAnswer::Dismissed, 1, 2, false, false},
        ModeCase{"2", "[Language]\nNo=2\nMode=2\n", "PC", "anna", AskAnswer::Dismissed, 1, 2, false, false},
        ModeCase{"translate with blanks", "[Language]\nNo=2\nMode=Translate \n", "PC", "anna", AskAnswer::Dismissed, 2, 1,
                 true, false},
        ModeCase{"ask dismissed", "[Language]\nNo=2\nMode=ASK\n", "PC", "anna", AskAnswer::Dismissed, 2, 2, false, true},
        ModeCase{"ask translate", "[Language]\nNo=2\nMode=3\n", "PC", "anna", AskAnswer::Translate, 2, 1, true, true},
        ModeCase{"ask save", "[Language]\nNo=2\nMode=ask\n", "PC", "anna", AskAnswer::SaveText, 1, 2, false, true},
        ModeCase{"unknown mode", "[Language]\nNo=2\nMode=x\n", "PC", "anna", AskAnswer::Dismissed, 1, 1, false, false},
        ModeCase{"per-user key overrides No", "[Language]\nNo=1\nNo_PC_anna=2\n", "PC", "anna", AskAnswer::Dismissed, 2, 1,
                 true, false},
        ModeCase{"per-user key 0 gives No", "[Language]\nNo=2\nNo_PC_anna=0\n", "PC", "anna", AskAnswer::Dismissed, 2, 1,
                 true, false},
        ModeCase{"blank names", "[Language]\nNo=1\nNo__=2\n", "", "", AskAnswer::Dismissed, 2, 1, true, false}));

TEST(StatusBar, DayAndDateInBothLanguagesAndTheClock)
{
    // The product's and the days' names come from the shipped language data.
    fixture::ShippedLanguage afrikaans(2);
    // The pair of dates checks that the Afrikaans day name follows the weekday: 13 December is
    // Sunday, 14 December is Monday.
    const QDate date(2026, 12, 14); // a Monday
    EXPECT_EQ(AppFrame::statusDateText(date, 1), QStringLiteral("Monday, December 14, 2026"));
    EXPECT_EQ(AppFrame::statusDateText(date, 2), QStringLiteral("Maandag, Desember 14, 2026"));
    EXPECT_EQ(AppFrame::statusDateText(QDate(2026, 12, 13), 2), QStringLiteral("Sondag, Desember 13, 2026"));
    EXPECT_EQ(AppFrame::statusTimeText(QTime(18, 5), 1), QStringLiteral("6:05 PM"));
    // The English clock is 12-hour with no leading zero, so 00:30 shows as 12:30 AM.
    EXPECT_EQ(AppFrame::statusTimeText(QTime(0, 30), 1), QStringLiteral("12:30 AM"));
    // Afrikaans: the 24-hour time, no English AM or PM.
    EXPECT_EQ(AppFrame::statusTimeText(QTime(18, 5), 2), QStringLiteral("18:05"));
    EXPECT_EQ(AppFrame::statusTimeText(QTime(0, 30), 2), QStringLiteral("00:30"));
    // The Afrikaans clock pads both the hour and the minute to two digits.
    EXPECT_EQ(AppFrame::statusTimeText(QTime(9, 7), 2), QStringLiteral("09:07"));
    // The title joins the product name for the language, the version 2.0a and the given text in
    // brackets.
    EXPECT_EQ(AppFrame::titleText(1, QStringLiteral("Demo Version")), QStringLiteral("Vesk Rainfall Records 2.0a [Demo Version]"));
    EXPECT_EQ(AppFrame::titleText(2, QStringLiteral("Plaas")), QStringLiteral("Vesk Reënvalrekords 2.0a [Plaas]"));
}
