// The 60-season year graph and the five-day graph on a readings table of about 1,800,000 rows
// (100 measuring points over 50 years): the parameter window's fill of the work table, the draw
// procedure's queue and the graph drawn offscreen to an image, beside one hand-written aggregate
// query whose result is drawn the same way; and the year graph once more on a file holding only
// its own point's readings (it must not slow down with the other points' rows).

#include "capture/kdl02.h"
#include "datalib/fcperiodno.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/shared.h"
#include "datalib/threadcontext.h"
#include "graph/graph.h"
#include "graphs/drawgraphs.h"
#include "graphs/kdl03.h"
#include "graphs/reportfills.h"
#include "ratio.h"
#include "storage/dates.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
#include <map>

namespace {

constexpr int kPoints = 100; // 10 places of 10 points
const qint32 kFirstDay = vsk::dayNumber(1970, 1, 1);
const qint32 kLastDay = vsk::dayNumber(2019, 12, 31);
constexpr quint16 kPlace = 6;
constexpr quint16 kPoint = 55;
constexpr int kSeasonMonth = 7, kSeasonYear = 1962, kSeasons = 60;
constexpr int kFiveDayYear = 2000, kFiveDayYears = 5, kFromPeriod = 8, kToPeriod = 19;
const QSize kImage(1000, 700);

QString g_folder;          // KDL06.tps (all points) and KDL01.tps
QString g_smallFolder;     // a KDL06.tps with only kPoint's readings
qint64 g_julianOffset = 0; // SQLite's Julian day of a day number, less the day number

// Every reading: a point has one reading on most days, none on one day of seven and two on another.
void forEachReading(const std::function<void(const Kdl06Record &)> &take)
{
    Kdl06Record r;
    qint32 tranNo = 0;
    for (qint32 day = kFirstDay; day <= kLastDay; ++day) {
        for (int p = 0; p < kPoints; ++p) {
            const int kind = (day + p) % 7;
            const int count = kind == 3 ? 0 : kind == 0 ? 2 : 1;
            for (int k = 0; k < count; ++k) {
                r = {};
                r.TRANNO = ++tranNo;
                r.PLEKNO = uint16_t(p / 10 + 1);
                r.MEETPUNTNO = uint16_t(p + 1);
                r.VESKDATUM = day;
                r.VESKLESING = vsk::Decimal((tranNo * 37 + p) % 997, 1);
                FCPERIODNO(r.VESKDATUM, r.WEEKNO);
                take(r);
            }
        }
    }
}

qint64 writeReadings(const QString &folder, bool onePoint)
{
    ThreadContext ctx;
    ctx.KDL06.setFolder(folder);
    if (!ctx.KDL06.open() || !ctx.connection().logout(10, {&ctx.KDL06}))
        qFatal("open failed: %s", qPrintable(ctx.connection().fileErrorText()));
    qint64 n = 0;
    forEachReading([&](const Kdl06Record &r) {
        if (onePoint && r.MEETPUNTNO != kPoint)
            return;
        ctx.R06 = r;
        if (!ctx.KDL06.add())
            qFatal("add failed: %s", qPrintable(ctx.connection().fileErrorText()));
        ++n;
    });
    if (!ctx.connection().commit())
        qFatal("commit failed");
    return n;
}

void writeTables(const QString &folder)
{
    ThreadContext ctx;
    ctx.KDL04.setFolder(folder);
    if (!ctx.KDL01.open() || !ctx.KDL04.open())
        qFatal("periods open failed: %s", qPrintable(ctx.connection().fileErrorText()));
    for (int p = 1; p <= 73; ++p) {
        ctx.R01 = {};
        ctx.R01.PERIODNO = uint16_t(p);
        ctx.R01.DESCRIPTION = QStringLiteral("Period %1").arg(p);
        if (!ctx.KDL01.add())
            qFatal("period add failed");
    }
    ctx.R04 = {};
    ctx.R04.MEETPUNTNO = kPoint;
    ctx.R04.PLEKNO = kPlace;
    ctx.R04.MEETPUNTBESKRYWING = QStringLiteral("Gauge 55");
    if (!ctx.KDL04.add())
        qFatal("point add failed");
}

enum class Which { Year, FiveDay };

// A context as a graph's parameter window has it, and the draw procedure's graph object on a
// graph component that is never shown.
struct Ours {
    ThreadContext ctx;
    vsk::Graph graph;
    Ours(const QString &readingsFolder)
    {
        ctx.KDL06.setFolder(readingsFolder);
        ctx.KDL04.setFolder(g_folder);
        ctx.KDW50.setDriver(vsk::Driver::Memory);
        if (ctx.RELATE_KDW50.OPEN() != vsk::Level_Benign || ctx.RELATE_KDL06.OPEN() != vsk::Level_Benign ||
            ctx.RELATE_KDL01.OPEN() != vsk::Level_Benign || ctx.RELATE_KDL04.OPEN() != vsk::Level_Benign)
            qFatal("context open failed");
    }
    ~Ours()
    {
        ctx.RELATE_KDL04.CLOSE();
        ctx.RELATE_KDL01.CLOSE();
        ctx.RELATE_KDL06.CLOSE();
        ctx.RELATE_KDW50.CLOSE();
    }
    // OK of the parameter window, then the draw procedure's work, drawn on an image.
    QImage run(Which which, vsk::GraphData *drawn = nullptr)
    {
        if (!FCCLEARWORK(ctx))
            qFatal("clear failed");
        GraphPlan plan;
        if (which == Which::Year) {
            if (!fillMonthYear(ctx, kPlace, kPoint, kSeasonMonth, kSeasonYear, kSeasons))
                qFatal("year fill failed");
            plan = planYearGraph(ctx, kSeasons, QString::number(kSeasonYear), QStringLiteral("Gauge 55"),
                                 QString::number(kSeasonMonth), QString::number(kSeasonMonth - 1));
        } else {
            if (!fillFiveDay(ctx, kPlace, kPoint, kFromPeriod, kToPeriod, kFiveDayYear, kFiveDayYears))
                qFatal("five-day fill failed");
            plan = planFiveDayGraph(ctx, QString::number(kFiveDayYear), kFiveDayYears, kPoint, kFromPeriod, kToPeriod);
        }
        DrawGraphObject object(plan);
        object.INIT(&graph, 1, 1.0);
        object.RESET(false);
        if (drawn)
            *drawn = graph.data();
        const QImage image = graph.render(kImage);
        object.KILL();
        return image;
    }
};

// ---- the reference: one aggregate query, its result drawn with the same look ----

const char *const kYearSql =
    "SELECT CAST(substr(ym, 1, 4) AS INTEGER) - (CAST(substr(ym, 6, 2) AS INTEGER) < ?5) AS season, SUM(v)"
    " FROM (SELECT strftime('%Y-%m', VESKDATUM + ?4) AS ym, VESKLESING AS v FROM KDL06"
    " WHERE PLEKNO = ?1 AND MEETPUNTNO = ?2 AND VESKDATUM BETWEEN ?3 AND ?6) GROUP BY season";
const char *const kFiveDaySql =
    "SELECT WEEKNO, CAST(strftime('%Y', VESKDATUM + ?4) AS INTEGER) AS y, SUM(VESKLESING) FROM KDL06"
    " WHERE PLEKNO = ?1 AND MEETPUNTNO = ?2 AND VESKDATUM BETWEEN ?3 AND ?5 AND WEEKNO BETWEEN ?6 AND ?7"
    " GROUP BY WEEKNO, y";

struct Reference {
    sqlite3 *db = nullptr;
    sqlite3_stmt *year = nullptr;
    sqlite3_stmt *fiveDay = nullptr;
    vsk::Graph graph;
    vsk::GraphLook look;
    Reference()
    {
        const QString file = QDir(g_folder).filePath(QStringLiteral("KDL06.tps"));
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("reference open failed");
        sqlite3_exec(db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(db, kYearSql, -1, &year, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, kFiveDaySql, -1, &fiveDay, nullptr) != SQLITE_OK)
            qFatal("reference prepare failed: %s", sqlite3_errmsg(db));
    }
    ~Reference()
    {
        sqlite3_finalize(year);
        sqlite3_finalize(fiveDay);
        sqlite3_close(db);
    }
    vsk::GraphData query(Which which)
    {
        vsk::GraphData d;
        sqlite3_stmt *st = which == Which::Year ? year : fiveDay;
        sqlite3_bind_int(st, 1, kPlace);
        sqlite3_bind_int(st, 2, kPoint);
        sqlite3_bind_int64(st, 4, g_julianOffset);
        if (which == Which::Year) {
            sqlite3_bind_int(st, 3, vsk::dayNumber(kSeasonYear, kSeasonMonth, 1));
            sqlite3_bind_int(st, 5, kSeasonMonth);
            sqlite3_bind_int(st, 6, vsk::dayNumber(kSeasonYear + kSeasons, kSeasonMonth, 1) - 1);
            std::map<int, qint64> totals;
            for (int s = 0; s < kSeasons; ++s)
                totals[kSeasonYear + s] = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                totals[sqlite3_column_int(st, 0)] += sqlite3_column_int64(st, 1);
            d.sets.resize(1);
            for (const auto &[season, sum] : totals) {
                d.pointNumbers.push_back(season);
                d.labels << QStringLiteral("%1").arg(season % 100, 2, 10, QLatin1Char('0'));
                d.sets[0].values.emplace_back(double(sum / 10) / 100.0);
            }
        } else {
            sqlite3_bind_int(st, 3, vsk::dayNumber(kFiveDayYear, 1, 1));
            sqlite3_bind_int(st, 5, vsk::dayNumber(kFiveDayYear + kFiveDayYears - 1, 12, 31));
            sqlite3_bind_int(st, 6, kFromPeriod);
            sqlite3_bind_int(st, 7, kToPeriod);
            const int points = kToPeriod - kFromPeriod + 1;
            d.sets.resize(5);
            for (int j = 0; j < 5; ++j) {
                d.sets[size_t(j)].description = QString::number(kFiveDayYear + j);
                d.sets[size_t(j)].values.assign(size_t(points), 0.0);
            }
            for (int i = 0; i < points; ++i) {
                d.pointNumbers.push_back(i + 1);
                d.labels << QStringLiteral("Period %1").arg(kFromPeriod + i).left(5);
            }
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int i = sqlite3_column_int(st, 0) - kFromPeriod;
                const int j = sqlite3_column_int(st, 1) - kFiveDayYear;
                d.sets[size_t(j)].values[size_t(i)] = double(sqlite3_column_int64(st, 2) / 10) / 100.0;
            }
        }
        sqlite3_reset(st);
        return d;
    }
    QImage run(Which which, vsk::GraphData *drawn = nullptr)
    {
        vsk::GraphData d = query(which);
        if (drawn)
            *drawn = d;
        graph.setLook(look);
        graph.setData(std::move(d));
        return graph.render(kImage);
    }
};

