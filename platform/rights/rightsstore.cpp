/*
 * Keeps users, password hashes, areas, their rights and the grants of rights to users in an SQLite
 * file, and answers and changes them under the store's mutex. open creates the file owner-only
 * when it is missing, checks the marks in its header, and makes the tables on a new, empty file;
 * the other calls use the connection it leaves open. Changes that depend on something read first
 * (first administrator, taken names, last active administrator, grants) run inside a BEGIN
 * IMMEDIATE transaction, so no other process can write between the check and the write. Users and
 * rights are matched by a key of trimmed, NFKC-normalized, case-folded text, and their display
 * form is stored beside it. Password hashing and verifying run without holding the mutex.
 */
#include "rights/rightsstore.h"

#include "storage/connection.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsk::rights {

namespace {

// "VRts" in the file header marks the file as ours.
constexpr int kApplicationId = 0x56527473;
// Written as user_version when the tables are made; open refuses a store with any other value.
constexpr int kSchemaVersion = 1;
// Waits up to 3000 ms for a lock held by another connection before a statement fails as busy.
constexpr int kBusyTimeoutMs = 3000;

// The UNIQUE name_key allows one user per key. The cascades remove a user's or a right's grants
// with it, but only on a connection that has foreign_keys turned on, as open does.
const char *const kSchema[] = {
    "CREATE TABLE users("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " name_key TEXT NOT NULL UNIQUE,"
    " hash TEXT NOT NULL,"
    " is_admin INTEGER NOT NULL DEFAULT 0 CHECK (is_admin IN (0, 1)),"
    " disabled INTEGER NOT NULL DEFAULT 0 CHECK (disabled IN (0, 1)))",
    "CREATE TABLE areas("
    " id INTEGER PRIMARY KEY,"
    " app_key TEXT NOT NULL,"
    " area_key TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " UNIQUE (app_key, area_key))",
    // position NULL: a right no longer listed by the program; kept with its grants.
    "CREATE TABLE rights("
    " id INTEGER PRIMARY KEY,"
    " area_id INTEGER NOT NULL REFERENCES areas(id) ON DELETE CASCADE,"
    " right_key TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " position INTEGER,"
    " UNIQUE (area_id, right_key))",
    "CREATE TABLE grants("
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " right_id INTEGER NOT NULL REFERENCES rights(id) ON DELETE CASCADE,"
    " PRIMARY KEY (user_id, right_id)) WITHOUT ROWID",
    "CREATE INDEX grants_by_right ON grants(right_id)",
};

