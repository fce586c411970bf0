#pragma once
// One row of a table as a browse holds it: the record position and each field's value, apart
// from any record buffer, so that reading a list never disturbs the buffers a window works on.

#include "storage/record.h"

#include <QString>
#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

namespace vsk {

class ExprValue;

// A field's value as a browse holds it.
using BrowseCell = FieldCell;

struct BrowseRow {
    qint64 position = 0; // the record's position (row id); 0 for none
    std::vector<BrowseCell> cells;

    bool isNull() const { return position == 0 && cells.empty(); }
    qint64 integer(int field) const { return cells[size_t(field)].i; }
    double real(int field) const { return cells[size_t(field)].d; }
    const QString &text(int field) const { return cells[size_t(field)].s; }
};

// The record's fields as a row.
BrowseRow captureRecord(const TableDef &def, const void *record, qint64 position);
// The row's fields into the record.
void storeRecord(const TableDef &def, const BrowseRow &row, void *record);
// One field of the record, as a cell and from a cell.
BrowseCell fieldCell(const TableDef &def, int field, const void *record);
void storeField(const TableDef &def, int field, const BrowseCell &cell, void *record);
// A value of `field` as the display pictures and the expression evaluator take it.
ExprValue cellValue(const FieldDef &field, const BrowseCell &cell);
// A value typed for `field` (a number, a day number or a text) as a cell; false when it is
// none of the field's values.
bool cellFromValue(const FieldDef &field, const ExprValue &value, BrowseCell *cell);
// False when a number typed for a decimal field has more digits after the point than the field
// keeps: they would be rounded away where nobody sees it.
bool decimalsFit(const FieldDef &field, const ExprValue &value);
// A value of `field` as SQLite hands it over (into a cell that may be reused), and bound as a
// statement's parameter.
void readSqlCell(const FieldDef &field, sqlite3_value *value, BrowseCell *cell);
void bindSqlCell(sqlite3_stmt *stmt, int param, const FieldDef &field, const BrowseCell &cell);
// A number bound to the parameter called `name`, where the statement has one.
void bindNamed(sqlite3_stmt *stmt, const char *name, qint64 value);

} // namespace vsk
