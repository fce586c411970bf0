/*
 * Lists the backup archives of a folder into the backup list table, and restores one of them into
 * the data folder. run() leads the restore. It tests and lists the archive, checks member names
 * and declared sizes, settles any interrupted swap, and checks that no window holds a table before
 * asking. It then locks the folder and calls extractAndSwap(), which unpacks into a work folder,
 * checks the result and swaps the files in through a journaled FolderSwap. Each step that fails
 * leaves its reason in m_error, which failed() shows and logs.
 */
#include "backup/restoreplan.h"

#include "backup/backupsettings.h"
#include "backup/qzsy01.h"
#include "backup/tablefiles.h"
#include "backup/unfinishedswaps.h"
#include "expr/daynumber.h"
#include "messages/messages.h"
#include "storage/folderswap.h"
#include "storage/scratch.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "zip/fileexists.h"
#include "zip/ziprunner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>


namespace veskback {

namespace {

// Files SQLite keeps beside a table file; they belong to the file they stand beside and must
// never meet a restored one.
const QStringList &companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

// A dangling symlink counts as present, because QFileInfo::exists follows links; the swap then
// moves it aside rather than renaming a restored file onto it.
bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Case-insensitive, so "PLACES.TPS" and "places.tps" are both table names.
bool isTableName(const QString &name)
{
    return name.endsWith(QLatin1String(".tps"), Qt::CaseInsensitive);
}

// Why a backup is not restored as a whole data set, in English and then in Afrikaans.
QString notWholeText(const QString &archive, const StagingRefusal &refusal)
{
    const QString shown = QDir::toNativeSeparators(archive);
    const QString file = QFileInfo(refusal.file).fileName();
    // For a missing set table, detail names the file that holds records; otherwise detail is the
    // list of tables the file holds. The texts are pieces joined by '|', like the other messages
    // of this file.
    if (refusal.kind == StagingRefusal::Kind::SetTableMissing) {
        const QString holding = QFileInfo(refusal.detail).fileName();
        return QStringLiteral("%1 is not a whole backup of the data set: it lacks the table file %2, while its %3 "
                              "holds records.|Restoring it would put tables of two different times side by side. "
                              "Restore another backup.|Nothing was replaced.")
                   .arg(shown, file, holding)
               + QStringLiteral("||%1 is nie 'n volledige rugsteun van die datastel nie: die tabellêer %2 ontbreek "
                                "daarin, terwyl sy %3 rekords hou.|Om dit te herstel sou tabelle van twee verskillende "
                                "tye langs mekaar sit. Herstel 'n ander rugsteun.|Niks is vervang nie.")
                     .arg(shown, file, holding);
    }
    // The table the file should hold is its name without extension: "PLACES.tps" wants "PLACES".
    const QString wanted = QFileInfo(refusal.file).completeBaseName();
    return QStringLiteral("%1: its %2 holds the table %3, not %4.|Restore another backup.|Nothing was replaced.")
               .arg(shown, file, refusal.detail, wanted)
           + QStringLiteral("||%1: sy %2 hou die tabel %3, nie %4 nie.|Herstel 'n ander rugsteun.|Niks is vervang nie.")
                 .arg(shown, file, refusal.detail, wanted);
}

} // namespace

std::vector<BackupFileRow> scanBackupFiles(const QString &folder)
{
    std::vector<BackupFileRow> rows;
    // Rows follow the order filesMatching gives, and the size and times come from the file system
    // entry.
    const QStringList files = vsk::filesMatching(folder, {QStringLiteral("*.Zip")});
    for (const QString &path : files) {
        const QFileInfo info(path);
        const QDateTime modified = info.lastModified();
        BackupFileRow row;
        row.name = info.fileName();
        row.date = vsk::dayNumber(modified.date());
        row.time = vsk::days::timeNumber(modified.time());
        row.size = info.size();
        rows.push_back(row);
    }
    // Its date stays 0, which run() takes as the row that needs a source folder.
    BackupFileRow ext;
    ext.name = ExtDriveRow;
    rows.push_back(ext);
    return rows;
}

bool fillBackupList(vsk::Table &table, Qzsy01Record &record, const std::vector<BackupFileRow> &rows)
{
    // The table must already be empty; otherwise nothing is added and the result is false.
    if (!table.empty())
        return false;
    quint16 number = 0;
    for (const BackupFileRow &row : rows) {
        // Reset for each row so no field of the previous row carries over into this one.
        record = Qzsy01Record();
        // Numbered from 1 in row order; a quint16 wraps past 65535.
        record.BACKUPNUMBER = ++number;
        record.BACKUPNAME = row.name;
        record.BACKUPDATE = row.date;
        record.BACKUPTIME = row.time;
        record.SIZE = double(row.size);
        if (!table.add())
            return false;
    }
    return true;
}

bool acceptableMembers(const QStringList &members, QString *error)
{
    if (members.isEmpty()) {
        *error = QStringLiteral("The archive holds no files");
        return false;
    }
    QSet<QString> seen;
    for (const QString &name : members) {
        const bool plain = vsk::classifyMemberName(name) == vsk::MemberKind::Plain;
        // The length test refuses a bare ".tps" or ".ini"; "a.ini" (5 characters) passes.
        const bool tableOrSettings = name.size() > 4
                                     && (isTableName(name) || name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive));
        if (!plain || !tableOrSettings) {
            *error = QStringLiteral("The archive holds a file the restore does not take: %1").arg(name);
            return false;
        }
        // Compared case-folded, so "Data.tps" and "DATA.TPS" count as one name twice; the swap
        // finds live files without regard to case.
        const QString key = name.toCaseFolded();
        if (seen.contains(key)) {
            *error = QStringLiteral("The archive holds %1 twice").arg(name);
            return false;
        }
        seen.insert(key);
    }
    return true;
}

