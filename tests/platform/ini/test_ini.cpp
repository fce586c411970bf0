/*
 * Checks the settings-file layer against files in a fresh temporary folder. It reads sections and
 * keys without regard to the case of names or file names, and applies the value, integer and
 * structure rules. It edits files byte for byte, refuses or fails writes while keeping the old
 * file, and loses nothing when several writers run at once. The later tests drive INICLASS, which
 * keeps plain values, window places and row lists under one file name. Several tests change the
 * current folder, so the fixture saves it in SetUp and restores it in TearDown. main calls
 * useScreenSized with 1280 by 1024 before it creates the QApplication.
 */
#include "ini/iniclass.h"
#include "ini/inifile.h"
#include "support/screen.h"
#include "window/windowplace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vsk;

namespace {

// Each test gets its own QTemporaryDir, which is removed along with the fixture, so files written
// by one test never reach another.
class IniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A temporary folder that could not be made stops the test here, before any helper builds
        // a path inside it.
        ASSERT_TRUE(m_dir.isValid());
        // The folder is saved because the relative-name tests switch into subfolders. TearDown
        // puts it back, so later tests resolve relative names from the same place.
        m_savedCurrent = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(m_savedCurrent); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Writes the bytes as given, with no line-end translation, and replaces any earlier file of
    // that name. A failed open aborts only this helper; the calling test carries on.
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Returns the text <missing> instead of an empty array when the file cannot be opened, so a
    // missing file never compares equal to an empty one.
    QByteArray get(const QString &name) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return file.readAll();
    }

    // Lists every entry of the temporary folder, hidden ones included and sorted by name, so a
    // leftover temporary file or a second spelling of a settings file shows up in the comparison.
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                            QDir::Name);
    }

    QTemporaryDir m_dir;
    QString m_savedCurrent;
};

// ---- reading ------------------------------------------------------------------------------

TEST_F(IniTest, NamesMatchWithoutRegardToCase)
{
    // The file has mixed-case names, CRLF line ends, a leading comment line and spaces around one
    // equals sign.
    put("Tolma.Ini", "; shared settings\r\n[USER]\r\nName=Rain Farm\r\n[Language]\r\nNo_PC_jan = 2\r\n");
    struct Case {
        const char *file;
        const char *section;
        const char *key;
        const char *expected;
    };
    // Each row spells the file, section and key in another case, and one row pads section and key
    // with spaces; every row must find the same value.
    const Case cases[] = {
        {"Tolma.Ini", "USER", "Name", "Rain Farm"},
        {"tolma.ini", "user", "NAME", "Rain Farm"},
        {"TOLMA.INI", "User", "nAmE", "Rain Farm"},
        {"Tolma.ini", " USER ", " Name ", "Rain Farm"},
        {"Tolma.ini", "language", "NO_pc_JAN", "2"},
        {"Tolma.ini", "LANGUAGE", "No_PC_Jan", "2"},
    };
    for (const Case &c : cases) {
        // Labels a failure with the row it came from, since one loop pass makes two checks.
        SCOPED_TRACE(QString("%1 [%2] %3").arg(c.file, c.section, c.key).toStdString());
        EXPECT_EQ(profileString(path(c.file), c.section, c.key, "dflt"), QString(c.expected));
        // "\" separates folders as "/" does.
        const QString backslashed = QDir::toNativeSeparators(m_dir.path()) + "\\" + c.file;
        // On this POSIX platform toNativeSeparators keeps the slashes, so only the separator
        // before the file name is a backslash.
        EXPECT_EQ(profileString(backslashed, c.section, c.key, "dflt"), QString(c.expected));
    }
}

TEST_F(IniTest, MissingFileSectionOrKeyGivesTheDefault)
{
    // Empty= makes a key that is present with an empty value, which the checks below tell apart
    // from a missing key.
    put("a.ini", "[S]\nK=v\nEmpty=\n");
    EXPECT_EQ(profileString(path("none.ini"), "S", "K", "d"), "d");
    EXPECT_EQ(profileString(path("a.ini"), "T", "K", "d"), "d");
    EXPECT_EQ(profileString(path("a.ini"), "S", "L", "d"), "d");
    // Without a default argument the fallback is a null QString, not an empty one.
    EXPECT_TRUE(profileString(path("a.ini"), "S", "L").isNull());
    EXPECT_TRUE(profileString(path("nofolder/a.ini"), "S", "K").isNull());
    // A null file name is treated like a missing file and gives null, not an error.
    EXPECT_TRUE(profileString(QString(), "S", "K").isNull());

    // A key that is there but empty is not missing.
    const QString empty = profileString(path("a.ini"), "S", "Empty", "d");
    EXPECT_TRUE(empty.isEmpty());
    // Empty but not null: the key was found.
    EXPECT_FALSE(empty.isNull());

    // A folder of that name is no settings file.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dir.ini"));
    // dir.ini now exists as a folder, and reading it still falls back to the default.
    EXPECT_EQ(profileString(path("dir.ini"), "S", "K", "d"), "d");
}

