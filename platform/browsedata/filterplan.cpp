/*
 * Compiles a browse filter text against a table and makes it usable in SQLite. Constants, and only
 * the fields the text names, are bound to the evaluator. When translate is set and filterAsSql
 * yields SQL, that SQL with its :fN parameters and field bounds is used. Otherwise evaluate is
 * installed as a SQL function that reads each named field from its arguments. install and
 * uninstall bracket the function's use on a connection.
 */
#include "browsedata/filterplan.h"

#include "browsedata/browserow.h"
#include "expr/recordbinding.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace vsk {

namespace {

// The names a filter text uses, outside its quoted texts, in upper case.
QSet<QString> namesIn(const QString &text)
{
    QSet<QString> names;
    bool quoted = false;
    QString word;
    auto flush = [&] {
        if (!word.isEmpty())
            names.insert(word.toUpper());
        word.clear();
    };
    // Letters, digits, underscore and colon build a word, and a quote toggles quoted mode, so
    // CUS:Name = 'Bob' yields only CUS:NAME.
    for (const QChar c : text) {
        if (c == QLatin1Char('\'')) {
            flush();
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(':')))
            word += c;
        else
            flush();
    }
    flush();
    return names;
}

} // namespace

void bindConstant(Evaluator &evaluator, const QString &name, const ExprValue &value)
{
    ExprBinding b;
    // A value that is not text is bound as a decimal; the getter returns a copy of the value
    // captured here.
    b.type = value.isText() ? ExprType::Text : ExprType::Decimal;
    b.get = [value] { return value; };
    evaluator.bind(name, b);
}

namespace {

std::atomic<quint64> g_compiled{0};

} // namespace

quint64 FilterPlan::compiled()
{
    return g_compiled;
}

FilterPlan::FilterPlan(const TableDef &def, const QString &filter,
                       const std::vector<std::pair<QString, ExprValue>> &constants, bool translate)
    : m_def(def), m_empty(filter.trimmed().isEmpty())
{
    if (m_empty)
        return;
    // Counted only for non-empty filters, so compiled() gives how many plans have compiled an
    // expression.
    ++g_compiled;
    QHash<QString, FilterName> resolved; // what each bound name stands for, by upper-case name
    for (const auto &[name, value] : constants) {
        bindConstant(m_evaluator, name, value);
        // A constant resolves to field -1 with its value, for the SQL translation.
        resolved.insert(name.trimmed().toUpper(), FilterName{-1, value});
    }
    // Only the fields the text names are handed to the function: fewer columns to decode.
    const QSet<QString> used = namesIn(filter);
    for (int i = 0; i < int(def.fields.size()); ++i) {
        const FieldDef &f = def.fields[size_t(i)];
        // A field that holds no value, or that the text never names under any of its names, gets
        // no argument.
        if (!holdsValue(f))
            continue;
        const QStringList names = fieldNames(def, f);
        if (std::none_of(names.begin(), names.end(), [&](const QString &n) { return used.contains(n.toUpper()); }))
            continue;
        // The field's argument index is its place in m_fields, which is the order its columns are
        // passed to the function.
        bindField(i, int(m_fields.size()));
        m_fields.push_back(i);
        for (const QString &n : names)
            resolved.insert(n.trimmed().toUpper(), FilterName{i, std::nullopt});
    }
    m_expression = m_evaluator.compile(filter);
    // On a compile error the plan keeps the message and builds no SQL.
    if (!m_expression.isValid()) {
        m_error = m_expression.compileError().error();
        return;
    }
    if (translate)
        m_sql = filterAsSql(m_expression, def, [&](const QString &name) { return resolved.value(name); });
}

void FilterPlan::bindField(int field, int arg)
{
    const FieldDef &f = m_def.fields[size_t(field)];
    ExprBinding b;
    b.type = exprTypeOf(f);
    // The value is read only while evaluate has set m_argv; outside a call, or past the arguments
    // given, it is an empty value.
    b.get = [this, arg, &f] {
        if (!m_argv || arg >= m_argc)
            return ExprValue();
        BrowseCell c;
        readSqlCell(f, m_argv[arg], &c);
        return cellValue(f, c);
    };
    for (const QString &n : fieldNames(m_def, f))
        m_evaluator.bind(n, b);
}

void FilterPlan::evaluate(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *plan = static_cast<FilterPlan *>(sqlite3_user_data(ctx));
    plan->m_argv = argv;
    plan->m_argc = argc;
    // argv is valid only for this call, so it is cleared again before returning.
    const bool pass = plan->m_expression.evaluate().isTrue();
    plan->m_argv = nullptr;
    sqlite3_result_int(ctx, pass ? 1 : 0);
}

bool FilterPlan::install(sqlite3 *db)
{
    if (m_empty || m_sql)
        return true;
    // Registered for any argument count (-1) with the plan as user data; a plan with SQL or no
    // filter needs no function.
    return sqlite3_create_function_v2(db, functionName(), -1, SQLITE_UTF8, this, &FilterPlan::evaluate, nullptr, nullptr,
                                      nullptr)
           == SQLITE_OK;
}

void FilterPlan::uninstall(sqlite3 *db)
{
    if (!m_empty && !m_sql)
        sqlite3_create_function_v2(db, functionName(), -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void FilterPlan::bind(sqlite3_stmt *stmt) const
{
    if (!m_sql)
        return;
    for (size_t i = 0; i < m_sql->params.size(); ++i) {
        // Parameters are named :f1, :f2 and so on, in the order of params; one the statement does
        // not use is skipped.
        const int at = sqlite3_bind_parameter_index(stmt, QStringLiteral(":f%1").arg(i + 1).toUtf8().constData());
        if (at <= 0)
            continue;
        if (const auto *n = std::get_if<qint64>(&m_sql->params[i])) {
            sqlite3_bind_int64(stmt, at, *n);
        } else {
            const QString &t = std::get<QString>(m_sql->params[i]);
            sqlite3_bind_text16(stmt, at, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
        }
    }
}

std::optional<FieldBounds> FilterPlan::bounds(int field) const
{
    // Bounds come only from a SQL translation; without one, or for a field it did not bound, there
    // are none.
    if (!m_sql)
        return std::nullopt;
    const auto it = m_sql->bounds.find(field);
    if (it == m_sql->bounds.end())
        return std::nullopt;
    return it->second;
}

} // namespace vsk
