// The capture windows' work on a readings table of 1,000,000 rows: the month grid's load of
// one point's month and its save of 31 changed rows, and the year enquiry's fill; each beside
// the same reads and writes as hand-written statements.

#include "capture/monthgrid.h"
#include "capture/yearenquiry.h"
#include "datalib/threadcontext.h"
#include "ratio.h"
#include "storage/dates.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kPoints = 100;
constexpr int kDays = 10000; // 100 points over about 27 years
const qint32 kFirstDay = vsk::dayNumber(1998, 1, 1);
constexpr quint16 kPlace = 6;
constexpr quint16 kPoint = 55;
QString g_file;

void fill()
{
    ThreadContext ctx;
    Kdl06Record &r = ctx.R06;
    if (!ctx.KDL06.open() || !ctx.connection().logout(10, {&ctx.KDL06}))
        qFatal("open failed");
    for (int i = 0; i < kDays * kPoints; ++i) {
        const int point = i % kPoints;
        r = {};
        r.TRANNO = i + 1;
        r.PLEKNO = uint16_t(point / 10 + 1);
        r.MEETPUNTNO = uint16_t(point + 1);
        r.VESKDATUM = kFirstDay + i / kPoints;
        r.VESKLESING = vsk::Decimal(i % 997, 1);
        if (!ctx.KDL06.add())
            qFatal("add failed");
    }
    if (!ctx.connection().commit())
        qFatal("commit failed");
}

sqlite3 *openReference()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(g_file.toUtf8().constData(), &db) != SQLITE_OK)
        qFatal("reference open failed");
    return db;
}

void BM_GridLoad(benchmark::State &state)
{
    ThreadContext ctx;
    MonthGrid grid(ctx);
    for (auto _ : state) {
        grid.show(kPlace, kPoint, 2010, 6);
        benchmark::DoNotOptimize(grid.rows());
    }
}

void BM_ReferenceGridLoad(benchmark::State &state)
{
    sqlite3 *db = openReference();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, * FROM KDL06 WHERE PLEKNO = ? AND MEETPUNTNO = ? AND VESKDATUM BETWEEN ? AND ? "
                       "ORDER BY PLEKNO, MEETPUNTNO, VESKDATUM, rowid",
                       -1, &s, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int(s, 1, kPlace);
        sqlite3_bind_int(s, 2, kPoint);
        sqlite3_bind_int(s, 3, vsk::dayNumber(2010, 6, 1));
        sqlite3_bind_int(s, 4, vsk::dayNumber(2010, 6, 30));
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            rows += sqlite3_column_int(s, 0) > 0;
        sqlite3_reset(s);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

void BM_GridSave(benchmark::State &state)
{
    ThreadContext ctx;
    MonthGrid grid(ctx);
    grid.show(kPlace, kPoint, 2011, 7);
    int n = 0;
    for (auto _ : state) {
        ++n;
        for (int r = 1; r <= grid.rows(); ++r) {
            grid.setCurrent(r, 1);
            grid.setReadingText(QString::number(r + n % 7));
        }
        if (!grid.save().ok)
            state.SkipWithError("save failed");
    }
}

void BM_ReferenceGridSave(benchmark::State &state)
{
    sqlite3 *db = openReference();
    sqlite3_stmt *get = nullptr;
    sqlite3_stmt *put = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM KDL06 WHERE TRANNO = ?", -1, &get, nullptr);
    sqlite3_prepare_v2(db, "UPDATE KDL06 SET PLEKNO = ?, MEETPUNTNO = ?, VESKTIPENO = 0, VESKDATUM = ?, VESKLESING = ?, "
                           "WEEKNO = ? WHERE rowid = ?",
                       -1, &put, nullptr);
    const qint32 first = vsk::dayNumber(2011, 7, 1);
    int n = 0;
    for (auto _ : state) {
        ++n;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int d = 0; d < 31; ++d) {
            // The readings of point 55 are numbered day * 100 + 55.
            sqlite3_bind_int(get, 1, (first - kFirstDay + d) * kPoints + kPoint);
            if (sqlite3_step(get) == SQLITE_ROW) {
                const sqlite3_int64 rowid = sqlite3_column_int64(get, 0);
                sqlite3_bind_int(put, 1, kPlace);
                sqlite3_bind_int(put, 2, kPoint);
                sqlite3_bind_int(put, 3, first + d);
                sqlite3_bind_int(put, 4, (d + 1 + n % 7) * 1000);
                sqlite3_bind_int(put, 5, 1);
                sqlite3_bind_int64(put, 6, rowid);
                sqlite3_step(put);
                sqlite3_reset(put);
            }
            sqlite3_reset(get);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(get);
    sqlite3_finalize(put);
    sqlite3_close(db);
}

void BM_YearFill(benchmark::State &state)
{
    ThreadContext ctx;
    YearEnquiry enquiry(ctx);
    for (auto _ : state)
        enquiry.fill(kPlace, kPoint, 2012);
}

void BM_ReferenceYearFill(benchmark::State &state)
{
    sqlite3 *db = openReference();
    sqlite3_exec(db, "CREATE TEMP TABLE TW (DAG INTEGER, M INTEGER, T INTEGER); CREATE INDEX temp.tw1 ON TW (DAG)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *read = nullptr;
    sqlite3_stmt *add = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT VESKDATUM, VESKLESING, VESKTIPENO FROM KDL06 WHERE PLEKNO = ? AND MEETPUNTNO = ? "
                       "AND VESKDATUM BETWEEN ? AND ? ORDER BY PLEKNO, MEETPUNTNO, VESKDATUM, rowid",
                       -1, &read, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO TW VALUES (?, ?, ?)", -1, &add, nullptr);
    for (auto _ : state) {
        sqlite3_int64 total = 0;
        sqlite3_bind_int(read, 1, kPlace);
        sqlite3_bind_int(read, 2, kPoint);
        sqlite3_bind_int(read, 3, vsk::dayNumber(2012, 1, 1));
        sqlite3_bind_int(read, 4, vsk::dayNumber(2012, 12, 31));
        while (sqlite3_step(read) == SQLITE_ROW)
            total += sqlite3_column_int64(read, 1);
        sqlite3_reset(read);
        sqlite3_exec(db, "DELETE FROM TW", nullptr, nullptr, nullptr);
        for (int d = 1; d <= 31; ++d) {
            sqlite3_bind_int(add, 1, d);
            sqlite3_bind_int64(add, 2, total);
            sqlite3_bind_int(add, 3, 0);
            sqlite3_step(add);
            sqlite3_reset(add);
        }
        benchmark::DoNotOptimize(total);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(add);
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_GridLoad);
BENCHMARK(BM_ReferenceGridLoad);
BENCHMARK(BM_GridSave);
BENCHMARK(BM_ReferenceGridSave);
BENCHMARK(BM_YearFill);
BENCHMARK(BM_ReferenceYearFill);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    g_file = dir.filePath(QStringLiteral("KDL06.tps"));
    fill();
    return runWithRatios(argc, argv,
                         {{"month-grid-load", "BM_GridLoad", "BM_ReferenceGridLoad"},
                          {"month-grid-save-31-rows", "BM_GridSave", "BM_ReferenceGridSave"},
                          {"year-enquiry-fill", "BM_YearFill", "BM_ReferenceYearFill"}});
}
