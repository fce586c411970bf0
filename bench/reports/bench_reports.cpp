// The period reports' fills of the work table on a readings table of about 1,800,000 rows (100
// measuring points over 50 years), each beside one hand-written aggregate query that computes
// the same cells; the day/month fill once more on a file holding only its own point's readings
// (it must not slow down with the other points' rows); and the five-day fill with its report
// saved as PDF beside the query and a plain QPdfWriter document of as many pages and texts.

#include "datalib/fcperiodno.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/shared.h"
#include "datalib/threadcontext.h"
#include "capture/kdl02.h"
#include "graphs/kdl03.h"
#include "graphs/periodreport.h"
#include "graphs/reportfills.h"
#include "office/reportexport.h"
#include "ratio.h"
#include "storage/dates.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int kPoints = 100; // 10 places of 10 points
const qint32 kFirstDay = vsk::dayNumber(1970, 1, 1);
const qint32 kLastDay = vsk::dayNumber(2019, 12, 31);
constexpr quint16 kPlace = 6;
constexpr quint16 kPoint = 55;

// The widest parameters of each fill, in the middle of the data.
constexpr int kDayMonthMonth = 1, kDayMonthYear = 2000;
constexpr int kSeasonMonth = 3, kSeasonYear = 1995, kSeasons = 10;
constexpr int kFiveDayYear = 2000, kFiveDayYears = 8;

QString g_folder;       // the data set: KDL06.tps (all points) and KDL01.tps
QString g_smallFolder;  // a KDL06.tps with only kPoint's readings
qint64 g_julianOffset = 0; // SQLite's Julian day of a day number, less the day number

// Every reading, in the order the capture adds them: a point has one reading on most days, none
// on one day of seven and two on another.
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

// Adds the readings (all, or only kPoint's) to KDL06.tps in `folder`, in one transaction.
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

void writePeriods()
{
    ThreadContext ctx;
    if (!ctx.KDL01.open() || !ctx.connection().logout(10, {&ctx.KDL01}))
        qFatal("periods open failed: %s", qPrintable(ctx.connection().fileErrorText()));
    for (int p = 1; p <= 73; ++p) {
        ctx.R01 = {};
        ctx.R01.PERIODNO = uint16_t(p);
        ctx.R01.DESCRIPTION = QStringLiteral("Period %1").arg(p);
        if (!ctx.KDL01.add())
            qFatal("period add failed");
    }
    if (!ctx.connection().commit())
        qFatal("periods commit failed");
}

// ---- our code ----

enum class Fill { DayMonth, MonthYear, FiveDay };

// A context as a report's parameter window has it: the work table in memory, the readings
// (and periods) open.
struct FillContext {
    ThreadContext ctx;
    bool periods;
    FillContext(const QString &readingsFolder, Fill which) : periods(which == Fill::FiveDay)
    {
        ctx.KDL06.setFolder(readingsFolder);
        ctx.KDW50.setDriver(vsk::Driver::Memory);
        if (ctx.RELATE_KDW50.OPEN() != vsk::Level_Benign || ctx.RELATE_KDL06.OPEN() != vsk::Level_Benign
            || (periods && ctx.RELATE_KDL01.OPEN() != vsk::Level_Benign))
            qFatal("fill context open failed");
    }
    ~FillContext()
    {
        if (periods)
            ctx.RELATE_KDL01.CLOSE();
        ctx.RELATE_KDL06.CLOSE();
        ctx.RELATE_KDW50.CLOSE();
    }
    // As a parameter window's OK does: the work table emptied, then filled.
    bool fill(Fill which)
    {
        if (!FCCLEARWORK(ctx))
            return false;
        switch (which) {
        case Fill::DayMonth:
            return fillDayMonth(ctx, kPlace, kPoint, dayMonthRange(kDayMonthMonth, kDayMonthYear, 12));
        case Fill::MonthYear: return fillMonthYear(ctx, kPlace, kPoint, kSeasonMonth, kSeasonYear, kSeasons);
        case Fill::FiveDay: return fillFiveDay(ctx, kPlace, kPoint, 1, 73, kFiveDayYear, kFiveDayYears);
        }
        return false;
    }
};

