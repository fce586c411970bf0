#pragma once
// A filter's compiled expression as an SQL condition, when SQL gives exactly the evaluator's
// verdict for every row: comparisons of one field with a constant (numbers on number fields;
// equality on text fields), YEAR of a date field compared with a year, joined by AND, OR and NOT.
// The constants become bound parameters and the field names come from the declaration, so no
// text of the filter reaches the SQL. Anything else stays with the evaluator.

#include "expr/evaluator.h"
#include "storage/dictionary.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;

namespace vsk {

// The stored values (units of a number field) that every row a filter lets through lies
// between, inclusive; an end not bounded is empty.
struct FieldBounds {
    std::optional<qint64> lower;
    std::optional<qint64> upper;
};

struct SqlFilter {
    QString condition; // parameters named ":f1", ":f2", ...
    std::vector<std::variant<qint64, QString>> params;
    // By field: what the filter's outermost AND terms hold a number field to, so that a reader
    // can seek there by an index whose first column it is (the condition keeps off indexes).
    std::map<int, FieldBounds> bounds;
};

// What a name of the filter stands for: a field of the table (its index) or a constant value.
struct FilterName {
    int field = -1;
    std::optional<ExprValue> constant;
};

// Why SQLite cannot take the condition in a query of `table` on `db`; empty when it can.
QString sqlFilterProblem(sqlite3 *db, const QString &table, const SqlFilter &filter);

std::optional<SqlFilter> filterAsSql(const Expression &expression, const TableDef &def,
                                     const std::function<FilterName(const QString &upperName)> &resolve);

} // namespace vsk
