// A restore killed at each of its renames, and opened next by the same user or by another user
// of a shared data folder: the data set comes back all old or all restored, and nothing of it is
// lost, created empty or removed with a work folder.

#include "backupfixture.h"
#include "renamehook.h"
#include "support/deadprocess.h"

#include "backup/backupplan.h"
#include "backup/restoreplan.h"
#include "backup/unfinishedswaps.h"
#include "messages/messages.h"
#include "storage/folderswap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veskback;
using fixture::FakeZipRunner;

namespace {

const QStringList Tables{QStringLiteral("KDL03"), QStringLiteral("KDL04"), QStringLiteral("KDL05"),
                         QStringLiteral("KDL06"), QStringLiteral("KDLTW"), QStringLiteral("KDW50")};

// Another process that holds `path` locked until it is killed (or the holder goes).
class LockHolder {
public:
    explicit LockHolder(const QString &path)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            ::flock(fd, LOCK_EX);
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the holder did not take the lock";
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() { kill(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // The process ends, and its lock with it.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

struct Pristine {
    QMap<QString, QByteArray> old;
    QMap<QString, QByteArray> restored;

    Pristine()
    {
        QTemporaryDir live;
        QTemporaryDir backup;
        for (const QString &label : Tables) {
            fixture::writeTable(live.path(), label, {{1, label + QStringLiteral(" old")}});
            fixture::writeTable(backup.path(), label, {{2, label + QStringLiteral(" restored")}, {3, QStringLiteral("more")}});
        }
        fixture::writeFile(live.filePath(QStringLiteral("Tolma.Ini")), "[SPECS]\nVersion=old\n");
        fixture::writeFile(live.filePath(QStringLiteral("VESK.INI")), "[Main]\nX=1\n");
        fixture::writeFile(backup.filePath(QStringLiteral("Tolma.Ini")), "[SPECS]\nVersion=restored\n");
        fixture::writeFile(backup.filePath(QStringLiteral("VESK.INI")), "[Main]\nX=2\n");
        old = fixture::contentsOf(live.path());
        restored = fixture::contentsOf(backup.path());
    }
};

// A shared data folder (0777, files 0666) of six tables and two settings files, and a backup of
// other rows in its first generation.
struct SharedFolder {
    QTemporaryDir root;
    QString data;
    QMap<QString, QByteArray> old;
    QMap<QString, QByteArray> restored;

    SharedFolder()
    {
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
        data = root.filePath(QStringLiteral("shared data"));
        QDir().mkpath(data);
        // The tables are made once and copied for each case.
        static const Pristine pristine;
        for (auto it = pristine.old.begin(); it != pristine.old.end(); ++it)
            fixture::writeFile(QDir(data).filePath(it.key()), it.value());
        fixture::writeFile(QDir(data).filePath(QStringLiteral("Vesk01.Zip")), FakeZipRunner::archiveOf(pristine.restored));
        ::chmod(QFile::encodeName(data).constData(), 0777);
        for (const QString &name : fixture::entriesOf(data))
            ::chmod(QFile::encodeName(QDir(data).filePath(name)).constData(), 0666);
        old = pristine.old;
        restored = pristine.restored;
    }

    // The data files as they are now, without the archive.
    QMap<QString, QByteArray> now() const
    {
        QMap<QString, QByteArray> files = fixture::contentsOf(data);
        files.remove(QStringLiteral("Vesk01.Zip"));
        return files;
    }
};

// Runs the whole restore in a child killed at its n-th rename; true when it was killed.
bool restoreKilledAt(const SharedFolder &f, int n)
{
    const pid_t child = ::fork();
    if (child == 0) {
        renamehook::killAtRename(n);
        int code = 3;
        {
            vsk::RecordingMessages messages;
            messages.onMessage = [](const vsk::MessageRequest &r) {
                return (r.buttons & vsk::BUTTON_YES) ? int(vsk::BUTTON_YES) : int(vsk::BUTTON_OK);
            };
            FakeZipRunner zip;
            RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));
            code = plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString()) == RestoreOutcome::Succeeded ? 0 : 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the restore failed, status " << status;
    return false;
}

// Opens every table of the folder in a child running as another user; its exit code is the
// number of tables that would not open.
int openAsOtherUser(const SharedFolder &f)
{
    const QString home = f.root.filePath(QStringLiteral("other user"));
    QDir().mkpath(home);
    ::chown(QFile::encodeName(home).constData(), fixture::kOtherUser, fixture::kOtherUser);
    return fixture::exitCodeAsOtherUser([&] {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        int refused = 0;
        for (const QString &label : Tables)
            refused += fixture::opensTable(f.data, label) ? 0 : 1;
        return refused;
    });
}

bool noWorkLeft(const QString &data)
{
    const QStringList entries = fixture::entriesOf(data);
    return entries.filter(QStringLiteral(".VeskBack")).isEmpty() && entries.filter(QStringLiteral(".VeskSwap")).isEmpty();
}

} // namespace

TEST(RestoreKilled, AtEveryRenameTheSameUserFindsTheDataOldOrRestored)
{
    int kills = 0;
    for (int n = 1; n < 60; ++n) {
        SCOPED_TRACE(n);
        SharedFolder f;
        const bool killed = restoreKilledAt(f, n);
        // The next program to open a table there settles the folder first.
        QString error;
        ASSERT_TRUE(vsk::recoverInterruptedWork(f.data, &error)) << error.toStdString();
        const auto files = f.now();
        EXPECT_TRUE(files == f.old || files == f.restored) << fixture::entriesOf(f.data).join(u' ').toStdString();
        EXPECT_TRUE(noWorkLeft(f.data)) << fixture::entriesOf(f.data).join(u' ').toStdString();
        EXPECT_EQ(fixture::readTable(f.data, QStringLiteral("KDL06")).size(), files == f.old ? 1u : 2u);
        if (!killed)
            break;
        ++kills;
    }
    EXPECT_GT(kills, 11);
}

// The work folders take the shared folder's permissions, so another user can undo the swap.
TEST(RestoreKilled, AtEveryRenameAnotherUserOfASharedFolderPutsTheOldFilesBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run the next open as another user";
    int kills = 0;
    for (int n = 1; n < 60; ++n) {
        SCOPED_TRACE(n);
        SharedFolder f;
        const bool killed = restoreKilledAt(f, n);
        EXPECT_EQ(openAsOtherUser(f), 0);
        const auto files = f.now();
        EXPECT_TRUE(files == f.old || files == f.restored) << fixture::entriesOf(f.data).join(u' ').toStdString();
        // The first user opens next: nothing of the data goes with the work folders.
        ASSERT_TRUE(vsk::recoverInterruptedWork(f.data));
        EXPECT_EQ(f.now(), files);
        EXPECT_TRUE(noWorkLeft(f.data)) << fixture::entriesOf(f.data).join(u' ').toStdString();
        if (!killed)
            break;
        ++kills;
    }
    EXPECT_GT(kills, 11);
}

namespace {

qsizetype firstIndex(const std::vector<std::string> &events, const std::function<bool(const QString &)> &match,
                     qsizetype from = 0)
{
    for (qsizetype i = from; i < qsizetype(events.size()); ++i)
        if (match(QString::fromStdString(events[size_t(i)])))
            return i;
    return -1;
}

qsizetype lastIndex(const std::vector<std::string> &events, const std::function<bool(const QString &)> &match)
{
    for (qsizetype i = qsizetype(events.size()); i-- > 0;)
        if (match(QString::fromStdString(events[size_t(i)])))
            return i;
    return -1;
}

} // namespace

// A power cut can drop whatever was not synced: the restored files reach the disk before a name
// points at them, the renames before the journal goes, and the journal's removal before any old
// file does. Read from the order of the file system's calls.
TEST(RestoreSyncs, EachFileAndFolderIsSyncedBeforeTheSwapCountsAsDoneAndBeforeOldFilesGo)
{
    SharedFolder f;
    const QString data = QFileInfo(f.data).canonicalFilePath();
    vsk::RecordingMessages messages;
    messages.onMessage = [](const vsk::MessageRequest &r) {
        return (r.buttons & vsk::BUTTON_YES) ? int(vsk::BUTTON_YES) : int(vsk::BUTTON_OK);
    };
    FakeZipRunner zip;
    RestorePlan plan(zip, f.data, QStringLiteral("Vesk"));
    renamehook::startRecording();
    const RestoreOutcome outcome = plan.run(QStringLiteral("Vesk01.Zip"), 80000, QString());
    const std::vector<std::string> events = renamehook::stopRecording();
    ASSERT_EQ(outcome, RestoreOutcome::Succeeded);
    ASSERT_EQ(f.now(), f.restored);
    std::string all;
    for (const std::string &e : events)
        all += e + "\n";
    SCOPED_TRACE(all);

    const QString dataSync = QStringLiteral("sync ") + data;
    const auto isJournal = [](const QString &e) { return e.contains(QLatin1String(".VeskSwap")); };
    // The journal, whole and synced, and its name synced, before the first file moves.
    const qsizetype journalSynced = firstIndex(events, [&](const QString &e) { return e.startsWith(QLatin1String("sync ")) && isJournal(e); });
    const qsizetype journalNamed = firstIndex(events, [&](const QString &e) { return e.startsWith(QLatin1String("rename ")) && isJournal(e); });
    const qsizetype journalNameSynced = firstIndex(events, [&](const QString &e) { return e == dataSync; }, journalNamed);
    const qsizetype firstMove = firstIndex(events, [&](const QString &e) {
        return e.startsWith(QLatin1String("rename ")) && !isJournal(e) && e.contains(data + QStringLiteral("/KDL"));
    });
    ASSERT_GE(journalSynced, 0);
    EXPECT_LT(journalSynced, journalNamed);
    EXPECT_LT(journalNamed, journalNameSynced);
    EXPECT_LT(journalNameSynced, firstMove);

    // Each restored file is synced in its work folder before it is renamed into place.
    for (const QString &name : f.restored.keys()) {
        SCOPED_TRACE(name.toStdString());
        const QString target = data + QLatin1Char('/') + name;
        const qsizetype in = firstIndex(events, [&](const QString &e) {
            return e.startsWith(QLatin1String("rename ")) && e.endsWith(QLatin1Char(' ') + target) && e.contains(QLatin1String(".VeskBack"));
        });
        ASSERT_GE(in, 0);
        const QString event = QString::fromStdString(events[size_t(in)]);
        const QString staged = event.mid(7, event.size() - 7 - 1 - target.size()); // "rename <staged> <target>"
        const qsizetype synced = firstIndex(events, [&](const QString &e) { return e == QStringLiteral("sync ") + staged; });
        ASSERT_GE(synced, 0);
        EXPECT_LT(synced, in);
    }

    // After the last rename the data folder is synced, then the journal goes and that is synced,
    // and only then is the first old file removed.
    const qsizetype lastMove = lastIndex(events, [&](const QString &e) {
        return e.startsWith(QLatin1String("rename ")) && !isJournal(e);
    });
    const qsizetype renamesSynced = firstIndex(events, [&](const QString &e) { return e == dataSync; }, lastMove);
    const qsizetype journalGone = firstIndex(events, [&](const QString &e) { return e.startsWith(QLatin1String("unlink ")) && isJournal(e); });
    const qsizetype goneSynced = firstIndex(events, [&](const QString &e) { return e == dataSync; }, journalGone);
    const qsizetype oldGone = firstIndex(events, [&](const QString &e) {
        return e.startsWith(QLatin1String("unlink ")) && e.contains(QLatin1String(".VeskBack")) && e.contains(QLatin1String("/KDL"));
    });
    ASSERT_GE(lastMove, 0);
    ASSERT_GE(oldGone, 0);
    EXPECT_LT(lastMove, renamesSynced);
    EXPECT_LT(renamesSynced, journalGone);
    EXPECT_LT(journalGone, goneSynced);
    EXPECT_LT(goneSynced, oldGone);
}

// A swap journal is live while its process holds it locked, not while some process has its
// number: after a reboot the number may belong to another live process.
TEST(RestoreKilled, AJournalIsLiveByItsLockNotByItsProcessNumber)
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    const QString aside = QDir(data).filePath(workPrefixOf(1, QStringLiteral("VeskBack")) + QStringLiteral("aside"));
    QDir().mkpath(aside);
    const QString live = QDir(data).filePath(QStringLiteral("KDL06.tps"));
    fixture::writeFile(aside + QStringLiteral("/KDL06.tps"), "old readings");
    // Named for process 1, which lives as long as the computer: the journal of a restore that
    // was cut short before a reboot, its number handed out again.
    const QString journal = QDir(data).filePath(workPrefixOf(1, QStringLiteral("VeskSwap")) + QStringLiteral("journal"));
    fixture::writeFile(journal, QFile::encodeName(live + QLatin1Char('\t') + aside + QStringLiteral("/KDL06.tps\n")));

