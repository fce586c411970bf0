/*
 * Builds and runs a keyed read in chunks. sql() writes two statements from the order: the first
 * chunk's, cut to the filter's stretch of the lead column, and the later chunks', which start
 * strictly after an anchor made of the order's values plus rowid. read() binds the stretch and,
 * once a chunk has been read, the anchor. It then steps at most `limit` rows and keeps the last
 * row of a full chunk as the next anchor. nextLimit() grows the chunks, and keyedScanned() turns a
 * read's place into progress.
 */
#include "browsedata/keyedchunks.h"

#include "storage/connection.h"

#include <algorithm>
#include <sqlite3.h>

namespace vsk {

// Text collates by the column's noCase flag, so SQL sorts the way the sort compares; other types
// sort by their stored value.
QString sqlOrderTerm(const TableDef &def, const SortColumn &column)
{
    const FieldDef &f = def.fields[size_t(column.field)];
    QString t = inQuotes(f.name);
    if (f.isText())
        t += column.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
    return t;
}

// rowid closes the ORDER BY, so rows with equal keys keep one fixed order, and "(cols, rowid) >
// (marks)" skips none and repeats none.
KeyedChunks::Sql KeyedChunks::sql(const QString &table, const QString &test, const std::optional<FieldBounds> &bounds) const
{
    Sql q;
    const int n = int(m_order.size());
    QStringList terms, marks;
    for (int c = 0; c < n; ++c) {
        terms << sqlOrderTerm(m_def, m_order[size_t(c)]);
        q.cols << inQuotes(m_def.fields[size_t(m_order[size_t(c)].field)].name);
        marks << QStringLiteral(":k%1").arg(c + 1);
    }
    terms << QStringLiteral("rowid");
    marks << QStringLiteral(":kid");
    const QString by = terms.join(QStringLiteral(", "));
    // Where the filter holds the key's first column to a stretch, reading starts and ends there
    // (the filter's own condition keeps off indexes).
    const FieldDef &lead = m_def.fields[size_t(m_order.front().field)];
    // The bounds are stored units of a number field, so text and real lead columns do not take
    // them.
    const bool seekable = !lead.isText() && lead.type != FieldType::Real && bounds;
    q.lower = seekable ? bounds->lower : std::nullopt;
    q.upper = seekable ? bounds->upper : std::nullopt;
    // A later chunk needs no lower bound, because its anchor already lies at or past it; only the
    // upper bound is repeated.
    QStringList firstWhere, nextWhere{QStringLiteral("(%1) > (%2)").arg(by, marks.join(QStringLiteral(", ")))};
    if (q.lower)
        firstWhere << QStringLiteral("%1 >= :lo").arg(q.cols.front());
    if (q.upper) {
        firstWhere << QStringLiteral("%1 <= :hi").arg(q.cols.front());
        nextWhere << QStringLiteral("%1 <= :hi").arg(q.cols.front());
    }
    firstWhere << QStringLiteral("(%1)").arg(test);
    nextWhere << QStringLiteral("(%1)").arg(test);
    // With one number column "n" and both bounds, the first chunk reads: SELECT rowid, "n" FROM t
    // WHERE "n" >= :lo AND "n" <= :hi AND (test) ORDER BY "n", rowid LIMIT :n.
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT :n");
    q.first = select.arg(q.cols.join(QStringLiteral(", ")), table, firstWhere.join(QStringLiteral(" AND ")), by);
    q.next = select.arg(q.cols.join(QStringLiteral(", ")), table, nextWhere.join(QStringLiteral(" AND ")), by);
    return q;
}

int KeyedChunks::read(sqlite3_stmt *stmt, const Sql &q, int limit, std::vector<qint64> *found)
{
    const int n = int(m_order.size());
    if (q.lower)
        bindNamed(stmt, ":lo", *q.lower);
    if (q.upper)
        bindNamed(stmt, ":hi", *q.upper);
    // The anchor is bound only after a chunk has been read; `stmt` must then be q.next, which
    // holds the :k and :kid marks.
    if (m_started) {
        for (int c = 0; c < n; ++c)
            bindSqlCell(stmt, sqlite3_bind_parameter_index(stmt, QStringLiteral(":k%1").arg(c + 1).toUtf8().constData()),
                        m_def.fields[size_t(m_order[size_t(c)].field)], m_anchor[size_t(c)]);
        bindNamed(stmt, ":kid", m_anchorId);
    }
    bindNamed(stmt, ":n", limit);
    found->clear();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        found->push_back(sqlite3_column_int64(stmt, 0));
        // Only a full chunk goes on: its last row is where the next one starts.
        if (int(found->size()) == limit) {
            // LIMIT :n caps the rows, so the count reaches `limit` only on a chunk's last row,
            // which becomes the anchor.
            m_anchor.resize(size_t(n));
            for (int c = 0; c < n; ++c) {
                BrowseCell cell;
                readSqlCell(m_def.fields[size_t(m_order[size_t(c)].field)], sqlite3_column_value(stmt, 1 + c), &cell);
                m_anchor[size_t(c)] = std::move(cell);
            }
            m_anchorId = found->back();
        }
    }
    // Never hold the read lock between chunks: writers get in here.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // On an error the state stays as it was, so the same chunk can be asked for again.
    if (rc == SQLITE_DONE) {
        m_complete = int(found->size()) < limit;
        m_started = true;
        m_limit = limit;
    }
    return rc;
}

void KeyedChunks::restart()
{
    m_started = false;
    m_complete = false;
    m_anchor.clear();
    m_anchorId = 0;
    m_limit = 0;
}

int KeyedChunks::nextLimit(int most) const
{
    // Example: after a first chunk of 50, the next is 2000; after 2000, it is 8000; after 8000, it
    // is 32000. Each is capped at `most` and is at least 1, and the qint64 keeps m_limit * 4 from
    // overflowing.
    return int(std::max<qint64>(1, std::min<qint64>(most, m_limit < kSecondChunk ? kSecondChunk : qint64(m_limit) * 4)));
}

qint64 keyedScanned(qint64 given, qint64 total, bool complete, const std::optional<std::pair<qint64, qint64>> &span,
                    qint64 leadAt)
{
    // Once the read is complete it never reports less than it has given.
    if (complete)
        return std::max(total, given);
    // This is a linear guess over the lead column's span: for span 0..1000, leadAt 250 and total
    // 4000, it gives 1000. An empty or reversed span falls back to the rows given.
    if (span && span->second > span->first) {
        const qint64 at = std::clamp(leadAt, span->first, span->second);
        return qint64(double(total) * double(at - span->first) / double(span->second - span->first));
    }
    return std::min(given, total);
}

} // namespace vsk
