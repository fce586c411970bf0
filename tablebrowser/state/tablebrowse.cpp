#include "tablebrowser/state/tablebrowse.h"

#include "browsedata/filterplan.h"
#include "classlib/relationmanager.h"
#include "datalib/proqclass.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "expr/picture.h"
#include "expr/recordbinding.h"
#include "messages/messages.h"
#include "storage/connection.h"
#include "storage/record.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/runtime/prorecordeditclass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>
#include <mutex>
#include <optional>
#include <sqlite3.h>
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

constexpr NamedTexts browseText{"KDL01", "Browse"};

// A label of the information list and the status bar, in the running language.
QString infoText(const QString &english)
{
    QString name = english;
    name.remove(QLatin1Char(' '));
    return browseText(QStringLiteral("Info") + name, english);
}

QString grouped(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

QString literal(const vsk::FieldDef &f, const QString &value)
{
    if (!f.isText())
        return value.trimmed().isEmpty() ? QStringLiteral("0") : value.trimmed();
    QString v = value;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// "R03:PlekNo" to the field's number in def; -1 when it is not one of def's.
int fieldOfLabel(const vsk::TableDef &def, const QString &label)
{
    QString name = label.trimmed();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        if (name.left(colon).compare(def.prefix, Qt::CaseInsensitive) != 0)
            return -1;
        name = name.mid(colon + 1);
    }
    return def.fieldIndex(name);
}

} // namespace

TableBrowse::TableBrowse(PROBROWSECLASS &owner, const QString &filter, int key, int locatorField,
                         const std::vector<vsk::BrowseCell> &fixedKey)
    : m_owner(owner), m_key(owner.BROWSEKEY), m_locatorField(owner.LOCATORFIELD), m_fixedKey(fixedKey)
{
    if (!filter.trimmed().isEmpty())
        m_filter = filter;
    if (key >= 0 && locatorField >= 0) {
        m_key = key;
        m_locatorField = locatorField;
    }
    // Rows with equal values of another key still come in the default key's order.
    if (!m_fixedKey.empty())
        m_relationFilter = m_filter;
    m_appendDefault = m_key != owner.BROWSEKEY && !owner.KEYCOMPONENTSISINKEY(owner.BROWSEKEY, m_key);
    vsk::FILEMANAGER *file = owner.BROWSERELATIONMANAGER->Me();
    m_browse = std::make_unique<vsk::BROWSECLASS>(*owner.CONTEXT, *file, owner.BROWSERELATIONMANAGER);
    m_csvSeparator = owner.CSVSEPARATOR.trimmed().isEmpty() ? QStringLiteral(",") : owner.CSVSEPARATOR;
    m_count.remember(owner.NUMBEROFRECORDS, owner.FILESIZE);

    PRORECORDEDITCLASS editor;
    editor.BUILDRECORDFIELDQ(table().def(), m_recordFields, m_fieldRefs);
    for (RECORDFIELDQTYPE &row : m_recordFields) {
        row.FIELDTYPE = owner.FIELDTYPE(row.FIELDLABEL.str());
        const QString t = row.FIELDTYPE.str();
        row.ISSTRINGFIELD = t == QLatin1String("STRING") || t == QLatin1String("CSTRING") || t == QLatin1String("PSTRING")
                                    || t == QLatin1String("GROUP")
                                ? 1
                                : 0;
    }
    if (owner.DEBUGON) {
        PROQCLASS util;
        util.VIEW(m_recordFields, QStringLiteral("RecordFieldQ"));
        util.VIEW(m_fieldRefs, QStringLiteral("FieldRefQ"));
    }
    // The field definitions by label, and a token per field for the filter editor.
    if (owner.FIELDDEFQ && owner.FIELDDEFQ->count() > 0) {
        if (owner.DEBUGON) {
            PROQCLASS util;
            util.VIEW(*owner.FIELDDEFQ, QStringLiteral("Before Loop - FieldDefQ"));
        }
        for (qsizetype i = 0; i < owner.FIELDDEFQ->count(); ++i) {
            const FIELDDEFQTYPE &d = (*owner.FIELDDEFQ)[i];
            FIELDDEFREFQTYPE ref;
            ref.FIELDLABEL = d.EXTERNALNAME.str().trimmed().isEmpty()
                                 ? (owner.FILEPREFIX + QLatin1Char(':') + d.FIELDNAME.str()).toLower()
                                 : d.EXTERNALNAME.str().trimmed().toLower();
            ref.SEQNO = int32_t(i + 1);
            ref.FIELDPICTURE = d.FIELDPICTURE.str();
            qsizetype at = 0;
            while (at < m_fieldDefRefs.count() && m_fieldDefRefs[at].FIELDLABEL.str() < ref.FIELDLABEL.str())
                ++at;
            m_fieldDefRefs.rec = ref;
            m_fieldDefRefs.insert(at);
            m_dictionary.ADDTOKEN(d.FIELDNAME.str(), owner.FILEPREFIX + QLatin1Char(':') + d.FIELDNAME.str());
        }
        if (owner.DEBUGON) {
            PROQCLASS util;
            util.VIEW(m_fieldDefRefs, QStringLiteral("After Loop - FieldDefRefQ"));
        }
    }
    m_dictionary.ENABLETEXTHISTORY = 1;
    if (owner.BROWSEATTRIBUTE) {
        bool ok = false;
        const int method = owner.BROWSEATTRIBUTE->VALUE(QStringLiteral("FilterMethod")).toInt(&ok);
        m_filterMethod = ok ? method : 1;
    }
}

