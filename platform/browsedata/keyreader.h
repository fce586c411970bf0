#pragma once
// Reads pages of one order of an open table, positioned by the order's values and record position
// (never by counting rows), without touching the table's record buffer, its current record or
// its own reading in order: a list can page while the window edits the buffer. A page starts
// just after (or before) a known row's values and position, so a run of equal values pages as
// quickly as unique ones. The order is a key's, or any list of columns (each ascending, text
// compared with or without regard to case), always ending in the record position.

#include "browsedata/browserow.h"
#include "storage/table.h"

#include <QHash>
#include <functional>
#include <vector>

namespace vsk {

// One column of an order: a field, its text compared without regard to case or not.
struct OrderColumn {
    int field = 0;
    bool noCase = true;
    friend bool operator==(const OrderColumn &a, const OrderColumn &b) { return a.field == b.field && a.noCase == b.noCase; }
};

class KeyReader {
public:
    explicit KeyReader(Table &table);

    Table &table() const { return *m_table; }
    // The order of a key: its columns, compared as the key compares them.
    void setKey(int keyIndex);
    // Any list of columns (an empty list is the first key's order); key() is then -1 unless
    // the columns are exactly a key's.
    void setColumns(const std::vector<OrderColumn> &columns);
    int key() const { return m_key; }
    const std::vector<OrderColumn> &columns() const { return m_columns; }
    int components() const { return int(m_columns.size()); }
    // The field of the order's n-th column.
    int componentField(int component) const { return m_columns[size_t(component)].field; }
    // The columns of a key.
    static std::vector<OrderColumn> keyColumns(const TableDef &def, int keyIndex);

    // Only rows whose leading key components lie between `lower` and `upper` (inclusive, as the
    // key compares them); both hold the same number of components, at most the key's.
    void setRange(const std::vector<BrowseCell> &lower, const std::vector<BrowseCell> &upper);
    void clearRange();
    bool hasRange() const { return !m_lower.empty(); }
    int rangeComponents() const { return int(m_lower.size()); }
    // Leading components that the range holds to one value (a key prefix).
    int fixedComponents() const { return m_fixed; }
    const std::vector<BrowseCell> &lower() const { return m_lower; }
    const std::vector<BrowseCell> &upper() const { return m_upper; }

    // Each read appends up to n rows to `out` in reading order; false on a read error (the
    // connection holds it). Backward reads come newest first.
    bool first(int n, std::vector<BrowseRow> *out);
    bool last(int n, std::vector<BrowseRow> *out);
    // From a row of this order (its key fields and position), excluding it or not.
    bool after(const BrowseRow &row, bool inclusive, int n, std::vector<BrowseRow> *out);
    bool before(const BrowseRow &row, bool inclusive, int n, std::vector<BrowseRow> *out);
    // From the first row whose leading key components are at or after `prefix` (one cell per
    // component, from the first).
    bool atOrAfter(const std::vector<BrowseCell> &prefix, int n, std::vector<BrowseRow> *out);
    // The rows in the range, counted no further than `atMost`: a list can learn that a table
    // is small without reading a large one whole.
    bool countUpTo(qint64 atMost, qint64 *count);
    // The record at `position` when it lies in the range; *found tells whether it does.
    bool fetch(qint64 position, BrowseRow *out, bool *found);
    // The records at `positions`, in that order, those gone left out; a few statements for all
    // (each statement is a read of its own, so many rows are better read together).
    bool fetchMany(const std::vector<qint64> &positions, std::vector<BrowseRow> *out);

    // As first() and after(), but each row goes to `take` as it is read, in one row object that
    // is reused (a long read allocates nothing per row); `take` returns false to end the read
    // early. *count gets the rows read.
    // Each row read; the visitor may take the row away (it is read anew for the next).
    using RowVisitor = std::function<bool(BrowseRow &)>;
    bool scanFirst(int n, const RowVisitor &take, int *count);
    bool scanAfter(const BrowseRow &row, int n, const RowVisitor &take, int *count);

    // The cells of a row's order columns, in order.
    std::vector<BrowseCell> keyOf(const BrowseRow &row) const;

private:
    enum Anchor { None = 0, Row = 1, Prefix = 2, Position = 3 };
    bool read(bool forward, Anchor anchor, bool inclusive, const std::vector<BrowseCell> &anchorCells,
              qint64 position, int n, std::vector<BrowseRow> *out);
    bool scan(bool forward, Anchor anchor, bool inclusive, const std::vector<BrowseCell> &anchorCells, qint64 position,
              int n, const RowVisitor &take, int *count);
    QString sql(bool forward, Anchor anchor, bool inclusive, int anchorComponents);
    QString column(int component) const;
    void bindCell(sqlite3_stmt *stmt, int param, int component, const BrowseCell &cell) const;
    // Binds the range's fixed values and its lower and upper bounds; the next parameter's number.
    int bindRange(sqlite3_stmt *stmt) const;
    void readRow(sqlite3_stmt *stmt, BrowseRow *row) const;

    Table *m_table;
    int m_key = -1;
    std::vector<OrderColumn> m_columns;
    std::vector<BrowseCell> m_lower;
    std::vector<BrowseCell> m_upper;
    int m_fixed = 0;
    QString m_selectList;
    QString m_sqlFor; // the table's SQL name the texts below were made for
    QHash<quint32, QString> m_sql;
};

} // namespace vsk
