// The sorted snapshot's order: numbers packed beside the position, texts and reals column by
// column; descending columns turned, equal values left in position order.
#include "browsedata/snapshotsort.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Builds the table shape the sorter is told about: field 0 is the long N, 1 the real R and 2 the
// string T, the same order as the enum in the test and the columns of the SQL table.
vsk::TableDef sortDef()
{
    vsk::TableDef def;
    def.fields.resize(3);
    def.fields[0].name = QStringLiteral("N");
    def.fields[0].type = vsk::FieldType::Long;
    def.fields[1].name = QStringLiteral("R");
    def.fields[1].type = vsk::FieldType::Real;
    def.fields[2].name = QStringLiteral("T");
    def.fields[2].type = vsk::FieldType::String;
    return def;
}

// Every row's sort values handed to the sorter as a read by position hands them over.
std::vector<qint64> sorted(const vsk::TableDef &def, const std::vector<vsk::SortColumn> &order)
{
    // Each call opens a fresh in-memory database holding the same five rows, so one case's order
    // cannot leak into the next.
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE t(N INTEGER, R REAL, T TEXT);"
                 "INSERT INTO t(rowid, N, R, T) VALUES (1, 2, 1.5, 'b'), (2, -1, -0.5, 'B'), (3, 2, 1.5, 'a'),"
                 " (4, 7, 0.25, 'c'), (5, -1, 2.0, 'A');",
                 nullptr, nullptr, nullptr);
    // One selected column per sort column, in the order's order; the two-number case names N twice
    // and so selects it twice.
    QStringList cols;
    for (const vsk::SortColumn &c : order)
        cols << def.fields[size_t(c.field)].name;
    sqlite3_stmt *stmt = nullptr;
    // The rowid comes first and doubles as the record position, so the sort values start at column
    // 1, which is the index handed to add; rows arrive in position order.
    const QString sql = QStringLiteral("SELECT rowid, %1 FROM t ORDER BY rowid").arg(cols.join(QStringLiteral(", ")));
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    vsk::SnapshotSorter sorter(def, order);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        sorter.add(stmt, 1, sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return sorter.sorted();
}

// The expected lists are rowids.
TEST(SnapshotSorter, OrdersEachKindOfColumnBothWays)
{
    // N, R and T are 0, 1 and 2, the field indices of sortDef.
    enum { N, R, T };
    const struct {
        const char *what;
        std::vector<vsk::SortColumn> order;
        std::vector<qint64> want;
    } cases[] = {
        {"number", {{N, true, false}}, {2, 5, 1, 3, 4}},
        {"number descending", {{N, true, true}}, {4, 1, 3, 2, 5}},
        {"two numbers, the second descending", {{N, true, false}, {N, true, true}}, {2, 5, 1, 3, 4}},
        {"text without case", {{T, true, false}}, {3, 5, 1, 2, 4}},
        {"text with case, descending", {{T, false, true}}, {4, 1, 3, 2, 5}},
        {"real descending, then number", {{R, true, true}, {N, true, false}}, {5, 1, 3, 4, 2}},
        {"number, then real", {{N, true, false}, {R, true, false}}, {2, 5, 1, 3, 4}},
        {"number descending, then text", {{N, true, true}, {T, true, false}}, {4, 3, 1, 5, 2}},
    };
    // For "number", the values by rowid are 2, -1, 2, 7, -1, so ascending gives -1 (2), -1 (5), 2
    // (1), 2 (3), 7 (4): {2, 5, 1, 3, 4}, ties in position order. Descending gives {4, 1, 3, 2,
    // 5}: the values are turned but the ties still keep position order.
    const vsk::TableDef def = sortDef();
    for (const auto &c : cases)
        EXPECT_EQ(sorted(def, c.order), c.want) << c.what;
}

} // namespace