    // Held by a live process: under way, nothing changes.
    LockHolder holder(journal);
    QString error;
    EXPECT_FALSE(vsk::settleSwaps(data, &error));
    EXPECT_TRUE(error.contains(QLatin1String("under way"))) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(live));

    // Its process gone, the lock goes with it and the next open undoes the swap.
    holder.kill();
    EXPECT_TRUE(vsk::recoverInterruptedWork(data, &error)) << error.toStdString();
    EXPECT_EQ(fixture::readFile(live), "old readings");
    EXPECT_EQ(fixture::entriesOf(data), QStringList{QStringLiteral("KDL06.tps")});
}

namespace {

const QString OtherComputer = QStringLiteral("OTHERPC");

// The journal of a swap cut short in `data`, as if written under the computer name OTHERPC (the
// computer renamed since, or the folder opened from another one): its path; empty when none.
QString journalUnderAnotherName(const QString &data, int minutesAgo)
{
    const QStringList journals = fixture::entriesOf(data).filter(QRegularExpression(QStringLiteral("^\\.VeskSwap-.*journal$")));
    if (journals.size() != 1)
        return QString();
    const QString foreign = QDir(data).filePath(QStringLiteral(".VeskSwap-%1-4242-journal").arg(OtherComputer));
    if (!QFile::rename(QDir(data).filePath(journals.first()), foreign))
        return QString();
    std::filesystem::last_write_time(foreign.toStdString(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
    return foreign;
}

QMap<QString, QByteArray> tablesOf(const QMap<QString, QByteArray> &files)
{
    QMap<QString, QByteArray> tables;
    for (const QString &label : Tables)
        tables.insert(label, files.value(label + QStringLiteral(".tps")));
    return tables;
}

// The journal of a swap cut short in `data`, as this computer's dead process left it, dated
// `minutesAgo`: its path; empty when none.
QString journalOfThisComputer(const QString &data, int minutesAgo)
{
    const QStringList journals = fixture::entriesOf(data).filter(QRegularExpression(QStringLiteral("^\\.VeskSwap-.*journal$")));
    if (journals.size() != 1)
        return QString();
    const QString journal = QDir(data).filePath(journals.first());
    std::filesystem::last_write_time(journal.toStdString(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
    return journal;
}

// A restore killed in the middle of its swap (its journal whole, its tables neither all old nor
// all restored), its journal then found under another computer name (or, when not
// `underAnotherName`, as this computer left it): the journal's path.
QString restoreCutShortUnderAnotherName(const SharedFolder &f, int minutesAgo, bool underAnotherName = true)
{
    const auto journalIn = [](const QString &data) {
        return !fixture::entriesOf(data).filter(QRegularExpression(QStringLiteral("^\\.VeskSwap-.*journal$"))).isEmpty();
    };
    for (int n = 1; n < 60; ++n) {
        SharedFolder probe;
        if (!restoreKilledAt(probe, n))
            break;
        const auto tables = tablesOf(probe.now());
        if (!journalIn(probe.data) || tables == tablesOf(probe.old) || tables == tablesOf(probe.restored))
            continue;
        EXPECT_TRUE(restoreKilledAt(f, n));
        return underAnotherName ? journalUnderAnotherName(f.data, minutesAgo) : journalOfThisComputer(f.data, minutesAgo);
    }
    return QString();
}

bool anyTableOpens(const SharedFolder &f)
{
    for (const QString &label : Tables)
        if (fixture::opensTable(f.data, label))
            return true;
    return false;
}

// The user's Yes to undoing the other computer's restore: it is undone, said so, and the data set
// opens as it was before the restore, with no work left.
void expectUndoneOnYes(const SharedFolder &f)
{
    vsk::RecordingMessages messages;
    messages.answer(vsk::BUTTON_YES);
    EXPECT_TRUE(offerToUndoForeignSwaps(f.data, QStringLiteral("Backup / Restore")));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("The unfinished restore was undone")))
        << messages.shown[1].text.toStdString();
    EXPECT_EQ(messages.shown[1].icon, vsk::Icon::Information);
    EXPECT_EQ(f.now(), f.old);
    EXPECT_TRUE(noWorkLeft(f.data)) << fixture::entriesOf(f.data).join(u' ').toStdString();
    for (const QString &label : Tables)
        EXPECT_TRUE(fixture::opensTable(f.data, label)) << label.toStdString();
}

} // namespace

// A restore cut short, then the computer's name changes: every table is refused, naming the work,
// the computer, the journal and the way out; a backup and a restore that the user does not let
// undo it change nothing; once the user confirms that computer is not running, VeskBack undoes
// it and the data set is back as it was.
TEST(ForeignJournal, IsUndoneOnlyOnceTheUserConfirmsThatComputerIsNotRunning)
{
    SharedFolder f;
    const QString journal = restoreCutShortUnderAnotherName(f, 10);
    ASSERT_FALSE(journal.isEmpty()) << fixture::entriesOf(f.data).join(u' ').toStdString();
    const auto halfway = fixture::contentsOf(f.data);
    const QString name = QFileInfo(journal).fileName();

    QString refusal;
    EXPECT_FALSE(vsk::settleSwaps(f.data, &refusal));
    for (const QString &part : {QStringLiteral("A restore into"), OtherComputer, name, QStringLiteral("VeskBack")})
        EXPECT_TRUE(refusal.contains(part)) << part.toStdString() << " in " << refusal.toStdString();
    EXPECT_FALSE(anyTableOpens(f));

    // The user answers No: at a backup and at a restore, nothing is undone nor backed up.
    {
        vsk::RecordingMessages messages;
        messages.onMessage = [](const vsk::MessageRequest &r) {
            return (r.buttons & vsk::BUTTON_NO) ? int(vsk::BUTTON_NO) : int(vsk::BUTTON_OK);
        };
        FakeZipRunner zip;
        BackupPlan backup(zip, f.data, QStringLiteral("Vesk"));
        EXPECT_NE(backup.run(f.root.filePath(QStringLiteral("stick"))), BackupOutcome::Succeeded);
        ASSERT_GE(messages.shown.size(), 3u); // insert the disk; the question; the refusal
        const vsk::MessageRequest &question = messages.shown[1];
        EXPECT_EQ(question.caption, QStringLiteral("Backup"));
        EXPECT_EQ(question.defaultButton, vsk::BUTTON_NO);
        for (const QString &part : {QStringLiteral("A restore into"), OtherComputer, QDir::toNativeSeparators(journal),
                                    QStringLiteral("Is OTHERPC not running"), QStringLiteral("herstel van 'n rugsteun"),
                                    QFileInfo(journal).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm"))})
            EXPECT_TRUE(question.text.contains(part)) << part.toStdString() << " in " << question.text.toStdString();
        EXPECT_TRUE(messages.texts().last().contains(name)) << messages.texts().last().toStdString();

        messages.shown.clear();
        RestorePlan restore(zip, f.data, QStringLiteral("Vesk"));
        EXPECT_EQ(restore.run(QStringLiteral("Vesk01.Zip"), 80000, QString()), RestoreOutcome::Failed);
        ASSERT_GE(messages.shown.size(), 2u);
        EXPECT_TRUE(messages.shown.front().text.contains(OtherComputer));
        EXPECT_TRUE(messages.texts().last().contains(name)) << messages.texts().last().toStdString();
    }
    EXPECT_EQ(fixture::contentsOf(f.data), halfway);

    // Yes: undone, said so, and the data set opens as it was before the restore; nothing is left
    // for the next start to recover.
    ASSERT_NO_FATAL_FAILURE(expectUndoneOnYes(f));
    EXPECT_TRUE(vsk::recoverInterruptedWork(f.data));
    EXPECT_EQ(f.now(), f.old);
    EXPECT_TRUE(noWorkLeft(f.data)) << fixture::entriesOf(f.data).join(u' ').toStdString();
    for (const QString &label : Tables)
        EXPECT_TRUE(fixture::opensTable(f.data, label)) << label.toStdString();
}

// Even with the user's Yes, a journal that may belong to a swap running now stays: one written a
// moment ago, or one whose lock a live process holds (where locks reach). Nothing changes, the
// user hears why, and the tables stay closed.
TEST(ForeignJournal, IsNotUndoneWhileItsSwapMayBeRunning)
{
    struct Case {
        const char *name;
        int minutesAgo;
        bool locked;
        const char *says;
    } cases[] = {
        {"written just now", 0, false, "less than 60 seconds"},
        {"its lock held", 10, true, "under way on the computer OTHERPC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder f;
        const QString journal = restoreCutShortUnderAnotherName(f, c.minutesAgo);
        ASSERT_FALSE(journal.isEmpty());
        const auto halfway = fixture::contentsOf(f.data);
        std::optional<LockHolder> holder;
        if (c.locked)
            holder.emplace(journal);

        vsk::RecordingMessages messages;
        messages.answer(vsk::BUTTON_YES);
        EXPECT_FALSE(offerToUndoForeignSwaps(f.data, QStringLiteral("Backup / Restore")));
        ASSERT_EQ(messages.shown.size(), 2u);
        EXPECT_EQ(messages.shown[1].icon, vsk::Icon::Exclamation);
        EXPECT_TRUE(messages.shown[1].text.contains(QLatin1String(c.says))) << messages.shown[1].text.toStdString();
        EXPECT_TRUE(messages.shown[1].text.contains(QLatin1String("was not undone")));
        EXPECT_EQ(fixture::contentsOf(f.data), halfway);
        EXPECT_FALSE(anyTableOpens(f));
    }
}

namespace {

// A journal or work folder dated ten minutes back: no longer the work of a swap just begun.
void dateBack(const QString &path)
{
    std::filesystem::last_write_time(QFile::encodeName(path).toStdString(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10));
}

// Rewrites the journal's entries as `rewrite` gives them (the first line, its kind, stays), and
// dates it back as found.
void rewriteJournal(const QString &journal, const std::function<QByteArray(const QByteArray &)> &rewrite)
{
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QByteArray text;
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) {
            text += line + '\n';
            continue;
        }
        const QList<QByteArray> parts = line.split('\t');
        ASSERT_EQ(parts.size(), 2);
        text += rewrite(parts[0]) + '\t' + rewrite(parts[1]) + '\n';
    }
    fixture::writeFile(journal, text);
    dateBack(journal);
}

// The journal names a rename whose file is nowhere (no step of it left the folder so), and it
// is ten minutes old: an undo that cannot be done, of work no longer young.
bool makeUndoImpossible(const QString &journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::Append) || file.write("gone.tps\t.nowhere/gone.tps\n") < 0)
        return false;
    file.close();
    dateBack(journal);
    return true;
}

} // namespace

// A restore cut short on a computer that reached the folder under another path (a share mounted
// elsewhere), or written with whole paths before journals held names within their folder: once the
// user confirms, this computer undoes it all the same, and the data set is back as it was.
TEST(ForeignJournal, EntriesOfAnotherMountAreUndoneFromThisOne)
{
    for (const char *mount : {static_cast<const char *>("/media/other/share/data"), static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(mount ? mount : "whole paths of this folder");
        SharedFolder f;
        const QString journal = restoreCutShortUnderAnotherName(f, 10);
        ASSERT_FALSE(journal.isEmpty());
        const QString base = mount ? QString::fromLatin1(mount) : f.data;
        rewriteJournal(journal, [&](const QByteArray &entry) {
            EXPECT_FALSE(entry.startsWith('/')) << "a journal holds names within its folder: " << entry.toStdString();
            return QFile::encodeName(base + QLatin1Char('/')) + entry;
        });

        expectUndoneOnYes(f);
    }
}

// A journal whose files are not as any of its steps left them cannot be undone, be it another
// computer's (undone on the user's Yes) or one of this computer's dead process (undone at every
// open): the message names the file, and VeskBack offers a way out that deletes nothing: the
// journal (and the files it put aside) kept under visible names, every table checked, the set
// open again only when all pass, else the advice to restore a backup.
TEST(ForeignJournal, OneThatCannotBeUndoneIsSetAsideOnlyOnYesAndTheTablesChecked)
{
    struct Case {
        const char *name;
        bool foreign; // another computer's journal, else one of this computer's dead process
        bool answerSetAside;
        const char *lose; // a table of the data folder lost besides
        const char *says;
    } cases[] = {
        {"No to setting it aside", true, false, nullptr, "was not undone"},
        {"the tables pass", true, true, nullptr, "passed the check: the data set opens again"},
        {"a table lost", true, true, "KDL04.tps", "Restore a backup of the data set"},
        {"this computer's, No to setting it aside", false, false, nullptr, "was not undone"},
        {"this computer's, the tables pass", false, true, nullptr, "passed the check: the data set opens again"},
        {"this computer's, a table lost", false, true, "KDL04.tps", "Restore a backup of the data set"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder f;
        const QString journal = restoreCutShortUnderAnotherName(f, 10, c.foreign);
        ASSERT_FALSE(journal.isEmpty());
        ASSERT_TRUE(makeUndoImpossible(journal));
        if (c.answerSetAside) {
            // Halfway, a table of the set is aside in a work folder, and the check would find it
            // missing: each is put back by hand first, as a person might.
            for (const QString &label : Tables) {
                const QString table = f.data + QLatin1Char('/') + label + QStringLiteral(".tps");
                for (const QString &work : fixture::entriesOf(f.data).filter(QStringLiteral(".VeskBack"))) {
                    if (!QFileInfo::exists(table))
                        QFile::copy(f.data + QLatin1Char('/') + work + QLatin1Char('/') + label + QStringLiteral(".tps"), table);
                }
            }
        }
        if (c.lose) {
            ASSERT_TRUE(QFile::remove(f.data + QLatin1Char('/') + QString::fromLatin1(c.lose)));
        }
        const auto before = fixture::contentsOf(f.data);

        vsk::RecordingMessages messages;
        messages.onMessage = [&](const vsk::MessageRequest &r) {
            if (!(r.buttons & vsk::BUTTON_YES))
                return int(vsk::BUTTON_OK);
            return !r.text.contains(QStringLiteral("Set the journal aside?")) || c.answerSetAside ? int(vsk::BUTTON_YES)
                                                                                                  : int(vsk::BUTTON_NO);
        };
        const bool settled = offerToUndoForeignSwaps(f.data, QStringLiteral("Backup / Restore"));
        const QString all = messages.texts().join(QLatin1Char('\n'));
        // The file that is not as the journal left it is named.
        EXPECT_TRUE(all.contains(QStringLiteral("gone.tps is missing"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("()"))) << all.toStdString();
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_TRUE(messages.texts().last().contains(QLatin1String(c.says))) << messages.texts().last().toStdString();
        if (!c.answerSetAside) {
            EXPECT_FALSE(settled);
            EXPECT_EQ(fixture::contentsOf(f.data), before);
            EXPECT_FALSE(anyTableOpens(f));
            continue;
        }
        EXPECT_TRUE(settled);
        // Nothing deleted: the journal and the files it put aside are there under visible names.
        const QStringList entries = fixture::entriesOf(f.data);
        EXPECT_TRUE(entries.contains(QFileInfo(journal).fileName().mid(1) + QStringLiteral(".txt")))
            << entries.join(u' ').toStdString();
        EXPECT_TRUE(noWorkLeft(f.data)) << entries.join(u' ').toStdString();
        QStringList kept;
        for (const QString &name : entries)
            if (name.startsWith(QLatin1String("VeskBack-")))
                kept += QDir(f.data + QLatin1Char('/') + name).entryList(QDir::Files);
        int tablesKept = 0;
        for (auto it = before.begin(); it != before.end(); ++it)
            tablesKept += it.key().endsWith(QLatin1String(".tps")) ? 1 : 0;
        EXPECT_GE(kept.size() + tablesKept, Tables.size()) << kept.join(u' ').toStdString();
        if (!c.lose) {
            for (const QString &label : Tables)
                EXPECT_TRUE(fixture::opensTable(f.data, label)) << label.toStdString();
        } else {
            EXPECT_TRUE(messages.texts().last().contains(QDir::toNativeSeparators(f.data + QStringLiteral("/KDL04.tps"))))
                << messages.texts().last().toStdString();
            EXPECT_FALSE(QFileInfo::exists(f.data + QStringLiteral("/KDL04.tps")));
        }
    }
}

// A journal of this computer that cannot be undone is never set aside, nor anything asked, while
// its process lives or a process holds its lock: its swap may be under way.
TEST(ForeignJournal, OneOfThisComputerIsNotSetAsideWhileItsSwapMayBeRunning)
{
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "its lock held" : "its process alive");
        SharedFolder f;
        QString journal = restoreCutShortUnderAnotherName(f, 10, false);
        ASSERT_FALSE(journal.isEmpty());
        ASSERT_TRUE(makeUndoImpossible(journal));
        std::optional<LockHolder> holder;
        if (locked) {
            holder.emplace(journal);
        } else {
            // ".VeskSwap-<computer>-<pid>-journal", the pid now of a live process.
            const QString name = QFileInfo(journal).fileName();
            const QString alive = name.section(QLatin1Char('-'), 0, -3) + QStringLiteral("-%1-journal").arg(::getppid());
            ASSERT_TRUE(QDir(f.data).rename(name, alive));
            journal = QDir(f.data).filePath(alive);
        }
        const auto before = fixture::contentsOf(f.data);

        vsk::RecordingMessages messages;
        messages.answer(vsk::BUTTON_YES);
        offerToUndoForeignSwaps(f.data, QStringLiteral("Backup / Restore"));
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'\n').toStdString();
        EXPECT_EQ(fixture::contentsOf(f.data), before);
        EXPECT_TRUE(QFileInfo::exists(journal));
    }
}

// The Yes-undo of another computer's restore killed at each of its renames: whatever it left (its
// journal, the other computer's work folders holding a copy of the set) goes at VeskBack's next
// start, and the data set is as it was before the restore.
TEST(ForeignJournal, LeftoversOfAKilledUndoAreRemovedAtTheNextStart)
{
    int killed = 0;
    int leftWork = 0;
    for (int point = 1; point < 80; ++point) {
        // The undo's renames, then its removals: of the journal, then of the work folders.
        const bool atRename = point < 40;
        const int n = atRename ? point : point - 39;
        SCOPED_TRACE(testing::Message() << (atRename ? "rename " : "removal ") << n);
        SharedFolder f;
        const QString journal = restoreCutShortUnderAnotherName(f, 10);
        ASSERT_FALSE(journal.isEmpty());
        // The work folders as the other computer named them.
        QMap<QByteArray, QByteArray> renamedWork;
        for (const QString &work : fixture::entriesOf(f.data).filter(QRegularExpression(QStringLiteral("^\\.VeskBack-")))) {
            const QString foreign = QStringLiteral(".VeskBack-%1-4242-%2").arg(OtherComputer, work.section(QLatin1Char('-'), -1));
            ASSERT_TRUE(QDir(f.data).rename(work, foreign));
            renamedWork.insert(QFile::encodeName(work), QFile::encodeName(foreign));
        }
        rewriteJournal(journal, [&](const QByteArray &entry) {
            const QByteArray folder = entry.left(entry.indexOf('/'));
            return renamedWork.contains(folder) ? renamedWork.value(folder) + entry.mid(folder.size()) : entry;
        });

        const pid_t child = ::fork();
        if (child == 0) {
            if (atRename)
                renamehook::killAtRename(n);
            else
                renamehook::killAtRemoval(n);
            vsk::RecordingMessages messages;
            messages.answer(vsk::BUTTON_YES);
            offerToUndoForeignSwaps(f.data, QStringLiteral("Backup / Restore"));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFSIGNALED(status)) {
            if (atRename) {
                point = 39; // on to the removals
                continue;
            }
            break;
        }
        ++killed;
        const QStringList entries = fixture::entriesOf(f.data);
        // The journal gone, the other computer's work still there: nothing would ever remove it.
        if (entries.filter(QRegularExpression(QStringLiteral("^\\.VeskSwap-"))).isEmpty()
            && !entries.filter(QRegularExpression(QStringLiteral("^\\.VeskBack-"))).isEmpty())
            ++leftWork;
        // The next start, a while later.
        for (const QString &name : fixture::entriesOf(f.data).filter(QRegularExpression(QStringLiteral("^\\.Vesk"))))
            dateBack(QDir(f.data).filePath(name));
        vsk::RecordingMessages messages;
        messages.answer(vsk::BUTTON_YES);
        offerToUndoForeignSwaps(f.data, QStringLiteral("Backup / Restore"));
        EXPECT_TRUE(recoverBackupFolder(f.data, QStringLiteral("Vesk")));
        EXPECT_TRUE(noWorkLeft(f.data)) << fixture::entriesOf(f.data).join(u' ').toStdString();
        EXPECT_EQ(f.now(), f.old);
    }
    EXPECT_GT(killed, 0);
    EXPECT_GT(leftWork, 0); // some kill left the other computer's work folders without a journal
}
