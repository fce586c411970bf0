#pragma once
// Completes a file written through QSaveFile. QSaveFile::commit flushes its last buffered bytes
// without looking at the outcome, so on a full disk it would rename a short or empty file over
// the old one: the flush is made and checked first, and a failed file is thrown away.

#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace vsk {

// The reason of a failed write or flush: the system's error when one was left in errno (Qt's
// own text is often "Unknown error" for a temporary file), else the file's error text.
inline QString writeFailure(const QFileDevice &file, int systemError)
{
    if (systemError != 0)
        return QString::fromLocal8Bit(std::strerror(systemError));
    return file.errorString();
}

// `error`, when given, receives the system's reason of a failure ("No space left on device"),
// which cancelling the file would replace in its errorString().
inline bool commitSaveFile(QSaveFile &file, QString *error = nullptr)
{
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        if (error)
            *error = writeFailure(file, errno);
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (file.commit())
        return true;
    if (error)
        *error = writeFailure(file, errno);
    return false;
}

} // namespace vsk
