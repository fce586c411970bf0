/*
 * Builds, on a thread of its own, the list of record positions of one table that pass a filter, in
 * a requested order, and publishes it into a RowSnapshot that other threads read under its mutex.
 * The filter runs either as SQL the translator produced or through one SQL function that calls a
 * compiled expression, whose names read the column values SQLite hands over. Rows are read in
 * short reads of growing chunks: in key order with a resume point of key values and position, or
 * by ranges of positions with an in-memory sort at the end. A keyed read with a translated filter
 * goes through readKeyedRanges instead. Setting the stop flag ends the read between chunks.
 */
#include "classlib/snapshotreader.h"

#include "classlib/filtersql.h"
#include "expr/evaluator.h"
#include "expr/recordbinding.h"
#include "storage/connection.h"
#include "storage/tablefile.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <numeric>
#include <sqlite3.h>

namespace vsk {

namespace {

QString quoted(const QString &s)
{
    // Quotes an SQL name, doubling inner double quotes: a"b becomes "a""b".
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

BrowseCell cellOf(const FieldDef &f, sqlite3_value *v)
{
    BrowseCell c;
    switch (f.type) {
    case FieldType::String: {
        const void *t = sqlite3_value_text16(v);
        const int bytes = sqlite3_value_bytes16(v);
        // The UTF-16 byte count halves to the number of characters; an SQL NULL gives an empty
        // text.
        c.s = t ? QString(reinterpret_cast<const QChar *>(t), bytes / 2) : QString();
        break;
    }
    case FieldType::Real: c.d = sqlite3_value_double(v); break;
    // Every other field type is read as a 64-bit integer.
    default: c.i = sqlite3_value_int64(v); break;
    }
    return c;
}

BrowseCell cellOf(const FieldDef &f, sqlite3_stmt *stmt, int col)
{
    return cellOf(f, sqlite3_column_value(stmt, col));
}

void bindCell(sqlite3_stmt *stmt, int p, const FieldDef &f, const BrowseCell &c)
{
    switch (f.type) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the QString may go away once bound.
    case FieldType::String: sqlite3_bind_text16(stmt, p, c.s.utf16(), int(c.s.size() * 2), SQLITE_TRANSIENT); break;
    case FieldType::Real: sqlite3_bind_double(stmt, p, c.d); break;
    default: sqlite3_bind_int64(stmt, p, c.i); break;
    }
}

// What the fixed SQL function evaluates: the filter, its names reading the row's arguments.
struct FilterContext {
    const TableDef *def = nullptr;
    Evaluator evaluator;
    Expression expression;
    // Set only while filterFunction runs, so a binding read outside a call finds null and gives an
    // empty value.
    sqlite3_value **argv = nullptr;
    int argc = 0;
};

void filterFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *fc = static_cast<FilterContext *>(sqlite3_user_data(ctx));
    // The row's arguments are valid only for this call, hence set before the evaluation and
    // cleared after.
    fc->argv = argv;
    fc->argc = argc;
    const bool pass = fc->expression.evaluate().isTrue();
    fc->argv = nullptr;
    sqlite3_result_int(ctx, pass ? 1 : 0);
}

// One row's sort values, column by column, kept compactly until the sort.
struct SortKeys {
    std::vector<std::vector<qint64>> ints;
    std::vector<std::vector<double>> reals;
    std::vector<std::vector<QString>> texts;
    // For order (text, integer, text) the slots are 0, 0, 1: texts holds two column vectors and
    // ints one, each with one entry per kept row.
    std::vector<int> slot; // per column: its index in ints, reals or texts
};

// The names a filter text uses, outside its quoted texts, in upper case.
QSet<QString> namesIn(const QString &text)
{
    QSet<QString> names;
    bool quoted = false;
    QString word;
    auto flush = [&] {
        if (!word.isEmpty())
            names.insert(word.toUpper());
        word.clear();
    };
    // For CUS:Age > 3 AND Name = 'x y' the set is CUS:AGE, 3, AND and NAME: the colon keeps a
    // prefixed name whole, digits form words too, and the quoted text yields none.
    for (const QChar c : text) {
        if (c == QLatin1Char('\'')) {
            flush();
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(':')))
            word += c;
        else
            flush();
    }
    flush();
    return names;
}

} // namespace

qint64 RowSnapshot::count() const
{
    // The lock is taken because the builder thread appends to the ids while readers ask.
    std::lock_guard lock(m_mutex);
    return qint64(m_ids.size());
}