// The work rows as cells: (row, column) -> hundredths, zero cells left out.
using Cells = std::map<std::pair<int, int>, qint64>;

Cells workCells(ThreadContext &ctx, Fill which)
{
    Cells cells;
    ctx.W50 = {};
    ctx.KDW50.setPhysical();
    while (ctx.KDW50.next()) {
        const Kdw50Record &w = ctx.W50;
        const Dec7_2 all[12] = {w.JANMM, w.FEBMM, w.MARMM, w.APRMM, w.MEIMM, w.JUNMM,
                                w.JULMM, w.AUGMM, w.SEPMM, w.OKTMM, w.NOVMM, w.DESMM};
        const int row = which == Fill::MonthYear ? w.JAAR - kSeasonYear : w.DAG;
        for (int c = 0; c < 12; ++c)
            if (all[c].raw != 0)
                cells[{row, c + 1}] = all[c].raw;
    }
    return cells;
}

// ---- the reference: one aggregate query on a raw connection ----

const char *const kDayMonthSql =
    "SELECT CAST(strftime('%d', VESKDATUM + ?5) AS INTEGER) AS d, CAST(strftime('%m', VESKDATUM + ?5) AS INTEGER) AS m,"
    " SUM(VESKLESING) FROM KDL06 WHERE PLEKNO = ?1 AND MEETPUNTNO = ?2 AND VESKDATUM BETWEEN ?3 AND ?4"
    " GROUP BY d, m";
// One date formatting per reading: the season and month follow from its "YYYY-MM" group.
const char *const kMonthYearSql =
    "SELECT CAST(substr(ym, 1, 4) AS INTEGER) - (CAST(substr(ym, 6, 2) AS INTEGER) < ?6) AS season,"
    " CAST(substr(ym, 6, 2) AS INTEGER) AS m, SUM(v) FROM (SELECT strftime('%Y-%m', VESKDATUM + ?5) AS ym,"
    " VESKLESING AS v FROM KDL06 WHERE PLEKNO = ?1 AND MEETPUNTNO = ?2 AND VESKDATUM BETWEEN ?3 AND ?4)"
    " GROUP BY ym";
const char *const kFiveDaySql =
    "SELECT WEEKNO, CAST(strftime('%Y', VESKDATUM + ?5) AS INTEGER) AS y, SUM(VESKLESING) FROM KDL06"
    " WHERE PLEKNO = ?1 AND MEETPUNTNO = ?2 AND VESKDATUM BETWEEN ?3 AND ?4 AND WEEKNO BETWEEN ?6 AND ?7"
    " GROUP BY WEEKNO, y";

