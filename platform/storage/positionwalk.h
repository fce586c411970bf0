#pragma once
// Work over every row of a table in steps, with no statement open between two steps: the rows
// in the order of some of their columns and then of their record positions, a chunk at a time,
// each chunk starting just after the last row of the one before (a seek, never OFFSET); and a
// column written by record position. For a table that no Table reads, such as the copy the
// file-upgrade kit converts into. The columns hold whole numbers.

#include "storage/connection.h"

#include <QString>
#include <vector>

namespace vsk {

class PositionWalk {
public:
    struct Row {
        qint64 position = 0;
        std::vector<qint64> values; // the read columns, then the order's
    };

    // `table` is a qualified SQL name (Table::sqlName()); `order` and `read` are its columns,
    // quoted, named by the dictionary. `order` is not empty.
    PositionWalk(Connection &conn, const QString &table, std::vector<QString> order, std::vector<QString> read);

    // The next chunk of at most `limit` rows (at least one) into `rows`, and the walk past it; a
    // chunk shorter than `limit` is the last. False on a failure, the walk where it was:
    // result() holds SQLite's code.
    bool next(int limit, std::vector<Row> *rows);
    int result() const { return m_result; }
    // The next chunk is the first again.
    void restart() { m_after.clear(); }

private:
    Connection &m_conn;
    QString m_first; // the statements of the first chunk and of those after it
    QString m_next;
    size_t m_read;    // read columns
    size_t m_columns; // read and order columns
    std::vector<qint64> m_after; // the last row's order values and position; empty before a row
    int m_result = 0;
};

// A column written by record position, its statement prepared once for a run of writes.
class PositionWrite {
public:
    // `table` and `column` as for PositionWalk.
    PositionWrite(Connection &conn, const QString &table, const QString &column);
    // Whether it was prepared; else result() holds SQLite's code.
    bool ok() const { return m_put.ok(); }
    // `value` into the column of the row at `position`. False on a failure: result() holds
    // SQLite's code.
    bool put(qint64 position, qint64 value);
    int result() const { return m_put.result(); }

private:
    Statement m_put;
};

} // namespace vsk
