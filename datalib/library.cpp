/*
 * Keeps the data library's process-wide state in function-local statics: one vsk::LibraryState and
 * the loading thread's ThreadContext, both made on first use rather than by a static constructor.
 * kdl01Load clears the globals, installs the swap wording, builds the loading context, then loads
 * the state and registers with the rights service; kdl01Unload undoes this in reverse. KDL01_INIT
 * and kdlInitLibrary act only while firstInit() is true: they create the translator object, take
 * the caller's managers and point the loading context's file managers at the current error
 * manager. The kdl01* accessors forward to the shared state.
 */
#include "datalib/library.h"

#include "datalib/protaalclass.h"
#include "datalib/swapwording.h"

#include "classlib/librarystate.h"
#include "datalib/globals.h"
#include "datalib/threadcontext.h"
#include "rights/rights.h"

#include <memory>

namespace {

// Made on the first call, so its construction does not depend on the order in which other globals
// are initialised.
vsk::LibraryState &state()
{
    static vsk::LibraryState s;
    return s;
}

// Empty until kdl01Load; held by unique_ptr so kdl01Unload can destroy the context on its own,
// before the state unloads.
std::unique_ptr<ThreadContext> &loadingContext()
{
    static std::unique_ptr<ThreadContext> ctx;
    return ctx;
}

} // namespace

vsk::ERRORCLASS &kdl01OwnErrors()
{
    return state().ownErrors();
}

vsk::INICLASS &kdl01OwnSettings()
{
    return state().ownSettings();
}

vsk::FUZZYCLASS &kdl01OwnFuzzy()
{
    return state().ownFuzzy();
}

vsk::ERRORCLASS *kdl01CurrentErrors()
{
    return state().currentErrors();
}

void kdl01SetCurrentErrors(vsk::ERRORCLASS *errors)
{
    state().setCurrentErrors(errors);
}

vsk::INICLASS *kdl01CurrentSettings()
{
    return state().currentSettings();
}

void kdl01SetCurrentSettings(vsk::INICLASS *settings)
{
    // Reuses takeManagers with a null error manager, so only the settings side is handed over.
    state().takeManagers(nullptr, settings);
}

ThreadContext *kdl01LoadingContext()
{
    return loadingContext().get();
}

void kdlRegisterWithRights(const QString &appName)
{
    vsk::ds_InitFileCallback();
    vsk::ds_SetAppName(appName);
    vsk::ds_SetPath();
    AppNameDesc = appName;
    vsk::ds_SetDefaultFont(QStringLiteral("Ms Sans Serif"), 8, 400);
}

void kdlLoadLibrary(vsk::LibraryState &library, const QString &settingsFile, const QString &appName)
{
    if (library.loaded())
        return;
    // The state loads before the rights service is registered, and a second call returns at the
    // guard before doing either.
    library.load(settingsFile);
    kdlRegisterWithRights(appName);
}

void kdlUnloadLibrary(vsk::LibraryState &library)
{
    if (!library.loaded())
        return;
    // The rights service's tables are closed while the state is still loaded.
    vsk::ds_CloseTables();
    library.unload();
}

void kdl01Load()
{
    if (state().loaded())
        return;
    clearGlobals();
    // An unfinished restore or rotation of a data folder is told in the program's words.
    installSwapWording();
    // The loading thread's managers exist before the rights service is set up.
    loadingContext() = std::make_unique<ThreadContext>();
    kdlLoadLibrary(state(), QStringLiteral(".\\KDL01.INI"), QStringLiteral("Vesk V1"));
}

void kdl01Unload()
{
    if (!state().loaded())
        return;
    // The loading context, whose file managers were pointed at the current error manager, is
    // destroyed before the state's own managers unload.
    loadingContext().reset();
    kdlUnloadLibrary(state());
    AppNumQueue.clear();
}

void KDL01_INIT(vsk::ERRORCLASS *errors, vsk::INICLASS *settings)
{
    if (!state().firstInit())
        return;
    // The library's translator object: an empty application code leaves the shared state alone.
    PROTAALCLASS::INIT(QString(), QString(), 0, 0, 0, 0);
    state().takeManagers(errors, settings);
    // Once the caller's managers are taken, every file manager of the loading context is pointed
    // at whatever kdl01CurrentErrors now returns; this is skipped when kdl01Load has not run and
    // the context is null.
    if (ThreadContext *ctx = kdl01LoadingContext())
        for (vsk::FILEMANAGER *m : ctx->fileManagers())
            m->SETERRORS(kdl01CurrentErrors());
}

void kdl01ForgetManagers()
{
    state().forgetManagers();
    // The same re-pointing, so that no file manager keeps the program's error manager after it has
    // been forgotten.
    if (ThreadContext *ctx = kdl01LoadingContext())
        for (vsk::FILEMANAGER *m : ctx->fileManagers())
            m->SETERRORS(kdl01CurrentErrors());
}

void KDL01_KILL()
{
    // Guarded like KDL01_INIT, so only the call that firstKill() admits ends translation.
    if (!state().firstKill())
        return;
    // Translation ends for the whole process.
    PROTAALCLASS::KILL();
}

bool kdlInitLibrary(vsk::LibraryState &state, vsk::ERRORCLASS *errors, vsk::INICLASS *settings,
                    std::vector<vsk::FILEMANAGER *> (*files)(ThreadContext &ctx))
{
    if (!state.firstInit())
        return false;
    // The library's translator object: an empty application code leaves the shared state alone.
    PROTAALCLASS::INIT(QString(), QString(), 0, 0, 0, 0);
    state.takeManagers(errors, settings);
    // Uses the process-wide loading context and not one tied to `state`; `files` picks which of
    // its managers get `state`'s errors, and false means nothing was done.
    if (ThreadContext *ctx = kdl01LoadingContext())
        for (vsk::FILEMANAGER *m : files(*ctx))
            m->SETERRORS(state.currentErrors());
    return true;
}
