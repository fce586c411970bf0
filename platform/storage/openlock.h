#pragma once
// The announcement that a table file is open: a lock on one byte of the table file itself, far
// past the bytes SQLite locks, held shared for a share open and exclusive for an exclusive open
// (or while a file is converted). Being on the file, it follows the file's identity, whatever
// path leads to it, and is seen by every context and process that can open the file. The locks
// are open-file-description locks, so two contexts of one process see each other as two
// processes do, and they vanish with a process that dies.

#include <QString>

namespace vsk {

class FileOpenLock {
public:
    FileOpenLock() = default;
    ~FileOpenLock() { release(); }
    FileOpenLock(const FileOpenLock &) = delete;
    FileOpenLock &operator=(const FileOpenLock &) = delete;

    // Takes the lock on the file at `path` without waiting, creating an empty file when there is
    // none. False when another holder's lock conflicts (*busy set) or the file cannot be opened.
    bool acquire(const QString &path, bool exclusive, bool *busy = nullptr);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace vsk
