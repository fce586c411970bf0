// Writing readings through the table layer, and reading one measuring point's year in
// R06:VESKDATUMKEY order, each beside the same work done with hand-written SQLite statements on a
// connection with the layer's settings; the year read once more on a table of a tenth the size.

#include "datalib/dictionary.h"
#include "ratio.h"
#include "storage/dates.h"
#include "storage/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

constexpr int kPoints = 100;
constexpr int kDays = 10000;      // the read table: 100 points over about 27 years, 1,000,000 readings
constexpr int kWriteDays = 1000;  // a write: 100,000 readings
const int32_t kFirstDay = vsk::dayNumber(1998, 1, 1);

QTemporaryDir *g_dir = nullptr;

QString path(const char *name)
{
    return g_dir->filePath(QString::fromLatin1(name));
}

// The reading of point p on day d, as both writers store it.
void reading(int index, Kdl06Record &r)
{
    const int day = index / kPoints;
    const int point = index % kPoints;
    r.TRANNO = index + 1;
    r.PLEKNO = uint16_t(point / 10 + 1);
    r.MEETPUNTNO = uint16_t(point + 1);
    r.VESKTIPENO = uint16_t(index % 4);
    r.VESKDATUM = kFirstDay + day;
    r.VESKLESING = vsk::Decimal(index % 997, 1);
    r.WEEKNO = uint16_t(day % 73 + 1);
}

// The layer's write: a table file "name.tps" with n days of readings, in one transaction.
// With `onePlace`, only the ten points of place 6 are written. Returns the readings written.
int layerWrite(const QString &name, int days, bool onePlace = false)
{
    QFile::remove(name + QStringLiteral(".tps"));
    vsk::Connection c;
    Kdl06Record r;
    vsk::Table t(c, KDL06_DEF(), &r);
    t.setName(name);
    if (!t.open() || !c.logout(10, {&t}))
        qFatal("open failed: %s", qPrintable(c.fileErrorText()));
    int n = 0;
    for (int i = 0; i < days * kPoints; ++i) {
        if (onePlace && (i % kPoints) / 10 != 5)
            continue;
        reading(i, r);
        if (!t.add())
            qFatal("add failed: %s", qPrintable(c.fileErrorText()));
        ++n;
    }
    if (!c.commit())
        qFatal("commit failed");
    return n;
}

// The table as the layer declares it (its columns and keys).
const char *kSchema = "CREATE TABLE KDL06 (TRANNO INTEGER NOT NULL DEFAULT 0, PLEKNO INTEGER NOT NULL DEFAULT 0,"
                      " MEETPUNTNO INTEGER NOT NULL DEFAULT 0, VESKTIPENO INTEGER NOT NULL DEFAULT 0,"
                      " VESKDATUM INTEGER NOT NULL DEFAULT 0, VESKLESING INTEGER NOT NULL DEFAULT 0,"
                      " WEEKNO INTEGER NOT NULL DEFAULT 0);"
                      "CREATE UNIQUE INDEX t1 ON KDL06 (TRANNO);"
                      "CREATE INDEX t2 ON KDL06 (PLEKNO);"
                      "CREATE INDEX t3 ON KDL06 (VESKDATUM);"
                      "CREATE INDEX t4 ON KDL06 (PLEKNO, MEETPUNTNO, VESKDATUM);"
                      "CREATE INDEX t4c ON KDL06 (PLEKNO, MEETPUNTNO, VESKDATUM, VESKLESING, WEEKNO);"
                      "CREATE INDEX t5 ON KDL06 (MEETPUNTNO);"
                      "CREATE INDEX t6 ON KDL06 (VESKTIPENO);"
                      "CREATE INDEX t7 ON KDL06 (WEEKNO);";

void referenceWrite(const QString &file, int days)
{
    QFile::remove(file);
    sqlite3 *db = bench::openReference(file);
    // The table made and filled in one transaction.
    bench::exec(db, "BEGIN IMMEDIATE");
    bench::exec(db, kSchema);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO KDL06 (TRANNO, PLEKNO, MEETPUNTNO, VESKTIPENO, VESKDATUM, VESKLESING, WEEKNO)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       -1, &st, nullptr);
    Kdl06Record r;
    for (int i = 0; i < days * kPoints; ++i) {
        reading(i, r);
        sqlite3_bind_int(st, 1, r.TRANNO);
        sqlite3_bind_int(st, 2, r.PLEKNO);
        sqlite3_bind_int(st, 3, r.MEETPUNTNO);
        sqlite3_bind_int(st, 4, r.VESKTIPENO);
        sqlite3_bind_int(st, 5, r.VESKDATUM);
        sqlite3_bind_int64(st, 6, r.VESKLESING.raw);
        sqlite3_bind_int(st, 7, r.WEEKNO);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert failed");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    bench::exec(db, "COMMIT");
    sqlite3_close(db);
}

