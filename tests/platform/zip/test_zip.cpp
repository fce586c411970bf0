// The zip runner against the real Info-ZIP programs, in temporary folders.

#include "support/files.h"
#include "zip/fileexists.h"
#include "zip/ziprunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <utility>
#include <vector>

using namespace vsk;
using fixture::entriesOf;
using fixture::readFile;
using fixture::writeFile;

namespace {

// Takes the list by value, so sorting changes only the copy. Listings are compared through this
// because the tests do not rely on the order in which members come back.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Content that deflate cannot shrink to nothing, so a damaged byte lands in real data.
QByteArray varied(int size, int seed)
{
    QByteArray bytes(size, '\0');
    // Each seed gives its own repeatable stream, so a test can compare extracted bytes with the
    // bytes it wrote, and two archives made with different seeds hold different data.
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        // Advances the state with one multiply-add step and keeps only the top byte of the 32-bit
        // state, which gives deflate few repeats to shrink.
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

void makeScript(const QString &path, const QByteArray &body)
{
    // The shebang line makes the system run the body with /bin/sh, so the script can be started
    // directly in place of a real zip or unzip program.
    writeFile(path, "#!/bin/sh\n" + body);
    // The owner must be able to execute the file, or starting it as the zip program fails before
    // the script runs.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// --- A zip file written byte by byte, for member names that zip itself would never store.

quint32 crc32(const QByteArray &data)
{
    // Bitwise CRC-32 as zip stores it: start from all ones, feed each byte in from the low bit,
    // and invert at the end.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // The byte's bits are mixed into the low end of the register, and the inner loop then
        // shifts them out one at a time.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The final complement belongs to the CRC-32 definition; without it unzip would report a CRC
    // error for every crafted member.
    return ~crc;
}

void put16(QByteArray &out, quint32 value)
{
    // Zip stores every field little-endian, so the low byte comes first.
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 value)
{
    // A 32-bit field is two 16-bit halves, low half first, which keeps the whole value
    // little-endian.
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Stored (uncompressed) members; a name ending in "/" becomes a folder entry.
QByteArray craftedZip(const std::vector<std::pair<QByteArray, QByteArray>> &members)
{
    // Local headers and member data go into one buffer, and the central directory into another.
    // The directory can only follow once all the data is written.
    QByteArray local;
    QByteArray central;
    const quint32 dosDate = (0 << 9) | (1 << 5) | 1; // 1 January 1980
    for (const auto &[name, data] : members) {
        // Taken before this member is appended, so the central entry can point back at its local
        // header.
        const quint32 offset = quint32(local.size());
        const quint32 crc = crc32(data);
        put32(local, 0x04034b50);
        // Version needed is 20, then flags 0, method 0 (stored) and time 0. A stored member keeps
        // its bytes exactly as given, so names and contents reach unzip unchanged.
        put16(local, 20);
        put16(local, 0);
        put16(local, 0);
        put16(local, 0);
        put16(local, dosDate);
        put32(local, crc);
        // Compressed and uncompressed sizes are equal because nothing is compressed.
        put32(local, quint32(data.size()));
        put32(local, quint32(data.size()));
        put16(local, quint32(name.size()));
        // There is no extra field, so the member's data starts right after its name.
        put16(local, 0);
        local += name;
        local += data;

        put32(central, 0x02014b50);
        // Version made by and version needed, both 20.
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, dosDate);
        put32(central, crc);
        put32(central, quint32(data.size()));
        put32(central, quint32(data.size()));
        put16(central, quint32(name.size()));
        // Extra field, comment, start disk and internal attributes are all zero.
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // For names ending in "/", the external attributes carry the folder bit. Other names get
        // no attributes.
        put32(central, name.endsWith('/') ? 0x10 : 0);
        put32(central, offset);
        central += name;
    }
    // The end record follows the central directory. It holds the entry counts, the directory's
    // size, and its offset, which equals the local part's size.
    QByteArray out = local + central;
    put32(out, 0x06054b50);
    // The disk numbers are zero because the archive is a single part.
    put16(out, 0);
    put16(out, 0);
    // Counts are 16-bit fields, so a crafted archive must stay below 65536 members.
    put16(out, quint32(members.size()));
    put16(out, quint32(members.size()));
    put32(out, quint32(central.size()));
    put32(out, quint32(local.size()));
    // The archive comment length is zero, so the file ends with this field.
    put16(out, 0);
    return out;
}

// Each test gets its own temporary folder, removed with the fixture, and a runner built with its
// default programs.
class ZipRunnerTest : public ::testing::Test {
protected:
    // Stops the test at once if no temporary folder could be made, since every path below lives in
    // it.
    void SetUp() override { ASSERT_TRUE(m_tmp.isValid()); }

    QString path(const QString &relative) const { return m_tmp.filePath(relative); }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void. A failed mkpath is recorded and the path is still returned.
    QString makeFolder(const QString &relative)
    {
        const QString folder = path(relative);
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder;
    }

    // A small archive made by the real zip, holding `name` with `content`.
    QString realArchive(const QString &archive, const QString &name, const QByteArray &content)
    {
        // The source folder is named after the archive, so several real archives in one test never
        // share or mix their sources.
        const QString source = makeFolder(QStringLiteral("source of ") + QFileInfo(archive).fileName());
        writeFile(source + QLatin1Char('/') + name, content);
        // The pattern "*" takes every file in the source folder, which here is just the one named
        // file.
        const ZipResult made = m_runner.add(archive, source, {QStringLiteral("*")});
        EXPECT_TRUE(made.ok()) << made.errorText.toStdString();
        return archive;
    }

    QTemporaryDir m_tmp;
    ProcessZipRunner m_runner;
};

TEST_F(ZipRunnerTest, RoundTripInFoldersWithSpacesTakesOnlyMatchingFiles)
{
    // Folder names with spaces check that each path reaches the programs as one argument.
    const QString data = makeFolder(QStringLiteral("data folder"));
    const QByteArray tables = varied(5000, 1);
    writeFile(data + QStringLiteral("/A.TPS"), tables);
    // Mixed-case names against lower-case patterns show that matching ignores case.
    writeFile(data + QStringLiteral("/b.Ini"), "[Specs]\nPath=C:\\PROG\n");
    writeFile(data + QStringLiteral("/c.txt"), "not taken");
    // A name starting with "-" and one holding "[1]" must be taken as plain names, not as options
    // or wildcards.
    writeFile(data + QStringLiteral("/-d.tps"), "looks like an option");
    writeFile(data + QStringLiteral("/e[1].tps"), "looks like a wildcard");
    // "*.tps" must match the whole name's end, so a ".tps-journal" file is left out. The folder
    // named sub.tps shows that folders never count as matches.
    writeFile(data + QStringLiteral("/KDL06.tps-journal"), "not taken either");
    QDir().mkpath(data + QStringLiteral("/sub.tps"));
    writeFile(data + QStringLiteral("/sub.tps/inner.tps"), "a folder is never taken");

    const QString backups = makeFolder(QStringLiteral("back up"));
    const QString archive = backups + QStringLiteral("/Vesk01.Zip");
    const ZipResult added = m_runner.add(archive, data, {QStringLiteral("*.tps"), QStringLiteral("*.ini")});
    ASSERT_TRUE(added.ok()) << added.exitCode << added.errorText.toStdString();
    // Only the archive may remain in the backups folder, so any work file used while adding must
    // be renamed or removed.
    EXPECT_EQ(entriesOf(backups), QStringList{QStringLiteral("Vesk01.Zip")}) << "the work folder is gone";

    const ZipResult tested = m_runner.test(archive);
    EXPECT_TRUE(tested.ok()) << tested.errorText.toStdString();

    const ZipResult listed = m_runner.list(archive);
    ASSERT_TRUE(listed.ok()) << listed.errorText.toStdString();
    // QString sorts by code point, so "-" comes before "A", and "A" before the lower-case "b" and
    // "e".
    EXPECT_EQ(sorted(listed.members), (QStringList{QStringLiteral("-d.tps"), QStringLiteral("A.TPS"),
                                                   QStringLiteral("b.Ini"), QStringLiteral("e[1].tps")}));
    ASSERT_EQ(listed.sizes.size(), 4);
    // Sizes run parallel to members, so the size is looked up by the member's index rather than by
    // position.
    EXPECT_EQ(listed.sizes.at(listed.members.indexOf(QStringLiteral("A.TPS"))), 5000);

    // Extract over older copies; a file the archive does not hold stays.
    const QString target = makeFolder(QStringLiteral("re store"));
    // An older copy under the same name must be overwritten without a prompt. keep.txt is not in
    // the archive and must survive the extract.
    writeFile(target + QStringLiteral("/A.TPS"), "older table");
    writeFile(target + QStringLiteral("/keep.txt"), "mine");
    const ZipResult extracted = m_runner.extract(archive, target);
    ASSERT_TRUE(extracted.ok()) << extracted.errorText.toStdString();
    EXPECT_EQ(readFile(target + QStringLiteral("/A.TPS")), tables);
    EXPECT_EQ(readFile(target + QStringLiteral("/b.Ini")), readFile(data + QStringLiteral("/b.Ini")));
    EXPECT_EQ(readFile(target + QStringLiteral("/-d.tps")), QByteArray("looks like an option"));
    EXPECT_EQ(readFile(target + QStringLiteral("/e[1].tps")), QByteArray("looks like a wildcard"));
    EXPECT_EQ(readFile(target + QStringLiteral("/keep.txt")), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/c.txt")));
}

// A member that unpacks to more than it declares (a small archive made to fill the disk) passes
// unzip's own test; the extract stops it at its declared size and fails.
TEST_F(ZipRunnerTest, ExtractStopsAMemberThatGivesMoreThanItDeclares)
{
    // Three million zero bytes deflate to very little, so an archive this small can claim a much
    // smaller size than it unpacks to.
    const QString archive = realArchive(path(QStringLiteral("bomb.zip")), QStringLiteral("KDL03.tps"),
                                        QByteArray(3000000, '\0'));
    const ZipResult honest = m_runner.list(archive);
    ASSERT_TRUE(honest.ok());
    EXPECT_EQ(honest.sizes, QList<qint64>{3000000});
    // The uncompressed size in the local header (offset 22) and the central one (offset 24).
    QByteArray bytes = readFile(archive);
    // The central entry is found by its signature. The local header must start the file for offset
    // 22 to point at its size field.
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_TRUE(bytes.startsWith(QByteArray("PK\x03\x04", 4)) && central > 0);
    for (const qsizetype at : {qsizetype(22), central + 24}) {
        const char declared[4] = {char(0xe8), char(0x03), 0, 0}; // 1000
        // Only the size fields change; the CRC and the compressed data stay intact, which is why
        // unzip's own test still passes below.
        bytes.replace(at, 4, declared, 4);
    }
    writeFile(archive, bytes);
    ASSERT_TRUE(m_runner.test(archive).ok());
    // The listing now reports the forged size, which is the limit the extract must enforce.
    EXPECT_EQ(m_runner.list(archive).sizes, QList<qint64>{1000});

    const QString target = makeFolder(QStringLiteral("target"));
    const ZipResult extracted = m_runner.extract(archive, target);
    EXPECT_FALSE(extracted.ok());
    EXPECT_TRUE(extracted.errorText.contains(QLatin1String("more than the 1000 bytes it declares")))
        << extracted.errorText.toStdString();
    // The partly written file may exist but must hold no more than the declared 1000 bytes.
    EXPECT_LE(QFileInfo(target + QStringLiteral("/KDL03.tps")).size(), 1000);
}

// A member is judged by its first bytes as they arrive: one refused is stopped at once and
// nothing of it is written (a huge member that packs small would otherwise be written whole
// first); a member shorter than the bytes judged is judged whole and written.
TEST_F(ZipRunnerTest, ExtractStopsAMemberItsCheckRefusesBeforeWritingIt)
{
    // Sixty million identical bytes pack below one megabyte (asserted below): a member huge when
    // unpacked but small in the archive.
    QByteArray big(60 * 1000 * 1000, 'x');
    const QString archive = path(QStringLiteral("packed.zip"));
    const QString source = makeFolder(QStringLiteral("members"));
    writeFile(source + QStringLiteral("/A.ini"), "[x]");
    writeFile(source + QStringLiteral("/KDL06.tps"), big);
    // Frees the 60 MB buffer before zip runs; the file on disk is all the test needs.
    big.clear();
    ASSERT_TRUE(m_runner.add(archive, source, {QStringLiteral("*")}).ok());
    ASSERT_LT(QFileInfo(archive).size(), 1000 * 1000);

    QStringList judged;
    // The check gets the member name, the first bytes that arrived and a place for a reason.
    // Returning false refuses the member, and the reason then appears after the name in errorText.
    const ZipRunner::MemberCheck check = [&](const QString &member, const QByteArray &head, QString *why) {
        judged << QStringLiteral("%1 %2").arg(member).arg(head.size());
        if (head.startsWith("[x]"))
            return true;
        *why = QStringLiteral("not a table file");
        return false;
    };
    const QString target = makeFolder(QStringLiteral("target"));
    const ZipResult extracted = m_runner.extract(archive, target, check);

    EXPECT_FALSE(extracted.ok());
    EXPECT_EQ(extracted.errorText, QStringLiteral("KDL06.tps: not a table file"));
    // A.ini is judged whole at 3 bytes because it is shorter than the head. KDL06.tps is judged on
    // its first 100 bytes, not on all 60 MB.
    EXPECT_EQ(judged, (QStringList{QStringLiteral("A.ini 3"), QStringLiteral("KDL06.tps 100")}));
    EXPECT_EQ(readFile(target + QStringLiteral("/A.ini")), QByteArray("[x]"));
    // QFileInfo also reports 0 for a file that does not exist, so this holds whether the refused
    // member is absent or left empty.
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/KDL06.tps")).size(), 0);
}

// The archive lives in the folder it backs up, as the newest generation does; even a pattern
// that matches its own name must not take the old archive into the new one.
TEST_F(ZipRunnerTest, AddUpdatesAnExistingArchive)
{
    const QString data = makeFolder(QStringLiteral("data"));
    // The archive sits in the data folder it backs up, and it already holds old.ini.
    const QString archive = realArchive(data + QStringLiteral("/Vesk01.Zip"), QStringLiteral("old.ini"), "old");
    writeFile(data + QStringLiteral("/KDL06.tps"), "new");

    // "*.zip" matches Vesk01.Zip regardless of case, so the runner itself must keep the archive
    // out of its own update.
    const ZipResult added = m_runner.add(archive, data, {QStringLiteral("*.tps"), QStringLiteral("*.zip")});
    ASSERT_TRUE(added.ok()) << added.errorText.toStdString();
    // old.ini is still there, so add updates the existing archive instead of replacing it.
    EXPECT_EQ(sorted(m_runner.list(archive).members),
              (QStringList{QStringLiteral("KDL06.tps"), QStringLiteral("old.ini")}));
    // No work file may be left beside the archive in the data folder.
    EXPECT_EQ(entriesOf(data), (QStringList{QStringLiteral("KDL06.tps"), QStringLiteral("Vesk01.Zip")}));
}

TEST_F(ZipRunnerTest, AddWithNothingToTakeFailsAndWritesNothing)
{
    const QString data = makeFolder(QStringLiteral("data"));
    writeFile(data + QStringLiteral("/notes.txt"), "x");
    const QString archive = path(QStringLiteral("Vesk01.Zip"));

    // Neither pattern matches notes.txt, so there is nothing to add.
    const ZipResult added = m_runner.add(archive, data, {QStringLiteral("*.tps"), QStringLiteral("*.ini")});
    EXPECT_FALSE(added.ok());
    EXPECT_FALSE(QFileInfo::exists(archive));
}

// A failing zip must leave no half archive under the final name and keep the one before.
TEST_F(ZipRunnerTest, FailedAddKeepsTheFinalNameAsItWas)
{
    const QString data = makeFolder(QStringLiteral("data"));
    writeFile(data + QStringLiteral("/KDL06.tps"), "table");
    const QString fakeZip = path(QStringLiteral("failing zip"));
    // Writes junk into the archive (its first name that is not an option), then fails.
    makeScript(fakeZip, "for a in \"$@\"; do case \"$a\" in -*) ;; *) echo junk > \"$a\"; break;; esac; done\n"
                        "echo 'zip error: disk full' >&2\nexit 2\n");
    // Built with only the fake zip program.
    ProcessZipRunner failing(fakeZip);

    const QString backups = makeFolder(QStringLiteral("backups"));
    const QString fresh = backups + QStringLiteral("/New.Zip");
    ZipResult result = failing.add(fresh, data, {QStringLiteral("*.tps")});
    EXPECT_FALSE(result.ok());
    // started tells a program that ran and failed apart from one that could not be started. The
    // exit code and stderr text come from the script.
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("disk full"))) << result.errorText.toStdString();
    // Nothing may stay in backups: no junk under New.Zip and no work file.
    EXPECT_TRUE(entriesOf(backups).isEmpty()) << entriesOf(backups).join(QLatin1Char(',')).toStdString();

    // Made with the real runner, so Old.Zip is a valid archive before the failing add runs.
    const QString existing = realArchive(backups + QStringLiteral("/Old.Zip"), QStringLiteral("a.tps"), "a");
    const QByteArray before = readFile(existing);
    result = failing.add(existing, data, {QStringLiteral("*.tps")});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(readFile(existing), before);
    EXPECT_EQ(entriesOf(backups), QStringList{QStringLiteral("Old.Zip")});
}

TEST_F(ZipRunnerTest, DamagedArchivesFailTheTest)
{
    const QString good = realArchive(path(QStringLiteral("good.zip")), QStringLiteral("KDL06.tps"), varied(6000, 2));
    const QByteArray bytes = readFile(good);
    ASSERT_GT(bytes.size(), 200);
    ASSERT_TRUE(m_runner.test(good).ok());

    // The member's data starts after its local header (30 bytes, name and extra field).
    const int dataStart = 30 + quint8(bytes[26]) + 256 * quint8(bytes[27]) + quint8(bytes[28]) + 256 * quint8(bytes[29]);
    QByteArray flipped = bytes;
    // XORing ten bytes with a nonzero value changes each of them, inside data that deflate could
    // not shrink away, so the CRC check must fail.
    for (int i = dataStart + 100; i < dataStart + 110; ++i)
        flipped[i] = char(flipped[i] ^ 0x5A);

    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"data damaged", flipped},
        {"cut in half", bytes.left(bytes.size() / 2)},
        {"not a zip", "just some text, no archive here\n"},
        {"empty file", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's name becomes its file name, so a failure points straight at the case.
        const QString archive = path(QString::fromLatin1(c.name) + QStringLiteral(".zip"));
        writeFile(archive, c.content);
        const ZipResult result = m_runner.test(archive);
        EXPECT_FALSE(result.ok());
        // A nonzero exit code shows that unzip ran and rejected the file, as opposed to the runner
        // failing before it started.
        EXPECT_NE(result.exitCode, 0);
    }

    // A missing archive is reported as not started, the same way a missing program is.
    const ZipResult missing = m_runner.test(path(QStringLiteral("missing.zip")));
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.started);
}

