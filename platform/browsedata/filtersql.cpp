#include "browsedata/filtersql.h"

#include "storage/connection.h"
#include "storage/dates.h"

#include <sqlite3.h>

#include <QDate>
#include <QStringList>

#include <limits>

namespace vsk {

namespace {

// "+" keeps the planner from reading by an index of this column: the reader chooses the order
// and the stretch of rows, the condition only tests them.
QString column(const FieldDef &f)
{
    return QLatin1Char('+') + inQuotes(f.name);
}

bool isComparison(const QString &op)
{
    return op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") || op == QLatin1String(">")
           || op == QLatin1String("<=") || op == QLatin1String(">=");
}

// a op b read as b op' a.
QString flipped(const QString &op)
{
    if (op == QLatin1String("<"))
        return QStringLiteral(">");
    if (op == QLatin1String(">"))
        return QStringLiteral("<");
    if (op == QLatin1String("<="))
        return QStringLiteral(">=");
    if (op == QLatin1String(">="))
        return QStringLiteral("<=");
    return op;
}

bool holds(int c, const QString &op)
{
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String("<"))
        return c < 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    return c >= 0;
}

bool isIntegerField(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::Byte:
    case FieldType::Short:
    case FieldType::UShort:
    case FieldType::Long:
    case FieldType::ULong: return true;
    default: return false;
    }
}

class Translator {
public:
    Translator(const TableDef &def, const std::function<FilterName(const QString &)> &resolve) : m_def(def), m_resolve(resolve) {}

    // A node that gives 1 or 0 for every row. A run of one operator ("a AND b AND c") is one
    // flat list, not a level of brackets per operator: SQLite's parser refuses deep nesting.
    // `nesting`: the brackets around the node. `outermost`: the node is one of the filter's
    // outermost AND terms, so every row that passes meets it.
    std::optional<QString> boolean(const ExprTree &t, int nesting = 0, bool outermost = true)
    {
        if (nesting > kMaxNesting)
            return std::nullopt;
        if (t.kind == ExprTree::Kind::Binary && (t.op == QLatin1String("AND") || t.op == QLatin1String("OR"))) {
            // Every operand of an AND run at the outermost level is an outermost term; none
            // under OR is.
            const bool terms = outermost && t.op == QLatin1String("AND");
            std::vector<const ExprTree *> operands;
            chain(t, t.op, operands);
            QStringList parts;
            for (const ExprTree *operand : operands) {
                const auto a = boolean(*operand, nesting + 1, terms);
                if (!a)
                    return std::nullopt;
                parts << *a;
            }
            return QLatin1Char('(') + parts.join(QLatin1Char(' ') + t.op + QLatin1Char(' ')) + QLatin1Char(')');
        }
        if (t.kind == ExprTree::Kind::Unary && t.op == QLatin1String("NOT")) {
            const auto a = boolean(t.args[0], nesting + 1, false);
            if (!a)
                return std::nullopt;
            return QStringLiteral("(NOT %1)").arg(*a);
        }
        if (t.kind == ExprTree::Kind::Binary && isComparison(t.op)) {
            m_outermost = outermost;
            return comparison(t);
        }
        return std::nullopt;
    }

    std::vector<std::variant<qint64, QString>> params;
    std::map<int, FieldBounds> bounds;

private:
    // Brackets inside brackets that the SQL may hold; a filter nested deeper stays with the
    // evaluator (SQLite 3.40 overflows its parser stack at about 35).
    static constexpr int kMaxNesting = 16;

    // The operands of a run of `op`, left to right, whatever way the run was bracketed.
    static void chain(const ExprTree &t, const QString &op, std::vector<const ExprTree *> &out)
    {
        std::vector<const ExprTree *> pending{&t};
        while (!pending.empty()) {
            const ExprTree *n = pending.back();
            pending.pop_back();
            if (n->kind == ExprTree::Kind::Binary && n->op == op && n->args.size() == 2) {
                pending.push_back(&n->args[1]);
                pending.push_back(&n->args[0]);
            } else {
                out.push_back(n);
            }
        }
    }

    // Narrows the field's bounds by `field op units` when the comparison is an outermost term.
    void bound(const FieldDef &f, const QString &op, qint64 units)
    {
        if (!m_outermost)
            return;
        FieldBounds &b = bounds[int(&f - m_def.fields.data())];
        auto raise = [&](qint64 v) { b.lower = b.lower ? std::max(*b.lower, v) : v; };
        auto lower = [&](qint64 v) { b.upper = b.upper ? std::min(*b.upper, v) : v; };
        if (op == QLatin1String("=")) {
            raise(units);
            lower(units);
        } else if (op == QLatin1String(">=")) {
            raise(units);
        } else if (op == QLatin1String(">") && units < std::numeric_limits<qint64>::max()) {
            raise(units + 1);
        } else if (op == QLatin1String("<=")) {
            lower(units);
        } else if (op == QLatin1String("<") && units > std::numeric_limits<qint64>::min()) {
            lower(units - 1);
        }
    }

    QString param(std::variant<qint64, QString> v)
    {
        params.push_back(std::move(v));
        return QStringLiteral(":f%1").arg(params.size());
    }

    // A constant: written as one, a name held at one value, or a sign in front of a number.
    std::optional<ExprValue> constant(const ExprTree &t)
    {
        if (t.kind == ExprTree::Kind::Constant && !t.picture)
            return t.constant;
        if (t.kind == ExprTree::Kind::Name) {
            const FilterName n = m_resolve(t.name);
            return n.field < 0 ? n.constant : std::nullopt;
        }
        if (t.kind == ExprTree::Kind::Unary && (t.op == QLatin1String("-") || t.op == QLatin1String("+"))) {
            const auto v = constant(t.args[0]);
            if (!v || !v->isNumber())
                return std::nullopt;
            return ExprValue::number(t.op == QLatin1String("-") ? -v->toNumber() : v->toNumber());
        }
        return std::nullopt;
    }

