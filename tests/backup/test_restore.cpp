// The restore list and the restore itself: with the zip stand-in for the list and the rules
// around the archive, with Info-ZIP for whole round trips and refused archives.

#include "backupfixture.h"

#include "backup/backupplan.h"
#include "backup/qzsy01.h"
#include "backup/restoreplan.h"
#include "backup/tablefiles.h"
#include "messages/messages.h"
#include "storage/connection.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "zip/ziprunner.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace veskback;
using fixture::FakeZipRunner;
using fixture::Rows;

namespace {

// A failed restore's last message is this text, a '|' and then the reason; at 438 the reason
// begins with the archive path and ': ', so tests match the prefix with the '|' to tell the
// headline from the reason.
const QString Unsuccessful = QStringLiteral("Error - Restore was unsuccessful");
const QString Successful = QStringLiteral("Restore was successful");

// The rows each data folder starts with; a successful restore must bring KDL03 and KDL06 back to
// exactly these, whatever they were changed to in between.
const Rows Places{{1, QStringLiteral("Rietvlei")}, {2, QStringLiteral("Doornkop")}};
const Rows Readings{{10, QStringLiteral("12.5 mm")}, {11, QStringLiteral("3.0 mm")}, {12, QStringLiteral("40 mm")}};

// Places and readings, and the other tables of the data set empty.
struct Folders : fixture::BackupFolders {
    // Each test, and each pass of a looping test, builds its own Folders, so f.data, f.stick and
    // f.root start fresh and earlier runs leave nothing behind.
    Folders()
        : BackupFolders({{QStringLiteral("KDL03"), Places},
                         {QStringLiteral("KDL04"), {}},
                         {QStringLiteral("KDL05"), {}},
                         {QStringLiteral("KDL06"), Readings}})
    {
    }
};

// The bytes of a places table of another data set: place 7, "Elsewhere".
QByteArray otherPlaces()
{
    // The temporary folder is removed when this function returns, so the table's bytes are read
    // into memory first and only they outlive it.
    QTemporaryDir other;
    fixture::writeTable(other.path(), QStringLiteral("KDL03"), {{7, QStringLiteral("Elsewhere")}});
    return fixture::readFile(QDir(other.path()).filePath(QStringLiteral("KDL03.tps")));
}

// Answers Yes to the question and OK to everything else.
void answerYes(vsk::RecordingMessages &messages)
{
    // Any request that offers Yes is answered Yes and anything else OK; without this hook
    // RecordingMessages gives the default answer, which the restore question sets to No.
    messages.onMessage = [](const vsk::MessageRequest &r) {
        return (r.buttons & vsk::BUTTON_YES) ? int(vsk::BUTTON_YES) : int(vsk::BUTTON_OK);
    };
}

// The restore of "Vesk01.Zip", every question answered Yes, fails and says why (`why` is in the
// reason shown, not only written to the log); the data folder is as it was.
void expectFailedRestore(FakeZipRunner &zip, const Folders &f, const QString &why)
{
    // A snapshot of names and bytes in the data folder, compared at the end so that a changed,
    // removed or extra file all show as a difference.
    const auto before = fixture::contentsOf(f.data);
    vsk::RecordingMessages messages;
    answerYes(messages);
    RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));
    EXPECT_EQ(plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString()), RestoreOutcome::Failed);
    // The last message shown is the failure itself, so the reason has to travel in the message
    // text rather than only in a log.
    EXPECT_TRUE(messages.texts().last().startsWith(Unsuccessful + QLatin1Char('|')));
    EXPECT_TRUE(messages.texts().last().contains(why)) << messages.texts().last().toStdString();
    EXPECT_EQ(fixture::contentsOf(f.data), before);
}

// True when any shown message offered Yes, that is, when the restore reached its confirming
// question; refusals made from the archive's listing come before it, refusals made after
// extraction come after it.
bool asked(const vsk::RecordingMessages &messages)
{
    for (const auto &m : messages.shown)
        if (m.buttons & vsk::BUTTON_YES)
            return true;
    return false;
}