TableBrowse::~TableBrowse()
{
    m_count.stop();
    m_builder.reset();
    m_dictionary.FREEKEYQ(m_keys);
    m_browse.reset();
}

QString TableBrowse::compileProblem(const QString &text) const
{
    // The plan the list's reading makes, so that a text checked here reads the same there.
    const vsk::FilterPlan plan(table().def(), text, otherTablesNow(), false);
    return plan.error();
}

QString TableBrowse::compileFilter(const QString &text)
{
    if (QString error = compileProblem(text); !error.isEmpty())
        return error;
    m_filterOn = true;
    m_filter = text;
    return QString();
}

void TableBrowse::clearFilter()
{
    resetFilter();
}

std::vector<vsk::OrderColumn> TableBrowse::orderColumns() const
{
    if (!m_chosenOrder.empty())
        return m_chosenOrder;
    std::vector<vsk::OrderColumn> cols = vsk::KeyReader::keyColumns(table().def(), m_key);
    if (m_appendDefault)
        for (const vsk::OrderColumn &c : vsk::KeyReader::keyColumns(table().def(), m_owner.BROWSEKEY))
            if (std::find_if(cols.begin(), cols.end(), [&](const vsk::OrderColumn &o) { return o.field == c.field; }) == cols.end())
                cols.push_back(c);
    return cols;
}

void TableBrowse::applyOrder(bool reload)
{
    if (reload)
        m_browse->SETORDER(1, orderColumns()); // read again around the current row
}

void TableBrowse::chooseKey(int row)
{
    if (row < 0 || row >= keys().count())
        return;
    m_chosenKey = row;
    m_chosenOrder = vsk::KeyReader::keyColumns(table().def(), m_keys[row].KEY);
    // Another key: the related range (if any) no longer applies to its columns.
    if (!m_fixedKey.empty()) {
        m_browse->SETRANGE(1, {}, {});
        m_fixedKey.clear();
    }
    // A new key clears the column-header order.
    m_headerOrder.clear();
    reset();
    applyFilters();
}

bool TableBrowse::countRecords()
{
    return m_count.countNow(table());
}

void TableBrowse::startCount(std::function<void()> arrived)
{
    m_count.start(table(), std::move(arrived));
}

void TableBrowse::recount(std::function<void()> arrived)
{
    m_count.recount(table(), std::move(arrived));
}

