/*
 * Tests the settings-file helpers: the builders of the program-copy, data-copy, language and VESK
 * file names, and the readers and writers of their sections. Each test works in a fresh temporary
 * folder holding prog and data subfolders. It uses put to lay down exact INI bytes where a given
 * file is needed, then calls the readers and writers against it. Readers are checked for their
 * defaults on missing files and for trimming and cutting values to fixed lengths; writers are
 * checked for the order of their keys. The current folder is saved before each test and restored
 * after it, since the VESK names are relative to it.
 */
#include "datalib/settingsfiles.h"
#include "ini/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vsk;
using namespace vsk::settings;

namespace {

class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("prog"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("data"));
        m_prog = m_dir.filePath("prog");
        m_data = m_dir.filePath("data");
        // One test moves the current folder with QDir::setCurrent, so it is saved here and
        // restored in TearDown to keep later tests from inheriting it.
        m_savedCurrent = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(m_savedCurrent); }

    // Writes raw bytes so a test controls the exact spelling of file, section and key names.
    void put(const QString &file, const QByteArray &bytes) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    QString m_prog;
    QString m_data;
    QString m_savedCurrent;
};

TEST_F(SettingsFilesTest, FileNames)
{
    // Trailing blanks are dropped from the folder before the backslash and file name are added.
    EXPECT_EQ(programCopyFile("C:\\PROG   "), "C:\\PROG\\Tolma.Ini");
    EXPECT_EQ(languageFile("C:\\PROG"), "C:\\PROG\\Tolma.ini");
    EXPECT_EQ(dataCopyFile("D:\\RAIN  "), "D:\\RAIN\\Tolma.Ini");
    // A folder that already ends in a separator gets no second one, and forward slashes are kept
    // as given.
    EXPECT_EQ(dataCopyFile("D:\\RAIN\\"), "D:\\RAIN\\Tolma.Ini");
    EXPECT_EQ(dataCopyFile("/data/rain/"), "/data/rain/Tolma.Ini");
    // The VESK names point into the current folder.
    EXPECT_EQ(veskIni(), ".\\VESK.INI");
    EXPECT_EQ(veskBackIni(), ".\\VESKBACK.INI");
    EXPECT_EQ(veskConvIni(), ".\\VESKCONV.INI");
}

TEST_F(SettingsFilesTest, ProgramCopyMissingGivesTheDefaults)
{
    // No file exists, so every reader falls back to its default; the last check shows none of the
    // reads creates a file.
    const QString file = programCopyFile(m_prog);
    EXPECT_EQ(dataSetName(file), "Demo Version");
    EXPECT_EQ(lastUsed(file), 1);
    EXPECT_EQ(backupStem(file), "QzSys");
    EXPECT_EQ(dataDrive(file, "/here"), "/here");
    EXPECT_EQ(userLanguage(languageFile(m_prog), "PC", "jan"), 0);
    EXPECT_EQ(defaultLanguage(languageFile(m_prog)), 1);
    EXPECT_EQ(languageModeText(languageFile(m_prog)), "1");
    EXPECT_TRUE(QDir(m_prog).entryList(QDir::Files).isEmpty());
}

TEST_F(SettingsFilesTest, FirstStartActivationAndExit)
{
    const QString userFile = programCopyFile(m_prog);
    const QString langFile = languageFile(m_prog);

    ASSERT_TRUE(writeProg(userFile));
    ASSERT_TRUE(writeUserLanguage(langFile, "PC  ", "jan ", 2));
    // The name and folder are padded with blanks to show they are trimmed on write.
    ASSERT_TRUE(writeActiveDataSet(userFile, "A name longer than twenty-five characters   ",
                                   m_data + "   ", 4));

    // The two spellings name one file, created in the first writer's spelling.
    EXPECT_EQ(QDir(m_prog).entryList(QDir::Files), QStringList({"Tolma.Ini"}));
    // Keys in USER appear in the order they were written.
    EXPECT_EQ(profileKeys(userFile, "USER"),
              QStringList({"Prog", "Name", "Datadrive", "LastUsed"}));
    // The language key is built from the trimmed host and user names.
    EXPECT_EQ(profileString(userFile, "Language", "No_PC_jan"), "2");

    // The name is cut to its first 25 characters.
    EXPECT_EQ(dataSetName(userFile), "A name longer than twenty");
    EXPECT_EQ(dataDrive(userFile), m_data);
    EXPECT_EQ(lastUsed(userFile), 4);
    // Once Prog is written the stem is "Vesk" instead of the missing-file "QzSys".
    EXPECT_EQ(backupStem(userFile), "Vesk");
    EXPECT_EQ(userLanguage(langFile, "PC", "jan"), 2);
}