// Both sides must draw the same values, or the comparison means nothing.
void checkSameValues(Which which, Ours &ours, Reference &ref, const char *name)
{
    vsk::GraphData a, b;
    ours.run(which, &a);
    ref.look = ours.graph.look(); // the same look for the reference's drawing
    ref.run(which, &b);
    bool same = a.sets.size() >= b.sets.size() && a.labels == b.labels;
    for (size_t s = 0; same && s < b.sets.size(); ++s)
        for (size_t i = 0; same && i < b.sets[s].values.size(); ++i)
            same = std::abs(a.sets[s].values[i].value_or(0) - b.sets[s].values[i].value_or(0)) < 0.005;
    double total = 0;
    for (const auto &v : b.sets[0].values)
        total += v.value_or(0);
    if (!same || total <= 0)
        qFatal("%s: the graph's values differ from the query's", name);
}

std::unique_ptr<Ours> g_ours, g_oursSmall;
std::unique_ptr<Reference> g_reference;

void BM_YearGraph(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_ours->run(Which::Year));
}
void BM_YearGraphOnePointTable(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_oursSmall->run(Which::Year));
}
void BM_ReferenceYearGraph(benchmark::State &state)
{
    g_reference->look = g_ours->graph.look();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_reference->run(Which::Year));
}
void BM_FiveDayGraph(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_ours->run(Which::FiveDay));
}
void BM_ReferenceFiveDayGraph(benchmark::State &state)
{
    g_ours->run(Which::FiveDay);
    g_reference->look = g_ours->graph.look();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_reference->run(Which::FiveDay));
}

} // namespace

