#pragma once
// Passwords of Word and Excel files, as the office formats define them: the agile encryption of
// a whole package (AES-256 in CBC, the key derived from the password by SHA-512, with an HMAC
// over the encrypted data) inside a compound file, and the salted, iterated password hash that
// marks a file read-only recommended.

#include <QByteArray>
#include <QString>

namespace vsk::office {

// Iterations of the hash over password and salt; what current office programs write.
inline constexpr int PasswordSpinCount = 100000;

// The compound file that carries `package` (a .docx or .xlsx) encrypted with `password`; empty,
// with the reason, when it cannot be made. The password must not be empty.
QByteArray encryptPackage(const QByteArray &package, const QString &password, QString *error);

// A password's hash for the files' protection elements: SHA-512 over a random salt and the
// password, iterated PasswordSpinCount times; the values in base64.
struct PasswordHash {
    QString algorithmName; // "SHA-512"
    QByteArray hashValue;
    QByteArray saltValue;
    int spinCount = 0;
};
// Empty (algorithmName empty) when no random salt could be had.
PasswordHash passwordHash(const QString &password);

} // namespace vsk::office
