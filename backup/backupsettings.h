#pragma once
// What VeskBack reads at its start from the shared settings files: where the program copy of
// "Tolma.Ini" lies, the stem of the zip file names, and the data folder it backs up. Also the
// name rules for the backup files.

#include "storage/values.h"

#include <QString>

namespace veskback {

struct BackupSettings {
    QString programDir; // "Path" of the data copy, as written
    QString stem;       // letters, digits and "_", at most 7 characters
    QString dataDir;    // absolute; "Datadrive": backed up, holds the generations
    QString currentDir; // absolute; the folder VeskBack started in, whose tables it works on: the
                        // restore lists its archives and restores into it
};

// Reads the settings as seen from `currentFolder` (the folder VeskBack started in): the data
// copy there names the program folder, whose copy names the stem and the data folder (a relative
// one lies in the program folder, as for Vesk). Missing
// files and keys give the defaults ("1", "QzSys", `currentFolder`).
BackupSettings readBackupSettings(const QString &currentFolder);

// The stem from the first 7 characters of "Prog": letters, digits and "_" only; "QzSys" when
// nothing of it is left. Anything else could climb out of the folder or name no file.
QString safeStem(const QString &prog);

// A folder as a user or a settings file gives it: trailing blanks removed, "\" read as "/".
QString localPath(const QString &folderText);

// The archive name (without ".Zip") of the copy in a chosen folder: the folder and the stem
// joined by a folder separator unless the folder's text already ends with one.
QString joinFolderStem(const QString &folderText, const QString &stem);


} // namespace veskback
