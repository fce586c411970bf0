#pragma once
// Password hashing for the user-rights store: salted Argon2id through libsodium. Plain passwords
// live only in a Secret, which wipes its bytes when it goes.

#include <QByteArray>
#include <QString>

namespace vsk::rights {

// The UTF-8 bytes of a password, wiped on destruction.
class Secret {
public:
    Secret() = default;
    explicit Secret(const QString &text);
    ~Secret();
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;

    const QByteArray &bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // Length in characters (not bytes), for the length rule.
    qsizetype characters() const { return m_characters; }

private:
    QByteArray m_bytes;
    qsizetype m_characters = 0;
};

// Starts libsodium; safe to call more than once. False when it cannot start.
bool sodiumReady();

// An Argon2id hash string with a fresh salt and the limits in force; empty on failure.
QByteArray hashPassword(const Secret &password);

// True when `password` matches `hash` (constant-time comparison inside libsodium).
bool verifyPassword(const QByteArray &hash, const Secret &password);

// True when `hash` was made with other limits than those in force (or is not Argon2id).
bool needsRehash(const QByteArray &hash);

// Spends about as long as a verification without matching anything, so that an unknown user
// name takes as long to refuse as a wrong password.
void verifyDummy(const Secret &password);

// Tests only: the minimum limits instead of the interactive ones, to keep the tests fast.
void setMinimumHashLimitsForTesting(bool minimum);

} // namespace vsk::rights
