// A list over 2,000,000 readings in date order: opening it at its end and paging through it,
// each beside the same reads done with hand-written prepared SQLite statements on a connection
// with the table layer's settings; and each of ours once more on a list of 100,000 readings.

#include "browse/browsemodel.h"
#include "ratio.h"
#include "storage/dates.h"
#include "storage/table.h"

#include "readingtable.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

using namespace benchtable;

constexpr int kRows = 2000000; // 100 readings a day: 20,000 days
constexpr int kSmallRows = 100000;
constexpr int kPage = 30;    // rows a list shows
constexpr int kPages = 100;  // pages read by one paging run

QString g_file;      // without ".tps"
QString g_smallFile; // the list of 100,000 readings


// ---- Ours: the list model over the table layer.

struct Layer {
    explicit Layer(const QString &file) : table(connection, readingDef(), &record)
    {
        table.setName(file);
        if (!table.open())
            qFatal("open failed");
    }
    vsk::Connection connection;
    ReadingRecord record;
    vsk::Table table;
};

std::unique_ptr<vsk::BrowseModel> openList(Layer &layer)
{
    auto model = std::make_unique<vsk::BrowseModel>(layer.table);
    model->addColumn(F_PLACE, QStringLiteral("Place"));
    model->addColumn(F_POINT, QStringLiteral("Point"));
    model->addColumn(F_DAY, QStringLiteral("Date"));
    model->addColumn(F_KIND, QStringLiteral("Type"));
    model->addColumn(F_AMOUNT, QStringLiteral("Reading"));
    model->setPageSize(kPage);
    model->setOrder(DAYKEY, {}, {}, {}, false);
    return model;
}

struct Ours {
    explicit Ours(const QString &file, int rowCount) : layer(file), rows(rowCount)
    {
        model = openList(layer);
        QObject::connect(model.get(), &vsk::BrowseModel::windowShifted, &context, [this](int k) { top += k; });
    }
    void openAtEnd()
    {
        auto list = openList(layer);
        if (!list->toEnd() || list->row(list->rowCount() - 1).integer(F_NO) != rows)
            qFatal("wrong end");
    }
    // Opens the list at its start and scrolls a page at a time as the view does: asks for the
    // rows it shows and follows the shifts of the window.
    void page()
    {
        model->toStart();
        top = 0;
        for (int p = 0; p < kPages; ++p) {
            top += kPage;
            model->ensureRows(top, top + kPage - 1);
            checksum += model->row(top).integer(F_AMOUNT);
        }
        if (model->row(top).integer(F_NO) != kPage * kPages + 1)
            qFatal("wrong page");
    }
    Layer layer;
    int rows;
    std::unique_ptr<vsk::BrowseModel> model;
    QObject context;
    int top = 0;
    qint64 checksum = 0;
};

// ---- Reference: hand-written prepared statements on the same file.

struct Row {
    qint64 rowid;
    ReadingRecord r;
};

struct Reference {
    Reference()
    {
        db = bench::openReference(g_file + QStringLiteral(".tps"));
        const char *cols = "SELECT rowid, NO, PLACE, POINT, KIND, DAY, AMOUNT FROM READINGS";
        sqlite3_prepare_v2(db, (std::string(cols) + " ORDER BY DAY DESC, rowid DESC LIMIT ?1").c_str(), -1, &last,
                           nullptr);
        sqlite3_prepare_v2(db, (std::string(cols) + " ORDER BY DAY, rowid LIMIT ?1").c_str(), -1, &first, nullptr);
        sqlite3_prepare_v2(db, (std::string(cols) + " WHERE (DAY, rowid) > (?1, ?2) ORDER BY DAY, rowid LIMIT ?3").c_str(),
                           -1, &after, nullptr);
        if (!last || !first || !after)
            qFatal("prepare failed: %s", sqlite3_errmsg(db));
        // As many rows as the list holds.
        Layer layer(g_file);
        capacity = openList(layer)->capacity();
        held.reserve(size_t(capacity) + 4 * kPage);
    }
    ~Reference()
    {
        sqlite3_finalize(last);
        sqlite3_finalize(first);
        sqlite3_finalize(after);
        sqlite3_close(db);
    }
    void read(sqlite3_stmt *st)
    {
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row row;
            row.rowid = sqlite3_column_int64(st, 0);
            row.r.NO = sqlite3_column_int(st, 1);
            row.r.PLACE = uint16_t(sqlite3_column_int(st, 2));
            row.r.POINT = uint16_t(sqlite3_column_int(st, 3));
            row.r.KIND = uint16_t(sqlite3_column_int(st, 4));
            row.r.DAY = sqlite3_column_int(st, 5);
            row.r.AMOUNT.raw = sqlite3_column_int64(st, 6);
            held.push_back(row);
        }
        sqlite3_reset(st);
    }
    void openAtEnd()
    {
        held.clear();
        sqlite3_bind_int(last, 1, capacity);
        read(last);
        if (held.empty() || held.front().r.NO != kRows)
            qFatal("wrong end");
    }
    // The same rows read in the same batches as the list reads them (two pages a read), into
    // one buffer kept from run to run.
    void page()
    {
        held.clear();
        sqlite3_bind_int(first, 1, capacity);
        read(first);
        size_t top = 0;
        for (int p = 0; p < kPages; ++p) {
            top += kPage;
            if (top + 2 * kPage > held.size()) {
                const Row lastRow = held.back();
                sqlite3_bind_int(after, 1, lastRow.r.DAY);
                sqlite3_bind_int64(after, 2, lastRow.rowid);
                sqlite3_bind_int(after, 3, 2 * kPage);
                read(after);
            }
            checksum += held[top].r.AMOUNT.raw;
        }
        if (held[top].r.NO != kPage * kPages + 1)
            qFatal("wrong page");
    }
    sqlite3 *db = nullptr;
    sqlite3_stmt *last = nullptr;
    sqlite3_stmt *first = nullptr;
    sqlite3_stmt *after = nullptr;
    int capacity = 0;
    std::vector<Row> held;
    qint64 checksum = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("readings"));
    g_smallFile = dir.filePath(QStringLiteral("small"));
    writeReadings(g_file, kRows);
    writeReadings(g_smallFile, kSmallRows);
    std::printf("readings: %d, and %d on the small list\n", kRows, kSmallRows);
    Ours ours(g_file, kRows), oursSmall(g_smallFile, kSmallRows);
    Reference reference;
    const std::string on = std::to_string(kRows) + " readings";
    const std::string sizes = std::to_string(kRows) + " and " + std::to_string(kSmallRows) + " readings";
    return bench::runPairs(
        argc, argv,
        {{"browse-open-end", [&] { ours.openAtEnd(); }, [&] { reference.openAtEnd(); }, 1.5, bench::Pair::Ratio, on},
         {"browse-page", [&] { ours.page(); }, [&] { reference.page(); }, 1.5, bench::Pair::Ratio, on},
         {"browse-open-end", [&] { ours.openAtEnd(); }, [&] { oursSmall.openAtEnd(); }, 1.2, bench::Pair::Flat, sizes},
         {"browse-page", [&] { ours.page(); }, [&] { oursSmall.page(); }, 1.2, bench::Pair::Flat, sizes}});
}
