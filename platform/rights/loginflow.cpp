/*
 * Holds the login rules that the dialog calls. login() counts failed tries down from maxTries and
 * locks out when the count reaches zero. createFirstAdmin() works only in setup mode and checks
 * the confirmation before it asks the store. Both return a Step whose state tells the dialog to
 * stay, accept or give up, with a message built by resultText. A successful call keeps the user in
 * m_user.
 */
#include "rights/loginflow.h"

namespace vsk::rights {

QString resultText(StoreResult result, const RightsTexts &texts, const QString &storeError)
{
    switch (result) {
    case StoreResult::Ok: return QString();
    case StoreResult::NameEmpty: return texts.text(QStringLiteral("EnterName"));
    case StoreResult::NameInvalid: return texts.text(QStringLiteral("NameInvalid"));
    case StoreResult::NameTaken: return texts.text(QStringLiteral("NameTaken"));
    case StoreResult::PasswordTooShort:
        // The length limit fills the text's %1 placeholder.
        return texts.text(QStringLiteral("PasswordTooShort")).arg(kMinPasswordLength);
    case StoreResult::PasswordTooLong:
        return texts.text(QStringLiteral("PasswordTooLong")).arg(kMaxPasswordLength);
    case StoreResult::NotFound: return texts.text(QStringLiteral("UserGone"));
    case StoreResult::LastAdmin: return texts.text(QStringLiteral("LastAdmin"));
    case StoreResult::UsersExist: return texts.text(QStringLiteral("UsersExist"));
    // Failed falls through to the store error text, with the store's own message filled in.
    case StoreResult::Failed: break;
    }
    return texts.text(QStringLiteral("StoreError")).arg(storeError);
}

// A maxTries of 0 or less still allows one try.
LoginFlow::LoginFlow(RightsStore &store, const RightsTexts &texts, bool setup, int maxTries)
    : m_store(store), m_texts(texts), m_setup(setup), m_triesLeft(maxTries > 0 ? maxTries : 1)
{
}

LoginFlow::Step LoginFlow::login(const QString &name, const Secret &password)
{
    // Calling login in setup mode, or after a lockout, fails at once without touching the store.
    if (m_setup || m_triesLeft <= 0)
        return {State::Failed, QString()};
    // A blank name neither asks the store nor uses up a try.
    if (name.trimmed().isEmpty())
        return {State::Continue, m_texts.text(QStringLiteral("EnterName"))};
    m_user = m_store.verifyLogin(name, password);
    if (m_user)
        return {State::LoggedIn, QString()};
    // With 3 tries, the first two failures continue with 2 and then 1 try left. The third brings
    // the count to 0 and locks out.
    if (--m_triesLeft <= 0)
        return {State::LockedOut, m_texts.text(QStringLiteral("TooManyTries"))};
    return {State::Continue, m_texts.text(QStringLiteral("LoginFailed")) + QLatin1Char('|')
                                 + m_texts.text(QStringLiteral("TriesLeft")).arg(m_triesLeft)};
}

LoginFlow::Step LoginFlow::createFirstAdmin(const QString &name, const Secret &password, const Secret &confirm)
{
    if (!m_setup)
        return {State::Failed, QString()};
    if (name.trimmed().isEmpty())
        return {State::Continue, m_texts.text(QStringLiteral("EnterName"))};
    // The confirmation is compared byte for byte before the store is asked. A mismatch keeps the
    // dialog open and changes nothing in the store.
    if (password.bytes() != confirm.bytes())
        return {State::Continue, m_texts.text(QStringLiteral("PasswordsDiffer"))};
    qint64 id = 0;
    const StoreResult r = m_store.createFirstAdmin(name, password, &id);
    switch (r) {
    case StoreResult::Ok:
        m_user = m_store.user(id);
        // A user that cannot be read back after a reported success counts as a store failure.
        if (m_user)
            return {State::LoggedIn, QString()};
        return {State::Failed, resultText(StoreResult::Failed, m_texts, m_store.lastError())};
    case StoreResult::UsersExist:
        // Someone else made the first administrator meanwhile: log in as usual.
        m_setup = false;
        return {State::Continue, resultText(r, m_texts, QString())};
    case StoreResult::Failed:
        return {State::Failed, resultText(r, m_texts, m_store.lastError())};
    default:
        // A result from the name or password rules keeps the dialog open and shows its text.
        return {State::Continue, resultText(r, m_texts, QString())};
    }
}

} // namespace vsk::rights
