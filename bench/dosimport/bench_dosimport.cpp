// The import of an older DOS program's data file of 50 years for 99 measuring points (the most
// its month records can name: a point is the last two digits of RA1:JAARPUNT), beside inserting
// the same rain types, points and readings with hand-written SQLite statements in one transaction.

#include "classlib/messages.h"
#include "datalib/fcperiodno.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/threadcontext.h"
#include "mainprog/dosimport.h"
#include "mainprog/kdlareader.h"
#include "ratio.h"
#include "storage/dates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kPoints = 99;
constexpr int kYears = 50;
constexpr int kFirstYear = 1950;
constexpr int kTypes = 5;

QTemporaryDir *g_dir = nullptr;
QString g_file;
qint64 g_readings = 0;

void putWord(QByteArray &r, int offset, int v)
{
    r[offset] = char(v & 0xFF);
    r[offset + 1] = char((v >> 8) & 0xFF);
}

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
    if (day > vsk::daysInMonth(year, month) || (year + month * 3 + day + point) % 2 == 0)
        return 0;
    const int tenths = (year * 31 + month * 17 + day * 7 + point) % 4000 + 1;
    return uint16_t((((day + point) % kTypes) << 12) | tenths);
}

void writeFixture(const QString &path)
{
    QByteArray all = counted("Bench plaas") + QByteArray(kdla::kRecordSize, '\0');
    QByteArray counts(kdla::kRecordSize, '\0');
    putWord(counts, 0, 3);
    putWord(counts, 2, kPoints);
    putWord(counts, 4, kTypes);
    all += counts;
    for (int t = 1; t <= kTypes; ++t)
        all += counted("Tipe " + QByteArray::number(t));
    for (int p = 1; p <= kPoints; ++p)
        all += counted("Meetpunt " + QByteArray::number(p));
    for (int p = 1; p <= kPoints; ++p)
        for (int y = kFirstYear; y < kFirstYear + kYears; ++y)
            for (int m = 1; m <= 12; ++m) {
                QByteArray r(kdla::kRecordSize, '\0');
                if (m == 1)
                    putWord(r, 0, (y - 1900) * 100 + p);
                for (int d = 1; d <= 31; ++d) {
                    const uint16_t w = dayWord(y, m, d, p);
                    putWord(r, 2 * d, w);
                    g_readings += w != 0;
                }
                all += r;
            }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(all) != all.size())
        qFatal("cannot write the fixture");
}

void BM_Import(benchmark::State &state)
{
    vsk::RecordingMessages ui;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<QTemporaryDir>(g_dir->filePath(QStringLiteral("dataXXXXXX")));
        QDir::setCurrent(data->path());
        GLO_DATADIR = data->path();
        state.ResumeTiming();
        {
            ThreadContext ctx;
            DosImport import(ctx);
            if (import.run(g_file) != DosImport::Outcome::Done || import.readingsWritten() != g_readings)
                qFatal("import failed: %s", qPrintable(ui.texts().join(u'\n')));
        }
        state.PauseTiming();
        QDir::setCurrent(g_dir->path());
        data.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * g_readings);
}

const char *kSchema =
    "CREATE TABLE KDL05 (VESKTIPENO INTEGER NOT NULL DEFAULT 0, VESKTIPEBESKRYWING TEXT NOT NULL DEFAULT '',"
    " TIPEMERK INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX k5a ON KDL05 (VESKTIPENO); CREATE INDEX k5b ON KDL05 (VESKTIPEBESKRYWING);"
    "CREATE TABLE KDL04 (MEETPUNTNO INTEGER NOT NULL DEFAULT 0, MEETPUNTBESKRYWING TEXT NOT NULL DEFAULT '',"
    " PLEKNO INTEGER NOT NULL DEFAULT 0, MEETPUNTMERK INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX k4a ON KDL04 (MEETPUNTNO); CREATE INDEX k4b ON KDL04 (MEETPUNTBESKRYWING);"
    "CREATE INDEX k4c ON KDL04 (PLEKNO); CREATE INDEX k4d ON KDL04 (MEETPUNTNO, PLEKNO);"
    "CREATE TABLE KDL03 (PLEKNO INTEGER NOT NULL DEFAULT 0, PLEKBESKRYWING TEXT NOT NULL DEFAULT '',"
    " PLEKMERK INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX k3a ON KDL03 (PLEKNO); CREATE INDEX k3b ON KDL03 (PLEKBESKRYWING);"
    "CREATE TABLE KDL06 (TRANNO INTEGER NOT NULL DEFAULT 0, PLEKNO INTEGER NOT NULL DEFAULT 0,"
    " MEETPUNTNO INTEGER NOT NULL DEFAULT 0, VESKTIPENO INTEGER NOT NULL DEFAULT 0,"
    " VESKDATUM INTEGER NOT NULL DEFAULT 0, VESKLESING INTEGER NOT NULL DEFAULT 0,"
    " WEEKNO INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX t1 ON KDL06 (TRANNO); CREATE INDEX t2 ON KDL06 (PLEKNO);"
    "CREATE INDEX t3 ON KDL06 (VESKDATUM); CREATE INDEX t4 ON KDL06 (PLEKNO, MEETPUNTNO, VESKDATUM);"
    "CREATE INDEX t5 ON KDL06 (MEETPUNTNO); CREATE INDEX t6 ON KDL06 (VESKTIPENO); CREATE INDEX t7 ON KDL06 (WEEKNO);";

