// A restore killed at each of its renames, and opened next by the same user or by another user
// of a shared data folder: the data set comes back all old or all restored, and nothing of it is
// lost, created empty or removed with a work folder.

#include "backupfixture.h"
#include "renamehook.h"

#include "backup/restoreplan.h"
#include "messages/messages.h"
#include "storage/folderswap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veskback;
using fixture::FakeZipRunner;

namespace {

const QStringList Tables{QStringLiteral("KDL03"), QStringLiteral("KDL04"), QStringLiteral("KDL05"),
                         QStringLiteral("KDL06"), QStringLiteral("KDLTW"), QStringLiteral("KDW50")};
constexpr uid_t OtherUser = 65534;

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
    const pid_t child = ::fork();
    if (child == 0) {
        const QString home = f.root.filePath(QStringLiteral("other user"));
        QDir().mkpath(home);
        ::chown(QFile::encodeName(home).constData(), OtherUser, OtherUser);
        if (::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0)
            ::_exit(100);
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        int refused = 0;
        for (const QString &label : Tables)
            refused += fixture::opensTable(f.data, label) ? 0 : 1;
        ::_exit(refused);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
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
