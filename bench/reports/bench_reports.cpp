// The period reports' fills of the work table on a readings table of about 1,800,000 rows (100
// measuring points over 50 years), each beside hand-written code doing the same work (the same
// rows read through the same key, summed, and written as the same work rows in one transaction);
// the day/month fill once more on a table of about 90,000 rows (it must not slow down with the
// other points' rows); and the five-day fill with its report saved as PDF beside the reference
// and a plain QPdfWriter document of as many pages and texts.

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
#include "rainfallset.h"
#include "ratio.h"
#include "storage/connection.h"
#include "storage/dates.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace {

using rainfallset::kPlace;
using rainfallset::kPoint;

// The widest parameters of each fill, in the middle of the data.
constexpr int kDayMonthMonth = 1, kDayMonthYear = 2000;
// The month/year fill covers ten seasons, each from March to the next February: 1 March 1995 to 28
// February 2005.
constexpr int kSeasonMonth = 3, kSeasonYear = 1995, kSeasons = 10;
// The five-day fill covers the years 2000 to 2007, one work column for each year.
constexpr int kFiveDayYear = 2000, kFiveDayYears = 8;

// Set in main to the temporary folder; every full-table context, reference and PDF path is built
// from it.
QString g_folder;       // the data set: KDL06.tps (all points) and KDL01.tps
QString g_smallFolder;  // a KDL06.tps with only the readings of points 51 to 55 (of place 6)

// ---- our code ----

enum class Fill { DayMonth, MonthYear, FiveDay };

// A context as a report's parameter window has it: the work table in memory, the readings
// (and periods) open.
struct FillContext {
    // Carries the tables and record buffers the fills read and write.
    ThreadContext ctx;
    // True only for the five-day fill, the only one that opens the periods table, so the
    // destructor closes only what was opened.
    bool periods;
    FillContext(const QString &readingsFolder, Fill which) : periods(which == Fill::FiveDay)
    {
        // The readings come from the given folder, so the same type runs on the full table and on
        // the small one.
        ctx.KDL06.setFolder(readingsFolder);
        ctx.KDW50.setDriver(vsk::Driver::Memory);
        // Any open that does not return Level_Benign ends the run.
        if (ctx.RELATE_KDW50.OPEN() != vsk::Level_Benign || ctx.RELATE_KDL06.OPEN() != vsk::Level_Benign
            || (periods && ctx.RELATE_KDL01.OPEN() != vsk::Level_Benign))
            qFatal("fill context open failed");
    }
    // Closes in reverse order of opening, periods first when they were opened.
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
        // A failed clear counts as a failed fill, and the fill is not tried.
        if (!FCCLEARWORK(ctx))
            return false;
        switch (which) {
        case Fill::DayMonth:
            // The reference reads 1 January to 31 December 2000 for this fill.
            return fillDayMonth(ctx, kPlace, kPoint, dayMonthRange(kDayMonthMonth, kDayMonthYear, 12));
        case Fill::MonthYear: return fillMonthYear(ctx, kPlace, kPoint, kSeasonMonth, kSeasonYear, kSeasons);
        case Fill::FiveDay: return fillFiveDay(ctx, kPlace, kPoint, 1, 73, kFiveDayYear, kFiveDayYears);
        }
        // Reached only for a value outside the enum.
        return false;
    }
};

// The work rows as cells: (row, column) -> hundredths, zero cells left out.
using Cells = std::map<std::pair<int, int>, qint64>;

// Reads the work table in physical order into a map, so the order of the rows does not matter. The
// row is the season's offset from 1995 for the month/year fill (JAAR 1997 gives row 2), otherwise
// DAG. Zero cells are skipped, as Reference::cells skips them, so the two maps compare directly.
Cells workCells(ThreadContext &ctx, Fill which)
{
    Cells cells;
    ctx.W50 = {};
    ctx.KDW50.setPhysical();
    while (ctx.KDW50.next()) {
        const Kdw50Record &w = ctx.W50;
        // Columns 1 to 12 are these fields in this order.
        const Dec7_2 all[12] = {w.JANMM, w.FEBMM, w.MARMM, w.APRMM, w.MEIMM, w.JUNMM,
                                w.JULMM, w.AUGMM, w.SEPMM, w.OKTMM, w.NOVMM, w.DESMM};
        const int row = which == Fill::MonthYear ? w.JAAR - kSeasonYear : w.DAG;
        for (int c = 0; c < 12; ++c)
            if (all[c].raw != 0)
                cells[{row, c + 1}] = all[c].raw;
    }
    return cells;
}

