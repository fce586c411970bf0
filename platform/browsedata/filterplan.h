#pragma once
// A snapshot's filter, compiled once on the thread that asks for the snapshot and then handed to
// the worker that reads with it. Where SQL gives exactly the evaluator's verdict (filtersql.h)
// the reads test the translated condition; otherwise one fixed SQL function hands the fields the
// filter names to our evaluator, so that the user's text never reaches the SQL.
//
// The one place a filter text is compiled and its names bound: the browser's check at OK builds
// the plan its list's reading will build, and the reads take their SQL and their evaluator from
// it. A list the program itself limits (the places, the data sets) passes a RowFilter, a
// predicate over rows read by key (browse/browsemodel.h): no text, nothing to compile.

#include "browsedata/filtersql.h"
#include "expr/evaluator.h"
#include "expr/exprvalue.h"
#include "storage/dictionary.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace vsk {

// Binds `name` to a value that stays as given.
void bindConstant(Evaluator &evaluator, const QString &name, const ExprValue &value);

class FilterPlan {
public:
    // `filter` over the table's fields (bare and prefixed names); `constants` are other names,
    // held at the values given. `translate` false keeps every row with the evaluator.
    FilterPlan(const TableDef &def, const QString &filter, const std::vector<std::pair<QString, ExprValue>> &constants,
               bool translate);
    FilterPlan(const FilterPlan &) = delete;
    FilterPlan &operator=(const FilterPlan &) = delete;
    // Filter texts compiled so far in this process: the tests hold a filter applied to one
    // compile.
    static quint64 compiled();

    // No filter: every row passes.
    bool empty() const { return m_empty; }
    // Why the filter does not compile; empty when it does.
    const QString &error() const { return m_error; }
    // The condition SQL tests, when the filter translated.
    const std::optional<SqlFilter> &sql() const { return m_sql; }
    bool translated() const { return m_sql.has_value(); }
    // Otherwise the fields handed to the SQL function, in the order of its arguments.
    const std::vector<int> &functionFields() const { return m_fields; }
    static const char *functionName() { return "vsk_filter"; }
    // Registers the function on `db` where the reads need it; false (the connection holding the
    // error) when SQLite refuses it. The plan must outlive the connection's statements.
    bool install(sqlite3 *db);
    // Removes what install() registered, before the plan goes while the connection stays.
    void uninstall(sqlite3 *db);
    // Binds the translated condition's constants by name.
    void bind(sqlite3_stmt *stmt) const;
    // What the filter holds a number field to, where its outermost AND terms say.
    std::optional<FieldBounds> bounds(int field) const;

private:
    static void evaluate(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    void bindField(int field, int arg);

    const TableDef &m_def;
    bool m_empty = true;
    QString m_error;
    Evaluator m_evaluator;
    Expression m_expression;
    std::optional<SqlFilter> m_sql;
    std::vector<int> m_fields;
    // The row SQL hands the function, while it evaluates.
    sqlite3_value **m_argv = nullptr;
    int m_argc = 0;
};

} // namespace vsk
