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
#include "rainfallset.h"
#include "ratio.h"
#include "storage/dates.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <functional>
#include <map>

namespace {

using rainfallset::kPlace;
using rainfallset::kPoint;
// The seasons begin in July 1962; the 60th ends just before July 2022.
constexpr int kSeasonMonth = 7, kSeasonYear = 1962, kSeasons = 60;
// Five calendar years from 2000 to 2004, and periods 8 to 19, which gives 12 points on the graph.
constexpr int kFiveDayYear = 2000, kFiveDayYears = 5, kFromPeriod = 8, kToPeriod = 19;
const QSize kImage(1000, 700);

QString g_folder;          // KDL06.tps (all points) and KDL01.tps
QString g_smallFolder;     // a KDL06.tps with only kPoint's readings
// Adding it to a day number gives the Julian day number that SQLite's strftime reads from a
// number; it is set in main.
qint64 g_julianOffset = 0; // SQLite's Julian day of a day number, less the day number

// The measuring point the graphs are drawn for, with its name.
void writePoint(const QString &folder)
{
    // The point is added once, to the folder that every context reads its points from.
    ThreadContext ctx;
    ctx.KDL04.setFolder(folder);
    if (!ctx.KDL04.open())
        qFatal("points open failed: %s", qPrintable(ctx.connection().fileErrorText()));
    // The record is cleared first, so only the fields set below carry values.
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
        // Readings come from the given folder, points always from g_folder, and the work table is
        // kept in memory.
        ctx.KDL06.setFolder(readingsFolder);
        ctx.KDL04.setFolder(g_folder);
        ctx.KDW50.setDriver(vsk::Driver::Memory);
        // Each of the four files must open at Level_Benign, or the bench stops.
        if (ctx.RELATE_KDW50.OPEN() != vsk::Level_Benign || ctx.RELATE_KDL06.OPEN() != vsk::Level_Benign ||
            ctx.RELATE_KDL01.OPEN() != vsk::Level_Benign || ctx.RELATE_KDL04.OPEN() != vsk::Level_Benign)
            qFatal("context open failed");
    }
    // Closed in the reverse order of opening.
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
        // The work table is cleared before every fill, so one run's rows never add to the next's.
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
        // The steps go INIT, RESET, a copy of the data when asked for, render, then KILL.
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

// A read-only connection to the all-points file, whose two statements are prepared once and reset
// after each query.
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
        // Parameter 4 is the Julian offset in both statements, so strftime sees each VESKDATUM as
        // a date.
        sqlite3_bind_int64(st, 4, g_julianOffset);
        if (which == Which::Year) {
            sqlite3_bind_int(st, 3, vsk::dayNumber(kSeasonYear, kSeasonMonth, 1));
            // The season is the year less 1 when the month is before July, so June 1963 belongs to
            // season 1962.
            sqlite3_bind_int(st, 5, kSeasonMonth);
            // BETWEEN includes both ends, so ending the day before 1 July 2022 covers exactly 60
            // seasons.
            sqlite3_bind_int(st, 6, vsk::dayNumber(kSeasonYear + kSeasons, kSeasonMonth, 1) - 1);
            // Every season is entered first, so a season without rain still gets a zero point, and
            // the map keeps them in order.
            std::map<int, qint64> totals;
            for (int s = 0; s < kSeasons; ++s)
                totals[kSeasonYear + s] = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                totals[sqlite3_column_int(st, 0)] += sqlite3_column_int64(st, 1);
            d.sets.resize(1);
            for (const auto &[season, sum] : totals) {
                d.pointNumbers.push_back(season);
                // Two digits of the season, e.g. 1962 gives "62" and 2005 gives "05".
                d.labels << QStringLiteral("%1").arg(season % 100, 2, 10, QLatin1Char('0'));
                // The integer division drops the last digit, e.g. a sum of 123456 becomes 12345
                // and then 123.45.
                d.sets[0].values.emplace_back(double(sum / 10) / 100.0);
            }
        } else {
            sqlite3_bind_int(st, 3, vsk::dayNumber(kFiveDayYear, 1, 1));
            sqlite3_bind_int(st, 5, vsk::dayNumber(kFiveDayYear + kFiveDayYears - 1, 12, 31));
            sqlite3_bind_int(st, 6, kFromPeriod);
            sqlite3_bind_int(st, 7, kToPeriod);
            const int points = kToPeriod - kFromPeriod + 1;
            // One set for each year from 2000 to 2004, with every period starting at zero.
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
                // The WHERE clause keeps WEEKNO within the periods and the year within the five
                // years, so both indexes stay in range.
                const int i = sqlite3_column_int(st, 0) - kFromPeriod;
                const int j = sqlite3_column_int(st, 1) - kFiveDayYear;
                d.sets[size_t(j)].values[size_t(i)] = double(sqlite3_column_int64(st, 2) / 10) / 100.0;
            }
        }
        // Reset so the next call can bind the statement again.
        sqlite3_reset(st);
        return d;
    }
    QImage run(Which which, vsk::GraphData *drawn = nullptr)
    {
        vsk::GraphData d = query(which);
        if (drawn)
            *drawn = d;
        // The look is set on every run, so it follows whatever checkSameValues or main last copied
        // into look.
        graph.setLook(look);
        graph.setData(std::move(d));
        return graph.render(kImage);
    }
};