// ---- the reference: the same rows read through the same index on a connection with the
// layer's settings, summed in C++, and written as work rows of the same shape into a table with
// the work table's columns and keys, in one transaction ----

const char *const kReadSql = "SELECT VESKDATUM, VESKLESING, WEEKNO FROM KDL06 WHERE PLEKNO = ?1 AND MEETPUNTNO = ?2"
                             " AND VESKDATUM BETWEEN ?3 AND ?4 ORDER BY PLEKNO, MEETPUNTNO, VESKDATUM";
// A temporary table with the work table's columns and nine indexes, so the reference's inserts pay
// for the same index upkeep.
const char *const kWorkSchema =
    "CREATE TEMP TABLE KdW50 (PlekNo INTEGER NOT NULL DEFAULT 0, MeetPuntNo INTEGER NOT NULL DEFAULT 0,"
    " VeskTipe INTEGER NOT NULL DEFAULT 0, VeskDatum INTEGER NOT NULL DEFAULT 0, VeskSyfer INTEGER NOT NULL DEFAULT 0,"
    " Dag INTEGER NOT NULL DEFAULT 0, Maand INTEGER NOT NULL DEFAULT 0, Jaar INTEGER NOT NULL DEFAULT 0,"
    " JanMm INTEGER NOT NULL DEFAULT 0, FebMm INTEGER NOT NULL DEFAULT 0, MarMm INTEGER NOT NULL DEFAULT 0,"
    " AprMm INTEGER NOT NULL DEFAULT 0, MeiMm INTEGER NOT NULL DEFAULT 0, JunMm INTEGER NOT NULL DEFAULT 0,"
    " JulMm INTEGER NOT NULL DEFAULT 0, AugMm INTEGER NOT NULL DEFAULT 0, SepMm INTEGER NOT NULL DEFAULT 0,"
    " OktMm INTEGER NOT NULL DEFAULT 0, NovMm INTEGER NOT NULL DEFAULT 0, DesMm INTEGER NOT NULL DEFAULT 0,"
    " SortField TEXT NOT NULL DEFAULT '' COLLATE VSKNOCASE, JaarTot INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX temp.w1 ON KdW50 (PlekNo); CREATE INDEX temp.w2 ON KdW50 (MeetPuntNo);"
    "CREATE INDEX temp.w3 ON KdW50 (VeskTipe); CREATE INDEX temp.w4 ON KdW50 (Dag);"
    "CREATE INDEX temp.w5 ON KdW50 (Maand); CREATE INDEX temp.w6 ON KdW50 (Jaar);"
    "CREATE INDEX temp.w7 ON KdW50 (Jaar, Maand); CREATE INDEX temp.w8 ON KdW50 (MeetPuntNo, VeskTipe, VeskDatum);"
    "CREATE INDEX temp.w9 ON KdW50 (SortField COLLATE VSKNOCASE)";