// Keys compare names loosely: " Anna " and "ANNA" both give "anna", and NFKC also folds
// compatibility forms such as full-width letters into plain ones.
QString plainKey(const QString &text)
{
    return text.trimmed().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

bool hasControlCharacters(const QString &text)
{
    // Control, format and line or paragraph separator characters (tabs and newlines among them)
    // make a name invalid.
    for (const QChar c : text) {
        const auto cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line
            || cat == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

} // namespace

QString nameKey(const QString &name)
{
    // The same key the store uses for right names, so callers can match their names against
    // grantedRights.
    return plainKey(name);
}

StoreResult checkPassword(const Secret &password)
{
    // Counted in characters, as Secret reports them, not in bytes.
    if (password.characters() < kMinPasswordLength)
        return StoreResult::PasswordTooShort;
    if (password.characters() > kMaxPasswordLength)
        return StoreResult::PasswordTooLong;
    return StoreResult::Ok;
}

RightsStore::~RightsStore()
{
    close();
}

// close takes m_mutex again while it is held here, as user does inside changeUser and setGranted,
// so the mutex must allow recursive locking.
bool RightsStore::open(const QString &path)
{
    std::lock_guard lock(m_mutex);
    close();
    m_error.clear();
    const QByteArray native = QFile::encodeName(path);

    // Create the file ourselves so that it is never readable by others, not even for a moment.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // An older file may carry wider permissions; narrow them (a file of another owner stays as is).
    ::chmod(native.constData(), S_IRUSR | S_IWUSR);

    // No SQLITE_OPEN_CREATE: the file exists by now. FULLMUTEX serializes use of the connection
    // across threads.
    if (sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // With no connection handle at all, SQLite has no message to give.
        m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    m_path = path;
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);

    // -1 marks a value that could not be read; a file that is not an SQLite database fails these
    // reads and is refused below.
    qint64 appId = -1, version = -1, objects = -1;
    {
        Statement id(m_db, "PRAGMA application_id");
        if (id.step() == StepResult::Row)
            appId = id.integer(0);
        Statement ver(m_db, "PRAGMA user_version");
        if (ver.step() == StepResult::Row)
            version = ver.integer(0);
        Statement count(m_db, "SELECT count(*) FROM sqlite_master");
        if (count.step() == StepResult::Row)
            objects = count.integer(0);
    }
    if (appId < 0 || version < 0 || objects < 0) {
        m_error = QStringLiteral("%1 is not a user rights store").arg(path);
        close();
        return false;
    }
    // Deleted password hashes are overwritten in the file, not left in free pages.
    if (!exec("PRAGMA foreign_keys = ON") || !exec("PRAGMA secure_delete = ON")) {
        failed("open");
        close();
        return false;
    }
    // A new file has application_id 0 and no objects, so it gets the tables. A file with id 0 that
    // does hold objects is refused as not a store.
    if (appId == 0 && objects == 0) {
        if (!createSchema()) {
            close();
            return false;
        }
    } else if (appId != kApplicationId) {
        m_error = QStringLiteral("%1 is not a user rights store").arg(path);
        close();
        return false;
    } else if (version != kSchemaVersion) {
        m_error = QStringLiteral("%1 has an unknown layout (%2)").arg(path).arg(version);
        close();
        return false;
    }
    return true;
}

bool RightsStore::createSchema()
{
    // IMMEDIATE takes the write lock before the count, so two processes opening the same new file
    // cannot both make the tables; the second sees objects and returns true.
    Transaction t(m_db, "BEGIN IMMEDIATE");
    if (!t.begun())
        return failed("create");
    {
        // Another process may have made it meanwhile.
        Statement count(m_db, "SELECT count(*) FROM sqlite_master");
        if (count.step() != StepResult::Row)
            return failed("create");
        if (count.integer(0) != 0)
            return true;
    }
    for (const char *sql : kSchema)
        if (!exec(sql))
            return failed("create");
    // Set in the same transaction as the tables, so a store never has tables without its marks.
    const QByteArray pragmas = QByteArray("PRAGMA application_id = ") + QByteArray::number(kApplicationId)
        + "; PRAGMA user_version = " + QByteArray::number(kSchemaVersion);
    if (!exec(pragmas.constData()) || !t.commit())
        return failed("create");
    return true;
}

void RightsStore::close()
{
    std::lock_guard lock(m_mutex);
    if (m_db) {
        // sqlite3_close_v2 defers the close until any statements still alive are finalized.
        // m_error is left as it is, so lastError still explains a failed open.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path.clear();
}

bool RightsStore::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_db != nullptr;
}

QString RightsStore::path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

QString RightsStore::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool RightsStore::exec(const char *sql)
{
    // false also when no store is open.
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Always false, so callers can write "return failed(...)", and defineRights can write "commit() ||
// failed(...)".
bool RightsStore::failed(const char *what)
{
    m_error = m_db ? QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(m_db)))
                   : QStringLiteral("%1: the store is not open").arg(QLatin1String(what));
    return false;
}

int RightsStore::userCount()
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT count(*) FROM users");
    if (s.step() != StepResult::Row) {
        failed("count users");
        // -1 tells a failed read apart from 0, an empty store.
        return -1;
    }
    return int(s.integer(0));
}

std::vector<UserInfo> RightsStore::users()
{
    std::lock_guard lock(m_mutex);
    std::vector<UserInfo> out;
    Statement s(m_db, "SELECT id, name, is_admin, disabled FROM users ORDER BY name_key, id");
    StepResult rc;
    while ((rc = s.step()) == StepResult::Row)
        out.push_back(UserInfo{s.integer(0), s.text(1), s.integer(2) != 0, s.integer(3) != 0});
    // On a read error the rows read so far are returned and m_error says why.
    if (rc != StepResult::Done)
        failed("list users");
    return out;
}

std::optional<UserInfo> RightsStore::user(qint64 id)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT id, name, is_admin, disabled FROM users WHERE id = ?");
    s.bind(1, id);
    // A missing user and a failed read both give nullopt.
    if (s.step() != StepResult::Row)
        return std::nullopt;
    return UserInfo{s.integer(0), s.text(1), s.integer(2) != 0, s.integer(3) != 0};
}

