#include "backup/backupplan.h"

#include "backup/backupsettings.h"
#include "backup/tablefiles.h"
#include "backup/unfinishedswaps.h"
#include "messages/messages.h"
#include "storage/folderswap.h"
#include "storage/scratch.h"
#include "storage/tablefile.h"
#include "zip/fileexists.h"
#include "zip/ziprunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace veskback {

namespace {

const QStringList &archivedPatterns()
{
    static const QStringList patterns{QStringLiteral("*.tps"), QStringLiteral("*.ini")};
    return patterns;
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Renames over an existing file in one step, so that a name always holds a whole file.
bool renameOver(const QString &from, const QString &to, QString *error)
{
    std::error_code code;
    std::filesystem::rename(fsPath(from), fsPath(to), code);
    if (code && error)
        *error = QStringLiteral("Cannot rename %1 to %2: %3").arg(from, to, QString::fromStdString(code.message()));
    return !code;
}

// Removes a file that may exist; a left-over archive must not be updated instead of replaced.
bool removeIfFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return !info.isDir() && QFile::remove(path);
}

int zipCode(const vsk::ZipResult &result)
{
    if (result.ok())
        return 0;
    return result.exitCode > 0 ? result.exitCode : -1;
}

// The system's words for a failed write, as the zip program ("zip I/O error: No space left on
// device") or the table copy ("... (No space left on device)") give them; empty when none.
QString systemReason(const QString &error)
{
    for (const int code : {ENOSPC, EFBIG, EDQUOT, EIO, EROFS}) {
        const QString words = QString::fromLocal8Bit(std::strerror(code));
        if (error.contains(words, Qt::CaseInsensitive))
            return words;
    }
    return QString();
}

// A refusal's English and Afrikaans halves, each closed by the words that nothing was backed up.
QString refusedText(const QString &english, const QString &afrikaans)
{
    return english + QStringLiteral("|Nothing was backed up; the backups are as they were.||") + afrikaans
           + QStringLiteral("|Niks is gerugsteun nie; die rugsteune is soos hulle was.");
}

// A table of the data set lost, or in the file of another: in the two languages, as below.
QString setRefusalText(const StagingRefusal &refusal)
{
    const QString file = QDir::toNativeSeparators(refusal.file);
    const QString name = QFileInfo(refusal.file).fileName();
    QString english;
    QString afrikaans;
    if (refusal.kind == StagingRefusal::Kind::SetTableMissing) {
        const QString holding = QDir::toNativeSeparators(refusal.detail);
        english = QStringLiteral("The table file %1 is missing, while %2 holds records of the data set: its records "
                                 "are lost, and a backup now would keep none of them.|Restore a backup of the data "
                                 "set, then back up again.")
                      .arg(file, holding);
        afrikaans = QStringLiteral("Die tabellêer %1 ontbreek, terwyl %2 rekords van die datastel hou: sy rekords is "
                                   "verlore, en 'n rugsteun nou sou niks daarvan hou nie.|Herstel 'n rugsteun van die "
                                   "datastel, en rugsteun dan weer.")
                        .arg(file, holding);
    } else {
        const QString wanted = QFileInfo(refusal.file).completeBaseName();
        english = QStringLiteral("%1 holds the table %2, not %3: a restore would refuse it.|Restore a backup of %4, "
                                 "then back up again.")
                      .arg(file, refusal.detail, wanted, name);
        afrikaans = QStringLiteral("%1 hou die tabel %2, nie %3 nie: 'n herstel sou dit weier.|Herstel 'n rugsteun "
                                   "van %4, en rugsteun dan weer.")
                        .arg(file, refusal.detail, wanted, name);
    }
    return refusedText(english, afrikaans);
}

// In English and then in Afrikaans, as the program's menu gives its two commands.
QString refusalText(const StagingRefusal &refusal)
{
    if (refusal.kind == StagingRefusal::Kind::SetTableMissing || refusal.kind == StagingRefusal::Kind::WrongTable)
        return setRefusalText(refusal);
    const QString file = QDir::toNativeSeparators(refusal.file);
    QString english;
    QString afrikaans;
    switch (refusal.kind) {
    case StagingRefusal::Kind::NotOurs:
        english = QStringLiteral("%1 is not a table file of this data set (%2).|Move it out of the data folder, or "
                                 "restore a backup of it, then back up again.");
        afrikaans = QStringLiteral("%1 is nie 'n tabellêer van hierdie datastel nie (%2).|Skuif dit uit die "
                                   "datagids, of herstel 'n rugsteun daarvan, en rugsteun dan weer.");
        break;
    case StagingRefusal::Kind::Empty:
        english = QStringLiteral("The table file %1 is empty (0 bytes): it is damaged.|Restore a backup of the data "
                                 "set, then back up again.");
        afrikaans = QStringLiteral("Die tabellêer %1 is leeg (0 grepe): dit is beskadig.|Herstel 'n rugsteun van die "
                                   "datastel, en rugsteun dan weer.");
        break;
    case StagingRefusal::Kind::NoTables:
        english = QStringLiteral("The data folder %1 holds no table files: there is no data set there to back up.|"
                                 "Select the data set whose folder holds its tables, or restore a backup into this "
                                 "one.");
        afrikaans = QStringLiteral("Die datagids %1 hou geen tabellêers nie: daar is geen datastel om te rugsteun "
                                   "nie.|Kies die datastel wie se gids sy tabelle hou, of herstel 'n rugsteun in "
                                   "hierdie een.");
        break;
    case StagingRefusal::Kind::Missing:
        english = QStringLiteral("The table file %1 went missing while it was backed up (%2).|Restore a backup of "
                                 "it if it is still missing, then back up again.");
        afrikaans = QStringLiteral("Die tabellêer %1 het verdwyn terwyl dit gerugsteun is (%2).|Herstel 'n "
                                   "rugsteun daarvan as dit steeds ontbreek, en rugsteun dan weer.");
        break;
    default:
        english = QStringLiteral("The table file %1 is damaged (%2).|Restore a backup of it, then back up again.");
        afrikaans = QStringLiteral("Die tabellêer %1 is beskadig (%2).|Herstel 'n rugsteun daarvan, en rugsteun "
                                   "dan weer.");
        break;
    }
    if (refusal.kind == StagingRefusal::Kind::Empty || refusal.kind == StagingRefusal::Kind::NoTables)
        return refusedText(english.arg(file), afrikaans.arg(file));
    // SQLite's words stay as they are in both halves; our own are said in each language.
    const bool ownWords = refusal.detail == QLatin1String(vsk::kCheckFoundFaults);
    return refusedText(english.arg(file, refusal.detail),
                       afrikaans.arg(file, ownWords ? QStringLiteral("die toets het foute gevind") : refusal.detail));
}

} // namespace

