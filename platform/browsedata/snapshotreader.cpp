#include "browsedata/snapshotreader.h"

#include "browsedata/filtersql.h"
#include "expr/evaluator.h"
#include "expr/recordbinding.h"
#include "storage/connection.h"
#include "storage/table.h"
#include "storage/tablefile.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <thread>
#include <numeric>
#include <sqlite3.h>

namespace vsk {

namespace {

QString quoted(const QString &s)
{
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
        c.s = t ? QString(reinterpret_cast<const QChar *>(t), bytes / 2) : QString();
        break;
    }
    case FieldType::Real: c.d = sqlite3_value_double(v); break;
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
    sqlite3_value **argv = nullptr;
    int argc = 0;
};

void filterFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *fc = static_cast<FilterContext *>(sqlite3_user_data(ctx));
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

// Binds the filter's names on fc's evaluator (the fields read the row that SQL hands the
// function, the other names are held at their values) and compiles it; where SQL gives exactly
// the evaluator's verdict, the condition SQL tests instead. False with the error when the filter
// does not compile.
bool compileFilter(const SnapshotRequest &request, FilterContext &fc, QStringList *args, std::optional<SqlFilter> *sqlFilter,
                   QString *error)
{
    const TableDef &def = *request.def;
    fc.def = &def;
    QHash<QString, FilterName> resolved; // what each bound name stands for, by upper-case name
    for (const auto &[name, value] : request.constants) {
        ExprBinding b;
        b.type = value.isText() ? ExprType::Text : ExprType::Decimal;
        b.get = [value] { return value; };
        fc.evaluator.bind(name, b);
        resolved.insert(name.trimmed().toUpper(), FilterName{-1, value});
    }
    // Only the fields the text names are handed to the function: fewer columns to decode.
    const QSet<QString> used = namesIn(request.filter);
    for (int i = 0; i < int(def.fields.size()); ++i) {
        const FieldDef &f = def.fields[size_t(i)];
        if (f.isGroup || f.isQueueRef || !f.address)
            continue;
        QStringList names{f.name};
        if (!f.label.isEmpty() && f.label.compare(f.name, Qt::CaseInsensitive) != 0)
            names << f.label;
        for (const QString &n : QStringList(names))
            names << def.prefix + QLatin1Char(':') + n;
        if (std::none_of(names.begin(), names.end(), [&](const QString &n) { return used.contains(n.toUpper()); }))
            continue;
        const int arg = int(args->size());
        *args << quoted(f.name);
        ExprBinding b;
        b.type = exprTypeOf(f);
        FilterContext *ctx = &fc;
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
    fc.expression = fc.evaluator.compile(request.filter);
    if (!fc.expression.isValid()) {
        *error = fc.expression.compileError().error();
        return false;
    }
    if (request.translate)
        *sqlFilter = filterAsSql(fc.expression, def, [&](const QString &name) { return resolved.value(name); });
    return true;
}

void bindSqlFilter(sqlite3_stmt *stmt, const std::optional<SqlFilter> &sqlFilter)
{
    if (!sqlFilter)
        return;
    for (size_t i = 0; i < sqlFilter->params.size(); ++i) {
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
}

void bindNamed(sqlite3_stmt *stmt, const char *name, qint64 v)
{
    if (const int at = sqlite3_bind_parameter_index(stmt, name); at > 0)
        sqlite3_bind_int64(stmt, at, v);
}

} // namespace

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
    const qint64 to = std::min<qint64>(qint64(m_ids.size()), from + n);
    out.assign(m_ids.begin() + from, m_ids.begin() + to);
    return out;
}

qint64 RowSnapshot::indexOf(qint64 position) const
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find(m_ids.begin(), m_ids.end(), position);
    return it == m_ids.end() ? -1 : qint64(it - m_ids.begin());
}

SnapshotBuilder::SnapshotBuilder(SnapshotRequest request, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_snapshot(std::make_shared<RowSnapshot>())
{
    m_snapshot->m_order = m_request.order;
}

namespace {

// Threads that run builds, kept for the next one: a build starts no thread of its own, and one
// stopped before a thread took it up is simply taken back. The threads wait here for the rest of
// the process, so this is never destroyed.
class BuildThreads {
public:
    static BuildThreads &instance()
    {
        static auto *threads = new BuildThreads;
        return *threads;
    }
    void submit(const void *owner, std::function<void()> work)
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({owner, std::move(work)});
        if (m_idle < int(m_queue.size()))
            std::thread([this] { serve(); }).detach();
        else
            m_wake.notify_one();
    }
    // True when the owner's work had not begun and never will.
    bool withdraw(const void *owner)
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_queue.begin(), m_queue.end(), [&](const Task &t) { return t.owner == owner; });
        if (it == m_queue.end())
            return false;
        m_queue.erase(it);
        return true;
    }

