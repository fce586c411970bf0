#pragma once
// File-existence test that matches the file name inside its folder without regard to case,
// as the data folders' files are named ("Vesk01.Zip" finds "vesk01.zip").

#include <QString>

namespace vsk {

// True when `name` is an existing file (not a folder). A relative name resolves against the
// current folder now; only the last part is matched without regard to case.
bool FILE_EXISTS(const QString &name);

// The path of the existing file that `name` finds as FILE_EXISTS does, spelled as on disk;
// empty when there is none. An exact match wins over a case variant.
QString existingFileNoCase(const QString &name);

} // namespace vsk