std::vector<qint64> RowSnapshot::ids(qint64 from, int n) const
{
    std::lock_guard lock(m_mutex);
    std::vector<qint64> out;
    // Out of range or a non-positive count give an empty list; the end is clipped, so with 10 ids,
    // from 8 and n 5 give the ids at 8 and 9.
    if (from < 0 || from >= qint64(m_ids.size()) || n <= 0)
        return out;
    const qint64 to = std::min<qint64>(qint64(m_ids.size()), from + n);
    out.assign(m_ids.begin() + from, m_ids.begin() + to);
    return out;
}

qint64 RowSnapshot::indexOf(qint64 position) const
{
    std::lock_guard lock(m_mutex);
    // A linear search, since the ids need not follow position order.
    const auto it = std::find(m_ids.begin(), m_ids.end(), position);
    return it == m_ids.end() ? -1 : qint64(it - m_ids.begin());
}

SnapshotBuilder::SnapshotBuilder(SnapshotRequest request, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_snapshot(std::make_shared<RowSnapshot>())
{
    m_snapshot->m_order = m_request.order;
}

SnapshotBuilder::~SnapshotBuilder()
{
    // Raising the stop flag makes build leave its loops between chunks, so the join does not wait
    // for the rest of the table.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void SnapshotBuilder::start()
{
    // A second start while the thread exists does nothing.
    if (m_thread.joinable())
        return;
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

bool SnapshotBuilder::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    // True only when build read the whole table without error or stop.
    return m_snapshot->complete();
}

QString SnapshotBuilder::error() const
{
    std::lock_guard lock(m_errorMutex);
    return m_error;
}

void SnapshotBuilder::run()
{
    const bool ok = build();
    // A stopped build gets no error text: stopping is not a failure to report.
    if (!ok && !m_stop) {
        std::lock_guard lock(m_errorMutex);
        if (m_error.isEmpty())
            m_error = QStringLiteral("The table could not be read");
    }
    // finished is emitted from the builder thread, after both flags are set.
    m_snapshot->m_stopped = m_stop && !ok;
    m_snapshot->m_complete = ok;
    m_running = false;
    Q_EMIT finished(ok);
}

bool SnapshotBuilder::build()
{
    const TableDef &def = *m_request.def;
    // Each failure stores its own reason, overwriting any earlier text.
    auto fail = [this](const QString &why) {
        std::lock_guard lock(m_errorMutex);
        m_error = why;
        return false;
    };

    int refusal = 0;
    QString reason;
    if (!checkTableFile(m_request.path, &refusal, &reason))
        return fail(reason);
    sqlite3 *db = nullptr;
    // Read-only and without SQLite's own locking: this connection is used by this thread alone.
    if (sqlite3_open_v2(m_request.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // A failed open can still hand back a handle holding the error text, which must be closed;
        // without one the failure is taken as lack of memory.
        const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return fail(why);
    }
    // From here the handle is closed on every return; statements guarded later are finalized
    // first, as their guards are destroyed earlier.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(db, &sqlite3_close);
    sqlite3_busy_timeout(db, Connection::kDefaultBusyMs);
    // A whole-table read: pages mapped rather than copied in one by one.
    sqlite3_exec(db, "PRAGMA mmap_size = 268435456; PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    // Collations belong to each connection; the order terms below name VSKNOCASE.
    registerCollations(db);

    // The filter on this thread's own evaluator: its names read the row that SQL hands over.
    FilterContext fc;
    fc.def = &def;
    std::optional<SqlFilter> sqlFilter;
    QStringList args;
    QHash<QString, FilterName> resolved; // what each bound name stands for, by upper-case name
    const bool filtered = !m_request.filter.trimmed().isEmpty();
    if (filtered) {
        // Each constant is bound under its own name with its fixed value; resolved records it with
        // field -1 and that value.
        for (const auto &[name, value] : m_request.constants) {
            ExprBinding b;
            b.type = value.isText() ? ExprType::Text : ExprType::Decimal;
            b.get = [value] { return value; };
            fc.evaluator.bind(name, b);
            resolved.insert(name.trimmed().toUpper(), FilterName{-1, value});
        }
        // Only the fields the text names are handed to the function: fewer columns to decode.
        const QSet<QString> used = namesIn(m_request.filter);
        for (int i = 0; i < int(def.fields.size()); ++i) {
            const FieldDef &f = def.fields[size_t(i)];
            // Groups, queue references and fields without an address are never bound.
            if (f.isGroup || f.isQueueRef || !f.address)
                continue;
            QStringList names{f.name};
            if (!f.label.isEmpty() && f.label.compare(f.name, Qt::CaseInsensitive) != 0)
                names << f.label;
            // A copy is walked because the loop appends to names; with prefix CUS, name AGE and
            // label Years the list becomes AGE, Years, CUS:AGE, CUS:Years.
            for (const QString &n : QStringList(names))
                names << def.prefix + QLatin1Char(':') + n;
            if (std::none_of(names.begin(), names.end(), [&](const QString &n) { return used.contains(n.toUpper()); }))
                continue;
            // arg is the field's place among vsk_filter's arguments: the second field bound reads
            // argv[1].
            const int arg = int(args.size());
            args << quoted(f.name);
            ExprBinding b;
            b.type = exprTypeOf(f);
            FilterContext *ctx = &fc;
            // The getter decodes argument arg by the field's type; past argc or outside a call it
            // gives an empty value.
            b.get = [ctx, arg, &f] {
                if (!ctx->argv || arg >= ctx->argc)
                    return ExprValue();
                return cellValue(f, cellOf(f, ctx->argv[arg]));
            };
            for (const QString &n : std::as_const(names)) {
                fc.evaluator.bind(n, b);
                resolved.insert(n.trimmed().toUpper(), FilterName{i, std::nullopt});
            }
        }
        // Compiled after every name is bound. Without a translation, vsk_filter is registered
        // taking any number of arguments, one per bound field, with fc as its user data.
        fc.expression = fc.evaluator.compile(m_request.filter);
        if (!fc.expression.isValid())
            return fail(fc.expression.compileError().error());
        // Where SQL gives exactly the evaluator's verdict, SQL tests the rows itself.
        if (m_request.translate)
            sqlFilter = filterAsSql(fc.expression, def, [&](const QString &name) { return resolved.value(name); });
        // Otherwise the one function SQL sees; its text is ours, the filter stays in the evaluator.
        if (!sqlFilter
            && sqlite3_create_function_v2(db, "vsk_filter", -1, SQLITE_UTF8, &fc, filterFunction, nullptr, nullptr, nullptr)
                   != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    m_translated = sqlFilter.has_value();
    // The translated filter's constants, bound by name in each statement.
    auto bindFilter = [&](sqlite3_stmt *stmt) {
        if (!sqlFilter)
            return;
        for (size_t i = 0; i < sqlFilter->params.size(); ++i) {
            // Constant i is named :f(i+1) in the condition and a statement lacking that name skips
            // it: params {42, "X"} bind :f1 to 42 and :f2 to X.
            const int at = sqlite3_bind_parameter_index(stmt, QStringLiteral(":f%1").arg(i + 1).toUtf8().constData());
            if (at <= 0)
                continue;
            if (const auto *n = std::get_if<qint64>(&sqlFilter->params[i])) {
                sqlite3_bind_int64(stmt, at, *n);
            } else {
                const QString &t = std::get<QString>(sqlFilter->params[i]);
                sqlite3_bind_text16(stmt, at, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
            }
        }
    };

    const QString table = quoted(def.label);
    m_total = m_request.total;
    if (m_total < 0) {
        sqlite3_stmt *count = nullptr;
        if (sqlite3_prepare_v2(db, QStringLiteral("SELECT count(*) FROM %1").arg(table).toUtf8().constData(), -1, &count,
                               nullptr)
            != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(db)));
        const int rc = sqlite3_step(count);
        const QString why = sqliteErrorText(db, rc, m_request.path);
        if (rc == SQLITE_ROW)
            m_total = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        if (rc != SQLITE_ROW) // a damaged table is never counted as empty
            return fail(why);
    }

    // The test is "1" without a filter, the translated condition, or a call such as
    // vsk_filter("AGE", "NAME") with one argument per bound field.
    const QString test = !filtered   ? QStringLiteral("1")
                         : sqlFilter ? sqlFilter->condition
                                     : QStringLiteral("vsk_filter(%1)").arg(args.join(QStringLiteral(", ")));
    // The translated condition's parameters come first in a keyed read's statements.
    const int filterParams = sqlFilter ? int(sqlFilter->params.size()) : 0;
    const std::vector<SortColumn> &order = m_request.order;
    auto orderTerm = [&](const SortColumn &c) {
        const FieldDef &f = def.fields[size_t(c.field)];
        QString t = quoted(f.name);
        // Text sort columns carry their case rule as a collation; other types sort by value.
        if (f.isText())
            t += c.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
        return t;
    };
    QStringList sortCols;
    for (const SortColumn &c : order)
        sortCols << quoted(def.fields[size_t(c.field)].name);
    // The sort columns follow rowid, so in the loop column 0 is the position, 1 to n the sort
    // values and 1+n the test.
    const QString selectSort = sortCols.isEmpty() ? QString() : QStringLiteral(", ") + sortCols.join(QStringLiteral(", "));

    // Rows come in the key's order (keyed) or in position order; a chunk ends the read lock.
    QString sql;
    QString firstSql;
    const bool keyed = m_request.keyed && !order.empty();
    if (keyed) {
        QStringList terms, marks;
        for (const SortColumn &c : order) {
            terms << orderTerm(c);
            marks << QStringLiteral("?");
        }
        // rowid ends the order so that rows with equal key values still have one fixed order to
        // resume from.
        terms << QStringLiteral("rowid");
        marks << QStringLiteral("?");
        const QString by = terms.join(QStringLiteral(", "));
        firstSql = QStringLiteral("SELECT rowid%1, %2 FROM %3 ORDER BY %4 LIMIT ?").arg(selectSort, test, table, by);
        // The row-value comparison resumes just past the last row read: with key NAME and last row
        // ("Lee", 40), the next chunk starts with Lee at positions above 40, then later names.
        sql = QStringLiteral("SELECT rowid%1, %2 FROM %3 WHERE (%4) > (%5) ORDER BY %4 LIMIT ?")
                  .arg(selectSort, test, table, by, marks.join(QStringLiteral(", ")));
    } else {
        // By ranges of positions, the filter in the WHERE: only the matches come back.
        firstSql = QStringLiteral("SELECT rowid%1, 1 FROM %2 WHERE rowid > ? AND rowid <= ? AND %3 ORDER BY rowid")
                       .arg(selectSort, table, test);
        sql = firstSql;
    }
    sqlite3_stmt *first = nullptr;
    sqlite3_stmt *next = nullptr;
    if (sqlite3_prepare_v2(db, firstSql.toUtf8().constData(), -1, &first, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &next, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(first);
        sqlite3_finalize(next);
        return fail(why);
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> firstGuard(first, &sqlite3_finalize);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> nextGuard(next, &sqlite3_finalize);

    const int n = int(order.size());
    // Without a key, a requested order is made here by sorting all matches at the end.
    const bool sorting = !keyed && n > 0;
    std::vector<qint64> found; // sorting: every match; otherwise this chunk's
    SortKeys keys;
    if (sorting) {
        keys.slot.resize(size_t(n));
        for (int c = 0; c < n; ++c) {
            const FieldDef &f = def.fields[size_t(order[size_t(c)].field)];
            if (f.isText()) {
                keys.slot[size_t(c)] = int(keys.texts.size());
                keys.texts.emplace_back();
            } else if (f.type == FieldType::Real) {
                keys.slot[size_t(c)] = int(keys.reals.size());
                keys.reals.emplace_back();
            } else {
                keys.slot[size_t(c)] = int(keys.ints.size());
                keys.ints.emplace_back();
            }
        }
    }

    // With SQL testing the rows in key order, readKeyedRanges reads instead; the statements
    // prepared above are finalized unused.
    if (keyed && sqlFilter)
        return readKeyedRanges(db, def, table, order, sortCols, orderTerm, sqlFilter->condition, bindFilter);

    bool started = false;
    qint64 lastId = 0;
    qint64 maxId = 0;
    if (!keyed) {
        sqlite3_stmt *top = nullptr;
        if (sqlite3_prepare_v2(db, QStringLiteral("SELECT max(rowid) FROM %1").arg(table).toUtf8().constData(), -1, &top,
                               nullptr)
            != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(db)));
        const int rc = sqlite3_step(top);
        const QString why = sqliteErrorText(db, rc, m_request.path);
        if (rc == SQLITE_ROW)
            maxId = sqlite3_column_int64(top, 0);
        sqlite3_finalize(top);
        if (rc != SQLITE_ROW)
            return fail(why);
    }
    qint64 lo = 0;
    // Small chunks first, so that a list in key order has its first page at once.
    int chunk = std::min(m_request.chunk, 500);
    std::vector<BrowseCell> anchor(static_cast<size_t>(n));
    const int testColumn = 1 + n;
    while (!m_stop) {
        // Keyed reads use the unanchored statement once and the anchored one after; position reads
        // always use the first, as both are the same text.
        sqlite3_stmt *stmt = keyed && !started ? first : next;
        if (!keyed)
            stmt = first;
        int p = keyed ? 1 + filterParams : 1;
        bindFilter(stmt);
        if (keyed && started) {
            for (int c = 0; c < n; ++c)
                bindCell(stmt, p++, def.fields[size_t(order[size_t(c)].field)], anchor[size_t(c)]);
            sqlite3_bind_int64(stmt, p++, lastId);
        }
        if (keyed) {
            sqlite3_bind_int(stmt, p, chunk);
        } else {
            sqlite3_bind_int64(stmt, p++, lo);
            // Position range (lo, lo + chunk]: (0, 500], then (500, 2500] once the chunk has
            // grown.
            sqlite3_bind_int64(stmt, p, lo + chunk);
        }
        int rows = 0;
        int rc;
        if (!sorting)
            found.clear();
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            ++rows;
            // lastId advances on every row, passing or not, so the next keyed chunk resumes past
            // rows the filter dropped too.
            lastId = sqlite3_column_int64(stmt, 0);
            // The resume key is taken from a full chunk's last row only; a shorter chunk ends the
            // read anyway.
            if (keyed && rows == chunk)
                for (int c = 0; c < n; ++c)
                    anchor[size_t(c)] = cellOf(def.fields[size_t(order[size_t(c)].field)], stmt, 1 + c);
            // 0 means the filter refused the row; without a filter the column is 1.
            if (sqlite3_column_int(stmt, testColumn) == 0)
                continue;
            found.push_back(lastId);
            if (!sorting)
                continue;
            for (int c = 0; c < n; ++c) {
                const SortColumn &sc = order[size_t(c)];
                const FieldDef &f = def.fields[size_t(sc.field)];
                const int slot = keys.slot[size_t(c)];
                if (f.isText()) {
                    const BrowseCell cell = cellOf(f, stmt, 1 + c);
                    keys.texts[size_t(slot)].push_back(sc.noCase ? cell.s.toCaseFolded() : cell.s);
                } else if (f.type == FieldType::Real) {
                    keys.reals[size_t(slot)].push_back(sqlite3_column_double(stmt, 1 + c));
                } else {
                    keys.ints[size_t(slot)].push_back(sqlite3_column_int64(stmt, 1 + c));
                }
            }
        }
        // Never hold the read lock between chunks: writers get in here.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // Anything but the end of the rows is a read error, reported with the file's path.
        if (rc != SQLITE_DONE)
            return fail(sqliteErrorText(db, rc, m_request.path));
        started = true;
        if (keyed) {
            // Keyed progress counts the rows read, passing or not; position progress is the share
            // of positions covered: total 1000, maxId 2000 and lo 500 give 250.
            m_scanned += rows;
        } else {
            lo += chunk;
            m_scanned = maxId > 0 ? std::min(m_total.load(), m_total * std::min(lo, maxId) / maxId) : m_total.load();
        }
        // Unsorted matches are published per chunk, so a list can show rows before the read ends;
        // a sorted read publishes once, at the end.
        if (!sorting && !found.empty()) {
            {
                std::lock_guard lock(m_snapshot->m_mutex);
                m_snapshot->m_ids.insert(m_snapshot->m_ids.end(), found.begin(), found.end());
            }
            Q_EMIT grown();
        }
        Q_EMIT progress(m_scanned, std::max<qint64>(m_total, m_scanned));
        // A keyed chunk with fewer rows than asked was the last; a position read ends once lo
        // reaches the largest position.
        if (keyed ? rows < chunk : lo >= maxId)
            break;
        // The chunk grows fourfold up to the requested size: with 20000 requested it runs 500,
        // 2000, 8000, 20000, 20000 and so on.
        chunk = std::min(m_request.chunk, chunk * 4);
    }
    if (m_stop)
        return false;

    if (sorting) {
        std::vector<uint32_t> perm(found.size());
        std::iota(perm.begin(), perm.end(), 0u);
        // Sorting indices rather than rows keeps the moves small; equal values fall back to
        // position, so the order is the same on every build.
        std::sort(perm.begin(), perm.end(), [&](uint32_t a, uint32_t b) {
            for (int c = 0; c < n; ++c) {
                const SortColumn &sc = order[size_t(c)];
                const FieldDef &f = def.fields[size_t(sc.field)];
                const size_t slot = size_t(keys.slot[size_t(c)]);
                int cmp = 0;
                if (f.isText()) {
                    cmp = keys.texts[slot][a].compare(keys.texts[slot][b]);
                } else if (f.type == FieldType::Real) {
                    const double x = keys.reals[slot][a], y = keys.reals[slot][b];
                    cmp = x < y ? -1 : (x > y ? 1 : 0);
                } else {
                    const qint64 x = keys.ints[slot][a], y = keys.ints[slot][b];
                    cmp = x < y ? -1 : (x > y ? 1 : 0);
                }
                // descending reverses only a column's own comparison, not the position tie-break.
                if (cmp != 0)
                    return sc.descending ? cmp > 0 : cmp < 0;
            }
            return found[a] < found[b];
        });
        // The sort values are freed before the id list is built, lowering the peak memory.
        keys = SortKeys();
        std::vector<qint64> ids(perm.size());
        for (size_t i = 0; i < perm.size(); ++i)
            ids[i] = found[perm[i]];
        {
            std::lock_guard lock(m_snapshot->m_mutex);
            // The sorted list replaces the snapshot's ids wholesale, so readers see no rows of a
            // sorted read until here.
            m_snapshot->m_ids = std::move(ids);
        }
        Q_EMIT grown();
    }
    return true;
}

namespace {
// A list in key order shows its first rows from the key's own order; once it has these, or has
// looked at this many rows, the rest is read in the table's order.
constexpr qint64 kFirstRows = 100;
// Both limits are tested after each chunk, so the switch can come up to a chunk's worth past them.
constexpr qint64 kKeyedRows = 50000;
} // namespace

bool SnapshotBuilder::readKeyedRanges(sqlite3 *db, const TableDef &def, const QString &table, const std::vector<SortColumn> &order,
                                      const QStringList &sortCols, const std::function<QString(const SortColumn &)> &orderTerm,
                                      const QString &condition, const std::function<void(sqlite3_stmt *)> &bindFilter)
{
    // Each chunk: where it ends, from the key's index alone, then the rows of that stretch that
    // SQL's own test lets through. Only the matches come back; every chunk is a read of its own.
    const int n = int(order.size());
    QStringList terms, marks;
    for (const SortColumn &c : order) {
        terms << orderTerm(c);
        marks << QStringLiteral("?");
    }
    terms << QStringLiteral("rowid");
    marks << QStringLiteral("?");
    const QString by = terms.join(QStringLiteral(", "));
    // tuple and values compare a row's (key..., rowid) with bound ones, as in the keyed read of
    // build.
    const QString tuple = QStringLiteral("(%1)").arg(by);
    const QString values = QStringLiteral("(%1)").arg(marks.join(QStringLiteral(", ")));
    const QString cols = sortCols.join(QStringLiteral(", "));
    // Takes the connection's last error and finalizes the statement; finalizing a null one, as
    // after a failed prepare, does nothing.
    auto fail = [&](sqlite3_stmt *stmt) {
        std::lock_guard lock(m_errorMutex);
        m_error = sqliteErrorText(db, sqlite3_errcode(db), m_request.path);
        sqlite3_finalize(stmt);
        return false;
    };
    // Binds n key cells then the position, advancing *p past them.
    auto bindRow = [&](sqlite3_stmt *stmt, int *p, const std::vector<BrowseCell> &cells, qint64 id) {
        for (int c = 0; c < n; ++c)
            bindCell(stmt, (*p)++, def.fields[size_t(order[size_t(c)].field)], cells[size_t(c)]);
        sqlite3_bind_int64(stmt, (*p)++, id);
    };

    // from and to bound the chunk as (from, to], each a key and a position.
    std::vector<BrowseCell> from(static_cast<size_t>(n)), to(static_cast<size_t>(n));
    qint64 fromId = 0, toId = 0;
    bool started = false;
    int chunk = std::min(m_request.chunk, 500);
    std::vector<qint64> found;
    while (!m_stop) {
        // 1. The chunk's last row in key order; none: the chunk runs to the end.
        const QString boundSql = QStringLiteral("SELECT %1, rowid FROM %2%3 ORDER BY %4 LIMIT 1 OFFSET ?")
                                     .arg(cols, table, started ? QStringLiteral(" WHERE %1 > %2").arg(tuple, values) : QString(), by);
        sqlite3_stmt *bound = nullptr;
        if (sqlite3_prepare_v2(db, boundSql.toUtf8().constData(), -1, &bound, nullptr) != SQLITE_OK)
            return fail(bound);
        int p = 1;
        if (started)
            bindRow(bound, &p, from, fromId);
        // OFFSET chunk-1 picks the chunk's last row: with chunk 500 it is the 500th row after
        // from, or the 500th of the table on the first pass.
        sqlite3_bind_int(bound, p, chunk - 1);
        const int rc = sqlite3_step(bound);
        // No such row means fewer than chunk rows remain, and this stretch runs to the end.
        const bool last = rc != SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return fail(bound);
        if (!last) {
            // Here the sort columns come first and rowid at n, unlike build's statements.
            for (int c = 0; c < n; ++c)
                to[size_t(c)] = cellOf(def.fields[size_t(order[size_t(c)].field)], bound, c);
            toId = sqlite3_column_int64(bound, n);
        }
        sqlite3_finalize(bound);

        // 2. The matches of (from, to].
        QStringList where;
        // The first stretch has no lower bound and the last no upper one.
        if (started)
            where << QStringLiteral("%1 > %2").arg(tuple, values);
        if (!last)
            where << QStringLiteral("%1 <= %2").arg(tuple, values);
        where << QStringLiteral("(%1)").arg(condition);
        const QString matchSql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3").arg(table, where.join(QStringLiteral(" AND ")), by);
        sqlite3_stmt *match = nullptr;
        if (sqlite3_prepare_v2(db, matchSql.toUtf8().constData(), -1, &match, nullptr) != SQLITE_OK)
            return fail(match);
        p = 1;
        if (started)
            bindRow(match, &p, from, fromId);
        if (!last)
            bindRow(match, &p, to, toId);
        // The filter's parameters are bound by name, after the positional ones.
        bindFilter(match);
        found.clear();
        int step;
        while ((step = sqlite3_step(match)) == SQLITE_ROW)
            found.push_back(sqlite3_column_int64(match, 0));
        if (step != SQLITE_DONE)
            return fail(match);
        sqlite3_finalize(match);

        // A full stretch counts chunk rows, whether they match or not; the last brings the count
        // to the total.
        m_scanned = last ? std::max<qint64>(m_total, m_scanned) : m_scanned + chunk;
        if (!found.empty()) {
            {
                std::lock_guard lock(m_snapshot->m_mutex);
                m_snapshot->m_ids.insert(m_snapshot->m_ids.end(), found.begin(), found.end());
            }
            Q_EMIT grown();
        }
        Q_EMIT progress(m_scanned, std::max<qint64>(m_total, m_scanned));
        // A stretch running to the end finished the whole read in key order; no position pass
        // follows.
        if (last)
            return !m_stop;
        from = to;
        fromId = toId;
        started = true;
        // The first page is there (or the first rows are far apart): the rest is read below.
        if (m_snapshot->count() >= kFirstRows || m_scanned >= kKeyedRows)
            break;
        chunk = std::min(m_request.chunk, chunk * 4);
    }
    if (m_stop)
        return false;

    // The rest, after the last row given: read in the table's own order, which is far cheaper
    // than by the key when SQL tests the rows, and sorted here.
    qint64 maxId = 0;
    {
        sqlite3_stmt *top = nullptr;
        if (sqlite3_prepare_v2(db, QStringLiteral("SELECT max(rowid) FROM %1").arg(table).toUtf8().constData(), -1, &top, nullptr)
            != SQLITE_OK)
            return fail(top);
        if (sqlite3_step(top) != SQLITE_ROW)
            return fail(top);
        // Reached only after a full stretch, so the table has rows and max(rowid) is a number.
        maxId = sqlite3_column_int64(top, 0);
        sqlite3_finalize(top);
    }
    // Each position range takes only rows after from in key order that pass the condition; all of
    // them belong after the rows already published.
    const QString restSql = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? AND rowid <= ? AND %3 > %4 AND (%5)")
                                .arg(cols, table, tuple, values, condition);
    sqlite3_stmt *rest = nullptr;
    if (sqlite3_prepare_v2(db, restSql.toUtf8().constData(), -1, &rest, nullptr) != SQLITE_OK)
        return fail(rest);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> restGuard(rest, &sqlite3_finalize);
    // The sort values column by column, compactly: a broad filter keeps most of the table here.
    std::vector<qint64> ids;
    std::vector<std::vector<qint64>> ints(static_cast<size_t>(n));
    std::vector<std::vector<double>> reals(static_cast<size_t>(n));
    std::vector<std::vector<QString>> texts(static_cast<size_t>(n));
    const qint64 before = m_scanned;
    for (qint64 lo = 0; lo < maxId && !m_stop; lo += m_request.chunk) {
        sqlite3_bind_int64(rest, 1, lo);
        sqlite3_bind_int64(rest, 2, lo + m_request.chunk);
        int p = 3;
        // from starts at 3, after the two range bounds; the statement is reused, so everything is
        // bound again each pass.
        bindRow(rest, &p, from, fromId);
        bindFilter(rest);
        int step;
        while ((step = sqlite3_step(rest)) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(rest, 0));
            for (int c = 0; c < n; ++c) {
                const SortColumn &sc = order[size_t(c)];
                const FieldDef &f = def.fields[size_t(sc.field)];
                if (f.isText()) {
                    const QString t = cellOf(f, rest, 1 + c).s;
                    texts[size_t(c)].push_back(sc.noCase ? t.toCaseFolded() : t);
                } else if (f.type == FieldType::Real) {
                    reals[size_t(c)].push_back(sqlite3_column_double(rest, 1 + c));
                } else {
                    ints[size_t(c)].push_back(sqlite3_column_int64(rest, 1 + c));
                }
            }
        }
        sqlite3_reset(rest);
        sqlite3_clear_bindings(rest);
        if (step != SQLITE_DONE) {
            std::lock_guard lock(m_errorMutex);
            m_error = sqliteErrorText(db, step, m_request.path);
            return false;
        }
        const qint64 done = std::min(lo + m_request.chunk, maxId);
        // Progress spreads the remaining count over the position ranges: before 2000, total 10000,
        // maxId 20000 and 5000 done give 4000.
        m_scanned = before + (m_total - before) * done / std::max<qint64>(1, maxId);
        Q_EMIT progress(m_scanned, std::max<qint64>(m_total, m_scanned));
    }
    if (m_stop)
        return false;
    std::vector<qint64> sorted;
    sorted.reserve(ids.size());
    // One integer-like key column: pairs (value, position) sort by value, ties by position, so (3,
    // 9), (3, 4), (1, 7) give positions 7, 4, 9.
    if (n == 1 && !def.fields[size_t(order[0].field)].isText() && def.fields[size_t(order[0].field)].type != FieldType::Real) {
        // One number column (a date key, say): pairs sort much faster than an indirect order.
        std::vector<std::pair<qint64, qint64>> pairs(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            pairs[i] = {ints[0][i], ids[i]};
        ints = {};
        std::sort(pairs.begin(), pairs.end());
        for (const auto &pr : pairs)
            sorted.push_back(pr.second);
    } else {
        std::vector<uint32_t> perm(ids.size());
        std::iota(perm.begin(), perm.end(), 0u);
        // Several columns or a text or real one: an index sort, ascending on each column, ties by
        // position.
        std::sort(perm.begin(), perm.end(), [&](uint32_t a, uint32_t b) {
            for (int c = 0; c < n; ++c) {
                const FieldDef &f = def.fields[size_t(order[size_t(c)].field)];
                int cmp = 0;
                if (f.isText()) {
                    cmp = texts[size_t(c)][a].compare(texts[size_t(c)][b]);
                } else if (f.type == FieldType::Real) {
                    const double x = reals[size_t(c)][a], y = reals[size_t(c)][b];
                    cmp = x < y ? -1 : (x > y ? 1 : 0);
                } else {
                    const qint64 x = ints[size_t(c)][a], y = ints[size_t(c)][b];
                    cmp = x < y ? -1 : (x > y ? 1 : 0);
                }
                if (cmp != 0)
                    return cmp < 0;
            }
            return ids[a] < ids[b];
        });
        for (uint32_t i : perm)
            sorted.push_back(ids[i]);
    }
    {
        std::lock_guard lock(m_snapshot->m_mutex);
        // Appended after the key-order rows, which all come no later than from, so the whole list
        // stays in key order.
        m_snapshot->m_ids.insert(m_snapshot->m_ids.end(), sorted.begin(), sorted.end());
    }
    Q_EMIT grown();
    m_scanned = m_total.load();
    return !m_stop;
}

} // namespace vsk