private:
    struct Task {
        const void *owner;
        std::function<void()> work;
    };
    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            --m_idle;
            Task task = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            task.work();
            task = Task();
            lock.lock();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    int m_idle = 0;
};

} // namespace

SnapshotBuilder::~SnapshotBuilder()
{
    m_stop = true;
    if (!BuildThreads::instance().withdraw(this))
        waitDone();
}

void SnapshotBuilder::start()
{
    if (m_started)
        return;
    m_started = true;
    m_running = true;
    {
        std::lock_guard lock(m_doneMutex);
        m_done = false;
    }
    readFirstPage();
    BuildThreads::instance().submit(this, [this] {
        run();
        // Under the lock: whoever waits may destroy this as soon as it may go on.
        std::lock_guard lock(m_doneMutex);
        m_done = true;
        m_doneChanged.notify_all();
    });
}

void SnapshotBuilder::waitDone()
{
    std::unique_lock lock(m_doneMutex);
    m_doneChanged.wait(lock, [this] { return m_done; });
}

bool SnapshotBuilder::wait()
{
    waitDone();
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
    if (!ok && !m_stop) {
        std::lock_guard lock(m_errorMutex);
        if (m_error.isEmpty())
            m_error = QStringLiteral("The table could not be read");
    }
    m_snapshot->m_stopped = m_stop && !ok;
    m_snapshot->m_complete = ok;
    m_running = false;
    Q_EMIT finished(ok);
}

