#include "datalib/library.h"

#include <atomic>

namespace {
std::atomic<vsk::ERRORCLASS *> g_currentErrors{nullptr};
}

vsk::ERRORCLASS &kdl01OwnErrors()
{
    static vsk::ERRORCLASS own;
    return own;
}

vsk::ERRORCLASS *kdl01CurrentErrors()
{
    vsk::ERRORCLASS *e = g_currentErrors.load();
    return e ? e : &kdl01OwnErrors();
}

void kdl01SetCurrentErrors(vsk::ERRORCLASS *errors)
{
    g_currentErrors.store(errors);
}
