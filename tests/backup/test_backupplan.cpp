// The Backup button's work with a zip stand-in: generations, the copy in the chosen folder,
// failures that change nothing, and the names of the files.

#include "backupfixture.h"
#include "renamehook.h"
#include "support/damage.h"
#include "support/deadprocess.h"

#include "backup/backupplan.h"
#include "backup/restoreplan.h"
#include "backup/backupsettings.h"
#include "backup/tablefiles.h"
#include "backup/unfinishedswaps.h"
#include "messages/messages.h"
#include "datalib/datafolder.h"
#include "storage/folderswap.h"
#include "storage/scratch.h"
#include "storage/tablefile.h"
#include "zip/ziprunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <sqlite3.h>
#include <csignal>
#include <sys/file.h>
#include <sys/wait.h>

using namespace veskback;
using fixture::FakeZipRunner;

namespace {

const QString Insert = QStringLiteral("If not internal drive, insert disk/CD in drive %1 ...");
const QString Success = QStringLiteral("Data backup was successful");
const QString LocalError = QStringLiteral("Error in ZIP file on harddisk");
const QString DiskError = QStringLiteral("Error with ZIP file on disk %1");

// The data folder holds one place, and the other tables of its data set empty.
struct Folders : fixture::BackupFolders {
    Folders()
        : BackupFolders({{QStringLiteral("KDL03"), {{1, QStringLiteral("Rietvlei")}}},
                         {QStringLiteral("KDL04"), {}},
                         {QStringLiteral("KDL05"), {}},
                         {QStringLiteral("KDL06"), {}}})
    {
    }
};

// The files of the data set and its settings, in name order.
QStringList dataSetEntries()
{
    return {QStringLiteral("KDL03.tps"), QStringLiteral("KDL04.tps"), QStringLiteral("KDL05.tps"),
            QStringLiteral("KDL06.tps"), QStringLiteral("Tolma.Ini")};
}

bool isNewArchive(const QByteArray &bytes)
{
    return bytes.startsWith("FAKEZIP\n");
}

enum class Failure { None, Local, Destination };

struct GenerationCase {
    int existing;
    Failure failure;
    bool staleOld;
};

std::string caseName(const testing::TestParamInfo<GenerationCase> &info)
{
    const char *failure[] = {"Success", "LocalFailure", "DestinationFailure"};
    return std::to_string(info.param.existing) + "Existing" + failure[int(info.param.failure)]
           + (info.param.staleOld ? "StaleOld" : "");
}

class BackupGenerations : public testing::TestWithParam<GenerationCase> {};

} // namespace

TEST_P(BackupGenerations, RotatesOnlyAfterBothArchivesPassed)
{
    const GenerationCase c = GetParam();
    Folders f;
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    for (int n = 1; n <= c.existing; ++n)
        fixture::writeFile(f.inData(QStringLiteral("Vesk0%1.Zip").arg(n)), "gen-" + QByteArray::number(n));
    if (c.staleOld) {
        for (int n = 1; n <= 3; ++n)
            fixture::writeFile(f.inData(QStringLiteral("Vesk0%1.Old").arg(n)), "stale-" + QByteArray::number(n));
    }
    const QString copy = QDir(f.stick).filePath(QStringLiteral("Vesk.Zip"));
    fixture::writeFile(copy, "previous copy");
    if (c.failure == Failure::Local)
        zip.failTest = [&](const QString &archive) { return archive.startsWith(f.data); };
    if (c.failure == Failure::Destination)
        zip.failAdd = [&](const QString &archive) { return archive.startsWith(f.stick); };

    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));
    const BackupOutcome outcome = plan.run(f.stick);

    QStringList expectedGenerations; // contents of 01, 02, 03 after the run
    QStringList expectedTexts{Insert.arg(f.stick)};
    if (c.failure == Failure::None) {
        EXPECT_EQ(outcome, BackupOutcome::Succeeded);
        expectedGenerations << QStringLiteral("new");
        for (int n = 1; n <= std::min(c.existing, 2); ++n)
            expectedGenerations << QStringLiteral("gen-%1").arg(n);
        expectedTexts << Success;
    } else {
        EXPECT_EQ(outcome, c.failure == Failure::Local ? BackupOutcome::LocalFailed : BackupOutcome::DestinationFailed);
        for (int n = 1; n <= c.existing; ++n)
            expectedGenerations << QStringLiteral("gen-%1").arg(n);
        // The message keeps its text and adds the archive and why on a line of its own.
        const QString archive = c.failure == Failure::Local ? f.inData(QStringLiteral("Vesk01.Zip"))
                                                            : plan.destinationArchive(f.stick);
        expectedTexts << (c.failure == Failure::Local ? LocalError : DiskError.arg(f.stick)) + QLatin1Char('|')
                             + QDir::toNativeSeparators(archive) + QStringLiteral(": fake failure");
    }
    EXPECT_EQ(messages.texts(), expectedTexts);
    for (const auto &m : messages.shown)
        EXPECT_EQ(m.caption, QStringLiteral("Backup"));

    QStringList generations;
    for (int n = 1; n <= 3; ++n) {
        const QString path = f.inData(QStringLiteral("Vesk0%1.Zip").arg(n));
        if (!QFileInfo::exists(path))
            break;
        const QByteArray bytes = fixture::readFile(path);
        generations << (isNewArchive(bytes) ? QStringLiteral("new") : QString::fromUtf8(bytes));
    }
    EXPECT_EQ(generations, expectedGenerations);

    // Nothing else is left behind: no ".Old", no work files, no half-made archive.
    QStringList expectedEntries = dataSetEntries();
    for (int n = 1; n <= expectedGenerations.size(); ++n)
        expectedEntries << QStringLiteral("Vesk0%1.Zip").arg(n);
    expectedEntries.sort();
    EXPECT_EQ(fixture::entriesOf(f.data), expectedEntries);
    EXPECT_EQ(fixture::entriesOf(f.stick), QStringList{QStringLiteral("Vesk.Zip")});

    const QByteArray copyBytes = fixture::readFile(copy);
    if (c.failure == Failure::None) {
        EXPECT_TRUE(isNewArchive(copyBytes));
        EXPECT_EQ(copyBytes, fixture::readFile(f.inData(QStringLiteral("Vesk01.Zip"))));
    } else {
        EXPECT_EQ(copyBytes, "previous copy");
    }
}

