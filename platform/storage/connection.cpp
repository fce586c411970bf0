#include "storage/connection.h"

#include "storage/errors.h"
#include "storage/table.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <sqlite3.h>

namespace vsk {

namespace {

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
    if (i == n)
        return la == lb ? 0 : (la < lb ? -1 : 1);
    const QString sa = QString::fromUtf8(reinterpret_cast<const char *>(pa + i), la - i);
    const QString sb = QString::fromUtf8(reinterpret_cast<const char *>(pb + i), lb - i);
    const int c = sa.compare(sb, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString scratchFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Vesk/contexts");
}

QString quoteIdent(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

void registerCollations(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, "VSKNOCASE", SQLITE_UTF8, nullptr, compareNoCase, nullptr);
}

Connection::Connection()
{
    static QAtomicInteger<int> counter;
    const QString folder = scratchFolder();
    QDir().mkpath(folder);
    m_mainPath = QStringLiteral("%1/ctx-%2-%3-%4.db")
                     .arg(folder)
                     .arg(QCoreApplication::applicationPid())
                     .arg(counter.fetchAndAddRelaxed(1))
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // The main database must be a file: only then does a commit over several attached files
    // write a super-journal and stay atomic.
    const int rc = sqlite3_open_v2(m_mainPath.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        setError(ERR_FILE_SYSTEM, QString::fromUtf8(sqlite3_errstr(rc)), m_mainPath);
        return;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kDefaultBusyMs);
    registerCollations(m_db);
    exec(QStringLiteral("PRAGMA main.journal_mode=DELETE"));
    exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    // Touch the main file so that it exists on disk before any attached commit.
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS main.context(id INTEGER)"));
}

Connection::~Connection()
{
    if (m_inTransaction)
        rollback();
    for (sqlite3_stmt *s : std::as_const(m_statements))
        sqlite3_finalize(s);
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    QFile::remove(m_mainPath);
}

QString Connection::errorText() const
{
    return vsk::errorText(m_errorCode);
}

void Connection::setError(int code, const QString &fileError, const QString &file)
{
    m_errorCode = code;
    m_fileError = fileError.isEmpty() ? vsk::errorText(code) : fileError;
    m_errorFile = file;
}

void Connection::clearError()
{
    m_errorCode = 0;
    m_fileError.clear();
    m_errorFile.clear();
}

bool Connection::sqliteFailed(int rc, const QString &file)
{
    int code = ERR_FILE_SYSTEM;
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: code = ERR_FILE_LOCKED; break;
    case SQLITE_CONSTRAINT: code = ERR_DUPLICATE_KEY; break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: code = ERR_INVALID_RECORD_DECLARATION; break;
    case SQLITE_PERM:
    case SQLITE_READONLY: code = ERR_ACCESS_DENIED; break;
    case SQLITE_CANTOPEN: code = ERR_FILE_NOT_FOUND; break;
    default: break;
    }
    const char *msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    setError(code, QString::fromUtf8(msg), file);
    return false;
}

sqlite3_stmt *Connection::statement(const QString &sql)
{
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd())
        return it.value();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqliteFailed(rc);
        return nullptr;
    }
    m_statements.insert(sql, stmt);
    return stmt;
}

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

bool Connection::logout(int timeoutSeconds, const std::vector<Table *> &tables)
{
    if (m_inTransaction) {
        setError(ERR_LOGOUT_ACTIVE);
        return false;
    }
    for (Table *t : tables) {
        if (!t || !t->isOpen() || &t->connection() != this) {
            setError(ERR_FILE_NOT_OPEN, QString(), t ? t->name() : QString());
            return false;
        }
    }
    sqlite3_busy_timeout(m_db, std::max(0, timeoutSeconds) * 1000);
    // An immediate transaction takes the write lock of every attached file. Tables in memory are
    // the connection's own: for them nothing else is locked, and no other program waits.
    const bool memoryOnly = !tables.empty() && std::all_of(tables.begin(), tables.end(), [](const Table *t) {
        return t->driver() == Driver::Memory;
    });
    if (!exec(memoryOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) {
        sqlite3_busy_timeout(m_db, kDefaultBusyMs);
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
    if (!exec(QStringLiteral("COMMIT")))
        return false; // still in the transaction: the caller rolls back
    m_inTransaction = false;
    sqlite3_busy_timeout(m_db, kDefaultBusyMs);
    for (const QString &alias : m_pendingDetach)
        detach(alias);
    m_pendingDetach.clear();
    clearError();
    return true;
}

bool Connection::rollback()
{
    if (!m_inTransaction) {
        setError(ERR_TRANSACTION, QStringLiteral("No transaction is active"));
        return false;
    }
    const bool ok = exec(QStringLiteral("ROLLBACK")) || sqlite3_get_autocommit(m_db);
    m_inTransaction = false;
    sqlite3_busy_timeout(m_db, kDefaultBusyMs);
    for (const QString &alias : m_pendingDetach)
        detach(alias);
    m_pendingDetach.clear();
    if (ok)
        clearError();
    return ok;
}

QString Connection::attach(const QString &path, const QString &wantedAlias)
{
    for (auto it = m_attached.begin(); it != m_attached.end(); ++it) {
        if (it.value().path == path) {
            ++it.value().users;
            return it.key();
        }
    }
    QString alias = wantedAlias;
    for (int n = 2; m_attached.contains(alias) || alias.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0
                    || alias.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0;
         ++n)
        alias = wantedAlias + QString::number(n);
    sqlite3_stmt *stmt = nullptr;
    const QString sql = QStringLiteral("ATTACH DATABASE ?1 AS ") + quoteIdent(alias);
    int rc = sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray p = path.toUtf8();
        sqlite3_bind_text(stmt, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK)
        sqliteFailed(rc, path);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        return QString();
    m_attached.insert(alias, Attachment{path, 1});
    // A larger page cache per file keeps a browse or a report's key range in memory.
    exec(QStringLiteral("PRAGMA %1.cache_size = -8192").arg(quoteIdent(alias)));
    return alias;
}

void Connection::detach(const QString &alias)
{
    auto it = m_attached.find(alias);
    if (it == m_attached.end())
        return;
    if (--it.value().users > 0)
        return;
    if (m_inTransaction) {
        ++it.value().users; // detached when the transaction ends
        m_pendingDetach.push_back(alias);
        return;
    }
    forgetStatements(alias);
    m_attached.erase(it);
    const int saved = m_errorCode;
    const QString savedText = m_fileError;
    exec(QStringLiteral("DETACH DATABASE ") + quoteIdent(alias));
    m_errorCode = saved;
    m_fileError = savedText;
}

bool Connection::isAttached(const QString &alias) const
{
    return m_attached.contains(alias);
}

void Connection::forgetStatements(const QString &alias)
{
    const QString marker = quoteIdent(alias) + QLatin1Char('.');
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (it.key().contains(marker)) {
            sqlite3_finalize(it.value());
            it = m_statements.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vsk
