// The list's paging over a snapshot of record positions: by index, never by key.
#include "browse/browsemodel.h"
#include "browsedata/snapshotreader.h"

#include <algorithm>
#include <limits>

namespace vsk {

void BrowseModel::setSnapshot(std::shared_ptr<RowSnapshot> snapshot, bool load)
{
    m_snapshot = std::move(snapshot);
    // Reset before toStart, whose snapLoad sets them again; with load false they stay 0 until the
    // caller reads.
    m_snapFirst = m_snapEnd = 0;
    m_endWanted = false;
    if (load)
        toStart();
}

qint64 BrowseModel::snapshotIndex() const
{
    if (!m_snapshot || m_current < 0)
        return -1;
    // Valid because the window's rows sit at consecutive snapshot indexes starting at m_snapFirst.
    return m_snapFirst + m_current;
}

bool BrowseModel::snapRead(qint64 from, qint64 n, std::vector<BrowseRow> *out)
{
    // The count is capped at int's maximum, since ids takes an int.
    if (!m_reader.fetchMany(m_snapshot->ids(from, int(std::min<qint64>(n, std::numeric_limits<int>::max()))), out))
        return failed();
    return true;
}

// A window with the row at snapshot index `current` as its current row (clamped to the list).
bool BrowseModel::snapLoad(qint64 current)
{
    m_failed = false;
    m_endWanted = false;
    // Recorded so snapshotGrown can tell when positions were replaced.
    m_snapVersion = m_snapshot->version();
    const qint64 count = m_snapshot->count();
    if (count == 0) {
        m_snapFirst = m_snapEnd = 0;
        // An empty list is at its end only once the snapshot is complete, since more positions may
        // still arrive.
        replaceWindow({}, true, m_snapshot->complete(), -1);
        return false;
    }
    current = std::clamp<qint64>(current, 0, count - 1);
    // Up to back rows before current, then capacity rows, shifted earlier near the end. With count
    // 1000, capacity 120, back 40 and current 990: from 950, to 1000, then from 880, so current is
    // row 110.
    const qint64 back = std::min<qint64>(2 * m_pageSize, m_capacity / 3);
    qint64 from = std::max<qint64>(0, current - back);
    const qint64 to = std::min<qint64>(count, from + m_capacity);
    from = std::max<qint64>(0, std::min(from, to - m_capacity));
    std::vector<BrowseRow> rows;
    if (!snapRead(from, to - from, &rows))
        return false;
    m_snapFirst = from;
    m_snapEnd = to;
    // Reaching count is the end only once no more positions can arrive.
    const bool atEnd = to >= count && m_snapshot->complete();
    replaceWindow(std::deque<BrowseRow>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end())),
                  from == 0, atEnd, int(current - from));
    return !m_rows.empty();
}

void BrowseModel::snapEnsure(int first, int last)
{
    first = std::clamp(first, 0, int(m_rows.size()) - 1);
    last = std::clamp(last, first, int(m_rows.size()) - 1);
    const int margin = m_pageSize;
    if (first < margin && m_snapFirst > 0) {
        const qint64 from = std::max<qint64>(0, m_snapFirst - step());
        std::vector<BrowseRow> before;
        // These rows are read in list order, so unlike a key read they are prepended without
        // reversing.
        if (!snapRead(from, m_snapFirst - from, &before))
            return;
        m_snapFirst = from;
        m_atStart = from == 0;
        const int k = int(before.size());
        if (k > 0) {
            prependRows(std::move(before));
            // last moves by k, so dropBelow keeps a page past the visible rows.
            last += k;
            dropBelow(std::max(m_capacity, last + margin + 1));
            Q_EMIT windowShifted(k);
        }
    }
    const qint64 count = m_snapshot->count();
    if (last > int(m_rows.size()) - 1 - margin && m_snapEnd < count) {
        const qint64 to = std::min<qint64>(count, m_snapEnd + step());
        std::vector<BrowseRow> after;
        if (!snapRead(m_snapEnd, to - m_snapEnd, &after))
            return;
        m_snapEnd = to;
        m_atEnd = to >= count && m_snapshot->complete();
        if (!after.empty()) {
            appendRows(std::move(after));
            dropAbove(std::min(int(m_rows.size()) - m_capacity, first - margin));
        }
    }
}

