#pragma once
// What the login dialog decides, without the dialog: tries counted per dialog, the first
// administrator made only while the store has no user.

#include "rights/rightsstore.h"
#include "rights/rightstexts.h"

#include <optional>

namespace vsk::rights {

inline constexpr int kLoginTries = 3; // failed tries one login dialog allows

// The user's text for a store result (empty for Ok).
QString resultText(StoreResult result, const RightsTexts &texts, const QString &storeError);

class LoginFlow {
public:
    enum class State {
        Continue,  // stay in the dialog; message says why
        LoggedIn,  // user() holds the user
        LockedOut, // too many failed tries: the login fails
        Failed,    // the store failed: the login fails
    };
    struct Step {
        State state = State::Continue;
        QString message;
    };

    // `setup`: the store has no user, so the first administrator is asked for.
    LoginFlow(RightsStore &store, const RightsTexts &texts, bool setup, int maxTries = kLoginTries);

    bool setupMode() const { return m_setup; }
    int triesLeft() const { return m_triesLeft; }
    const std::optional<UserInfo> &user() const { return m_user; }

    Step login(const QString &name, const Secret &password);
    Step createFirstAdmin(const QString &name, const Secret &password, const Secret &confirm);

private:
    RightsStore &m_store;
    const RightsTexts &m_texts;
    bool m_setup;
    int m_triesLeft;
    std::optional<UserInfo> m_user;
};

} // namespace vsk::rights
