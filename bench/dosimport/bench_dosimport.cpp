// The import of an older DOS program's data file of 6 years for 99 measuring points (the most
// its month records can name: a point is the last two digits of RA1:JAARPUNT), beside the same
// work by hand: the file copied into a new data folder, and the same rain types, points,
// readings and place inserted into the four table files in one transaction, on a connection with
// the table layer's settings.

#include "messages/messages.h"
#include "datalib/fcperiodno.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/threadcontext.h"
#include "mainprog/dosimport.h"
#include "mainprog/kdlareader.h"
#include "ratio.h"
#include "storage/connection.h"
#include "storage/dates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <sqlite3.h>

namespace {

// Each month record stores its year and point in one word as (year - 1900) * 100 + point, so a
// point number must stay below 100 or it would carry into the year.
constexpr int kPoints = 99;
constexpr int kYears = 6;
constexpr int kFirstYear = 1950;
constexpr int kTypes = 5;

// Set by main to its temporary folder; every run makes its own data folder inside it.
QTemporaryDir *g_dir = nullptr;
QString g_file;
// Counted while the fixture is written, one for each nonzero day word; both imports must write
// exactly this many readings.
qint64 g_readings = 0;

// Stores the low 16 bits of v low byte first, e.g. 0x1234 becomes 0x34 then 0x12; higher bits are
// dropped.
void putWord(QByteArray &r, int offset, int v)
{
    r[offset] = char(v & 0xFF);
    r[offset + 1] = char((v >> 8) & 0xFF);
}

// One record holding a name: its length as a word at offset 0, the bytes from offset 2, and zeros
// after them.
QByteArray counted(const QByteArray &text)
{
    QByteArray r(kdla::kRecordSize, '\0');
    putWord(r, 0, int(text.size()));
    r.replace(2, int(text.size()), text);
    return r;
}

// Rain on about half the days, of varying amounts and types.
uint16_t dayWord(int year, int month, int day, int point)
{
    // Days past the month's end (e.g. 30 February) and days where the sum is even stay empty, so a
    // month record has zeros for them.
    if (day > vsk::daysInMonth(year, month) || (year + month * 3 + day + point) % 2 == 0)
        return 0;
    // Ranges from 1 to 4000, so it fits in the low 12 bits and a rainy day's word is never zero,
    // even with type 0.
    const int tenths = (year * 31 + month * 17 + day * 7 + point) % 4000 + 1;
    // The rain type (0 to 4) goes in the top four bits above the amount, e.g. day 3 at point 4
    // gives type 7 % 5 = 2, so 0x2000 | tenths.
    return uint16_t((((day + point) % kTypes) << 12) | tenths);
}

void writeFixture(const QString &path)
{
    // Record 1 is the place's name and record 2 is left empty.
    QByteArray all = counted("Bench plaas") + QByteArray(kdla::kRecordSize, '\0');
    QByteArray counts(kdla::kRecordSize, '\0');
    // Record 3 holds the counts: the reference reads the points from offset 2 and the types from
    // offset 4.
    putWord(counts, 0, 3);
    putWord(counts, 2, kPoints);
    putWord(counts, 4, kTypes);
    all += counts;
    // Records 4 to 3 + kTypes name the types, and the points' names follow them.
    for (int t = 1; t <= kTypes; ++t)
        all += counted("Tipe " + QByteArray::number(t));
    for (int p = 1; p <= kPoints; ++p)
        all += counted("Meetpunt " + QByteArray::number(p));
    // Month records go point by point, then year by year, 12 a year; the reference counts months
    // and resets after 12, so this order is what it relies on.
    for (int p = 1; p <= kPoints; ++p)
        for (int y = kFirstYear; y < kFirstYear + kYears; ++y)
            for (int m = 1; m <= 12; ++m) {
                QByteArray r(kdla::kRecordSize, '\0');
                if (m == 1)
                    putWord(r, 0, (y - 1900) * 100 + p);
                for (int d = 1; d <= 31; ++d) {
                    const uint16_t w = dayWord(y, m, d, p);
                    // Day d sits at offset 2 * d, leaving offset 0 for the year and point word.
                    putWord(r, 2 * d, w);
                    g_readings += w != 0;
                }
                all += r;
            }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(all) != all.size())
        qFatal("cannot write the fixture");
}

void ourImport()
{
    vsk::RecordingMessages ui;
    // A fresh data folder for every timed run; the unique_ptr removes it when the function
    // returns, after the working folder has moved back to g_dir.
    auto data = std::make_unique<QTemporaryDir>(g_dir->filePath(QStringLiteral("dataXXXXXX")));
    QDir::setCurrent(data->path());
    // The import finds its data folder both as the working folder and through GLO_DATADIR.
    GLO_DATADIR = data->path();
    {
        // The context and the import end with this scope, before the working folder is changed
        // back.
        ThreadContext ctx;
        DosImport import(ctx);
        // A wrong outcome or a wrong count stops the bench and prints every message the import
        // recorded.
        if (import.run(g_file) != DosImport::Outcome::Done || import.readingsWritten() != g_readings)
            qFatal("import failed: %s", qPrintable(ui.texts().join(u'\n')));
    }
    QDir::setCurrent(g_dir->path());
}