std::vector<GenerationCase> allGenerationCases()
{
    std::vector<GenerationCase> cases;
    for (int existing = 0; existing <= 3; ++existing)
        for (Failure failure : {Failure::None, Failure::Local, Failure::Destination})
            for (bool stale : {false, true})
                cases.push_back({existing, failure, stale});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllCases, BackupGenerations, testing::ValuesIn(allGenerationCases()), caseName);

TEST(BackupPlanRun, EmptyDestinationOnlyAsksForAFolder)
{
    Folders f;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), "gen-1");
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Old")), "stale-1");
    const auto before = fixture::contentsOf(f.data);
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));

    for (const QString &destination : {QString(), QStringLiteral("   ")})
        EXPECT_EQ(plan.run(destination), BackupOutcome::NeedsDestination);

    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(zip.calls.isEmpty());
    EXPECT_EQ(fixture::contentsOf(f.data), before);
}

TEST(BackupPlanRun, FailedRenameDuringRotationPutsEveryGenerationBack)
{
    Folders f;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), "gen-1");
    fixture::writeFile(f.inData(QStringLiteral("Vesk03.Zip")), "gen-3");
    // A folder where the second generation goes: "03" has moved aside by the time "01" cannot
    // move there, and must come back.
    QDir().mkpath(f.inData(QStringLiteral("Vesk02.Zip/inside")));
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));

    EXPECT_EQ(plan.run(f.stick), BackupOutcome::LocalFailed);

    EXPECT_TRUE(messages.texts().last().startsWith(LocalError + QStringLiteral("|Cannot rename ")))
        << messages.texts().last().toStdString();
    EXPECT_EQ(fixture::readFile(f.inData(QStringLiteral("Vesk01.Zip"))), "gen-1");
    EXPECT_EQ(fixture::readFile(f.inData(QStringLiteral("Vesk03.Zip"))), "gen-3");
    EXPECT_EQ(fixture::entriesOf(f.data),
              (dataSetEntries() + QStringList{QStringLiteral("Vesk01.Zip"), QStringLiteral("Vesk02.Zip"),
                                              QStringLiteral("Vesk03.Zip")}));
    // The chosen folder keeps no copy of a backup that was not completed.
    EXPECT_TRUE(fixture::entriesOf(f.stick).isEmpty());
}

// A restore into the folder is unfinished (its journal is there): half a data set is never
// backed up, and the generations stay as they were.
TEST(BackupPlanRun, AFolderWithAnUnfinishedRestoreIsNotBackedUp)
{
    Folders f;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), "gen-1");
    const QString journal = f.inData(vsk::workPrefix(QStringLiteral("VeskSwap")) + QStringLiteral("journal"));
    fixture::writeFile(journal, "");
    // Held as the restore that writes it holds it.
    QFile held(journal);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
    const auto before = fixture::contentsOf(f.data);
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));

    EXPECT_EQ(plan.run(f.stick), BackupOutcome::LocalFailed);

    EXPECT_TRUE(plan.errorText().contains(QLatin1String("unfinished"))) << plan.errorText().toStdString();
    EXPECT_FALSE(zip.calls.join(u' ').contains(QLatin1String("add")));
    EXPECT_EQ(fixture::contentsOf(f.data), before);
    EXPECT_TRUE(fixture::entriesOf(f.stick).isEmpty());
}

TEST(BackupPlanRun, GenerationsAreFoundWithoutRegardToCase)
{
    Folders f;
    fixture::writeFile(f.inData(QStringLiteral("vesk01.zip")), "gen-1");
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));

    EXPECT_EQ(plan.run(f.stick), BackupOutcome::Succeeded);

    EXPECT_FALSE(QFileInfo::exists(f.inData(QStringLiteral("vesk01.zip"))));
    EXPECT_EQ(fixture::readFile(f.inData(QStringLiteral("Vesk02.Zip"))), "gen-1");
    EXPECT_TRUE(isNewArchive(fixture::readFile(f.inData(QStringLiteral("Vesk01.Zip")))));
}