bool BrowseModel::snapWindowHolds() const
{
    // ids comes back shorter when the snapshot now holds fewer positions from m_snapFirst on.
    const std::vector<qint64> ids = m_snapshot->ids(m_snapFirst, int(m_rows.size()));
    if (ids.size() != m_rows.size())
        return false;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] != m_rows[i].position)
            return false;
    return true;
}

void BrowseModel::snapshotGrown()
{
    if (!m_snapshot || m_frozen)
        return;
    const bool endWanted = m_endWanted;
    // The end was asked for earlier and the snapshot is now complete: go there.
    if (endWanted && m_snapshot->complete()) {
        snapLoad(std::numeric_limits<qint64>::max());
        return;
    }
    if (m_rows.empty() || (m_snapshot->version() != m_snapVersion && !snapWindowHolds())) {
        // Read again at the same index. m_endWanted is restored afterwards because snapLoad clears
        // it.
        snapLoad(m_rows.empty() ? 0 : m_snapFirst + std::max(0, m_current));
        m_endWanted = endWanted;
        return;
    }
    m_snapVersion = m_snapshot->version();
    const qint64 count = m_snapshot->count();
    // Only a window short of rows reads on; the rest come as the list scrolls.
    if (int(m_rows.size()) < m_capacity && m_snapEnd < count) {
        // The window is filled up to capacity counted from m_snapFirst.
        const qint64 to = std::min<qint64>(count, m_snapFirst + m_capacity);
        std::vector<BrowseRow> after;
        if (to > m_snapEnd && snapRead(m_snapEnd, to - m_snapEnd, &after) && !after.empty())
            appendRows(std::move(after));
        m_snapEnd = std::max(m_snapEnd, to);
    }
    m_atEnd = m_snapEnd >= count && m_snapshot->complete();
}

bool BrowseModel::snapLocate(const std::vector<BrowseCell> &prefix)
{
    const std::vector<SortColumn> &order = m_snapshot->order();
    const qint64 count = m_snapshot->count();
    if (order.empty() || prefix.empty() || count == 0)
        return false;
    // The first row at or after the prefix, by halving: about twenty reads in a million rows.
    auto compare = [&](const BrowseRow &row) {
        // Compares only as many columns as both the prefix and the order have.
        for (size_t c = 0; c < prefix.size() && c < order.size(); ++c) {
            const SortColumn &sc = order[c];
            const FieldDef &f = def().fields[size_t(sc.field)];
            const BrowseCell &a = row.cells[size_t(sc.field)];
            const BrowseCell &b = prefix[c];
            int cmp = 0;
            if (f.isText()) {
                const QString x = sc.noCase ? a.s.toCaseFolded() : a.s;
                const QString y = sc.noCase ? b.s.toCaseFolded() : b.s;
                // A prefix of what is typed matches the rows that begin with it.
                cmp = c + 1 == prefix.size() && x.startsWith(y) ? 0 : x.compare(y);
            } else if (f.type == FieldType::Real) {
                cmp = a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
            } else {
                cmp = a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
            }
            if (cmp != 0)
                return sc.descending ? -cmp : cmp;
        }
        return 0;
    };
    qint64 lo = 0, hi = count;
    while (lo < hi) {
        const qint64 mid = lo + (hi - lo) / 2;
        std::vector<BrowseRow> rows;
        if (!snapRead(mid, 1, &rows))
            return false;
        // A lower-bound search; a missing row, for a record that is gone, counts as before the
        // prefix.
        if (rows.empty() || compare(rows.front()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Every row is before the prefix: the list goes to its end and reports no match.
    if (lo >= count) {
        snapLoad(count - 1);
        return false;
    }
    return snapLoad(lo);
}

} // namespace vsk