std::optional<UserInfo> RightsStore::userByKey(const QString &key, QByteArray *hash)
{
    // Takes no lock; callers already hold m_mutex.
    Statement s(m_db, "SELECT id, name, is_admin, disabled, hash FROM users WHERE name_key = ?");
    s.bind(1, key);
    if (s.step() != StepResult::Row)
        return std::nullopt;
    if (hash)
        *hash = s.bytes(4);
    return UserInfo{s.integer(0), s.text(1), s.integer(2) != 0, s.integer(3) != 0};
}

StoreResult RightsStore::checkName(const QString &name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return StoreResult::NameEmpty;
    // The length is counted after trimming, in QString units.
    if (trimmed.size() > kMaxUserNameLength || hasControlCharacters(trimmed))
        return StoreResult::NameInvalid;
    return StoreResult::Ok;
}

StoreResult RightsStore::createFirstAdmin(const QString &name, const Secret &password, qint64 *id)
{
    // firstOnly makes this fail with UsersExist once any user is in the store.
    return insertUser(name, password, true, true, id);
}

StoreResult RightsStore::addUser(const QString &name, const Secret &password, bool admin, qint64 *id)
{
    return insertUser(name, password, admin, false, id);
}

StoreResult RightsStore::insertUser(const QString &name, const Secret &password, bool admin, bool firstOnly,
                                    qint64 *id)
{
    if (const StoreResult r = checkName(name); r != StoreResult::Ok)
        return r;
    QByteArray hash;
    if (const StoreResult r = newHash(password, &hash); r != StoreResult::Ok)
        return r;
    std::lock_guard lock(m_mutex);
    // The displayed name keeps its case and is only trimmed and NFC-composed; the key is the loose
    // form used for lookups.
    const QString display = name.trimmed().normalized(QString::NormalizationForm_C);
    const QString key = nameKey(name);
    // Checks and hashing are done above, before the lock and the write transaction, since hashing
    // is slow.
    Transaction t(m_db, "BEGIN IMMEDIATE");
    if (!t.begun())
        return failure("add user");
    if (firstOnly) {
        Statement count(m_db, "SELECT count(*) FROM users");
        if (count.step() != StepResult::Row)
            return failure("add user");
        if (count.integer(0) != 0)
            return StoreResult::UsersExist;
    }
    // Checked here for a distinct result; the UNIQUE column would refuse the insert anyway.
    if (userByKey(key, nullptr))
        return StoreResult::NameTaken;
    Statement insert(m_db, "INSERT INTO users(name, name_key, hash, is_admin, disabled) VALUES (?, ?, ?, ?, 0)");
    insert.bind(1, display).bind(2, key).bind(3, hash).bind(4, qint64(admin ? 1 : 0));
    if (!insert.run())
        return failure("add user");
    // Read before the commit, while this connection is still the only writer.
    const qint64 newId = sqlite3_last_insert_rowid(m_db);
    if (!t.commit())
        return failure("add user");
    if (id)
        *id = newId;
    return StoreResult::Ok;
}

int RightsStore::otherActiveAdmins(qint64 exceptId)
{
    // Takes no lock; the caller holds m_mutex. -1 on a failed read.
    Statement s(m_db, "SELECT count(*) FROM users WHERE is_admin = 1 AND disabled = 0 AND id <> ?");
    s.bind(1, exceptId);
    return s.step() == StepResult::Row ? int(s.integer(0)) : -1;
}

StoreResult RightsStore::changeUser(qint64 id, const char *what, bool dropsAdmin, const std::function<bool()> &write)
{
    std::lock_guard lock(m_mutex);
    Transaction t(m_db, "BEGIN IMMEDIATE");
    if (!t.begun())
        return failure(what);
    const auto u = user(id);
    if (!u)
        return StoreResult::NotFound;
    // dropsAdmin means the change would leave one fewer active administrator. With active
    // administrators A and B, disabling A counts B (1) and passes; disabling B then counts 0 and
    // returns LastAdmin. A disabled administrator can always be removed.
    if (dropsAdmin && u->admin && !u->disabled) {
        // The last active administrator stays one.
        const int others = otherActiveAdmins(id);
        if (others < 0)
            return failure(what);
        if (others == 0)
            return StoreResult::LastAdmin;
    }
    if (!write() || !t.commit())
        return failure(what);
    return StoreResult::Ok;
}

