#pragma once
// The announcement that a table file is open: a lock file per table file in a shared lock
// folder, held shared for a share open and exclusive for an exclusive open (or while a file is
// converted). flock locks belong to the open file description, so two contexts of one process
// see each other as two processes do, and the locks vanish with a process that dies. (Locking
// the table file itself is not possible: closing any descriptor of it would drop SQLite's own
// locks on it.)

#include <QString>

namespace vsk {

class FileOpenLock {
public:
    FileOpenLock() = default;
    ~FileOpenLock() { release(); }
    FileOpenLock(const FileOpenLock &) = delete;
    FileOpenLock &operator=(const FileOpenLock &) = delete;

    // Takes the lock on `path` without waiting. False when another holder's lock conflicts
    // (*busy set) or the lock file cannot be made.
    bool acquire(const QString &path, bool exclusive, bool *busy = nullptr);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace vsk
