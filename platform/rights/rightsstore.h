#pragma once
// The user-rights store: users, areas, right names and grants in one SQLite file that only its
// owner may read. No widgets here; the login dialog and the rights editor work through this class.

#include "rights/passwordhash.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

namespace vsk::rights {

inline constexpr int kMinPasswordLength = 8;   // characters
inline constexpr int kMaxPasswordLength = 256; // characters
inline constexpr int kMaxUserNameLength = 64;  // characters

struct UserInfo {
    qint64 id = 0;
    QString name;
    bool admin = false;
    bool disabled = false;
};

enum class StoreResult {
    Ok,
    NameEmpty,        // no usable user name
    NameInvalid,      // control characters or too long
    NameTaken,        // another user has the name (case ignored)
    PasswordTooShort,
    PasswordTooLong,
    NotFound,         // no such user
    LastAdmin,        // the change would leave no active administrator
    UsersExist,       // the first administrator was already made
    Failed,           // the store could not do it; see lastError()
};

// The form in which two names (of users, areas or rights) compare: trimmed, composed, case-folded.
QString nameKey(const QString &name);
// Checks a password against the length rules.
StoreResult checkPassword(const Secret &password);

class RightsStore {
public:
    RightsStore() = default;
    ~RightsStore();
    RightsStore(const RightsStore &) = delete;
    RightsStore &operator=(const RightsStore &) = delete;

    // Opens (or creates) the store file; a file that is not a rights store is refused and left
    // untouched. The file is made readable and writable by its owner only.
    bool open(const QString &path);
    void close();
    bool isOpen() const;
    QString path() const;
    QString lastError() const;

    // Number of users, -1 on failure.
    int userCount();
    std::vector<UserInfo> users();
    std::optional<UserInfo> user(qint64 id);

    // Makes the first administrator, only while the store has no user at all.
    StoreResult createFirstAdmin(const QString &name, const Secret &password, qint64 *id = nullptr);
    StoreResult addUser(const QString &name, const Secret &password, bool admin, qint64 *id = nullptr);
    StoreResult removeUser(qint64 id);
    StoreResult setDisabled(qint64 id, bool disabled);
    StoreResult setAdmin(qint64 id, bool admin);
    StoreResult setPassword(qint64 id, const Secret &password);

    // The enabled user whose name and password match; nothing otherwise (an unknown name, a
    // disabled user and a wrong password look alike and take about as long).
    std::optional<UserInfo> verifyLogin(const QString &name, const Secret &password);

    // Rights of an area of an application: the list of right names, in order. Names not in a new
    // list are kept hidden with their grants, so a shorter list loses nothing.
    bool defineRights(const QString &app, const QString &area, const QStringList &rightNames);
    // The listed right names of the area (empty when the area is unknown).
    QStringList rightNames(const QString &app, const QString &area);
    // Right names (case-folded) granted to the user in the area.
    QSet<QString> grantedRights(qint64 userId, const QString &app, const QString &area);
    StoreResult setGranted(qint64 userId, const QString &app, const QString &area, const QString &right,
                           bool granted);

private:
    bool exec(const char *sql);
    bool createSchema();
    bool failed(const char *what);
    StoreResult failure(const char *what) { failed(what); return StoreResult::Failed; }
    StoreResult checkName(const QString &name) const;
    // The hash to store for a new password, once it is within the lengths allowed.
    StoreResult newHash(const Secret &password, QByteArray *hash);
    StoreResult insertUser(const QString &name, const Secret &password, bool admin, bool firstOnly,
                           qint64 *id);
    // Active administrators other than `exceptId`, -1 on failure.
    int otherActiveAdmins(qint64 exceptId);
    // Runs `write` on user `id` in one transaction; when the change takes away the user's
    // administration (`dropsAdmin`) it is refused if no other active administrator is left.
    StoreResult changeUser(qint64 id, const char *what, bool dropsAdmin, const std::function<bool()> &write);
    std::optional<qint64> areaId(const QString &app, const QString &area, bool create);
    std::optional<UserInfo> userByKey(const QString &key, QByteArray *hash);

    mutable std::recursive_mutex m_mutex;
    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_error;
};

} // namespace vsk::rights