bool TableBrowse::open()
{
    if (m_owner.BROWSERELATIONMANAGER->OPEN() != vsk::Level_Benign)
        return false;
    m_opened = true;
    loadSettings();
    m_browse->INIT();
    m_browse->ADDSORTORDER(orderColumns(), vsk::LocatorKind::Incremental);
    if (!m_fixedKey.empty())
        m_browse->SETRANGE(1, m_fixedKey, m_fixedKey);
    // Counting a large table reads it whole: only whether it is small enough to be read whole
    // is learnt here. A larger one is counted on a worker once its first rows are read
    // (startCount); until then the count the object remembers, if any, stands.
    m_count.open(table(), m_owner.FILELOADEDMAX);
    if (!m_filter.trimmed().isEmpty()) {
        // The filter given at open is checked as a typed one is; the list is read by applyFilters.
        const QString error = m_filter.size() > kFilterLength ? QStringLiteral("The filter is too long")
                                                              : compileFilter(m_filter);
        const QString problem = error.isEmpty() ? applyProblem() : QString();
        if (!error.isEmpty() || !problem.isEmpty()) {
            vsk::message((error.isEmpty() ? problem : error) + QLatin1Char('|') + m_filter, browseText("IllegalFilter", "Illegal filter"), vsk::Icon::Exclamation);
            m_filter.clear();
            m_relationFilter.clear();
            m_filterOn = false;
        } else {
            reset();
        }
    }
    return true;
}

KeyQ &TableBrowse::keys()
{
    if (!m_keysBuilt) {
        m_dictionary.BUILDKEYQ(table(), m_keys, 1, 1);
        m_keysBuilt = true;
    }
    return m_keys;
}

void TableBrowse::close(const std::vector<int> &columnWidths, const QRect &geometry, bool maximized)
{
    saveSettings(columnWidths, geometry, maximized);
    m_count.stop();
    m_owner.NUMBEROFRECORDS = m_count.known() ? m_count.records() : 0;
    m_owner.FILESIZE = m_count.fileSize();
    if (m_opened) {
        m_owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("Before ThisRelationManager.Close ThisWindow.Kill"));
        m_browse->KILL();
        m_owner.BROWSERELATIONMANAGER->CLOSE();
        m_owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("After ThisRelationManager.Close ThisWindow.Kill"));
        m_owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("After SortHeader.Kill() ThisWindow.Kill"));
        m_opened = false;
    }
    // The worker's kept connection goes with the browse (once a build still running is done).
    m_connections = std::make_shared<vsk::SnapshotConnections>();
}

QString TableBrowse::settingsBase(const QString &fileName, const QString &label, bool sqlDriver)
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

QString TableBrowse::userSettingsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.vesk");
    return folder + QStringLiteral("/browse");
}

std::function<bool(const QString &)> &TableBrowse::folderWritable()
{
    static std::function<bool(const QString &)> check = [](const QString &folder) { return QFileInfo(folder).isWritable(); };
    return check;
}

bool TableBrowse::loadSettings()
{
    // The name is made absolute now: the current folder may change before the window closes.
    const QString base = settingsBase(table().name(), m_owner.FILELABEL, false);
    m_baseName = base;
    const QString primary = QDir::current().absoluteFilePath(base + QStringLiteral("_browse.xml"));
    QString source = primary;
    m_settingsFile = primary;
    if (!folderWritable()(QFileInfo(primary).absolutePath())) {
        const QString fallback = QDir(userSettingsFolder()).absoluteFilePath(QFileInfo(primary).fileName());
        // What the table's folder remembers still counts until the user's own copy exists.
        if (QFileInfo::exists(fallback) || !QFileInfo::exists(primary))
            source = fallback;
        m_settingsFile = fallback;
    }
    m_settings.free();
    std::vector<SETTINGSQTYPE> rows;
    const std::optional<SettingsFiles::Stamp> now = SettingsFiles::stamp(source);
    if (now && !SettingsFiles::instance().find(source, *now, &rows)) {
        PROQCLASS util;
        util.IMPORTFROMXML(source, m_settings, QStringLiteral("Settings"), 0);
        rows = sortedSettings(m_settings.rows());
        m_settings.free();
        // Remembered only if the file did not change while it was read.
        if (SettingsFiles::stamp(source) == now)
            SettingsFiles::instance().remember(source, *now, rows);
    }
    for (const SETTINGSQTYPE &r : rows)
        m_settings.add(r);
    return true;
}

