/*
 * Connects a record buffer described by a TableDef to one SQLite table, held either in the
 * connection's temp schema or in a table file attached to the connection, and moves records
 * between that buffer and the table. open resolves the file name, refuses or repairs the file,
 * takes a file lock, attaches the file and checks or creates the table's layout row before any
 * read or write; close undoes this in reverse order. Sequential reads are set up by set, setFrom,
 * setLimit or setPhysical and served by next and previous from batches that fetchBatch reads
 * ahead, while get, getPosition and the writes handle one row at a time. Each statement is
 * prepared once per kind and shape and cached until the connection's statement generation changes.
 */
#include "storage/table.h"

#include "storage/errors.h"
#include "storage/record.h"
#include "storage/scratch.h"
#include "storage/tablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace vsk {

namespace {

// An unbounded read starts with 16 rows and fetchBatch doubles the batch after each read up to the
// maximum: 16, 32, 64, 128, 256, 256 and so on.
constexpr int kFirstBatch = 16;
constexpr int kMaxBatch = 256;
constexpr int kBoundedBatch = 1024; // a bounded range never reads past its end

// A file that exists as spelled is returned as it is. Otherwise the folder is searched for an
// entry whose name matches ignoring case, and the first match in listing order wins. When the
// folder is missing or nothing matches, the path comes back as given, so a new file is created
// with the caller's spelling. Only the last component is matched this way; folder names must match
// as spelled.
QString findNoCase(const QString &absolutePath)
{
    QFileInfo fi(absolutePath);
    if (fi.exists())
        return fi.absoluteFilePath();
    QDir dir = fi.absoluteDir();
    if (!dir.exists())
        return fi.absoluteFilePath();
    const QString wanted = fi.fileName();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : entries)
        if (e.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(e);
    return fi.absoluteFilePath();
}

// A database header (its first 100 bytes) of a table file of ours in the rollback journal: the
// read and write versions are 1 (2 is write-ahead logging) and the application id is ours.
bool headerOfOurs(const unsigned char *h)
{
    static const char magic[] = "SQLite format 3";
    // Bytes 68 to 71 hold the application id big-endian. sizeof magic counts the terminating zero,
    // so all 16 bytes of the header string are compared.
    const quint32 appId = quint32(h[68]) << 24 | quint32(h[69]) << 16 | quint32(h[70]) << 8 | h[71];
    return std::memcmp(h, magic, sizeof magic) == 0 && h[18] == 1 && h[19] == 1 && appId == quint32(kTableFileApplicationId);
}

// SQLite's file change counter, which every commit to a file in the rollback journal moves on.
quint32 changeCounter(const unsigned char *h)
{
    // Four bytes at offset 24, big-endian.
    return quint32(h[24]) << 24 | quint32(h[25]) << 16 | quint32(h[26]) << 8 | h[27];
}

// The tables whose layout row was found to match, by file (device, inode) and label, with the
// file's change counter then. While the counter stands, nothing was written to the file since,
// so the check need not be asked of SQLite again.
class VerifiedLayouts
{
public:
    // The definition's signature and version are kept beside the counter, so a changed record
    // declaration is checked again even when the file has not been written.
    struct Entry {
        quint32 counter = 0;
        QString signature;
        qint64 version = 0;
    };
    static VerifiedLayouts &instance()
    {
        static VerifiedLayouts layouts;
        return layouts;
    }
    // Holds only when counter, version and signature all equal those remembered for this file and
    // label.
    bool holds(QPair<quint64, quint64> file, const QString &label, const Entry &now)
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_entries.constFind(key(file, label));
        return it != m_entries.cend() && it->counter == now.counter && it->version == now.version
               && it->signature == now.signature;
    }
    void remember(QPair<quint64, quint64> file, const QString &label, const Entry &now)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.insert(key(file, label), now);
    }

private:
    // For example, device 2049, inode 1234 and label "Orders" give "2049:1234:Orders".
    static QString key(QPair<quint64, quint64> file, const QString &label)
    {
        return QStringLiteral("%1:%2:").arg(file.first).arg(file.second) + label;
    }
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace

// The name starts as the definition's label, so a table given no name opens a file named after its
// label.
Table::Table(Connection &connection, const TableDef &def, void *record)
    : m_conn(&connection), m_def(&def), m_record(record), m_name(def.label)
{
}

Table::~Table()
{
    close();
}

// A fixed name drops any provider, because name() asks the provider first whenever one is set.
void Table::setName(const QString &name)
{
    m_name = name;
    m_nameProvider = nullptr;
}

void Table::setNameProvider(std::function<QString()> provider)
{
    m_nameProvider = std::move(provider);
}

QString Table::name() const
{
    return m_nameProvider ? m_nameProvider() : m_name;
}

// The name is trimmed, backslashes become slashes and ".tps" is added unless present in any case.
// A relative folder is taken from the current folder. For example, name " Orders " in folder "db"
// gives "<current>/db/Orders.tps", which an existing "ORDERS.TPS" in that folder then replaces.
QString Table::resolvedPath() const
{
    QString n = name().trimmed();
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!n.endsWith(QLatin1String(".tps"), Qt::CaseInsensitive))
        n += QStringLiteral(".tps");
    QString folder = m_folder;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QDir base = folder.isEmpty() ? QDir::current() : QDir(QDir::current().absoluteFilePath(folder));
    return findNoCase(base.absoluteFilePath(n));
}

// Reports against the resolved path once there is one, else against the name, and always returns
// false so that callers can return its result directly.
bool Table::fail(int code, const QString &detail)
{
    m_conn->setError(code, detail, m_path.isEmpty() ? name() : m_path);
    return false;
}

QString Table::sqlName() const
{
    return m_qualified;
}

