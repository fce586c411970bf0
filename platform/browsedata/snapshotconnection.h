#pragma once
// The read-only connection a snapshot's worker reads a table file with, kept between the builds
// of one list: a new connection starts with an empty page cache whose memory the system hands
// out page by page, which on a large table costs as much as half of a scan.

#include <QString>
#include <atomic>
#include <mutex>
#include <sys/types.h>

struct sqlite3;

namespace vsk {

// A connection and the file it reads: the file at its path when it was opened.
struct ReadConnection {
    sqlite3 *db = nullptr;
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
};

class SnapshotConnections {
public:
    SnapshotConnections() = default;
    SnapshotConnections(const SnapshotConnections &) = delete;
    SnapshotConnections &operator=(const SnapshotConnections &) = delete;
    ~SnapshotConnections(); // closes the kept connection

    // A connection to the table file `path` (absolute), its statements stopped once `stop` is set:
    // the kept one when it is still on that file, otherwise a new one. The file is checked first
    // each time (checkTableFile); nullptr with `error` set when it is refused or does not open.
    ReadConnection take(const QString &path, std::atomic<bool> *stop, QString *error);
    // Done with the connection (no statement of it left): kept for the next build when `keep` and
    // no other is kept, else closed.
    void giveBack(ReadConnection connection, bool keep = true);

private:
    std::mutex m_mutex;
    ReadConnection m_kept;
};

} // namespace vsk
