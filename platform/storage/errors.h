#pragma once
// Error codes of the table layer, numbered as the runtime numbers them where the system names
// them, each with a short English text.

#include <QString>

namespace vsk {

enum ErrorCode : int {
    NO_ERROR_CODE = 0,
    ERR_FILE_NOT_FOUND = 2,
    ERR_PATH_NOT_FOUND = 3,
    ERR_ACCESS_DENIED = 5,
    ERR_FILE_LOCKED = 32,
    ERR_RECORD_NOT_AVAILABLE = 33,
    ERR_RECORD_NOT_FOUND = 35,
    ERR_REFERENTIAL_INTEGRITY = 36,
    ERR_FILE_NOT_OPEN = 37,
    ERR_DUPLICATE_KEY = 40,
    ERR_INVALID_RECORD_DECLARATION = 47,
    ERR_TRANSACTION = 48,
    ERR_ALREADY_OPEN = 52,
    ERR_LOGOUT_ACTIVE = 56,
    ERR_FILE_SYSTEM = 90,
    ERR_VALUE_OUT_OF_RANGE = 600,
    ERR_AUTO_NUMBER_RANGE = 601,
};

// The code's text in the running language (the library text "ErrorCode" + its number), as a
// person reads it inside a message; English until the translator gives the language's texts.
QString errorText(int code);
// The code's text in English, the name under which the translator looks it up.
QString englishErrorText(int code);

} // namespace vsk