// The hand-written side: reads through kReadSql, sums in C++, and writes the work rows into
// temp.KdW50 in one transaction.
struct Reference {
    // One work row. mm holds hundredths per column, total is written to JaarTot and sort to
    // SortField.
    struct WorkRow {
        int dag = 0, jaar = 0;
        std::array<qint64, 12> mm{};
        qint64 total = 0;
        QByteArray sort;
    };
    sqlite3 *db = nullptr;
    // Prepared once in the constructor and reused on every run; finalized in the destructor.
    sqlite3_stmt *read = nullptr, *periods = nullptr, *clear = nullptr, *add = nullptr;
    Fill which;
    std::vector<WorkRow> rows;
    Reference(const QString &folder, Fill fill) : which(fill)
    {
        db = bench::openReference(QDir(folder).filePath(QStringLiteral("KDL06.tps")));
        vsk::registerCollations(db);
        // The periods file is attached to the readings connection. A negative cache_size is a size
        // in KiB, here 8192 KiB.
        bench::exec(db, QStringLiteral("ATTACH DATABASE '%1' AS periods; PRAGMA periods.cache_size = -8192")
                            .arg(GLO_KDL01.str() + QStringLiteral(".tps"))
                            .toUtf8()
                            .constData());
        bench::exec(db, kWorkSchema);
        prepare(kReadSql, &read);
        prepare("SELECT PeriodNo, Description FROM periods.KDL01 ORDER BY PeriodNo, rowid", &periods);
        prepare("DELETE FROM temp.KdW50", &clear);
        // Binds PlekNo, MeetPuntNo, Dag, Jaar, the twelve months, SortField and JaarTot; VeskTipe,
        // VeskDatum, VeskSyfer and Maand are always 0.
        prepare("INSERT INTO temp.KdW50 VALUES (?1, ?2, 0, 0, 0, ?3, 0, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12,"
                " ?13, ?14, ?15, ?16, ?17, ?18)",
                &add);
    }
    ~Reference()
    {
        for (sqlite3_stmt *st : {read, periods, clear, add})
            sqlite3_finalize(st);
        sqlite3_close(db);
    }
    void prepare(const char *sql, sqlite3_stmt **st)
    {
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times; a failed
        // prepare ends the run.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, st, nullptr) != SQLITE_OK)
            qFatal("reference prepare failed: %s", sqlite3_errmsg(db));
    }
    // Each reading of the point from `first` to `last`: (day number, thousandths, period).
    template <typename Take>
    void readings(qint32 first, qint32 last, Take take)
    {
        // All four parameters are bound again on every call, and the reset afterwards makes the
        // statement ready for the next call.
        sqlite3_bind_int(read, 1, kPlace);
        sqlite3_bind_int(read, 2, kPoint);
        sqlite3_bind_int(read, 3, first);
        sqlite3_bind_int(read, 4, last);
        while (sqlite3_step(read) == SQLITE_ROW)
            take(sqlite3_column_int(read, 0), sqlite3_column_int64(read, 1), sqlite3_column_int(read, 2));
        sqlite3_reset(read);
    }
    // Rounds half away from zero: 1235 gives 124, 1234 gives 123, and -1235 gives -1240 / 10 =
    // -124.
    static qint64 hundredths(qint64 thousandths)
    {
        return thousandths >= 0 ? (thousandths + 5) / 10 : (thousandths - 5) / 10;
    }
    // The work table emptied and filled as the fill leaves it.
    void run()
    {
        // The clear and every insert sit in one transaction, committed at the end of run.
        bench::exec(db, "BEGIN");
        if (sqlite3_step(clear) != SQLITE_DONE)
            qFatal("reference clear failed");
        sqlite3_reset(clear);
        switch (which) {
        case Fill::DayMonth: {
            // Thirty-one rows, one per day of the month. The column is the month's offset from
            // kDayMonthMonth, so 15 March 2000 adds to row 14, column index 2.
            rows.assign(31, WorkRow());
            for (int d = 0; d < 31; ++d)
                rows[size_t(d)].dag = d + 1;
            readings(vsk::dayNumber(kDayMonthYear, kDayMonthMonth, 1), vsk::dayNumber(kDayMonthYear, 12, 31),
                     [&](qint32 day, qint64 v, int) {
                         const bench::Civil c = bench::civil(day);
                         rows[size_t(c.day - 1)].mm[size_t((c.month - kDayMonthMonth + 12) % 12)] += hundredths(v);
                     });
            break;
        }
        case Fill::MonthYear: {
            rows.assign(kSeasons, WorkRow());
            for (int i = 0; i < kSeasons; ++i)
                rows[size_t(i)].jaar = kSeasonYear + i;
            // The day before 1 March 2005 is the last day of the tenth season.
            readings(vsk::dayNumber(kSeasonYear, kSeasonMonth, 1),
                     vsk::dayNumber(kSeasonYear + kSeasons, kSeasonMonth, 1) - 1, [&](qint32 day, qint64 v, int) {
                         const bench::Civil c = bench::civil(day);
                         // January and February belong to the season that began the year before:
                         // 10 February 1996 goes to row 1995 - 1995 = 0, column (2 - 3 + 12) % 12
                         // = 11.
                         WorkRow &row = rows[size_t((c.month < kSeasonMonth ? c.year - 1 : c.year) - kSeasonYear)];
                         row.mm[size_t((c.month - kSeasonMonth + 12) % 12)] += hundredths(v);
                         // Only this fill sets JaarTot; the other fills write 0.
                         row.total += hundredths(v);
                     });
            break;
        }
        case Fill::FiveDay: {
            rows.assign(73, WorkRow());
            for (int i = 0; i < 73; ++i)
                rows[size_t(i)].dag = i + 1;
            // Rows arrive by PeriodNo, then rowid, so the first description of each period wins.
            // Period numbers outside 1 to 73 are ignored.
            std::array<bool, 73> described{};
            while (sqlite3_step(periods) == SQLITE_ROW) {
                const int p = sqlite3_column_int(periods, 0);
                if (p >= 1 && p <= 73 && !described[size_t(p - 1)]) {
                    // The byte count is read after the text, so the copy has the text's exact
                    // length.
                    rows[size_t(p - 1)].sort = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(periods, 1)),
                                                          sqlite3_column_bytes(periods, 1));
                    described[size_t(p - 1)] = true;
                }
            }
            sqlite3_reset(periods);
            readings(vsk::dayNumber(kFiveDayYear, 1, 1), vsk::dayNumber(kFiveDayYear + kFiveDayYears - 1, 12, 31),
                     [&](qint32 day, qint64 v, int period) {
                         // The third column (WEEKNO) is the period. A reading adds to its period's
                         // row, in the column of its year less 2000, so 0 to 7.
                         if (period >= 1 && period <= 73)
                             rows[size_t(period - 1)].mm[size_t(bench::civil(day).year - kFiveDayYear)] += hundredths(v);
                     });
            break;
        }
        }
        // Every row is written, even a row whose columns are all zero.
        for (const WorkRow &row : rows) {
            sqlite3_bind_int(add, 1, kPlace);
            sqlite3_bind_int(add, 2, kPoint);
            sqlite3_bind_int(add, 3, row.dag);
            sqlite3_bind_int(add, 4, row.jaar);
            for (int m = 0; m < 12; ++m)
                sqlite3_bind_int64(add, 5 + m, row.mm[size_t(m)]);
            sqlite3_bind_text(add, 17, row.sort.constData(), int(row.sort.size()), SQLITE_STATIC);
            sqlite3_bind_int64(add, 18, row.total);
            if (sqlite3_step(add) != SQLITE_DONE)
                qFatal("reference add failed: %s", sqlite3_errmsg(db));
            sqlite3_reset(add);
        }
        bench::exec(db, "COMMIT");
    }
    // The work rows as cells, read back from its table.
    Cells cells()
    {
        // Prepares a one-off statement on each call. Zero cells are left out and rows are numbered
        // as in workCells, so the result compares with workCells' map.
        Cells out;
        sqlite3_stmt *st = nullptr;
        prepare("SELECT Dag, Jaar, JanMm, FebMm, MarMm, AprMm, MeiMm, JunMm, JulMm, AugMm, SepMm, OktMm, NovMm, DesMm"
                " FROM temp.KdW50",
                &st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int row = which == Fill::MonthYear ? sqlite3_column_int(st, 1) - kSeasonYear : sqlite3_column_int(st, 0);
            for (int c = 0; c < 12; ++c)
                if (const qint64 v = sqlite3_column_int64(st, 2 + c))
                    out[{row, c + 1}] = v;
        }
        sqlite3_finalize(st);
        return out;
    }
};

