/*
 * Reads a table's rows in the order of a key, or of given columns, with each read one SQL
 * statement capped by LIMIT. setKey() and setColumns() pick the columns, and setRange() narrows
 * the read to a stretch of key values. Each of them clears the cached statement texts, which are
 * keyed by a signature of direction, anchor kind, inclusiveness and anchor length, and are dropped
 * whenever the table's SQL name changes. Every read binds the range first (bindRange), then its
 * anchor, then the limit, in the order sql() writes the placeholders. Each statement is reset and
 * unbound after use, so no read lock stays held between calls.
 */
#include "browsedata/keyreader.h"

#include "storage/connection.h"
#include "storage/errors.h"

#include <QStringList>
#include <sqlite3.h>

namespace vsk {

// The select list puts rowid in column 0 and every field after it in declaration order, which is
// the layout readRow() expects.
KeyReader::KeyReader(Table &table) : m_table(&table)
{
    m_selectList = QStringLiteral("rowid");
    for (const FieldDef &f : table.def().fields)
        m_selectList += QStringLiteral(", ") + inQuotes(f.name);
    setKey(0);
}

// An index out of range gives no columns; every component takes the key's one noCase flag.
std::vector<OrderColumn> KeyReader::keyColumns(const TableDef &def, int keyIndex)
{
    std::vector<OrderColumn> cols;
    if (keyIndex < 0 || keyIndex >= int(def.keys.size()))
        return cols;
    const KeyDef &key = def.keys[size_t(keyIndex)];
    for (int f : key.fields)
        cols.push_back({f, key.noCase});
    return cols;
}

void KeyReader::setKey(int keyIndex)
{
    // A key index out of range falls back to key 0.
    if (keyIndex < 0 || keyIndex >= int(m_table->def().keys.size()))
        keyIndex = 0;
    // Choosing the same key again keeps the range and the cached statements.
    if (keyIndex == m_key)
        return;
    m_key = keyIndex;
    m_columns = keyColumns(m_table->def(), keyIndex);
    clearRange();
}

void KeyReader::setColumns(const std::vector<OrderColumn> &columns)
{
    if (columns.empty()) {
        setKey(0);
        return;
    }
    if (columns == m_columns)
        return;
    m_columns = columns;
    // m_key stays -1 unless the columns equal some key's columns exactly; the first such key wins.
    m_key = -1;
    for (int k = 0; k < int(m_table->def().keys.size()); ++k)
        if (keyColumns(m_table->def(), k) == columns) {
            m_key = k;
            break;
        }
    clearRange();
}

void KeyReader::setRange(const std::vector<BrowseCell> &lower, const std::vector<BrowseCell> &upper)
{
    // The range is cut to the shortest of lower, upper and the order's components.
    const size_t n = std::min({lower.size(), upper.size(), size_t(components())});
    m_lower.assign(lower.begin(), lower.begin() + qsizetype(n));
    m_upper.assign(upper.begin(), upper.begin() + qsizetype(n));
    m_fixed = 0;
    // Leading components where lower equals upper are fixed, counted up to the first difference:
    // lower (3, 5, 1) and upper (3, 7, 1) give m_fixed 1, and the rest are compared as tuples.
    while (m_fixed < int(n) && m_lower[size_t(m_fixed)] == m_upper[size_t(m_fixed)])
        ++m_fixed;
    // The statements' WHERE texts depend on m_fixed and the range's length, so every cached text
    // is stale.
    m_sql.clear();
}

void KeyReader::clearRange()
{
    m_lower.clear();
    m_upper.clear();
    m_fixed = 0;
    m_sql.clear();
}

std::vector<BrowseCell> KeyReader::keyOf(const BrowseRow &row) const
{
    std::vector<BrowseCell> key;
    for (const OrderColumn &c : m_columns)
        key.push_back(size_t(c.field) < row.cells.size() ? row.cells[size_t(c.field)] : BrowseCell());
    return key;
}

QString KeyReader::column(int component) const
{
    const OrderColumn &c = m_columns[size_t(component)];
    const FieldDef &f = m_table->def().fields[size_t(c.field)];
    QString col = inQuotes(f.name);
    if (f.isText())
        col += c.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
    return col;
}

QString KeyReader::sql(bool forward, Anchor anchor, bool inclusive, int anchorComponents)
{
    const QString name = m_table->sqlName();
    // The cache holds texts for one table name only; a new name drops them.
    if (name != m_sqlFor) {
        m_sql.clear();
        m_sqlFor = name;
    }
    // Bit 0 holds the direction, bits 1 and 2 the anchor kind, bit 3 inclusiveness, and bits 4 to
    // 9 the anchor's length.
    const quint32 signature = quint32(forward) | quint32(anchor) << 1 | quint32(inclusive) << 3
                              | quint32(anchorComponents & 0x3f) << 4;
    auto it = m_sql.constFind(signature);
    if (it != m_sql.constEnd())
        return it.value();

    const int n = components();
    const int ranged = rangeComponents();
    QStringList where;
    auto tuple = [&](int from, int to, bool withRowid) {
        QStringList cols;
        for (int i = from; i < to; ++i)
            cols << column(i);
        if (withRowid)
            cols << QStringLiteral("rowid");
        return QLatin1Char('(') + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
    };
    auto marks = [](int count) {
        QStringList m;
        for (int i = 0; i < count; ++i)
            m << QStringLiteral("?");
        return QLatin1Char('(') + m.join(QStringLiteral(", ")) + QLatin1Char(')');
    };
    // Components the range holds to one value become equalities, which SQLite seeks directly.
    for (int i = 0; i < m_fixed; ++i)
        where << column(i) + QStringLiteral(" = ?");
    // With m_fixed 1 and three ranged components, this writes ("b", "c") >= (?, ?) and ("b", "c")
    // <= (?, ?). bindRange() fills them in the same order.
    if (ranged > m_fixed) {
        where << tuple(m_fixed, ranged, false) + QStringLiteral(" >= ") + marks(ranged - m_fixed);
        where << tuple(m_fixed, ranged, false) + QStringLiteral(" <= ") + marks(ranged - m_fixed);
    }
    const QString op = forward ? (inclusive ? QStringLiteral(" >= ") : QStringLiteral(" > "))
                               : (inclusive ? QStringLiteral(" <= ") : QStringLiteral(" < "));
    switch (anchor) {
    case None: break;
    // The fixed components are already equalities, so only the rest plus rowid are compared. A
    // read can therefore resume exactly at or after one row among rows with equal keys.
    case Row: where << tuple(m_fixed, n, true) + op + marks(n - m_fixed + 1); break;
    case Prefix:
        // A prefix no longer than the fixed components adds no condition, and the read starts at
        // the range's start.
        if (anchorComponents > m_fixed)
            where << tuple(m_fixed, anchorComponents, false) + op + marks(anchorComponents - m_fixed);
        break;
    // A single row by rowid, still held to the range.
    case Position: where << QStringLiteral("rowid = ?"); break;
    }
    QStringList order;
    // A backward read reverses every term, rowid included, so reading with no anchor gives the
    // last rows first.
    const QString dir = forward ? QString() : QStringLiteral(" DESC");
    for (int i = 0; i < n; ++i)
        order << column(i) + dir;
    order << QStringLiteral("rowid") + dir;
    const QString text = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ?")
                             .arg(m_selectList, name,
                                  where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                                  order.join(QStringLiteral(", ")));
    m_sql.insert(signature, text);
    return text;
}

void KeyReader::bindCell(sqlite3_stmt *stmt, int param, int component, const BrowseCell &cell) const
{
    bindSqlCell(stmt, param, m_table->def().fields[size_t(componentField(component))], cell);
}

// Parameters are numbered from 1: the fixed equalities take the lower values, which equal the
// upper ones, then the lower tuple, then the upper tuple. The result is the next free index.
int KeyReader::bindRange(sqlite3_stmt *stmt) const
{
    int p = 1;
    for (int i = 0; i < m_fixed; ++i)
        bindCell(stmt, p++, i, m_lower[size_t(i)]);
    for (int i = m_fixed; i < rangeComponents(); ++i)
        bindCell(stmt, p++, i, m_lower[size_t(i)]);
    for (int i = m_fixed; i < rangeComponents(); ++i)
        bindCell(stmt, p++, i, m_upper[size_t(i)]);
    return p;
}

void KeyReader::readRow(sqlite3_stmt *stmt, BrowseRow *row) const
{
    const TableDef &def = m_table->def();
    row->position = sqlite3_column_int64(stmt, 0);
    // A row's cells always match the field count, whatever the row held before.
    row->cells.resize(def.fields.size());
    for (size_t i = 0; i < def.fields.size(); ++i)
        readSqlCell(def.fields[i], sqlite3_column_value(stmt, int(i) + 1), &row->cells[i]);
}

bool KeyReader::read(bool forward, Anchor anchor, bool inclusive, const std::vector<BrowseCell> &anchorCells,
                     qint64 position, int n, std::vector<BrowseRow> *out)
{
    int count = 0;
    return scan(forward, anchor, inclusive, anchorCells, position, n, [out](BrowseRow &row) {
        out->push_back(std::move(row));
        return true;
    }, &count);
}

bool KeyReader::scan(bool forward, Anchor anchor, bool inclusive, const std::vector<BrowseCell> &anchorCells,
                     qint64 position, int n, const RowVisitor &take, int *count)
{
    *count = 0;
    // A count of zero or less succeeds without touching SQL.
    if (n <= 0)
        return true;
    Connection &conn = m_table->connection();
    if (!m_table->isOpen()) {
        conn.setError(ERR_FILE_NOT_OPEN, QString(), m_table->name());
        return false;
    }
    // Only a prefix anchor counts its cells; every other anchor uses 0, so their statement texts
    // are shared.
    const int anchorComponents = anchor == Prefix ? int(anchorCells.size()) : 0;
    sqlite3_stmt *stmt = conn.statement(sql(forward, anchor, inclusive, anchorComponents));
    if (!stmt)
        return false;
    int p = bindRange(stmt);
    if (anchor == Row) {
        // A Row anchor needs at least components() cells; keyOf() gives exactly that many.
        for (int i = m_fixed; i < components(); ++i)
            bindCell(stmt, p++, i, anchorCells[size_t(i)]);
        sqlite3_bind_int64(stmt, p++, position);
    } else if (anchor == Prefix) {
        for (int i = m_fixed; i < anchorComponents; ++i)
            bindCell(stmt, p++, i, anchorCells[size_t(i)]);
    } else if (anchor == Position) {
        sqlite3_bind_int64(stmt, p++, position);
    }
    sqlite3_bind_int(stmt, p, n);
    int rc;
    BrowseRow row;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        readRow(stmt, &row);
        ++*count;
        // A visitor that returns false ends the read as a success; the row it refused is still
        // counted.
        if (!take(row)) {
            rc = SQLITE_DONE;
            break;
        }
    }
    // Never leave the statement open between events: it would hold a read lock.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE)
        return conn.sqliteFailed(rc, m_table->openPath());
    return true;
}