bool acceptableMemberHead(const QString &member, const QByteArray &head, QString *why)
{
    if (!isTableName(member))
        return true;
    // The 16-byte SQLite header string, its terminating zero included.
    static const QByteArray magic("SQLite format 3", 16); // with its closing zero byte
    const auto byte = [&](int at) { return quint32(quint8(head.at(at))); };
    // Bytes 68–71 of a SQLite header hold the application id, big-endian: 00 00 01 02 reads as
    // 0x102. A head shorter than 72 bytes is refused.
    if (head.size() >= 72 && head.startsWith(magic)
        && (byte(68) << 24 | byte(69) << 16 | byte(70) << 8 | byte(71)) == quint32(vsk::kTableFileApplicationId))
        return true;
    *why = QStringLiteral("not a table file of Vesk; restore another backup");
    return false;
}

RestorePlan::RestorePlan(vsk::ZipRunner &zip, const QString &dataDir, const QString &stem)
    : m_zip(zip)
    , m_dataDir(QDir(dataDir).absolutePath())
    , m_stem(stem)
{
}

QString RestorePlan::archiveFor(const QString &rowName, const QString &source) const
{
    // A chosen source folder wins over the highlighted row.
    if (!vsk::clipped(source).trimmed().isEmpty()) {
        const QString archive =
            QFileInfo(localPath(joinFolderStem(source, m_stem)) + QStringLiteral(".Zip")).absoluteFilePath();
        // Takes an existing file whose name differs only in case, such as "X.ZIP", else keeps the
        // ".Zip" path.
        const QString existing = vsk::existingFileNoCase(archive);
        return existing.isEmpty() ? archive : existing;
    }
    return QDir(m_dataDir).filePath(rowName);
}

