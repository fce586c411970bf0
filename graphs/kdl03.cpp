/*
 * Keeps the library's single shared state and runs its load, start and stop work through it. KDL01
 * and KDL02 are started after the library's own set-up and stopped after PROTAALCLASS.
 */
#include "graphs/kdl03.h"

#include "capture/kdl02.h"
#include "classlib/librarystate.h"
#include "datalib/capturewindow.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"

namespace {

vsk::LibraryState &state()
{
    // Built on first use and kept for the rest of the process.
    static vsk::LibraryState s;
    return s;
}

} // namespace

vsk::ERRORCLASS *kdl03CurrentErrors()
{
    return state().currentErrors();
}

void kdl03ForgetManagers()
{
    state().forgetManagers();
}

vsk::INICLASS *kdl03CurrentSettings()
{
    return state().currentSettings();
}

WindowLibrary kdl03Windows()
{
    // The getters are handed over, not the managers, so each use reads whatever the state holds at
    // that moment.
    return {kdl03CurrentErrors, kdl03CurrentSettings};
}

void kdl03Load()
{
    kdlLoadLibrary(state(), QStringLiteral(".\\KDL03.INI"), QStringLiteral("Kdl3"));
}

void kdl03Unload()
{
    kdlUnloadLibrary(state());
}

void KDL03_INIT(vsk::ERRORCLASS *errors, vsk::INICLASS *settings)
{
    const auto files = [](ThreadContext &ctx) {
        return std::vector<vsk::FILEMANAGER *>{&ctx.ACCESS_KDL03, &ctx.ACCESS_KDL01, &ctx.ACCESS_KDL04,
                                               &ctx.ACCESS_KDL05, &ctx.ACCESS_KDL06, &ctx.ACCESS_KDW50};
    };
    // A false result leaves KDL01 and KDL02 unstarted.
    if (!kdlInitLibrary(state(), errors, settings, files))
        return;
    KDL01_INIT(errors, settings);
    KDL02_INIT(errors, settings);
}

void KDL03_KILL()
{
    // Only the first call stops anything; later calls return at once.
    if (!state().firstKill())
        return;
    PROTAALCLASS::KILL();
    KDL01_KILL();
    KDL02_KILL();
}
