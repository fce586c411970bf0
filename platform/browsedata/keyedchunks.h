#pragma once
// A snapshot's read in the order of an index, a chunk at a time: each chunk starts just after
// the last row of the one before (a seek, never a count), so that the rows come in the key's
// order and the first page is there after one short read. The first chunk may be read on the
// window's connection and the rest on the worker's: the read remembers where it stands.

#include "browsedata/browserow.h"
#include "browsedata/filtersql.h"
#include "browsedata/snapshotsort.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace vsk {

// A column of an order as an ORDER BY term, text compared as the order compares it.
QString sqlOrderTerm(const TableDef &def, const SortColumn &column);

class KeyedChunks {
public:
    // A keyed read's statements: its first chunk, and each later one after the last row read.
    struct Sql {
        QString first;
        QString next;
        QStringList cols;
        std::optional<qint64> lower, upper; // the first column's stretch, where the filter holds it
        // The filter's stretch is empty: nothing can pass.
        bool empty() const { return lower && upper && *lower > *upper; }
    };

    // `order` not empty; both outlive the read.
    KeyedChunks(const TableDef &def, const std::vector<SortColumn> &order) : m_def(def), m_order(order) {}

    // The statements over `table` (quoted) with the filter's SQL test; `bounds` where the filter
    // holds the order's first column.
    Sql sql(const QString &table, const QString &test, const std::optional<FieldBounds> &bounds) const;
    // Reads one chunk of at most `limit` rows with `stmt` (q.first before any chunk, q.next
    // after), the positions into `found`, and moves past it; the statement's last result.
    int read(sqlite3_stmt *stmt, const Sql &q, int limit, std::vector<qint64> *found);
    bool started() const { return m_started; }
    // The last chunk came short: the read has reached its end.
    bool complete() const { return m_complete; }
    // The size of the chunk after the last one, at most `most`: large enough soon that the
    // reads' own cost fades.
    int nextLimit(int most) const;
    // Forgets what was read: the next chunk is the first.
    void restart();
    // The first column's value (a number) in the last row read; 0 before a full chunk.
    qint64 leadAt() const { return m_anchor.empty() ? 0 : m_anchor.front().i; }

private:
    // The second chunk: large enough that the reads' own cost fades.
    static constexpr int kSecondChunk = 2000;

    const TableDef &m_def;
    const std::vector<SortColumn> &m_order;
    bool m_started = false;
    bool m_complete = false;
    std::vector<BrowseCell> m_anchor; // the last row's order values
    qint64 m_anchorId = 0;
    int m_limit = 0; // the rows the last chunk asked for
};

// How many of a table's `total` rows a keyed read has gone past, for progress: all once it is
// complete; otherwise by where its last row's first column (`leadAt`) lies in that column's
// span of values (numbers), or, without a span, the rows it has given.
qint64 keyedScanned(qint64 given, qint64 total, bool complete, const std::optional<std::pair<qint64, qint64>> &span,
                    qint64 leadAt);

} // namespace vsk