TEST_F(ZipRunnerTest, ListingShowsDangerousMembersAndExtractKeepsThemInside)
{
    // Built inside the temporary folder, so if extraction ever honoured an absolute name, the test
    // would see the file and the stray file would still be cleaned up.
    const QString outsideAbsolute = path(QStringLiteral("absolute-escape.tps"));
    const std::vector<std::pair<QByteArray, QByteArray>> members{
        {"KDL06.tps", "ok"},
        {"../escaped.tps", "climbs out"},
        {outsideAbsolute.toUtf8(), "absolute"},
        {"sub/", ""},
        {"sub/inner.tps", "nested"},
        {"a/../../deeper.tps", "climbs out too"},
    };
    const QString archive = path(QStringLiteral("crafted.zip"));
    // Written by hand, because zip would not store names like these.
    writeFile(archive, craftedZip(members));

    const ZipResult listed = m_runner.list(archive);
    ASSERT_TRUE(listed.ok()) << listed.errorText.toStdString();
    QStringList expected;
    for (const auto &member : members)
        expected.append(QString::fromUtf8(member.first));
    // The listing returns the raw names in archive order, dangerous ones included, so callers can
    // judge them.
    EXPECT_EQ(listed.members, expected);

    // One expected kind per crafted member, in the same order.
    const std::vector<MemberKind> kinds{MemberKind::Plain, MemberKind::Parent, MemberKind::Absolute,
                                        MemberKind::Folder, MemberKind::Nested, MemberKind::Parent};
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(classifyMemberName(listed.members.at(int(i))), kinds[i]) << listed.members.at(int(i)).toStdString();

    // Should a restore extract anyway, nothing may land outside the target folder.
    const QString target = makeFolder(QStringLiteral("parent/target"));
    // The result is not checked; only where files land matters here.
    m_runner.extract(archive, target);
    EXPECT_EQ(readFile(target + QStringLiteral("/KDL06.tps")), QByteArray("ok"));
    // Checks the folders above the target where a climbing name could resolve, and the absolute
    // path itself.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("parent/escaped.tps"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("escaped.tps"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("deeper.tps"))));
    EXPECT_FALSE(QFileInfo::exists(outsideAbsolute));
}

