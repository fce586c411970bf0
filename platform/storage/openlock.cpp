#include "storage/openlock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsk {

bool FileOpenLock::acquire(const QString &path, bool exclusive, bool *busy)
{
    release();
    if (busy)
        *busy = false;
    const QString folder = QDir::tempPath() + QStringLiteral("/vesk-locks");
    const QByteArray folderName = QFile::encodeName(folder);
    if (::mkdir(folderName.constData(), 01777) == 0)
        ::chmod(folderName.constData(), 01777);
    const QByteArray id = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QByteArray lockName = folderName + '/' + id + ".lock";
    const int fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0666);
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        if (busy)
            *busy = true;
        return false;
    }
    m_fd = fd;
    return true;
}

void FileOpenLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace vsk