RestoreOutcome RestorePlan::run(const QString &rowName, qint32 rowDate, const QString &source)
{
    // Cleared so that failed() shows only this run's reason.
    m_error.clear();
    const QString sourceText = vsk::clipped(source);
    const bool fromSource = !sourceText.trimmed().isEmpty();
    // The "Ext drive" row (date 0) cannot be restored until a folder is given.
    if (rowDate == 0 && !fromSource)
        return RestoreOutcome::NeedsSource;

    const QString caption = QStringLiteral("Restore");
    // One backup or restore of the folder at a time: a backup running now would rotate out the
    // generation restored, or take half of the files swapped in.
    vsk::FolderWorkLock work;
    if (!work.acquire(m_dataDir)) {
        vsk::message(workRunningText(m_dataDir, work.busy()), caption, vsk::Icon::Exclamation);
        return RestoreOutcome::Busy;
    }
    auto failed = [&] {
        QString text = QStringLiteral("Error - Restore was unsuccessful");
        if (!m_error.isEmpty()) {
            qWarning("VeskBack: %s", qPrintable(m_error));
            text += QLatin1Char('|') + m_error;
        }
        vsk::message(text, caption, vsk::Icon::Exclamation);
        return RestoreOutcome::Failed;
    };
    auto inUse = [&](const FolderLock &lock) {
        vsk::message(QStringLiteral("The data set is in use (%1).|Close the windows of Vesk that use it, then "
                                    "restore again.")
                         .arg(QFileInfo(lock.busyFile()).fileName()),
                     caption, vsk::Icon::Exclamation);
        return RestoreOutcome::InUse;
    };

    if (fromSource)
        vsk::message(QStringLiteral("If not internal drive, insert disk/CD in drive %1").arg(sourceText), caption,
                     vsk::Icon::Information);
    const QString archive = archiveFor(rowName, sourceText);

    QStringList members;
    QList<qint64> sizes;
    // The archive is listed only after it tests whole. A positive exit code is kept and anything
    // else becomes -1, so any nonzero code means failure.
    int code = m_busy([&] {
        vsk::ZipResult result = m_zip.test(archive);
        if (result.ok())
            result = m_zip.list(archive);
        if (!result.ok()) {
            m_error = QStringLiteral("%1: %2").arg(archive, result.errorText);
            return result.exitCode > 0 ? result.exitCode : -1;
        }
        members = result.members;
        sizes = result.sizes;
        return 0;
    });
    // Names are checked before sizes; sizesFit also refuses when there is not one size per name.
    if (code != 0 || !acceptableMembers(members, &m_error) || !sizesFit(archive, members, sizes))
        return failed();

    // A swap cut short is finished first; while one cannot be, the folder is left alone.
    offerToUndoForeignSwaps(m_dataDir, caption);
    QString unsettled;
    // A swap that cannot be settled keeps the folder as it is, with the reason shown.
    if (!vsk::recoverInterruptedWork(m_dataDir, &unsettled)) {
        m_error = unsettled;
        return failed();
    }

    // Asked only when the restore could go ahead now.
    FolderLock lock;
    if (!lock.lock(m_dataDir))
        return inUse(lock);
    // Let go at once, so the folder is not held while the question waits for an answer.
    lock.release();

    QStringList names = members;
    // A sorted copy, for the question only; members keeps the archive's order for the swap.
    names.sort(Qt::CaseInsensitive);
    const int answer = vsk::message(
        QStringLiteral("Restore %1 into %2?|These files are replaced by the ones in the backup:|%3")
            .arg(QDir::toNativeSeparators(archive), QDir::toNativeSeparators(m_dataDir), names.join(QStringLiteral(", "))),
        caption, vsk::Icon::Question, vsk::BUTTON_YES | vsk::BUTTON_NO, vsk::BUTTON_NO);
    if (answer != vsk::BUTTON_YES)
        return RestoreOutcome::Cancelled;

    // Held until the files are in place, so no window opens one halfway.
    if (!lock.lock(m_dataDir))
        return inUse(lock);
    // Runs while the lock is held, and the lock is released whatever the result.
    code = m_busy([&] { return extractAndSwap(archive, members); });
    lock.release();
    if (code != 0)
        return failed();
    vsk::message(QStringLiteral("Restore was successful"), caption, vsk::Icon::Information);
    return RestoreOutcome::Succeeded;
}

bool RestorePlan::sizesFit(const QString &archive, const QStringList &members, const QList<qint64> &sizes)
{
    // Sizes pair with members by position, so the counts must match.
    if (sizes.size() != members.size()) {
        m_error = QStringLiteral("%1: the sizes of its files cannot be read").arg(archive);
        return false;
    }
    qint64 total = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        // The bound depends on the kind: a table file may declare up to 2147483647 bytes and a
        // settings file up to 16777216, so an ".ini" declaring 20000000 bytes is refused.
        const qint64 bound = isTableName(members.at(i)) ? m_limits.tableBytes : m_limits.settingsBytes;
        if (sizes.at(i) < 0 || sizes.at(i) > bound) {
            m_error = QStringLiteral("%1: %2 declares %3 bytes, more than a backup of this data holds (%4)")
                          .arg(archive, members.at(i))
                          .arg(sizes.at(i))
                          .arg(bound);
            return false;
        }
        total += sizes.at(i);
    }
    // A test can supply freeBytes. A negative reading skips the free-space test rather than
    // refusing.
    const qint64 free = m_limits.freeBytes ? m_limits.freeBytes(m_dataDir) : QStorageInfo(m_dataDir).bytesAvailable();
    if (free >= 0 && total > free) {
        m_error = QStringLiteral("%1 unpacks to %2 bytes; the data folder %3 has only %4 bytes free")
                      .arg(archive)
                      .arg(total)
                      .arg(m_dataDir)
                      .arg(free);
        return false;
    }
    return true;
}