// A zip file with exactly these member names, whatever they are.
void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &members)
{
    // libzip is used directly so that member names the program would never write (parent folders,
    // absolute paths, names differing only in case) can still be put in an archive; ZIP_TRUNCATE
    // replaces any file already at the path.
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const auto &[name, bytes] : members) {
        // With freep 0 libzip does not own the buffer and reads it only when zip_close writes the
        // archive, so each QByteArray in members must stay alive until then, which it does for the
        // whole call.
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0)
            << zip_strerror(archive);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

} // namespace

// ---- the restore list -----------------------------------------------------------------------

TEST(RestoreList, EndsWithExtDriveAlsoWithoutZipFiles)
{
    // With no zip files at all, the scan still returns the single "Ext drive" row, with date, time
    // and size all zero.
    QTemporaryDir empty;
    std::vector<BackupFileRow> rows = scanBackupFiles(empty.path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Ext drive"));
    EXPECT_EQ(rows[0].date, 0);
    EXPECT_EQ(rows[0].time, 0);
    EXPECT_EQ(rows[0].size, 0);

    // Both capitalisations of the zip extension are listed, while "notes.txt" and the folder named
    // "old.zip" must not appear among the rows.
    Folders f;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), "12345");
    fixture::writeFile(f.inData(QStringLiteral("vesk02.zip")), "1234567");
    fixture::writeFile(f.inData(QStringLiteral("notes.txt")), "x");
    QDir().mkpath(f.inData(QStringLiteral("old.zip")));
    rows = scanBackupFiles(f.data);

    // QZSY01 is an in-memory table whose current record lives in S01: fillBackupList writes
    // through S01, and each next() loads a record back into it.
    vsk::Connection connection;
    Qzsy01Record S01;
    vsk::Table QZSY01(connection, QZSY01_DEF(), &S01);
    QZSY01.setDriver(vsk::Driver::Memory);
    ASSERT_TRUE(QZSY01.open());
    ASSERT_TRUE(fillBackupList(QZSY01, S01, rows));
    // A second fill with the same rows must leave three records, not six, so the list is replaced
    // each time rather than appended to.
    ASSERT_TRUE(fillBackupList(QZSY01, S01, rows)); // filled again, not added to

    QStringList listed;
    QZSY01.setPhysical();
    while (QZSY01.next()) {
        listed << QStringLiteral("%1 %2 %3").arg(S01.BACKUPNUMBER).arg(S01.BACKUPNAME.str()).arg(S01.SIZE);
        // Every file row carries a nonzero date, and the "Ext drive" row alone has zero.
        EXPECT_EQ(S01.BACKUPDATE != 0, S01.BACKUPNAME.str() != ExtDriveRow);
    }
    // Rows are numbered from 1 in the order shown, with sizes taken from the file lengths (5 and 7
    // bytes) and "Ext drive" always last with size 0.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("1 Vesk01.Zip 5"), QStringLiteral("2 vesk02.zip 7"),
                                   QStringLiteral("3 Ext drive 0")}));
}

// ---- the restore with the stand-in ----------------------------------------------------------

TEST(RestorePlanRun, ExtDriveWithoutFolderOnlyAsksForAFolder)
{
    Folders f;
    vsk::RecordingMessages messages;
    FakeZipRunner zip;
    RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));

    // A folder of only spaces counts as no folder: the plan returns NeedsSource without showing a
    // message or calling the zip runner.
    EXPECT_EQ(plan.run(ExtDriveRow, 0, QStringLiteral("  ")), RestoreOutcome::NeedsSource);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(zip.calls.isEmpty());
}

