/*
 * Inspects, checks and builds table files: SQLite databases that hold one or more tables, each
 * under a label, listed with its layout text and version in a _vesk_tables catalogue.
 * checkTableFile runs before readTableSignature, readTableCatalogue and holdsRecordsOrUnknown open
 * a file; it settles the folder's swaps and refuses links, hard links and copies of unfinished
 * commits. The readers then take the application id, user version and catalogue rows, and
 * definitionFromLayout turns a layout text back into a TableDef. createTableSchema, the key and
 * covering index helpers and writeTableSignature build the SQL table, its indexes and its
 * catalogue row. Texts shown to users can be replaced by name through setStorageTexts, under a
 * mutex.
 */
#include "storage/tablefile.h"

#include "storage/connection.h"
#include "storage/dictionary.h"
#include "storage/errors.h"
#include "storage/folderswap.h"
#include "storage/scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>

namespace vsk {

namespace {

// How long reading a file's table list waits for another connection's lock.
constexpr int kCatalogueBusyMs = 250;

// Found by its name through storageText, so setStorageTexts can replace the English wording;
// storageTexts lists it.
const LibraryText kEmptyTableFile{
    "EmptyTableFile", "the file is empty (0 bytes): it is damaged, not a table file; restore a backup of the data set"};

// The field type a layout text names.
bool fieldType(const QString &name, FieldType *type)
{
    // An unknown type name returns false, and definitionFromLayout then rejects the whole layout.
    for (FieldType t : {FieldType::Byte, FieldType::Short, FieldType::UShort, FieldType::Long, FieldType::ULong,
                        FieldType::Real, FieldType::String, FieldType::Decimal, FieldType::Group}) {
        if (name == QLatin1String(typeName(t))) {
            *type = t;
            return true;
        }
    }
    return false;
}

bool toInt(const QString &text, int *value)
{
    // Text that is not a whole number, such as "12a", gives false, so the field is refused.
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

// %1 is the missing file and %2 the file holding records; missingSetTableText fills both with
// native separators.
const LibraryText kMissingSetTable{
    "MissingSetTable", "%1 is missing, while %2 holds records of the same data set: no empty table is made in its "
                       "place; restore a backup of the data set"};

// Whether the file `path` of the table `label` holds a record, or cannot be shown to hold none.
bool holdsRecordsOrUnknown(const QString &path, const QString &label)
{
    // Leans towards true: only a zero-byte file, a database with no objects, or a label table that
    // is read and found to have no row counts as holding nothing.
    const QFileInfo fi(path);
    // A file whose making was cut short before it held anything.
    if (fi.isFile() && fi.size() == 0)
        return false;
    int code = 0;
    QString reason;
    // A missing path, a directory or a file that checkTableFile refuses cannot be shown empty, so
    // it counts as holding records; the refusal's code and reason are dropped.
    if (!fi.isFile() || !checkTableFile(path, &code, &reason))
        return true;
    sqlite3 *db = nullptr;
    // Read-write without create: a commit cut short is rolled back before the file is judged.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return true;
    }
    sqlite3_busy_timeout(db, Connection::kDefaultBusyMs);
    registerCollations(db);
    bool holds = true;
    qint64 objects = -1;
    // If even counting sqlite_master fails, holds stays true.
    if (Statement(db, "SELECT count(*) FROM sqlite_master").scalar(&objects) == SQLITE_OK) {
        qint64 rows = -1;
        // With 3 objects and EXISTS giving 0, holds is false; EXISTS giving 1, or failing because
        // the label's table is absent, leaves it true.
        holds = objects != 0
                && !(Statement(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(inQuotes(label))).scalar(&rows)
                         == SQLITE_OK
                     && rows == 0);
    }
    sqlite3_close_v2(db);
    return holds;
}

} // namespace

// Returns the path of the first file, in the order of the labels and then of the directory
// listing, that holds or may hold records, and an empty string when none does.
QString setFileHoldingRecords(const QString &folder, const QStringList &labels)
{
    const QDir dir(folder);
    for (const QString &label : labels) {
        // Name filters match without regard to case; every spelling counts.
        const QStringList names = dir.entryList({label + QStringLiteral(".tps")},
                                                QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names)
            if (holdsRecordsOrUnknown(dir.filePath(name), label))
                return dir.filePath(name);
    }
    return QString();
}

// Takes the first label that has no file in any spelling. It counts as lost only when another
// label's file holds records. In that case it returns the path in the label's own spelling and
// sets *holding. For labels A, B and C, with A.tps missing and B.tps holding rows, it returns
// folder/A.tps and holding is folder/B.tps.
QString lostSetTable(const QString &folder, const QStringList &labels, QString *holding)
{
    const QDir dir(folder);
    for (const QString &label : labels) {
        if (!dir.entryList({label + QStringLiteral(".tps")}, QDir::Files | QDir::Hidden | QDir::System).isEmpty())
            continue;
        QStringList others = labels;
        others.removeAll(label);
        const QString found = setFileHoldingRecords(folder, others);
        // The result is settled at the first missing label; later labels are not looked at.
        if (found.isEmpty())
            return QString(); // nothing holds a record: a set still new
        if (holding)
            *holding = found;
        return dir.filePath(label + QStringLiteral(".tps"));
    }
    return QString();
}

namespace {

std::mutex g_textsMutex;
QHash<QString, QString> g_texts;

} // namespace

// A replacement registered under the name wins; a missing or empty one gives the English text. The
// lock serialises this read with setStorageTexts.
QString storageText(const QByteArray &name, const QString &english)
{
    std::lock_guard lock(g_textsMutex);
    const QString shown = g_texts.value(QString::fromLatin1(name));
    return shown.isEmpty() ? english : shown;
}

// Replaces the whole set, so names missing from `texts` fall back to English afterwards.
void setStorageTexts(const QHash<QString, QString> &texts)
{
    std::lock_guard lock(g_textsMutex);
    g_texts = texts;
}

QString emptyTableFileText()
{
    return storageText(kEmptyTableFile.name, QString::fromUtf8(kEmptyTableFile.english));
}

QString missingSetTableText(const QString &file, const QString &holding)
{
    return storageText(kMissingSetTable.name, QString::fromUtf8(kMissingSetTable.english))
        .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(holding));
}

