#pragma once
// A filtered or sorted list over a large table: once per change, a worker with a connection of
// its own reads the table in chunks (writers get in between), tests each row with the filter
// (as SQL where it translates, otherwise through one fixed SQL function: the user's text only
// reaches our evaluator, never the SQL), and keeps the matching record positions in the
// requested order. A list then pages by index in that snapshot; only the positions are held,
// never the rows. The first page may come before, from the caller's own connection.

#include "browsedata/browserow.h"
#include "browsedata/filtersql.h"
#include "browsedata/keyedchunks.h"
#include "browsedata/rowsnapshot.h"
#include "browsedata/snapshotconnection.h"
#include "browsedata/snapshotsort.h"
#include "expr/exprvalue.h"
#include "storage/dictionary.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vsk {

class Statement;
class Table;

class FilterPlan;

struct SnapshotRequest {
    QString path;                  // the table file, absolute
    const TableDef *def = nullptr; // its declaration
    // The filter over the table's fields (bare and prefixed names); empty lets every row in.
    QString filter;
    // Other names the filter may use, held at the values they had when the build started.
    std::vector<std::pair<QString, ExprValue>> constants;
    // Empty: record position order. Otherwise the order; `keyed` when an index serves it
    // ascending, so that the rows come from it in that order and the first ones can be shown
    // early.
    std::vector<SortColumn> order;
    bool keyed = false;
    // The rows of the first read, the list's first page (the rest follows in chunks, or as a
    // whole once sorted).
    int firstRows = 50;
    // The caller's own open table on the calling thread. For an order, when SQL can test the
    // filter, start() reads the first page through it (its statements prepared and its pages
    // warm; an order no index serves as one top-N read) before the worker reads on; it is not
    // used after start() returns.
    Table *firstPageTable = nullptr;
    int chunk = 20000; // rows a read gives under one read lock (the matches, when keyed)
    // A sorted first page over this many positions or more is read in parts side by side.
    qint64 partRows = 200000;
    // A list that shows the filter's count at once: a filter SQL tests is counted on a
    // connection of its own from readFirst() on, beside the first page (matches(), counted).
    bool countAtOnce = false;
    // Called on the caller's thread once the first page's read is under way (its parts on other
    // threads already), before the caller's own read: the window says what it waits for.
    std::function<void()> firstPageBegun;
    // A filter that SQL can test exactly is translated (filtersql.h); false keeps every row
    // with the evaluator.
    bool translate = true;
    qint64 total = -1; // the table's rows when known (for progress); -1: counted by the worker
    // The worker's connection kept between the builds of one list; none: each build opens its own.
    std::shared_ptr<SnapshotConnections> connections;
};

class SnapshotBuilder : public QObject {
    Q_OBJECT
public:
    explicit SnapshotBuilder(SnapshotRequest request, QObject *parent = nullptr);
    // `plan`: the request's filter already compiled on this thread, with the request's constants
    // (the caller's check of it); the build reads with it instead of compiling the text again.
    SnapshotBuilder(SnapshotRequest request, std::unique_ptr<FilterPlan> plan, QObject *parent = nullptr);
    ~SnapshotBuilder() override; // stops the worker and waits for it (unless it had not begun)