TEST_F(SettingsFilesTest, LanguagePerUserAndDefault)
{
    const QString file = languageFile(m_prog);
    // File, section and key are written in lower case and are still found.
    put(m_prog + "/tolma.ini", "[language]\nno=2\nNO_PC_ANNA=1\n");
    EXPECT_EQ(userLanguage(file, "PC", "anna"), 1);  // her own key wins
    EXPECT_EQ(userLanguage(file, "PC", "jan"), 0);   // none of his own
    EXPECT_EQ(defaultLanguage(file), 2);             // so "No" serves him
    // Empty names still give the prefix and both separators.
    EXPECT_EQ(userLanguageKey("", ""), "No__");
    // Names holding what a key cannot carry still make one key, written and read back.
    EXPECT_EQ(userLanguageKey("PC=1 ", "[a]\nb;"), "No_PC_1__a__b_");
    // Writing and reading under the odd names go through the same cleaned key.
    ASSERT_TRUE(writeUserLanguage(file, "PC=1", "[a]\nb", 2));
    EXPECT_EQ(userLanguage(file, "PC=1", "[a]\nb"), 2);
    ASSERT_TRUE(writeDefaultLanguage(file, 1));
    EXPECT_EQ(defaultLanguage(file), 1);
}

TEST_F(SettingsFilesTest, LanguageModes)
{
    struct Case {
        const char *text;
        LanguageMode mode;
    };
    // Words compare without regard to case and with trailing blanks ignored, and digits 1 to 3 map
    // to the three modes. Anything else, the empty text included, is Other.
    const Case cases[] = {
        {"1", LanguageMode::Translate},  {"Translate ", LanguageMode::Translate},
        {"TRANSLATE", LanguageMode::Translate}, {"save", LanguageMode::Save},
        {"2", LanguageMode::Save},       {"Ask", LanguageMode::Ask},
        {"3", LanguageMode::Ask},        {"x", LanguageMode::Other},
        {"", LanguageMode::Other},       {"4", LanguageMode::Other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseLanguageMode(c.text), c.mode);
    }
    const QString file = languageFile(m_prog);
    // Dropping the last ten characters removes "/Tolma.ini", so the file is written beside it
    // under that name. The blanks around "save" are ignored.
    put(file.left(file.size() - 10) + "/Tolma.ini", "[Language]\nMode = save \n");
    EXPECT_EQ(parseLanguageMode(languageModeText(file)), LanguageMode::Save);
}

TEST_F(SettingsFilesTest, BackupStemUsesSevenCharacters)
{
    const QString file = programCopyFile(m_prog);
    put(m_prog + "/Tolma.Ini", "[USER]\nProg=VeskLongStem\n");
    // Only the first seven characters of Prog are used.
    EXPECT_EQ(backupStem(file), "VeskLon");
}

