/*
 * Turns table-layer error codes into text a person reads. englishErrorText maps each listed code
 * to a fixed English phrase. errorText builds the library key from the code and hands it, with
 * that phrase, to storageText.
 */
#include "storage/errors.h"

#include "storage/tablefile.h"

#include <QByteArray>

namespace vsk {

QString errorText(int code)
{
    const QString english = englishErrorText(code);
    // No error gives an empty text without any lookup. Code 40 is looked up under "ErrorCode40"
    // with "Creates Duplicate Key".
    return code == NO_ERROR_CODE ? english : storageText("ErrorCode" + QByteArray::number(code), english);
}

QString englishErrorText(int code)
{
    switch (code) {
    case NO_ERROR_CODE: return QString();
    case ERR_FILE_NOT_FOUND: return QStringLiteral("File Not Found");
    case ERR_PATH_NOT_FOUND: return QStringLiteral("Path Not Found");
    case ERR_ACCESS_DENIED: return QStringLiteral("Access Denied");
    case ERR_FILE_LOCKED: return QStringLiteral("File Is Locked");
    case ERR_RECORD_NOT_AVAILABLE: return QStringLiteral("Record Not Available");
    case ERR_RECORD_NOT_FOUND: return QStringLiteral("Record Not Found");
    case ERR_REFERENTIAL_INTEGRITY: return QStringLiteral("Referential Integrity Error");
    case ERR_FILE_NOT_OPEN: return QStringLiteral("File Not Open");
    case ERR_DUPLICATE_KEY: return QStringLiteral("Creates Duplicate Key");
    case ERR_INVALID_RECORD_DECLARATION: return QStringLiteral("Invalid Record Declaration");
    case ERR_TRANSACTION: return QStringLiteral("Unable To Log Transaction");
    case ERR_ALREADY_OPEN: return QStringLiteral("File Already Open");
    case ERR_LOGOUT_ACTIVE: return QStringLiteral("Logout Already Active");
    case ERR_FILE_SYSTEM: return QStringLiteral("File System Error");
    case ERR_VALUE_OUT_OF_RANGE: return QStringLiteral("Value Out Of Range");
    case ERR_AUTO_NUMBER_RANGE: return QStringLiteral("Auto-Number Out Of Range");
    // Any unlisted code, such as 7, becomes "Error 7".
    default: return QStringLiteral("Error %1").arg(code);
    }
}

} // namespace vsk