StoreResult RightsStore::removeUser(qint64 id)
{
    // Removal always counts as dropping an administrator; the user's grants go with it through the
    // cascade.
    return changeUser(id, "remove user", true, [&] {
        Statement del(m_db, "DELETE FROM users WHERE id = ?");
        del.bind(1, id);
        return del.run();
    });
}

StoreResult RightsStore::setDisabled(qint64 id, bool disabled)
{
    // Only disabling is checked; enabling again never is.
    return changeUser(id, "disable user", disabled, [&] {
        Statement upd(m_db, "UPDATE users SET disabled = ? WHERE id = ?");
        upd.bind(1, qint64(disabled ? 1 : 0)).bind(2, id);
        return upd.run();
    });
}

StoreResult RightsStore::setAdmin(qint64 id, bool admin)
{
    // Only taking the flag away is checked; making someone an administrator never is.
    return changeUser(id, "set administrator", !admin, [&] {
        Statement upd(m_db, "UPDATE users SET is_admin = ? WHERE id = ?");
        upd.bind(1, qint64(admin ? 1 : 0)).bind(2, id);
        return upd.run();
    });
}

StoreResult RightsStore::newHash(const Secret &password, QByteArray *hash)
{
    if (const StoreResult r = checkPassword(password); r != StoreResult::Ok)
        return r;
    // Hashed before the caller takes the write lock: it is the slow part.
    *hash = hashPassword(password);
    // hashPassword gives an empty result on failure; the mutex is taken only to set m_error.
    if (!hash->isEmpty())
        return StoreResult::Ok;
    std::lock_guard lock(m_mutex);
    m_error = QStringLiteral("the password could not be hashed");
    return StoreResult::Failed;
}

StoreResult RightsStore::setPassword(qint64 id, const Secret &password)
{
    QByteArray hash;
    if (const StoreResult r = newHash(password, &hash); r != StoreResult::Ok)
        return r;
    std::lock_guard lock(m_mutex);
    // A single UPDATE, so no transaction is needed; an unknown id changes no row and gets
    // NotFound.
    Statement upd(m_db, "UPDATE users SET hash = ? WHERE id = ?");
    upd.bind(1, hash).bind(2, id);
    if (!upd.run())
        return failure("set password");
    return sqlite3_changes(m_db) == 1 ? StoreResult::Ok : StoreResult::NotFound;
}

std::optional<UserInfo> RightsStore::verifyLogin(const QString &name, const Secret &password)
{
    std::optional<UserInfo> found;
    QByteArray hash;
    {
        std::lock_guard lock(m_mutex);
        // An invalid name is never looked up; it, an unknown name and a disabled user all go
        // through verifyDummy and get nullopt.
        if (checkName(name) == StoreResult::Ok)
            found = userByKey(nameKey(name), &hash);
    }
    // The slow comparison runs without holding the store.
    if (!found || found->disabled) {
        verifyDummy(password);
        return std::nullopt;
    }
    if (!verifyPassword(hash, password))
        return std::nullopt;
    if (needsRehash(hash)) {
        // Made under older limits: store it again under the ones in force. A failure here
        // leaves the old, still valid hash.
        const QByteArray fresh = hashPassword(password);
        std::lock_guard lock(m_mutex);
        if (!fresh.isEmpty()) {
            // "hash = ?" writes only if the stored hash is still the one just verified, so a
            // password set meanwhile is not overwritten. The result of run is not checked.
            Statement upd(m_db, "UPDATE users SET hash = ? WHERE id = ? AND hash = ?");
            upd.bind(1, fresh).bind(2, found->id).bind(3, hash);
            upd.run();
        }
    }
    return found;
}