TEST(BackupNames, ChosenFolderAndStemJoinWithOneSeparator)
{
    struct Case {
        QString folder;
        QString joined;
    } cases[] = {
        {QStringLiteral("E:\\"), QStringLiteral("E:\\Vesk")},
        {QStringLiteral("E:\\Backups"), QStringLiteral("E:\\Backups\\Vesk")},
        {QStringLiteral("/media/usb stick"), QStringLiteral("/media/usb stick/Vesk")},
        {QStringLiteral("/media/usb stick/"), QStringLiteral("/media/usb stick/Vesk")},
        {QStringLiteral("/media/usb   "), QStringLiteral("/media/usb/Vesk")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joinFolderStem(c.folder, QStringLiteral("Vesk")), c.joined) << c.folder.toStdString();

    FakeZipRunner zip;
    BackupPlan plan(zip, QStringLiteral("/data"), QStringLiteral("Vesk"));
    EXPECT_EQ(plan.destinationArchive(QStringLiteral("/media/usb")), QStringLiteral("/media/usb/Vesk.Zip"));
    EXPECT_EQ(plan.destinationArchive(QStringLiteral("/media/usb/")), QStringLiteral("/media/usb/Vesk.Zip"));
}

TEST(BackupNames, StemKeepsLettersDigitsAndUnderscoreUpToSeven)
{
    struct Case {
        QString prog;
        QString stem;
    } cases[] = {
        {QStringLiteral("Vesk"), QStringLiteral("Vesk")},
        {QStringLiteral("VeskBackup"), QStringLiteral("VeskBac")},
        {QStringLiteral("Farm_07"), QStringLiteral("Farm_07")},
        {QStringLiteral("../../x"), QStringLiteral("x")},
        {QStringLiteral("a/b\\c*"), QStringLiteral("abc")},
        {QStringLiteral(""), QStringLiteral("QzSys")},
        {QStringLiteral(" ..  "), QStringLiteral("QzSys")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(safeStem(c.prog), c.stem) << c.prog.toStdString();
}

TEST(BackupSettingsRead, SettingsFilesGiveProgramFolderStemAndDataFolder)
{
    QTemporaryDir root;
    // Longer than any field the settings once had: the names are used whole.
    const QString program = root.filePath(QStringLiteral("program folder ") + QString(120, u'p'));
    const QString data = root.filePath(QStringLiteral("data folder ") + QString(130, u'd'));
    QDir().mkpath(program);
    QDir().mkpath(data);
    fixture::writeFile(QDir(data).filePath(QStringLiteral("Tolma.Ini")), "[SPECS]\nPath=" + program.toUtf8() + "\n");
    fixture::writeFile(QDir(program).filePath(QStringLiteral("Tolma.Ini")),
                       "[USER]\nProg=VeskBackup\nDatadrive=" + data.toUtf8() + "\n");

    BackupSettings settings = readBackupSettings(data);
    EXPECT_EQ(settings.programDir, program);
    EXPECT_EQ(settings.stem, QStringLiteral("VeskBac"));
    EXPECT_EQ(settings.dataDir, data);
    EXPECT_EQ(settings.currentDir, data);

    // Without settings files: "QzSys" and the current folder.
    QTemporaryDir bare;
    settings = readBackupSettings(bare.path());
    EXPECT_EQ(settings.programDir, QStringLiteral("1"));
    EXPECT_EQ(settings.stem, QStringLiteral("QzSys"));
    EXPECT_EQ(settings.dataDir, QDir(bare.path()).absolutePath());
}

TEST(BackupSettingsRead, ARelativeDataFolderLiesInTheProgramFolderAsForVesk)
{
    QTemporaryDir root;
    const QString program = root.filePath(QString(70, u'p'));
    const QString data = program + QStringLiteral("/farms/DATA002");
    QDir().mkpath(data);
    // Vesk stores a data folder whose whole path is too long for the register below the
    // program folder, and writes it so into "Datadrive"; VeskBack starts in the data folder.
    const QString stored = QStringLiteral("farms\\DATA002");
    fixture::writeFile(QDir(data).filePath(QStringLiteral("Tolma.Ini")), "[SPECS]\nPath=" + program.toUtf8() + "\n");
    fixture::writeFile(QDir(program).filePath(QStringLiteral("Tolma.Ini")), "[USER]\nDatadrive=" + stored.toUtf8() + "\n");

    const BackupSettings settings = readBackupSettings(data);
    EXPECT_EQ(settings.dataDir, datafolder::resolve(stored, program));
    EXPECT_EQ(settings.dataDir, data);
}

TEST(BackupPlanRun, LongStemNamesEveryFile)
{
    Folders f;
    // Program copy and data copy in one file: "Path" names the data folder itself.
    fixture::writeFile(QDir(f.data).filePath(QStringLiteral("Tolma.Ini")),
                       "[SPECS]\nPath=" + f.data.toUtf8() + "\n[USER]\nProg=VeskBackup\n");
    const BackupSettings settings = readBackupSettings(f.data);
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, settings.dataDir, settings.stem);

    EXPECT_EQ(plan.run(f.stick), BackupOutcome::Succeeded);

    EXPECT_TRUE(QFileInfo::exists(f.inData(QStringLiteral("VeskBac01.Zip"))));
    EXPECT_EQ(fixture::entriesOf(f.stick), QStringList{QStringLiteral("VeskBac.Zip")});
}

namespace {

// The generations 01 to 03 of the folder, by their contents ("new" for an archive of this run),
// and whatever else lies there besides the data.
QStringList generationsOf(const fixture::BackupFolders &f)
{
    QStringList generations;
    for (int n = 1; n <= 3; ++n) {
        const QString path = f.inData(QStringLiteral("Vesk0%1.Zip").arg(n));
        const QByteArray bytes = QFileInfo::exists(path) ? fixture::readFile(path) : QByteArray("-");
        generations << (isNewArchive(bytes) ? QStringLiteral("new") : QString::fromUtf8(bytes));
    }
    return generations;
}

// Runs a backup in a child killed at its n-th rename; true when it was killed.
bool backupKilledAt(const fixture::BackupFolders &f, int n)
{
    const pid_t child = ::fork();
    if (child == 0) {
        renamehook::killAtRename(n);
        int code = 3;
        {
            vsk::RecordingMessages messages;
            FakeZipRunner zip;
            BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));
            code = plan.run(f.stick) == BackupOutcome::Succeeded ? 0 : 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the backup failed, status " << status;
    return false;
}

} // namespace

// Killed at any rename of the rotation, the next start finds every generation under its own
// number, and the next backup rotates them as if nothing had happened.
TEST(BackupKilled, AtEveryRenameTheGenerationsStayInOrder)
{
    const QStringList before{QStringLiteral("gen-1"), QStringLiteral("gen-2"), QStringLiteral("gen-3")};
    const QStringList rotated{QStringLiteral("new"), QStringLiteral("gen-1"), QStringLiteral("gen-2")};
    int kills = 0;
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE(n);
        Folders f;
        for (int g = 1; g <= 3; ++g)
            fixture::writeFile(f.inData(QStringLiteral("Vesk0%1.Zip").arg(g)), "gen-" + QByteArray::number(g));
        const bool killed = backupKilledAt(f, n);

        // VeskBack's next start.
        QString error;
        ASSERT_TRUE(recoverBackupFolder(f.data, QStringLiteral("Vesk"), &error)) << error.toStdString();
        const QStringList after = generationsOf(f);
        EXPECT_TRUE(after == before || after == rotated) << after.join(u' ').toStdString();
        const QStringList expectedEntries = dataSetEntries() + QStringList{QStringLiteral("Vesk01.Zip"),
                                                                           QStringLiteral("Vesk02.Zip"),
                                                                           QStringLiteral("Vesk03.Zip")};
        EXPECT_EQ(fixture::entriesOf(f.data), expectedEntries);

        // The next backup: one rotation further, from where the killed one left the generations.
        vsk::RecordingMessages messages;
        FakeZipRunner zip;
        BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));
        EXPECT_EQ(plan.run(f.stick), BackupOutcome::Succeeded) << plan.errorText().toStdString();
        EXPECT_EQ(generationsOf(f), (QStringList{QStringLiteral("new"), after.at(0), after.at(1)}));
        EXPECT_EQ(fixture::entriesOf(f.data), expectedEntries);
        EXPECT_EQ(fixture::entriesOf(f.stick), QStringList{QStringLiteral("Vesk.Zip")});
        if (!killed)
            break;
        ++kills;
    }
    // The journal's own rename and one for each of the four moves at least.
    EXPECT_GE(kills, 5);
}