QString workRunningText(const QString &dataDir, bool busy)
{
    const QString folder = QDir::toNativeSeparators(dataDir);
    if (!busy)
        return QStringLiteral("The data folder %1 cannot be opened for the backup or restore.").arg(folder)
               + QStringLiteral("||Die datagids %1 kan nie vir die rugsteun of herstel oopgemaak word nie.").arg(folder);
    return QStringLiteral("A backup or restore of this data set (%1) is running.|Wait until it has finished, then try "
                          "again. Nothing was changed.")
               .arg(folder)
           + QStringLiteral("||'n Rugsteun of herstel van hierdie datastel (%1) is aan die gang.|Wag totdat dit klaar "
                            "is, en probeer dan weer. Niks is verander nie.")
                 .arg(folder);
}

namespace {

// A note in the data folder of the copy a backup is writing in the chosen folder, named for the
// process: a backup killed there leaves a temporary archive and the zip program's work folder,
// which the next start removes, knowing the folder from it.
const QString kDestinationKind = QStringLiteral("VeskDest");

QString destinationNote(const QString &dataDir)
{
    return QDir(dataDir).filePath(vsk::workPrefix(kDestinationKind) + QStringLiteral("note"));
}

void removeDestinationLeftovers(const QString &dataDir)
{
    const QDir dir(dataDir);
    const QStringList notes = dir.entryList({QLatin1Char('.') + kDestinationKind + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : notes) {
        if (!vsk::ofDeadProcess(name, kDestinationKind))
            continue;
        QFile note(dir.filePath(name));
        const QString archive = note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()).trimmed() : QString();
        note.close();
        if (!archive.isEmpty() && QFileInfo(archive).isAbsolute()) {
            const QString folder = QFileInfo(archive).absolutePath();
            // Where the chosen drive is not there now, the next backup to it removes them.
            if (!QFileInfo(folder).isDir())
                continue;
            removeIfFile(temporaryName(archive));
            vsk::removeWorkOfDeadProcesses(folder);
        }
        QFile::remove(dir.filePath(name));
    }
}

} // namespace

