/*
 * Shows the stop prompt and, when the user stops, runs the replaceable end handler, which a mutex
 * guards.
 */
#include "datalib/stopprompt.h"

#include "messages/messages.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mutex;
std::function<void()> g_end;

} // namespace

void stopPrompt(const QString &text)
{
    if (!vsk::messages().stop(text))
        return;
    std::function<void()> end;
    {
        std::lock_guard lock(g_mutex);
        // The handler is copied under the lock and called outside it, so it may itself call
        // setProgramEnd without deadlock.
        end = g_end;
    }
    if (end)
        end();
    else
        std::_Exit(EXIT_FAILURE);
}

std::function<void()> setProgramEnd(std::function<void()> end)
{
    std::lock_guard lock(g_mutex);
    std::swap(g_end, end);
    return end;
}