std::optional<qint64> RightsStore::areaId(const QString &app, const QString &area, bool create)
{
    // Takes no lock; callers hold m_mutex. Lookups use keys; a new area stores the trimmed name
    // for display.
    const QString appKey = plainKey(app), areaKey = plainKey(area);
    {
        Statement s(m_db, "SELECT id FROM areas WHERE app_key = ? AND area_key = ?");
        s.bind(1, appKey).bind(2, areaKey);
        if (s.step() == StepResult::Row)
            return s.integer(0);
    }
    // Without create an unknown area gives nullopt, and reads on it give empty results.
    if (!create)
        return std::nullopt;
    Statement insert(m_db, "INSERT INTO areas(app_key, area_key, name) VALUES (?, ?, ?)");
    insert.bind(1, appKey).bind(2, areaKey).bind(3, area.trimmed());
    if (!insert.run())
        return std::nullopt;
    return sqlite3_last_insert_rowid(m_db);
}

bool RightsStore::defineRights(const QString &app, const QString &area, const QStringList &rightNames)
{
    std::lock_guard lock(m_mutex);
    Transaction t(m_db, "BEGIN IMMEDIATE");
    if (!t.begun())
        return failed("define rights");
    const auto id = areaId(app, area, true);
    if (!id)
        return failed("define rights");
    // Every right of the area is unlisted first; those named again get positions back below, the
    // rest keep their grants but stay hidden.
    Statement hide(m_db, "UPDATE rights SET position = NULL WHERE area_id = ?");
    hide.bind(1, *id);
    if (!hide.run())
        return failed("define rights");
    QSet<QString> seen;
    qint64 position = 0;
    for (const QString &raw : rightNames) {
        const QString name = raw.trimmed();
        const QString key = plainKey(name);
        // Blank names and repeats by key are skipped: {"Access", " edit", "EDIT", ""} gives Access
        // at 0 and edit at 1.
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        Statement upsert(m_db,
                         "INSERT INTO rights(area_id, right_key, name, position) VALUES (?, ?, ?, ?) "
                         "ON CONFLICT (area_id, right_key) DO UPDATE SET name = excluded.name, "
                         "position = excluded.position");
        // An existing right takes the latest spelling and its new position; its grants stay.
        upsert.bind(1, *id).bind(2, key).bind(3, name).bind(4, position++);
        if (!upsert.run())
            return failed("define rights");
    }
    return t.commit() || failed("define rights");
}

QStringList RightsStore::rightNames(const QString &app, const QString &area)
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    const auto id = areaId(app, area, false);
    if (!id)
        return out;
    // Only listed rights, in the order last given to defineRights.
    Statement s(m_db, "SELECT name FROM rights WHERE area_id = ? AND position IS NOT NULL ORDER BY position");
    s.bind(1, *id);
    while (s.step() == StepResult::Row)
        out << s.text(0);
    return out;
}

QSet<QString> RightsStore::grantedRights(qint64 userId, const QString &app, const QString &area)
{
    std::lock_guard lock(m_mutex);
    QSet<QString> out;
    const auto id = areaId(app, area, false);
    if (!id)
        return out;
    Statement s(m_db,
                "SELECT r.right_key FROM grants g JOIN rights r ON r.id = g.right_id "
                "WHERE g.user_id = ? AND r.area_id = ?");
    s.bind(1, userId).bind(2, *id);
    // Keys, not display names, and they include rights that are no longer listed.
    while (s.step() == StepResult::Row)
        out.insert(s.text(0));
    return out;
}

StoreResult RightsStore::setGranted(qint64 userId, const QString &app, const QString &area, const QString &right,
                                    bool granted)
{
    std::lock_guard lock(m_mutex);
    Transaction t(m_db, "BEGIN IMMEDIATE");
    if (!t.begun())
        return failure("grant");
    if (!user(userId))
        return StoreResult::NotFound;
    const auto id = areaId(app, area, false);
    if (!id)
        return StoreResult::NotFound;
    // position is not tested, so grants of an unlisted right can still be changed.
    Statement find(m_db, "SELECT id FROM rights WHERE area_id = ? AND right_key = ?");
    find.bind(1, *id).bind(2, plainKey(right));
    if (find.step() != StepResult::Row)
        return StoreResult::NotFound;
    const qint64 rightId = find.integer(0);
    // Granting twice and revoking a grant that is absent both succeed.
    Statement change(m_db, granted ? "INSERT OR IGNORE INTO grants(user_id, right_id) VALUES (?, ?)"
                                   : "DELETE FROM grants WHERE user_id = ? AND right_id = ?");
    change.bind(1, userId).bind(2, rightId);
    if (!change.run() || !t.commit())
        return failure("grant");
    return StoreResult::Ok;
}

} // namespace vsk::rights
