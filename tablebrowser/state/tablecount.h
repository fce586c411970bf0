#pragma once
// A browsed table's record count and file size, as the window shows them: known at once for a
// table small enough to be read whole, otherwise counted on a worker so that the first rows never
// wait, and never taken for an empty table when a read fails.

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

namespace vsk {
class Table;
class WorkerRun;
}

class TableCount {
public:
    TableCount();
    ~TableCount();
    TableCount(const TableCount &) = delete;
    TableCount &operator=(const TableCount &) = delete;

    // What the browse object remembers from its last open (a count of 0 is no count).
    void remember(qint64 records, qint64 fileSize);
    bool known() const { return m_known; }
    qint64 records() const { return m_records; }
    qint64 fileSize() const { return m_fileSize; }
    // Whether the table has at most `loadedMax` records (then it is counted): learnt at open.
    bool fileLoaded() const { return m_fileLoaded; }

    // At open: only whether `table` holds at most `loadedMax` records is read; then the count.
    void open(vsk::Table &table, qint64 loadedMax);
    // Counts here and now (a count on a worker is given up); false on a read error, which the
    // table's connection holds, and the count stays unknown.
    bool countNow(vsk::Table &table);
    // Counts on a worker when the table is not read whole and no count runs yet: `arrived` runs
    // on this thread once it is known; a file its check refuses, or a failed read, leaves it unknown.
    void start(vsk::Table &table, std::function<void()> arrived);
    // After an insert or delete: a table read whole here, a larger one on a worker.
    void recount(vsk::Table &table, std::function<void()> arrived);
    // A count still running is given up, not waited for.
    void stop();

private:
    bool m_known = false;
    qint64 m_records = 0;
    qint64 m_fileSize = 0;
    bool m_fileLoaded = false;
    std::unique_ptr<vsk::WorkerRun> m_counter;
    std::shared_ptr<std::atomic<qint64>> m_counted; // the worker's count
};
