#pragma once
// A stand-in for the computer losing power: a file system shim under SQLite that kills the
// process at the N-th change it makes to a file (a write, truncation, sync or removal), or at the
// N-th write into a table file itself (".tps"), which falls in the middle of a commit's pages.
// Installed in a forked child only.

#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

namespace crash {

inline sqlite3_vfs *real = nullptr;
inline sqlite3_vfs shim;
inline int left = -1;           // changes until the kill; counting starts when set
inline int tableWritesLeft = -1; // writes into ".tps" files until the kill

struct File {
    sqlite3_file base;
    bool table;
    sqlite3_file *inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

inline void step()
{
    if (left > 0 && --left == 0)
        ::kill(::getpid(), SIGKILL);
}

inline File *of(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
inline int close(sqlite3_file *f) { return of(f)->inner()->pMethods->xClose(of(f)->inner()); }
inline int read(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
{
    return of(f)->inner()->pMethods->xRead(of(f)->inner(), b, n, o);
}
inline int write(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    step();
    if (of(f)->table && tableWritesLeft > 0 && --tableWritesLeft == 0)
        ::kill(::getpid(), SIGKILL);
    return of(f)->inner()->pMethods->xWrite(of(f)->inner(), b, n, o);
}
inline int truncate(sqlite3_file *f, sqlite3_int64 n)
{
    step();
    return of(f)->inner()->pMethods->xTruncate(of(f)->inner(), n);
}
inline int sync(sqlite3_file *f, int flags)
{
    step();
    return of(f)->inner()->pMethods->xSync(of(f)->inner(), flags);
}
inline int size(sqlite3_file *f, sqlite3_int64 *n) { return of(f)->inner()->pMethods->xFileSize(of(f)->inner(), n); }
inline int lock(sqlite3_file *f, int l) { return of(f)->inner()->pMethods->xLock(of(f)->inner(), l); }
inline int unlock(sqlite3_file *f, int l) { return of(f)->inner()->pMethods->xUnlock(of(f)->inner(), l); }
inline int reserved(sqlite3_file *f, int *r) { return of(f)->inner()->pMethods->xCheckReservedLock(of(f)->inner(), r); }
inline int control(sqlite3_file *f, int op, void *a) { return of(f)->inner()->pMethods->xFileControl(of(f)->inner(), op, a); }
inline int sector(sqlite3_file *f) { return of(f)->inner()->pMethods->xSectorSize(of(f)->inner()); }
inline int device(sqlite3_file *f) { return of(f)->inner()->pMethods->xDeviceCharacteristics(of(f)->inner()); }

inline const sqlite3_io_methods methods = {1,       close,   read,    write,   truncate, sync,    size,
                                           lock,    unlock,  reserved, control, sector,   device,  nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr};

inline int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out)
{
    File *file = of(f);
    file->base.pMethods = nullptr;
    const size_t length = name ? strlen(name) : 0;
    file->table = length > 4 && strcmp(name + length - 4, ".tps") == 0;
    const int rc = real->xOpen(real, name, file->inner(), flags, out);
    if (file->inner()->pMethods)
        file->base.pMethods = &methods;
    return rc;
}

inline int remove(sqlite3_vfs *, const char *name, int syncDir)
{
    step();
    return real->xDelete(real, name, syncDir);
}

inline void install()
{
    real = sqlite3_vfs_find(nullptr);
    shim = *real;
    shim.zName = "crash";
    shim.szOsFile = int(sizeof(File)) + real->szOsFile;
    shim.xOpen = open;
    shim.xDelete = remove;
    sqlite3_vfs_register(&shim, 1);
}

} // namespace crash

#include <sys/wait.h>

namespace crash {

// Runs `work` in a forked child with the shim installed; true when the shim killed the child.
template <typename Work>
bool killedInChild(Work work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        install();
        work();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace crash
