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

    // What a connection is for. A build keeps pages for its later reads; a scan (a count, a part
    // of a first page) reads each page once, through a small cache that never grows with the table.
    enum Use { Build, Scan };
    // A connection to the table file `path` (absolute), its statements stopped once `stop` is set:
    // the one kept for `use` when it is still on that file, otherwise a new one. The file is
    // checked first each time (checkTableFile); nullptr with `error` set when it is refused or
    // does not open.
    ReadConnection take(const QString &path, std::atomic<bool> *stop, QString *error, Use use = Build);
    // Done with the connection (no statement of it left): kept for the next one of its use when
    // `keep` and no other is kept, else closed.
    void giveBack(ReadConnection connection, bool keep = true, Use use = Build);

private:
    std::mutex m_mutex;
    ReadConnection m_kept[2];
};

} // namespace vsk
