/*
 * Registers tables with their current and earlier layouts and opens each table's file through that
 * registry. fileOpen reads the file's stamped signature, and classify decides whether the file is
 * missing, current, older, newer or foreign. For an older file, convert takes the file lock,
 * classifies again, fills a randomly named copy through copyRows and renames it over the file.
 * copyRows converts each field in SQL, checks for loss and range, runs the after-copy step and
 * builds the keys last. Registrations are keyed by upper-cased label and point at the caller's
 * current definition, and each successful open is recorded in the settings file.
 */
#include "fileupgrade/upgradekit.h"

#include "ini/inifile.h"
#include "storage/connection.h"
#include "storage/errors.h"
#include "storage/openlock.h"
#include "storage/values.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace vsk {

namespace {

const QString VersionsSection = QStringLiteral("Versions");


// Labels are compared without regard to case by upper-casing them; usingFile, find and version all
// go through this key, so "Orders" and "ORDERS" name one registration.
QString keyOf(const QString &label)
{
    return label.toUpper();
}

// isExact adds Decimal, which is stored as a scaled integer, so every exact type converts to
// another by integer arithmetic.
bool isInteger(FieldType t)
{
    return t == FieldType::Byte || t == FieldType::Short || t == FieldType::UShort || t == FieldType::Long
           || t == FieldType::ULong;
}

bool isExact(FieldType t)
{
    return isInteger(t) || t == FieldType::Decimal;
}

// Two fields differ when any of type, size, digits, scale or dims differs; only such fields get
// the range check after the copy.
bool sameDefinition(const FieldDef &a, const FieldDef &b)
{
    return a.type == b.type && a.size == b.size && a.digits == b.digits && a.scale == b.scale && a.dims == b.dims;
}

// How a column of the earlier layout becomes the field of the current one: the value to store,
// and the rows for which that would lose part of the value.
struct FieldConversion {
    QString value;
    QString lossyRows;
};

// Builds the SQL expression that turns the old column into the new field's value and, when the
// scale shrinks, the condition that finds rows that would lose digits. Returns false for any pair
// it does not know, such as Real to an integer or String to a number, and copyRows then refuses
// the whole conversion.
bool fieldConversion(const FieldDef &from, const FieldDef &to, const QString &col, FieldConversion *c)
{
    // Scale counts only for Decimal; every other type acts as scale 0, so Long to a Decimal of
    // scale 2 gives shift 2 and a multiplication.
    const int fromScale = from.type == FieldType::Decimal ? from.scale : 0;
    const int toScale = to.type == FieldType::Decimal ? to.scale : 0;
    if (isExact(from.type) && isExact(to.type)) {
        // Decimals are stored as scaled integers: a change of scale rescales them.
        const int shift = toScale - fromScale;
        if (shift > 0) {
            c->value = QStringLiteral("%1 * %2").arg(col).arg(pow10(shift));
        } else if (shift < 0) {
            // E.g. scale 3 to scale 1 gives shift −2. The column is divided by pow10(2), which
            // SQLite does on integers by truncating, and the rows with a remainder are the lossy
            // ones that copyRows counts before copying.
            c->value = QStringLiteral("%1 / %2").arg(col).arg(pow10(-shift));
            c->lossyRows = QStringLiteral("%1 % %2 <> 0").arg(col).arg(pow10(-shift));
        } else {
            c->value = col;
        }
        return true;
    }
    // A decimal becomes a real by dividing its stored integer by pow10 of its scale; the CAST
    // makes that a real division, not an integer one.
    if (to.type == FieldType::Real && (from.type == FieldType::Real || isExact(from.type))) {
        c->value = fromScale > 0 ? QStringLiteral("CAST(%1 AS REAL) / %2").arg(col).arg(pow10(fromScale))
                                 : QStringLiteral("CAST(%1 AS REAL)").arg(col);
        return true;
    }
    if (to.type == FieldType::String && from.type == FieldType::String) {
        c->value = col;
        return true;
    }
    // Integers may become text, but a Decimal or Real column is not accepted into a String field.
    if (to.type == FieldType::String && isInteger(from.type)) {
        c->value = QStringLiteral("CAST(%1 AS TEXT)").arg(col);
        return true;
    }
    return false;
}

// Rows whose stored value does not fit the field; empty when every value fits.
QString outOfRange(const FieldDef &f, const QString &col)
{
    // Each result is a WHERE condition on the copied column. The integer bounds are those of
    // unsigned 8-bit, signed and unsigned 16-bit, and signed and unsigned 32-bit values.
    auto between = [&](qint64 low, qint64 high) {
        return QStringLiteral("%1 < %2 OR %1 > %3").arg(col).arg(low).arg(high);
    };
    switch (f.type) {
    case FieldType::Byte: return between(0, 255);
    case FieldType::Short: return between(-32768, 32767);
    case FieldType::UShort: return between(0, 65535);
    case FieldType::Long: return between(-2147483648LL, 2147483647LL);
    case FieldType::ULong: return between(0, 4294967295LL);
    // The test runs on the stored scaled integer: 12.34 at scale 2 is stored as 1234, and the row
    // is out of range once that integer reaches pow10(f.digits).
    case FieldType::Decimal: return QStringLiteral("abs(%1) >= %2").arg(col).arg(pow10(f.digits));
    case FieldType::String: return QStringLiteral("length(%1) > %2").arg(col).arg(f.size);
    case FieldType::Real:
    // Reals and groups get no condition, so copyRows skips their check.
    case FieldType::Group: break;
    }
    return QString();
}

// A query of one integer; -1 when it fails (the connection then holds the error).
qint64 count(Connection &conn, const QString &sql)
{
    // A statement that yields no row, or a negative value, returns -1 and hands the statement's
    // result code to the connection. count(*) is never negative, so callers take any -1 as a
    // failure already recorded there.
    Statement st(conn.db(), sql);
    qint64 n = -1;
    if (st.step() == StepResult::Row)
        n = st.integer(0);
    if (n < 0)
        conn.sqliteFailed(st.result());
    return n;
}

// Removes a copy and its SQLite rollback journal, so a failed or leftover copy leaves no file
// behind; a file that is not there is no error here.
void removeCopy(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

UpgradeKit::UpgradeKit() = default;

// Option names match without regard to case, and values are trimmed. An empty settings file name,
// an SPCreate other than "0" or "1", and any BadFile other than "0" are refused with false and
// change nothing.
bool UpgradeKit::setOption(const QString &name, const QString &value)
{
    if (name.compare(QLatin1String("inifilename"), Qt::CaseInsensitive) == 0) {
        if (value.trimmed().isEmpty())
            return false;
        m_settingsFile = value.trimmed();
        return true;
    }
    if (name.compare(QLatin1String("SPCreate"), Qt::CaseInsensitive) == 0) {
        const QString v = value.trimmed();
        if (v != QLatin1String("0") && v != QLatin1String("1"))
            return false;
        m_create = v == QLatin1String("1");
        return true;
    }
    // Accepting "0" stores nothing; option always reports "0" for it.
    if (name.compare(QLatin1String("BadFile"), Qt::CaseInsensitive) == 0)
        return value.trimmed() == QLatin1String("0"); // a bad file is only ever left as it is
    return false;
}

QString UpgradeKit::option(const QString &name) const
{
    if (name.compare(QLatin1String("inifilename"), Qt::CaseInsensitive) == 0)
        return m_settingsFile;
    if (name.compare(QLatin1String("SPCreate"), Qt::CaseInsensitive) == 0)
        return m_create ? QStringLiteral("1") : QStringLiteral("0");
    if (name.compare(QLatin1String("BadFile"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("0");
    return QString();
}

// Only the table-file driver can be added; it sets the flag that fileOpen checks before it
// converts anything.
bool UpgradeKit::addDriver(const QString &name)
{
    if (name.compare(QLatin1String("Tps"), Qt::CaseInsensitive) != 0)
        return false;
    m_fileDriver = true;
    return true;
}

// Only "AllFiles" is known; its flag decides whether fileOpen opens tables of other drivers
// unchecked or refuses them.
bool UpgradeKit::ignoreDriver(const QString &name, bool ignore)
{
    if (name.compare(QLatin1String("AllFiles"), Qt::CaseInsensitive) != 0)
        return false;
    m_ignoreOthers = ignore;
    return true;
}

// The map's operator[] creates the registration on first use. Registering a table again keeps its
// earlier layouts and after-copy step. The stored version is at least the definition's own: a
// definition stamped 3 registered with version 2 gets 3.
void UpgradeKit::usingFile(const TableDef &current, int version)
{
    Registration &reg = m_tables[keyOf(current.label)];
    reg.current = &current;
    reg.version = std::max(version, current.version);
}

bool UpgradeKit::addEarlierLayout(const TableDef &earlier)
{
    Registration *reg = find(earlier.label);
    // Refused when the label is unregistered, when the version is not below the registered one, or
    // when the layout equals the current one; classify already handles the current layout under an
    // older stamp.
    if (!reg || earlier.version >= reg->version || earlier.layoutSignature() == reg->current->layoutSignature())
        return false;
    // A layout with a version that is already known replaces the one stored, so each version
    // appears at most once.
    for (TableDef &e : reg->earlier) {
        if (e.version == earlier.version) {
            e = earlier;
            return true;
        }
    }
    reg->earlier.push_back(earlier);
    return true;
}

bool UpgradeKit::setAfterCopy(const QString &label, AfterCopy step)
{
    Registration *reg = find(label);
    if (!reg)
        return false;
    reg->afterCopy = std::move(step);
    return true;
}

int UpgradeKit::version(const QString &label) const
{
    const auto it = m_tables.find(keyOf(label));
    return it == m_tables.end() ? -1 : it->second.version;
}

// Returns a pointer into the map; std::map keeps it valid while further tables are registered.
UpgradeKit::Registration *UpgradeKit::find(const QString &label)
{
    const auto it = m_tables.find(keyOf(label));
    return it == m_tables.end() ? nullptr : &it->second;
}

// Checks the signature in a fixed order: missing, unreadable, not ours, without the table, exactly
// current, newer than the registered version, then a known layout. Foreign and Newer leave their
// text in reason, and only Older sets source, to the layout the rows are copied from.
FileState UpgradeKit::classify(const Registration &reg, const TableFileSignature &sig, const QString &path,
                               const TableDef **source, QString *reason) const
{
    const TableDef &current = *reg.current;
    *source = nullptr;
    if (!sig.exists)
        return FileState::Missing;
    if (!sig.readable) {
        // Its first page damaged, or never a database: named, with the way out.
        *reason = QStringLiteral("file is not a database: %1; restore a backup of it").arg(path);
        return FileState::Foreign;
    }
    if (!sig.ours) {
        *reason = QStringLiteral("Not a table file of this program");
        return FileState::Foreign;
    }
    if (!sig.hasTable) {
        *reason = QStringLiteral("The file does not hold the table %1").arg(current.label);
        return FileState::Foreign;
    }
    // A file counts as current only with both the current layout and the definition's own version;
    // the same layout under another stamp may go on to be restamped.
    if (sig.layout == current.layoutSignature() && sig.version == current.version)
        return FileState::Current;
    // Compared with the registered version, which may exceed the definition's: with a definition
    // of version 3 registered as 5, a file stamped 4 is not Newer.
    if (sig.version > reg.version) {
        *reason = QStringLiteral("The file holds version %1 of %2; this program knows up to version %3")
                      .arg(sig.version)
                      .arg(current.label)
                      .arg(reg.version);
        return FileState::Newer;
    }
    const TableDef *from = nullptr;
    // The first earlier layout whose layout matches is taken, and one that also carries the file's
    // version replaces it, so equal layouts under several versions are told apart by the stamp.
    for (const TableDef &e : reg.earlier)
        if (sig.layout == e.layoutSignature() && (!from || e.version == sig.version))
            from = &e;
    // The current layout stamped with an earlier version: only the stamp changes.
    if (!from && sig.layout == current.layoutSignature())
        from = &current;
    if (!from) {
        *reason = QStringLiteral("The file holds an unknown layout of %1 (version %2)").arg(current.label).arg(sig.version);
        return FileState::Foreign;
    }
    if (sig.labels.size() > 1) {
        // Rebuilding the file would drop the other tables.
        *reason = QStringLiteral("The file holds other tables beside %1 and cannot be converted").arg(current.label);
        return FileState::Foreign;
    }
    *source = from;
    return FileState::Older;
}

// Runs the same reading and classification as fileOpen, without the driver test, the lock or any
// conversion.
FileState UpgradeKit::state(Table &table, QString *reason)
{
    Registration *reg = find(table.def().label);
    QString why;
    if (!reg) {
        if (reason)
            *reason = QStringLiteral("The table %1 is not registered").arg(table.def().label);
        return FileState::Foreign;
    }
    // The table itself is changed here: it is moved to the kit's folder before its path is
    // resolved.
    if (!m_upgradePath.isEmpty())
        table.setFolder(m_upgradePath);
    const TableFileSignature sig = readTableSignature(table.resolvedPath(), table.def().label);
    const TableDef *source = nullptr;
    // A signature that could not be read counts as Foreign, with the reading error as the reason.
    const FileState s = sig.errorCode ? FileState::Foreign : classify(*reg, sig, table.resolvedPath(), &source, &why);
    if (reason)
        *reason = sig.errorCode ? sig.errorText : why;
    return s;
}

// Tables the kit does not know, and tables already open, are opened unchanged. A missing file
// fails unless SPCreate is 1, Newer and Foreign fail with the reason from classify, and Older is
// converted first. The version goes into the settings file only after a successful open.
bool UpgradeKit::fileOpen(Table &table, OpenMode mode)
{
    Connection &conn = table.connection();
    conn.clearError();
    Registration *reg = find(table.def().label);
    if (!reg || table.isOpen())
        return table.open(mode);
    // Conversion needs the table-file driver to have been added; other tables are opened unchecked
    // only when AllFiles is ignored.
    if (!(table.driver() == Driver::File && m_fileDriver)) {
        if (m_ignoreOthers)
            return table.open(mode);
        conn.setError(ERR_ACCESS_DENIED, QStringLiteral("The upgrade kit does not handle this table's driver"),
                      table.name());
        return false;
    }
    if (!m_upgradePath.isEmpty())
        table.setFolder(m_upgradePath);
    const QString path = table.resolvedPath();
    const TableFileSignature sig = readTableSignature(path, table.def().label);
    if (sig.errorCode) {
        conn.setError(sig.errorCode, sig.errorText, path);
        return false;
    }
    const TableDef *source = nullptr;
    QString reason;
    switch (classify(*reg, sig, path, &source, &reason)) {
    case FileState::Missing:
        if (!m_create) {
            conn.setError(ERR_FILE_NOT_FOUND, QString(), path);
            return false;
        }
        // With SPCreate on, a missing file is left to table.open.
        break;
    case FileState::Current: break;
    case FileState::Newer:
    case FileState::Foreign: conn.setError(ERR_INVALID_RECORD_DECLARATION, reason, path); return false;
    case FileState::Older: {
        Failure failure;
        if (!convert(*reg, path, &failure)) {
            conn.setError(failure.code, failure.text, path);
            return false;
        }
        break;
    }
    }
    if (!table.open(mode))
        return false;
    remember(*reg);
    return true;
}

// Works under the file-open lock. A new connection attaches the file as "source" and the copy as
// "copy" and fills the copy in one transaction. Only a complete, committed copy is renamed over
// the file. Returns true without copying when the file proves current under the lock.
bool UpgradeKit::convert(const Registration &reg, const QString &path, Failure *failure)
{
    auto fail = [&](int code, const QString &text) {
        failure->code = code;
        failure->text = text;
        return false;
    };
    const TableDef &current = *reg.current;

    // Nobody may open the file while it is rebuilt and replaced.
    FileOpenLock lock;
    bool busy = false;
    // busy tells a file that is open elsewhere apart from a lock that could not be taken at all.
    if (!lock.acquire(path, true, &busy))
        return fail(busy ? ERR_FILE_LOCKED : ERR_ACCESS_DENIED,
                    busy ? QStringLiteral("The file is open elsewhere and cannot be converted now")
                         : QStringLiteral("Cannot lock the file"));
    // Another program may have converted it meanwhile.
    const TableFileSignature sig = readTableSignature(path, current.label);
    if (sig.errorCode)
        return fail(sig.errorCode, sig.errorText);
    const TableDef *from = nullptr;
    QString reason;
    switch (classify(reg, sig, path, &from, &reason)) {
    case FileState::Current: return true;
    case FileState::Older: break;
    case FileState::Missing: return fail(ERR_FILE_NOT_FOUND, QString());
    default: return fail(ERR_INVALID_RECORD_DECLARATION, reason);
    }

    // The copy is named after the file plus eight random hex digits, e.g.
    // "data.tps.0f3a9c21.upgrade". It sits in the file's folder, so the rename stays on one file
    // system, and two conversions are unlikely to share a name.
    const QString copyPath =
        QStringLiteral("%1.%2.upgrade").arg(path).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // Clears any file already at that name, with its journal, before SQLite creates the copy.
    removeCopy(copyPath);
    bool ok = false;
    {
        // The connection lives only in this block, so both files are detached and the connection
        // is gone before the rename.
        Connection conn;
        if (conn.errorCode())
            return fail(conn.errorCode(), conn.fileErrorText());
        const QString source = conn.attach(path, QStringLiteral("source"));
        const QString copy = source.isEmpty() ? QString() : conn.attach(copyPath, QStringLiteral("copy"));
        if (source.isEmpty() || copy.isEmpty()) {
            fail(conn.errorCode(), conn.fileErrorText());
        } else {
            Transaction copying(conn);
            ok = copying.begun() && copyRows(conn, reg, *from, source, copy, failure) && copying.commit();
            // A failure that copyRows described keeps its code and text. Otherwise the
            // connection's error is reported, as when the transaction fails to begin or to commit.
            if (!ok && failure->code == 0)
                fail(conn.errorCode(), conn.fileErrorText());
        }
        if (!copy.isEmpty())
            conn.detach(copy);
        if (!source.isEmpty())
            conn.detach(source);
    }
    if (!ok) {
        removeCopy(copyPath);
        return false;
    }
    // The complete copy takes the file's place in one step, with the file's permissions.
    QFile::setPermissions(copyPath, QFile::permissions(path));
    // std::rename puts the copy under the file's name. On failure, errno's text becomes the reason
    // and the copy is removed, so the file stays as it was.
    if (std::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        removeCopy(copyPath);
        return fail(ERR_ACCESS_DENIED, why);
    }
    return true;
}

// Fills the attached copy in order: signature and schema, then one INSERT … SELECT of rowid and
// every matched column. Then come the range check of changed fields, a row count comparison and
// the after-copy step, and the keys come last, so a unique key is built only after afterCopy has
// filled its field. Returns false with failure->code 0 when the connection holds the error.
bool UpgradeKit::copyRows(Connection &conn, const Registration &reg, const TableDef &from, const QString &source,
                          const QString &copy, Failure *failure)
{
    auto fail = [&](int code, const QString &text) {
        failure->code = code;
        failure->text = text;
        return false;
    };
    const TableDef &current = *reg.current;
    const QString sourceTable = inQuotes(source) + QLatin1Char('.') + inQuotes(from.label);
    const QString copyTable = inQuotes(copy) + QLatin1Char('.') + inQuotes(current.label);

    if (!writeTableSignature(conn, copy, current, true) || !createTableSchema(conn, copy, current, false))
        return false;

    // Fields matched by name; a field added since keeps its column default, blank or zero.
    QStringList columns{QStringLiteral("rowid")};
    QStringList values{QStringLiteral("rowid")};
    std::vector<int> changed;
    for (size_t i = 0; i < current.fields.size(); ++i) {
        const FieldDef &to = current.fields[i];
        if (to.type == FieldType::Group)
            continue;
        // Matched by name without regard to case; a field of the earlier layout that has no match
        // in the current one is not copied.
        const auto it = std::find_if(from.fields.begin(), from.fields.end(),
                                     [&](const FieldDef &f) { return f.name.compare(to.name, Qt::CaseInsensitive) == 0; });
        // Group fields are skipped on either side, and a field new in the current layout is left
        // to its column default.
        if (it == from.fields.end() || it->type == FieldType::Group)
            continue;
        FieldConversion c;
        if (!fieldConversion(*it, to, inQuotes(it->name), &c))
            return fail(ERR_INVALID_RECORD_DECLARATION, QStringLiteral("%1:%2 cannot be converted from %3 to %4")
                                                            .arg(current.prefix, to.name,
                                                                 QLatin1String(typeName(it->type)),
                                                                 QLatin1String(typeName(to.type))));
        if (!c.lossyRows.isEmpty()) {
            // The lossy count runs on the source before anything is inserted; a failed count
            // returns false, with the connection holding the error.
            const qint64 lossy = count(conn, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(sourceTable, c.lossyRows));
            if (lossy != 0)
                return lossy < 0 ? false
                                 : fail(ERR_VALUE_OUT_OF_RANGE,
                                        QStringLiteral("%1:%2 would lose digits in %3 records")
                                            .arg(current.prefix, to.name)
                                            .arg(lossy));
        }
        columns << inQuotes(to.name);
        values << c.value;
        // Only fields whose type, size, digits, scale or dims changed are range-checked after the
        // insert.
        if (!sameDefinition(*it, to))
            changed.push_back(int(i));
    }
    if (!conn.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY rowid")
                       .arg(copyTable, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), sourceTable)))
        return false;

    // A narrowed field must still hold every value.
    for (int i : changed) {
        const FieldDef &f = current.fields[size_t(i)];
        // Each changed field is checked on the converted values in the copy. E.g. Long narrowed to
        // Short finds rows below -32768 or above 32767, and a single such row fails the whole
        // conversion.
        const QString bad = outOfRange(f, inQuotes(f.name));
        if (bad.isEmpty())
            continue;
        const qint64 n = count(conn, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(copyTable, bad));
        if (n != 0)
            return n < 0 ? false
                         : fail(ERR_VALUE_OUT_OF_RANGE,
                                QStringLiteral("%1:%2 is out of range in %3 records").arg(current.prefix, f.name).arg(n));
    }
    // The copy must hold exactly as many rows as the source; a shortfall is reported with both
    // counts, e.g. "98 of 100 records were copied".
    const qint64 before = count(conn, QStringLiteral("SELECT count(*) FROM %1").arg(sourceTable));
    const qint64 after = count(conn, QStringLiteral("SELECT count(*) FROM %1").arg(copyTable));
    if (before < 0 || after < 0)
        return false;
    if (before != after)
        return fail(ERR_FILE_SYSTEM, QStringLiteral("%1 of %2 records were copied").arg(after).arg(before));

    if (reg.afterCopy) {
        QString why;
        // afterCopy gets the source layout's version, so one step can serve several earlier
        // layouts.
        if (!reg.afterCopy(conn, copyTable, from.version, &why))
            return fail(conn.errorCode() ? conn.errorCode() : ERR_FILE_SYSTEM, why.isEmpty() ? conn.fileErrorText() : why);
    }
    if (!createTableKeys(conn, copy, current))
        return fail(conn.errorCode(), QStringLiteral("Rebuilding the keys failed: %1").arg(conn.fileErrorText()));
    return true;
}

// Writes the registered version under the table's label in the Versions section, and skips the
// write when the stored text already equals it.
void UpgradeKit::remember(const Registration &reg)
{
    // Only a record of what the kit did: a failure to write it does not fail the open.
    const QString value = QString::number(reg.version);
    if (profileString(m_settingsFile, VersionsSection, reg.current->label) != value)
        writeProfileString(m_settingsFile, VersionsSection, reg.current->label, value);
}

// Copies the current definition, renumbers the kept fields, and maps each key's field indices
// through newIndex, leaving out any key that used a dropped field. E.g. fields A, B and C with B
// dropped give newIndex {0, -1, 1}: a key on A and C becomes 0 and 1, and a key on B disappears.
TableDef earlierLayout(const TableDef &current, int version, const QStringList &dropped)
{
    TableDef def = current;
    def.version = version;
    def.fields.clear();
    def.keys.clear();
    std::vector<int> newIndex(current.fields.size(), -1);
    for (size_t i = 0; i < current.fields.size(); ++i) {
        // Dropped names match without regard to case.
        if (dropped.contains(current.fields[i].name, Qt::CaseInsensitive))
            continue;
        newIndex[i] = int(def.fields.size());
        def.fields.push_back(current.fields[i]);
    }
    for (const KeyDef &k : current.keys) {
        KeyDef key = k;
        key.fields.clear();
        bool kept = true;
        for (int c : k.fields) {
            if (newIndex[size_t(c)] < 0)
                kept = false;
            key.fields.push_back(newIndex[size_t(c)]);
        }
        if (kept)
            def.keys.push_back(key);
    }
    return def;
}

// A function-local static: the kit is built on the first call and shared by every ds_ call after
// it.
UpgradeKit &upgradeKit()
{
    static UpgradeKit kit;
    return kit;
}

// Only makes sure the kit exists, and always returns 1.
int ds_PassHandleForUpgrading()
{
    upgradeKit();
    return 1;
}

bool ds_SetOption(const QString &name, const QString &value)
{
    return upgradeKit().setOption(name, value);
}

void ds_SetUPGPath(const QString &folder, int)
{
    upgradeKit().setUpgradePath(folder);
}

bool ds_AddDriver(const QString &name)
{
    return upgradeKit().addDriver(name);
}

bool ds_IgnoreDriver(const QString &name, int ignore)
{
    return upgradeKit().ignoreDriver(name, ignore != 0);
}

void ds_UsingFileEx(const TableDef &current, int version)
{
    upgradeKit().usingFile(current, version);
}

bool ds_FileOpen(Table &table, OpenMode mode)
{
    return upgradeKit().fileOpen(table, mode);
}

} // namespace vsk