// archiveFor picks the archive path: with no folder it is the highlighted row's file in the data
// folder; a chosen folder holding "vesk.zip" wins over the row despite the case difference; for
// "Ext drive" in a folder without one, the path is built from the plan's name as "Vesk.Zip", with
// no doubled separator after the trailing slash.
TEST(RestorePlanRun, ChosenFolderWinsOverTheHighlightedRow)
{
    Folders f;
    fixture::writeFile(QDir(f.stick).filePath(QStringLiteral("vesk.zip")), "x");
    FakeZipRunner zip;
    RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));

    EXPECT_EQ(plan.archiveFor(QStringLiteral("Vesk01.Zip"), QString()), f.inData(QStringLiteral("Vesk01.Zip")));
    EXPECT_EQ(plan.archiveFor(QStringLiteral("Vesk01.Zip"), f.stick), QDir(f.stick).filePath(QStringLiteral("vesk.zip")));
    EXPECT_EQ(plan.archiveFor(ExtDriveRow, QStringLiteral("/media/none/")), QStringLiteral("/media/none/Vesk.Zip"));
}

// The question names the archive and its members before anything is extracted, so answering No
// must leave no extract call and no changed file.
TEST(RestorePlanRun, NoToTheQuestionChangesNothing)
{
    Folders f;
    FakeZipRunner zip;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")),
                       FakeZipRunner::archiveOf({{QStringLiteral("Tolma.Ini"), "[SPECS]\nVersion=1\n"}}));
    const auto before = fixture::contentsOf(f.data);
    vsk::RecordingMessages messages; // answers the default: No
    RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));

    EXPECT_EQ(plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString()), RestoreOutcome::Cancelled);

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("Vesk01.Zip")));
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("Tolma.Ini")));
    EXPECT_EQ(messages.shown[0].defaultButton, int(vsk::BUTTON_NO));
    EXPECT_FALSE(zip.calls.join(u' ').contains(QStringLiteral("extract")));
    EXPECT_EQ(fixture::contentsOf(f.data), before);
}

TEST(RestorePlanRun, FailureHalfwayThroughTheSwapPutsTheOldFilesBack)
{
    Folders f;
    // The backup: other places, and a settings file that cannot move in.
    FakeZipRunner zip;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")),
                       FakeZipRunner::archiveOf({{QStringLiteral("KDL03.tps"), otherPlaces()},
                                                 {QStringLiteral("KDL04.tps"), fixture::readFile(f.inData(QStringLiteral("KDL04.tps")))},
                                                 {QStringLiteral("KDL05.tps"), fixture::readFile(f.inData(QStringLiteral("KDL05.tps")))},
                                                 {QStringLiteral("KDL06.tps"), fixture::readFile(f.inData(QStringLiteral("KDL06.tps")))},
                                                 {QStringLiteral("Tolma.Ini"), "[SPECS]\nVersion=1\n"}}));
    // After the extract, block the place where the live "Tolma.Ini" is put aside: by then
    // "KDL03.tps" has been put aside already and must come back.
    zip.afterExtract = [&](const QString &staging) {
        // The work folders start with a dot, so QDir::Hidden is needed for entryList to see them
        // on systems where such names are hidden.
        const QStringList work = QDir(f.data).entryList({QStringLiteral(".VeskBack-*")}, QDir::Dirs | QDir::Hidden);
        for (const QString &name : work) {
            const QString folder = f.inData(name);
            // The extraction's own staging folder also matches the pattern; it is skipped by
            // comparing absolute paths so that only the put-aside folder is blocked.
            if (QDir(folder).absolutePath() != QDir(staging).absolutePath())
                QDir().mkpath(QDir(folder).filePath(QStringLiteral("Tolma.Ini/blocked")));
        }
    };
    expectFailedRestore(zip, f, QStringLiteral("Tolma.Ini"));
    EXPECT_EQ(fixture::readTable(f.data, QStringLiteral("KDL03")), Places);
    EXPECT_TRUE(fixture::entriesOf(f.data).filter(QStringLiteral(".VeskBack")).isEmpty());
}