// The work folder of the zip program's archive, left by a killed backup, holds a partial archive:
// the next start removes it from the data folder, the next backup from the chosen folder, but
// neither removes one of a backup that is running.
TEST(BackupKilled, TheNextStartRemovesTheWorkFolderOfAKilledArchive)
{
    Folders f;
    const QString deadName = workPrefixOf(endedProcess(), QStringLiteral("VeskZip")) + QStringLiteral("a1B2c3");
    const QString runningName = vsk::workPrefix(QStringLiteral("VeskZip")) + QStringLiteral("d4E5f6");
    for (const QString &folder : {f.data, f.stick})
        for (const QString &name : {deadName, runningName}) {
            ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(name)));
            fixture::writeFile(QDir(folder).filePath(name + QStringLiteral("/archive.zip")), "partial");
        }

    ASSERT_TRUE(recoverBackupFolder(f.data, QStringLiteral("Vesk")));
    EXPECT_FALSE(QFileInfo::exists(f.inData(deadName)));
    EXPECT_TRUE(QFileInfo::exists(f.inData(runningName + QStringLiteral("/archive.zip"))));

    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));
    EXPECT_EQ(plan.run(f.stick), BackupOutcome::Succeeded);
    EXPECT_EQ(fixture::entriesOf(f.stick), (QStringList{runningName, QStringLiteral("Vesk.Zip")}));
}

namespace {

// The bytes of a readings table of 3000 rows, so that its pages can be damaged one by one; made
// once, a row a commit.
const QByteArray &manyRows()
{
    static const QByteArray bytes = [] {
        fixture::Rows rows;
        for (int i = 1; i <= 3000; ++i)
            rows.emplace_back(i, QStringLiteral("reading %1").arg(i));
        QTemporaryDir folder;
        fixture::writeTable(folder.path(), QStringLiteral("KDL06"), rows);
        return fixture::readFile(folder.filePath(QStringLiteral("KDL06.tps")));
    }();
    return bytes;
}

enum class Harm { MiddlePages, LastPage, FirstBytes, ForeignDatabase };

void harm(const QString &path, Harm how)
{
    switch (how) {
    case Harm::MiddlePages: damage::pages(path, QStringLiteral("KDL06"), damage::Where::Middle); break;
    case Harm::LastPage: damage::pages(path, QStringLiteral("KDL06"), damage::Where::LastLeaf); break;
    case Harm::FirstBytes: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(100, 'x'));
        break;
    }
    case Harm::ForeignDatabase: {
        QFile::remove(path);
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('not ours')", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        break;
    }
    }
}

} // namespace

// A damaged or foreign table file is never taken into a generation: the backup stops with a
// message that names the file and the way out, and the generations and the copy in the chosen
// folder stay byte for byte as they were.
TEST(BackupCheck, ADamagedOrForeignTableStopsTheBackupAndKeepsEveryGeneration)
{
    const struct {
        const char *name;
        Harm harm;
        const char *says;
    } cases[] = {
        {"8 KB of noise in the middle", Harm::MiddlePages, "is damaged"},
        {"noise over its last page", Harm::LastPage, "is damaged"},
        {"first 100 bytes overwritten", Harm::FirstBytes, "is damaged (file is not a database).|Restore a backup of it"},
        {"another program's database", Harm::ForeignDatabase, "is not a table file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        fixture::writeFile(f.inData(QStringLiteral("KDL06.tps")), manyRows());
        for (int g = 1; g <= 3; ++g)
            fixture::writeFile(f.inData(QStringLiteral("Vesk0%1.Zip").arg(g)), "gen-" + QByteArray::number(g));
        fixture::writeFile(QDir(f.stick).filePath(QStringLiteral("Vesk.Zip")), "previous copy");
        const QString table = f.inData(QStringLiteral("KDL06.tps"));
        harm(table, c.harm);
        const auto data = fixture::contentsOf(f.data);
        const auto stick = fixture::contentsOf(f.stick);
        vsk::RecordingMessages messages;
        FakeZipRunner zip;
        BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));

        EXPECT_EQ(plan.run(f.stick), BackupOutcome::Refused);

        ASSERT_EQ(messages.shown.size(), 2u);
        const QString text = messages.shown.back().text;
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(table))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("then back up again"))) << text.toStdString();
        // And in Afrikaans, naming the file too.
        EXPECT_EQ(text.count(QDir::toNativeSeparators(table)), 2) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("rugsteun dan weer"))) << text.toStdString();
        EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Backup"));
        EXPECT_EQ(fixture::contentsOf(f.data), data);
        EXPECT_EQ(fixture::contentsOf(f.stick), stick);
        EXPECT_FALSE(zip.calls.join(u' ').contains(QLatin1String("add")));
    }
}

