#pragma once
// The record positions a snapshot's build has found so far, shared between its worker and the
// list that pages by index in them.

#include "browsedata/snapshotsort.h"

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <vector>

namespace vsk {

class RowSnapshot {
public:
    qint64 count() const;
    // Up to n positions from index `from`.
    std::vector<qint64> ids(qint64 from, int n) const;
    // The index of a position; -1 when it is not in the snapshot.
    qint64 indexOf(qint64 position) const;
    bool complete() const { return m_complete; }
    // Goes up each time the positions were replaced as a whole (a sorted order that follows its
    // first page), not when more were added after them.
    quint64 version() const { return m_version; }
    bool stopped() const { return m_stopped; }
    const std::vector<SortColumn> &order() const { return m_order; }

private:
    friend class SnapshotBuilder;
    // Positions found, after those before.
    void append(const std::vector<qint64> &found);
    // The positions sorted as a whole, in place of whatever was there (a first page).
    void replace(std::vector<qint64> ids);

    mutable std::mutex m_mutex;
    std::vector<qint64> m_ids;
    std::vector<SortColumn> m_order;
    std::atomic<bool> m_complete{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<quint64> m_version{0};
};

} // namespace vsk