bool recoverBackupFolder(const QString &dataDir, const QString &stem, QString *error, bool lockHeld)
{
    if (!vsk::recoverInterruptedWork(dataDir, error))
        return false;
    // A backup or restore running now (another VeskBack) keeps its temporary archive and work.
    vsk::FolderWorkLock lock;
    if (!lockHeld && !lock.acquire(dataDir))
        return true;
    vsk::removeWorkOfOtherComputers(dataDir);
    Rotation rotation(dataDir, stem);
    rotation.removeDropped();
    removeIfFile(temporaryName(rotation.generation(1)));
    removeDestinationLeftovers(dataDir);
    return true;
}

int runAtOnce(const std::function<int()> &work)
{
    return work();
}

QString temporaryName(const QString &archive)
{
    return archive + QStringLiteral(".tmp");
}

// ---- Rotation -------------------------------------------------------------------------------

Rotation::Rotation(const QString &folder, const QString &stem)
    : m_folder(QDir(folder).absolutePath())
    , m_stem(stem)
{
}

Rotation::~Rotation() = default;

QString Rotation::generation(int n) const
{
    return QDir(m_folder).filePath(QStringLiteral("%1%2.Zip").arg(m_stem).arg(n, 2, 10, QLatin1Char('0')));
}

QString Rotation::dropped(int n) const
{
    return QDir(m_folder).filePath(QStringLiteral("%1%2.Old").arg(m_stem).arg(n, 2, 10, QLatin1Char('0')));
}

bool Rotation::apply(const QString &newArchive)
{
    m_done.clear();
    m_error.clear();
    // A ".Old" left by a run that finished is no generation (a swap cut short was undone before
    // this); it must not stand where the dropped generation goes.
    removeDropped();
    std::vector<std::pair<QString, QString>> moves;
    const QString last = vsk::existingFileNoCase(generation(Generations));
    if (!last.isEmpty())
        moves.emplace_back(last, dropped(Generations));
    for (int n = Generations - 1; n >= 1; --n) {
        const QString existing = vsk::existingFileNoCase(generation(n));
        if (!existing.isEmpty())
            moves.emplace_back(existing, generation(n + 1));
    }
    moves.emplace_back(newArchive, generation(1));
    // Journaled: a kill at any rename is undone by the next program that opens the folder, so
    // every generation stays under its own name.
    vsk::FolderSwap swap(m_folder, QString::fromLatin1(vsk::kSwapRotation));
    if (!swap.run(moves, &m_error))
        return false;
    m_done = std::move(moves);
    return true;
}

void Rotation::rollback()
{
    std::vector<std::pair<QString, QString>> back;
    for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
        back.emplace_back(it->second, it->first);
    m_done.clear();
    if (back.empty())
        return;
    QString error;
    vsk::FolderSwap swap(m_folder, QString::fromLatin1(vsk::kSwapRotation));
    if (!swap.run(back, &error))
        qWarning("VeskBack: %s", qPrintable(error));
}

void Rotation::finish()
{
    m_done.clear();
    removeDropped();
}

void Rotation::removeDropped() const
{
    for (int n = 1; n <= Generations; ++n) {
        // Every spelling: an old file under another case is just as stale.
        for (QString old = vsk::existingFileNoCase(dropped(n)); !old.isEmpty();
             old = vsk::existingFileNoCase(dropped(n))) {
            if (!QFile::remove(old))
                break;
        }
    }
}