const std::vector<LibraryText> &storageTexts()
{
    // Every replaceable text of this file, built once.
    static const std::vector<LibraryText> texts{kMissingSetTable, kEmptyTableFile};
    return texts;
}

// Parses "label|fields|keys". Fields are separated by ';', each as
// name:type:size:digits:scale:dims. Keys are also separated by ';', each as name:components
// followed by three flag characters. The components are field names separated by commas. For
// "BYID:IDUNP" the components are "ID", and the key is unique, no-case and primary; any other flag
// character clears its flag.
bool definitionFromLayout(const QString &layout, int version, TableDef *def)
{
    const QStringList parts = layout.split(u'|');
    if (parts.size() != 3 || parts.at(0).isEmpty())
        return false;
    TableDef d;
    d.label = parts.at(0);
    d.mixedLabel = d.label;
    d.version = version;

    // Empty segments are skipped, so an empty section gives no fields.
    const QStringList fields = parts.at(1).split(u';', Qt::SkipEmptyParts);
    for (const QString &text : fields) {
        const QStringList f = text.split(u':');
        FieldDef field;
        if (f.size() != 6 || f.at(0).isEmpty() || !fieldType(f.at(1), &field.type) || !toInt(f.at(2), &field.size)
            || !toInt(f.at(3), &field.digits) || !toInt(f.at(4), &field.scale) || !toInt(f.at(5), &field.dims))
            return false;
        field.name = f.at(0);
        field.label = field.name;
        field.isGroup = field.type == FieldType::Group;
        d.fields.push_back(field);
    }

    const QStringList keys = parts.at(2).split(u';', Qt::SkipEmptyParts);
    for (const QString &text : keys) {
        const qsizetype colon = text.indexOf(u':');
        // Refuses an empty key name, or fewer than three characters after the colon; flags with no
        // components still pass here.
        if (colon <= 0 || text.size() - colon - 1 < 3)
            return false;
        KeyDef key;
        key.name = text.left(colon);
        key.text = key.name;
        const QString rest = text.mid(colon + 1);
        const QString flags = rest.right(3);
        key.unique = flags.at(0) == u'U';
        key.noCase = flags.at(1) == u'N';
        key.primary = flags.at(2) == u'P';
        const QStringList components = rest.chopped(3).split(u',', Qt::SkipEmptyParts);
        for (const QString &component : components) {
            int index = -1;
            // The search does not stop at a match, so with repeated field names the last one wins.
            for (size_t i = 0; i < d.fields.size(); ++i) {
                if (d.fields[i].name == component)
                    index = int(i);
            }
            if (index < 0)
                return false;
            key.fields.push_back(index);
        }
        d.keys.push_back(key);
    }

    // Only a text this code reads completely is trusted.
    if (d.layoutSignature() != layout)
        return false;
    *def = std::move(d);
    return true;
}

