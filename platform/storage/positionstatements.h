#pragma once
// What a connection of its own to one table file (a worker's) asks of the table by record
// position: the record's fields at a position, fields set at a position, and the records
// counted. Names come from the table's declaration only; values are bound.

#include "storage/connection.h"
#include "storage/dictionary.h"

#include <QString>
#include <vector>

struct sqlite3;

namespace vsk {

// `fields` of the record at the position bound to parameter 1, in that order; every field when
// `fields` is empty.
Statement rowAtPosition(sqlite3 *db, const TableDef &def, const std::vector<int> &fields = {});
// `fields` set to parameters 1 to n, of the record at the position bound to parameter n + 1.
Statement updateAtPosition(sqlite3 *db, const TableDef &def, const std::vector<int> &fields);
// The records of the table labelled `label` counted into `records`; SQLite's code of the count
// (SQLITE_OK when counted). A stop set on `db` (an interrupt) ends it.
int countRecords(sqlite3 *db, const QString &label, qint64 *records);

} // namespace vsk
