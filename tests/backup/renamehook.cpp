/*
 * Replaces rename, fsync, fdatasync, unlink, remove and rmdir for the whole process; each
 * replacement forwards to the C library's function looked up with RTLD_NEXT. Before forwarding,
 * each replacement can count down to a SIGKILL of its own process, note the event while recording,
 * or, for fsync only, fail once with EIO. The counters are atomics. The event list and the
 * failing-sync settings share one mutex, since the hooked calls can come from any thread.
 */
#include "renamehook.h"

#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace renamehook {

namespace {
std::atomic<int> left{0};
std::atomic<int> removalsLeft{0};

void countRemoval()
{
    // Counts down only while positive, so 0 never kills; with n = 3, the third removal kills the
    // process before the real call is made.
    if (removalsLeft > 0 && --removalsLeft == 0)
        ::kill(::getpid(), SIGKILL);
}
// Checked before locking, so calls made while not recording never take the mutex.
std::atomic<bool> recording{false};
std::mutex mutex;
std::vector<std::string> events;
std::string failingPath;
int syncsBeforeFailure = 0;

// Whether this sync of `path` is the one set to fail.
bool failsNow(const std::string &path)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (failingPath.empty() || path != failingPath)
        return false;
    // Post-decrement: with skip = 1, the first sync passes (1 → 0) and the second fails. The path
    // is then cleared, so the failure happens only once.
    if (syncsBeforeFailure-- > 0)
        return false;
    failingPath.clear();
    return true;
}

void note(const std::string &event)
{
    if (!recording)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
}

std::string pathOf(int fd)
{
    // readlink does not terminate the buffer, so only its length n is used; when it fails, the
    // /proc link name itself is returned.
    char buffer[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, size_t(n)) : link;
}

template <typename F>
F real(const char *name)
{
    // RTLD_NEXT skips this object, giving the next definition in search order.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

void killAtRename(int n)
{
    left = n;
}

void killAtRemoval(int n)
{
    removalsLeft = n;
}

void failSync(const std::string &path, int skip)
{
    std::lock_guard<std::mutex> lock(mutex);
    failingPath = path;
    syncsBeforeFailure = skip;
}

void startRecording()
{
    std::lock_guard<std::mutex> lock(mutex);
    events.clear();
    recording = true;
}

std::vector<std::string> stopRecording()
{
    recording = false;
    std::lock_guard<std::mutex> lock(mutex);
    // Moving the events out leaves the list to be cleared by the next startRecording.
    return std::move(events);
}

} // namespace renamehook

// Found before the C library's functions by every caller in the process, Qt and vskrt included.
extern "C" int rename(const char *from, const char *to)
{
    using Rename = int (*)(const char *, const char *);
    // Looked up once, on the first call.
    static const Rename call = renamehook::real<Rename>("rename");
    // The kill comes before the real call, so the rename that reaches 0 never happens.
    if (renamehook::left > 0 && --renamehook::left == 0)
        ::kill(::getpid(), SIGKILL);
    renamehook::note(std::string("rename ") + from + " " + to);
    return call(from, to);
}

extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    static const Sync call = renamehook::real<Sync>("fsync");
    // The sync is noted even when it is then made to fail.
    renamehook::note("sync " + renamehook::pathOf(fd));
    if (renamehook::failsNow(renamehook::pathOf(fd))) {
        errno = EIO;
        return -1;
    }
    return call(fd);
}

extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    static const Sync call = renamehook::real<Sync>("fdatasync");
    renamehook::note("sync " + renamehook::pathOf(fd));
    return call(fd);
}

extern "C" int unlink(const char *path)
{
    using Unlink = int (*)(const char *);
    static const Unlink call = renamehook::real<Unlink>("unlink");
    renamehook::countRemoval();
    renamehook::note(std::string("unlink ") + path);
    return call(path);
}

extern "C" int remove(const char *path)
{
    using Remove = int (*)(const char *);
    static const Remove call = renamehook::real<Remove>("remove");
    renamehook::countRemoval();
    // Noted as "unlink" so that remove and unlink look the same in the event list.
    renamehook::note(std::string("unlink ") + path);
    return call(path);
}

extern "C" int rmdir(const char *path)
{
    using Rmdir = int (*)(const char *);
    static const Rmdir call = renamehook::real<Rmdir>("rmdir");
    renamehook::countRemoval();
    renamehook::note(std::string("rmdir ") + path);
    return call(path);
}
