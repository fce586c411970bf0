/*
 * Thin wrappers over SQLite. Result codes map to SqlResult and to storage error numbers; Database
 * and Statement own a handle and a prepared statement; Transaction rolls back on scope exit;
 * InterruptGuard stops long statements through the progress handler. Connection owns a scratch
 * main database, attaches table files under reference-counted aliases and caches prepared
 * statements by their SQL text. For a transaction over several files, logout() moves the main
 * database next to the tables so the super-journal lands there, and endTransaction() moves it
 * back.
 */
#include "storage/connection.h"

#include "storage/errors.h"
#include "storage/scratch.h"
#include "storage/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <utility>

namespace vsk {

namespace {

// Collation callback behind VSKNOCASE. Pure-ASCII bytes are folded A-Z to a-z and compared
// directly. At the first byte on either side with the high bit set, the rest of both strings is
// handed to QString's case-insensitive compare. Example: "abC" vs "ABd" gives 'c' < 'd', so -1.
int compareNoCase(void *, int la, const void *a, int lb, const void *b)
{
    const auto *pa = static_cast<const unsigned char *>(a);
    const auto *pb = static_cast<const unsigned char *>(b);
    const int n = std::min(la, lb);
    // ASCII on both sides: fold bytes directly; anything else goes through Unicode case folding.
    int i = 0;
    for (; i < n; ++i) {
        unsigned char ca = pa[i], cb = pb[i];
        if ((ca | cb) & 0x80)
            break;
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // The whole common prefix matched as ASCII, so the shorter string sorts first: "ab" < "abc",
    // and "AB" equals "ab".
    if (i == n)
        return la == lb ? 0 : (la < lb ? -1 : 1);
    const QString sa = QString::fromUtf8(reinterpret_cast<const char *>(pa + i), la - i);
    const QString sb = QString::fromUtf8(reinterpret_cast<const char *>(pb + i), lb - i);
    const int c = sa.compare(sb, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ATTACH DATABASE `path` AS `alias`: SQLITE_OK, or the error.
int attachDatabase(sqlite3 *db, const QString &path, const QString &alias)
{
    // An alias cannot be a bound parameter, so it is quoted into the SQL text, while the path is
    // bound as ?1.
    Statement attach(db, QStringLiteral("ATTACH DATABASE ?1 AS ") + inQuotes(alias));
    attach.bind(1, path);
    return attach.step() == StepResult::Done ? SQLITE_OK : attach.result();
}

} // namespace

SqlResult sqlResult(int rc)
{
    // Masking with 0xff reduces an extended code (enabled on every handle here) to its primary
    // code; SQLITE_BUSY_SNAPSHOT, for example, still counts as Busy.
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return SqlResult::Ok;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqlResult::Busy;
    case SQLITE_CONSTRAINT: return SqlResult::Constraint;
    case SQLITE_READONLY:
    case SQLITE_PERM: return SqlResult::ReadOnly;
    case SQLITE_CANTOPEN: return SqlResult::CantOpen;
    case SQLITE_CORRUPT: return SqlResult::Corrupt;
    case SQLITE_NOTADB: return SqlResult::NotADatabase;
    case SQLITE_FULL: return SqlResult::Full;
    case SQLITE_INTERRUPT: return SqlResult::Interrupted;
    case SQLITE_ERROR: return SqlResult::Error;
    default: return SqlResult::Other;
    }
}

bool isDamage(int rc)
{
    const SqlResult r = sqlResult(rc);
    return r == SqlResult::Corrupt || r == SqlResult::NotADatabase;
}

// Both kinds of damage map to one record error, and any code not listed becomes a general file
// system error.
int storageErrorOf(int rc)
{
    switch (sqlResult(rc)) {
    case SqlResult::Busy: return ERR_FILE_LOCKED;
    case SqlResult::Constraint: return ERR_DUPLICATE_KEY;
    case SqlResult::Corrupt:
    case SqlResult::NotADatabase: return ERR_INVALID_RECORD_DECLARATION;
    case SqlResult::ReadOnly: return ERR_ACCESS_DENIED;
    case SqlResult::CantOpen: return ERR_FILE_NOT_FOUND;
    default: return ERR_FILE_SYSTEM;
    }
}

// The mark is doubled inside the text, so with '"' as the mark a"b becomes "a""b", which SQLite
// reads back as the single name a"b.
QString inQuotes(QStringView text, QChar mark)
{
    QString q;
    q.reserve(text.size() + 2);
    q += mark;
    for (const QChar c : text) {
        if (c == mark)
            q += mark;
        q += c;
    }
    q += mark;
    return q;
}

Database::~Database()
{
    close();
}

// The source is left with a null handle, so its destructor's close() does nothing.
Database::Database(Database &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_openResult(other.m_openResult), m_openError(other.m_openError),
      m_openSystemError(other.m_openSystemError)
{
}

Database &Database::operator=(Database &&other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_openResult = other.m_openResult;
        m_openError = other.m_openError;
        m_openSystemError = other.m_openSystemError;
    }
    return *this;
}

// Closes first, so reopening releases the previous handle. NOMUTEX means one handle must not be
// used from two threads at once. Create adds the create flag on top of read-write.
bool Database::open(const QString &path, Mode mode, int busyMs)
{
    close();
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == Mode::Create)
        flags |= SQLITE_OPEN_CREATE;
    m_openResult = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    // SQLite may hand back a handle even when open fails, so its message and system error number
    // are read before close() discards it.
    if (m_openResult != SQLITE_OK) {
        m_openError = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(m_openResult));
        m_openSystemError = m_db ? sqlite3_system_errno(m_db) : 0;
        close();
        return false;
    }
    m_openError.clear();
    m_openSystemError = 0;
    // Extended codes make result() report, for example, SQLITE_IOERR_WRITE instead of plain
    // SQLITE_IOERR.
    sqlite3_extended_result_codes(m_db, 1);
    // With zero or less, no busy handler is installed and a locked file fails at once with
    // SQLITE_BUSY.
    if (busyMs > 0)
        sqlite3_busy_timeout(m_db, busyMs);
    return true;
}

void Database::close()
{
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// After a failed open the handle is null, so the code saved at open time is reported.
int Database::result() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : m_openResult;
}

QString Database::errorText() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_openError;
}