int RestorePlan::extractAndSwap(const QString &archive, const QStringList &members)
{
    const QDir data(m_dataDir);
    // In the data folder, so that every file moves in by a rename on one file system.
    const QString work = data.filePath(vsk::workPrefix(QStringLiteral("VeskBack")) + QStringLiteral("XXXXXX"));
    QTemporaryDir staging(work);
    // staging receives the archive's files and previous receives the live ones moved aside; both
    // are removed when they go out of scope unless auto-removal is turned off below.
    QTemporaryDir previous(work);
    if (!staging.isValid() || !previous.isValid()) {
        m_error = QStringLiteral("Cannot make a work folder in %1").arg(m_dataDir);
        return -1;
    }
    // Whoever can open the tables can finish or undo the swap after this program died.
    if (!vsk::takeParentFolderPermissions(staging.path()) || !vsk::takeParentFolderPermissions(previous.path())) {
        m_error = QStringLiteral("Cannot give the work folders in %1 its permissions").arg(m_dataDir);
        return -1;
    }

    // acceptableMemberHead judges each member by its first bytes while it is written out.
    const vsk::ZipResult result = m_zip.extract(archive, staging.path(), acceptableMemberHead);
    if (!result.ok()) {
        m_error = QStringLiteral("%1: %2").arg(archive, result.errorText);
        return result.exitCode > 0 ? result.exitCode : -1;
    }

    // Exactly the members that were checked, each a plain file; the archive may have changed
    // since it was listed.
    QStringList extracted = QDir(staging.path())
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList expected = members;
    extracted.sort();
    expected.sort();
    if (extracted != expected) {
        m_error = QStringLiteral("%1 did not give the files it lists").arg(archive);
        return -1;
    }
    for (const QString &name : members) {
        const QFileInfo info(QDir(staging.path()).filePath(name));
        // A link or folder by a member's name is refused before any permissions are changed.
        if (info.isSymLink() || !info.isFile()) {
            m_error = QStringLiteral("%1 is not a plain file").arg(name);
            return -1;
        }
        // The files come in as files of the data folder, readable by whoever shares it.
        if (!vsk::takeFolderPermissions(info.absoluteFilePath())) {
            m_error = QStringLiteral("Cannot set the permissions of %1").arg(name);
            return -1;
        }
        // A table file must open through the table layer, and hold its own table or the same
        // tables as the live file it replaces.
        if (isTableName(name)
            && (!opensThroughTableLayer(info.absoluteFilePath(), &m_error)
                || !holdsItsTable(info.absoluteFilePath(), name, vsk::existingFileNoCase(data.filePath(name)), &m_error)))
            return -1;
    }

    // A backup is restored whole or not at all: one lacking a table of the set (made by hand or by
    // another tool) would leave the places of one state beside the readings of another.
    StagingRefusal whole;
    // Run on the staged copies, so a backup lacking a set table is refused before any live file
    // moves.
    if (!checkWholeSet(staging.path(), staging.path(), &whole)) {
        m_error = notWholeText(archive, whole);
        return -1;
    }

    // The swap: live files (and their journals) aside, then the restored ones in, as one journaled
    // step that is undone when a rename fails, or by the next start when this program dies.
    std::vector<std::pair<QString, QString>> moves;
    // The live file's own spelling is kept as the target, so a restored "A.tps" replaces "a.tps"
    // instead of sitting beside it.
    std::vector<QString> targets;
    for (const QString &name : members) {
        const QString live = vsk::existingFileNoCase(data.filePath(name));
        targets.push_back(live.isEmpty() ? data.filePath(name) : live);
    }
    // Everything moves aside before anything moves in. For live "a.tps" with "a.tps-wal", the
    // moves are a.tps→previous/A.tps and a.tps-wal→previous/A.tps-wal, then staging/A.tps→a.tps.
    for (size_t i = 0; i < targets.size(); ++i) {
        const QString aside = QDir(previous.path()).filePath(members.at(qsizetype(i)));
        if (exists(targets[i]))
            moves.emplace_back(targets[i], aside);
        for (const QString &suffix : companionSuffixes())
            if (exists(targets[i] + suffix))
                moves.emplace_back(targets[i] + suffix, aside + suffix);
    }
    // These come after every move aside, so each target is free when its restored file is renamed
    // in.
    for (size_t i = 0; i < targets.size(); ++i)
        moves.emplace_back(QDir(staging.path()).filePath(members.at(qsizetype(i))), targets[i]);
    vsk::FolderSwap swap(m_dataDir, QString::fromLatin1(vsk::kSwapRestore));
    if (!swap.run(moves, &m_error)) {
        // The folders are kept only when the swap is left unfinished; a swap that was rolled back
        // lets them be removed.
        if (swap.unfinished()) {
            // The journal names files in both work folders; they stay for the next start.
            staging.setAutoRemove(false);
            previous.setAutoRemove(false);
        }
        return -1;
    }
    return 0;
}

} // namespace veskback
