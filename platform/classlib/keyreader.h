#pragma once
// Reads pages of one key order of an open table, positioned by key values and record position
// (never by counting rows), without touching the table's record buffer, its current record or
// its own reading in order: a list can page while the window edits the buffer. A page starts
// just after (or before) a known row's key values and position, so a run of equal key values
// pages as quickly as unique ones.

#include "classlib/browserow.h"
#include "storage/table.h"

#include <QHash>
#include <vector>

namespace vsk {

class KeyReader {
public:
    explicit KeyReader(Table &table);

    Table &table() const { return *m_table; }
    void setKey(int keyIndex);
    int key() const { return m_key; }
    const KeyDef &keyDef() const { return m_table->def().keys[size_t(m_key)]; }
    int components() const { return int(keyDef().fields.size()); }

    // Only rows whose leading key components lie between `lower` and `upper` (inclusive, as the
    // key compares them); both hold the same number of components, at most the key's.
    void setRange(const std::vector<BrowseCell> &lower, const std::vector<BrowseCell> &upper);
    void clearRange();
    bool hasRange() const { return !m_lower.empty(); }
    int rangeComponents() const { return int(m_lower.size()); }
    // Leading components that the range holds to one value (a key prefix).
    int fixedComponents() const { return m_fixed; }
    const std::vector<BrowseCell> &lower() const { return m_lower; }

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
    // The record at `position` when it lies in the range; *found tells whether it does.
    bool fetch(qint64 position, BrowseRow *out, bool *found);

    // The cells of a row's key components, in key order.
    std::vector<BrowseCell> keyOf(const BrowseRow &row) const;

private:
    enum Anchor { None = 0, Row = 1, Prefix = 2, Position = 3 };
    bool read(bool forward, Anchor anchor, bool inclusive, const std::vector<BrowseCell> &anchorCells,
              qint64 position, int n, std::vector<BrowseRow> *out);
    QString sql(bool forward, Anchor anchor, bool inclusive, int anchorComponents);
    QString column(int component) const;
    void bindCell(sqlite3_stmt *stmt, int param, int component, const BrowseCell &cell) const;
    void readRow(sqlite3_stmt *stmt, BrowseRow *row) const;

    Table *m_table;
    int m_key = 0;
    std::vector<BrowseCell> m_lower;
    std::vector<BrowseCell> m_upper;
    int m_fixed = 0;
    QString m_selectList;
    QString m_sqlFor; // the table's SQL name the texts below were made for
    QHash<quint32, QString> m_sql;
};

} // namespace vsk