int Database::systemError() const
{
    return m_db ? sqlite3_system_errno(m_db) : m_openSystemError;
}

int Database::exec(const char *sql)
{
    return m_db ? sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) : SQLITE_MISUSE;
}

// Reads the schema table. Inside an open transaction this takes a shared lock that is held until
// the transaction ends.
int Database::takeReadLock()
{
    return exec("SELECT count(*) FROM sqlite_master");
}

int Database::copyFrom(const Database &source)
{
    if (!m_db || !source.m_db)
        return SQLITE_MISUSE;
    // Copies every page of the source's main database into this one in a single step (-1); the
    // source must not be written while the copy runs.
    sqlite3_backup *backup = sqlite3_backup_init(m_db, "main", source.m_db, "main");
    if (!backup)
        return sqlite3_errcode(m_db);
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    // A completed step leaves the outcome of sqlite3_backup_finish in the destination handle's
    // error code.
    return rc == SQLITE_DONE ? sqlite3_errcode(m_db) : rc;
}

// The callback runs every `steps` virtual machine instructions, and a true result from `stop`
// interrupts the statement with SQLITE_INTERRUPT. A handle has only one progress handler, so the
// guard must outlive the statements it watches.
InterruptGuard::InterruptGuard(sqlite3 *db, std::function<bool()> stop, int steps) : m_db(db), m_stop(std::move(stop))
{
    sqlite3_progress_handler(m_db, steps, &InterruptGuard::ask, this);
}

