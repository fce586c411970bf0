#include "capture/kdl02.h"

#include "classlib/librarystate.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"

namespace {

vsk::LibraryState &state()
{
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
    if (!state().firstInit())
        return;
    // The library's translator object: an empty application code leaves the shared state alone.
    PROTAALCLASS::INIT(QString(), QString(), 0, 0, 0, 0);
    state().takeManagers(errors, settings);
    if (ThreadContext *ctx = kdl01LoadingContext()) {
        vsk::ERRORCLASS *e = state().currentErrors();
        for (vsk::FILEMANAGER *m : {static_cast<vsk::FILEMANAGER *>(&ctx->ACCESS_KDL03), static_cast<vsk::FILEMANAGER *>(&ctx->ACCESS_KDL04),
                                    static_cast<vsk::FILEMANAGER *>(&ctx->ACCESS_KDL05), static_cast<vsk::FILEMANAGER *>(&ctx->ACCESS_KDL06),
                                    static_cast<vsk::FILEMANAGER *>(&ctx->ACCESS_KDLTW)})
            m->SETERRORS(e);
    }
    KDL01_INIT(errors, settings);
}

void KDL02_KILL()
{
    if (!state().firstKill())
        return;
    PROTAALCLASS::KILL();
    KDL01_KILL();
}
