#pragma once
// Completes a file written through QSaveFile. QSaveFile::commit flushes its last buffered bytes
// without looking at the outcome, so on a full disk it would rename a short or empty file over
// the old one: the flush is made and checked first, and a failed file is thrown away.

#include <QSaveFile>

namespace vsk {

inline bool commitSaveFile(QSaveFile &file)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace vsk