    std::shared_ptr<RowSnapshot> snapshot() const { return m_snapshot; }
    // The first page (and a keyed filter's count) on the caller's table, before the worker
    // starts; start() does it when it was not done.
    void readFirst();
    void start();
    // The worker ends after its current chunk; what it found stays.
    void stop() { m_stop = true; }
    // Waits for the worker; true when the snapshot is complete.
    bool wait();
    bool running() const { return m_running; }
    // Why the build failed (a read error or a filter that does not compile); empty otherwise.
    QString error() const;
    // Rows looked at and the table's rows, for progress.
    qint64 scanned() const { return m_scanned; }
    qint64 total() const { return m_total; }
    // The matches found so far (in a sorted build more than the positions published yet).
    qint64 found() const { return m_found; }
    // The rows the filter selects, known before the sorted order is (-1 until then); see
    // SnapshotRequest::countAtOnce.
    qint64 matches() const { return m_matches; }
    // Waits until matches() is known or the build and its count have ended; true when it is known.
    bool waitMatches();
    // Whether the build has a filter (otherwise it only orders the rows).
    bool filtered() const { return !m_request.filter.trimmed().isEmpty(); }
    // Whether SQL tested the rows itself (the filter translated).
    bool translated() const { return m_translated; }

Q_SIGNALS:
    // From the worker; connected receivers on another thread get them queued.
    void progress(qint64 scanned, qint64 total);
    // More positions in an ordered snapshot.
    void grown();
    void finished(bool complete);
    // The filter's matches are counted (before a sorted order is complete).
    void counted(qint64 matches);

private:
    // What the reads of one build share: the connection, the table, the filter's test in SQL
    // and the plan that binds its constants.
    struct Reader {
        sqlite3 *db;
        const TableDef &def;
        QString table;
        QString test;
        const FilterPlan &plan;
    };
    void run();
    bool build();
    // The build on the worker's connection to the table file.
    bool read(sqlite3 *db);
    // The SQL that tests the plan's filter on a row.
    static QString filterTest(const TableDef &def, const FilterPlan &plan);
    void readFirstPage();
    // firstPageBegun, once.
    void begun();
    // An order no index serves: its first page by SQLite's top-N sort on the caller's table, a
    // large table in parts by position read side by side.
    void readFirstSorted(Table &table);
    // The top `rows` of `sql` (its parameters :lo and :hi a range of positions) over (lo, hi] on
    // a scan connection of the build's; false when the read failed.
    bool readPart(const QString &sql, qint64 lo, qint64 hi, int rows, std::vector<qint64> *out);
    // The count of a filter SQL tests, on a connection of its own; started by readFirst() when
    // the request asks for it.
    void startCount();
    void runCount();
    const void *countOwner() const { return &m_matches; }
    std::shared_ptr<SnapshotConnections> connections();
    // Whether a keyed build is better made by one scan of the table and a sort of the matches:
    // a filter that SQL tests on columns apart from the key leaves the index walk a lookup per
    // row, where a scan reads each page once.
    bool scanKeyed(const std::optional<FieldBounds> &bounds) const;
    bool readKeyed(const Reader &r, const std::optional<FieldBounds> &bounds);
    bool readByPosition(const Reader &r);
    // The positions sorted as a whole replace whatever the snapshot held (its first page).
    void publishSorted(std::vector<qint64> ids);
    // The chunk scanner: runs `stmt` (its parameters 1 and 2 a range of positions) over growing
    // ranges of positions up to `maxId`, each matching row to `take`; `chunkDone` after each
    // range. False when stopped or a read failed.
    bool scanPositions(const Reader &r, sqlite3_stmt *stmt, qint64 maxId,
                       const std::function<void(sqlite3_stmt *, qint64)> &take, const std::function<void()> &chunkDone);
    // A statement on the worker's connection; empty (the error recorded) when SQLite refuses it.
    Statement prepare(const Reader &r, const QString &sql);
    // Runs a query of one row and hands the row to `take`; false (the error recorded) when it
    // gives none.
    bool queryRow(const Reader &r, const QString &sql, const std::function<void(sqlite3_stmt *)> &take);
    // Records why the build failed; false.
    bool failWith(const QString &why);
    // Records why a read failed (nothing when it was stopped); false.
    bool failed(sqlite3 *db, int rc);
    // The table's rows, for progress, when the request did not give them; false (the error
    // recorded) when they could not be counted.
    bool countTotal(const Reader &r);
    // Positions found, added to the snapshot.
    void publish(const std::vector<qint64> &found);
    // The lowest and highest value of `column` within `bounds` (none for an empty table); false
    // (the error recorded) on a failed read.
    bool valueSpan(const Reader &r, const QString &column, const std::optional<FieldBounds> &bounds,
                   std::optional<std::pair<qint64, qint64>> *span);

    SnapshotRequest m_request;
    // Handed over or compiled by readFirst(), on the caller's thread; the worker's alone once it
    // runs.
    std::unique_ptr<FilterPlan> m_plan;
    bool m_firstRead = false;
    bool m_begunSaid = false;
    std::shared_ptr<RowSnapshot> m_snapshot;
    // A keyed order's read: its first chunk on the caller's thread, the rest on the worker.
    KeyedChunks m_keyed;
    void waitDone();
    bool m_started = false;
    std::mutex m_doneMutex;
    std::condition_variable m_doneChanged;
    bool m_done = true;      // no build runs or waits to run
    bool m_countDone = true; // no count of its own runs or waits to run
    // Made when the request brought none: the count's and the build's connections.
    std::shared_ptr<SnapshotConnections> m_ownConnections;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<qint64> m_scanned{0};
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_found{0};
    std::atomic<qint64> m_matches{-1};
    // A filtered order sorted here: the matches counted first by a statement of their own (SQLite
    // counts by its narrowest index), so that the count is not held up by the sort.
    bool countMatches(const Reader &r);
    std::atomic<bool> m_translated{false};
    mutable std::mutex m_errorMutex;
    QString m_error;
};

} // namespace vsk
