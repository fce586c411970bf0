#pragma once
// The folder of a data set as the register stores it and as every program finds it. The
// register's field is short: a folder that does not fit whole is stored relative to the program
// folder, and a relative folder always lies in the program folder, for Vesk, VeskBack and
// VeskConv alike (all three resolve it here). A path is never cut.

#include <QString>
#include <optional>

namespace datafolder {

// The folder `stored` stands for: trailing blanks removed, "\" taken as a folder separator, a
// relative folder taken in `programDir`. Empty when `stored` is.
QString resolve(const QString &stored, const QString &programDir);

// The text to store for `folder` in a field of `length` characters: the folder as given when it
// fits, else its path below `programDir` when it lies there and that fits; nullopt otherwise.
std::optional<QString> storable(const QString &folder, const QString &programDir, int length);

// The first name in `folder` that no data folder may have: "..", or a name holding a character
// a Windows file name cannot hold (<>:"|?*) or a control character. Only the names below
// `programDir` count when the folder lies in it (the program folder is not the user's choice).
// nullopt when every name is fine.
std::optional<QString> badName(const QString &folder, const QString &programDir);

} // namespace datafolder