bool Table::ensureSchema(bool created, bool ours)
{
    const QString s = inQuotes(m_schema);
    sqlite3 *db = m_conn->db();
    int rc = SQLITE_OK;
    if (!ours) {
        qint64 appId = 0;
        rc = Statement(db, QStringLiteral("PRAGMA %1.application_id").arg(s)).scalar(&appId);
        if (rc != SQLITE_OK)
            return m_conn->sqliteFailed(rc, m_path);
        // A zero-length file gets its own text instead of the generic refusal.
        if (!created && appId != kTableFileApplicationId)
            return fail(ERR_INVALID_RECORD_DECLARATION, QFileInfo(m_path).size() == 0
                                                            ? emptyTableFileText()
                                                            : QStringLiteral("Not a table file of this program"));
    }

    QString layout;
    qint64 version = -1;
    bool known = false;
    if (!created) {
        StepResult read = StepResult::Error;
        {
            Statement st(db, QStringLiteral("SELECT layout, version FROM %1._vesk_tables WHERE label = ?1").arg(s));
            read = st.bind(1, m_def->label).step();
            if (read == StepResult::Row) {
                known = true;
                layout = st.text(0);
                version = st.integer(1);
            }
        }
        // Any step result other than a row or done is a read failure, reported with SQLite's
        // message.
        if (read != StepResult::Row && read != StepResult::Done)
            return fail(ERR_INVALID_RECORD_DECLARATION, QString::fromUtf8(sqlite3_errmsg(db)));
        if (known) {
            if (layout != m_layoutSignature || version != m_def->version)
                return fail(ERR_INVALID_RECORD_DECLARATION,
                            QStringLiteral("The file holds another layout of %1").arg(m_def->label));
            return true;
        }
        if (!m_create)
            return fail(ERR_FILE_NOT_FOUND, QStringLiteral("The file holds no table %1").arg(m_def->label));
        // A file of another table (a file renamed, a copy under the wrong name) is not extended.
        QString stranger;
        // The loop stops at the first label that is not a file mate.
        for (Statement labels(db, QStringLiteral("SELECT label FROM %1._vesk_tables").arg(s));
             stranger.isEmpty() && labels.step() == StepResult::Row;) {
            const QString label = labels.text(0);
            if (!m_def->fileMates.contains(label))
                stranger = label;
        }
        if (!stranger.isEmpty())
            return fail(ERR_INVALID_RECORD_DECLARATION,
                        QStringLiteral("The file holds the table %1, not %2").arg(stranger, m_def->label));
    }

    // A new file, or a file of ours that does not hold this table yet: create it whole or not at
    // all, locking this file only.
    Transaction create(*m_conn);
    if (!create.begun())
        return false;
    // For an existing file, a delete that matches no row is the transaction's first write, made on
    // this file's layout table before the signature and the table are written. A new file goes
    // straight to writing them.
    const bool ok = (created || m_conn->exec(QStringLiteral("DELETE FROM %1._vesk_tables WHERE 0").arg(s)))
                    && writeTableSignature(*m_conn, m_schema, *m_def, created)
                    && createTableSchema(*m_conn, m_schema, *m_def, true);
    if (!ok) {
        create.rollback();
        // The connection's error is stamped again with this file's path after the rollback.
        m_conn->setError(m_conn->errorCode(), m_conn->fileErrorText(), m_path);
        return false;
    }
    return create.commit();
}

