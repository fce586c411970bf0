// The browser's global settings: what Save stores and gives the browse window, the separators
// refused, the edit-in-place values packed as bits, and the shipped texts of both windows.

#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "messages/messages.h"
#include "support/shippedtexts.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/window/globalsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Seeds three stored values before each test: separator ";", ArrowAction "24" and DeleteAction
// "1". dir is declared before a, so it exists when a is given its path, and it outlives a on
// destruction.
struct Attributes {
    Attributes()
    {
        a.INIT(QStringLiteral("browse"), dir.path());
        a.ADD(QStringLiteral("CSVSeparator"), QStringLiteral(";"));
        a.ADD(QStringLiteral("ArrowAction"), QStringLiteral("24"));
        a.ADD(QStringLiteral("DeleteAction"), QStringLiteral("1"));
    }
    QTemporaryDir dir;
    PROATTRIBUTECLASS a;
};

} // namespace

TEST(GlobalSettings, SaveStoresChangesAndGivesTheWindowItsSeparator)
{
    struct Case {
        const char *typed;
        const char *windowGets;
        bool message;
    } cases[] = {{";", "!", false}, // unchanged: the window keeps what it has
                 {"|", "|", false},
                 {"", "!", false}}; // blank: the window's own
    // The stored CSVSeparator always becomes what was typed, even when blank. What the window
    // receives differs: a typed value equal to the stored ";", or a blank one, leaves the window
    // with its own "!", while "|" is passed on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        vsk::RecordingMessages ui;
        Attributes at;
        GlobalSettings s(at.a, 1, 1, QStringLiteral("!"));
        EXPECT_EQ(s.separator, QStringLiteral(";"));
        s.separator = QString::fromLatin1(c.typed);
        GlobalSettings::Saved saved;
        ASSERT_TRUE(s.save(&saved));
        EXPECT_EQ(saved.separator, QString::fromLatin1(c.windowGets));
        EXPECT_EQ(at.a.VALUE(QStringLiteral("CSVSeparator")), QString::fromLatin1(c.typed));
        EXPECT_EQ(ui.shown.size(), c.message ? 1u : 0u);
    }
    // A window without a separator of its own gets "," and is told.
    vsk::RecordingMessages ui;
    Attributes at;
    // An empty fourth argument means the window has no separator of its own. A blank save then
    // falls back to "," and says so with one message.
    GlobalSettings s(at.a, 1, 1, QString());
    s.separator.clear();
    GlobalSettings::Saved saved;
    ASSERT_TRUE(s.save(&saved));
    EXPECT_EQ(saved.separator, QStringLiteral(","));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Blank SELF.CSVSeparator"));
}

TEST(GlobalSettings, SeparatorsThatBreakCsvAreRefused)
{
    // A quote, or a carriage return or line feed even after other characters, is refused. save
    // returns false after one message and stores nothing, not even the wildcards set alongside.
    for (const char *bad : {"\"", "a\r", "\n"}) {
        vsk::RecordingMessages ui;
        Attributes at;
        GlobalSettings s(at.a, 1, 1, QStringLiteral(","));
        s.separator = QString::fromLatin1(bad);
        s.wildcards = QStringLiteral("Plek*");
        GlobalSettings::Saved saved;
        EXPECT_FALSE(s.save(&saved));
        EXPECT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(at.a.VALUE(QStringLiteral("CSVSeparator")), QStringLiteral(";"));
        EXPECT_EQ(at.a.VALUE(QStringLiteral("DisableColumns")), QString());
    }
}

TEST(GlobalSettings, FilterMethodEditModeAndEipValues)
{
    vsk::RecordingMessages ui;
    // Whichever of 0, 1 or 3 is passed as the second argument, filterMethod comes out as 1.
    for (int method : {0, 1, 3}) {
        Attributes other;
        EXPECT_EQ(GlobalSettings(other.a, method, 1, QStringLiteral(",")).filterMethod, 1) << method;
    }
    Attributes at;
    GlobalSettings s(at.a, 1, 1, QStringLiteral(","));
    // Both arrow retain flags come from the seeded ArrowAction "24".
    EXPECT_TRUE(s.eip.arrowRetain);
    EXPECT_TRUE(s.eip.arrowRetainColumn);
    s.filterMethod = 2;
    s.editMode = 0;
    s.wildcards = QStringLiteral("Plek*|*No");
    s.eip.arrowSave = 2; // never, remain editing, retain column
    s.eip.tabSave = 4;
    s.eip.tabRetain = true;
    s.eip.deleteAction = 4;
    GlobalSettings::Saved saved;
    ASSERT_TRUE(s.save(&saved));
    EXPECT_TRUE(saved.filterMethodChanged && saved.editModeChanged && saved.wildcardsChanged);
    // With arrowSave set to 2, the seeded 24 is stored as 26. unpack below reads 26 back as
    // arrowSave 2 with both retain flags, and arrowAction() gives 26 again.
    EXPECT_EQ(at.a.VALUE(QStringLiteral("ArrowAction")), QStringLiteral("26"));
    EXPECT_EQ(at.a.VALUE(QStringLiteral("TabAction")), QStringLiteral("12"));
    EXPECT_EQ(at.a.VALUE(QStringLiteral("DeleteAction")), QStringLiteral("4"));
    EXPECT_EQ(at.a.VALUE(QStringLiteral("FilterMethod")), QStringLiteral("2"));
    EXPECT_EQ(at.a.VALUE(QStringLiteral("AskProcedure")), QStringLiteral("0"));
    EXPECT_EQ(at.a.VALUE(QStringLiteral("DisableColumns")), QStringLiteral("Plek*|*No"));
    // Read back from the file.
    PROATTRIBUTECLASS again;
    // A second object over the same name and directory proves that save wrote the file, not only
    // the value held in memory.
    again.INIT(QStringLiteral("browse"), at.dir.path());
    again.LOAD();
    EXPECT_EQ(again.VALUE(QStringLiteral("ArrowAction")), QStringLiteral("26"));
    const EipSettings e = EipSettings::unpack(26, 12, 26, 4, 9, 2);
    EXPECT_EQ(e.arrowSave, 2);
    EXPECT_TRUE(e.arrowRetain && e.arrowRetainColumn && e.tabRetain);
    EXPECT_EQ(e.arrowAction(), 26);
}

