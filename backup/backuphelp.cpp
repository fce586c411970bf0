#include "backup/backuphelp.h"

#include "backup/backupsettings.h"

#include <QDir>

namespace veskback {

QString backupHelpFile(const QString &programDir)
{
    return QDir(localPath(programDir)).filePath(QStringLiteral("Veske.Hlp"));
}

vsk::HelpTexts backupHelpTexts()
{
    return {QStringLiteral("Help"), QStringLiteral("&Contents"), QStringLiteral("&Find"), QStringLiteral("Search for"),
            QStringLiteral("<h1>How to use Help</h1><p>Click a subject in the contents to read it. Type a word in the "
                           "search field and press Enter or Find to find it in the help; press Enter again for the "
                           "next place. Contents brings you back to the list of subjects.</p>")};
}

} // namespace veskback
