#pragma once
// The data folder's table files as VeskBack handles them: consistent copies for a backup,
// the check that a restored file opens through the table layer, and the exclusive hold on a
// data set's files that tells whether Vesk still has them open.

#include "storage/connection.h"
#include "storage/dictionary.h"
#include "storage/table.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace veskback {

// True when every table of the file at `path` opens through the table layer (shared, on a
// connection of its own); `error` says why not.
bool opensThroughTableLayer(const QString &path, QString *error);

// True when the table file at `path`, restored under the file name `name`, holds the table that
// name stands for, or the same tables as the live file `live` it replaces; `error` says why not.
bool holdsItsTable(const QString &path, const QString &name, const QString &live, QString *error,
                   QStringList *held = nullptr);

// The labels of the tables that make up a data set, as Vesk's dictionary joins them: a file of
// each is in every data set that holds records.
const QStringList &dataSetTables();

// Why a table file of the folder keeps it from being backed up.
struct StagingRefusal {
    enum class Kind {
        None,
        Damaged, // no longer a database, SQLite's check of the copy finds faults, or it cannot be read
        NotOurs, // another program's database
        Missing, // listed in the folder, but gone before it was copied
        SetTableMissing, // a table of the data set has no file, while another file holds records
        WrongTable,      // a file named for a table of the data set holds another table
        Empty,           // a table file of no bytes
        NoTables,        // the data folder holds no table file at all (`file` is the folder)
    };
    Kind kind = Kind::None;
    QString file;   // the table file in the data folder
    QString detail; // what SQLite or the check says; the file holding records, or the tables held
};

// The whole-set check a backup makes of its copies and a restore of the files it extracted, in
// the folder `copies`: each file named for a table of the data set holds that table, and no table
// of the set lacks its file while another holds a record. False with `refusal`, its files named as
// they lie in `shownFolder`.
bool checkWholeSet(const QString &copies, const QString &shownFolder, StagingRefusal *refusal);

// Every table file of `folder` checked as a restore checks what it brings in: whole (SQLite's
// quick check), a table file of the table layer, and the data set complete with each table in its
// own file. False when one fails, with the file and what is wrong with it in each language.
bool checkFolderTables(const QString &folder, QString *english, QString *afrikaans);

// Writes copies of the "*.tps" and "*.ini" files of `folder` into `staging`: the table files
// through SQLite's backup, all read in one snapshot (no commit of another connection lands in
// between), the settings files as they are. Every table file is copied and its copy passes
// SQLite's quick check, each table of the data set is there (unless no file of the set holds a
// record: a new set) and in its own file, or the whole staging fails with `refusal` naming the
// file. False with
// `error` when a file cannot be copied or checked.
bool stageDataFolder(const QString &folder, const QString &staging, QString *error, StagingRefusal *refusal = nullptr);

// Holds every table file of a folder open exclusively, so that no window of another context or
// process can open one meanwhile, and tells when one of them is open elsewhere already.
class FolderLock {
public:
    FolderLock();
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // True when no table file of `folder` is open elsewhere; the files of the table layer stay
    // held until release(). False when one is (busyFile() names it); nothing is then held.
    bool lock(const QString &folder);
    void release();
    QString busyFile() const { return m_busyFile; }
    int heldFiles() const { return int(m_held.size()); }

private:
    struct Held;
    // Tries an exclusive open of `path` as `def`; returns the open table or nothing, and sets
    // `busy` when the file is open elsewhere.
    std::unique_ptr<Held> probe(const QString &path, const vsk::TableDef &def, bool *busy);

    std::vector<std::unique_ptr<Held>> m_held;
    QString m_busyFile;
};

} // namespace veskback