BENCHMARK(BM_YearGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceYearGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearGraphOnePointTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveDayGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFiveDayGraph)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    g_folder = dir.path();
    g_smallFolder = dir.filePath(QStringLiteral("onepoint"));
    QDir().mkpath(g_smallFolder);
    g_julianOffset = QDate(2000, 1, 1).toJulianDay() - vsk::dayNumber(2000, 1, 1);
    kdl01Load();
    kdl02Load();
    kdl03Load();
    GLO_KDL01 = dir.filePath(QStringLiteral("KDL01"));

    const qint64 readings = writeReadings(g_folder, false);
    writeReadings(g_smallFolder, true);
    writeTables(g_folder);
    std::printf("readings %lld\n", static_cast<long long>(readings));
    g_ours = std::make_unique<Ours>(g_folder);
    g_oursSmall = std::make_unique<Ours>(g_smallFolder);
    g_reference = std::make_unique<Reference>();
    checkSameValues(Which::Year, *g_ours, *g_reference, "year graph");
    checkSameValues(Which::FiveDay, *g_ours, *g_reference, "five-day graph");

    const int rc = runWithRatios(argc, argv,
                                 {{"graph-year-60-seasons", "BM_YearGraph", "BM_ReferenceYearGraph"},
                                  {"graph-five-day", "BM_FiveDayGraph", "BM_ReferenceFiveDayGraph"},
                                  {"graph-year-other-points", "BM_YearGraph", "BM_YearGraphOnePointTable"}});
    g_reference.reset();
    g_oursSmall.reset();
    g_ours.reset();
    kdl03Unload();
    kdl02Unload();
    kdl01Unload();
    return rc;
}