// A full disk keeps its message and adds the system's reason.
TEST(BackupPlanRun, AFullDiskNamesItsReason)
{
    struct FullDisk : FakeZipRunner {
        vsk::ZipResult add(const QString &archive, const QString &, const QStringList &) override
        {
            calls << QStringLiteral("add ") + archive;
            vsk::ZipResult result;
            result.started = true;
            result.exitCode = 14;
            result.errorText = QStringLiteral("zip I/O error: No space left on device\nzip error: Output file write failure");
            return result;
        }
    };
    Folders f;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), "gen-1");
    const auto before = fixture::contentsOf(f.data);
    vsk::RecordingMessages messages;
    FullDisk zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));

    EXPECT_EQ(plan.run(f.stick), BackupOutcome::LocalFailed);

    EXPECT_EQ(messages.texts().last(), LocalError + QLatin1Char('|')
                                           + QDir::toNativeSeparators(f.inData(QStringLiteral("Vesk01.Zip")))
                                           + QStringLiteral(": No space left on device"));
    EXPECT_EQ(fixture::contentsOf(f.data), before);
}

namespace {

// A zip program that works as zip does, but finds the disk full where a file "FULL" lies beside
// the archive, and says so as zip says it: on its standard output.
QString zipFullWhereMarked(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("zip-full"));
    fixture::writeFile(path, "#!/bin/sh\n"
                             "for a in \"$@\"; do case \"$a\" in -*) ;; *) archive=$a; break;; esac; done\n"
                             "if [ -e \"$(dirname \"$(dirname \"$archive\")\")/FULL\" ]; then\n"
                             "  echo 'zip I/O error: No space left on device'\n"
                             "  echo 'zip error: Output file write failure (write error on zip file)'\n"
                             "  exit 14\n"
                             "fi\n"
                             "exec zip \"$@\"\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// A full disk at the zip step keeps the message it had and adds the file and the system's reason,
// on the data folder's disk and on the chosen one; nothing changes, and once there is room the
// next backup goes through.
TEST(BackupPlanRun, AFullDiskAtTheZipStepNamesTheFileAndTheReason)
{
    for (const bool onStick : {false, true}) {
        SCOPED_TRACE(onStick ? "the chosen folder" : "the data folder");
        Folders f;
        QTemporaryDir programs;
        vsk::ProcessZipRunner zip(zipFullWhereMarked(programs.path()));
        fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), "gen-1");
        const QString full = onStick ? f.stick : f.data;
        fixture::writeFile(QDir(full).filePath(QStringLiteral("FULL")), "");
        const auto before = fixture::contentsOf(f.data);
        vsk::RecordingMessages messages;
        BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));

        EXPECT_EQ(plan.run(f.stick), onStick ? BackupOutcome::DestinationFailed : BackupOutcome::LocalFailed);

        const QString archive = onStick ? plan.destinationArchive(f.stick) : f.inData(QStringLiteral("Vesk01.Zip"));
        const QString said = (onStick ? DiskError.arg(f.stick) : LocalError) + QLatin1Char('|')
                             + QDir::toNativeSeparators(archive) + QStringLiteral(": No space left on device");
        EXPECT_EQ(messages.texts().last(), said);
        EXPECT_EQ(fixture::contentsOf(f.data), before);

        QFile::remove(QDir(full).filePath(QStringLiteral("FULL")));
        EXPECT_EQ(plan.run(f.stick), BackupOutcome::Succeeded) << plan.errorText().toStdString();
    }
}

// The quick check's finding is shown, in both languages, not a word that it found something.
TEST(BackupCheck, TheCheckShowsItsFirstFinding)
{
    Folders f;
    const QString table = f.inData(QStringLiteral("KDL06.tps"));
    fixture::writeFile(table, manyRows());
    harm(table, Harm::MiddlePages);
    QString detail;
    EXPECT_FALSE(vsk::tableFileIsWhole(table, &detail));
    EXPECT_FALSE(detail.isEmpty());
    EXPECT_FALSE(detail.contains(QLatin1String("***"))) << detail.toStdString();
    EXPECT_NE(detail, QLatin1String(vsk::kCheckFoundFaults));

    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));
    EXPECT_EQ(plan.run(f.stick), BackupOutcome::Refused);
    const QString text = messages.texts().last();
    EXPECT_FALSE(text.contains(QLatin1String(vsk::kCheckFoundFaults))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("(%1)").arg(detail)), 2) << text.toStdString();
}