bool TableBrowse::saveSettings(const std::vector<int> &columnWidths, const QRect &geometry, bool maximized)
{
    if (m_settingsFile.isEmpty())
        return false;
    m_settings.free();
    for (qsizetype i = 0; i < m_columns.count(); ++i) {
        const COLUMNNAMEQTYPE &c = m_columns[i];
        SETTINGSQTYPE s;
        s.COLNAME = c.RECORDCOLNAME.str();
        s.COLWIDTH = c.HIDECOL ? 0 : (size_t(i) < columnWidths.size() ? columnWidths[size_t(i)] : c.DEFAULTWIDTH);
        s.COLFORMAT = c.FORMATFOREXPORT;
        s.COLREPLACE = c.REPLACE;
        s.COLFINDTYPE = c.FINDTYPE;
        s.COLFINDCASE = c.FINDCASE;
        s.COLFINDSTRING = c.FINDSTRING.str();
        s.COLREPLACESTRING = c.REPLACESTRING.str();
        m_settings.add(s);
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
        m_settings.add(s);
    }
    SettingsFiles &files = SettingsFiles::instance();
    std::vector<SETTINGSQTYPE> rows = sortedSettings(m_settings.rows());
    // A close that changed nothing leaves the file as it is: no write and flush to a shared folder.
    std::vector<SETTINGSQTYPE> kept;
    if (const std::optional<SettingsFiles::Stamp> now = SettingsFiles::stamp(m_settingsFile);
        now && files.find(m_settingsFile, *now, &kept) && sameSettings(kept, rows))
        return true;
    QDir().mkpath(QFileInfo(m_settingsFile).absolutePath());
    PROQCLASS util;
    if (util.EXPORTTOXML(m_settings, QStringLiteral("Settings"), m_settingsFile) != 1) {
        files.forget(m_settingsFile);
        return false;
    }
    // The rows as they were written, for the next open of the browse.
    if (const std::optional<SettingsFiles::Stamp> now = SettingsFiles::stamp(m_settingsFile))
        files.remember(m_settingsFile, *now, std::move(rows));
    return true;
}

void TableBrowse::buildColumns(const std::function<int(const QString &)> &textWidth)
{
    ColumnBuildInput in;
    in.recordFields = &m_recordFields;
    in.fieldDefs = m_owner.FIELDDEFQ;
    in.fieldDefRefs = &m_fieldDefRefs;
    in.settings = &m_settings;
    in.columnWidth = m_owner.COLUMNWIDTH;
    in.gridOn = m_owner.GRIDON != 0;
    in.columnWarning = m_owner.COLUMNWARNING != 0;
    in.textWidth = textWidth;
    m_built = ::buildColumns(in, m_columns);
    for (const BuiltColumn &c : m_built.columns) {
        const RECORDFIELDQTYPE &rf = m_recordFields[c.recordRow];
        m_browse->ADDFIELD(rf.FIELDNO - 1, c.format.HEADER, c.format.PICTURE);
    }
    initQueryList();
}

void TableBrowse::initQueryList()
{
    m_queryList.APPNAME = QStringLiteral("BrowseAnyTable");
    m_queryList.PROCNAME = m_owner.FILELABEL.left(50);
    m_queryList.INITINI(m_owner.INIMGR);
    m_queryList.COLFILTERQ.clear();
    for (const RECORDFIELDQTYPE &rf : m_recordFields.rows()) {
        if (rf.ISGROUP || rf.ISOVER)
            continue;
        const QString type = rf.FIELDTYPE.str().trimmed().toLower();
        const QString picture = rf.FIELDPICTURE.str().trimmed();
        int code = 6;
        QString shownPicture;
        if (type == QLatin1String("string") || type == QLatin1String("cstring")) {
            code = CFilterBase::kText;
        } else if (type == QLatin1String("date")) {
            code = CFilterBase::kDate;
            shownPicture = picture;
        } else if (type == QLatin1String("time")) {
            code = CFilterBase::kTime;
            shownPicture = picture;
        } else if (type == QLatin1String("long") && picture.startsWith(QLatin1String("@d"), Qt::CaseInsensitive)) {
            code = CFilterBase::kDate;
            shownPicture = picture;
        } else if (type == QLatin1String("long") && picture.startsWith(QLatin1String("@t"), Qt::CaseInsensitive)) {
            code = CFilterBase::kTime;
            shownPicture = picture;
        }
        m_queryList.ADDCOL(rf.FIELDNAME.str(), m_owner.FILEPREFIX + QLatin1Char(':') + rf.FIELDNAME.str(), code, shownPicture, false);
    }
}

