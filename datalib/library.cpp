#include "datalib/library.h"

#include "classlib/fuzzyclass.h"
#include "datalib/globals.h"
#include "datalib/threadcontext.h"
#include "ini/iniclass.h"
#include "rights/rights.h"

#include <atomic>
#include <memory>

namespace {

struct LibraryState {
    vsk::ERRORCLASS errors;
    vsk::INICLASS settings;
    vsk::FUZZYCLASS fuzzy;
    std::unique_ptr<ThreadContext> loadingContext;
    bool loaded = false;
    bool initDone = false;
    bool killDone = false;
};

LibraryState &state()
{
    static LibraryState s;
    return s;
}

std::atomic<vsk::ERRORCLASS *> g_currentErrors{nullptr};
std::atomic<vsk::INICLASS *> g_currentSettings{nullptr};

} // namespace

vsk::ERRORCLASS &kdl01OwnErrors()
{
    return state().errors;
}

vsk::INICLASS &kdl01OwnSettings()
{
    return state().settings;
}

vsk::FUZZYCLASS &kdl01OwnFuzzy()
{
    return state().fuzzy;
}

vsk::ERRORCLASS *kdl01CurrentErrors()
{
    vsk::ERRORCLASS *e = g_currentErrors.load();
    return e ? e : &state().errors;
}

void kdl01SetCurrentErrors(vsk::ERRORCLASS *errors)
{
    g_currentErrors.store(errors);
}

vsk::INICLASS *kdl01CurrentSettings()
{
    vsk::INICLASS *s = g_currentSettings.load();
    return s ? s : &state().settings;
}

ThreadContext *kdl01LoadingContext()
{
    return state().loadingContext.get();
}

void kdl01Load()
{
    LibraryState &s = state();
    if (s.loaded)
        return;
    s.loaded = true;
    clearGlobals();
    s.errors.INIT();
    s.settings.INIT(QStringLiteral(".\\KDL01.INI"));
    g_currentSettings.store(&s.settings);
    if (!g_currentErrors.load())
        g_currentErrors.store(&s.errors);
    s.loadingContext = std::make_unique<ThreadContext>();
    s.fuzzy.INIT();
    s.fuzzy.SETOPTION(1, 1);
    s.fuzzy.SETOPTION(2, 0);
    vsk::ds_InitFileCallback();
    vsk::ds_SetAppName(QStringLiteral("Vesk V1"));
    vsk::ds_SetPath();
    AppNameDesc = QStringLiteral("Vesk V1");
    vsk::ds_SetDefaultFont(QStringLiteral("Ms Sans Serif"), 8, 400);
}

void kdl01Unload()
{
    LibraryState &s = state();
    if (!s.loaded)
        return;
    vsk::ds_CloseTables();
    s.fuzzy.KILL();
    s.settings.KILL();
    g_currentErrors.store(nullptr);
    g_currentSettings.store(nullptr);
    s.loadingContext.reset();
    s.errors.KILL();
    AppNumQueue.clear();
    s.loaded = false;
}

void KDL01_INIT(vsk::ERRORCLASS *errors, vsk::INICLASS *settings)
{
    LibraryState &s = state();
    if (s.initDone)
        return;
    s.initDone = true;
    if (errors)
        g_currentErrors.store(errors);
    if (settings)
        g_currentSettings.store(settings);
    if (s.loadingContext)
        for (vsk::FILEMANAGER *m : s.loadingContext->fileManagers())
            m->SETERRORS(kdl01CurrentErrors());
}

void KDL01_KILL()
{
    LibraryState &s = state();
    if (s.killDone)
        return;
    s.killDone = true;
}