// Both sides must give the same cells, or the comparison means nothing.
void checkSameCells(Fill which, const char *name)
{
    // Both sides run on the full table. An empty result also fails, since two empty maps would be
    // equal without proving anything.
    FillContext ours(g_folder, which);
    if (!ours.fill(which))
        qFatal("%s: fill failed", name);
    const Cells got = workCells(ours.ctx, which);
    Reference ref(g_folder, which);
    ref.run();
    const Cells want = ref.cells();
    if (got != want || got.empty())
        qFatal("%s: the fill's cells (%zu) differ from the reference's (%zu)", name, got.size(), want.size());
}

// ---- the five-day report as PDF ----

struct OursPdf {
    // The fill context opens when an OursPdf is built; run fills, builds the report and overwrites
    // the same file each time.
    FillContext ours{g_folder, Fill::FiveDay};
    const QString path = QDir(g_folder).filePath(QStringLiteral("fiveday.pdf"));
    void run()
    {
        if (!ours.fill(Fill::FiveDay))
            qFatal("fill failed");
        // Built with the fill's parameters: first year, number of years, point, and periods 1 to
        // 73.
        FiveDayReport report(ours.ctx, QString::number(kFiveDayYear), kFiveDayYears, kPoint, 1, 73);
        report.build();
        if (!vsk::exportPages(vsk::ExportFormat::Pdf, path, report.pages()))
            qFatal("export failed");
    }
};

// The report's pages, kept once so the reference draws as many pages, texts and rules.
vsk::PageList g_pages;
// Counts only text items that are not empty, the same ones ReferencePdf draws.
int g_texts = 0;

// Fills and builds the five-day report once, before timing, so the reference PDF draws the same
// page list on every run.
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

