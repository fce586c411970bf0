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
    sqlite3 *db = bench::openReference(g_file + QStringLiteral(".tps"), true);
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

// The rows both found.
size_t check(const std::vector<qint64> &a, const std::vector<qint64> &b)
{
    if (a != b)
        qFatal("the snapshot differs from the reference (%zu and %zu rows)", a.size(), b.size());
    return a.size();
}

// The first page of a filter in key order: the list shows it as soon as the worker has read it,
// the rest of the snapshot still being built.
struct FirstPage {
    FirstPage() : table(connection, readingDef(), &record)
    {
        table.setName(g_file);
        if (!table.open())
            qFatal("open failed");
    }
    void show()
    {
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
        const auto wake = [&] {
            std::lock_guard lock(m);
            ready = true;
            cv.notify_one();
        };
        QObject::connect(&b, &vsk::SnapshotBuilder::grown, &b, [&] {
            if (b.snapshot()->count() >= kPage)
                wake();
        }, Qt::DirectConnection);
        QObject::connect(&b, &vsk::SnapshotBuilder::finished, &b, wake, Qt::DirectConnection);
        b.start();
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return ready; });
        }
        QObject::disconnect(&b, nullptr, &b, nullptr); // the lambdas' locals end here
        vsk::BrowseModel model(table);
        model.setPageSize(kPage);
        model.setOrder(DAYKEY, {}, {}, {}, false);
        model.setSnapshot(b.snapshot());
        if (model.rowCount() < kPage)
            qFatal("no first page");
    }
    // The page is shown; the rest of the snapshot is not this figure's (nor the reference's).
    void finish() { built.reset(); }
    vsk::Connection connection;
    ReadingRecord record;
    vsk::Table table;
    std::optional<vsk::SnapshotBuilder> built;
};

struct ReferenceFirstPage {
    ReferenceFirstPage()
    {
        db = bench::openReference(g_file + QStringLiteral(".tps"), true);
        const QByteArray sql = "SELECT rowid, NO, PLACE, POINT, KIND, DAY, AMOUNT FROM READINGS WHERE " + QByteArray(kSelectiveSql)
                               + " ORDER BY DAY, rowid LIMIT ?1";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(db));
    }
    ~ReferenceFirstPage()
    {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    void show()
    {
        sqlite3_bind_int(st, 1, kPage);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            n += sqlite3_column_int(st, 1) != 0;
        sqlite3_reset(st);
        if (n != kPage)
            qFatal("no reference page");
    }
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("readings"));
    writeReadings(g_file, kRows);
    // The snapshots hold exactly the reference's rows in its order.
    const size_t selectiveRows = check(ours(QString::fromLatin1(kSelective), kDayOrder, true), reference(kSelectiveSql, "DAY, rowid"));
    const size_t broadRows = check(ours(QString::fromLatin1(kBroad), kDayOrder, true), reference(broadSql(), "DAY, rowid"));
    check(ours(QString(), kTwoColumns, false), reference(QByteArray(), "PLACE, AMOUNT DESC, rowid"));
    std::printf("readings: %d\n", kRows);
    FirstPage firstPage;
    ReferenceFirstPage referenceFirstPage;
    const std::string on = std::to_string(kRows) + " readings";
    const QString selective = QString::fromLatin1(kSelective), broad = QString::fromLatin1(kBroad);
    const QByteArray broadWhere = broadSql();
    return bench::runPairs(
        argc, argv,
        {{"filter-selective", [&] { ours(selective, kDayOrder, true); }, [&] { reference(kSelectiveSql, "DAY, rowid"); }, 1.5,
          bench::Pair::Ratio, on + ", " + std::to_string(selectiveRows) + " pass, in key order"},
         {"filter-broad", [&] { ours(broad, kDayOrder, true); }, [&] { reference(broadWhere, "DAY, rowid"); }, 1.5,
          bench::Pair::Ratio, on + ", " + std::to_string(broadRows) + " pass, in key order"},
         {"sort-two-columns", [&] { ours(QString(), kTwoColumns, false); }, [&] { reference(QByteArray(), "PLACE, AMOUNT DESC, rowid"); },
          1.5, bench::Pair::Ratio, on + ", place, then amount descending"},
         {"filter-first-page", [&] { firstPage.show(); }, [&] { referenceFirstPage.show(); }, 1.5, bench::Pair::Ratio,
          on + ", the first 30 of a selective filter in key order", [&] { firstPage.finish(); }}});
}
