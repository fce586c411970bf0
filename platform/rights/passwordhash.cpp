/*
 * Wraps libsodium's Argon2id string hashing. hashPassword makes a hash string with the limits in
 * force, and verifyPassword and needsRehash read such a string back. verifyDummy runs a
 * verification against a hash whose password nobody knows. The limits depend on g_minimumLimits,
 * which is set only through the testing switch.
 */
#include "rights/passwordhash.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <sodium.h>

namespace vsk::rights {

namespace {

std::atomic<bool> g_minimumLimits{false};

unsigned long long opsLimit()
{
    return g_minimumLimits ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
}

size_t memLimit()
{
    return g_minimumLimits ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

bool isArgon2id(const QByteArray &hash)
{
    return hash.startsWith(crypto_pwhash_argon2id_STRPREFIX);
}

} // namespace

// m_characters counts the QString's UTF-16 code units, not UTF-8 bytes.
Secret::Secret(const QString &text) : m_bytes(text.toUtf8()), m_characters(text.size()) {}

Secret::~Secret()
{
    // sodium_memzero zeroes the buffer in a way the compiler keeps, so the password does not
    // linger in freed memory.
    if (!m_bytes.isEmpty())
        sodium_memzero(m_bytes.data(), size_t(m_bytes.size()));
}

bool sodiumReady()
{
    // The static runs sodium_init once, on the first call, and keeps its result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray hashPassword(const Secret &password)
{
    if (!sodiumReady())
        return QByteArray();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.bytes().constData(),
                          static_cast<unsigned long long>(password.bytes().size()), opsLimit(), memLimit())
        != 0)
        return QByteArray();
    QByteArray hash(out);
    sodium_memzero(out, sizeof out);
    // Only an Argon2id string is returned; anything else counts as a failure.
    return isArgon2id(hash) ? hash : QByteArray();
}

bool verifyPassword(const QByteArray &hash, const Secret &password)
{
    // The hash must fit into the fixed buffer together with a terminating zero. A string that does
    // not fit fails here without reaching libsodium.
    if (!sodiumReady() || !isArgon2id(hash) || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    // The buffer is zero-initialised, so the copy ends with a terminating zero.
    char stored[crypto_pwhash_STRBYTES] = {};
    memcpy(stored, hash.constData(), size_t(hash.size()));
    return crypto_pwhash_str_verify(stored, password.bytes().constData(),
                                    static_cast<unsigned long long>(password.bytes().size()))
        == 0;
}

bool needsRehash(const QByteArray &hash)
{
    if (!isArgon2id(hash) || hash.size() >= crypto_pwhash_STRBYTES)
        return true;
    char stored[crypto_pwhash_STRBYTES] = {};
    memcpy(stored, hash.constData(), size_t(hash.size()));
    // A nonzero result means other parameters, or a string that libsodium cannot read.
    return crypto_pwhash_str_needs_rehash(stored, opsLimit(), memLimit()) != 0;
}

void verifyDummy(const Secret &password)
{
    // One hash of random bytes per set of limits; nobody knows its password.
    static std::mutex mutex;
    static QByteArray dummy;
    static bool dummyMinimum = false;
    QByteArray hash;
    {
        std::lock_guard lock(mutex);
        // The dummy is rebuilt when the limits change, so verifying it costs as much as a real
        // hash made with the limits now in force.
        if (dummy.isEmpty() || dummyMinimum != g_minimumLimits) {
            if (!sodiumReady())
                return;
            unsigned char random[32];
            randombytes_buf(random, sizeof random);
            const QString text = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random),
                                                                sizeof random).toHex());
            dummy = hashPassword(Secret(text));
            dummyMinimum = g_minimumLimits;
        }
        // The hash is copied under the lock and verified outside it, so concurrent callers do not
        // wait on each other's hashing.
        hash = dummy;
    }
    verifyPassword(hash, password);
}

void setMinimumHashLimitsForTesting(bool minimum)
{
    g_minimumLimits = minimum;
}

} // namespace vsk::rights