// The reference's fill, then a plain QPdfWriter document of the same pages, texts and rules.
struct ReferencePdf {
    // The reference's fill runs as part of each run, so both sides fill before they write a PDF.
    Reference ref{g_folder, Fill::FiveDay};
    const QString path = QDir(g_folder).filePath(QStringLiteral("reference.pdf"));
    void run()
    {
        ref.run();
        QPdfWriter pdf(path);
        // Item coordinates go to the painter unchanged, at 1000 device units per inch.
        pdf.setResolution(1000);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // With no margins, the painter's origin is the corner of the page.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        QFont font(QStringLiteral("Arial"));
        bool first = true;
        for (const vsk::ReportPage &page : g_pages) {
            // A new page before each page except the first, so the file has as many pages as
            // g_pages.
            if (!first)
                pdf.newPage();
            first = false;
            for (const vsk::PageItem &item : page.items) {
                if (item.kind == vsk::PageItem::Kind::Text && !item.text.isEmpty()) {
                    font.setPointSizeF(item.font.pointSize);
                    font.setBold(item.font.bold);
                    painter.setFont(font);
                    // The box is at least 120 units high, and TextDontClip keeps text that
                    // overflows the box.
                    painter.drawText(QRect(item.x, item.y, item.width, std::max(item.height, 120)),
                                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, item.text);
                } else if (item.kind == vsk::PageItem::Kind::Line) {
                    // A line runs from (x, y) to (x + width, y + height).
                    painter.drawLine(item.x, item.y, item.x + item.width, item.y + item.height);
                }
            }
        }
        // Ending the painter finishes the PDF file.
        painter.end();
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Without a display, the offscreen platform lets QApplication start; a caller's own setting is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The folder and every file written under it are removed when dir goes out of scope at the end
    // of main.
    QTemporaryDir dir;
    g_folder = dir.path();
    g_smallFolder = dir.filePath(QStringLiteral("small"));
    QDir().mkpath(g_smallFolder);
    // Loaded before any table is opened, and unloaded last, after every context has closed.
    rainfallset::loadLibraries(dir.path());

    const qint64 readings = rainfallset::writeReadings(g_folder);
    // The small table keeps only points 51 to 55.
    const qint64 smallReadings = rainfallset::writeReadings(
        g_smallFolder, [](const Kdl06Record &r) { return r.MEETPUNTNO >= 51 && r.MEETPUNTNO <= 55; });
    rainfallset::writePeriods();
    std::printf("readings: %lld, and %lld on the small table\n", static_cast<long long>(readings),
                static_cast<long long>(smallReadings));
    // Each fill is checked against its reference before any timing.
    checkSameCells(Fill::DayMonth, "day/month");
    checkSameCells(Fill::MonthYear, "month/year");
    checkSameCells(Fill::FiveDay, "five-day");
    keepReportPages();
    std::printf("five-day report: %zu pages, %d texts\n", g_pages.size(), g_texts);

    int rc = 0;
    {
        const std::string on = std::to_string(readings) + " readings";
        const std::string sizes = std::to_string(readings) + " and " + std::to_string(smallReadings) + " readings";
        // Contexts and references are opened once here, so opening and closing stay out of the
        // lambdas passed to runPairs.
        FillContext dayMonth(g_folder, Fill::DayMonth), monthYear(g_folder, Fill::MonthYear),
            fiveDay(g_folder, Fill::FiveDay), dayMonthSmall(g_smallFolder, Fill::DayMonth);
        Reference refDayMonth(g_folder, Fill::DayMonth), refMonthYear(g_folder, Fill::MonthYear),
            refFiveDay(g_folder, Fill::FiveDay);
        OursPdf oursPdf;
        ReferencePdf referencePdf;
        auto fill = [](FillContext &c, Fill which) {
            if (!c.fill(which))
                qFatal("fill failed");
        };
        // The last entry puts the day/month fill on the full table beside the same fill on the
        // small table, not beside the reference.
        rc = bench::runPairs(
            argc, argv,
            {{"fill-day-month", [&] { fill(dayMonth, Fill::DayMonth); }, [&] { refDayMonth.run(); }, 1.5,
              bench::Pair::Ratio, on},
             {"fill-month-year", [&] { fill(monthYear, Fill::MonthYear); }, [&] { refMonthYear.run(); }, 1.5,
              bench::Pair::Ratio, on},
             {"fill-five-day", [&] { fill(fiveDay, Fill::FiveDay); }, [&] { refFiveDay.run(); }, 1.5,
              bench::Pair::Ratio, on},
             {"five-day-report-pdf", [&] { oursPdf.run(); }, [&] { referencePdf.run(); }, 1.5, bench::Pair::Ratio, on},
             {"fill-day-month", [&] { fill(dayMonth, Fill::DayMonth); }, [&] { fill(dayMonthSmall, Fill::DayMonth); },
              1.2, bench::Pair::Flat, sizes}});
    }
    g_pages.clear();
    rainfallset::unloadLibraries();
    return rc;
}