// A backup lacking one table of the set (made by hand or by another tool) while another of its
// tables holds records: refused before anything is replaced, naming the archive and the table;
// the data folder stays byte for byte.
TEST(RestorePlanRun, ABackupLackingATableOfTheSetIsRefused)
{
    for (const char *lacking : {"KDL03", "KDL04", "KDL05", "KDL06"}) {
        SCOPED_TRACE(lacking);
        Folders f;
        QMap<QString, QByteArray> members = fixture::contentsOf(f.data);
        const QString file = QString::fromLatin1(lacking) + QStringLiteral(".tps");
        ASSERT_EQ(members.remove(file), 1);
        members[QStringLiteral("KDL03.tps")] = otherPlaces();
        if (file == QLatin1String("KDL03.tps"))
            members.remove(file);
        fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), FakeZipRunner::archiveOf(members));
        FakeZipRunner zip;
        // Starts the restore again with a fresh recorder, because expectFailedRestore keeps its
        // messages to itself and this check needs the archive's full path, in native separators,
        // in the reason.
        expectFailedRestore(zip, f, QStringLiteral("it lacks the table file %1").arg(file));
        vsk::RecordingMessages messages;
        answerYes(messages);
        RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));
        plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString());
        EXPECT_TRUE(messages.texts().last().contains(QDir::toNativeSeparators(f.inData(QStringLiteral("Vesk01.Zip")))))
            << messages.texts().last().toStdString();
        EXPECT_TRUE(fixture::entriesOf(f.data).filter(QStringLiteral(".VeskBack")).isEmpty());
    }
}

// ---- with Info-ZIP --------------------------------------------------------------------------

// A table file under the name of another table: restored, the other table would be created
// empty inside it, and every reading of it lost.
TEST(RestorePlanRun, AMemberHoldingAnotherTableIsRefused)
{
    // KDL06.tps here holds the places table of another data set, and the reason must name KDL03,
    // the table found inside it.
    Folders f;
    FakeZipRunner zip;
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")),
                       FakeZipRunner::archiveOf({{QStringLiteral("KDL06.tps"), otherPlaces()}}));
    expectFailedRestore(zip, f, QStringLiteral("KDL03"));
}

// A real backup first writes Vesk01.Zip into the data folder and a copy into f.stick; each case
// then changes both tables and the settings file and restores, once from the listed generation and
// once from the chosen folder.
TEST(RestoreWithInfoZip, BackupAndRestoreBringBackChangedTables)
{
    Folders f;
    vsk::ProcessZipRunner zip;
    vsk::RecordingMessages messages;
    answerYes(messages);
    BackupPlan backup(zip, f.data, QStringLiteral("Vesk"));
    ASSERT_EQ(backup.run(f.stick), BackupOutcome::Succeeded) << backup.errorText().toStdString();
    const QByteArray settings = fixture::readFile(f.inData(QStringLiteral("Tolma.Ini")));

    struct Case {
        const char *name;
        QString row;
        qint32 date;
        QString source;
    } cases[] = {
        {"listed generation", QStringLiteral("Vesk01.Zip"), 80000, QString()},
        {"copy in the chosen folder", ExtDriveRow, 0, f.stick},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture::writeTable(f.data, QStringLiteral("KDL03"), {});
        fixture::writeTable(f.data, QStringLiteral("KDL06"), {{10, QStringLiteral("changed")}, {99, QStringLiteral("new")}});
        fixture::writeFile(f.inData(QStringLiteral("Tolma.Ini")), "[SPECS]\nVersion=changed\n");
        // Cleared so that last() and asked() describe only this pass.
        messages.shown.clear();

        RestorePlan restore(zip, f.data, QStringLiteral("Vesk"));
        EXPECT_EQ(restore.run(c.row, c.date, c.source), RestoreOutcome::Succeeded) << restore.errorText().toStdString();

        EXPECT_EQ(fixture::readTable(f.data, QStringLiteral("KDL03")), Places);
        EXPECT_EQ(fixture::readTable(f.data, QStringLiteral("KDL06")), Readings);
        EXPECT_EQ(fixture::readFile(f.inData(QStringLiteral("Tolma.Ini"))), settings);
        EXPECT_EQ(messages.texts().last(), Successful);
        ASSERT_TRUE(asked(messages));
        // The question lists the members sorted by name and separated by ", ".
        EXPECT_TRUE(messages.texts().join(u'\n').contains(
            QStringLiteral("KDL03.tps, KDL04.tps, KDL05.tps, KDL06.tps, Tolma.Ini")));
        // Exactly these six names afterwards: no put-aside or staging folder and no extra file is
        // left in the data folder.
        EXPECT_EQ(fixture::entriesOf(f.data),
                  (QStringList{QStringLiteral("KDL03.tps"), QStringLiteral("KDL04.tps"), QStringLiteral("KDL05.tps"),
                               QStringLiteral("KDL06.tps"), QStringLiteral("Tolma.Ini"), QStringLiteral("Vesk01.Zip")}));
    }
}

