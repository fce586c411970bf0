/*
 * Turns a folder path into forward-slash form and works out its part below the program folder,
 * trying the program folder's canonical path too, for a linked folder. resolve, storable and
 * badName build on this. local feeds every other function, and below feeds storable and badName.
 */
#include "datalib/datafolder.h"

#include "storage/values.h"

#include <QDir>
#include <QFileInfo>

namespace datafolder {

namespace {

QString local(const QString &text)
{
    QString path = vsk::clipped(text);
    path.replace(u'\\', u'/');
    return path;
}

// `folder` below `programDir` ("DATA001", "farms/North"); nullopt when it does not lie there.
std::optional<QString> below(const QString &folder, const QString &programDir)
{
    const QString path = QDir::cleanPath(local(folder));
    // A relative folder has nothing to match against. A blank program folder would clean to an
    // empty base whose prefix "/" matches any rooted path.
    if (QDir::isRelativePath(path) || programDir.trimmed().isEmpty())
        return std::nullopt;
    auto rest = [&path](const QString &base) -> std::optional<QString> {
        const QString prefix = base.endsWith(u'/') ? base : base + u'/';
        // The path must go past the prefix, so the program folder itself gives nothing. Example:
        // path "C:/Vesk/DATA001" with base "C:/Vesk" gives prefix "C:/Vesk/" and rest "DATA001".
        if (path.startsWith(prefix) && path.size() > prefix.size())
            return path.mid(prefix.size());
        return std::nullopt;
    };
    if (auto r = rest(QDir::cleanPath(local(programDir))))
        return r;
    // The current folder may name the program folder by another path (a linked folder).
    const QString real = QFileInfo(local(programDir)).canonicalFilePath();
    if (!real.isEmpty())
        if (auto r = rest(real))
            return r;
    return std::nullopt;
}

bool badCharacter(QChar c)
{
    static const QString invalid = QStringLiteral("<>:\"|?*");
    return c.unicode() < 0x20 || c.category() == QChar::Other_Control || invalid.contains(c);
}

} // namespace

QString resolve(const QString &stored, const QString &programDir)
{
    const QString path = local(stored);
    if (path.isEmpty() || !QDir::isRelativePath(path))
        return path;
    QString base = local(programDir);
    if (base.isEmpty())
        return path;
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + path;
}

std::optional<QString> storable(const QString &folder, const QString &programDir, int length)
{
    const QString whole = vsk::clipped(folder);
    // A folder that fits is stored whole, even when it lies below programDir.
    if (whole.size() <= length)
        return whole;
    const std::optional<QString> relative = below(whole, programDir);
    if (relative && relative->size() <= length)
        return relative;
    return std::nullopt;
}

std::optional<QString> badName(const QString &folder, const QString &programDir)
{
    const QString path = local(folder);
    // ".." is looked for over the whole path, the program folder's own names included, before any
    // part is cut off.
    for (const QString &name : path.split(u'/', Qt::SkipEmptyParts))
        if (name == QStringLiteral(".."))
            return name;
    const QString chosen = below(path, programDir).value_or(path);
    for (const QString &name : chosen.split(u'/', Qt::SkipEmptyParts))
        for (const QChar c : name)
            if (badCharacter(c))
                return name;
    return std::nullopt;
}

} // namespace datafolder