    const FieldDef *field(const ExprTree &t)
    {
        if (t.kind != ExprTree::Kind::Name)
            return nullptr;
        const FilterName n = m_resolve(t.name);
        if (n.field < 0 || n.field >= int(m_def.fields.size()))
            return nullptr;
        const FieldDef &f = m_def.fields[size_t(n.field)];
        if (f.isGroup || f.isQueueRef || f.dims > 1)
            return nullptr;
        return &f;
    }

    std::optional<QString> comparison(const ExprTree &t)
    {
        QString op = t.op;
        const ExprTree *side = &t.args[0];
        std::optional<ExprValue> value = constant(t.args[1]);
        if (!value) {
            value = constant(t.args[0]);
            side = &t.args[1];
            op = flipped(op);
        }
        if (!value)
            return std::nullopt;
        if (const FieldDef *f = field(*side))
            return fieldCompare(*f, op, *value);
        if (side->kind == ExprTree::Kind::Call && side->function == QLatin1String("YEAR") && side->args.size() == 1)
            if (const FieldDef *f = field(side->args[0]); f && isIntegerField(*f))
                return yearCompare(*f, op, *value);
        return std::nullopt;
    }

    std::optional<QString> fieldCompare(const FieldDef &f, const QString &op, const ExprValue &value)
    {
        if (f.type == FieldType::String) {
            // Text against text compares by code, trailing blanks aside: exact for (in)equality.
            if (value.isNumber() || (op != QLatin1String("=") && op != QLatin1String("<>")))
                return std::nullopt;
            QString text = value.toText();
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            return QStringLiteral("(rtrim(%1, ' ') %2 %3 COLLATE BINARY)").arg(column(f), op, param(text));
        }
        if (!isIntegerField(f) && f.type != FieldType::Decimal)
            return std::nullopt;
        // A number field against a number: the stored units against the constant in units.
        if (!value.isNumber())
            return std::nullopt;
        const int scale = f.type == FieldType::Decimal ? f.scale : 0;
        qint64 units = 0;
        if (!value.toNumber().toScaled(scale, &units) || ExactDecimal::fromScaled(units, scale).compare(value.toNumber()) != 0)
            return std::nullopt;
        bound(f, op, units);
        return QStringLiteral("(%1 %2 %3)").arg(column(f), op, param(units));
    }

    // YEAR(d) is the year of a valid day number and 0 for any other.
    std::optional<QString> yearCompare(const FieldDef &f, const QString &op, const ExprValue &value)
    {
        if (!value.isNumber() || !value.toNumber().isInteger())
            return std::nullopt;
        const std::optional<qint64> y = value.toNumber().toInt64();
        if (!y || *y < 1801 || *y > 9999)
            return std::nullopt;
        const int year = int(*y);
        const qint64 first = dayNumber(year, 1, 1);
        const qint64 last = dayNumber(year, 12, 31);
        const qint64 lowest = kFirstDay;
        const qint64 highest = dayNumber(9999, 12, 31);
        const QString c = column(f);
        // Days that are no date have the year 0.
        if (holds(0 < year ? -1 : (0 > year ? 1 : 0), op)) {
            QString range;
            if (op == QLatin1String("="))
                range = QStringLiteral("%1 BETWEEN %2 AND %3").arg(c, param(first), param(last));
            else if (op == QLatin1String("<>"))
                range = QStringLiteral("%1 NOT BETWEEN %2 AND %3").arg(c, param(first), param(last));
            else if (op == QLatin1String("<"))
                range = QStringLiteral("%1 < %2").arg(c, param(first));
            else if (op == QLatin1String("<="))
                range = QStringLiteral("%1 <= %2").arg(c, param(last));
            else if (op == QLatin1String(">"))
                range = QStringLiteral("%1 > %2").arg(c, param(last));
            else
                range = QStringLiteral("%1 >= %2").arg(c, param(first));
            const QString valid = QStringLiteral("%1 BETWEEN %2 AND %3").arg(c, param(lowest), param(highest));
            return QStringLiteral("((%1 AND %2) OR %3 NOT BETWEEN %4 AND %5)").arg(valid, range, c, param(lowest), param(highest));
        }
        // Year 0 fails (=, > or >= a year): only days of the years asked for pass, one stretch
        // of valid days, tested as one range on every row.
        const qint64 from = std::max(lowest, op == QLatin1String(">") ? last + 1 : first);
        const qint64 to = op == QLatin1String("=") ? last : highest;
        bound(f, QStringLiteral("<="), to);
        bound(f, QStringLiteral(">="), from);
        return QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(c, param(from), param(to));
    }

    const TableDef &m_def;
    const std::function<FilterName(const QString &)> &m_resolve;
    bool m_outermost = false;
};

} // namespace

std::optional<SqlFilter> filterAsSql(const Expression &expression, const TableDef &def,
                                     const std::function<FilterName(const QString &upperName)> &resolve)
{
    const std::optional<ExprTree> tree = expression.tree();
    if (!tree)
        return std::nullopt;
    Translator t(def, resolve);
    const std::optional<QString> condition = t.boolean(*tree);
    if (!condition)
        return std::nullopt;
    return SqlFilter{*condition, std::move(t.params), std::move(t.bounds)};
}

QString sqlFilterProblem(sqlite3 *db, const QString &table, const SqlFilter &filter)
{
    if (Statement(db, QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(table, filter.condition)).ok())
        return QString();
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace vsk
