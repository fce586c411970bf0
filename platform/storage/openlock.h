#pragma once
// The announcement that a table file is open: a lock on one byte of the table file itself, far
// past the bytes SQLite locks, held shared for a share open and exclusive for an exclusive open
// (or while a file is converted). Being on the file, it follows the file's identity, whatever
// path leads to it, and is seen by every context and process that can open the file. The locks
// are open-file-description locks, so two contexts of one process see each other as two
// processes do, and they vanish with a process that dies.

#include <QPair>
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
    // Reads `size` bytes at `offset` of the locked file; false unless all were read.
    bool read(void *buffer, size_t size, off_t offset) const;
    // The locked file's device and inode.
    QPair<quint64, quint64> identity() const { return m_identity; }
    // The descriptor was kept open since an earlier lock on this file: the file is the very one
    // that lock was on (its inode could not be given to another file meanwhile).
    bool reused() const { return m_reused; }

private:
    int m_fd = -1;
    bool m_reused = false;
    QPair<quint64, quint64> m_identity;
};

} // namespace vsk