bool KeyReader::scanFirst(int n, const RowVisitor &take, int *count)
{
    return scan(true, None, false, {}, 0, n, take, count);
}

// The row itself is left out, because the comparison is strict.
bool KeyReader::scanAfter(const BrowseRow &row, int n, const RowVisitor &take, int *count)
{
    return scan(true, Row, false, keyOf(row), row.position, n, take, count);
}

bool KeyReader::first(int n, std::vector<BrowseRow> *out)
{
    return read(true, None, false, {}, 0, n, out);
}

bool KeyReader::last(int n, std::vector<BrowseRow> *out)
{
    return read(false, None, false, {}, 0, n, out);
}

bool KeyReader::after(const BrowseRow &row, bool inclusive, int n, std::vector<BrowseRow> *out)
{
    return read(true, Row, inclusive, keyOf(row), row.position, n, out);
}

bool KeyReader::before(const BrowseRow &row, bool inclusive, int n, std::vector<BrowseRow> *out)
{
    return read(false, Row, inclusive, keyOf(row), row.position, n, out);
}

bool KeyReader::atOrAfter(const std::vector<BrowseCell> &prefix, int n, std::vector<BrowseRow> *out)
{
    // The prefix is cut to the order's length and read inclusively, so rows whose first components
    // equal it come first.
    std::vector<BrowseCell> cells(prefix.begin(), prefix.begin() + qsizetype(std::min(prefix.size(), size_t(components()))));
    return read(true, Prefix, true, cells, 0, n, out);
}