// The outcome is in kind and error. A 0-byte file is Empty. The result is Unreadable when
// checkTableFile refuses the file, the open fails, a layout doesn't parse or the catalogue has no
// row. A failing query is Busy, NotOurs or Unreadable. Tables are kept only with Kind::Tables.
TableFileCatalogue readTableCatalogue(const QString &path)
{
    using Kind = TableFileCatalogue::Kind;
    TableFileCatalogue result;
    if (!QFileInfo(path).isFile()) {
        result.error = QStringLiteral("No such file");
        return result;
    }
    if (QFileInfo(path).size() == 0) {
        result.kind = Kind::Empty;
        result.error = emptyTableFileText();
        return result;
    }
    int refusal = 0;
    if (!checkTableFile(path, &refusal, &result.error)) {
        result.kind = Kind::Unreadable;
        return result;
    }
    Database db;
    // Read-only, waiting at most kCatalogueBusyMs for another connection's lock.
    if (!db.open(path, Database::Mode::ReadOnly, kCatalogueBusyMs)) {
        result.kind = Kind::Unreadable;
        result.error = db.errorText();
        return result;
    }

    // Maps a failed SQLite result: busy becomes Busy; not a database, or a plain error such as
    // preparing against a database without the catalogue table, becomes NotOurs; anything else is
    // Unreadable.
    auto failed = [&](int code) {
        const SqlResult what = sqlResult(code);
        if (what == SqlResult::Busy)
            result.kind = Kind::Busy;
        else if (what == SqlResult::NotADatabase || what == SqlResult::Error) // not a database; no table list
            result.kind = Kind::NotOurs;
        else
            result.kind = Kind::Unreadable;
        result.error = db.errorText();
        result.tables.clear();
    };

    {
        StepResult rc;
        Statement st(db.handle(), "SELECT label, layout, version FROM _vesk_tables ORDER BY label");
        if (!st.ok()) {
            failed(st.result());
        } else {
            result.kind = Kind::Tables;
            while ((rc = st.step()) == StepResult::Row) {
                const QString layout = st.text(1);
                TableDef def;
                // One unreadable layout makes the whole file Unreadable. The break leaves rc at
                // Row, so the checks below keep this error.
                if (!definitionFromLayout(layout, int(st.integer(2)), &def)) {
                    result.kind = Kind::Unreadable;
                    result.error = QStringLiteral("Unknown table layout: %1").arg(layout);
                    break;
                }
                result.tables.push_back(std::move(def));
            }
            if (rc != StepResult::Row && rc != StepResult::Done)
                failed(st.result());
            else if (result.kind == Kind::Tables && result.tables.empty()) {
                result.kind = Kind::Unreadable;
                result.error = QStringLiteral("The file holds no table");
            }
        }
    }
    db.close();
    if (result.kind != Kind::Tables)
        result.tables.clear();
    return result;
}

// Sorted without regard to case, unlike the query's ORDER BY label, which uses the column's binary
// order.
QStringList TableFileCatalogue::labels() const
{
    QStringList found;
    for (const TableDef &def : tables)
        found << def.label;
    found.sort(Qt::CaseInsensitive);
    return found;
}

// Runs quick_check with at most 5 findings. The heading lines and blank lines are left out, and
// only a single "ok" means the file is whole.
bool tableFileIsWhole(const QString &path, QString *detail)
{
    Database db;
    if (!db.open(path, Database::Mode::ReadOnly)) {
        *detail = db.errorText();
        return false;
    }
    // The keys' own order: the check walks every index.
    registerCollations(db.handle());
    QStringList findings;
    {
        StepResult rc;
        Statement st(db.handle(), "PRAGMA quick_check(5)");
        while ((rc = st.step()) == StepResult::Row) {
            // A row may hold several findings, a line each, the first under a heading of its
            // own line: "*** in database main ***".
            const QStringList lines = st.text(0).split(QLatin1Char('\n'));
            for (const QString &line : lines)
                if (!line.startsWith(QLatin1String("***")) && !line.trimmed().isEmpty())
                    findings << line.trimmed();
        }
        if (rc != StepResult::Done)
            findings << db.errorText();
    }
    db.close();
    // "ok" together with an error text from a failed step still counts as damage.
    if (findings == QStringList{QStringLiteral("ok")})
        return true;
    // One finding is enough to name the damage; more are for whoever repairs the file.
    *detail = findings.isEmpty() ? QString::fromLatin1(kCheckFoundFaults) : findings.first();
    return false;
}