TEST_F(IniTest, ValuesAreReadAsWindowsReadsThem)
{
    struct Case {
        const char *line;
        const char *expected;
    };
    // Spaces and tabs around key and value are trimmed. One pair of matching outer quotes is
    // stripped and the spaces inside it are kept. An unmatched quote stays, and so do inner
    // quotes: a" and "b keeps both of them. Only the first equals sign splits key from value, and
    // a semicolon after it belongs to the value. The last two rows give the same ü, once from
    // UTF-8 and once from a single Latin-1 byte.
    const Case cases[] = {
        {"K=plain", "plain"},
        {"K =  spaced out\t ", "spaced out"},
        {"  K=indented key", "indented key"},
        {"K=a=b", "a=b"},
        {"K=\"quoted  \"", "quoted  "},
        {"K='single'", "single"},
        {"K=\"unbalanced", "\"unbalanced"},
        {"K=\"a\" and \"b\"", "a\" and \"b"},
        {"K=; not a comment", "; not a comment"},
        {"K=M\xC3\xBChle", "M\u00fchle"},   // UTF-8
        {"K=M\xFChle", "M\u00fchle"},       // Latin-1 from an older file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The file is rewritten on every pass, so each row is read from a file holding just that
        // line.
        put("v.ini", QByteArray("[S]\r\n") + c.line + "\r\n");
        EXPECT_EQ(profileString(path("v.ini"), "S", "K"), QString::fromUtf8(c.expected));
    }
}

TEST_F(IniTest, StructureRules)
{
    // The file opens with a UTF-8 byte order mark, which must not spoil the first line. The key
    // before any section cannot be reached even with an empty section name, and comment lines and
    // lines without an equals sign are skipped. Of two keys that differ only in case, the first
    // wins. A header without its closing bracket still opens a section named Open.
    put("s.ini",
        "\xEF\xBB\xBF"
        "Orphan=before any section\n"
        "[First]\n"
        ";K=commented out\n"
        "no equals sign here\n"
        "K=one\n"
        "k=two\n"
        "[ Second ]\n"
        "X=1\n"
        "[first]\n"
        "K=three\n"
        "Extra=4\n"
        "[Open\n"
        "Y=5\n");
    const QString f = path("s.ini");
    EXPECT_EQ(profileString(f, "First", "K"), "one"); // first key, first section win
    // Extra sits only in the repeated [first] section, which lookups never reach, because the
    // first section of a name wins.
    EXPECT_EQ(profileString(f, "First", "Extra", "missing"), "missing");
    EXPECT_EQ(profileString(f, "Second", "X"), "1");
    EXPECT_EQ(profileString(f, "Open", "Y"), "5");
    EXPECT_EQ(profileString(f, "", "Orphan", "none"), "none");
    // Each section is listed once, in file order. The spaces around Second are trimmed, and the
    // repeated [first] adds no entry.
    EXPECT_EQ(profileSections(f), QStringList({"First", "Second", "Open"}));
    // Only K is listed: the commented and equals-less lines are skipped, the lowercase k counts as
    // the same key, and the keys of the repeated [first] are not included.
    EXPECT_EQ(profileKeys(f, "FIRST"), QStringList({"K"}));
    EXPECT_TRUE(profileKeys(f, "Nope").isEmpty());
    // A missing file gives an empty list rather than failing.
    EXPECT_TRUE(profileSections(path("none.ini")).isEmpty());
}

TEST_F(IniTest, IntegersFollowTheWindowsRule)
{
    struct Case {
        const char *value; // nullptr: key missing
        int expected;
    };
    // The number is read from the front of the text. Leading spaces and a sign are allowed, and
    // reading stops at the first non-digit: 12abc gives 12 and 1.9 gives 1. A 0x prefix reads
    // hexadecimal, so 0x1F gives 31. Values out of range clamp to INT_MIN or INT_MAX, and text
    // with no leading number gives 0. Only a missing key or an empty value gives the default 42.
    const Case cases[] = {
        {"7", 7},
        {" 7 ", 7},
        {"-1", -1},
        {"+5", 5},
        {"x", 0},
        {"12abc", 12},
        {"1.9", 1},
        {"0x1F", 31},
        {"0x", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"", 42},
        {nullptr, 42},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        put("n.ini", c.value ? QByteArray("[S]\nN=") + c.value + "\n" : QByteArray("[S]\n"));
        // Section and key are asked for in lowercase against S and N, so the case-blind lookup
        // holds for integers too.
        EXPECT_EQ(profileInt(path("n.ini"), "s", "n", 42), c.expected);
    }
}

// ---- writing ------------------------------------------------------------------------------

