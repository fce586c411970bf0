#include "storage/openlock.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vsk {

namespace {

// Past SQLite's lock bytes (1 GiB to 1 GiB + 512), so that the two never meet.
constexpr off_t kOpenLockByte = 0x7fff0000;

// Closing any descriptor of a file drops every POSIX lock the process holds on it, SQLite's
// included. So a descriptor of ours is never closed while its file exists: when its lock is
// released it waits here, by the file's identity, for the next lock on that file.
struct Parked {
    int fd;
    bool writable;
};
QMutex parkMutex;
QHash<QPair<quint64, quint64>, std::vector<Parked>> parked;
QHash<int, bool> writableFds; // of the descriptors in use

QPair<quint64, quint64> identity(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

int takeParked(const struct stat &st, bool needWrite)
{
    QMutexLocker lock(&parkMutex);
    auto it = parked.find(identity(st));
    if (it == parked.end())
        return -1;
    for (auto p = it->begin(); p != it->end(); ++p) {
        if (!needWrite || p->writable) {
            const Parked found = *p;
            it->erase(p);
            writableFds.insert(found.fd, found.writable);
            return found.fd;
        }
    }
    return -1;
}

void park(int fd)
{
    struct flock unlock = {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    unlock.l_start = kOpenLockByte;
    unlock.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &unlock);
    QMutexLocker lock(&parkMutex);
    const bool writable = writableFds.take(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd); // the file is gone: nobody can lock it through a path any more
        return;
    }
    parked[identity(st)].push_back({fd, writable});
}

bool sameFile(int fd, const QByteArray &path, struct stat *a)
{
    struct stat b;
    return ::fstat(fd, a) == 0 && ::lstat(path.constData(), &b) == 0 && a->st_dev == b.st_dev && a->st_ino == b.st_ino;
}

} // namespace

bool FileOpenLock::acquire(const QString &path, bool exclusive, bool *busy)
{
    release();
    if (busy)
        *busy = false;
    const QByteArray name = QFile::encodeName(path);
    // The file may be replaced (a restore, a conversion) between opening and locking: then the
    // lock is on the old file, and is taken again on the new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat st;
        // A planted symbolic link is never followed: it would make the lock create or lock a
        // file elsewhere.
        int fd = ::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) ? takeParked(st, exclusive) : -1;
        const bool reused = fd >= 0;
        if (fd < 0) {
            bool writable = true;
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0 && (errno == EACCES || errno == EROFS) && !exclusive) {
                writable = false;
                fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (fd < 0)
                return false;
            QMutexLocker lock(&parkMutex);
            writableFds.insert(fd, writable);
        }
        struct flock request = {};
        request.l_type = exclusive ? F_WRLCK : F_RDLCK;
        request.l_whence = SEEK_SET;
        request.l_start = kOpenLockByte;
        request.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &request) != 0) {
            const int error = errno;
            park(fd);
            if (busy && (error == EAGAIN || error == EACCES))
                *busy = true;
            return false;
        }
        if (sameFile(fd, name, &st)) {
            m_fd = fd;
            m_reused = reused;
            m_identity = vsk::identity(st);
            return true;
        }
        park(fd);
    }
    return false;
}

bool FileOpenLock::read(void *buffer, size_t size, off_t offset) const
{
    return m_fd >= 0 && ::pread(m_fd, buffer, size, offset) == ssize_t(size);
}

void FileOpenLock::release()
{
    if (m_fd >= 0) {
        park(m_fd);
        m_fd = -1;
    }
    m_reused = false;
}

} // namespace vsk
