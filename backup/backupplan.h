#pragma once
// The work of the Backup button, apart from its window: a consistent copy of the data folder
// is zipped into a new generation and into a copy in the chosen folder, each under a temporary
// name and tested, and only then are the generations rotated and the copy replaced.

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace vsk {
class ZipRunner;
}

namespace veskback {

// Runs a piece of long work and returns its code (0 for success). The window runs it under the
// busy window (fcBackupRestore); tests run it at once.
using BusyRunner = std::function<int(const std::function<int()> &work)>;

int runAtOnce(const std::function<int()> &work);

// The three generations stem + "01.Zip" to "03.Zip" in a folder, newest first, moved only by
// renames written to a swap journal first, so that a rotation cut short is undone by the next
// program that opens the folder. apply() puts a new archive in front; rollback() undoes that
// exactly; finish() drops the generation that fell off the end. Names of existing files are
// found without regard to case.
class Rotation {
public:
    static constexpr int Generations = 3;

    Rotation(const QString &folder, const QString &stem);
    ~Rotation();
    Rotation(const Rotation &) = delete;
    Rotation &operator=(const Rotation &) = delete;

    QString generation(int n) const; // folder/stem0n.Zip
    QString dropped(int n) const;    // folder/stem0n.Old

    // Renames 03.Zip to 03.Old, 02 to 03, 01 to 02 and `newArchive` to 01, as one journaled
    // step. When a rename fails the ones done are undone and false is returned.
    bool apply(const QString &newArchive);
    // Undoes apply(): every generation back under its own name, the new archive under the
    // name it had.
    void rollback();
    // Removes the dropped generation and any ".Old" file left by an interrupted run: those are
    // never put back.
    void finish();
    // Removes ".Old" files of the three numbers.
    void removeDropped() const;
    QString errorText() const { return m_error; }

private:
    QString m_folder;
    QString m_stem;
    std::vector<std::pair<QString, QString>> m_done;
    QString m_error;
};

enum class BackupOutcome {
    NeedsDestination,  // no folder chosen: the Drive button takes the focus, nothing else
    Succeeded,
    LocalFailed,       // "Error in ZIP file on harddisk"; nothing changed
    Refused,           // a table file is damaged, missing or not ours; nothing changed
    DestinationFailed, // "Error with ZIP file on disk ..."; nothing changed
    CopyUnconfirmed,   // the generations hold the new backup, the drive did not confirm its copy
    Busy,              // another backup or restore of the folder is running; nothing changed
};

class BackupPlan {
public:
    BackupPlan(vsk::ZipRunner &zip, const QString &dataDir, const QString &stem);

    void setBusyRunner(BusyRunner busy) { m_busy = std::move(busy); }

    // The archive name in the chosen folder, ".Zip" included.
    QString destinationArchive(const QString &destination) const;

    // The whole Backup button: messages through vsk::messages().
    BackupOutcome run(const QString &destination);

    // Why the last run failed, for the log.
    QString errorText() const { return m_error; }

private:
    // `shown` is the name the archive takes when it is done, for the message.
    int makeArchive(const QString &staging, const QString &archive, const QString &shown);

    vsk::ZipRunner &m_zip;
    QString m_dataDir;
    QString m_stem;
    BusyRunner m_busy = runAtOnce;
    QString m_error;
    QString m_reason; // the file and the reason of the last failure, for the message
};

// What a backup or restore that died left in `dataDir` is put right: a swap or rotation cut
// short is undone, and its work folders, a ".Old" generation already dropped and a new archive
// that never took its place are removed. False with `error` while a swap cannot be undone.
// Leftovers are removed only under the folder's work lock (`lockHeld`: the caller holds it);
// while another backup or restore holds it, they are its work and stay.
bool recoverBackupFolder(const QString &dataDir, const QString &stem, QString *error = nullptr, bool lockHeld = false);

// Why a backup or restore is refused while the folder's work lock is held elsewhere (`busy`), or
// cannot be taken; in English and then in Afrikaans.
QString workRunningText(const QString &dataDir, bool busy);

// The name under which a new archive is written and tested before it takes `archive`'s place.
QString temporaryName(const QString &archive);

} // namespace veskback
