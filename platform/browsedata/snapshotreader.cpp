#include "browsedata/snapshotreader.h"

#include "browsedata/filterplan.h"
#include "storage/connection.h"
#include "storage/table.h"
#include "storage/tablefile.h"

#include <QScopeGuard>
#include <QStringList>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>
#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>

namespace vsk {

namespace {

BrowseCell cellOf(const FieldDef &f, sqlite3_stmt *stmt, int col)
{
    BrowseCell c;
    readSqlCell(f, sqlite3_column_value(stmt, col), &c);
    return c;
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
        // Long reads that nobody watches row by row: on a busy processor the window's thread
        // goes first, and a worker woken for its reads never pushes it aside.
        sched_param batch{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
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

void SnapshotBuilder::readFirst()
{
    if (m_plan)
        return;
    // Once, here: the first page and the worker's reads take the same plan.
    m_plan = std::make_unique<FilterPlan>(*m_request.def, m_request.filter, m_request.constants, m_request.translate);
    readFirstPage();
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
    readFirst();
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

bool SnapshotBuilder::waitMatches()
{
    std::unique_lock lock(m_doneMutex);
    m_doneChanged.wait(lock, [this] { return m_done || m_matches >= 0; });
    return m_matches >= 0;
}

bool SnapshotBuilder::countMatches(const Reader &r)
{
    Statement stmt = prepare(r, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(r.table, r.test));
    if (!stmt.ok())
        return false;
    r.plan.bind(stmt.handle());
    const int rc = stmt.step();
    if (rc != SQLITE_ROW)
        return failed(r.db, rc);
    const qint64 n = stmt.integer(0);
    sqlite3_reset(stmt.handle()); // the read lock goes before the scan
    {
        std::lock_guard lock(m_doneMutex);
        m_matches = n;
        m_doneChanged.notify_all();
    }
    Q_EMIT counted(n);
    return true;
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

QString SnapshotBuilder::filterTest(const TableDef &def, const FilterPlan &plan)
{
    if (plan.empty())
        return QStringLiteral("1");
    if (plan.translated())
        return plan.sql()->condition;
    // The one function SQL sees; its text is ours, the filter stays in the evaluator.
    QStringList args;
    for (const int field : plan.functionFields())
        args << inQuotes(def.fields[size_t(field)].name);
    return QStringLiteral("%1(%2)").arg(QLatin1String(FilterPlan::functionName()), args.join(QStringLiteral(", ")));
}

bool SnapshotBuilder::build()
{
    // Stopped already (the list went on to another filter): nothing to open.
    if (m_stop)
        return false;
    QString refusal;
    // Without a list's connections to keep it, the connection closes with this build.
    const std::shared_ptr<SnapshotConnections> connections =
        m_request.connections ? m_request.connections : std::make_shared<SnapshotConnections>();
    ReadConnection connection = connections->take(m_request.path, &m_stop, &refusal);
    if (!connection.db)
        return failWith(refusal);
    sqlite3 *db = connection.db;
    bool ok = false;
    const auto giveBack = qScopeGuard([&] {
        m_plan->uninstall(db);
        // A connection that failed a read is not trusted with the next build.
        connections->giveBack(std::move(connection), ok || m_stop);
    });
    ok = read(db);
    return ok;
}

bool SnapshotBuilder::read(sqlite3 *db)
{
    if (m_stop)
        return false;
    const TableDef &def = *m_request.def;
    if (!m_plan->error().isEmpty())
        return failWith(m_plan->error());
    if (!m_plan->install(db))
        return failWith(sqliteErrorText(db, sqlite3_errcode(db), m_request.path));
    m_translated = m_plan->translated();
    m_total = m_request.total;
    Reader reader{db, def, inQuotes(def.label), filterTest(def, *m_plan), *m_plan};
    const std::vector<SortColumn> &order = m_request.order;
    if (m_request.keyed && !order.empty()) {
        const std::optional<FieldBounds> bounds = m_plan->bounds(order.front().field);
        if (!scanKeyed(bounds))
            return readKeyed(reader, bounds);
    }
    return readByPosition(reader);
}

bool SnapshotBuilder::failWith(const QString &why)
{
    std::lock_guard lock(m_errorMutex);
    m_error = why;
    return false;
}

bool SnapshotBuilder::failed(sqlite3 *db, int rc)
{
    // A stop interrupts the statement running: that is no error.
    if (rc == SQLITE_INTERRUPT && m_stop)
        return false;
    return failWith(sqliteErrorText(db, rc, m_request.path));
}

bool SnapshotBuilder::queryRow(const Reader &r, const QString &sql, const std::function<void(sqlite3_stmt *)> &take)
{
    Statement stmt(r.db, sql);
    const int rc = stmt.step();
    if (rc == SQLITE_ROW)
        take(stmt.handle());
    else
        failed(r.db, rc); // before the statement goes, with the connection's message
    return rc == SQLITE_ROW;
}

bool SnapshotBuilder::countTotal(const Reader &r)
{
    if (m_total >= 0)
        return true;
    // A damaged table is never counted as empty.
    return queryRow(r, QStringLiteral("SELECT count(*) FROM %1").arg(r.table),
                    [this](sqlite3_stmt *stmt) { m_total = sqlite3_column_int64(stmt, 0); });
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
    QString t = inQuotes(f.name);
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
        q.cols << inQuotes(def.fields[size_t(order[size_t(c)].field)].name);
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
            bindSqlCell(stmt, sqlite3_bind_parameter_index(stmt, QStringLiteral(":k%1").arg(c + 1).toUtf8().constData()),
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
    if (!table || !table->isOpen() || m_request.order.empty())
        return;
    // A filter that SQL cannot test (or that fails) is left to the worker.
    if (!m_plan->empty() && !m_plan->translated())
        return;
    if (!m_request.keyed) {
        readFirstSorted(*table);
        return;
    }
    const KeyedSql q = keyedSql(*m_request.def, m_request.order, table->sqlName(), filterTest(*m_request.def, *m_plan),
                                m_plan->bounds(m_request.order.front().field));
    sqlite3_stmt *stmt = table->connection().statement(q.first);
    if (!stmt) {
        table->connection().clearError();
        return;
    }
    m_plan->bind(stmt);
    std::vector<qint64> found;
    if (readChunk(stmt, q, std::max(1, m_request.firstRows), &found) != SQLITE_DONE) {
        m_resume = Resume();
        return;
    }
    m_resume.limit = std::max(1, m_request.firstRows);
    m_found = qint64(found.size());
    publish(found);
}

void SnapshotBuilder::readFirstSorted(Table &table)
{
    // The page the full sort will begin with, by SQLite's top-N sort: one pass that keeps only a
    // page, long before the worker has read and sorted every match. The worker's order replaces it.
    const TableDef &def = *m_request.def;
    QStringList terms;
    for (const SortColumn &c : m_request.order)
        terms << orderTerm(def, c) + (c.descending ? QStringLiteral(" DESC") : QString());
    terms << QStringLiteral("rowid");
    const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3 LIMIT :n")
                            .arg(table.sqlName(), filterTest(def, *m_plan), terms.join(QStringLiteral(", ")));
    sqlite3_stmt *stmt = table.connection().statement(sql);
    if (!stmt) {
        table.connection().clearError();
        return;
    }
    m_plan->bind(stmt);
    bindNamed(stmt, ":n", std::max(1, m_request.firstRows));
    std::vector<qint64> found;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        found.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // A failed read leaves it all to the worker, which reports what went wrong.
    if (rc == SQLITE_DONE)
        publish(found);
}

bool SnapshotBuilder::scanKeyed(const std::optional<FieldBounds> &bounds) const
{
    // Only once the first page is out (the list shows it while the scan runs), and only where
    // the sort gives exactly the index's order: numbers, the position breaking ties.
    if (!m_resume.started || m_resume.complete || m_plan->empty() || !m_plan->translated())
        return false;
    const TableDef &def = *m_request.def;
    for (const SortColumn &c : m_request.order)
        if (def.fields[size_t(c.field)].isText())
            return false;
    // A filter holding the key's first column to a stretch reads only that stretch by the index.
    const FieldDef &lead = def.fields[size_t(m_request.order.front().field)];
    return !(bounds && lead.type != FieldType::Real && (bounds->lower || bounds->upper));
}

Statement SnapshotBuilder::prepare(const Reader &r, const QString &sql)
{
    Statement stmt(r.db, sql);
    if (!stmt.ok())
        failed(r.db, stmt.result());
    return stmt;
}

bool SnapshotBuilder::readKeyed(const Reader &r, const std::optional<FieldBounds> &bounds)
{
    // The index gives the rows in the key's order, so the first page is there after one short
    // read and nothing is sorted here. Every chunk is a read of its own.
    const KeyedSql q = keyedSql(r.def, m_request.order, r.table, r.test, bounds);
    if (q.lower && q.upper && *q.lower > *q.upper)
        return true; // nothing can pass
    const Statement first = prepare(r, q.first);
    const Statement next = first.ok() ? prepare(r, q.next) : Statement();
    if (!next.ok())
        return false;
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
        sqlite3_stmt *stmt = m_resume.started ? next.handle() : first.handle();
        r.plan.bind(stmt);
        const int rc = readChunk(stmt, q, limit, &found);
        if (rc != SQLITE_DONE)
            return failed(r.db, rc);
        publish(found);
        given += qint64(found.size());
        m_found = given;
        if (!learnt) {
            // The first rows are out: what progress needs is learnt now, not before them.
            learnt = true;
            if (!countTotal(r))
                return false;
            if (!lead.isText() && lead.type != FieldType::Real && !valueSpan(r, q.cols.front(), bounds, &span))
                return false;
        }
        keyedProgress(given, span);
    }
    if (m_stop)
        return false;
    m_scanned = std::max<qint64>(m_total, given);
    return true;
}

void SnapshotBuilder::keyedProgress(qint64 given, const std::optional<std::pair<qint64, qint64>> &span)
{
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

bool SnapshotBuilder::valueSpan(const Reader &r, const QString &column, const std::optional<FieldBounds> &bounds,
                                std::optional<std::pair<qint64, qint64>> *span)
{
    // Each from the index alone: two seeks.
    span->reset();
    return queryRow(r, QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)").arg(column, r.table),
                    [&](sqlite3_stmt *stmt) {
                        if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
                            return;
                        qint64 lo = sqlite3_column_int64(stmt, 0);
                        qint64 hi = sqlite3_column_int64(stmt, 1);
                        if (bounds && bounds->lower)
                            lo = std::max(lo, *bounds->lower);
                        if (bounds && bounds->upper)
                            hi = std::min(hi, *bounds->upper);
                        *span = std::make_pair(lo, hi);
                    });
}

bool SnapshotBuilder::readByPosition(const Reader &r)
{
    // Ranges of positions, the filter in the WHERE: only the matches come back. An order is then
    // sorted here from the values read with them.
    const std::vector<SortColumn> &order = m_request.order;
    QStringList cols;
    for (const SortColumn &c : order)
        cols << inQuotes(r.def.fields[size_t(c.field)].name);
    const QString sql = QStringLiteral("SELECT rowid%1 FROM %2 WHERE rowid > ? AND rowid <= ? AND (%3) ORDER BY rowid")
                            .arg(cols.isEmpty() ? QString() : QStringLiteral(", ") + cols.join(QStringLiteral(", ")), r.table, r.test);
    const Statement stmt = prepare(r, sql);
    if (!stmt.ok())
        return false;
    m_found = 0; // a first page read before is found again
    if (!order.empty() && r.plan.translated() && m_matches < 0 && !countMatches(r))
        return false;
    qint64 maxId = 0;
    if (!queryRow(r, QStringLiteral("SELECT max(rowid) FROM %1").arg(r.table),
                  [&](sqlite3_stmt *top) { maxId = sqlite3_column_int64(top, 0); })
        || !countTotal(r))
        return false;
    if (order.empty()) {
        // Record position order: each chunk's matches are shown as they come.
        std::vector<qint64> found;
        return scanPositions(r, stmt.handle(), maxId, [&](sqlite3_stmt *, qint64 id) { found.push_back(id); }, [&] {
            publish(found);
            found.clear();
        });
    }
    SnapshotSorter sorter(r.def, order);
    if (!scanPositions(r, stmt.handle(), maxId, [&](sqlite3_stmt *row, qint64 id) { sorter.add(row, 1, id); }, [] {}))
        return false;
    publishSorted(sorter.sorted());
    return true;
}

void SnapshotBuilder::publishSorted(std::vector<qint64> ids)
{
    {
        std::lock_guard lock(m_snapshot->m_mutex);
        m_snapshot->m_ids = std::move(ids);
        ++m_snapshot->m_version;
    }
    Q_EMIT grown();
}

bool SnapshotBuilder::scanPositions(const Reader &r, sqlite3_stmt *stmt, qint64 maxId,
                                    const std::function<void(sqlite3_stmt *, qint64)> &take,
                                    const std::function<void()> &chunkDone)
{
    // Small chunks first, so that progress shows at once.
    int chunk = std::min(m_request.chunk, 500);
    qint64 lo = 0;
    while (!m_stop) {
        sqlite3_bind_int64(stmt, 1, lo);
        sqlite3_bind_int64(stmt, 2, lo + chunk);
        r.plan.bind(stmt);
        int rc;
        qint64 matches = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            take(stmt, sqlite3_column_int64(stmt, 0));
            ++matches;
        }
        // Never hold the read lock between chunks: writers get in here.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE)
            return failed(r.db, rc);
        m_found += matches;
        lo += chunk;
        m_scanned = maxId > 0 ? std::min(m_total.load(), m_total * std::min(lo, maxId) / maxId) : m_total.load();
        chunkDone();
        Q_EMIT progress(m_scanned, std::max<qint64>(m_total, m_scanned));
        if (lo >= maxId)
            break;
        chunk = std::min(m_request.chunk, chunk * 4);
    }
    return !m_stop;
}

} // namespace vsk