TEST(GlobalSettingsWindowTest, ConfigureEipOnlyInEditInPlaceAndSaveTakesTheControls)
{
    vsk::RecordingMessages ui;
    Attributes at;
    GlobalSettings s(at.a, 1, 1, QStringLiteral(","));
    GlobalSettingsWindow w(s);
    // The configure button shows only while the edit-in-place choice is checked, and it hides
    // again when the form choice is taken.
    EXPECT_TRUE(w.configureButton()->isHidden());
    w.eipChoice()->setChecked(true);
    EXPECT_FALSE(w.configureButton()->isHidden());
    w.formChoice()->setChecked(true);
    EXPECT_TRUE(w.configureButton()->isHidden());
    w.separatorEntry()->setText(QStringLiteral("\""));
    // A quote as separator is refused, so the dialog's result stays 0. The next save, with "#", is
    // accepted and stored.
    w.takeSave();
    EXPECT_EQ(w.result(), 0); // refused: the window stays
    w.separatorEntry()->setText(QStringLiteral("#"));
    w.takeSave();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(at.a.VALUE(QStringLiteral("CSVSeparator")), QStringLiteral("#"));
}

TEST(GlobalSettingsTexts, ShippedTextsMatchTheWindows)
{
    vsk::RecordingMessages ui;
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    Attributes at;
    GlobalSettings s(at.a, 1, 1, QStringLiteral(","));
    GlobalSettingsWindow w(s);
    EipSettingsWindow e(s.eip);
    const std::tuple<const char *, const char *, vsk::ControlList *> windows[] = {
        {"GlobalSettings", "Window", &w.controls()}, {"ConfigureEIP", "EIPSettingWindow", &e.controls()}};
    for (const auto &[procedure, structure, controls] : windows) {
        ASSERT_NO_FATAL_FAILURE(fixture::expectShippedWindow(source, QStringLiteral("KDL01"), QString::fromLatin1(procedure),
                                                             QString::fromLatin1(structure), *controls));
    }
}

TEST(GlobalSettingsWindowTest, BothWindowsTakeTheBrowseWindowsDesignedFont)
{
    vsk::RecordingMessages ui;
    Attributes at;
    QTemporaryDir cwd;
    const QString previous = QDir::currentPath();
    // The working directory is moved to an empty temporary one, so any file the windows wrote
    // there would show in the check at the end.
    QDir::setCurrent(cwd.path());
    GlobalSettings s(at.a, 1, 0, QStringLiteral(","));
    GlobalSettingsWindow w(s, nullptr, QStringLiteral("DejaVu Serif"), 17);
    EipSettingsWindow e(s.eip, nullptr, QStringLiteral("DejaVu Serif"), 17);
    for (const QWidget *window : {static_cast<const QWidget *>(&w), static_cast<const QWidget *>(&e)}) {
        EXPECT_EQ(window->font().family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(window->font().pointSize(), 17);
    }
    EXPECT_EQ(w.configureButton()->font().pointSize(), 17);
    EXPECT_EQ(w.fontObject().FONTSIZE, 17);
    EXPECT_EQ(e.fontObject().FONTSIZE, 17);
    // Given a font, the windows neither read nor write a font list.
    EXPECT_EQ(w.fontObject().ATTRIBUTEINITIALIZED, 0);
    EXPECT_TRUE(QDir(cwd.path()).entryList(QDir::Files).isEmpty());
    // The old directory is restored last. Every check before it is an EXPECT, so this line runs
    // even when one of them fails.
    QDir::setCurrent(previous);
}