// A rotation of the generations cut short, its journal then under another computer name: it is
// named as a rotation (not a restore) in the tables' refusal and in VeskBack's question, and
// once undone the generations are as before.
TEST(BackupKilled, ARotationUnderAnotherComputerNameIsNamedAsARotation)
{
    const QStringList before{QStringLiteral("gen-1"), QStringLiteral("gen-2"), QStringLiteral("gen-3")};
    for (int n = 1; n < 40; ++n) {
        Folders f;
        for (int g = 1; g <= 3; ++g)
            fixture::writeFile(f.inData(QStringLiteral("Vesk0%1.Zip").arg(g)), "gen-" + QByteArray::number(g));
        if (!backupKilledAt(f, n))
            break;
        const QStringList journals = fixture::entriesOf(f.data).filter(QRegularExpression(QStringLiteral("^\\.VeskSwap-.*journal$")));
        if (journals.size() != 1 || generationsOf(f) == before)
            continue; // not in the middle of the rotation
        SCOPED_TRACE(n);
        const QString foreign = f.inData(QStringLiteral(".VeskSwap-OTHERPC-4242-journal"));
        ASSERT_TRUE(QFile::rename(f.inData(journals.first()), foreign));
        std::filesystem::last_write_time(foreign.toStdString(),
                                         std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));

        QString refusal;
        EXPECT_FALSE(vsk::settleSwaps(f.data, &refusal));
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("A rotation of the backups into"))) << refusal.toStdString();
        EXPECT_FALSE(fixture::opensTable(f.data, QStringLiteral("KDL03")));

        vsk::RecordingMessages messages;
        messages.answer(vsk::BUTTON_YES);
        EXPECT_TRUE(offerToUndoForeignSwaps(f.data, QStringLiteral("Backup / Restore")));
        ASSERT_EQ(messages.shown.size(), 2u);
        EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("A rotation of the backups into")));
        EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("wisseling van die rugsteune")));
        ASSERT_TRUE(recoverBackupFolder(f.data, QStringLiteral("Vesk")));
        EXPECT_EQ(generationsOf(f), before);
        EXPECT_TRUE(fixture::opensTable(f.data, QStringLiteral("KDL03")));
        return;
    }
    FAIL() << "no kill left the rotation halfway";
}

namespace {

// What a data folder holds when a table of its set is lost or stands in the wrong file.
enum class SetFault { ReadingsDeleted, RainTypesOverReadings, ReadingsEmptied, NewSetWithoutReadings };

} // namespace

// A generation is taken only of a set that a restore takes back whole and that still holds its
// readings: a table of the set missing while the set holds records, or a file holding another
// table, stops the backup with the file named, and every generation and the copy in the chosen
// folder stay byte for byte. A new set, whose files hold nothing yet, is backed up as before.
TEST(BackupCheck, ATableOfTheSetMissingOrInAnotherFileStopsTheBackup)
{
    const struct {
        const char *name;
        SetFault fault;
        const char *says;
        const char *afrikaans;
    } cases[] = {
        {"KDL06.tps deleted", SetFault::ReadingsDeleted, "is missing, while", "ontbreek, terwyl"},
        {"KDL05.tps copied over KDL06.tps", SetFault::RainTypesOverReadings, "holds the table KDL05, not KDL06",
         "hou die tabel KDL05, nie KDL06 nie"},
        {"KDL06.tps of no bytes", SetFault::ReadingsEmptied, "is empty (0 bytes): it is damaged",
         "is leeg (0 grepe): dit is beskadig"},
        {"a new set without its readings yet", SetFault::NewSetWithoutReadings, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fixture::BackupFolders f({{QStringLiteral("KDL03"), {{1, QStringLiteral("Rietvlei")}}},
                                  {QStringLiteral("KDL04"), {{1, QStringLiteral("Hek")}}},
                                  {QStringLiteral("KDL05"), {{1, QStringLiteral("Reën")}}},
                                  {QStringLiteral("KDL06"), {{1, QStringLiteral("12 mm")}}}});
        const QString readings = f.inData(QStringLiteral("KDL06.tps"));
        const QByteArray kept = fixture::readFile(readings);
        switch (c.fault) {
        case SetFault::ReadingsDeleted: ASSERT_TRUE(QFile::remove(readings)); break;
        case SetFault::RainTypesOverReadings:
            ASSERT_TRUE(QFile::remove(readings));
            ASSERT_TRUE(QFile::copy(f.inData(QStringLiteral("KDL05.tps")), readings));
            break;
        case SetFault::ReadingsEmptied: ASSERT_TRUE(QFile::resize(readings, 0)); break;
        case SetFault::NewSetWithoutReadings:
            ASSERT_TRUE(QFile::remove(readings));
            for (const char *label : {"KDL03", "KDL04", "KDL05"}) {
                ASSERT_TRUE(QFile::remove(f.inData(QString::fromLatin1(label) + QStringLiteral(".tps"))));
                fixture::writeTable(f.data, QString::fromLatin1(label), {});
            }
            break;
        }
        for (int g = 1; g <= 3; ++g)
            fixture::writeFile(f.inData(QStringLiteral("Vesk0%1.Zip").arg(g)), "gen-" + QByteArray::number(g));
        fixture::writeFile(QDir(f.stick).filePath(QStringLiteral("Vesk.Zip")), "previous copy");
        const auto data = fixture::contentsOf(f.data);
        const auto stick = fixture::contentsOf(f.stick);
        vsk::RecordingMessages messages;
        FakeZipRunner zip;
        BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));

        if (!c.says) {
            EXPECT_EQ(plan.run(f.stick), BackupOutcome::Succeeded) << plan.errorText().toStdString();
            EXPECT_EQ(messages.texts().last(), Success);
            continue;
        }
        EXPECT_EQ(plan.run(f.stick), BackupOutcome::Refused);
        ASSERT_EQ(messages.shown.size(), 2u);
        const QString text = messages.shown.back().text;
        const QString file = QDir::toNativeSeparators(readings);
        EXPECT_EQ(text.count(file), 2) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.afrikaans))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("Restore a backup"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("Herstel 'n rugsteun"))) << text.toStdString();
        if (c.fault == SetFault::ReadingsDeleted) { // the file that shows the set held records
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(f.inData(QStringLiteral("KDL03.tps")))))
                << text.toStdString();
        }
        EXPECT_EQ(fixture::contentsOf(f.data), data);
        EXPECT_EQ(fixture::contentsOf(f.stick), stick);
        EXPECT_FALSE(zip.calls.join(u' ').contains(QLatin1String("add")));

        // The next step: the readings restored, the backup goes ahead and takes them.
        ASSERT_TRUE(QFile::remove(readings) || c.fault == SetFault::ReadingsDeleted);
        fixture::writeFile(readings, kept);
        vsk::RecordingMessages again;
        BackupPlan next(zip, f.data, QStringLiteral("Vesk"));
        EXPECT_EQ(next.run(f.stick), BackupOutcome::Succeeded) << next.errorText().toStdString();
        EXPECT_EQ(fixture::readFile(f.inData(QStringLiteral("Vesk02.Zip"))), "gen-1");
    }
}