QString TableBrowse::applyQuery()
{
    QString error;
    const QString filter = m_queryList.GETFILTER(&error);
    if (!error.isEmpty())
        return error;
    return setQueryFilter(filter);
}

QString TableBrowse::cellText(const vsk::BrowseRow &row, int column) const
{
    if (column < 0 || size_t(column) >= m_built.columns.size())
        return QString();
    const RECORDFIELDQTYPE &rf = m_recordFields.rows()[size_t(m_built.columns[size_t(column)].recordRow)];
    const int field = rf.FIELDNO - 1;
    const vsk::FieldDef &f = table().def().fields[size_t(field)];
    const vsk::ExprValue v = vsk::cellValue(f, row.cells[size_t(field)]);
    const QString picture = m_built.columns[size_t(column)].format.PICTURE;
    return picture.isEmpty() ? v.toText() : vsk::formatPicture(v, picture);
}

bool TableBrowse::rereadCurrent()
{
    return m_browse->UPDATEBUFFER();
}

bool TableBrowse::relatedArguments(const RELATEDBROWSERQTYPE &relation, QString *filter,
                                   std::vector<vsk::BrowseCell> *keyValues)
{
    filter->clear();
    keyValues->clear();
    if (!rereadCurrent())
        return false;
    PROBROWSECLASS *related = relation.BROWSER;
    if (!related || !related->BROWSEVIEW)
        return false;
    const vsk::TableDef &mine = table().def();
    const vsk::TableDef &theirs = related->BROWSEVIEW->def();
    TextQ ours, links;
    m_owner.EXTRACTFIELDTOQ(relation.FILEKEYFIELD, QStringLiteral(","), ours);
    m_owner.EXTRACTFIELDTOQ(relation.FILEKEYFIELDLINK, QStringLiteral(","), links);
    const bool noCase = relation.RELATIONKEY >= 0 && relation.RELATIONKEY < int(theirs.keys.size())
                        && theirs.keys[size_t(relation.RELATIONKEY)].noCase;
    vsk::RecordRef record(mine, table().record());
    QStringList conditions;
    std::vector<std::pair<int, vsk::BrowseCell>> linked; // related field, value
    for (qsizetype i = 0; i < ours.count() && i < links.count(); ++i) {
        const QString ourLabel = ours[i].TEXT.str().trimmed();
        const QString theirLabel = links[i].TEXT.str().trimmed();
        const int ourField = fieldOfLabel(mine, ourLabel);
        const int theirField = fieldOfLabel(theirs, theirLabel);
        if (ourField < 0 || theirField < 0)
            return false;
        const vsk::FieldDef &f = mine.fields[size_t(ourField)];
        const QString value = record.text(ourField);
        const QString lit = literal(f, value);
        conditions << (f.isText() && noCase ? QStringLiteral("UPPER(%1) = UPPER(%2)").arg(theirLabel, lit)
                                            : QStringLiteral("%1 = %2").arg(theirLabel, lit));
        vsk::BrowseCell cell;
        if (vsk::cellFromValue(theirs.fields[size_t(theirField)], vsk::cellValue(f, vsk::fieldCell(mine, ourField, table().record())), &cell))
            linked.emplace_back(theirField, cell);
    }
    *filter = conditions.join(QStringLiteral(" AND "));
    // The related key's leading columns that the relation fixes, in the key's order.
    for (const vsk::OrderColumn &c : vsk::KeyReader::keyColumns(theirs, relation.RELATIONKEY)) {
        auto it = std::find_if(linked.begin(), linked.end(), [&](const auto &p) { return p.first == c.field; });
        if (it == linked.end())
            break;
        keyValues->push_back(it->second);
    }
    return true;
}

