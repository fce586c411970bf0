#pragma once
// Makes a record's fields known to an expression evaluator by name, so that a filter or an
// update expression reads (and may assign) the fields of that record buffer.

#include "expr/evaluator.h"
#include "storage/dictionary.h"

#include <QStringList>

#include <functional>

namespace vsk {

enum RecordNames : unsigned {
    // "R06:VESKDATUM" and "R06:VeskDatum": the table's prefix, a colon and the field's name or
    // label. A record without a prefix binds nothing under this flag.
    PrefixedNames = 1,
    // "VESKDATUM" and "VeskDatum" alone: these clash when two records are bound, so only one
    // record (the one a window works on) should be bound under its bare names.
    BareNames = 2,
    AllNames = PrefixedNames | BareNames,
};

// The type under which an expression sees a field's value.
ExprType exprTypeOf(const FieldDef &f);

// Whether a field holds a value an expression can see (no group, no queue reference).
bool holdsValue(const FieldDef &f);

// The names an expression calls a field by: its name and its label (where that differs), bare
// and after the table's prefix, as `names` asks.
QStringList fieldNames(const TableDef &def, const FieldDef &f, unsigned names = AllNames);

// Binds every field of `record` that holds a value (no groups, no queue references); the
// bindings stay until the caller releases them (Evaluator::mark and release). Array fields are
// bound by their first element.
void bindRecordFields(Evaluator &evaluator, const TableDef &def, void *record, unsigned names = PrefixedNames);

// Binds the same fields for rows that are no record buffer (a browse's or an update's cells):
// each reads its value through `value`, given the field's index in `def`.
void bindFieldValues(Evaluator &evaluator, const TableDef &def, unsigned names,
                     const std::function<ExprValue(int field)> &value);

} // namespace vsk
