#pragma once
// What the backup tests share: small table files of the table layer built from values, a zip
// stand-in that keeps its members as text, and file helpers.

#include "support/files.h"
#include "zip/ziprunner.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace fixture {

// A table file "<label>.tps" in `folder` holding exactly `rows` (number, name).
using Rows = std::vector<std::pair<int, QString>>;
void writeTable(const QString &folder, const QString &label, const Rows &rows);
Rows readTable(const QString &folder, const QString &label);
// Whether the table opens as readTable() opens it (a missing file is created); `error` says why not.
bool opensTable(const QString &folder, const QString &label, QString *error = nullptr);

// A data folder with tables and a settings file ("Tolma.Ini"), and an empty chosen folder,
// both under a path with blanks.
struct BackupFolders {
    explicit BackupFolders(const std::vector<std::pair<QString, Rows>> &tables);
    QString inData(const QString &name) const;

    QTemporaryDir root;
    QString data;
    QString stick;
};

// A zip stand-in. add() writes a text archive that holds the matched files whole, so list()
// and extract() give them back; hooks make any call fail.
class FakeZipRunner : public vsk::ZipRunner {
public:
    vsk::ZipResult add(const QString &archive, const QString &folder, const QStringList &patterns) override;
    vsk::ZipResult test(const QString &archive) override;
    vsk::ZipResult list(const QString &archive) override;
    vsk::ZipResult extract(const QString &archive, const QString &folder, const MemberCheck &check = {}) override;

    // Return true to make the call for that archive fail (exit code 1).
    std::function<bool(const QString &archive)> failAdd;
    std::function<bool(const QString &archive)> failTest;
    // Runs after a successful extract, with the folder extracted into.
    std::function<void(const QString &folder)> afterExtract;

    QStringList calls; // "add <archive>", "test <archive>", ...

    // A text archive of the given members, as add() writes one.
    static QByteArray archiveOf(const QMap<QString, QByteArray> &members);
};

// The user the tests run "another user's" work as (nobody): the tests themselves run as root.
inline constexpr uid_t kOtherUser = 65534;

// Runs `work` in a child process as kOtherUser and gives back its exit code: what `work`
// returned (keep it below 100), 100 when the child could not become that user, 200 when it
// did not exit.
int exitCodeAsOtherUser(const std::function<int()> &work);

} // namespace fixture
