#pragma once
// The user-rights service: who may log in, and what each user may do in the named areas of
// the application. Users, rights and password hashes live in a store file in the program folder;
// the service's settings file and its message files ("Eng.Irf", "Afrik.Irf") lie there too.
//
// Calling order in a process: the set-up calls (ds_InitFileCallback, ds_SetAppName, ds_SetPath,
// ds_SetDefaultFont), then ds_LoginText, ds_UserAllowed, ds_SetLanguage and ds_SetAccess as
// needed, ds_Logout, and ds_CloseTables at the end. The dialogs (ds_LoginText, ds_SetAccess)
// and the messages run on the GUI thread; ds_UserAllowed and ds_Logout may be called from any.
//
// There is no built-in user or password and no way around the login: a store without users asks
// for its first administrator, and every later login needs a user's name and password.

#include <QString>

namespace vsk {

namespace rights {

// The settings file in the program folder and the section the service reads. Keys:
// "Path" (folder of the store; "HERE" or empty: the program folder), "LanguageFile" (message file
// used from the start), "LanguagePath" (folder of the message files; "HERE": the program folder).
inline constexpr char kSettingsFile[] = "Rights.Ini";
inline constexpr char kSettingsSection[] = "Rights";
inline constexpr char kKeyPath[] = "Path";
inline constexpr char kKeyLanguageFile[] = "LanguageFile";
inline constexpr char kKeyLanguagePath[] = "LanguagePath";
inline constexpr char kHere[] = "HERE";

// The store file, in the folder that "Path" names.
inline constexpr char kStoreFile[] = "Rights.db";

// Message keys that callers show through ds_ShowMessage.
inline constexpr char kAccessRestricted[] = "AccessRestricted";

// Longest answer of ds_UserAllowed.
inline constexpr int kRightsTextLength = 252;

// The right every area has when the program has named none: may the user use the area at all.
inline constexpr char kAccessRight[] = "Access";

} // namespace rights

// Starts the service's libraries and arranges for its tables to close when the application ends.
// Call first in every set-up. 1 when ready, 0 when the password library cannot start.
int ds_InitFileCallback();

// The application name under which the areas of later calls are kept. Returns 1.
int ds_SetAppName(const QString &name);

// Folders of the store, the message files and the settings file. An empty text means the
// default: the settings file lies in the current folder at the time of this call (the program
// folder at start), and the store and message files where its "Path" and "LanguagePath" say
// ("HERE": beside it). The three flags are accepted for the callers and change nothing.
// Reads "LanguageFile" from the settings file so the login speaks the last language used.
// Returns 1.
int ds_SetPath(int storeFlag = 1, int languageFlag = 1, int settingsFlag = 1, const QString &storeFolder = QString(),
               const QString &languageFolder = QString(), const QString &settingsFolder = QString());

// Font of the service's dialogs. Size in points, weight 1 to 1000 (400 normal); the other values
// are accepted and unused. Returns 1.
int ds_SetDefaultFont(const QString &name, int size, int weight, int color = 0, int style = 0, int charset = 0);

// Shows the login dialog with `caption` as its title (or, on a store without users, asks for the
// first administrator). `userName` fills in the name field; `note`, when given, is shown above the
// fields. `mode` is accepted for the callers and changes nothing. Returns the login number, or 0
// when cancelled, after too many failed tries (3), or when the store cannot be used.
qint32 ds_LoginText(int mode, const QString &caption, const QString &userName = QString(),
                    const QString &note = QString());

// Answers, for the login's user, one character per right: "1" granted, "0" not. `rightNames`
// lists the rights separated by "|"; empty means the area's rights in the order the program
// named them in ds_SetAccess (just "Access" while it named none), so the first character says
// whether the user may use the area. Administrators hold every right; an unknown or ended login,
// a removed or disabled user, or a store that cannot be read get "0"s. The answer has at most 252
// characters and at least `minLength`, padded with "0". With `showRefusal` non-zero a refused
// first right also shows the "AccessRestricted" message. `reserved` is unused.
QString ds_UserAllowed(qint32 login, const QString &area, const QString &rightNames = QString(), int showRefusal = 0,
                       int reserved = 0, int minLength = 1);

// Shows the service's message for `key` (such as "AccessRestricted") in the current language;
// returns the button pressed.
int ds_ShowMessage(const QString &key);

// The modal editor of rights for `area`: users by the rights listed in `rightNames` (separated by
// "|"; empty entries and blanks ignored; "Access" when none). Only an administrator may open it;
// others get the message "AdminOnly" and 0. Returns 1 when the editor was shown.
int ds_SetAccess(qint32 login, const QString &area, const QString &rightNames);

// Switches the messages and dialog texts to the message file `fileName` ("Eng.Irf",
// "Afrik.Irf"), found in the message folder. 1 when loaded; 0 when it cannot be read, and the
// built-in English texts are used.
int ds_SetLanguage(const QString &fileName);

// Ends the login; 1 when it was active, 0 otherwise (so a second call is harmless).
int ds_Logout(qint32 login);

// Closes the store; a later call that needs it opens it again. Safe to call more than once.
// Returns 1.
int ds_CloseTables();

} // namespace vsk