bool Table::open(OpenMode mode)
{
    m_conn->clearError();
    // A second open of an open table is refused before any state is touched.
    if (m_open)
        return fail(ERR_ALREADY_OPEN);
    // Read state is reset before anything can fail, so a failed open leaves no stale order,
    // position or cached rows.
    m_order = Order::None;
    m_position = 0;
    invalidate();
    m_last.clear();

    // A memory table lives in the connection's temp schema under its label, so two open tables
    // with the same label on one connection would share it; the second open is refused.
    if (m_driver == Driver::Memory) {
        m_path.clear();
        m_schema = QStringLiteral("temp");
        m_qualified = inQuotes(m_schema) + QLatin1Char('.') + inQuotes(m_def->label);
        // Cached statements name the schema of an earlier open and cannot be reused.
        m_statements.clear();
        sqlite3_stmt *st = m_conn->statement(
            QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE type = 'table' AND name = ?1"));
        if (!st)
            return false;
        const QByteArray label = m_def->label.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since `label` goes out of scope before the
        // statement is used again.
        sqlite3_bind_text(st, 1, label.constData(), int(label.size()), SQLITE_TRANSIENT);
        const bool exists = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
        // The cached statement is reset so that the next open can step it again.
        sqlite3_reset(st);
        if (exists)
            return fail(ERR_ALREADY_OPEN);
        if (!createTableSchema(*m_conn, m_schema, *m_def, true))
            return false;
        m_open = true;
        m_mode = mode;
        return true;
    }

    if (name().trimmed().isEmpty())
        return fail(ERR_FILE_NOT_FOUND, QStringLiteral("The table has no file name"));
    m_path = resolvedPath();
    // What a dead process left half done in the folder is put right, and a file SQLite would
    // read wrongly refused, before SQLite sees the file.
    int refusal = 0;
    QString reason;
    if (!checkTableFile(m_path, &refusal, &reason))
        return fail(refusal, reason);
    const QFileInfo fi(m_path);
    if (!fi.absoluteDir().exists())
        return fail(ERR_PATH_NOT_FOUND);
    if (fi.isDir())
        return fail(ERR_ACCESS_DENIED);
    if (m_conn->inTransaction())
        return fail(ERR_LOGOUT_ACTIVE, QStringLiteral("A file cannot be opened inside a transaction"));
    const bool existed = fi.exists();
    // A missing file is created only when creation is allowed.
    if (!existed && !m_create)
        return fail(ERR_FILE_NOT_FOUND);
    // A table of a data set whose other files hold records was lost, not never made: an empty
    // one in its place would hide the loss and be backed up as if it were the data.
    if (!existed && !m_def->setMates.isEmpty()) {
        QStringList others;
        for (const QString &label : m_def->setMates)
            if (label.compare(m_def->label, Qt::CaseInsensitive) != 0)
                others << label;
        // The file of another set table that holds records, empty when there is none.
        const QString holding = setFileHoldingRecords(fi.absolutePath(), others);
        if (!holding.isEmpty())
            return fail(ERR_FILE_NOT_FOUND, missingSetTableText(m_path, holding));
    }

    bool busy = false;
    // `busy` tells a file held elsewhere apart from a lock that could not be taken at all, and
    // each gets its own error.
    if (!m_lock.acquire(m_path, mode == OpenMode::Exclusive, &busy))
        return fail(busy ? ERR_ALREADY_OPEN : ERR_ACCESS_DENIED,
                    busy ? QStringLiteral("The file is open elsewhere") : QStringLiteral("Cannot lock the file"));

    // The header, read through the lock's descriptor, spares two questions to SQLite when it
    // shows a file of ours in the rollback journal; anything else is asked of SQLite as before.
    unsigned char header[100];
    // Only an existing file has a header to read. `known` means this program's file in rollback
    // journal mode, which lets the attach and the layout check take shortcuts.
    const bool known = existed && m_lock.read(header, sizeof header, 0) && headerOfOurs(header);
    if (m_layoutSignature.isEmpty())
        m_layoutSignature = m_def->layoutSignature();
    // The counter is 0 for a file that is not known, and such an entry is never remembered below.
    const VerifiedLayouts::Entry layout{known ? changeCounter(header) : 0, m_layoutSignature, m_def->version};
    m_schema = m_conn->attach(m_path, m_def->label, known);
    if (m_schema.isEmpty()) {
        const int code = m_conn->errorCode();
        const QString text = m_conn->fileErrorText();
        // A file this open created is removed again; an existing one is left as it was.
        if (!existed)
            QFile::remove(m_path);
        m_lock.release();
        // An existing file that will not open is never replaced.
        m_conn->setError(existed && code == ERR_FILE_NOT_FOUND ? ERR_ACCESS_DENIED : code, text, m_path);
        return false;
    }
    m_qualified = inQuotes(m_schema) + QLatin1Char('.') + inQuotes(m_def->label);
    m_statements.clear();
    // The layout row is read again unless this very file was checked and has not been written since.
    const bool verified = known && m_lock.reused() && VerifiedLayouts::instance().holds(m_lock.identity(), m_def->label, layout);
    if (!verified && !ensureSchema(!existed, known)) {
        const int code = m_conn->errorCode();
        const QString text = m_conn->fileErrorText();
        m_conn->detach(m_schema);
        // A created file is removed only while it is still empty, so a file another process has
        // written meanwhile is kept.
        if (!existed && QFileInfo(m_path).size() == 0)
            QFile::remove(m_path);
        m_lock.release();
        m_conn->setError(code, text, m_path);
        return false;
    }
    // A file made before its covering indexes were declared gets them now, once; while that cannot
    // be done (the file is read-only, or written elsewhere) it is read without them.
    bool covered = true;
    if (!verified && !m_def->coveringIndexes.empty()) {
        covered = addMissingCoveringIndexes(*m_conn, m_schema, *m_def);
        // Failing to add the indexes does not fail the open. covered stays false, so the layout is
        // not remembered and the next open tries the indexes again.
        m_conn->clearError();
    }
    // Remembered only when no commit came between the first look at the header and now, so that
    // what was checked is the file as that counter knows it.
    if (!verified && known && covered && m_lock.read(header, sizeof header, 0) && changeCounter(header) == layout.counter)
        VerifiedLayouts::instance().remember(m_lock.identity(), m_def->label, layout);
    m_open = true;
    m_mode = mode;
    m_conn->clearError();
    return true;
}

void Table::close()
{
    // Closing a closed table does nothing, which lets the destructor call it unconditionally.
    if (!m_open)
        return;
    m_open = false;
    invalidate();
    m_statements.clear();
    m_order = Order::None;
    m_position = 0;
    // Dropping the temp table discards a memory table's records. The connection's error from
    // before the drop is put back, so a failed drop does not replace it.
    if (m_driver == Driver::Memory) {
        const int code = m_conn->errorCode();
        const QString text = m_conn->fileErrorText();
        m_conn->exec(QStringLiteral("DROP TABLE IF EXISTS ") + m_qualified);
        m_conn->setError(code, text);
        return;
    }
    // The file is detached before its lock is released.
    m_conn->detach(m_schema);
    m_lock.release();
}

// Removes this table from its file, and the file itself once no table is left in it. This needs a
// closed table, no running transaction and an exclusive lock. A closed memory table has nothing to
// remove.
bool Table::drop()
{
    m_conn->clearError();
    if (m_open)
        return fail(ERR_ALREADY_OPEN);
    if (m_driver == Driver::Memory)
        return true; // a closed memory table holds nothing
    if (m_conn->inTransaction())
        return fail(ERR_LOGOUT_ACTIVE, QStringLiteral("A file cannot be removed inside a transaction"));
    m_path = resolvedPath();
    int refusal = 0;
    QString reason;
    if (!checkTableFile(m_path, &refusal, &reason))
        return fail(refusal, reason);
    if (!QFileInfo(m_path).isFile())
        return fail(ERR_FILE_NOT_FOUND);

    bool busy = false;
    FileOpenLock lock;
    if (!lock.acquire(m_path, true, &busy))
        return fail(busy ? ERR_ALREADY_OPEN : ERR_ACCESS_DENIED,
                    busy ? QStringLiteral("The file is open elsewhere") : QStringLiteral("Cannot lock the file"));
    const QString alias = m_conn->attach(m_path, m_def->label);
    if (alias.isEmpty()) {
        return false;
    }
    const QString s = inQuotes(alias);
    sqlite3 *db = m_conn->db();
    auto scalar = [&](const QString &sql, qint64 *out) { return Statement(db, sql).scalar(out) == SQLITE_OK; };
    qint64 appId = 0;
    bool ok = scalar(QStringLiteral("PRAGMA %1.application_id").arg(s), &appId);
    // A file of another program is never altered; it is detached and refused.
    if (ok && appId != kTableFileApplicationId) {
        m_conn->detach(alias);
        return fail(ERR_INVALID_RECORD_DECLARATION, QStringLiteral("Not a table file of this program"));
    }
    qint64 left = 0;
    if (ok) {
        // The table, its layout row and the count of remaining layout rows are done as one
        // transaction, so either all of the change is kept or none.
        Transaction removal(*m_conn); // the first write locks this file only
        ok = removal.begun() && m_conn->exec(QStringLiteral("DROP TABLE IF EXISTS %1.%2").arg(s, inQuotes(m_def->label)))
             && Statement(db, QStringLiteral("DELETE FROM %1._vesk_tables WHERE label = ?1").arg(s)).bind(1, m_def->label).run()
             && scalar(QStringLiteral("SELECT count(*) FROM %1._vesk_tables").arg(s), &left);
        if (ok) {
            ok = removal.commit();
        } else if (removal.begun()) {
            // SQLite's message is taken before the rollback, because the rollback would replace
            // sqlite3_errmsg. The code falls back to a file system error when the connection holds
            // none.
            const int code = m_conn->errorCode() ? m_conn->errorCode() : int(ERR_FILE_SYSTEM);
            const QString text = QString::fromUtf8(sqlite3_errmsg(db));
            removal.rollback();
            m_conn->setError(code, text, m_path);
        }
    }
    m_conn->detach(alias);
    // For example, a file holding file mates A and B: dropping A leaves one layout row and keeps
    // the file; dropping B afterwards leaves none and removes it.
    if (ok && left == 0 && !QFile::remove(m_path))
        ok = fail(ERR_ACCESS_DENIED, QStringLiteral("Cannot remove the file"));
    if (ok)
        m_conn->clearError();
    return ok;
}

int Table::keyIndex(KeyId key) const
{
    // A key of another table gives -1, which set() turns into no order, so the next step fails
    // with "record not available".
    return key.table == m_def->id ? key.index : -1;
}

QString Table::selectList() const
{
    // The rowid comes first, then the fields in definition order: readRow relies on column 0 being
    // the rowid and column i+1 being field i.
    QString s = QStringLiteral("rowid");
    for (const FieldDef &f : m_def->fields)
        s += QStringLiteral(", ") + inQuotes(f.name);
    return s;
}

// Text fields get the key's collation, the same as keyEquals and keyTerm, so sorting and comparing
// agree. The rowid ends every order, so rows with equal keys keep a fixed order that fetchBatch
// can resume from exactly. For example, key (Name no-case, Id) backwards gives "Name COLLATE
// VSKNOCASE DESC, Id DESC, rowid DESC".
QString Table::orderTerms(const KeyDef &key, bool forward) const
{
    const QString dir = forward ? QString() : QStringLiteral(" DESC");
    QString s;
    for (int c : key.fields) {
        s += inQuotes(m_def->fields[size_t(c)].name);
        if (m_def->fields[size_t(c)].isText())
            s += key.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
        s += dir + QStringLiteral(", ");
    }
    return s + QStringLiteral("rowid") + dir;
}

// One placeholder per key field in key order, which is the order bindRecordKey binds them in.
QString Table::keyEquals(const KeyDef &key) const
{
    QString where;
    for (size_t i = 0; i < key.fields.size(); ++i) {
        const FieldDef &f = m_def->fields[size_t(key.fields[i])];
        if (i)
            where += QStringLiteral(" AND ");
        where += inQuotes(f.name);
        if (f.isText())
            where += key.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
        where += QStringLiteral(" = ?");
    }
    return where;
}

sqlite3_stmt *Table::cached(quint64 id)
{
    // A new statement generation on the connection makes every cached handle stale, so the whole
    // map is dropped before the lookup.
    if (m_statementGeneration != m_conn->statementGeneration()) {
        m_statements.clear();
        m_statementGeneration = m_conn->statementGeneration();
    }
    auto it = m_statements.constFind(id);
    return it != m_statements.constEnd() ? it.value() : nullptr;
}

template <typename Build>
sqlite3_stmt *Table::prepared(Kind kind, quint64 shape, Build build)
{
    // The kind takes the top 8 bits and the shape the lower 56, so a shape has to stay below 2^56.
    // build() runs only on a miss. A failed prepare is not cached, so the next call tries again.
    const quint64 id = quint64(kind) << 56 | shape;
    if (sqlite3_stmt *stmt = cached(id))
        return stmt;
    sqlite3_stmt *stmt = m_conn->statement(build());
    if (stmt)
        m_statements.insert(id, stmt);
    return stmt;
}

namespace {

// Binds one field of the record. An unsigned 32-bit value is bound as a 64-bit integer, so
// 4000000000 stays positive. A decimal is bound as its raw scaled integer. A string is bound as
// UTF-16 with its length in bytes (characters times two) and copied by SQLite. A group is bound as
// NULL.
void bindField(sqlite3_stmt *stmt, int param, const FieldDef &f, const void *record)
{
    const void *v = f.address(const_cast<void *>(record));
    switch (f.type) {
    case FieldType::Byte: sqlite3_bind_int(stmt, param, *static_cast<const uint8_t *>(v)); break;
    case FieldType::Short: sqlite3_bind_int(stmt, param, *static_cast<const int16_t *>(v)); break;
    case FieldType::UShort: sqlite3_bind_int(stmt, param, *static_cast<const uint16_t *>(v)); break;
    case FieldType::Long: sqlite3_bind_int(stmt, param, *static_cast<const int32_t *>(v)); break;
    case FieldType::ULong: sqlite3_bind_int64(stmt, param, *static_cast<const uint32_t *>(v)); break;
    case FieldType::Real: sqlite3_bind_double(stmt, param, *static_cast<const double *>(v)); break;
    case FieldType::Decimal: sqlite3_bind_int64(stmt, param, static_cast<const DecimalFieldBase *>(v)->raw); break;
    case FieldType::String: {
        const QString &t = static_cast<const StringFieldBase *>(v)->text;
        sqlite3_bind_text16(stmt, param, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    case FieldType::Group: sqlite3_bind_null(stmt, param); break;
    }
}

} // namespace

// Parameters firstParam onward take the fields in definition order, matching the numbered
// placeholders of the insert and the update.
void Table::bindRecord(sqlite3_stmt *stmt, int firstParam) const
{
    int p = firstParam;
    for (const FieldDef &f : m_def->fields)
        bindField(stmt, p++, f, m_record);
}

void Table::bindRecordKey(sqlite3_stmt *stmt, int firstParam, const KeyDef &key) const
{
    int p = firstParam;
    for (int c : key.fields)
        bindField(stmt, p++, m_def->fields[size_t(c)], m_record);
}

namespace {

// Only the member that matches the type is written: strings go into s, reals into d, and every
// other type into i as a 64-bit integer. A NULL text gives an empty string. The text length is
// bytes halved, because the column is read as UTF-16.
void readColumn(sqlite3_stmt *stmt, int col, FieldType type, FieldCell *c)
{
    switch (type) {
    case FieldType::String: {
        const void *t = sqlite3_column_text16(stmt, col);
        const int bytes = sqlite3_column_bytes16(stmt, col);
        c->s = t ? QString(reinterpret_cast<const QChar *>(t), bytes / 2) : QString();
        break;
    }
    case FieldType::Real: c->d = sqlite3_column_double(stmt, col); break;
    default: c->i = sqlite3_column_int64(stmt, col); break;
    }
}

} // namespace

// `out` needs one cell for the rowid, then one per field: cell i+1 takes field i.
void Table::readRow(sqlite3_stmt *stmt, Cell *out) const
{
    out[0].i = sqlite3_column_int64(stmt, 0);
    for (size_t i = 0; i < m_def->fields.size(); ++i)
        readColumn(stmt, int(i) + 1, m_def->fields[i].type, &out[i + 1]);
}

// Writes every field from the row into the record, then takes its rowid as the current position
// used by put, remove and duplicate.
void Table::loadRow(const Cell *row)
{
    for (size_t i = 0; i < m_def->fields.size(); ++i)
        writeFieldCell(m_def->fields[i], row[i + 1], m_record);
    m_position = row[0].i;
}

void Table::loadFromStatement(sqlite3_stmt *stmt)
{
    m_row.resize(stride());
    readRow(stmt, m_row.data());
    loadRow(m_row.data());
}

void Table::set(KeyId key)
{
    set(keyIndex(key));
}

// An index outside the keys gives no order, and the next step then fails. Each set starts a new
// read: not started, no start values, no limit, and the first batch size.
void Table::set(int keyIndex)
{
    invalidate();
    m_order = keyIndex >= 0 && keyIndex < int(m_def->keys.size()) ? Order::Key : Order::None;
    m_key = keyIndex;
    m_started = false;
    m_fromBuffer = false;
    m_hasLimit = false;
    m_batch = kFirstBatch;
}

void Table::setFrom(KeyId key)
{
    setFrom(keyIndex(key));
}

// The start values are copied at this call, so later changes to the buffer do not move the start.
void Table::setFrom(int keyIndex)
{
    set(keyIndex);
    if (m_order != Order::Key)
        return;
    m_fromBuffer = true;
    m_startKey = bufferKey(); // the start values as the buffer holds them at the set-up
}

// Takes effect only after a key order was set. The buffer's key values now become the upper end;
// with setFrom before, the range runs from start to limit in either direction.
void Table::setLimit()
{
    if (m_order != Order::Key)
        return;
    invalidate();
    m_hasLimit = true;
    m_limitKey = bufferKey();
    // A bounded read never reads past its range, so it can read ahead at once.
    m_batch = kBoundedBatch;
}

// The vector is as wide as a row and only the key's cells are filled, so field c sits at c+1 as in
// readRow and rows and keys can be compared cell by cell.
std::vector<Table::Cell> Table::bufferKey() const
{
    std::vector<Cell> row(m_def->fields.size() + 1);
    for (int c : m_def->keys[size_t(m_key)].fields)
        row[size_t(c) + 1] = readFieldCell(m_def->fields[size_t(c)], m_record);
    return row;
}

// A position above 0 starts at that rowid, included. 0 or less reads from the first row forwards,
// or from the last backwards.
void Table::setPhysical(qint64 position)
{
    invalidate();
    m_order = Order::Physical;
    m_key = -1;
    m_started = false;
    m_fromBuffer = position > 0;
    m_startPosition = position;
    m_hasLimit = false;
    m_batch = kFirstBatch;
}

// Reads the next batch in one direction into the cache, resuming after the last row handed out
// once reading has started. When a statement for this shape is cached, the SQL text is not built,
// but parameters are still pushed in the same order. The text and the parameters therefore have to
// follow the same branches.
bool Table::fetchBatch(bool forward)
{
    invalidate();
    m_cacheForward = forward;
    const QString cmp = forward ? QStringLiteral(">") : QStringLiteral("<");
    // Parameters in order: key cells of a row (with the rowid where asked).
    struct Param {
        const Cell *cell;
        int field; // -1: the rowid in cell->i
    };
    std::vector<Param> params;
    Cell startPosition;
    startPosition.i = m_startPosition;
    QString where;
    QString order;
    // The statement depends only on the shape of the read: its text is built and prepared once
    // per shape, and found again by the shape alone.
    sqlite3_stmt *stmt = nullptr;
    bool buildSql = true;
    quint64 shape = 0;
    auto lookUp = [&] {
        stmt = cached(quint64(Kind::Batch) << 56 | shape);
        buildSql = stmt == nullptr;
    };
    auto conj = [&](const QString &term) {
        where += (where.isEmpty() ? QString() : QStringLiteral(" AND ")) + term;
    };
    if (m_order == Order::Physical) {
        // For example, a forward physical read that has not started and begins at a position gives
        // 1 | 4 | 16 = 21. Key reads set bit 1 instead, add the limit and lower-end flags at bits
        // 5 and 6, the key index from bit 8 and the agreeing count from bit 16.
        shape = 1 | quint64(forward) << 2 | quint64(m_started) << 3 | quint64(m_fromBuffer) << 4;
        lookUp();
        if (buildSql)
            order = forward ? QStringLiteral("rowid") : QStringLiteral("rowid DESC");
        // Once started, rowid > last forwards or < last backwards, so turning direction resumes
        // beside the current row: after rows 1, 2, 3, a previous gives 2.
        if (m_started) {
            if (buildSql)
                conj(QStringLiteral("rowid ") + cmp + QStringLiteral(" ?"));
            params.push_back({&m_last[0], -1});
        } else if (m_fromBuffer) {
            // Not started but given a position: rowid >= start forwards, or <= start backwards.
            if (buildSql)
                conj(QStringLiteral("rowid ") + cmp + QStringLiteral("= ?"));
            params.push_back({&startPosition, -1});
        }
    } else {
        const KeyDef &key = m_def->keys[size_t(m_key)];
        const size_t n = key.fields.size();
        if (buildSql)
            order = orderTerms(key, forward);
        // With a limit the range is [start, limit] in both directions; without one, setFrom's
        // values are where reading starts, forwards or backwards.
        const std::vector<Cell> *lower = m_hasLimit && m_fromBuffer ? &m_startKey : nullptr;
        // Components on which the range's two ends agree become equalities, which SQLite
        // seeks faster than a comparison of whole key tuples.
        const size_t same = lower ? agreeingComponents(key) : 0;
        shape = 2 | quint64(forward) << 2 | quint64(m_started) << 3 | quint64(m_fromBuffer) << 4
                | quint64(m_hasLimit) << 5 | quint64(lower != nullptr) << 6 | quint64(m_key) << 8 | quint64(same) << 16;
        lookUp();
        auto column = [&](size_t i) { return keyTerm(key, i); };
        auto tuple = [&](size_t from, bool withRowid, const QString &op) {
            QStringList cols, marks;
            for (size_t i = from; i < n; ++i) {
                cols << column(i);
                marks << QStringLiteral("?");
            }
            if (withRowid) {
                cols << QStringLiteral("rowid");
                marks << QStringLiteral("?");
            }
            return QStringLiteral("(%1) %2 (%3)").arg(cols.join(QStringLiteral(", ")), op, marks.join(QStringLiteral(", ")));
        };
        auto pushCells = [&](const std::vector<Cell> &row, size_t from, bool withRowid) {
            for (size_t i = from; i < n; ++i)
                params.push_back({&row[size_t(key.fields[i]) + 1], key.fields[i]});
            if (withRowid)
                params.push_back({&row[0], -1});
        };
        // For example, key (Dept, Name) from (5, "A") to (5, "M"): one component agrees, giving
        // Dept = ? bound from the limit (equal to the start), then (Name) >= (?) and (Name) <=
        // (?).
        for (size_t i = 0; i < same; ++i) {
            if (buildSql)
                conj(column(i) + QStringLiteral(" = ?"));
            params.push_back({&m_limitKey[size_t(key.fields[i]) + 1], key.fields[i]});
        }
        // The resume condition compares the remaining key columns and the rowid as one tuple. The
        // rowid breaks ties among equal keys, so no row is skipped or read twice.
        if (m_started) {
            if (buildSql)
                conj(tuple(same, true, cmp));
            pushCells(m_last, same, true);
        }
        if (m_hasLimit) {
            if (lower && same < n) {
                if (buildSql)
                    conj(tuple(same, false, QStringLiteral(">=")));
                pushCells(*lower, same, false);
            }
            // When every component agrees, the equalities alone bound the range and no tuple
            // comparison is added.
            if (same < n) {
                if (buildSql)
                    conj(tuple(same, false, QStringLiteral("<=")));
                pushCells(m_limitKey, same, false);
            }
        } else if (!m_started && m_fromBuffer) {
            if (buildSql)
                conj(tuple(0, false, cmp + QLatin1Char('=')));
            pushCells(m_startKey, 0, false);
        }
    }
    if (buildSql)
        stmt = prepared(Kind::Batch, shape, [&] {
            return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ?")
                .arg(selectList(), m_qualified, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where, order);
        });
    if (!stmt)
        return false;
    int p = 1;
    for (const Param &param : params)
        bindCell(stmt, p++, *param.cell, param.field);
    // The LIMIT placeholder is always the last parameter.
    sqlite3_bind_int(stmt, p, m_batch);
    const size_t asked = size_t(m_batch);
    int rc;
    const size_t n = stride();
    // The cache only grows, to the current batch times the row width.
    if (m_cache.size() < size_t(m_batch) * n)
        m_cache.resize(size_t(m_batch) * n);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        readRow(stmt, &m_cache[m_cacheRows++ * n]);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // The size is set for the next batch, doubling up to the maximum, or staying at the bounded
    // size for a limited read.
    m_batch = m_hasLimit ? kBoundedBatch : std::min(m_batch * 2, kMaxBatch);
    if (rc != SQLITE_DONE) {
        invalidate();
        return m_conn->sqliteFailed(rc, m_path);
    }
    // A short batch is the last in its direction: no further statement (and no further read
    // lock of the file) is needed to learn that the range is done.
    m_cacheLast = m_cacheRows < asked;
    return true;
}

// The same collation as orderTerms, so a range comparison agrees with the order the rows come in.
QString Table::keyTerm(const KeyDef &key, size_t i) const
{
    const FieldDef &f = m_def->fields[size_t(key.fields[i])];
    QString term = inQuotes(f.name);
    if (f.isText())
        term += key.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
    return term;
}

// Counts the leading key components in which the start and the limit cells are equal in all three
// members, stopping at the first difference. For example, start (5, "A", 1) and limit (5, "A", 9)
// give 2.
size_t Table::agreeingComponents(const KeyDef &key) const
{
    size_t same = 0;
    while (same < key.fields.size()) {
        const size_t c = size_t(key.fields[same]) + 1;
        const Cell &a = m_startKey[c];
        const Cell &b = m_limitKey[c];
        if (a.i != b.i || a.d != b.d || a.s != b.s)
            break;
        ++same;
    }
    return same;
}

// A field of -1 is the rowid and is bound as an integer. Strings go as UTF-16, reals as doubles,
// and every other type as a 64-bit integer (decimals as their raw value).
void Table::bindCell(sqlite3_stmt *stmt, int param, const Cell &cell, int field) const
{
    const FieldType type = field < 0 ? FieldType::Long : m_def->fields[size_t(field)].type;
    if (type == FieldType::String)
        sqlite3_bind_text16(stmt, param, cell.s.utf16(), int(cell.s.size() * 2), SQLITE_TRANSIENT);
    else if (type == FieldType::Real)
        sqlite3_bind_double(stmt, param, cell.d);
    else
        sqlite3_bind_int64(stmt, param, cell.i);
}

// Reads every record from setFrom's values to setLimit's in one statement, with no batches. For
// each row it writes the key's open columns and the asked fields into the buffer, then calls
// take(). Fields neither selected nor agreeing keep whatever the buffer held. addedOrder adds the
// rowid as the last sort term.
bool Table::readRange(const std::vector<int> &fields, const std::function<void()> &take, bool addedOrder)
{
    m_conn->clearError();
    if (!m_open)
        return fail(ERR_FILE_NOT_OPEN);
    if (m_order != Order::Key || !m_hasLimit || !m_fromBuffer)
        return fail(ERR_RECORD_NOT_AVAILABLE, QStringLiteral("A range is read after setFrom and setLimit"));
    const KeyDef &key = m_def->keys[size_t(m_key)];
    const size_t n = key.fields.size();
    // The leading key fields both ends share are the same in every record: not read again.
    const size_t same = agreeingComponents(key);
    // The key's columns the ends leave open, then the other fields asked for in field order: the
    // statement depends only on the key, `same`, the set of fields and the order, so that it is
    // built and prepared once and found again by that shape.
    std::vector<int> columns(key.fields.begin() + qsizetype(same), key.fields.end());
    std::vector<int> others;
    for (int f : fields)
        if (std::find(key.fields.begin(), key.fields.end(), f) == key.fields.end())
            others.push_back(f);
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    // The open key columns come first, then the other asked fields, deduplicated and in field
    // order. Result column j is read into columns[j].
    columns.insert(columns.end(), others.begin(), others.end());
    auto build = [&] {
        QStringList select, order, where, lower, lowerMarks;
        for (int f : columns)
            select << inQuotes(m_def->fields[size_t(f)].name);
        for (size_t i = 0; i < n; ++i) {
            order << keyTerm(key, i);
            if (i < same) {
                where << keyTerm(key, i) + QStringLiteral(" = ?");
            } else {
                lower << keyTerm(key, i);
                lowerMarks << QStringLiteral("?");
            }
        }
        // Both range conditions use the same open columns: the first is bound from the start and
        // the second from the limit.
        if (same < n) {
            where << QStringLiteral("(%1) >= (%2)").arg(lower.join(QStringLiteral(", ")), lowerMarks.join(QStringLiteral(", ")));
            where << QStringLiteral("(%1) <= (%2)").arg(lower.join(QStringLiteral(", ")), lowerMarks.join(QStringLiteral(", ")));
        }
        if (addedOrder)
            order << QStringLiteral("rowid");
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
            .arg(select.join(QStringLiteral(", ")), m_qualified, where.join(QStringLiteral(" AND ")), order.join(QStringLiteral(", ")));
    };
    // The fields asked for as bits of the shape, where they fit; otherwise the text is built anew.
    constexpr int kFieldBits = 38;
    quint64 fieldBits = 0;
    bool fits = true;
    for (int f : others) {
        if (f < 0 || f >= kFieldBits)
            fits = false;
        else
            fieldBits |= quint64(1) << f;
    }
    // The fields take bits 17 to 54, below the kind's 8 bits. For example, asked fields 2 and 5
    // set bits 19 and 22. Past field 37 the statement is prepared for this call alone and not
    // cached.
    const quint64 shape = quint64(m_key) | quint64(same) << 8 | quint64(addedOrder) << 16 | fieldBits << 17;
    sqlite3_stmt *stmt = fits ? prepared(Kind::Range, shape, build) : m_conn->statement(build());
    // The read is used up, whatever comes of it.
    invalidate();
    // The set-up is used up whether the read succeeds or not, so another range needs set, setFrom
    // and setLimit again.
    m_order = Order::None;
    if (!stmt)
        return false;
    int p = 1;
    for (size_t i = 0; i < same; ++i)
        bindCell(stmt, p++, m_startKey[size_t(key.fields[i]) + 1], key.fields[i]);
    for (const std::vector<Cell> *end : {&m_startKey, &m_limitKey})
        for (size_t i = same; i < n; ++i)
            bindCell(stmt, p++, (*end)[size_t(key.fields[i]) + 1], key.fields[i]);
    // The agreeing leading fields have the same value in every row and are not selected, so they
    // are written into the buffer once, before the rows.
    for (size_t i = 0; i < same; ++i)
        writeFieldCell(m_def->fields[size_t(key.fields[i])], m_startKey[size_t(key.fields[i]) + 1], m_record);
    int rc;
    Cell cell;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (size_t j = 0; j < columns.size(); ++j) {
            const FieldDef &f = m_def->fields[size_t(columns[j])];
            readColumn(stmt, int(j), f.type, &cell);
            writeFieldCell(f, cell, m_record);
        }
        take();
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE || m_conn->sqliteFailed(rc, m_path);
}

bool Table::step(bool forward)
{
    m_conn->clearError();
    if (!m_open)
        return fail(ERR_FILE_NOT_OPEN);
    if (m_order == Order::None)
        return fail(ERR_RECORD_NOT_AVAILABLE);
    // A new batch is needed when the direction changes or the batch is used up. A used-up batch
    // that was short in this same direction means the end, with no query.
    if (m_cacheForward != forward || m_cacheAt >= m_cacheRows) {
        if (m_cacheForward == forward && m_cacheLast)
            return fail(ERR_RECORD_NOT_AVAILABLE);
        if (!fetchBatch(forward))
            return false;
        if (m_cacheRows == 0)
            return fail(ERR_RECORD_NOT_AVAILABLE);
    }
    // loadRow also takes the row's rowid as the current position.
    loadRow(&m_cache[m_cacheAt++ * stride()]);
    m_lastInCache = true; // copied out only when the batch is left
    m_started = true;
    return true;
}

// fetchBatch resumes from m_last once reading has started. The copy comes from the row step handed
// out last, at m_cacheAt - 1, and is made only while that row is still marked as in the cache.
void Table::keepLast()
{
    if (!m_lastInCache)
        return;
    m_lastInCache = false;
    const Cell *row = &m_cache[(m_cacheAt - 1) * stride()];
    m_last.assign(row, row + stride());
}

bool Table::next()
{
    return step(true);
}

bool Table::previous()
{
    return step(false);
}

bool Table::get(KeyId key)
{
    return get(keyIndex(key));
}

// Loads the first record, in key order, whose key fields equal the buffer's under the key's
// collation. Among duplicates this is the lowest rowid, because the order ends with rowid. The
// read order set by set or setFrom is left as it is.
bool Table::get(int keyIndex)
{
    m_conn->clearError();
    if (!m_open)
        return fail(ERR_FILE_NOT_OPEN);
    if (keyIndex < 0 || keyIndex >= int(m_def->keys.size()))
        return fail(ERR_RECORD_NOT_FOUND, QStringLiteral("No such key"));
    const KeyDef &key = m_def->keys[size_t(keyIndex)];
    sqlite3_stmt *stmt = prepared(Kind::Get, quint64(keyIndex), [&] {
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
            .arg(selectList(), m_qualified, keyEquals(key), orderTerms(key, true));
    });
    if (!stmt)
        return false;
    bindRecordKey(stmt, 1, key);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        loadFromStatement(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return fail(ERR_RECORD_NOT_FOUND);
    return m_conn->sqliteFailed(rc, m_path);
}

bool Table::getPosition(qint64 position)
{
    m_conn->clearError();
    if (!m_open)
        return fail(ERR_FILE_NOT_OPEN);
    sqlite3_stmt *stmt = prepared(Kind::GetPosition, 0, [&] {
        return QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(selectList(), m_qualified);
    });
    if (!stmt)
        return false;
    // The single parameter is bound again on every call, so the bindings are not cleared.
    sqlite3_bind_int64(stmt, 1, position);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        loadFromStatement(stmt);
    sqlite3_reset(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return fail(ERR_RECORD_NOT_FOUND);
    return m_conn->sqliteFailed(rc, m_path);
}

bool Table::checkWritable()
{
    int bad = -1;
    // The first field out of range is named as "PRE:Name".
    if (!RecordRef(*m_def, m_record).valid(&bad))
        return fail(ERR_VALUE_OUT_OF_RANGE,
                    QStringLiteral("%1:%2 is out of range").arg(m_def->prefix, m_def->fields[size_t(bad)].name));
    return true;
}

bool Table::afterWriteFailure(int rc)
{
    // The low byte of an extended result code is the primary code. After a constraint failure, the
    // unique keys are checked in definition order against the buffer's values. The first that
    // finds another row is reported and kept in m_duplicateKey; when none does, the error has no
    // key text.
    if ((rc & 0xff) == SQLITE_CONSTRAINT) {
        for (size_t k = 0; k < m_def->keys.size(); ++k) {
            if (m_def->keys[k].unique && duplicate(int(k))) {
                m_duplicateKey = int(k);
                return fail(ERR_DUPLICATE_KEY, m_def->keys[k].text);
            }
        }
        return fail(ERR_DUPLICATE_KEY);
    }
    return m_conn->sqliteFailed(rc, m_path);
}

bool Table::add()
{
    m_conn->clearError();
    m_duplicateKey = -1;
    if (!m_open)
        return fail(ERR_FILE_NOT_OPEN);
    if (!checkWritable())
        return false;
    // Placeholders ?1 to ?n follow the fields in definition order, which is how bindRecord binds
    // them.
    sqlite3_stmt *stmt = prepared(Kind::Insert, 0, [&] {
        QString cols, params;
        for (size_t i = 0; i < m_def->fields.size(); ++i) {
            if (i) {
                cols += QStringLiteral(", ");
                params += QStringLiteral(", ");
            }
            cols += inQuotes(m_def->fields[i].name);
            params += QLatin1Char('?') + QString::number(i + 1);
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_qualified, cols, params);
    });
    if (!stmt)
        return false;
    bindRecord(stmt, 1);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    invalidate();
    if (rc != SQLITE_DONE) {
        const qint64 keep = m_position;
        m_position = 0; // nothing of this record is stored: compare with every record
        afterWriteFailure(rc);
        // The position is restored, so the record current before the failed add stays current.
        m_position = keep;
        return false;
    }
    // The new row's rowid becomes the current position, so a put right after an add updates this
    // row.
    m_position = sqlite3_last_insert_rowid(m_conn->db());
    return true;
}

bool Table::put()
{
    m_conn->clearError();
    m_duplicateKey = -1;
    if (!m_open)
        return fail(ERR_FILE_NOT_OPEN);
    // Needs a current record from a get, a step or an add; position 0 means there is none.
    if (m_position == 0)
        return fail(ERR_RECORD_NOT_AVAILABLE);
    if (!checkWritable())
        return false;
    sqlite3_stmt *stmt = prepared(Kind::Update, 0, [&] {
        QString sets;
        for (size_t i = 0; i < m_def->fields.size(); ++i) {
            if (i)
                sets += QStringLiteral(", ");
            sets += inQuotes(m_def->fields[i].name) + QStringLiteral(" = ?") + QString::number(i + 1);
        }
        // The rowid is the parameter after the last field: with 3 fields, "WHERE rowid = ?4".
        return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3").arg(m_qualified, sets).arg(m_def->fields.size() + 1);
    });
    if (!stmt)
        return false;
    bindRecord(stmt, 1);
    sqlite3_bind_int64(stmt, int(m_def->fields.size()) + 1, m_position);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    invalidate();
    if (rc != SQLITE_DONE)
        return afterWriteFailure(rc);
    // No row changed means that the current row was removed, so the record is no longer there to
    // update.
    if (sqlite3_changes(m_conn->db()) == 0)
        return fail(ERR_RECORD_NOT_AVAILABLE);
    return true;
}

bool Table::remove()
{
    m_conn->clearError();
    if (!m_open)
        return fail(ERR_FILE_NOT_OPEN);
    if (m_position == 0)
        return fail(ERR_RECORD_NOT_AVAILABLE);
    sqlite3_stmt *stmt =
        prepared(Kind::Delete, 0, [&] { return QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(m_qualified); });
    if (!stmt)
        return false;
    sqlite3_bind_int64(stmt, 1, m_position);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    invalidate();
    if (rc != SQLITE_DONE)
        return m_conn->sqliteFailed(rc, m_path);
    if (sqlite3_changes(m_conn->db()) == 0)
        return fail(ERR_RECORD_NOT_AVAILABLE);
    // The position is cleared, so a put or a remove then fails until another record is loaded.
    m_position = 0;
    return true;
}

bool Table::empty()
{
    m_conn->clearError();
    if (!m_open)
        return fail(ERR_FILE_NOT_OPEN);
    // Deletes every row but keeps the table.
    sqlite3_stmt *stmt = prepared(Kind::Empty, 0, [&] { return QStringLiteral("DELETE FROM %1").arg(m_qualified); });
    if (!stmt)
        return false;
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    invalidate();
    m_position = 0;
    return rc == SQLITE_DONE || m_conn->sqliteFailed(rc, m_path);
}

// Returns 0 for a closed table or a failed count too; the connection's error tells these apart
// from an empty table.
qint64 Table::records()
{
    m_conn->clearError();
    if (!m_open) {
        fail(ERR_FILE_NOT_OPEN);
        return 0;
    }
    sqlite3_stmt *stmt =
        prepared(Kind::Count, 0, [&] { return QStringLiteral("SELECT count(*) FROM %1").arg(m_qualified); });
    if (!stmt)
        return 0;
    qint64 n = 0;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    else
        m_conn->sqliteFailed(rc, m_path);
    sqlite3_reset(stmt);
    return n;
}

// Whether a row other than the current one holds the buffer's values in this key. With position 0
// every row counts. The key fields bind the first parameters and the position binds the next; a
// key without fields leaves only "rowid <> ?".
bool Table::duplicate(int keyIndex)
{
    if (!m_open || keyIndex < 0 || keyIndex >= int(m_def->keys.size()))
        return false;
    const KeyDef &key = m_def->keys[size_t(keyIndex)];
    sqlite3_stmt *stmt = prepared(Kind::Duplicate, quint64(keyIndex), [&] {
        const QString where = keyEquals(key);
        return QStringLiteral("SELECT 1 FROM %1 WHERE %2rowid <> ? LIMIT 1")
            .arg(m_qualified, where.isEmpty() ? where : where + QStringLiteral(" AND "));
    });
    if (!stmt)
        return false;
    bindRecordKey(stmt, 1, key);
    sqlite3_bind_int64(stmt, int(key.fields.size()) + 1, m_position);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_reset(stmt);
    return found;
}

// The largest value of the field as an integer, or 0 for a closed table or a bad index, with no
// error set. On an empty table max() is NULL, which reads as 0.
qint64 Table::highest(int fieldIndex)
{
    if (!m_open || fieldIndex < 0 || fieldIndex >= int(m_def->fields.size()))
        return 0;
    sqlite3_stmt *stmt = prepared(Kind::Highest, quint64(fieldIndex), [&] {
        return QStringLiteral("SELECT max(%1) FROM %2").arg(inQuotes(m_def->fields[size_t(fieldIndex)].name), m_qualified);
    });
    if (!stmt)
        return 0;
    qint64 v = 0;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        v = sqlite3_column_int64(stmt, 0);
    else
        m_conn->sqliteFailed(rc, m_path);
    sqlite3_reset(stmt);
    return v;
}

// The error code is read after highest() to tell a failed query apart from an empty table. For
// example, a highest value of 41 gives 42, and an empty table gives 1. A next value above the
// field's maximum fails with the auto-number range error.
bool Table::nextNumber(int fieldIndex, qint64 *number)
{
    m_conn->clearError();
    const qint64 next = highest(fieldIndex) + 1;
    if (m_conn->errorCode() != 0)
        return false;
    if (fieldIndex < 0 || fieldIndex >= int(m_def->fields.size()) || next > fieldMaximum(m_def->fields[size_t(fieldIndex)]))
        return fail(ERR_AUTO_NUMBER_RANGE);
    *number = next;
    return true;
}

} // namespace vsk