// A second connection deletes all readings inside an open transaction and the backup runs before
// the rollback; the archive must still hold all three readings, so the backup copies only what was
// committed.
TEST(RestoreWithInfoZip, BackupTakesOnlyCommittedRowsOfATableBeingWritten)
{
    Folders f;
    vsk::ProcessZipRunner zip;
    {
        // Another window in the middle of a transaction that empties the readings.
        const vsk::TableFileCatalogue catalogue = vsk::readTableCatalogue(f.inData(QStringLiteral("KDL06.tps")));
        // The catalogue is checked to describe tables before front() is taken from it.
        ASSERT_EQ(catalogue.kind, vsk::TableFileCatalogue::Kind::Tables);
        // The table keeps a pointer into this buffer as its record buffer, so the buffer must live
        // as long as the table.
        QByteArray buffer(1024, '\0');
        vsk::Connection writer;
        vsk::Table readings(writer, catalogue.tables.front(), buffer.data());
        readings.setName(f.inData(QStringLiteral("KDL06")));
        ASSERT_TRUE(readings.open());
        ASSERT_TRUE(writer.logout(1, {&readings}));
        ASSERT_TRUE(writer.exec(QStringLiteral("DELETE FROM ") + readings.sqlName()));

        vsk::RecordingMessages messages;
        BackupPlan backup(zip, f.data, QStringLiteral("Vesk"));
        EXPECT_EQ(backup.run(f.stick), BackupOutcome::Succeeded) << backup.errorText().toStdString();
        ASSERT_TRUE(writer.rollback());
        readings.close();
    }
    QTemporaryDir out;
    // Extracted straight through the runner, not through RestorePlan, so the archive's own
    // contents are compared and no restore rules take part.
    ASSERT_TRUE(zip.extract(f.inData(QStringLiteral("Vesk01.Zip")), out.path()).ok());
    EXPECT_EQ(fixture::readTable(out.path(), QStringLiteral("KDL06")), Readings);
    EXPECT_EQ(fixture::readTable(out.path(), QStringLiteral("KDL03")), Places);
}

namespace {

struct RefusedCase {
    const char *name;
    QList<QPair<QString, QByteArray>> members;
    // False means the archive is refused from its member names alone, before the question; true
    // means the question is asked and the refusal comes after extraction.
    bool asksFirst; // refused only after the files were extracted and checked
};

class RefusedArchive : public testing::TestWithParam<RefusedCase> {};

// The case name becomes part of the test name, so it must be a valid gtest parameter name made of
// letters, digits and underscores.
std::string refusedName(const testing::TestParamInfo<RefusedCase> &info)
{
    return info.param.name;
}

} // namespace