TEST_F(IniTest, ReplacingAKeyKeepsEveryOtherByte)
{
    // The file mixes CRLF ends, comments, padded spaces around a key, a line without an equals
    // sign, and a last line with no line end. Each step below patches the expected bytes by hand,
    // so any other change to the file fails the test.
    const QByteArray before = "; Settings of the program\r\n"
                              "\r\n"
                              "[USER]\r\n"
                              "   Name  =  Old Farm\r\n"
                              "; the folder of the data\r\n"
                              "Datadrive=/data/one\r\n"
                              "a line without equals\r\n"
                              "\r\n"
                              "; language keys follow\r\n"
                              "[Language]\r\n"
                              "No=1";
    put("Tolma.Ini", before);
    // Written through a lowercase file name, section and key. Only the value text changes; the
    // spaces around the equals sign in the file stay as they were.
    ASSERT_TRUE(writeProfileString(path("tolma.ini"), "user", "NAME", "New Farm"));
    QByteArray expected = before;
    expected.replace("Old Farm", "New Farm");
    EXPECT_EQ(get("Tolma.Ini"), expected);
    // Writing through tolma.ini must update the existing Tolma.Ini rather than create a file with
    // the new spelling.
    EXPECT_EQ(entries(), QStringList({"Tolma.Ini"})); // no second file in another spelling

    // A new key of an existing section follows its last key, before the next section's comment.
    ASSERT_TRUE(writeProfileString(path("Tolma.Ini"), "USER", "LastUsed", "3"));
    // LastUsed goes right after Datadrive, the last key line of USER, ahead of the line without an
    // equals sign and the comment before [Language].
    expected.replace("Datadrive=/data/one\r\n", "Datadrive=/data/one\r\nLastUsed=3\r\n");
    EXPECT_EQ(get("Tolma.Ini"), expected);

    // A key of the last section, whose line has no line end yet.
    ASSERT_TRUE(writeProfileString(path("Tolma.Ini"), "Language", "Mode", "ASK"));
    // The file ended in No=1 with no line end, so the write first adds CRLF and then the new line
    // with its own CRLF.
    expected += "\r\nMode=ASK\r\n";
    EXPECT_EQ(get("Tolma.Ini"), expected);

    // A new section goes at the end, in the file's own line ends.
    ASSERT_TRUE(writeProfileString(path("Tolma.Ini"), "SPECS", "Version", "2.0a"));
    // The file uses CRLF, so the new section gets a blank line, its header and its key, all ended
    // with CRLF.
    expected += "\r\n[SPECS]\r\nVersion=2.0a\r\n";
    EXPECT_EQ(get("Tolma.Ini"), expected);

    EXPECT_EQ(profileString(path("Tolma.Ini"), "USER", "Name"), "New Farm");
    EXPECT_EQ(profileString(path("Tolma.Ini"), "Language", "No"), "1");

    // Writing the value a key already has leaves the file alone.
    ASSERT_TRUE(writeProfileString(path("Tolma.Ini"), "SPECS", "Version", "2.0a"));
    // The bytes are still exactly the expected ones after the repeated write.
    EXPECT_EQ(get("Tolma.Ini"), expected);
}

TEST_F(IniTest, WritingCreatesTheFileInTheGivenSpelling)
{
    // No file exists yet; it is created under the spelling given here.
    ASSERT_TRUE(writeProfileString(path("Tolma.Ini"), "USER", "Prog", "Vesk"));
    // The all-capitals name reaches the file just made instead of creating a second one.
    ASSERT_TRUE(writeProfileString(path("TOLMA.INI"), "Language", "No_PC_jan", "2"));
    EXPECT_EQ(entries(), QStringList({"Tolma.Ini"}));
    // A new file uses LF ends, and a section added after another is preceded by a blank line.
    EXPECT_EQ(get("Tolma.Ini"), QByteArray("[USER]\nProg=Vesk\n\n[Language]\nNo_PC_jan=2\n"));
    // No temporary file is left behind.
    ASSERT_TRUE(writeProfileString(path("Tolma.Ini"), "USER", "Prog", "Other"));
    EXPECT_EQ(entries(), QStringList({"Tolma.Ini"}));
}

