/*
 * Implements the ds_ entry points of the user-rights service over one process-wide Service:
 * folders, language texts, font, login sessions and the RightsStore. The configuration calls only
 * change Service fields under its mutex. The store opens lazily through ensureStore, at the path
 * the settings give. ds_LoginText runs the login dialog and hands out a session number.
 * ds_UserAllowed turns a session into one '1' or '0' per right. ds_SetAccess opens the rights
 * editor for an administrator. The helpers whose names end in Locked expect the mutex to be held.
 */
#include "rights/rights.h"

#include "ini/inifile.h"
#include "messages/messages.h"
#include "rights/logindialog.h"
#include "rights/loginflow.h"
#include "rights/rightseditor.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QThread>
#include <map>
#include <mutex>
#include <optional>

namespace vsk {

using namespace rights;

namespace {

struct Session {
    qint64 userId = 0;
};

// The process's one service state.
struct Service {
    std::mutex mutex; // guards everything but the store, which guards itself
    QString appName;
    QString settingsFolder; // empty until ds_SetPath: the current folder then
    QString storeFolder;    // explicit folders from ds_SetPath; empty: from the settings
    QString languageFolder;
    std::optional<QFont> font;
    RightsTexts texts;
    std::map<qint32, Session> sessions;
    qint32 lastLogin = 0;
    RightsStore store;
};

Service &service()
{
    // As a function-local static, the Service is built on first use.
    static Service s;
    return s;
}

QString settingsFolderLocked(const Service &s)
{
    // Before ds_SetPath, the settings follow the current folder, wherever it is when the call is
    // made.
    return s.settingsFolder.isEmpty() ? QDir::currentPath() : s.settingsFolder;
}

QString settingsFileLocked(const Service &s)
{
    return QDir(settingsFolderLocked(s)).filePath(QLatin1String(kSettingsFile));
}

// A folder named in the settings file: "HERE" or empty is the settings file's own folder.
QString folderFromSettingsLocked(const Service &s, const QString &explicitFolder, const char *key)
{
    if (!explicitFolder.isEmpty())
        return explicitFolder;
    const QString base = settingsFolderLocked(s);
    QString value = profileString(settingsFileLocked(s), QLatin1String(kSettingsSection), QLatin1String(key),
                                  QLatin1String(kHere))
                        .trimmed();
    // Example: "Data\Rights" with the settings folder /app becomes /app/Data/Rights. An absolute
    // value is kept, only cleaned.
    if (value.isEmpty() || value.compare(QLatin1String(kHere), Qt::CaseInsensitive) == 0)
        return base;
    value.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(base).absoluteFilePath(value));
}

QString storePathLocked(const Service &s)
{
    const QString folder = folderFromSettingsLocked(s, s.storeFolder, kKeyPath);
    return resolveFileNoCase(QDir(folder).filePath(QLatin1String(kStoreFile)));
}

bool loadLanguageLocked(Service &s, const QString &fileName)
{
    const QString name = fileName.trimmed();
    // An empty file name clears the texts and reports failure.
    if (name.isEmpty()) {
        s.texts.clear();
        return false;
    }
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A relative name is taken from the language folder, which is either explicit or comes from
    // the settings file.
    if (QFileInfo(path).isRelative())
        path = QDir(folderFromSettingsLocked(s, s.languageFolder, kKeyLanguagePath)).filePath(path);
    return s.texts.load(resolveFileNoCase(path));
}

QString absoluteFolder(const QString &folder)
{
    // An empty folder stays empty, so the caller falls back to the settings file. Otherwise
    // backslashes become slashes and a relative folder is made absolute against the current
    // folder.
    if (folder.trimmed().isEmpty())
        return QString();
    QString f = folder.trimmed();
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(f).absolutePath());
}

bool onGuiThread()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // This is true only with a QApplication, and only on its thread. Entry points that show
    // dialogs return 0 anywhere else.
    return app && QThread::currentThread() == app->thread();
}

RightsTexts textsCopy()
{
    Service &s = service();
    std::lock_guard lock(s.mutex);
    // The texts are returned as a copy so that dialogs can use them after the lock is released,
    // even if another thread reloads them.
    return s.texts;
}

