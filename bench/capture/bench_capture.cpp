// The capture windows' work on a readings table of 2,000,000 rows: the month grid's load of one
// point's month, its save of 31 changed rows and of 3 changed rows, and the year enquiry's fill;
// each beside the same reads and writes as hand-written statements on a connection with the
// table layer's settings; and each of ours once more on a table of 100,000 rows.

#include "capture/monthgrid.h"
#include "capture/yearenquiry.h"
#include "datalib/threadcontext.h"
#include "ratio.h"
#include "storage/dates.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <sqlite3.h>

namespace {

// Builds two readings tables in a temporary folder: a large one with 100 points over kDays days
// (2,000,000 rows) and a small one with points 51 to 55 (100,000 rows). It then times MonthGrid's
// load and save and YearEnquiry's fill against Reference, which runs the same reads and writes as
// prepared SQLite statements. Afterwards it compares ours on the large table with ours on the
// small one. Reference prepares its statements once, keeps the save month's rows from its first
// read, and checks them before every write. Ours saves in July 2011 and the reference in August
// 2011, so neither changes rows the other checks. Before anything is timed, main checks
// bench::civil against vsk::dayNumber.
constexpr int kDays = 20000; // about 55 years
const qint32 kFirstDay = vsk::dayNumber(1970, 1, 1);
// Point 55 lies in place (55 - 1) / 10 + 1 = 6, matching the formula fill uses.
constexpr quint16 kPlace = 6;
constexpr quint16 kPoint = 55;
// June 2010 has 30 days, the row count that both load checks expect.
constexpr int kGridYear = 2010, kGridMonth = 6;
constexpr int kSaveYear = 2011, kSaveMonth = 7; // ours; the reference saves the month after
// August has 31 days, so the reference's save indices 0 to 30 all exist in `saved`.
constexpr int kReferenceSaveMonth = 8;
constexpr int kEnquiryYear = 2012;

// Fills KDL06.tps in `folder` with a reading a day for each point from `firstPoint` to
// `lastPoint` (place = (point - 1) / 10 + 1), in one transaction; returns the readings written.
int fill(const QString &folder, int firstPoint, int lastPoint)
{
    // Each call uses a fresh context over `folder`, so the large and small fills share no open
    // tables.
    ThreadContext ctx;
    // The set's four tables, as activation makes them: readings without the others are refused.
    for (vsk::Table *t : {&ctx.KDL03, &ctx.KDL04, &ctx.KDL05, &ctx.KDL06}) {
        t->setFolder(folder);
        if (!t->open())
            qFatal("open failed");
    }
    Kdl06Record &r = ctx.R06;
    if (!ctx.connection().logout(10, {&ctx.KDL06}))
        qFatal("open failed");
    int n = 0;
    for (int day = 0; day < kDays; ++day) {
        for (int point = firstPoint; point <= lastPoint; ++point) {
            r = {};
            // TRANNO counts across the whole fill, so it is unique in the table; the days loop is
            // outermost, so one day's points get consecutive numbers.
            r.TRANNO = ++n;
            r.PLEKNO = uint16_t((point - 1) / 10 + 1);
            r.MEETPUNTNO = uint16_t(point);
            r.VESKDATUM = kFirstDay + day;
            // For example, n = 1 at point 1 gives (37 + 1) % 997 = 38; the type then cycles 0, 1,
            // 2 with n.
            r.VESKLESING = vsk::Decimal((n * 37 + point) % 997, 1);
            r.VESKTIPENO = uint16_t(n % 3);
            if (!ctx.KDL06.add())
                qFatal("add failed");
        }
    }
    if (!ctx.connection().commit())
        qFatal("commit failed");
    return n;
}

// ---- ours

struct Ours {
    // The folder is set on all four tables before the grid and the enquiry are built over ctx.
    explicit Ours(const QString &folder)
    {
        for (vsk::Table *t : {&ctx.KDL03, &ctx.KDL04, &ctx.KDL05, &ctx.KDL06})
            t->setFolder(folder);
        grid = std::make_unique<MonthGrid>(ctx);
        enquiry = std::make_unique<YearEnquiry>(ctx);
    }
    void load()
    {
        grid->show(kPlace, kPoint, kGridYear, kGridMonth);
        // A zero tranNo on row 30 would mean the month's last day has no stored reading.
        if (grid->rows() != 30 || grid->row(30).tranNo == 0)
            qFatal("wrong month");
    }
    // Types new readings into `rows` rows of the month, spread over it, and saves.
    void save(int rows)
    {
        // The grid is reloaded only when it shows another month, as it does after a load; repeated
        // saves keep working on the rows already shown.
        if (grid->year() != kSaveYear || grid->month() != kSaveMonth)
            grid->show(kPlace, kPoint, kSaveYear, kSaveMonth);
        ++round;
        for (int i = 0; i < rows; ++i) {
            // The rows are spread over 1..31: for rows = 3 this gives 1, 1 + 93 / 9... that is 1,
            // 11 and 21; for rows = 31 it gives every day.
            const int row = 1 + i * 31 / rows;
            grid->setCurrent(row, 1);
            // The text is row + round % 7 + 1, so consecutive rounds type different values; for
            // example, row 11 in round 1 gets "13".
            grid->setReadingText(QString::number(row + round % 7 + 1));
        }
        if (!grid->save().ok)
            qFatal("save failed");
    }
    void enquire() { enquiry->fill(kPlace, kPoint, kEnquiryYear); }