// The same work by hand: read the file, insert its types, points, readings and the place.
void referenceImport(const QString &db)
{
    QFile f(g_file);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture");
    const QByteArray all = f.readAll();
    auto word = [&](qint64 rec, int offset) {
        const qint64 at = (rec - 1) * kdla::kRecordSize + offset;
        return int16_t(uint16_t(uint8_t(all[at]) | (uint8_t(all[at + 1]) << 8)));
    };
    const qint64 records = all.size() / kdla::kRecordSize;
    const int types = word(3, 4), points = word(3, 2);

    QFile::remove(db);
    sqlite3 *h = nullptr;
    sqlite3_open(db.toUtf8().constData(), &h);
    sqlite3_exec(h, kSchema, nullptr, nullptr, nullptr);
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *type = nullptr, *point = nullptr, *reading = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO KDL05 (VESKTIPENO, VESKTIPEBESKRYWING) VALUES (?1, ?2)", -1, &type, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO KDL04 (MEETPUNTNO, MEETPUNTBESKRYWING) VALUES (?1, ?2)", -1, &point, nullptr);
    sqlite3_prepare_v2(h,
                       "INSERT INTO KDL06 (TRANNO, PLEKNO, MEETPUNTNO, VESKTIPENO, VESKDATUM, VESKLESING, WEEKNO)"
                       " VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6)",
                       -1, &reading, nullptr);
    auto name = [&](qint64 rec) {
        const int len = word(rec, 0);
        return all.mid((rec - 1) * kdla::kRecordSize + 2, len);
    };
    for (int t = 1; t <= types; ++t) {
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
    for (qint64 rec = 4 + types + points; rec <= records; ++rec) {
        if (++month == 1) {
            const int jp = word(rec, 0);
            year = jp / 100 + 1900;
            pt = jp % 100;
        }
        const int32_t first = vsk::dayNumber(year, month, 1);
        for (int d = 1; d <= 31; ++d) {
            const uint16_t w = uint16_t(word(rec, 2 * d));
            if (!w)
                continue;
            const int32_t date = first + d - 1;
            uint16_t period = 0;
            FCPERIODNO(date, period);
            sqlite3_bind_int64(reading, 1, ++tranNo);
            sqlite3_bind_int(reading, 2, pt);
            sqlite3_bind_int(reading, 3, w >> 12);
            sqlite3_bind_int(reading, 4, date);
            sqlite3_bind_int64(reading, 5, qint64(w & 0x0FFF) * 100); // three decimals
            sqlite3_bind_int(reading, 6, period);
            if (sqlite3_step(reading) != SQLITE_DONE)
                qFatal("insert failed");
            sqlite3_reset(reading);
        }
        if (month == 12)
            month = 0;
    }
    sqlite3_exec(h, "INSERT INTO KDL03 (PLEKNO, PLEKBESKRYWING) VALUES (1, 'P1')", nullptr, nullptr, nullptr);
    sqlite3_finalize(type);
    sqlite3_finalize(point);
    sqlite3_finalize(reading);
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("commit failed");
    sqlite3_close(h);
    if (tranNo != g_readings)
        qFatal("wrong count");
}

void BM_ReferenceImport(benchmark::State &state)
{
    for (auto _ : state)
        referenceImport(g_dir->filePath(QStringLiteral("reference.db")));
    state.SetItemsProcessed(state.iterations() * g_readings);
}

} // namespace

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReferenceImport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    QDir::setCurrent(dir.path());
    kdl01Load();
    g_file = dir.filePath(QStringLiteral("HYETRACK.DTA"));
    writeFixture(g_file);
    const int rc = runWithRatios(argc, argv, {{"dosimport", "BM_Import", "BM_ReferenceImport"}});
    kdl01Unload();
    return rc;
}