// unzip would take "[1]" as a wildcard and work on Back1.Zip as well.
TEST_F(ZipRunnerTest, ArchiveNamesWithWildcardCharactersMeanOnlyThatFile)
{
    // A decoy: if "[1]" were read as a wildcard, Back1.Zip would match too and its wrong.tps would
    // show up.
    realArchive(path(QStringLiteral("Back1.Zip")), QStringLiteral("wrong.tps"), "wrong");
    const QString archive = realArchive(path(QStringLiteral("Back[1].Zip")), QStringLiteral("right.tps"), "right");

    const ZipResult listed = m_runner.list(archive);
    ASSERT_TRUE(listed.ok()) << listed.errorText.toStdString();
    EXPECT_EQ(listed.members, QStringList{QStringLiteral("right.tps")});
    EXPECT_TRUE(m_runner.test(archive).ok());

    const QString target = makeFolder(QStringLiteral("target"));
    ASSERT_TRUE(m_runner.extract(archive, target).ok());
    // Only the one member of Back[1].Zip may arrive.
    EXPECT_EQ(entriesOf(target), QStringList{QStringLiteral("right.tps")});
}

TEST_F(ZipRunnerTest, MissingProgramIsAFailure)
{
    const QString archive = realArchive(path(QStringLiteral("Vesk01.Zip")), QStringLiteral("a.tps"), "a");
    const QString data = makeFolder(QStringLiteral("data"));
    writeFile(data + QStringLiteral("/KDL06.tps"), "table");
    const QString backups = makeFolder(QStringLiteral("backups"));

    // One program lies in a folder that does not exist. The other is a bare name that QProcess
    // looks up on PATH and cannot find.
    for (const QString &program : {path(QStringLiteral("no such folder/zip")), QStringLiteral("vsk-no-such-zip-program")}) {
        SCOPED_TRACE(program.toStdString());
        // Both programs are set to the missing one, so every operation meets a start failure.
        ProcessZipRunner runner(program, program);
        const ZipResult added = runner.add(backups + QStringLiteral("/New.Zip"), data, {QStringLiteral("*.tps")});
        EXPECT_FALSE(added.ok());
        EXPECT_FALSE(added.started);
        EXPECT_FALSE(added.errorText.isEmpty());
        EXPECT_TRUE(entriesOf(backups).isEmpty());

        const ZipResult results[] = {runner.test(archive), runner.list(archive), runner.extract(archive, backups)};
        for (const ZipResult &result : results) {
            EXPECT_FALSE(result.ok());
            EXPECT_FALSE(result.started);
            // Without a started process there is no exit code, and the runner reports -1.
            EXPECT_EQ(result.exitCode, -1);
        }
    }
}