    // Members are destroyed in reverse order, so ctx outlives the grid and the enquiry built over
    // it.
    ThreadContext ctx;
    std::unique_ptr<MonthGrid> grid;
    std::unique_ptr<YearEnquiry> enquiry;
    int round = 0;
};

// ---- the reference

const char *const kReadMonth = "SELECT rowid, TRANNO, PLEKNO, MEETPUNTNO, VESKTIPENO, VESKDATUM, VESKLESING, WEEKNO"
                               " FROM KDL06 WHERE PLEKNO = ?1 AND MEETPUNTNO = ?2 AND VESKDATUM BETWEEN ?3 AND ?4"
                               " ORDER BY PLEKNO, MEETPUNTNO, VESKDATUM, rowid";

// Each method repeats one of Ours's operations with prepared statements on the connection that
// bench::openReference returns.
struct Reference {
    struct Row {
        qint64 rowid;
        qint32 tranNo, date;
        int type;
        qint64 reading; // thousandths, as stored
        int weekNo;
    };
    explicit Reference(const QString &file)
    {
        db = bench::openReference(file);
        prepare(kReadMonth, &read);
        // `get` looks a row up by TRANNO for the conflict check, and `put` rewrites every column
        // of a row found by rowid.
        prepare("SELECT rowid, PLEKNO, MEETPUNTNO, VESKTIPENO, VESKDATUM, VESKLESING FROM KDL06 WHERE TRANNO = ?1", &get);
        prepare("UPDATE KDL06 SET TRANNO = ?1, PLEKNO = ?2, MEETPUNTNO = ?3, VESKTIPENO = ?4, VESKDATUM = ?5,"
                " VESKLESING = ?6, WEEKNO = ?7 WHERE rowid = ?8",
                &put);
        // The year enquiry's work table: the same columns and key as KDLTW.
        QString cols = QStringLiteral("Dag INTEGER NOT NULL DEFAULT 0");
        // One placeholder for Dag and two for each of the 12 months make 25, the width of each row
        // in enquire's layout.
        QString marks = QStringLiteral("?");
        for (const char *m : {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Des"}) {
            cols += QStringLiteral(", Mm%1 INTEGER NOT NULL DEFAULT 0, Tipe%1 INTEGER NOT NULL DEFAULT 0").arg(QLatin1String(m));
            marks += QStringLiteral(", ?, ?");
        }
        // The work table is TEMP, so it lives only on this connection and leaves the readings file
        // unchanged.
        bench::exec(db, QStringLiteral("CREATE TEMP TABLE KDLTW (%1); CREATE INDEX temp.KDLTW_DAGKEY ON KDLTW (Dag)")
                            .arg(cols)
                            .toUtf8()
                            .constData());
        prepare("DELETE FROM temp.KDLTW", &clearWork);
        prepare(QStringLiteral("INSERT INTO temp.KDLTW VALUES (%1)").arg(marks).toUtf8().constData(), &addWork);
    }
    ~Reference()
    {
        for (sqlite3_stmt *s : {read, get, put, clearWork, addWork})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    void prepare(const char *sql, sqlite3_stmt **st)
    {
        // SQLITE_PREPARE_PERSISTENT marks the statements for long reuse, since each one is bound
        // and reset again on every call.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, st, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(db));
    }
    void step(sqlite3_stmt *st)
    {
        // Only for statements that return no rows; the reset leaves the statement ready for new
        // bindings.
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("write failed: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    void readMonth(int year, int month, std::vector<Row> &out)
    {
        out.clear();
        const qint32 first = vsk::dayNumber(year, month, 1);
        sqlite3_bind_int(read, 1, kPlace);
        sqlite3_bind_int(read, 2, kPoint);
        sqlite3_bind_int(read, 3, first);
        // The upper bound is the month's last day: June 2010 covers first to first + 29.
        sqlite3_bind_int(read, 4, first + vsk::daysInMonth(year, month) - 1);
        while (sqlite3_step(read) == SQLITE_ROW)
            out.push_back({sqlite3_column_int64(read, 0), sqlite3_column_int(read, 1), sqlite3_column_int(read, 5),
                           sqlite3_column_int(read, 4), sqlite3_column_int64(read, 6), sqlite3_column_int(read, 7)});
        sqlite3_reset(read);
    }
    void load()
    {
        readMonth(kGridYear, kGridMonth, rows);
        if (rows.size() != 30)
            qFatal("wrong month");
    }
    // The same save as the grid's: the changed rows checked against what was loaded (a row
    // changed or gone meanwhile stops the save), then written, in one transaction.
    void save(int count)
    {
        // The month is read only on the first call. After that `saved` is updated in memory as
        // each write is made, so later checks compare against this side's own last writes.
        if (saved.empty())
            readMonth(kSaveYear, kReferenceSaveMonth, saved);
        ++round;
        changed.clear();
        for (int i = 0; i < count; ++i) {
            // The index is zero-based: count = 3 gives 0, 10 and 20. In round 1, index 10 gets (11
            // + 1 + 1) * 1000 = 13000, the same value Ours types for its row 11, in thousandths.
            const int row = i * 31 / count;
            changed.push_back({size_t(row), qint64(row + 1 + round % 7 + 1) * 1000});
        }
        bench::exec(db, "BEGIN IMMEDIATE");
        // Every changed row is checked before any is written; a mismatch ends the process with the
        // transaction still open.
        for (const Change &c : changed) {
            const Row &was = saved[c.row];
            sqlite3_bind_int(get, 1, was.tranNo);
            if (sqlite3_step(get) != SQLITE_ROW || sqlite3_column_int(get, 1) != kPlace
                || sqlite3_column_int(get, 2) != kPoint || sqlite3_column_int(get, 3) != was.type
                || sqlite3_column_int(get, 4) != was.date || sqlite3_column_int64(get, 5) != was.reading)
                qFatal("conflict");
            sqlite3_reset(get);
        }
        for (const Change &c : changed) {
            Row &row = saved[c.row];
            // `saved` is updated first, so the next round's check expects the value written here.
            row.reading = c.reading;
            sqlite3_bind_int(put, 1, row.tranNo);
            sqlite3_bind_int(put, 2, kPlace);
            sqlite3_bind_int(put, 3, kPoint);
            sqlite3_bind_int(put, 4, row.type);
            sqlite3_bind_int(put, 5, row.date);
            sqlite3_bind_int64(put, 6, row.reading);
            sqlite3_bind_int(put, 7, row.weekNo);
            sqlite3_bind_int64(put, 8, row.rowid);
            step(put);
        }
        bench::exec(db, "COMMIT");
    }
    // The year laid out in memory, then written as 31 work rows in one transaction.
    void enquire()
    {
        const qint32 first = vsk::dayNumber(kEnquiryYear, 1, 1);
        // Row d holds the day number in slot 0, then a reading and a type for each month; days a
        // month lacks, such as 30 February, keep zero.
        std::array<std::array<qint64, 25>, 31> days{};
        for (int d = 0; d < 31; ++d)
            days[size_t(d)][0] = d + 1;
        sqlite3_bind_int(read, 1, kPlace);
        sqlite3_bind_int(read, 2, kPoint);
        sqlite3_bind_int(read, 3, first);
        sqlite3_bind_int(read, 4, vsk::dayNumber(kEnquiryYear, 12, 31));
        while (sqlite3_step(read) == SQLITE_ROW) {
            const bench::Civil c = bench::civil(sqlite3_column_int(read, 5));
            std::array<qint64, 25> &row = days[size_t(c.day - 1)];
            // January fills slots 1 and 2 and December fills slots 23 and 24. The reading is
            // rounded from thousandths to hundredths, so 12345 becomes 1235.
            row[size_t(2 * c.month - 1)] = (sqlite3_column_int64(read, 6) + 5) / 10;
            row[size_t(2 * c.month)] = sqlite3_column_int(read, 4);
        }
        sqlite3_reset(read);
        bench::exec(db, "BEGIN");
        // The previous fill's 31 rows are removed first, so the table always holds exactly one
        // year.
        step(clearWork);
        for (const auto &row : days) {
            for (int i = 0; i < 25; ++i)
                sqlite3_bind_int64(addWork, i + 1, row[size_t(i)]);
            step(addWork);
        }
        bench::exec(db, "COMMIT");
    }

    struct Change {
        size_t row;
        qint64 reading;
    };
    sqlite3 *db = nullptr;
    sqlite3_stmt *read = nullptr, *get = nullptr, *put = nullptr, *clearWork = nullptr, *addWork = nullptr;
    std::vector<Row> rows, saved;
    std::vector<Change> changed;
    int round = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The working directory is moved into the temporary folder, so any relative file the runs
    // create stays inside it.
    QDir::setCurrent(dir.path());
    const QString smallFolder = dir.filePath(QStringLiteral("small"));
    QDir().mkpath(smallFolder);
    // Converting every 97th day from 1801 to 9999 into a civil date and back must give the same
    // number; enquire relies on bench::civil to place readings.
    for (qint32 n = vsk::dayNumber(1801, 1, 1); n <= vsk::dayNumber(9999, 12, 31); n += 97) {
        const bench::Civil c = bench::civil(n);
        if (vsk::dayNumber(c.year, c.month, c.day) != n)
            qFatal("the reference's calendar is wrong at %d", n);
    }
    const int large = fill(dir.path(), 1, 100);
    // Points 51 to 55 all fall in place 6 and include kPoint, so the small table holds the same
    // month data as the large one.
    const int small = fill(smallFolder, 51, 55); // place 6 only
    std::printf("readings: %d, and %d on the small table\n", large, small);

    Ours ours(dir.path()), oursSmall(smallFolder);
    // The reference opens the large table's file, the one `ours` works on, not the small folder's.
    Reference reference(dir.filePath(QStringLiteral("KDL06.tps")));
    const std::string on = std::to_string(large) + " readings";
    const std::string sizes = std::to_string(large) + " and " + std::to_string(small) + " readings";
    // The first four pairs time ours against the reference; the last three time ours on the large
    // table against oursSmall, with a 1.2 limit.
    return bench::runPairs(
        argc, argv,
        {{"month-grid-load", [&] { ours.load(); }, [&] { reference.load(); }, 1.5, bench::Pair::Ratio, on},
         {"month-grid-save-31-rows", [&] { ours.save(31); }, [&] { reference.save(31); }, 1.5, bench::Pair::Ratio, on},
         {"month-grid-save-3-rows", [&] { ours.save(3); }, [&] { reference.save(3); }, 1.5, bench::Pair::Ratio, on},
         {"year-enquiry-fill", [&] { ours.enquire(); }, [&] { reference.enquire(); }, 1.5, bench::Pair::Ratio, on},
         {"month-grid-load", [&] { ours.load(); }, [&] { oursSmall.load(); }, 1.2, bench::Pair::Flat, sizes},
         {"month-grid-save-3-rows", [&] { ours.save(3); }, [&] { oursSmall.save(3); }, 1.2, bench::Pair::Flat, sizes},
         {"year-enquiry-fill", [&] { ours.enquire(); }, [&] { oursSmall.enquire(); }, 1.2, bench::Pair::Flat, sizes}});
}