TEST_P(RefusedArchive, ChangesNothing)
{
    const RefusedCase &c = GetParam();
    Folders f;
    writeZip(f.inData(QStringLiteral("Vesk01.Zip")), c.members);
    // Besides the data folder, the entries of the folder above it are recorded, so a member
    // written outside the data folder would show up as a change there.
    const auto before = fixture::contentsOf(f.data);
    const auto beforeRoot = fixture::entriesOf(f.root.path());
    vsk::RecordingMessages messages;
    answerYes(messages);
    vsk::ProcessZipRunner zip;
    RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));

    EXPECT_EQ(plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString()), RestoreOutcome::Failed);

    EXPECT_TRUE(messages.texts().last().startsWith(Unsuccessful));
    EXPECT_EQ(asked(messages), c.asksFirst);
    EXPECT_EQ(fixture::contentsOf(f.data), before);
    // The list of names must equal the snapshot's keys, so a left-over work folder or partial file
    // fails the test even if every old file is intact.
    EXPECT_EQ(fixture::entriesOf(f.data), before.keys());
    EXPECT_EQ(fixture::entriesOf(f.root.path()), beforeRoot);
}

// The first five cases are refused by their names, one of them because two names differ only in
// case; NotATableFile has an acceptable name and is caught only by its contents after the
// question.
INSTANTIATE_TEST_SUITE_P(
    Members, RefusedArchive,
    testing::Values(
        RefusedCase{"ParentFolder", {{QStringLiteral("KDL03.tps"), "x"}, {QStringLiteral("../evil.tps"), "x"}}, false},
        RefusedCase{"Absolute", {{QStringLiteral("/tmp/evil.ini"), "x"}}, false},
        RefusedCase{"InAFolder", {{QStringLiteral("sub/KDL03.tps"), "x"}}, false},
        RefusedCase{"OtherKindOfFile", {{QStringLiteral("Tolma.Ini"), "x"}, {QStringLiteral("run.sh"), "x"}}, false},
        RefusedCase{"SameNameTwice", {{QStringLiteral("KDL03.tps"), "x"}, {QStringLiteral("kdl03.TPS"), "y"}}, false},
        RefusedCase{"NotATableFile", {{QStringLiteral("KDL03.tps"), QByteArray(4096, 'x')}}, true}),
    refusedName);

// An archive that unpacks to far more than it packs: refused by its declared sizes before the
// question when they cannot be a backup of this data or do not fit the folder, and stopped at
// its declared size when it lies about them. The data folder keeps nothing of it.
TEST(RestoreWithInfoZip, AnArchiveThatUnpacksTooLargeIsRefused)
{
    // The first two cases are refused by the archive's declared sizes before the question; the
    // third declares a small size, passes that check, and is stopped while it is being extracted.
    struct Case {
        const char *name;
        RestoreLimits limits;
        bool lies;      // declares 1000 bytes for its 3,000,000
        bool asksFirst; // refused only while it is extracted
        const char *reason;
    };
    // tableBytes caps what the table files of a backup may hold, here 1,000,000 against the
    // 3,000,000 declared; fullDisk's freeBytes reports 2,000,000 bytes free for any path, which is
    // also below it.
    RestoreLimits tight;
    tight.tableBytes = 1000000;
    RestoreLimits fullDisk;
    fullDisk.freeBytes = [](const QString &) { return qint64(2000000); };
    const Case cases[] = {
        {"beyond what a backup holds", tight, false, false, "more than a backup of this data holds"},
        {"beyond the free space", fullDisk, false, false, "has only 2000000 bytes free"},
        {"more than it declares", RestoreLimits(), true, true, "more than the 1000 bytes it declares"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        const QString archive = f.inData(QStringLiteral("Vesk01.Zip"));
        // Three million zero bytes compress to a small member, so the archive packs far less than
        // it unpacks.
        writeZip(archive, {{QStringLiteral("KDL03.tps"), QByteArray(3000000, '\0')}});
        if (c.lies) {
            QByteArray bytes = fixture::readFile(archive);
            // In the ZIP format the uncompressed size sits 22 bytes into the local header, which
            // here begins the file, and 24 bytes into the central directory record found by its
            // signature; both are overwritten so the listing and the member agree on the false
            // size.
            const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
            ASSERT_GT(central, 0);
            for (const qsizetype at : {qsizetype(22), central + 24})
                bytes.replace(at, 4, QByteArray("\xe8\x03\x00\x00", 4));
            fixture::writeFile(archive, bytes);
        }
        const auto before = fixture::contentsOf(f.data);
        vsk::RecordingMessages messages;
        answerYes(messages);
        vsk::ProcessZipRunner zip;
        RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));
        // Limits must be set before run, which applies them to the archive's declared sizes and to
        // the extraction.
        plan.setLimits(c.limits);

        EXPECT_EQ(plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString()), RestoreOutcome::Failed);

        EXPECT_EQ(asked(messages), c.asksFirst);
        EXPECT_TRUE(messages.texts().last().startsWith(Unsuccessful + QLatin1Char('|')));
        EXPECT_TRUE(messages.texts().last().contains(QLatin1String(c.reason))) << messages.texts().last().toStdString();
        EXPECT_EQ(fixture::contentsOf(f.data), before);
        EXPECT_EQ(fixture::entriesOf(f.data), before.keys());
    }
}