// The four tables as the layer declares them (columns, collations and keys), one file each.
const char *kSchema =
    "CREATE TABLE KDL05.KDL05 (VESKTIPENO INTEGER NOT NULL DEFAULT 0,"
    " VESKTIPEBESKRYWING TEXT NOT NULL DEFAULT '' COLLATE VSKNOCASE, TIPEMERK INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX KDL05.k5a ON KDL05 (VESKTIPENO);"
    "CREATE INDEX KDL05.k5b ON KDL05 (VESKTIPEBESKRYWING COLLATE VSKNOCASE);"
    "CREATE TABLE KDL04.KDL04 (MEETPUNTNO INTEGER NOT NULL DEFAULT 0,"
    " MEETPUNTBESKRYWING TEXT NOT NULL DEFAULT '' COLLATE VSKNOCASE, PLEKNO INTEGER NOT NULL DEFAULT 0,"
    " MEETPUNTMERK INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX KDL04.k4a ON KDL04 (MEETPUNTNO);"
    "CREATE INDEX KDL04.k4b ON KDL04 (MEETPUNTBESKRYWING COLLATE VSKNOCASE);"
    "CREATE INDEX KDL04.k4c ON KDL04 (PLEKNO); CREATE INDEX KDL04.k4d ON KDL04 (MEETPUNTNO, PLEKNO);"
    "CREATE TABLE KDL03.KDL03 (PLEKNO INTEGER NOT NULL DEFAULT 0,"
    " PLEKBESKRYWING TEXT NOT NULL DEFAULT '' COLLATE VSKNOCASE, PLEKMERK INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX KDL03.k3a ON KDL03 (PLEKNO);"
    "CREATE INDEX KDL03.k3b ON KDL03 (PLEKBESKRYWING COLLATE VSKNOCASE);"
    "CREATE TABLE KDL06.KDL06 (TRANNO INTEGER NOT NULL DEFAULT 0, PLEKNO INTEGER NOT NULL DEFAULT 0,"
    " MEETPUNTNO INTEGER NOT NULL DEFAULT 0, VESKTIPENO INTEGER NOT NULL DEFAULT 0,"
    " VESKDATUM INTEGER NOT NULL DEFAULT 0, VESKLESING INTEGER NOT NULL DEFAULT 0,"
    " WEEKNO INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX KDL06.t1 ON KDL06 (TRANNO); CREATE INDEX KDL06.t2 ON KDL06 (PLEKNO);"
    "CREATE INDEX KDL06.t3 ON KDL06 (VESKDATUM); CREATE INDEX KDL06.t4 ON KDL06 (PLEKNO, MEETPUNTNO, VESKDATUM);"
    "CREATE INDEX KDL06.t5 ON KDL06 (MEETPUNTNO); CREATE INDEX KDL06.t6 ON KDL06 (VESKTIPENO);"
    "CREATE INDEX KDL06.t7 ON KDL06 (WEEKNO);"
    "CREATE INDEX KDL06.t4c ON KDL06 (PLEKNO, MEETPUNTNO, VESKDATUM, VESKLESING, WEEKNO);";