void showStoreError(const RightsTexts &texts, const QString &error)
{
    vsk::message(texts.text(QStringLiteral("StoreError")).arg(error), texts.text(QStringLiteral("Caption")),
                 Icon::Exclamation);
}

// Opens the store at the path in force (again, when the path changed). Empty on success, else the
// reason.
QString ensureStore()
{
    Service &s = service();
    QString path;
    {
        std::lock_guard lock(s.mutex);
        // Only the path is read under the lock. Opening is left to the store, which guards itself.
        path = storePathLocked(s);
    }
    if (!sodiumReady())
        return QStringLiteral("the password library cannot start");
    // An open store at the same path is reused; a changed path opens the store there.
    if (s.store.isOpen() && s.store.path() == path)
        return QString();
    if (!s.store.open(path))
        return s.store.lastError();
    return QString();
}

std::optional<Session> session(qint32 login)
{
    Service &s = service();
    std::lock_guard lock(s.mutex);
    const auto it = s.sessions.find(login);
    // Login 0 is refused even if the map held it.
    if (login == 0 || it == s.sessions.end())
        return std::nullopt;
    return it->second;
}

QString appName()
{
    Service &s = service();
    std::lock_guard lock(s.mutex);
    return s.appName;
}

QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

void applyFont(QWidget &w)
{
    Service &s = service();
    std::lock_guard lock(s.mutex);
    if (s.font)
        w.setFont(*s.font);
}

QStringList splitNames(const QString &list)
{
    QStringList out;
    // Example: "Read| Write |" gives "Read" and "Write". Empty names in the middle are kept, so
    // that each position still matches a character of the answer.
    for (const QString &part : list.split(QLatin1Char('|')))
        out << part.trimmed();
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

void closeAtExit()
{
    service().store.close();
}

} // namespace

int ds_InitFileCallback()
{
    static std::once_flag registered;
    // qAddPostRoutine closes the store when the application object goes away, and call_once
    // registers that only once.
    std::call_once(registered, [] { qAddPostRoutine(closeAtExit); });
    return sodiumReady() ? 1 : 0;
}

int ds_SetAppName(const QString &name)
{
    Service &s = service();
    std::lock_guard lock(s.mutex);
    s.appName = name.trimmed();
    return 1;
}

int ds_SetPath(int, int, int, const QString &storeFolder, const QString &languageFolder,
               const QString &settingsFolder)
{
    Service &s = service();
    std::lock_guard lock(s.mutex);
    s.storeFolder = absoluteFolder(storeFolder);
    s.languageFolder = absoluteFolder(languageFolder);
    // Fixed now: the current folder moves to the data folder later.
    s.settingsFolder = settingsFolder.trimmed().isEmpty() ? QDir::currentPath() : absoluteFolder(settingsFolder);
    // The language file named in the settings is loaded now, against the new folders.
    const QString language = profileString(settingsFileLocked(s), QLatin1String(kSettingsSection),
                                           QLatin1String(kKeyLanguageFile), QStringLiteral("Eng.Irf"));
    loadLanguageLocked(s, language);
    // The store opens at the new place when next needed.
    return 1;
}

int ds_SetDefaultFont(const QString &name, int size, int weight, int, int, int)
{
    QFont font(name.trimmed());
    if (size > 0)
        font.setPointSize(size);
    // The weight is bounded to the 1..1000 range of QFont::Weight.
    if (weight > 0)
        font.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    Service &s = service();
    std::lock_guard lock(s.mutex);
    s.font = font;
    return 1;
}

qint32 ds_LoginText(int, const QString &caption, const QString &userName, const QString &note)
{
    if (!onGuiThread())
        return 0;
    const RightsTexts texts = textsCopy();
    if (const QString error = ensureStore(); !error.isEmpty()) {
        showStoreError(texts, error);
        return 0;
    }
    Service &s = service();
    // A negative count is a store error. Zero users puts the flow into setup mode so that the
    // first administrator is created.
    const int users = s.store.userCount();
    if (users < 0) {
        showStoreError(texts, s.store.lastError());
        return 0;
    }
    LoginFlow flow(s.store, texts, users == 0);
    const QString title = caption.trimmed().isEmpty() ? texts.text(QStringLiteral("LoginTitle")) : caption.trimmed();
    LoginDialog dialog(flow, texts, title, userName, note, dialogParent());
    applyFont(dialog);
    // Besides an accepted dialog, the flow must hold a user.
    if (dialog.exec() != QDialog::Accepted || !flow.user())
        return 0;

    std::lock_guard lock(s.mutex);
    // Numbers are never handed out twice in a process, and never 0.
    qint32 login = s.lastLogin;
    do {
        // After the largest qint32 the count wraps to 1, and numbers still in use are skipped.
        login = login >= std::numeric_limits<qint32>::max() ? 1 : login + 1;
    } while (s.sessions.count(login));
    s.lastLogin = login;
    s.sessions[login] = Session{flow.user()->id};
    return login;
}