// ---- BackupPlan -----------------------------------------------------------------------------

BackupPlan::BackupPlan(vsk::ZipRunner &zip, const QString &dataDir, const QString &stem)
    : m_zip(zip)
    , m_dataDir(QDir(dataDir).absolutePath())
    , m_stem(stem)
{
}

QString BackupPlan::destinationArchive(const QString &destination) const
{
    return QFileInfo(localPath(joinFolderStem(destination, m_stem)) + QStringLiteral(".Zip")).absoluteFilePath();
}

int BackupPlan::makeArchive(const QString &staging, const QString &archive, const QString &shown)
{
    if (!removeIfFile(archive)) {
        m_error = QStringLiteral("Cannot remove %1").arg(archive);
        m_reason = QDir::toNativeSeparators(m_error);
        return -1;
    }
    vsk::ZipResult result = m_zip.add(archive, staging, archivedPatterns());
    if (result.ok())
        result = m_zip.test(archive);
    if (!result.ok()) {
        m_error = result.errorText;
        // The system's words when it gave some (a full disk), else the program's first line.
        QString why = systemReason(result.errorText);
        if (why.isEmpty())
            why = result.errorText.trimmed().section(QLatin1Char('\n'), 0, 0).simplified();
        m_reason = QDir::toNativeSeparators(shown) + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    }
    return zipCode(result);
}

