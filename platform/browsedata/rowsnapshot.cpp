/*
 * Keeps a snapshot's record positions behind one mutex, so the worker appending or replacing them
 * and the list paging by index never see a half-changed vector.
 */
#include "browsedata/rowsnapshot.h"

#include <algorithm>

namespace vsk {

qint64 RowSnapshot::count() const
{
    std::lock_guard lock(m_mutex);
    return qint64(m_ids.size());
}

std::vector<qint64> RowSnapshot::ids(qint64 from, int n) const
{
    std::lock_guard lock(m_mutex);
    std::vector<qint64> out;
    if (from < 0 || from >= qint64(m_ids.size()) || n <= 0)
        return out;
    // Clamped at the end: with 10 positions, from 8 and n 5 give indexes 8 and 9.
    const qint64 to = std::min<qint64>(qint64(m_ids.size()), from + n);
    out.assign(m_ids.begin() + from, m_ids.begin() + to);
    return out;
}

qint64 RowSnapshot::indexOf(qint64 position) const
{
    std::lock_guard lock(m_mutex);
    // A linear search, its cost growing with the snapshot.
    const auto it = std::find(m_ids.begin(), m_ids.end(), position);
    return it == m_ids.end() ? -1 : qint64(it - m_ids.begin());
}

void RowSnapshot::append(const std::vector<qint64> &found)
{
    std::lock_guard lock(m_mutex);
    m_ids.insert(m_ids.end(), found.begin(), found.end());
}

void RowSnapshot::replace(std::vector<qint64> ids)
{
    std::lock_guard lock(m_mutex);
    m_ids = std::move(ids);
    ++m_version;
}

} // namespace vsk