QString ds_UserAllowed(qint32 login, const QString &area, const QString &rightNames, int showRefusal, int,
                       int minLength)
{
    QString answer;
    const auto active = session(login);
    std::optional<UserInfo> user;
    // With no session, or a store that cannot open, user stays empty and every right comes out
    // '0'.
    if (active && ensureStore().isEmpty())
        user = service().store.user(active->userId);
    const QString app = appName();
    QStringList names = splitNames(rightNames);
    // When no names are given, the rights defined for this application and area are checked, in
    // the store's order.
    if (names.isEmpty() && user)
        names = service().store.rightNames(app, area);
    // If there are still no names, only the access right is checked.
    if (names.isEmpty())
        names << QLatin1String(kAccessRight);
    if (user && !user->disabled) {
        // An administrator holds every right, so the granted set is not read.
        const QSet<QString> granted =
            user->admin ? QSet<QString>() : service().store.grantedRights(user->id, app, area);
        for (const QString &name : names)
            answer += QLatin1Char(!name.isEmpty() && (user->admin || granted.contains(nameKey(name))) ? '1' : '0');
    }
    answer.truncate(kRightsTextLength);
    // Example: minLength 4 with the two rights "10" pads the answer to "1000". A minLength of 0
    // still gives one character, so answer.at(0) below exists.
    const int wanted = qBound(1, minLength, kRightsTextLength);
    if (answer.size() < wanted)
        answer += QString(wanted - answer.size(), QLatin1Char('0'));
    // The refusal message depends only on the first right.
    if (showRefusal && answer.at(0) != QLatin1Char('1'))
        ds_ShowMessage(QLatin1String(kAccessRestricted));
    return answer;
}

int ds_ShowMessage(const QString &key)
{
    const RightsTexts texts = textsCopy();
    return vsk::message(texts.text(key), texts.text(QStringLiteral("Caption")), Icon::Exclamation);
}

int ds_SetAccess(qint32 login, const QString &area, const QString &rightNames)
{
    if (!onGuiThread())
        return 0;
    const RightsTexts texts = textsCopy();
    const auto active = session(login);
    if (!active) {
        ds_ShowMessage(QStringLiteral("AdminOnly"));
        return 0;
    }
    if (const QString error = ensureStore(); !error.isEmpty()) {
        showStoreError(texts, error);
        return 0;
    }
    Service &s = service();
    const auto user = s.store.user(active->userId);
    if (!user || !user->admin || user->disabled) {
        ds_ShowMessage(QStringLiteral("AdminOnly"));
        return 0;
    }
    const QString app = appName();
    QStringList names = splitNames(rightNames);
    // Here empty names are dropped, unlike in ds_UserAllowed, before they are defined in the
    // store.
    names.removeAll(QString());
    if (names.isEmpty())
        names << QLatin1String(kAccessRight);
    if (!s.store.defineRights(app, area, names)) {
        showStoreError(texts, s.store.lastError());
        return 0;
    }
    // The editor receives the list the store holds after defineRights, not the caller's list.
    RightsEditor editor(s.store, texts, app, area, s.store.rightNames(app, area), dialogParent());
    applyFont(editor);
    editor.exec();
    return 1;
}

int ds_SetLanguage(const QString &fileName)
{
    Service &s = service();
    std::lock_guard lock(s.mutex);
    return loadLanguageLocked(s, fileName) ? 1 : 0;
}

int ds_Logout(qint32 login)
{
    Service &s = service();
    std::lock_guard lock(s.mutex);
    // Returns 1 only when the number belonged to a session.
    return s.sessions.erase(login) ? 1 : 0;
}

int ds_CloseTables()
{
    service().store.close();
    return 1;
}

} // namespace vsk