struct Reference {
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    Fill which;
    Reference(const QString &folder, Fill fill) : which(fill)
    {
        const QString file = QDir(folder).filePath(QStringLiteral("KDL06.tps"));
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("reference open failed");
        sqlite3_exec(db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
        const char *sql = fill == Fill::DayMonth ? kDayMonthSql : fill == Fill::MonthYear ? kMonthYearSql : kFiveDaySql;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            qFatal("reference prepare failed: %s", sqlite3_errmsg(db));
    }
    ~Reference()
    {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // The cells, as the work table holds them (rows and columns numbered as there).
    template <typename Take>
    void run(Take take)
    {
        sqlite3_bind_int(st, 1, kPlace);
        sqlite3_bind_int(st, 2, kPoint);
        sqlite3_bind_int64(st, 5, g_julianOffset);
        switch (which) {
        case Fill::DayMonth:
            sqlite3_bind_int(st, 3, vsk::dayNumber(kDayMonthYear, kDayMonthMonth, 1));
            sqlite3_bind_int(st, 4, vsk::dayNumber(kDayMonthYear, 12, 31));
            break;
        case Fill::MonthYear:
            sqlite3_bind_int(st, 3, vsk::dayNumber(kSeasonYear, kSeasonMonth, 1));
            sqlite3_bind_int(st, 4, vsk::dayNumber(kSeasonYear + kSeasons, kSeasonMonth, 1) - 1);
            sqlite3_bind_int(st, 6, kSeasonMonth);
            break;
        case Fill::FiveDay:
            sqlite3_bind_int(st, 3, vsk::dayNumber(kFiveDayYear, 1, 1));
            sqlite3_bind_int(st, 4, vsk::dayNumber(kFiveDayYear + kFiveDayYears - 1, 12, 31));
            sqlite3_bind_int(st, 6, 1);
            sqlite3_bind_int(st, 7, 73);
            break;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int a = sqlite3_column_int(st, 0);
            const int b = sqlite3_column_int(st, 1);
            const qint64 sum = sqlite3_column_int64(st, 2) / 10; // thousandths to the cells' hundredths
            switch (which) {
            case Fill::DayMonth: take(a, (b - kDayMonthMonth + 12) % 12 + 1, sum); break;
            case Fill::MonthYear: take(a - kSeasonYear, (b - kSeasonMonth + 12) % 12 + 1, sum); break;
            case Fill::FiveDay: take(a, b - kFiveDayYear + 1, sum); break;
            }
        }
        sqlite3_reset(st);
    }
};

// How SQLite runs each reference query: it must read the point's dates by the readings' key,
// as the fills do.
void printPlans()
{
    for (const char *sql : {kDayMonthSql, kMonthYearSql, kFiveDaySql}) {
        Reference ref(g_folder, Fill::DayMonth);
        sqlite3_stmt *st = nullptr;
        const QByteArray explain = QByteArray("EXPLAIN QUERY PLAN ") + sql;
        if (sqlite3_prepare_v2(ref.db, explain.constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("explain failed");
        QStringList steps;
        while (sqlite3_step(st) == SQLITE_ROW)
            steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        std::printf("plan: %s\n", qPrintable(steps.join(QStringLiteral("; "))));
    }
}

// Both sides must give the same cells, or the comparison means nothing.
void checkSameCells(Fill which, const char *name)
{
    FillContext ours(g_folder, which);
    if (!ours.fill(which))
        qFatal("%s: fill failed", name);
    const Cells got = workCells(ours.ctx, which);
    Cells want;
    Reference ref(g_folder, which);
    ref.run([&](int row, int column, qint64 sum) {
        if (sum != 0)
            want[{row, column}] = sum;
    });
    if (got != want || got.empty())
        qFatal("%s: the fill's cells (%zu) differ from the query's (%zu)", name, got.size(), want.size());
}

void oursFill(benchmark::State &state, Fill which, const QString &folder)
{
    FillContext ours(folder, which);
    for (auto _ : state)
        if (!ours.fill(which))
            state.SkipWithError("fill failed");
}

void referenceFill(benchmark::State &state, Fill which, const QString &folder = g_folder)
{
    Reference ref(folder, which);
    for (auto _ : state) {
        std::array<std::array<qint64, 13>, 74> cells{};
        ref.run([&](int row, int column, qint64 sum) {
            if (row >= 0 && row < 74 && column >= 1 && column <= 12)
                cells[size_t(row)][size_t(column)] += sum;
        });
        benchmark::DoNotOptimize(cells);
    }
}

void BM_FillDayMonth(benchmark::State &state) { oursFill(state, Fill::DayMonth, g_folder); }
void BM_ReferenceDayMonth(benchmark::State &state) { referenceFill(state, Fill::DayMonth); }
void BM_FillMonthYear(benchmark::State &state) { oursFill(state, Fill::MonthYear, g_folder); }
void BM_ReferenceMonthYear(benchmark::State &state) { referenceFill(state, Fill::MonthYear); }
void BM_FillFiveDay(benchmark::State &state) { oursFill(state, Fill::FiveDay, g_folder); }
void BM_ReferenceFiveDay(benchmark::State &state) { referenceFill(state, Fill::FiveDay); }
void BM_FillDayMonthOnePointTable(benchmark::State &state) { oursFill(state, Fill::DayMonth, g_smallFolder); }

// ---- the five-day report as PDF ----

void BM_FiveDayReportPdf(benchmark::State &state)
{
    FillContext ours(g_folder, Fill::FiveDay);
    const QString path = QDir(g_folder).filePath(QStringLiteral("fiveday.pdf"));
    for (auto _ : state) {
        if (!ours.fill(Fill::FiveDay)) {
            state.SkipWithError("fill failed");
            break;
        }
        FiveDayReport report(ours.ctx, QString::number(kFiveDayYear), kFiveDayYears, kPoint, 1, 73);
        report.build();
        if (!vsk::exportPages(vsk::ExportFormat::Pdf, path, report.pages())) {
            state.SkipWithError("export failed");
            break;
        }
    }
}

// The report's pages, kept once so the reference draws as many pages, texts and rules.
vsk::PageList g_pages;
int g_texts = 0;

void keepReportPages()
{
    FillContext ours(g_folder, Fill::FiveDay);
    if (!ours.fill(Fill::FiveDay))
        qFatal("five-day fill failed");
    FiveDayReport report(ours.ctx, QString::number(kFiveDayYear), kFiveDayYears, kPoint, 1, 73);
    report.build();
    g_pages = report.pages();
    for (const vsk::ReportPage &p : g_pages)
        for (const vsk::PageItem &item : p.items)
            g_texts += item.kind == vsk::PageItem::Kind::Text && !item.text.isEmpty();
    if (g_pages.empty() || g_texts == 0)
        qFatal("the five-day report has no pages");
}

void BM_ReferenceFiveDayReportPdf(benchmark::State &state)
{
    Reference ref(g_folder, Fill::FiveDay);
    const QString path = QDir(g_folder).filePath(QStringLiteral("reference.pdf"));
    for (auto _ : state) {
        std::array<std::array<qint64, 9>, 74> cells{};
        ref.run([&](int row, int column, qint64 sum) {
            if (row >= 1 && row <= 73 && column >= 1 && column <= 8)
                cells[size_t(row)][size_t(column)] += sum;
        });
        benchmark::DoNotOptimize(cells);
        QPdfWriter pdf(path);
        pdf.setResolution(1000);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        QFont font(QStringLiteral("Arial"));
        bool first = true;
        for (const vsk::ReportPage &page : g_pages) {
            if (!first)
                pdf.newPage();
            first = false;
            for (const vsk::PageItem &item : page.items) {
                if (item.kind == vsk::PageItem::Kind::Text && !item.text.isEmpty()) {
                    font.setPointSizeF(item.font.pointSize);
                    font.setBold(item.font.bold);
                    painter.setFont(font);
                    painter.drawText(QRect(item.x, item.y, item.width, std::max(item.height, 120)),
                                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, item.text);
                } else if (item.kind == vsk::PageItem::Kind::Line) {
                    painter.drawLine(item.x, item.y, item.x + item.width, item.y + item.height);
                }
            }
        }
        painter.end();
    }
}

} // namespace

BENCHMARK(BM_FillDayMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceDayMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillMonthYear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceMonthYear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillFiveDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceFiveDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillDayMonthOnePointTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiveDayReportPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFiveDayReportPdf)->Unit(benchmark::kMillisecond);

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
    writePeriods();
    std::printf("readings %lld\n", static_cast<long long>(readings));
    printPlans();
    checkSameCells(Fill::DayMonth, "day/month");
    checkSameCells(Fill::MonthYear, "month/year");
    checkSameCells(Fill::FiveDay, "five-day");
    keepReportPages();
    std::printf("five-day report: %zu pages, %d texts\n", g_pages.size(), g_texts);

    const int rc = runWithRatios(argc, argv,
                                 {{"fill-day-month", "BM_FillDayMonth", "BM_ReferenceDayMonth"},
                                  {"fill-month-year", "BM_FillMonthYear", "BM_ReferenceMonthYear"},
                                  {"fill-five-day", "BM_FillFiveDay", "BM_ReferenceFiveDay"},
                                  {"fill-day-month-other-points", "BM_FillDayMonth", "BM_FillDayMonthOnePointTable"},
                                  {"five-day-report-pdf", "BM_FiveDayReportPdf", "BM_ReferenceFiveDayReportPdf"}});
    g_pages.clear();
    kdl03Unload();
    kdl02Unload();
    kdl01Unload();
    return rc;
}