void TableBrowse::buildInfo(const QSize &windowSize, const QFont &font, QString *summary)
{
    m_info.free();
    auto add = [&](const QString &name, const QString &value) {
        INFOQTYPE r;
        r.INFONAME = name;
        r.INFOVALUE = value;
        m_info.add(r);
    };
    QStringList parts;
    auto addSummed = [&](const QString &name, const QString &value) {
        add(name, value);
        parts << name + QStringLiteral(": ") + value;
    };
    add(infoText(QStringLiteral("Filename")), table().name());
    addSummed(infoText(QStringLiteral("Driver")), QString::fromLatin1(kTableDriverName));
    addSummed(infoText(QStringLiteral("Prefix")), m_owner.FILEPREFIX);
    add(QString(), QString());
    addSummed(infoText(QStringLiteral("Size in bytes")), m_count.known() ? grouped(m_count.fileSize()) : QStringLiteral("?"));
    addSummed(infoText(QStringLiteral("Number of records")), m_count.known() ? grouped(m_count.records()) : QStringLiteral("?"));
    int length = table().def().recordSize;
    if (length <= 0)
        for (const vsk::FieldDef &f : table().def().fields)
            length += f.size * std::max(1, f.dims);
    addSummed(infoText(QStringLiteral("Record length")), QString::number(length));
    addSummed(infoText(QStringLiteral("Number of columns")), QString::number(m_recordFields.count()));
    int hidden = 0;
    for (const COLUMNNAMEQTYPE &c : m_columns.rows())
        hidden += c.HIDECOL ? 1 : 0;
    if (hidden > 0)
        addSummed(infoText(QStringLiteral("Hidden columns")), QString::number(hidden));
    add(QString(), QString());
    QStringList filters;
    if (m_filterOn)
        filters << m_filter;
    if (!m_queryFilter.isEmpty())
        filters << m_queryFilter;
    add(infoText(QStringLiteral("Filter")), filters.join(QStringLiteral(" AND ")));
    if (m_builder && anyFilter()) {
        const qint64 n = filteredCount();
        add(infoText(QStringLiteral("Records in filter")), n >= 0 ? grouped(n) : QStringLiteral("?"));
    }
    QStringList order;
    std::vector<vsk::SortColumn> shown = m_headerOrder;
    if (shown.empty())
        for (const vsk::OrderColumn &c : orderColumns())
            shown.push_back({c.field, c.noCase, false});
    for (const vsk::SortColumn &c : shown) {
        const vsk::FieldDef &f = table().def().fields[size_t(c.field)];
        const QString label = m_owner.FILEPREFIX + QLatin1Char(':') + f.label;
        order << (c.descending ? QStringLiteral("-") : QStringLiteral("+"))
                     + (f.isText() && c.noCase ? QStringLiteral("UPPER(%1)").arg(label) : label);
    }
    add(infoText(QStringLiteral("Sort order")), order.join(QStringLiteral(",")));
    add(QString(), QString());
    add(infoText(QStringLiteral("Window size")), QStringLiteral("%1 x %2").arg(windowSize.width()).arg(windowSize.height()));
    add(infoText(QStringLiteral("Font")), font.family());
    add(infoText(QStringLiteral("Font size")), QString::number(font.pointSize()));
    add(QString(), QString());
    add(infoText(QStringLiteral("Browse type")), m_count.fileLoaded() ? infoText(QStringLiteral("File loaded")) : infoText(QStringLiteral("Page loaded")));
    add(infoText(QStringLiteral("Queue records")), QString::number(m_browse->model().rowCount()));
    add(QString(), QString());
    add(infoText(QStringLiteral("List separator")), m_csvSeparator);
    if (m_owner.BROWSEATTRIBUTE && !m_owner.BROWSEATTRIBUTE->VALUE(QStringLiteral("DisableColumns")).isEmpty())
        add(infoText(QStringLiteral("Columns to disable")), m_owner.BROWSEATTRIBUTE->VALUE(QStringLiteral("DisableColumns")));
    add(infoText(QStringLiteral("Base File")), m_baseName);
    if (summary)
        *summary = parts.join(QStringLiteral("  ")).left(256);
}

QString TableBrowse::setFilterText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QString();
    // A cut filter would let more rows through than the user wrote: too long is refused.
    if (text.size() > kFilterLength)
        return QStringLiteral("The filter is longer than %1 characters").arg(kFilterLength);
    const bool previous = m_filterOn;
    const QString previousText = m_filter;
    QString error = compileFilter(text);
    if (error.isEmpty())
        error = applyProblem();
    if (!error.isEmpty()) {
        m_filterOn = previous;
        m_filter = previousText;
        return error;
    }
    reset();
    applyFilters();
    return QString();
}

