#pragma once
// Damaged pages for the tests of read errors: random bytes over pages of one table or index of
// a table file, found through SQLite's page statistics.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <vector>

namespace damage {

enum class Where {
    Middle,   // 8 KB from the middle page of the object on
    LastLeaf, // the page that holds the object's last rows
};

inline void pages(const QString &path, const QString &object, Where where)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<qint64> numbers;
    qint64 pageSize = 0;
    sqlite3_stmt *st = nullptr;
    const char *sql = where == Where::Middle ? "SELECT pageno, pgsize FROM dbstat WHERE name = ?1 ORDER BY pageno"
                                             : "SELECT pageno, pgsize FROM dbstat WHERE name = ?1 ORDER BY path DESC LIMIT 1";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const QByteArray name = object.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        numbers.push_back(sqlite3_column_int64(st, 0));
        pageSize = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_FALSE(numbers.empty()) << object.toStdString();
    if (where == Where::Middle) {
        ASSERT_GT(numbers.size(), 8u) << object.toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((numbers[numbers.size() / 2] - 1) * pageSize));
    QByteArray noise(where == Where::Middle ? 8192 : int(pageSize), '\0');
    std::srand(7);
    for (char &b : noise)
        b = char(std::rand());
    ASSERT_EQ(f.write(noise), noise.size());
}

// Random bytes over the one leaf page that holds the row at `index` (from 0, in the object's
// key order: for a table, the order its rows were added in), and nothing else of the file.
inline void leafOfRow(const QString &path, const QString &object, qint64 index)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    // The leaves by their path down the tree are in key order.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT pageno, pgsize, ncell FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' "
                                 "ORDER BY path",
                                 -1, &st, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    const QByteArray name = object.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    qint64 page = 0, pageSize = 0, before = 0;
    while (page == 0 && sqlite3_step(st) == SQLITE_ROW) {
        const qint64 cells = sqlite3_column_int64(st, 2);
        if (index < before + cells) {
            page = sqlite3_column_int64(st, 0);
            pageSize = sqlite3_column_int64(st, 1);
        }
        before += cells;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_NE(page, 0) << object.toStdString() << " has no row " << index;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((page - 1) * pageSize));
    QByteArray noise(int(pageSize), '\0');
    std::srand(11);
    for (char &b : noise)
        b = char(std::rand());
    ASSERT_EQ(f.write(noise), noise.size());
}

} // namespace damage
