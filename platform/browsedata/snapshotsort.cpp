/*
 * Builds the order of a sorted snapshot from the rows a statement hands to add(), then gives back
 * the record positions in that order from sorted(). The constructor picks one of two layouts,
 * fixed for the sorter's life. Up to three integer-kind columns are packed with the position into
 * fixed arrays and sorted directly. Any text or real column makes it keep the values column by
 * column and sort an index permutation instead. Each path releases its stored values once sorted()
 * has run.
 */
#include "browsedata/snapshotsort.h"

#include "browsedata/browserow.h"

#include <algorithm>
#include <numeric>
#include <sqlite3.h>

namespace vsk {

SnapshotSorter::SnapshotSorter(const TableDef &def, const std::vector<SortColumn> &order) : m_def(def), m_order(order)
{
    // Packing holds at most three sort values plus the position (Packed<2> to Packed<4>), and only
    // values that sqlite3_column_int64 reads whole, so a text or real column anywhere in the order
    // forces the column layout.
    m_packed = order.size() <= 3;
    for (const SortColumn &c : order) {
        const FieldDef &f = def.fields[size_t(c.field)];
        m_packed = m_packed && !f.isText() && f.type != FieldType::Real;
    }
    if (m_packed)
        return;
    for (const SortColumn &c : order) {
        const FieldDef &f = def.fields[size_t(c.field)];
        // m_slot maps each order column to its index among the lists of its own kind: an order of
        // (text, int, text) gives slots 0, 0, 1.
        const size_t kind = f.isText() ? m_texts.size() : f.type == FieldType::Real ? m_reals.size() : m_ints.size();
        m_slot.push_back(int(kind));
        if (f.isText())
            m_texts.emplace_back();
        else if (f.type == FieldType::Real)
            m_reals.emplace_back();
        else
            m_ints.emplace_back();
    }
}

void SnapshotSorter::add(sqlite3_stmt *stmt, int firstColumn, qint64 position)
{
    if (m_packed)
        addPacked(stmt, firstColumn, position);
    else
        addColumns(stmt, firstColumn, position);
}

void SnapshotSorter::addPacked(sqlite3_stmt *stmt, int firstColumn, qint64 position)
{
    auto value = [&](int c) {
        const qint64 v = sqlite3_column_int64(stmt, firstColumn + c);
        // ~v equals -v-1, so 5 becomes -6 and 7 becomes -8, putting 7 first in an ascending sort.
        // Unlike negation, it maps the lowest qint64 to the highest.
        return m_order[size_t(c)].descending ? ~v : v; // ~ reverses the order without overflow
    };
    switch (m_order.size()) {
    case 1: m_one.push_back({value(0), position}); break;
    case 2: m_two.push_back({value(0), value(1), position}); break;
    // Packed orders have at most three columns, so default means exactly three.
    default: m_three.push_back({value(0), value(1), value(2), position}); break;
    }
}

void SnapshotSorter::addColumns(sqlite3_stmt *stmt, int firstColumn, qint64 position)
{
    m_positions.push_back(position);
    for (size_t c = 0; c < m_order.size(); ++c) {
        const SortColumn &sc = m_order[c];
        const FieldDef &f = m_def.fields[size_t(sc.field)];
        const int col = firstColumn + int(c);
        const size_t slot = size_t(m_slot[c]);
        if (f.isText()) {
            BrowseCell cell;
            readSqlCell(f, sqlite3_column_value(stmt, col), &cell);
            // A noCase column compares case-folded text, so values differing only in case tie and
            // fall to the position.
            m_texts[slot].push_back(sc.noCase ? cell.s.toCaseFolded() : cell.s);
        } else if (f.type == FieldType::Real) {
            m_reals[slot].push_back(sqlite3_column_double(stmt, col));
        } else {
            m_ints[slot].push_back(sqlite3_column_int64(stmt, col));
        }
    }
}

template <size_t W>
std::vector<qint64> SnapshotSorter::sortPacked(Packed<W> &rows)
{
    // Arrays compare element by element, so rows order by their first value, then the next, and
    // finally by the position in the last slot.
    std::sort(rows.begin(), rows.end());
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    for (const auto &row : rows)
        ids.push_back(row[W - 1]);
    rows = {};
    return ids;
}

int SnapshotSorter::compareColumn(int c, uint32_t a, uint32_t b) const
{
    const FieldDef &f = m_def.fields[size_t(m_order[size_t(c)].field)];
    const size_t slot = size_t(m_slot[size_t(c)]);
    if (f.isText())
        return m_texts[slot][a].compare(m_texts[slot][b]);
    if (f.type == FieldType::Real) {
        const double x = m_reals[slot][a], y = m_reals[slot][b];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const qint64 x = m_ints[slot][a], y = m_ints[slot][b];
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::vector<qint64> SnapshotSorter::sortColumns()
{
    std::vector<uint32_t> perm(m_positions.size());
    std::iota(perm.begin(), perm.end(), 0u);
    // Only the indices move; each column's vectors stay in insertion order for compareColumn to
    // read.
    std::sort(perm.begin(), perm.end(), [&](uint32_t a, uint32_t b) {
        for (int c = 0; c < int(m_order.size()); ++c) {
            if (const int cmp = compareColumn(c, a, b); cmp != 0)
                return m_order[size_t(c)].descending ? cmp > 0 : cmp < 0;
        }
        // Full ties go by ascending position, as the packed path's last element does.
        return m_positions[a] < m_positions[b];
    });
    m_ints = {};
    m_reals = {};
    m_texts = {};
    std::vector<qint64> ids(perm.size());
    for (size_t i = 0; i < perm.size(); ++i)
        ids[i] = m_positions[perm[i]];
    m_positions = {};
    return ids;
}

std::vector<qint64> SnapshotSorter::sorted()
{
    if (!m_packed)
        return sortColumns();
    switch (m_order.size()) {
    case 1: return sortPacked(m_one);
    case 2: return sortPacked(m_two);
    default: return sortPacked(m_three);
    }
}

} // namespace vsk