QString TableBrowse::applyProblem() const
{
    // The filters together, compiled into the plan the list's reading will compile: its SQL
    // (where it has one) must be SQL that the table's database accepts, or the list would read
    // nothing.
    const vsk::SnapshotRequest request = viewRequest();
    if (request.filter.trimmed().isEmpty())
        return QString();
    const vsk::FilterPlan plan(*request.def, request.filter, request.constants, request.translate);
    if (!plan.error().isEmpty())
        return plan.error();
    if (!plan.translated())
        return QString();
    const QString why = vsk::sqlFilterProblem(table().connection().db(), table().sqlName(), *plan.sql());
    if (why.isEmpty())
        return QString();
    return browseText("CannotApply", "The filter cannot be applied:")
           + QLatin1Char(' ') + why;
}

void TableBrowse::resetFilter()
{
    m_filterOn = false;
    m_relationFilter.clear();
    reset();
    applyFilters();
}

QString TableBrowse::setQueryFilter(const QString &text)
{
    if (!text.trimmed().isEmpty()) {
        if (text.size() > kFilterLength)
            return QStringLiteral("The filter is longer than %1 characters").arg(kFilterLength);
        if (QString error = compileProblem(text); !error.isEmpty())
            return error;
    }
    const QString previous = m_queryFilter;
    m_queryFilter = text.trimmed();
    if (const QString why = applyProblem(); !why.isEmpty()) {
        m_queryFilter = previous;
        return why;
    }
    reset();
    applyFilters();
    return QString();
}

void TableBrowse::setHeaderOrder(const std::vector<vsk::SortColumn> &order)
{
    m_headerOrder = order;
    reset();
    applyFilters();
}

bool TableBrowse::keyedOrder(const std::vector<vsk::SortColumn> &order) const
{
    std::vector<vsk::OrderColumn> cols;
    for (const vsk::SortColumn &c : order) {
        if (c.descending)
            return false;
        cols.push_back({c.field, c.noCase});
    }
    for (int k = 0; k < int(table().def().keys.size()); ++k)
        if (vsk::KeyReader::keyColumns(table().def(), k) == cols)
            return true;
    return false;
}

std::vector<std::pair<QString, vsk::ExprValue>> TableBrowse::otherTablesNow() const
{
    // Other tables' fields keep, for the whole build, the values their buffers hold now.
    std::vector<std::pair<QString, vsk::ExprValue>> values;
    auto *ctx = dynamic_cast<ThreadContext *>(m_owner.CONTEXT);
    if (!ctx)
        return values;
    for (vsk::FILEMANAGER *fm : ctx->fileManagers()) {
        vsk::Table *t = fm->file();
        if (!t || t == &table() || !t->record() || t->def().fields.empty())
            continue;
        const vsk::TableDef &def = t->def();
        for (int i = 0; i < int(def.fields.size()); ++i) {
            const vsk::FieldDef &f = def.fields[size_t(i)];
            if (!vsk::holdsValue(f))
                continue;
            const vsk::ExprValue v = vsk::cellValue(f, vsk::fieldCell(def, i, t->record()));
            for (const QString &n : vsk::fieldNames(def, f, vsk::PrefixedNames))
                values.emplace_back(n, v);
        }
    }
    return values;
}

void TableBrowse::applyFilters()
{
    applyFilters(0);
}