// One year of point 57 (place 6), read in key order.
constexpr uint16_t kPlace = 6, kPoint = 57;
const int32_t kYearStart = vsk::dayNumber(2010, 1, 1);
const int32_t kYearEnd = vsk::dayNumber(2010, 12, 31);

struct LayerReader {
    explicit LayerReader(const char *name) : t(c, KDL06_DEF(), &r)
    {
        t.setName(path(name));
        if (!t.open())
            qFatal("open failed");
    }
    void readYear()
    {
        int n = 0;
        r.PLEKNO = kPlace;
        r.MEETPUNTNO = kPoint;
        r.VESKDATUM = kYearStart;
        t.setFrom(R06_VESKDATUMKEY);
        r.VESKDATUM = kYearEnd;
        t.setLimit();
        while (t.next())
            n += r.VESKLESING.raw != -1;
        if (n != 365)
            qFatal("wrong count");
    }
    vsk::Connection c;
    Kdl06Record r;
    vsk::Table t;
};

struct ReferenceReader {
    explicit ReferenceReader(const char *file)
    {
        db = bench::openReference(path(file));
        sqlite3_prepare_v2(db,
                           "SELECT rowid, TRANNO, PLEKNO, MEETPUNTNO, VESKTIPENO, VESKDATUM, VESKLESING, WEEKNO FROM KDL06"
                           " WHERE PLEKNO = ?1 AND MEETPUNTNO = ?2 AND VESKDATUM BETWEEN ?3 AND ?4"
                           " ORDER BY PLEKNO, MEETPUNTNO, VESKDATUM, rowid",
                           -1, &st, nullptr);
    }
    ~ReferenceReader()
    {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    void readYear()
    {
        sqlite3_bind_int(st, 1, kPlace);
        sqlite3_bind_int(st, 2, kPoint);
        sqlite3_bind_int(st, 3, kYearStart);
        sqlite3_bind_int(st, 4, kYearEnd);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            r.TRANNO = sqlite3_column_int(st, 1);
            r.PLEKNO = uint16_t(sqlite3_column_int(st, 2));
            r.MEETPUNTNO = uint16_t(sqlite3_column_int(st, 3));
            r.VESKTIPENO = uint16_t(sqlite3_column_int(st, 4));
            r.VESKDATUM = sqlite3_column_int(st, 5);
            r.VESKLESING.raw = sqlite3_column_int64(st, 6);
            r.WEEKNO = uint16_t(sqlite3_column_int(st, 7));
            n += r.VESKLESING.raw != -1;
        }
        sqlite3_reset(st);
        if (n != 365)
            qFatal("wrong count");
    }
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    Kdl06Record r;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // The files the reads run on: the full table, and one holding only the ten points of place 6.
    const int large = layerWrite(path("read"), kDays);
    const int small = layerWrite(path("small"), kDays, true);
    std::printf("readings: write %d, read %d, read ten points only %d\n", kWriteDays * kPoints, large, small);
    LayerReader ours("read"), oursSmall("small");
    ReferenceReader reference("read.tps"), referenceSmall("small.tps");
    const std::string sizes = QStringLiteral("%1 and %2 readings").arg(large).arg(small).toStdString();
    return bench::runPairs(
        argc, argv,
        {{"kdl06-write", [] { layerWrite(path("write"), kWriteDays); },
          [] { referenceWrite(path("reference.db"), kWriteDays); }, 1.2, bench::Pair::Ratio,
          std::to_string(kWriteDays * kPoints) + " readings"},
         {"kdl06-read-year", [&] { ours.readYear(); }, [&] { reference.readYear(); }, 1.2, bench::Pair::Ratio,
          std::to_string(large) + " readings"},
         {"kdl06-read-year-ten-points-only", [&] { oursSmall.readYear(); }, [&] { referenceSmall.readYear(); }, 1.2,
          bench::Pair::Ratio, std::to_string(small) + " readings"},
         {"kdl06-read-year", [&] { ours.readYear(); }, [&] { oursSmall.readYear(); }, 1.2, bench::Pair::Flat, sizes}});
}