// A backup cut short: the message says what is wrong with it, as for a missing one.
TEST(RestoreWithInfoZip, ADamagedBackupSaysWhatIsWrongWithIt)
{
    // The recorder keeps its default answer, because a truncated archive must be refused before
    // any question is asked.
    Folders f;
    vsk::ProcessZipRunner zip;
    vsk::RecordingMessages messages;
    BackupPlan backup(zip, f.data, QStringLiteral("Vesk"));
    ASSERT_EQ(backup.run(f.stick), BackupOutcome::Succeeded) << backup.errorText().toStdString();
    const QString archive = f.inData(QStringLiteral("Vesk01.Zip"));
    QFile file(archive);
    ASSERT_TRUE(file.resize(file.size() / 2));
    const auto before = fixture::contentsOf(f.data);

    RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));
    EXPECT_EQ(plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString()), RestoreOutcome::Failed);

    const QString shown = messages.texts().last();
    // The reason starts with the archive's full path and ': ', the same form as for a missing
    // archive.
    EXPECT_TRUE(shown.startsWith(Unsuccessful + QLatin1Char('|') + archive + QStringLiteral(": ")));
    EXPECT_TRUE(shown.contains(QLatin1String("damaged or cut short"))) << shown.toStdString();
    EXPECT_EQ(fixture::contentsOf(f.data), before);
}

TEST(RestoreWithInfoZip, RefusedWhileAnotherContextHasATableOpen)
{
    Folders f;
    vsk::ProcessZipRunner zip;
    {
        vsk::RecordingMessages messages;
        BackupPlan backup(zip, f.data, QStringLiteral("Vesk"));
        ASSERT_EQ(backup.run(f.stick), BackupOutcome::Succeeded);
    }
    // KDL06 is changed after the backup, so the final successful restore shows by bringing
    // Readings back.
    fixture::writeTable(f.data, QStringLiteral("KDL06"), {{1, QStringLiteral("after the backup")}});
    const auto before = fixture::contentsOf(f.data);

    const vsk::TableFileCatalogue catalogue = vsk::readTableCatalogue(f.inData(QStringLiteral("KDL06.tps")));
    ASSERT_EQ(catalogue.kind, vsk::TableFileCatalogue::Kind::Tables);
    QByteArray buffer(1024, '\0');
    vsk::Connection window;
    // Held through a pointer so it can be closed midway while its connection stays alive.
    auto held = std::make_unique<vsk::Table>(window, catalogue.tables.front(), buffer.data());
    held->setName(f.inData(QStringLiteral("KDL06")));
    ASSERT_TRUE(held->open(vsk::OpenMode::Share));

    vsk::RecordingMessages messages;
    answerYes(messages);
    RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));
    // An open table in another connection gives InUse before the question, with the data folder
    // untouched.
    EXPECT_EQ(plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString()), RestoreOutcome::InUse);
    EXPECT_FALSE(asked(messages));
    EXPECT_TRUE(messages.texts().last().contains(QStringLiteral("in use")));
    EXPECT_EQ(fixture::contentsOf(f.data), before);

    // Once the window closes the table, the same restore goes through.
    held->close();
    messages.shown.clear();
    // The same plan object is run again after the close and now succeeds, so a refusal leaves it
    // usable.
    EXPECT_EQ(plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString()), RestoreOutcome::Succeeded);
    EXPECT_EQ(fixture::readTable(f.data, QStringLiteral("KDL06")), Readings);
}

