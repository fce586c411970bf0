/*
 * Messages come from two sources: a built-in English table and the overrides that load() reads
 * from a file. text() tries the loaded override first and falls back to builtIn(), which in turn
 * falls back to the key itself. Every key is case-folded on both sides, so "caption" and "Caption"
 * name the same message. load() clears first, so a failed load leaves only the built-in English in
 * force.
 */
#include "rights/rightstexts.h"

#include <QFile>

namespace vsk::rights {

namespace {

// Generous for a message file; anything bigger is not one.
constexpr qint64 kMaxFileSize = 256 * 1024;

struct BuiltIn {
    const char *key;
    const char *text;
};

// keys() returns these keys in exactly this order and spelling.
constexpr BuiltIn kEnglish[] = {
    {"Caption", "User Rights"},
    {"AccessRestricted", "You do not have access to this part of the program."},
    {"AdminOnly", "Only an administrator may change the access rights."},
    {"LoginTitle", "Login"},
    {"UserName", "User name"},
    {"Password", "Password"},
    {"ConfirmPassword", "Repeat password"},
    {"OK", "OK"},
    {"Cancel", "Cancel"},
    {"FirstAdmin", "There are no users yet.|Enter the name and password of the first administrator."},
    {"EnterName", "Enter a user name."},
    {"NameInvalid", "A user name holds at most 64 characters and no control characters."},
    {"NameTaken", "A user with that name already exists."},
    {"NameTooLong", "A user name holds at most %1 characters. What went past that was not taken."},
    {"PasswordTooShort", "A password needs at least %1 characters."},
    {"PasswordTooLong", "A password holds at most %1 characters."},
    {"PasswordsDiffer", "The two passwords differ."},
    {"UsersExist", "Another user was set up meanwhile. Log in with that user's name and password."},
    {"LoginFailed", "Unknown user name or wrong password."},
    {"TriesLeft", "%1 tries left."},
    {"TooManyTries", "Too many failed tries. The login has ended."},
    {"StoreError", "The user rights store cannot be used.|%1"},
    {"EditorTitle", "Access Rights - %1"},
    {"User", "User"},
    {"Administrator", "Administrator"},
    {"Disabled", "Disabled"},
    {"Access", "Access"},
    {"NewUser", "User details"},
    {"AddUser", "&Add user"},
    {"RemoveUser", "&Remove user"},
    {"SetPassword", "&Set password"},
    {"Close", "&Close"},
    {"SelectUser", "Select a user first."},
    {"ConfirmRemove", "Remove the user %1?"},
    {"LastAdmin", "The last administrator cannot be removed, disabled or made an ordinary user."},
    {"UserGone", "That user no longer exists."},
    {"PasswordSet", "The password of %1 has been changed."},
};

const QHash<QString, QString> &englishTable()
{
    // Built once, on the first call; C++ guarantees that initialising a function-local static
    // happens only once, even across threads.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto &e : kEnglish)
            t.insert(QString::fromLatin1(e.key).toCaseFolded(), QString::fromUtf8(e.text));
        return t;
    }();
    return table;
}

} // namespace

bool RightsTexts::load(const QString &path)
{
    clear();
    QFile file(path);
    // The size is checked before opening, so an oversized file is refused without being read; an
    // empty path is refused outright.
    if (path.isEmpty() || file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return false;
    // The file could grow after the size check, so at most one byte past the limit is read, and
    // the next check refuses the file if that byte arrived.
    const QByteArray data = file.read(kMaxFileSize + 1);
    if (data.size() > kMaxFileSize)
        return false;
    QString content = QString::fromUtf8(data);
    // Drops a UTF-8 byte order mark so that it does not become part of the first key.
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);
    // Splitting on '\n' alone still handles CRLF files, because trimmed() removes the trailing
    // '\r'.
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // -1 means there is no "=", and 0 means an empty key (the line starts with "="); both
        // kinds of line are skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toCaseFolded();
        // When a key appears twice in the file, the first occurrence wins and later ones are
        // ignored.
        if (!m_texts.contains(key))
            m_texts.insert(key, line.mid(eq + 1).trimmed());
    }
    // Only a successful load records the file name; every failure path leaves it empty through
    // clear().
    m_file = path;
    return true;
}

void RightsTexts::clear()
{
    m_texts.clear();
    m_file.clear();
}

QString RightsTexts::text(const QString &key) const
{
    const QString k = key.toCaseFolded();
    const auto it = m_texts.constFind(k);
    // An override with empty text, as in "Caption=", falls back to English instead of blanking the
    // message.
    if (it != m_texts.constEnd() && !it->isEmpty())
        return *it;
    return builtIn(key);
}

QString RightsTexts::builtIn(const QString &key)
{
    const auto &table = englishTable();
    const auto it = table.constFind(key.toCaseFolded());
    // An unknown key comes back unchanged, so a missing message shows its key instead of an empty
    // string.
    return it != table.constEnd() ? *it : key;
}

QStringList RightsTexts::keys()
{
    QStringList out;
    for (const auto &e : kEnglish)
        out << QString::fromLatin1(e.key);
    return out;
}

} // namespace vsk::rights