// Settles the file's folder first, then looks at the path itself. It returns true, with code and
// reason untouched, for a path where nothing exists yet, so callers may go on to create it.
bool checkTableFile(const QString &path, int *code, QString *reason)
{
    const QFileInfo fi(path);
    auto refuse = [&](int c, const QString &why) {
        *code = c;
        *reason = why;
        return false;
    };
    // Only for an existing folder; otherwise lstat below fails and the path passes.
    if (fi.absoluteDir().exists()) {
        cleanLeftovers(fi.absolutePath());
        // While files of the folder are aside, none is opened and none made anew in their place.
        QString unsettled;
        if (!settleSwaps(fi.absolutePath(), &unsettled))
            return refuse(ERR_ACCESS_DENIED, unsettled);
    }
    struct stat st;
    // lstat rather than stat, so a symbolic link is seen as itself, not as its target.
    if (::lstat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) != 0)
        return true; // nothing there (yet)
    if (S_ISLNK(st.st_mode))
        return refuse(ERR_ACCESS_DENIED, QStringLiteral("The file is a symbolic link; a table file is opened only by its own name"));
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return refuse(ERR_ACCESS_DENIED,
                      QStringLiteral("The file has %1 names (hard links); a save cut short under one name is not seen "
                                     "under another, so keep one name only")
                          .arg(st.st_nlink));
    if (unfinishedCommitOfCopiedFolder(fi.absoluteFilePath()))
        return refuse(ERR_ACCESS_DENIED,
                      QStringLiteral("The folder was copied while a save to this file was unfinished; open the file in "
                                     "its original folder, or restore a backup"));
    return true;
}

// Filled step by step; each early return leaves the later members at their defaults.
TableFileSignature readTableSignature(const QString &path, const QString &label)
{
    TableFileSignature sig;
    const QFileInfo fi(path);
    if (!checkTableFile(path, &sig.errorCode, &sig.errorText)) {
        // QFileInfo::exists follows links, so a dangling link is still reported as existing
        // through isSymLink.
        sig.exists = fi.exists() || fi.isSymLink();
        return sig;
    }
    sig.exists = fi.exists();
    if (!sig.exists)
        return sig;
    // A directory passes checkTableFile but is refused here.
    if (fi.isDir()) {
        sig.errorCode = ERR_ACCESS_DENIED;
        sig.errorText = errorText(ERR_ACCESS_DENIED);
        return sig;
    }
    sqlite3 *db = nullptr;
    // Read-write without create: a hot journal left by an interrupted commit can be rolled back,
    // and a file that vanished meanwhile is not made anew.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Takes the error text from the connection when one was made, else from the open's result
    // code, and closes the handle.
    auto failed = [&](int code) {
        sig.errorCode = code;
        sig.errorText = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return sig;
    };
    if (rc != SQLITE_OK)
        return failed(ERR_ACCESS_DENIED);
    sqlite3_busy_timeout(db, Connection::kDefaultBusyMs);
    registerCollations(db);

    auto scalar = [&](const char *sql, qint64 *out) { return Statement(db, sql).scalar(out); };
    qint64 appId = 0;
    rc = scalar("PRAGMA application_id", &appId);
    if (rc != SQLITE_OK) {
        // Not a database at all: a foreign file, refused as such by the caller.
        if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT) {
            sqlite3_close_v2(db);
            sig.readable = false;
            return sig;
        }
        return failed((rc & 0xff) == SQLITE_BUSY ? ERR_FILE_LOCKED : ERR_ACCESS_DENIED);
    }
    sig.readable = true;
    // A foreign database returns right after its version is read, with hasTable false and no
    // labels.
    sig.ours = appId == kTableFileApplicationId;
    qint64 fileVersion = 0;
    rc = scalar("PRAGMA user_version", &fileVersion);
    if (rc != SQLITE_OK)
        return failed(ERR_ACCESS_DENIED);
    sig.fileVersion = int(fileVersion);
    if (!sig.ours) {
        sqlite3_close_v2(db);
        return sig;
    }

    qint64 hasSignatures = 0;
    rc = scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '_vesk_tables'", &hasSignatures);
    if (rc != SQLITE_OK)
        return failed(ERR_ACCESS_DENIED);
    if (hasSignatures == 0) { // marked as ours but holding no table yet
        sqlite3_close_v2(db);
        return sig;
    }
    StepResult read = StepResult::Error;
    {
        Statement tables(db, "SELECT label, layout, version FROM _vesk_tables ORDER BY label");
        // Every label is collected; hasTable, layout and version come only from a case-sensitive
        // exact match of `label`.
        while ((read = tables.step()) == StepResult::Row) {
            const QString l = tables.text(0);
            sig.labels << l;
            if (l == label) {
                sig.hasTable = true;
                sig.layout = tables.text(1);
                sig.version = int(tables.integer(2));
            }
        }
    }
    // Labels read before a failed step stay in sig.labels.
    if (read != StepResult::Done)
        return failed(ERR_ACCESS_DENIED);
    sqlite3_close_v2(db);
    return sig;
}