// A member is judged by its first bytes before any of it is written: a table file must begin as
// a database of the table layer, a settings file as anything.
TEST(RestoreMembers, ATableFileMustBeginAsOneOfTheTableLayer)
{
    Folders f;
    // The first 100 bytes of a real table file; each rejected case differs from it in one way: one
    // byte changed within the head, byte 3 changed, cut to 40 bytes, or empty.
    const QByteArray ours = fixture::readFile(f.inData(QStringLiteral("KDL06.tps"))).left(100);
    QByteArray otherId = ours;
    otherId[70] = char(otherId[70] ^ 0x55);
    QByteArray notSqlite = ours;
    notSqlite[3] = 'X';
    const struct {
        const char *member;
        QByteArray head;
        bool accepted;
    } cases[] = {
        {"KDL06.tps", ours, true},
        {"kdl06.TPS", ours, true},
        {"KDL06.tps", otherId, false},
        {"KDL06.tps", notSqlite, false},
        {"KDL06.tps", ours.left(40), false},
        {"KDL06.tps", QByteArray(), false},
        {"Tolma.Ini", QByteArray("[SPECS]"), true},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_EQ(acceptableMemberHead(QString::fromLatin1(c.member), c.head, &why), c.accepted)
            << c.member << " " << c.head.size();
        if (!c.accepted) {
            // Each refusal fills why with text that tells the user to restore another backup.
            EXPECT_TRUE(why.contains(QLatin1String("restore another backup"))) << why.toStdString();
        }
    }
}

// A backup whose table member is not a table file stops at that member: the message names it and
// the way out, and the data set keeps its files.
TEST(RestoreMembers, AForeignTableMemberIsRefusedAndNothingChanges)
{
    Folders f;
    QMap<QString, QByteArray> members = fixture::contentsOf(f.data);
    // Five thousand zero bytes under a table's name: the name is acceptable, so the refusal has to
    // come from the member's contents.
    members[QStringLiteral("KDL06.tps")] = QByteArray(5000, '\0');
    fixture::writeFile(f.inData(QStringLiteral("Vesk01.Zip")), FakeZipRunner::archiveOf(members));
    const auto before = fixture::contentsOf(f.data);
    vsk::RecordingMessages messages;
    messages.onMessage = [](const vsk::MessageRequest &r) {
        return (r.buttons & vsk::BUTTON_YES) ? int(vsk::BUTTON_YES) : int(vsk::BUTTON_OK);
    };
    FakeZipRunner zip;
    RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));

    EXPECT_EQ(plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString()), RestoreOutcome::Failed);

    const QString text = messages.texts().last();
    EXPECT_TRUE(text.startsWith(Unsuccessful + QLatin1Char('|'))) << text.toStdString();
    // The reason names the member, says it is not a table file of the plan's data set ("Vesk") and
    // gives the way out.
    EXPECT_TRUE(text.contains(QLatin1String("KDL06.tps: not a table file of Vesk; restore another backup")))
        << text.toStdString();
    EXPECT_EQ(fixture::contentsOf(f.data), before);
    // Besides the byte comparison, the readings still read back as the original three rows.
    EXPECT_EQ(fixture::readTable(f.data, QStringLiteral("KDL06")), Readings);
}
