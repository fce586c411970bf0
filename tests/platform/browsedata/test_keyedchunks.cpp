// A keyed read in chunks: each chunk starts after the last row of the one before, so every row
// comes once and in the order's order, runs of equal values across a chunk's end included; and
// the progress it reports along its first column.

#include "browsedata/keyedchunks.h"
#include "datalib/dictionary.h"
#include "storage/connection.h"
#include "support/datafolder.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

TEST(KeyedChunks, EveryRowComesOnceInOrderAcrossChunkEnds)
{
    fixture::DataFolder data;
    data.addReadings(5000); // 10 places and 100 points, repeated
    data.done();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps")).toUtf8().constData(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const vsk::TableDef &def = KDL06_DEF();
    const std::vector<vsk::SortColumn> order{{def.fieldIndex(QStringLiteral("PLEKNO")), true, false},
                                             {def.fieldIndex(QStringLiteral("MEETPUNTNO")), true, false}};
    const QString test = QStringLiteral("MEETPUNTNO > 50");
    struct Case {
        std::optional<vsk::FieldBounds> bounds;
        const char *range; // the same stretch of places in SQL
    };
    const Case cases[] = {
        {std::nullopt, "1"},
        {vsk::FieldBounds{3, 4}, "PLEKNO BETWEEN 3 AND 4"},
        {vsk::FieldBounds{9, std::nullopt}, "PLEKNO >= 9"},
        {vsk::FieldBounds{5, 4}, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        std::vector<qint64> expected;
        vsk::Statement all(db, QStringLiteral("SELECT rowid FROM KDL06 WHERE %1 AND %2 ORDER BY PLEKNO, MEETPUNTNO, rowid")
                                   .arg(test, QLatin1String(c.range)));
        while (all.step() == vsk::StepResult::Row)
            expected.push_back(sqlite3_column_int64(all.handle(), 0));
        vsk::KeyedChunks chunks(def, order);
        const vsk::KeyedChunks::Sql q = chunks.sql(QStringLiteral("KDL06"), test, c.bounds);
        std::vector<qint64> got;
        if (!q.empty()) {
            vsk::Statement first(db, q.first), next(db, q.next);
            ASSERT_TRUE(first.ok() && next.ok());
            std::vector<qint64> found;
            // Chunks of 7 (ends inside runs of equal places and points), then growing to at most 50.
            while (!chunks.complete()) {
                const int limit = chunks.started() ? chunks.nextLimit(50) : 7;
                ASSERT_EQ(chunks.read(chunks.started() ? next.handle() : first.handle(), q, limit, &found), SQLITE_DONE);
                EXPECT_LE(int(found.size()), limit);
                got.insert(got.end(), found.begin(), found.end());
            }
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(q.empty(), expected.empty());
    }
    sqlite3_close(db);
}

TEST(KeyedChunks, ProgressIsTheLastRowsPlaceInTheFirstColumnsSpan)
{
    using Span = std::optional<std::pair<qint64, qint64>>;
    struct Case {
        qint64 given, total;
        bool complete;
        Span span;
        qint64 leadAt, scanned;
    };
    const Case cases[] = {
        {10, 1000, true, Span({0, 100}), 5, 1000},     // complete: every row
        {1200, 1000, true, std::nullopt, 0, 1200},     // rows added while it read
        {10, 1000, false, Span({0, 100}), 25, 250},    // a quarter along the column
        {10, 1000, false, Span({100, 200}), 250, 1000}, // past the span's end
        {10, 1000, false, Span({100, 200}), 50, 0},    // before it
        {30, 1000, false, Span({5, 5}), 5, 30},        // one value: by the rows given
        {2000, 1000, false, std::nullopt, 0, 1000},    // no span: the rows given, at most the table
    };
    for (const Case &c : cases)
        EXPECT_EQ(vsk::keyedScanned(c.given, c.total, c.complete, c.span, c.leadAt), c.scanned) << c.given << " " << c.leadAt;
}