// A data folder without any table file: the message names that folder and says it holds no
// tables (not a work folder of the backup), and nothing is backed up.
TEST(BackupCheck, AFolderWithoutTablesSaysSo)
{
    fixture::BackupFolders f({});
    fixture::writeFile(f.inData(QStringLiteral("Tolma.Ini")), "[SPECS]\nVersion=2.0a\n");
    const auto data = fixture::contentsOf(f.data);
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));
    EXPECT_EQ(plan.run(f.stick), BackupOutcome::Refused);
    const QString text = messages.texts().last();
    EXPECT_TRUE(text.contains(QStringLiteral("The data folder %1 holds no table files").arg(QDir::toNativeSeparators(f.data))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Die datagids %1 hou geen tabellêers nie").arg(QDir::toNativeSeparators(f.data))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String(".VeskBack"))) << text.toStdString();
    EXPECT_EQ(fixture::contentsOf(f.data), data);
    EXPECT_TRUE(fixture::entriesOf(f.stick).isEmpty());
}

// The chosen folder cannot confirm the rename of the new copy: the generations keep the new backup
// (the copy there already stands under its name), and the message says what is where.
TEST(BackupCopy, AnUnconfirmedCopySaysWhatIsWhere)
{
    Folders f;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), "gen-1");
    fixture::writeFile(QDir(f.stick).filePath(QStringLiteral("Vesk.Zip")), "previous copy");
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));
    renamehook::failSync(QFileInfo(f.stick).canonicalFilePath().toStdString(), 1);
    const BackupOutcome outcome = plan.run(f.stick);
    renamehook::failSync(std::string(), 0);
    EXPECT_EQ(outcome, BackupOutcome::CopyUnconfirmed);
    const QString text = messages.texts().last();
    for (const QString &part : {QStringLiteral("The backup is in %1 on the hard disk").arg(QDir::toNativeSeparators(f.inData(QStringLiteral("Vesk01.Zip")))),
                                QStringLiteral("Its copy was put on"), QDir::toNativeSeparators(QDir(f.stick).filePath(QStringLiteral("Vesk.Zip"))),
                                QStringLiteral("did not confirm"), QStringLiteral("Back up to that drive again"),
                                QStringLiteral("Die rugsteun is in")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Error with ZIP file"))) << text.toStdString();
    // What the message says: the new backup is the first generation, the one before it the second.
    EXPECT_EQ(fixture::readFile(f.inData(QStringLiteral("Vesk02.Zip"))), "gen-1");
    EXPECT_NE(fixture::readFile(f.inData(QStringLiteral("Vesk01.Zip"))), "gen-1");
    EXPECT_NE(fixture::readFile(QDir(f.stick).filePath(QStringLiteral("Vesk.Zip"))), "previous copy");
}

// One backup or restore of a folder at a time: a second backup or a restore asked while a backup
// runs is refused at once, saying so, and leaves the first one's temporary archive and the
// generations alone; the first goes through. VeskBack's start meanwhile keeps the first one's work.
TEST(BackupAtOnce, ASecondBackupOrARestoreIsRefusedWhileOneRuns)
{
    Folders f;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), "gen-1");
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan first(zip, f.data, QStringLiteral("Vesk"));
    std::vector<BackupOutcome> backups;
    std::vector<RestoreOutcome> restores;
    QStringList saidMeanwhile;
    bool tmpKept = false;
    first.setBusyRunner([&](const std::function<int()> &work) {
        const int code = work();
        if (backups.empty()) {
            // The first one's archive is written, under its temporary name: now the others come.
            const size_t before = messages.shown.size();
            const QString tmp = f.inData(QStringLiteral("Vesk01.Zip.tmp"));
            EXPECT_TRUE(QFileInfo::exists(tmp));
            BackupPlan second(zip, f.data, QStringLiteral("Vesk"));
            backups.push_back(second.run(f.stick));
            RestorePlan restore(zip, f.data, QStringLiteral("Vesk"));
            restores.push_back(restore.run(QStringLiteral("Vesk01.Zip"), 80000, QString()));
            EXPECT_TRUE(recoverBackupFolder(f.data, QStringLiteral("Vesk")));
            tmpKept = QFileInfo::exists(tmp);
            for (size_t i = before; i < messages.shown.size(); ++i)
                saidMeanwhile << messages.shown[i].text;
        }
        return code;
    });
    EXPECT_EQ(first.run(f.stick), BackupOutcome::Succeeded) << first.errorText().toStdString();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0], BackupOutcome::Busy);
    EXPECT_EQ(restores[0], RestoreOutcome::Busy);
    EXPECT_TRUE(tmpKept);
    ASSERT_EQ(saidMeanwhile.size(), 2);
    for (const QString &said : saidMeanwhile) {
        EXPECT_TRUE(said.startsWith(QStringLiteral("A backup or restore of this data set (%1) is running")
                                        .arg(QDir::toNativeSeparators(f.data))))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("is aan die gang"))) << said.toStdString();
    }
    EXPECT_EQ(messages.texts().last(), Success);
    EXPECT_EQ(fixture::readFile(f.inData(QStringLiteral("Vesk02.Zip"))), "gen-1");
    EXPECT_FALSE(QFileInfo::exists(f.inData(QStringLiteral("Vesk03.Zip"))));
}