TEST_F(ZipRunnerTest, HungProgramIsStoppedAtTheTimeOut)
{
    const QString hanging = path(QStringLiteral("hanging zip"));
    // exec replaces the shell with sleep, so stopping the process stops the sleep itself rather
    // than leaving it running.
    makeScript(hanging, "exec sleep 120\n");
    const QString archive = realArchive(path(QStringLiteral("Vesk01.Zip")), QStringLiteral("a.tps"), "a");
    ProcessZipRunner runner(hanging, hanging);
    // 300 ms, far below the 120 s the script sleeps.
    runner.setTimeout(300);

    QElapsedTimer clock;
    clock.start();
    const ZipResult result = runner.test(archive);
    // Well under the script's 120 s. The 30 s bound leaves room for slow machines while still
    // proving the timeout worked.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.ok());
    // A timed-out run has no exit code of its own, so the runner reports -1.
    EXPECT_EQ(result.exitCode, -1);
}

// unzip asks for a password on the terminal; a backup must fail instead of waiting.
TEST_F(ZipRunnerTest, EncryptedArchiveFailsWithoutAsking)
{
    const QString source = makeFolder(QStringLiteral("source"));
    writeFile(source + QStringLiteral("/KDL06.tps"), "secret table");
    const QString archive = path(QStringLiteral("locked.zip"));
    QProcess zip;
    zip.setWorkingDirectory(source);
    // -P sets the password on the command line. Because zip runs inside the source folder, the
    // archive stores the bare name.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), archive,
                                      QStringLiteral("KDL06.tps")});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0);

    ProcessZipRunner runner;
    // A long timeout, so the checks below that timedOut is false prove the runs failed on their
    // own instead of waiting for a password.
    runner.setTimeout(60000);
    const ZipResult tested = runner.test(archive);
    EXPECT_FALSE(tested.ok());
    EXPECT_FALSE(tested.timedOut);
    const QString target = makeFolder(QStringLiteral("target"));
    const ZipResult extracted = runner.extract(archive, target);
    EXPECT_FALSE(extracted.ok());
    EXPECT_FALSE(extracted.timedOut);
}