void TableBrowse::applyFilters(qint64 highlight)
{
    m_builder.reset();
    vsk::BrowseModel &model = m_browse->model();
    // A related browse's own filter is served by its key range while it is the only one.
    const bool relationRange = !m_fixedKey.empty() && m_filterOn && m_filter == m_relationFilter;
    if (!m_fixedKey.empty() && !(relationRange && m_queryFilter.isEmpty() && m_headerOrder.empty())) {
        m_browse->SETRANGE(1, {}, {});
        m_fixedKey.clear();
    }
    const QString filter = filterText(!(relationRange && !m_fixedKey.empty()));
    if (filter.isEmpty() && m_headerOrder.empty()) {
        // Key order without a filter: the keyed reader, a page at a time.
        if (model.snapshot())
            model.setSnapshot(nullptr);
        m_browse->SETFILTER(1, {});
        applyOrder(true);
        return;
    }
    vsk::SnapshotRequest request = snapshotRequest(filter);
    request.firstRows = model.pageSize(); // what the list shows first
    request.firstPageTable = &table();
    m_builder = std::make_unique<vsk::SnapshotBuilder>(request);
    // The locator follows the order's columns.
    std::vector<vsk::OrderColumn> cols;
    for (const vsk::SortColumn &c : request.order)
        cols.push_back({c.field, c.noCase});
    // The rows on screen stay until the new list has rows to show (or is known to be empty):
    // never a blank list while the first page is read.
    const std::shared_ptr<vsk::RowSnapshot> snap = m_builder->snapshot();
    auto adopt = [this, snap, cols] {
        vsk::BrowseModel &model = m_browse->model();
        if (model.snapshot() == snap)
            return true;
        // A signal of a build given up since, still on its way.
        if (!m_builder || m_builder->snapshot() != snap)
            return false;
        if (snap->count() == 0 && !snap->complete())
            return false;
        model.setSnapshot(snap, false);
        const quint64 before = model.generation();
        m_browse->SETFILTER(1, {});
        m_browse->SETORDER(1, cols); // reads the list's first rows when its order is the one in use
        if (model.generation() == before)
            model.toStart();
        return false;
    };
    vsk::BrowseModel *m = &model;
    QObject::connect(m_builder.get(), &vsk::SnapshotBuilder::grown, m, [m, adopt] {
        if (adopt())
            m->snapshotGrown();
    });
    // Complete now: the list's end is known (and gone to when it was asked for meanwhile).
    QObject::connect(m_builder.get(), &vsk::SnapshotBuilder::finished, m, [m, adopt] {
        if (adopt())
            m->snapshotGrown();
    });
    if (highlight > 0)
        highlightWhenBuilt(highlight);
    // The first page is on screen before the worker competes with the window for the processor.
    m_builder->readFirst();
    adopt();
    m_builder->start();
}

void TableBrowse::highlightWhenBuilt(qint64 position)
{
    // Connected before the build starts: a small one may be done at once.
    vsk::BrowseModel *m = &m_browse->model();
    std::shared_ptr<vsk::RowSnapshot> snap = m_builder->snapshot();
    QObject::connect(m_builder.get(), &vsk::SnapshotBuilder::finished, m, [m, snap, position] {
        if (m->snapshot() != snap)
            return;
        const qint64 at = snap->indexOf(position);
        if (at >= 0)
            m->toSnapshotIndex(at);
    });
}

std::vector<vsk::SortColumn> TableBrowse::snapshotOrder() const
{
    std::vector<vsk::SortColumn> order = m_headerOrder;
    if (order.empty())
        for (const vsk::OrderColumn &c : orderColumns())
            order.push_back({c.field, c.noCase, false});
    return order;
}

QString TableBrowse::filterText(bool own) const
{
    QStringList parts;
    if (own && m_filterOn)
        parts << QLatin1Char('(') + m_filter + QLatin1Char(')');
    if (!m_queryFilter.isEmpty())
        parts << QLatin1Char('(') + m_queryFilter + QLatin1Char(')');
    return parts.join(QStringLiteral(" AND "));
}

vsk::SnapshotRequest TableBrowse::snapshotRequest(const QString &filter) const
{
    vsk::SnapshotRequest request;
    request.path = QFileInfo(table().openPath()).absoluteFilePath();
    request.def = &table().def();
    request.filter = filter;
    request.constants = otherTablesNow();
    request.order = snapshotOrder();
    request.keyed = keyedOrder(request.order);
    request.total = m_count.known() ? m_count.records() : -1;
    request.connections = m_connections;
    return request;
}

vsk::SnapshotRequest TableBrowse::viewRequest() const
{
    return snapshotRequest(filterText(true));
}

bool TableBrowse::rebuildAfterWrite(qint64 position)
{
    if (!m_builder)
        return false;
    applyFilters(position);
    return true;
}

qint64 TableBrowse::filteredCount() const
{
    if (!m_builder)
        return -1;
    return m_builder->snapshot()->complete() ? m_builder->snapshot()->count() : m_builder->matches();
}