InterruptGuard::~InterruptGuard()
{
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

int InterruptGuard::ask(void *guard)
{
    return static_cast<InterruptGuard *>(guard)->m_stop() ? 1 : 0;
}

// BEGIN IMMEDIATE asks for the write lock without waiting. Busy means another connection already
// holds it. A file that cannot be opened reports false, as if unlocked.
bool writeLockedElsewhere(const QString &path)
{
    Database db;
    if (!db.open(path, Database::Mode::ReadWrite, 0)) // no busy handler: a lock is reported, not waited for
        return false;
    const int rc = db.exec("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK)
        db.exec("ROLLBACK");
    return sqlResult(rc) == SqlResult::Busy;
}

Statement::Statement(sqlite3 *db, const char *sql)
{
    // If preparing fails, the statement is dropped and its code kept in m_prepared; step() then
    // reports that code, and binds are quietly skipped.
    m_prepared = db ? sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) : SQLITE_MISUSE;
    m_result = m_prepared;
    if (m_prepared != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::Statement(sqlite3 *db, const QString &sql) : Statement(db, sql.toUtf8().constData()) {}

Statement::Statement(const Connection &conn, const QString &sql) : Statement(conn.db(), sql) {}

Statement::Statement(const Database &db, const char *sql) : Statement(db.handle(), sql) {}

Statement::Statement(const Database &db, const QString &sql) : Statement(db.handle(), sql) {}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

// The source keeps a null statement, so its destructor has nothing to finalize.
Statement::Statement(Statement &&other) noexcept
    : m_stmt(other.m_stmt), m_prepared(other.m_prepared), m_result(other.m_result)
{
    other.m_stmt = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = other.m_stmt;
        m_prepared = other.m_prepared;
        m_result = other.m_result;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    return bind(index, value.toUtf8());
}

Statement &Statement::bind(int index, const QByteArray &value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` may go away right after the call.
    // Bytes are always bound as TEXT.
    if (m_stmt)
        sqlite3_bind_text(m_stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement &Statement::bindReal(int index, double value)
{
    if (m_stmt)
        sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (m_stmt)
        sqlite3_bind_null(m_stmt, index);
    return *this;
}


StepResult Statement::step()
{
    // An unprepared statement reports its prepare error on every step. BUSY and LOCKED both come
    // back as Busy.
    m_result = m_stmt ? sqlite3_step(m_stmt) : m_prepared;
    switch (m_result) {
    case SQLITE_ROW: return StepResult::Row;
    case SQLITE_DONE: return StepResult::Done;
    default: return sqlResult(m_result) == SqlResult::Busy ? StepResult::Busy : StepResult::Error;
    }
}

// Only rewinds the statement; values already bound stay bound.
void Statement::reset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

bool Statement::run()
{
    return step() == StepResult::Done;
}

// Reads the first column of the first row only. When there is no row, `*value` is left as it was
// and SQLITE_OK is still returned, so the caller's initial value is the answer for an empty
// result.
int Statement::scalar(qint64 *value)
{
    switch (step()) {
    case StepResult::Row: *value = sqlite3_column_int64(m_stmt, 0); return SQLITE_OK;
    case StepResult::Done: return SQLITE_OK;
    default: return m_result;
    }
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // The length is taken after sqlite3_column_text, which is the order SQLite needs for the byte
    // count to match the text. A NULL column gives a null QString.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray Statement::bytes(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

// The number of rows changed by the most recent INSERT, UPDATE or DELETE on this handle.
qint64 Database::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

Transaction::Transaction(sqlite3 *db, const char *begin) : m_db(db)
{
    m_begun = run(begin);
}

Transaction::Transaction(Connection &conn, const char *begin) : m_db(conn.db()), m_conn(&conn)
{
    m_begun = run(begin);
}

Transaction::~Transaction()
{
    rollback();
}

// When the transaction belongs to a Connection, a failure is also recorded there through
// sqliteFailed().
bool Transaction::run(const char *sql)
{
    m_result = m_db ? sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) : SQLITE_MISUSE;
    if (m_result != SQLITE_OK && m_conn)
        m_conn->sqliteFailed(m_result);
    return m_result == SQLITE_OK;
}

// Commits at most once. After a successful commit the destructor's rollback does nothing; after a
// failed one the destructor rolls back if SQLite still has the transaction open.
bool Transaction::commit()
{
    if (!m_begun || m_done)
        return false;
    m_done = run("COMMIT");
    return m_done;
}

// sqlite3_get_autocommit is nonzero once no transaction is open on the handle.
void Transaction::rollback()
{
    // A failed COMMIT may have ended the transaction already.
    if (m_begun && !m_done && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_done = true;
}

// Must be registered on every handle whose tables or queries name VSKNOCASE; openMain() does this
// for each new main database.
void registerCollations(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, "VSKNOCASE", SQLITE_UTF8, nullptr, compareNoCase, nullptr);
}

// Creates the private scratch folder, removes leftovers from earlier runs and opens the main
// database there. If that open fails, the error is recorded and the handle stays null.
Connection::Connection()
{
    m_privateFolder = privateScratchFolder();
    QDir().mkpath(m_privateFolder);
    cleanLeftovers(m_privateFolder);
    openMain(m_privateFolder);
}

Connection::~Connection()
{
    // Cached statements are finalized before the handle is closed; with statements still open,
    // sqlite3_close_v2 would only defer the close. The scratch file is deleted last.
    if (m_inTransaction)
        rollback();
    for (sqlite3_stmt *s : std::as_const(m_statements))
        sqlite3_finalize(s);
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    if (!m_mainPath.isEmpty())
        QFile::remove(m_mainPath);
}

// Opens a new scratch main database in `folder`, with every attached file and the private
// (TEMP) tables carried over. The main database must be a file: only then does a commit over
// several files write a super-journal (beside it) and stay atomic.
bool Connection::openMain(const QString &folder)
{
    const QString path = newScratchPath(folder);
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Every failure undoes only the new handle and its file, so the current main database,
    // attachments and cache stay usable.
    auto failed = [&](int code, const QString &text) {
        sqlite3_close_v2(db);
        QFile::remove(path);
        setError(code, text, path);
        return false;
    };
    if (rc != SQLITE_OK)
        return failed(ERR_FILE_SYSTEM, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kDefaultBusyMs);
    registerCollations(db);
    // The rollback journal keeps a commit over several files atomic, and TEMP tables are kept in
    // memory instead of in scratch files.
    const char *setup = "PRAGMA main.journal_mode=DELETE; PRAGMA temp_store=MEMORY";
    if ((rc = sqlite3_exec(db, setup, nullptr, nullptr, nullptr)) != SQLITE_OK)
        return failed(ERR_FILE_SYSTEM, QString::fromUtf8(sqlite3_errmsg(db)));
    // Each file is attached again under the same alias, so cached and stored SQL that names the
    // alias works on the new handle.
    for (auto it = m_attached.cbegin(); it != m_attached.cend(); ++it) {
        if (attachDatabase(db, it.value().path, it.key()) != SQLITE_OK)
            return failed(ERR_ACCESS_DENIED, QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_exec(db, QStringLiteral("PRAGMA %1.cache_size = -8192").arg(inQuotes(it.key())).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    }
    // TEMP tables exist only on the old handle, so when there are any, its temp schema is copied
    // over with the backup API before that handle is closed.
    if (m_db) {
        qint64 temps = 0;
        Statement(m_db, "SELECT count(*) FROM temp.sqlite_master").scalar(&temps);
        if (temps > 0) {
            sqlite3_backup *copy = sqlite3_backup_init(db, "temp", m_db, "temp");
            rc = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
            sqlite3_backup_finish(copy);
            if (rc != SQLITE_DONE)
                return failed(ERR_FILE_SYSTEM, QString::fromUtf8(sqlite3_errmsg(db)));
        }
        // Cached statements belong to the old handle and cannot run on the new one, so they are
        // finalized and the generation counter is raised.
        for (sqlite3_stmt *s : std::as_const(m_statements))
            sqlite3_finalize(s);
        m_statements.clear();
        ++m_statementGeneration;
        sqlite3_close_v2(m_db);
        QFile::remove(m_mainPath);
    }
    m_db = db;
    m_mainPath = path;
    m_mainFolder = folder;
    return true;
}

// Example: a full disk gives the general file system text followed by the system's reason in
// parentheses.
QString Connection::errorText() const
{
    // A file system error names the system's reason, so that a full disk says so.
    if (m_errorCode == ERR_FILE_SYSTEM && !m_systemError.isEmpty())
        return vsk::errorText(m_errorCode) + QStringLiteral(" (") + m_systemError + QLatin1Char(')');
    return vsk::errorText(m_errorCode);
}

void Connection::setError(int code, const QString &fileError, const QString &file)
{
    m_errorCode = code;
    m_systemError.clear();
    // An empty file error falls back to the generic text for the code; any earlier system reason
    // is cleared.
    m_fileError = fileError.isEmpty() ? vsk::errorText(code) : fileError;
    m_errorFile = file;
}

void Connection::clearError()
{
    m_errorCode = 0;
    m_systemError.clear();
    m_fileError.clear();
    m_errorFile.clear();
}

// Always returns false, so a caller can write "return sqliteFailed(rc);".
bool Connection::sqliteFailed(int rc, const QString &file)
{
    const int code = storageErrorOf(rc);
    setError(code, sqliteErrorText(m_db, rc, file), file);
    // SQLite reports a full disk as SQLITE_FULL without the system's error number.
    const int systemError = sqlResult(rc) == SqlResult::Full ? ENOSPC
                            : (rc & 0xff) == SQLITE_IOERR && m_db ? sqlite3_system_errno(m_db)
                                                                  : 0;
    if (systemError != 0)
        m_systemError = QString::fromLocal8Bit(std::strerror(systemError));
    return false;
}

// A damaged file gets its name (or "a table file") and a hint to restore a backup added to
// SQLite's message.
QString sqliteErrorText(sqlite3 *db, int rc, const QString &file)
{
    const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // A damaged page, or a damaged first page that no longer reads as a database.
    if (!isDamage(rc))
        return text;
    return QStringLiteral("%1: %2; restore a backup of it").arg(text, file.isEmpty() ? QStringLiteral("a table file") : file);
}

sqlite3_stmt *Connection::statement(const QString &sql)
{
    // Keyed by the exact SQL text, so two spellings of the same query are cached separately. The
    // cache owns the statements it hands out.
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd())
        return it.value();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // PERSISTENT tells SQLite the statement will be kept and reused. On failure the error is
    // recorded and null is returned.
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqliteFailed(rc);
        return nullptr;
    }
    m_statements.insert(sql, stmt);
    return stmt;
}

// SQLite's own error string is freed unused; sqliteFailed() takes the message from the handle
// instead.
bool Connection::exec(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (err)
        sqlite3_free(err);
    if (rc != SQLITE_OK)
        return sqliteFailed(rc);
    return true;
}

// Starts a transaction that holds the write lock on every listed table file. It is refused while
// another is active or when any table is closed or belongs to a different connection. Tables
// sharing one file count once.
bool Connection::logout(int timeoutSeconds, const std::vector<Table *> &tables)
{
    if (m_inTransaction) {
        setError(ERR_LOGOUT_ACTIVE);
        return false;
    }
    std::vector<Table *> files;
    for (Table *t : tables) {
        if (!t || !t->isOpen() || &t->connection() != this) {
            setError(ERR_FILE_NOT_OPEN, QString(), t ? t->name() : QString());
            return false;
        }
        if (t->driver() == Driver::File
            && std::none_of(files.begin(), files.end(), [t](const Table *f) { return f->openPath() == t->openPath(); }))
            files.push_back(t);
    }
    // Always the same order of locking, so that two transactions over the same files never
    // wait for each other crosswise.
    std::sort(files.begin(), files.end(), [](const Table *a, const Table *b) { return a->openPath() < b->openPath(); });
    // A commit over several files is rolled back by whoever opens them next only if they see its
    // super-journal: it is written beside the main database, so that goes beside the tables.
    if (files.size() > 1) {
        // The super-journal is written beside the main database, so for several files the main
        // database moves next to the first file in sorted order.
        const QString folder = QFileInfo(files.front()->openPath()).absolutePath();
        if (m_mainFolder != folder && !openMain(folder))
            return false;
    }
    // The caller's timeout replaces the default busy wait for this transaction only; a negative
    // value means no wait.
    sqlite3_busy_timeout(m_db, std::max(0, timeoutSeconds) * 1000);
    bool ok = exec(QStringLiteral("BEGIN"));
    // A write that changes nothing takes the file's write lock, waiting up to the timeout.
    for (size_t i = 0; ok && i < files.size(); ++i) {
        // The DELETE matches no rows but still takes the file's write lock, waiting up to the
        // timeout.
        ok = exec(QStringLiteral("DELETE FROM %1 WHERE 0").arg(files[i]->sqlName()));
        if (!ok) {
            // ROLLBACK could overwrite the failure, so the error is saved first and then restored
            // together with the file that could not be locked.
            const int code = m_errorCode;
            const QString text = m_fileError;
            exec(QStringLiteral("ROLLBACK"));
            setError(code, text, files[i]->openPath());
        }
    }
    if (!ok) {
        endTransaction();
        return false;
    }
    m_inTransaction = true;
    clearError();
    return true;
}

bool Connection::commit()
{
    if (!m_inTransaction) {
        setError(ERR_TRANSACTION, QStringLiteral("No transaction is active"));
        return false;
    }
    // After a failed COMMIT the transaction stays marked active, so rollback() can still end it.
    if (!exec(QStringLiteral("COMMIT")))
        return false; // still in the transaction: the caller rolls back
    endTransaction();
    clearError();
    return true;
}

bool Connection::rollback()
{
    if (!m_inTransaction) {
        setError(ERR_TRANSACTION, QStringLiteral("No transaction is active"));
        return false;
    }
    // A failed ROLLBACK still counts as success when SQLite has already left the transaction.
    const bool ok = exec(QStringLiteral("ROLLBACK")) || sqlite3_get_autocommit(m_db);
    // The error is saved because endTransaction() may reopen the main database and detach files,
    // both of which can change it.
    const int code = m_errorCode;
    const QString text = m_fileError;
    endTransaction();
    if (ok)
        clearError();
    else
        setError(code, text);
    return ok;
}

void Connection::endTransaction()
{
    // Cleared first, because detach() would otherwise queue the pending aliases all over again.
    m_inTransaction = false;
    sqlite3_busy_timeout(m_db, kDefaultBusyMs);
    // Each queued alias had its count put back to one, so this call takes it to zero and really
    // detaches it.
    for (const QString &alias : m_pendingDetach)
        detach(alias);
    m_pendingDetach.clear();
    // A scratch file beside the tables goes when its transaction is done.
    if (m_mainFolder != m_privateFolder) {
        // Reopening the main database in the private folder can change the error, so the
        // transaction's error is saved and restored around it.
        const int code = m_errorCode;
        const QString text = m_fileError;
        const QString file = m_errorFile;
        openMain(m_privateFolder);
        m_errorCode = code;
        m_fileError = text;
        m_errorFile = file;
    }
}

QString Connection::attach(const QString &path, const QString &wantedAlias, bool rollbackJournal)
{
    // Paths are compared as plain strings. The same file given again shares its alias and raises
    // the use count; different spellings of one file are attached twice.
    for (auto it = m_attached.begin(); it != m_attached.end(); ++it) {
        if (it.value().path == path) {
            ++it.value().users;
            return it.key();
        }
    }
    QString alias = wantedAlias;
    // Numbers are appended until the alias is unused and is neither main nor temp in any case;
    // "cust" already taken gives "cust2", then "cust3".
    for (int n = 2; m_attached.contains(alias) || alias.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0
                    || alias.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0;
         ++n)
        alias = wantedAlias + QString::number(n);
    const int rc = attachDatabase(m_db, path, alias);
    if (rc != SQLITE_OK) {
        sqliteFailed(rc, path);
        return QString();
    }
    // Every table file stays in the rollback journal, whose commits over several files are
    // atomic: a file switched to write-ahead logging elsewhere is set back, or refused.
    auto journalMode = [&] {
        Statement mode(m_db, QStringLiteral("PRAGMA %1.journal_mode").arg(inQuotes(alias)));
        return mode.step() == StepResult::Row ? mode.text(0).toLower() : QString();
    };
    // When the caller passes `rollbackJournal` as true, the journal-mode check is skipped.
    if (!rollbackJournal && journalMode() == QLatin1String("wal")) {
        exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(inQuotes(alias)));
        // The switch back fails while another connection still has the file open with write-ahead
        // logging; the file is then detached again and refused.
        if (journalMode() != QLatin1String("delete")) {
            exec(QStringLiteral("DETACH DATABASE ") + inQuotes(alias));
            setError(ERR_ACCESS_DENIED, QStringLiteral("The file uses write-ahead logging and is open elsewhere"), path);
            return QString();
        }
    }
    m_attached.insert(alias, Attachment{path, 1});
    // A larger page cache per file keeps a browse or a report's key range in memory.
    exec(QStringLiteral("PRAGMA %1.cache_size = -8192").arg(inQuotes(alias)));
    return alias;
}

// The count drops by one per call, and only at zero does the file really go.
void Connection::detach(const QString &alias)
{
    auto it = m_attached.find(alias);
    if (it == m_attached.end())
        return;
    if (--it.value().users > 0)
        return;
    // SQLite cannot detach a file inside a transaction, so the count is put back to one and the
    // alias is queued for endTransaction().
    if (m_inTransaction) {
        ++it.value().users; // detached when the transaction ends
        m_pendingDetach.push_back(alias);
        return;
    }
    // Statements that name the alias would fail once it is detached, so they are finalized first.
    forgetStatements(alias);
    m_attached.erase(it);
    // Detaching is housekeeping, so its own failure must not replace an error the caller is about
    // to report.
    const int saved = m_errorCode;
    const QString savedText = m_fileError;
    exec(QStringLiteral("DETACH DATABASE ") + inQuotes(alias));
    m_errorCode = saved;
    m_fileError = savedText;
}

void Connection::forgetStatements(const QString &alias)
{
    // A statement matches when its SQL contains the quoted alias followed by a dot; a statement
    // that names the alias in any other form stays cached.
    const QString marker = inQuotes(alias) + QLatin1Char('.');
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (it.key().contains(marker)) {
            sqlite3_finalize(it.value());
            it = m_statements.erase(it);
            ++m_statementGeneration;
        } else {
            ++it;
        }
    }
}

} // namespace vsk