TEST(MemberNames, Kinds)
{
    // The cases cover these rules: ".." counts only as a whole path part; "\" separates parts like
    // "/"; a drive letter or leading separator makes a name absolute. Empty, ".", or any newline
    // makes it Invalid, even when the name would also climb or be absolute.
    const struct {
        const char *name;
        MemberKind kind;
    } cases[] = {
        {"KDL06.tps", MemberKind::Plain},
        {"..x.tps", MemberKind::Plain},
        {"x..tps", MemberKind::Plain},
        {"sub/KDL06.tps", MemberKind::Nested},
        {"./KDL06.tps", MemberKind::Nested},
        {"sub\\KDL06.tps", MemberKind::Nested},
        {"sub/", MemberKind::Folder},
        {"a/b/", MemberKind::Folder},
        {"..", MemberKind::Parent},
        {"../x", MemberKind::Parent},
        {"..\\x", MemberKind::Parent},
        {"a/../../x", MemberKind::Parent},
        {"../", MemberKind::Parent},
        {"/etc/x", MemberKind::Absolute},
        {"\\x", MemberKind::Absolute},
        {"C:x", MemberKind::Absolute},
        {"c:\\x", MemberKind::Absolute},
        {"", MemberKind::Invalid},
        {".", MemberKind::Invalid},
        {"a\nb", MemberKind::Invalid},
        {"/../x\n", MemberKind::Invalid},
    };
    for (const auto &c : cases)
        EXPECT_EQ(classifyMemberName(QString::fromUtf8(c.name)), c.kind) << c.name;
}