// Empty for fields that are not text. A text field in any no-case key gets VSKNOCASE, even if it
// is also in a case-sensitive key; other text fields get BINARY.
QString columnCollation(const TableDef &def, int field)
{
    if (!def.fields[size_t(field)].isText())
        return QString();
    for (const KeyDef &k : def.keys)
        if (k.noCase && std::find(k.fields.begin(), k.fields.end(), field) != k.fields.end())
            return QStringLiteral("VSKNOCASE");
    return QStringLiteral("BINARY");
}

// Every column is NOT NULL with a default. Strings are TEXT defaulting to '' with the field's
// collation, Real is REAL 0, and every other type, Decimal and Group included, is INTEGER 0. The
// table must exist before createTableKeys can index it.
bool createTableSchema(Connection &conn, const QString &schema, const TableDef &def, bool withKeys)
{
    QString cols;
    for (size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef &f = def.fields[i];
        if (!cols.isEmpty())
            cols += QStringLiteral(", ");
        cols += inQuotes(f.name);
        switch (f.type) {
        case FieldType::String:
            cols += QStringLiteral(" TEXT NOT NULL DEFAULT '' COLLATE ") + columnCollation(def, int(i));
            break;
        case FieldType::Real: cols += QStringLiteral(" REAL NOT NULL DEFAULT 0"); break;
        default: cols += QStringLiteral(" INTEGER NOT NULL DEFAULT 0"); break;
        }
    }
    if (!conn.exec(QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(inQuotes(schema), inQuotes(def.label), cols)))
        return false;
    return !withKeys || createTableKeys(conn, schema, def);
}

namespace {

// Each text component names its key's collation, so the index follows the key's case rule even
// where the column's collation differs.
QString keyIndexStatement(const QString &schema, const TableDef &def, const KeyDef &k)
{
    QString terms;
    for (int c : k.fields) {
        if (!terms.isEmpty())
            terms += QStringLiteral(", ");
        terms += inQuotes(def.fields[size_t(c)].name);
        if (def.fields[size_t(c)].isText())
            terms += k.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
    }
    // SQLite takes the schema on the index name and the table name bare; the table is found in
    // that schema.
    return QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
        .arg(k.unique ? QStringLiteral("UNIQUE ") : QString(), inQuotes(schema), inQuotes(keyIndexName(def, k)),
             inQuotes(def.label), terms);
}

// The key's columns, as its index orders them, then the covering fields.
QString coveringIndexStatement(const QString &schema, const TableDef &def, int covering)
{
    // The covering fields take their columns' own collation; the trailing ", " is chopped below.
    const CoveringIndex &c = def.coveringIndexes[size_t(covering)];
    const KeyDef &k = def.keys[size_t(c.key)];
    QString terms;
    for (int f : k.fields) {
        terms += inQuotes(def.fields[size_t(f)].name);
        if (def.fields[size_t(f)].isText())
            terms += k.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
        terms += QStringLiteral(", ");
    }
    for (int f : c.fields)
        terms += inQuotes(def.fields[size_t(f)].name) + QStringLiteral(", ");
    terms.chop(2);
    return QStringLiteral("CREATE INDEX %1.%2 ON %3 (%4)")
        .arg(inQuotes(schema), inQuotes(coveringIndexName(def, covering)), inQuotes(def.label), terms);
}

} // namespace

QString keyIndexName(const TableDef &def, const KeyDef &key)
{
    // For example, label CUST and key BYID give CUST_BYID.
    return def.label + QLatin1Char('_') + key.name;
}

