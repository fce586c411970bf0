#pragma once
// What VeskBack's windows share for the whole process: the settings read at the start, the zip
// program, the settings manager of ".\VESKBACK.INI" and the error manager.

#include "backup/backupsettings.h"

namespace vsk {
class ERRORCLASS;
class INICLASS;
class ZipRunner;
}

namespace veskback {

struct BackupProcess {
    BackupSettings settings;
    vsk::ZipRunner *zip = nullptr;
    vsk::INICLASS *ini = nullptr;       // window places; none in tests
    vsk::ERRORCLASS *errors = nullptr;  // table errors; none in tests
};

} // namespace veskback
