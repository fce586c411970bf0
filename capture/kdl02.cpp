/*
 * Keeps the KDL02 library's single process-wide state and passes every load, start, stop and
 * manager query to it. KDL02_INIT starts KDL01 only after kdlInitLibrary succeeds, and KDL02_KILL
 * stops PROTAALCLASS and then KDL01 only when firstKill reports a first call.
 */
#include "capture/kdl02.h"

#include "classlib/librarystate.h"
#include "datalib/capturewindow.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"

namespace {

vsk::LibraryState &state()
{
    // A function-local static is made on first use and shared by every call.
    static vsk::LibraryState s;
    return s;
}

} // namespace

vsk::ERRORCLASS *kdl02CurrentErrors()
{
    return state().currentErrors();
}

void kdl02ForgetManagers()
{
    state().forgetManagers();
}

vsk::INICLASS *kdl02CurrentSettings()
{
    return state().currentSettings();
}

WindowLibrary kdl02Windows()
{
    return {kdl02CurrentErrors, kdl02CurrentSettings};
}

void kdl02Load()
{
    kdlLoadLibrary(state(), QStringLiteral(".\\KDL02.INI"), QStringLiteral("kdl02"));
}

void kdl02Unload()
{
    kdlUnloadLibrary(state());
}

void KDL02_INIT(vsk::ERRORCLASS *errors, vsk::INICLASS *settings)
{
    const auto files = [](ThreadContext &ctx) {
        return std::vector<vsk::FILEMANAGER *>{&ctx.ACCESS_KDL03, &ctx.ACCESS_KDL04, &ctx.ACCESS_KDL05,
                                               &ctx.ACCESS_KDL06, &ctx.ACCESS_KDLTW};
    };
    if (!kdlInitLibrary(state(), errors, settings, files))
        return;
    KDL01_INIT(errors, settings);
}

void KDL02_KILL()
{
    if (!state().firstKill())
        return;
    PROTAALCLASS::KILL();
    KDL01_KILL();
}