TEST_F(SettingsFilesTest, DataCopyKeysInTheirOrder)
{
    const QString file = dataCopyFile(m_data + "/");
    DataSetSpecs specs;
    // Path and User are padded to test trimming; Add1 and PCode are longer than stored to test
    // cutting.
    specs.path = m_prog + "  ";
    specs.user = "Rain Farm  ";
    specs.add1 = "1 Long Road in a very long town name";
    specs.add2 = "Suburb";
    specs.add3 = "";
    specs.pCode = "0123456789ABCDEF";
    specs.telephone = "012 345 6789";
    specs.cell = "082 000 0000";
    specs.faxnumber = "012 345 6780";
    specs.vatNo = "4123456789";
    ASSERT_TRUE(writeDataSetSpecs(file, specs));
    EXPECT_EQ(dataSetVersion(file), "1"); // no "Version" yet: VeskConv would run
    // While Version is missing, "1" does not match "2.0a".
    EXPECT_FALSE(sameVersion(dataSetVersion(file), "2.0a"));
    ASSERT_TRUE(writeDataSetVersion(file, "2.0a"));

    // Keys appear as written, with Version appended last by its separate write.
    EXPECT_EQ(profileKeys(file, "Specs"),
              QStringList({"Path", "User", "Add1", "Add2", "Add3", "PCode", "Telephone", "Cell",
                           "Faxnumber", "VATNo", "Version"}));
    EXPECT_EQ(specsPath(file), m_prog);
    EXPECT_EQ(profileString(file, "specs", "User"), "Rain Farm");
    // Add1 is cut to 25 characters and PCode to 12; section names match in any case.
    EXPECT_EQ(profileString(file, "SPECS", "Add1"), "1 Long Road in a very lon");
    EXPECT_EQ(profileString(file, "SPECS", "PCode"), "0123456789AB");
    // Add3 was written empty, so the stored empty value wins over the fallback "missing".
    EXPECT_EQ(profileString(file, "SPECS", "Add3", "missing"), "");
    // sameVersion ignores case and trailing blanks.
    EXPECT_TRUE(sameVersion(dataSetVersion(file), "2.0A  "));
}

TEST_F(SettingsFilesTest, DataCopyReadersDefaults)
{
    const QString file = dataCopyFile(m_data);
    // A missing path reads as "1" without a default, else as the default given.
    EXPECT_EQ(specsPath(file), "1");
    EXPECT_EQ(specsPath(file, m_data), m_data);
    put(m_data + "/tolma.ini", "[Specs]\nVersion=2.0a-extra\n");
    // Version is read as its first five characters.
    EXPECT_EQ(dataSetVersion(file), "2.0a-");
}

TEST_F(SettingsFilesTest, AnyFontFromVeskIniOfTheCurrentFolder)
{
    AnyFontSettings defaults;
    // veskIni names a file in the current folder, so moving there makes the file put below the one
    // that is read.
    ASSERT_TRUE(QDir::setCurrent(m_prog));
    // With no file, the result carries the defaults: an empty name, -1 size and 0 disable.
    AnyFontSettings none = readAnyFont(veskIni(), defaults);
    EXPECT_EQ(none.fontName, "");
    EXPECT_EQ(none.fontSize, -1);
    EXPECT_EQ(none.disable, 0);

    put(m_prog + "/vesk.ini",
        "[anyfont]\nFontName=A font name longer than thirty-one chars\nFontSize=10\n"
        "FontStyle=700\nDisable=1\n");
    const AnyFontSettings font = readAnyFont(veskIni(), defaults);
    // The font name is cut to 31 characters, and keys absent from the file stay at -1.
    EXPECT_EQ(font.fontName, "A font name longer than thirty-");
    EXPECT_EQ(font.fontSize, 10);
    EXPECT_EQ(font.fontColor, -1);
    EXPECT_EQ(font.fontStyle, 700);
    EXPECT_EQ(font.fontCharset, -1);
    EXPECT_EQ(font.disable, 1);
}

TEST_F(SettingsFilesTest, WriteIntoAMissingDataFolderFails)
{
    // The write fails rather than creating the folder.
    EXPECT_FALSE(writeDataSetVersion(dataCopyFile(m_dir.filePath("never-made")), "2.0a"));
    EXPECT_FALSE(QDir(m_dir.filePath("never-made")).exists());
}

} // namespace

int main(int argc, char **argv)
{
    // A Qt application object exists for the whole run, before any test starts.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