BackupOutcome BackupPlan::run(const QString &destination)
{
    m_error.clear();
    m_reason.clear();
    const QString destinationText = vsk::clipped(destination);
    if (destinationText.trimmed().isEmpty())
        return BackupOutcome::NeedsDestination;

    const QString caption = QStringLiteral("Backup");
    // One backup or restore of the folder at a time: another one's temporary archive, work folder
    // and generations are never touched.
    vsk::FolderWorkLock work;
    if (!work.acquire(m_dataDir)) {
        vsk::message(workRunningText(m_dataDir, work.busy()), caption, vsk::Icon::Exclamation);
        return BackupOutcome::Busy;
    }
    vsk::message(QStringLiteral("If not internal drive, insert disk/CD in drive %1 ...").arg(destinationText), caption,
                 vsk::Icon::Information);

    // Asked here, where a message can be shown: the work below runs on another thread.
    offerToUndoForeignSwaps(m_dataDir, caption);
    Rotation rotation(m_dataDir, m_stem);
    const QString localTemp = temporaryName(rotation.generation(1));
    const QString remote = destinationArchive(destinationText);
    const QString remoteTemp = temporaryName(remote);
    // Beside the data, so there is room for it; removed with everything in it at the end.
    QTemporaryDir staging(
        QDir(m_dataDir).filePath(vsk::workPrefix(QStringLiteral("VeskBack")) + QStringLiteral("XXXXXX")));

    StagingRefusal refusal;
    auto failed = [&](BackupOutcome outcome) {
        removeIfFile(localTemp);
        removeIfFile(remoteTemp);
        if (!m_error.isEmpty())
            qWarning("VeskBack: %s", qPrintable(m_error));
        if (outcome == BackupOutcome::Refused)
            vsk::message(refusalText(refusal), caption, vsk::Icon::Exclamation);
        else if (outcome == BackupOutcome::LocalFailed)
            // The system's reason, when one is known: a full disk says so.
            vsk::message(QStringLiteral("Error in ZIP file on harddisk")
                             + (m_reason.isEmpty() ? QString() : QLatin1Char('|') + m_reason),
                         caption, vsk::Icon::Exclamation);
        else
            vsk::message(QStringLiteral("Error with ZIP file on disk %1").arg(destinationText)
                             + (m_reason.isEmpty() ? QString() : QLatin1Char('|') + m_reason),
                         caption, vsk::Icon::Exclamation);
        return outcome;
    };

    int code = m_busy([&] {
        if (!staging.isValid()) {
            m_error = QStringLiteral("Cannot make a work folder in %1: %2").arg(m_dataDir, staging.errorString());
            m_reason = QDir::toNativeSeparators(m_error);
            return -1;
        }
        // A folder whose restore was cut short holds half of each data set: none is backed up.
        if (!recoverBackupFolder(m_dataDir, m_stem, &m_error, true)) {
            m_reason = m_error;
            return -1;
        }
        if (!stageDataFolder(m_dataDir, staging.path(), &m_error, &refusal)) {
            // It names the file and why ("...KDL06.tps: unable to open database file (Permission denied)").
            m_reason = QDir::toNativeSeparators(m_error);
            return -1;
        }
        return makeArchive(staging.path(), localTemp, rotation.generation(1));
    });
    if (code != 0)
        return failed(refusal.kind == StagingRefusal::Kind::None ? BackupOutcome::LocalFailed : BackupOutcome::Refused);

    // What a backup killed while it wrote there left in the chosen folder.
    const QString remoteFolder = QFileInfo(remote).absolutePath();
    vsk::removeWorkOfDeadProcesses(remoteFolder);
    // Kept until the chosen folder holds nothing of this backup but its copy.
    const QString note = destinationNote(m_dataDir);
    {
        QFile file(note);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(remote.toUtf8());
    }
    struct NoteRemover {
        QString path;
        ~NoteRemover() { QFile::remove(path); }
    } noteRemover{note};
    code = m_busy([&] { return makeArchive(staging.path(), remoteTemp, remote); });
    if (code != 0)
        return failed(BackupOutcome::DestinationFailed);
    // The zip program leaves its archive to the drive's cache: the new copy and its name are
    // written to the disk before it replaces the old one, so that a stick pulled or the power
    // lost after this holds one whole copy, old or new.
    if (!vsk::syncFile(remoteTemp, &m_error) || !vsk::syncFolder(remoteFolder, &m_error)) {
        m_reason = systemReason(m_error);
        return failed(BackupOutcome::DestinationFailed);
    }

    if (!rotation.apply(localTemp)) {
        m_error = rotation.errorText();
        m_reason = QDir::toNativeSeparators(m_error);
        return failed(BackupOutcome::LocalFailed);
    }
    // The previous copy is replaced only now, by a rename: it stays whole until the new one is.
    const QString previous = vsk::existingFileNoCase(remote);
    if (!renameOver(remoteTemp, remote, &m_error)) {
        rotation.rollback();
        return failed(BackupOutcome::DestinationFailed);
    }
    if (!previous.isEmpty() && previous != remote)
        QFile::remove(previous); // the same name in another case
    // The rename itself on the disk before "successful". When the drive cannot say so, the new
    // copy already stands under its name there: the generations keep the new backup too, and the
    // message says what is where.
    if (!vsk::syncFolder(remoteFolder, &m_error)) {
        rotation.finish();
        qWarning("VeskBack: %s", qPrintable(m_error));
        const QString why = systemReason(m_error).isEmpty() ? m_error : systemReason(m_error);
        const QString local = QDir::toNativeSeparators(rotation.generation(1));
        const QString copy = QDir::toNativeSeparators(remote);
        vsk::message(QStringLiteral("The backup is in %1 on the hard disk. Its copy was put on %2 as %3, but the drive "
                                    "did not confirm that it is written (%4): it may hold the previous copy, or none, "
                                    "once it is removed.|Back up to that drive again before you rely on its copy.")
                             .arg(local, destinationText, copy, why)
                         + QStringLiteral("||Die rugsteun is in %1 op die hardeskyf. Sy kopie is op %2 as %3 gesit, maar "
                                          "die skyf het nie bevestig dat dit geskryf is nie (%4): dit mag die vorige "
                                          "kopie hou, of geen, sodra dit verwyder word.|Rugsteun weer na daardie skyf "
                                          "voordat u op sy kopie staatmaak.")
                               .arg(local, destinationText, copy, why),
                     caption, vsk::Icon::Exclamation);
        return BackupOutcome::CopyUnconfirmed;
    }
    rotation.finish();
    vsk::message(QStringLiteral("Data backup was successful"), caption, vsk::Icon::Information);
    return BackupOutcome::Succeeded;
}

} // namespace veskback
