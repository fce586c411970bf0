#pragma once
// The data library's process-wide state and its start and stop. The library's load work runs
// in kdl01Load(), which a program calls once at its start (never a static constructor).

#include "classlib/errorclass.h"

#include <vector>

namespace vsk {
class INICLASS;
class FUZZYCLASS;
class FILEMANAGER;
} // namespace vsk
class ThreadContext;

// The library's load work: globals cleared, its own error manager, settings manager
// (".\KDL01.INI") and fuzzy matcher built, the loading thread's managers built, and the
// user-rights service set up. Once per process; later calls do nothing.
void kdl01Load();
// The unload work: the rights service's tables closed, own managers shut down and pointers cleared.
void kdl01Unload();

// Hands the library the caller's managers; null keeps the library's own. Once per process.
void KDL01_INIT(vsk::ERRORCLASS *errors, vsk::INICLASS *settings);
// Ends translation for the whole process. Once per process.
void KDL01_KILL();
// Drops the pointers to the program's managers, which end with its shut-down; the library's
// own managers serve any later use.
void kdl01ForgetManagers();

// The managers every window, manager and procedure of the library reports and keeps its
// position through.
vsk::ERRORCLASS *kdl01CurrentErrors();
void kdl01SetCurrentErrors(vsk::ERRORCLASS *errors);
vsk::INICLASS *kdl01CurrentSettings();
void kdl01SetCurrentSettings(vsk::INICLASS *settings);
vsk::ERRORCLASS &kdl01OwnErrors();
vsk::INICLASS &kdl01OwnSettings();
vsk::FUZZYCLASS &kdl01OwnFuzzy();
// The managers of the thread that loaded the library; nullptr before kdl01Load.
ThreadContext *kdl01LoadingContext();

// A library's set-up calls to the user-rights service under its application name, which also
// becomes AppNameDesc.
void kdlRegisterWithRights(const QString &appName);

namespace vsk {
class LibraryState;
}
// The load and unload work that KDL02 and KDL03 share with KDL01: own managers on
// `settingsFile`, the rights service set up under `appName`; and their shutting down.
void kdlLoadLibrary(vsk::LibraryState &state, const QString &settingsFile, const QString &appName);
void kdlUnloadLibrary(vsk::LibraryState &state);
// The INIT work that KDL02 and KDL03 share: on the first call only, the library's translator
// object, the caller's managers taken, and the library's errors given to the loading context's
// file managers that `files` names; false on later calls.
bool kdlInitLibrary(vsk::LibraryState &state, vsk::ERRORCLASS *errors, vsk::INICLASS *settings,
                    std::vector<vsk::FILEMANAGER *> (*files)(ThreadContext &ctx));