// Both sides must draw the same values, or the comparison means nothing.
void checkSameValues(Which which, Ours &ours, Reference &ref, const char *name)
{
    vsk::GraphData a, b;
    // Ours is drawn first, so its graph's look can be copied to the reference before the reference
    // draws.
    ours.run(which, &a);
    ref.look = ours.graph.look(); // the same look for the reference's drawing
    ref.run(which, &b);
    // Ours may have more sets than the reference, but the labels must be equal, and every value of
    // the reference's sets must agree to within 0.005, missing values counting as 0.
    bool same = a.sets.size() >= b.sets.size() && a.labels == b.labels;
    for (size_t s = 0; same && s < b.sets.size(); ++s)
        for (size_t i = 0; same && i < b.sets[s].values.size(); ++i)
            same = std::abs(a.sets[s].values[i].value_or(0) - b.sets[s].values[i].value_or(0)) < 0.005;
    double total = 0;
    for (const auto &v : b.sets[0].values)
        total += v.value_or(0);
    // A zero total would mean neither side found any rain, so that fails as well.
    if (!same || total <= 0)
        qFatal("%s: the graph's values differ from the query's", name);
}

} // namespace

int main(int argc, char **argv)
{
    // Without a platform set, the offscreen one lets QApplication and the drawing run with no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_folder = dir.path();
    g_smallFolder = dir.filePath(QStringLiteral("onepoint"));
    QDir().mkpath(g_smallFolder);
    // Worked out at a single date; since both count whole days, the difference holds for every
    // date.
    g_julianOffset = QDate(2000, 1, 1).toJulianDay() - vsk::dayNumber(2000, 1, 1);
    rainfallset::loadLibraries(dir.path());

    const qint64 readings = rainfallset::writeReadings(g_folder);
    // The filter keeps only kPoint's rows, for the file the third pair reads.
    const qint64 onePoint =
        rainfallset::writeReadings(g_smallFolder, [](const Kdl06Record &r) { return r.MEETPUNTNO == kPoint; });
    rainfallset::writePeriods();
    writePoint(g_folder);
    std::printf("readings %lld\n", static_cast<long long>(readings));

    int rc = 0;
    {
        // The two differ only in the folder their readings come from.
        Ours ours(g_folder), oursOnePoint(g_smallFolder);
        Reference reference;
        checkSameValues(Which::Year, ours, reference, "year graph");
        checkSameValues(Which::FiveDay, ours, reference, "five-day graph");
        const std::string on = std::to_string(readings) + " readings";
        const std::string sizes = std::to_string(readings) + " and " + std::to_string(onePoint) + " readings";
        // Each reference draws with the look our side has for its graph.
        Reference fiveDayReference;
        // Each graph is drawn once so that ours.graph holds its look: the year look goes to
        // reference and the five-day look to fiveDayReference.
        ours.run(Which::Year);
        reference.look = ours.graph.look();
        ours.run(Which::FiveDay);
        fiveDayReference.look = ours.graph.look();
        // The third pair times ours against ours on the one-point file, to show the other points'
        // rows do not slow the year graph.
        rc = bench::runPairs(
            argc, argv,
            {{"graph-year-60-seasons", [&] { ours.run(Which::Year); }, [&] { reference.run(Which::Year); }, 1.5,
              bench::Pair::Ratio, on},
             {"graph-five-day", [&] { ours.run(Which::FiveDay); }, [&] { fiveDayReference.run(Which::FiveDay); }, 1.5,
              bench::Pair::Ratio, on},
             {"graph-year-other-points", [&] { ours.run(Which::Year); }, [&] { oursOnePoint.run(Which::Year); }, 1.2,
              bench::Pair::Flat, sizes}});
    }
    rainfallset::unloadLibraries();
    return rc;
}