// The same work by hand: copy the file into a new data folder, read it, and insert its types,
// points, readings and the place into the four files in one transaction (a main database on
// file, as the layer's, so that the commit over the four files is atomic).
void referenceImport()
{
    // Removed at the end of the function, so each run starts from an empty folder as ours does.
    QTemporaryDir data(g_dir->filePath(QStringLiteral("refXXXXXX")));
    if (!QFile::copy(g_file, data.filePath(QStringLiteral("HYETRACK.DTA"))))
        qFatal("cannot copy the fixture");
    QFile f(data.filePath(QStringLiteral("HYETRACK.DTA")));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture");
    const QByteArray all = f.readAll();
    // Records are numbered from 1; the two bytes are read low first and returned as a signed word,
    // e.g. record 3, offset 2 is byte 2 * kRecordSize + 2.
    auto word = [&](qint64 rec, int offset) {
        const qint64 at = (rec - 1) * kdla::kRecordSize + offset;
        return int16_t(uint16_t(uint8_t(all[at]) | (uint8_t(all[at + 1]) << 8)));
    };
    const qint64 records = all.size() / kdla::kRecordSize;
    const int types = word(3, 4), points = word(3, 2);

    // The main database is a file of its own; the four tables live in attached files, each named
    // after its table.
    sqlite3 *h = bench::openReference(data.filePath(QStringLiteral("main.db")));
    // Needed before the schema runs, because its columns and indexes use the VSKNOCASE collation.
    vsk::registerCollations(h);
    for (const char *t : {"KDL03", "KDL04", "KDL05", "KDL06"}) {
        // Every table file is attached under its own name, so the schema's qualified names such as
        // KDL05.KDL05 land in KDL05.tps.
        bench::exec(h, QStringLiteral("ATTACH DATABASE '%1' AS %2; PRAGMA %2.cache_size = -8192")
                           .arg(data.filePath(QStringLiteral("%1.tps").arg(QLatin1String(t))), QLatin1String(t))
                           .toUtf8()
                           .constData());
    }
    // The tables made and filled in one transaction.
    bench::exec(h, "BEGIN IMMEDIATE");
    bench::exec(h, kSchema);
    sqlite3_stmt *type = nullptr, *point = nullptr, *reading = nullptr;
    // Prepared only once the schema has made the tables inside the transaction; a statement naming
    // a missing table would not prepare.
    sqlite3_prepare_v2(h, "INSERT INTO KDL05.KDL05 (VESKTIPENO, VESKTIPEBESKRYWING) VALUES (?1, ?2)", -1, &type, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO KDL04.KDL04 (MEETPUNTNO, MEETPUNTBESKRYWING) VALUES (?1, ?2)", -1, &point, nullptr);
    sqlite3_prepare_v2(h,
                       "INSERT INTO KDL06.KDL06 (TRANNO, PLEKNO, MEETPUNTNO, VESKTIPENO, VESKDATUM, VESKLESING, WEEKNO)"
                       " VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6)",
                       -1, &reading, nullptr);
    // Returns a name record's text: as many bytes as its length word says, taken from offset 2.
    auto name = [&](qint64 rec) {
        const int len = word(rec, 0);
        return all.mid((rec - 1) * kdla::kRecordSize + 2, len);
    };
    for (int t = 1; t <= types; ++t) {
        // Type t sits in record 3 + t and point p in record 3 + types + p, in the fixture's order.
        const QByteArray n = name(3 + t);
        sqlite3_bind_int(type, 1, t);
        sqlite3_bind_text(type, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_step(type);
        sqlite3_reset(type);
    }
    for (int p = 1; p <= points; ++p) {
        const QByteArray n = name(3 + types + p);
        sqlite3_bind_int(point, 1, p);
        sqlite3_bind_text(point, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_step(point);
        sqlite3_reset(point);
    }
    qint64 tranNo = 0;
    int month = 0, year = 0, pt = 0;
    // The month records begin right after the last point's name.
    for (qint64 rec = 4 + types + points; rec <= records; ++rec) {
        // A January record carries the year and point for the 12 records that follow it.
        if (++month == 1) {
            const int jp = word(rec, 0);
            // E.g. 5307 gives year 1953 and point 7.
            year = jp / 100 + 1900;
            pt = jp % 100;
        }
        // A day's number is the month's first day number plus d - 1; empty days, past-the-end days
        // among them, are skipped below.
        const int32_t first = vsk::dayNumber(year, month, 1);
        for (int d = 1; d <= 31; ++d) {
            // Cast back to unsigned so that w >> 12 gives the type from 0 to 15 without the sign
            // bit spreading.
            const uint16_t w = uint16_t(word(rec, 2 * d));
            if (!w)
                continue;
            const int32_t date = first + d - 1;
            uint16_t period = 0;
            // The period number the macro gives for the date goes into WEEKNO.
            FCPERIODNO(date, period);
            sqlite3_bind_int64(reading, 1, ++tranNo);
            sqlite3_bind_int(reading, 2, pt);
            sqlite3_bind_int(reading, 3, w >> 12);
            sqlite3_bind_int(reading, 4, date);
            // E.g. 0x2019 has type 2 and amount 25, stored as 2500.
            sqlite3_bind_int64(reading, 5, qint64(w & 0x0FFF) * 100); // three decimals
            sqlite3_bind_int(reading, 6, period);
            if (sqlite3_step(reading) != SQLITE_DONE)
                qFatal("insert failed");
            sqlite3_reset(reading);
        }
        if (month == 12)
            month = 0;
    }
    // The single place, number 1, which every reading above was given as its PLEKNO.
    bench::exec(h, "INSERT INTO KDL03.KDL03 (PLEKNO, PLEKBESKRYWING) VALUES (1, 'P1')");
    // The statements are finalized before the commit ends the transaction.
    sqlite3_finalize(type);
    sqlite3_finalize(point);
    sqlite3_finalize(reading);
    bench::exec(h, "COMMIT");
    sqlite3_close(h);
    // TRANNO counted up once for each reading written, so it must equal the fixture's count.
    if (tranNo != g_readings)
        qFatal("wrong count");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    QDir::setCurrent(dir.path());
    // Loaded before the fixture and both imports, and unloaded only after all timed runs.
    kdl01Load();
    g_file = dir.filePath(QStringLiteral("HYETRACK.DTA"));
    writeFixture(g_file);
    std::printf("readings: %lld imported by each run\n", static_cast<long long>(g_readings));
    const int rc = bench::runPairs(argc, argv,
                                   {{"dosimport", ourImport, referenceImport, 1.2, bench::Pair::Ratio,
                                     std::to_string(g_readings) + " readings"}});
    kdl01Unload();
    return rc;
}
