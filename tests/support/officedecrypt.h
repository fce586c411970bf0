/*
 * Recovers the plain package from an encrypted Office file in stages. compoundStream pulls the two
 * streams out of the compound file, and decrypt reads the XML description that follows an 8-byte
 * header. It then hashes the password through the spin count, proves the password with the
 * verifier pair, unwraps the package key and checks the HMAC over the encrypted stream. Only after
 * that does it decrypt the stream segment by segment. sha512, le32 and aesDecrypt are the building
 * blocks the stages share. Each failure returns an Opened with no package and a short reason.
 */
#pragma once
// Opening a password-protected Word or Excel file the way a reader does, written apart from the
// export's own code: the compound file read with libgsf, the key derived and checked, the HMAC
// checked and the package decrypted with OpenSSL. For tests of what the export writes.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtEndian>
#include <optional>

namespace officefile {

// The stream at `path` ("Storage/Stream") of a compound file; nothing when it is not one or the
// stream is missing.
inline std::optional<QByteArray> compoundStream(const QByteArray &file, const QString &path)
{
    gsf_init();
    // FALSE tells libgsf not to free the buffer, so the bytes stay owned by `file` and must live
    // until the last unref.
    GsfInput *input = gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()), file.size(), FALSE);
    GsfInfile *root = gsf_infile_msole_new(input, nullptr);
    g_object_unref(input);
    if (!root)
        return std::nullopt;
    std::optional<QByteArray> out;
    // `at` always holds exactly one reference, so each step can drop it uniformly. Root gets an
    // extra reference here because the loop releases its starting point. For "Storage/Stream" the
    // walk is root, then Storage, then Stream. A name under something that is not a storage gives
    // null and ends the walk.
    GsfInput *at = GSF_INPUT(g_object_ref(root));
    for (const QString &name : path.split(QLatin1Char('/'))) {
        GsfInput *child = GSF_IS_INFILE(at) ? gsf_infile_child_by_name(GSF_INFILE(at), name.toUtf8().constData()) : nullptr;
        g_object_unref(at);
        at = child;
        if (!at)
            break;
    }
    if (at) {
        // An empty stream is accepted without a read. Otherwise a failed read leaves `out` empty.
        QByteArray data(qsizetype(gsf_input_size(at)), '\0');
        if (data.isEmpty() || gsf_input_read(at, size_t(data.size()), reinterpret_cast<guint8 *>(data.data())))
            out = data;
        g_object_unref(at);
    }
    g_object_unref(root);
    return out;
}

inline QByteArray sha512(const QByteArray &data)
{
    // SHA-512 always gives 64 bytes.
    QByteArray out(64, '\0');
    EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), nullptr,
               EVP_sha512(), nullptr);
    return out;
}

inline QByteArray le32(quint32 v)
{
    // Four little-endian bytes. They serve as the round and segment numbers, and, cut to two
    // bytes, as a UTF-16 code unit.
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

// AES-256-CBC with padding turned off, so `data` must be whole 16-byte blocks. Any failure gives
// an empty result, which the callers' size checks then catch. The 16 spare bytes in `out` give the
// final step room to write.
inline QByteArray aesDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(data.size() + 16, '\0');
    int n = 0, m = 0;
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                                       reinterpret_cast<const unsigned char *>(key.constData()),
                                       reinterpret_cast<const unsigned char *>(iv.constData()))
                    && EVP_CIPHER_CTX_set_padding(ctx, 0)
                    && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                                         reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()))
                    && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    return ok ? out.left(n + m) : QByteArray();
}

// Exactly one side is filled: `package` on success, `why` on every failure.
struct Opened {
    std::optional<QByteArray> package; // the .docx/.xlsx bytes
    QString why;                       // when not opened
};

