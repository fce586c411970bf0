#pragma once
// The work of the restore window, apart from the window: the list of backup files, and the
// restore itself, which tests the archive, checks its members, asks, extracts into a work
// folder beside the data and only then swaps the files in; any failure puts the old files back.

#include "backup/backupplan.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct Qzsy01Record;

namespace vsk {
class Table;
class ZipRunner;
}

namespace veskback {

struct BackupFileRow {
    QString name;    // the file name, or "Ext drive"
    qint32 date = 0; // day number of the file's time; 0 on the "Ext drive" row
    qint32 time = 0; // clock number
    qint64 size = 0;
};

// Every "*.Zip" file of `folder` (any case), by name, and the "Ext drive" row at the end.
std::vector<BackupFileRow> scanBackupFiles(const QString &folder);

// Empties the list table and adds one record per row, numbered from 1. False on a table error.
bool fillBackupList(vsk::Table &table, Qzsy01Record &record, const std::vector<BackupFileRow> &rows);

// The member names a restore accepts: plain "*.tps" and "*.ini" names, each once (without
// regard to case), at least one. `error` names the first one refused.
bool acceptableMembers(const QStringList &members, QString *error);

// Whether a member of a backup may be written out, judged by its first bytes as they arrive: a
// table file is a SQLite database of the table layer (its header and application id).
bool acceptableMemberHead(const QString &member, const QByteArray &head, QString *why);

enum class RestoreOutcome {
    NeedsSource, // the "Ext drive" row without a folder: the Drive button takes the focus
    Cancelled,   // the user said no; nothing changed
    InUse,       // a table file is open elsewhere; nothing changed
    Succeeded,
    Failed,      // "Error - Restore was unsuccessful"; nothing changed
    Busy,        // another backup or restore of the folder is running; nothing changed
};

// How large the files of a backup may be. A table file of a backup is at most what the backup
// list can show (its size is kept in 32 bits); a settings file is a few lines. Every file is
// extracted before the swap, so all of them together must fit in the data folder's free space.
struct RestoreLimits {
    qint64 tableBytes = 0x7fffffff;
    qint64 settingsBytes = 16 << 20;
    std::function<qint64(const QString &folder)> freeBytes; // none: the file system's free space
};

class RestorePlan {
public:
    RestorePlan(vsk::ZipRunner &zip, const QString &dataDir, const QString &stem);

    void setBusyRunner(BusyRunner busy) { m_busy = std::move(busy); }
    void setLimits(RestoreLimits limits) { m_limits = std::move(limits); }

    // The archive a restore takes: the copy in the chosen folder when one is given (it wins
    // over the highlighted row), else the listed file.
    QString archiveFor(const QString &rowName, const QString &source) const;

    // The whole Restore button for the highlighted row; messages through vsk::messages().
    RestoreOutcome run(const QString &rowName, qint32 rowDate, const QString &source);

    QString errorText() const { return m_error; }

private:
    int extractAndSwap(const QString &archive, const QStringList &members);
    // False with m_error when a file declares more than a backup holds or than the folder takes.
    bool sizesFit(const QString &archive, const QStringList &members, const QList<qint64> &sizes);

    vsk::ZipRunner &m_zip;
    QString m_dataDir;
    QString m_stem;
    BusyRunner m_busy = runAtOnce;
    RestoreLimits m_limits;
    QString m_error;
};

} // namespace veskback
