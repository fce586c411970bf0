#include "renamehook.h"

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <unistd.h>

namespace renamehook {

namespace {
std::atomic<int> left{0};
}

void killAtRename(int n)
{
    left = n;
}

} // namespace renamehook

// Found before the C library's rename by every caller in the process, Qt and vskrt included.
extern "C" int rename(const char *from, const char *to)
{
    using Rename = int (*)(const char *, const char *);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (renamehook::left > 0 && --renamehook::left == 0)
        ::kill(::getpid(), SIGKILL);
    return real(from, to);
}
