#pragma once
// The file-upgrade kit. Each table is registered with its current structure version and the
// earlier layouts it may still be stored in. Opening a table through the kit creates a missing
// file, opens a current one, and converts one stored in an earlier layout in place: fields are
// matched by name, fields added since get their blank or zero value, widened fields keep their
// values, and the keys are rebuilt. The conversion runs in one transaction on a copy that
// replaces the file only when everything succeeded, so a failed conversion leaves the file as
// it was. A file of a newer version, of an unknown layout or not of this system is refused and
// left untouched.
//
// Options (setOption):
//   "inifilename"  the kit's settings file, ".\fm3.ini" unless set; a relative name resolves
//                  against the current folder at each use. Section "Versions" keeps, per table
//                  label, the structure version the kit last opened or made.
//   "SPCreate"     1 (default): a missing file is created; 0: its open fails with "not found".
//   "BadFile"      0 (default, the only value): a file that cannot be converted is left as it
//                  is and its open fails.

#include "storage/connection.h"
#include "storage/dictionary.h"
#include "storage/table.h"
#include "storage/tablefile.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

namespace vsk {

enum class FileState { Missing, Current, Older, Newer, Foreign };

class UpgradeKit {
public:
    // Runs on the copy inside the conversion's transaction, after the rows are copied and
    // before the keys are built: the place to fill a new field that a unique key needs.
    // `table` is the copy's qualified SQL name; on failure `error` says why.
    using AfterCopy = std::function<bool(Connection &conn, const QString &table, int fromVersion, QString *error)>;

    UpgradeKit();

    // False for an unknown option or a value the kit does not offer.
    bool setOption(const QString &name, const QString &value);
    QString option(const QString &name) const;
    QString settingsFile() const { return m_settingsFile; }

    // The folder the kit works in: relative table names resolve against it (empty: the
    // current folder).
    void setUpgradePath(const QString &folder) { m_upgradePath = folder; }
    QString upgradePath() const { return m_upgradePath; }

    // Drivers whose tables the kit checks and converts: "Tps" (table files). Tables of other
    // drivers are opened as they are when "AllFiles" is ignored, else refused.
    bool addDriver(const QString &name);
    bool ignoreDriver(const QString &name, bool ignore);

    // Registers a table with its current structure version (at least the version its
    // definition stamps into files). The definition must outlive the kit's use of it.
    void usingFile(const TableDef &current, int version);
    // An earlier layout of a registered table, under the same label; its `version` is the
    // structure version stamped into files of that layout and lies below the current one.
    bool addEarlierLayout(const TableDef &earlier);
    bool setAfterCopy(const QString &label, AfterCopy step);
    // The registered version of a table; -1 when it is not registered.
    int version(const QString &label) const;

    // What opening the table through the kit would find (the table's file as it resolves now).
    FileState state(Table &table, QString *reason = nullptr);
    // Opens the table, creating or converting its file first as needed. On failure the
    // table's connection holds the error, the file's path and the reason.
    bool fileOpen(Table &table, OpenMode mode = OpenMode::Share);

private:
    struct Registration {
        const TableDef *current = nullptr;
        int version = 0;
        std::vector<TableDef> earlier;
        AfterCopy afterCopy;
    };
    struct Failure {
        int code = 0;
        QString text;
    };

    Registration *find(const QString &label);
    FileState classify(const Registration &reg, const TableFileSignature &sig, const QString &path,
                       const TableDef **source, QString *reason) const;
    bool convert(const Registration &reg, const QString &path, Failure *failure);
    bool copyRows(Connection &conn, const Registration &reg, const TableDef &from, const QString &source,
                  const QString &copy, Failure *failure);
    void remember(const Registration &reg);

    std::map<QString, Registration> m_tables; // by label, without regard to case (upper case)
    QString m_settingsFile = QStringLiteral(".\\fm3.ini");
    QString m_upgradePath;
    bool m_create = true;
    bool m_fileDriver = false;
    bool m_ignoreOthers = false;
};

// Derives an earlier layout from the current one: the table without the `dropped` fields (and
// the keys that use them), stamped with `version`. The record type stays the current one's, so
// a buffer of the current type reads and writes rows of the earlier layout. Sizes of the
// remaining fields can be changed afterwards to describe narrower fields.
TableDef earlierLayout(const TableDef &current, int version, const QStringList &dropped = {});

// The process's kit and the calls through which a program uses it.
UpgradeKit &upgradeKit();
int ds_PassHandleForUpgrading();
bool ds_SetOption(const QString &name, const QString &value);
void ds_SetUPGPath(const QString &folder, int flags = 0);
bool ds_AddDriver(const QString &name);
bool ds_IgnoreDriver(const QString &name, int ignore);
void ds_UsingFileEx(const TableDef &current, int version);
bool ds_FileOpen(Table &table, OpenMode mode = OpenMode::Share);

} // namespace vsk