// The first covering index of a key gets _COVER, later ones of the same key _COVER2, _COVER3 and
// so on. With covering keys [0, 1, 0], index 2 finds one earlier of key 0 and gets _COVER2.
QString coveringIndexName(const TableDef &def, int covering)
{
    const int key = def.coveringIndexes[size_t(covering)].key;
    int before = 0; // covering indexes of the same key declared earlier
    for (int i = 0; i < covering; ++i)
        before += def.coveringIndexes[size_t(i)].key == key ? 1 : 0;
    return keyIndexName(def, def.keys[size_t(key)]) + QStringLiteral("_COVER") + (before ? QString::number(before + 1) : QString());
}

// Builds the key indexes, then the covering ones. It stops at the first failure, and indexes
// already made stay.
bool createTableKeys(Connection &conn, const QString &schema, const TableDef &def)
{
    for (const KeyDef &k : def.keys)
        if (!conn.exec(keyIndexStatement(schema, def, k)))
            return false;
    for (int i = 0; i < int(def.coveringIndexes.size()); ++i)
        if (!conn.exec(coveringIndexStatement(schema, def, i)))
            return false;
    return true;
}

// Looks up each covering index by name in the schema's sqlite_master; a failed count leaves found
// at 0, which counts as missing.
bool addMissingCoveringIndexes(Connection &conn, const QString &schema, const TableDef &def)
{
    std::vector<int> missing;
    for (int i = 0; i < int(def.coveringIndexes.size()); ++i) {
        qint64 found = 0;
        Statement(conn.db(), QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'index' AND name = ?1").arg(inQuotes(schema)))
            .bind(1, coveringIndexName(def, i))
            .scalar(&found);
        if (found == 0)
            missing.push_back(i);
    }
    if (missing.empty())
        return true;
    // Made only when nobody else writes the file now: an open does not wait for it.
    sqlite3_busy_timeout(conn.db(), 0);
    bool made = false;
    {
        Transaction add(conn); // locks this file only, at its first write
        made = add.begun();
        for (int i : missing)
            made = made && conn.exec(coveringIndexStatement(schema, def, i));
        made = made && add.commit();
    }
    sqlite3_busy_timeout(conn.db(), Connection::kDefaultBusyMs);
    return made;
}

bool rebuildTableKey(Connection &conn, const QString &schema, const TableDef &def, int keyIndex)
{
    const KeyDef &k = def.keys[size_t(keyIndex)];
    // BEGIN IMMEDIATE takes the write lock before any index is dropped, so the key index and every
    // covering index of that key are rebuilt in one transaction.
    Transaction rebuild(conn, "BEGIN IMMEDIATE");
    // Built anew from the rows, also where the index went missing; the old one stays on a failure.
    auto remade = [&](const QString &name, const QString &create) {
        return conn.exec(QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(inQuotes(schema), inQuotes(name))) && conn.exec(create);
    };
    if (!rebuild.begun() || !remade(keyIndexName(def, k), keyIndexStatement(schema, def, k)))
        return false;
    for (int i = 0; i < int(def.coveringIndexes.size()); ++i)
        if (def.coveringIndexes[size_t(i)].key == keyIndex && !remade(coveringIndexName(def, i), coveringIndexStatement(schema, def, i)))
            return false;
    return rebuild.commit();
}

bool writeTableSignature(Connection &conn, const QString &schema, const TableDef &def, bool newFile)
{
    const QString s = inQuotes(schema);
    // Only a new file is stamped with the application id and the definition's version as
    // user_version.
    if (newFile
        && !(conn.exec(QStringLiteral("PRAGMA %1.application_id = %2").arg(s).arg(kTableFileApplicationId))
             && conn.exec(QStringLiteral("PRAGMA %1.user_version = %2").arg(s).arg(def.version))))
        return false;
    if (!conn.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1._vesk_tables (label TEXT PRIMARY KEY, "
                                  "layout TEXT NOT NULL, version INTEGER NOT NULL)")
                       .arg(s)))
        return false;
    Statement insert(conn.db(), QStringLiteral("INSERT INTO %1._vesk_tables (label, layout, version) VALUES (?1, ?2, ?3)").arg(s));
    // A label already in the catalogue breaks its PRIMARY KEY, so the step fails; any failure is
    // handed to conn.sqliteFailed, whose result is returned.
    return insert.bind(1, def.label).bind(2, def.layoutSignature()).bind(3, qint64(def.version)).step() == StepResult::Done
           || conn.sqliteFailed(insert.result());
}

} // namespace vsk