TEST_F(IniTest, WritesThatWouldBreakTheFileAreRefused)
{
    const QByteArray before = "[S]\nK=v\n";
    put("r.ini", before);
    struct Case {
        const char *section;
        const char *key;
        const char *value;
    };
    // Each row would put a line end into the file, or a key starting with '[' or ';', or a key
    // holding '='. Others give a section name that closes or breaks its header, an empty section,
    // or a key of only a space. Every one must be refused.
    const Case cases[] = {
        {"S", "K", "two\nlines"},   {"S", "K", "cr\r"},         {"S", "K=", "v"},
        {"S", "[K", "v"},           {"S", ";K", "v"},           {"S]", "K", "v"},
        {"S\n[T", "K", "v"},        {"", "K", "v"},             {"S", " ", "v"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1/%2/%3").arg(c.section, c.key, c.value).toStdString());
        // The file is compared after each refusal, so no row may leave a partial write behind.
        EXPECT_FALSE(writeProfileString(path("r.ini"), c.section, c.key, c.value));
        EXPECT_EQ(get("r.ini"), before);
    }
}

TEST_F(IniTest, AWriteOnAFullDiskFailsAndKeepsTheOldFile)
{
    // With the 200 semicolons the file is larger than the 128-byte limit set in the child, so a
    // full rewrite cannot succeed there.
    const QByteArray before = "[Vesk]\r\nDataPath=C:\\PROG\\DATA001\r\n" + QByteArray(200, ';') + "\r\n";
    put(QStringLiteral("Tolma.Ini"), before);
    // A child process that may not write files past 128 bytes, as on a full disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored so that crossing the size limit makes the write fail with an error
        // instead of killing the child. The child then reports writeProfileString's result through
        // _exit, 0 for true and 1 for false, skipping the rest of the test run in that process.
        const struct rlimit limit = {128, 128};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(writeProfileString(path(QStringLiteral("Tolma.Ini")), QStringLiteral("Vesk"), QStringLiteral("User"),
                                        QStringLiteral("Demo"))
                    ? 0
                    : 1);
    }
    int status = 0;
    // The parent waits for this child only, then requires a normal exit with status 1, so the
    // write reported failure.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    QFile file(path(QStringLiteral("Tolma.Ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old bytes must survive the failed write whole.
    EXPECT_EQ(file.readAll(), before);
    // Only the settings file is left in the folder: no temporary or partial file from the child
    // remains.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tolma.Ini")});
}

TEST_F(IniTest, DeletingAKey)
{
    put("d.ini", "[A]\nK=1\nL=2\n[B]\nK=3\n");
    // Deleting through an upper-case file name and lowercase section and key removes only the K of
    // [A]; the K of [B] stays.
    ASSERT_TRUE(deleteProfileKey(path("D.INI"), "a", "k"));
    EXPECT_EQ(get("d.ini"), QByteArray("[A]\nL=2\n[B]\nK=3\n"));
    // Nothing to delete: true, and nothing is created or touched.
    EXPECT_TRUE(deleteProfileKey(path("d.ini"), "A", "K"));
    // Deleting from a missing file still returns true, and the entries check below shows none.ini
    // was not created.
    EXPECT_TRUE(deleteProfileKey(path("none.ini"), "A", "K"));
    EXPECT_EQ(entries(), QStringList({"d.ini"}));
}

TEST_F(IniTest, RelativeNamesFollowTheCurrentFolder)
{
    // Two folders hold the same file name in different case, each with its own XPos, so which one
    // a relative name reaches is visible.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("prog"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("data"));
    put("prog/VESK.INI", "[Main]\nXPos=1\n");
    put("data/vesk.ini", "[Main]\nXPos=2\n");

    // A relative name with a backslash separator resolves against the current folder.
    ASSERT_TRUE(QDir::setCurrent(path("prog")));
    EXPECT_EQ(profileString(".\\VESK.INI", "Main", "XPos"), "1");
    // Canonical paths are compared, so only the file reached matters, not how the returned path is
    // written.
    EXPECT_EQ(QFileInfo(resolveFileNoCase(".\\vesk.ini")).canonicalFilePath(),
              QFileInfo(path("prog/VESK.INI")).canonicalFilePath());

    ASSERT_TRUE(QDir::setCurrent(path("data")));
    EXPECT_EQ(profileString(".\\VESK.INI", "Main", "XPos"), "2");
    // The write goes into the lowercase data/vesk.ini that already exists there.
    ASSERT_TRUE(writeProfileString(".\\VESK.INI", "Main", "YPos", "5"));
    EXPECT_EQ(get("data/vesk.ini"), QByteArray("[Main]\nXPos=2\nYPos=5\n"));
    // No VESK.INI was created beside vesk.ini, and prog's file keeps its bytes.
    EXPECT_EQ(QDir(path("data")).entryList(QDir::Files), QStringList({"vesk.ini"}));
    EXPECT_EQ(get("prog/VESK.INI"), QByteArray("[Main]\nXPos=1\n"));
}