// The current folder belongs to the whole process, so SetUp switches it to the temporary folder
// for relative names, and TearDown must restore it for later tests.
class FileExistsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        writeFile(m_tmp.filePath(QStringLiteral("Vesk01.Zip")), "zip");
        // Sub.Zip is a folder, there to show that a folder with a matching name does not count as
        // a file.
        QDir().mkpath(m_tmp.filePath(QStringLiteral("Sub.Zip")));
        // Saved before the switch, so TearDown can go back even if a later step fails.
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_tmp.path()));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    QTemporaryDir m_tmp;
    QString m_previous;
};

TEST_F(FileExistsTest, MatchesTheFileNameWithoutRegardToCase)
{
    const QString folder = m_tmp.path() + QLatin1Char('/');
    const struct {
        QString name;
        bool exists;
    } cases[] = {
        {folder + QStringLiteral("Vesk01.Zip"), true},
        {folder + QStringLiteral("VESK01.ZIP"), true},
        {folder + QStringLiteral("vesk01.zip"), true},
        {QStringLiteral("vEsK01.zIp"), true}, // relative: against the current folder
        {QStringLiteral("./VESK01.zip"), true},
        {folder + QStringLiteral("Vesk02.Zip"), false},
        {folder + QStringLiteral("Vesk01.Zi"), false},
        {folder + QStringLiteral("Sub.Zip"), false}, // a folder is no file
        {folder + QStringLiteral("sub.zip"), false},
        {folder + QStringLiteral("missing/Vesk01.Zip"), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FILE_EXISTS(c.name), c.exists) << c.name.toStdString();

    // Returns the full path with the file's real case. When no file matches, it returns an empty
    // string.
    EXPECT_EQ(existingFileNoCase(QStringLiteral("VESK01.ZIP")), folder + QStringLiteral("Vesk01.Zip"));
    EXPECT_TRUE(existingFileNoCase(QStringLiteral("Vesk03.Zip")).isEmpty());
}

} // namespace

// One application object lives for the whole run and is created before any test starts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// zip says a full disk on its standard output, not on its errors: the reason reaches the caller.
TEST_F(ZipRunnerTest, AFullDiskSaidOnStandardOutputReachesTheError)
{
    const QString data = makeFolder(QStringLiteral("data"));
    writeFile(data + QStringLiteral("/KDL06.tps"), "table");
    const QString fakeZip = path(QStringLiteral("full zip"));
    // Both lines go to standard output and none to standard error, so errorText must draw on the
    // output stream to hold the reason.
    makeScript(fakeZip, "echo 'zip I/O error: No space left on device'\n"
                        "echo 'zip error: Output file write failure (write error on zip file)'\nexit 14\n");
    ProcessZipRunner full(fakeZip);

    const ZipResult result = full.add(path(QStringLiteral("Vesk01.Zip")), data, {QStringLiteral("*.tps")});
    EXPECT_FALSE(result.ok());
    // The script's own exit code, 14, comes back unchanged.
    EXPECT_EQ(result.exitCode, 14);
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("zip I/O error: No space left on device")))
        << result.errorText.toStdString();
}
