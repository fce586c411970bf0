/*
 * Encrypts a finished package under a password and wraps the result in a compound file, and makes
 * the salted, spun password hash used by protection elements. encryptPackage draws random salts
 * and keys, then encrypts the package in 4096-byte segments under a random data key. It derives
 * keys from the spun password hash to encrypt a verifier, the verifier's hash and the data key,
 * and adds an HMAC over the encrypted stream. It then writes the data-space streams, an
 * EncryptionInfo stream (an 8-byte header and XML with base64 values) and the EncryptedPackage
 * stream. Every helper returns an empty QByteArray on failure, so each step's emptiness is checked
 * before anything is written.
 */
#include "office/officecrypt.h"

#include "office/compoundfile.h"

#include <QtEndian>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

namespace vsk::office {

namespace {

constexpr int SaltSize = 16;
constexpr int BlockSize = 16; // AES
constexpr int KeyBytes = 32;  // AES-256
constexpr int HashSize = 64;  // SHA-512
// The package is encrypted in pieces of this many bytes; each piece restarts CBC with its own IV.
constexpr int SegmentSize = 4096;

// The fixed block keys by which each use of the password or data key gets its own key or IV.
constexpr std::array<unsigned char, 8> VerifierInputBlock{0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr std::array<unsigned char, 8> VerifierValueBlock{0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr std::array<unsigned char, 8> KeyValueBlock{0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
constexpr std::array<unsigned char, 8> HmacKeyBlock{0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
constexpr std::array<unsigned char, 8> HmacValueBlock{0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};

// Copies an 8-byte block key into a QByteArray so it can be appended to a hash or salt.
QByteArray bytes(const std::array<unsigned char, 8> &block)
{
    return QByteArray(reinterpret_cast<const char *>(block.data()), qsizetype(block.size()));
}

// Four-byte little-endian form; for example 1 gives 01 00 00 00.
QByteArray le32(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

// An empty result marks failure, so callers detect it with isEmpty.
QByteArray sha512(const QByteArray &data)
{
    QByteArray out(HashSize, '\0');
    unsigned int size = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &size,
                    EVP_sha512(), nullptr)
        || size != HashSize)
        return {};
    return out;
}

// Returns empty when the generator fails; encryptPackage and passwordHash treat that as no
// randomness.
QByteArray randomBytes(int count)
{
    QByteArray out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        return {};
    return out;
}

// Two bytes per UTF-16 unit, low byte first, so "ab" gives 61 00 62 00; characters outside the
// basic plane stay as their two surrogate units.
QByteArray utf16le(const QString &text)
{
    QByteArray out(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian(text.at(i).unicode(), out.data() + 2 * i);
    return out;
}

// The iterated password hash; `prepend` puts the iteration number before the previous hash (as
// encryption does), else after it (as the protection elements do).
QByteArray spunHash(const QByteArray &salt, const QString &password, int spinCount, bool prepend)
{
    // The first round hashes the salt followed by the password's UTF-16LE bytes.
    QByteArray hash = sha512(salt + utf16le(password));
    const EVP_MD *md = EVP_sha512();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (hash.isEmpty() || !ctx)
        return {};
    // h points into hash's own 64-byte buffer; each round's digest overwrites it in place, so
    // every round feeds on the previous one.
    auto *h = reinterpret_cast<unsigned char *>(hash.data());
    // The counter runs from 0 to spinCount - 1; a spinCount of zero leaves the first hash as the
    // result.
    for (int i = 0; i < spinCount; ++i) {
        unsigned char counter[4];
        qToLittleEndian(quint32(i), counter);
        unsigned int size = 0;
        if (!EVP_DigestInit_ex(ctx.get(), md, nullptr)
            || (prepend && !EVP_DigestUpdate(ctx.get(), counter, 4))
            || !EVP_DigestUpdate(ctx.get(), h, HashSize)
            || (!prepend && !EVP_DigestUpdate(ctx.get(), counter, 4))
            || !EVP_DigestFinal_ex(ctx.get(), h, &size))
            return {};
    }
    return hash;
}

// AES-256-CBC without padding; `data` is a whole number of blocks.
QByteArray aesEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(data.size(), '\0');
    int written = 0;
    int last = 0;
    // Wrong key or IV sizes, or data that is not whole blocks, give an empty result. With padding
    // off the output is exactly as long as the input, which the final length check confirms.
    if (!ctx || key.size() != KeyBytes || iv.size() != BlockSize || data.size() % BlockSize != 0
        || !EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                               reinterpret_cast<const unsigned char *>(key.constData()),
                               reinterpret_cast<const unsigned char *>(iv.constData()))
        || !EVP_CIPHER_CTX_set_padding(ctx.get(), 0)
        || !EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                              reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()))
        || !EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &last)
        || written + last != data.size())
        return {};
    return out;
}

// Pads with zeros to the next multiple of 16: a 100-byte segment has rest 4 and gains 12 bytes to
// make 112. Empty data stays empty.
QByteArray padded(QByteArray data)
{
    if (const qsizetype rest = data.size() % BlockSize)
        data.append(BlockSize - rest, '\0');
    return data;
}

// A key for one use: the spun hash with the use's block key, cut to the key's length.
QByteArray useKey(const QByteArray &spun, const std::array<unsigned char, 8> &block)
{
    // If either hash failed, left() of an empty array is empty, so the later key-size check in
    // aesEncrypt catches it.
    return sha512(spun + bytes(block)).left(KeyBytes);
}

// An IV for one use of the data key: the hash of the data salt and the use's block, cut.
QByteArray useIv(const QByteArray &salt, const QByteArray &block)
{
    return sha512(salt + block).left(BlockSize);
}

QByteArray hmacSha512(const QByteArray &key, const QByteArray &data)
{
    QByteArray out(HashSize, '\0');
    unsigned int size = 0;
    if (!HMAC(EVP_sha512(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(data.constData()),
              size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &size)
        || size != HashSize)
        return {};
    return out;
}

// A length-prefixed UTF-16 text, padded to four bytes, as the data-space streams hold them.
QByteArray lengthPrefixed(const QString &text)
{
    // The length prefix counts the text's bytes and excludes the padding: "abc" has 6 bytes,
    // giving 4 + 6 = 10 bytes, padded to 12.
    const QByteArray chars = utf16le(text);
    QByteArray out = le32(quint32(chars.size())) + chars;
    if (const qsizetype rest = out.size() % 4)
        out.append(4 - rest, '\0');
    return out;
}

QByteArray versions() // reader, updater and writer version, each 1.0
{
    return le32(1) + le32(1) + le32(1);
}

// The data-space streams that tell a reader the package went through the encryption transform.
std::vector<CompoundStream> dataSpaces()
{
    // The names begin with the character 0x06, as does the Primary stream below.
    const QString prefix = QStringLiteral("\x06") + QStringLiteral("DataSpaces/");
    const QByteArray version = lengthPrefixed(QStringLiteral("Microsoft.Container.DataSpaces")) + versions();

    const QByteArray entry = le32(1) + le32(0) + lengthPrefixed(QStringLiteral("EncryptedPackage"))
                             + lengthPrefixed(QStringLiteral("StrongEncryptionDataSpace"));
    // The first two fields are 8 and 1; the entry's length field counts its own four bytes plus
    // the entry.
    const QByteArray map = le32(8) + le32(1) + le32(quint32(entry.size() + 4)) + entry;

    const QByteArray definition = le32(8) + le32(1) + lengthPrefixed(QStringLiteral("StrongEncryptionTransform"));

    const QByteArray transformId = lengthPrefixed(QStringLiteral("{FF9A3F03-56EF-4613-BDD5-5A41C1D07246}"));
    // The leading field is 8 plus the byte length of the length-prefixed id.
    const QByteArray primary = le32(quint32(8 + transformId.size())) + le32(1) + transformId
                               + lengthPrefixed(QStringLiteral("Microsoft.Container.EncryptionTransform")) + versions()
                               + le32(0) /* no encryption name */ + le32(0) + le32(0) + le32(4);
    return {
        {prefix + QStringLiteral("Version"), version},
        {prefix + QStringLiteral("DataSpaceMap"), map},
        {prefix + QStringLiteral("DataSpaceInfo/StrongEncryptionDataSpace"), definition},
        {prefix + QStringLiteral("TransformInfo/StrongEncryptionTransform/") + QStringLiteral("\x06") + QStringLiteral("Primary"),
         primary},
    };
}

QByteArray b64(const QByteArray &data)
{
    return data.toBase64();
}

} // namespace

QByteArray encryptPackage(const QByteArray &package, const QString &password, QString *error)
{
    // Sets the error text when a pointer was given and returns an empty array, which the caller
    // reads as failure.
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    // An empty password is refused before any random bytes are drawn.
    if (password.isEmpty())
        return failed(QStringLiteral("No password to encrypt the file with"));

    // The salts and verifier are 16 bytes, the data key 32 and the HMAC key 64, all whole AES
    // blocks, so none of them needs padding when encrypted.
    const QByteArray keySalt = randomBytes(SaltSize);      // the data key's salt
    const QByteArray passwordSalt = randomBytes(SaltSize); // the password's salt
    const QByteArray secretKey = randomBytes(KeyBytes);
    const QByteArray verifier = randomBytes(SaltSize);
    const QByteArray hmacKey = randomBytes(HashSize);
    if (keySalt.isEmpty() || passwordSalt.isEmpty() || secretKey.isEmpty() || verifier.isEmpty() || hmacKey.isEmpty())
        return failed(QStringLiteral("No random numbers for the encryption"));

    // The package in segments, each with its own IV from the data salt and its number.
    QByteArray encrypted(8, '\0');
    qToLittleEndian(quint64(package.size()), encrypted.data());
    // A 10000-byte package gives segments 0, 1 and 2 at offsets 0, 4096 and 8192. The last holds
    // 1808 bytes, already whole blocks, so the stream is 8 + 4096 + 4096 + 1808 = 12008 bytes. An
    // empty package leaves only the 8-byte zero size.
    for (qsizetype at = 0, segment = 0; at < package.size(); at += SegmentSize, ++segment) {
        const QByteArray part = aesEncrypt(secretKey, useIv(keySalt, le32(quint32(segment))),
                                           padded(package.mid(at, SegmentSize)));
        if (part.isEmpty())
            return failed(QStringLiteral("Cannot encrypt the file"));
        encrypted += part;
    }

    // The password's key opens the data key; the verifier tells a wrong password at once.
    const QByteArray spun = spunHash(passwordSalt, password, PasswordSpinCount, true);
    // The password salt serves as the IV for these three encryptions. The verifier is one block,
    // its SHA-512 hash four blocks and the data key two.
    const QByteArray verifierInput = aesEncrypt(useKey(spun, VerifierInputBlock), passwordSalt, verifier);
    const QByteArray verifierValue = aesEncrypt(useKey(spun, VerifierValueBlock), passwordSalt, sha512(verifier));
    const QByteArray keyValue = aesEncrypt(useKey(spun, KeyValueBlock), passwordSalt, secretKey);
    // Integrity: an HMAC over the whole encrypted stream, its key and value kept encrypted.
    const QByteArray hmacValue = hmacSha512(hmacKey, encrypted);
    const QByteArray encryptedHmacKey = aesEncrypt(secretKey, useIv(keySalt, bytes(HmacKeyBlock)), hmacKey);
    // An empty HMAC skips the encryption, so the failure shows up as an empty value in the check
    // below.
    const QByteArray encryptedHmacValue =
        hmacValue.isEmpty() ? QByteArray() : aesEncrypt(secretKey, useIv(keySalt, bytes(HmacValueBlock)), hmacValue);
    if (spun.isEmpty() || verifierInput.isEmpty() || verifierValue.isEmpty() || keyValue.isEmpty()
        || encryptedHmacKey.isEmpty() || encryptedHmacValue.isEmpty())
        return failed(QStringLiteral("Cannot encrypt the file"));

    // Shared by keyData and encryptedKey; the figures match SaltSize, BlockSize, KeyBytes and
    // HashSize above.
    const QByteArray cipher = "saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
                              "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\"";
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
        "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
        "<keyData " + cipher + " saltValue=\"" + b64(keySalt) + "\"/>"
        "<dataIntegrity encryptedHmacKey=\"" + b64(encryptedHmacKey) + "\" encryptedHmacValue=\""
        + b64(encryptedHmacValue) + "\"/>"
        "<keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
        "<p:encryptedKey spinCount=\"" + QByteArray::number(PasswordSpinCount) + "\" " + cipher
        + " saltValue=\"" + b64(passwordSalt) + "\" encryptedVerifierHashInput=\"" + b64(verifierInput)
        + "\" encryptedVerifierHashValue=\"" + b64(verifierValue) + "\" encryptedKeyValue=\"" + b64(keyValue)
        + "\"/></keyEncryptor></keyEncryptors></encryption>";
    // Version 4.4 (agile), flags 0x40.
    QByteArray info(8, '\0');
    qToLittleEndian(quint16(4), info.data());
    qToLittleEndian(quint16(4), info.data() + 2);
    qToLittleEndian(quint32(0x40), info.data() + 4);
    info += xml;

    // The data-space streams come first, then EncryptionInfo and EncryptedPackage. compoundFile
    // reports its own failures through error.
    std::vector<CompoundStream> streams = dataSpaces();
    streams.emplace_back(QStringLiteral("EncryptionInfo"), info);
    streams.emplace_back(QStringLiteral("EncryptedPackage"), encrypted);
    return compoundFile(streams, error);
}

// Each call draws a fresh salt, so two hashes of the same password differ. The counter goes after
// the previous hash here. An empty password is hashed like any other. On failure the
// default-constructed result is returned; otherwise it holds the algorithm name, the base64 hash
// and salt, and the spin count.
PasswordHash passwordHash(const QString &password)
{
    const QByteArray salt = randomBytes(SaltSize);
    const QByteArray hash = salt.isEmpty() ? QByteArray() : spunHash(salt, password, PasswordSpinCount, false);
    if (hash.isEmpty())
        return {};
    return {QStringLiteral("SHA-512"), b64(hash), b64(salt), PasswordSpinCount};
}

} // namespace vsk::office