TEST_F(IniTest, ResolvingAFileName)
{
    put("Tolma.Ini", "");
    const QString found = resolveFileNoCase(path("TOLMA.INI"));
    EXPECT_EQ(QFileInfo(found).fileName(), "Tolma.Ini");
    EXPECT_TRUE(QFileInfo(found).isAbsolute());
    // A name with no matching file comes back unchanged, relative and backslashed names included,
    // and a null name gives a null result.
    EXPECT_EQ(resolveFileNoCase(path("missing.ini")), path("missing.ini"));
    EXPECT_EQ(resolveFileNoCase("rel\\missing.ini"), "rel\\missing.ini");
    EXPECT_EQ(resolveFileNoCase(QString()), QString());

    // Two case variants: the exact spelling wins, else the first in sorted order.
    put("tolma.ini", "");
    // tolma.ini and Tolma.Ini each match their own exact spelling.
    EXPECT_EQ(QFileInfo(resolveFileNoCase(path("tolma.ini"))).fileName(), "tolma.ini");
    EXPECT_EQ(QFileInfo(resolveFileNoCase(path("Tolma.Ini"))).fileName(), "Tolma.Ini");
    // TOLMA.ini matches neither exactly, so the sorted order decides, and in that order Tolma.Ini
    // comes first.
    EXPECT_EQ(QFileInfo(resolveFileNoCase(path("TOLMA.ini"))).fileName(), "Tolma.Ini");
}

TEST_F(IniTest, AFailedWriteReportsFalseAndChangesNothing)
{
    // A folder that does not exist is not created.
    EXPECT_FALSE(writeProfileString(path("nodata/Tolma.Ini"), "SPECS", "Path", "/prog"));
    // The failed write did not create the missing folder on the way.
    EXPECT_FALSE(QFileInfo::exists(path("nodata")));

    // The name is a folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("Tolma.Ini/inside"));
    // A write through tolma.ini finds the folder by case-blind lookup and must fail, leaving it a
    // folder with its content intact.
    EXPECT_FALSE(writeProfileString(path("tolma.ini"), "SPECS", "Path", "/prog"));
    EXPECT_TRUE(QFileInfo(path("Tolma.Ini")).isDir());
    EXPECT_EQ(QDir(path("Tolma.Ini")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"inside"}));

}

