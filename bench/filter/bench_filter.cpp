// Filters and a two-column sort over a million readings: the list's snapshot, built on a worker
// in chunks with the filter in our evaluator, beside one hand-written SQLite query that returns
// the same record positions in the same order. Also the time to the first page of a filtered
// list in key order, which is shown before its snapshot is complete.

#include "browse/browsemodel.h"
#include "browsedata/snapshotreader.h"
#include "ratio.h"
#include "storage/dates.h"
#include "storage/table.h"

#include "readingtable.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <optional>
#include <sqlite3.h>

namespace {

using namespace benchtable;

constexpr int kRows = 1000000;
constexpr int kPage = 30;

QString g_file; // without ".tps"


// The same filters, typed as a user types them and as a developer writes them in SQL.
const char *kSelective = "RD:POINT = 25 AND RD:AMOUNT > 50";
const char *kSelectiveSql = "POINT = 25 AND AMOUNT > 50000";
const char *kBroad = "YEAR(RD:DAY) >= 2001 AND RD:AMOUNT > 10";
QByteArray broadSql()
{
    return QStringLiteral("DAY >= %1 AND AMOUNT > 10000").arg(vsk::dayNumber(2001, 1, 1)).toUtf8();
}

std::vector<qint64> ours(const QString &filter, std::vector<vsk::SortColumn> order, bool keyed)
{
    vsk::SnapshotRequest r;
    r.path = g_file + QStringLiteral(".tps");
    r.def = &readingDef();
    r.filter = filter;
    r.order = std::move(order);
    r.keyed = keyed;
    r.total = kRows;
    vsk::SnapshotBuilder b(r);
    b.start();
    if (!b.wait())
        qFatal("build failed: %s", qPrintable(b.error()));
    return b.snapshot()->ids(0, kRows);
}

std::vector<qint64> reference(const QByteArray &where, const char *orderBy)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2((g_file + QStringLiteral(".tps")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = "SELECT rowid FROM READINGS" + (where.isEmpty() ? QByteArray() : " WHERE " + where)
                           + " ORDER BY " + orderBy;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("prepare failed: %s", sqlite3_errmsg(db));
    std::vector<qint64> ids;
    while (sqlite3_step(st) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ids;
}

const std::vector<vsk::SortColumn> kDayOrder{{F_DAY, true, false}};
const std::vector<vsk::SortColumn> kTwoColumns{{F_PLACE, true, false}, {F_AMOUNT, true, true}};

void check(const std::vector<qint64> &a, const std::vector<qint64> &b)
{
    if (a != b)
        qFatal("the snapshot differs from the reference (%zu and %zu rows)", a.size(), b.size());
}

void BM_SelectiveFilter(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ours(QString::fromLatin1(kSelective), kDayOrder, true).size());
}
void BM_ReferenceSelectiveFilter(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(reference(kSelectiveSql, "DAY, rowid").size());
}
void BM_BroadFilter(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ours(QString::fromLatin1(kBroad), kDayOrder, true).size());
}
void BM_ReferenceBroadFilter(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(reference(broadSql(), "DAY, rowid").size());
}
void BM_TwoColumnSort(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ours(QString(), kTwoColumns, false).size());
}
void BM_ReferenceTwoColumnSort(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(reference(QByteArray(), "PLACE, AMOUNT DESC, rowid").size());
}

// The first page of a filter in key order: the list shows it as soon as the worker has read it,
// the rest of the snapshot still being built.
void BM_FirstPage(benchmark::State &state)
{
    vsk::Connection connection;
    ReadingRecord record;
    vsk::Table table(connection, readingDef(), &record);
    table.setName(g_file);
    if (!table.open())
        qFatal("open failed");
    for (auto _ : state) {
        std::optional<vsk::SnapshotBuilder> built;
        vsk::SnapshotRequest r;
        r.path = g_file + QStringLiteral(".tps");
        r.def = &readingDef();
        r.filter = QString::fromLatin1(kSelective);
        r.order = kDayOrder;
        r.keyed = true;
        r.firstRows = kPage; // the page the list shows first, as the window asks
        r.firstPageTable = &table;
        r.total = kRows;
        vsk::SnapshotBuilder &b = built.emplace(r);
        std::mutex m;
        std::condition_variable cv;
        bool ready = false;
        QObject::connect(&b, &vsk::SnapshotBuilder::grown, &b, [&] {
            if (b.snapshot()->count() >= kPage) {
                std::lock_guard lock(m);
                ready = true;
                cv.notify_one();
            }
        }, Qt::DirectConnection);
        QObject::connect(&b, &vsk::SnapshotBuilder::finished, &b, [&] {
            std::lock_guard lock(m);
            ready = true;
            cv.notify_one();
        }, Qt::DirectConnection);
        b.start();
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return ready; });
        }
        vsk::BrowseModel model(table);
        model.setPageSize(kPage);
        model.setOrder(DAYKEY, {}, {}, {}, false);
        model.setSnapshot(b.snapshot());
        if (model.rowCount() < kPage)
            qFatal("no first page");
        // The page is shown; the rest of the snapshot is not this figure's (nor the reference's).
        state.PauseTiming();
        built.reset();
        state.ResumeTiming();
    }
}
void BM_ReferenceFirstPage(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2((g_file + QStringLiteral(".tps")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = "SELECT rowid, NO, PLACE, POINT, KIND, DAY, AMOUNT FROM READINGS WHERE " + QByteArray(kSelectiveSql)
                           + " ORDER BY DAY, rowid LIMIT ?1";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, kPage);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            n += sqlite3_column_int(st, 1) != 0;
        sqlite3_reset(st);
        benchmark::DoNotOptimize(n);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_SelectiveFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSelectiveFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BroadFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceBroadFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoColumnSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceTwoColumnSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFirstPage)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("readings"));
    writeReadings(g_file, kRows);
    // The snapshots hold exactly the reference's rows in its order.
    check(ours(QString::fromLatin1(kSelective), kDayOrder, true), reference(kSelectiveSql, "DAY, rowid"));
    check(ours(QString::fromLatin1(kBroad), kDayOrder, true), reference(broadSql(), "DAY, rowid"));
    check(ours(QString(), kTwoColumns, false), reference(QByteArray(), "PLACE, AMOUNT DESC, rowid"));
    return runWithRatios(argc, argv,
                         {{"filter-selective", "BM_SelectiveFilter", "BM_ReferenceSelectiveFilter"},
                          {"filter-broad", "BM_BroadFilter", "BM_ReferenceBroadFilter"},
                          {"sort-two-columns", "BM_TwoColumnSort", "BM_ReferenceTwoColumnSort"},
                          {"filter-first-page", "BM_FirstPage", "BM_ReferenceFirstPage"}});
}