bool KeyReader::countUpTo(qint64 atMost, qint64 *count)
{
    *count = 0;
    Connection &conn = m_table->connection();
    if (!m_table->isOpen()) {
        conn.setError(ERR_FILE_NOT_OPEN, QString(), m_table->name());
        return false;
    }
    // The range's conditions are those of a forward read from the start. Which rows come first
    // does not change how many there are: unordered, SQLite reads whichever way is cheapest.
    QString inner = sql(true, None, false, 0);
    // Dropping the ORDER BY also drops its LIMIT, and selecting 1 makes the subquery cheap. The
    // new LIMIT ? caps the count: with 5000 rows and atMost 1000, the count is 1000.
    inner.truncate(inner.lastIndexOf(QLatin1String(" ORDER BY ")));
    inner.replace(m_selectList, QStringLiteral("1"));
    inner += QStringLiteral(" LIMIT ?");
    sqlite3_stmt *stmt = conn.statement(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(inner));
    if (!stmt)
        return false;
    int p = bindRange(stmt);
    sqlite3_bind_int64(stmt, p, atMost);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        *count = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_ROW)
        return conn.sqliteFailed(rc, m_table->openPath());
    return true;
}

bool KeyReader::fetchMany(const std::vector<qint64> &positions, std::vector<BrowseRow> *out)
{
    // This is the count of positions per statement.
    constexpr int kBatch = 32;
    Connection &conn = m_table->connection();
    if (!m_table->isOpen()) {
        conn.setError(ERR_FILE_NOT_OPEN, QString(), m_table->name());
        return false;
    }
    // The range's conditions still hold; the positions come as one list of parameters.
    const QString range = sql(true, None, false, 0); // also drops texts made for another name
    // sql() signatures use at most bits 0 to 9, so this value never meets one of them.
    constexpr quint32 kManySignature = 0xffffffffu;
    auto made = m_sql.constFind(kManySignature);
    if (made == m_sql.constEnd()) {
        const qsizetype where = range.indexOf(QStringLiteral(" WHERE "));
        const qsizetype orderBy = range.lastIndexOf(QStringLiteral(" ORDER BY "));
        // The 7 is the length of " WHERE "; the conditions lie between it and ORDER BY, and are
        // empty when no range is set.
        const QString conditions = where >= 0 ? range.mid(where + 7, orderBy - where - 7) : QString();
        QStringList marks;
        for (int i = 0; i < kBatch; ++i)
            marks << QStringLiteral("?");
        made = m_sql.insert(kManySignature, QStringLiteral("SELECT %1 FROM %2 WHERE %3rowid IN (%4)")
                                                .arg(m_selectList, m_table->sqlName(),
                                                     conditions.isEmpty() ? QString() : QStringLiteral("(%1) AND ").arg(conditions),
                                                     marks.join(QStringLiteral(", "))));
    }
    sqlite3_stmt *stmt = conn.statement(made.value());
    if (!stmt)
        return false;
    QHash<qint64, BrowseRow> read;
    for (size_t from = 0; from < positions.size(); from += kBatch) {
        const size_t to = std::min(positions.size(), from + kBatch);
        int p = bindRange(stmt);
        // A short batch repeats its last position.
        for (int i = 0; i < kBatch; ++i)
            sqlite3_bind_int64(stmt, p++, positions[std::min(from + size_t(i), to - 1)]);
        read.clear();
        int rc;
        BrowseRow row;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            readRow(stmt, &row);
            // The rows come out in the order of `positions`, not of SQL; positions outside the
            // range or gone from the table are left out.
            read.insert(row.position, row);
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE)
            return conn.sqliteFailed(rc, m_table->openPath());
        for (size_t i = from; i < to; ++i) {
            const auto it = read.constFind(positions[i]);
            if (it != read.constEnd())
                out->push_back(it.value());
        }
    }
    return true;
}

bool KeyReader::fetch(qint64 position, BrowseRow *out, bool *found)
{
    std::vector<BrowseRow> rows;
    *found = false;
    // Reading by position still applies the range. A row outside it, or one that is gone, leaves
    // `found` false, and the call still succeeds.
    if (!read(true, Position, true, {}, position, 1, &rows))
        return false;
    if (!rows.empty()) {
        *out = std::move(rows.front());
        *found = true;
    }
    return true;
}

} // namespace vsk