// The copy in the chosen folder is on the disk, with its name, before it replaces the previous
// copy, and the replacement is on the disk before the backup says it was successful.
TEST(BackupCopy, TheNewCopyIsSyncedBeforeAndAfterItReplacesTheOld)
{
    Folders f;
    fixture::writeFile(QDir(f.stick).filePath(QStringLiteral("Vesk.Zip")), "previous copy");
    const QString stick = QFileInfo(f.stick).canonicalFilePath();
    const std::string copy = (stick + QStringLiteral("/Vesk.Zip")).toStdString();
    const std::string temp = copy + ".tmp";
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));

    renamehook::startRecording();
    const BackupOutcome outcome = plan.run(f.stick);
    const std::vector<std::string> events = renamehook::stopRecording();
    ASSERT_EQ(outcome, BackupOutcome::Succeeded) << plan.errorText().toStdString();

    auto at = [&](const std::string &event, size_t from = 0) {
        for (size_t i = from; i < events.size(); ++i)
            if (events[i] == event)
                return i;
        return events.size();
    };
    const size_t replaced = at("rename " + temp + " " + copy);
    ASSERT_LT(replaced, events.size());
    const size_t syncedFile = at("sync " + temp);
    const size_t syncedFolder = at("sync " + stick.toStdString(), syncedFile);
    EXPECT_LT(syncedFile, syncedFolder);
    EXPECT_LT(syncedFolder, replaced);
    EXPECT_LT(at("sync " + stick.toStdString(), replaced), events.size()) << "no sync of the folder after the rename";
    EXPECT_TRUE(isNewArchive(fixture::readFile(QString::fromStdString(copy))));
}

// A backup killed while it wrote to the chosen folder leaves a temporary archive and the zip
// program's work folder there: VeskBack's next start removes both, and the previous copy stays.
TEST(BackupKilled, TheNextStartRemovesWhatAKilledBackupLeftInTheChosenFolder)
{
    Folders f;
    fixture::writeFile(QDir(f.stick).filePath(QStringLiteral("Vesk.Zip")), "previous copy");
    const pid_t child = ::fork();
    if (child == 0) {
        vsk::RecordingMessages messages;
        FakeZipRunner zip;
        zip.failAdd = [&](const QString &archive) {
            if (archive.startsWith(f.stick)) {
                fixture::writeFile(archive, "half an archive");
                QDir().mkpath(QDir(f.stick).filePath(vsk::workPrefix(QStringLiteral("VeskZip")) + QStringLiteral("a1B2c3")));
                ::kill(::getpid(), SIGKILL);
            }
            return false;
        };
        BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));
        plan.run(f.stick);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(fixture::entriesOf(f.stick).size(), 3) << fixture::entriesOf(f.stick).join(u' ').toStdString();

    // VeskBack's next start, as its frame does it.
    ASSERT_TRUE(recoverBackupFolder(f.data, QStringLiteral("Vesk")));

    EXPECT_EQ(fixture::entriesOf(f.stick), QStringList{QStringLiteral("Vesk.Zip")});
    EXPECT_EQ(fixture::readFile(QDir(f.stick).filePath(QStringLiteral("Vesk.Zip"))), "previous copy");
    EXPECT_EQ(fixture::entriesOf(f.data), dataSetEntries());
}

namespace {

// Runs `work` as another user, who may enter every folder of `f` but reads only what its mode
// lets everyone read; gives back what `work` returned.
QString asOtherUser(const Folders &f, const std::function<QString()> &work)
{
    for (const QString &folder : {f.root.path(), f.data, f.stick})
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    QTemporaryDir out;
    QFile::setPermissions(out.path(), QFileDevice::Permissions(0x7777));
    const QString said = QDir(out.path()).filePath(QStringLiteral("said"));
    EXPECT_EQ(fixture::exitCodeAsOtherUser([&] {
                  QFile file(said);
                  return file.open(QIODevice::WriteOnly) && file.write(work().toUtf8()) >= 0 && file.flush() ? 0 : 1;
              }),
              0);
    return QString::fromUtf8(fixture::readFile(said));
}

} // namespace

// A table the backup may not read stops it with the file and the system's reason; nothing
// changes, and once it may read the file the next backup goes through.
TEST(BackupPlanRun, AnUnreadableTableNamesTheFileAndTheReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "makes another user's process; needs root";
    Folders f;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), "gen-1");
    for (const QString &name : QDir(f.data).entryList(QDir::Files))
        QFile::setPermissions(f.inData(name), QFileDevice::Permissions(0x6666));
    const QString readings = f.inData(QStringLiteral("KDL06.tps"));
    QFile::setPermissions(readings, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto before = fixture::contentsOf(f.data);
    auto backup = [&] {
        vsk::RecordingMessages messages;
        FakeZipRunner zip;
        BackupPlan plan(zip, f.data, QStringLiteral("Vesk"));
        const BackupOutcome outcome = plan.run(f.stick);
        return QString::number(int(outcome)) + QLatin1Char('\n') + messages.texts().join(QLatin1Char('\n'));
    };

    const QString refused = asOtherUser(f, backup);
    EXPECT_TRUE(refused.startsWith(QString::number(int(BackupOutcome::LocalFailed)) + QLatin1Char('\n')))
        << refused.toStdString();
    EXPECT_TRUE(refused.endsWith(LocalError + QLatin1Char('|') + QDir::toNativeSeparators(readings)
                                 + QStringLiteral(": unable to open database file (Permission denied)")))
        << refused.toStdString();
    EXPECT_EQ(fixture::contentsOf(f.data), before);

    QFile::setPermissions(readings, QFileDevice::Permissions(0x6666));
    const QString done = asOtherUser(f, backup);
    EXPECT_TRUE(done.startsWith(QString::number(int(BackupOutcome::Succeeded)) + QLatin1Char('\n'))) << done.toStdString();
}