// Decrypts an agile-encrypted file (version 4.4, AES-256, SHA-512) with `password`.
inline Opened decrypt(const QByteArray &file, const QString &password)
{
    const std::optional<QByteArray> info = compoundStream(file, QStringLiteral("EncryptionInfo"));
    const std::optional<QByteArray> stream = compoundStream(file, QStringLiteral("EncryptedPackage"));
    if (!info || !stream)
        return {std::nullopt, QStringLiteral("not an encrypted package")};
    // The first two 16-bit fields must both be 4. The XML description starts after the 8 header
    // bytes.
    if (info->size() < 8 || qFromLittleEndian<quint16>(info->constData()) != 4
        || qFromLittleEndian<quint16>(info->constData() + 2) != 4)
        return {std::nullopt, QStringLiteral("not agile encryption")};

    QByteArray keySalt, passwordSalt, verifierInput, verifierValue, keyValue, hmacKey, hmacValue;
    int spinCount = -1;
    QXmlStreamReader xml(info->mid(8));
    while (!xml.atEnd()) {
        // Only start elements carry what is needed, and the algorithm check below applies to any
        // of them.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        auto get = [&a](const char *name) { return QByteArray::fromBase64(a.value(QLatin1String(name)).toLatin1()); };
        // Any element that names AES must name SHA512 as its hash, or the file is refused before
        // any key work.
        if (a.value(QLatin1String("cipherAlgorithm")) == QLatin1String("AES")
            && a.value(QLatin1String("hashAlgorithm")) != QLatin1String("SHA512"))
            return {std::nullopt, QStringLiteral("unexpected hash")};
        if (xml.name() == QLatin1String("keyData")) {
            keySalt = get("saltValue");
        } else if (xml.name() == QLatin1String("dataIntegrity")) {
            hmacKey = get("encryptedHmacKey");
            hmacValue = get("encryptedHmacValue");
        } else if (xml.name() == QLatin1String("encryptedKey")) {
            // spinCount stays -1 only when no encryptedKey element appears. An element without the
            // attribute gives 0.
            spinCount = a.value(QLatin1String("spinCount")).toInt();
            passwordSalt = get("saltValue");
            verifierInput = get("encryptedVerifierHashInput");
            verifierValue = get("encryptedVerifierHashValue");
            keyValue = get("encryptedKeyValue");
        }
    }
    // Both salts must be exactly 16 bytes, the AES block size used for IVs and the verifier.
    if (xml.hasError() || spinCount < 0 || keySalt.size() != 16 || passwordSalt.size() != 16)
        return {std::nullopt, QStringLiteral("bad encryption info")};

    // The password's hash: salt and UTF-16 password, then each round's number before the hash.
    QByteArray utf16;
    // Each QChar becomes its code unit as two little-endian bytes, for example 'A' becomes 41 00.
    // No terminator is added.
    for (QChar c : password)
        utf16 += le32(c.unicode()).left(2);
    QByteArray h = sha512(passwordSalt + utf16);
    // With a spin count of 100000, the hash runs 100001 times in all. Each round hashes the round
    // number ahead of the previous hash.
    for (int i = 0; i < spinCount; ++i)
        h = sha512(le32(quint32(i)) + h);
    // Each fixed 8-byte block gives a different 32-byte key (AES-256) from the same password hash.
    // The three calls below use three different blocks.
    auto keyFor = [&h](std::initializer_list<unsigned char> block) {
        return sha512(h + QByteArray(reinterpret_cast<const char *>(block.begin()), qsizetype(block.size()))).left(32);
    };
    // Both verifier parts are decrypted with the password salt as IV. The SHA-512 of the 16
    // decrypted input bytes must equal the first 64 decrypted value bytes, which is the only
    // password check.
    const QByteArray input =
        aesDecrypt(keyFor({0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79}), passwordSalt, verifierInput).left(16);
    const QByteArray value =
        aesDecrypt(keyFor({0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e}), passwordSalt, verifierValue).left(64);
    if (input.size() != 16 || sha512(input) != value)
        return {std::nullopt, QStringLiteral("wrong password")};
    // The package key is unwrapped with the third derived key. It is only reached once the
    // verifier has matched.
    const QByteArray key =
        aesDecrypt(keyFor({0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6}), passwordSalt, keyValue).left(32);

    // IVs for everything under the package key come from the key salt plus a block, cut to 16
    // bytes.
    auto ivFor = [&keySalt](const QByteArray &block) { return sha512(keySalt + block).left(16); };
    const QByteArray hmacKeyPlain =
        aesDecrypt(key, ivFor(QByteArray::fromHex("5f2da7697cb39e93")), hmacKey).left(64);
    const QByteArray hmacExpected =
        aesDecrypt(key, ivFor(QByteArray::fromHex("a0677f02b22c8433")), hmacValue).left(64);
    QByteArray hmac(64, '\0');
    // The HMAC covers the whole encrypted stream, its 8-byte size prefix included, so the check
    // runs before any of it is decrypted.
    HMAC(EVP_sha512(), hmacKeyPlain.constData(), int(hmacKeyPlain.size()),
         reinterpret_cast<const unsigned char *>(stream->constData()), size_t(stream->size()),
         reinterpret_cast<unsigned char *>(hmac.data()), nullptr);
    if (hmac != hmacExpected)
        return {std::nullopt, QStringLiteral("integrity check failed")};

    if (stream->size() < 8)
        return {std::nullopt, QStringLiteral("short package")};
    // The first 8 bytes give the plain size in little-endian order. The decrypted data is padded
    // past it.
    const quint64 size = qFromLittleEndian<quint64>(stream->constData());
    QByteArray out;
    // The data is cut into 4096-byte segments from offset 8, each with an IV from its index. A
    // 5128-byte stream gives segment 0 at 8 and segment 1 at 4104, holding 1024 bytes.
    for (qsizetype at = 8, segment = 0; at < stream->size(); at += 4096, ++segment)
        out += aesDecrypt(key, ivFor(le32(quint32(segment))), stream->mid(at, 4096));
    // A failed segment decrypts to nothing, which usually leaves the result short and lands here.
    // Otherwise the padding is cut off at the declared size.
    if (quint64(out.size()) < size)
        return {std::nullopt, QStringLiteral("package shorter than its size")};
    return {out.left(qsizetype(size)), QString()};
}

} // namespace officefile