bool SnapshotBuilder::build()
{
    const TableDef &def = *m_request.def;
    auto fail = [this](const QString &why) {
        std::lock_guard lock(m_errorMutex);
        m_error = why;
        return false;
    };
    // Stopped already (the list went on to another filter): nothing to open.
    if (m_stop)
        return false;

    // Never opened by SQLite before the file's check has passed.
    int refusal = 0;
    QString reason;
    if (!checkTableFile(m_request.path, &refusal, &reason))
        return fail(reason);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(m_request.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        const QString why = db ? sqliteErrorText(db, sqlite3_errcode(db), m_request.path) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return fail(why);
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(db, &sqlite3_close);
    sqlite3_busy_timeout(db, Connection::kDefaultBusyMs);
    // A stop ends the statement running (the reading of the schema included), not only the build
    // between chunks.
    sqlite3_progress_handler(db, 1024, [](void *stop) { return static_cast<std::atomic<bool> *>(stop)->load() ? 1 : 0; },
                             &m_stop);
    // The table layer's page cache, and no mapping of the file: a mapped page that has been read
    // stays in the process's memory until the build ends, a whole table of them for a broad read.
    sqlite3_exec(db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
    registerCollations(db);

    if (m_stop)
        return false;
    // The filter on this thread's own evaluator: its names read the row that SQL hands over.
    FilterContext fc;
    std::optional<SqlFilter> sqlFilter;
    QStringList args;
    const bool filtered = !m_request.filter.trimmed().isEmpty();
    if (filtered) {
        QString error;
        if (!compileFilter(m_request, fc, &args, &sqlFilter, &error))
            return fail(error);
        // Otherwise the one function SQL sees; its text is ours, the filter stays in the evaluator.
        if (!sqlFilter
            && sqlite3_create_function_v2(db, "vsk_filter", -1, SQLITE_UTF8, &fc, filterFunction, nullptr, nullptr, nullptr)
                   != SQLITE_OK)
            return fail(sqliteErrorText(db, sqlite3_errcode(db), m_request.path));
    }
    m_translated = sqlFilter.has_value();
    // The translated filter's constants, bound by name in each statement.
    auto bindFilter = [&](sqlite3_stmt *stmt) { bindSqlFilter(stmt, sqlFilter); };

    const QString table = quoted(def.label);
    m_total = m_request.total;
    const QString test = !filtered   ? QStringLiteral("1")
                         : sqlFilter ? sqlFilter->condition
                                     : QStringLiteral("vsk_filter(%1)").arg(args.join(QStringLiteral(", ")));
    Reader reader{db, def, table, test, bindFilter};
    const std::vector<SortColumn> &order = m_request.order;
    if (m_request.keyed && !order.empty()) {
        std::optional<FieldBounds> bounds;
        if (sqlFilter) {
            const auto it = sqlFilter->bounds.find(order.front().field);
            if (it != sqlFilter->bounds.end())
                bounds = it->second;
        }
        return readKeyed(reader, bounds);
    }
    return readByPosition(reader);
}

bool SnapshotBuilder::failed(sqlite3 *db, int rc)
{
    // A stop interrupts the statement running: that is no error.
    if (rc == SQLITE_INTERRUPT && m_stop)
        return false;
    std::lock_guard lock(m_errorMutex);
    m_error = sqliteErrorText(db, rc, m_request.path);
    return false;
}

bool SnapshotBuilder::countTotal(const Reader &r)
{
    if (m_total >= 0)
        return true;
    sqlite3_stmt *count = nullptr;
    int rc = sqlite3_prepare_v2(r.db, QStringLiteral("SELECT count(*) FROM %1").arg(r.table).toUtf8().constData(), -1, &count,
                                nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(count);
    if (rc == SQLITE_ROW)
        m_total = sqlite3_column_int64(count, 0);
    else
        failed(r.db, rc); // a damaged table is never counted as empty
    sqlite3_finalize(count);
    return rc == SQLITE_ROW;
}

void SnapshotBuilder::publish(const std::vector<qint64> &found)
{
    if (found.empty())
        return;
    {
        std::lock_guard lock(m_snapshot->m_mutex);
        m_snapshot->m_ids.insert(m_snapshot->m_ids.end(), found.begin(), found.end());
    }
    Q_EMIT grown();
}

QString SnapshotBuilder::orderTerm(const TableDef &def, const SortColumn &c)
{
    const FieldDef &f = def.fields[size_t(c.field)];
    QString t = quoted(f.name);
    if (f.isText())
        t += c.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
    return t;
}

SnapshotBuilder::KeyedSql SnapshotBuilder::keyedSql(const TableDef &def, const std::vector<SortColumn> &order,
                                                    const QString &table, const QString &test,
                                                    const std::optional<FieldBounds> &bounds)
{
    // Each chunk starts just after the last row of the one before: a seek, never a count.
    KeyedSql q;
    const int n = int(order.size());
    QStringList terms, marks;
    for (int c = 0; c < n; ++c) {
        terms << orderTerm(def, order[size_t(c)]);
        q.cols << quoted(def.fields[size_t(order[size_t(c)].field)].name);
        marks << QStringLiteral(":k%1").arg(c + 1);
    }
    terms << QStringLiteral("rowid");
    marks << QStringLiteral(":kid");
    const QString by = terms.join(QStringLiteral(", "));
    // Where the filter holds the key's first column to a stretch, reading starts and ends there
    // (the filter's own condition keeps off indexes).
    const FieldDef &lead = def.fields[size_t(order.front().field)];
    const bool seekable = !lead.isText() && lead.type != FieldType::Real && bounds;
    q.lower = seekable ? bounds->lower : std::nullopt;
    q.upper = seekable ? bounds->upper : std::nullopt;
    QStringList firstWhere, nextWhere{QStringLiteral("(%1) > (%2)").arg(by, marks.join(QStringLiteral(", ")))};
    if (q.lower)
        firstWhere << QStringLiteral("%1 >= :lo").arg(q.cols.front());
    if (q.upper) {
        firstWhere << QStringLiteral("%1 <= :hi").arg(q.cols.front());
        nextWhere << QStringLiteral("%1 <= :hi").arg(q.cols.front());
    }
    firstWhere << QStringLiteral("(%1)").arg(test);
    nextWhere << QStringLiteral("(%1)").arg(test);
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT :n");
    q.first = select.arg(q.cols.join(QStringLiteral(", ")), table, firstWhere.join(QStringLiteral(" AND ")), by);
    q.next = select.arg(q.cols.join(QStringLiteral(", ")), table, nextWhere.join(QStringLiteral(" AND ")), by);
    return q;
}

int SnapshotBuilder::readChunk(sqlite3_stmt *stmt, const KeyedSql &q, int limit, std::vector<qint64> *found)
{
    const TableDef &def = *m_request.def;
    const std::vector<SortColumn> &order = m_request.order;
    const int n = int(order.size());
    if (q.lower)
        bindNamed(stmt, ":lo", *q.lower);
    if (q.upper)
        bindNamed(stmt, ":hi", *q.upper);
    if (m_resume.started) {
        for (int c = 0; c < n; ++c)
            bindCell(stmt, sqlite3_bind_parameter_index(stmt, QStringLiteral(":k%1").arg(c + 1).toUtf8().constData()),
                     def.fields[size_t(order[size_t(c)].field)], m_resume.anchor[size_t(c)]);
        bindNamed(stmt, ":kid", m_resume.anchorId);
    }
    bindNamed(stmt, ":n", limit);
    found->clear();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        found->push_back(sqlite3_column_int64(stmt, 0));
        // Only a full chunk goes on: its last row is where the next one starts.
        if (int(found->size()) == limit) {
            m_resume.anchor.resize(size_t(n));
            for (int c = 0; c < n; ++c)
                m_resume.anchor[size_t(c)] = cellOf(def.fields[size_t(order[size_t(c)].field)], stmt, 1 + c);
            m_resume.anchorId = found->back();
        }
    }
    // Never hold the read lock between chunks: writers get in here.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_DONE) {
        m_resume.complete = int(found->size()) < limit;
        m_resume.started = true;
    }
    return rc;
}

void SnapshotBuilder::readFirstPage()
{
    // The caller's own connection has the table open, its schema read and its pages warm: the
    // first page comes from there at once, the worker reads on after it.
    Table *table = m_request.firstPageTable;
    if (!table || !table->isOpen() || !m_request.keyed || m_request.order.empty())
        return;
    FilterContext fc;
    QStringList args;
    std::optional<SqlFilter> sqlFilter;
    QString error;
    const bool filtered = !m_request.filter.trimmed().isEmpty();
    // A filter that SQL cannot test (or that fails) is left to the worker.
    if (filtered && (!compileFilter(m_request, fc, &args, &sqlFilter, &error) || !sqlFilter))
        return;
    std::optional<FieldBounds> bounds;
    if (sqlFilter)
        if (const auto it = sqlFilter->bounds.find(m_request.order.front().field); it != sqlFilter->bounds.end())
            bounds = it->second;
    const KeyedSql q = keyedSql(*m_request.def, m_request.order, table->sqlName(),
                                filtered ? sqlFilter->condition : QStringLiteral("1"), bounds);
    sqlite3_stmt *stmt = table->connection().statement(q.first);
    if (!stmt) {
        table->connection().clearError();
        return;
    }
    bindSqlFilter(stmt, sqlFilter);
    std::vector<qint64> found;
    if (readChunk(stmt, q, std::max(1, m_request.firstRows), &found) != SQLITE_DONE) {
        m_resume = Resume();
        return;
    }
    m_resume.limit = std::max(1, m_request.firstRows);
    publish(found);
}

bool SnapshotBuilder::readKeyed(const Reader &r, const std::optional<FieldBounds> &bounds)
{
    // The index gives the rows in the key's order, so the first page is there after one short
    // read and nothing is sorted here. Every chunk is a read of its own.
    const KeyedSql q = keyedSql(r.def, m_request.order, r.table, r.test, bounds);
    if (q.lower && q.upper && *q.lower > *q.upper)
        return true; // nothing can pass
    sqlite3_stmt *first = nullptr;
    sqlite3_stmt *next = nullptr;
    if (sqlite3_prepare_v2(r.db, q.first.toUtf8().constData(), -1, &first, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(r.db, q.next.toUtf8().constData(), -1, &next, nullptr) != SQLITE_OK) {
        failed(r.db, sqlite3_errcode(r.db)); // before the statements go, with the connection's message
        sqlite3_finalize(first);
        sqlite3_finalize(next);
        return false;
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> firstGuard(first, &sqlite3_finalize);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> nextGuard(next, &sqlite3_finalize);

    // Progress along the key: how far the last row's first column lies between its lowest and
    // highest value (numbers only; otherwise the rows found stand for it).
    const FieldDef &lead = r.def.fields[size_t(m_request.order.front().field)];
    std::optional<std::pair<qint64, qint64>> span;
    bool learnt = false;
    std::vector<qint64> found;
    qint64 given = m_snapshot->count();
    int limit = m_resume.started ? m_resume.limit : std::max(1, m_request.firstRows);
    while (!m_stop) {
        if (m_resume.started) {
            if (m_resume.complete)
                break;
            limit = int(std::max<qint64>(1, std::min<qint64>(m_request.chunk, limit < kSecondChunk ? kSecondChunk : qint64(limit) * 4)));
        }
        sqlite3_stmt *stmt = m_resume.started ? next : first;
        r.bindFilter(stmt);
        const int rc = readChunk(stmt, q, limit, &found);
        if (rc != SQLITE_DONE)
            return failed(r.db, rc);
        publish(found);
        given += qint64(found.size());
        if (!learnt) {
            // The first rows are out: what progress needs is learnt now, not before them.
            learnt = true;
            if (!countTotal(r))
                return false;
            if (!lead.isText() && lead.type != FieldType::Real && !valueSpan(r, q.cols.front(), bounds, &span))
                return false;
        }
        if (m_resume.complete) {
            m_scanned = std::max<qint64>(m_total, given);
        } else if (span && span->second > span->first) {
            const qint64 at = std::clamp(m_resume.anchor.front().i, span->first, span->second);
            m_scanned = qint64(double(m_total) * double(at - span->first) / double(span->second - span->first));
        } else {
            m_scanned = std::min<qint64>(given, m_total);
        }
        Q_EMIT progress(m_scanned, std::max<qint64>(m_total, m_scanned));
    }
    if (m_stop)
        return false;
    m_scanned = std::max<qint64>(m_total, given);
    return true;
}

bool SnapshotBuilder::valueSpan(const Reader &r, const QString &column, const std::optional<FieldBounds> &bounds,
                                std::optional<std::pair<qint64, qint64>> *out)
{
    // Each from the index alone: two seeks.
    sqlite3_stmt *stmt = nullptr;
    const QString sql = QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)").arg(column, r.table);
    std::optional<std::pair<qint64, qint64>> &span = *out;
    span.reset();
    int rc = sqlite3_prepare_v2(r.db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        failed(r.db, rc);
        sqlite3_finalize(stmt);
        return false;
    }
    if (sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
        qint64 lo = sqlite3_column_int64(stmt, 0);
        qint64 hi = sqlite3_column_int64(stmt, 1);
        if (bounds && bounds->lower)
            lo = std::max(lo, *bounds->lower);
        if (bounds && bounds->upper)
            hi = std::min(hi, *bounds->upper);
        span = std::make_pair(lo, hi);
    }
    sqlite3_finalize(stmt);
    return true;
}

namespace {

// Rows by position, each with its sort values (numbers, a descending one inverted) and last its
// position: sorted as they stand, compactly, for orders of up to three number columns.
template <size_t W>
struct PackedRows {
    std::vector<std::array<qint64, W>> rows;
    std::vector<qint64> sorted()
    {
        std::sort(rows.begin(), rows.end());
        std::vector<qint64> ids;
        ids.reserve(rows.size());
        for (const auto &row : rows)
            ids.push_back(row[W - 1]);
        rows = {};
        return ids;
    }
};

} // namespace

bool SnapshotBuilder::readByPosition(const Reader &r)
{
    // Ranges of positions, the filter in the WHERE: only the matches come back. An order is then
    // sorted here from the values read with them.
    const std::vector<SortColumn> &order = m_request.order;
    const TableDef &def = r.def;
    const int n = int(order.size());
    QStringList cols;
    for (const SortColumn &c : order)
        cols << quoted(def.fields[size_t(c.field)].name);
    const QString sql = QStringLiteral("SELECT rowid%1 FROM %2 WHERE rowid > ? AND rowid <= ? AND (%3) ORDER BY rowid")
                            .arg(cols.isEmpty() ? QString() : QStringLiteral(", ") + cols.join(QStringLiteral(", ")), r.table, r.test);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(r.db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        failed(r.db, sqlite3_errcode(r.db));
        sqlite3_finalize(stmt);
        return false;
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> guard(stmt, &sqlite3_finalize);
    qint64 maxId = 0;
    {
        sqlite3_stmt *top = nullptr;
        if (sqlite3_prepare_v2(r.db, QStringLiteral("SELECT max(rowid) FROM %1").arg(r.table).toUtf8().constData(), -1, &top, nullptr)
            != SQLITE_OK) {
            failed(r.db, sqlite3_errcode(r.db));
            sqlite3_finalize(top);
            return false;
        }
        const int rc = sqlite3_step(top);
        if (rc == SQLITE_ROW)
            maxId = sqlite3_column_int64(top, 0);
        sqlite3_finalize(top);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return failed(r.db, rc);
    }
    if (!countTotal(r))
        return false;

    // How the sort values are kept: packed with the position (numbers), or column by column.
    bool numbers = n <= 3;
    for (const SortColumn &c : order) {
        const FieldDef &f = def.fields[size_t(c.field)];
        numbers = numbers && !f.isText() && f.type != FieldType::Real;
    }
    PackedRows<2> one;
    PackedRows<3> two;
    PackedRows<4> three;
    std::vector<qint64> found; // this chunk's (no order), or every match (sorted column by column)
    SortKeys keys;
    const bool byColumns = n > 0 && !numbers;
    if (byColumns) {
        keys.slot.resize(size_t(n));
        for (int c = 0; c < n; ++c) {
            const FieldDef &f = def.fields[size_t(order[size_t(c)].field)];
            const size_t slots = f.isText() ? keys.texts.size() : f.type == FieldType::Real ? keys.reals.size() : keys.ints.size();
            keys.slot[size_t(c)] = int(slots);
            if (f.isText())
                keys.texts.emplace_back();
            else if (f.type == FieldType::Real)
                keys.reals.emplace_back();
            else
                keys.ints.emplace_back();
        }
    }
    auto sortValue = [&](int c) {
        const qint64 v = sqlite3_column_int64(stmt, 1 + c);
        return order[size_t(c)].descending ? ~v : v; // ~ reverses the order without overflow
    };

    // Small chunks first, so that progress shows at once.
    int chunk = std::min(m_request.chunk, 500);
    qint64 lo = 0;
    while (!m_stop) {
        sqlite3_bind_int64(stmt, 1, lo);
        sqlite3_bind_int64(stmt, 2, lo + chunk);
        r.bindFilter(stmt);
        if (n == 0)
            found.clear();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(stmt, 0);
            if (n == 0 || byColumns)
                found.push_back(id);
            if (n == 0)
                continue;
            if (!byColumns) {
                if (n == 1)
                    one.rows.push_back({sortValue(0), id});
                else if (n == 2)
                    two.rows.push_back({sortValue(0), sortValue(1), id});
                else
                    three.rows.push_back({sortValue(0), sortValue(1), sortValue(2), id});
                continue;
            }
            for (int c = 0; c < n; ++c) {
                const SortColumn &sc = order[size_t(c)];
                const FieldDef &f = def.fields[size_t(sc.field)];
                const size_t slot = size_t(keys.slot[size_t(c)]);
                if (f.isText()) {
                    const BrowseCell cell = cellOf(f, stmt, 1 + c);
                    keys.texts[slot].push_back(sc.noCase ? cell.s.toCaseFolded() : cell.s);
                } else if (f.type == FieldType::Real) {
                    keys.reals[slot].push_back(sqlite3_column_double(stmt, 1 + c));
                } else {
                    keys.ints[slot].push_back(sqlite3_column_int64(stmt, 1 + c));
                }
            }
        }
        // Never hold the read lock between chunks: writers get in here.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE)
            return failed(r.db, rc);
        lo += chunk;
        m_scanned = maxId > 0 ? std::min(m_total.load(), m_total * std::min(lo, maxId) / maxId) : m_total.load();
        if (n == 0)
            publish(found);
        Q_EMIT progress(m_scanned, std::max<qint64>(m_total, m_scanned));
        if (lo >= maxId)
            break;
        chunk = std::min(m_request.chunk, chunk * 4);
    }
    if (m_stop)
        return false;
    if (n == 0)
        return true;

    std::vector<qint64> ids;
    if (!byColumns) {
        ids = n == 1 ? one.sorted() : n == 2 ? two.sorted() : three.sorted();
    } else {
        std::vector<uint32_t> perm(found.size());
        std::iota(perm.begin(), perm.end(), 0u);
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
                if (cmp != 0)
                    return sc.descending ? cmp > 0 : cmp < 0;
            }
            return found[a] < found[b];
        });
        keys = SortKeys();
        ids.resize(perm.size());
        for (size_t i = 0; i < perm.size(); ++i)
            ids[i] = found[perm[i]];
    }
    {
        std::lock_guard lock(m_snapshot->m_mutex);
        m_snapshot->m_ids = std::move(ids);
    }
    Q_EMIT grown();
    return true;
}

} // namespace vsk
