#include "browsedata/snapshotreader.h"

#include "browsedata/buildthreads.h"
#include "browsedata/filterplan.h"
#include "storage/connection.h"
#include "storage/table.h"

#include <QScopeGuard>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace vsk {

namespace {

// The most parts a sorted first page is read in.
constexpr qint64 kMostParts = 4;

} // namespace

SnapshotBuilder::SnapshotBuilder(SnapshotRequest request, QObject *parent)
    : SnapshotBuilder(std::move(request), nullptr, parent)
{
}

SnapshotBuilder::SnapshotBuilder(SnapshotRequest request, std::unique_ptr<FilterPlan> plan, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_plan(std::move(plan)), m_snapshot(std::make_shared<RowSnapshot>()),
      m_keyed(*m_request.def, m_request.order)
{
    m_snapshot->m_order = m_request.order;
}

SnapshotBuilder::~SnapshotBuilder()
{
    m_stop = true;
    const bool countWithdrawn = BuildThreads::instance().withdraw(countOwner());
    const bool buildWithdrawn = BuildThreads::instance().withdraw(this);
    {
        std::lock_guard lock(m_doneMutex);
        m_countDone = m_countDone || countWithdrawn;
        m_done = m_done || buildWithdrawn;
    }
    waitDone();
}

std::shared_ptr<SnapshotConnections> SnapshotBuilder::connections()
{
    if (m_request.connections)
        return m_request.connections;
    // Without a list's connections to keep them, they close with this build.
    if (!m_ownConnections)
        m_ownConnections = std::make_shared<SnapshotConnections>();
    return m_ownConnections;
}

void SnapshotBuilder::readFirst()
{
    if (m_firstRead)
        return;
    m_firstRead = true;
    // Once, here, unless the caller handed it over: the count, the first page and the worker's
    // reads take the same plan.
    if (!m_plan)
        m_plan = std::make_unique<FilterPlan>(*m_request.def, m_request.filter, m_request.constants, m_request.translate);
    connections(); // made here, before any other thread asks for it
    startCount();
    readFirstPage();
    begun();
}

void SnapshotBuilder::begun()
{
    if (m_begunSaid)
        return;
    m_begunSaid = true;
    if (m_request.firstPageBegun)
        m_request.firstPageBegun();
}

void SnapshotBuilder::startCount()
{
    // Only SQL's own test: the evaluator's function is the build's alone.
    if (!m_request.countAtOnce || m_plan->empty() || !m_plan->translated() || m_request.path.isEmpty())
        return;
    {
        std::lock_guard lock(m_doneMutex);
        m_countDone = false;
    }
    BuildThreads::instance().submit(countOwner(), [this] {
        runCount();
        std::lock_guard lock(m_doneMutex);
        m_countDone = true;
        m_doneChanged.notify_all();
    });
}

void SnapshotBuilder::runCount()
{
    if (m_stop)
        return;
    // A file refused or unreadable is the build's to report; the count is then the snapshot's.
    QString refusal;
    const std::shared_ptr<SnapshotConnections> pool = connections();
    ReadConnection connection = pool->take(m_request.path, &m_stop, &refusal, SnapshotConnections::Scan);
    if (!connection.db)
        return;
    qint64 n = -1;
    {
        Statement stmt(connection.db, QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                                          .arg(inQuotes(m_request.def->label), filterTest(*m_request.def, *m_plan)));
        if (stmt.ok()) {
            m_plan->bind(stmt.handle());
            if (stmt.step() == StepResult::Row)
                n = stmt.integer(0);
        }
    }
    pool->giveBack(std::move(connection), n >= 0 || m_stop, SnapshotConnections::Scan);
    if (n < 0)
        return;
    {
        std::lock_guard lock(m_doneMutex);
        if (m_matches < 0)
            m_matches = n;
        m_doneChanged.notify_all();
    }
    Q_EMIT counted(n);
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
    m_doneChanged.wait(lock, [this] { return m_done && m_countDone; });
}

bool SnapshotBuilder::waitMatches()
{
    std::unique_lock lock(m_doneMutex);
    m_doneChanged.wait(lock, [this] { return (m_done && m_countDone) || m_matches >= 0; });
    return m_matches >= 0;
}

bool SnapshotBuilder::countMatches(const Reader &r)
{
    Statement stmt = prepare(r, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(r.table, r.test));
    if (!stmt.ok())
        return false;
    r.plan.bind(stmt.handle());
    if (stmt.step() != StepResult::Row)
        return failed(r.db, stmt.result());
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
    const std::shared_ptr<SnapshotConnections> pool = connections();
    ReadConnection connection = pool->take(m_request.path, &m_stop, &refusal);
    if (!connection.db)
        return failWith(refusal);
    sqlite3 *db = connection.db;
    bool ok = false;
    const auto giveBack = qScopeGuard([&] {
        m_plan->uninstall(db);
        // A connection that failed a read is not trusted with the next build.
        pool->giveBack(std::move(connection), ok || m_stop);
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
    const bool row = stmt.step() == StepResult::Row;
    if (row)
        take(stmt.handle());
    else
        failed(r.db, stmt.result()); // before the statement goes, with the connection's message
    return row;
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
    m_snapshot->append(found);
    Q_EMIT grown();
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
    begun();
    const KeyedChunks::Sql q =
        m_keyed.sql(table->sqlName(), filterTest(*m_request.def, *m_plan), m_plan->bounds(m_request.order.front().field));
    sqlite3_stmt *stmt = table->connection().statement(q.first);
    if (!stmt) {
        table->connection().clearError();
        return;
    }
    m_plan->bind(stmt);
    std::vector<qint64> found;
    if (m_keyed.read(stmt, q, std::max(1, m_request.firstRows), &found) != SQLITE_DONE) {
        m_keyed.restart();
        return;
    }
    m_found = qint64(found.size());
    publish(found);
}

void SnapshotBuilder::readFirstSorted(Table &table)
{
    // The page the full sort will begin with, by SQLite's top-N sort: a pass that keeps only a
    // page, long before the worker has read and sorted every match. On a large table the pass
    // goes in parts by position side by side, the caller's connection reading the first; the
    // page is then the top of the parts' pages. The worker's order replaces it.
    const TableDef &def = *m_request.def;
    QStringList terms;
    for (const SortColumn &c : m_request.order)
        terms << sqlOrderTerm(def, c) + (c.descending ? QStringLiteral(" DESC") : QString());
    terms << QStringLiteral("rowid");
    const QString order = terms.join(QStringLiteral(", "));
    const QString test = filterTest(def, *m_plan);
    const int rows = std::max(1, m_request.firstRows);
    Connection &own = table.connection();
    auto read = [&](const QString &sql, const std::function<void(sqlite3_stmt *)> &bind, std::vector<qint64> *out) {
        sqlite3_stmt *stmt = own.statement(sql);
        if (!stmt) {
            own.clearError();
            return false;
        }
        m_plan->bind(stmt);
        bind(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out->push_back(sqlite3_column_int64(stmt, 0));
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc == SQLITE_DONE;
    };
    // A read that fails leaves it all to the worker, which reports what went wrong.
    std::vector<qint64> top;
    qint64 maxId = 0;
    if (!read(QStringLiteral("SELECT max(rowid) FROM %1").arg(table.sqlName()), [](sqlite3_stmt *) {}, &top))
        return;
    maxId = top.empty() ? 0 : top.front();
    top.clear();
    const qint64 partRows = std::max<qint64>(1, m_request.partRows);
    const int parts = maxId < partRows ? 1 : int(std::min<qint64>(kMostParts, maxId / partRows));
    auto limit = [&](sqlite3_stmt *stmt) { bindNamed(stmt, ":n", rows); };
    if (parts <= 1) {
        begun();
        if (read(QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3 LIMIT :n").arg(table.sqlName(), test, order), limit, &top))
            publish(top);
        return;
    }
    // The other parts on scan connections of the build's, the first here meanwhile.
    struct Part {
        qint64 lo, hi;
        std::vector<qint64> ids;
        bool ok = false;
    };
    std::vector<Part> other;
    const qint64 step = maxId / parts + 1;
    for (int p = 1; p < parts; ++p)
        other.push_back({step * p, p == parts - 1 ? std::numeric_limits<qint64>::max() : step * (p + 1), {}, false});
    const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE rowid > :lo AND rowid <= :hi AND (%2) ORDER BY %3 LIMIT :n")
                            .arg(inQuotes(def.label), test, order);
    std::mutex mutex;
    std::condition_variable doneChanged;
    int running = int(other.size());
    for (Part &p : other)
        BuildThreads::instance().submit(&p, [&, partAt = &p] {
            partAt->ok = readPart(sql, partAt->lo, partAt->hi, rows, &partAt->ids);
            std::lock_guard lock(mutex);
            --running;
            doneChanged.notify_all();
        });
    begun();
    const bool firstOk =
        read(QStringLiteral("SELECT rowid FROM %1 WHERE rowid <= :hi AND (%2) ORDER BY %3 LIMIT :n").arg(table.sqlName(), test, order),
             [&](sqlite3_stmt *stmt) {
                 bindNamed(stmt, ":hi", step);
                 limit(stmt);
             },
             &top);
    {
        std::unique_lock lock(mutex);
        doneChanged.wait(lock, [&] { return running == 0; });
    }
    if (!firstOk || std::any_of(other.begin(), other.end(), [](const Part &p) { return !p.ok; }))
        return;
    QStringList ids;
    for (const qint64 id : top)
        ids << QString::number(id);
    for (const Part &p : other)
        for (const qint64 id : p.ids)
            ids << QString::number(id);
    if (ids.isEmpty())
        return;
    // The candidates are few: their top is read by position, by a statement made for them alone
    // (the connection's own are kept by their text).
    Statement pick(own.db(), QStringLiteral("SELECT rowid FROM %1 WHERE rowid IN (%2) ORDER BY %3 LIMIT :n")
                                 .arg(table.sqlName(), ids.join(QLatin1Char(',')), order));
    if (!pick.ok())
        return;
    limit(pick.handle());
    std::vector<qint64> page;
    int rc;
    while ((rc = sqlite3_step(pick.handle())) == SQLITE_ROW)
        page.push_back(sqlite3_column_int64(pick.handle(), 0));
    if (rc == SQLITE_DONE)
        publish(page);
}

bool SnapshotBuilder::readPart(const QString &sql, qint64 lo, qint64 hi, int rows, std::vector<qint64> *out)
{
    QString refusal;
    const std::shared_ptr<SnapshotConnections> pool = connections();
    ReadConnection connection = pool->take(m_request.path, &m_stop, &refusal, SnapshotConnections::Scan);
    if (!connection.db)
        return false;
    int rc = SQLITE_ERROR;
    {
        Statement stmt(connection.db, sql);
        if (stmt.ok()) {
            m_plan->bind(stmt.handle());
            bindNamed(stmt.handle(), ":lo", lo);
            bindNamed(stmt.handle(), ":hi", hi);
            bindNamed(stmt.handle(), ":n", rows);
            while ((rc = sqlite3_step(stmt.handle())) == SQLITE_ROW)
                out->push_back(sqlite3_column_int64(stmt.handle(), 0));
        }
    }
    pool->giveBack(std::move(connection), rc == SQLITE_DONE, SnapshotConnections::Scan);
    return rc == SQLITE_DONE;
}

bool SnapshotBuilder::scanKeyed(const std::optional<FieldBounds> &bounds) const
{
    // Only once the first page is out (the list shows it while the scan runs), and only where
    // the sort gives exactly the index's order: numbers, the position breaking ties.
    if (!m_keyed.started() || m_keyed.complete() || m_plan->empty() || !m_plan->translated())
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
    KeyedChunks::Sql q = m_keyed.sql(r.table, r.test, bounds);
    if (q.empty())
        return true;
    if (q.upper) {
        // An upper bound at or past the key's highest value ends no read early, yet is tested on
        // every row; the filter's own condition still holds it (a row added later included).
        std::optional<qint64> highest;
        if (!queryRow(r, QStringLiteral("SELECT max(%1) FROM %2").arg(q.cols.front(), r.table), [&](sqlite3_stmt *stmt) {
                if (sqlite3_column_type(stmt, 0) == SQLITE_INTEGER)
                    highest = sqlite3_column_int64(stmt, 0);
            }))
            return false;
        if (highest && *highest <= *q.upper)
            q = m_keyed.sql(r.table, r.test, FieldBounds{q.lower, std::nullopt});
    }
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
    while (!m_stop && !m_keyed.complete()) {
        const int limit = m_keyed.started() ? m_keyed.nextLimit(m_request.chunk) : std::max(1, m_request.firstRows);
        sqlite3_stmt *stmt = m_keyed.started() ? next.handle() : first.handle();
        r.plan.bind(stmt);
        const int rc = m_keyed.read(stmt, q, limit, &found);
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
        m_scanned = keyedScanned(given, m_total, m_keyed.complete(), span, m_keyed.leadAt());
        Q_EMIT progress(m_scanned, std::max<qint64>(m_total, m_scanned));
    }
    if (m_stop)
        return false;
    m_scanned = std::max<qint64>(m_total, given);
    return true;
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
    if (!order.empty() && r.plan.translated()) {
        // The count comes before the sort: the one started with the first page, when there is
        // one (the scan waits for it, as it would for its own: where the processor is shared
        // the count the status waits for is not slowed by it), otherwise counted here.
        std::unique_lock lock(m_doneMutex);
        m_doneChanged.wait(lock, [this] { return m_countDone; });
        const bool counted = m_matches >= 0;
        lock.unlock();
        if (!counted && !countMatches(r))
            return false;
    }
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
    m_snapshot->replace(std::move(ids));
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
