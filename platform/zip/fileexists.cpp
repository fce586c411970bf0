#include "zip/fileexists.h"

#include <QDir>
#include <QFileInfo>

namespace vsk {

QString existingFileNoCase(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QFileInfo info(name);
    if (info.isFile())
        return info.absoluteFilePath();

    const QString wanted = info.fileName();
    if (wanted.isEmpty())
        return {};
    const QDir folder = info.absoluteDir();
    if (!folder.exists())
        return {};
    // Hidden and system entries too: the exact test above would have found them as well.
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return folder.absoluteFilePath(entry);
    }
    return {};
}

bool FILE_EXISTS(const QString &name)
{
    return !existingFileNoCase(name).isEmpty();
}

} // namespace vsk
