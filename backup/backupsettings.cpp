/*
 * Derives the names the backup works with from the program's settings: a stem kept to ASCII
 * letters, digits and underscores, folder text with slashes for backslashes, and a folder joined
 * to a stem. readBackupSettings resolves the current, program and data folders to absolute paths
 * and reads the stem from the program's copy file.
 */
#include "backup/backupsettings.h"

#include "datalib/datafolder.h"
#include "datalib/settingsfiles.h"
#include "storage/values.h"

#include <QDir>

namespace veskback {

QString safeStem(const QString &prog)
{
    QString stem;
    for (const QChar c : prog) {
        const bool asciiLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (asciiLetter || (c >= u'0' && c <= u'9') || c == u'_')
            stem += c;
        // Only kept characters count toward BackupStemLength, so "K-D L" gives "KDL".
        if (stem.size() == vsk::settings::BackupStemLength)
            break;
    }
    return stem.isEmpty() ? vsk::settings::DefaultBackupStem : stem;
}

QString localPath(const QString &folderText)
{
    QString path = vsk::clipped(folderText);
    path.replace(u'\\', u'/');
    return path;
}

QString joinFolderStem(const QString &folderText, const QString &stem)
{
    const QString folder = vsk::clipped(folderText);
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + stem;
    // A backslash is used only when the folder has backslashes and no slashes: "D:\Back" gives
    // "D:\Back\stem", and "D:" gives "D:/stem".
    const QChar separator = folder.contains(u'\\') && !folder.contains(u'/') ? u'\\' : u'/';
    return folder + separator + stem;
}

BackupSettings readBackupSettings(const QString &currentFolder)
{
    namespace s = vsk::settings;
    BackupSettings settings;
    const QString current = QDir(currentFolder).absolutePath();
    settings.currentDir = current;
    settings.programDir = s::specsPath(s::dataCopyFile(current)); // "1" when missing
    // A relative program folder (the default "1") is taken from the current folder.
    const QString programDir = QDir(current).absoluteFilePath(localPath(settings.programDir));
    const QString programCopy = s::programCopyFile(programDir);
    settings.stem = safeStem(s::backupStem(programCopy));
    // A relative "Datadrive" lies in the program folder, as Vesk stores and reads it.
    const QString dataDir = datafolder::resolve(s::dataDrive(programCopy, current), programDir);
    // A blank data folder falls back to the current folder, and the result is cleaned and
    // absolute.
    settings.dataDir = QDir::cleanPath(QDir(current).absoluteFilePath(dataDir.isEmpty() ? current : dataDir));
    return settings;
}

} // namespace veskback
