#include "browsedata/snapshotconnection.h"

#include "storage/connection.h"
#include "storage/tablefile.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>

namespace vsk {

namespace {

bool identify(const QString &path, dev_t *device, ino_t *inode)
{
    struct stat st {};
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

ReadConnection openConnection(const QString &path, QString *error, SnapshotConnections::Use use)
{
    ReadConnection c;
    c.path = path;
    // Named before it is opened: a file put in its place between the two is then found out by the
    // next build, never taken for the one read.
    identify(path, &c.device, &c.inode);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = db ? sqliteErrorText(db, sqlite3_errcode(db), path) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return {};
    }
    sqlite3_busy_timeout(db, Connection::kDefaultBusyMs);
    // The table layer's page cache, and no mapping of the file: a mapped page that has been read
    // stays in the process's memory until the build ends, a whole table of them for a broad read.
    sqlite3_exec(db, use == SnapshotConnections::Build ? "PRAGMA cache_size = -8192" : "PRAGMA cache_size = -256", nullptr, nullptr,
                 nullptr);
    registerCollations(db);
    c.db = db;
    return c;
}

// Whether the file at the connection's path is still the one it reads: a file put in its place
// (a restore, a conversion) is another, which the connection would never see.
bool stillOnFile(const ReadConnection &c)
{
    dev_t device = 0;
    ino_t inode = 0;
    return identify(c.path, &device, &inode) && device == c.device && inode == c.inode;
}

} // namespace

SnapshotConnections::~SnapshotConnections()
{
    for (ReadConnection &c : m_kept)
        sqlite3_close(c.db);
}

ReadConnection SnapshotConnections::take(const QString &path, std::atomic<bool> *stop, QString *error, Use use)
{
    ReadConnection c;
    {
        std::lock_guard lock(m_mutex);
        std::swap(c, m_kept[use]);
    }
    // Never read by SQLite before the file's check has passed, each build anew.
    int refusal = 0;
    if (!checkTableFile(path, &refusal, error)) {
        sqlite3_close(c.db);
        return {};
    }
    if (c.db && (c.path != path || !stillOnFile(c))) {
        sqlite3_close(c.db);
        c = {};
    }
    if (!c.db) {
        c = openConnection(path, error, use);
        if (!c.db)
            return {};
    }
    // A stop ends the statement running (the reading of the schema included), not only the build
    // between chunks.
    sqlite3_progress_handler(c.db, 1024, [](void *flag) { return static_cast<std::atomic<bool> *>(flag)->load() ? 1 : 0; },
                             stop);
    return c;
}

void SnapshotConnections::giveBack(ReadConnection connection, bool keep, Use use)
{
    if (!connection.db)
        return;
    sqlite3_progress_handler(connection.db, 0, nullptr, nullptr);
    if (keep) {
        std::lock_guard lock(m_mutex);
        if (!m_kept[use].db) {
            m_kept[use] = std::move(connection);
            return;
        }
    }
    sqlite3_close(connection.db);
}

} // namespace vsk