TEST_F(IniTest, PermissionsThatStopAWriteLeaveTheFileAsItWas)
{
    // Permission bits do not stop root, so under root none of these writes could be refused.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root; the folder cases cover a failed write";

    // A folder that may not be written: the file keeps its bytes.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("ro"));
    const QByteArray before = "[SPECS]\r\nPath=/old\r\n";
    put("ro/Tolma.Ini", before);
    // The owner may list and enter the folder but not write to it, so no file can be made or
    // renamed there.
    QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(writeProfileString(path("ro/Tolma.Ini"), "SPECS", "Path", "/new"));
    // Write permission is restored before comparing, so the fixture can remove the folder
    // afterwards.
    QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(get("ro/Tolma.Ini"), before);

    // A read-only file in a folder that may be written.
    put("readonly.ini", before);
    // Only the owner's read bit is left on the file, while its folder stays writable, and the
    // write must still fail.
    QFile::setPermissions(path("readonly.ini"), QFile::ReadOwner);
    EXPECT_FALSE(writeProfileString(path("readonly.ini"), "SPECS", "Path", "/new"));
    EXPECT_EQ(get("readonly.ini"), before);

    // A file that cannot be read is never replaced.
    put("locked.ini", before);
    // Write-only: the current contents cannot be read, so writeProfileString must not build a new
    // file from nothing in its place.
    QFile::setPermissions(path("locked.ini"), QFile::WriteOwner);
    EXPECT_FALSE(writeProfileString(path("locked.ini"), "SPECS", "Path", "/new"));
    // Read permission is restored so get can compare the bytes.
    QFile::setPermissions(path("locked.ini"), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(get("locked.ini"), before);
}

TEST_F(IniTest, WritersOnSeveralThreadsLoseNothing)
{
    // Six threads each write 25 keys of their own to one file. After every write a thread rereads
    // its first key, which must still read 0, so a write that dropped another's key shows up
    // during the run.
    const QString file = path("shared.ini");
    constexpr int threads = 6;
    constexpr int keysEach = 25;
    // Atomic because several threads may clear it at once.
    std::atomic<bool> readsOk{true};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value so each worker keeps its own; everything else is
        // by reference and outlives the workers until they are joined.
        workers.emplace_back([&, t] {
            for (int k = 0; k < keysEach; ++k) {
                const QString key = QString("K%1_%2").arg(t).arg(k);
                if (!writeProfileString(file, "S", key, QString::number(k)))
                    readsOk = false;
                // Our own earlier keys must all still be there while others write.
                if (profileInt(file, "S", QString("K%1_0").arg(t), -1) != 0)
                    readsOk = false;
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_TRUE(readsOk);
    // 6 threads × 25 keys = 150 distinct keys, so any lost write lowers the count.
    EXPECT_EQ(profileKeys(file, "S").size(), threads * keysEach);
    // K3_24 is the last key thread 3 wrote, with value 24.
    EXPECT_EQ(profileInt(file, "S", "K3_24", -1), 24);
}

// ---- the settings manager -------------------------------------------------------------------

TEST_F(IniTest, ManagerValues)
{
    // A default-built INICLASS has no file: FETCH gives the default and UPDATE returns false
    // without writing anything.
    INICLASS ini;
    EXPECT_EQ(ini.FETCH("S", "K", "d"), "d"); // not initialised: defaults, no writes
    EXPECT_FALSE(ini.UPDATE("S", "K", "v"));

    // INIT attaches a file that does not exist yet; the first UPDATE creates it.
    ini.INIT(path("Vesk.ini"));
    EXPECT_TRUE(ini.UPDATE("KDL01_BrowseAnyTable", "PreviousBrowseTable", "KDL06"));
    // The integer overload stores 12, which the integer FETCH reads back below.
    EXPECT_TRUE(ini.UPDATE("S", "Count", 12));
    EXPECT_TRUE(ini.UPDATE("S", "Empty", ""));
    EXPECT_EQ(ini.FETCH("kdl01_browseanytable", "previousbrowsetable"), "KDL06");
    EXPECT_EQ(ini.FETCH("S", "Count", 0), 12);
    EXPECT_EQ(ini.FETCH("S", "Missing", 7), 7);
    // TRYFETCH tells an empty stored value (an empty QString) from a missing key (nullopt).
    EXPECT_EQ(ini.TRYFETCH("S", "Empty"), std::optional<QString>(QString()));
    EXPECT_EQ(ini.TRYFETCH("S", "Missing"), std::nullopt);

    // After KILL the manager acts as unattached: reads give the default even though the file still
    // holds Count=12, and writes fail.
    ini.KILL();
    EXPECT_EQ(ini.FETCH("S", "Count", 0), 0);
    EXPECT_FALSE(ini.UPDATE("S", "Count", 1));
}

TEST_F(IniTest, ManagerFollowsTheCurrentFolder)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("prog"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("data"));
    // The name is relative and backslashed. It is resolved again on each call, so this one object
    // reaches prog's file first and data's afterwards.
    INICLASS ini(".\\VESK.INI");
    ASSERT_TRUE(QDir::setCurrent(path("prog")));
    ASSERT_TRUE(ini.UPDATE("Main", "Where", "prog"));
    ASSERT_TRUE(QDir::setCurrent(path("data")));
    // The data folder has no file yet, so the value written in prog is not seen.
    EXPECT_EQ(ini.FETCH("Main", "Where", "none"), "none");
    ASSERT_TRUE(ini.UPDATE("Main", "Where", "data"));
    // Each folder's file keeps only the value written while it was current.
    EXPECT_EQ(profileString(path("prog/VESK.INI"), "Main", "Where"), "prog");
    EXPECT_EQ(profileString(path("data/VESK.INI"), "Main", "Where"), "data");
}

TEST_F(IniTest, WindowPositionRoundTrip)
{
    INICLASS ini(path("VESK.INI"));
    {
        // The window lives only inside this block, so the checks after it read what was saved, not
        // a live window.
        QWidget window;
        window.setGeometry(110, 120, 330, 240);
        window.show();
        // Saves XPos, YPos, Width and Height from the shown geometry, with Maximize and Minimize
        // flags of 0.
        ASSERT_TRUE(ini.UPDATE("DataSets", &window));
    }
    const QString f = path("VESK.INI");
    EXPECT_EQ(profileInt(f, "DataSets", "XPos", -1), 110);
    EXPECT_EQ(profileInt(f, "DataSets", "YPos", -1), 120);
    EXPECT_EQ(profileInt(f, "DataSets", "Width", -1), 330);
    EXPECT_EQ(profileInt(f, "DataSets", "Height", -1), 240);
    EXPECT_EQ(profileInt(f, "DataSets", "Maximize", -1), 0);
    EXPECT_EQ(profileInt(f, "DataSets", "Minimize", -1), 0);

    QWidget again;
    again.setGeometry(10, 10, 100, 100);
    // FETCH works on a hidden window, and the place it sets must still hold once the window is
    // shown.
    ASSERT_TRUE(ini.FETCH("datasets", &again));
    again.show();
    EXPECT_EQ(again.geometry(), QRect(110, 120, 330, 240));

    // Nothing kept: the window is left alone.
    QWidget other;
    other.setGeometry(20, 30, 140, 150);
    // There is no EditDataSets section, so FETCH returns false and the geometry is left as set.
    EXPECT_FALSE(ini.FETCH("EditDataSets", &other));
    EXPECT_EQ(other.geometry(), QRect(20, 30, 140, 150));
}

TEST_F(IniTest, MaximisedWindowKeepsItsNormalPlace)
{
    INICLASS ini(path("VESK.INI"));
    {
        QWidget window;
        window.setGeometry(50, 60, 300, 200);
        window.show();
        // Shown at 50,60 with a size of 300 by 200 before being maximised, so the normal place is
        // known.
        window.showMaximized();
        ASSERT_TRUE(window.isMaximized());
        ASSERT_TRUE(ini.UPDATE("Main", &window));
        // The second save of a window that is still maximised must keep the normal place, not the
        // screen-filling geometry.
        ASSERT_TRUE(ini.UPDATE("Main", &window));
    }
    const QString f = path("VESK.INI");
    EXPECT_EQ(profileInt(f, "Main", "Maximize", -1), 1);
    EXPECT_EQ(profileInt(f, "Main", "Width", -1), 300);
    // The save also records Main as the Sectors value of the __Dont_Touch_Me__ section.
    EXPECT_EQ(profileString(f, "__Dont_Touch_Me__", "Sectors"), "Main");

    QWidget again;
    ASSERT_TRUE(ini.FETCH("Main", &again));
    again.show();
    EXPECT_TRUE(again.isMaximized());
    // Leaving the maximised state must bring back the normal place kept at the save.
    again.showNormal();
    EXPECT_EQ(again.geometry(), QRect(50, 60, 300, 200));
}

TEST_F(IniTest, ChildWindowInTheFrame)
{
    INICLASS ini(path("VESK.INI"));
    QMdiArea area;
    area.resize(700, 500);
    area.show();
    QMdiSubWindow *child = area.addSubWindow(new QWidget);
    child->show();
    // Placed after show, so the geometry is saved from the subwindow as it stands in the area.
    child->setGeometry(30, 40, 250, 180);
    ASSERT_TRUE(ini.UPDATE("PlekkePlase", child));

    // Maximised in the frame: the normal place stays as kept, only the flag changes.
    child->showMaximized();
    ASSERT_TRUE(ini.UPDATE("PlekkePlase", child));
    const QString f = path("VESK.INI");
    EXPECT_EQ(profileInt(f, "PlekkePlase", "XPos", -1), 30);
    EXPECT_EQ(profileInt(f, "PlekkePlase", "Width", -1), 250);
    EXPECT_EQ(profileInt(f, "PlekkePlase", "Maximize", -1), 1);
    // Maximize is cleared by hand, so the second subwindow opens in its normal place and its
    // geometry can be compared.
    ASSERT_TRUE(writeProfileString(f, "PlekkePlase", "Maximize", "0"));

    QMdiSubWindow *second = area.addSubWindow(new QWidget);
    second->show();
    // FETCH places a different subwindow of the same area from the section saved for the first.
    ASSERT_TRUE(ini.FETCH("PlekkePlase", second));
    EXPECT_EQ(second->geometry(), QRect(30, 40, 250, 180));
}

TEST_F(IniTest, WindowKeptOffEveryScreenStaysInSight)
{
    const QString f = path("VESK.INI");
    // 50000,50000 lies off every screen, so FETCH takes the kept size but not the kept position.
    put("VESK.INI", "[Main]\nXPos=50000\nYPos=50000\nWidth=320\nHeight=210\n");
    INICLASS ini(f);
    QWidget window;
    window.setGeometry(15, 25, 100, 100);
    ASSERT_TRUE(ini.FETCH("Main", &window));
    // The size becomes 320 by 210, while the position 15,25 set before FETCH stays.
    EXPECT_EQ(window.geometry(), QRect(15, 25, 320, 210));
}

// A window whose kept place puts part of it off the screen (its title bar first) opens whole on
// it, and one kept smaller than its layout needs opens as large as it needs.
TEST_F(IniTest, AWindowKeptPartlyOffTheScreenOpensWholeOnIt)
{
    // The usable area of the primary screen; every case below is built relative to its edges.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *what;
        QRect kept;
    } cases[] = {
        {"off to the right", QRect(room.right() - 100, 200, 400, 300)},
        {"off the bottom", QRect(200, room.bottom() - 50, 400, 300)},
        {"off to the left", QRect(room.left() - 250, 200, 400, 300)},
        {"off the top", QRect(200, room.top() - 150, 400, 300)},
        {"title bar above the screen", QRect(300, room.top(), 400, 300)},
        {"smaller than it needs, at the corner", QRect(room.right() - 200, room.bottom() - 40, 60, 20)},
    };
    const QString f = path("VESK.INI");
    INICLASS ini(f);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &[key, value] : {std::pair{"XPos", c.kept.x()}, {"YPos", c.kept.y()}, {"Width", c.kept.width()},
                                         {"Height", c.kept.height()}})
            ASSERT_TRUE(writeProfileString(f, "Main2", key, QString::number(value)));
        QWidget window;
        // The label's long text makes the layout demand a minimum width, which the last case's
        // kept 60 by 20 falls short of.
        auto *line = new QLabel(QStringLiteral("The data set is up to date: nothing needs converting."), &window);
        (new QVBoxLayout(&window))->addWidget(line);
        // The place is applied before show, so any correction must also happen at or before
        // showing.
        ASSERT_TRUE(ini.FETCH("Main2", &window));
        window.show();
        // Waits for the window to be exposed, so its geometry and frame margins are settled before
        // measuring.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window's geometry grown by frameMargins; this framed rectangle must lie inside room
        // with its top not above room's top.
        const QRect framed = window.geometry().marginsAdded(frameMargins(&window));
        EXPECT_TRUE(room.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                           << framed.height();
        EXPECT_GE(framed.top(), room.top()) << "the title bar shows";
        // The label gets at least its size hint, so no case may squeeze the text.
        EXPECT_GE(line->width(), line->sizeHint().width());
        // expandedTo takes the larger of each dimension, so the kept size is exact only where it
        // already reaches leastSize in both. The 60 by 20 case does not, and only the checks above
        // apply to it.
        if (c.kept.size().expandedTo(leastSize(&window)) == c.kept.size()) {
            EXPECT_EQ(window.size(), c.kept.size());
        }
    }
}

TEST_F(IniTest, QueueRoundTrip)
{
    INICLASS ini(path("VESK.INI"));
    // The rows hold a separator, backslashes, padding spaces, quotes, a line break, equals and
    // semicolon characters, and a row of one empty string. All must come back unchanged.
    const QList<QStringList> rows = {
        {"Name", "Contains", "a|b", "AND"},
        {"Path", "Equal", "C:\\PROG\\", "DONE"},
        {" lead", "trail ", "\"quoted\"", ""},
        {"two\nlines", "", "x=y", ";z"},
        {""},
    };
    ASSERT_TRUE(ini.UPDATEQUEUE("BrowseAnyTable_KDL06_Mine", rows));
    // The section is read back through an all-lowercase name.
    EXPECT_EQ(ini.FETCHQUEUE("browseanytable_kdl06_mine"), rows);
    // ENTRIES holds the row count, 5 here.
    EXPECT_EQ(ini.FETCH("BrowseAnyTable_KDL06_Mine", "ENTRIES", -1), 5);

    // A shorter list blanks the rows it no longer has.
    ASSERT_TRUE(ini.UPDATEQUEUE("BrowseAnyTable_KDL06_Mine", {{"only"}}));
    EXPECT_EQ(ini.FETCHQUEUE("BrowseAnyTable_KDL06_Mine"), QList<QStringList>({{"only"}}));
    // After the one-row write, ENTRY_5 is still present with an empty value, not removed, so
    // TRYFETCH returns an empty string rather than nullopt.
    EXPECT_EQ(ini.TRYFETCH("BrowseAnyTable_KDL06_Mine", "ENTRY_5"), std::optional<QString>(""));

    // A blanked count gives no rows.
    ASSERT_TRUE(ini.UPDATE("BrowseAnyTable_KDL06_Mine", "ENTRIES", ""));
    EXPECT_TRUE(ini.FETCHQUEUE("BrowseAnyTable_KDL06_Mine").isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    // The temporary folder stays alive until main returns, and useScreenSized is called with it
    // before the QApplication is created.
    QTemporaryDir screen;
    useScreenSized(screen, 1280, 1024);
    // Every widget test needs this QApplication, so it is created before the tests run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(IniTest, AWindowInAChildWindowIsKeptByItsPlaceInTheArea)
{
    INICLASS ini(path("VESK.INI"));
    QMdiArea area;
    area.resize(700, 500);
    area.show();
    // The inner widget is the one saved, not its subwindow.
    auto *window = new QWidget;
    window->resize(200, 150);
    QMdiSubWindow *child = area.addSubWindow(window);
    child->show();
    child->setGeometry(60, 70, 260, 210);
    // Read after setGeometry, since the subwindow's frame takes part of its 260 by 210.
    const QSize size = window->size();
    ASSERT_TRUE(ini.UPDATE("PlekkePlase", window));
    const QString f = path("VESK.INI");
    EXPECT_EQ(profileInt(f, "PlekkePlase", "XPos", -1), 60);
    EXPECT_EQ(profileInt(f, "PlekkePlase", "YPos", -1), 70);
    EXPECT_EQ(profileInt(f, "PlekkePlase", "Width", -1), size.width());
    EXPECT_EQ(profileInt(f, "PlekkePlase", "Height", -1), size.height());

    // The next window of that name is told where its child window goes.
    QWidget next;
    // A plain top-level widget receives the place saved from the widget inside the area.
    ASSERT_TRUE(ini.FETCH("PlekkePlase", &next));
    // The property set on the restored widget marks that a kept place was applied.
    EXPECT_TRUE(next.property(kRestoredPlace).toBool());
    // The position is the subwindow's place in the area, 60,70, and the size is that of the inner
    // widget.
    EXPECT_EQ(next.geometry(), QRect(QPoint(60, 70), size));
}
