#pragma once
// The order of a sorted snapshot, put together after every match has been read: each match's
// sort values are kept compactly beside its record position (packed with it for up to three
// number columns, column by column otherwise), never its row.

#include "storage/dictionary.h"

#include <QString>
#include <array>
#include <vector>

struct sqlite3_stmt;

namespace vsk {

// One column of a snapshot's order.
struct SortColumn {
    int field = 0;
    bool noCase = true;
    bool descending = false;
    friend bool operator==(const SortColumn &a, const SortColumn &b)
    {
        return a.field == b.field && a.noCase == b.noCase && a.descending == b.descending;
    }
};

class SnapshotSorter {
public:
    // `order` not empty.
    SnapshotSorter(const TableDef &def, const std::vector<SortColumn> &order);
    // A match: its position, and its sort values in the statement's columns from `firstColumn`
    // on, in the order's columns.
    void add(sqlite3_stmt *stmt, int firstColumn, qint64 position);
    // The positions added, in the order; what was kept goes.
    std::vector<qint64> sorted();

private:
    // Rows each with its sort values (numbers, a descending one inverted) and last its position.
    template <size_t W>
    using Packed = std::vector<std::array<qint64, W>>;
    template <size_t W>
    static std::vector<qint64> sortPacked(Packed<W> &rows);
    void addPacked(sqlite3_stmt *stmt, int firstColumn, qint64 position);
    void addColumns(sqlite3_stmt *stmt, int firstColumn, qint64 position);
    int compareColumn(int c, uint32_t a, uint32_t b) const;
    std::vector<qint64> sortColumns();

    const TableDef &m_def;
    std::vector<SortColumn> m_order;
    bool m_packed = false;
    Packed<2> m_one;
    Packed<3> m_two;
    Packed<4> m_three;
    // Column by column: per column its index in the list of its kind.
    std::vector<qint64> m_positions;
    std::vector<std::vector<qint64>> m_ints;
    std::vector<std::vector<double>> m_reals;
    std::vector<std::vector<QString>> m_texts;
    std::vector<int> m_slot;
};

} // namespace vsk
