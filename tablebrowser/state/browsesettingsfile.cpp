#include "tablebrowser/state/browsesettingsfile.h"

#include "datalib/proqclass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <algorithm>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace {

// The browse settings files read or written before, by absolute name. A file is known unchanged
// while it is the same file (a save replaces it with a new one) of the same size and time of
// change; then its rows are not read and parsed again at every open of the browse.
class SettingsFiles
{
public:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec changed{};
        bool operator==(const Stamp &o) const
        {
            return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec
                   && changed.tv_nsec == o.changed.tv_nsec;
        }
    };
    // The file's stamp; nullopt when there is no such file.
    static std::optional<Stamp> stamp(const QString &path)
    {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    // The rows remembered for the file as it is now.
    bool find(const QString &path, const Stamp &now, std::vector<SETTINGSQTYPE> *rows)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_files.constFind(path);
        if (it == m_files.cend() || !(it->stamp == now))
            return false;
        *rows = it->rows;
        return true;
    }
    void remember(const QString &path, const Stamp &now, std::vector<SETTINGSQTYPE> rows)
    {
        std::lock_guard lock(m_mutex);
        m_files.insert(path, Entry{now, std::move(rows)});
    }
    void forget(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_files.remove(path);
    }
    static SettingsFiles &instance()
    {
        static SettingsFiles files;
        return files;
    }

private:
    struct Entry {
        Stamp stamp;
        std::vector<SETTINGSQTYPE> rows;
    };
    std::mutex m_mutex;
    QHash<QString, Entry> m_files;
};

// A settings queue's rows by column name, as the browse looks them up.
std::vector<SETTINGSQTYPE> sortedSettings(std::vector<SETTINGSQTYPE> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const SETTINGSQTYPE &a, const SETTINGSQTYPE &b) { return a.COLNAME.str() < b.COLNAME.str(); });
    return rows;
}

bool sameSettings(const std::vector<SETTINGSQTYPE> &a, const std::vector<SETTINGSQTYPE> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SETTINGSQTYPE &x, const SETTINGSQTYPE &y) {
#define VSK_SAME_FIELD(name, type, label, picture, text) &&x.name == y.name
        return true SETTINGSQTYPE_FIELDS(VSK_SAME_FIELD);
#undef VSK_SAME_FIELD
    });
}

} // namespace

QString BrowseSettingsFile::base(const QString &fileName, const QString &label, bool sqlDriver)
{
    if (sqlDriver)
        return label.trimmed();
    QString base = fileName.trimmed();
    const qsizetype slash = std::max(base.lastIndexOf(QLatin1Char('\\')), base.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0) {
        if (base.mid(slash + 1).startsWith(QLatin1Char('!'))) {
            // A table inside a container file: the container's folder and the table's name.
            const QString container = base.left(slash);
            const qsizetype folder = std::max(container.lastIndexOf(QLatin1Char('\\')), container.lastIndexOf(QLatin1Char('/')));
            base = container.left(folder + 1) + base.mid(slash + 2).toLower();
        } else {
            const qsizetype dot = base.indexOf(QLatin1Char('.'), slash + 1);
            if (dot > 0)
                base = base.left(dot);
        }
    }
    if (base.startsWith(QLatin1Char('.')))
        base = base.mid(1);
    return base;
}

QString BrowseSettingsFile::userFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.vesk");
    return folder + QStringLiteral("/browse");
}

std::function<bool(const QString &)> &BrowseSettingsFile::folderWritable()
{
    static std::function<bool(const QString &)> check = [](const QString &folder) { return QFileInfo(folder).isWritable(); };
    return check;
}

bool BrowseSettingsFile::load(const QString &tableName, const QString &label)
{
    // The name is made absolute now: the current folder may change before the window closes.
    const QString base = BrowseSettingsFile::base(tableName, label, false);
    m_baseName = base;
    const QString primary = QDir::current().absoluteFilePath(base + QStringLiteral("_browse.xml"));
    QString source = primary;
    m_path = primary;
    if (!folderWritable()(QFileInfo(primary).absolutePath())) {
        const QString fallback = QDir(userFolder()).absoluteFilePath(QFileInfo(primary).fileName());
        // What the table's folder remembers still counts until the user's own copy exists.
        if (QFileInfo::exists(fallback) || !QFileInfo::exists(primary))
            source = fallback;
        m_path = fallback;
    }
    m_rows.free();
    std::vector<SETTINGSQTYPE> rows;
    const std::optional<SettingsFiles::Stamp> now = SettingsFiles::stamp(source);
    if (now && !SettingsFiles::instance().find(source, *now, &rows)) {
        PROQCLASS util;
        util.IMPORTFROMXML(source, m_rows, QStringLiteral("Settings"), 0);
        rows = sortedSettings(m_rows.rows());
        m_rows.free();
        // Remembered only if the file did not change while it was read.
        if (SettingsFiles::stamp(source) == now)
            SettingsFiles::instance().remember(source, *now, rows);
    }
    for (const SETTINGSQTYPE &r : rows)
        m_rows.add(r);
    return true;
}

bool BrowseSettingsFile::save(const ColumnNameQ &columns, const std::vector<int> &columnWidths, const QRect &geometry, bool maximized)
{
    if (m_path.isEmpty())
        return false;
    m_rows.free();
    for (qsizetype i = 0; i < columns.count(); ++i) {
        const COLUMNNAMEQTYPE &c = columns[i];
        SETTINGSQTYPE s;
        s.COLNAME = c.RECORDCOLNAME.str();
        s.COLWIDTH = c.HIDECOL ? 0 : (size_t(i) < columnWidths.size() ? columnWidths[size_t(i)] : c.DEFAULTWIDTH);
        s.COLFORMAT = c.FORMATFOREXPORT;
        s.COLREPLACE = c.REPLACE;
        s.COLFINDTYPE = c.FINDTYPE;
        s.COLFINDCASE = c.FINDCASE;
        s.COLFINDSTRING = c.FINDSTRING.str();
        s.COLREPLACESTRING = c.REPLACESTRING.str();
        m_rows.add(s);
    }
    const std::pair<const char *, int> window[] = {{"XPos", geometry.x()},
                                                   {"YPos", geometry.y()},
                                                   {"Width", geometry.width()},
                                                   {"Height", geometry.height()},
                                                   {"Maximized", maximized ? 1 : 0}};
    for (const auto &[name, value] : window) {
        SETTINGSQTYPE s;
        s.COLNAME = QString::fromLatin1(name);
        s.COLWIDTH = value;
        m_rows.add(s);
    }
    SettingsFiles &files = SettingsFiles::instance();
    std::vector<SETTINGSQTYPE> rows = sortedSettings(m_rows.rows());
    // A close that changed nothing leaves the file as it is: no write and flush to a shared folder.
    std::vector<SETTINGSQTYPE> kept;
    if (const std::optional<SettingsFiles::Stamp> now = SettingsFiles::stamp(m_path);
        now && files.find(m_path, *now, &kept) && sameSettings(kept, rows))
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    PROQCLASS util;
    if (util.EXPORTTOXML(m_rows, QStringLiteral("Settings"), m_path) != 1) {
        files.forget(m_path);
        return false;
    }
    // The rows as they were written, for the next open of the browse.
    if (const std::optional<SettingsFiles::Stamp> now = SettingsFiles::stamp(m_path))
        files.remember(m_path, *now, std::move(rows));
    return true;
}
